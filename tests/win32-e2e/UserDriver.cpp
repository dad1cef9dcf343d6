#include "UserDriver.h"

#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <tlhelp32.h>

#include <cwctype>
#include <thread>

namespace vexmoor::win32e2e {
namespace {

constexpr UINT kReplyPatienceMs = 5000;
constexpr wchar_t kDialogClass[] = L"#32770";
constexpr wchar_t kProgramName[] = L"Vexmoor.exe";

std::wstring ClassName(HWND window)
{
    wchar_t name[64] = {};
    const int length = ::GetClassNameW(window, name, 64);
    return std::wstring(name, length > 0 ? static_cast<std::size_t>(length) : 0);
}

// The environment of this process with VEXMOOR_SIM replaced, as a block.
std::wstring EnvironmentWith(const std::string& simSettings)
{
    std::wstring block;
    wchar_t* strings = ::GetEnvironmentStringsW();
    for (const wchar_t* entry = strings; entry != nullptr && *entry != L'\0';) {
        const std::wstring text(entry);
        entry += text.size() + 1;
        std::wstring name = text.substr(0, text.find(L'='));
        for (auto& c : name) {
            c = static_cast<wchar_t>(std::towupper(c));
        }
        if (name != L"VEXMOOR_SIM") {
            block += text;
            block.push_back(L'\0');
        }
    }
    if (strings != nullptr) {
        ::FreeEnvironmentStringsW(strings);
    }
    if (!simSettings.empty()) {
        block += L"VEXMOOR_SIM=" + std::wstring(simSettings.begin(), simSettings.end());
        block.push_back(L'\0');
    }
    block.push_back(L'\0');
    return block;
}

} // namespace

std::vector<HWND> ProcessDialogs(DWORD processId)
{
    struct Search {
        DWORD processId;
        std::vector<HWND> found;
    } search{processId, {}};
    ::EnumWindows(
        [](HWND window, LPARAM parameter) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(parameter);
            DWORD owner = 0;
            ::GetWindowThreadProcessId(window, &owner);
            if (owner == s.processId && ::IsWindowVisible(window) && ClassName(window) == kDialogClass) {
                s.found.push_back(window);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds patience)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

namespace {

std::optional<std::filesystem::path> FromEnvironment(const wchar_t* name)
{
    const wchar_t* value = ::_wgetenv(name);
    if (value == nullptr || *value == L'\0') {
        return std::nullopt;
    }
    return std::filesystem::path(value);
}

ProgramStart Installed(const wchar_t* shortcut, const wchar_t* folder)
{
    if (const auto startMenu = FromEnvironment(L"VEXMOOR_E2E_START_MENU")) {
        // An unreadable shortcut starts nothing, and the test says so.
        return ReadShortcut(*startMenu / shortcut).value_or(ProgramStart{*startMenu / shortcut, std::nullopt, true});
    }
    std::filesystem::path base;
    if (const auto unpacked = FromEnvironment(L"VEXMOOR_E2E_FOLDER")) {
        base = *unpacked;
    } else {
        wchar_t self[MAX_PATH] = {};
        ::GetModuleFileNameW(nullptr, self, MAX_PATH);
        base = std::filesystem::path(self).parent_path();
    }
    return {base / folder / L"Vexmoor.exe", std::nullopt};
}

// Releases a COM interface when it goes.
template <typename Interface>
struct ComRef {
    Interface* p = nullptr;
    ~ComRef()
    {
        if (p != nullptr) {
            p->Release();
        }
    }
};

} // namespace

ProgramStart SimulatedProgram()
{
    return Installed(L"Vexmoor (simulated instrument).lnk", L"simulated");
}

ProgramStart ProgramOnTheSystemsDriver()
{
    return Installed(L"Vexmoor.lnk", L".");
}

std::optional<ProgramStart> ReadShortcut(const std::filesystem::path& link)
{
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::optional<ProgramStart> start;
    {
        ComRef<IShellLinkW> shellLink;
        ComRef<IPersistFile> file;
        wchar_t target[MAX_PATH] = {};
        wchar_t workDir[MAX_PATH] = {};
        wchar_t arguments[INFOTIPSIZE] = {};
        if (SUCCEEDED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                         reinterpret_cast<void**>(&shellLink.p))) &&
            SUCCEEDED(shellLink.p->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file.p))) &&
            SUCCEEDED(file.p->Load(link.c_str(), STGM_READ)) &&
            SUCCEEDED(shellLink.p->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH)) &&
            SUCCEEDED(shellLink.p->GetWorkingDirectory(workDir, MAX_PATH)) &&
            SUCCEEDED(shellLink.p->GetArguments(arguments, INFOTIPSIZE))) {
            const std::filesystem::path program = target;
            start = ProgramStart{program, std::nullopt, true, arguments,
                                 _wcsicmp(program.filename().c_str(), kProgramName) != 0};
            if (*workDir != L'\0') {
                start->workDir = workDir;
            }
        }
    }
    if (SUCCEEDED(com)) {
        ::CoUninitialize();
    }
    return start;
}

std::filesystem::path UserDocuments()
{
    wchar_t* path = nullptr;
    std::filesystem::path documents;
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &path))) {
        documents = path;
    }
    ::CoTaskMemFree(path);
    return documents;
}

namespace {

// The process `parent` started last with this image name; 0 if none.
DWORD ChildProcess(DWORD parent, const wchar_t* imageName)
{
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return 0;
    }
    DWORD child = 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry)) {
        if (entry.th32ParentProcessID == parent && _wcsicmp(entry.szExeFile, imageName) == 0) {
            child = entry.th32ProcessID;
        }
    }
    ::CloseHandle(snapshot);
    return child;
}

} // namespace

RunningProgram::RunningProgram(const std::filesystem::path& program, const std::filesystem::path& workDir,
                               const std::string& simSettings)
    : RunningProgram(ProgramStart{program, std::nullopt, false, L"", false}, workDir, simSettings)
{
}

RunningProgram::RunningProgram(const ProgramStart& start, const std::filesystem::path& workDir,
                               const std::string& simSettings)
{
    std::wstring commandLine = L"\"" + start.program.wstring() + L"\"";
    if (!start.arguments.empty()) {
        commandLine += L" " + start.arguments;
    }
    std::wstring environment = EnvironmentWith(simSettings);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!::CreateProcessW(start.program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                          CREATE_UNICODE_ENVIRONMENT, environment.data(), workDir.c_str(), &startup, &process_)) {
        process_ = {};
        return;
    }
    if (!start.throughLauncher) {
        return;
    }
    // The launcher ends once it has started the program, which then stands
    // for it here.
    PROCESS_INFORMATION launcher = process_;
    process_ = {};
    DWORD launcherStatus = 1;
    if (::WaitForSingleObject(launcher.hProcess, static_cast<DWORD>(kPatience.count())) == WAIT_OBJECT_0 &&
        ::GetExitCodeProcess(launcher.hProcess, &launcherStatus) && launcherStatus == 0) {
        if (const DWORD child = ChildProcess(launcher.dwProcessId, kProgramName); child != 0) {
            process_.hProcess = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE,
                                              FALSE, child);
            process_.dwProcessId = process_.hProcess != nullptr ? child : 0;
        }
    } else {
        ::TerminateProcess(launcher.hProcess, 1);
    }
    ::CloseHandle(launcher.hThread);
    ::CloseHandle(launcher.hProcess);
}

RunningProgram::~RunningProgram()
{
    if (process_.hProcess == nullptr) {
        return;
    }
    if (::WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
        ::TerminateProcess(process_.hProcess, 1);
        ::WaitForSingleObject(process_.hProcess, INFINITE);
    }
    if (process_.hThread != nullptr) {
        ::CloseHandle(process_.hThread);
    }
    ::CloseHandle(process_.hProcess);
}

std::optional<DWORD> RunningProgram::WaitForExit(std::chrono::milliseconds patience) const
{
    if (process_.hProcess == nullptr ||
        ::WaitForSingleObject(process_.hProcess, static_cast<DWORD>(patience.count())) != WAIT_OBJECT_0) {
        return std::nullopt;
    }
    DWORD code = 0;
    ::GetExitCodeProcess(process_.hProcess, &code);
    return code;
}

HWND FindDialog(DWORD processId, const std::wstring& caption, HWND owner, std::chrono::milliseconds patience)
{
    HWND found = nullptr;
    WaitUntil(
        [&] {
            for (HWND window : ProcessDialogs(processId)) {
                if (WindowText(window) == caption && (owner == nullptr || ::GetWindow(window, GW_OWNER) == owner)) {
                    found = window;
                    return true;
                }
            }
            return false;
        },
        patience);
    return found;
}

HWND FindWindowOf(DWORD processId, const std::wstring& caption, std::chrono::milliseconds patience)
{
    struct Search {
        DWORD processId;
        const std::wstring& caption;
        HWND found;
    } search{processId, caption, nullptr};
    WaitUntil(
        [&] {
            ::EnumWindows(
                [](HWND window, LPARAM parameter) -> BOOL {
                    auto& s = *reinterpret_cast<Search*>(parameter);
                    DWORD owner = 0;
                    ::GetWindowThreadProcessId(window, &owner);
                    if (owner == s.processId && ::IsWindowVisible(window) && WindowText(window) == s.caption) {
                        s.found = window;
                        return FALSE;
                    }
                    return TRUE;
                },
                reinterpret_cast<LPARAM>(&search));
            return search.found != nullptr;
        },
        patience);
    return search.found;
}

HWND FindDescendant(HWND window, const std::wstring& className, const std::wstring* text)
{
    struct Search {
        const std::wstring& className;
        const std::wstring* text;
        HWND found;
    } search{className, text, nullptr};
    ::EnumChildWindows(
        window,
        [](HWND child, LPARAM parameter) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(parameter);
            if (::IsWindowVisible(child) && _wcsicmp(ClassName(child).c_str(), s.className.c_str()) == 0 &&
                (s.text == nullptr || WindowText(child) == *s.text)) {
                s.found = child;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::optional<MessageBoxSeen> WaitForMessageBox(DWORD processId, HWND owner, std::chrono::milliseconds patience)
{
    std::optional<MessageBoxSeen> seen;
    WaitUntil(
        [&] {
            for (HWND window : ProcessDialogs(processId)) {
                if (window != owner && ::GetWindow(window, GW_OWNER) == owner) {
                    // The box's text is the static control 0xFFFF, as in the
                    // system's own message box template.
                    seen = MessageBoxSeen{window, WindowText(window), ControlText(window, 0xFFFF)};
                    return true;
                }
            }
            return false;
        },
        patience);
    return seen;
}

bool MessageBoxOpen(DWORD processId, HWND owner)
{
    for (HWND window : ProcessDialogs(processId)) {
        if (window != owner && ::GetWindow(window, GW_OWNER) == owner) {
            return true;
        }
    }
    return false;
}

std::wstring WindowText(HWND window)
{
    DWORD_PTR length = 0;
    if (window == nullptr ||
        !::SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kReplyPatienceMs, &length)) {
        return {};
    }
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    if (!::SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                               SMTO_ABORTIFHUNG, kReplyPatienceMs, &copied)) {
        return {};
    }
    text.resize(copied);
    return text;
}

std::wstring ControlText(HWND dialog, int id)
{
    return WindowText(::GetDlgItem(dialog, id));
}

std::vector<std::wstring> ChildTexts(HWND window)
{
    std::vector<std::wstring> texts;
    for (HWND child = ::GetWindow(window, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
        texts.push_back(WindowText(child));
    }
    return texts;
}

bool ControlEnabled(HWND dialog, int id)
{
    HWND control = ::GetDlgItem(dialog, id);
    return control != nullptr && ::IsWindowEnabled(control);
}

bool Checked(HWND dialog, int id)
{
    DWORD_PTR state = 0;
    return ::SendMessageTimeoutW(::GetDlgItem(dialog, id), BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, kReplyPatienceMs,
                                 &state) &&
           state == BST_CHECKED;
}

bool SetText(HWND field, const std::wstring& text)
{
    DWORD_PTR done = 0;
    return field != nullptr &&
           ::SendMessageTimeoutW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_ABORTIFHUNG,
                                 kReplyPatienceMs, &done) &&
           done == TRUE;
}

bool Press(HWND dialog, int id)
{
    HWND button = ::GetDlgItem(dialog, id);
    if (button == nullptr || !::IsWindowEnabled(button) || !::IsWindowVisible(button)) {
        return false;
    }
    return ::PostMessageW(button, BM_CLICK, 0, 0) != FALSE;
}

bool Type(HWND dialog, int id, const std::wstring& text)
{
    HWND field = ::GetDlgItem(dialog, id);
    DWORD_PTR ignored = 0;
    if (field == nullptr ||
        !::SendMessageTimeoutW(field, EM_SETSEL, 0, -1, SMTO_ABORTIFHUNG, kReplyPatienceMs, &ignored)) {
        return false;
    }
    // Typing over a selection replaces it; a backspace alone empties it.
    if (text.empty()) {
        ::PostMessageW(field, WM_CHAR, VK_BACK, 1);
    }
    for (wchar_t c : text) {
        ::PostMessageW(field, WM_CHAR, c, 1);
    }
    return WaitUntil([&] { return WindowText(field) == text; });
}

void SystemCommand(HWND dialog, UINT command)
{
    ::PostMessageW(dialog, WM_SYSCOMMAND, command, 0);
}

void PressKey(HWND dialog, WORD virtualKey)
{
    GUITHREADINFO thread{};
    thread.cbSize = sizeof thread;
    HWND target = dialog;
    if (::GetGUIThreadInfo(::GetWindowThreadProcessId(dialog, nullptr), &thread) && thread.hwndFocus != nullptr) {
        target = thread.hwndFocus;
    }
    const LPARAM scan = static_cast<LPARAM>(::MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC)) << 16;
    ::PostMessageW(target, WM_KEYDOWN, virtualKey, scan | 1);
    ::PostMessageW(target, WM_KEYUP, virtualKey, scan | 1 | (LPARAM{1} << 30) | (LPARAM{1} << 31));
}

bool ClickWithMouse(HWND dialog, int id)
{
    HWND control = ::GetDlgItem(dialog, id);
    RECT rect{};
    if (control == nullptr || !::IsWindowVisible(control) || !::GetWindowRect(control, &rect)) {
        return false;
    }
    ::SetCursorPos((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    INPUT clicks[2]{};
    clicks[0].type = INPUT_MOUSE;
    clicks[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    clicks[1].type = INPUT_MOUSE;
    clicks[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    return ::SendInput(2, clicks, sizeof(INPUT)) == 2;
}

void PressOnKeyboard(WORD virtualKey)
{
    INPUT keys[2]{};
    keys[0].type = INPUT_KEYBOARD;
    keys[0].ki.wVk = virtualKey;
    keys[1] = keys[0];
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    ::SendInput(2, keys, sizeof(INPUT));
}

int FocusedControl(HWND dialog)
{
    GUITHREADINFO thread{};
    thread.cbSize = sizeof thread;
    if (!::GetGUIThreadInfo(::GetWindowThreadProcessId(dialog, nullptr), &thread) || thread.hwndFocus == nullptr ||
        !::IsChild(dialog, thread.hwndFocus)) {
        return 0;
    }
    return ::GetDlgCtrlID(thread.hwndFocus);
}

bool Gone(HWND window)
{
    return !::IsWindow(window);
}

} // namespace vexmoor::win32e2e
