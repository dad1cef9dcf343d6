// vexmoor-record.exe under wine as a user runs it from a console: the copy
// in simulated/ beside the simulator's Ftd2xx.dll, started with its own
// working folder, VEXMOOR_SIM scripting the instrument, its standard output
// and error into files. The log's bytes and the CSV rows; Ctrl+C ending the
// recording with its end marker; each fault's exit
// code; a bad command line; a file name beyond the code page.

#include "RecordChecks.h"

#include "sim/InstrumentModel.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <ostream>

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vexmoor {
namespace {

using namespace std::chrono_literals;

constexpr auto kPatience = 60s;

std::filesystem::path Here()
{
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::filesystem::path(path).parent_path();
}

std::wstring Wide(const std::string& text)
{
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length - 1 : 0), L'\0');
    if (length > 1) {
        ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), length);
    }
    return wide;
}

// The recorder in the working folder of the test, its output in files there.
class Recorder {
public:
    Recorder(const std::vector<std::string>& arguments, const std::string& sim)
    {
        const std::filesystem::path program = Here() / "simulated" / "vexmoor-record.exe";
        std::wstring commandLine = L"\"" + program.wstring() + L"\"";
        for (const std::string& argument : arguments) {
            commandLine += L" \"" + Wide(argument) + L"\"";
        }
        // This process's environment with VEXMOOR_SIM set: the child inherits it.
        ::SetEnvironmentVariableW(L"VEXMOOR_SIM", Wide(sim).c_str());

        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        out_ = ::CreateFileW(L"stdout.txt", GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
        err_ = ::CreateFileW(L"stderr.txt", GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = nullptr;
        startup.hStdOutput = out_;
        startup.hStdError = err_;
        // A console of its own, as when started from a command prompt, so
        // that console events reach it (SendConsoleEvent).
        const DWORD flags = CREATE_NEW_CONSOLE;
        if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                              &startup, &process_)) {
            process_ = {};
        }
        ::SetEnvironmentVariableW(L"VEXMOOR_SIM", nullptr);
    }

    ~Recorder()
    {
        if (process_.hProcess != nullptr) {
            if (::WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
                ::TerminateProcess(process_.hProcess, 1000);
                ::WaitForSingleObject(process_.hProcess, INFINITE);
            }
            ::CloseHandle(process_.hThread);
            ::CloseHandle(process_.hProcess);
        }
        ::CloseHandle(out_);
        ::CloseHandle(err_);
    }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    bool Running() const { return process_.hProcess != nullptr; }
    DWORD Id() const { return process_.dwProcessId; }

    // The exit code, or nothing when it still runs after `patience`.
    std::optional<DWORD> WaitForExit(std::chrono::milliseconds patience = kPatience) const
    {
        if (process_.hProcess == nullptr ||
            ::WaitForSingleObject(process_.hProcess, static_cast<DWORD>(patience.count())) != WAIT_OBJECT_0) {
            return std::nullopt;
        }
        DWORD code = 0;
        ::GetExitCodeProcess(process_.hProcess, &code);
        return code;
    }

private:
    PROCESS_INFORMATION process_{};
    HANDLE out_ = INVALID_HANDLE_VALUE;
    HANDLE err_ = INVALID_HANDLE_VALUE;
};

std::vector<std::string> Lines(const std::filesystem::path& file)
{
    return test::LinesWithEnds(test::ReadFileBytes(file));
}

std::string Said()
{
    return test::ReadFileBytes("stderr.txt");
}

// Sends a console control event as the recorder's console would: the
// recorder runs in a console of its own, which this process joins for the
// moment of sending (and lets Ctrl+C pass by itself).
BOOL WINAPI LetPass(DWORD /*event*/)
{
    return TRUE;
}

bool SendConsoleEvent(DWORD processId, DWORD event)
{
    ::FreeConsole();
    if (!::AttachConsole(processId)) {
        return false;
    }
    ::SetConsoleCtrlHandler(&LetPass, TRUE);
    // To every process of the console: the recorder, and this one, which
    // lets it pass.
    const bool sent = ::GenerateConsoleCtrlEvent(event, 0) != FALSE;
    ::FreeConsole();
    return sent;
}

const std::string kBlank(11, ' ');

TEST(RecorderOnWindows, WritesTheWindowsLogBytesAndTheCsvRows)
{
    test::ScopedWorkDir workDir;
    const std::string replies = test::ScriptedReplies({
        sim::MakeReply(0x88, 108.381, 21.5),
        sim::MakeReply(0x66, 0.0, 0.0),
        sim::MakeReply(0x88, 108.381, 21.5),
        sim::MakeReply(0x77, 108.96, 23.004),
    });
    Recorder recorder({"--replies", "4", "--csv", "rows.csv"}, replies);
    ASSERT_TRUE(recorder.Running());
    ASSERT_EQ(recorder.WaitForExit(), 0u) << Said();

    const std::vector<std::string> log = Lines("U_z5data.txt");
    ASSERT_EQ(log.size(), 6u) << testing::PrintToString(log);
    EXPECT_EQ(log[0], test::kLogHeader);
    EXPECT_EQ(test::AfterTimeOfDay(log[1]), "+21.500    " + kBlank + "108.3810   " + kBlank + "\r\n");
    EXPECT_EQ(test::AfterTimeOfDay(log[2]), "+21.500    No Sensor2" + kBlank + "108.3810   " + kBlank + "\r\n");
    EXPECT_EQ(test::AfterTimeOfDay(log[3]), test::AfterTimeOfDay(log[2]));
    EXPECT_EQ(test::AfterTimeOfDay(log[4]), "+21.500    +23.004    -1.504     108.3810   108.9600   \r\n");
    EXPECT_EQ(log[5], test::kLogEndMarker);

    const std::vector<std::string> rows = Lines("rows.csv");
    const std::vector<std::string> expected{
        "1,21.5,108.381,Valid\r\n", "2,,,NoSensor\r\n", "1,21.5,108.381,Valid\r\n", "2,23.004,108.96,Valid\r\n"};
    ASSERT_EQ(rows.size(), expected.size() + 1) << testing::PrintToString(rows);
    EXPECT_EQ(rows[0], test::kCsvHeader);
    for (std::size_t at = 0; at < expected.size(); ++at) {
        EXPECT_EQ(test::AfterIsoTime(rows[at + 1]), expected[at]);
    }
}

// Rows on standard output (a file, not a console) by default, CR LF as they
// are; a log named beyond the code page.
TEST(RecorderOnWindows, RowsOnStandardOutputAndALogOfAnyName)
{
    test::ScopedWorkDir workDir;
    const std::string name = "Messung \xCE\xA9 \xE6\xB8\xA9\xE5\xBA\xA6.txt";  // "Messung Ω 温度.txt"
    Recorder recorder({"--replies", "2", "--log", name}, "");
    ASSERT_EQ(recorder.WaitForExit(), 0u) << Said();
    const std::vector<std::string> log = Lines(std::filesystem::path(Wide(name)));
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log.back(), test::kLogEndMarker);
    const std::vector<std::string> rows = Lines("stdout.txt");
    ASSERT_EQ(rows.size(), 3u) << testing::PrintToString(rows);
    EXPECT_EQ(rows[0], test::kCsvHeader);
    EXPECT_FALSE(std::filesystem::exists("U_z5data.txt"));
}

// Ctrl+C in the recorder's console. (Wine 8 refuses Ctrl+Break from
// GenerateConsoleCtrlEvent, does not hand Ctrl+C to a process group of its
// own, and ends the processes of a console window that is closed without a
// close event: the recorder's handler takes those too, but only a real
// Windows shows it.)
TEST(RecorderOnWindows, CtrlCEndsTheRecordingWithItsEndMarkerAndExitsZero)
{
    test::ScopedWorkDir workDir;
    Recorder recorder({"--no-csv"}, "");
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (Lines("U_z5data.txt").size() < 3 && std::chrono::steady_clock::now() < deadline &&
           !recorder.WaitForExit(0ms)) {
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_GE(Lines("U_z5data.txt").size(), 3u) << Said();
    ASSERT_TRUE(SendConsoleEvent(recorder.Id(), CTRL_C_EVENT)) << ::GetLastError();
    ASSERT_EQ(recorder.WaitForExit(), 0u) << Said();
    const std::vector<std::string> log = Lines("U_z5data.txt");
    EXPECT_EQ(log.front(), test::kLogHeader);
    EXPECT_EQ(log.back(), test::kLogEndMarker);
}

struct FaultCase {
    // What gtest prints for the case: its name.
    friend void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }
    const char* name;
    std::string sim;
    DWORD exitCode;
    std::string said;
    bool recorded;
};

class Fault : public testing::TestWithParam<FaultCase> {};

TEST_P(Fault, EndsTheRunWithItsOwnExitCode)
{
    const FaultCase& c = GetParam();
    test::ScopedWorkDir workDir;
    Recorder recorder({"--no-csv"}, c.sim);
    ASSERT_EQ(recorder.WaitForExit(), c.exitCode) << Said();
    EXPECT_NE(Said().find("vexmoor-record: " + c.said), std::string::npos) << Said();
    const std::vector<std::string> log = Lines("U_z5data.txt");
    if (c.recorded) {
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log.front(), test::kLogHeader);
        EXPECT_EQ(log.back(), test::kLogEndMarker);
    } else {
        EXPECT_TRUE(log.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    RecorderOnWindows, Fault,
    testing::Values(
        FaultCase{"no_instrument", "open-failures=always", 4, "no instrument", false},
        FaultCase{"wrong_greeting", "greeting=Hello", 4, "no instrument: Quorvantex Not Detected !!", false},
        FaultCase{"silent_instrument", "silent-after=3", 5, "Quorvantex, No Responding! Power OK?", true},
        FaultCase{"failed_read", "read-fail-after=3", 6, "Quorvantex, No Present! USB Connected?", true},
        FaultCase{"request_not_written", "write-fail-after=3", 7, "a request could not be written", true}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST(RecorderOnWindows, ABadCommandLineIsRefusedBeforeAnythingIsWritten)
{
    test::ScopedWorkDir workDir;
    Recorder recorder({"--interval", "5 s"}, "");
    ASSERT_EQ(recorder.WaitForExit(), 2u);
    // Standard error is a text stream: CR LF on Windows.
    const std::vector<std::string> said = Lines("stderr.txt");
    ASSERT_GE(said.size(), 2u);
    EXPECT_EQ(said[0], "vexmoor-record: --interval: '5 s' is not an integer\r\n");
    EXPECT_EQ(said[1], "Usage: vexmoor-record [OPTION]...\r\n");
    EXPECT_FALSE(std::filesystem::exists("U_z5data.txt"));
}

} // namespace
} // namespace vexmoor
