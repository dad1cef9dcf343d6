#include "platform/LibrarySearch.h"

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

namespace vexmoor::platform {

bool KeepWorkingFolderOutOfLibrarySearch()
{
#if defined(_WIN32)
    // (SetDllDirectoryW with an empty name would keep the path; wine 8 also
    // keeps the working folder then.)
    return ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS) != FALSE;
#else
    return true;
#endif
}

} // namespace vexmoor::platform
