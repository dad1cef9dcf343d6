#pragma once
// A dialog template made into the system's extended dialog template
// (DLGTEMPLATEEX with its DLGITEMTEMPLATEEX items) in memory, for the
// system's own modal dialog box: the template's font, and each control kind
// as the window class and styles it stands for.

#include "platform/DialogTemplate.h"

#include <cstdint>
#include <vector>

namespace vexmoor::platform::win32 {

struct WindowStyles {
    std::uint32_t style;
    std::uint32_t exStyle;
};

// The dialog window's styles: a pop-up with caption, window menu and modal
// frame, the template's font; visible once created and with a taskbar
// button of its own when it is an application window.
WindowStyles DialogWindowStyles(const DialogTemplate& dialogTemplate);

// A control's predefined window class (its atom: 0x0080 button, 0x0081
// edit, 0x0082 static) and styles.
struct ControlClass {
    std::uint16_t atom;
    std::uint32_t style;
};
ControlClass ControlClassOf(const ControlTemplate& control);

// The whole template; its data is aligned for the system (as any vector's).
// Empty when the template has more controls than the format can hold.
std::vector<std::uint32_t> BuildDialogTemplate(const DialogTemplate& dialogTemplate);

} // namespace vexmoor::platform::win32
