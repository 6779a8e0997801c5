/*
 * Checks how an error code turns into a warning box, an exception or both, and which text and help
 * number each carries. Tests that may show a box first create a recording sink and then compare
 * its list of boxes with what they expect. Other checks cover the exception for a user stop and
 * the text built for unexpected errors.
 */
#include "foundation/ErrorMessages.h"
#include "RecordingMessageSink.h"

#include <gtest/gtest.h>
#include <new>
#include <vector>

namespace {

using RecordingSink = RecordingMessageSink;

// A message is delivered once: when a box was shown, the exception's text is empty, so a handler
// that shows exceptions adds no second box. In silent mode the exception carries the text instead.
// A user stop gives neither.
struct RaiseCase
{
    int code;
    bool silent;
    bool boxShown;
    int boxHelp;
    QString raisedMessage;
    int raisedHelp;
};

} // namespace

TEST(RaiseErrorMessage, ShowsAtMostOneBoxAndCarriesTheCode)
{
    const QString msg = "At least four taxa are needed for bootstrapping.";
    const std::vector<RaiseCase> cases = {
        {ErrorCodeUserStopped, false, false, 0, "", ErrorCodeUserStopped},
        {ErrorCodeUserStopped, true, false, 0, "", ErrorCodeUserStopped},
        {0, false, true, 0, "", 0},
        {ErrorCodeTooFewTaxa, false, true, 4513, "", 4513},
        {ErrorCodeTooFewTaxa, true, false, 0, msg, 4513},
        {ErrorCodeUnexpected, true, false, 0, msg, 0},
        {ErrorCodeUnexpected, false, true, 0, "", 0},
        {-1, true, false, 0, msg, 0},
    };
    for (const auto &c : cases) {
        // A new sink for each case keeps the boxes of earlier cases out of the count.
        RecordingSink sink;
        try {
            RaiseErrorMessage(c.code, msg, c.silent);
            FAIL() << "no exception for code " << c.code;
        } catch (const EVexaError &e) {
            EXPECT_EQ(dynamic_cast<const EVexaStopped *>(&e) != nullptr,
                      c.code == ErrorCodeUserStopped)
                << c.code;
            EXPECT_EQ(e.message(), c.raisedMessage) << c.code;
            EXPECT_EQ(e.helpContext(), c.raisedHelp) << c.code;
        }
        // Must be an ASSERT, since boxes[0] is read next.
        ASSERT_EQ(sink.boxes.size(), c.boxShown ? 1u : 0u) << c.code;
        if (c.boxShown) {
            EXPECT_EQ(sink.boxes[0].kind, "warning");
            EXPECT_EQ(sink.boxes[0].text, msg);
            EXPECT_EQ(sink.boxes[0].helpContext, c.boxHelp) << c.code;
        }
    }
}

TEST(EVexaStopped, IsAnErrorOfItsOwnThatNobodyIsShown)
{
    RecordingSink sink;
    try {
        RaiseUserStopped();
        FAIL() << "no exception";
    } catch (const EVexaError &e) {
        ASSERT_NE(dynamic_cast<const EVexaStopped *>(&e), nullptr);
        EXPECT_EQ(e.helpContext(), ErrorCodeUserStopped);
        EXPECT_STREQ(e.what(), "User stopped the computation.");
        EXPECT_EQ(ExceptionClassName(e), "EVexaStopped");
        // The exception does have a text, as what() shows, yet passing it on must open no box.
        ShowExceptionMessage(e);
    }
    EXPECT_TRUE(sink.boxes.empty());
    EXPECT_EQ(ExceptionClassName(EVexaError("failed", 0)), "EVexaError");
}

TEST(ShowExceptionMessage, SkipsEmptyMessagesAndOffersHelpOnlyForPositiveContexts)
{
    RecordingSink sink;
    ShowExceptionMessage(EVexaError("", 4513));
    EXPECT_TRUE(sink.boxes.empty());
    // The negative context still opens a box, but with help number 0.
    ShowExceptionMessage(EVexaError("bad", -5));
    ShowExceptionMessage(EVexaError("worse", 4511));
    ASSERT_EQ(sink.boxes.size(), 2u);
    EXPECT_EQ(sink.boxes[0].helpContext, 0);
    EXPECT_EQ(sink.boxes[1].helpContext, 4511);
}

TEST(ShowUnexpectedErrorMessage, OutOfMemoryIgnoresTheMessage)
{
    const QString text = UnexpectedErrorText("EOutOfMemory", "secret detail");
    EXPECT_FALSE(text.contains("secret detail"));
    EXPECT_EQ(text.split("\r\n").size(), 4);
    EXPECT_TRUE(text.startsWith("The current analysis cannot be completed"));

    const QStringList lines = UnexpectedErrorText("EAccessViolation", "boom").split("\r\n");
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[1], "Description: EAccessViolation");
    EXPECT_EQ(lines[2], "Message: boom");
    EXPECT_TRUE(lines[4].endsWith("/bugs"));

    // This is the same name that selects the out-of-memory text above.
    EXPECT_EQ(ExceptionClassName(std::bad_alloc()), "EOutOfMemory");
}
