// The program file itself, Vexmoor.exe as built: a windowed program for
// Windows, with icon 128 at both sizes, the version record and the
// manifest among its resources.

#include "res/Templates.h"
// After the program's headers: windows.h defines IDOK and IDCANCEL as macros.
#include "platform/win32/WideText.h"
#include "platform/win32/WinApi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace {

using vexmoor::platform::win32::Narrow;

const std::filesystem::path kProgram(VEXMOOR_TEST_PROGRAM);

// The program loaded for its resources only.
class ProgramResources {
public:
    ProgramResources()
        : module_(::LoadLibraryExW(kProgram.wstring().c_str(), nullptr,
                                   LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE))
    {
    }
    ~ProgramResources()
    {
        if (module_ != nullptr) {
            ::FreeLibrary(module_);
        }
    }
    ProgramResources(const ProgramResources&) = delete;
    ProgramResources& operator=(const ProgramResources&) = delete;

    bool Loaded() const { return module_ != nullptr; }
    // A resource's bytes; empty when there is none.
    std::string Bytes(LPCWSTR type, LPCWSTR name) const
    {
        const HRSRC found = ::FindResourceW(module_, name, type);
        if (found == nullptr) {
            return {};
        }
        const HGLOBAL loaded = ::LoadResource(module_, found);
        const auto* data = static_cast<const char*>(::LockResource(loaded));
        return data == nullptr ? std::string() : std::string(data, ::SizeofResource(module_, found));
    }

private:
    HMODULE module_;
};

TEST(Win32Program, IsAWindowedProgram)
{
    std::ifstream file(kProgram, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), sizeof(IMAGE_DOS_HEADER));
    IMAGE_DOS_HEADER dos{};
    std::memcpy(&dos, bytes.data(), sizeof(dos));
    ASSERT_EQ(dos.e_magic, IMAGE_DOS_SIGNATURE);
    ASSERT_GE(bytes.size(), static_cast<std::size_t>(dos.e_lfanew) + sizeof(IMAGE_NT_HEADERS64));
    IMAGE_NT_HEADERS64 headers{};
    std::memcpy(&headers, bytes.data() + dos.e_lfanew, sizeof(headers));
    EXPECT_EQ(headers.Signature, IMAGE_NT_SIGNATURE);
    EXPECT_EQ(headers.FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
    // No console: the system's windowed subsystem.
    EXPECT_EQ(headers.OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);

    // What it imports: the system's libraries only; the compiler's runtime
    // is linked in, and there is no Qt.
    const std::size_t sectionsAt = static_cast<std::size_t>(dos.e_lfanew) + offsetof(IMAGE_NT_HEADERS64, OptionalHeader) +
                                   headers.FileHeader.SizeOfOptionalHeader;
    const auto fileOffset = [&](DWORD rva) -> std::size_t {
        for (WORD i = 0; i < headers.FileHeader.NumberOfSections; ++i) {
            IMAGE_SECTION_HEADER section{};
            std::memcpy(&section, bytes.data() + sectionsAt + i * sizeof(section), sizeof(section));
            if (rva >= section.VirtualAddress && rva < section.VirtualAddress + section.Misc.VirtualSize) {
                return rva - section.VirtualAddress + section.PointerToRawData;
            }
        }
        return bytes.size();
    };
    std::vector<std::string> imports;
    const DWORD importsRva = headers.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
    for (std::size_t at = fileOffset(importsRva); at + sizeof(IMAGE_IMPORT_DESCRIPTOR) <= bytes.size();
         at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        IMAGE_IMPORT_DESCRIPTOR entry{};
        std::memcpy(&entry, bytes.data() + at, sizeof(entry));
        if (entry.Name == 0) {
            break;
        }
        std::string name(bytes.data() + fileOffset(entry.Name));
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        imports.push_back(name);
    }
    std::sort(imports.begin(), imports.end());
    EXPECT_EQ(imports, (std::vector<std::string>{"comctl32.dll", "gdi32.dll", "kernel32.dll",
                                                 "msvcrt.dll", "user32.dll"}));
}

TEST(Win32Program, CarriesIcon128AtBothSizes)
{
    ProgramResources resources;
    ASSERT_TRUE(resources.Loaded());
    // The icon group: its directory of images (GRPICONDIR), 14 bytes each
    // after a 6-byte head; width and height are the first two bytes.
    const std::string group = resources.Bytes(MAKEINTRESOURCEW(14), MAKEINTRESOURCEW(128));  // RT_GROUP_ICON
    ASSERT_GE(group.size(), 6u);
    const unsigned count = static_cast<unsigned char>(group[4]) | (static_cast<unsigned char>(group[5]) << 8);
    ASSERT_EQ(group.size(), 6u + 14u * count);
    std::vector<std::pair<int, int>> sizes;
    for (unsigned i = 0; i < count; ++i) {
        sizes.emplace_back(static_cast<unsigned char>(group[6 + 14 * i]),
                           static_cast<unsigned char>(group[6 + 14 * i + 1]));
    }
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{16, 16}, {32, 32}}));
}

TEST(Win32Program, CarriesTheVersionRecord)
{
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(kProgram.wstring().c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> record(size);
    ASSERT_TRUE(::GetFileVersionInfoW(kProgram.wstring().c_str(), 0, size, record.data()));
    const auto field = [&](const wchar_t* name) -> std::string {
        const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
        wchar_t* value = nullptr;
        UINT length = 0;
        if (!::VerQueryValueW(record.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) ||
            value == nullptr) {
            return "(none)";
        }
        return Narrow(std::wstring_view(value, length > 0 ? length - 1 : 0));
    };
    EXPECT_EQ(field(L"FileVersion"), "1, 0, 0, 1");
    EXPECT_EQ(field(L"ProductVersion"), "1, 0, 0, 1");
    EXPECT_EQ(field(L"InternalName"), "Vexmoor");
    EXPECT_EQ(field(L"OriginalFilename"), "Vexmoor.EXE");
    EXPECT_EQ(field(L"ProductName"), "Vexmoor Application");
    EXPECT_EQ(field(L"CompanyName"), "");
    EXPECT_EQ(field(L"LegalTrademarks"), "");
    // The program's own wording, the same as its table has.
    EXPECT_EQ(field(L"FileDescription"), std::string(vexmoor::res::Version().fileDescription));
    EXPECT_EQ(field(L"LegalCopyright"), std::string(vexmoor::res::Version().legalCopyright));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(::VerQueryValueW(record.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00000001u);
    // US English, Unicode.
    DWORD* translation = nullptr;
    ASSERT_TRUE(::VerQueryValueW(record.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                                 &length));
    EXPECT_EQ(*translation, 0x04B00409u);
}

TEST(Win32Program, CarriesTheManifest)
{
    ProgramResources resources;
    ASSERT_TRUE(resources.Loaded());
    const std::string manifest = resources.Bytes(MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1));  // RT_MANIFEST
    ASSERT_FALSE(manifest.empty());
    // Common controls 6, for the system's visual styles.
    EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""), std::string::npos);
    // Sharp on high-DPI screens: per monitor (v2), the system's DPI before.
    EXPECT_NE(manifest.find(">PerMonitorV2"), std::string::npos);
    EXPECT_NE(manifest.find("<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true</dpiAware>"),
              std::string::npos);
    // Run with the starting user's rights, never raised: the element in its
    // place, the one level, no access to other programs' windows.
    const std::regex executionLevel(
        "<trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v3\">\\s*<security>\\s*<requestedPrivileges>\\s*"
        "<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"\\s*/>");
    EXPECT_TRUE(std::regex_search(manifest, executionLevel)) << manifest;
    EXPECT_EQ(manifest.find("requireAdministrator"), std::string::npos);
    EXPECT_EQ(manifest.find("highestAvailable"), std::string::npos);
}

} // namespace
