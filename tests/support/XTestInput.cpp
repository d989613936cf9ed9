#include "support/XTestInput.h"

#if Q57_HAVE_XTEST
#  include <X11/Xlib.h>
#  include <X11/extensions/XTest.h>

#  include <cstdlib>
#  include <string>

namespace xtest
{
namespace
{
Display* display()
{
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
    XTestFakeMotionEvent (d, -1, screenX, screenY, CurrentTime);
    XTestFakeButtonEvent (d, (unsigned) button, True, CurrentTime);
    XTestFakeButtonEvent (d, (unsigned) button, False, CurrentTime);
    flush();
}

void key (const char* keysymName)
{
    auto* d = display();
    const auto code = XKeysymToKeycode (d, XStringToKeysym (keysymName));
    XTestFakeKeyEvent (d, code, True, CurrentTime);
    XTestFakeKeyEvent (d, code, False, CurrentTime);
    flush();
}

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
void key (const char*) {}
void type (const char*) {}
} // namespace xtest

#endif
