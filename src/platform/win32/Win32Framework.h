#pragma once
// The Windows backend of the dialog framework: a Win32DialogHost for every
// dialog that runs, owned by its owner dialog's window.

#include "platform/Dialog.h"
#include "platform/win32/Win32DialogHost.h"

#include <memory>

namespace vexmoor::platform::win32 {

class Win32Framework final : public Framework {
public:
    // `instance`: the module whose resources hold the icons; null for the
    // program's own executable.
    explicit Win32Framework(ModuleInstance instance = nullptr);

    std::unique_ptr<DialogHost> CreateHost(const DialogTemplate& dialogTemplate, CDialog& dialog,
                                           CDialog* owner) override;

private:
    ModuleInstance instance_;
};

} // namespace vexmoor::platform::win32
