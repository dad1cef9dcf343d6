// The trend window on the Windows API under wine: its GDI canvas drawn into
// a bitmap and read back pixel by pixel, and the window itself opened from
// the main dialog's window menu, following the readings live, the values
// under the pointer, the span and "Save as CSV..." through the system's
// save-file dialog.

#include "Win32TestSupport.h"

#include "app/AboutBox.h"
#include "platform/Clock.h"
#include "platform/LibraryLoader.h"
#include "platform/win32/WideText.h"
#include "platform/win32/Win32Framework.h"
#include "res/resource.h"
#include "sim/InProcessTable.h"
#include "sim/SimInstrument.h"
#include "sim/SimWallClock.h"
#include "support/TestEnv.h"
#include "trend/CsvExport.h"
#include "trend/TrendStore.h"
#include "trend/win32/GdiCanvas.h"
#include "trend/win32/TrendWindow.h"
#include "measure/PollRules.h"
#include "ui/VexmoorDlg.h"

#include <gtest/gtest.h>

#include <cderr.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace vexmoor;
using platform::win32::Narrow;
using platform::win32::Widen;
using trend::win32::GdiCanvas;
using wintest::kEndedByTest;
using wintest::RunModal;
using wintest::Win32DialogHost;

namespace {

// ---------------------------------------------------------------------------
// The canvas, on a white 32-bit bitmap.

constexpr ChartColor kRed{200, 30, 40};
constexpr ChartColor kBlue{20, 60, 210};
constexpr ChartColor kBlack{0, 0, 0};
constexpr COLORREF kWhite = RGB(255, 255, 255);

class Bitmap {
public:
    Bitmap(int width, int height) : width_(width), height_(height)
    {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;  // top-down
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        context_ = ::CreateCompatibleDC(nullptr);
        bitmap_ = ::CreateDIBSection(context_, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
        previous_ = ::SelectObject(context_, bitmap_);
        std::fill(bits_, bits_ + width * height, 0x00FFFFFFu);
    }
    ~Bitmap()
    {
        ::SelectObject(context_, previous_);
        ::DeleteObject(bitmap_);
        ::DeleteDC(context_);
    }
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    HDC Context() const { return context_; }
    std::vector<std::uint32_t> Pixels()
    {
        ::GdiFlush();
        std::vector<std::uint32_t> pixels(bits_, bits_ + width_ * height_);
        for (std::uint32_t& pixel : pixels) {
            pixel &= 0x00FFFFFFu;
        }
        return pixels;
    }
    COLORREF At(int x, int y)
    {
        ::GdiFlush();
        const std::uint32_t pixel = bits_[y * width_ + x];
        return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
    }
    // Pixels that are not white inside and outside a box.
    std::pair<int, int> InkInsideAndOutside(const RECT& box)
    {
        int inside = 0;
        int outside = 0;
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                if (At(x, y) != kWhite) {
                    const bool in = x >= box.left && x < box.right && y >= box.top && y < box.bottom;
                    (in ? inside : outside) += 1;
                }
            }
        }
        return {inside, outside};
    }

private:
    int width_;
    int height_;
    HDC context_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    std::uint32_t* bits_ = nullptr;
};

COLORREF Ref(ChartColor color)
{
    return RGB(color.red, color.green, color.blue);
}

struct PixelCase {
    const char* name;
    std::function<void(ChartCanvas&)> draw;
    std::vector<std::pair<POINT, COLORREF>> expected;
    friend void PrintTo(const PixelCase& row, std::ostream* out) { *out << row.name; }
};

class GdiCanvasPixels : public testing::TestWithParam<PixelCase> {};

TEST_P(GdiCanvasPixels, DrawsWhereTheChartSays)
{
    Bitmap bitmap(120, 80);
    {
        GdiCanvas canvas(bitmap.Context());
        GetParam().draw(canvas);
    }
    for (const auto& [point, colour] : GetParam().expected) {
        EXPECT_EQ(bitmap.At(point.x, point.y), colour) << "at " << point.x << "," << point.y;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, GdiCanvasPixels,
    testing::Values(
        PixelCase{"filled_rectangle_covers_its_pixels_and_no_more",
                  [](ChartCanvas& c) { c.FillRect({10, 10, 20, 10}, kRed); },
                  {{{10, 10}, Ref(kRed)}, {{29, 19}, Ref(kRed)}, {{30, 10}, kWhite}, {{9, 10}, kWhite},
                   {{10, 20}, kWhite}, {{10, 9}, kWhite}}},
        PixelCase{"fractional_edges_round_to_the_nearest_pixel",
                  [](ChartCanvas& c) { c.FillRect({10.4, 10.6, 9.4, 9.0}, kBlue); },
                  {{{10, 11}, Ref(kBlue)}, {{19, 19}, Ref(kBlue)}, {{20, 15}, kWhite}, {{15, 10}, kWhite}}},
        PixelCase{"a_line_includes_both_ends",
                  [](ChartCanvas& c) { c.DrawLine({5, 40}, {60, 40}, ChartPen{kBlack, 1.0, false}); },
                  {{{5, 40}, Ref(kBlack)}, {{60, 40}, Ref(kBlack)}, {{30, 40}, Ref(kBlack)}, {{61, 40}, kWhite},
                   {{4, 40}, kWhite}, {{30, 39}, kWhite}, {{30, 41}, kWhite}}},
        PixelCase{"a_wide_pen_covers_its_width_across_the_line",
                  [](ChartCanvas& c) { c.DrawLine({10, 40}, {100, 40}, ChartPen{kBlue, 3.0, false}); },
                  {{{50, 39}, Ref(kBlue)}, {{50, 40}, Ref(kBlue)}, {{50, 41}, Ref(kBlue)}, {{50, 38}, kWhite},
                   {{50, 42}, kWhite}}},
        PixelCase{"a_polyline_joins_its_points_in_order",
                  [](ChartCanvas& c) {
                      const ChartPoint points[] = {{10, 10}, {10, 50}, {50, 50}};
                      c.DrawPolyline(points, ChartPen{kRed, 1.0, false});
                  },
                  {{{10, 10}, Ref(kRed)}, {{10, 30}, Ref(kRed)}, {{30, 50}, Ref(kRed)}, {{50, 50}, Ref(kRed)},
                   {{30, 30}, kWhite}, {{30, 10}, kWhite}}},
        PixelCase{"a_single_point_is_no_polyline",
                  [](ChartCanvas& c) {
                      const ChartPoint points[] = {{10, 10}};
                      c.DrawPolyline(points, ChartPen{kRed, 1.0, false});
                  },
                  {{{10, 10}, kWhite}}},
        PixelCase{"only_inside_cuts_everything_the_charts_clip_included",
                  [](ChartCanvas& c) {
                      auto& canvas = dynamic_cast<GdiCanvas&>(c);
                      canvas.DrawOnlyInside({0, 0, 60, 80});
                      canvas.FillRect({0, 0, 120, 20}, kBlue);
                      canvas.SetClip({40, 0, 80, 80});
                      canvas.FillRect({0, 30, 120, 20}, kRed);
                      canvas.ClearClip();
                      canvas.FillRect({0, 60, 120, 20}, kBlack);
                  },
                  {{{59, 5}, Ref(kBlue)}, {{60, 5}, kWhite}, {{39, 40}, kWhite}, {{45, 40}, Ref(kRed)},
                   {{60, 40}, kWhite}, {{5, 70}, Ref(kBlack)}, {{59, 70}, Ref(kBlack)}, {{60, 70}, kWhite}}},
        PixelCase{"drawing_is_cut_to_the_clip_until_it_is_cleared",
                  [](ChartCanvas& c) {
                      c.SetClip({0, 0, 50, 80});
                      c.FillRect({0, 0, 120, 40}, kBlue);
                      c.DrawLine({0, 60}, {119, 60}, ChartPen{kBlack, 1.0, false});
                      c.ClearClip();
                      c.FillRect({60, 70, 10, 10}, kRed);
                  },
                  {{{49, 5}, Ref(kBlue)}, {{50, 5}, kWhite}, {{100, 30}, kWhite}, {{49, 60}, Ref(kBlack)},
                   {{50, 60}, kWhite}, {{119, 60}, kWhite}, {{65, 75}, Ref(kRed)}}}),
    [](const testing::TestParamInfo<PixelCase>& info) { return std::string(info.param.name); });

TEST(GdiCanvas, DottedLinesLeaveGaps)
{
    Bitmap bitmap(120, 80);
    {
        GdiCanvas canvas(bitmap.Context());
        canvas.DrawLine({0, 50}, {99, 50}, ChartPen{kBlack, 1.0, true});
    }
    int inked = 0;
    for (int x = 0; x < 99; ++x) {
        inked += bitmap.At(x, 50) == Ref(kBlack) ? 1 : 0;
    }
    EXPECT_GT(inked, 20);
    EXPECT_LT(inked, 80);
}

TEST(GdiCanvas, TextIsDrawnInsideTheBoxItMeasures)
{
    Bitmap bitmap(200, 60);
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    ASSERT_TRUE(::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0));
    const HFONT font = ::CreateFontIndirectW(&metrics.lfMessageFont);
    const HGDIOBJ previous = ::SelectObject(bitmap.Context(), font);
    ChartTextSize one{};
    ChartTextSize two{};
    ChartTextSize size{};
    const std::string text = "21.5 \xC2\xB0" "C";  // "21.5 °C"
    {
        GdiCanvas canvas(bitmap.Context());
        one = canvas.MeasureText("W");
        two = canvas.MeasureText("WW");
        size = canvas.MeasureText(text);
        canvas.DrawText({20, 10}, text, kRed);
    }
    TEXTMETRICW textMetrics{};
    ::GetTextMetricsW(bitmap.Context(), &textMetrics);
    EXPECT_GT(one.width, 0.0);
    EXPECT_DOUBLE_EQ(two.width, 2 * one.width);
    EXPECT_DOUBLE_EQ(size.height, textMetrics.tmHeight);
    const RECT box{20, 10, 20 + static_cast<LONG>(size.width), 10 + static_cast<LONG>(size.height)};
    const auto [inside, outside] = bitmap.InkInsideAndOutside(box);
    EXPECT_GT(inside, 10);
    EXPECT_EQ(outside, 0);
    // The canvas gave the context back as it found it.
    EXPECT_EQ(::GetBkMode(bitmap.Context()), OPAQUE);
    ::SelectObject(bitmap.Context(), previous);
    ::DeleteObject(font);
}

// ---------------------------------------------------------------------------
// The window, from the main dialog's window menu.

struct TrendRig {
    TrendRig()
    {
        framework.AddWindowMenuCommand(res::IDD_VEXMOOR_DIALOG, "&Trend...",
                                       [this](HWND window) { trendWindow.Show(window); });
        instrument.GetScript().replyDelayMs = 0;
    }

    test::ScopedWorkDir workDir;
    sim::ManualClock simClock;
    sim::Instrument instrument{simClock};
    platform::TableLibraryLoader loader{sim::InProcessTable(instrument)};
    sim::SimWallClock clock{simClock, 1796907000000};
    TrendStore store{clock};
    trend::win32::TrendWindow trendWindow{store};
    platform::win32::Win32Framework framework;
    CVexmoorDlg dialog{DialogServices{framework, loader, clock, &store, ShowAboutBox}};
};

struct MenuItem {
    UINT id;
    std::string text;
};

std::vector<MenuItem> MenuItems(HWND window)
{
    std::vector<MenuItem> items;
    const HMENU menu = ::GetSystemMenu(window, FALSE);
    for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
        wchar_t text[128] = {};
        ::GetMenuStringW(menu, static_cast<UINT>(i), text, 128, MF_BYPOSITION);
        const bool separator = (::GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_SEPARATOR) != 0;
        items.push_back({separator ? 0u : ::GetMenuItemID(menu, i), Narrow(text)});
    }
    return items;
}

std::vector<HWND> TrendWindowsOf(HWND owner)
{
    std::vector<HWND> found;
    HWND window = nullptr;
    while ((window = ::FindWindowExW(nullptr, window, L"VexmoorTrendWindow", nullptr)) != nullptr) {
        if (::IsWindowVisible(window) && ::GetWindow(window, GW_OWNER) == owner) {
            found.push_back(window);
        }
    }
    return found;
}

std::vector<std::string> ComboItems(HWND combo)
{
    std::vector<std::string> items;
    const auto count = static_cast<int>(::SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        std::wstring text(static_cast<std::size_t>(::SendMessageW(combo, CB_GETLBTEXTLEN, i, 0)) + 1, L'\0');
        ::SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()));
        text.resize(text.find(L'\0'));
        items.push_back(Narrow(text));
    }
    return items;
}

// The trend command's identifier, as the menu shows it.
UINT TrendCommand(HWND window)
{
    for (const MenuItem& item : MenuItems(window)) {
        if (item.text == "&Trend...") {
            return item.id;
        }
    }
    return 0;
}

// The two windows side by side on the screen, neither covering the other,
// so that both paint and clicks land where they are aimed: the trend window
// at the top left, the main dialog at the bottom left.
void Separate(HWND mainWindow, HWND trendWindow)
{
    RECT main{};
    ::GetWindowRect(mainWindow, &main);
    const int screenHeight = ::GetSystemMetrics(SM_CYSCREEN);
    ::SetWindowPos(trendWindow, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ::SetWindowPos(mainWindow, nullptr, 0, screenHeight - (main.bottom - main.top), 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    wintest::Wait(50);
}

POINT ScreenPoint(HWND window, ChartPoint point)
{
    POINT at{static_cast<LONG>(point.x), static_cast<LONG>(point.y)};
    ::ClientToScreen(window, &at);
    return at;
}

TEST(Win32TrendWindow, OpensFromTheWindowMenuAndFollowsTheReadingsLive)
{
    TrendRig rig;
    std::vector<MenuItem> items;
    std::string caption;
    HWND owner = nullptr;
    HWND mainWindow = nullptr;
    std::size_t windowsAfterSecondChoice = 0;
    std::vector<std::string> spans;
    LRESULT selected = -1;
    std::string saveText;
    HWND saveButton = nullptr;
    std::uint64_t paintsBefore = 0;
    std::uint64_t paintsAfter = 0;
    bool readout = false;
    bool wholeSession = false;
    HWND focusAfterTab = nullptr;
    RunModal(rig.dialog, [&](Win32DialogHost& host) {
        mainWindow = host.Window();
        items = MenuItems(mainWindow);
        const UINT command = TrendCommand(mainWindow);
        ASSERT_NE(command, 0u);
        ::SendMessageW(mainWindow, WM_SYSCOMMAND, command, 0);
        const HWND window = rig.trendWindow.Window();
        ASSERT_NE(window, nullptr);
        Separate(mainWindow, window);
        caption = Narrow(wintest::WindowText(window));
        owner = ::GetWindow(window, GW_OWNER);
        spans = ComboItems(rig.trendWindow.SpanChoice());
        selected = ::SendMessageW(rig.trendWindow.SpanChoice(), CB_GETCURSEL, 0, 0);
        saveButton = rig.trendWindow.SaveButton();
        saveText = Narrow(wintest::WindowText(saveButton));
        // Chosen again: the open window comes to the front, no second one.
        ::SendMessageW(mainWindow, WM_SYSCOMMAND, command, 0);
        windowsAfterSecondChoice = TrendWindowsOf(mainWindow).size();

        // Live: readings taken while it is open are drawn.
        wintest::WaitFor([&] { return rig.trendWindow.Paints() > 0; });
        paintsBefore = rig.trendWindow.Paints();
        wintest::Click(::GetDlgItem(mainWindow, res::IDC_START));
        wintest::WaitFor([&] { return rig.store.Readings().size() >= 2 && rig.trendWindow.Paints() > paintsBefore + 1; },
                         wintest::kWaitMs);
        paintsAfter = rig.trendWindow.Paints();

        // The values under the pointer, over the plot.
        ASSERT_TRUE(rig.trendWindow.LastLayout().has_value());
        const ChartRect plot = rig.trendWindow.LastLayout()->plot;
        ::SetForegroundWindow(window);
        ::SetCursorPos(ScreenPoint(rig.trendWindow.ChartArea(), {plot.Right() - 2, plot.top + plot.height / 2}).x,
                       ScreenPoint(rig.trendWindow.ChartArea(), {plot.Right() - 2, plot.top + plot.height / 2}).y);
        readout = wintest::WaitFor([&] { return rig.trendWindow.LastReadout().has_value(); });

        // "Show": the keyboard picks the whole session.
        ::SetFocus(rig.trendWindow.SpanChoice());
        wintest::PressKey(VK_DOWN);
        wholeSession = wintest::WaitFor([&] { return rig.trendWindow.View()->Span() == TrendSpan::WholeSession; });
        // Tab moves on to "Save as CSV...", handled by the main dialog's own
        // loop (not this test's), which knows nothing of the trend window.
        wintest::QueueKey(VK_TAB);
        wintest::When(
            [&]() -> HWND { return ::GetFocus() == saveButton ? saveButton : nullptr; },
            [&](HWND) {
                focusAfterTab = ::GetFocus();
                host.EndDialog(kEndedByTest);
            },
            [&] { host.EndDialog(kEndedByTest); });
    }, true);
    // After Close, before the dialog's separator and About item.
    ASSERT_GE(items.size(), 4u);
    std::size_t close = items.size();
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].id == SC_CLOSE) {
            close = i;
        }
    }
    ASSERT_LT(close + 1, items.size());
    EXPECT_EQ(items[close + 1].text, "&Trend...");
    EXPECT_EQ(items[items.size() - 2].id, 0u);
    EXPECT_EQ(items.back().text, "&About Vexmoor...");

    EXPECT_EQ(caption, "Vexmoor Trend");
    EXPECT_EQ(owner, mainWindow);
    EXPECT_EQ(spans, (std::vector<std::string>{"Last 10 minutes", "Whole session"}));
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(saveText, "Save as &CSV...");
    EXPECT_EQ(windowsAfterSecondChoice, 1u);
    EXPECT_GT(paintsAfter, paintsBefore);
    EXPECT_TRUE(readout);
    EXPECT_TRUE(wholeSession);
    EXPECT_NE(focusAfterTab, nullptr);
    EXPECT_EQ(focusAfterTab, saveButton);
    // The main dialog's end took the window with it.
    EXPECT_EQ(rig.trendWindow.Window(), nullptr);
}

// A dialog of this thread that is not one of ours: the system's save-file
// dialog, by its caption.
HWND SaveDialog()
{
    return wintest::FindDialog(L"Save as CSV");
}

// The save-file dialog's file name field: its first edit control, however
// deep.
HWND FileNameField(HWND dialog)
{
    HWND found = nullptr;
    ::EnumChildWindows(
        dialog,
        [](HWND child, LPARAM param) -> BOOL {
            if (_wcsicmp(wintest::ClassName(child).c_str(), L"Edit") == 0 && ::IsWindowVisible(child)) {
                *reinterpret_cast<HWND*>(param) = child;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// Once the save-file dialog is up: `path` typed as the file name and Save
// pressed (`seen` says the dialog came); a dialog that stays is cancelled.
void TypeIntoSaveDialog(bool& seen, const std::filesystem::path& path)
{
    wintest::When(
        SaveDialog,
        [&seen, path](HWND dialog) {
            seen = true;
            const HWND field = FileNameField(dialog);
            ASSERT_NE(field, nullptr);
            ::SetWindowTextW(field, path.wstring().c_str());
            ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            // Replacing a file asks first; that box is the system's.
            wintest::WaitFor([] { return SaveDialog() == nullptr; }, 1000);
        },
        [] {
            if (const HWND dialog = SaveDialog()) {
                ::SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
            }
        });
}

TEST(Win32TrendWindow, SavesTheCsvThroughTheSystemsSaveDialog)
{
    TrendRig rig;
    // A file of that name is replaced whole.
    const std::filesystem::path target = rig.workDir.Path() / "readings.csv";
    {
        std::ofstream older(target, std::ios::binary);
        for (int i = 0; i < 20; ++i) {
            older << "an older file, longer than what replaces it\r\n";
        }
    }
    bool dialogSeen = false;
    std::string expected;
    bool savedToMissingFolder = true;
    wintest::BoxRecorder recorder;
    RunModal(rig.dialog, [&](Win32DialogHost& host) {
        wintest::Click(::GetDlgItem(host.Window(), res::IDC_START));
        ASSERT_TRUE(wintest::WaitFor([&] { return rig.store.Readings().size() >= 2; }));
        ::SendMessageW(host.Window(), WM_SYSCOMMAND, TrendCommand(host.Window()), 0);
        ASSERT_NE(rig.trendWindow.Window(), nullptr);
        Separate(host.Window(), rig.trendWindow.Window());
        // The readings stop here, so the file holds exactly what the store does.
        wintest::Click(::GetDlgItem(host.Window(), res::IDC_STOP));
        expected = CsvText(rig.store);

        TypeIntoSaveDialog(dialogSeen, target);
        // The overwrite question: "Yes".
        const UINT_PTR yes = ::SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR, DWORD) {
            ::EnumThreadWindows(
                ::GetCurrentThreadId(),
                [](HWND window, LPARAM) -> BOOL {
                    if (::IsWindowVisible(window) && wintest::ClassName(window) == L"#32770" &&
                        ::GetDlgItem(window, IDYES) != nullptr) {
                        ::SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED), 0);
                    }
                    return TRUE;
                },
                0);
        });
        wintest::Click(rig.trendWindow.SaveButton());
        wintest::WaitFor([&] { return dialogSeen && SaveDialog() == nullptr; });
        ::KillTimer(nullptr, yes);

        // A folder that is not there: a box, and false.
        savedToMissingFolder = rig.trendWindow.SaveCsvTo(rig.workDir.Path() / "no such folder" / "x.csv");
    });
    EXPECT_TRUE(dialogSeen);
    ASSERT_GE(rig.store.Readings().size(), 2u);
    EXPECT_EQ(test::ReadFileBytes(target), expected);
    EXPECT_FALSE(savedToMissingFolder);
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(Narrow(recorder.boxes.front().text).rfind("The readings could not be saved to ", 0), 0u)
        << Narrow(recorder.boxes.front().text);
    EXPECT_NE(recorder.boxes.front().icon, nullptr);
}

// ---------------------------------------------------------------------------
// Keys, repaints and the save dialog's failures.

// The main dialog's loop, a message box's, a menu's and the rest offer their
// messages to the thread's filters with their own code: only a dialog's or a
// message box's key may go to the trend window's controls.
struct FilterCase {
    const char* name;
    int code;
    WORD key;
    bool handled;
    friend void PrintTo(const FilterCase& row, std::ostream* out) { *out << row.name; }
};

TEST(Win32TrendWindow, KeyboardFilterLeavesKeysToAnOpenMenu)
{
    const FilterCase cases[] = {
        {"dialog_down_picks_the_next_span", MSGF_DIALOGBOX, VK_DOWN, true},
        {"message_box_down_picks_the_next_span", MSGF_MESSAGEBOX, VK_DOWN, true},
        {"menu_down", MSGF_MENU, VK_DOWN, false},
        {"menu_enter", MSGF_MENU, VK_RETURN, false},
        {"menu_escape", MSGF_MENU, VK_ESCAPE, false},
        {"menu_tab", MSGF_MENU, VK_TAB, false},
        {"scroll_bar_down", MSGF_SCROLLBAR, VK_DOWN, false},
        {"window_switching_tab", MSGF_NEXTWINDOW, VK_TAB, false},
    };
    TrendRig rig;
    struct Seen {
        BOOL handled = FALSE;
        TrendSpan span = TrendSpan::LastTenMinutes;
        HWND focus = nullptr;
    };
    std::vector<Seen> seen;
    HWND spanChoice = nullptr;
    RunModal(rig.dialog, [&](Win32DialogHost& host) {
        ::SendMessageW(host.Window(), WM_SYSCOMMAND, TrendCommand(host.Window()), 0);
        ASSERT_NE(rig.trendWindow.Window(), nullptr);
        spanChoice = rig.trendWindow.SpanChoice();
        for (const FilterCase& row : cases) {
            rig.trendWindow.SetSpan(TrendSpan::LastTenMinutes);
            ::SetForegroundWindow(rig.trendWindow.Window());
            ::SetFocus(spanChoice);
            MSG key{spanChoice, WM_KEYDOWN, row.key, 1, static_cast<DWORD>(::GetMessageTime()), {}};
            Seen result;
            result.handled = ::CallMsgFilterW(&key, row.code);
            wintest::Wait(20);
            result.span = rig.trendWindow.View()->Span();
            result.focus = ::GetFocus();
            seen.push_back(result);
        }
    });
    ASSERT_EQ(seen.size(), std::size(cases));
    for (std::size_t i = 0; i < seen.size(); ++i) {
        const FilterCase& row = cases[i];
        EXPECT_EQ(seen[i].handled != FALSE, row.handled) << row.name;
        if (row.handled) {
            EXPECT_EQ(seen[i].span, TrendSpan::WholeSession) << row.name;
        } else {
            // Nothing reached the trend window's controls.
            EXPECT_EQ(seen[i].span, TrendSpan::LastTenMinutes) << row.name;
            EXPECT_EQ(seen[i].focus, spanChoice) << row.name;
        }
    }
}

// The pointer away from both windows, so that no read-out is drawn.
void PointerAway()
{
    ::SetCursorPos(::GetSystemMetrics(SM_CXSCREEN) - 1, ::GetSystemMetrics(SM_CYSCREEN) - 1);
}

SIZE ClientSize(HWND window)
{
    RECT client{};
    ::GetClientRect(window, &client);
    return SIZE{client.right, client.bottom};
}

// What the chart shows on the screen, read back from its window.
std::vector<std::uint32_t> Shown(HWND chart)
{
    const SIZE size = ClientSize(chart);
    Bitmap bitmap(size.cx, size.cy);
    const HDC screen = ::GetDC(chart);
    ::BitBlt(bitmap.Context(), 0, 0, size.cx, size.cy, screen, 0, 0, SRCCOPY);
    ::ReleaseDC(chart, screen);
    return bitmap.Pixels();
}

// The chart drawn whole and afresh at the window's size, font and DPI.
std::vector<std::uint32_t> DrawnAfresh(const trend::win32::TrendWindow& window)
{
    const SIZE size = ClientSize(window.ChartArea());
    Bitmap bitmap(size.cx, size.cy);
    const HGDIOBJ previous = ::SelectObject(bitmap.Context(), window.Font());
    {
        GdiCanvas canvas(bitmap.Context());
        window.View()->Paint(canvas, ChartRect{0.0, 0.0, double(size.cx), double(size.cy)}, std::nullopt,
                             window.Dpi() / 96.0);
    }
    ::SelectObject(bitmap.Context(), previous);
    return bitmap.Pixels();
}

// How many pixels of two pictures differ.
std::size_t Differing(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b)
{
    if (a.size() != b.size()) {
        return std::max(a.size(), b.size());
    }
    std::size_t count = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        count += a[i] != b[i] ? 1 : 0;
    }
    return count;
}

TEST(Win32TrendWindow, RepaintsOnlyWhatChangedAndAllAfterAResize)
{
    TrendRig rig;
    std::vector<LONG> damagedWidths;
    LONG chartWidth = 0;
    std::size_t afterTicks = 1;
    std::size_t afterWholeSession = 1;
    std::vector<std::size_t> afterResizes;
    std::uint64_t paintsWhenIdle = 0;
    std::uint64_t paintsLater = 0;
    RunModal(rig.dialog, [&](Win32DialogHost& host) {
        ::SendMessageW(host.Window(), WM_SYSCOMMAND, TrendCommand(host.Window()), 0);
        const HWND window = rig.trendWindow.Window();
        ASSERT_NE(window, nullptr);
        Separate(host.Window(), window);
        PointerAway();
        const HWND chart = rig.trendWindow.ChartArea();
        rig.dialog.OnCommand(res::IDC_START);
        rig.dialog.KillTimer(kPollTimerId);  // ticks by hand
        const auto tick = [&] {
            rig.simClock.Advance(1000);
            rig.dialog.OnTimer(kPollTimerId);
        };
        // A minute of readings: the temperature axis settles.
        for (int i = 0; i < 60; ++i) {
            tick();
        }
        wintest::Wait(100);
        chartWidth = ClientSize(chart).cx;
        for (int i = 0; i < 10; ++i) {
            tick();
            RECT damaged{};
            if (::GetUpdateRect(chart, &damaged, FALSE)) {
                damagedWidths.push_back(damaged.right - damaged.left);
            }
            ::UpdateWindow(chart);
        }
        wintest::Wait(50);
        afterTicks = Differing(Shown(chart), DrawnAfresh(rig.trendWindow));

        rig.trendWindow.SetSpan(TrendSpan::WholeSession);
        for (int i = 0; i < 15; ++i) {
            tick();
            ::UpdateWindow(chart);
        }
        wintest::Wait(50);
        afterWholeSession = Differing(Shown(chart), DrawnAfresh(rig.trendWindow));

        // No more readings; the window made smaller, then larger: each time
        // all of it is drawn for the new size.
        rig.dialog.OnCommand(res::IDC_STOP);
        RECT outer{};
        ::GetWindowRect(window, &outer);
        const SIZE sizes[] = {{outer.right - outer.left - 120, outer.bottom - outer.top - 60},
                              {outer.right - outer.left + 60, outer.bottom - outer.top + 40}};
        for (const SIZE size : sizes) {
            ::SetWindowPos(window, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
            ::UpdateWindow(chart);
            wintest::Wait(50);
            afterResizes.push_back(Differing(Shown(chart), DrawnAfresh(rig.trendWindow)));
        }
        // Nothing new: nothing painted.
        paintsWhenIdle = rig.trendWindow.Paints();
        wintest::Wait(200);
        paintsLater = rig.trendWindow.Paints();
    });
    // The axis moves once in ten ticks (all of it is drawn then); otherwise
    // only a strip at the right end of the lines is.
    ASSERT_EQ(damagedWidths.size(), 10u);
    const auto narrow = std::count_if(damagedWidths.begin(), damagedWidths.end(),
                                      [&](LONG width) { return width < chartWidth / 8; });
    EXPECT_GE(narrow, 8);
    EXPECT_EQ(afterTicks, 0u);
    EXPECT_EQ(afterWholeSession, 0u);
    EXPECT_EQ(afterResizes, (std::vector<std::size_t>{0, 0}));
    EXPECT_EQ(paintsLater, paintsWhenIdle);
}

TEST(Win32TrendWindow, AFileNameLongerThanTheDialogTakesIsReportedNotTakenForCancel)
{
    // Room for a short name only (wine's own dialog keeps names to MAX_PATH,
    // so the program's room is not what a test can exceed there).
    constexpr std::size_t kCapacity = 40;
    TrendRig rig;
    trend::win32::TrendWindow trendWindow(rig.store, kCapacity);
    rig.framework.AddWindowMenuCommand(res::IDD_VEXMOOR_DIALOG, "Short &names...",
                                       [&](HWND window) { trendWindow.Show(window); });
    bool dialogSeen = false;
    wintest::BoxRecorder recorder;
    const std::wstring name(kCapacity, L'x');
    RunModal(rig.dialog, [&](Win32DialogHost& host) {
        UINT command = 0;
        for (const MenuItem& item : MenuItems(host.Window())) {
            command = item.text == "Short &names..." ? item.id : command;
        }
        ::SendMessageW(host.Window(), WM_SYSCOMMAND, command, 0);
        ASSERT_NE(trendWindow.Window(), nullptr);
        TypeIntoSaveDialog(dialogSeen, rig.workDir.Path() / name);
        wintest::Click(trendWindow.SaveButton());
        wintest::WaitFor([&] { return dialogSeen && SaveDialog() == nullptr && !recorder.boxes.empty(); });
    });
    EXPECT_TRUE(dialogSeen);
    ASSERT_EQ(recorder.boxes.size(), 1u);
    const std::string text = Narrow(recorder.boxes.front().text);
    EXPECT_EQ(text.rfind("The readings were not saved.", 0), 0u) << text;
    EXPECT_NE(text.find("longer"), std::string::npos) << text;
    EXPECT_NE(recorder.boxes.front().icon, nullptr);
}

// ---------------------------------------------------------------------------
// The screen's scale. Run at the prefix's DPI (96, and 144 through
// at_dpi.sh, which sets VEXMOOR_TEST_EXPECTED_DPI), then moved by
// WM_DPICHANGED to the other of the two.

constexpr double kOneInch = 96.0;

// The message font the window uses, at `dpi`.
HFONT MessageFontAt(UINT dpi)
{
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    ::SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0, dpi);
    return ::CreateFontIndirectW(&metrics.lfMessageFont);
}

SIZE TextExtent(HFONT font, const std::string& text)
{
    const std::wstring wide = Widen(text);
    const HDC context = ::CreateCompatibleDC(nullptr);
    const HGDIOBJ previous = ::SelectObject(context, font);
    SIZE size{};
    ::GetTextExtentPoint32W(context, wide.c_str(), static_cast<int>(wide.size()), &size);
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(context, &metrics);
    size.cy = metrics.tmHeight;
    ::SelectObject(context, previous);
    ::DeleteDC(context);
    return size;
}

// How far a text's width at one size may stray from the 96-DPI width
// scaled: each character's advance is rounded to whole pixels at each size.
double WidthTolerance(const std::string& text)
{
    return 1.0 + 0.5 * static_cast<double>(Widen(text).size());
}

// Pixels of `colour` in a run of the picture from `from`, `count` steps of
// (dx, dy).
int CountAlong(const std::vector<std::uint32_t>& picture, int width, POINT from, int dx, int dy, int count,
               ChartColor colour)
{
    const std::uint32_t wanted = (std::uint32_t{colour.red} << 16) | (std::uint32_t{colour.green} << 8) | colour.blue;
    const int height = static_cast<int>(picture.size()) / width;
    int found = 0;
    for (int i = 0; i < count; ++i) {
        const int x = from.x + i * dx;
        const int y = from.y + i * dy;
        if (x >= 0 && y >= 0 && x < width && y < height) {
            found += picture[static_cast<std::size_t>(y * width + x)] == wanted ? 1 : 0;
        }
    }
    return found;
}

// Everything of the open trend window at `dpi`: margins, controls, fonts,
// the chart's lengths, texts and pens, 1.5 times (at 144) the 96-DPI ones
// within a pixel or two, and nothing cut off.
void ExpectAtDpi(const trend::win32::TrendWindow& trend, UINT dpi)
{
    const double scale = dpi / kOneInch;
    SCOPED_TRACE("at " + std::to_string(dpi) + " dpi");
    EXPECT_EQ(trend.Dpi(), dpi);
    const HWND window = trend.Window();
    RECT client{};
    ::GetClientRect(window, &client);

    // The controls' row and the margins around it.
    const int margin = static_cast<int>(std::lround(8 * scale));
    const RECT chart = wintest::RectInParent(trend.ChartArea());
    const RECT save = wintest::RectInParent(trend.SaveButton());
    const RECT choice = wintest::RectInParent(trend.SpanChoice());
    EXPECT_NEAR(save.right, client.right - margin, 1);
    EXPECT_NEAR(save.bottom, client.bottom - margin, 1);
    EXPECT_NEAR(chart.bottom, save.top - margin, 1);
    EXPECT_EQ(chart.right, client.right);
    for (const HWND control : {trend.SpanChoice(), trend.SaveButton()}) {
        const RECT rect = wintest::RectInParent(control);
        EXPECT_GE(rect.left, margin - 1);
        EXPECT_LE(rect.right, client.right);
        EXPECT_GE(rect.top, chart.bottom);
        EXPECT_EQ(reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)), trend.Font());
    }
    EXPECT_LE(choice.right, save.left);

    // The font: 1.5 times the 96-DPI one, and the controls' texts fit.
    const HFONT base = MessageFontAt(96);
    const SIZE text = TextExtent(trend.Font(), "Save as CSV...");
    const SIZE baseText = TextExtent(base, "Save as CSV...");
    EXPECT_NEAR(text.cy, baseText.cy * scale, 2);
    EXPECT_NEAR(text.cx, baseText.cx * scale, WidthTolerance("Save as CSV..."));
    EXPECT_GE(save.right - save.left, text.cx);
    EXPECT_GE(save.bottom - save.top, text.cy);
    EXPECT_GE(choice.right - choice.left, TextExtent(trend.Font(), std::string(trend_text::kLastTenMinutes)).cx);

    // The chart, as last painted: its lengths at the scale, its texts in the
    // window's font, every label inside the chart.
    ASSERT_TRUE(trend.LastLayout().has_value());
    const ChartLayout& layout = *trend.LastLayout();
    EXPECT_DOUBLE_EQ(layout.scale, scale);
    EXPECT_NEAR(layout.valueTitle.topLeft.x, 8 * scale, 1);
    EXPECT_NEAR(layout.valueTitle.topLeft.y, 8 * scale, 1);
    std::vector<ChartLabel> labels = layout.timeLabels;
    labels.insert(labels.end(), layout.valueLabels.begin(), layout.valueLabels.end());
    labels.insert(labels.end(), layout.legendLabels.begin(), layout.legendLabels.end());
    labels.push_back(layout.valueTitle);
    labels.push_back(layout.timeTitle);
    double lowest = 0.0;
    for (const ChartLabel& label : labels) {
        const SIZE size = TextExtent(trend.Font(), label.text);
        const SIZE baseSize = TextExtent(base, label.text);
        EXPECT_NEAR(size.cy, baseSize.cy * scale, 2) << label.text;
        EXPECT_NEAR(size.cx, baseSize.cx * scale, WidthTolerance(label.text)) << label.text;
        EXPECT_GE(label.topLeft.x, 0.0) << label.text;
        EXPECT_GE(label.topLeft.y, 0.0) << label.text;
        EXPECT_LE(label.topLeft.x + size.cx, layout.bounds.Right()) << label.text;
        EXPECT_LE(label.topLeft.y + size.cy, layout.bounds.Bottom()) << label.text;
        lowest = std::max(lowest, label.topLeft.y + size.cy);
    }
    // The legend ends a margin above the chart's bottom.
    EXPECT_NEAR(layout.bounds.Bottom() - lowest, 8 * scale, 1);
    ::DeleteObject(base);

    // The pens, on the screen: the temperature axis between two grid lines,
    // the first sensor's key across the legend.
    const SIZE size = ClientSize(trend.ChartArea());
    const std::vector<std::uint32_t> shown = Shown(trend.ChartArea());
    ASSERT_GE(layout.valueTicks.size(), 2u);
    const int between = static_cast<int>((layout.valueTicks[0].position + layout.valueTicks[1].position) / 2);
    const int axisLeft = static_cast<int>(layout.plot.left) - 6;
    EXPECT_EQ(CountAlong(shown, size.cx, {axisLeft, between}, 1, 0, 12, chart_style::kAxisPen.color),
              std::max(1L, std::lround(chart_style::kAxisPen.width * scale)));
    const ChartPoint keyMiddle{(layout.legendKeyFrom[0].x + layout.legendKeyTo[0].x) / 2, layout.legendKeyFrom[0].y};
    EXPECT_EQ(CountAlong(shown, size.cx, {static_cast<int>(keyMiddle.x), static_cast<int>(keyMiddle.y) - 6}, 0, 1, 12,
                         chart_style::kSensorPens[0].color),
              std::lround(chart_style::kSensorPens[0].width * scale));
}

TEST(Win32TrendDpi, SizesMarginsPensAndTextFollowTheWindowsDpi)
{
    TrendRig rig;
    UINT dpi = 0;
    UINT movedTo = 0;
    RECT suggested{};
    RECT taken{};
    RECT client{};
    RunModal(rig.dialog, [&](Win32DialogHost& host) {
        ::SendMessageW(host.Window(), WM_SYSCOMMAND, TrendCommand(host.Window()), 0);
        const HWND window = rig.trendWindow.Window();
        ASSERT_NE(window, nullptr);
        // The trend window alone at the top left, the main dialog out of its way.
        ::SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        ::SetWindowPos(host.Window(), nullptr, ::GetSystemMetrics(SM_CXSCREEN) - 40,
                       ::GetSystemMetrics(SM_CYSCREEN) - 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        PointerAway();
        ::SetForegroundWindow(window);
        ::UpdateWindow(rig.trendWindow.ChartArea());
        ASSERT_TRUE(wintest::WaitFor([&] { return rig.trendWindow.LastLayout().has_value(); }));
        wintest::Wait(50);
        dpi = ::GetDpiForWindow(window);
        ::GetClientRect(window, &client);
        ExpectAtDpi(rig.trendWindow, dpi);

        // Moved to a monitor of the other scale: the system's rectangle, the
        // font and the layout for it.
        movedTo = dpi == 96 ? 144 : 96;
        RECT outer{0, 0, static_cast<LONG>(std::lround(760 * movedTo / kOneInch)),
                   static_cast<LONG>(std::lround(440 * movedTo / kOneInch))};
        ::AdjustWindowRectExForDpi(&outer, static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_STYLE)), FALSE,
                                   static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_EXSTYLE)), movedTo);
        suggested = RECT{10, 20, 10 + outer.right - outer.left, 20 + outer.bottom - outer.top};
        const std::uint64_t paints = rig.trendWindow.Paints();
        ::SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(movedTo, movedTo), reinterpret_cast<LPARAM>(&suggested));
        ::UpdateWindow(rig.trendWindow.ChartArea());
        ASSERT_TRUE(wintest::WaitFor([&] { return rig.trendWindow.Paints() > paints; }));
        wintest::Wait(50);
        ::GetWindowRect(window, &taken);
        ExpectAtDpi(rig.trendWindow, movedTo);
    });
    // Where the test runs at a DPI of its choosing, the prefix really is at it.
    if (const char* expected = std::getenv("VEXMOOR_TEST_EXPECTED_DPI")) {
        EXPECT_EQ(dpi, static_cast<UINT>(std::atoi(expected)));
    }
    // The client area: 760 × 440 at 96 dots per inch, grown with the DPI.
    EXPECT_NEAR(client.right, 760 * dpi / kOneInch, 2);
    EXPECT_NEAR(client.bottom, 440 * dpi / kOneInch, 2);
    EXPECT_TRUE(::EqualRect(&taken, &suggested))
        << taken.left << "," << taken.top << "," << taken.right << "," << taken.bottom;
}

} // namespace
