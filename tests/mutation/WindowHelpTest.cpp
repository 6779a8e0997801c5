// Every window's Help and F1 open the help page of that window, at its
// section where the window is one part of a page, and that page and section
// are in the help site the program ships. The help system is replaced by a
// recorder; each window is made offscreen and its help asked for as a user
// does. This program sits above every window library, so it can make them all.
#include "../datamodel/SeqDataBuilder.h"
#include "../foundation/ScopedConfigFolder.h"
#include "RecordingMessageSink.h"
#include "WebPageTestSupport.h"

#include "alignment/AlignEditWelcomePage.h"
#include "alignment/ClustalOptionsReply.h"
#include "alignment/ui/AlignEditMainForm.h"
#include "alignment/ui/AppOptions.h"
#include "alignment/ui/TraceEditForm.h"
#include "app/HelpFiles.h"
#include "app/WebDialogFiles.h"
#include "browser/ui/BrowserSetup.h"
#include "browser/ui/ChromiumBrowser.h"
#include "browser/ui/HtmlOptionsDialog.h"
#include "datafiles/OpenDataFile.h"
#include "datamodel/InputDistData.h"
#include "datamodel/InputSeqData.h"
#include "datamodel/OtuInfo.h"
#include "datamodel/SeqDataExplorerState.h"
#include "divtime/wizard/ui/CalibrationDlg.h"
#include "explorers/SeqExplorerFiles.h"
#include "explorers/editors/ui/EditorForm.h"
#include "explorers/editors/ui/FormatConvertOptDlg.h"
#include "explorers/editors/ui/TaxaGpsDlg.h"
#include "explorers/ui/DistDataExplorer.h"
#include "explorers/ui/GeneDomainDlg.h"
#include "explorers/ui/GeneDomainPropertiesDlg.h"
#include "explorers/ui/SeqDataExplorer.h"
#include "explorers/ui/SeqExportOptionsDlg.h"
#include "foundation/PrivateFolder.h"
#include "foundation/ui/MessageDialogs.h"
#include "mutation/ui/MutationExplorerForm.h"
#include "results/DisplayMatrixExport.h"
#include "results/MatrixExport.h"
#include "results/present/ResultPageViewer.h"
#include "results/present/ui/ResultPageWindow.h"
#include "results/ui/DisplayMatrixDlg.h"
#include "results/ui/DistExportOptionsDlg.h"
#include "results/ui/WriteOutputDlg.h"
#include "treewindows/TreeOptionPages.h"
#include "treewindows/genedup/ui/GDWizardForm.h"
#include "treewindows/genedup/ui/SpeciesMapDlg.h"
#include "treewindows/ui/ImageExportForm.h"
#include "treewindows/ui/SubtreeDlg.h"
#include "treewindows/ui/TreeInfoForm.h"
#include "treewindows/ui/TreeInputForm.h"
#include "treewindows/ui/TreeViewForm.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The topics the windows ask the help system for.
class THelpRecorder
{
public:
    // Windows ask for help either by topic name or by context number. Both handlers write into the
    // same list, the number translated to its topic first, so a test compares page names whichever
    // way a window uses.
    THelpRecorder()
    {
        SetHelpTopicHandler([this](const QString &ATopic) { Topics << ATopic; });
        SetHelpContextHandler(
            [this](int AContext) { Topics << MapHelpContextToTopic(AContext).trimmed(); });
    }
    // The handlers hold a pointer to this object, so they must be taken out before it goes; a
    // later help request would otherwise write into a destroyed list.
    ~THelpRecorder()
    {
        SetHelpTopicHandler(nullptr);
        SetHelpContextHandler(nullptr);
    }
    QStringList Topics;
};

// F1 where the user is in the window: its focus widget, or the window.
void PressF1(QWidget *AWindow)
{
    // A key press goes to a widget, and which one has the focus is settled only when the window is
    // shown and active. The result of the wait is ignored, because the code below copes with a
    // window that has no focus widget.
    AWindow->show();
    AWindow->raise();
    AWindow->activateWindow();
    (void)QTest::qWaitForWindowActive(AWindow);
    QWidget *focus = QApplication::focusWidget();
    // The focus widget may belong to another window that is still open. The key is then sent to
    // the window itself, so that the wrong window's help is not recorded.
    QTest::keyClick(focus && focus->window() == AWindow ? focus : AWindow, Qt::Key_F1);
}

// Clicks the window's Help button; false when it has none on show.
bool ClickHelpButton(QWidget *AWindow)
{
    // Searches all descendants, not only direct children, and stops at the first match, so one
    // call gives at most one click. The mnemonic mark is removed before the comparison: "&Help"
    // counts as "Help". Hidden buttons are passed over, since a user could not click them.
    for (QAbstractButton *button : AWindow->findChildren<QAbstractButton *>()) {
        // A picture button carries its caption as its accessible name.
        const QString text = button->text().isEmpty() ? button->accessibleName() : button->text();
        const QString caption = QString(text).remove(QLatin1Char('&')).trimmed();
        if (button->isVisible() &&
            caption.compare(QLatin1String("Help"), Qt::CaseInsensitive) == 0) {
            button->click();
            return true;
        }
    }
    return false;
}

// Why ATopic ("page" or "page#section", folders as "%2F") is not in the
// unpacked help site; empty when its page, and its section, are there.
QString MissingFromHelpSite(const QString &ATopic)
{
    // The pages are looked up beside the index page of the unpacked site, so the help files must
    // have been checked before this is called.
    const QString site =
        QFileInfo(GetPrivateFile(QLatin1String(HelpIndexName), false)).absolutePath() + '/';
    const qsizetype hash = ATopic.indexOf(QLatin1Char('#'));
    // For "TreeExplorer_HC_files%2FFile_Menu_in_Tree_Explorer.htm#newick_export" the page is the
    // part before the hash, with "%2F" turned into a slash. Without a hash the whole topic is the
    // page.
    const QString page = QString(ATopic.left(hash < 0 ? ATopic.size() : hash))
                             .replace(QLatin1String("%2F"), QLatin1String("/"));
    QFile file(site + page);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("no page ") + page;
    if (hash >= 0) {
        // The section is found by a plain search for id="newick_export" in the page's text, so an
        // id written with single quotes or other spacing would be reported as absent.
        const QString id = QStringLiteral("id=\"") + ATopic.mid(hash + 1) + QLatin1Char('"');
        if (!QString::fromUtf8(file.readAll()).contains(id))
            return QStringLiteral("no section ") + ATopic.mid(hash + 1) + QStringLiteral(" on ") +
                   page;
    }
    return QString();
}

// A box that a window opens by itself on the way is closed and named: the
// help the row asks for must not wait behind it.
class TModalGuard
{
public:
    TModalGuard()
    {
        // A modal box runs its own event loop, which still delivers timer ticks. That is why this
        // can close a box while the code that opened it is waiting. The box is named before it is
        // closed, as class and title, so that a failing row tells what got in the way.
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (modal && modal != FWindow) {
                Met << modal->metaObject()->className() + QStringLiteral(" ") +
                           modal->windowTitle();
                modal->close();
            }
        });
        FTimer.start(50);
    }
    // The window under test may be modal itself and must not be closed. While this is null, as it
    // is during the making of the window, every modal box counts as foreign.
    QWidget *FWindow = nullptr;
    QStringList Met;

private:
    // As the last member it is destroyed first, so no tick can reach the list or the window
    // pointer after they are gone.
    QTimer FTimer;
};

// A window as a row makes it; the shared options dialog is not the row's to delete.
using TWindowMaker = std::function<std::shared_ptr<QWidget>()>;

// Passes its arguments on to the window's constructor and returns the window as a plain QWidget.
// The shared pointer remembers the real type for deletion, so all rows can have the same maker
// type.
template <typename TWindow, typename... TArgs> std::shared_ptr<QWidget> Owned(TArgs &&...AArgs)
{
    return std::make_shared<TWindow>(std::forward<TArgs>(AArgs)...);
}

std::shared_ptr<QWidget> OptionsPage(const THtmlOptionsPageRequest &ARequest)
{
    // Both are static because the page stays open after this function returns, and the request
    // still refers to them. The reply is thrown away, since only the page's help matters here.
    static THtmlOptionsPagesService service;
    static QObject context;
    if (!service.OpenOptionsPage(ARequest, &context, [](const QStringList &) {}))
        return nullptr;
    THtmlOptionsDialog *dialog = SharedHtmlOptionsDialog();
    // The dialog is shared by all option pages, so releasing the pointer cancels the page instead
    // of deleting the widget. That leaves the dialog free for the next row that opens a page.
    return std::shared_ptr<QWidget>(
        dialog, [](QWidget *) { SharedHtmlOptionsDialog()->CancelButtonImgClick(); });
}

std::shared_ptr<QWidget> BrowserWindow(int AMode)
{
    return std::shared_ptr<QWidget>(NewChromiumBrowserOwned(AMode, nullptr, true));
}

// The model-selection result as the presenters show it, in a browser window.
std::shared_ptr<QWidget> ModelSelectionPage()
{
    // The viewer does not hand back the window it opens, so it is looked for afterwards among the
    // top-level widgets. The search takes the first visible browser in results mode, which is
    // right only while no other such browser is open.
    ResultPageViewer().ShowResultPage(
        QStringLiteral("Model selection"), QStringLiteral("<p>models</p>"),
        IResultPageViewer::ResultsMode, std::make_unique<TMatrixExport>(),
        TMatrixExport::ModelSelectionKind, 3070);
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *browser = qobject_cast<TChromiumBrowser *>(widget);
            browser && browser->isVisible() && browser->Mode() == TChromiumBrowser::ResultsMode)
            return std::shared_ptr<QWidget>(browser);
    return nullptr;
}

// The aligner's options window for data of AType.
std::shared_ptr<QWidget> MuscleOptions(TSnTokenCode AType)
{
    auto window = std::make_shared<TAppOptions>();
    // The window class is the same for DNA, codons and protein; the data type set here decides
    // which help page it opens.
    window->SetDataType(AType);
    return window;
}

// Two taxa at distance 0.1.
std::unique_ptr<TD_InputDistdata> TwoTaxaDistances(TVS_DistDataExplorer &AState)
{
    // The data keeps a pointer to the explorer state, so AState has to outlive the returned
    // object.
    auto data = std::make_unique<TD_InputDistdata>(&AState);
    data->OtuInfos = std::make_unique<TAllOtuInfo>();
    data->OtuInfos->SetNoOfOtus(2);
    for (int i = 0; i < 2; ++i) {
        auto otu = std::make_unique<TOtuInfo>();
        otu->Id = i;
        otu->Name = i == 0 ? QStringLiteral("alpha") : QStringLiteral("beta");
        data->OtuInfos->SetOtu(i, std::move(otu));
        // Each row gets two places, zeroed first, and then the other taxon's place is set: row 0
        // becomes 0, 0.1 and row 1 becomes 0.1, 0. The matrix is thus symmetric with a zero
        // diagonal. Initialize is called only after names and rows are complete.
        double *row = data->OtuInfos->AllocateDistRow(i);
        row[0] = row[1] = 0.0;
        row[1 - i] = 0.1;
    }
    data->Initialize();
    return data;
}

// A dialog the sequence data explorer owns, with the help its explorer gives it.
template <typename TDialog>
std::shared_ptr<QWidget> SeqExplorerDialog(TD_InputSeqData &AData, TVS_SeqDataExplorer &AState)
{
    // The dialog is a child of the explorer and gets its help from it, so it cannot be made alone.
    // The explorer has to be initialized before the child is looked up.
    auto explorer = std::make_shared<TV_SeqDataExplorer>(
        AData, AState, QStringLiteral("VEXA: Sequence Data Explorer (t.fas)"));
    explorer->Initialize();
    TDialog *dialog = explorer->template findChild<TDialog *>();
    if (!dialog)
        return nullptr;
    // The returned pointer shows the dialog but owns the explorer. Releasing it deletes the
    // explorer, which in turn deletes its child; a separate owner for the dialog would delete it
    // twice.
    return std::shared_ptr<QWidget>(explorer, dialog);
}

} // namespace

// Each row gives a way to make a window, the topic its help must open and whether it has a Help
// button. A new window needs only a new row. The topics are checked against the shipped site as
// well, so a page that is renamed there fails here even if the window still asks for the old name.
TEST(WindowHelp, EveryWindowsHelpAndF1OpenItsOwnPageAndSection)
{
    ASSERT_TRUE(EmbeddedBrowserPrepared);
    ScopedConfigFolder config;
    RecordingMessageSink sink;
    // The site's files have to be in place before the first row, because MissingFromHelpSite reads
    // them from disk. The same holds for the files of the HTML option pages.
    ASSERT_TRUE(THelpFilesManager().CheckHelpFiles());
    ASSERT_TRUE(TWebDialogFilesManager().CheckWebDialogFiles());
    TEmbeddedBrowser browser;
    // Started before any row makes a browser or an HTML options page, and finished only after the
    // loop, when the rows' windows have been released.
    browser.Initialize();

    // The states are declared ahead of the data that point to them. Locals are destroyed in
    // reverse order, so the data go first and never refer to a state that is gone.
    TVS_SeqDataExplorer seqState;
    const std::unique_ptr<TD_InputSeqData> seqData = TSeqDataBuilder(TSeqDataBuilder::Nucleotide)
                                                         .Taxon(QStringLiteral("alpha"), "ACGTACGT")
                                                         .Taxon(QStringLiteral("beta"), "ACGAACGT")
                                                         .Build(&seqState);
    TVS_DistDataExplorer distState;
    const std::unique_ptr<TD_InputDistdata> distData = TwoTaxaDistances(distState);

    const struct
    {
        const char *Window;
        TWindowMaker Make;
        QString Topic;  // the page and section the window's help opens
        bool HasButton; // a Help button besides F1
    } rows[] = {
        {"tree explorer", [] { return Owned<TTreeViewForm>(); },
         "TreeExplorer_HC_files%2FTree_Explorer.htm", false},
        {"tree topology editor",
         [] {
             auto form = std::make_shared<TTreeInputForm>();
             form->SetActiveDataNames({"A", "B", "C"});
             // Replaces the question about how to start with a ready answer, so that the form does
             // not wait for a user.
             form->AskHowToStart = [] { return 1002; };
             return std::shared_ptr<QWidget>(form);
         },
         "Tree_Topology_Editor.htm", true},
        {"tree information", [] { return Owned<TTreeInfoForm>(); }, "Information_Box.htm", false},
        {"image export", [] { return Owned<TImageExportForm>(); },
         "Image_Menu_in_Tree_Explorer.htm", true},
        {"subtree drawing options", [] { return Owned<TSubtreeDlg>(); },
         "Subtree_Drawing_Options_in_Tree_Explorer.htm", true},
        {"gene duplication wizard", [] { return Owned<TGDWizardForm>(); },
         "Gene_Duplication_Inference.htm", true},
        {"species map", [] { return Owned<TSpeciesMapDlg>(); }, "Gene_Duplication_Inference.htm",
         false},
        {"calibration editor", [] { return Owned<TCalibrationDlg>(); }, "Calibration_Dialog.htm",
         false},
        {"distance explorer", [] { return Owned<TDisplayMatrixDlg>(); },
         "File_Menu_in_Distance_Matrix_Explorer.htm", false},
        {"output format", [] { return Owned<TWriteOutputDlg>(); },
         "Display_Results_in_XL_CSV_Text.htm", true},
        {"distance export dialog",
         [] {
             return Owned<TDistExportOptionsDlg>(
                 nullptr, QStringLiteral("CSV (Comma Separated Values)"), false, 3);
         },
         "Distance_Data_Export_Options.htm", true},
        {"sequence export dialog",
         [] {
             SeqExplorerFiles::TSeqExportPagePresets presets;
             presets.Format = QStringLiteral("fasta");
             return Owned<TSeqExportOptionsDlg>(nullptr, presets);
         },
         "Export_Data_(Sequence_Data_Explorer).htm", true},
        {"result page",
         [] {
             return std::shared_ptr<QWidget>(
                 new TResultPageWindow(QStringLiteral("Model selection"),
                                       QStringLiteral("<p>x</p>"), IResultPageViewer::ResultsMode,
                                       nullptr, 0, 3070),
                 [](QWidget *AWindow) { delete AWindow; });
         },
         "Find_Best_DNA_Protein_Models_ML.htm", false},
        {"sequence data explorer",
         [&] {
             // The explorers are made in two steps, and Initialize must run before the window is
             // used. The row captures the data and state by reference; both are declared before
             // the table and live through the whole loop.
             auto window = std::make_shared<TV_SeqDataExplorer>(
                 *seqData, seqState, QStringLiteral("VEXA: Sequence Data Explorer (t.fas)"));
             window->Initialize();
             return std::shared_ptr<QWidget>(window);
         },
         "Sequence_Data_Explorer.htm", false},
        {"genes and domains", [&] { return SeqExplorerDialog<TGeneDomainDlg>(*seqData, seqState); },
         "Setup_Select_Genes_Domains_Dialog.htm", true},
        {"gene and domain properties",
         [&] { return SeqExplorerDialog<TGenesDomainsPropertiesEditor>(*seqData, seqState); },
         "Setup_Select_Genes_Domains_Dialog.htm", true},
        {"distance data explorer",
         [&] {
             auto window = std::make_shared<TV_DistDataExplorer>(
                 *distData, distState, QStringLiteral("VEXA: Distance Data Explorer (t.meg)"));
             window->Initialize();
             return std::shared_ptr<QWidget>(window);
         },
         "Distance_Data_Explorer.htm", false},
        {"text editor", [] { return Owned<TEditorForm>(); },
         "Part_II_Assembling_Data_For_Analysis%2FText_Editor_And_Utilities%2FText_Editor.htm",
         false},
        {"taxa and groups", [] { return Owned<TTaxaGpsDlg>(); },
         "Setup_Select_Taxa_Groups_Dialog.htm", true},
        {"format conversion", [] { return Owned<TFormatConvertOptDlg>(); },
         "Part_II_Assembling_Data_For_Analysis%2FText_Editor_And_Utilities%2FConvert_to_VEXA_"
         "Format.htm",
         true},
        {"web browser", [] { return BrowserWindow(TChromiumBrowser::BrowserMode); },
         "Part_II_Assembling_Data_For_Analysis%2FWeb_Browser_and_Data_Miner.htm", false},
        {"model selection result", [] { return ModelSelectionPage(); },
         "Find_Best_DNA_Protein_Models_ML.htm", false},
        {"Newick export options",
         [] {
             return OptionsPage(TreeOptionPageRequest(TTreeOptionPage::NewickExport, QString()));
         },
         "TreeExplorer_HC_files%2FFile_Menu_in_Tree_Explorer.htm#newick_export", true},
        {"tree drawing options",
         [] { return OptionsPage(TreeOptionPageRequest(TTreeOptionPage::Tree, QString())); },
         "Tree_tab_in_Options_dialog_box.htm", true},
        {"branch drawing options",
         [] { return OptionsPage(TreeOptionPageRequest(TTreeOptionPage::Branches, QString())); },
         "Branch_tab_in_Options_dialog_box.htm", true},
        {"labels drawing options",
         [] { return OptionsPage(TreeOptionPageRequest(TTreeOptionPage::Labels, QString())); },
         "Labels_tab_in_Options_dialog_box.htm", true},
        {"scale drawing options",
         [] { return OptionsPage(TreeOptionPageRequest(TTreeOptionPage::Scale, QString())); },
         "Scale_Bar_tab_in_Options_dialog_box.htm", true},
        {"subtree drawing options page",
         [] { return OptionsPage(TreeOptionPageRequest(TTreeOptionPage::Subtree, QString())); },
         "Subtree_Drawing_Options_in_Tree_Explorer.htm", true},
        {"tree cutoff options",
         [] { return OptionsPage(TreeOptionPageRequest(TTreeOptionPage::Cutoff, QString())); },
         "Options_dialog_box_in_Tree_Explorer.htm#cutoff", true},
        {"distance export options", [] { return OptionsPage(DistExportPageRequest(QString())); },
         "Distance_Data_Export_Options.htm", true},
        {"ClustalW options (DNA)",
         [] { return OptionsPage(ClustalOptionsPageRequest(TClustalOptionsPage::DNA, QString())); },
         "Part_II_Assembling_Data_For_Analysis%2FBuilding_Sequence_Alignments%2FClustalW%2F"
         "ClustalW_Options_(DNA).htm",
         true},
        {"ClustalW options (protein)",
         [] {
             return OptionsPage(ClustalOptionsPageRequest(TClustalOptionsPage::Protein, QString()));
         },
         "Part_II_Assembling_Data_For_Analysis%2FBuilding_Sequence_Alignments%2FClustalW%2F"
         "Clustal_Options_(Protein).htm",
         true},
        {"MUSCLE options (DNA)", [] { return MuscleOptions(snNucleotide); },
         "Part_II_Assembling_Data_For_Analysis%2FBuilding_Sequence_Alignments%2FMUSCLE%2F"
         "Muscle_Options_(DNA).htm",
         true},
        {"MUSCLE options (codons)", [] { return MuscleOptions(snCoding); },
         "Part_II_Assembling_Data_For_Analysis%2FBuilding_Sequence_Alignments%2FMUSCLE%2F"
         "MUSCLE_Options_(Protein).htm",
         true},
        {"MUSCLE options (protein)", [] { return MuscleOptions(snProtein); },
         "Part_II_Assembling_Data_For_Analysis%2FBuilding_Sequence_Alignments%2FMUSCLE%2F"
         "MUSCLE_Options_(Protein).htm",
         true},
        {"sequence export options",
         [] { return OptionsPage(SeqExplorerFiles::SeqExportPageRequest({})); },
         "Export_Data_(Sequence_Data_Explorer).htm", true},
        {"alignment explorer's start page",
         [] { return OptionsPage(AlignEditWelcomePageRequest()); },
         "Part_II_Assembling_Data_For_Analysis%2FBuilding_Sequence_Alignments%2FMenu_Items_In_"
         "Alignment_Explorer%2FData_Menu.htm",
         true},
        {"alignment explorer", [] { return Owned<TAlignEditMainForm>(); }, "Alignment_Explorer.htm",
         false},
        {"trace editor", [] { return Owned<TTraceEditForm>(); },
         "Part_II_Assembling_Data_For_Analysis%2FTrace_Data_File_Viewer_Editor.htm", false},
        {"mutation explorer", [] { return Owned<TMutationExplorerForm>(); },
         "Mutation_Explorer.htm", false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Window);
        // Does not need the window, so a wrong page name is reported even when the window cannot
        // be made.
        EXPECT_EQ(MissingFromHelpSite(row.Topic), QString());
        // In place before the window is made, because a box opened during construction would block
        // the row for good.
        TModalGuard modals;
        std::shared_ptr<QWidget> window = row.Make();
        ASSERT_TRUE(window) << "the window was not made";
        modals.FWindow = window.get();
        // Created after the window, so only requests made from here on are counted. It is also
        // destroyed before the window, which means that nothing asked for during closing is
        // recorded.
        THelpRecorder help;
        PressF1(window.get());
        // Gives requests that F1 has only queued time to arrive before the button is clicked, so
        // each way of asking adds its own entry.
        QTest::qWait(20);
        if (row.HasButton)
            EXPECT_TRUE(ClickHelpButton(window.get())) << "no Help button";
        // The list holds the topic once for F1 and once more for the button. Comparing whole lists
        // also catches a window that asks twice or opens a second page.
        const QStringList expected(row.HasButton ? 2 : 1, row.Topic);
        EXPECT_EQ(help.Topics, expected);
        EXPECT_EQ(modals.Met, QStringList());
        window->hide();
    }
    browser.Finish();
}

// The box that tells why a data file cannot be read has a Help button: it
// opens the page of the format the reader expects.
TEST(WindowHelp, AReadersErrorBoxOpensThePageOfTheDataFormat)
{
    ScopedConfigFolder config;
    ASSERT_TRUE(THelpFilesManager().CheckHelpFiles());
    QTemporaryDir dir;
    const QString file = dir.filePath("wrongheader.vex");
    {
        // The inner block closes the file at its end, so the text is completely written before the
        // reader opens it.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("#mega\n!Title T;\n!Format DataType=DNA;\n#a ACGT\n#b ACGA\n");
    }
    // This test needs a real box with buttons, so it installs the sink that shows message boxes.
    // The earlier sink is put back before this local object goes out of scope, since the program
    // would otherwise keep a pointer to it.
    TMessageBoxSink boxes;
    IMessageSink *previous = SetMessageSink(&boxes);
    THelpRecorder help;
    QString shown;
    QTimer press;
    // OpenDataFile does not return while its box is open, so the click has to come from a timer
    // that runs in the box's own event loop. Ticks without a message box do nothing.
    QObject::connect(&press, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            shown = box->text();
            // A box without a Help button is rejected instead, so the test fails on the empty
            // topic list and does not hang.
            if (QAbstractButton *button = box->button(QMessageBox::Help))
                button->click();
            else
                box->reject();
        }
    });
    press.start(50);
    EXPECT_FALSE(OpenDataFile(file));
    press.stop();
    SetMessageSink(previous);
    EXPECT_TRUE(shown.startsWith("Symbol Expected")) << shown.toStdString();
    // Exactly one topic is expected: had the box stayed open after the click, the next tick would
    // have pressed Help again and added a second. The ASSERT also protects the index in the line
    // below.
    ASSERT_EQ(help.Topics, QStringList{"VEXA_Data_File_Format.htm"});
    // The topic itself names no section, so the check adds one and thereby asks for both the page
    // and its "names" section.
    EXPECT_EQ(MissingFromHelpSite(help.Topics[0] + "#names"), QString());
}
