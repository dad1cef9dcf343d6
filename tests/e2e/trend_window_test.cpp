// The trend window in the real program: chosen from the window menu, it
// opens and draws the run, and neither before nor after does a charting or
// OpenGL library come into the process (the chart is drawn by the program
// itself with Qt Widgets' painter). A library preloaded into the program
// (trend_harness.cpp) chooses the menu item.

#include "ProgramProcess.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace vexmoor {
namespace {

using namespace std::chrono_literals;
using test::ProgramProcess;

constexpr auto kPatience = 60s;

// Libraries the trend window once needed, and that no run loads now.
const std::vector<std::string> kChartLibraries{"libQt6Charts.so", "libQt6OpenGL.so", "libQt6OpenGLWidgets.so",
                                               "libvexmoor_trend_window.so"};

// The file names of the libraries mapped into process `pid`.
std::vector<std::string> MappedLibraries(pid_t pid)
{
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::vector<std::string> libraries;
    std::string line;
    while (std::getline(maps, line)) {
        const auto slash = line.rfind('/');
        if (slash != std::string::npos && line.find(".so", slash) != std::string::npos) {
            libraries.push_back(line.substr(slash + 1));
        }
    }
    return libraries;
}

bool Maps(const std::vector<std::string>& libraries, const std::string& name)
{
    for (const std::string& library : libraries) {
        if (library.starts_with(name)) {
            return true;
        }
    }
    return false;
}

bool WaitForFile(ProgramProcess& program, const std::string& name)
{
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline && program.Alive()) {
        if (std::filesystem::exists(name)) {
            return true;
        }
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

TEST(TrendWindowInTheProgram, OpensFromTheMenuWithoutAChartingLibrary)
{
    test::ScopedWorkDir workDir;
    ProgramProcess program({VEXMOOR_PROGRAM, VEXMOOR_SIM_DIR, {VEXMOOR_TREND_HARNESS}, {}});
    ASSERT_TRUE(program.Running()) << VEXMOOR_PROGRAM;
    ASSERT_TRUE(WaitForFile(program, "dialog-shown")) << "the main dialog did not appear";

    const std::vector<std::string> before = MappedLibraries(program.Pid());
    EXPECT_TRUE(Maps(before, "libQt6Widgets.so"));  // the map is read right

    std::ofstream{"open-trend"};
    ASSERT_TRUE(WaitForFile(program, "trend-shown")) << "the trend window did not appear";
    EXPECT_FALSE(std::filesystem::exists("trend-box")) << test::ReadFileBytes("trend-box");
    // Its chart has painted; the harness reports the window's controls.
    const std::string controls = test::ReadFileBytes("trend-shown");
    EXPECT_NE(controls.find("Last 10 minutes"), std::string::npos) << controls;
    EXPECT_NE(controls.find("Save as &CSV..."), std::string::npos) << controls;

    const std::vector<std::string> after = MappedLibraries(program.Pid());
    for (const std::string& library : kChartLibraries) {
        EXPECT_FALSE(Maps(before, library)) << library << " is loaded before the trend window opened";
        EXPECT_FALSE(Maps(after, library)) << library << " is loaded with the trend window open";
    }
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(program.Alive());
}

} // namespace
} // namespace vexmoor
