// ListInstruments and its lines: the instruments a driver library sees,
// through FT_ListDevices, on the in-process simulated instruments and on
// drivers that misbehave.

#include "link/InstrumentList.h"
#include "sim/InProcessTable.h"
#include "sim/InstrumentSet.h"
#include "sim/SimSettings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace vexmoor {
namespace {

using namespace d2xx;

// The in-process simulated instruments as VEXMOOR_SIM `settings` makes them,
// loaded into a table as the program loads its library.
struct SimulatedLibrary {
    explicit SimulatedLibrary(const std::string& settings, bool present = true)
        : instruments(clock, sim::InstrumentScripts(sim::ParseSimSettings(settings).options)),
          loader(sim::InProcessTable(instruments), present)
    {
        table.LoadD2xx(loader, "libftd2xx.so");
    }

    sim::ManualClock clock;
    sim::InstrumentSet instruments;
    platform::TableLibraryLoader loader;
    std::vector<std::string> warnings;
    D2xxTable table{[this](std::string_view text) { warnings.emplace_back(text); }};
};

constexpr const char* kDescription = "Quorvantex Z5 RevavaZevod";

struct ListingCase {
    const char* name;
    std::string settings;
    bool libraryPresent;
    FT_STATUS status;
    std::vector<ListedInstrument> instruments;
    std::vector<std::string> warnings;
};

void PrintTo(const ListingCase& c, std::ostream* out)
{
    *out << c.name;
}

class ListSimulatedInstruments : public testing::TestWithParam<ListingCase> {};

TEST_P(ListSimulatedInstruments, AsTheLibrarySeesThem)
{
    const ListingCase& c = GetParam();
    SimulatedLibrary library(c.settings, c.libraryPresent);
    library.warnings.clear();  // what loading said is LoadD2xx's business
    const InstrumentListing listing = ListInstruments(library.table);
    EXPECT_EQ(listing.status, c.status);
    EXPECT_EQ(listing.instruments, c.instruments);
    EXPECT_EQ(library.warnings, c.warnings);
    for (std::size_t k = 0; k < library.instruments.Size(); ++k) {
        EXPECT_FALSE(library.instruments.At(k).IsOpen()) << "listing opens nothing";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Libraries, ListSimulatedInstruments,
    testing::Values(
        ListingCase{"one_as_always", "", true, FT_OK, {{0, "QZ5SIM01", kDescription}}, {}},
        ListingCase{"three_in_order",
                    "serials=QZ5SIM01:QZ5SIM02:ABCDEFGHIJKLMNO",
                    true,
                    FT_OK,
                    {{0, "QZ5SIM01", kDescription}, {1, "QZ5SIM02", kDescription}, {2, "ABCDEFGHIJKLMNO", kDescription}},
                    {}},
        ListingCase{"none_plugged_in", "open-failures=always,serials=A:B", true, FT_OK, {}, {}},
        ListingCase{"no_library", "", false, FT_INVALID_HANDLE, {}, {"FT_ListDevices is not valid!"}},
        ListingCase{"library_lacking_the_listing", "missing=FT_ListDevices", true, FT_INVALID_HANDLE, {},
                    {"FT_ListDevices is not valid!"}}),
    [](const testing::TestParamInfo<ListingCase>& info) { return std::string(info.param.name); });

// ---- drivers that misbehave -------------------------------------------------------

// A driver library with only FT_ListDevices worth the name: it sees two
// devices and answers each request as gAnswer says.
struct FakeAnswer {
    DWORD count = 2;
    // Filled into the caller's buffer for a serial number / a description:
    // the whole buffer with this character and no NUL, or a text.
    char fillWithoutNul = 0;
    std::uintptr_t failingIndex = 99;
    FT_STATUS failure = FT_DEVICE_NOT_FOUND;
};
FakeAnswer gAnswer;
std::vector<std::uintptr_t> gIndexesAsked;

FT_STATUS VEXMOOR_D2XX_CALL FakeListDevices(void* arg1, void* arg2, DWORD flags)
{
    if ((flags & FT_LIST_NUMBER_ONLY) != 0) {
        *static_cast<DWORD*>(arg1) = gAnswer.count;
        return FT_OK;
    }
    const auto index = reinterpret_cast<std::uintptr_t>(arg1);
    gIndexesAsked.push_back(index);
    if (index == gAnswer.failingIndex) {
        return gAnswer.failure;
    }
    const std::size_t size = (flags & FT_OPEN_BY_SERIAL_NUMBER) != 0 ? FT_SERIAL_NUMBER_BUFFER_SIZE
                                                                     : FT_DESCRIPTION_BUFFER_SIZE;
    if (gAnswer.fillWithoutNul != 0) {
        std::memset(arg2, gAnswer.fillWithoutNul, size);
    } else {
        const std::string text = ((flags & FT_OPEN_BY_SERIAL_NUMBER) != 0 ? "SN" : "Device ") + std::to_string(index);
        std::memcpy(arg2, text.c_str(), text.size() + 1);
    }
    return FT_OK;
}

FT_STATUS VEXMOOR_D2XX_CALL NotCalled()
{
    return FT_OTHER_ERROR;
}

InstrumentListing ListFromFake(const FakeAnswer& answer)
{
    gAnswer = answer;
    gIndexesAsked.clear();
    platform::TableLibraryLoader::Table entries;
    for (const std::string_view name : kEntryPointNames) {
        entries.emplace(std::string(name), reinterpret_cast<platform::EntryPoint>(&NotCalled));
    }
    entries["FT_ListDevices"] = reinterpret_cast<platform::EntryPoint>(&FakeListDevices);
    platform::TableLibraryLoader loader(entries);
    D2xxTable table([](std::string_view) {});
    table.LoadD2xx(loader, "libftd2xx.so");
    return ListInstruments(table);
}

TEST(ListInstruments, TextsWithoutTheirNulEndAtTheBuffersEnd)
{
    const InstrumentListing listing = ListFromFake({2, 'X'});
    EXPECT_EQ(listing.status, FT_OK);
    ASSERT_EQ(listing.instruments.size(), 2u);
    EXPECT_EQ(listing.instruments[1].serialNumber, std::string(FT_SERIAL_NUMBER_BUFFER_SIZE, 'X'));
    EXPECT_EQ(listing.instruments[1].description, std::string(FT_DESCRIPTION_BUFFER_SIZE, 'X'));
}

TEST(ListInstruments, AFailingEntryStopsTheListingWithItsStatusKeepingTheOnesBefore)
{
    // E.g. unplugged between the count and the entry.
    const InstrumentListing listing = ListFromFake({3, 0, 1, FT_DEVICE_NOT_FOUND});
    EXPECT_EQ(listing.status, FT_DEVICE_NOT_FOUND);
    EXPECT_EQ(listing.instruments, (std::vector<ListedInstrument>{{0, "SN0", "Device 0"}}));
    EXPECT_EQ(gIndexesAsked, (std::vector<std::uintptr_t>{0, 0, 1})) << "nothing asked after the failure";
}

TEST(ListInstruments, NoneSeenAsksForNoEntry)
{
    const InstrumentListing listing = ListFromFake({0});
    EXPECT_EQ(listing.status, FT_OK);
    EXPECT_TRUE(listing.instruments.empty());
    EXPECT_TRUE(gIndexesAsked.empty());
}

TEST(InstrumentLine, ColumnsOfIndexSerialNumberAndDescription)
{
    struct Case {
        ListedInstrument instrument;
        const char* line;
    };
    for (const Case& c : std::vector<Case>{
             {{0, "QZ5SIM01", kDescription}, "0  QZ5SIM01         Quorvantex Z5 RevavaZevod"},
             {{12, "ABCDEFGHIJKLMNO", "FT232R USB UART"}, "12  ABCDEFGHIJKLMNO  FT232R USB UART"},
             {{1, "", "No serial"}, "1  -                No serial"},
             {{2, "ABCDEFGHIJKLMNOPQ", ""}, "2  ABCDEFGHIJKLMNOPQ  "},
         }) {
        EXPECT_EQ(InstrumentLine(c.instrument), c.line);
    }
}

} // namespace
} // namespace vexmoor
