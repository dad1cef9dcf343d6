// vexmoor-record --list in process: the lines it prints and the exit code,
// on the in-process simulated instruments and on libraries that cannot list.

#include "record/ListCommand.h"
#include "sim/InProcessTable.h"
#include "sim/InstrumentSet.h"
#include "sim/SimSettings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace vexmoor::record {
namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using TempFile = std::unique_ptr<std::FILE, FileCloser>;

std::string Contents(std::FILE* file)
{
    std::string text;
    std::rewind(file);
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
        text.push_back(static_cast<char>(c));
    }
    return text;
}

struct ListCase {
    const char* name;
    std::string settings;  // VEXMOOR_SIM
    bool libraryPresent;
    ExitCode code;
    std::string out;
    std::string messages;
};

void PrintTo(const ListCase& c, std::ostream* out)
{
    *out << c.name;
}

class ListCommand : public testing::TestWithParam<ListCase> {};

TEST_P(ListCommand, LinesAndExitCode)
{
    const ListCase& c = GetParam();
    sim::ManualClock clock;
    sim::InstrumentSet instruments(clock, sim::InstrumentScripts(sim::ParseSimSettings(c.settings).options));
    platform::TableLibraryLoader loader(sim::InProcessTable(instruments), c.libraryPresent);
    const TempFile out(std::tmpfile());
    const TempFile messages(std::tmpfile());
    ASSERT_TRUE(out && messages);

    EXPECT_EQ(ListInstrumentsCommand(loader, out.get(), messages.get()), c.code);
    EXPECT_EQ(Contents(out.get()), c.out);
    EXPECT_EQ(Contents(messages.get()), c.messages);
    for (std::size_t k = 0; k < instruments.Size(); ++k) {
        EXPECT_FALSE(instruments.At(k).IsOpen()) << "listing opens nothing";
        EXPECT_TRUE(instruments.At(k).Requests().empty()) << "nor writes to it";
    }
}

const std::string kLibrary(platform::D2xxLibraryFileName());

INSTANTIATE_TEST_SUITE_P(
    Record, ListCommand,
    testing::Values(
        ListCase{"two_in_order", "serials=QZ5SIM01:QZ5SIM02", true, ExitCode::Ended,
                 "0  QZ5SIM01         Quorvantex Z5 RevavaZevod\n"
                 "1  QZ5SIM02         Quorvantex Z5 RevavaZevod\n",
                 ""},
        ListCase{"none_plugged_in", "open-failures=always", true, ExitCode::NoInstrument, "",
                 "vexmoor-record: no instrument found by the driver library " + kLibrary + "\n"},
        ListCase{"no_library", "", false, ExitCode::NoInstrument, "",
                 "vexmoor-record: cannot load the driver library " + kLibrary + ": no instrument can be listed\n"},
        ListCase{"library_lacking_an_entry_point", "missing=FT_OpenEx", true, ExitCode::NoInstrument, "",
                 "vexmoor-record: Error: Can't Find FT_OpenEx\n"
                 "vexmoor-record: FT_ListDevices is not valid!\n"
                 "vexmoor-record: the driver library " + kLibrary + " could not list the instruments (status 1)\n"}),
    [](const testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace vexmoor::record
