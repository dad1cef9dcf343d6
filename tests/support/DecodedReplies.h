#pragma once
// Decoded replies as the trend store receives them, for the trend's tests.

#include "link/Protocol.h"

namespace vexmoor::test {

// A reply of `outcome`; a valid one carries `celsius` and a resistance that
// goes with it.
inline DecodedReply Reply(ReplyOutcome outcome, double celsius = 0.0)
{
    DecodedReply reply;
    reply.outcome = outcome;
    if (outcome == ReplyOutcome::Valid) {
        reply.celsius = celsius;
        reply.ohms = 100.0 + 0.39 * celsius;
    }
    return reply;
}

} // namespace vexmoor::test
