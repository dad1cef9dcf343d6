// What the Start menu starts on Windows: a program installed beside this
// launcher, in a folder of the user's own Documents, made when it is
// missing. So each account's log lies in its own Documents, and the copy on
// the simulated instrument keeps its log apart from the real one's. The
// program itself writes its log into its working directory and reads no
// option; only this launcher decides where that is.
//
//   VexmoorStart.exe [PROGRAM [FOLDER]]
//     PROGRAM  relative to the launcher's own folder     (Vexmoor.exe)
//     FOLDER   relative to the user's Documents folder   (Vexmoor)
//
// Documents is asked of the system at every start, as it may have moved
// (to another drive, or into a synchronised cloud folder) since the
// installation. The launcher ends once the program has started.

#include "platform/win32/WinApi.h"

#include <knownfolders.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr wchar_t kCaption[] = L"Vexmoor";

std::wstring SystemMessage(DWORD error)
{
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
        reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = length > 0 ? std::wstring(text, length) : L"error " + std::to_wstring(error);
    ::LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ')) {
        message.pop_back();
    }
    return message;
}

int Fail(const std::wstring& what, DWORD error)
{
    ::MessageBoxW(nullptr, (what + L"\n\n" + SystemMessage(error)).c_str(), kCaption, MB_OK | MB_ICONEXCLAMATION);
    return 1;
}

// The user's Documents folder; empty when the system has none to give.
std::wstring DocumentsFolder(HRESULT& result)
{
    wchar_t* path = nullptr;
    result = ::SHGetKnownFolderPath(FOLDERID_Documents, KF_FLAG_CREATE, nullptr, &path);
    std::wstring folder = SUCCEEDED(result) ? path : L"";
    ::CoTaskMemFree(path);
    return folder;
}

// Makes each missing folder of `relative` under `base`; the error of the
// first that could not be made, or ERROR_SUCCESS.
DWORD MakeFolders(const std::wstring& base, const std::wstring& relative, std::wstring& made)
{
    made = base;
    std::size_t start = 0;
    while (start <= relative.size()) {
        const std::size_t end = std::min(relative.find_first_of(L"\\/", start), relative.size());
        if (end > start) {
            made += L'\\';
            made.append(relative, start, end - start);
            if (!::CreateDirectoryW(made.c_str(), nullptr)) {
                const DWORD error = ::GetLastError();
                const DWORD attributes = ::GetFileAttributesW(made.c_str());
                if (error != ERROR_ALREADY_EXISTS || attributes == INVALID_FILE_ATTRIBUTES ||
                    (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                    return error == ERROR_ALREADY_EXISTS ? ERROR_DIRECTORY : error;
                }
            }
        }
        start = end + 1;
    }
    return ERROR_SUCCESS;
}

std::wstring OwnFolder()
{
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            std::wstring self(path.data(), length);
            return self.substr(0, self.find_last_of(L'\\'));
        }
        path.resize(path.size() * 2);
    }
}

} // namespace

int WINAPI WinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, LPSTR /*commandLine*/, int /*show*/)
{
    int count = 0;
    wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    const std::wstring programName = count > 1 ? arguments[1] : L"Vexmoor.exe";
    const std::wstring folderName = count > 2 ? arguments[2] : L"Vexmoor";
    ::LocalFree(arguments);

    HRESULT result = S_OK;
    const std::wstring documents = DocumentsFolder(result);
    if (documents.empty()) {
        return Fail(L"Vexmoor cannot find your Documents folder, where it keeps its log.",
                    static_cast<DWORD>(HRESULT_CODE(result)));
    }
    std::wstring folder;
    if (const DWORD error = MakeFolders(documents, folderName, folder); error != ERROR_SUCCESS) {
        return Fail(L"Vexmoor cannot make the folder for its log:\n" + folder, error);
    }

    const std::wstring program = OwnFolder() + L'\\' + programName;
    std::wstring commandLine = L'"' + program + L'"';
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    // Started held, so that it may take the foreground the user gave this
    // launcher before it opens its window.
    if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                          folder.c_str(), &startup, &started)) {
        return Fail(L"Vexmoor cannot be started:\n" + program, ::GetLastError());
    }
    ::AllowSetForegroundWindow(started.dwProcessId);
    ::ResumeThread(started.hThread);
    ::CloseHandle(started.hThread);
    ::CloseHandle(started.hProcess);
    return 0;
}
