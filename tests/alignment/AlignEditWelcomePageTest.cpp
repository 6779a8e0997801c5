// The alignment explorer's start page: the choice made on the page runs its
// command in the explorer, which stays hidden until the page answers.
#include "alignment/AlignEditWelcomePage.h"
#include "AlignWindowTestSupport.h"
#include "OptionsPageTestSupport.h"
#include "TrayRecorder.h"
#include "app/WebDialogFiles.h"

#include <gtest/gtest.h>

namespace {

// Installs the HTML option pages for one test.
struct TInstalledPages
{
    // Service must stay declared ahead of Previous: members are initialised in declaration order,
    // and the initialiser of Previous passes on the address of Service.
    THtmlOptionsPagesService Service;
    IHtmlOptionsPages *Previous = SetHtmlOptionsPages(&Service);
    ~TInstalledPages()
    {
        // The earlier service goes back in before the shared dialog is destroyed, and both steps
        // run while Service still exists, because members are destroyed only after the destructor
        // body.
        SetHtmlOptionsPages(Previous);
        DestroySharedHtmlOptionsDialog();
    }
};

} // namespace

TEST(AlignEditWelcomePage, TheChoiceOnThePageRunsItsCommand)
{
    ASSERT_TRUE(EmbeddedBrowserPrepared);
    // UserScript is what the user would click, empty for the choice the page starts with. Reply
    // holds the page's three flags as text, in the order new, saved session, import. Command is
    // the word the hooks below note.
    const struct
    {
        const char *UserScript;
        QStringList Reply;
        const char *Command;
    } cases[] = {
        {"", {"true", "false", "false"}, "new"},
        {"$('#open_saved_alignment').prop('checked', true).trigger('change')",
         {"false", "true", "false"},
         "session"},
        {"$('#retrieve_sequence_from_file').prop('checked', true).trigger('change')",
         {"false", "false", "true"},
         "import"},
    };
    for (const auto &c : cases) {
        TWindowFixture w;
        ASSERT_TRUE(TWebDialogFilesManager().CheckWebDialogFiles());
        // The page's reply as it arrives.
        const auto reply =
            AnswerOptionsPage(AlignEditWelcomePageRequest(), QLatin1String(c.UserScript));
        ASSERT_TRUE(reply) << c.Command;
        EXPECT_EQ(*reply, c.Reply) << c.Command;

        TInstalledPages pages;
        QStringList ran;
        // Both hooks only note the call, so no dialog opens. Opening a session and importing share
        // ChooseOpenFile and differ by the filter alone; an unknown filter is noted as "other" and
        // fails the comparison below.
        w.Form->ChooseDataType = [&] {
            ran << "new";
            return 0;
        };
        w.Form->ChooseOpenFile = [&](const QString &AFilter) {
            ran << (AFilter == TAlignEditMainForm::SessionFilter()  ? "session"
                    : AFilter == TAlignEditMainForm::ImportFilter() ? "import"
                                                                    : "other");
            return QString();
        };
        w.Form->show();
        // The signal is connected before the page is asked for, so a quick load cannot be missed.
        // The slot holds loaded by reference and therefore has to be disconnected before loaded
        // leaves scope.
        bool loaded = false;
        auto connection =
            QObject::connect(SharedHtmlOptionsDialog(), &THtmlOptionsDialog::PageLoaded,
                             [&](bool) { loaded = true; });
        ASSERT_TRUE(w.Form->ShowWelcomeOptionsDialog());
        ASSERT_TRUE(WaitUntilTrue([&] { return loaded; }));
        QObject::disconnect(connection);
        EXPECT_FALSE(w.Form->isVisible());
        if (*c.UserScript)
            RunPageScript(SharedHtmlOptionsDialog()->Chromium1->page(),
                          QLatin1String(c.UserScript));
        SharedHtmlOptionsDialog()->OkButtonImgClick();
        // The command need not have run when the click returns, so the test waits for the first
        // noted one; comparing the whole list then shows it was the only one so far.
        ASSERT_TRUE(WaitUntilTrue([&] { return !ran.isEmpty(); })) << c.Command;
        EXPECT_EQ(ran, QStringList{QLatin1String(c.Command)});
        EXPECT_FALSE(SharedHtmlOptionsDialog()->isVisible());
        EXPECT_TRUE(w.Messages.shown.isEmpty()) << w.Messages.shown.join('\n').toStdString();
    }
}

TEST(AlignEditWelcomePage, ACancelledPageGivesBackAnExplorerWithWorkInIt)
{
    ASSERT_TRUE(EmbeddedBrowserPrepared);
    // Cancel has two outcomes: an explorer with no sequences stays hidden, one with even a single
    // blank sequence is shown again.
    for (const bool withSequences : {false, true}) {
        TWindowFixture w;
        ASSERT_TRUE(TWebDialogFilesManager().CheckWebDialogFiles());
        TInstalledPages pages;
        TTrayRecorder tray;
        if (withSequences)
            w.Form->DnaGrid().AddEmptySequence();
        w.Form->show();
        ASSERT_TRUE(w.Form->ShowWelcomeOptionsDialog());
        EXPECT_FALSE(w.Form->isVisible());
        // Nothing waits between the click and the checks, so cancelling has to take effect within
        // the call.
        SharedHtmlOptionsDialog()->CancelButtonImgClick();
        EXPECT_EQ(w.Form->isVisible(), withSequences);
        // An explorer that stays hidden has no button left in the main window's tray.
        EXPECT_EQ(tray.Closed.contains(w.Form), !withSequences);
    }
}

TEST(AlignEditWelcomePage, RepliesThatChooseNothingAreRefused)
{
    const struct
    {
        QStringList Reply;
        const char *Error;
    } cases[] = {
        {{"false", "false", "false"}, "BUG! invalid alignment command"},
        {{"RENDER_PROCESS_ERROR: the page has no element \"create_new_alignment\""},
         "RENDER_PROCESS_ERROR: the page has no element \"create_new_alignment\""},
        {{}, "BUG! invalid alignment command"},
    };
    for (const auto &c : cases) {
        // Stays empty when nothing is thrown, so a reply that is wrongly accepted fails the
        // comparison too.
        QString message;
        try {
            AlignEditWelcomeChoice(c.Reply);
        } catch (const EVexaError &e) {
            message = e.message();
        }
        EXPECT_EQ(message, QLatin1String(c.Error));
    }
    // Case does not matter, and with two flags set the earlier one wins: the second and third are
    // true here, and the second decides.
    EXPECT_EQ(AlignEditWelcomeChoice({"False", "TRUE", "true"}),
              TAlignEditWelcomeChoice::OpenSavedSession);
}

// The start page asked for while the ClustalW options wait for their answer
// takes their window; Cancel on it gives the explorer back usable.
TEST(AlignEditWelcomePage, TheStartPageOverPendingOptionsLeavesTheExplorerUsable)
{
    ASSERT_TRUE(EmbeddedBrowserPrepared);
    TWindowFixture w;
    ASSERT_TRUE(TWebDialogFilesManager().CheckWebDialogFiles());
    TInstalledPages pages;
    QTemporaryDir dir;
    ASSERT_EQ(OpenAlignmentFile(WriteFile(dir, "pair.fas", ">a\nACGTACGTAC\n>b\nACGTTACGTAC\n")),
              w.Form);
    w.Form->show();
    w.Form->DnaGrid().SelectAll();
    w.Form->ActionClustalAlignExecute();
    // A set CancelCallback is the sign that an options page still waits for its answer; the
    // explorer is disabled for that time.
    ASSERT_TRUE(SharedHtmlOptionsDialog()->CancelCallback) << "the options page is not open";
    EXPECT_FALSE(w.Form->isEnabled());

    ASSERT_TRUE(w.Form->ShowWelcomeOptionsDialog());
    // Losing the window must count as an end to the pending options, otherwise the explorer would
    // stay disabled behind the start page.
    EXPECT_TRUE(w.Form->isEnabled()) << "the options page that lost its window was not told";
    SharedHtmlOptionsDialog()->CancelButtonImgClick();
    EXPECT_TRUE(w.Form->isVisible());
    EXPECT_TRUE(w.Form->isEnabled());
    EXPECT_TRUE(w.Form->ActionClustalAlign->isEnabled());
    EXPECT_TRUE(w.Messages.shown.isEmpty()) << w.Messages.shown.join('\n').toStdString();
}
