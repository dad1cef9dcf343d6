// One decoded tick of the polling cycle inside the real Windows dialog
// (the Win32 backend, shown and painted): status query, read, decode, the
// display texts pushed into the twelve controls and the window repainted at
// once (UpdateWindow), the log line written and flushed, the next request.
// Beside it its floor, the push and repaint alone without a reply, and the
// same tick with a window that does nothing (NullHost). The
// driver answers every request at once with a fixed frame (FixedReplyDriver),
// so the figure is the program's own work. Median of five repetitions.
//
//   vexmoor_win32_tick_bench [ticks-per-repetition]

#include "FixedReplyDriver.h"
#include "TickRig.h"

#include "measure/PollRules.h"
#include "platform/win32/Win32DialogHost.h"
#include "platform/win32/Win32Framework.h"
#include "platform/win32/WinApi.h"
#include "res/resource.h"

#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace vexmoor::bench {
namespace {

// What runs once the window is up, from a thread timer that the dialog's
// own modal loop dispatches.
std::function<void()> g_inWindow;

void CALLBACK RunInWindow(HWND, UINT, UINT_PTR id, DWORD)
{
    ::KillTimer(nullptr, id);
    g_inWindow();
}

// Microseconds per call of `step`, median of five repetitions of `count`.
double MedianMicroseconds(int count, const std::function<void()>& step)
{
    std::vector<double> each;
    for (int repetition = 0; repetition < 5; ++repetition) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < count; ++i) {
            step();
        }
        each.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
                       count);
    }
    std::sort(each.begin(), each.end());
    return each[2];
}

} // namespace
} // namespace vexmoor::bench

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    using namespace vexmoor;
    using namespace vexmoor::bench;
    const int ticks = __argc > 1 ? std::max(1, std::atoi(__argv[1])) : 500;
    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);

    double noWindowTick = 0;
    {
        NoWindowRig headless(FixedReplyTable());
        SetReplyQueued(true);
        noWindowTick = MedianMicroseconds(ticks * 20, [&] { headless.rig.dialog.OnTimer(kPollTimerId); });
    }

    platform::win32::Win32Framework framework(instance);
    Rig rig(framework, FixedReplyTable());
    double pushAndRepaint = 0;
    double decodedTick = 0;
    bool decoded = false;
    g_inWindow = [&] {
        rig.StartRecording();
        SetReplyQueued(false);
        pushAndRepaint = MedianMicroseconds(ticks, [&] {
            rig.dialog.UpdateData(false);
            rig.dialog.UpdateWindow();
        });
        SetReplyQueued(true);
        decodedTick = MedianMicroseconds(ticks, [&] { rig.dialog.OnTimer(kPollTimerId); });
        decoded = rig.dialog.m_run.deviceReady == 1 && !rig.dialog.m_t1C.empty();
        rig.dialog.OnCommand(res::IDC_EXIT);
    };
    ::SetTimer(nullptr, 0, 0, RunInWindow);
    rig.dialog.DoModal();

    if (!decoded) {
        std::fprintf(stderr, "the ticks did not decode replies\n");
        return 1;
    }
    std::printf("One decoded tick in the Windows dialog: %.1f us (median of 5 x %d; target <= 1000 us)\n",
                decodedTick, ticks);
    std::printf("  floor: the push into the controls and the repaint alone: %.1f us\n", pushAndRepaint);
    std::printf("  the same tick without a window: %.2f us\n", noWindowTick);
    std::fflush(stdout);
    return 0;
}
