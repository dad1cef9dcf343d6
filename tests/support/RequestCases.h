#pragma once
// The requests the metrics endpoint is tried with, a scraper's and those of
// careless or hostile clients, with what each must get: run against the
// server alone (tests/unit) and against the running recorder (tests/prometheus).

#include <string>
#include <vector>

namespace vexmoor::test {

struct RequestCase {
    std::string name;
    // Sent in this order, each piece in a write of its own.
    std::vector<std::string> pieces;
    // The reply's status line; empty: the connection is closed without one.
    std::string statusLine;
    // The body is the metrics text.
    bool metricsInBody = false;
    // The client shuts its sending side after the pieces.
    bool clientEndsSending = false;
};

std::vector<RequestCase> MetricsRequestCases();

} // namespace vexmoor::test
