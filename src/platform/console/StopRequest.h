#pragma once
// A request to stop that arrives from outside the program's one thread: a
// signal on POSIX systems (SIGINT, SIGTERM, and SIGHUP), a console control
// event on Windows (Ctrl+C, Ctrl+Break, the console window closed, logoff,
// shutdown). The handler only notes the request and wakes the thread's
// wait, which the console backend blocks in between timer messages; the
// thread then ends the run in its own time.

#include <chrono>
#include <string>

namespace vexmoor::platform::console {

// Installs the handlers, once per process. A signal that the process was
// started with ignored (SIGINT of a background job, SIGHUP under `nohup`)
// stays ignored. Returns false when the system refused.
bool InstallStopHandlers();

// Notes a stop request and wakes the wait; safe in a signal handler.
// `cause` names it for StopCause: a signal number, or a console control
// event's number plus kConsoleEventBase.
void RequestStop(int cause);

constexpr int kConsoleEventBase = 1000;

bool StopRequested();
// What asked to stop first, as given to RequestStop; 0 before any request.
int StopCause();
// "SIGTERM", "Ctrl+C", "the console window closing", ...
std::string StopCauseName(int cause);

// Blocks until a stop is requested or `timeout` has passed (no busy wait);
// true when a stop was requested. A negative timeout waits for the stop.
bool WaitForStop(std::chrono::milliseconds timeout);

// Tells a console control handler that waits (Windows, the console window
// closing: the process ends when the handler returns) that the program has
// finished its ending and may be ended. Does nothing elsewhere.
void StopCompleted();

} // namespace vexmoor::platform::console
