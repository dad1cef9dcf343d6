#pragma once
// Drives a running Vexmoor.exe from outside, as a user at the screen would:
// the program started in a folder of one's choice, its window found by
// caption, controls read and pressed through their ids, text typed into the
// interval field, message boxes read and answered, the About box opened
// from the window menu, keys sent to the focused window. Everything goes
// through messages any other process may send; nothing reaches inside.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vexmoor::win32e2e {

// How long a step may take before the driver gives up on it. Generous:
// wine on a loaded machine can be slow to start a program.
inline constexpr std::chrono::milliseconds kPatience{30000};

// Polls `done` until it holds or `patience` runs out; true when it held.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds patience = kPatience);

// How the program under test is started: the program, and the working
// directory a shortcut gives it (none: the test picks one), with its
// arguments. A shortcut whose target is not Vexmoor.exe itself starts a
// launcher, which starts the program and ends.
struct ProgramStart {
    std::filesystem::path program;
    std::optional<std::filesystem::path> workDir;
    bool fromShortcut = false;
    std::wstring arguments{};
    bool throughLauncher = false;
};

// The program on the simulated instrument and the one on the system's
// driver, laid out as installed: Vexmoor.exe, and a copy of it in
// simulated\ beside the simulator's Ftd2xx.dll. Taken from
// - the Start-menu folder VEXMOOR_E2E_START_MENU names: its shortcuts
//   "Vexmoor (simulated instrument)" and "Vexmoor", target and "Start in"
//   folder (the installer check);
// - else the folder VEXMOOR_E2E_FOLDER names (the unpacked ZIP);
// - else the copies beside this test program.
ProgramStart SimulatedProgram();
ProgramStart ProgramOnTheSystemsDriver();

// A shortcut's target, arguments and working directory; nothing if it
// cannot be read.
std::optional<ProgramStart> ReadShortcut(const std::filesystem::path& link);

// The Documents folder of the user running the tests, as the system gives
// it to any program (empty if it gives none).
std::filesystem::path UserDocuments();

// A started program; ended (terminated if need be) when destroyed.
class RunningProgram {
public:
    // Starts `program` in `workDir` with VEXMOOR_SIM set to `simSettings`
    // (removed from the environment when empty).
    RunningProgram(const std::filesystem::path& program, const std::filesystem::path& workDir,
                   const std::string& simSettings);
    // Starts what `start` names as its shortcut would. Through a launcher,
    // this is then the program the launcher started (the launcher must
    // have ended with exit code 0 within kPatience).
    RunningProgram(const ProgramStart& start, const std::filesystem::path& workDir, const std::string& simSettings);
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    bool Started() const { return process_.hProcess != nullptr; }
    DWORD Id() const { return process_.dwProcessId; }
    // Its exit code once it has ended within `patience`; nothing otherwise.
    std::optional<DWORD> WaitForExit(std::chrono::milliseconds patience = kPatience) const;

private:
    PROCESS_INFORMATION process_{};
};

// The visible top-level dialogs (class "#32770") of a process.
std::vector<HWND> ProcessDialogs(DWORD processId);

// A top-level window of process `processId` with class "#32770" (a dialog)
// and this caption, visible; null if none appears within `patience`.
// `owner`, when given, must own it.
HWND FindDialog(DWORD processId, const std::wstring& caption, HWND owner = nullptr,
                std::chrono::milliseconds patience = kPatience);

// A visible top-level window of the process with this caption, of any
// class; null if none appears within `patience`.
HWND FindWindowOf(DWORD processId, const std::wstring& caption, std::chrono::milliseconds patience = kPatience);
// The first visible descendant of `window` of this class (case ignored) and,
// when given, text; null if none.
HWND FindDescendant(HWND window, const std::wstring& className, const std::wstring* text = nullptr);

// A message box: any dialog of the process owned by `owner` other than the
// ones in `except`.
struct MessageBoxSeen {
    HWND window = nullptr;
    std::wstring caption;
    std::wstring text;
};
std::optional<MessageBoxSeen> WaitForMessageBox(DWORD processId, HWND owner,
                                                std::chrono::milliseconds patience = kPatience);
// Whether a message box owned by `owner` is open right now.
bool MessageBoxOpen(DWORD processId, HWND owner);

// The text of a window (WM_GETTEXT, which the system carries across
// processes); of a control by id in a dialog.
std::wstring WindowText(HWND window);
std::wstring ControlText(HWND dialog, int id);
// The texts of all children of `window`, in z-order.
std::vector<std::wstring> ChildTexts(HWND window);
bool ControlEnabled(HWND dialog, int id);
bool Checked(HWND dialog, int id);

// Sets a field's text (WM_SETTEXT), as pasting over it would.
bool SetText(HWND field, const std::wstring& text);
// Presses a button as a click would (BM_CLICK, posted so that a box the
// command opens does not hold the driver); false when it is disabled or
// missing, as a click on it would do nothing.
bool Press(HWND dialog, int id);
// Selects the whole field and types `text` in its place, character by
// character, then waits until the field shows it.
bool Type(HWND dialog, int id, const std::wstring& text);
// A window-menu command (what choosing its item does).
void SystemCommand(HWND dialog, UINT command);
// A key pressed and released in the window that has the keyboard focus in
// the program's thread (the dialog itself when no control has it).
void PressKey(HWND dialog, WORD virtualKey);
// The real mouse: the pointer moved to the middle of control `id` and the
// left button pressed and released there (SendInput), as a user's click,
// which also gives the control the focus and its window the foreground.
// False when the control is missing or hidden.
bool ClickWithMouse(HWND dialog, int id);
// The real keyboard: a key pressed and released (SendInput); the system
// delivers it to the focused window of the foreground window's thread, or
// to the active window when no window has the focus.
void PressOnKeyboard(WORD virtualKey);
// The identifier of the control of `dialog` that has the keyboard focus;
// 0 when none of its controls has it.
int FocusedControl(HWND dialog);
// Whether the window is gone (closed, or its process ended).
bool Gone(HWND window);

} // namespace vexmoor::win32e2e
