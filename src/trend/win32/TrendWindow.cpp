#include "trend/win32/TrendWindow.h"

#include "platform/win32/WideText.h"
#include "platform/win32/Win32DialogHost.h"
#include "platform/win32/WinApi.h"
#include "trend/CsvExport.h"
#include "trend/win32/GdiCanvas.h"

#include <commdlg.h>

#include <algorithm>
#include <string>

namespace vexmoor::trend::win32 {

namespace {

using platform::win32::Narrow;
using platform::win32::Widen;

constexpr wchar_t kWindowClass[] = L"VexmoorTrendWindow";
constexpr wchar_t kChartClass[] = L"VexmoorTrendChart";
constexpr int kSpanChoiceId = 100;
constexpr int kSaveButtonId = 101;
constexpr int kMargin = 8;
constexpr int kClientWidth = 760;
constexpr int kClientHeight = 440;

template <typename Procedure>
LRESULT Dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam, Procedure procedure)
{
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<TrendWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) {
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
    return procedure(*self, window);
}

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return Dispatch(window, message, wParam, lParam, [&](TrendWindow& self, HWND handle) -> LRESULT {
        if (message == WM_NCCREATE) {
            self.Attach(handle);
        }
        const LRESULT result = self.OnWindowMessage(message, wParam, lParam);
        if (message == WM_NCDESTROY) {
            ::SetWindowLongPtrW(handle, GWLP_USERDATA, 0);
        }
        return result;
    });
}

LRESULT CALLBACK ChartProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return Dispatch(window, message, wParam, lParam, [&](TrendWindow& self, HWND handle) -> LRESULT {
        if (message == WM_NCCREATE) {
            self.AttachChart(handle);
        }
        const LRESULT result = self.OnChartMessage(message, wParam, lParam);
        if (message == WM_NCDESTROY) {
            ::SetWindowLongPtrW(handle, GWLP_USERDATA, 0);
        }
        return result;
    });
}

void RegisterClasses(HINSTANCE instance)
{
    WNDCLASSEXW window{};
    if (!::GetClassInfoExW(instance, kWindowClass, &window)) {
        window.cbSize = sizeof(window);
        window.lpfnWndProc = WindowProcedure;
        window.hInstance = instance;
        window.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // the arrow
        window.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        window.lpszClassName = kWindowClass;
        ::RegisterClassExW(&window);
    }
    WNDCLASSEXW chart{};
    if (!::GetClassInfoExW(instance, kChartClass, &chart)) {
        chart.cbSize = sizeof(chart);
        chart.lpfnWndProc = ChartProcedure;
        chart.hInstance = instance;
        chart.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32515));  // the cross
        chart.lpszClassName = kChartClass;
        ::RegisterClassExW(&chart);
    }
}

// The system's font for messages and controls (Segoe UI on Windows, Tahoma
// under wine).
HFONT MessageFont()
{
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
        return ::CreateFontIndirectW(&metrics.lfMessageFont);
    }
    return nullptr;
}

// The open trend window, for the message filter (there is one at a time).
HWND openTrendWindow = nullptr;

// The main dialog's loop, and a message box's, offer each message to the
// thread's message filters before their own dialog sees it: the trend
// window's controls get the dialog keyboard interface that way.
LRESULT CALLBACK KeyboardFilter(int code, WPARAM wParam, LPARAM lParam)
{
    if (code >= 0 && openTrendWindow != nullptr) {
        auto* message = reinterpret_cast<MSG*>(lParam);
        const bool ours = message->hwnd == openTrendWindow || ::IsChild(openTrendWindow, message->hwnd);
        if (ours && message->message >= WM_KEYFIRST && message->message <= WM_KEYLAST &&
            ::IsDialogMessageW(openTrendWindow, message)) {
            return 1;
        }
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

SIZE TextSize(HWND window, HFONT font, const std::wstring& text)
{
    const HDC context = ::GetDC(window);
    const HGDIOBJ previous = ::SelectObject(context, font);
    SIZE size{};
    ::GetTextExtentPoint32W(context, text.c_str(), static_cast<int>(text.size()), &size);
    ::SelectObject(context, previous);
    ::ReleaseDC(window, context);
    return size;
}

} // namespace

TrendWindow::TrendWindow(TrendStore& store) : store_(store) {}

TrendWindow::~TrendWindow()
{
    if (window_ != nullptr) {
        ::DestroyWindow(window_);
    }
    if (font_ != nullptr) {
        ::DeleteObject(font_);
    }
}

void TrendWindow::Show(WindowHandle owner)
{
    if (window_ == nullptr) {
        Create(owner);
        if (window_ == nullptr) {
            return;
        }
    }
    if (::IsIconic(window_)) {
        ::ShowWindow(window_, SW_RESTORE);
    }
    ::ShowWindow(window_, SW_SHOW);
    ::SetForegroundWindow(window_);
}

void TrendWindow::Create(WindowHandle owner)
{
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    RegisterClasses(instance);
    if (font_ == nullptr) {
        font_ = MessageFont();
    }
    // "Vexmoor Trend" beside the main dialog "Vexmoor".
    std::wstring title = owner != nullptr ? std::wstring(static_cast<std::size_t>(::GetWindowTextLengthW(owner)) + 1, L'\0')
                                          : std::wstring();
    if (owner != nullptr) {
        title.resize(static_cast<std::size_t>(::GetWindowTextW(owner, title.data(), static_cast<int>(title.size()))));
    }
    title += Widen(trend_text::kWindowTitleSuffix);
    if (owner == nullptr) {
        title.erase(0, title.find_first_not_of(L' '));
    }

    const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    const DWORD exStyle = WS_EX_CONTROLPARENT;
    RECT outer{0, 0, kClientWidth, kClientHeight};
    ::AdjustWindowRectEx(&outer, style, FALSE, exStyle);
    view_ = std::make_unique<TrendView>(store_, [this] {
        // One repaint per change; the system folds invalidations made before
        // it paints.
        if (chart_ != nullptr) {
            ::InvalidateRect(chart_, nullptr, FALSE);
        }
    });
    ::CreateWindowExW(exStyle, kWindowClass, title.c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                      outer.right - outer.left, outer.bottom - outer.top, owner, nullptr, instance, this);
    if (window_ == nullptr) {
        view_.reset();
        return;
    }
    openTrendWindow = window_;
    keyboardFilter_ = ::SetWindowsHookExW(WH_MSGFILTER, KeyboardFilter, nullptr, ::GetCurrentThreadId());
    // The main dialog's icons.
    if (owner != nullptr) {
        for (const WPARAM kind : {WPARAM{ICON_BIG}, WPARAM{ICON_SMALL}}) {
            ::SendMessageW(window_, WM_SETICON, kind, ::SendMessageW(owner, WM_GETICON, kind, 0));
        }
    }
}

std::intptr_t TrendWindow::OnWindowMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
{
    switch (message) {
    case WM_CREATE: {
        const HINSTANCE instance = ::GetModuleHandleW(nullptr);
        ::CreateWindowExW(0, kChartClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, window_, nullptr, instance,
                          this);
        spanLabel_ = ::CreateWindowExW(0, L"STATIC", Widen(trend_text::kShowLabel).c_str(),
                                       WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 0, 0, 0, window_, nullptr, instance,
                                       nullptr);
        spanChoice_ = ::CreateWindowExW(0, L"COMBOBOX", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST,
                                        0, 0, 0, 0, window_,
                                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kSpanChoiceId)), instance,
                                        nullptr);
        saveButton_ = ::CreateWindowExW(0, L"BUTTON", Widen(trend_text::kSaveAsCsv).c_str(),
                                        WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 0, 0, window_,
                                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kSaveButtonId)), instance,
                                        nullptr);
        for (const HWND control : {spanLabel_, spanChoice_, saveButton_}) {
            ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
        }
        for (const std::string_view item : {trend_text::kLastTenMinutes, trend_text::kWholeSession}) {
            ::SendMessageW(spanChoice_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(item).c_str()));
        }
        ::SendMessageW(spanChoice_, CB_SETCURSEL, view_->Span() == TrendSpan::WholeSession ? 1 : 0, 0);
        return 0;
    }
    case WM_SIZE: Layout(); return 0;
    case WM_GETMINMAXINFO: {
        auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
        limits->ptMinTrackSize = POINT{320, 240};
        return 0;
    }
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        const int code = HIWORD(wParam);
        if (id == kSpanChoiceId && code == CBN_SELCHANGE) {
            const LRESULT index = ::SendMessageW(spanChoice_, CB_GETCURSEL, 0, 0);
            SetSpan(index == 1 ? TrendSpan::WholeSession : TrendSpan::LastTenMinutes);
        } else if (id == kSaveButtonId && code == BN_CLICKED) {
            AskAndSave();
        }
        return 0;
    }
    case WM_CLOSE: ::DestroyWindow(window_); return 0;
    case WM_DESTROY:
        if (keyboardFilter_ != nullptr) {
            ::UnhookWindowsHookEx(keyboardFilter_);
            keyboardFilter_ = nullptr;
        }
        openTrendWindow = nullptr;
        // Closed: no more readings taken in until it opens again.
        view_.reset();
        layout_.reset();
        readout_.reset();
        pointer_.reset();
        return 0;
    case WM_NCDESTROY: {
        const HWND window = window_;
        window_ = chart_ = spanLabel_ = spanChoice_ = saveButton_ = nullptr;
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
    default: break;
    }
    return ::DefWindowProcW(window_, message, wParam, lParam);
}

void TrendWindow::Layout()
{
    if (window_ == nullptr || chart_ == nullptr) {
        return;
    }
    RECT client{};
    ::GetClientRect(window_, &client);
    const SIZE label = TextSize(window_, font_, Widen(trend_text::kShowLabel));
    const SIZE save = TextSize(window_, font_, Widen(trend_text::kSaveAsCsv));
    const SIZE choice = TextSize(window_, font_, Widen(trend_text::kLastTenMinutes));
    const int rowHeight = label.cy + 10;
    const int rowTop = client.bottom - kMargin - rowHeight;
    ::MoveWindow(chart_, 0, 0, client.right, std::max(0, rowTop - kMargin), TRUE);
    ::MoveWindow(spanLabel_, kMargin, rowTop + (rowHeight - label.cy) / 2, label.cx, label.cy, TRUE);
    // A drop-down list's height includes its open list.
    ::MoveWindow(spanChoice_, kMargin + label.cx + 6, rowTop, choice.cx + 40, rowHeight + 120, TRUE);
    const int saveWidth = save.cx + 24;
    ::MoveWindow(saveButton_, client.right - kMargin - saveWidth, rowTop, saveWidth, rowHeight, TRUE);
}

std::intptr_t TrendWindow::OnChartMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
{
    switch (message) {
    case WM_ERASEBKGND: return 1;  // the chart paints every pixel itself
    case WM_PAINT: PaintChart(); return 0;
    case WM_MOUSEMOVE: {
        const ChartPoint at{static_cast<double>(static_cast<short>(LOWORD(lParam))),
                            static_cast<double>(static_cast<short>(HIWORD(lParam)))};
        const bool wasOutside = !pointer_.has_value();
        pointer_ = at;
        if (wasOutside) {
            TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, chart_, 0};
            ::TrackMouseEvent(&track);
        }
        // Over the plot, or just left it: the read-out moves, shows or goes.
        if (readout_ || (layout_ && layout_->plot.Contains(at))) {
            ::InvalidateRect(chart_, nullptr, FALSE);
        }
        return 0;
    }
    case WM_MOUSELEAVE:
        pointer_.reset();
        if (readout_) {
            ::InvalidateRect(chart_, nullptr, FALSE);
        }
        return 0;
    default: break;
    }
    return ::DefWindowProcW(chart_, message, wParam, lParam);
}

void TrendWindow::PaintChart()
{
    PAINTSTRUCT paint{};
    const HDC screen = ::BeginPaint(chart_, &paint);
    RECT client{};
    ::GetClientRect(chart_, &client);
    if (view_ != nullptr && client.right > 0 && client.bottom > 0) {
        ++paints_;
        // Drawn off screen, then shown at once: no flicker while it follows
        // the readings.
        const HDC buffer = ::CreateCompatibleDC(screen);
        const HBITMAP bitmap = ::CreateCompatibleBitmap(screen, client.right, client.bottom);
        const HGDIOBJ previousBitmap = ::SelectObject(buffer, bitmap);
        const HGDIOBJ previousFont = ::SelectObject(buffer, font_);
        {
            GdiCanvas canvas(buffer);
            const ChartRect bounds{0.0, 0.0, static_cast<double>(client.right), static_cast<double>(client.bottom)};
            layout_ = view_->Layout(canvas, bounds);
            DrawChart(canvas, *layout_, view_->Traces());
            readout_.reset();
            if (pointer_) {
                readout_ = view_->ReadoutAt(*layout_, *pointer_);
                if (readout_) {
                    DrawReadout(canvas, *layout_, *readout_);
                }
            }
        }
        ::BitBlt(screen, 0, 0, client.right, client.bottom, buffer, 0, 0, SRCCOPY);
        ::SelectObject(buffer, previousFont);
        ::SelectObject(buffer, previousBitmap);
        ::DeleteObject(bitmap);
        ::DeleteDC(buffer);
    }
    ::EndPaint(chart_, &paint);
}

void TrendWindow::SetSpan(TrendSpan span)
{
    if (view_ == nullptr) {
        return;
    }
    ::SendMessageW(spanChoice_, CB_SETCURSEL, span == TrendSpan::WholeSession ? 1 : 0, 0);
    view_->SetSpan(span);
}

bool TrendWindow::SaveCsvTo(const std::filesystem::path& path)
{
    const std::string error = SaveCsv(store_, path);
    if (error.empty()) {
        return true;
    }
    const std::string text = "The readings could not be saved to " + Narrow(path.wstring()) + ".\n\n" + error +
                             "\n\nThey are still kept: choose another file and save again.";
    ::MessageBoxW(window_, Widen(text).c_str(), Widen(platform::win32::ApplicationTitle()).c_str(),
                  MB_OK | MB_ICONEXCLAMATION);
    return false;
}

void TrendWindow::AskAndSave()
{
    std::wstring file(MAX_PATH, L'\0');
    const std::wstring suggested = L"vexmoor-trend.csv";
    std::copy(suggested.begin(), suggested.end(), file.begin());
    // In the working folder, where the log is.
    std::wstring folder(MAX_PATH, L'\0');
    folder.resize(::GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data()));
    static constexpr wchar_t kFilter[] = L"CSV files (*.csv)\0*.csv\0All files (*.*)\0*.*\0";
    OPENFILENAMEW ask{};
    ask.lStructSize = sizeof(ask);
    ask.hwndOwner = window_;
    ask.lpstrFilter = kFilter;
    ask.lpstrFile = file.data();
    ask.nMaxFile = static_cast<DWORD>(file.size());
    ask.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    ask.lpstrTitle = L"Save as CSV";
    ask.lpstrDefExt = L"csv";
    // The working folder stays where it is: the log lives there.
    ask.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY | OFN_EXPLORER;
    // The common dialogs' library is loaded when first asked for, not at
    // start-up: it brings the shell's libraries with it, which would slow
    // every start of the program for a dialog most runs never open.
    static const auto getSaveFileName = [] {
        const HMODULE library = ::LoadLibraryW(L"comdlg32.dll");
        return library != nullptr ? reinterpret_cast<decltype(&::GetSaveFileNameW)>(
                                        reinterpret_cast<void*>(::GetProcAddress(library, "GetSaveFileNameW")))
                                  : nullptr;
    }();
    if (getSaveFileName == nullptr || !getSaveFileName(&ask)) {
        return;
    }
    file.resize(file.find(L'\0'));
    SaveCsvTo(std::filesystem::path(file));
}

} // namespace vexmoor::trend::win32
