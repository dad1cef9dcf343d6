// The floor of the Windows whole-process figures: the main dialog's template
// (its 37 controls and font, the same in-memory template the program builds)
// shown by the system's dialog manager, with the program's manifest and
// resources, and nothing else: no driver, no timer, no log. Escape or the
// close box ends it.

#include "platform/win32/TemplateBytes.h"
#include "platform/win32/WinApi.h"
#include "res/Templates.h"

#include <commctrl.h>

namespace {

INT_PTR CALLBACK FloorProc(HWND dialog, UINT message, WPARAM wParam, LPARAM /*lParam*/)
{
    if (message == WM_INITDIALOG) {
        return TRUE;
    }
    if (message == WM_COMMAND && (LOWORD(wParam) == IDCANCEL || LOWORD(wParam) == IDOK)) {
        ::EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE /*previous*/, LPSTR /*commandLine*/, int /*show*/)
{
    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);
    const std::vector<std::uint32_t> bytes =
        vexmoor::platform::win32::BuildDialogTemplate(vexmoor::res::MainDialogTemplate());
    return static_cast<int>(::DialogBoxIndirectParamW(
        instance, reinterpret_cast<const DLGTEMPLATE*>(bytes.data()), nullptr, FloorProc, 0));
}
