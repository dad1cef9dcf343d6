// The trace of the driver's calls: its lines, its time stamps and hex bytes,
// a file that already holds lines, and files that cannot be written.

#include "driver/CallTrace.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace vexmoor::serial {
namespace {

using namespace std::chrono;
namespace fs = std::filesystem;

class TempDir {
public:
    TempDir()
    {
        std::string pattern = (fs::temp_directory_path() / "vexmoor-trace-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data()) != nullptr ? fs::path(pattern) : fs::path();
    }
    ~TempDir()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

std::string Contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(CallTrace, TimeStampsAreUtcToTheMillisecond)
{
    struct Case {
        system_clock::time_point at;
        const char* text;
    };
    const Case cases[] = {
        {system_clock::time_point{}, "1970-01-01T00:00:00.000Z"},
        {sys_days{2026y / December / 13} + 9h + 41min + 5s + 123ms, "2026-12-13T09:41:05.123Z"},
        {sys_days{2028y / February / 29} + 23h + 59min + 59s + 999ms, "2028-02-29T23:59:59.999Z"},
        {sys_days{2026y / January / 1} + 1ms, "2026-01-01T00:00:00.001Z"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UtcTimestamp(c.at), c.text);
    }
}

TEST(CallTrace, BytesAreTwoUpperCaseHexDigitsEachSpaceSeparated)
{
    EXPECT_EQ(HexBytes({}), "");
    const std::vector<std::uint8_t> bytes{0x31, 0x32, 0x20, 0x35, 0x0D, 0x00, 0xFF, 0xA7};
    EXPECT_EQ(HexBytes(bytes), "31 32 20 35 0D 00 FF A7");
}

TEST(CallTrace, AppendsOneStampedLinePerCallToWhatTheFileHeld)
{
    TempDir dir;
    const fs::path file = dir.Path() / "wire.log";
    std::ofstream(file) << "an earlier session\n";
    std::vector<std::string> complaints;
    CallTrace trace(file.string(), [&](std::string_view message) { complaints.emplace_back(message); });
    ASSERT_TRUE(trace.Enabled());
    const auto at = sys_days{2026y / December / 13} + 2h + 3min + 4s + 5ms;
    trace.Write("FT_Close(0x0) -> 1 FT_INVALID_HANDLE", at);
    trace.Write("FT_SetBaudRate(0x5E410001, 115200) -> 0 FT_OK", at + 1s);
    EXPECT_EQ(Contents(file), "an earlier session\n"
                              "2026-12-13T02:03:04.005Z FT_Close(0x0) -> 1 FT_INVALID_HANDLE\n"
                              "2026-12-13T02:03:05.005Z FT_SetBaudRate(0x5E410001, 115200) -> 0 FT_OK\n");
    EXPECT_TRUE(complaints.empty());
}

TEST(CallTrace, NoFileNoTraceAndNothingSaid)
{
    std::vector<std::string> complaints;
    CallTrace trace("", [&](std::string_view message) { complaints.emplace_back(message); });
    EXPECT_FALSE(trace.Enabled());
    trace.Write("FT_Close(0x0) -> 1 FT_INVALID_HANDLE");
    EXPECT_TRUE(complaints.empty());
}

TEST(CallTrace, AFileThatCannotBeWrittenIsSaidOnceAndFailsNothing)
{
    TempDir dir;
    const fs::path readOnly = dir.Path() / "read-only";
    fs::create_directory(readOnly);
    ::chmod(readOnly.c_str(), 0555);
    struct Case {
        std::string path;
        std::string reason;  // in the message
        bool rootMayWrite;
    };
    const Case cases[] = {
        {(dir.Path() / "missing" / "wire.log").string(), "No such file or directory", false},
        {dir.Path().string(), "Is a directory", false},
        {"/dev/full", "No space left on device", false},
        {(readOnly / "wire.log").string(), "Permission denied", true},
    };
    for (const Case& c : cases) {
        if (c.rootMayWrite && ::geteuid() == 0) {
            continue;  // root writes where the permissions say no
        }
        std::vector<std::string> complaints;
        CallTrace trace(c.path, [&](std::string_view message) { complaints.emplace_back(message); });
        for (int call = 0; call < 3; ++call) {
            trace.Write("FT_Read(0x5E410001, 24) -> 0 FT_OK, read 0");
        }
        ASSERT_EQ(complaints.size(), 1u) << c.path;
        EXPECT_NE(complaints[0].find(c.path), std::string::npos) << complaints[0];
        EXPECT_NE(complaints[0].find(c.reason), std::string::npos) << complaints[0];
    }
}

} // namespace
} // namespace vexmoor::serial
