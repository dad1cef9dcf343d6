// Whole-process figures of Vexmoor.exe under wine (or Windows), side by side
// with the floor (dialog_floor.cpp: the same 37-control template through the
// system's dialog manager, after loading the driver library and identifying
// the instrument, and nothing else):
//   startup  CreateProcess to the first painted window: the dialog and every
//            control in it visible with nothing left to paint (no update
//            region); several runs of each, alternating which goes first;
//            minimum and median
//   memory   the working set (resident memory) of both running side by side:
//            the program recording at interval 1 (Start and REC pressed),
//            the floor shown; sampled after start-up and at the end
// Each program runs in a fresh working folder of its own. Both are started
// as they lie, so put the simulator's Ftd2xx.dll beside them; the simulated
// instrument answers within 1 ms. The window is looked for every 2 ms: more
// often, the looking itself would slow wine down.
//
//   vexmoor_win32_process_bench PROGRAM FLOOR [runs] [memory-seconds]

#include "UserDriver.h"

#include "res/resource.h"

#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace vexmoor::win32e2e;
using Clock = std::chrono::steady_clock;

struct WorkFolder {
    std::filesystem::path path;
    explicit WorkFolder(const std::string& name)
        : path(std::filesystem::temp_directory_path() /
               ("vexmoor-bench-" + name + "-" + std::to_string(Clock::now().time_since_epoch().count())))
    {
        std::filesystem::create_directories(path);
    }
    ~WorkFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// Its first top-level dialog, once it and all its controls are visible with
// nothing left to paint.
HWND PaintedDialog(DWORD processId)
{
    for (HWND dialog : ProcessDialogs(processId)) {
        RECT unpainted{};
        bool painted = !::GetUpdateRect(dialog, &unpainted, FALSE);
        for (HWND child = ::GetWindow(dialog, GW_CHILD); painted && child != nullptr;
             child = ::GetWindow(child, GW_HWNDNEXT)) {
            painted = ::IsWindowVisible(child) && !::GetUpdateRect(child, &unpainted, FALSE);
        }
        if (painted && ::GetWindow(dialog, GW_CHILD) != nullptr) {
            return dialog;
        }
    }
    return nullptr;
}

// Milliseconds from CreateProcess to the first painted window; nothing if
// none came.
constexpr char kQuickInstrument[] = "reply-delay-ms=1";

std::optional<double> StartupMs(const std::filesystem::path& program)
{
    WorkFolder folder("startup");
    const auto start = Clock::now();
    RunningProgram running(program, folder.path, kQuickInstrument);
    if (!running.Started()) {
        return std::nullopt;
    }
    HWND dialog = nullptr;
    while (dialog == nullptr) {
        if (Clock::now() - start > kPatience || running.WaitForExit(std::chrono::milliseconds(0))) {
            return std::nullopt;
        }
        dialog = PaintedDialog(running.Id());
        if (dialog == nullptr) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // Ended as a user would end it, so that no run outlives its measurement.
    PressKey(dialog, VK_ESCAPE);
    running.WaitForExit(std::chrono::seconds(10));
    return ms;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::optional<std::size_t> WorkingSetKiB(DWORD processId)
{
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_VM_READ, FALSE, processId);
    if (process == nullptr) {
        return std::nullopt;
    }
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    const bool ok = ::GetProcessMemoryInfo(process, &counters, sizeof counters);
    ::CloseHandle(process);
    if (!ok || counters.WorkingSetSize == 0) {
        return std::nullopt;
    }
    return counters.WorkingSetSize / 1024;
}

int Usage()
{
    std::fprintf(stderr, "usage: vexmoor_win32_process_bench PROGRAM FLOOR [runs] [memory-seconds]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        return Usage();
    }
    const std::filesystem::path program = argv[1];
    const std::filesystem::path floor = argv[2];
    const int runs = argc > 3 ? std::atoi(argv[3]) : 15;
    const int memorySeconds = argc > 4 ? std::atoi(argv[4]) : 60;
    if (runs < 1 || memorySeconds < 1) {
        return Usage();
    }

    // One run of each first, not counted: wine's own start-up caches.
    StartupMs(program);
    StartupMs(floor);
    std::vector<double> programMs;
    std::vector<double> floorMs;
    for (int run = 0; run < runs; ++run) {
        // Each first in turn, so that a machine slowing down or speeding up
        // favours neither.
        std::optional<double> p;
        std::optional<double> f;
        if (run % 2 == 0) {
            p = StartupMs(program);
            f = StartupMs(floor);
        } else {
            f = StartupMs(floor);
            p = StartupMs(program);
        }
        if (!p || !f) {
            std::fprintf(stderr, "a run showed no painted window\n");
            return 1;
        }
        programMs.push_back(*p);
        floorMs.push_back(*f);
    }
    const double pMin = *std::min_element(programMs.begin(), programMs.end());
    const double fMin = *std::min_element(floorMs.begin(), floorMs.end());
    const double pMed = Median(programMs);
    const double fMed = Median(floorMs);
    std::printf("Start-up to the first painted window, %d runs each:\n", runs);
    std::printf("  Vexmoor.exe      min %7.1f ms  median %7.1f ms\n", pMin, pMed);
    std::printf("  floor            min %7.1f ms  median %7.1f ms\n", fMin, fMed);
    std::printf("  ratio            min %7.3f     median %7.3f      (target <= 1.05)\n", pMin / fMin, pMed / fMed);

    // Memory: both side by side, the program recording.
    WorkFolder programFolder("memory-program");
    WorkFolder floorFolder("memory-floor");
    RunningProgram running(program, programFolder.path, kQuickInstrument);
    RunningProgram shown(floor, floorFolder.path, "");
    HWND dialog = nullptr;
    HWND floorDialog = nullptr;
    if (!WaitUntil([&] {
            dialog = dialog != nullptr ? dialog : PaintedDialog(running.Id());
            floorDialog = floorDialog != nullptr ? floorDialog : PaintedDialog(shown.Id());
            return dialog != nullptr && floorDialog != nullptr;
        })) {
        std::fprintf(stderr, "the memory runs showed no window\n");
        return 1;
    }
    const auto programStart = WorkingSetKiB(running.Id());
    const auto floorStart = WorkingSetKiB(shown.Id());
    if (!programStart || !floorStart) {
        std::fprintf(stderr, "the working sets cannot be read\n");
        return 1;
    }
    Press(dialog, vexmoor::res::IDC_START);
    WaitUntil([&] { return ControlEnabled(dialog, vexmoor::res::IDC_REC); });
    Press(dialog, vexmoor::res::IDC_REC);
    std::this_thread::sleep_for(std::chrono::seconds(memorySeconds));
    const auto programEnd = WorkingSetKiB(running.Id());
    const auto floorEnd = WorkingSetKiB(shown.Id());
    const auto log = std::filesystem::file_size(programFolder.path / "U_z5data.txt");
    Press(dialog, vexmoor::res::IDC_EXIT);
    PressKey(floorDialog, VK_ESCAPE);
    running.WaitForExit(std::chrono::seconds(10));
    shown.WaitForExit(std::chrono::seconds(10));
    if (!programEnd || !floorEnd) {
        std::fprintf(stderr, "the working sets cannot be read\n");
        return 1;
    }
    std::printf("Resident memory (working set), side by side:\n");
    std::printf("  after start-up   Vexmoor.exe %6zu KiB  floor %6zu KiB  ratio %.3f  (target <= 1.10)\n",
                *programStart, *floorStart, double(*programStart) / double(*floorStart));
    std::printf("  after %3d s      Vexmoor.exe %6zu KiB  floor %6zu KiB  ratio %.3f  (recording: %ju bytes of log)\n",
                memorySeconds, *programEnd, *floorEnd, double(*programEnd) / double(*floorEnd),
                static_cast<std::uintmax_t>(log));
    return 0;
}
