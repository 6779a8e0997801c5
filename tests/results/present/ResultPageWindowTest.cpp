// The window a result page is shown in: the page, its export actions and
// that a hostile name in the page stays text.
#include "PresentTestSupport.h"

#include "foundation/ErrorMessages.h"
#include "launch/run/ResultPresenters.h"
#include "likelihood/output/ui/EpOutputWindows.h"
#include "results/present/ui/ResultPageWindow.h"
#include "results/ui/WriteOutputDlg.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

// Checks the result page window on its own, then through the installed viewer, and last the output
// prompts of the table results. The first test builds windows directly and compares their export
// actions with the mode. The other two work through process-wide hooks, which they set at the
// start and clear at the end so that nothing points at objects that are gone.
TEST(ResultPageWindowTest, PageAndExportActionsByMode)
{
    // The cell holds an escaped tag. If it were treated as markup, the plain text read back below
    // would lack "<script>x".
    const QString html =
        QStringLiteral("<html><body><p class=\"figureTitle\">Maximum Likelihood fits</p>"
                       "<table><tr><th>Model</th><th>BIC</th></tr><tr><td>&lt;script&gt;x</td>"
                       "<td>12.5</td></tr></table></body></html>");
    struct TCase
    {
        int Mode;
        bool WithExport;
        // Toolbar says whether the export actions exist at all, Enabled whether they can be used;
        // Enabled is not looked at when there is no toolbar.
        bool Toolbar, Enabled;
    } cases[] = {{IResultPageViewer::PlainPageMode, false, false, false},
                 {IResultPageViewer::ResultsMode, true, true, true},
                 {IResultPageViewer::ResultsMode, false, true, false}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Mode * 10 + c.WithExport);
        // The matrix is empty, as only the presence of an export decides whether the actions are
        // enabled.
        TResultPageWindow window(QStringLiteral("Model selection"), html, c.Mode,
                                 c.WithExport ? std::make_unique<TMatrixExport>() : nullptr, 0);
        EXPECT_TRUE(window.windowTitle().endsWith(QStringLiteral("Model selection")));
        EXPECT_TRUE(window.Page()->toPlainText().contains(QStringLiteral("<script>x")));
        EXPECT_EQ(window.actExportExcel != nullptr, c.Toolbar);
        // In plain page mode the action pointers are null, so they are followed only after this
        // test.
        if (window.actExportExcel) {
            EXPECT_EQ(window.actExportExcel->isEnabled(), c.Enabled);
            EXPECT_EQ(window.actExportCsv->isEnabled(), c.Enabled);
        }
        const QString shot = qEnvironmentVariable("VEXA_SCREENSHOT_DIR");
        if (!shot.isEmpty()) {
            window.show();
            QApplication::processEvents();
            window.grab().save(
                shot + QStringLiteral("/result_page_%1.png").arg(c.Mode * 10 + c.WithExport));
        }
    }
}

TEST(ResultPageWindowTest, InstalledWindowsShowPagesAndOwnThem)
{
    InstallResultPresenterWindows();
    // The call hands back no window, so the test has to look for it among the top-level widgets.
    ResultPageViewer().ShowResultPage(QStringLiteral("Rate correlation test"),
                                      QStringLiteral("<p>page</p>"),
                                      IResultPageViewer::PlainPageMode, nullptr, 0, 0);
    TResultPageWindow *shown = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *page = qobject_cast<TResultPageWindow *>(w))
            shown = page;
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->Page()->toPlainText(), QStringLiteral("page"));
    // A QPointer turns null when its object is destroyed, which lets the test see the deletion
    // without touching a dead window.
    QPointer<TResultPageWindow> watched(shown);
    shown->close(); // deletes itself
    // The deletion is only posted by close, and no event loop runs here to deliver it, so it is
    // sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull());
    SetResultPageViewer(nullptr);
    SetTableResultOutput(nullptr);
    SetResultPresenters(nullptr);
    // With the hook cleared, asking for the output raises an error and does not return a reference
    // to nothing.
    EXPECT_THROW(TableResultOutput(), EVexaError);
}

TEST(ResultPageWindowTest, TableResultsAskForTheirOutputWithoutAPreselectedFormat)
{
    // The site-rate and evolutionary-probability results ask through these;
    // the answer is the format the user keeps, not an error.
    TWriteOutputDlg dialog;
    // Fixed answer, so the result does not depend on what is installed on the machine.
    dialog.HasXlsProgram = [] { return true; };
    SetWriteOutputDlg(&dialog);
    // The two prompts differ in their parameters; the lambdas give them one signature so that the
    // same steps serve both.
    const std::pair<const char *, std::function<TExportType(QString &)>> prompts[] = {
        {"table result",
         [](QString &F) { return TResultPresenterWindows().PromptUserForOutputFormat(F, true); }},
        {"evolutionary probabilities",
         [](QString &F) { return TEpOutputWindows().PromptUserForOutputFormat(F); }},
    };
    for (const auto &[name, prompt] : prompts) {
        bool shown = false;
        // The prompt blocks in the dialog's own event loop, so the click is queued beforehand and
        // fires inside it. Without it the test would wait for a user forever.
        QTimer::singleShot(0, &dialog, [&] {
            shown = dialog.isVisible();
            dialog.OkButton->click();
        });
        QString file = QStringLiteral("rates");
        TExportType type = EXNone;
        EXPECT_NO_THROW(type = prompt(file)) << name;
        EXPECT_TRUE(shown) << name;
        // Which format is kept is left open; it only has to rank above EXNoChoice.
        EXPECT_GT(int(type), int(EXNoChoice)) << name << ": the kept format";
        if (dialog.isVisible())
            dialog.reject();
    }
    // The hook is cleared while the dialog still exists, as it points to a local object.
    SetWriteOutputDlg(nullptr);
}
