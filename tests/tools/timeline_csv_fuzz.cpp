// Any text given to the timeline reader is either refused with a one-line error or read into rows that
// format and read back to the same values.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "timeline_csv.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace headsetsim;
    const TimelineParse parsed = parseTimeline(std::string_view(reinterpret_cast<const char*>(data), size));
    if (parsed.error) {
        if (!parsed.rows.empty() || parsed.error->message.empty() ||
            parsed.error->message.find('\n') != std::string::npos || parsed.error->line < 0)
            std::abort();
        return 0;
    }
    if (parsed.rows.empty() || parsed.rows.size() > kMaxTimelineRows) std::abort();
    std::string text = timelineHeader() + "\n";
    for (const SecondValues& row : parsed.rows) text += formatTimelineRow(row) + "\n";
    if (parseTimeline(text).rows != parsed.rows) std::abort();
    return 0;
}
