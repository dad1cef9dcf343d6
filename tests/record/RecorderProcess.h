#pragma once
// vexmoor-record as a child process, as a user starts it: its arguments, its
// driver library's directory first on the library path, more variables,
// standard output and standard error into files of the working directory
// or onto a given descriptor (a terminal). Killed and reaped if the test
// leaves early.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace vexmoor::test {

struct RecorderRun {
    std::string program;
    std::vector<std::string> arguments;
    // Searched first for the driver library (libftd2xx.so).
    std::string libraryDir;
    // Whether this process's own library path follows `libraryDir`. The
    // sanitized tests' path holds the simulator's library: a run that must
    // find no driver library at all says false.
    bool inheritLibraryPath = true;
    // More NAME=value pairs.
    std::vector<std::string> environment;
    // Standard output and standard error: into these files, or, for
    // standard error, onto `stderrFd` when it is not negative (and standard
    // output onto `stdoutFd`).
    std::string stdoutFile = "stdout.txt";
    std::string stderrFile = "stderr.txt";
    int stderrFd = -1;
    // Standard output onto this descriptor (a pipe) when it is not negative.
    int stdoutFd = -1;
};

class RecorderProcess {
public:
    // Starts it with this process's environment, less LD_LIBRARY_PATH and
    // the VEXMOOR_ variables.
    explicit RecorderProcess(const RecorderRun& run);
    ~RecorderProcess();
    RecorderProcess(const RecorderProcess&) = delete;
    RecorderProcess& operator=(const RecorderProcess&) = delete;

    bool Running() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    void Signal(int signal);
    // The wait status once it has ended, or nothing when it still runs after
    // `patience`.
    std::optional<int> WaitForExit(std::chrono::milliseconds patience);
    // Kills it (SIGKILL) and returns its wait status.
    int Kill();

private:
    pid_t pid_ = -1;
};

// The exit code of a wait status, or -1000 - signal when a signal ended it.
int ExitCodeOf(int waitStatus);

} // namespace vexmoor::test
