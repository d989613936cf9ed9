#pragma once

// Whether an X window is viewable (mapped, and every ancestor mapped), asked
// over the module's own Xlib connection. libX11 is opened at run time, never
// linked: without it, without a display, or when the query fails, every
// window counts as viewable, so nothing is ever paused by mistake.
//
// The connection is opened once per module load and deliberately never
// closed: closing it while the module unloads can run Xlib's fatal I/O
// handler inside the host.

namespace q57linux
{
// True unless the window's attributes were read and its map state is not
// IsViewable. A window id of 0 counts as viewable.
bool x11WindowIsViewable (unsigned long window);

// Whether the module's own connection could be opened (for tests).
bool x11HasConnection();
} // namespace q57linux
