#include "platform/win32/LibrarySearch.h"

#include "platform/win32/WinApi.h"

namespace vexmoor::platform::win32 {

bool KeepWorkingFolderOutOfLibrarySearch()
{
    // (SetDllDirectoryW with an empty name would keep the path; wine 8 also
    // keeps the working folder then.)
    return ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS) != FALSE;
}

} // namespace vexmoor::platform::win32
