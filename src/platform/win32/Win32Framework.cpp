#include "platform/win32/Win32Framework.h"

#include <utility>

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
    auto host = std::make_unique<Win32DialogHost>(dialogTemplate, dialog, ownerWindow, instance_);
    for (const WindowMenuCommand& command : windowMenuCommands_) {
        if (command.templateId == dialogTemplate.id) {
            host->AddWindowMenuCommand(command.text, command.action);
        }
    }
    return host;
}

void Win32Framework::AddWindowMenuCommand(int templateId, std::string text, Win32DialogHost::WindowMenuAction action)
{
    windowMenuCommands_.push_back(WindowMenuCommand{templateId, std::move(text), std::move(action)});
}

} // namespace vexmoor::platform::win32
