// The sequence export page in the browser engine answers as the explorer's
// own export dialog does for the same presets.
#include "WebPageTestSupport.h"
#include "app/WebDialogFiles.h"
#include "browser/ui/HtmlOptionsDialog.h"
#include "datafiles/ExportSeqDataThread.h"
#include "explorers/SeqExplorerFiles.h"
#include "explorers/ui/SeqExportOptionsDlg.h"

#include "../foundation/ScopedConfigFolder.h"
#include "RecordingMessageSink.h"

#include <QDeadlineTimer>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

// For each preset the dialog object is built but not shown, and its Reply becomes the expected
// list. The same preset then goes through the shared HTML dialog: open, wait for the load, inspect
// the controls, click OK, wait for the callback, compare.
TEST(SeqExportPage, AnswersAsItsDialog)
{
    ASSERT_TRUE(EmbeddedBrowserPrepared);
    ScopedConfigFolder config;
    RecordingMessageSink sink;
    ASSERT_TRUE(TWebDialogFilesManager().CheckWebDialogFiles());
    THtmlOptionsPagesService service;
    using P = SeqExplorerFiles::TSeqExportPagePresets;
    // The texts carry line breaks, a tab, quotes and a closing script tag, which would spoil the
    // page or the answer if they were not escaped on the way in and out. The last preset names an
    // unknown format, where both sides must fall back alike.
    const P cases[] = {
        {"Drosophila Adh", "line one\r\nline\ttwo", true, true, true, ""},
        {"Protein data", "", false, false, false, "Fasta"},
        {"t", "d", true, false, true, "Excel Workbook (.xlsx 2007+)"},
        {"</script>\"", "a & b", true, true, false, "nonsense format"},
    };
    for (const P &c : cases) {
        const QStringList dialogAnswer = TSeqExportOptionsDlg(nullptr, c).Reply();
        THtmlOptionsDialog *shared = SharedHtmlOptionsDialog();
        bool loaded = false;
        // Connected before the page is opened, so that the load signal cannot be missed.
        auto connection =
            QObject::connect(shared, &THtmlOptionsDialog::PageLoaded, [&](bool) { loaded = true; });
        std::optional<QStringList> answer;
        ASSERT_TRUE(service.OpenOptionsPage(SeqExplorerFiles::SeqExportPageRequest(c), shared,
                                            [&](const QStringList &AReply) { answer = AReply; }));
        ASSERT_TRUE(WaitUntilTrue([&] { return loaded; }));
        // The shared dialog outlives this round while the lambda refers to the local flag, so a
        // later load must not reach it.
        QObject::disconnect(connection);
        EXPECT_EQ(RunPageScript(shared->Chromium1->page(),
                                QStringLiteral("$('#first_position').prop('disabled')"))
                      .toBool(),
                  !c.ChooseBases);
        // The page offers exactly the formats the export writes.
        QStringList writable;
        // Walks the enum from efNexusPaup4 to efCsv inclusive. The joined strings are compared
        // whole, so the page must also list the formats in enum order.
        for (int f = efNexusPaup4; f <= efCsv; ++f)
            writable << SeqExportFormatName(TExportFormat(f));
        EXPECT_EQ(
            RunPageScript(
                shared->Chromium1->page(),
                QStringLiteral(
                    "$('#seqdata_export_format option').map(function () { return $(this).text(); })"
                    ".get().join('|')"))
                .toString()
                .toStdString(),
            writable.join(QLatin1Char('|')).toStdString());
        shared->OkButtonImgClick();
        ASSERT_TRUE(WaitUntilTrue([&] { return answer.has_value(); })) << c.Title.toStdString();
        EXPECT_EQ(*answer, dialogAnswer) << c.Title.toStdString();
    }
    // The cases share one dialog, so it is destroyed only after the loop.
    DestroySharedHtmlOptionsDialog();
}
