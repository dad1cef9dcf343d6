#pragma once
// Driving the Windows backend's modal dialogs from GoogleTest under wine:
// code that runs inside a dialog's own loop once its window is up, a message
// loop to wait in, a recorder that answers message boxes, and real keyboard
// and mouse input through SendInput.

#include "platform/Dialog.h"
#include "platform/win32/Win32DialogHost.h"
#include "platform/win32/WinApi.h"

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace vexmoor::wintest {

using platform::win32::Win32DialogHost;

// The code a test ends a dialog with when it has seen what it wanted.
constexpr int kEndedByTest = 4242;
constexpr int kWaitMs = 5000;

// Runs the thread's messages (the dialog manager's keys included) until
// `ready` holds or `timeoutMs` passes; says whether it held.
bool WaitFor(const std::function<bool()>& ready, int timeoutMs = kWaitMs);
void Wait(int ms);

Win32DialogHost* HostOf(platform::CDialog& dialog);

// Once `find` returns a window, runs `action` with it from whatever message
// loop is running. If none appears within kWaitMs, records a failure and runs
// `giveUp`, so that no loop waits forever.
void When(std::function<HWND()> find, std::function<void(HWND)> action, std::function<void()> giveUp);

// Runs `dialog` modally; `whileOpen` runs inside its loop once its window is
// shown and enabled. A dialog left open is then ended with kEndedByTest,
// unless `leaveOpen` (then the test ends it). Returns DoModal's code.
int RunModal(platform::CDialog& dialog, std::function<void(Win32DialogHost&)> whileOpen, bool leaveOpen = false);

// A visible dialog window of this thread with caption `caption`, or null.
HWND FindDialog(const std::wstring& caption);

struct SeenBox {
    std::wstring caption;
    std::wstring text;
    HICON icon;                // the icon shown, or null
    std::vector<std::wstring> buttons;
    HWND owner;
    bool ownerEnabled;
};

// While it lives, answers every message box of this thread with OK after
// running `whileOpen` (if set) inside the box's loop, and records it. A
// message box is a dialog captioned with the application's title.
class BoxRecorder {
public:
    BoxRecorder();
    ~BoxRecorder();
    BoxRecorder(const BoxRecorder&) = delete;
    BoxRecorder& operator=(const BoxRecorder&) = delete;

    std::function<void(HWND box)> whileOpen;
    std::vector<SeenBox> boxes;
    std::vector<std::string> Texts() const;

private:
    static void CALLBACK Poll(HWND, UINT, UINT_PTR, DWORD);
    UINT_PTR timer_ = 0;
    bool handling_ = false;
};

std::wstring ClassName(HWND window);
std::wstring WindowText(HWND window);
// The child windows in creation (template) order.
std::vector<HWND> Children(HWND window);
// A window's rectangle in its parent's client coordinates.
RECT RectInParent(HWND window);

// Keys and clicks as a user's, to whatever has the keyboard focus / lies
// under the pointer; each waits until the input has been handled.
void PressKey(WORD key, bool alt = false);
// Several keys queued at once, for a sequence that opens a loop of its own
// (a menu) before the later keys are read.
struct Key {
    WORD code;
    bool alt = false;
};
void PressKeys(std::initializer_list<Key> keys);
// A key queued without waiting: the loop that runs next handles it.
void QueueKey(WORD key);
void ClickAt(POINT screen);
void Click(HWND control);
// A screen point on the close box of a top-level window's caption.
POINT CloseBoxPoint(HWND window);

// The WM_TIMER messages the thread's loops take from the queue while it
// lives: window, timer identifier, time in ms.
class TimerLog {
public:
    TimerLog();
    ~TimerLog();
    TimerLog(const TimerLog&) = delete;
    TimerLog& operator=(const TimerLog&) = delete;
    struct Tick {
        HWND window;
        UINT_PTR id;
        ULONGLONG ms;
    };
    std::vector<Tick> ticks;
    std::vector<ULONGLONG> TimesOf(HWND window, UINT_PTR id) const;

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam);
    HHOOK hook_ = nullptr;
};

} // namespace vexmoor::wintest
