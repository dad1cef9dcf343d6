// The program's entry on Windows: the Windows API's own dialogs (no Qt), the
// trend of the readings with its window, then the application shell.

#include "app/Vexmoor.h"
#include "platform/Clock.h"
#include "platform/LibrarySearch.h"
#include "platform/win32/WinApi.h"
#include "platform/win32/Win32Framework.h"
#include "res/resource.h"
#include "trend/TrendStore.h"
#include "trend/win32/TrendWindow.h"

#include <commctrl.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE /*previous*/, LPSTR /*commandLine*/, int /*show*/)
{
    // The driver library is looked for by name: in the program's folder and
    // the system's, never in the working folder, where anyone who can write
    // to the log's folder could put one.
    vexmoor::platform::KeepWorkingFolderOutOfLibrarySearch();

    // The standard controls in the visual styles of common controls 6 (the
    // manifest asks for them).
    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);

    // The readings of this run, kept while the program runs; the trend
    // window shows them and follows them live.
    vexmoor::platform::SystemClock clock;
    vexmoor::TrendStore trend(clock);
    vexmoor::trend::win32::TrendWindow trendWindow(trend);

    vexmoor::platform::win32::Win32Framework framework(instance);
    framework.AddWindowMenuCommand(vexmoor::res::IDD_VEXMOOR_DIALOG, "&Trend...",
                                   [&](HWND window) { trendWindow.Show(window); });
    vexmoor::CVexmoorApp app(framework, &trend);
    app.InitInstance();
    return 0;
}
