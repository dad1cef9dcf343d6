#include "RecorderProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <thread>

extern char** environ;

namespace vexmoor::test {

RecorderProcess::RecorderProcess(const RecorderRun& run)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable = *entry;
        if (!variable.starts_with("LD_LIBRARY_PATH=") && !variable.starts_with("VEXMOOR_")) {
            environment.push_back(variable);
        }
    }
    if (!run.libraryDir.empty()) {
        const char* libraryPath = std::getenv("LD_LIBRARY_PATH");
        const bool inherit = run.inheritLibraryPath && libraryPath != nullptr && *libraryPath != '\0';
        environment.push_back("LD_LIBRARY_PATH=" + run.libraryDir + (inherit ? std::string(":") + libraryPath : ""));
    }
    environment.insert(environment.end(), run.environment.begin(), run.environment.end());
    std::vector<char*> envp;
    for (auto& variable : environment) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);

    std::vector<std::string> arguments{run.program};
    arguments.insert(arguments.end(), run.arguments.begin(), run.arguments.end());
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (run.stdoutFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, run.stdoutFd, 1);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, run.stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    if (run.stderrFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, run.stderrFd, 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 2, run.stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    // Its own process group, so that a signal meant for it reaches nothing
    // else (and a terminal's signals not it).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    if (posix_spawn(&pid_, run.program.c_str(), &actions, &attributes, argv.data(), envp.data()) != 0) {
        pid_ = -1;
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
}

RecorderProcess::~RecorderProcess()
{
    if (pid_ > 0) {
        Kill();
    }
}

void RecorderProcess::Signal(int signal)
{
    if (pid_ > 0) {
        ::kill(pid_, signal);
    }
}

std::optional<int> RecorderProcess::WaitForExit(std::chrono::milliseconds patience)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (pid_ > 0) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return status;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
}

int RecorderProcess::Kill()
{
    int status = 0;
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    return status;
}

int ExitCodeOf(int waitStatus)
{
    if (WIFEXITED(waitStatus)) {
        return WEXITSTATUS(waitStatus);
    }
    return WIFSIGNALED(waitStatus) ? -1000 - WTERMSIG(waitStatus) : -2000;
}

} // namespace vexmoor::test
