// The HTML options dialog and the form reader on real pages in the browser
// engine: presets in, the fields back at their positions, the error form,
// stale and missing answers, and text that tries to leave its literal.
#include "browser/ui/HtmlOptionsDialog.h"
#include "WebPageTestSupport.h"
#include "app/HelpFiles.h"
#include "app/WebDialogFiles.h"
#include "browser/FormReading.h"
#include "browser/OptionPageFiles.h"
#include "browser/ui/FormReaderDispatcher.h"
#include "datafiles/DataFileInfo.h"
#include "datafiles/ui/DataFileDialogs.h"
#include "datafiles/ui/InputDataOptionsDlg.h"
#include "foundation/ErrorMessages.h"
#include "foundation/PleaseWait.h"
#include "foundation/PrivateFolder.h"
#include "foundation/WebText.h"
#include "results/DisplayMatrixExport.h"
#include "results/ui/DistExportOptionsDlg.h"

#include "../foundation/ScopedConfigFolder.h"
#include "OptionsPageTestSupport.h"
#include "RecordingMessageSink.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

// The path is relative to the private folder and ends in a slash, so a file name can be appended
// directly.
const char PageFolder[] = "Private/OptionsDialogs/vexa_web_dialogs/";

// Holds one options dialog per test and collects its replies. A test loads a page with a preset
// script and a request name, acts on the page by script, presses OK and looks at the reply that
// arrives through the callback.
class HtmlOptionsDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EmbeddedBrowserPrepared);
        // The pages must be in the private folder before a dialog can load one, so a failure here
        // stops the test.
        ASSERT_TRUE(TWebDialogFilesManager().CheckWebDialogFiles());
        Dialog = std::make_unique<THtmlOptionsDialog>();
        // Replies are appended in the order of arrival; tests compare the count before and after
        // an action to see whether an answer came.
        Dialog->ReplyCallback = [this](const TProcessMessage &AReply) {
            Replies.push_back(AReply);
        };
    }
    // Replies is declared after Dialog and would be destroyed before it. Ending the dialog here
    // means its callback cannot write to a list that has gone.
    void TearDown() override { Dialog.reset(); }

    // Writes a page of the test's own into the option-page folder.
    QString WritePage(const QString &AName, const QString &ABody)
    {
        QFile file(GetPrivateFile(QLatin1String(PageFolder), false) + AName);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The script addresses are relative, so the page works only beside the js folder of the
        // option pages. The closing script prepares the form once the document is ready, as
        // jQuery's $(function) defers it until then.
        file.write(QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
                                  "<script src=\"js/jquery.min.js\"></script>"
                                  "<script src=\"js/vexa_dialogs.js\"></script></head><body>")
                       .toUtf8() +
                   ABody.toUtf8() +
                   "<script>$(function () { vexaSetupForm(null); });</script></body></html>");
        // The file was written under its full path, but LoadTemplatePage takes the path relative
        // to the private folder.
        return QLatin1String(PageFolder) + AName;
    }
    // Loads a page and waits until it has come up. AScript is the preset put into the page,
    // ADomProcedure the name of the request that OK sends. The result is false when loading failed
    // or took too long.
    bool Load(const QString &APage, const QString &AScript, const QString &ADomProcedure)
    {
        Dialog->DomProcedure = ADomProcedure;
        bool loaded = false, ok = false;
        // The connection is made before the load starts, so the signal cannot be missed, and is
        // cut afterwards because the lambda writes to locals of this call.
        auto connection =
            QObject::connect(Dialog.get(), &THtmlOptionsDialog::PageLoaded, [&](bool AOk) {
                loaded = true;
                ok = AOk;
            });
        Dialog->LoadTemplatePage(APage, AScript, QStringLiteral("Test"), 380, 510, 3003);
        WaitUntilTrue([&] { return loaded; });
        QObject::disconnect(connection);
        return ok;
    }
    // Presses OK and waits for the task reply.
    std::optional<TProcessMessage> PressOk()
    {
        // Waiting for the count to grow, and not for a non-empty list, keeps a reply from an
        // earlier press from being taken for this one.
        const size_t before = Replies.size();
        Dialog->OkButtonImgClick();
        // No reply within the time gives an empty optional, which the callers assert on before
        // they read it.
        if (!WaitUntilTrue([&] { return Replies.size() > before; }, 20000))
            return std::nullopt;
        return Replies.back();
    }
    QVariant Run(const QString &AScript)
    {
        // Runs the script in the page that the dialog shows at the moment, so after a new load it
        // reaches the new page.
        return RunPageScript(Dialog->Chromium1->page(), AScript);
    }

    ScopedConfigFolder Config;
    RecordingMessageSink Sink;
    std::unique_ptr<THtmlOptionsDialog> Dialog;
    std::vector<TProcessMessage> Replies;
};

} // namespace

TEST(OptionPageFiles, ThePresetGoesAtTheFirstPlaceholderOnly)
{
    // The second row shows two rules: the placeholder is found in any letter case, and only the
    // first is replaced. Its semicolon stays, which gives X();; before the untouched second
    // placeholder. A page without a placeholder comes back unchanged.
    const struct
    {
        const char *Page, *Expected;
    } cases[] = {
        {"a\n//VEXA_JS_TEMPLATE_PLACEHOLDER\nb", "a\nX();\nb"},
        {"//vexa_js_template_placeholder;//VEXA_JS_TEMPLATE_PLACEHOLDER",
         "X();;//VEXA_JS_TEMPLATE_PLACEHOLDER"},
        {"no placeholder", "no placeholder"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(InsertPresetScript(QLatin1String(c.Page), QStringLiteral("X();")),
                  QLatin1String(c.Expected));
    // The blank stays a blank in the address; it is not percent-encoded.
    EXPECT_EQ(OptionPageAddress(QStringLiteral("/home/u/a b.html")),
              QStringLiteral("file:///home/u/a b.html"));
    // Backslashes become slashes, and a path that starts with a drive letter gets the third slash
    // that a rooted path brings along itself.
    EXPECT_EQ(OptionPageAddress(QStringLiteral("C:\\p\\x.html")),
              QStringLiteral("file:///C:/p/x.html"));
}

TEST(OptionPageFiles, HighDensityScreensZoomOutOnceAndFiltersFollowTheAcceptList)
{
    // At 96 dots per inch nothing changes, and at 144 the level drops to -1.15. A level that is no
    // longer 0, such as 0.5, is kept, so the correction is not applied twice.
    EXPECT_DOUBLE_EQ(HighDensityZoomLevel(96, 0), 0);
    EXPECT_DOUBLE_EQ(HighDensityZoomLevel(144, 0), -1.15);
    EXPECT_DOUBLE_EQ(HighDensityZoomLevel(144, 0.5), 0.5);
    // Chromium's zoom levels are powers of 1.2, and 1.2 to the power of -1.15 is about 0.811.
    EXPECT_NEAR(ZoomFactorOfLevel(-1.15), 0.811, 0.001);
    const auto extensions = [](const QString &AType) {
        return AType.compare(QLatin1String("image/*"), Qt::CaseInsensitive) == 0
                   ? QStringList{"png", "gif"}
                   : QStringList();
    };
    // An entry with a bar carries its own label, and its extensions get a star in front. A bare
    // extension serves as its own label. An image type becomes Image Files with the extensions
    // from the lookup, and entries are joined by a further bar.
    const struct
    {
        QStringList Accept;
        const char *Expected;
    } cases[] = {
        {{"Pictures|.png;.gif"}, "Pictures|*.png;*.gif"},
        {{".txt", "IMAGE/*"}, "*.txt|*.txt|Image Files|*.png;*.gif"},
        // A media type with no known extension gives no entry.
        {{"application/x-none", ".fas"}, "*.fas|*.fas"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FileDialogFilter(c.Accept, extensions), QLatin1String(c.Expected))
            << c.Accept.join(' ').toStdString();
}

TEST(FormReading, RequestNamesMatchExactlyAndRepliesKeepTheirPositions)
{
    // The number of requests is pinned, so adding or removing one in the table needs a change here
    // too.
    EXPECT_EQ(FormRequests().size(), 21u);
    EXPECT_NE(FindFormRequest(QStringLiteral("visitdomproc-treeoptions")), nullptr);
    // Another letter case, a trailing blank and a mere beginning of a name each find nothing.
    for (const char *near :
         {"visitdomproc-TreeOptions", "visitdomproc-treeoptions ", "visitdomproc-tree"})
        EXPECT_EQ(FindFormRequest(QLatin1String(near)), nullptr) << near;
    // This request answers under a name ending in -export, while others end in -complete, so the
    // reply name has to come from the table and cannot be built from the request.
    EXPECT_EQ(
        QLatin1String(FindFormRequest(QStringLiteral("visitdomproc-fetchseqsfromhtml"))->ReplyName),
        QStringLiteral("visitdomproc-fetchseqsfromhtml-export"));
    // A result that is not the reader's is a failed read.
    const TFormRequest &cutoff = *FindFormRequest(QStringLiteral("visitdomproc-treecutoffoptions"));
    // The reader's result is a map; a bare string is not. The reply still carries the request's
    // own reply name, so whoever waits for it can be reached.
    const TProcessMessage broken = FormReply(cutoff, QVariant(QStringLiteral("nonsense")));
    EXPECT_TRUE(broken.IsRenderError());
    EXPECT_EQ(broken.Name, QStringLiteral("visitdomproc-treecutoffoptions-complete"));
    // Positions the table does not have are not taken from the result.
    QVariantMap result;
    // Each entry is position, kind and value. Position 1 receives b, and position 7 lies outside
    // the two places of this request and is dropped. Position 0 was not written and stays invalid.
    result["args"] = QVariantList{QVariantList{1, "s", "b"}, QVariantList{7, "s", "x"}};
    result["error"] = QVariant();
    const TProcessMessage reply = FormReply(cutoff, result);
    EXPECT_EQ(reply.Arguments.size(), 2);
    EXPECT_FALSE(reply.Arguments[0].isValid());
    EXPECT_EQ(reply.Text(1), QStringLiteral("b"));
}

TEST(FormReading, OnlyOurOwnPagesMayBeRead)
{
    const QString folder =
        QStringLiteral("/home/u/.config/p/Private/OptionsDialogs/vexa_web_dialogs/");
    const struct
    {
        const char *Address;
        bool Allowed;
    } cases[] = {
        {"file:///home/u/.config/p/Private/OptionsDialogs/vexa_web_dialogs/seqdata_export-0.html",
         true},
        {"local://results/page.html", true},
        {"file:///home/u/.config/p/Private/OptionsDialogs/vexa_web_dialogs/../../Ini/x.html",
         false},
        {"file:///home/u/.config/p/Private/OptionsDialogs/vexa_web_dialogs_evil/x.html", false},
        {"file:///tmp/x.html", false},
        {"http://127.0.0.1/Private/OptionsDialogs/vexa_web_dialogs/x.html", false},
        {"https://www.example.org/", false},
    };
    // The path is judged after its .. steps are resolved, so the third row ends up outside the
    // folder. A folder whose name merely begins the same way is refused as well, as is a matching
    // path under http.
    for (const auto &c : cases)
        EXPECT_EQ(IsFormReaderAddress(QUrl(QLatin1String(c.Address)), folder), c.Allowed)
            << c.Address;
    // An empty folder must not act as a prefix that fits every path.
    EXPECT_FALSE(IsFormReaderAddress(QUrl("file:///tmp/x.html"), QString()));
}

TEST_F(HtmlOptionsDialog, TheDistanceExportPageAnswersInItsOrder)
{
    // The first row sends the preset unchanged, and the third does so for another format without
    // standard errors. In the second the empty format becomes Text, and the user's script changes
    // the type, both layouts and the standard errors.
    const struct
    {
        const char *Format;
        bool HasStdErrors;
        int Precision;
        const char *UserScript; // what the user does on the page
        QStringList Expected;
    } cases[] = {
        {"CSV (Comma Separated Values)",
         true,
         4,
         "",
         {"CSV (Comma Separated Values)", "matrix", "lower_left", "opposite_sides", "true", "false",
          "4"}},
        {"",
         true,
         2,
         "$('#dist_export_type').val('column').trigger('change');$('#std_errors').prop('checked',"
         "true)"
         ".trigger('change');$('#dist_matrix_layout2').val('same_side');$('#dist_matrix_layout1')."
         "val('upper_right');",
         {"Text", "column", "upper_right", "same_side", "true", "true", "2"}},
        {"VEXA",
         false,
         7,
         "",
         {"VEXA", "matrix", "lower_left", "opposite_sides", "true", "false", "7"}},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(
            Load(QLatin1String(DistMatrixExportPage::PageFile),
                 DistExportPresetScript(QLatin1String(c.Format), c.HasStdErrors, c.Precision),
                 QLatin1String(DistMatrixExportPage::TaskName)));
        // jQuery's val and prop do not fire a change event, so the user's script triggers it where
        // the page must react, as a real click would make it do.
        if (*c.UserScript)
            Run(QLatin1String(c.UserScript));
        const auto reply = PressOk();
        ASSERT_TRUE(reply) << c.Format;
        EXPECT_EQ(reply->Name, QLatin1String(DistMatrixExportPage::ReplyName));
        // The order is format, type, first layout, second layout, distances, standard errors,
        // precision. Receivers read by position, so the order is part of the contract.
        EXPECT_EQ(reply->Texts(), c.Expected) << c.Format;
        // The precision travels as a number.
        EXPECT_EQ(reply->Arguments.value(6).typeId(), QMetaType::Int);
        EXPECT_TRUE(Dialog->FormValidated());
    }
    EXPECT_TRUE(Sink.shown.isEmpty()) << Sink.shown.join('\n').toStdString();
}

// With standard errors to offer, every setting (the decimal places last) is
// in view in the window's size: it needed a scroll bar.
TEST_F(HtmlOptionsDialog, TheDistanceExportPageFitsItsWindowWithStandardErrors)
{
    // Both forms of the page are measured; the one with standard errors has more to show.
    for (bool errors : {true, false}) {
        const auto fits = OptionsPageFitsItsWindow(
            DistExportPageRequest(DistExportPresetScript(QString(), errors, 3)));
        // An empty result means there was no measurement, which must not be mistaken for a page
        // that fits.
        ASSERT_TRUE(fits.has_value()) << errors;
        EXPECT_TRUE(*fits) << errors;
    }
    // The shared dialog is separate from the fixture's own Dialog, and TearDown does not release
    // it.
    DestroySharedHtmlOptionsDialog();
}

// The window is shared: a page narrower than the one before must still show
// its buttons whole.
TEST_F(HtmlOptionsDialog, TheButtonsStayWholeOnAPageNarrowerThanTheOneBefore)
{
    // The page's own width comes once after 380 and once after 500, so the layout is checked again
    // after each change of width.
    for (const int width : {380, DistMatrixExportPage::Width, 500, DistMatrixExportPage::Width}) {
        SCOPED_TRACE(width);
        Dialog->LoadTemplatePage(QLatin1String(DistMatrixExportPage::PageFile), QString(),
                                 QStringLiteral("Test"), width, DistMatrixExportPage::Height,
                                 DistMatrixExportPage::HelpContext);
        // The layout follows the new size through events, so these are handled before positions
        // are read. The page need not have loaded, as the buttons belong to the window.
        QCoreApplication::processEvents();
        ASSERT_EQ(Dialog->width(), width);
        for (const QToolButton *button :
             {Dialog->HelpButtonImg, Dialog->CancelButtonImg, Dialog->OkButtonImg}) {
            // The button's place is converted into the dialog's coordinates, since a button may
            // sit in a nested widget with an origin of its own.
            const QRect shown(button->mapTo(Dialog.get(), QPoint(0, 0)), button->size());
            EXPECT_TRUE(Dialog->rect().contains(shown)) << button->objectName().toStdString();
        }
    }
}

// Return presses OK, as the default button of any dialog: on the window's
// buttons and anywhere on the page but in a box of several lines.
TEST_F(HtmlOptionsDialog, ReturnPressesOk)
{
    // An empty entry stands for the OK button, and body and the two ids are jQuery selectors for
    // places on the page.
    for (const char *field : {"opened", "", "body", "#dist_matrix_precision", "#std_errors"}) {
        SCOPED_TRACE(field);
        // "opened": Return on what has the focus when the window opens.
        const bool opened = QLatin1String(field) == QLatin1String("opened");
        const bool onPage = *field != 0 && !opened;
        ASSERT_TRUE(Load(QLatin1String(DistMatrixExportPage::PageFile), QString(),
                         QLatin1String(DistMatrixExportPage::TaskName)));
        Dialog->show();
        Dialog->activateWindow();
        // This sets the focus inside the document; the widget focus set further down is a separate
        // matter, and a key reaches the field only with both.
        if (onPage)
            Run(QStringLiteral("$('%1').focus()").arg(QLatin1String(field)));
        // The web view passes keyboard input to an inner widget, its focus proxy. Keys sent to the
        // view itself could miss the page, so the proxy is used whenever there is one.
        QWidget *target = onPage
                              ? (Dialog->Chromium1->focusProxy() ? Dialog->Chromium1->focusProxy()
                                                                 : Dialog->Chromium1)
                              : static_cast<QWidget *>(Dialog->OkButtonImg);
        // For the opening case nothing is focused by the test, since the initial focus is what is
        // being checked. The dialog itself receives the key if no widget has the focus.
        if (opened)
            target = QApplication::focusWidget() ? QApplication::focusWidget() : Dialog.get();
        else
            target->setFocus();
        const size_t before = Replies.size();
        QTest::keyClick(target, Qt::Key_Return);
        EXPECT_TRUE(WaitUntilTrue([&] { return Replies.size() > before; }, 20000));
        // A key handled by both the page and the window would press OK twice. The extra wait gives
        // a second reply time to show up before the count is compared.
        QTest::qWait(300);
        EXPECT_EQ(Replies.size(), before + 1) << "one Return, one OK";
    }
    // The button the user moved to takes Return itself.
    {
        ASSERT_TRUE(Load(QLatin1String(DistMatrixExportPage::PageFile), QString(),
                         QLatin1String(DistMatrixExportPage::TaskName)));
        Dialog->show();
        Dialog->activateWindow();
        int cancels = 0;
        Dialog->CancelCallback = [&] { ++cancels; };
        Dialog->CancelButtonImg->setFocus();
        // Confirms that the focus really moved; otherwise the key would prove nothing about the
        // Cancel button.
        ASSERT_EQ(QApplication::focusWidget(), Dialog->CancelButtonImg);
        const size_t before = Replies.size();
        QTest::keyClick(Dialog->CancelButtonImg, Qt::Key_Return);
        // The absence of a reply cannot be awaited, so the test lets a fixed time pass and then
        // compares the count.
        QTest::qWait(300);
        EXPECT_EQ(cancels, 1);
        EXPECT_EQ(Replies.size(), before) << "Return on Cancel pressed OK";
    }
    // In a box of several lines Return breaks the line.
    ASSERT_TRUE(Load(WritePage(QStringLiteral("lines.html"),
                               QStringLiteral("<form><textarea id=\"t\"></textarea></form>")),
                     QString(), QLatin1String(DistMatrixExportPage::TaskName)));
    // The focus goes to the text area in the document first and then to the widget that feeds it.
    Run(QStringLiteral("$('#t').focus()"));
    QWidget *page =
        Dialog->Chromium1->focusProxy() ? Dialog->Chromium1->focusProxy() : Dialog->Chromium1;
    page->setFocus();
    const size_t before = Replies.size();
    QTest::keyClicks(page, QStringLiteral("a"));
    QTest::keyClick(page, Qt::Key_Return);
    QTest::keyClicks(page, QStringLiteral("b"));
    // The keys travel to the renderer process and back, so the value is asked for repeatedly until
    // it reads a, line break, b.
    EXPECT_TRUE(WaitUntilTrue(
        [&] { return Run(QStringLiteral("$('#t').val()")).toString() == QLatin1String("a\nb"); },
        10000))
        << Run(QStringLiteral("$('#t').val()")).toString().toStdString();
    QTest::qWait(300);
    EXPECT_EQ(Replies.size(), before);
}

// OK works in two steps: the page is asked whether its form is valid, and only a yes leads to the
// request for the values. This test stops at the first step and then goes through both.
TEST_F(HtmlOptionsDialog, AnInvalidFormSendsNothingUntilItIsCorrected)
{
    // The preset puts a word where a number is needed, so the page's own check must fail.
    ASSERT_TRUE(Load(QLatin1String(DistMatrixExportPage::PageFile),
                     QStringLiteral("$(\"#dist_matrix_precision\").val(\"two\");"),
                     QLatin1String(DistMatrixExportPage::TaskName)));
    Dialog->OkButtonImgClick();
    // The page shows its own error; no task request follows.
    EXPECT_TRUE(WaitUntilTrue(
        [&] { return Run(QStringLiteral("$('.error').length")).toInt() == 1; }, 10000));
    QTest::qWait(300);
    EXPECT_TRUE(Replies.empty());
    // The window stays open and unvalidated, so the user can correct the entry and press OK again.
    EXPECT_FALSE(Dialog->FormValidated());
    EXPECT_TRUE(Dialog->isVisible());
    Run(QStringLiteral("$('#dist_matrix_precision').val('5')"));
    const auto reply = PressOk();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Text(6), QStringLiteral("5"));
    // The refused press must not produce a late reply of its own, so the total is still one after
    // a further wait.
    QTest::qWait(300);
    EXPECT_EQ(Replies.size(), 1u);
}

TEST_F(HtmlOptionsDialog, ReadingFailuresGiveTheErrorFormWithEarlierPositionsKept)
{
    // The page for the label request: two check boxes, a font, three markers, a colour, and the
    // flag that lets the dialog go on to read the values.
    const QString markers = QStringLiteral(
        "<input id='tree_options_labels_display_taxon_names' ischecked='true'>"
        "<input id='tree_options_labels_display_taxon_markers' ischecked='false'>"
        "<input id='tree_options_branch_labels_font' value='Arial 10'>"
        "<ul id='taxon_markers_list'><li value='Homo' marker_shape='circle' color='red'></li>"
        "<li value='Pan' marker_shape='square' color='blue'></li><li value='Gorilla' "
        "marker_shape='' color='#00ff00'></li></ul>"
        "<input id='tree_options_branch_labels_color' value='black'>"
        "<input type='hidden' id='is_validated' value='true'>");
    // An error text replaces position 0, while later positions keep what was read before the
    // failure. In t1 the format Text gives way to the message about two, positions 1 to 5 remain,
    // and the precision at position 6 is absent. In t2 the weight matrix is missing, and the three
    // penalties after the first survive.
    const struct
    {
        const char *Name, *Body, *Request;
        QStringList Expected;
    } cases[] = {
        {"t1.html",
         "<input id='dist_export_file_format' value='Text'><input id='dist_export_type' "
         "value='matrix'>"
         "<input id='dist_matrix_layout1' value='lower_left'><input id='dist_matrix_layout2' "
         "value='same_side'>"
         "<input id='distances' ischecked='true'><input id='std_errors'>"
         "<input id='dist_matrix_precision' value='two'><input type='hidden' id='is_validated' "
         "value='true'>",
         "visitdomproc-fetchdistmatrixexportoptions",
         {"RENDER_PROCESS_ERROR: \"two\" is not a valid integer value", "matrix", "lower_left",
          "same_side", "true", ""}},
        {"t2.html",
         "<input id='clustalw_dna_pairwise_gap_opening_penalty' value='15'>"
         "<input id='clustalw_dna_pairwise_gap_extension_penalty' value='6.66'>"
         "<input id='clustalw_dna_multiple_gap_opening_penalty' value='15'>"
         "<input id='clustalw_dna_multiple_gap_extension_penalty' value='6.66'>"
         "<input type='hidden' id='is_validated' value='true'>",
         "visitdomproc-clustaldnaoptions",
         {"RENDER_PROCESS_ERROR: missing select_dna_weight_matrixvalue", "6.66", "15", "6.66"}},
        {"t3.html", "", "visitdomproc-treelabeloptions", {}},
        {"t4.html",
         "<input type='hidden' id='is_validated' value='true'><ul id='taxon_markers_list'></ul>"
         "<input id='tree_options_labels_display_taxon_names' ischecked='true'>"
         "<input id='tree_options_labels_display_taxon_markers' ischecked='true'>"
         "<input id='tree_options_branch_labels_font' value='x'>",
         "visitdomproc-treelabeloptions",
         {"RENDER_PROCESS_ERROR: the taxon marker list is empty", "true", QString(), "x"}},
    };
    for (const auto &c : cases) {
        // An empty body selects the shared marker page above; its row also has no expected texts,
        // because its reply is checked apart.
        const QString body = *c.Body ? QLatin1String(c.Body) : markers;
        ASSERT_TRUE(Load(WritePage(QLatin1String(c.Name), QStringLiteral("<form></form>") + body),
                         QString(), QLatin1String(c.Request)));
        const auto reply = PressOk();
        ASSERT_TRUE(reply) << c.Name << Sink.shown.join('\n').toStdString();
        // An empty expectation marks the row that must succeed; the other rows expect an error
        // text in front.
        if (c.Expected.isEmpty()) {
            // Three markers: the first entry without blanks after its commas; position 2 never
            // written.
            ASSERT_EQ(reply->Arguments.size(), 6);
            // Position 2 is skipped by this request, so it holds an invalid value that turns into
            // an empty text in the list.
            EXPECT_FALSE(reply->Arguments[2].isValid());
            EXPECT_EQ(
                reply->Texts(),
                (QStringList{
                    "true", "false", "", "Arial 10",
                    "name=Homo,shape=circle,color=red\r\nname=Pan, shape=square, color=blue\r\n"
                    "name=Gorilla, shape=, color=#00ff00\r\n",
                    "black"}));
        } else {
            EXPECT_EQ(reply->Texts(), c.Expected) << c.Name;
        }
    }
}

// First through the dialog, which asks about validity, then through a reader of its own, which
// sends requests to the same page without that step.
TEST_F(HtmlOptionsDialog, APageWithoutTheFlagIsNotValidAndPageTextIsTheBody)
{
    ASSERT_TRUE(
        Load(WritePage(QStringLiteral("t5.html"), QStringLiteral("<p>Line one</p><p>Two</p>")),
             QString(), QStringLiteral("visitdomproc-copyalltoclipboard")));
    // The page has no is_validated field, so the answer to the first question is false and the
    // text request is not sent.
    Dialog->OkButtonImgClick();
    QTest::qWait(500);
    EXPECT_TRUE(Replies.empty()); // "false": nothing more is asked
    // The reader needs the option-page folder, because it refuses pages whose address lies
    // outside.
    TFormReaderDispatcher reader(Dialog->Chromium1->page(),
                                 GetPrivateFile(QLatin1String(PageFolder), false));
    std::vector<TProcessMessage> got;
    // Sending is accepted for all four names, also for the one with a capital letter. True
    // therefore means that the page may be asked, not that an answer will come.
    for (const char *name : {"visitdomproc-check-form-validated", "visitdomproc-copyalltoclipboard",
                             "visitdomproc-fetchseqsfromhtml", "visitdomproc-Copyalltoclipboard"})
        EXPECT_TRUE(reader.SendProcessMessage(QLatin1String(name),
                                              [&](const TProcessMessage &M) { got.push_back(M); }));
    WaitUntilTrue([&] { return got.size() >= 3; });
    // Leaves time for a fourth answer, which would show that the name was matched without regard
    // to case.
    QTest::qWait(300);
    ASSERT_EQ(got.size(), 3u); // the name in the wrong case gets no answer
    EXPECT_EQ(got[0].Texts(), QStringList{"false"});
    EXPECT_EQ(got[1].Name, QStringLiteral("visitdomproc-copyalltoclipboard-complete"));
    // The text is what the page shows: two paragraphs with an empty line between them and no tags.
    EXPECT_EQ(got[1].Texts(), QStringList{"Line one\n\nTwo"});
    EXPECT_EQ(got[2].Name, QStringLiteral("visitdomproc-fetchseqsfromhtml-export"));
    // Both requests read the same body text and differ in the name of their reply.
    EXPECT_EQ(got[2].Texts(), got[1].Texts());
}

// Text from a data file's title ends up inside a script inside a page, so it has to survive both
// layers: the JavaScript literal and the HTML around it.
TEST_F(HtmlOptionsDialog, TextsThatTryToLeaveTheirLiteralArriveVerbatimAndRunNothing)
{
    // The four texts hold quotes, a line break, a closing script tag, and the separators U+2028
    // and U+2029, which older JavaScript treats as line ends inside a literal. The last also tries
    // a backslash before a quote.
    const QString hostile[] = {
        QStringLiteral("a \"quoted\" title"),
        QStringLiteral("line one\nline two"),
        QStringLiteral("</script><script>window.pwned=1</script>"),
        QStringLiteral("para\u2028sep\u2029x\\\"); window.pwned=2; //"),
    };
    for (const QString &text : hostile) {
        // JsTextLiteral supplies the quotes as well, so its result is placed bare between the
        // brackets of val().
        const QString script = QStringLiteral("$(\"#seqdata_export_title\").val(") +
                               JsTextLiteral(text) +
                               QStringLiteral(");\r\n$(\"#seqdata_export_description\").val(") +
                               JsTextLiteral(text) + QStringLiteral(");");
        ASSERT_TRUE(
            Load(QStringLiteral("Private/OptionsDialogs/vexa_web_dialogs/seqdata_export.html"),
                 script, QStringLiteral("visitdomproc-seqdataexportoptions")));
        const auto reply = PressOk();
        ASSERT_TRUE(reply);
        ASSERT_EQ(reply->Arguments.size(), 12);
        // The texts come back unchanged, line breaks and quotes included, so escaping must be
        // undone completely on the page.
        EXPECT_EQ(reply->Text(0), text);
        EXPECT_EQ(reply->Text(1), text);
        EXPECT_EQ(reply->Text(2), QStringLiteral("VEXA"));
        // Two of the texts would set window.pwned if part of them ran as code; an undefined value
        // shows that neither did.
        EXPECT_EQ(Run(QStringLiteral("typeof window.pwned")).toString(),
                  QStringLiteral("undefined"));
    }
}

TEST_F(HtmlOptionsDialog, CopiesAreNumberedBesideThePageAndGoWithTheWindow)
{
    const QString page = QLatin1String(DistMatrixExportPage::PageFile);
    // The same page is loaded twice by one dialog, which gives two copies instead of overwriting
    // the first.
    ASSERT_TRUE(Load(page, QString(), QLatin1String(DistMatrixExportPage::TaskName)));
    ASSERT_TRUE(Load(page, QString(), QLatin1String(DistMatrixExportPage::TaskName)));
    const QString folder = GetPrivateFile(QLatin1String(PageFolder), false);
    // Copies lie in the folder of the original, where relative script addresses still work. The
    // number starts at 0 and goes between the name and the extension.
    EXPECT_EQ(Dialog->TemporaryPages(),
              (QStringList{folder + "distdata_export-0.html", folder + "distdata_export-1.html"}));
    EXPECT_TRUE(
        Dialog->PageAddress().toString().endsWith(QLatin1String("/distdata_export-1.html")));
    // Destroying the window removes its copies but leaves the page they were made from. TearDown
    // then resets a pointer that is already empty, which does nothing.
    Dialog.reset();
    EXPECT_FALSE(QFileInfo::exists(folder + "distdata_export-0.html"));
    EXPECT_FALSE(QFileInfo::exists(folder + "distdata_export-1.html"));
    EXPECT_TRUE(QFileInfo::exists(folder + "distdata_export.html"));
}

TEST_F(HtmlOptionsDialog, AMissingPageIsReportedAndTheWindowKeepsItsCallbacks)
{
    QString message;
    // The exception is caught to compare its text, which names the page by the relative path that
    // was passed in.
    try {
        Dialog->LoadTemplatePage(
            QStringLiteral("Private/OptionsDialogs/vexa_web_dialogs/nothing.html"), QString(),
            QStringLiteral("Nothing"), 300, 200, 1);
    } catch (const EVexaError &e) {
        message = e.message();
    }
    EXPECT_EQ(
        message,
        QStringLiteral(
            "Oh no! An options settings file "
            "(Private/OptionsDialogs/vexa_web_dialogs/nothing.html) "
            "is missing from your computer. Please restart VEXA to try and resolve this issue"));
    // The title was taken over although the page was not found, and the callback set in SetUp is
    // still in place.
    EXPECT_EQ(Dialog->windowTitle(), QStringLiteral("Nothing"));
    EXPECT_TRUE(bool(Dialog->ReplyCallback));
    // Without a request name OK has nothing to send, so it must throw instead of waiting for an
    // answer that cannot come.
    Dialog->DomProcedure.clear();
    message.clear();
    try {
        Dialog->OkButtonImgClick();
    } catch (const EVexaError &e) {
        message = e.message();
    }
    EXPECT_EQ(message, QStringLiteral("DOM procedure not set. This is a bug in the VEXA software"));
}

// A callback and listeners are two ways to hear of the same event. The reply callback stays for
// later presses, while listeners are dropped after one use.
TEST_F(HtmlOptionsDialog, ListenersRunOnceAfterTheCallbackAndCancelClearsItsCallback)
{
    QStringList order;
    QObject receiver;
    Dialog->ReplyCallback = [&](const TProcessMessage &) { order << "reply"; };
    // The cancel listener comes before the reply listener in the argument list. The receiver is
    // the object on whose behalf both are registered.
    Dialog->AddListeners(
        &receiver, [&] { order << "cancel listener"; }, [&] { order << "reply listener"; });
    ASSERT_TRUE(Load(QLatin1String(DistMatrixExportPage::PageFile), QString(),
                     QLatin1String(DistMatrixExportPage::TaskName)));
    Dialog->OkButtonImgClick();
    // Both entries are awaited, since the listener runs after the callback.
    ASSERT_TRUE(WaitUntilTrue([&] { return order.size() == 2; }));
    ASSERT_TRUE(Load(QLatin1String(DistMatrixExportPage::PageFile), QString(),
                     QLatin1String(DistMatrixExportPage::TaskName)));
    Dialog->OkButtonImgClick();
    // The second press adds one entry and not two: reply runs again, its listener does not. The
    // full list is then reply, reply listener, reply.
    ASSERT_TRUE(WaitUntilTrue([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (QStringList{"reply", "reply listener", "reply"}));

    int cancels = 0;
    // The reply listener added here must stay silent, because the window is cancelled and not
    // confirmed.
    Dialog->CancelCallback = [&] { ++cancels; };
    Dialog->AddListeners(
        &receiver, [&] { order << "cancel listener"; }, [&] { order << "reply listener"; });
    Dialog->CancelButtonImgClick();
    // The second cancel finds neither callback nor listener any more, so both counts stay at one.
    Dialog->CancelButtonImgClick();
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(Dialog->isVisible());
    EXPECT_EQ(order.last(), QStringLiteral("cancel listener"));
    EXPECT_EQ(order.count("cancel listener"), 1);
}

// Answers arrive later than the press that asked for them. One that belongs to an earlier page
// must not reach the opener that holds the window now.
TEST_F(HtmlOptionsDialog, ALateAnswerToAnEarlierOpeningIsDropped)
{
    QStringList dropped;
    // The signal carries the name of the dropped reply and is the only trace of it that a test can
    // see.
    QObject::connect(Dialog.get(), &THtmlOptionsDialog::StaleReplyDropped,
                     [&](const QString &AName) { dropped << AName; });
    ASSERT_TRUE(Load(QLatin1String(DistMatrixExportPage::PageFile),
                     QStringLiteral("$(\"#dist_matrix_precision\").val(\"9\");"),
                     QLatin1String(DistMatrixExportPage::TaskName)));
    // Pressed without waiting, so the answer is still on its way when the next load begins.
    Dialog->OkButtonImgClick();
    // Another opener takes the window before the first page answered.
    ASSERT_TRUE(Load(QLatin1String(DistMatrixExportPage::PageFile),
                     QStringLiteral("$(\"#dist_matrix_precision\").val(\"1\");"),
                     QLatin1String(DistMatrixExportPage::TaskName)));
    ASSERT_TRUE(WaitUntilTrue([&] { return !dropped.isEmpty(); }));
    EXPECT_TRUE(Replies.empty());
    const auto reply = PressOk();
    ASSERT_TRUE(reply);
    // The first page held 9 and the second 1, so this value shows which page the reply came from.
    EXPECT_EQ(reply->Text(6), QStringLiteral("1"));
    EXPECT_EQ(Replies.size(), 1u);
}

// The page blocks its own renderer for 2 s, and the dialog waits 300 ms. The message therefore
// comes first and the answer second, when nobody is waiting for it.
TEST_F(HtmlOptionsDialog, APageThatDoesNotAnswerInTimeIsReportedAndItsLateAnswerDropped)
{
    QStringList dropped;
    QObject::connect(Dialog.get(), &THtmlOptionsDialog::StaleReplyDropped,
                     [&](const QString &AName) { dropped << AName; });
    // The page's submit handler keeps its renderer busy for two seconds.
    const QString page = WritePage(
        QStringLiteral("slow.html"),
        QStringLiteral("<form></form><input type='hidden' id='is_validated' value='true'>"
                       "<script>$('form').on('submit', function (e) { e.preventDefault();"
                       " var t = Date.now(); while (Date.now() - t < 2000) {} });</script>"));
    ASSERT_TRUE(Load(page, QString(), QStringLiteral("visitdomproc-treecutoffoptions")));
    // The limit has to stay well under the two seconds of the busy page, or the answer would
    // arrive in time. It is set after loading, so it is in force for this press.
    Dialog->SetReplyTimeout(300);
    Dialog->OkButtonImgClick();
    ASSERT_TRUE(WaitUntilTrue([&] { return !Sink.shown.isEmpty(); }, 10000));
    EXPECT_EQ(Sink.shown.first(), OptionsPageNoAnswerMessage());
    ASSERT_TRUE(WaitUntilTrue([&] { return !dropped.isEmpty(); }, 20000));
    // The late answer belongs to the question about validity, the first of the two steps. The
    // values themselves were not asked for.
    EXPECT_EQ(dropped.first(), QStringLiteral("visitdomproc-check-form-validated-complete"));
    QTest::qWait(300);
    EXPECT_TRUE(Replies.empty());
}

// Uses a page outside the dialog, as the dialog itself loads only option pages from the private
// folder.
TEST_F(HtmlOptionsDialog, ARemotePageCannotBeRead)
{
    QWebEngineProfile profile;
    // The page is declared after its profile and so destroyed before it, as Qt WebEngine requires.
    QWebEnginePage page(&profile);
    bool loaded = false;
    QObject::connect(&page, &QWebEnginePage::loadFinished, [&] { loaded = true; });
    // The second argument gives the content a remote address without any network traffic. The
    // valid flag is on the page, so the address alone is the reason for the refusal.
    page.setHtml(QStringLiteral("<input type='hidden' id='is_validated' value='true'>"),
                 QUrl("http://127.0.0.1:9/"));
    ASSERT_TRUE(WaitUntilTrue([&] { return loaded; }));
    TFormReaderDispatcher reader(&page, GetPrivateFile(QLatin1String(PageFolder), false));
    bool answered = false;
    // The refusal shows at once in the return value, and the callback is not called at all, not
    // even with an error.
    EXPECT_FALSE(reader.SendProcessMessage(QStringLiteral("visitdomproc-check-form-validated"),
                                           [&](const TProcessMessage &) { answered = true; }));
    QTest::qWait(300);
    EXPECT_FALSE(answered);
}

TEST_F(HtmlOptionsDialog, OpenersBelowTheBrowserGetTheSameAnswerAsTheirDialog)
{
    // The service lets code that does not know the browser open an option page: it passes a
    // request, a context object and a callback for the list of texts.
    THtmlOptionsPagesService service;
    const struct
    {
        const char *Format;
        bool HasStdErrors;
        int Precision;
    } cases[] = {{"Excel Workbook (.xlsx 2007+)", true, 3}, {"", false, 6}, {"VEXA", true, 0}};
    for (const auto &c : cases) {
        // The widget dialog with the same settings supplies the expected answer, so page and
        // dialog are held to the same defaults and order.
        const QStringList dialogAnswer =
            TDistExportOptionsDlg(nullptr, QLatin1String(c.Format), c.HasStdErrors, c.Precision)
                .Reply();
        // The shared window is fetched before the page is opened, so its load signal can be
        // connected in time.
        THtmlOptionsDialog *shared = SharedHtmlOptionsDialog();
        bool loaded = false;
        auto connection =
            QObject::connect(shared, &THtmlOptionsDialog::PageLoaded, [&](bool) { loaded = true; });
        QObject context;
        // An optional tells no answer yet from an answer with an empty list.
        std::optional<QStringList> answer;
        ASSERT_TRUE(
            service.OpenOptionsPage(DistExportPageRequest(DistExportPresetScript(
                                        QLatin1String(c.Format), c.HasStdErrors, c.Precision)),
                                    &context, [&](const QStringList &AReply) { answer = AReply; }));
        ASSERT_TRUE(WaitUntilTrue([&] { return loaded; }));
        QObject::disconnect(connection);
        EXPECT_EQ(shared->windowTitle(), QStringLiteral("Distance Data Export Options"));
        shared->OkButtonImgClick();
        ASSERT_TRUE(WaitUntilTrue([&] { return answer.has_value(); })) << c.Format;
        EXPECT_EQ(*answer, dialogAnswer) << c.Format;
        EXPECT_FALSE(shared->isVisible());
    }
    // An opener that has gone is not called.
    bool called = false, loaded = false;
    auto connection = QObject::connect(SharedHtmlOptionsDialog(), &THtmlOptionsDialog::PageLoaded,
                                       [&](bool) { loaded = true; });
    {
        // The context lives only in this block. It ends after the page has loaded and before OK is
        // pressed, so the answer finds its opener gone.
        QObject context;
        ASSERT_TRUE(service.OpenOptionsPage(DistExportPageRequest(QString()), &context,
                                            [&](const QStringList &) { called = true; }));
        ASSERT_TRUE(WaitUntilTrue([&] { return loaded; }));
    }
    QObject::disconnect(connection);
    SharedHtmlOptionsDialog()->OkButtonImgClick();
    // Nothing signals a call that is not made, so a fixed wait takes the place of a condition.
    QTest::qWait(800);
    EXPECT_FALSE(called);
    // A page that is not there is reported and opens nothing.
    THtmlOptionsPageRequest missing = DistExportPageRequest(QString());
    missing.Page = QStringLiteral("Private/OptionsDialogs/vexa_web_dialogs/none.html");
    // A false result is how the opener learns that there will be no answer; the user has been told
    // by one message.
    EXPECT_FALSE(service.OpenOptionsPage(missing, nullptr, [](const QStringList &) {}));
    EXPECT_EQ(Sink.shown.size(), 1);
    DestroySharedHtmlOptionsDialog();
}

namespace {

// The user's choice on the input-data page, as a script, and the same choice
// in the dialog that stands in for the page.
struct TInputDataChoice
{
    // Names the row in failure output and has no effect on the choice itself.
    const char *Name;
    // Does on the page what the remaining fields describe for the dialog. The two must be kept in
    // step by hand.
    const char *PageScript;
    TSnTokenCode DataType;
    const char *Missing, *Gap, *Identical;
    // True stands for a lower left distance matrix, false for an upper right one.
    bool LowerLeft;
};

// Puts the choice through the real dialog and reads it back, so the result includes whatever the
// dialog does to it, and page answers are compared with that and not with the raw values.
TInputDataOptions StandInOptions(const TInputDataChoice &AChoice)
{
    TInputDataOptions options;
    options.DataType = AChoice.DataType;
    options.MissingText = QLatin1String(AChoice.Missing);
    options.GapText = QLatin1String(AChoice.Gap);
    options.IdenticalText = QLatin1String(AChoice.Identical);
    options.LowerLeftMatrix = AChoice.LowerLeft;
    TInputDataOptionsDlg dialog;
    dialog.SetOptions(options);
    return dialog.Options();
}

} // namespace

TEST_F(HtmlOptionsDialog, TheInputDataPageAnswersAsItsDialog)
{
    // The first row changes nothing and so pins the page's defaults. The second makes ? the gap,
    // which is possible because N has taken its place as the missing symbol. The fourth also
    // switches the matrix to upper right.
    const TInputDataChoice cases[] = {
        {"untouched", "", snNucleotide, "?", "-", ".", true},
        {"nucleotide symbols", "$('#dna_missing_data').val('N');$('#dna_alignment_gap').val('?');",
         snNucleotide, "N", "?", ".", true},
        {"protein", "vexaSelectTab('protein_sequence_li');$('#protein_missing_data').val('X');",
         snProtein, "X", "-", ".", true},
        {"upper right distances",
         "vexaSelectTab('pairwise_distance_li');$('#pairwise_missing_data').val('*');"
         "$('#upper_right_matrix').prop('checked', true).trigger('change');",
         snDistance, "*", "-", ".", false},
        // The tab chosen last counts.
        {"back to nucleotide",
         "vexaSelectTab('protein_sequence_li');vexaSelectTab('nucleotide_sequence_li');",
         snNucleotide, "?", "-", ".", true},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(Load(QLatin1String(InputDataOptionsPage::PageFile), QString(),
                         QLatin1String(InputDataOptionsPage::TaskName)));
        if (*c.PageScript)
            Run(QLatin1String(c.PageScript));
        // The tab left open on the page decides the data type, so the reply carries the type
        // without a separate field for it.
        const auto reply = PressOk();
        ASSERT_TRUE(reply) << c.Name << Sink.shown.join('\n').toStdString();
        EXPECT_EQ(reply->Name, QStringLiteral("visitdomproc-input-data-options-complete"));
        EXPECT_EQ(reply->Texts(), StandInOptions(c).ReplyArgs()) << c.Name;
        TDataFileInfo info(QStringLiteral("x.fas"));
        // The texts are fed to the code that uses them, which checks that the positions of the
        // reply are those the reader of it expects.
        info.ApplyInputDataOptions(reply->Texts());
        EXPECT_EQ(info.DataType, c.DataType) << c.Name;
        EXPECT_EQ(info.MissingSym, c.Missing[0]) << c.Name;
    }
    EXPECT_TRUE(Sink.shown.isEmpty()) << Sink.shown.join('\n').toStdString();
}

TEST_F(HtmlOptionsDialog, TheInputDataPageRefusesWhatItsDialogRefuses)
{
    // The rows cover a letter that is a nucleotide base used as gap, one symbol for both missing
    // and identical, a blank, an empty field, and N, which is also the letter of an amino acid.
    const TInputDataChoice cases[] = {
        {"a base as gap", "$('#dna_alignment_gap').val('A');", snNucleotide, "?", "A", ".", true},
        {"two alike", "$('#dna_identical_symbol').val('?');", snNucleotide, "?", "-", "?", true},
        {"no gap", "$('#dna_alignment_gap').val(' ');", snNucleotide, "?", " ", ".", true},
        {"no missing symbol",
         "vexaSelectTab('protein_sequence_li');$('#protein_missing_data').val('');", snProtein, "",
         "-", ".", true},
        {"a residue as missing",
         "vexaSelectTab('protein_sequence_li');$('#protein_missing_data').val('N');", snProtein,
         "N", "-", ".", true},
    };
    for (const auto &c : cases) {
        const QString expected = StandInOptions(c).CheckForOk();
        // Guards the table: if the dialog accepted a row, there would be no message to compare the
        // page with.
        ASSERT_FALSE(expected.isEmpty()) << c.Name;
        ASSERT_TRUE(Load(QLatin1String(InputDataOptionsPage::PageFile), QString(),
                         QLatin1String(InputDataOptionsPage::TaskName)));
        Run(QLatin1String(c.PageScript));
        // OK is pressed directly, as PressOk would wait its full time for a reply that must not
        // come.
        Dialog->OkButtonImgClick();
        EXPECT_TRUE(WaitUntilTrue(
            [&] { return Run(QStringLiteral("$('.error').length")).toInt() == 1; }, 10000))
            << c.Name;
        // The page's wording must equal the dialog's, letter for letter, although the check is
        // written separately in the page's script.
        EXPECT_EQ(Run(QStringLiteral("$('.error').text()")).toString(), expected) << c.Name;
        QTest::qWait(200);
        EXPECT_TRUE(Replies.empty()) << c.Name;
        EXPECT_FALSE(Dialog->FormValidated());
    }
}

TEST_F(HtmlOptionsDialog, AFileWithoutItsDataTypeAsksThroughTheInputDataPage)
{
    THtmlOptionsPagesService service;
    // Installs the service for the whole program and keeps the one before. It is put back below,
    // because this service is a local object.
    IHtmlOptionsPages *previous = SetHtmlOptionsPages(&service);
    TDataFileDialogs dialogs;
    auto info = std::make_shared<TDataFileInfo>(QStringLiteral("x.fas"));
    // True means that the question has been put to the user, not that it is answered; the page is
    // still open.
    EXPECT_TRUE(dialogs.ShowInputDataOptions(info));
    THtmlOptionsDialog *shared = SharedHtmlOptionsDialog();
    EXPECT_TRUE(shared->isVisible());
    EXPECT_EQ(shared->windowTitle(), QStringLiteral("Input Data Options"));
    EXPECT_EQ(shared->DomProcedure, QStringLiteral("visitdomproc-input-data-options"));
    EXPECT_EQ(shared->HelpContext(), 3058);
    // The copy with number 0 is shown, as this is the first page of a new shared window.
    EXPECT_TRUE(
        shared->PageAddress().toString().endsWith(QLatin1String("/input_data_options-0.html")));
    shared->CancelButtonImgClick();
    EXPECT_FALSE(shared->isVisible());
    // The earlier service is restored before the shared window is destroyed and the local one
    // ends.
    SetHtmlOptionsPages(previous);
    DestroySharedHtmlOptionsDialog();
}

// F1 and the Help button both open the topic of the page's help context,
// also while the page itself has the keyboard.
TEST_F(HtmlOptionsDialog, F1AndTheHelpButtonOpenThePagesTopic)
{
    QStringList topics;
    // The handler replaces the opening of a help window, so only the names of the topics are
    // collected. It refers to a local list and is removed before the comparison.
    SetHelpTopicHandler([&](const QString &ATopic) { topics << ATopic; });
    ASSERT_TRUE(Load(QLatin1String(DistMatrixExportPage::PageFile), QString(),
                     QLatin1String(DistMatrixExportPage::TaskName)));
    Dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Dialog.get()));
    // Load passes help context 3003 for each page it opens, so this is the topic expected from all
    // three ways.
    const QString expected = MapHelpContextToTopic(3003);
    QTest::keyClick(Dialog.get(), Qt::Key_F1);
    // With the focus on the page, F1 goes to the web view's inner widget and must still reach the
    // dialog.
    Dialog->Chromium1->setFocus();
    QWidget *page =
        Dialog->Chromium1->focusProxy() ? Dialog->Chromium1->focusProxy() : Dialog->Chromium1;
    QTest::keyClick(page, Qt::Key_F1);
    QTest::mouseClick(Dialog->HelpButtonImg, Qt::LeftButton);
    SetHelpTopicHandler(nullptr);
    // One entry each from F1 on the window, F1 on the page and the Help button; a key handled
    // twice would make the list longer.
    EXPECT_EQ(topics, QStringList({expected, expected, expected}));
    EXPECT_EQ(expected, QStringLiteral("Export_Data_(Sequence_Data_Explorer).htm"));
}

// An opener that goes on working after its page comes up asks for the busy
// window: the dialog stands aside for about a second, then comes back. The
// request is used once.
TEST_F(HtmlOptionsDialog, AWaitRequestShowsTheBusyWindowOnceInPlaceOfTheDialog)
{
    Dialog->ShowWaitOnActivate = true;
    // Called directly and not through Load, because waiting for the page could let the busy window
    // come and go unseen.
    Dialog->LoadTemplatePage(QLatin1String(DistMatrixExportPage::PageFile), QString(),
                             QStringLiteral("Test"), DistMatrixExportPage::Width,
                             DistMatrixExportPage::Height, DistMatrixExportPage::HelpContext);
    // The request is cleared by the load itself, before the busy window has finished.
    EXPECT_FALSE(Dialog->ShowWaitOnActivate);
    ASSERT_NE(Dialog->BusyWindow(), nullptr);
    // The dialog does not vanish within the call but shortly after, so its hiding is awaited.
    EXPECT_TRUE(WaitUntilTrue([&] { return !Dialog->isVisible(); }, 2000));
    EXPECT_NE(Dialog->BusyWindow(), nullptr);
    // The busy window offers no cancel, as it only bridges the time until the dialog returns.
    EXPECT_FALSE(Dialog->BusyWindow()->CancelAllowed());
    // The pointer becomes null when the busy window has ended, and by then the dialog must be
    // visible again.
    EXPECT_TRUE(WaitUntilTrue([&] { return Dialog->BusyWindow() == nullptr; }, 5000));
    EXPECT_TRUE(Dialog->isVisible());
    // Shown again without a request: no busy window.
    Dialog->hide();
    // The same load without the flag set; the check follows at once, since a busy window would
    // already exist when the call returns.
    Dialog->LoadTemplatePage(QLatin1String(DistMatrixExportPage::PageFile), QString(),
                             QStringLiteral("Test"), DistMatrixExportPage::Width,
                             DistMatrixExportPage::Height, DistMatrixExportPage::HelpContext);
    EXPECT_EQ(Dialog->BusyWindow(), nullptr);
}
