#include "support/HostContract.h"

#include "res/resource.h"

#include <algorithm>
#include <utility>

namespace vexmoor::test {

using platform::ControlKind;
using platform::ControlTemplate;

void Findings::Expect(bool holds, std::string_view what)
{
    if (!holds) {
        lines_.emplace_back(what);
    }
}

std::string Findings::Joined() const
{
    std::string all;
    for (const std::string& line : lines_) {
        all += line + "\n";
    }
    return all;
}

namespace {

constexpr std::array<ControlTemplate, 3> kProbeControls{{
    {kProbeEdit, ControlKind::EditField, "", {4, 4, 60, 12}},
    {kProbeButton, ControlKind::PushButton, "Go", {70, 4, 30, 14}},
    {kProbeCheck, ControlKind::CheckBox, "", {4, 20, 10, 10}},
}};

const platform::DialogTemplate kProbeTemplate{
    900, "Probe", {0, 0, 110, 34}, {"MS Sans Serif", 8}, false, kProbeControls};

} // namespace

const platform::DialogTemplate& ProbeTemplate()
{
    return kProbeTemplate;
}

int ProbeDialog::TicksOf(std::uintptr_t id) const
{
    return static_cast<int>(std::count(ticks.begin(), ticks.end(), id));
}

Findings CheckControls(platform::DialogHost& host)
{
    Findings found;
    // Texts as they are: non-ASCII both ways, blanks kept, a text far longer
    // than the field shows, and bytes that are not UTF-8 (an instrument's),
    // which come back as they were set.
    std::string everyHighByte;
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        everyHighByte.push_back(static_cast<char>(byte));
    }
    const std::string texts[] = {
        "Widerstand (\xCE\xA9) bei 21,5 \xC2\xB0" "C",  // "Widerstand (Ω) bei 21,5 °C"
        "  +21.500   ",
        std::string(300, '9'),
        "108.3\xB5" "10 ",
        "Quorvantex Z5 v1.0\xB0\xFF",
        everyHighByte,
        "",
    };
    for (const std::string& text : texts) {
        host.SetItemText(kProbeEdit, text);
        found.ExpectEqual(host.GetItemText(kProbeEdit), text, "the edit field's text after SetItemText");
    }
    host.SetItemText(kProbeButton, "Weiter");
    found.ExpectEqual(host.GetItemText(kProbeButton), std::string("Weiter"), "a push button's caption");

    for (const int state : {1, 0, 1}) {
        host.SetCheck(kProbeCheck, state);
        found.ExpectEqual(host.GetCheck(kProbeCheck), state, "the check box's state after SetCheck");
    }

    for (const int id : {kProbeEdit, kProbeButton, kProbeCheck}) {
        const std::string where = "control " + std::to_string(id);
        found.Expect(host.IsItemEnabled(id), where + " is enabled when built");
        host.EnableItem(id, false);
        found.Expect(!host.IsItemEnabled(id), where + " is disabled after EnableItem(false)");
        host.EnableItem(id, true);
        found.Expect(host.IsItemEnabled(id), where + " is enabled again after EnableItem(true)");
    }

    // No control has identifier 4711: nothing to read, nothing enabled, and
    // writing to it changes nothing.
    host.SetItemText(4711, "nowhere");
    host.EnableItem(4711, true);
    found.ExpectEqual(host.GetItemText(4711), std::string(), "the text of a control that does not exist");
    found.Expect(!host.IsItemEnabled(4711), "a control that does not exist counts as disabled");
    found.ExpectEqual(host.GetItemText(kProbeEdit), std::string(), "the edit field after writing elsewhere");
    return found;
}

Findings CheckFocusLeavesADisabledControl(ProbeDialog& probe, platform::DialogHost& host, const Keyboard& keyboard)
{
    Findings found;
    constexpr int kNone = platform::kUnaddressed;
    const auto lastCommand = [&] { return probe.commands.empty() ? 0 : probe.commands.back(); };
    const auto enableAll = [&] {
        for (const int id : {kProbeEdit, kProbeButton, kProbeCheck}) {
            host.EnableItem(id, true);
        }
    };
    // Where the focus is, which controls are disabled (the focused one last),
    // and where the focus must be then.
    const struct {
        const char* name;
        int focus;
        std::vector<int> disabled;
        int focusAfter;
    } cases[] = {
        {"the button", kProbeButton, {kProbeButton}, kProbeCheck},
        {"the last tab stop, wrapping round", kProbeCheck, {kProbeCheck}, kProbeEdit},
        {"the button, with the check box disabled before", kProbeButton, {kProbeCheck, kProbeButton}, kProbeEdit},
        {"the edit field, with nothing left to take the focus", kProbeEdit,
         {kProbeButton, kProbeCheck, kProbeEdit}, kNone},
    };
    for (const auto& c : cases) {
        const std::string where = std::string("disabling ") + c.name + " with the focus: ";
        enableAll();
        host.FocusAndSelectAll(c.focus);
        found.ExpectEqual(keyboard.focusedId(), c.focus, where + "the focus before");
        for (const int id : c.disabled) {
            host.EnableItem(id, false);
        }
        found.ExpectEqual(keyboard.focusedId(), c.focusAfter, where + "the focus after");
        for (const auto& [key, command] : {std::pair{Key::Escape, platform::IDCANCEL}, {Key::Enter, platform::IDOK}}) {
            probe.commands.clear();
            keyboard.press(key);
            found.ExpectEqual(lastCommand(), command, where + (key == Key::Escape ? "Escape" : "Enter") + "'s command");
        }
    }

    // Tab goes on from where the focus went, and Enter presses the button it
    // reaches.
    enableAll();
    host.FocusAndSelectAll(kProbeCheck);
    host.EnableItem(kProbeCheck, false);
    found.ExpectEqual(keyboard.focusedId(), kProbeEdit, "the focus after the check box was disabled");
    keyboard.press(Key::Tab);
    found.ExpectEqual(keyboard.focusedId(), kProbeButton, "the focus after Tab");
    probe.commands.clear();
    keyboard.press(Key::Enter);
    found.ExpectEqual(lastCommand(), kProbeButton, "Enter on the button that Tab reached");
    enableAll();
    return found;
}

Findings CheckTimers(ProbeDialog& probe, const WaitFor& waitFor)
{
    Findings found;
    const auto wait = [&](int ms) { waitFor([] { return false; }, ms); };

    found.Expect(probe.SetTimer(7, 10), "SetTimer(7, 10 ms) is granted");
    found.Expect(probe.SetTimer(9, 10), "SetTimer(9, 10 ms) is granted");
    found.Expect(waitFor([&] { return probe.TicksOf(7) >= 3 && probe.TicksOf(9) >= 3; }, 5000),
                 "both timers tick");

    found.Expect(probe.KillTimer(7), "KillTimer(7) stops a running timer");
    found.Expect(!probe.KillTimer(8), "KillTimer(8) says false: no such timer");
    const int sevens = probe.TicksOf(7);
    wait(100);
    found.ExpectEqual(probe.TicksOf(7) - sevens, 0, "ticks of timer 7 after it was killed");
    found.Expect(probe.TicksOf(9) > 0, "timer 9 still ticks");

    // Set again with another period: one timer 9, which one kill stops.
    found.Expect(probe.SetTimer(9, 5), "SetTimer(9, 5 ms) replaces timer 9");
    found.Expect(probe.KillTimer(9), "KillTimer(9) stops the replaced timer");
    found.Expect(!probe.KillTimer(9), "a second KillTimer(9) finds no timer");
    const int nines = probe.TicksOf(9);
    wait(100);
    found.ExpectEqual(probe.TicksOf(9) - nines, 0, "ticks of timer 9 after it was replaced and killed");
    return found;
}

Findings CheckPushAndPull(CVexmoorDlg& dialog, platform::DialogHost& host)
{
    using namespace res;
    Findings found;
    const std::string longStatus = "Quorvantex Not Detected !! (a status longer than its field)";
    dialog.m_t1C = "+21.500   ";
    dialog.m_t1F = "+70.700   ";
    dialog.m_r1 = "110.2500 ";
    dialog.m_deviceStatus = longStatus;
    dialog.m_ch1Active = 1;
    dialog.m_recordStatus = "Recording...";
    dialog.m_intervalSec = -3;
    dialog.m_t2C = "-5.000    ";
    dialog.m_t2F = "+23.000   ";
    dialog.m_r2 = " 98.0400 ";
    dialog.m_diff = "+26.500   ";
    dialog.m_ch2Active = 0;
    dialog.UpdateData(false);

    const std::pair<int, std::string> shown[] = {
        {IDC_T1_CELSIUS, "+21.500   "}, {IDC_T1_FAHRENHEIT, "+70.700   "}, {IDC_R1, "110.2500 "},
        {IDC_DEVICE_STATUS, longStatus}, {IDC_RECORD_STATUS, "Recording..."}, {IDC_INTERVAL, "-3"},
        {IDC_T2_CELSIUS, "-5.000    "},  {IDC_T2_FAHRENHEIT, "+23.000   "},  {IDC_R2, " 98.0400 "},
        {IDC_DIFF, "+26.500   "},
    };
    for (const auto& [id, text] : shown) {
        found.ExpectEqual(host.GetItemText(id), text, "control " + std::to_string(id) + " after a push");
    }
    found.ExpectEqual(host.GetCheck(IDC_CH1_ACTIVE), 1, "indicator 1 after a push");
    found.ExpectEqual(host.GetCheck(IDC_CH2_ACTIVE), 0, "indicator 2 after a push");

    // What a user changes between two exchanges.
    host.SetCheck(IDC_CH1_ACTIVE, 0);
    host.SetCheck(IDC_CH2_ACTIVE, 1);
    host.SetItemText(IDC_INTERVAL, " 007 ");
    host.SetItemText(IDC_T2_FAHRENHEIT, "+73.420   ");
    host.SetItemText(IDC_DIFF, "");

    found.Expect(dialog.UpdateData(true), "the pull succeeds");
    found.ExpectEqual(dialog.m_ch1Active, 0, "m_ch1Active after the pull");
    found.ExpectEqual(dialog.m_ch2Active, 1, "m_ch2Active after the pull");
    found.ExpectEqual(dialog.m_intervalSec, 7, "m_intervalSec after the pull of \" 007 \"");
    found.ExpectEqual(dialog.m_t2F, std::string("+73.420   "), "m_t2F after the pull");
    found.ExpectEqual(dialog.m_diff, std::string(), "m_diff after the pull of an empty field");
    found.ExpectEqual(dialog.m_t1C, std::string("+21.500   "), "m_t1C after the pull");
    found.ExpectEqual(dialog.m_deviceStatus, longStatus, "m_deviceStatus after the pull");
    found.ExpectEqual(dialog.m_recordStatus, std::string("Recording..."), "m_recordStatus after the pull");

    // The largest interval and its neighbour beyond the 32-bit range.
    host.SetItemText(IDC_INTERVAL, "99999999999");
    found.Expect(dialog.UpdateData(true), "the pull of eleven nines succeeds");
    found.ExpectEqual(dialog.m_intervalSec, 2147483647, "eleven nines are read as the largest interval");
    dialog.UpdateData(false);
    found.ExpectEqual(host.GetItemText(IDC_INTERVAL), std::string("2147483647"), "the interval pushed back");
    return found;
}

Findings CheckFailedPull(CVexmoorDlg& dialog, platform::DialogHost& host,
                         const std::function<std::vector<std::string>()>& boxTexts)
{
    using namespace res;
    Findings found;
    dialog.m_intervalSec = 4;
    dialog.m_t2C = "unchanged";
    dialog.UpdateData(false);
    host.SetItemText(IDC_INTERVAL, "abc");
    host.SetItemText(IDC_T2_CELSIUS, "typed");
    const std::size_t boxesBefore = boxTexts().size();

    found.Expect(!dialog.UpdateData(true), "the pull of \"abc\" fails");
    found.ExpectEqual(dialog.m_intervalSec, 4, "m_intervalSec after the failed pull");
    found.ExpectEqual(dialog.m_t2C, std::string("unchanged"), "m_t2C (after the interval) is not read");
    found.ExpectEqual(host.GetItemText(IDC_INTERVAL), std::string("abc"), "the interval field keeps its text");
    const std::vector<std::string> boxes = boxTexts();
    found.ExpectEqual(boxes.size() - boxesBefore, std::size_t{1}, "message boxes shown by the failed pull");
    if (boxes.size() > boxesBefore) {
        found.ExpectEqual(boxes.back(), std::string("Please enter an integer."), "the failed pull's message");
    }
    return found;
}

} // namespace vexmoor::test
