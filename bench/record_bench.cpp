// The recorder without a window beside the window, each recording on the
// simulated instrument (build/sim's driver library) at one reply a second,
// interval 1, side by side for the same time, each in a working folder of
// its own:
//   memory  resident memory (VmRSS) sampled every minute and at the end
//   CPU     the process's CPU time (user + system, /proc/PID/stat) over the
//           measured span, after a few seconds of start-up, as a share of
//           one core
// vexmoor-record runs with its log and its CSV rows into a file, its status
// line off (no terminal); the window offscreen with the harness pressing
// Start and REC (bench_harness.cpp).
//
//   record_bench --recorder R --window W --harness H --sim-dir D [--seconds S]

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;

struct Child {
    pid_t pid = -1;
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
    }
    // Ends it as a user would (SIGTERM: the recorder's end marker; the
    // window just goes) and reaps it.
    void Stop()
    {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            int status = 0;
            ::waitpid(pid, &status, 0);
            pid = -1;
        }
    }
};

void Spawn(Child& child, const std::vector<std::string>& argv, const std::vector<std::string>& extra,
           const std::string& workDir)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable = *entry;
        if (!variable.starts_with("LD_PRELOAD=") && !variable.starts_with("LD_LIBRARY_PATH=") &&
            !variable.starts_with("QT_QPA_PLATFORM=") && !variable.starts_with("VEXMOOR_")) {
            environment.push_back(variable);
        }
    }
    environment.insert(environment.end(), extra.begin(), extra.end());
    std::vector<char*> envp;
    for (auto& variable : environment) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> arguments = argv;
    std::vector<char*> args;
    for (auto& argument : arguments) {
        args.push_back(argument.data());
    }
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (const int error = posix_spawn(&child.pid, args[0], &actions, nullptr, args.data(), envp.data()); error != 0) {
        std::fprintf(stderr, "cannot start %s: %s\n", args[0], std::strerror(error));
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
}

long RssKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return -1;
}

// User and system CPU time of the process so far, in seconds.
double CpuSeconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The fields after the command name, which may hold blanks: from the last ')'.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) {
        return -1.0;
    }
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0;
    unsigned long long stime = 0;
    // state is field 3; utime and stime are fields 14 and 15.
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index == 14) {
            utime = std::strtoull(field.c_str(), nullptr, 10);
        } else if (index == 15) {
            stime = std::strtoull(field.c_str(), nullptr, 10);
        }
    }
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

std::size_t LinesIn(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::size_t lines = 0;
    for (std::string line; std::getline(in, line);) {
        ++lines;
    }
    return lines;
}

} // namespace

int main(int argc, char* argv[])
{
    std::string recorder;
    std::string window;
    std::string harness;
    std::string simDir;
    int seconds = 600;
    for (int at = 1; at + 1 < argc; at += 2) {
        const std::string name = argv[at];
        const std::string value = argv[at + 1];
        if (name == "--recorder") {
            recorder = value;
        } else if (name == "--window") {
            window = value;
        } else if (name == "--harness") {
            harness = value;
        } else if (name == "--sim-dir") {
            simDir = value;
        } else if (name == "--seconds") {
            seconds = std::atoi(value.c_str());
        }
    }
    if (recorder.empty() || window.empty() || harness.empty() || simDir.empty() || seconds < 10) {
        std::fprintf(stderr,
                     "usage: record_bench --recorder R --window W --harness H --sim-dir D [--seconds S >= 10]\n");
        return 2;
    }

    // The programs start in working folders of their own.
    for (std::string* path : {&recorder, &window, &harness, &simDir}) {
        *path = std::filesystem::absolute(*path).string();
    }
    const std::filesystem::path work =
        std::filesystem::temp_directory_path() / ("vexmoor-record-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(work / "recorder");
    std::filesystem::create_directories(work / "window");

    const std::vector<std::string> sim{"LD_LIBRARY_PATH=" + simDir, "VEXMOOR_SIM=reply-delay-ms=1"};
    Child recording;
    Spawn(recording, {recorder, "--csv", "rows.csv", "--quiet"}, sim, (work / "recorder").string());
    std::vector<std::string> windowEnvironment = sim;
    windowEnvironment.insert(windowEnvironment.end(),
                             {"LD_PRELOAD=" + harness, "QT_QPA_PLATFORM=offscreen", "VEXMOOR_BENCH_MODE=record"});
    Child windowed;
    Spawn(windowed, {window}, windowEnvironment, (work / "window").string());

    // Start-up (library, instrument, the window's first paint) is not the
    // recording: the span begins a few seconds in.
    std::this_thread::sleep_for(5s);
    const double recorderCpu0 = CpuSeconds(recording.pid);
    const double windowCpu0 = CpuSeconds(windowed.pid);
    const auto begin = std::chrono::steady_clock::now();
    std::printf("%-8s %16s %16s\n", "minute", "vexmoor-record", "Vexmoor (window)");
    long recorderPeak = 0;
    long windowPeak = 0;
    for (int elapsed = 0; elapsed < seconds;) {
        const int step = std::min(60, seconds - elapsed);
        std::this_thread::sleep_until(begin + std::chrono::seconds(elapsed + step));
        elapsed += step;
        const long recorderRss = RssKiB(recording.pid);
        const long windowRss = RssKiB(windowed.pid);
        recorderPeak = std::max(recorderPeak, recorderRss);
        windowPeak = std::max(windowPeak, windowRss);
        std::printf("%-8.1f %12ld KiB %12ld KiB\n", elapsed / 60.0, recorderRss, windowRss);
        std::fflush(stdout);
    }
    const double span = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    const double recorderCpu = CpuSeconds(recording.pid) - recorderCpu0;
    const double windowCpu = CpuSeconds(windowed.pid) - windowCpu0;
    recording.Stop();
    windowed.Stop();

    std::printf("\nover %.0f s of recording at 1 reply a second, interval 1:\n", span);
    std::printf("  resident memory, highest sample   vexmoor-record %6ld KiB   window %6ld KiB   (goal <= 5 MB)\n",
                recorderPeak, windowPeak);
    std::printf("  CPU time                          vexmoor-record %6.2f s (%.4f %% of a core)   "
                "window %6.2f s (%.4f %%)   (goal <= 0.1 %%)\n",
                recorderCpu, 100.0 * recorderCpu / span, windowCpu, 100.0 * windowCpu / span);
    std::printf("  recorder's log lines / CSV lines: %zu / %zu; window's log lines: %zu\n",
                LinesIn(work / "recorder" / "U_z5data.txt"), LinesIn(work / "recorder" / "rows.csv"),
                LinesIn(work / "window" / "U_z5data.txt"));
    std::error_code ignored;
    std::filesystem::remove_all(work, ignored);
    return 0;
}
