#include "trend/win32/TrendWindow.h"

#include "platform/win32/WideText.h"
#include "platform/win32/Win32DialogHost.h"
#include "platform/win32/WinApi.h"
#include "trend/CsvExport.h"
#include "trend/win32/GdiCanvas.h"

#include <cderr.h>
#include <commdlg.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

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
        // A new size moves the axes: all of the chart is painted again.
        chart.style = CS_HREDRAW | CS_VREDRAW;
        chart.lpfnWndProc = ChartProcedure;
        chart.hInstance = instance;
        chart.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32515));  // the cross
        chart.lpszClassName = kChartClass;
        ::RegisterClassExW(&chart);
    }
}

constexpr unsigned kDefaultDpi = 96;
constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr DWORD kWindowExStyle = WS_EX_CONTROLPARENT;

// The per-monitor DPI calls (Windows 10, version 1607 on), looked up when
// first needed, so that the program still starts on a system without them
// (which scales the window itself).
struct DpiCalls {
    UINT(WINAPI* getDpiForWindow)(HWND) = nullptr;
    BOOL(WINAPI* systemParametersInfoForDpi)(UINT, UINT, PVOID, UINT, UINT) = nullptr;
    BOOL(WINAPI* adjustWindowRectExForDpi)(RECT*, DWORD, BOOL, DWORD, UINT) = nullptr;
};

template <typename Function>
void Look(HMODULE library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(library, name)));
}

const DpiCalls& Dpi()
{
    static const DpiCalls calls = [] {
        DpiCalls found;
        if (const HMODULE user32 = ::GetModuleHandleW(L"user32.dll")) {
            Look(user32, "GetDpiForWindow", found.getDpiForWindow);
            Look(user32, "SystemParametersInfoForDpi", found.systemParametersInfoForDpi);
            Look(user32, "AdjustWindowRectExForDpi", found.adjustWindowRectExForDpi);
        }
        return found;
    }();
    return calls;
}

// The dots per inch of the system's screen, which the calls without "ForDpi"
// use.
unsigned SystemDpi()
{
    const HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<unsigned>(dpi) : kDefaultDpi;
}

// The dots per inch of the monitor `window` is on (the system's for none).
unsigned WindowDpi(HWND window)
{
    if (window != nullptr && Dpi().getDpiForWindow != nullptr) {
        if (const UINT dpi = Dpi().getDpiForWindow(window); dpi > 0) {
            return dpi;
        }
    }
    return SystemDpi();
}

// The outer size of a trend window whose client area is `width` × `height`
// at `dpi`.
SIZE OuterSize(int width, int height, unsigned dpi)
{
    RECT outer{0, 0, width, height};
    if (Dpi().adjustWindowRectExForDpi != nullptr) {
        Dpi().adjustWindowRectExForDpi(&outer, kWindowStyle, FALSE, kWindowExStyle, dpi);
    } else {
        ::AdjustWindowRectEx(&outer, kWindowStyle, FALSE, kWindowExStyle);
    }
    return SIZE{outer.right - outer.left, outer.bottom - outer.top};
}

// The system's font for messages and controls (Segoe UI on Windows, Tahoma
// under wine) at `dpi`.
HFONT MessageFont(unsigned dpi)
{
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    if (Dpi().systemParametersInfoForDpi != nullptr &&
        Dpi().systemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0, dpi)) {
        return ::CreateFontIndirectW(&metrics.lfMessageFont);
    }
    if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
        // At the system's DPI: scaled to the window's.
        metrics.lfMessageFont.lfHeight =
            ::MulDiv(metrics.lfMessageFont.lfHeight, static_cast<int>(dpi), static_cast<int>(SystemDpi()));
        return ::CreateFontIndirectW(&metrics.lfMessageFont);
    }
    return nullptr;
}

// The open trend window, for the message filter (there is one at a time).
HWND openTrendWindow = nullptr;

// The main dialog's loop, and a message box's, offer each message to the
// thread's message filters before their own dialog sees it: the trend
// window's controls get the dialog keyboard interface that way.
// A menu's, a scroll bar's or window switching's own loop (MSGF_MENU and
// the rest) keeps its keys: a key there is not meant for the trend window.
LRESULT CALLBACK KeyboardFilter(int code, WPARAM wParam, LPARAM lParam)
{
    const bool dialogLoop = code == MSGF_DIALOGBOX || code == MSGF_MESSAGEBOX;
    if (dialogLoop && openTrendWindow != nullptr) {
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

TrendWindow::TrendWindow(TrendStore& store, std::size_t fileNameCapacity)
    : store_(store), fileNameCapacity_(std::clamp<std::size_t>(fileNameCapacity, 2, kFileNameCapacity))
{
}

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
    // Made at the DPI of the main dialog's monitor, where it most likely
    // opens; corrected below when it opens on another.
    dpi_ = WindowDpi(owner);
    if (font_ != nullptr) {
        ::DeleteObject(font_);
    }
    font_ = MessageFont(dpi_);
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

    const SIZE outer = OuterSize(Scaled(kClientWidth), Scaled(kClientHeight), dpi_);
    // One repaint per change, of what changed; the system folds
    // invalidations made before it paints.
    view_ = std::make_unique<TrendView>(store_, [this] { Refresh(); });
    ::CreateWindowExW(kWindowExStyle, kWindowClass, title.c_str(), kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                      outer.cx, outer.cy, owner, nullptr, instance, this);
    if (window_ == nullptr) {
        view_.reset();
        return;
    }
    if (const unsigned dpi = WindowDpi(window_); dpi != dpi_) {
        UseDpi(dpi);
        const SIZE resized = OuterSize(Scaled(kClientWidth), Scaled(kClientHeight), dpi_);
        ::SetWindowPos(window_, nullptr, 0, 0, resized.cx, resized.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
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
        limits->ptMinTrackSize = POINT{Scaled(320), Scaled(240)};
        return 0;
    }
    case WM_DPICHANGED: {
        // Moved to a monitor of another scale (or the scale changed): the
        // size the system suggests, then the font and the layout for it.
        UseDpi(HIWORD(wParam));
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        ::SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                       suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        Layout();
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

int TrendWindow::Scaled(int length) const
{
    return ::MulDiv(length, static_cast<int>(dpi_), static_cast<int>(kDefaultDpi));
}

void TrendWindow::UseDpi(unsigned dpi)
{
    if (dpi == 0 || dpi == dpi_) {
        return;
    }
    dpi_ = dpi;
    const HFONT previous = font_;
    font_ = MessageFont(dpi_);
    for (const HWND control : {spanLabel_, spanChoice_, saveButton_}) {
        if (control != nullptr) {
            ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
        }
    }
    if (previous != nullptr) {
        ::DeleteObject(previous);
    }
    if (chart_ != nullptr) {
        ::InvalidateRect(chart_, nullptr, FALSE);
    }
}

void TrendWindow::Layout()
{
    if (window_ == nullptr || chart_ == nullptr) {
        return;
    }
    RECT client{};
    ::GetClientRect(window_, &client);
    const int margin = Scaled(kMargin);
    const SIZE label = TextSize(window_, font_, Widen(trend_text::kShowLabel));
    const SIZE save = TextSize(window_, font_, Widen(trend_text::kSaveAsCsv));
    const SIZE choice = TextSize(window_, font_, Widen(trend_text::kLastTenMinutes));
    const int rowHeight = label.cy + Scaled(10);
    const int rowTop = client.bottom - margin - rowHeight;
    ::MoveWindow(chart_, 0, 0, client.right, std::max(0, rowTop - margin), TRUE);
    ::MoveWindow(spanLabel_, margin, rowTop + (rowHeight - label.cy) / 2, label.cx, label.cy, TRUE);
    // A drop-down list's height includes its open list.
    ::MoveWindow(spanChoice_, margin + label.cx + Scaled(6), rowTop, choice.cx + Scaled(40), rowHeight + Scaled(120),
                 TRUE);
    const int saveWidth = save.cx + Scaled(24);
    ::MoveWindow(saveButton_, client.right - margin - saveWidth, rowTop, saveWidth, rowHeight, TRUE);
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

RECT TrendWindow::DamagedRect() const
{
    RECT client{};
    ::GetClientRect(chart_, &client);
    if (!layout_ || view_ == nullptr) {
        return client;
    }
    const std::optional<ChartRect> area = view_->DamagedArea(*layout_);
    if (!area) {
        return RECT{};
    }
    if (pointer_) {
        return client;  // the read-out may change too
    }
    // Whole pixels that cover the area.
    const RECT covering{static_cast<LONG>(std::floor(area->left)), static_cast<LONG>(std::floor(area->top)),
                        static_cast<LONG>(std::ceil(area->Right())), static_cast<LONG>(std::ceil(area->Bottom()))};
    RECT damaged{};
    ::IntersectRect(&damaged, &covering, &client);
    return damaged;
}

void TrendWindow::Refresh()
{
    if (chart_ == nullptr) {
        return;
    }
    const RECT damaged = DamagedRect();
    if (!::IsRectEmpty(&damaged)) {
        ::InvalidateRect(chart_, &damaged, FALSE);
    }
}

void TrendWindow::PaintChart()
{
    PAINTSTRUCT paint{};
    const HDC screen = ::BeginPaint(chart_, &paint);
    RECT client{};
    ::GetClientRect(chart_, &client);
    bool pending = false;
    if (view_ != nullptr && client.right > 0 && client.bottom > 0) {
        ++paints_;
        // A part asked for by the system (say, uncovered) while a change
        // waits elsewhere: that change is painted next, or the rest of the
        // chart would stay as it was while the view counts it drawn.
        const RECT damaged = DamagedRect();
        RECT both{};
        ::UnionRect(&both, &damaged, &paint.rcPaint);
        pending = !::EqualRect(&both, &paint.rcPaint);
        // Drawn off screen, then shown at once: no flicker while it follows
        // the readings.
        const HDC buffer = ::CreateCompatibleDC(screen);
        const HBITMAP bitmap = ::CreateCompatibleBitmap(screen, client.right, client.bottom);
        const HGDIOBJ previousBitmap = ::SelectObject(buffer, bitmap);
        const HGDIOBJ previousFont = ::SelectObject(buffer, font_);
        {
            GdiCanvas canvas(buffer);
            // Everything drawn again, inside the part asked for only.
            const RECT& part = paint.rcPaint;
            canvas.DrawOnlyInside(ChartRect{static_cast<double>(part.left), static_cast<double>(part.top),
                                            static_cast<double>(part.right - part.left),
                                            static_cast<double>(part.bottom - part.top)});
            const ChartRect bounds{0.0, 0.0, static_cast<double>(client.right), static_cast<double>(client.bottom)};
            TrendView::Painting painting =
                view_->Paint(canvas, bounds, pointer_, static_cast<double>(dpi_) / kDefaultDpi);
            layout_ = std::move(painting.layout);
            readout_ = std::move(painting.readout);
        }
        ::BitBlt(screen, paint.rcPaint.left, paint.rcPaint.top, paint.rcPaint.right - paint.rcPaint.left,
                 paint.rcPaint.bottom - paint.rcPaint.top, buffer, paint.rcPaint.left, paint.rcPaint.top, SRCCOPY);
        ::SelectObject(buffer, previousFont);
        ::SelectObject(buffer, previousBitmap);
        ::DeleteObject(bitmap);
        ::DeleteDC(buffer);
        if (!pending) {
            view_->MarkDrawn();
        }
    }
    ::EndPaint(chart_, &paint);
    if (pending) {
        Refresh();
    }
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
    std::wstring file(fileNameCapacity_, L'\0');
    const std::wstring suggested = L"vexmoor-trend.csv";
    std::copy_n(suggested.begin(), std::min(suggested.size(), file.size() - 1), file.begin());
    // In the working folder, where the log is.
    std::wstring folder(kFileNameCapacity, L'\0');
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
    struct CommonDialogs {
        decltype(&::GetSaveFileNameW) getSaveFileName = nullptr;
        decltype(&::CommDlgExtendedError) extendedError = nullptr;
    };
    static const CommonDialogs dialogs = [] {
        CommonDialogs found;
        if (const HMODULE library = ::LoadLibraryW(L"comdlg32.dll")) {
            Look(library, "GetSaveFileNameW", found.getSaveFileName);
            Look(library, "CommDlgExtendedError", found.extendedError);
        }
        return found;
    }();
    if (dialogs.getSaveFileName == nullptr) {
        return;
    }
    if (!dialogs.getSaveFileName(&ask)) {
        // Cancel, or the dialog failed: a failure must not pass for Cancel,
        // or the user believes the readings saved.
        const DWORD error = dialogs.extendedError != nullptr ? dialogs.extendedError() : 0;
        if (error != 0) {
            const std::string reason = error == FNERR_BUFFERTOOSMALL
                                           ? "The file name is longer than the program can take."
                                           : "The save dialog failed (error " + std::to_string(error) + ").";
            const std::string text = "The readings were not saved.\n\n" + reason +
                                     "\n\nThey are still kept: choose another file and save again.";
            ::MessageBoxW(window_, Widen(text).c_str(), Widen(platform::win32::ApplicationTitle()).c_str(),
                          MB_OK | MB_ICONEXCLAMATION);
        }
        return;
    }
    file.resize(file.find(L'\0'));
    SaveCsvTo(std::filesystem::path(file));
}

} // namespace vexmoor::trend::win32
