#pragma once

// The thread a window part was made on: the host's user-interface thread.
// Until the host attaches a view, the framework's own plug-in message thread
// may deliver this module's timers and posted calls while the host's thread is
// still building and placing the window. Work that resizes the window, and so
// reaches the host's own window, waits until it runs on the host's thread.

#include <thread>

namespace q57
{
class CreatingThread
{
public:
    bool isCurrent() const noexcept { return std::this_thread::get_id() == id; }

private:
    std::thread::id id = std::this_thread::get_id();
};
} // namespace q57
