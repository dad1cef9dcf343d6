// The console backend: what every backend must do (support/HostContract),
// and what is its own: ticks missed while the thread was held up are
// skipped, not delivered in a burst; a stop request (a signal) wakes the
// wait and runs the stop hook; a signal ignored at start stays ignored.

#include "platform/console/ConsoleFramework.h"
#include "platform/console/StopRequest.h"
#include "support/HostContract.h"
#include "support/MainDialogRig.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <signal.h>
#include <unistd.h>
#endif

#include <thread>

namespace vexmoor {
namespace {

using namespace std::chrono_literals;
using platform::console::ConsoleDialogHost;
using platform::console::ConsoleFramework;

// Runs `inside` in the running dialog, then ends it.
void RunModal(ConsoleFramework& framework, platform::CDialog& dialog,
              const std::function<void(ConsoleDialogHost&)>& inside)
{
    framework.hooks.initialised = [&](ConsoleDialogHost& host) {
        inside(host);
        host.EndDialog(0);
    };
    dialog.DoModal();
}

bool WaitFor(ConsoleDialogHost*& running, const std::function<bool()>& ready, int timeoutMs)
{
    return running->RunUntil(ready, std::chrono::milliseconds(timeoutMs));
}

TEST(ConsoleBackend, HostContract)
{
    test::ScopedWorkDir workDir;  // the main dialog opens its log here
    ConsoleFramework framework;
    {
        test::ProbeDialog probe(framework);
        test::Findings found;
        RunModal(framework, probe, [&](ConsoleDialogHost& host) { found = test::CheckControls(host); });
        EXPECT_TRUE(found.Lines().empty()) << found.Joined();
    }
    {
        test::ProbeDialog probe(framework);
        test::Findings found;
        ConsoleDialogHost* running = nullptr;
        RunModal(framework, probe, [&](ConsoleDialogHost& host) {
            running = &host;
            found = test::CheckTimers(probe, [&](const std::function<bool()>& ready, int timeoutMs) {
                return WaitFor(running, ready, timeoutMs);
            });
        });
        EXPECT_TRUE(found.Lines().empty()) << found.Joined();
    }
    {
        test::MainDialogRig rig(framework);
        test::Findings pushPull;
        test::Findings failed;
        RunModal(framework, rig.dialog, [&](ConsoleDialogHost& host) {
            pushPull = test::CheckPushAndPull(rig.dialog, host);
            failed = test::CheckFailedPull(rig.dialog, host, [&] {
                std::vector<std::string> texts;
                for (const auto& box : framework.Boxes()) {
                    texts.push_back(box.text);
                }
                return texts;
            });
        });
        EXPECT_TRUE(pushPull.Lines().empty()) << pushPull.Joined();
        EXPECT_TRUE(failed.Lines().empty()) << failed.Joined();
    }
}

// A tick held up for ten periods: the ticks missed meanwhile are dropped.
// Delivered in a burst, the count would reach the periods that passed.
TEST(ConsoleBackend, TicksMissedWhileHeldUpAreSkipped)
{
    struct Stalling final : platform::CDialog {
        explicit Stalling(platform::Framework& framework) : CDialog(test::ProbeTemplate(), framework, nullptr) {}
        void OnTimer(std::uintptr_t) override
        {
            if (++ticks == 1) {
                std::this_thread::sleep_for(1050ms);
            }
        }
        int ticks = 0;
    };
    ConsoleFramework framework;
    Stalling dialog(framework);
    std::chrono::steady_clock::time_point set;
    std::chrono::steady_clock::time_point end;
    RunModal(framework, dialog, [&](ConsoleDialogHost& host) {
        set = std::chrono::steady_clock::now();
        ASSERT_TRUE(dialog.SetTimer(7, 100));
        host.RunUntil([] { return false; }, 1600ms);
        end = std::chrono::steady_clock::now();
    });
    const auto periods = static_cast<int>((end - set) / 100ms);
    EXPECT_GE(dialog.ticks, 3) << "the timer ticks on after the hold-up";
    EXPECT_LE(dialog.ticks, periods - 5) << "of " << periods << " periods";
}

#if !defined(_WIN32)
// In a process of its own: the stop request is process-wide. (On Windows,
// the console control events are sent to the real program under wine:
// tests/win32-record.)
TEST(ConsoleBackendDeathTest, ASignalWakesTheWaitAndRunsTheStopHook)
{
    EXPECT_EXIT(
        {
            ASSERT_TRUE(platform::console::InstallStopHandlers());
            ConsoleFramework framework;
            test::ProbeDialog probe(framework);
            bool stopped = false;
            framework.hooks.initialised = [&](ConsoleDialogHost& host) {
                // The only tick would come far too late: the signal must end the wait.
                host.SetTimer(9, 20000);
            };
            framework.hooks.stop = [&](ConsoleDialogHost& host) {
                stopped = true;
                host.EndDialog(0);
            };
            const pid_t self = ::getpid();
            std::thread signaller([self] {
                std::this_thread::sleep_for(200ms);
                ::kill(self, SIGTERM);
            });
            probe.DoModal();
            signaller.join();
            std::exit(stopped && probe.TicksOf(9) == 0 && platform::console::StopCause() == SIGTERM ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(ConsoleBackendDeathTest, ASignalIgnoredAtStartStaysIgnored)
{
    EXPECT_EXIT(
        {
            ::signal(SIGHUP, SIG_IGN);
            ASSERT_TRUE(platform::console::InstallStopHandlers());
            struct sigaction hup {};
            struct sigaction term {};
            ::sigaction(SIGHUP, nullptr, &hup);
            ::sigaction(SIGTERM, nullptr, &term);
            std::exit(hup.sa_handler == SIG_IGN && term.sa_handler != SIG_DFL ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
#endif

} // namespace
} // namespace vexmoor
