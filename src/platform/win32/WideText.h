#pragma once
// Text at the boundary to the Windows API: the program's UTF-8 and the
// system's UTF-16. Bytes that are not UTF-8 become U+FFFD.

#include <string>
#include <string_view>

namespace vexmoor::platform::win32 {

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

// A control's text from the dialog's bytes: UTF-8, as the program's own texts
// are; bytes that are not UTF-8 (the instrument's greeting or resistance,
// say) read in the ANSI code page, as the window's own text would show them.
std::wstring WidenProgramOrAnsi(std::string_view bytes);

} // namespace vexmoor::platform::win32
