#pragma once
// The Windows backend of the dialog framework: a Win32DialogHost for every
// dialog that runs, owned by its owner dialog's window.

#include "platform/Dialog.h"
#include "platform/win32/Win32DialogHost.h"

#include <memory>
#include <string>
#include <vector>

namespace vexmoor::platform::win32 {

class Win32Framework final : public Framework {
public:
    // `instance`: the module whose resources hold the icons; null for the
    // program's own executable.
    explicit Win32Framework(ModuleInstance instance = nullptr);

    std::unique_ptr<DialogHost> CreateHost(const DialogTemplate& dialogTemplate, CDialog& dialog,
                                           CDialog* owner) override;

    // A command of the window menu that the program adds beside the dialog
    // code, for every dialog made from template `templateId`: after "Close",
    // before the items the dialog appends; runs `action` with the dialog's
    // window once the menu has closed.
    void AddWindowMenuCommand(int templateId, std::string text, Win32DialogHost::WindowMenuAction action);

private:
    struct WindowMenuCommand {
        int templateId;
        std::string text;
        Win32DialogHost::WindowMenuAction action;
    };
    ModuleInstance instance_;
    std::vector<WindowMenuCommand> windowMenuCommands_;
};

} // namespace vexmoor::platform::win32
