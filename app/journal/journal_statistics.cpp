/*
 * Turns a stored session record into texts ready to show and touches neither the database nor the
 * window. The summary alone gives the title; the rows come from the end values, in a fixed order,
 * so a record without them gets a note and no rows. The scale choice changes the level row only.
 */
#include "journal_statistics.h"

#include <cstdio>

#include "journal_format.h"

namespace stillpoint::journal {

namespace {

std::string outOf(std::int32_t value, int scale) { return std::to_string(value) + "/" + std::to_string(scale); }

}  // namespace

SessionStatistics sessionStatistics(const SessionRecord& record, bool scale200) {
    const SessionSummary& s = record.summary;
    SessionStatistics out;
    out.title = localDateText(s.startedUtcMs, s.utcOffsetSeconds) + " " +
                localTimeText(s.startedUtcMs, s.utcOffsetSeconds) + ", " + durationText(s.seconds) +
                ", ended: " + (s.ended ? std::string(endReasonText(*s.ended)) : std::string("(being written)"));
    // Open and interrupted sessions leave here with their title set and `rows` empty.
    if (!record.end) {
        out.note = "No end values: the session did not end normally.";
        return out;
    }
    const SessionEnd& e = *record.end;
    auto& rows = out.rows;
    rows.push_back({"Session time:", {durationText(e.sessionClock)}});
    rows.push_back({"Meditation time:", {durationText(e.meditationSeconds)}});
    rows.push_back({"\u226590 time:", {durationText(e.above90Seconds)}});
    rows.push_back({"\u226560 max solid time:", {durationText(e.maxSolid60)}});
    rows.push_back({"MST \u226550 / 70 / 80:", {durationText(e.mst50), durationText(e.mst70), durationText(e.mst80)}});
    rows.push_back({"MST 90 / 100:", {durationText(e.mst90), durationText(e.mst100)}});
    // Only the mean carries its scale: a mean of 63 and a maximum of 88 read "63/100" and "88".
    rows.push_back({"Shamatha (mean, max):",
                    {scale200 ? outOf(e.meanLevel200, 200) : outOf(e.meanLevel100, 100),
                     std::to_string(scale200 ? e.maxLevel200 : e.maxLevel100)}});
    rows.push_back({"Distractions (mean, max):", {outOf(e.meanDistraction, 100), std::to_string(e.maxDistraction)}});
    rows.push_back({"Sinking (mean, max):", {outOf(e.meanSinking, 100), std::to_string(e.maxSinking)}});
    // Titles and end values share the headset's band order, so one index serves them all. A ratio
    // of 0.237 prints as "0.24".
    for (std::size_t b = 0; b < kBandCount; ++b) {
        char ratio[64];
        std::snprintf(ratio, sizeof ratio, "%1.2f", static_cast<double>(e.bandMeanRatio[b]));
        rows.push_back({std::string(kBandTitles[b]) + " (ratio, mean, max):",
                        {ratio, std::to_string(e.bandMeanPower[b]), std::to_string(e.bandMaxPower[b])}});
    }
    return out;
}

// An empty status adds no blank line before the advice; a status without advice leaves the text
// ending in its blank line.
std::string sessionAdvice(const SessionRecord& record) {
    if (!record.end) return {};
    std::string text;
    if (!record.end->status.empty()) text += record.end->status + "\n\n";
    return text + record.end->advice;
}

}  // namespace stillpoint::journal
