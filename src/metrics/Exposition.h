#pragma once
// A snapshot as Prometheus's text exposition format (version 0.0.4): every
// metric with its HELP and TYPE lines, the application prefix `vexmoor_`,
// base units in the names, `_total` on counters. A sensor whose last reply
// was not a valid reading has no temperature and no resistance sample, so
// that a graph shows a gap and an alert sees an absent series, never a 0 or
// an old value.

#include "metrics/MetricsSnapshot.h"

#include <string>
#include <string_view>

namespace vexmoor::metrics {

// The Content-Type of the text.
constexpr std::string_view kExpositionContentType = "text/plain; version=0.0.4; charset=utf-8";

// A label value as written between the double quotes: backslash, double
// quote and line feed escaped as \\, \" and \n; everything else as it is.
std::string EscapeLabelValue(std::string_view value);

// A sample value: the shortest text that reads back as the same double
// ("21.5", "1e-05", "1765637100.25"), NaN and infinities as Prometheus spells them.
std::string SampleValue(double value);

std::string RenderExposition(const MetricsSnapshot& snapshot);

} // namespace vexmoor::metrics
