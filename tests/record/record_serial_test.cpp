// vexmoor-record on our serial-port driver library (build/driver), the
// instrument behind a mocked USB serial port (umockdev; run under
// umockdev-wrapper) with the simulated instrument on the far end of the
// line, beside another FTDI converter: the same calls in the same order as
// the window's, the log's bytes, the CSV rows, the driver's trace given by
// --trace, and SIGTERM ending the recording with its end marker.

#include "RecordChecks.h"
#include "RecorderProcess.h"

#include "sim/MockedSerialPorts.h"
#include "sim/WireServer.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <thread>

namespace vexmoor {
namespace {

using namespace std::chrono_literals;

constexpr auto kPatience = 90s;

// The recorder under test: the build's on the build's driver, or, when
// VEXMOOR_E2E_RECORDER names one (scripts/package-check: the installed
// `vexmoor-record`), that command, which picks the driver library itself.
test::RecorderRun Recorder(std::vector<std::string> arguments)
{
    test::RecorderRun run;
    const char* installed = std::getenv("VEXMOOR_E2E_RECORDER");
    run.program = installed != nullptr && *installed != '\0' ? installed : VEXMOOR_RECORDER;
    run.libraryDir = installed != nullptr && *installed != '\0' ? "" : VEXMOOR_SERIAL_DRIVER_DIR;
    run.arguments = std::move(arguments);
    return run;
}

struct Bench {
    Bench()
    {
        sim::Script deaf;
        deaf.greeting.clear();
        deaf.silentAfterReplies = 0;
        other = std::make_unique<sim::WireServer>(
            ports.Add({"1-1", "0403", "6001", "FT232R USB UART", "A50285BI", "ttyUSB0"}), deaf);
        sim::Script script;
        for (int reply = 0; reply < 40; ++reply) {
            script.scriptedReplies.push_back(
                {reply % 2 == 0 ? sim::MakeReply(0x88, 108.381, 21.5) : sim::MakeReply(0x77, 108.96, 23.004), 20});
        }
        instrument = std::make_unique<sim::WireServer>(
            ports.Add({"1-2", "0403", "6001", "Quorvantex Z5 RevavaZevod", "QZ5A0001", "ttyUSB1"}), script);
    }
    sim::MockedSerialPorts ports;
    std::unique_ptr<sim::WireServer> other;
    std::unique_ptr<sim::WireServer> instrument;
};

const std::string kFirstRecord = "+21.500    " + std::string(11, ' ') + "108.3810   " + std::string(11, ' ') + "\r\n";
const std::string kBothRecord = "+21.500    +23.004    -1.504     108.3810   108.9600   \r\n";

TEST(RecorderOnTheSerialDriver, RecordsTheWindowsBytesAndTracesTheCalls)
{
    test::ScopedWorkDir workDir;
    Bench bench;
    test::RecorderProcess recorder(Recorder({"--replies", "4", "--csv", "rows.csv", "--trace", "calls.log"}));
    ASSERT_TRUE(recorder.Running());
    const std::optional<int> status = recorder.WaitForExit(kPatience);
    ASSERT_TRUE(status.has_value()) << "the instrument heard " << testing::PrintToString(bench.instrument->Heard());
    ASSERT_EQ(test::ExitCodeOf(*status), 0) << test::ReadFileBytes("stderr.txt");

    EXPECT_TRUE(bench.instrument->Heard().starts_with("12 2\r12 5\r12 6\r12 5\r12 6\r"))
        << testing::PrintToString(bench.instrument->Heard());
    EXPECT_EQ(bench.other->Heard(), "");

    const std::vector<std::string> log = test::LinesWithEnds(test::ReadFileBytes("U_z5data.txt"));
    ASSERT_EQ(log.size(), 6u) << testing::PrintToString(log);
    EXPECT_EQ(log.front(), test::kLogHeader);
    EXPECT_EQ(test::AfterTimeOfDay(log[1]), kFirstRecord);
    for (std::size_t at = 2; at < 5; ++at) {
        EXPECT_EQ(test::AfterTimeOfDay(log[at]), kBothRecord) << "record " << at;
    }
    EXPECT_EQ(log.back(), test::kLogEndMarker);

    const std::vector<std::string> rows = test::LinesWithEnds(test::ReadFileBytes("rows.csv"));
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows.front(), test::kCsvHeader);
    for (std::size_t at = 1; at < rows.size(); ++at) {
        EXPECT_EQ(test::AfterIsoTime(rows[at]), at % 2 == 1 ? "1,21.5,108.381,Valid\r\n" : "2,23.004,108.96,Valid\r\n");
    }

    // The window's calls, in the window's order: opened by description.
    const std::string calls = test::ReadFileBytes("calls.log");
    const std::vector<std::string> order{
        "FT_OpenEx(\"Quorvantex Z5 RevavaZevod\", 2) -> 0 FT_OK", "FT_SetFlowControl(", "FT_SetBaudRate(",
        "FT_SetDataCharacteristics(", "FT_ResetDevice(", "FT_Purge(", "FT_SetTimeouts(", "FT_Write(", "FT_Read(",
        "FT_SetTimeouts(", "FT_Purge(", "FT_Write(", "FT_GetStatus(", "FT_Read(",
    };
    std::size_t from = 0;
    for (const std::string& call : order) {
        const std::size_t found = calls.find(call, from);
        ASSERT_NE(found, std::string::npos) << call << " after byte " << from << " of\n" << calls;
        from = found + call.size();
    }
}

TEST(RecorderOnTheSerialDriver, SigtermEndsTheRecordingWithItsEndMarker)
{
    test::ScopedWorkDir workDir;
    Bench bench;
    test::RecorderProcess recorder(Recorder({"--no-csv"}));
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (test::LinesWithEnds(test::ReadFileBytes("U_z5data.txt")).size() < 3 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    recorder.Signal(SIGTERM);
    const std::optional<int> status = recorder.WaitForExit(kPatience);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(test::ExitCodeOf(*status), 0) << test::ReadFileBytes("stderr.txt");
    const std::vector<std::string> log = test::LinesWithEnds(test::ReadFileBytes("U_z5data.txt"));
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log.back(), test::kLogEndMarker);
}

} // namespace
} // namespace vexmoor
