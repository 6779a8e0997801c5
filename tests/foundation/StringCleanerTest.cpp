/*
 * Runs TStringCleaner through tables of cases for its two edits of a list of lines: cutting a line
 * before the first word that matches a pattern, and keeping only a number of leading words. Both
 * edit the list in place, touch just the lines whose indexes are given, and return how many lines
 * lost words. A recording sink is set up ahead of each call, so a case can also check whether an
 * error message was shown.
 */
#include "foundation/StringCleaner.h"
#include "RecordingMessageSink.h"

#include "foundation/ErrorMessages.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using RecordingSink = RecordingMessageSink;

struct CleanCase
{
    const char *name;
    QStringList lines;
    QString pattern;
    std::vector<int> indexes;
    QStringList expected;
    // A line that only had its whitespace tidied is changed but not counted, so expected may
    // differ from lines while this is 0.
    int count;
    bool errorShown;
};

} // namespace

TEST(StringCleaner, FilterWordsByRegex)
{
    const std::vector<CleanCase> cases = {
        {"cut before digits", {"Homo sapiens 12 x"}, "[0-9]", {0}, {"Homo sapiens"}, 1, false},
        {"no match only re-spaced",
         {"  Homo\tsapiens\r\n x  "},
         "[0-9]",
         {0},
         {"Homo sapiens x"},
         0,
         false},
        {"first word matches", {"12S rRNA"}, "[0-9]", {0}, {""}, 1, false},
        {"only listed lines", {"a 1", "b 2", "c 3"}, "[0-9]", {0, 2}, {"a", "b 2", "c"}, 2, false},
        {"case matters", {"Homo Sapiens"}, "^s", {0}, {"Homo Sapiens"}, 0, false},
        {"empty list", {}, "(", {0}, {}, 0, false},
        {"invalid pattern", {"Homo sapiens 1"}, "([0-9]", {0}, {"Homo sapiens 1"}, 0, true},
        {"index outside", {"a 1", "b 2"}, "[0-9]", {0, 5, 1}, {"a", "b 2"}, 1, true},
        // Exponential backtracking ends at the engine's match limit instead of hanging.
        {"runaway pattern",
         {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa! x"},
         "^(a+)+$",
         {0},
         {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa! x"},
         0,
         false},
    };
    for (const auto &c : cases) {
        RecordingSink sink;
        TStringCleaner cleaner;
        QStringList lines = c.lines;
        EXPECT_EQ(cleaner.FilterWordsByRegex(lines, c.pattern, c.indexes), c.count) << c.name;
        EXPECT_EQ(lines, c.expected) << c.name;
        // The size has to stop the test when wrong, because shown[0] is read just below.
        ASSERT_EQ(sink.shown.size(), c.errorShown ? 1 : 0) << c.name;
        if (c.errorShown) {
            EXPECT_TRUE(sink.shown[0].startsWith("Oh no! An error occurred: ")) << c.name;
        }
    }
}

TEST(StringCleaner, KeepFirstWords)
{
    struct Case
    {
        QStringList lines;
        int maxWords;
        std::vector<int> indexes;
        QStringList expected;
        int count;
        bool errorShown;
    };
    // Surplus spaces alone do not count as a shortening: "Homo  sapiens" with a limit of 2 is
    // re-spaced and yields 0. A limit of 0 empties the line and counts it, while an already empty
    // line yields 0.
    const std::vector<Case> cases = {
        {{"Homo sapiens neanderthalensis"}, 2, {0}, {"Homo sapiens"}, 1, false},
        {{"Homo  sapiens"}, 2, {0}, {"Homo sapiens"}, 0, false},
        {{"a b c", "d e f"}, 1, {1}, {"a b c", "d"}, 1, false},
        {{"a b"}, 0, {0}, {""}, 1, false},
        {{""}, 3, {0}, {""}, 0, false},
        {{"a b c"}, 2, {-1}, {"a b c"}, 0, true},
    };
    for (const auto &c : cases) {
        RecordingSink sink;
        TStringCleaner cleaner;
        QStringList lines = c.lines;
        EXPECT_EQ(cleaner.KeepFirstWords(lines, c.maxWords, c.indexes), c.count)
            << c.lines.join('|').toStdString();
        EXPECT_EQ(lines, c.expected);
        EXPECT_EQ(sink.shown.size(), c.errorShown ? 1 : 0);
    }
}
