#include "platform/win32/Win32DialogHost.h"

#include "platform/win32/TemplateBytes.h"
#include "platform/win32/WideText.h"
#include "platform/win32/WinApi.h"

#include <algorithm>
#include <utility>

namespace vexmoor::platform::win32 {

namespace {

INT_PTR CALLBACK DialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        auto* host = reinterpret_cast<Win32DialogHost*>(lParam);
        ::SetWindowLongPtrW(window, DWLP_USER, lParam);
        host->Attach(window);
    }
    auto* host = reinterpret_cast<Win32DialogHost*>(::GetWindowLongPtrW(window, DWLP_USER));
    if (host == nullptr) {
        return FALSE;
    }
    return host->OnMessage(message, wParam, lParam);
}

} // namespace

struct Win32DialogHost::PaintState {
    PAINTSTRUCT paint{};
    HDC context = nullptr;
    bool wantsDefault = false;
};

Win32DialogHost::Win32DialogHost(const DialogTemplate& dialogTemplate, CDialog& dialog, WindowHandle owner,
                                 ModuleInstance instance)
    : template_(dialogTemplate), dialog_(dialog), owner_(owner),
      instance_(instance != nullptr ? instance : ::GetModuleHandleW(nullptr))
{
}

Win32DialogHost::~Win32DialogHost()
{
    for (const auto& [key, icon] : icons_) {
        if (icon != nullptr) {
            ::DestroyIcon(icon);
        }
    }
}

HICON Win32DialogHost::IconAt(IconHandle id, int side)
{
    if (id == 0) {
        return nullptr;
    }
    const auto [entry, inserted] = icons_.try_emplace({id, side}, nullptr);
    if (inserted) {
        entry->second =
            static_cast<HICON>(::LoadImageW(instance_, MAKEINTRESOURCEW(id), IMAGE_ICON, side, side, 0));
    }
    return entry->second;
}

HICON Win32DialogHost::StandardIcon(IconHandle id)
{
    return IconAt(id, ::GetSystemMetrics(SM_CXICON));
}

int Win32DialogHost::RunModal()
{
    const std::vector<std::uint32_t> data = BuildDialogTemplate(template_);
    if (data.empty()) {
        return -1;
    }
    const INT_PTR result = ::DialogBoxIndirectParamW(instance_, reinterpret_cast<LPCDLGTEMPLATEW>(data.data()),
                                                     owner_, DialogProcedure, reinterpret_cast<LPARAM>(this));
    window_ = nullptr;
    if (result == -1 && !ended_) {
        return -1;
    }
    return ended_ ? endCode_ : static_cast<int>(result);
}

void Win32DialogHost::Attach(WindowHandle window)
{
    window_ = window;
    dialog_.AttachHost(this);
}

std::intptr_t Win32DialogHost::OnMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        Centre();
        InsertWindowMenuCommands();
        const bool platformSetsFocus = dialog_.OnInitDialog();
        // TRUE: the dialog manager puts the focus on the first tab stop.
        return platformSetsFocus ? TRUE : FALSE;
    }
    case WM_COMMAND:
        // Button clicks, and IDOK and IDCANCEL of the keyboard interface;
        // the edit fields' notifications are not commands.
        if (HIWORD(wParam) == BN_CLICKED && !ended_) {
            dialog_.OnCommand(static_cast<int>(LOWORD(wParam)));
        }
        return TRUE;
    case WM_TIMER:
        dialog_.OnTimer(static_cast<std::uintptr_t>(wParam));
        return TRUE;
    case WM_SYSCOMMAND: {
        for (const WindowMenuCommand& command : windowMenuCommands_) {
            if ((static_cast<std::uint32_t>(wParam) & 0xFFF0u) == command.id) {
                if (!ended_) {
                    command.action(window_);
                }
                return TRUE;
            }
        }
        if (!ended_) {
            dialog_.OnSysCommand(static_cast<std::uint32_t>(wParam), static_cast<std::intptr_t>(lParam));
        }
        // The dialog's own commands and Close are the dialog's; moving,
        // the keyboard's way into the menu and the rest keep the system's
        // handling.
        const auto command = static_cast<std::uint32_t>(wParam) & 0xFFF0u;
        return (command < 0xF000u || command == SC_CLOSE) ? TRUE : FALSE;
    }
    case WM_PAINT: return Paint();
    case WM_QUERYDRAGICON:
        return reinterpret_cast<std::intptr_t>(StandardIcon(dialog_.OnQueryDragIcon()));
    default: return FALSE;
    }
}

std::intptr_t Win32DialogHost::Paint()
{
    PaintState state;
    paint_ = &state;
    dialog_.OnPaint();
    paint_ = nullptr;
    if (state.context != nullptr) {
        ::EndPaint(window_, &state.paint);
        return TRUE;
    }
    // The dialog manager paints the dialog and its controls.
    return FALSE;
}

void Win32DialogHost::BeginIconPaint()
{
    if (paint_ != nullptr && paint_->context == nullptr) {
        paint_->context = ::BeginPaint(window_, &paint_->paint);
    }
}

void Win32DialogHost::EraseIconBackground()
{
    BeginIconPaint();
    if (paint_ != nullptr && paint_->context != nullptr) {
        ::SendMessageW(window_, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(paint_->context), 0);
    }
}

void Win32DialogHost::DrawIcon(IconHandle icon, int x, int y)
{
    BeginIconPaint();
    if (paint_ != nullptr && paint_->context != nullptr) {
        ::DrawIcon(paint_->context, x, y, StandardIcon(icon));
    }
}

void Win32DialogHost::DefaultPaint()
{
    if (paint_ != nullptr) {
        paint_->wantsDefault = true;
    }
}

void Win32DialogHost::EndDialog(int code)
{
    if (ended_) {
        return;
    }
    ended_ = true;
    endCode_ = code;
    if (window_ != nullptr) {
        ::EndDialog(window_, code);
    }
}

std::string Win32DialogHost::GetItemText(int id) const
{
    const HWND item = ::GetDlgItem(window_, id);
    if (item == nullptr) {
        return {};
    }
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(item)) + 1, L'\0');
    const UINT length = ::GetDlgItemTextW(window_, id, text.data(), static_cast<int>(text.size()));
    text.resize(length);
    if (const auto given = givenTexts_.find(id); given != givenTexts_.end() && given->second.shown == text) {
        return given->second.bytes;
    }
    return Narrow(text);
}

void Win32DialogHost::SetItemText(int id, std::string_view text)
{
    const HWND item = ::GetDlgItem(window_, id);
    if (item == nullptr) {
        return;
    }
    GivenText given{std::string(text), WidenProgramOrAnsi(text)};
    ::SetWindowTextW(item, given.shown.c_str());
    givenTexts_.insert_or_assign(id, std::move(given));
}

int Win32DialogHost::GetCheck(int id) const
{
    return static_cast<int>(::IsDlgButtonChecked(window_, id));
}

void Win32DialogHost::SetCheck(int id, int state)
{
    ::CheckDlgButton(window_, id, static_cast<UINT>(state));
}

void Win32DialogHost::FocusAndSelectAll(int id)
{
    const HWND item = ::GetDlgItem(window_, id);
    if (item == nullptr) {
        return;
    }
    // The dialog manager's way to move the focus, so that it also keeps
    // track of the default button; then the whole text selected.
    ::SendMessageW(window_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(item), TRUE);
    ::SendMessageW(item, EM_SETSEL, 0, -1);
}

void Win32DialogHost::EnableItem(int id, bool enable)
{
    const HWND item = ::GetDlgItem(window_, id);
    if (item == nullptr) {
        return;
    }
    // A disabled window loses the focus to nothing, and then Enter, Escape
    // and Tab reach no dialog: so the focus goes first to the next tab stop,
    // through the dialog manager (which also moves the default button), and
    // to the dialog itself when no other control can take it.
    const HWND focus = ::GetFocus();
    const bool losesFocus = !enable && focus != nullptr && (focus == item || ::IsChild(item, focus) != FALSE);
    if (losesFocus) {
        ::SendMessageW(window_, WM_NEXTDLGCTL, 0, FALSE);
    }
    ::EnableWindow(item, enable ? TRUE : FALSE);
    if (losesFocus && ::GetFocus() == nullptr) {
        ::SetFocus(window_);
    }
}

bool Win32DialogHost::IsItemEnabled(int id) const
{
    const HWND item = ::GetDlgItem(window_, id);
    return item != nullptr && ::IsWindowEnabled(item) != FALSE;
}

bool Win32DialogHost::SetTimer(std::uintptr_t id, std::uint32_t periodMs)
{
    return window_ != nullptr && ::SetTimer(window_, id, periodMs, nullptr) != 0;
}

bool Win32DialogHost::KillTimer(std::uintptr_t id)
{
    return window_ != nullptr && ::KillTimer(window_, id) != FALSE;
}

void Win32DialogHost::MessageBox(std::string_view text, BoxIcon icon)
{
    const UINT type = MB_OK | (icon == BoxIcon::Exclamation ? MB_ICONEXCLAMATION : 0u);
    ::MessageBoxW(window_, Widen(text).c_str(), Widen(ApplicationTitle()).c_str(), type);
}

void Win32DialogHost::UpdateWindow()
{
    if (window_ != nullptr) {
        ::UpdateWindow(window_);
    }
}

bool Win32DialogHost::HasSystemMenu() const
{
    return window_ != nullptr && ::GetSystemMenu(window_, FALSE) != nullptr;
}

void Win32DialogHost::AppendSystemMenuSeparator()
{
    if (const HMENU menu = window_ != nullptr ? ::GetSystemMenu(window_, FALSE) : nullptr) {
        ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    }
}

void Win32DialogHost::AppendSystemMenuItem(std::uint32_t commandId, std::string_view text)
{
    if (const HMENU menu = window_ != nullptr ? ::GetSystemMenu(window_, FALSE) : nullptr) {
        ::AppendMenuW(menu, MF_STRING, commandId, Widen(text).c_str());
    }
}

void Win32DialogHost::SetIcon(IconHandle icon, bool big)
{
    if (window_ == nullptr) {
        return;
    }
    const int side = ::GetSystemMetrics(big ? SM_CXICON : SM_CXSMICON);
    ::SendMessageW(window_, WM_SETICON, big ? ICON_BIG : ICON_SMALL,
                   reinterpret_cast<LPARAM>(IconAt(icon, side)));
}

bool Win32DialogHost::IsIconic() const
{
    return window_ != nullptr && ::IsIconic(window_) != FALSE;
}

PixelSize Win32DialogHost::ClientSize() const
{
    RECT client{};
    if (window_ == nullptr || ::GetClientRect(window_, &client) == FALSE) {
        return {0, 0};
    }
    return {client.right - client.left, client.bottom - client.top};
}

PixelSize Win32DialogHost::StandardIconSize() const
{
    return {::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CYICON)};
}

void Win32DialogHost::AddWindowMenuCommand(std::string text, WindowMenuAction action)
{
    const auto id = static_cast<std::uint32_t>(kFirstProgramCommand + 0x10 * windowMenuCommands_.size());
    windowMenuCommands_.push_back(WindowMenuCommand{id, std::move(text), std::move(action)});
}

void Win32DialogHost::InsertWindowMenuCommands()
{
    const HMENU menu = windowMenuCommands_.empty() ? nullptr : ::GetSystemMenu(window_, FALSE);
    if (menu == nullptr) {
        return;
    }
    // Right after "Close" (or at the end when the menu has none).
    const int count = ::GetMenuItemCount(menu);
    int position = count;
    for (int i = 0; i < count; ++i) {
        if (::GetMenuItemID(menu, i) == SC_CLOSE) {
            position = i + 1;
        }
    }
    for (const WindowMenuCommand& command : windowMenuCommands_) {
        ::InsertMenuW(menu, static_cast<UINT>(position++), MF_BYPOSITION | MF_STRING, command.id,
                      Widen(command.text).c_str());
    }
}

void Win32DialogHost::Centre()
{
    // A template that gives a place keeps it; at (0, 0) the whole window,
    // frame included, is centred over its owner, or on the work area of the
    // screen it is on, and kept inside that work area.
    if (template_.rect.x != 0 || template_.rect.y != 0) {
        return;
    }
    RECT outer{};
    ::GetWindowRect(window_, &outer);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    ::GetMonitorInfoW(::MonitorFromWindow(owner_ != nullptr ? owner_ : window_, MONITOR_DEFAULTTOPRIMARY),
                      &monitor);
    const RECT work = monitor.rcWork;
    RECT area = work;
    if (owner_ != nullptr) {
        ::GetWindowRect(owner_, &area);
    }
    const int width = outer.right - outer.left;
    const int height = outer.bottom - outer.top;
    int x = area.left + ((area.right - area.left) - width) / 2;
    int y = area.top + ((area.bottom - area.top) - height) / 2;
    x = std::max(static_cast<int>(work.left), std::min(x, static_cast<int>(work.right) - width));
    y = std::max(static_cast<int>(work.top), std::min(y, static_cast<int>(work.bottom) - height));
    ::SetWindowPos(window_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

std::string ApplicationTitle()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return {};
        }
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::size_t slash = path.find_last_of(L"\\/");
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    if (const std::size_t dot = name.find_last_of(L'.'); dot != std::wstring::npos && dot != 0) {
        name.resize(dot);
    }
    return Narrow(name);
}

} // namespace vexmoor::platform::win32
