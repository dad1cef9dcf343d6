#pragma once
// Files as resources: a FILE that closes itself, and a new file created only
// when nothing of its name exists, so that nothing there is ever emptied.

#include <cstdio>
#include <filesystem>
#include <memory>

namespace vexmoor::platform {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Creates `path` and opens it for writing in binary; null, with errno set,
// when anything of that name exists or it cannot be created. `append`: every
// write goes to the end of the file.
FilePtr CreateExclusive(const std::filesystem::path& path, bool append = false);

} // namespace vexmoor::platform
