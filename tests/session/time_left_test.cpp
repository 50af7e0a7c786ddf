// How long the sending and the saving may still take, as the status text says it.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "session/time_left.h"

namespace vigie::test {
namespace {

struct TextCase {
    std::int64_t ms;
    const char* sending;
    const char* saving;
};

TEST(TimeLeftText, MinutesAsPeopleSayThem) {
    // The sending's estimate to the nearest minute; the saving's bound rounded up; never
    // "0 min".
    const TextCase cases[] = {
        {0, "\u2013 moins d'une minute", "\u2013 moins d'une minute"},
        {59'999, "\u2013 moins d'une minute", "\u2013 moins d'une minute"},
        {60'000, "\u2013 environ 1 min", "\u2013 au plus 1 min"},
        {60'001, "\u2013 environ 1 min", "\u2013 au plus 2 min"},
        {89'999, "\u2013 environ 1 min", "\u2013 au plus 2 min"},
        {90'000, "\u2013 environ 2 min", "\u2013 au plus 2 min"},
        {120'000, "\u2013 environ 2 min", "\u2013 au plus 2 min"},
        {165'000, "\u2013 environ 3 min", "\u2013 au plus 3 min"},
        {240'000, "\u2013 environ 4 min", "\u2013 au plus 4 min"},
        {629'000, "\u2013 environ 10 min", "\u2013 au plus 11 min"},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(sendingTimeLeftText(c.ms), c.sending) << c.ms << " ms";
        EXPECT_EQ(savingTimeLeftText(c.ms), c.saving) << c.ms << " ms";
    }
    // The en dash is U+2013 in UTF-8, with its blank after it.
    EXPECT_EQ(sendingTimeLeftText(0).substr(0, 4), "\xE2\x80\x93 ");
}

struct PaceCase {
    std::int32_t lineCount;
    std::int32_t linesSent;
    std::int64_t elapsedMs;  // since the sending started
    const char* text;
};

TEST(SendingPace, TheLinesLeftAtThePaceMeasuredSoFar) {
    const PaceCase cases[] = {
        // 10,000 lines at a line every 24 ms: four minutes in all.
        {10'000, 1'000, 24'000, "\u2013 environ 4 min"},
        {10'000, 5'000, 120'000, "\u2013 environ 2 min"},
        {10'000, 7'500, 180'000, "\u2013 environ 1 min"},  // 60 s left
        {10'000, 7'501, 180'024, "\u2013 moins d'une minute"},
        // The same lines left on a port twice as slow: twice the time.
        {10'000, 1'000, 48'000, "\u2013 environ 7 min"},
        {10'000, 1'000, 12'000, "\u2013 environ 2 min"},
        // The last lines, and a file that grew beyond its count.
        {10'000, 10'000, 240'000, "\u2013 moins d'une minute"},
        {10'000, 10'001, 240'024, "\u2013 moins d'une minute"},
        {110, 1, 24, "\u2013 moins d'une minute"},
    };
    for (const PaceCase& c : cases) {
        SendingPace pace;
        pace.start(5'000'000, c.lineCount);
        // Earlier lines at another pace do not count apart: the average since the start does.
        pace.sent(5'000'000 + c.elapsedMs / 2, c.linesSent / 3);
        pace.sent(5'000'000 + c.elapsedMs, c.linesSent);
        const auto left = pace.millisecondsLeft();
        ASSERT_TRUE(left) << c.linesSent << " of " << c.lineCount;
        EXPECT_EQ(sendingTimeLeftText(*left), c.text)
            << c.linesSent << " of " << c.lineCount << " in " << c.elapsedMs << " ms";
    }
}

TEST(SendingPace, NoEstimateBeforeTheFirstLine) {
    SendingPace pace;
    pace.start(1000, 500);
    EXPECT_FALSE(pace.millisecondsLeft());
    pace.sent(1024, 0);
    EXPECT_FALSE(pace.millisecondsLeft());
    pace.sent(1048, 1);
    ASSERT_TRUE(pace.millisecondsLeft());
    EXPECT_EQ(*pace.millisecondsLeft(), 499 * 48);
    // A new sending forgets the last one's pace.
    pace.start(9000, 10);
    EXPECT_FALSE(pace.millisecondsLeft());
}

}  // namespace
}  // namespace vigie::test
