#include "Win32TestSupport.h"

#include "platform/win32/WideText.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <utility>

namespace vexmoor::wintest {

namespace {

// Thread timers run their callback from any loop of the thread, the
// dialog's, a message box's or a menu's; the callbacks by timer.
std::map<UINT_PTR, std::function<void()>>& ThreadTimers()
{
    static std::map<UINT_PTR, std::function<void()>> timers;
    return timers;
}

void CALLBACK RunThreadTimer(HWND, UINT, UINT_PTR id, DWORD)
{
    const auto found = ThreadTimers().find(id);
    if (found != ThreadTimers().end()) {
        const std::function<void()> callback = found->second;
        callback();
    }
}

UINT_PTR StartThreadTimer(std::function<void()> callback)
{
    const UINT_PTR id = ::SetTimer(nullptr, 0, 10, RunThreadTimer);
    ThreadTimers()[id] = std::move(callback);
    return id;
}

void StopThreadTimer(UINT_PTR id)
{
    ::KillTimer(nullptr, id);
    ThreadTimers().erase(id);
}

TimerLog* activeTimerLog = nullptr;
BoxRecorder* activeRecorder = nullptr;

void SendInputs(std::vector<INPUT> inputs)
{
    ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    // Input reaches the queue through the server; let it arrive and be handled.
    Wait(60);
}

INPUT KeyInput(WORD key, bool up)
{
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return input;
}

} // namespace

bool WaitFor(const std::function<bool()>& ready, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (ready()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            const HWND top = message.hwnd != nullptr ? ::GetAncestor(message.hwnd, GA_ROOT) : nullptr;
            if (top == nullptr || !::IsDialogMessageW(top, &message)) {
                ::TranslateMessage(&message);
                ::DispatchMessageW(&message);
            }
        }
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
}

void Wait(int ms)
{
    WaitFor([] { return false; }, ms);
}

Win32DialogHost* HostOf(platform::CDialog& dialog)
{
    return dynamic_cast<Win32DialogHost*>(dialog.Host());
}

void When(std::function<HWND()> find, std::function<void(HWND)> action, std::function<void()> giveUp)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    auto id = std::make_shared<UINT_PTR>(0);
    *id = StartThreadTimer([id, deadline, find = std::move(find), action = std::move(action),
                            giveUp = std::move(giveUp)] {
        const HWND window = find();
        if (window == nullptr && std::chrono::steady_clock::now() < deadline) {
            return;
        }
        // Once only: the action may run loops in which this timer fires
        // again. (RunThreadTimer runs a copy of this callback.)
        StopThreadTimer(*id);
        if (window != nullptr) {
            action(window);
        } else {
            ADD_FAILURE() << "a window the test waited for did not appear";
            giveUp();
        }
    });
}

int RunModal(platform::CDialog& dialog, std::function<void(Win32DialogHost&)> whileOpen, bool leaveOpen)
{
    When(
        [&dialog]() -> HWND {
            Win32DialogHost* host = HostOf(dialog);
            if (host == nullptr || host->Window() == nullptr) {
                return nullptr;
            }
            const HWND window = host->Window();
            return ::IsWindowVisible(window) && ::IsWindowEnabled(window) ? window : nullptr;
        },
        [&dialog, whileOpen = std::move(whileOpen), leaveOpen](HWND) {
            Win32DialogHost& host = *HostOf(dialog);
            whileOpen(host);
            if (!leaveOpen && !host.HasEnded()) {
                host.EndDialog(kEndedByTest);
            }
        },
        [&dialog] {
            if (Win32DialogHost* host = HostOf(dialog)) {
                host->EndDialog(kEndedByTest);
            }
        });
    return dialog.DoModal();
}

HWND FindDialog(const std::wstring& caption)
{
    struct Search {
        const std::wstring& caption;
        HWND found;
    } search{caption, nullptr};
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND window, LPARAM param) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(param);
            if (::IsWindowVisible(window) && ClassName(window) == L"#32770" && WindowText(window) == s.caption) {
                s.found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

BoxRecorder::BoxRecorder()
{
    activeRecorder = this;
    timer_ = ::SetTimer(nullptr, 0, 10, Poll);
}

BoxRecorder::~BoxRecorder()
{
    ::KillTimer(nullptr, timer_);
    activeRecorder = nullptr;
}

std::vector<std::string> BoxRecorder::Texts() const
{
    std::vector<std::string> texts;
    for (const SeenBox& box : boxes) {
        texts.push_back(platform::win32::Narrow(box.text));
    }
    return texts;
}

void CALLBACK BoxRecorder::Poll(HWND, UINT, UINT_PTR, DWORD)
{
    BoxRecorder* self = activeRecorder;
    if (self == nullptr || self->handling_) {
        return;
    }
    const HWND box = FindDialog(platform::win32::Widen(platform::win32::ApplicationTitle()));
    if (box == nullptr) {
        return;
    }
    self->handling_ = true;
    SeenBox seen{WindowText(box), L"", nullptr, {}, ::GetWindow(box, GW_OWNER), false};
    seen.ownerEnabled = seen.owner != nullptr && ::IsWindowEnabled(seen.owner);
    for (const HWND child : Children(box)) {
        const std::wstring kind = ClassName(child);
        const LONG style = ::GetWindowLongW(child, GWL_STYLE);
        if (!::IsWindowVisible(child)) {
            continue;
        }
        if (_wcsicmp(kind.c_str(), L"Button") == 0) {
            seen.buttons.push_back(WindowText(child));
        } else if (_wcsicmp(kind.c_str(), L"Static") == 0) {
            if ((style & SS_TYPEMASK) == SS_ICON) {
                if (const auto icon = reinterpret_cast<HICON>(::SendMessageW(child, STM_GETICON, 0, 0))) {
                    seen.icon = icon;
                }
            } else if (!WindowText(child).empty()) {
                seen.text = WindowText(child);
            }
        }
    }
    self->boxes.push_back(seen);
    if (self->whileOpen) {
        self->whileOpen(box);
    }
    if (::IsWindow(box)) {
        ::SendMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    }
    self->handling_ = false;
}

std::wstring ClassName(HWND window)
{
    wchar_t name[256] = {};
    ::GetClassNameW(window, name, 256);
    return name;
}

std::wstring WindowText(HWND window)
{
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

std::vector<HWND> Children(HWND window)
{
    std::vector<HWND> children;
    for (HWND child = ::GetWindow(window, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
        children.push_back(child);
    }
    return children;
}

RECT RectInParent(HWND window)
{
    RECT rect{};
    ::GetWindowRect(window, &rect);
    ::MapWindowPoints(nullptr, ::GetParent(window), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

void PressKeys(std::initializer_list<Key> keys)
{
    std::vector<INPUT> inputs;
    for (const Key& key : keys) {
        if (key.alt) {
            inputs.push_back(KeyInput(VK_MENU, false));
        }
        inputs.push_back(KeyInput(key.code, false));
        inputs.push_back(KeyInput(key.code, true));
        if (key.alt) {
            inputs.push_back(KeyInput(VK_MENU, true));
        }
    }
    SendInputs(inputs);
}

void QueueKey(WORD key)
{
    INPUT inputs[] = {KeyInput(key, false), KeyInput(key, true)};
    ::SendInput(2, inputs, sizeof(INPUT));
}

void PressKey(WORD key, bool alt)
{
    PressKeys({Key{key, alt}});
}

void ClickAt(POINT screen)
{
    ::SetCursorPos(screen.x, screen.y);
    INPUT down{};
    down.type = INPUT_MOUSE;
    down.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    INPUT up = down;
    up.mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInputs({down, up});
}

void Click(HWND control)
{
    RECT rect{};
    ::GetWindowRect(control, &rect);
    ClickAt(POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2});
}

POINT CloseBoxPoint(HWND window)
{
    RECT rect{};
    ::GetWindowRect(window, &rect);
    // Along the caption, from the right: the first point the window says is
    // its close box.
    for (int y = rect.top; y < rect.top + 40; ++y) {
        for (int x = rect.right - 1; x > rect.right - 60; --x) {
            if (::SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(x, y)) == HTCLOSE) {
                return POINT{x - 3, y + 3};
            }
        }
    }
    return POINT{-1, -1};
}

TimerLog::TimerLog()
{
    activeTimerLog = this;
    hook_ = ::SetWindowsHookExW(WH_GETMESSAGE, Hook, nullptr, ::GetCurrentThreadId());
}

TimerLog::~TimerLog()
{
    ::UnhookWindowsHookEx(hook_);
    activeTimerLog = nullptr;
}

LRESULT CALLBACK TimerLog::Hook(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HC_ACTION && wParam == PM_REMOVE && activeTimerLog != nullptr) {
        const MSG& message = *reinterpret_cast<const MSG*>(lParam);
        if (message.message == WM_TIMER && message.hwnd != nullptr) {
            activeTimerLog->ticks.push_back(Tick{message.hwnd, message.wParam, ::GetTickCount64()});
        }
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

std::vector<ULONGLONG> TimerLog::TimesOf(HWND window, UINT_PTR id) const
{
    std::vector<ULONGLONG> times;
    for (const Tick& tick : ticks) {
        if (tick.window == window && tick.id == id) {
            times.push_back(tick.ms);
        }
    }
    return times;
}

} // namespace vexmoor::wintest
