#include "platform/win32/Win32Framework.h"

namespace vexmoor::platform::win32 {

Win32Framework::Win32Framework(ModuleInstance instance) : instance_(instance) {}

std::unique_ptr<DialogHost> Win32Framework::CreateHost(const DialogTemplate& dialogTemplate, CDialog& dialog,
                                                       CDialog* owner)
{
    WindowHandle ownerWindow = nullptr;
    if (owner != nullptr) {
        if (auto* ownerHost = dynamic_cast<Win32DialogHost*>(owner->Host())) {
            ownerWindow = ownerHost->Window();
        }
    }
    return std::make_unique<Win32DialogHost>(dialogTemplate, dialog, ownerWindow, instance_);
}

} // namespace vexmoor::platform::win32
