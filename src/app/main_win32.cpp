// The program's entry on Windows: the Windows API's own dialogs (no Qt),
// then the application shell.

#include "app/Vexmoor.h"
#include "platform/win32/Win32Framework.h"
#include "platform/win32/WinApi.h"

#include <commctrl.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE /*previous*/, LPSTR /*commandLine*/, int /*show*/)
{
    // The standard controls in the visual styles of common controls 6 (the
    // manifest asks for them).
    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);

    vexmoor::platform::win32::Win32Framework framework(instance);
    vexmoor::CVexmoorApp app(framework);
    app.InitInstance();
    return 0;
}
