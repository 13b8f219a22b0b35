/*
 * Builds the matchers on one helper that constrains both the sent frames and the punts, so a stray
 * frame or punt fails a test that expected only the other. Counter checks are separate and get
 * combined with these. The printers give failures in hex, with counter names where the table has
 * them.
 */
#include "support/outcome.h"

#include "base/text.h"

namespace fwd {

using namespace testing;

namespace {

Matcher<const outcome&> Ended(Matcher<const std::vector<sent_frame>&> sent,
                              Matcher<const std::vector<cp_punt>&> punts) {
    return AllOf(Field("sent", &outcome::sent, sent), Field("punts", &outcome::punts, punts));
}

Matcher<const cp_punt&> ForReason(hvx_punt_reason reason) {
    return Property("reason", &cp_punt::reason, reason);
}

}  // namespace

std::vector<frame_bytes> outcome::sent_on(const cp_interface& out) const {
    std::vector<frame_bytes> frames;
    for (const sent_frame& frame : sent)
        if (frame.port == out.port->index) frames.push_back(frame.bytes);
    return frames;
}

void PrintTo(const sent_frame& frame, std::ostream* out) {
    *out << "\n  on port " << frame.port << ": " << hex_text(frame.bytes);
}

void PrintTo(const cp_punt& punt, std::ostream* out) {
    *out << "\n  punt " << int(punt.reason()) << ", header " << hex_text(punt.header.bytes) << "\n    "
         << hex_text(punt.feature_header) << ' ' << hex_text(punt.packet);
}

// A counter without a row in the table prints as its bare number.
void PrintTo(counter which, std::ostream* out) {
    *out << int(which);
    for (const hvx_static_stats_t& row : hvx_static_stats_data())
        if (row.index == which) *out << " \"" << row.string << '"';
}

void PrintTo(const outcome& result, std::ostream* out) {
    for (const sent_frame& frame : result.sent) PrintTo(frame, out);
    for (const cp_punt& punt : result.punts) PrintTo(punt, out);
    for (const auto& [which, times] : result.counted)
        *out << "\n  counted " << times << " of " << PrintToString(which);
    *out << '\n';
}

// The braces build one sent_frame, whose constructor pads the expected frame just as it pads the
// collected ones, so a short frame still compares equal.
Matcher<const outcome&> Sent(const cp_interface& out, const frame_bytes& frame) {
    return Sent({{out, frame}});
}

Matcher<const outcome&> Sent(const std::vector<sent_frame>& frames) {
    return Ended(UnorderedElementsAreArray(frames), IsEmpty());
}

Matcher<const outcome&> Punted(hvx_punt_reason reason) {
    return Ended(IsEmpty(), ElementsAre(ForReason(reason)));
}

Matcher<const outcome&> Punted(hvx_punt_reason reason, const frame_bytes& packet) {
    // Compared as hex text so that a mismatch reads like the printed punt; unlike sent frames,
    // nothing is padded here.
    const auto in_hex = [](const cp_punt& punt) { return hex_text(punt.packet); };
    return Ended(IsEmpty(), ElementsAre(AllOf(ForReason(reason), ResultOf(in_hex, hex_text(packet)))));
}

Matcher<const outcome&> Vanished() { return Ended(IsEmpty(), IsEmpty()); }

// Can't match if the router was started with `reasons` false, since that map then stays empty.
Matcher<const outcome&> Dropped(counter why) {
    return AllOf(Vanished(), Counted(why), Field("reasons", &outcome::reasons, Contains(Key(why))));
}

// The rise must be exactly `times`. Settling records only counters that rose, so 0 never matches
// its outcome; use Not(Contains(Key(which))) on the field instead.
Matcher<const outcome&> Counted(counter which, u64 times) {
    return Field("counted", &outcome::counted, Contains(Pair(which, times)));
}

}  // namespace fwd
