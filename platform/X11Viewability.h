#pragma once

// Whether an X window is viewable (mapped, and every ancestor mapped), known
// over the module's own Xlib connection. libX11 is opened at run time, never
// linked: without it, without a display, or when the query fails, every
// window counts as viewable, so nothing is ever paused by mistake.
//
// The connection is opened once per module load and deliberately never
// closed: closing it while the module unloads can run Xlib's fatal I/O
// handler inside the host.

#include <cstdint>

namespace q57linux
{
// Asks the server: true unless the window's attributes were read and its
// map state is not IsViewable. A window id of 0 counts as viewable. One
// round trip.
bool x11WindowIsViewable (unsigned long window);

// Whether the module's own connection could be opened (for tests).
bool x11HasConnection();

// Follows one window's viewability from the structure events of the window
// and of its ancestors, which the module's connection asks the server for:
// the tree and the map states are queried when a window is first watched
// (and again after it or an ancestor moves to another parent); after that an
// answer reads only the events that have already arrived, and asks the
// server nothing while the window is viewable. While a watch exists, the
// connection's events are read by the framework's run loop as they arrive
// (the host's, in a plug-in), so an answer does not even read the socket; it
// does once a second in case the run loop never serves it. While the window
// is not viewable, the server confirms it on the first answer and then once
// a second (on every answer when the run loop does not read the events).
// Message thread.
class X11ViewabilityWatch
{
public:
    X11ViewabilityWatch() = default;
    ~X11ViewabilityWatch();

    // The window to follow from now on (0 for none); the previous one is let
    // go. Watching the same window again changes nothing.
    void watch (unsigned long window);
    unsigned long watchedWindow() const noexcept { return window; }

    // True unless the watched window or one of its ancestors is known to be
    // unmapped; true with no window, no connection or a failed query.
    bool isViewable();

    // Round trips this watch has made (its queries), for tests.
    int roundTrips() const noexcept { return queries; }
    // Reads of the connection's socket its answers made, for tests.
    int socketReadsOfAnswers() const noexcept { return socketReads; }

    X11ViewabilityWatch (const X11ViewabilityWatch&) = delete;
    X11ViewabilityWatch& operator= (const X11ViewabilityWatch&) = delete;

    // The windows followed and their states (defined where they are kept).
    struct Chain;

private:
    void rebuild();
    void release();

    unsigned long window = 0;
    Chain* chain = nullptr;
    int queries = 0;
    int socketReads = 0;
    // The server said the window is not viewable, at lastConfirmMs.
    bool confirmedHidden = false;
    uint32_t lastConfirmMs = 0;
};
} // namespace q57linux
