#pragma once

// Real input through the X server's XTEST extension, for the window tests
// under Xvfb: the events travel the whole way (server, JUCE's peer, hit
// testing, focus) as a user's would. Kept apart from JUCE code: the X11
// headers define names such as KeyPress and None.

namespace xtest
{
// Opens the display once; false without a display or without XTEST.
bool available();
// A click (button 1 left, 3 right) at a point of the screen.
void click (int screenX, int screenY, int button = 1);
// One key, by X keysym name ("Down", "Return", "Escape", "a").
void key (const char* keysymName);
// Each character of text as its key (lower-case letters, digits, space).
void type (const char* text);
} // namespace xtest
