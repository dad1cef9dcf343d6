#pragma once
// What every backend of the dialog framework must do, checked through the
// framework's own interface only, so the same checks run on the Qt backend
// (tests/qt), the Windows one (tests/win32) and the console one
// (tests/record). Each check runs inside a
// dialog the backend is running, and returns what did not hold (empty when
// all did); the backend's test reports it in its own test framework.

#include "platform/Dialog.h"
#include "ui/VexmoorDlg.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vexmoor::test {

// Runs the backend's message loop until `ready` holds or `timeoutMs` passes;
// returns whether it held.
using WaitFor = std::function<bool(const std::function<bool()>& ready, int timeoutMs)>;

// What a check found wrong, one line each.
class Findings {
public:
    void Expect(bool holds, std::string_view what);
    template <typename Actual, typename Expected>
    void ExpectEqual(const Actual& actual, const Expected& expected, std::string_view what)
    {
        if (!(actual == expected)) {
            lines_.push_back(std::string(what) + ": got " + Show(actual) + ", expected " + Show(expected));
        }
    }
    const std::vector<std::string>& Lines() const { return lines_; }
    std::string Joined() const;

private:
    static std::string Show(const std::string& value) { return "\"" + value + "\""; }
    static std::string Show(std::string_view value) { return Show(std::string(value)); }
    static std::string Show(const char* value) { return Show(std::string(value)); }
    template <typename Number>
    static std::string Show(Number value)
    {
        return std::to_string(value);
    }
    std::vector<std::string> lines_;
};

// A small dialog whose timer ticks and commands are recorded (its commands
// do nothing else, so Enter and Escape leave it open): an edit field (100),
// a push button (101) and an automatic check box (102), in that tab order.
constexpr int kProbeEdit = 100;
constexpr int kProbeButton = 101;
constexpr int kProbeCheck = 102;
const platform::DialogTemplate& ProbeTemplate();

class ProbeDialog final : public platform::CDialog {
public:
    explicit ProbeDialog(platform::Framework& framework) : CDialog(ProbeTemplate(), framework, nullptr) {}
    void OnTimer(std::uintptr_t id) override { ticks.push_back(id); }
    void OnCommand(int id) override { commands.push_back(id); }
    int TicksOf(std::uintptr_t id) const;
    std::vector<std::uintptr_t> ticks;
    std::vector<int> commands;
};

// Texts (UTF-8 both ways, bytes that are not UTF-8 back unchanged, empty,
// long) and check states through the
// controls of a running probe dialog; enabling and disabling; an identifier
// no control has.
Findings CheckControls(platform::DialogHost& host);

// The keyboard as a backend's test gives it to a check: real keys to
// whatever has the focus (the window when no control has it), each handled
// before it returns, and the control that has the focus.
enum class Key : std::uint8_t { Tab, Enter, Escape };
struct Keyboard {
    std::function<void(Key)> press;
    // The identifier of the control with the focus; platform::kUnaddressed
    // when none of the dialog's controls has it.
    std::function<int()> focusedId;
};

// Disabling the control that has the focus moves the focus first to the
// next tab stop that is enabled, wrapping round, and to the window itself
// when there is none; then Tab, Enter and Escape keep working on a running
// probe dialog.
Findings CheckFocusLeavesADisabledControl(ProbeDialog& probe, platform::DialogHost& host, const Keyboard& keyboard);

// Timers on a running probe dialog: two at once, each ticking; KillTimer
// stops one and says false for an unknown identifier; setting an identifier
// again replaces its timer, so one kill stops it.
Findings CheckTimers(ProbeDialog& probe, const WaitFor& waitFor);

// The main dialog's twelve bindings through the backend's controls: a push
// shows every member, a pull reads back what the controls hold (the
// interval's blanks and leading zeros as the integer parse takes them).
Findings CheckPushAndPull(CVexmoorDlg& dialog, platform::DialogHost& host);

// A pull with letters in the interval field fails: false, the interval and
// the bindings after it unread. `boxTexts` tells the texts of the message
// boxes the backend's recorder answered so far.
Findings CheckFailedPull(CVexmoorDlg& dialog, platform::DialogHost& host,
                         const std::function<std::vector<std::string>()>& boxTexts);

} // namespace vexmoor::test
