#include "support/XTestInput.h"

#if Q57_HAVE_XTEST
#  include <X11/Xlib.h>
#  include <X11/extensions/XTest.h>

#  include <chrono>
#  include <cstdlib>
#  include <string>
#  include <thread>

namespace xtest
{
namespace
{
Display* display()
{
    // Tried once per process: a failure is remembered as null, and a later change of DISPLAY has
    // no effect. A server lacking the extension counts as no display.
    static Display* d = [] {
        const char* name = std::getenv ("DISPLAY");
        if (name == nullptr || *name == 0)
            return static_cast<Display*> (nullptr);
        auto* opened = XOpenDisplay (name);
        int event, error, major, minor;
        if (opened != nullptr && ! XTestQueryExtension (opened, &event, &error, &major, &minor))
        {
            XCloseDisplay (opened);
            opened = nullptr;
        }
        return opened;
    }();
    return d;
}

void flush()
{
    // Waits until the server has processed the requests, not merely received them, so the pauses
    // that follow start from there. False keeps queued events.
    XSync (display(), False);
}
} // namespace

bool available()
{
    return display() != nullptr;
}

void click (int screenX, int screenY, int button)
{
    auto* d = display();
    // Paced like a hand: the pointer arrives, rests, presses and lets go,
    // so each window sees the enter before the press.
    XTestFakeMotionEvent (d, -1, screenX, screenY, CurrentTime);
    flush();
    std::this_thread::sleep_for (std::chrono::milliseconds (60));
    XTestFakeButtonEvent (d, (unsigned) button, True, CurrentTime);
    flush();
    std::this_thread::sleep_for (std::chrono::milliseconds (40));
    XTestFakeButtonEvent (d, (unsigned) button, False, CurrentTime);
    flush();
}

void raise (unsigned long window)
{
    if (auto* d = display())
    {
        XRaiseWindow (d, (Window) window);
        flush();
    }
}

// The condition is tested before the deadline, so it is evaluated at least once even with a
// deadline of 0. With 1200 ms, motions go out at about 0, 530 and 1060 ms before it gives up.
bool restPointer (int screenX, int screenY, const std::function<bool()>& arrived, int deadlineMs)
{
    auto* d = display();
    if (d == nullptr)
        return false;
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds (deadlineMs);
    for (bool first = true;; first = false)
    {
        if (! first)
        {
            // A motion to where the pointer already rests may produce no event, so it steps one
            // pixel aside and comes back.
            XTestFakeMotionEvent (d, -1, screenX + 1, screenY, CurrentTime);
            flush();
            std::this_thread::sleep_for (std::chrono::milliseconds (30));
        }
        XTestFakeMotionEvent (d, -1, screenX, screenY, CurrentTime);
        flush();
        // Each motion gets half a second to be seen before the next nudge.
        const auto nudge = clock::now() + std::chrono::milliseconds (500);
        while (clock::now() < nudge)
        {
            if (arrived())
                return true;
            if (clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
    }
}

// Nudges the pointer around its present place while waiting. Without a display, or with the
// pointer on another screen, the condition is evaluated once with no waiting.
bool waitNudging (const std::function<bool()>& done, int deadlineMs)
{
    auto* d = display();
    Window root = 0, top = 0;
    int x = 0, y = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    if (d == nullptr || ! XQueryPointer (d, DefaultRootWindow (d), &root, &top, &x, &y, &wx, &wy, &mask))
        return done();
    return restPointer (x, y, done, deadlineMs);
}

// Presses only once the server reports the window under the pointer; otherwise it returns false
// without clicking. The screen position is worked out once, so the window must not move meanwhile.
bool clickInWindow (unsigned long window, int x, int y, int button)
{
    auto* d = display();
    if (d == nullptr || window == 0)
        return false;
    int screenX = 0, screenY = 0;
    Window child = 0;
    XRaiseWindow (d, (Window) window);
    if (! XTranslateCoordinates (d, (Window) window, DefaultRootWindow (d), x, y, &screenX, &screenY, &child))
        return false;
    const bool over = restPointer (screenX, screenY, [&] {
        Window root = 0, top = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned int mask = 0;
        // top is the root's direct child under the pointer, so the match needs a window that sits
        // directly below the root. One that is covered is raised again at each poll.
        if (XQueryPointer (d, DefaultRootWindow (d), &root, &top, &rx, &ry, &wx, &wy, &mask) && top == (Window) window)
            return true;
        XRaiseWindow (d, (Window) window);
        flush();
        return false;
    });
    if (! over)
        return false;
    XTestFakeButtonEvent (d, (unsigned) button, True, CurrentTime);
    flush();
    std::this_thread::sleep_for (std::chrono::milliseconds (40));
    XTestFakeButtonEvent (d, (unsigned) button, False, CurrentTime);
    flush();
    return true;
}

void moveTo (int screenX, int screenY)
{
    XTestFakeMotionEvent (display(), -1, screenX, screenY, CurrentTime);
    flush();
}

void buttonDown (int button)
{
    XTestFakeButtonEvent (display(), (unsigned) button, True, CurrentTime);
    flush();
}

void buttonUp (int button)
{
    XTestFakeButtonEvent (display(), (unsigned) button, False, CurrentTime);
    flush();
}

// Returns with button 1 still held, so the caller can look at the drag in progress and must end it
// with buttonUp.
void pressAndTravel (int fromX, int fromY, int toX, int toY, int steps)
{
    const auto pause = [] (int ms) { std::this_thread::sleep_for (std::chrono::milliseconds (ms)); };
    moveTo (fromX, fromY);
    pause (100);
    buttonDown (1);
    pause (100);
    for (int i = 1; i <= steps; ++i)
    {
        // Multiplying before dividing makes the last step land exactly on the target: from 10 to
        // 25 in 4 steps gives 13, 17, 21 and 25.
        moveTo (fromX + (toX - fromX) * i / steps, fromY + (toY - fromY) * i / steps);
        pause (25);
    }
    // The loop has already reached the target, so a short overshoot and return yields fresh motion
    // events that end there.
    moveTo (toX + 2, toY);
    pause (60);
    moveTo (toX, toY);
    pause (60);
}

bool windowPointToScreen (unsigned long window, int x, int y, int& screenX, int& screenY)
{
    auto* d = display();
    Window child = 0;
    return d != nullptr && window != 0
           && XTranslateCoordinates (d, (Window) window, DefaultRootWindow (d), x, y, &screenX, &screenY, &child);
}

// Sends the bare key with no modifier, so the result is its unshifted symbol unless a modifier is
// already held.
void key (const char* keysymName)
{
    auto* d = display();
    const auto code = XKeysymToKeycode (d, XStringToKeysym (keysymName));
    XTestFakeKeyEvent (d, code, True, CurrentTime);
    XTestFakeKeyEvent (d, code, False, CurrentTime);
    flush();
}

// Letters and digits are their own keysym names, while a space has to be spelled out. Punctuation
// has word names such as comma, so keep the text to letters, digits and spaces.
void type (const char* text)
{
    for (const char* c = text; *c != 0; ++c)
        key (*c == ' ' ? "space" : std::string (1, *c).c_str());
}
} // namespace xtest

#else

namespace xtest
{
bool available()
{
    return false;
}
void click (int, int, int) {}
void raise (unsigned long) {}
bool restPointer (int, int, const std::function<bool()>&, int)
{
    return false;
}
// Evaluates the condition once, like the real one without a display.
bool waitNudging (const std::function<bool()>& done, int)
{
    return done();
}
bool clickInWindow (unsigned long, int, int, int)
{
    return false;
}
void moveTo (int, int) {}
void buttonDown (int) {}
void buttonUp (int) {}
void pressAndTravel (int, int, int, int, int) {}
bool windowPointToScreen (unsigned long, int, int, int&, int&)
{
    return false;
}
void key (const char*) {}
void type (const char*) {}
} // namespace xtest

#endif
