#include "platform/X11Viewability.h"

#include <juce_events/juce_events.h>

// After JUCE: Xlib's macros (None, Bool, Status) clash with its names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <dlfcn.h>
#include <map>
#include <mutex>
#include <vector>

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
using SelectInputFn = int (*) (Display*, Window, long);
using EventsQueuedFn = int (*) (Display*, int);
using NextEventFn = int (*) (Display*, XEvent*);
using SyncFn = int (*) (Display*, Bool);
using ConnectionNumberFn = int (*) (Display*);

struct Xlib
{
    OpenDisplayFn openDisplay = nullptr;
    FlushFn flush = nullptr;
    SetHintsFn setNormalHints = nullptr;
    GetAttributesFn getWindowAttributes = nullptr;
    QueryTreeFn queryTree = nullptr;
    FreeFn free = nullptr;
    SetErrorHandlerFn setErrorHandler = nullptr;
    SelectInputFn selectInput = nullptr;
    EventsQueuedFn eventsQueued = nullptr;
    NextEventFn nextEvent = nullptr;
    SyncFn sync = nullptr;
    ConnectionNumberFn connectionNumber = nullptr;
    Display* display = nullptr;

    // What a watch needs besides the attribute query.
    bool canWatch() const noexcept
    {
        return display != nullptr && getWindowAttributes != nullptr && queryTree != nullptr && free != nullptr
               && selectInput != nullptr && eventsQueued != nullptr && nextEvent != nullptr && sync != nullptr;
    }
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
        x.selectInput = symbol<SelectInputFn> (library, "XSelectInput");
        x.eventsQueued = symbol<EventsQueuedFn> (library, "XEventsQueued");
        x.nextEvent = symbol<NextEventFn> (library, "XNextEvent");
        x.sync = symbol<SyncFn> (library, "XSync");
        x.connectionNumber = symbol<ConnectionNumberFn> (library, "XConnectionNumber");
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

// The process's handler stands aside while the module's own requests run
// (their errors are this code's to ignore), and comes back after.
class IgnoredErrors
{
public:
    explicit IgnoredErrors (const Xlib& xlibIn)
        : x (xlibIn),
          previous (x.setErrorHandler != nullptr ? x.setErrorHandler (ignoreError) : nullptr)
    {}
    ~IgnoredErrors()
    {
        if (x.setErrorHandler != nullptr)
            x.setErrorHandler (previous);
    }
    IgnoredErrors (const IgnoredErrors&) = delete;
    IgnoredErrors& operator= (const IgnoredErrors&) = delete;

private:
    const Xlib& x;
    ErrorHandler previous;
};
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
    const IgnoredErrors ignored (x);
    XWindowAttributes attributes {};
    const Status ok = x.getWindowAttributes (x.display, (Window) window, &attributes);
    if (ok == 0)
        return true;
    return attributes.map_state == IsViewable;
}

//==============================================================================
// The watched window and its ancestors below the root, each with whether it
// is mapped; the window is viewable when all of them are.
struct X11ViewabilityWatch::Chain
{
    std::vector<Window> windows;
    std::vector<bool> mapped;
    bool known = false; // the last query of the tree and the states worked
    bool dirty = false; // a window of the chain moved or went: query again

    int indexOf (Window w) const noexcept
    {
        const auto found = std::find (windows.begin(), windows.end(), w);
        return found == windows.end() ? -1 : (int) (found - windows.begin());
    }
    bool allMapped() const noexcept
    {
        return std::all_of (mapped.begin(), mapped.end(), [] (bool m) { return m; });
    }
};

namespace
{
// Per window, how many watches asked the server for its structure events
// (which arrive on the one connection for all of them). Guarded by queryLock.
std::map<Window, int> selections;

void select (const Xlib& x, Window w)
{
    if (selections[w]++ == 0)
        x.selectInput (x.display, w, StructureNotifyMask);
}

void deselect (const Xlib& x, Window w)
{
    const auto found = selections.find (w);
    if (found == selections.end())
        return;
    if (--found->second == 0)
    {
        selections.erase (found);
        x.selectInput (x.display, w, NoEventMask);
    }
}
} // namespace

namespace
{
void follow (X11ViewabilityWatch::Chain& chain, const XEvent& event)
{
    // Structure events of a window selected on that window: the event's
    // window is the one that changed.
    const int i = chain.indexOf (event.xany.window);
    if (i < 0)
        return;
    switch (event.type)
    {
        case MapNotify:
            chain.mapped[(size_t) i] = true;
            break;
        case UnmapNotify:
            chain.mapped[(size_t) i] = false;
            break;
        case ReparentNotify:
        case DestroyNotify:
            chain.dirty = true;
            break;
        default:
            break;
    }
}

// Every watch's chain, for handing out the events. Guarded by queryLock.
std::vector<X11ViewabilityWatch::Chain*> chains;

// Hands each event in Xlib's queue to every watch. With fromSocket, what has
// arrived on the connection is read first (a read of the socket: no request,
// no waiting); without, only what Xlib has already read is handed out.
// Called with queryLock held.
void readArrivedEvents (const Xlib& x, bool fromSocket)
{
    while (x.eventsQueued (x.display, fromSocket ? QueuedAfterReading : QueuedAlready) > 0)
    {
        XEvent event {};
        x.nextEvent (x.display, &event);
        for (auto* chain : chains)
            follow (*chain, event);
    }
}

// While any watch exists, the connection is one of the descriptors the
// host's run loop waits on, as the framework's own connection is: its events
// are read when they arrive, and an answer reads the socket only when no
// read happened for socketReadFallbackMs (so a host that never serves the
// descriptor still has them read, a second late at most). Guarded by
// queryLock; registered and unregistered on the message thread.
bool connectionFollowed = false;
int followedFd = -1;
uint32_t lastSocketReadMs = 0;
constexpr uint32_t socketReadFallbackMs = 1000;
// While the run loop reads the events, how often the server confirms that a
// window is still not viewable.
constexpr uint32_t hiddenConfirmMs = 1000;

void connectionReadable()
{
    const auto& x = xlib();
    const std::lock_guard<std::mutex> hold (queryLock);
    readArrivedEvents (x, true);
    lastSocketReadMs = juce::Time::getMillisecondCounter();
}

// Message thread, without queryLock held: the run loop's registration can
// call into the host, which may serve descriptors before it returns.
void followConnection (const Xlib& x, bool shouldFollow)
{
    if (shouldFollow)
    {
        if (followedFd >= 0 || x.connectionNumber == nullptr || juce::MessageManager::getInstanceWithoutCreating() == nullptr)
            return;
        followedFd = x.connectionNumber (x.display);
        if (followedFd < 0)
            return;
        juce::LinuxEventLoop::registerFdCallback (followedFd, [] (int) { connectionReadable(); });
        const std::lock_guard<std::mutex> hold (queryLock);
        connectionFollowed = true;
        lastSocketReadMs = juce::Time::getMillisecondCounter();
    }
    else if (followedFd >= 0)
    {
        {
            const std::lock_guard<std::mutex> hold (queryLock);
            connectionFollowed = false;
        }
        juce::LinuxEventLoop::unregisterFdCallback (followedFd);
        followedFd = -1;
    }
}
} // namespace

X11ViewabilityWatch::~X11ViewabilityWatch() { watch (0); }

void X11ViewabilityWatch::watch (unsigned long newWindow)
{
    if (newWindow == window)
        return;
    release();
    window = newWindow;
    confirmedHidden = false;
    if (window == 0 || ! xlib().canWatch())
        return;

    {
        const std::lock_guard<std::mutex> hold (queryLock);
        chain = new Chain();
        chains.push_back (chain);
        rebuild();
    }
    followConnection (xlib(), true);
}

void X11ViewabilityWatch::release()
{
    if (chain == nullptr)
        return;
    const auto& x = xlib();
    bool last = false;
    {
        const std::lock_guard<std::mutex> hold (queryLock);
        {
            const IgnoredErrors ignored (x);
            for (auto w : chain->windows)
                deselect (x, w);
            // Errors of the requests above (a window already gone) come back
            // now, while they are ignored.
            x.sync (x.display, False);
            ++queries;
        }
        chains.erase (std::remove (chains.begin(), chains.end(), chain), chains.end());
        delete chain;
        chain = nullptr;
        last = chains.empty();
    }
    if (last)
        followConnection (x, false);
}

// Called with queryLock held.
void X11ViewabilityWatch::rebuild()
{
    const auto& x = xlib();
    const IgnoredErrors ignored (x);

    for (auto w : chain->windows)
        deselect (x, w);
    chain->windows.clear();
    chain->mapped.clear();
    chain->dirty = false;
    chain->known = true;

    // Up to the root: the window, its parent, and so on.
    Window w = (Window) window;
    for (int depth = 0; depth < 64 && w != 0; ++depth)
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        ++queries;
        if (x.queryTree (x.display, w, &root, &parent, &children, &count) == 0)
        {
            chain->known = false;
            break;
        }
        if (children != nullptr)
            x.free (children);
        chain->windows.push_back (w);
        if (parent == root)
            break;
        w = parent;
    }

    // Asked for the events first, then the states: a change in between is
    // both in the state read and in an event after it.
    for (auto cw : chain->windows)
        select (x, cw);
    for (auto cw : chain->windows)
    {
        XWindowAttributes attributes {};
        ++queries;
        const bool ok = x.getWindowAttributes (x.display, cw, &attributes) != 0;
        chain->known = chain->known && ok;
        chain->mapped.push_back (! ok || attributes.map_state != IsUnmapped);
    }
    x.sync (x.display, False);
    ++queries;
}

bool X11ViewabilityWatch::isViewable()
{
    if (window == 0 || chain == nullptr)
        return true;
    const auto& x = xlib();
    const std::lock_guard<std::mutex> hold (queryLock);
    const auto now = juce::Time::getMillisecondCounter();
    const bool readSocket = ! connectionFollowed || now - lastSocketReadMs >= socketReadFallbackMs;
    readArrivedEvents (x, readSocket);
    if (readSocket)
    {
        lastSocketReadMs = now;
        ++socketReads;
    }
    if (chain->dirty)
        rebuild();
    if (! chain->known || chain->allMapped())
    {
        confirmedHidden = false;
        return true;
    }

    // Not viewable as far as the events tell: the server is asked, the
    // first time and then once a second while the run loop reads the events
    // (a window mapped again shows at once through them), on every answer
    // otherwise. The events that come in before the answer are older than
    // it and are read first.
    if (confirmedHidden && connectionFollowed && now - lastConfirmMs < hiddenConfirmMs)
        return false;
    lastConfirmMs = now;
    XWindowAttributes attributes {};
    bool ok = false;
    {
        const IgnoredErrors ignored (x);
        ++queries;
        ok = x.getWindowAttributes (x.display, (Window) window, &attributes) != 0;
    }
    readArrivedEvents (x, false);
    if (chain->dirty)
        rebuild();
    if (! ok || attributes.map_state == IsViewable)
    {
        std::fill (chain->mapped.begin(), chain->mapped.end(), true);
        confirmedHidden = false;
        return true;
    }
    // The server's answer wins; a chain that disagrees is out of date.
    if (chain->allMapped())
        chain->dirty = true;
    confirmedHidden = true;
    return false;
}
} // namespace q57linux
