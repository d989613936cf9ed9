#pragma once

// Real input through the X server's XTEST extension, for the window tests
// under Xvfb: the events travel the whole way (server, JUCE's peer, hit
// testing, focus) as a user's would. Kept apart from JUCE code: the X11
// headers define names such as KeyPress and None.

#include <functional>

namespace xtest
{
// Opens the display once; false without a display or without XTEST.
bool available();
// A click (button 1 left, 3 right) at a point of the screen.
void click (int screenX, int screenY, int button = 1);
// Raises an X window (other tests' windows may share the screen).
void raise (unsigned long window);
// The pointer moved to a point of the screen and held there until arrived()
// holds (asked every 20 ms from the calling thread). A motion the receiving
// window passes over is sent again, a pixel aside and back: one that reached
// the server before the window was mapped there, or one seen before the
// window's contents moved, which leaves a stale idea of what lies under a
// pointer that no longer moves. False without XTEST or when arrived() did
// not hold within deadlineMs (generous: a loaded machine is slow, not wrong).
bool restPointer (int screenX, int screenY, const std::function<bool()>& arrived, int deadlineMs = 20000);
// Waits until done() holds, nudging the resting pointer a pixel aside and
// back every half second, for the outcome of input already sent. JUCE 7's
// X event loop reads its connection only when the socket turns readable,
// and its repaint timer's check for finished paints reads the socket too:
// an input event read there waits in Xlib's queue for the next event to
// arrive, which the nudge provides. False when done() did not hold within
// deadlineMs; done() is asked right away, without XTEST too.
bool waitNudging (const std::function<bool()>& done, int deadlineMs = 20000);
// A click (button 1 left, 3 right) at a point of an X window: the window
// raised, the pointer moved there and seen over it by the server before the
// button goes down. False without XTEST or when the pointer never got over
// the window.
bool clickInWindow (unsigned long window, int x, int y, int button = 1);
// The pointer moved to a point of the screen (a motion event).
void moveTo (int screenX, int screenY);
// A mouse button pressed or let go where the pointer is; with moveTo, the
// pieces of a drag.
void buttonDown (int button = 1);
void buttonUp (int button = 1);
// The first half of a drag, paced like a hand: the pointer rests on the
// start, the left button goes down, the pointer travels in steps to the end
// and wiggles there once. The button stays down (buttonUp drops).
void pressAndTravel (int fromX, int fromY, int toX, int toY, int steps = 24);
// A point of an X window on the screen; false when it cannot be told.
bool windowPointToScreen (unsigned long window, int x, int y, int& screenX, int& screenY);
// One key, by X keysym name ("Down", "Return", "Escape", "a").
void key (const char* keysymName);
// Each character of text as its key (lower-case letters, digits, space).
void type (const char* text);
} // namespace xtest
