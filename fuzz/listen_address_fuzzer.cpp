// The metrics endpoint's address from the command line, and label values
// escaped for the exposition text.
// Input: the text as given to --metrics, and as a label value.

#include "FuzzCheck.h"
#include "metrics/Exposition.h"
#include "metrics/ListenAddress.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using namespace vexmoor::metrics;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // An address or a reason, never both; an address reads back from its own text.
    const ParsedListenAddress parsed = ParseListenAddress(text);
    FUZZ_CHECK(parsed.address.has_value() == parsed.error.empty());
    if (parsed.address) {
        FUZZ_CHECK(parsed.address->port >= 1);
        FUZZ_CHECK(!parsed.address->host.empty());
        const ParsedListenAddress again = ParseListenAddress(ListenAddressText(*parsed.address));
        FUZZ_CHECK(again.address == parsed.address);
    }

    // An escaped value has no line feed and no lone backslash or quote, and
    // undoing the escapes gives the value back.
    const std::string escaped = EscapeLabelValue(text);
    FUZZ_CHECK(escaped.find('\n') == std::string::npos);
    std::string undone;
    for (std::size_t at = 0; at < escaped.size(); ++at) {
        if (escaped[at] == '"') {
            FUZZ_CHECK(false);
        }
        if (escaped[at] != '\\') {
            undone += escaped[at];
            continue;
        }
        FUZZ_CHECK(at + 1 < escaped.size());
        const char next = escaped[++at];
        FUZZ_CHECK(next == '\\' || next == '"' || next == 'n');
        undone += next == 'n' ? '\n' : next;
    }
    FUZZ_CHECK(undone == text);
    return 0;
}
