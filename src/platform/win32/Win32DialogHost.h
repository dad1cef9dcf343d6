#pragma once
// A dialog's running window through the Windows API alone: the template made
// into an extended dialog template in memory and run by the system's modal
// dialog box, so the dialog manager gives dialog units, the keyboard
// interface (Tab, Enter, Escape) and a modal loop that goes on delivering
// timer messages. Each operation of the framework is the Windows call of the
// same name on the dialog's window or its controls.

#include "platform/Dialog.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct HWND__;
struct HINSTANCE__;
struct HICON__;

namespace vexmoor::platform::win32 {

using WindowHandle = HWND__*;
using ModuleInstance = HINSTANCE__*;

class Win32DialogHost final : public DialogHost {
public:
    // `owner`: the owning dialog's window, or null for an unowned one.
    // `instance`: the module whose resources hold the icons.
    Win32DialogHost(const DialogTemplate& dialogTemplate, CDialog& dialog, WindowHandle owner,
                    ModuleInstance instance);
    ~Win32DialogHost() override;
    Win32DialogHost(const Win32DialogHost&) = delete;
    Win32DialogHost& operator=(const Win32DialogHost&) = delete;

    int RunModal() override;
    void EndDialog(int code) override;

    std::string GetItemText(int id) const override;
    void SetItemText(int id, std::string_view text) override;
    int GetCheck(int id) const override;
    void SetCheck(int id, int state) override;
    void FocusAndSelectAll(int id) override;

    void EnableItem(int id, bool enable) override;
    bool IsItemEnabled(int id) const override;

    bool SetTimer(std::uintptr_t id, std::uint32_t periodMs) override;
    bool KillTimer(std::uintptr_t id) override;

    void MessageBox(std::string_view text, BoxIcon icon) override;
    void UpdateWindow() override;

    bool HasSystemMenu() const override;
    void AppendSystemMenuSeparator() override;
    void AppendSystemMenuItem(std::uint32_t commandId, std::string_view text) override;

    void SetIcon(IconHandle icon, bool big) override;

    bool IsIconic() const override;
    PixelSize ClientSize() const override;
    PixelSize StandardIconSize() const override;
    void EraseIconBackground() override;
    void DrawIcon(IconHandle icon, int x, int y) override;
    void DefaultPaint() override;

    // A command of the window menu that the program adds beside the dialog
    // code: placed after "Close" and the commands added before it, ahead of
    // the items the dialog appends; runs `action` with the dialog's window
    // once the menu has closed. Added before RunModal.
    using WindowMenuAction = std::function<void(WindowHandle window)>;
    void AddWindowMenuCommand(std::string text, WindowMenuAction action);
    // The command identifier of the first such command; the next ones follow
    // in steps of 0x10.
    static constexpr std::uint32_t kFirstProgramCommand = 0x0100;

    // The dialog's window while it runs, else null.
    WindowHandle Window() const { return window_; }
    // EndDialog has been called: the window is ending or gone.
    bool HasEnded() const { return ended_; }

    // The dialog procedure's work, once the window knows its host.
    std::intptr_t OnMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
    void Attach(WindowHandle window);

private:
    void Centre();
    void InsertWindowMenuCommands();
    // Icon `id` at `side` pixels, loaded once and kept until the host goes.
    HICON__* IconAt(IconHandle id, int side);
    HICON__* StandardIcon(IconHandle id);
    void BeginIconPaint();
    std::intptr_t Paint();

    const DialogTemplate& template_;
    CDialog& dialog_;
    WindowHandle owner_;
    ModuleInstance instance_;
    WindowHandle window_ = nullptr;
    struct WindowMenuCommand {
        std::uint32_t id;
        std::string text;
        WindowMenuAction action;
    };
    std::vector<WindowMenuCommand> windowMenuCommands_;
    bool ended_ = false;
    int endCode_ = 0;

    // The text each control was last given, as the dialog's bytes and as the
    // control shows them, so that a pull gives back the same bytes while
    // the control still shows that text.
    struct GivenText {
        std::string bytes;
        std::wstring shown;
    };
    std::map<int, GivenText> givenTexts_;
    // Icons by (identifier, side), owned: a shared icon is one per resource
    // for the process, whatever size it was first loaded at.
    std::map<std::pair<IconHandle, int>, HICON__*> icons_;

    // While WM_PAINT is handled: the paint context once begun, and whether the
    // dialog asked for the default painting.
    struct PaintState;
    PaintState* paint_ = nullptr;
};

// The application's title: the executable's file name without its extension,
// the caption of every message box.
std::string ApplicationTitle();

} // namespace vexmoor::platform::win32
