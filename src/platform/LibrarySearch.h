#pragma once
// Where the program's libraries may come from. Windows looks for a library
// loaded by name (the D2XX driver, "Ftd2xx.dll") in the program's own
// folder, the system's folders, the working folder and the path. The
// working folder is where the log is written, often the user's documents:
// a library put there must not be taken for the driver. Other systems never
// search the working folder.

namespace vexmoor::platform {

// From here on, libraries loaded by name come from the program's own folder
// and the system's folders only (where the maker's driver installs it), not
// from the working folder or the folders of the path. Returns whether the
// system agreed (always true where there is nothing to change).
bool KeepWorkingFolderOutOfLibrarySearch();

} // namespace vexmoor::platform
