#include "measure/PollRules.h"

#include "link/Protocol.h"

namespace vexmoor {

bool RequestCountsAsSent(d2xx::FT_STATUS status)
{
    return status == d2xx::FT_OK || status == d2xx::FT_IO_ERROR;
}

std::string DifferenceText(std::uint8_t status1, std::uint8_t status2, double t1, double t2)
{
    if (IsValidReading(status1, 1) && IsValidReading(status2, 2)) {
        return FormatReading(t1 - t2);
    }
    return {};
}

} // namespace vexmoor
