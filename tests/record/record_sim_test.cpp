// vexmoor-record as a user runs it, a child process on the simulated
// instrument (build/sim's driver library, scripted by VEXMOOR_SIM): the log
// with the window's bytes, the CSV rows, the ways a recording ends and the
// exit code of each, bad command lines, files that cannot be opened or
// written, SIGKILL, and the status line on a terminal.

#include "RecordChecks.h"
#include "RecorderProcess.h"

#include "driver/PtyPair.h"
#include "sim/InstrumentModel.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <ostream>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <thread>

namespace vexmoor {
namespace {

using namespace std::chrono_literals;
using test::RecorderProcess;

// Replies come once a second; a sanitized build on a busy machine is slow.
constexpr auto kPatience = 60s;

const std::string kLog = "U_z5data.txt";

test::RecorderRun OnSim(std::vector<std::string> arguments, std::string sim = "")
{
    test::RecorderRun run;
    run.program = VEXMOOR_RECORDER;
    run.arguments = std::move(arguments);
    run.libraryDir = VEXMOOR_SIM_DIR;
    run.environment = {"VEXMOOR_SIM=" + sim};
    return run;
}

// Four replies with every byte known: sensor 1, sensor 2 missing, sensor 1,
// sensor 2.
std::string FourReplies()
{
    return test::ScriptedReplies({
        sim::MakeReply(0x88, 108.381, 21.5),
        sim::MakeReply(0x66, 0.0, 0.0),
        sim::MakeReply(0x88, 108.381, 21.5),
        sim::MakeReply(0x77, 108.96, 23.004),
    });
}

const std::string kBlank(11, ' ');
const std::string kFirstRecord = "+21.500    " + kBlank + "108.3810   " + kBlank + "\r\n";
const std::string kMissingRecord = "+21.500    No Sensor2" + kBlank + "108.3810   " + kBlank + "\r\n";
const std::string kBothRecord = "+21.500    +23.004    -1.504     108.3810   108.9600   \r\n";
const std::vector<std::string> kFourRows{
    "1,21.5,108.381,Valid\r\n",
    "2,,,NoSensor\r\n",
    "1,21.5,108.381,Valid\r\n",
    "2,23.004,108.96,Valid\r\n",
};

std::vector<std::string> Lines(const std::string& file)
{
    return test::LinesWithEnds(test::ReadFileBytes(file));
}

int ExitCodeOf(RecorderProcess& recorder)
{
    const std::optional<int> status = recorder.WaitForExit(kPatience);
    return status ? test::ExitCodeOf(*status) : -1;
}

// Waits until the log holds `records` lines after its header.
bool WaitForRecords(RecorderProcess& recorder, std::size_t records, std::size_t from = 0)
{
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline && recorder.Running()) {
        const std::string log = test::ReadFileBytes(kLog);
        if (log.size() > from && test::LinesWithEnds(log.substr(from)).size() >= records + 1) {
            return true;
        }
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

// ---- Recording: the log's bytes and the CSV rows --------------------------

struct RecordingCase {
    // What gtest prints for the case: its name.
    friend void PrintTo(const RecordingCase& c, std::ostream* out) { *out << c.name; }
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> records;  // after the time of day
    const char* rowsFile;              // where the rows are: stdout.txt or the --csv file
};

class Recording : public testing::TestWithParam<RecordingCase> {};

TEST_P(Recording, WritesTheWindowsLogBytesAndOneCsvRowPerReply)
{
    const RecordingCase& c = GetParam();
    test::ScopedWorkDir workDir;
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {"--replies", "4"});
    RecorderProcess recorder(OnSim(arguments, FourReplies()));
    ASSERT_TRUE(recorder.Running());
    ASSERT_EQ(ExitCodeOf(recorder), 0) << test::ReadFileBytes("stderr.txt");

    const std::vector<std::string> log = Lines(kLog);
    ASSERT_EQ(log.size(), c.records.size() + 2) << testing::PrintToString(log);
    EXPECT_EQ(log.front(), test::kLogHeader);
    for (std::size_t at = 0; at < c.records.size(); ++at) {
        EXPECT_EQ(test::AfterTimeOfDay(log[at + 1]), c.records[at]) << "record " << at + 1;
    }
    EXPECT_EQ(log.back(), test::kLogEndMarker);

    const std::vector<std::string> rows = Lines(c.rowsFile);
    ASSERT_EQ(rows.size(), kFourRows.size() + 1) << testing::PrintToString(rows);
    EXPECT_EQ(rows.front(), test::kCsvHeader);
    for (std::size_t at = 0; at < kFourRows.size(); ++at) {
        EXPECT_EQ(test::AfterIsoTime(rows[at + 1]), kFourRows[at]) << "row " << at + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Recorder, Recording,
    testing::Values(
        RecordingCase{"every_reply_rows_on_stdout", {}, {kFirstRecord, kMissingRecord, kMissingRecord, kBothRecord},
                      "stdout.txt"},
        RecordingCase{"every_third_reply_rows_in_a_file",
                      {"--interval", "3", "--csv", "rows.csv"},
                      {kFirstRecord, kBothRecord},
                      "rows.csv"},
        RecordingCase{"interval_0_header_and_end_marker_only",
                      {"--interval=0", "--csv", "-"},
                      {},
                      "stdout.txt"}),
    [](const testing::TestParamInfo<RecordingCase>& info) { return std::string(info.param.name); });

// The log's name is the one given; the default one is not touched.
TEST(Recorder, LogsToTheFileGivenAndWritesNoLogWithNoLog)
{
    test::ScopedWorkDir workDir;
    {
        RecorderProcess recorder(OnSim({"--log", "other.txt", "--replies", "2", "--no-csv"}));
        ASSERT_EQ(ExitCodeOf(recorder), 0) << test::ReadFileBytes("stderr.txt");
        EXPECT_FALSE(std::filesystem::exists(kLog));
        const std::vector<std::string> log = Lines("other.txt");
        ASSERT_EQ(log.size(), 4u);
        EXPECT_EQ(log.back(), test::kLogEndMarker);
        EXPECT_EQ(test::ReadFileBytes("stdout.txt"), "") << "--no-csv";
    }
    {
        RecorderProcess recorder(OnSim({"--no-log", "--replies", "2"}));
        ASSERT_EQ(ExitCodeOf(recorder), 0) << test::ReadFileBytes("stderr.txt");
        EXPECT_FALSE(std::filesystem::exists(kLog));
        EXPECT_EQ(Lines("stdout.txt").size(), 3u) << "header and two rows";
    }
}

TEST(Recorder, StopsByItselfAfterTheDuration)
{
    test::ScopedWorkDir workDir;
    RecorderProcess recorder(OnSim({"--duration", "3s", "--no-csv"}));
    ASSERT_EQ(ExitCodeOf(recorder), 0) << test::ReadFileBytes("stderr.txt");
    const std::vector<std::string> log = Lines(kLog);
    ASSERT_GE(log.size(), 3u) << testing::PrintToString(log);
    EXPECT_LE(log.size(), 2u + 4u) << "three seconds give three replies, four at most";
    EXPECT_EQ(log.back(), test::kLogEndMarker);
}

TEST(Recorder, HelpAndVersion)
{
    test::ScopedWorkDir workDir;
    {
        RecorderProcess recorder(OnSim({"--version"}));
        ASSERT_EQ(ExitCodeOf(recorder), 0);
        EXPECT_EQ(test::ReadFileBytes("stdout.txt"), "vexmoor-record 1.0.0.1\n");
    }
    {
        RecorderProcess recorder(OnSim({"--help"}));
        ASSERT_EQ(ExitCodeOf(recorder), 0);
        const std::string help = test::ReadFileBytes("stdout.txt");
        for (const char* expected : {"--log FILE", "--no-log", "--interval N", "--csv FILE", "--duration TIME",
                                     "--replies N", "--trace FILE", "--quiet", "--serial-number SN", "--list",
                                     "Exit status:", "  7  "}) {
            EXPECT_NE(help.find(expected), std::string::npos) << expected;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(kLog)) << "neither opens the log";
}

// ---- Ending: signals and faults -------------------------------------------

class StopSignal : public testing::TestWithParam<int> {};

TEST_P(StopSignal, EndsTheRecordingWithItsEndMarkerAndExitsZero)
{
    test::ScopedWorkDir workDir;
    RecorderProcess recorder(OnSim({"--csv", "rows.csv"}));
    ASSERT_TRUE(WaitForRecords(recorder, 2)) << test::ReadFileBytes("stderr.txt");
    // A console program: no toolkit in its memory, the driver library is.
    const std::string maps = test::ReadFileBytes("/proc/" + std::to_string(recorder.Pid()) + "/maps");
    EXPECT_EQ(maps.find("libQt"), std::string::npos);
    EXPECT_NE(maps.find("libftd2xx.so"), std::string::npos);
    recorder.Signal(GetParam());
    ASSERT_EQ(ExitCodeOf(recorder), 0) << test::ReadFileBytes("stderr.txt");
    const std::vector<std::string> log = Lines(kLog);
    EXPECT_EQ(log.front(), test::kLogHeader);
    EXPECT_EQ(log.back(), test::kLogEndMarker);
    // One row per reply, each record one reply: as many rows as records.
    EXPECT_EQ(Lines("rows.csv").size(), log.size() - 1);
}

INSTANTIATE_TEST_SUITE_P(Recorder, StopSignal, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(sigabbrev_np(info.param));
                         });

struct FaultCase {
    // What gtest prints for the case: its name.
    friend void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }
    const char* name;
    std::string sim;
    int exitCode;
    std::string said;      // on standard error
    bool recorded;         // a recording was under way: header ... end marker
};

class Fault : public testing::TestWithParam<FaultCase> {};

TEST_P(Fault, EndsTheRunWithItsOwnExitCode)
{
    const FaultCase& c = GetParam();
    test::ScopedWorkDir workDir;
    RecorderProcess recorder(OnSim({"--csv", "rows.csv"}, c.sim));
    ASSERT_EQ(ExitCodeOf(recorder), c.exitCode) << test::ReadFileBytes("stderr.txt");
    const std::string said = test::ReadFileBytes("stderr.txt");
    EXPECT_NE(said.find("vexmoor-record: " + c.said + "\n"), std::string::npos) << said;
    const std::vector<std::string> log = Lines(kLog);
    if (c.recorded) {
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log.front(), test::kLogHeader);
        EXPECT_EQ(log.back(), test::kLogEndMarker);
    } else {
        EXPECT_TRUE(log.empty()) << testing::PrintToString(log);
        EXPECT_EQ(Lines("rows.csv"), std::vector<std::string>{test::kCsvHeader});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Recorder, Fault,
    testing::Values(
        FaultCase{"no_instrument", "open-failures=always", 4, "no instrument: No Quorvantex  !", false},
        FaultCase{"wrong_greeting", "greeting=Hello", 4, "no instrument: Quorvantex Not Detected !!", false},
        FaultCase{"silent_instrument", "silent-after=3", 5, "Quorvantex, No Responding! Power OK?", true},
        FaultCase{"failed_read", "read-fail-after=3", 6, "Quorvantex, No Present! USB Connected?", true},
        FaultCase{"request_not_written", "write-fail-after=3", 7,
                  "a request could not be written to the instrument; the run has ended", true}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// ---- Bad command lines ----------------------------------------------------

// The names of the files in `folder`, sorted.
std::vector<std::string> FilesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        files.push_back(entry.path().filename().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}


struct BadInputCase {
    // What gtest prints for the case: its name.
    friend void PrintTo(const BadInputCase& c, std::ostream* out) { *out << c.name; }
    const char* name;
    std::vector<std::string> arguments;
    std::string named;  // in the one-line message
};

class BadInput : public testing::TestWithParam<BadInputCase> {};

// A port another program listens on, for as long as it lives.
class BusyPort {
public:
    BusyPort()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd_, 1) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("no loopback port to occupy");
        }
        port_ = ntohs(address.sin_port);
    }
    ~BusyPort() { ::close(fd_); }
    BusyPort(const BusyPort&) = delete;
    BusyPort& operator=(const BusyPort&) = delete;
    std::string Port() const { return std::to_string(port_); }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

// "{busy}" in an argument stands for a port that is in use.
std::vector<std::string> WithBusyPort(std::vector<std::string> arguments, const BusyPort& busy)
{
    for (std::string& argument : arguments) {
        if (const std::size_t at = argument.find("{busy}"); at != std::string::npos) {
            argument.replace(at, 6, busy.Port());
        }
    }
    return arguments;
}

TEST_P(BadInput, OneLineNamingTheOptionThenTheUsageExitTwoAndNoFile)
{
    const BadInputCase& c = GetParam();
    test::ScopedWorkDir workDir;
    const BusyPort busy;
    RecorderProcess recorder(OnSim(WithBusyPort(c.arguments, busy)));
    ASSERT_EQ(ExitCodeOf(recorder), 2);
    const std::vector<std::string> said = Lines("stderr.txt");
    ASSERT_GE(said.size(), 2u);
    EXPECT_TRUE(said[0].starts_with("vexmoor-record: ")) << said[0];
    EXPECT_NE(said[0].find(c.named), std::string::npos) << said[0];
    EXPECT_EQ(said[1], "Usage: vexmoor-record [OPTION]...\n");
    EXPECT_EQ(test::ReadFileBytes("stdout.txt"), "");
    EXPECT_EQ(FilesIn(workDir.Path()), (std::vector<std::string>{"stderr.txt", "stdout.txt"}))
        << "nothing else created";
}

INSTANTIATE_TEST_SUITE_P(
    Recorder, BadInput,
    testing::Values(
        BadInputCase{"unknown_option", {"--frobnicate"}, "'--frobnicate'"},
        BadInputCase{"short_option", {"-q"}, "'-q'"},
        BadInputCase{"argument", {"--replies", "3", "log.txt"}, "'log.txt'"},
        BadInputCase{"option_after_double_dash", {"--", "--quiet"}, "'--quiet'"},
        BadInputCase{"missing_value_at_the_end", {"--log", "a.txt", "--csv"}, "--csv needs a value"},
        BadInputCase{"option_instead_of_value", {"--log", "--quiet"}, "--log needs a value"},
        BadInputCase{"empty_value", {"--log="}, "--log needs a value"},
        BadInputCase{"value_for_a_switch", {"--quiet=yes"}, "--quiet takes no value"},
        BadInputCase{"interval_letters", {"--interval", "abc"}, "--interval: 'abc' is not an integer"},
        BadInputCase{"interval_decimal", {"--interval", "1.5"}, "--interval"},
        BadInputCase{"interval_signed_zero", {"--interval", "+0"}, "--interval"},
        BadInputCase{"interval_unit", {"--interval", "5 s"}, "--interval"},
        BadInputCase{"duration_negative", {"--duration", "-5s"}, "--duration: '-5s'"},
        BadInputCase{"duration_unit", {"--duration", "90x"}, "--duration"},
        BadInputCase{"duration_zero", {"--duration", "0"}, "--duration"},
        BadInputCase{"duration_fraction", {"--duration", "1.5h"}, "--duration"},
        BadInputCase{"replies_zero", {"--replies", "0"}, "--replies"},
        BadInputCase{"replies_negative", {"--replies", "-1"}, "--replies"},
        BadInputCase{"log_and_no_log", {"--log", "a.txt", "--no-log"}, "--log and --no-log"},
        BadInputCase{"csv_and_no_csv", {"--no-csv", "--csv", "a.csv"}, "--csv and --no-csv"},
        BadInputCase{"csv_onto_the_log", {"--csv", "./U_z5data.txt"}, "--csv and --log"},
        BadInputCase{"serial_number_without_value", {"--serial-number"}, "--serial-number needs a value"},
        BadInputCase{"serial_number_empty", {"--serial-number="}, "--serial-number needs a value"},
        BadInputCase{"serial_number_longer_than_any", {"--serial-number", "QZ5SIM01QZ5SIM01X"},
                     "--serial-number: 'QZ5SIM01QZ5SIM01X'"},
        BadInputCase{"list_with_serial_number", {"--list", "--serial-number", "QZ5SIM01"},
                     "--list cannot be used with --serial-number"},
        BadInputCase{"list_after_log", {"--log", "a.txt", "--list"}, "--list cannot be used with --log"},
        BadInputCase{"list_with_csv", {"--list", "--csv", "-"}, "--list cannot be used with --csv"},
        BadInputCase{"list_with_replies", {"--list", "--replies", "3"}, "--list cannot be used with --replies"},
        BadInputCase{"list_with_a_value", {"--list=all"}, "--list takes no value"},
        BadInputCase{"list_with_metrics", {"--list", "--metrics", "9464"}, "--list cannot be used with --metrics"},
        BadInputCase{"metrics_port_zero", {"--metrics", "0"}, "--metrics: '0'"},
        BadInputCase{"metrics_port_too_large", {"--metrics", "65536"}, "--metrics: '65536'"},
        BadInputCase{"metrics_host_name", {"--metrics", "localhost:9464"}, "--metrics: 'localhost:9464'"},
        BadInputCase{"metrics_ipv6_without_brackets", {"--metrics", "::1:9464"}, "--metrics"},
        BadInputCase{"metrics_without_port", {"--metrics", "[::1]"}, "--metrics"},
        BadInputCase{"metrics_missing", {"--csv", "rows.csv", "--metrics"}, "--metrics needs a value"},
        BadInputCase{"metrics_port_in_use", {"--csv", "rows.csv", "--metrics", "{busy}"},
                     "--metrics: cannot listen on 127.0.0.1:"},
        BadInputCase{"metrics_address_not_here", {"--csv", "rows.csv", "--metrics", "192.0.2.1:9464"},
                     "--metrics: cannot listen on 192.0.2.1:9464"}),
    [](const testing::TestParamInfo<BadInputCase>& info) { return std::string(info.param.name); });

// ---- Several instruments: --list and --serial-number --------------------------

const std::string kTwoInstruments = "serials=QZ5SIM01:QZ5SIM02";

struct ListCase {
    const char* name;
    std::string sim;
    bool library;  // the simulator's library on the search path
    int exitCode;
    std::string listed;  // standard output
    std::string said;    // in standard error
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const ListCase& c, std::ostream* out)
{
    *out << c.name;
}

class List : public testing::TestWithParam<ListCase> {};

TEST_P(List, PrintsTheInstrumentsAndOpensAndWritesNothing)
{
    const ListCase& c = GetParam();
    test::ScopedWorkDir workDir;
    test::RecorderRun run = OnSim({"--list"}, c.sim);
    if (!c.library) {
        run.libraryDir = workDir.Path().string();  // a folder without it; the system has none
        run.inheritLibraryPath = false;
    }
    RecorderProcess recorder(run);
    ASSERT_EQ(ExitCodeOf(recorder), c.exitCode) << test::ReadFileBytes("stderr.txt");
    EXPECT_EQ(test::ReadFileBytes("stdout.txt"), c.listed);
    const std::string said = test::ReadFileBytes("stderr.txt");
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    EXPECT_EQ(FilesIn(workDir.Path()), (std::vector<std::string>{"stderr.txt", "stdout.txt"}))
        << "no log, no CSV";
}

INSTANTIATE_TEST_SUITE_P(
    Recorder, List,
    testing::Values(
        ListCase{"two_instruments", kTwoInstruments, true, 0,
                 "0  QZ5SIM01         Quorvantex Z5 RevavaZevod\n"
                 "1  QZ5SIM02         Quorvantex Z5 RevavaZevod\n",
                 ""},
        ListCase{"the_one_of_the_simulator", "", true, 0, "0  QZ5SIM01         Quorvantex Z5 RevavaZevod\n", ""},
        ListCase{"none_plugged_in", "open-failures=always", true, 4, "",
                 "vexmoor-record: no instrument found by the driver library libftd2xx.so\n"},
        ListCase{"no_driver_library", "", false, 4, "",
                 "vexmoor-record: cannot load the driver library libftd2xx.so: no instrument can be listed\n"}),
    [](const testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

// One recorder per instrument, each with its own log and CSV file: the
// readings in each are its own instrument's (the second reads 10 degrees
// warmer than the first).
TEST(Recorder, TwoRecordersSideBySideEachRecordItsOwnInstrument)
{
    test::ScopedWorkDir workDir;
    struct Side {
        std::string serialNumber;
        double warmer;  // than the simulator's 21.5 and 23.0 degrees
        std::unique_ptr<RecorderProcess> recorder;
    };
    std::array<Side, 2> sides{{{"QZ5SIM01", 0.0, nullptr}, {"QZ5SIM02", 10.0, nullptr}}};
    for (Side& side : sides) {
        test::RecorderRun run = OnSim({"--serial-number", side.serialNumber, "--log", side.serialNumber + ".txt",
                                       "--csv", side.serialNumber + ".csv", "--replies", "4"},
                                      kTwoInstruments);
        run.stdoutFile = side.serialNumber + "-stdout.txt";
        run.stderrFile = side.serialNumber + "-stderr.txt";
        side.recorder = std::make_unique<RecorderProcess>(run);
        ASSERT_TRUE(side.recorder->Running());
    }
    for (Side& side : sides) {
        SCOPED_TRACE(side.serialNumber);
        ASSERT_EQ(ExitCodeOf(*side.recorder), 0) << test::ReadFileBytes(side.serialNumber + "-stderr.txt");

        const std::vector<std::string> log = Lines(side.serialNumber + ".txt");
        ASSERT_EQ(log.size(), 6u) << testing::PrintToString(log);
        EXPECT_EQ(log.front(), test::kLogHeader);
        EXPECT_EQ(log.back(), test::kLogEndMarker);
        for (std::size_t at = 1; at + 1 < log.size(); ++at) {
            const double t1 = std::stod(test::AfterTimeOfDay(log[at]).substr(0, 11));
            EXPECT_NEAR(t1, 21.5 + side.warmer, 0.3) << log[at];
        }

        const std::vector<std::string> rows = Lines(side.serialNumber + ".csv");
        ASSERT_EQ(rows.size(), 5u) << testing::PrintToString(rows);
        EXPECT_EQ(rows.front(), test::kCsvHeader);
        for (std::size_t at = 1; at < rows.size(); ++at) {
            // "sensor,celsius,ohms,outcome"
            const std::string row = test::AfterIsoTime(rows[at]);
            const bool first = row.starts_with("1,");
            EXPECT_NEAR(std::stod(row.substr(2)), (first ? 21.5 : 23.0) + side.warmer, 0.3) << row;
        }
        EXPECT_EQ(test::ReadFileBytes(side.serialNumber + "-stdout.txt"), "") << "the rows went to the file";
    }
    EXPECT_FALSE(std::filesystem::exists(kLog)) << "neither wrote the default log";
}

TEST(Recorder, ASerialNumberNoInstrumentHasIsNoInstrument)
{
    test::ScopedWorkDir workDir;
    RecorderProcess recorder(OnSim({"--serial-number", "QZ5SIM03", "--csv", "rows.csv"}, kTwoInstruments));
    ASSERT_EQ(ExitCodeOf(recorder), 4) << test::ReadFileBytes("stderr.txt");
    const std::string said = test::ReadFileBytes("stderr.txt");
    EXPECT_NE(said.find("vexmoor-record: no instrument with serial number 'QZ5SIM03' (see --list): No Quorvantex  !\n"),
              std::string::npos)
        << said;
    EXPECT_TRUE(Lines(kLog).empty()) << "no recording";
    EXPECT_EQ(Lines("rows.csv"), std::vector<std::string>{test::kCsvHeader});
}

// The rows into a pipe whose reader goes away after the first row (as
// `vexmoor-record | head -2` does): the recorder ends as if asked, with the
// log's end marker, instead of running on or dying of SIGPIPE.
TEST(Recorder, AReaderOfTheRowsThatGoesAwayEndsTheRecording)
{
    test::ScopedWorkDir workDir;
    int ends[2] = {-1, -1};
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    test::RecorderRun run = OnSim({});
    run.stdoutFd = ends[1];
    RecorderProcess recorder(run);
    ::close(ends[1]);
    std::string received;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::count(received.begin(), received.end(), '\n') < 2 && std::chrono::steady_clock::now() < deadline) {
        char chunk[256];
        const ssize_t got = ::read(ends[0], chunk, sizeof chunk);
        if (got <= 0) {
            break;
        }
        received.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(ends[0]);
    ASSERT_TRUE(received.starts_with(test::kCsvHeader)) << received;
    ASSERT_EQ(ExitCodeOf(recorder), 0) << test::ReadFileBytes("stderr.txt");
    const std::vector<std::string> log = Lines(kLog);
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log.back(), test::kLogEndMarker);
}

// ---- Files -----------------------------------------------------------------

TEST(Recorder, ALogThatCannotBeOpenedEndsBeforeAnyReading)
{
    test::ScopedWorkDir workDir;
    RecorderProcess recorder(OnSim({"--log", "no-such-folder/log.txt", "--csv", "rows.csv"}));
    ASSERT_EQ(ExitCodeOf(recorder), 3);
    EXPECT_NE(test::ReadFileBytes("stderr.txt").find("cannot open the log 'no-such-folder/log.txt'"),
              std::string::npos)
        << test::ReadFileBytes("stderr.txt");
    EXPECT_EQ(Lines("rows.csv"), std::vector<std::string>{test::kCsvHeader}) << "no reading";
}

TEST(Recorder, ACsvFileThatCannotBeOpenedEndsBeforeTheLogIsOpened)
{
    test::ScopedWorkDir workDir;
    RecorderProcess recorder(OnSim({"--csv", "no-such-folder/rows.csv"}));
    ASSERT_EQ(ExitCodeOf(recorder), 3);
    EXPECT_NE(test::ReadFileBytes("stderr.txt").find("cannot open the CSV file 'no-such-folder/rows.csv'"),
              std::string::npos)
        << test::ReadFileBytes("stderr.txt");
    EXPECT_FALSE(std::filesystem::exists(kLog));
}

// Killed at a random moment, twice: every line already in the log and every
// row already in the CSV file is whole; started again, the recorder appends
// after them (the CSV without a second header).
TEST(Recorder, SigkillLosesNoLineAndARestartAppends)
{
    test::ScopedWorkDir workDir;
    std::mt19937 random(std::random_device{}());
    std::string logBefore;
    std::string rowsBefore;
    for (int run = 0; run < 2; ++run) {
        RecorderProcess recorder(OnSim({"--csv", "rows.csv"}));
        ASSERT_TRUE(WaitForRecords(recorder, 2, logBefore.size())) << test::ReadFileBytes("stderr.txt");
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 999)(random)));
        const int status = recorder.Kill();
        ASSERT_EQ(test::ExitCodeOf(status), -1000 - SIGKILL);

        const std::string log = test::ReadFileBytes(kLog);
        const std::string rows = test::ReadFileBytes("rows.csv");
        ASSERT_TRUE(log.starts_with(logBefore));
        ASSERT_TRUE(rows.starts_with(rowsBefore));
        const std::vector<std::string> logLines = test::LinesWithEnds(log.substr(logBefore.size()));
        EXPECT_EQ(logLines.front(), test::kLogHeader);
        for (std::size_t at = 1; at < logLines.size(); ++at) {
            const std::string record = test::AfterTimeOfDay(logLines[at]);
            EXPECT_TRUE(record.ends_with("\r\n") && !record.starts_with("<")) << testing::PrintToString(record);
        }
        const std::vector<std::string> rowLines = test::LinesWithEnds(rows.substr(rowsBefore.size()));
        for (std::size_t at = 0; at < rowLines.size(); ++at) {
            if (run == 0 && at == 0) {
                EXPECT_EQ(rowLines[at], test::kCsvHeader);
                continue;
            }
            const std::string row = test::AfterIsoTime(rowLines[at]);
            EXPECT_TRUE(row.ends_with(",Valid\r\n")) << testing::PrintToString(rowLines[at]);
        }
        logBefore = log;
        rowsBefore = rows;
    }
    RecorderProcess recorder(OnSim({"--csv", "rows.csv", "--replies", "2"}));
    ASSERT_EQ(ExitCodeOf(recorder), 0) << test::ReadFileBytes("stderr.txt");
    const std::string log = test::ReadFileBytes(kLog);
    const std::string rows = test::ReadFileBytes("rows.csv");
    ASSERT_TRUE(log.starts_with(logBefore));
    ASSERT_TRUE(rows.starts_with(rowsBefore));
    EXPECT_EQ(test::LinesWithEnds(log.substr(logBefore.size())).size(), 4u);
    EXPECT_EQ(test::LinesWithEnds(rows.substr(rowsBefore.size())).size(), 2u) << "no second header";
}

// ---- On a terminal ----------------------------------------------------------

// Everything the far end of a terminal has received within `patience`, until
// the recorder has ended and the line is quiet.
std::string Drain(int master, RecorderProcess& recorder, int& exitCode)
{
    std::string received;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    std::optional<int> status;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd ready{master, POLLIN, 0};
        if (::poll(&ready, 1, 50) > 0) {
            char chunk[512];
            const ssize_t got = ::read(master, chunk, sizeof chunk);
            if (got > 0) {
                received.append(chunk, static_cast<std::size_t>(got));
                continue;
            }
        }
        if (!status) {
            status = recorder.WaitForExit(0ms);
        } else {
            break;
        }
    }
    exitCode = status ? test::ExitCodeOf(*status) : -1;
    return received;
}

// The log on a full disk (/dev/full): the status line says "Write error!",
// and the recording goes on: the replies still come, the rows still go out.
TEST(RecorderOnATerminal, AFullDiskShowsInTheStatusLineAndTheRecordingGoesOn)
{
    test::ScopedWorkDir workDir;
    test::PtyPair terminal;
    const int slave = ::open(terminal.slavePath.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    test::RecorderRun run = OnSim({"--log", "/dev/full", "--csv", "rows.csv", "--replies", "3"});
    run.stderrFd = slave;
    RecorderProcess recorder(run);
    ::close(slave);
    int exitCode = -1;
    const std::string shown = Drain(terminal.master.Get(), recorder, exitCode);
    EXPECT_EQ(exitCode, 0) << shown;
    EXPECT_NE(shown.find("0 records  Write error!\x1b[K"), std::string::npos) << shown;
    EXPECT_EQ(Lines("rows.csv").size(), 4u);
}

TEST(RecorderOnATerminal, StatusLineRedrawnInPlaceAndQuietTurnsItOff)
{
    for (const bool quiet : {false, true}) {
        test::ScopedWorkDir workDir;
        test::PtyPair terminal;
        const int slave = ::open(terminal.slavePath.c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(slave, 0);
        std::vector<std::string> arguments{"--replies", "2", "--no-csv"};
        if (quiet) {
            arguments.push_back("--quiet");
        }
        test::RecorderRun run = OnSim(arguments, FourReplies());
        run.stderrFd = slave;
        RecorderProcess recorder(run);
        ::close(slave);
        int exitCode = -1;
        const std::string shown = Drain(terminal.master.Get(), recorder, exitCode);
        EXPECT_EQ(exitCode, 0) << shown;
        const bool drawn = shown.find("\r00:00:0") != std::string::npos;
        EXPECT_EQ(drawn, !quiet) << shown;
        if (!quiet) {
            EXPECT_NE(shown.find("t1 +21.500  t2 No Sensor  2 records  Recording...\x1b[K"), std::string::npos)
                << shown;
        }
    }
}

} // namespace
} // namespace vexmoor
