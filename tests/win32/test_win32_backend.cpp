// The Windows backend under wine, in a real (virtual) display: the windows
// built from templates 102 and 100 as the dialog manager lays them out, the
// keyboard interface, data exchange, enabling, timer 18, both kinds of
// message box and the window menu with its About item. The checks shared
// with the Qt backend come from support/HostContract.

#include "Win32TestSupport.h"

#include "app/AboutBox.h"
#include "log/LogFormat.h"
#include "platform/Clock.h"
#include "platform/LibraryLoader.h"
#include "platform/LibrarySearch.h"
#include "platform/win32/WideText.h"
#include "platform/win32/Win32Framework.h"
#include "res/resource.h"
#include "sim/InProcessTable.h"
#include "sim/SimInstrument.h"
#include "support/HostContract.h"
#include "support/MainDialogRig.h"
#include "support/TemplateRows.h"
#include "support/TestEnv.h"
#include "ui/VexmoorDlg.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

using namespace vexmoor;
using test::MainDialogRig;
using namespace vexmoor::res;
using platform::ControlKind;
using platform::win32::Narrow;
using platform::win32::Widen;
using wintest::kEndedByTest;
using wintest::RunModal;
using wintest::Win32DialogHost;

namespace {

constexpr int kStillOpen = -100;

test::WaitFor Waiter()
{
    return [](const std::function<bool()>& ready, int ms) { return wintest::WaitFor(ready, ms); };
}

// A template rectangle in pixels, as the dialog manager places a control:
// its place and its size each mapped on their own (not its two edges).
RECT Mapped(HWND dialog, const platform::DluRect& dlu)
{
    RECT mapped{dlu.x, dlu.y, dlu.width, dlu.height};
    ::MapDialogRect(dialog, &mapped);
    return RECT{mapped.left, mapped.top, mapped.left + mapped.right, mapped.top + mapped.bottom};
}

std::string Show(const RECT& rect)
{
    return std::to_string(rect.left) + "," + std::to_string(rect.top) + " " + std::to_string(rect.right) + "," +
           std::to_string(rect.bottom);
}

bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The class and the style bits a control kind stands for, typed out here
// from the controls' descriptions: what must be set, and which bits are
// looked at.
struct KindStyle {
    const wchar_t* className;
    DWORD required;
    DWORD mask;
};

KindStyle ExpectedStyle(const test::TemplateRow& row)
{
    const DWORD group = (row.styles & platform::kStyleNewGroup) != 0 ? WS_GROUP : 0;
    const DWORD common = WS_CHILD | WS_VISIBLE | group;
    const DWORD commonMask = WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP;
    const bool centred = (row.styles & platform::kStyleCenterText) != 0;
    switch (row.kind) {
    case ControlKind::PushButton:
        return {L"Button", common | WS_TABSTOP | BS_PUSHBUTTON, commonMask | BS_TYPEMASK};
    case ControlKind::DefPushButton:
        return {L"Button", common | WS_TABSTOP | BS_DEFPUSHBUTTON, commonMask | BS_TYPEMASK};
    case ControlKind::DisplayField:
    case ControlKind::EditField: {
        const DWORD readOnly = row.kind == ControlKind::DisplayField ? ES_READONLY : 0;
        return {L"Edit", common | WS_TABSTOP | ES_AUTOHSCROLL | readOnly | (centred ? ES_CENTER : ES_LEFT),
                commonMask | ES_AUTOHSCROLL | ES_READONLY | ES_CENTER | ES_RIGHT | ES_MULTILINE | ES_NUMBER};
    }
    case ControlKind::CheckBox:
        return {L"Button", common | WS_TABSTOP | BS_AUTOCHECKBOX, commonMask | BS_TYPEMASK};
    case ControlKind::GroupBox:
        return {L"Button", common | BS_GROUPBOX | (centred ? BS_CENTER : 0), commonMask | BS_TYPEMASK | BS_CENTER};
    case ControlKind::StaticText: {
        const DWORD noPrefix = (row.styles & platform::kStyleNoPrefix) != 0 ? SS_NOPREFIX : 0;
        return {L"Static", common | SS_LEFT | noPrefix, commonMask | SS_TYPEMASK | SS_NOPREFIX};
    }
    case ControlKind::StaticIcon: return {L"Static", common | SS_ICON, commonMask | SS_TYPEMASK};
    }
    return {L"?", 0, 0};
}

// An edit field has a border: its own, or the sunken edge the dialog
// manager gives bordered edit fields instead.
bool HasBorder(HWND control)
{
    return (::GetWindowLongW(control, GWL_STYLE) & WS_BORDER) != 0 ||
           (::GetWindowLongW(control, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) != 0;
}

std::string FaceOf(HWND window)
{
    const auto font = reinterpret_cast<HFONT>(::SendMessageW(window, WM_GETFONT, 0, 0));
    LOGFONTW logical{};
    if (font == nullptr || ::GetObjectW(font, sizeof(logical), &logical) == 0) {
        return "(no font)";
    }
    // The face really used, not only asked for: wine without its fonts in the
    // prefix silently takes another.
    const HDC context = ::GetDC(window);
    const HGDIOBJ previous = ::SelectObject(context, font);
    wchar_t face[LF_FACESIZE] = {};
    ::GetTextFaceW(context, LF_FACESIZE, face);
    ::SelectObject(context, previous);
    ::ReleaseDC(window, context);
    return Narrow(logical.lfFaceName) + " / " + Narrow(face) + " / " + std::to_string(logical.lfHeight);
}

SIZE IconSize(HICON icon)
{
    ICONINFO info{};
    if (icon == nullptr || !::GetIconInfo(icon, &info)) {
        return {0, 0};
    }
    BITMAP bitmap{};
    ::GetObjectW(info.hbmColor != nullptr ? info.hbmColor : info.hbmMask, sizeof(bitmap), &bitmap);
    const LONG height = info.hbmColor != nullptr ? bitmap.bmHeight : bitmap.bmHeight / 2;
    if (info.hbmColor != nullptr) {
        ::DeleteObject(info.hbmColor);
    }
    ::DeleteObject(info.hbmMask);
    return {bitmap.bmWidth, height};
}

// Every control of a dialog window against the rows typed out in the tests.
void ExpectControls(HWND dialog, std::span<const test::TemplateRow> rows)
{
    const std::vector<HWND> controls = wintest::Children(dialog);
    ASSERT_EQ(controls.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const test::TemplateRow& row = rows[i];
        const HWND control = controls[i];
        SCOPED_TRACE("control #" + std::to_string(i + 1) + ", id " + std::to_string(row.id));
        EXPECT_EQ(::GetDlgCtrlID(control), row.id);
        const KindStyle expected = ExpectedStyle(row);
        EXPECT_EQ(_wcsicmp(wintest::ClassName(control).c_str(), expected.className), 0)
            << Narrow(wintest::ClassName(control));
        const auto style = static_cast<DWORD>(::GetWindowLongW(control, GWL_STYLE));
        EXPECT_EQ(style & expected.mask, expected.required) << std::hex << style;
        const bool field = row.kind == ControlKind::DisplayField || row.kind == ControlKind::EditField;
        if (row.caption.has_value() && row.kind != ControlKind::StaticIcon && !field) {
            EXPECT_EQ(Narrow(wintest::WindowText(control)), std::string(*row.caption));
        }
        if (field) {
            EXPECT_EQ(HasBorder(control), (row.styles & platform::kStyleNoBorder) == 0);
            EXPECT_GE(::SendMessageW(control, EM_GETLIMITTEXT, 0, 0), 30000);  // no limit of ours
        }
        RECT expectedRect = Mapped(dialog, row.rect);
        if (row.kind == ControlKind::StaticIcon) {
            // An icon control takes the icon's size at its place.
            const auto icon = reinterpret_cast<HICON>(::SendMessageW(control, STM_GETICON, 0, 0));
            const SIZE size = IconSize(icon);
            EXPECT_EQ(size.cx, ::GetSystemMetrics(SM_CXICON));
            EXPECT_EQ(size.cy, ::GetSystemMetrics(SM_CYICON));
            expectedRect.right = expectedRect.left + size.cx;
            expectedRect.bottom = expectedRect.top + size.cy;
        }
        const RECT actual = wintest::RectInParent(control);
        EXPECT_TRUE(SameRect(actual, expectedRect)) << Show(actual) << " expected " << Show(expectedRect);
    }
}

// Centre of a window's whole rectangle, frame included.
POINT Centre(HWND window)
{
    RECT rect{};
    ::GetWindowRect(window, &rect);
    return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

RECT WorkArea(HWND window)
{
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    ::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &info);
    return info.rcWork;
}

struct MenuEntry {
    UINT id;
    std::string text;  // empty for a separator
    bool operator==(const MenuEntry&) const = default;
};

std::vector<MenuEntry> SystemMenuEntries(HWND window)
{
    std::vector<MenuEntry> entries;
    const HMENU menu = ::GetSystemMenu(window, FALSE);
    const int count = ::GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        wchar_t text[128] = {};
        ::GetMenuStringW(menu, static_cast<UINT>(i), text, 128, MF_BYPOSITION);
        const UINT state = ::GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
        const bool separator = (state & MF_SEPARATOR) != 0;
        entries.push_back({separator ? 0u : ::GetMenuItemID(menu, i), separator ? std::string() : Narrow(text)});
    }
    return entries;
}

HWND AboutBox()
{
    return wintest::FindDialog(L"About Vexmoor");
}

class Win32Backend : public testing::Test {
protected:
    test::ScopedWorkDir workDir;
    platform::win32::Win32Framework framework;
};

// ---------------------------------------------------------------------------
// The windows built from the templates.

TEST_F(Win32Backend, MainDialogIsBuiltFromTemplate102)
{
    MainDialogRig rig(framework);
    RunModal(rig.dialog, [&](Win32DialogHost& host) {
        const HWND window = host.Window();
        EXPECT_EQ(Narrow(wintest::WindowText(window)), "Vexmoor");
        const auto style = static_cast<DWORD>(::GetWindowLongW(window, GWL_STYLE));
        const DWORD frame = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_VISIBLE;
        EXPECT_EQ(style & (frame | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME | WS_CHILD), frame)
            << std::hex << style;
        EXPECT_NE(::GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_APPWINDOW, 0);
        EXPECT_EQ(::GetMenu(window), nullptr);
        EXPECT_EQ(::GetWindow(window, GW_OWNER), nullptr);

        // The template's font, really used, 14 points at 96 DPI.
        EXPECT_EQ(FaceOf(window), "MS Sans Serif / MS Sans Serif / -19");

        // The client area is the template's size in the font's dialog units.
        RECT client{};
        ::GetClientRect(window, &client);
        const RECT size = Mapped(window, {0, 0, 241, 162});
        EXPECT_EQ(client.right, size.right);
        EXPECT_EQ(client.bottom, size.bottom);
        EXPECT_EQ(host.ClientSize().width, size.right);
        EXPECT_EQ(host.ClientSize().height, size.bottom);

        // Centred on the work area.
        const RECT work = WorkArea(window);
        const POINT centre = Centre(window);
        EXPECT_LE(std::abs(centre.x - (work.left + work.right) / 2), 1);
        EXPECT_LE(std::abs(centre.y - (work.top + work.bottom) / 2), 1);

        // Icon 128 at both standard sizes.
        const auto big = reinterpret_cast<HICON>(::SendMessageW(window, WM_GETICON, ICON_BIG, 0));
        const auto small = reinterpret_cast<HICON>(::SendMessageW(window, WM_GETICON, ICON_SMALL, 0));
        EXPECT_EQ(IconSize(big).cx, ::GetSystemMetrics(SM_CXICON));
        EXPECT_EQ(IconSize(small).cx, ::GetSystemMetrics(SM_CXSMICON));
        EXPECT_EQ(host.StandardIconSize().width, ::GetSystemMetrics(SM_CXICON));
        // The icon shown while the minimised window is dragged.
        EXPECT_EQ(reinterpret_cast<HICON>(::SendMessageW(window, WM_QUERYDRAGICON, 0, 0)), big);

        ExpectControls(window, test::kMainDialogRows);
    });
}

TEST_F(Win32Backend, AboutBoxIsBuiltFromTemplate100OverTheMainDialog)
{
    MainDialogRig rig(framework);
    struct Seen {
        bool shown = false;
        std::string caption;
        HWND owner = nullptr;
        bool ownerEnabled = true;
        DWORD style = 0;
        DWORD exStyle = 0;
        POINT centre{};
        POINT ownerCentre{};
        std::string face;
        LRESULT defaultId = 0;
        bool closed = false;
    } seen;
    HWND mainWindow = nullptr;
    bool mainEnabledAfter = false;
    const int code = RunModal(rig.dialog, [&](Win32DialogHost& host) {
        mainWindow = host.Window();
        wintest::When(
            AboutBox,
            [&](HWND box) {
                seen.shown = true;
                seen.caption = Narrow(wintest::WindowText(box));
                seen.owner = ::GetWindow(box, GW_OWNER);
                seen.ownerEnabled = ::IsWindowEnabled(mainWindow) != FALSE;
                seen.style = static_cast<DWORD>(::GetWindowLongW(box, GWL_STYLE));
                seen.exStyle = static_cast<DWORD>(::GetWindowLongW(box, GWL_EXSTYLE));
                seen.centre = Centre(box);
                seen.ownerCentre = Centre(mainWindow);
                seen.face = FaceOf(box);
                seen.defaultId = ::SendMessageW(box, DM_GETDEFID, 0, 0);
                ExpectControls(box, test::kAboutBoxRows);
                wintest::PressKey(VK_RETURN);  // the default button, OK
                seen.closed = wintest::WaitFor([] { return AboutBox() == nullptr; });
            },
            [] {
                if (const HWND box = AboutBox()) {
                    ::EndDialog(box, kEndedByTest);
                }
            });
        ::SendMessageW(host.Window(), WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
        mainEnabledAfter = ::IsWindowEnabled(host.Window()) != FALSE;
    });
    EXPECT_EQ(code, kEndedByTest);  // the main dialog went on
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.caption, "About Vexmoor");
    EXPECT_EQ(seen.owner, mainWindow);
    EXPECT_FALSE(seen.ownerEnabled);
    EXPECT_TRUE(mainEnabledAfter);
    const DWORD frame = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    EXPECT_EQ(seen.style & (frame | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), frame);
    EXPECT_EQ(seen.exStyle & WS_EX_APPWINDOW, 0u);
    EXPECT_LE(std::abs(seen.centre.x - seen.ownerCentre.x), 1);
    EXPECT_LE(std::abs(seen.centre.y - seen.ownerCentre.y), 1);
    EXPECT_EQ(seen.face, "MS Sans Serif / MS Sans Serif / -11");
    EXPECT_EQ(HIWORD(seen.defaultId), DC_HASDEFID);
    EXPECT_EQ(LOWORD(seen.defaultId), IDOK);
    EXPECT_TRUE(seen.closed);
}

// ---------------------------------------------------------------------------
// What every backend does (support/HostContract), here on the Windows one.

TEST_F(Win32Backend, ControlsTextsChecksAndEnabling)
{
    test::ProbeDialog probe(framework);
    test::Findings found;
    RunModal(probe, [&](Win32DialogHost& host) { found = test::CheckControls(host); });
    EXPECT_TRUE(found.Lines().empty()) << found.Joined();
}

// Real keys through SendInput; the focus as the thread has it.
test::Keyboard RealKeyboard(Win32DialogHost& host)
{
    return test::Keyboard{
        [](test::Key key) {
            switch (key) {
            case test::Key::Tab: wintest::PressKey(VK_TAB); break;
            case test::Key::Enter: wintest::PressKey(VK_RETURN); break;
            case test::Key::Escape: wintest::PressKey(VK_ESCAPE); break;
            }
        },
        [&host] {
            const HWND focus = ::GetFocus();
            return focus != nullptr && ::IsChild(host.Window(), focus) ? ::GetDlgCtrlID(focus) : platform::kUnaddressed;
        }};
}

TEST_F(Win32Backend, FocusLeavesADisabledControl)
{
    test::ProbeDialog probe(framework);
    test::Findings found;
    RunModal(probe, [&](Win32DialogHost& host) {
        ::SetForegroundWindow(host.Window());
        found = test::CheckFocusLeavesADisabledControl(probe, host, RealKeyboard(host));
    });
    EXPECT_TRUE(found.Lines().empty()) << found.Joined();
}

// UpdateWindow paints what is invalid before it returns, not later from the
// loop.
TEST_F(Win32Backend, UpdateWindowPaintsAtOnce)
{
    test::ProbeDialog probe(framework);
    bool invalidBefore = false;
    bool invalidAfter = true;
    RunModal(probe, [&](Win32DialogHost& host) {
        ::InvalidateRect(host.Window(), nullptr, TRUE);
        invalidBefore = ::GetUpdateRect(host.Window(), nullptr, FALSE) != FALSE;
        probe.UpdateWindow();
        invalidAfter = ::GetUpdateRect(host.Window(), nullptr, FALSE) != FALSE;
    });
    EXPECT_TRUE(invalidBefore);
    EXPECT_FALSE(invalidAfter);
}

TEST_F(Win32Backend, TimersTickUntilKilled)
{
    test::ProbeDialog probe(framework);
    test::Findings found;
    RunModal(probe, [&](Win32DialogHost&) { found = test::CheckTimers(probe, Waiter()); });
    EXPECT_TRUE(found.Lines().empty()) << found.Joined();
}

TEST_F(Win32Backend, PushAndPullThroughTheControls)
{
    MainDialogRig rig(framework);
    wintest::BoxRecorder recorder;
    test::Findings pushPull;
    test::Findings failed;
    HWND focus = nullptr;
    HWND interval = nullptr;
    DWORD selectionEnd = 0;
    RunModal(rig.dialog, [&](Win32DialogHost& host) {
        pushPull = test::CheckPushAndPull(rig.dialog, host);
        failed = test::CheckFailedPull(rig.dialog, host, [&] { return recorder.Texts(); });
        focus = ::GetFocus();
        interval = ::GetDlgItem(host.Window(), IDC_INTERVAL);
        DWORD start = 0;
        ::SendMessageW(interval, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&selectionEnd));
        selectionEnd -= start;
    });
    EXPECT_TRUE(pushPull.Lines().empty()) << pushPull.Joined();
    EXPECT_TRUE(failed.Lines().empty()) << failed.Joined();
    // The failed pull leaves the focus on the field with all its text selected.
    EXPECT_EQ(focus, interval);
    EXPECT_EQ(selectionEnd, 3u);
}

// The instrument's bytes are not UTF-8: a greeting or resistance with bytes
// at 0x80 and above shows them in the ANSI code page, as the window's own
// text does, and a pull gives back the very bytes pushed. The program's own
// texts are UTF-8 and show as such.
TEST_F(Win32Backend, InstrumentBytesShowInTheAnsiCodePageAndComeBackUnchanged)
{
    const auto ansi = [](const std::string& bytes) {
        std::wstring wide(bytes.size(), L'\0');
        wide.resize(static_cast<std::size_t>(::MultiByteToWideChar(
            CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), static_cast<int>(wide.size()))));
        return wide;
    };
    std::string everyHighByte;
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        everyHighByte.push_back(static_cast<char>(byte));
    }
    const struct {
        const char* name;
        std::string CVexmoorDlg::*member;
        int id;
        std::string bytes;
        std::wstring shown;
    } cases[] = {
        {"a greeting with a degree sign", &CVexmoorDlg::m_deviceStatus, IDC_DEVICE_STATUS,
         "Quorvantex Z5 v1.0\xB0 ", ansi("Quorvantex Z5 v1.0\xB0 ")},
        {"a greeting of every byte from 0x80", &CVexmoorDlg::m_deviceStatus, IDC_DEVICE_STATUS, everyHighByte,
         ansi(everyHighByte)},
        {"a resistance with a byte 0xB5", &CVexmoorDlg::m_r1, IDC_R1, "108.3\xB5" "10 ", ansi("108.3\xB5" "10 ")},
        {"the program's UTF-8", &CVexmoorDlg::m_r2, IDC_R2, "21,5 \xC2\xB0" "C", L"21,5 \u00B0C"},
    };
    MainDialogRig rig(framework);
    RunModal(rig.dialog, [&](Win32DialogHost& host) {
        for (const auto& c : cases) {
            rig.dialog.*c.member = c.bytes;
            rig.dialog.UpdateData(false);
            const std::wstring shown = wintest::WindowText(::GetDlgItem(host.Window(), c.id));
            EXPECT_EQ(shown, c.shown) << c.name;
            EXPECT_EQ(shown.find(L'\uFFFD'), std::wstring::npos) << c.name;
            rig.dialog.*c.member = "overwritten";
            ASSERT_TRUE(rig.dialog.UpdateData(true)) << c.name;
            EXPECT_EQ(rig.dialog.*c.member, c.bytes) << c.name;
            // What the user typed over it is read as typed.
            ::SetWindowTextW(::GetDlgItem(host.Window(), c.id), L"typed \u00B0");
            ASSERT_TRUE(rig.dialog.UpdateData(true)) << c.name;
            EXPECT_EQ(rig.dialog.*c.member, "typed \xC2\xB0") << c.name;
        }
    });
}

// A push sets only the texts that changed: a field whose text is unchanged
// keeps the selection the user made in it.
TEST_F(Win32Backend, APushLeavesAnUnchangedFieldAsTheUserLeftIt)
{
    MainDialogRig rig(framework);
    const auto selection = [](HWND field) {
        DWORD start = 0;
        DWORD end = 0;
        ::SendMessageW(field, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        return std::pair{start, end};
    };
    std::pair<DWORD, DWORD> unchanged;
    std::pair<DWORD, DWORD> changed;
    RunModal(rig.dialog, [&](Win32DialogHost& host) {
        const HWND status = ::GetDlgItem(host.Window(), IDC_DEVICE_STATUS);
        ::SendMessageW(status, EM_SETSEL, 3, 9);
        rig.dialog.UpdateData(false);
        unchanged = selection(status);
        rig.dialog.m_deviceStatus += "!";
        rig.dialog.UpdateData(false);
        changed = selection(status);
    });
    EXPECT_EQ(unchanged, (std::pair<DWORD, DWORD>{3, 9}));
    EXPECT_EQ(changed, (std::pair<DWORD, DWORD>{0, 0})) << "a new text is shown from its start";
}

// ---------------------------------------------------------------------------
// Message boxes and the timer behind them.

// The system's exclamation icon (IDI_EXCLAMATION), as a box shows it.
HICON ExclamationIcon()
{
    return ::LoadIconW(nullptr, MAKEINTRESOURCEW(32515));
}

struct BoxCase {
    const char* name;
    bool frameworkBox;
    const char* text;
    bool icon;
    friend void PrintTo(const BoxCase& row, std::ostream* out) { *out << row.name; }
};

class Win32Boxes : public Win32Backend, public testing::WithParamInterface<BoxCase> {};

TEST_P(Win32Boxes, OwnedByTheDialogWithTheApplicationTitle)
{
    const BoxCase& box = GetParam();
    test::ProbeDialog probe(framework);
    wintest::BoxRecorder recorder;
    int ticksWhileOpen = 0;
    recorder.whileOpen = [&](HWND) {
        const std::size_t before = probe.ticks.size();
        wintest::WaitFor([&] { return probe.ticks.size() >= before + 3; });
        ticksWhileOpen = static_cast<int>(probe.ticks.size() - before);
    };
    HWND dialogWindow = nullptr;
    RunModal(probe, [&](Win32DialogHost& host) {
        dialogWindow = host.Window();
        ASSERT_TRUE(probe.SetTimer(18, 10));
        if (box.frameworkBox) {
            probe.AfxMessageBox(box.text);
        } else {
            probe.MessageBox(box.text);
        }
    });
    ASSERT_EQ(recorder.boxes.size(), 1u);
    const wintest::SeenBox& seen = recorder.boxes.front();
    // The caption is the executable's name without its extension.
    EXPECT_EQ(Narrow(seen.caption), "vexmoor_win32_tests");
    EXPECT_EQ(Narrow(seen.text), box.text);
    // The system's exclamation icon, or none.
    EXPECT_EQ(seen.icon, box.icon ? ExclamationIcon() : nullptr);
    EXPECT_EQ(seen.buttons, std::vector<std::wstring>{L"OK"});
    EXPECT_EQ(seen.owner, dialogWindow);
    EXPECT_FALSE(seen.ownerEnabled);
    // The box's loop goes on delivering the dialog's timer.
    EXPECT_GE(ticksWhileOpen, 3);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Win32Boxes,
    testing::Values(BoxCase{"dialog_box_without_icon", false, "Quorvantex, No Present! USB Connected?", false},
                    BoxCase{"framework_box_with_exclamation", true, "Please enter an integer.", true},
                    BoxCase{"text_shown_as_it_is", false, "<b>t1 & t2</b> \xC2\xB0" "C", false}),
    [](const testing::TestParamInfo<BoxCase>& info) { return std::string(info.param.name); });

TEST_F(Win32Backend, Timer18TicksEverySecondAlsoBehindTheAboutBox)
{
    MainDialogRig rig(framework);
    sim::Script& script = rig.instrument.GetScript();
    script.replyDelayMs = 0;
    wintest::TimerLog timers;
    HWND window = nullptr;
    std::size_t ticksBeforeBox = 0;
    std::size_t ticksBehindBox = 0;
    bool stillMeasuring = false;
    RunModal(rig.dialog, [&](Win32DialogHost& host) {
        window = host.Window();
        wintest::Click(::GetDlgItem(window, IDC_START));
        ASSERT_EQ(rig.dialog.m_run.measuring, 1);
        ASSERT_TRUE(wintest::WaitFor([&] { return timers.TimesOf(window, 18).size() >= 2; }, 4000));
        ticksBeforeBox = timers.TimesOf(window, 18).size();
        wintest::When(
            AboutBox,
            [&](HWND box) {
                wintest::WaitFor([&] { return timers.TimesOf(window, 18).size() >= ticksBeforeBox + 2; }, 4000);
                ticksBehindBox = timers.TimesOf(window, 18).size() - ticksBeforeBox;
                wintest::PressKey(VK_ESCAPE);
                if (!wintest::WaitFor([] { return AboutBox() == nullptr; })) {
                    ::EndDialog(box, kEndedByTest);
                }
            },
            [] {});
        ::SendMessageW(window, WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
        stillMeasuring = rig.dialog.m_run.measuring == 1 && !host.HasEnded();
    });
    EXPECT_GE(ticksBehindBox, 2u);
    EXPECT_TRUE(stillMeasuring);
    // Timer 18 goes to the dialog's window, a second apart (never 10 ms).
    const std::vector<ULONGLONG> times = timers.TimesOf(window, 18);
    ASSERT_GE(times.size(), 4u);
    for (std::size_t i = 1; i < times.size(); ++i) {
        EXPECT_GE(times[i] - times[i - 1], 900u) << "between tick " << i << " and " << i + 1;
    }
    // The readings arrived, so the ticks ran the polling cycle.
    EXPECT_FALSE(rig.dialog.m_t1C.empty());
}

// ---------------------------------------------------------------------------
// The window menu.

TEST_F(Win32Backend, WindowMenuEndsWithTheAboutItemWhichOpensTheAboutBox)
{
    MainDialogRig rig(framework);
    std::vector<MenuEntry> entries;
    bool aboutOpened = false;
    bool closedByItsCloseBox = false;
    const int code = RunModal(rig.dialog, [&](Win32DialogHost& host) {
        const HWND window = host.Window();
        entries = SystemMenuEntries(window);
        wintest::When(
            AboutBox,
            [&](HWND box) {
                aboutOpened = true;
                wintest::ClickAt(wintest::CloseBoxPoint(box));
                closedByItsCloseBox = wintest::WaitFor([] { return AboutBox() == nullptr; });
                if (!closedByItsCloseBox) {
                    ::EndDialog(box, kEndedByTest);
                }
            },
            [] {});
        // Alt+Space opens the window menu; Up wraps to its last item.
        ::SetForegroundWindow(window);
        wintest::PressKeys({{VK_SPACE, true}, {VK_UP}, {VK_RETURN}});
        wintest::WaitFor([&] { return closedByItsCloseBox; });

        // The Close item ends the dialog as Escape does.
        ::SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        wintest::WaitFor([&] { return host.HasEnded(); });
    });
    ASSERT_GE(entries.size(), 3u);
    EXPECT_EQ(entries[entries.size() - 2], (MenuEntry{0, ""}));
    EXPECT_EQ(entries.back(), (MenuEntry{IDM_ABOUTBOX, "&About Vexmoor..."}));
    bool hasClose = false;
    for (const MenuEntry& entry : entries) {
        hasClose = hasClose || entry.id == SC_CLOSE;
    }
    EXPECT_TRUE(hasClose);
    EXPECT_TRUE(aboutOpened);
    EXPECT_TRUE(closedByItsCloseBox);
    EXPECT_EQ(code, IDCANCEL);
}

// ---------------------------------------------------------------------------
// The keyboard interface and the ways of closing, by real keys and clicks.

enum class Action { Enter, Escape, CloseBox, AltF4, F1 };

struct KeyCase {
    const char* name;
    int focusId;
    const char* interval;
    Action action;
    int expectedCode;
    std::vector<std::string> expectedBoxes;
    int expectedInterval;
    bool startPressed;
    friend void PrintTo(const KeyCase& row, std::ostream* out) { *out << row.name; }
};

class Win32Keyboard : public Win32Backend, public testing::WithParamInterface<KeyCase> {};

TEST_P(Win32Keyboard, ClosesAsTheDialogKeyboardInterfaceDoes)
{
    const KeyCase& row = GetParam();
    MainDialogRig rig(framework);
    wintest::BoxRecorder recorder;
    bool stopEnabled = false;
    HWND focus = nullptr;
    HWND interval = nullptr;
    const int code = RunModal(rig.dialog, [&](Win32DialogHost& host) {
        const HWND window = host.Window();
        interval = ::GetDlgItem(window, IDC_INTERVAL);
        ::SetWindowTextW(interval, Widen(row.interval).c_str());
        ::SetForegroundWindow(window);
        ::SendMessageW(window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(::GetDlgItem(window, row.focusId)), TRUE);
        switch (row.action) {
        case Action::Enter: wintest::PressKey(VK_RETURN); break;
        case Action::Escape: wintest::PressKey(VK_ESCAPE); break;
        case Action::CloseBox: wintest::ClickAt(wintest::CloseBoxPoint(window)); break;
        case Action::AltF4: wintest::PressKey(VK_F4, true); break;
        case Action::F1: wintest::PressKey(VK_F1); break;
        }
        if (row.expectedCode == kStillOpen) {
            wintest::Wait(100);
        } else {
            wintest::WaitFor([&] { return host.HasEnded(); });
        }
        focus = ::GetFocus();
        stopEnabled = host.IsItemEnabled(IDC_STOP);
    });
    EXPECT_EQ(code, row.expectedCode == kStillOpen ? kEndedByTest : row.expectedCode);
    EXPECT_EQ(recorder.Texts(), row.expectedBoxes);
    EXPECT_EQ(rig.dialog.m_intervalSec, row.expectedInterval);
    EXPECT_EQ(stopEnabled, row.startPressed);
    if (!row.expectedBoxes.empty()) {
        EXPECT_EQ(focus, interval);
        ASSERT_EQ(recorder.boxes.size(), 1u);
        EXPECT_EQ(recorder.boxes.front().icon, ExclamationIcon());  // the framework's box
    }
}

const std::vector<std::string> kNoBoxes;
const std::vector<std::string> kIntegerPrompt{"Please enter an integer."};

INSTANTIATE_TEST_SUITE_P(
    Ways, Win32Keyboard,
    testing::Values(
        KeyCase{"enter_on_the_focused_start_button_presses_it", IDC_START, "1", Action::Enter, kStillOpen, kNoBoxes,
                1, true},
        KeyCase{"enter_in_the_interval_field_pulls_then_ends_with_idok", IDC_INTERVAL, " 12 ", Action::Enter,
                IDOK, kNoBoxes, 12, false},
        KeyCase{"enter_with_letters_in_the_interval_field_stays_open", IDC_INTERVAL, "abc", Action::Enter,
                kStillOpen, kIntegerPrompt, 1, false},
        KeyCase{"enter_on_a_check_box_sends_idok", IDC_CH1_ACTIVE, "7", Action::Enter, IDOK, kNoBoxes, 7,
                false},
        KeyCase{"escape_cancels_without_a_pull", IDC_INTERVAL, "abc", Action::Escape, IDCANCEL, kNoBoxes,
                1, false},
        KeyCase{"the_close_box_cancels_without_a_pull", IDC_EXIT, "abc", Action::CloseBox, IDCANCEL,
                kNoBoxes, 1, false},
        KeyCase{"alt_f4_cancels_without_a_pull", IDC_EXIT, "abc", Action::AltF4, IDCANCEL, kNoBoxes, 1,
                false},
        KeyCase{"f1_does_nothing", IDC_INTERVAL, "abc", Action::F1, kStillOpen, kNoBoxes, 1, false}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST_F(Win32Backend, TabFollowsTheTemplateOrderSkippingDisabledControls)
{
    MainDialogRig rig(framework);
    std::vector<int> visited;
    RunModal(rig.dialog, [&](Win32DialogHost& host) {
        ASSERT_EQ(rig.dialog.m_run.deviceReady, 1);
        ::SetForegroundWindow(host.Window());
        for (int i = 0; i < 15; ++i) {
            visited.push_back(::GetDlgCtrlID(::GetFocus()));
            wintest::PressKey(VK_TAB);
        }
    });
    // Start has the focus first; Stop, REC and END are disabled.
    const std::vector<int> expected{IDC_START,      IDC_T1_CELSIUS, IDC_T1_FAHRENHEIT, IDC_R1,
                                    IDC_EXIT,       IDC_DEVICE_STATUS, IDC_CH1_ACTIVE, IDC_RECORD_STATUS,
                                    IDC_INTERVAL,   IDC_T2_CELSIUS, IDC_R2,            IDC_T2_FAHRENHEIT,
                                    IDC_DIFF,       IDC_CH2_ACTIVE, IDC_START};
    EXPECT_EQ(visited, expected);
}

// A library of the driver's name in the working folder (where the log goes,
// often the documents folder) is not taken for the driver.
TEST(Win32LibrarySearch, TheWorkingFolderIsNotSearched)
{
    test::ScopedWorkDir workDir;
    const std::filesystem::path planted = workDir.Path() / "Ftd2xx.dll";
    std::filesystem::copy_file(std::filesystem::path(VEXMOOR_TEST_SIM_D2XX), planted);
    ASSERT_TRUE(platform::KeepWorkingFolderOutOfLibrarySearch());

    platform::SystemLibraryLoader loader;
    const platform::ModuleHandle found = loader.Load(std::string(platform::D2xxLibraryFileName()));
    wchar_t where[MAX_PATH] = {};
    if (found != nullptr) {
        ::GetModuleFileNameW(static_cast<HMODULE>(found), where, MAX_PATH);
    }
    EXPECT_EQ(found, nullptr) << "loaded from " << Narrow(where);
    // The same file by its full name loads: what was refused was the place.
    const HMODULE module = ::LoadLibraryW(planted.wstring().c_str());
    EXPECT_NE(module, nullptr);
    if (module != nullptr) {
        ::FreeLibrary(module);
    }
}

TEST_F(Win32Backend, ADisabledButtonSendsNoCommand)
{
    MainDialogRig rig(framework);
    int measuringAfterDisabledClick = -1;
    bool startEnabledAfterDisabledClick = false;
    int measuringAfterClick = -1;
    RunModal(rig.dialog, [&](Win32DialogHost& host) {
        const HWND window = host.Window();
        host.EnableItem(IDC_START, false);
        wintest::Click(::GetDlgItem(window, IDC_START));
        measuringAfterDisabledClick = rig.dialog.m_run.measuring;
        startEnabledAfterDisabledClick = host.IsItemEnabled(IDC_START);
        host.EnableItem(IDC_START, true);
        wintest::Click(::GetDlgItem(window, IDC_START));
        measuringAfterClick = rig.dialog.m_run.measuring;
    });
    EXPECT_EQ(measuringAfterDisabledClick, 0);
    EXPECT_FALSE(startEnabledAfterDisabledClick);
    EXPECT_EQ(measuringAfterClick, 1);
}

} // namespace

namespace {

// Messages sent to a window of this thread, of one kind, while it lives.
class SentLog {
public:
    explicit SentLog(UINT message)
    {
        active = this;
        wanted_ = message;
        hook_ = ::SetWindowsHookExW(WH_CALLWNDPROC, Hook, nullptr, ::GetCurrentThreadId());
    }
    ~SentLog()
    {
        ::UnhookWindowsHookEx(hook_);
        active = nullptr;
    }
    SentLog(const SentLog&) = delete;
    SentLog& operator=(const SentLog&) = delete;

    std::vector<CWPSTRUCT> sent;

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam)
    {
        if (code == HC_ACTION && active != nullptr) {
            const auto& message = *reinterpret_cast<const CWPSTRUCT*>(lParam);
            if (message.message == active->wanted_) {
                active->sent.push_back(message);
            }
        }
        return ::CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static inline SentLog* active = nullptr;
    UINT wanted_ = 0;
    HHOOK hook_ = nullptr;
};

// Minimised, the dialog paints its icon: the background under it erased
// with the paint's device context, the icon drawn. (A minimised window
// today has no client area to paint and gets no paint message of its own;
// the test sends one, as older systems did.)
TEST_F(Win32Backend, MinimisedTheDialogPaintsItsIcon)
{
    MainDialogRig rig(framework);
    SentLog erases(WM_ICONERASEBKGND);
    bool iconic = false;
    bool restored = false;
    HWND window = nullptr;
    RunModal(rig.dialog, [&](Win32DialogHost& host) {
        window = host.Window();
        ::ShowWindow(window, SW_MINIMIZE);
        iconic = host.IsIconic();
        ::SendMessageW(window, WM_PAINT, 0, 0);
        ::ShowWindow(window, SW_RESTORE);
        restored = !host.IsIconic();
    });
    EXPECT_TRUE(iconic);
    EXPECT_TRUE(restored);
    ASSERT_FALSE(erases.sent.empty());
    EXPECT_EQ(erases.sent.front().hwnd, window);
    EXPECT_NE(erases.sent.front().wParam, 0u);  // the paint's device context
}

} // namespace
