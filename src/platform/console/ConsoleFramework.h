#pragma once
// The console backend of the dialog framework: the dialog runs without a
// window. Its controls are values held from the template (text, check,
// enabled); timers are a wait of the process's one thread on a steady
// clock; a message box is a line on standard error, remembered; UpdateWindow
// is the moment a program redraws what it shows of the dialog (a status
// line). The program drives the dialog through the framework's hooks: it
// presses buttons once the dialog has initialised, looks at the dialog after
// every message, and ends it when a stop is requested (StopRequest.h) or a
// deadline passes.

#include "platform/Dialog.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexmoor::platform::console {

class ConsoleDialogHost;

using SteadyTime = std::chrono::steady_clock::time_point;

struct ConsoleBox {
    std::string text;
    BoxIcon icon;
};

class ConsoleFramework final : public Framework {
public:
    std::unique_ptr<DialogHost> CreateHost(const DialogTemplate& dialogTemplate, CDialog& dialog,
                                           CDialog* owner) override;

    // Each hook runs on the dialog's thread inside RunModal, with the
    // running dialog's host; any of them may end the dialog.
    struct Hooks {
        // After OnInitDialog: the user's first clicks.
        std::function<void(ConsoleDialogHost&)> initialised;
        // After each timer message has been handled.
        std::function<void(ConsoleDialogHost&)> afterMessage;
        // Once, when a stop has been requested (StopRequest.h) or the
        // deadline has passed. Without this hook the dialog is cancelled.
        std::function<void(ConsoleDialogHost&)> stop;
        // UpdateWindow: the dialog's values have changed.
        std::function<void(ConsoleDialogHost&)> repaint;
        // A message box's text; without this hook it goes to standard
        // error as a line of its own.
        std::function<void(const ConsoleBox&)> box;
    };
    Hooks hooks;

    // A moment at which the stop hook runs, as when a stop is requested.
    void SetDeadline(std::optional<SteadyTime> deadline) { deadline_ = deadline; }
    std::optional<SteadyTime> Deadline() const { return deadline_; }

    // Every box shown so far, oldest first.
    const std::vector<ConsoleBox>& Boxes() const { return boxes_; }
    void ShowBox(std::string_view text, BoxIcon icon);

private:
    std::optional<SteadyTime> deadline_;
    std::vector<ConsoleBox> boxes_;
};

class ConsoleDialogHost final : public DialogHost {
public:
    ConsoleDialogHost(const DialogTemplate& dialogTemplate, CDialog& dialog, ConsoleFramework& framework);

    CDialog& Dialog() { return dialog_; }

    // A click as a user's: a command for an enabled control; false (and
    // nothing sent) for a disabled or unknown one.
    bool Click(int id);

    // Delivers timer messages, and runs the stop hook when a stop is
    // requested or the deadline passes, until `done` holds, the dialog has
    // ended or `timeout` has passed; returns whether `done` holds.
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
    bool Ended() const { return endCode_.has_value(); }

    // DialogHost.
    int RunModal() override;
    void EndDialog(int code) override;
    std::string GetItemText(int id) const override;
    void SetItemText(int id, std::string_view text) override;
    int GetCheck(int id) const override;
    void SetCheck(int id, int state) override;
    void FocusAndSelectAll(int id) override;
    void EnableItem(int id, bool enable) override;
    bool IsItemEnabled(int id) const override;
    bool SetTimer(std::uintptr_t id, std::uint32_t periodMs) override;
    bool KillTimer(std::uintptr_t id) override;
    void MessageBox(std::string_view text, BoxIcon icon) override;
    void UpdateWindow() override;
    bool HasSystemMenu() const override { return false; }
    void AppendSystemMenuSeparator() override {}
    void AppendSystemMenuItem(std::uint32_t, std::string_view) override {}
    void SetIcon(IconHandle, bool) override {}
    bool IsIconic() const override { return false; }
    PixelSize ClientSize() const override { return {0, 0}; }
    PixelSize StandardIconSize() const override { return {0, 0}; }
    void EraseIconBackground() override {}
    void DrawIcon(IconHandle, int, int) override {}
    void DefaultPaint() override {}

private:
    struct Control {
        std::string text;
        int check = 0;
        bool enabled = true;
    };
    struct Timer {
        std::chrono::milliseconds period;
        SteadyTime due;
    };

    // Waits for the next due timer, a stop request or the deadline, no later
    // than `limit`, and handles what came.
    void Step(SteadyTime limit);
    void DeliverDueTimers();
    void Stop();

    CDialog& dialog_;
    ConsoleFramework& framework_;
    std::map<int, Control> controls_;
    std::map<std::uintptr_t, Timer> timers_;
    std::optional<int> endCode_;
    bool stopHandled_ = false;
};

} // namespace vexmoor::platform::console
