#include "platform/X11Viewability.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <dlfcn.h>
#include <mutex>

namespace q57linux
{
namespace
{
using OpenDisplayFn = Display* (*) (const char*);
using FlushFn = int (*) (Display*);
using SetHintsFn = void (*) (Display*, Window, XSizeHints*);
using GetAttributesFn = Status (*) (Display*, Window, XWindowAttributes*);
using QueryTreeFn = Status (*) (Display*, Window, Window*, Window*, Window**, unsigned int*);
using FreeFn = int (*) (void*);
using ErrorHandler = int (*) (Display*, XErrorEvent*);
using SetErrorHandlerFn = ErrorHandler (*) (ErrorHandler);

struct Xlib
{
    OpenDisplayFn openDisplay = nullptr;
    FlushFn flush = nullptr;
    SetHintsFn setNormalHints = nullptr;
    GetAttributesFn getWindowAttributes = nullptr;
    QueryTreeFn queryTree = nullptr;
    FreeFn free = nullptr;
    SetErrorHandlerFn setErrorHandler = nullptr;
    Display* display = nullptr;
};

template <typename Fn>
Fn symbol (void* library, const char* name)
{
    return reinterpret_cast<Fn> (dlsym (library, name));
}

// Resolved and connected once per module load; the library stays loaded
// and the connection open.
const Xlib& xlib()
{
    static const Xlib loaded = [] {
        Xlib x;
        void* library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        if (library == nullptr)
            return x;
        x.openDisplay = symbol<OpenDisplayFn> (library, "XOpenDisplay");
        x.flush = symbol<FlushFn> (library, "XFlush");
        x.setNormalHints = symbol<SetHintsFn> (library, "XSetWMNormalHints");
        x.getWindowAttributes = symbol<GetAttributesFn> (library, "XGetWindowAttributes");
        x.queryTree = symbol<QueryTreeFn> (library, "XQueryTree");
        x.free = symbol<FreeFn> (library, "XFree");
        x.setErrorHandler = symbol<SetErrorHandlerFn> (library, "XSetErrorHandler");
        if (x.openDisplay != nullptr && x.flush != nullptr && x.setNormalHints != nullptr)
            x.display = x.openDisplay (nullptr);
        return x;
    }();
    return loaded;
}

// Errors of the one attribute query land here instead of in the process's
// handler (whose default ends the process on a vanished window).
int ignoreError (Display*, XErrorEvent*)
{
    return 0;
}

std::mutex queryLock;
} // namespace

bool x11HasConnection()
{
    return xlib().display != nullptr;
}

bool x11WindowIsViewable (unsigned long window)
{
    const auto& x = xlib();
    if (window == 0 || x.display == nullptr || x.getWindowAttributes == nullptr)
        return true;

    const std::lock_guard<std::mutex> hold (queryLock);
    ErrorHandler previous = x.setErrorHandler != nullptr ? x.setErrorHandler (ignoreError) : nullptr;
    XWindowAttributes attributes {};
    const Status ok = x.getWindowAttributes (x.display, (Window) window, &attributes);
    if (x.setErrorHandler != nullptr)
        x.setErrorHandler (previous);

    if (ok == 0)
        return true;
    return attributes.map_state == IsViewable;
}
} // namespace q57linux
