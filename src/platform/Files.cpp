#include "platform/Files.h"

#include <cerrno>
#include <fcntl.h>

#if defined(_WIN32)
#include <io.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

namespace vexmoor::platform {

namespace {

// Asked of the system itself: fopen's "x" is not C++'s, and the C runtime
// MinGW links by default ignores it and would empty an existing file.
#if defined(_WIN32)
int CreateNewDescriptor(const std::filesystem::path& path, bool append)
{
    return ::_wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | (append ? _O_APPEND : 0),
                    _S_IREAD | _S_IWRITE);
}
std::FILE* StreamOn(int fd, const char* mode) { return ::_fdopen(fd, mode); }
void CloseDescriptor(int fd) { ::_close(fd); }
#else
int CreateNewDescriptor(const std::filesystem::path& path, bool append)
{
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | (append ? O_APPEND : 0), 0666);
}
std::FILE* StreamOn(int fd, const char* mode) { return ::fdopen(fd, mode); }
void CloseDescriptor(int fd) { ::close(fd); }
#endif

} // namespace

FilePtr CreateExclusive(const std::filesystem::path& path, bool append)
{
    const int fd = CreateNewDescriptor(path, append);
    if (fd < 0) {
        return nullptr;
    }
    std::FILE* file = StreamOn(fd, append ? "ab" : "wb");
    if (file == nullptr) {
        const int saved = errno;
        CloseDescriptor(fd);
        errno = saved;
    }
    return FilePtr(file);
}

} // namespace vexmoor::platform
