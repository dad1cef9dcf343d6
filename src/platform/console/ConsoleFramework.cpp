#include "platform/console/ConsoleFramework.h"

#include "platform/console/StopRequest.h"

#include <algorithm>
#include <cstdio>
#include <thread>

namespace vexmoor::platform::console {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

std::unique_ptr<DialogHost> ConsoleFramework::CreateHost(const DialogTemplate& dialogTemplate, CDialog& dialog,
                                                         CDialog* /*owner*/)
{
    return std::make_unique<ConsoleDialogHost>(dialogTemplate, dialog, *this);
}

void ConsoleFramework::ShowBox(std::string_view text, BoxIcon icon)
{
    boxes_.push_back({std::string(text), icon});
    if (hooks.box) {
        hooks.box(boxes_.back());
    } else {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
        std::fflush(stderr);
    }
}

ConsoleDialogHost::ConsoleDialogHost(const DialogTemplate& dialogTemplate, CDialog& dialog,
                                     ConsoleFramework& framework)
    : dialog_(dialog), framework_(framework)
{
    for (const ControlTemplate& control : dialogTemplate.controls) {
        if (control.id != kUnaddressed) {
            controls_[control.id].text = std::string(control.caption);
        }
    }
}

bool ConsoleDialogHost::Click(int id)
{
    if (!IsItemEnabled(id)) {
        return false;
    }
    dialog_.OnCommand(id);
    return true;
}

int ConsoleDialogHost::RunModal()
{
    dialog_.OnInitDialog();
    if (framework_.hooks.initialised && !Ended()) {
        framework_.hooks.initialised(*this);
    }
    while (!Ended()) {
        Step(SteadyTime::max());
    }
    return *endCode_;
}

bool ConsoleDialogHost::RunUntil(const std::function<bool()>& done, milliseconds timeout)
{
    const SteadyTime limit = steady_clock::now() + timeout;
    while (!done() && !Ended() && steady_clock::now() < limit) {
        Step(limit);
    }
    return done();
}

void ConsoleDialogHost::Step(SteadyTime limit)
{
    const std::optional<SteadyTime> deadline = stopHandled_ ? std::nullopt : framework_.Deadline();
    SteadyTime now = steady_clock::now();
    if (!stopHandled_ && (StopRequested() || (deadline && *deadline <= now))) {
        Stop();
        return;
    }

    SteadyTime wake = limit;
    if (deadline && *deadline < wake) {
        wake = *deadline;
    }
    for (const auto& [id, timer] : timers_) {
        if (timer.due < wake) {
            wake = timer.due;
        }
    }
    if (wake > now) {
        // Rounded up, so that the wait does not end just before the moment
        // and spin through waits of no time.
        const auto wait = wake == SteadyTime::max()
                              ? milliseconds(-1)
                              : std::chrono::ceil<milliseconds>(wake - now);
        if (stopHandled_) {
            // The stop is in hand: a request still pending must not end
            // every wait at once.
            std::this_thread::sleep_for(wait.count() < 0 ? milliseconds(60000) : wait);
        } else {
            WaitForStop(wait);
        }
        now = steady_clock::now();
        if (now < wake || stopHandled_ || StopRequested()) {
            return;
        }
    }
    DeliverDueTimers();
}

void ConsoleDialogHost::DeliverDueTimers()
{
    // One message per timer that is due, the longest-waiting first. The
    // dialog may set and kill timers while it handles one, so each is
    // looked up afresh.
    const SteadyTime now = steady_clock::now();
    std::vector<std::uintptr_t> due;
    for (const auto& [id, timer] : timers_) {
        if (timer.due <= now) {
            due.push_back(id);
        }
    }
    std::sort(due.begin(), due.end(),
              [this](std::uintptr_t a, std::uintptr_t b) { return timers_.at(a).due < timers_.at(b).due; });
    for (const std::uintptr_t id : due) {
        const auto found = timers_.find(id);
        if (Ended() || found == timers_.end() || found->second.due > now) {
            continue;
        }
        // The next tick a period after this one was due; ticks missed while
        // the thread was held up are skipped, not delivered in a burst.
        Timer& timer = found->second;
        timer.due += timer.period;
        if (timer.due <= now) {
            const auto behind = (now - timer.due) / timer.period + 1;
            timer.due += timer.period * behind;
        }
        dialog_.OnTimer(id);
        if (framework_.hooks.afterMessage && !Ended()) {
            framework_.hooks.afterMessage(*this);
        }
    }
}

void ConsoleDialogHost::Stop()
{
    stopHandled_ = true;
    if (framework_.hooks.stop) {
        framework_.hooks.stop(*this);
    } else {
        dialog_.OnCommand(IDCANCEL);
    }
}

void ConsoleDialogHost::EndDialog(int code)
{
    if (!endCode_) {
        endCode_ = code;
    }
}

std::string ConsoleDialogHost::GetItemText(int id) const
{
    const auto found = controls_.find(id);
    return found == controls_.end() ? std::string() : found->second.text;
}

void ConsoleDialogHost::SetItemText(int id, std::string_view text)
{
    if (const auto found = controls_.find(id); found != controls_.end()) {
        found->second.text = std::string(text);
    }
}

int ConsoleDialogHost::GetCheck(int id) const
{
    const auto found = controls_.find(id);
    return found == controls_.end() ? 0 : found->second.check;
}

void ConsoleDialogHost::SetCheck(int id, int state)
{
    if (const auto found = controls_.find(id); found != controls_.end()) {
        found->second.check = state;
    }
}

void ConsoleDialogHost::FocusAndSelectAll(int /*id*/) {}

void ConsoleDialogHost::EnableItem(int id, bool enable)
{
    if (const auto found = controls_.find(id); found != controls_.end()) {
        found->second.enabled = enable;
    }
}

bool ConsoleDialogHost::IsItemEnabled(int id) const
{
    const auto found = controls_.find(id);
    return found != controls_.end() && found->second.enabled;
}

bool ConsoleDialogHost::SetTimer(std::uintptr_t id, std::uint32_t periodMs)
{
    // A period of 0 would tick without end; the system's timers make it
    // their shortest, and so does this one.
    const milliseconds period(periodMs == 0 ? 1 : periodMs);
    timers_[id] = Timer{period, steady_clock::now() + period};
    return true;
}

bool ConsoleDialogHost::KillTimer(std::uintptr_t id)
{
    return timers_.erase(id) != 0;
}

void ConsoleDialogHost::MessageBox(std::string_view text, BoxIcon icon)
{
    framework_.ShowBox(text, icon);
}

void ConsoleDialogHost::UpdateWindow()
{
    if (framework_.hooks.repaint) {
        framework_.hooks.repaint(*this);
    }
}

} // namespace vexmoor::platform::console
