// The floor of the Windows whole-process figures: the least any program
// must do to show this window on the instrument, written plainly against
// the Windows API. The main dialog's template (its 37 controls and font, the
// same in-memory template the program builds) shown by the system's dialog
// manager, with the program's manifest and resources; before it shows, the
// driver library loaded by name and the instrument identified as the
// program does it: opened by its description, the line set (flow control,
// speed, data format), reset and purged, the identify request written, the
// greeting read and shown in the status line. No framework, timer, log or
// trend. Escape or the close box ends it.

#include "link/D2xxTypes.h"
#include "link/Protocol.h"
#include "platform/LibraryLoader.h"
#include "platform/win32/TemplateBytes.h"
#include "platform/win32/WinApi.h"
#include "res/Templates.h"
#include "res/resource.h"

#include <commctrl.h>

#include <string>

namespace {

using namespace vexmoor::d2xx;

// The driver's entry points the identification needs; null when missing.
struct Driver {
    HMODULE library = nullptr;
    FT_OpenEx_t openEx = nullptr;
    FT_Close_t close = nullptr;
    FT_SetFlowControl_t setFlowControl = nullptr;
    FT_SetBaudRate_t setBaudRate = nullptr;
    FT_SetDataCharacteristics_t setDataCharacteristics = nullptr;
    FT_ResetDevice_t resetDevice = nullptr;
    FT_Purge_t purge = nullptr;
    FT_SetTimeouts_t setTimeouts = nullptr;
    FT_Write_t write = nullptr;
    FT_Read_t read = nullptr;
    FT_HANDLE device = nullptr;

    template <typename Entry>
    void Find(Entry& entry, const char* name)
    {
        entry = reinterpret_cast<Entry>(reinterpret_cast<void*>(::GetProcAddress(library, name)));
    }

    bool Load()
    {
        library = ::LoadLibraryA(std::string(vexmoor::platform::D2xxLibraryFileName()).c_str());
        if (library == nullptr) {
            return false;
        }
        Find(openEx, "FT_OpenEx");
        Find(close, "FT_Close");
        Find(setFlowControl, "FT_SetFlowControl");
        Find(setBaudRate, "FT_SetBaudRate");
        Find(setDataCharacteristics, "FT_SetDataCharacteristics");
        Find(resetDevice, "FT_ResetDevice");
        Find(purge, "FT_Purge");
        Find(setTimeouts, "FT_SetTimeouts");
        Find(write, "FT_Write");
        Find(read, "FT_Read");
        return openEx && close && setFlowControl && setBaudRate && setDataCharacteristics && resetDevice && purge &&
               setTimeouts && write && read;
    }

    // The greeting as the status line shows it; empty if none came.
    std::string Identify()
    {
        char description[] = "Quorvantex Z5 RevavaZevod";
        if (!Load() || openEx(description, FT_OPEN_BY_DESCRIPTION, &device) != FT_OK) {
            return {};
        }
        setFlowControl(device, FT_FLOW_XON_XOFF, 0x11, 0x13);
        setBaudRate(device, 115200);
        setDataCharacteristics(device, FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_NONE);
        resetDevice(device);
        purge(device, FT_PURGE_RX);
        setTimeouts(device, 1000, 1000);
        vexmoor::Request request = vexmoor::kIdentifyRequest;
        vexmoor::GreetingArea greeting{};
        vexmoor::d2xx::DWORD count = 0;
        write(device, request.data(), vexmoor::kRequestLength, &count);
        read(device, greeting.data(), 18, &count);
        setTimeouts(device, 500, 500);
        return std::string(greeting.begin(), greeting.begin() + count);
    }

    ~Driver()
    {
        if (device != nullptr) {
            close(device);
        }
        if (library != nullptr) {
            ::FreeLibrary(library);
        }
    }
};

INT_PTR CALLBACK FloorProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        auto& driver = *reinterpret_cast<Driver*>(lParam);
        ::SetDlgItemTextA(dialog, vexmoor::res::IDC_DEVICE_STATUS, driver.Identify().c_str());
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
    Driver driver;
    const std::vector<std::uint32_t> bytes =
        vexmoor::platform::win32::BuildDialogTemplate(vexmoor::res::MainDialogTemplate());
    return static_cast<int>(::DialogBoxIndirectParamW(instance, reinterpret_cast<const DLGTEMPLATE*>(bytes.data()),
                                                      nullptr, FloorProc, reinterpret_cast<LPARAM>(&driver)));
}
