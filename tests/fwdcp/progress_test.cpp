/*
 * Checks when progress is due, how its text reads and that a line without a terminal can be made,
 * advanced and destroyed. Times are passed in, so no test waits.
 */
#include "fwdcp/progress.h"

#include <gtest/gtest.h>

namespace fwd {
namespace {

using namespace std::chrono_literals;

TEST(Progress, ShowsOnATerminalAfterASecond) {
    const struct {
        bool terminal;
        std::chrono::milliseconds elapsed;
        bool shown;
    } cases[] = {{true, 999ms, false}, {true, 1000ms, true}, {true, 5s, true}, {false, 5s, false}};
    for (const auto& c : cases)
        EXPECT_EQ(progress_due(c.terminal, c.elapsed), c.shown) << c.terminal << " " << c.elapsed.count();
}

// Shares are rounded down: 7 of 999 is 0.7 %, shown as 0. A count past its total is held to it, so
// 12 of 10 reads as 10 of 10. A total of 0 gives no share, and the whole seconds of 3500 ms stand
// instead.
TEST(Progress, SaysHowFarAndOfWhat) {
    const struct {
        u64 done, total;
        progress_unit unit;
        const char* text;
    } cases[] = {
        {12'345'678, 61'129'797, progress_unit::bytes, "reading f.toml: 12.3 of 61.1 MB (20 %)"},
        {431'000, 1'000'000, progress_unit::routes, "reading f.toml: 431,000 of 1,000,000 routes (43 %)"},
        {7, 999, progress_unit::routes, "reading f.toml: 7 of 999 routes (0 %)"},
        {12, 10, progress_unit::routes, "reading f.toml: 10 of 10 routes (100 %)"},
        {5, 0, progress_unit::bytes, "reading f.toml: 3 s"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(progress_text("reading f.toml", c.done, c.total, c.unit, 3500ms), c.text);
}

TEST(Progress, DrawsNothingWithoutATerminal) {
    progress_line line(nullptr, "reading", 10, progress_unit::routes);
    line.advance(5);  // and nothing is left to join or rub out
}

}  // namespace
}  // namespace fwd
