// Vexmoor.exe end to end on the simulated instrument (the simulator's
// Ftd2xx.dll beside it), driven from outside as a user would: its window
// found by caption, controls read, buttons pressed, the interval typed, boxes
// answered, the About box opened from the window menu, Escape pressed. The
// log it writes must hold the same bytes as on Linux.

#include "UserDriver.h"

#include "res/resource.h"
#include "sim/InstrumentModel.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <regex>
#include <ostream>
#include <string>
#include <vector>

namespace vexmoor {
namespace {

using namespace win32e2e;
using namespace res;

// "&Trend...": the window backend numbers the program's own window-menu
// commands from 0x0100 (Win32DialogHost::kFirstProgramCommand, a header
// that cannot sit beside <windows.h>), and it is the first.
constexpr UINT kTrendCommand = 0x0100;

// Where each Start-menu entry keeps its log, under the user's Documents:
// the simulated instrument's never in the same file as the instrument's.
constexpr wchar_t kLogFolder[] = L"Vexmoor";
constexpr wchar_t kSimulatedLogFolder[] = L"Vexmoor\\Simulated";

const std::string kHeader = "Time      t1(C)      t2(C)     t1-t2(C)   R1 (Ohm)  R2 (Ohm)\r\r\n";
const std::string kEndMarker = "end recording\r\r\n";
// A record on the fixed readings below, after its time of day and space:
// t1, t2, t1 - t2, R1, R2 in columns of 11.
const std::string kRecordAfterTime = "+21.500    +23.004    -1.504     108.3810   108.9600   \r\n";

// VEXMOOR_SIM's text for bytes: escaped unless printable, and never a bare
// comma or backslash.
std::string SimBytes(const std::vector<std::uint8_t>& bytes)
{
    std::string text;
    for (std::uint8_t byte : bytes) {
        if (byte >= 0x20 && byte < 0x7F && byte != ',' && byte != '\\') {
            text.push_back(static_cast<char>(byte));
            continue;
        }
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
        text += escaped;
    }
    return text;
}

// Fixed readings, sensor 1 then sensor 2, for half a minute of polling; so every
// byte of the log but the times of day is known.
std::string FixedReadings()
{
    std::string settings;
    for (int reply = 0; reply < 30; ++reply) {
        settings += settings.empty() ? "reply=" : ",reply=";
        settings += SimBytes(reply % 2 == 0 ? sim::MakeReply(0x88, 108.381, 21.5) : sim::MakeReply(0x77, 108.96, 23.004));
    }
    return settings;
}

bool IsTimeOfDay(const std::string& line)
{
    auto digit = [&](std::size_t i) { return line[i] >= '0' && line[i] <= '9'; };
    return line.size() > 9 && digit(0) && digit(1) && line[2] == ':' && digit(3) && digit(4) && line[5] == ':' &&
           digit(6) && digit(7) && line[8] == ' ';
}

class VexmoorExe : public testing::Test {
protected:
    // Starts the program as its shortcut does, or else in the test's own
    // folder. Installed, the program's folder is not writable: its
    // shortcut starts it in `logFolder` under the user's Documents, a
    // folder of each user's own, made when missing.
    void Start(const ProgramStart& start, const std::string& simSettings, const wchar_t* logFolder)
    {
        if (start.fromShortcut) {
            const std::filesystem::path documents = UserDocuments();
            ASSERT_FALSE(documents.empty()) << "the system gives no Documents folder";
            logPath_ = documents / logFolder / "U_z5data.txt";
        } else {
            logPath_ = workDir_.Path() / "U_z5data.txt";
        }
        // A log that is there already is appended to: only what this run
        // adds is this test's.
        logOffset_ = test::ReadFileBytes(logPath_).size();
        program_.emplace(start, start.workDir.value_or(workDir_.Path()), simSettings);
        ASSERT_TRUE(program_->Started()) << start.program.string() << ": error " << ::GetLastError();
    }

    // Starts the program on the simulated instrument and finds its window.
    void Launch(const std::string& simSettings = "")
    {
        ASSERT_NO_FATAL_FAILURE(Start(SimulatedProgram(), simSettings, kSimulatedLogFolder));
        dialog_ = FindDialog(program_->Id(), L"Vexmoor");
        ASSERT_NE(dialog_, nullptr) << "no window with the caption \"Vexmoor\"";
        // Start-up is over once the greeting (or the failure) is shown.
        ASSERT_TRUE(WaitUntil([&] { return !ControlText(dialog_, IDC_DEVICE_STATUS).empty(); }));
    }

    void StartAndWaitForBothSensors()
    {
        ASSERT_TRUE(Press(dialog_, IDC_START));
        ASSERT_TRUE(WaitUntil([&] {
            return !ControlText(dialog_, IDC_T1_CELSIUS).empty() && !ControlText(dialog_, IDC_T2_CELSIUS).empty();
        })) << "no readings of both sensors";
    }

    std::string LogBytes() const { return test::ReadFileBytes(logPath_).substr(logOffset_); }
    std::vector<std::string> LogLines() const { return test::LinesWithEnds(LogBytes()); }

    // Waits for at least `count` complete records after the header.
    bool WaitForRecords(std::size_t count) const
    {
        return WaitUntil([&] {
            const auto lines = LogLines();
            return lines.size() >= count + 1 && lines.back().ends_with("\n");
        });
    }

    // Answers the box with OK, as a click on it would.
    void AnswerBox(const MessageBoxSeen& box)
    {
        ASSERT_TRUE(Press(box.window, IDOK));
        ASSERT_TRUE(WaitUntil([&] { return Gone(box.window); })) << "the box stayed open";
    }

    void ExitAndExpectACleanEnd()
    {
        ASSERT_TRUE(Press(dialog_, IDC_EXIT));
        const std::optional<DWORD> status = program_->WaitForExit();
        ASSERT_TRUE(status.has_value()) << "the program did not end on Exit";
        EXPECT_EQ(*status, 0u);
    }

    test::ScopedWorkDir workDir_;
    std::filesystem::path logPath_;
    std::size_t logOffset_ = 0;
    std::optional<RunningProgram> program_;
    HWND dialog_ = nullptr;
};

TEST_F(VexmoorExe, GreetsWithOnlyStartAndExitEnabledAndExits)
{
    ASSERT_NO_FATAL_FAILURE(Launch());
    EXPECT_EQ(ControlText(dialog_, IDC_DEVICE_STATUS), L"Quorvantex Z5 v1.0  ") << "the greeting: 18 bytes, then spaces";
    EXPECT_EQ(ControlText(dialog_, IDC_INTERVAL), L"1");
    const struct {
        int id;
        bool enabled;
    } buttons[] = {{IDC_START, true}, {IDC_STOP, false}, {IDC_EXIT, true}, {IDC_REC, false}, {IDC_END, false}};
    for (const auto& button : buttons) {
        EXPECT_EQ(ControlEnabled(dialog_, button.id), button.enabled) << "button " << button.id;
    }
    EXPECT_FALSE(Press(dialog_, IDC_STOP)) << "a disabled button cannot be pressed";
    ExitAndExpectACleanEnd();
    EXPECT_EQ(LogBytes(), "") << "no recording, nothing written";
}

// The copy without the simulator beside it finds no driver library on a
// machine without the instrument maker's driver: it says so, and runs on
// with Start disabled.
TEST_F(VexmoorExe, OnTheSystemsDriverSaysWhenThereIsNone)
{
    ASSERT_NO_FATAL_FAILURE(Start(ProgramOnTheSystemsDriver(), "", kLogFolder));
    std::vector<std::wstring> boxes;
    HWND dialog = nullptr;
    // Each box answered as it comes, until the window shows its status.
    ASSERT_TRUE(WaitUntil([&] {
        for (HWND window : ProcessDialogs(program_->Id())) {
            if (::GetDlgItem(window, IDC_DEVICE_STATUS) != nullptr) {
                dialog = window;
            } else if (::GetDlgItem(window, IDOK) != nullptr) {
                const std::wstring text = ControlText(window, 0xFFFF);
                if (Press(window, IDOK) && WaitUntil([&] { return Gone(window); })) {
                    boxes.push_back(text);
                }
            }
        }
        return dialog != nullptr && !ControlText(dialog, IDC_DEVICE_STATUS).empty() &&
               !MessageBoxOpen(program_->Id(), dialog);
    })) << testing::PrintToString(boxes);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.front(), L"Error: Can't Load ft8u245.dll");
    EXPECT_NE(std::find(boxes.begin(), boxes.end(), L"No Quorvantex Z5"), boxes.end()) << testing::PrintToString(boxes);
    EXPECT_EQ(ControlText(dialog, IDC_DEVICE_STATUS), L"No Quorvantex  !");
    EXPECT_FALSE(ControlEnabled(dialog, IDC_START));
    // Opened at start-up in its working folder, and left empty.
    EXPECT_TRUE(std::filesystem::exists(logPath_)) << logPath_.string();
    dialog_ = dialog;
    ExitAndExpectACleanEnd();
    EXPECT_EQ(LogBytes(), "");
}

TEST_F(VexmoorExe, ReadsBothSensorsAndRecordsTheSameBytesAsOnLinux)
{
    ASSERT_NO_FATAL_FAILURE(Launch(FixedReadings()));
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForBothSensors());
    EXPECT_EQ(ControlText(dialog_, IDC_T1_CELSIUS), L"+21.500   ");
    EXPECT_EQ(ControlText(dialog_, IDC_T1_FAHRENHEIT), L"+70.700   ");
    EXPECT_EQ(ControlText(dialog_, IDC_T2_CELSIUS), L"+23.004   ");
    EXPECT_EQ(ControlText(dialog_, IDC_T2_FAHRENHEIT), L"+73.407   ");
    EXPECT_FALSE(ControlEnabled(dialog_, IDC_START));
    EXPECT_TRUE(ControlEnabled(dialog_, IDC_STOP));
    // The channel read last is marked, alternately.
    const bool firstMark = Checked(dialog_, IDC_CH1_ACTIVE);
    EXPECT_TRUE(WaitUntil([&] { return Checked(dialog_, IDC_CH1_ACTIVE) != firstMark; }));
    EXPECT_NE(Checked(dialog_, IDC_CH1_ACTIVE), Checked(dialog_, IDC_CH2_ACTIVE));

    ASSERT_TRUE(Press(dialog_, IDC_REC));
    EXPECT_TRUE(WaitUntil([&] { return ControlText(dialog_, IDC_RECORD_STATUS) == L"Recording..."; }));
    ASSERT_TRUE(WaitForRecords(3));
    ASSERT_TRUE(Press(dialog_, IDC_END));
    EXPECT_TRUE(WaitUntil([&] { return ControlText(dialog_, IDC_RECORD_STATUS) == L" "; }))
        << testing::PrintToString(ControlText(dialog_, IDC_RECORD_STATUS));
    EXPECT_TRUE(ControlEnabled(dialog_, IDC_REC));
    EXPECT_FALSE(ControlEnabled(dialog_, IDC_END));
    ExitAndExpectACleanEnd();

    const std::vector<std::string> log = LogLines();
    ASSERT_GE(log.size(), 5u) << testing::PrintToString(log);
    EXPECT_EQ(log.front(), kHeader);
    EXPECT_EQ(log.back(), kEndMarker);
    for (std::size_t i = 1; i + 1 < log.size(); ++i) {
        ASSERT_TRUE(IsTimeOfDay(log[i])) << "record " << i << ": " << testing::PrintToString(log[i]);
        EXPECT_EQ(log[i].substr(9), kRecordAfterTime) << "record " << i;
    }
}

TEST_F(VexmoorExe, OpensTheAboutBoxFromTheWindowMenuWhileTheRecordingGoesOn)
{
    ASSERT_NO_FATAL_FAILURE(Launch(FixedReadings()));
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForBothSensors());
    ASSERT_TRUE(Press(dialog_, IDC_REC));
    ASSERT_TRUE(WaitForRecords(1));

    SystemCommand(dialog_, IDM_ABOUTBOX);
    HWND about = FindDialog(program_->Id(), L"About Vexmoor", dialog_);
    ASSERT_NE(about, nullptr) << "no About box owned by the window";
    const std::vector<std::wstring> texts = ChildTexts(about);
    for (const wchar_t* expected : {L"Vexmoor Version 1.0b", L"Copyright (C) 2026 The Vexmoor developers", L"OK"}) {
        EXPECT_NE(std::find(texts.begin(), texts.end(), expected), texts.end()) << "About box lacks a text";
    }
    EXPECT_FALSE(::IsWindowEnabled(dialog_)) << "the About box is modal";

    // The timer keeps ticking behind the box: records go on being written.
    const std::size_t before = LogLines().size();
    EXPECT_TRUE(WaitUntil([&] { return LogLines().size() >= before + 2; }));
    EXPECT_FALSE(Gone(about));

    ASSERT_TRUE(Press(about, IDOK));
    EXPECT_TRUE(WaitUntil([&] { return Gone(about); }));
    EXPECT_TRUE(::IsWindowEnabled(dialog_));
    ExitAndExpectACleanEnd();
    EXPECT_EQ(LogLines().back(), kEndMarker) << "Exit ends the recording";
}

// The window menu's "&Trend..." opens the trend window; its "Save as CSV..."
// goes through the system's save dialog and writes every reading kept.
TEST_F(VexmoorExe, OpensTheTrendWindowFromTheWindowMenuAndSavesTheReadingsAsCsv)
{
    ASSERT_NO_FATAL_FAILURE(Launch(FixedReadings()));
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForBothSensors());

    SystemCommand(dialog_, kTrendCommand);
    HWND trend = FindWindowOf(program_->Id(), L"Vexmoor Trend");
    ASSERT_NE(trend, nullptr) << "no window \"Vexmoor Trend\"";
    const std::wstring saveCaption = L"Save as &CSV...";
    HWND save = FindDescendant(trend, L"Button", &saveCaption);
    ASSERT_NE(save, nullptr) << "no \"Save as CSV...\" button";
    // A few more readings, then none: the file holds what the window has.
    const std::size_t replies = 4;
    ::Sleep(static_cast<DWORD>(replies * 1000));
    ASSERT_TRUE(Press(dialog_, IDC_STOP));

    ASSERT_TRUE(::PostMessageW(save, BM_CLICK, 0, 0));
    HWND ask = FindDialog(program_->Id(), L"Save as CSV");
    ASSERT_NE(ask, nullptr) << "no save dialog";
    const std::filesystem::path file = workDir_.Path() / "readings.csv";
    ASSERT_TRUE(SetText(FindDescendant(ask, L"Edit"), file.wstring()));
    ::PostMessageW(ask, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    ASSERT_TRUE(WaitUntil([&] { return Gone(ask); })) << "the save dialog stayed open";
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(file); }));

    // Every byte but the local times: a header, then one row per reply,
    // sensor 1 and 2 in turn, CR LF after each.
    const std::vector<std::string> rows = test::LinesWithEnds(test::ReadFileBytes(file));
    ASSERT_GE(rows.size(), 1 + replies) << testing::PrintToString(rows);
    EXPECT_EQ(rows.front(), "Time,Sensor,Celsius,Ohms,Outcome\r\n");
    const std::regex localTime("^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}([+-][0-9]{2}:[0-9]{2}|Z),");
    std::string previous;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        std::smatch time;
        ASSERT_TRUE(std::regex_search(rows[i], time, localTime)) << "row " << i << ": " << rows[i];
        const std::string rest = time.suffix();
        EXPECT_TRUE(rest == "1,21.5,108.381,Valid\r\n" || rest == "2,23.004,108.96,Valid\r\n")
            << "row " << i << ": " << rows[i];
        EXPECT_NE(rest, previous) << "sensors in turn, row " << i;
        previous = rest;
    }

    ::PostMessageW(trend, WM_CLOSE, 0, 0);
    EXPECT_TRUE(WaitUntil([&] { return Gone(trend) || !::IsWindowVisible(trend); }));
    ExitAndExpectACleanEnd();
}

// Installed (VEXMOOR_E2E_START_MENU, VEXMOOR_E2E_INSTALLER): neither the
// uninstaller nor an installer run over the installation touches it while
// the program runs, as Windows would not let them remove or replace its
// file. Run silently, each ends with exit code 2 and changes nothing; the
// program runs on, and ends cleanly with Exit.
TEST_F(VexmoorExe, InstalledTheUninstallerAndTheInstallerChangeNothingWhileItRuns)
{
    const ProgramStart start = SimulatedProgram();
    const wchar_t* installer = ::_wgetenv(L"VEXMOOR_E2E_INSTALLER");
    if (!start.fromShortcut || installer == nullptr) {
        GTEST_SKIP() << "only for an installed copy: VEXMOOR_E2E_START_MENU and VEXMOOR_E2E_INSTALLER";
    }
    ASSERT_NO_FATAL_FAILURE(Launch(FixedReadings()));
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForBothSensors());
    ASSERT_TRUE(Press(dialog_, IDC_REC));
    ASSERT_TRUE(WaitForRecords(1));

    const std::filesystem::path folder = start.program.parent_path();
    const std::filesystem::path uninstaller = folder / L"Uninstall.exe";
    const std::vector<std::filesystem::path> installed = {folder / L"Vexmoor.exe", folder / L"simulated" / L"Vexmoor.exe",
                                                          folder / L"simulated" / L"Ftd2xx.dll", uninstaller};
    const struct {
        const char* what;
        ProgramStart run;
    } runs[] = {
        // In place (_?=), so that its exit code is its own and not that of
        // a copy of itself in a temporary folder.
        {"the uninstaller", {uninstaller, std::nullopt, false, L"/S _?=" + folder.wstring(), false}},
        {"the installer", {installer, std::nullopt, false, L"/S", false}},
    };
    for (const auto& run : runs) {
        RunningProgram setup(run.run, workDir_.Path(), "");
        ASSERT_TRUE(setup.Started()) << run.what;
        EXPECT_EQ(setup.WaitForExit(), std::optional<DWORD>(2)) << run.what << " did not refuse";
        for (const auto& file : installed) {
            EXPECT_TRUE(std::filesystem::exists(file)) << run.what << " removed " << file.string();
        }
        EXPECT_FALSE(Gone(dialog_)) << "the program did not run on after " << run.what;
    }
    const std::size_t before = LogLines().size();
    EXPECT_TRUE(WaitUntil([&] { return LogLines().size() > before; })) << "the recording did not go on";
    ExitAndExpectACleanEnd();
    EXPECT_EQ(LogLines().back(), kEndMarker);
}

// Installed: when the folder for the log cannot be made (here a file is in
// its way; Controlled folder access does the same), the Start menu's
// launcher says so in a box and starts nothing.
TEST_F(VexmoorExe, InstalledTheLauncherSaysWhenItCannotMakeTheFolderForTheLog)
{
    const ProgramStart start = SimulatedProgram();
    if (!start.throughLauncher) {
        GTEST_SKIP() << "only for an installed copy started through its launcher (VEXMOOR_E2E_START_MENU)";
    }
    const std::filesystem::path blocker = UserDocuments() / L"VexmoorBlocked";
    ASSERT_FALSE(std::filesystem::exists(blocker)) << blocker.string();
    std::ofstream(blocker) << "not a folder";
    ASSERT_TRUE(std::filesystem::is_regular_file(blocker));
    ProgramStart blocked = start;
    blocked.arguments = L"simulated\\Vexmoor.exe VexmoorBlocked\\Simulated";
    blocked.throughLauncher = false;
    RunningProgram launcher(blocked, start.workDir.value_or(workDir_.Path()), "");
    ASSERT_TRUE(launcher.Started());
    const std::optional<MessageBoxSeen> box = WaitForMessageBox(launcher.Id(), nullptr);
    ASSERT_TRUE(box.has_value()) << "no box";
    EXPECT_EQ(box->caption, L"Vexmoor");
    EXPECT_TRUE(box->text.starts_with(L"Vexmoor cannot make the folder for its log:\n" + blocker.wstring() + L"\n\n"))
        << testing::PrintToString(box->text);
    AnswerBox(*box);
    EXPECT_EQ(launcher.WaitForExit(), std::optional<DWORD>(1));
    EXPECT_TRUE(ProcessDialogs(launcher.Id()).empty());
    std::filesystem::remove(blocker);
}

// An instrument that stops answering mid-recording: a box, then Start and
// Stop disabled; Exit still closes the recording.
struct InstrumentFault {
    const char* name;
    const char* simSettings;
    const wchar_t* box;
};

void PrintTo(const InstrumentFault& fault, std::ostream* out)
{
    *out << fault.simSettings;
}

class InstrumentFaults : public VexmoorExe,
                         public testing::WithParamInterface<InstrumentFault> {};

TEST_P(InstrumentFaults, ShowTheirBoxDisableStartAndStopAndExitStillEndsTheRecording)
{
    ASSERT_NO_FATAL_FAILURE(Launch(GetParam().simSettings));
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForBothSensors());
    ASSERT_TRUE(Press(dialog_, IDC_REC));

    const std::optional<MessageBoxSeen> box = WaitForMessageBox(program_->Id(), dialog_);
    ASSERT_TRUE(box.has_value()) << "no box";
    EXPECT_EQ(box->caption, L"Vexmoor");
    EXPECT_EQ(box->text, GetParam().box);
    AnswerBox(*box);

    EXPECT_FALSE(ControlEnabled(dialog_, IDC_START));
    EXPECT_FALSE(ControlEnabled(dialog_, IDC_STOP));
    EXPECT_EQ(ControlText(dialog_, IDC_RECORD_STATUS), L"Recording...");
    EXPECT_FALSE(MessageBoxOpen(program_->Id(), dialog_)) << "one box only";
    ExitAndExpectACleanEnd();
    const std::vector<std::string> log = LogLines();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log.front(), kHeader);
    EXPECT_EQ(log.back(), kEndMarker);
}

INSTANTIATE_TEST_SUITE_P(
    Sim, InstrumentFaults,
    testing::Values(InstrumentFault{"FallsSilent", "silent-after=6", L"Quorvantex, No Responding! Power OK?"},
                    InstrumentFault{"ReadsFail", "read-fail-after=6", L"Quorvantex, No Present! USB Connected?"}),
    [](const testing::TestParamInfo<InstrumentFault>& info) { return info.param.name; });

TEST_F(VexmoorExe, RefusesExitUntilTheIntervalIsAWholeNumber)
{
    ASSERT_NO_FATAL_FAILURE(Launch());
    for (const wchar_t* notAnInteger : {L"", L"abc", L"+0", L"1.5", L"7 s"}) {
        ASSERT_TRUE(Type(dialog_, IDC_INTERVAL, notAnInteger));
        ASSERT_TRUE(Press(dialog_, IDC_EXIT));
        const std::optional<MessageBoxSeen> box = WaitForMessageBox(program_->Id(), dialog_);
        ASSERT_TRUE(box.has_value()) << "no box for " << testing::PrintToString(std::wstring(notAnInteger));
        EXPECT_EQ(box->caption, L"Vexmoor");
        EXPECT_EQ(box->text, L"Please enter an integer.");
        AnswerBox(*box);
        EXPECT_FALSE(Gone(dialog_)) << "Exit went through with " << testing::PrintToString(std::wstring(notAnInteger));
    }
    ASSERT_TRUE(Type(dialog_, IDC_INTERVAL, L"7"));
    ExitAndExpectACleanEnd();
}

TEST_F(VexmoorExe, EscapeDuringARecordingClosesTheWindowAndKeepsEveryRecord)
{
    ASSERT_NO_FATAL_FAILURE(Launch(FixedReadings()));
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForBothSensors());
    ASSERT_TRUE(Press(dialog_, IDC_REC));
    ASSERT_TRUE(WaitForRecords(2));

    PressKey(dialog_, VK_ESCAPE);
    const std::optional<DWORD> status = program_->WaitForExit();
    ASSERT_TRUE(status.has_value()) << "Escape did not close the window";
    EXPECT_EQ(*status, 0u);

    // Closed other than by Exit: no end marker, every record whole.
    const std::vector<std::string> log = LogLines();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log.front(), kHeader);
    for (std::size_t i = 1; i < log.size(); ++i) {
        ASSERT_TRUE(IsTimeOfDay(log[i])) << "line " << i << ": " << testing::PrintToString(log[i]);
        EXPECT_EQ(log[i].substr(9), kRecordAfterTime) << "line " << i;
    }
}

// A button that disables itself when clicked had the focus; the focus goes
// on to the next tab stop, so the real keyboard still works: Escape ends
// the program (without Exit's end marker), Tab moves on, Enter presses the
// button it reaches.
struct ClickThenKeys {
    const char* name;
    std::vector<int> clicks;
    std::vector<WORD> keys;
    // The control with the focus when each key is pressed.
    std::vector<int> focusBeforeEachKey;
    int endMarkers;
};

void PrintTo(const ClickThenKeys& row, std::ostream* out)
{
    *out << row.name;
}

class KeysAfterAClick : public VexmoorExe, public testing::WithParamInterface<ClickThenKeys> {};

TEST_P(KeysAfterAClick, StillReachTheDialog)
{
    const ClickThenKeys& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(Launch());
    for (const int id : row.clicks) {
        // Each of these buttons disables itself, so a click that wine's
        // desktop lost (the first window of a fresh wine server may not take
        // the pointer yet) is made again, as a user would; a disabled button
        // takes no second click.
        bool disabled = false;
        for (int attempt = 0; attempt < 5 && !disabled; ++attempt) {
            ASSERT_TRUE(ClickWithMouse(dialog_, id)) << "button " << id;
            disabled = WaitUntil([&] { return !ControlEnabled(dialog_, id); }, std::chrono::seconds(3));
        }
        ASSERT_TRUE(disabled) << "five clicks on " << id << " did nothing";
    }
    for (std::size_t i = 0; i < row.keys.size(); ++i) {
        const int expected = row.focusBeforeEachKey[i];
        ASSERT_TRUE(WaitUntil([&] { return FocusedControl(dialog_) == expected; }))
            << "before key " << i << ": the focus is on " << FocusedControl(dialog_) << ", expected " << expected;
        PressOnKeyboard(row.keys[i]);
    }
    const std::optional<DWORD> status = program_->WaitForExit();
    ASSERT_TRUE(status.has_value()) << "the last key did not end the program";
    EXPECT_EQ(*status, 0u);

    const std::string log = LogBytes();
    int markers = 0;
    for (std::size_t at = log.find(kEndMarker); at != std::string::npos; at = log.find(kEndMarker, at + 1)) {
        ++markers;
    }
    EXPECT_EQ(markers, row.endMarkers) << testing::PrintToString(log);
    const bool recorded = std::find(row.clicks.begin(), row.clicks.end(), IDC_REC) != row.clicks.end();
    EXPECT_EQ(log.starts_with(kHeader), recorded) << testing::PrintToString(log);
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, KeysAfterAClick,
    testing::Values(
        ClickThenKeys{"RecThenEscape", {IDC_START, IDC_REC}, {VK_ESCAPE}, {IDC_INTERVAL}, 0},
        ClickThenKeys{"EndThenEscape", {IDC_START, IDC_REC, IDC_END}, {VK_ESCAPE}, {IDC_INTERVAL}, 1},
        // Start gives the focus to the first field; five tab stops on is
        // Stop, which Enter presses and which then gives the focus on.
        ClickThenKeys{"StartThenTabToStopEnterEscape",
                      {IDC_START},
                      {VK_TAB, VK_TAB, VK_TAB, VK_TAB, VK_TAB, VK_RETURN, VK_ESCAPE},
                      {IDC_T1_CELSIUS, IDC_T1_FAHRENHEIT, IDC_R1, IDC_EXIT, IDC_DEVICE_STATUS, IDC_STOP,
                       IDC_CH1_ACTIVE},
                      0}),
    [](const testing::TestParamInfo<ClickThenKeys>& info) { return std::string(info.param.name); });

} // namespace
} // namespace vexmoor
