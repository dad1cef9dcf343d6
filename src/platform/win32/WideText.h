#pragma once
// Text at the boundary to the Windows API: the program's UTF-8 and the
// system's UTF-16. Bytes that are not UTF-8 become U+FFFD.

#include <string>
#include <string_view>

namespace vexmoor::platform::win32 {

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

} // namespace vexmoor::platform::win32
