#include "platform/console/StopRequest.h"

#include <algorithm>
#include <atomic>
#include <cerrno>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>
#endif

namespace vexmoor::platform::console {

namespace {

std::atomic<int> g_cause{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

#if defined(_WIN32)

// Manual-reset events: the stop stays requested once set.
HANDLE g_stopEvent = nullptr;
HANDLE g_completedEvent = nullptr;
// The system ends the process 5 s after a close, logoff or shutdown event;
// the handler holds it back for the ending, a little less than that.
constexpr DWORD kEndingGraceMs = 4500;

BOOL WINAPI OnConsoleControl(DWORD event)
{
    RequestStop(kConsoleEventBase + static_cast<int>(event));
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        return TRUE;
    default:
        // The process ends as soon as this returns: wait for the ending.
        ::WaitForSingleObject(g_completedEvent, kEndingGraceMs);
        return TRUE;
    }
}

#else

// The self-pipe: the handler writes a byte, the wait polls the read end.
int g_wakeRead = -1;
int g_wakeWrite = -1;

void OnSignal(int signal)
{
    const int saved = errno;
    RequestStop(signal);
    errno = saved;
}

bool HandleUnlessIgnored(int signal, bool keepIgnored)
{
    struct sigaction previous {};
    if (::sigaction(signal, nullptr, &previous) != 0) {
        return false;
    }
    if (keepIgnored && previous.sa_handler == SIG_IGN) {
        return true;
    }
    struct sigaction action {};
    action.sa_handler = &OnSignal;
    ::sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(signal, &action, nullptr) == 0;
}

#endif

} // namespace

bool InstallStopHandlers()
{
#if defined(_WIN32)
    if (g_stopEvent == nullptr) {
        g_stopEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        g_completedEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (g_stopEvent == nullptr || g_completedEvent == nullptr) {
            return false;
        }
        // A process started with Ctrl+C disabled (CREATE_NEW_PROCESS_GROUP)
        // takes it again: the recorder's Ctrl+C ends it cleanly.
        ::SetConsoleCtrlHandler(nullptr, FALSE);
        return ::SetConsoleCtrlHandler(&OnConsoleControl, TRUE) != FALSE;
    }
    return true;
#else
    if (g_wakeRead < 0) {
        int ends[2] = {-1, -1};
        if (::pipe(ends) != 0) {
            return false;
        }
        for (const int end : ends) {
            ::fcntl(end, F_SETFD, FD_CLOEXEC);
            ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL) | O_NONBLOCK);
        }
        g_wakeRead = ends[0];
        g_wakeWrite = ends[1];
    }
    // SIGTERM always; SIGINT and SIGHUP unless the process was started with
    // them ignored, as a background job or under nohup.
    return HandleUnlessIgnored(SIGTERM, false) && HandleUnlessIgnored(SIGINT, true) &&
           HandleUnlessIgnored(SIGHUP, true);
#endif
}

void RequestStop(int cause)
{
    int none = 0;
    g_cause.compare_exchange_strong(none, cause);
#if defined(_WIN32)
    if (g_stopEvent != nullptr) {
        ::SetEvent(g_stopEvent);
    }
#else
    if (g_wakeWrite >= 0) {
        const char byte = 1;
        // A full pipe already wakes the wait.
        [[maybe_unused]] const auto ignored = ::write(g_wakeWrite, &byte, 1);
    }
#endif
}

bool StopRequested()
{
    return g_cause.load() != 0;
}

int StopCause()
{
    return g_cause.load();
}

std::string StopCauseName(int cause)
{
#if defined(_WIN32)
    switch (cause - kConsoleEventBase) {
    case CTRL_C_EVENT: return "Ctrl+C";
    case CTRL_BREAK_EVENT: return "Ctrl+Break";
    case CTRL_CLOSE_EVENT: return "the console window closing";
    case CTRL_LOGOFF_EVENT: return "the user logging off";
    case CTRL_SHUTDOWN_EVENT: return "the system shutting down";
    default: break;
    }
#else
    switch (cause) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: break;
    }
#endif
    return "a stop request (" + std::to_string(cause) + ")";
}

bool WaitForStop(std::chrono::milliseconds timeout)
{
    if (StopRequested()) {
        return true;
    }
#if defined(_WIN32)
    if (g_stopEvent == nullptr) {
        ::Sleep(timeout.count() < 0 ? INFINITE : static_cast<DWORD>(timeout.count()));
    } else {
        ::WaitForSingleObject(g_stopEvent, timeout.count() < 0 ? INFINITE : static_cast<DWORD>(timeout.count()));
    }
#else
    pollfd wake{g_wakeRead, POLLIN, 0};
    const int limit = timeout.count() < 0 ? -1 : static_cast<int>(std::min<long long>(timeout.count(), 1 << 30));
    // Without handlers there is nothing to wake on but the time (poll of no
    // descriptor sleeps).
    if (::poll(&wake, g_wakeRead >= 0 ? 1 : 0, limit) > 0) {
        char drained[64];
        while (::read(g_wakeRead, drained, sizeof drained) > 0) {
        }
    }
#endif
    return StopRequested();
}

void StopCompleted()
{
#if defined(_WIN32)
    if (g_completedEvent != nullptr) {
        ::SetEvent(g_completedEvent);
    }
#endif
}

} // namespace vexmoor::platform::console
