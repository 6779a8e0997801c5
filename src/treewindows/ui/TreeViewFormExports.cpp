// The tree explorer's File and Image exports, group-name import, taxon
// pictures and the find dialog. The lines are made by TreeExports; the text
// editor (or, without one, a save dialog) takes them.
#include "treewindows/ui/TreeViewForm.h"

#include "datamodel/AnalysisInfo.h"
#include "datamodel/CalibrationData.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ExcelWrite.h"
#include "foundation/FileKinds.h"
#include "foundation/PleaseWait.h"
#include "foundation/ReplacingFileWrite.h"
#include "foundation/ResidueColors.h"
#include "foundation/VexaFormat.h"
#include "foundation/ui/SaveFileDialog.h"
#include "likelihood/MLTree.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "results/AnalysisSummary.h"
#include "results/ui/WriteOutputDlg.h"
#include "treecontrol/ui/TreeControlView.h"
#include "treecontrol/ui/TreeImageOutput.h"
#include "treewindows/TreeAncStateExports.h"
#include "treewindows/TreeExports.h"
#include "treewindows/ui/FindDlg.h"
#include "treewindows/ui/ImageExportForm.h"
#include "treewindows/ui/NewickExportOptionsForm.h"
#include "treewindows/ui/TreeExportFiles.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>

namespace {

const QString NewickErrorPrefix =
    QStringLiteral("Oh no! An error occurred when exporting to a newick file: ");

} // namespace

// Joins the lines with a newline and adds one after the last, so "a" and "b" give "a\nb\n" in
// UTF-8, and an empty list still gives a file holding one newline. Commit has to follow WriteAll
// as the last step. Errors are not handled here: callers run this inside a try block that catches
// EVexaError.
void WriteExportLinesWhole(const QString &AFileName, const QStringList &ALines)
{
    TReplacingFileWrite write(AFileName);
    write.WriteAll((ALines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    write.Commit();
}

// Turns a failed save, which SaveFile reports by returning false, into an EVexaError carrying the
// book's last error, so the export handlers report it through the same catch as their other
// errors. The four display kinds also open the saved document; the plain file kinds stop after
// saving. The name to open is worked out by FileNameForKind from the chosen name and format, not
// taken from AFileName as it stands.
void SaveExportWorkbook(TExcelWrite &ABook, const QString &AFileName, int AKind)
{
    const TOutputFileKind format = ExportTypeToOutputFileType(AKind);
    if (!ABook.SaveFile(AFileName, format, true))
        throw EVexaError(ABook.LastError());
    if (AKind == EXCsvDisplay || AKind == EXXlsDisplay || AKind == EXXlsxDisplay ||
        AKind == EXOdsDisplay)
        OpenDocumentFile(TExcelWrite::FileNameForKind(AFileName, format));
}

// The common end of the text exports. With an editor hook set, the lines go there and the title is
// only a caption. Without one, the title is also the basis of the save request, so a title such as
// "group_names.txt" supplies an extension as well.
void TTreeViewForm::OpenLines(const QStringList &ALines, const QString &ATitle)
{
    if (OpenStringsInTextEditor) {
        OpenStringsInTextEditor(ALines, ATitle);
        return;
    }
    // Without a text editor the lines go to a file of the user's choice,
    // written whole or not at all.
    TSaveFileRequest request{QStringLiteral("Save ") + ATitle, ATitle, QString()};
    request.Extensions = SaveExtensionsOfName(ATitle);
    // The member AskSaveFileName is an optional hook that takes the place of the dialog; its
    // answer is settled against the same request. The leading :: is needed to reach the global
    // function, which the member of the same name hides inside this class.
    const QString file = AskSaveFileName ? SettleSaveFileName(request, AskSaveFileName(ATitle))
                                         : ::AskSaveFileName(this, request);
    // An empty name means that the user cancelled, so nothing is written and no message appears.
    if (file.isEmpty())
        return;
    try {
        WriteExportLinesWhole(file, ALines);
    } catch (const EVexaError &e) {
        ShowError(e.message());
    }
}

// Lets a hook answer for a modal dialog. Callers compare the returned code with the dialog's own
// result values, so a hook has to return the same codes as exec would.
int TTreeViewForm::RunDialog(QDialog &ADialog)
{
    return RunSideDialog ? RunSideDialog(ADialog) : ADialog.exec();
}

void TTreeViewForm::CreateExportActions()
{
    // These two actions may not be in FActions yet, so they are made before the lookups below. The
    // check keeps an action that already exists, and the form as parent owns the new ones.
    for (const char *extra : {"ActionExportTreeTabular", "ActionExportImage"})
        if (!FActions.contains(QLatin1String(extra))) {
            auto *a = new QAction(this);
            a->setObjectName(QLatin1String(extra));
            FActions.insert(QLatin1String(extra), a);
        }
    // Looks up an action by name, sets its text and connects it to a handler. The pointer is used
    // without a check, so a name has to be registered before it is passed here. An ampersand in
    // the text marks the menu's shortcut letter.
    auto on = [this](const char *AName, const char *AText, void (TTreeViewForm::*AHandler)()) {
        QAction *a = Action(QLatin1String(AName));
        a->setText(QString::fromUtf8(AText));
        connect(a, &QAction::triggered, this, AHandler);
    };
    on("ActionExportCurrentTree", "Export Current Tree (&Newick)",
       &TTreeViewForm::ActionExportCurrentTreeExecute);
    on("ActionExportAllTrees", "Export A&ll Trees (Newick)",
       &TTreeViewForm::ActionExportAllTreesExecute);
    on("ActionExportTreeTabular", "&Write Tree in a Table Format",
       &TTreeViewForm::ActionExportTreeTabularExecute);
    on("ActionExportPartitionList", "Exp&ort Partition List",
       &TTreeViewForm::ActionExportPartitionListExecute);
    on("ActionExportGpNames", "&Export Group Names", &TTreeViewForm::ActionExportGpNamesExecute);
    on("ActionImportGpNames", "&Import Group Names", &TTreeViewForm::ActionImportGpNamesExecute);
    on("ActionExportCurrentTreeCalibrations", "Export &Calibrations",
       &TTreeViewForm::ActionExportCurrentTreeCalibrationsExecute);
    on("ActionExportCurrentTreeClock", "Export &Datree (Tabular)",
       &TTreeViewForm::ActionExportCurrentTreeClockExecute);
    on("ActionExportDatreeNexus", "Export Datree (Ne&xus)",
       &TTreeViewForm::ActionExportDatreeNexusExecute);
    on("ActionExportAnalysisSummary", "Export Anal&ysis Summary",
       &TTreeViewForm::ActionExportAnalysisSummaryExecute);
    on("ActionExportImage", "&Save as Image File", &TTreeViewForm::ActionExportImageExecute);
    on("ActionLoadImages", "&Load Taxon Images from a Folder",
       &TTreeViewForm::ActionLoadImagesExecute);
    on("ActionFindTaxaName", "&Find Taxon...", &TTreeViewForm::ActionFindTaxaNameExecute);
    on("ActionActStateExportMostProbableSequence", "Export most &probable sequences",
       &TTreeViewForm::ActionActStateExportMostProbableSequenceExecute);
    on("ActionActStateExportCurrentSite", "Export current &site ancestors",
       &TTreeViewForm::ActionActStateExportCurrentSiteExecute);
    CreateAncStateExportActions();
    for (const char *shortcut : {"ActionSaveImageToPdf", "ActionSaveImageToTIFF"}) {
        QAction *a = Action(QLatin1String(shortcut));
        a->setText(QLatin1String(shortcut) == QLatin1String("ActionSaveImageToPdf")
                       ? QStringLiteral("Save as PDF file")
                       : QStringLiteral("Save to &TIFF File"));
        connect(a, &QAction::triggered, this, [] {
            MessageSink().ShowInformation(QStringLiteral("Information"),
                                          QStringLiteral("not implemented"));
        });
    }
}

// ---- Newick ------------------------------------------------------------------------------------

void TTreeViewForm::ActionExportCurrentTreeExecute()
{
    if (!FModel->Tree())
        return;
    TNewickExportOptions available;
    FModel->GetNewickExportState(available);
    // The option page answers through the callback, which may run after this method has returned.
    // It therefore captures only the form and asks the model for its tree again, since the tree
    // checked above may be gone by then.
    RunOptionPage(TTreeOptionPage::NewickExport, NewickExportPagePreset(available), 150,
                  NewickErrorPrefix, [this](const QStringList &AReply) {
                      if (!FModel->Tree())
                          return;
                      QString text;
                      try {
                          text = NewickExportOptionsReply(*FModel, AReply);
                      } catch (const EVexaError &e) {
                          // A reply that cannot be turned into Newick text ends here with a
                          // message, and no export is opened.
                          ShowError(NewickErrorPrefix + e.message());
                          return;
                      }
                      OpenNewickExport({text});
                  });
}

void TTreeViewForm::ActionExportAllTreesExecute()
{
    TTreeBox *T = FModel->Tree();
    if (!T)
        return;
    TNewickExportOptionsForm form(this);
    // The dialog starts from the export state the model reports, while the options used for the
    // export are read back from the form after it closes.
    TNewickExportOptions options;
    FModel->GetNewickExportState(options);
    form.SetOptions(options);
    // The form has its own result code for export, so the usual Accepted value is not what is
    // tested; any other result leaves without exporting.
    if (RunDialog(form) != TNewickExportOptionsForm::ResultExport)
        return;
    OpenNewickExport(T->GetAllNewickTrees(form.GetOptions()));
}

// Both Newick exports end here, one passing a single text and the other the list for all trees.
// The save step needs the editor hook as well as its own: without an editor OpenLines has already
// asked for a file name, and the user would be asked a second time.
void TTreeViewForm::OpenNewickExport(const QStringList &ALines)
{
    OpenLines(ALines, QLatin1String(NewickExportTitle));
    // A Newick export is a file to be: the save dialog follows the editor at
    // once, so that a name typed next goes there and not into the tree text.
    if (OpenStringsInTextEditor && SaveOpenedText)
        SaveOpenedText();
}

// ---- Tables
// --------------------------------------------------------------------------------------

void TTreeViewForm::ActionExportTreeTabularExecute()
{
    TTreeBox *T = FModel->Tree();
    if (!T)
        return;
    const QStringList lines = NodeTableLines(*T);
    AfterDisplayChange();
    OpenLines(lines, QStringLiteral("Export Table"));
}

void TTreeViewForm::ActionExportPartitionListExecute()
{
    TTreeBox *T = FModel->Tree();
    if (!T)
        return;
    const QStringList lines = PartitionListLines(*T, FModel->AnalysisInfo());
    OpenLines(lines, QStringLiteral("Partions List"));
}

// ---- Group names
// -------------------------------------------------------------------------------------

void TTreeViewForm::ActionExportGpNamesExecute()
{
    TTreeBox *T = FModel->Tree();
    if (!T)
        return;
    const QStringList lines = GroupNameLines(*T);
    // A tree without groups gets a message instead of an empty editor or file.
    if (lines.isEmpty()) {
        MessageSink().ShowInformation(QStringLiteral("Information"),
                                      QLatin1String(NoGroupsMessage));
        return;
    }
    OpenLines(lines, QStringLiteral("group_names.txt"));
}

void TTreeViewForm::ActionImportGpNamesExecute()
{
    TTreeBox *T = FModel->Tree();
    if (!T)
        return;
    const QString file =
        QFileDialog::getOpenFileName(this, QStringLiteral("Select a Group Names File"), QString(),
                                     QStringLiteral("Text File (*.txt)"));
    if (file.isEmpty())
        return;
    QFile f(file);
    // Text mode turns Windows line ends into plain newlines while reading. A file that cannot be
    // opened is reported with the system's reason, and the tree stays as it was.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        ShowError(QStringLiteral("The group names file \"") + file +
                  QStringLiteral("\" could not be read: ") + f.errorString());
        return;
    }
    // Blank lines are dropped in two passes. For " x ", an empty line and a line of spaces, the
    // split drops the empty one, trimming makes the third empty, and removeAll then takes it out,
    // leaving only "x". The second pass is needed because the split sees lines before they are
    // trimmed.
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString &l : lines)
        l = l.trimmed();
    lines.removeAll(QString());
    // A file with nothing but blank lines ends here, before the tree is changed or redrawn.
    if (lines.isEmpty())
        return;
    ImportGroupNameLines(*T, lines);
    RefreshCurrentTree();
}

// ---- Divergence times and summary
// ------------------------------------------------------------------

void TTreeViewForm::ActionExportCurrentTreeCalibrationsExecute()
{
    // The calibrations as the editor last handed them over; the selected ones only.
    const TCalibrations *calibrations = FModel->Calibrations();
    if (!calibrations)
        return;
    QStringList lines;
    calibrations->GetSelectedCalibrationStrings(lines);
    if (!lines.isEmpty())
        OpenLines(lines, QStringLiteral("Calibrations Export"));
}

void TTreeViewForm::ActionExportCurrentTreeClockExecute()
{
    const TAnalysisInfo *info = FModel->AnalysisInfo();
    if (!info) {
        ShowError(QLatin1String(ClockExportFailedMessage));
        return;
    }
    // Filled in by DatreeTableLines along with the lines, so it can only be used after that call.
    QString title;
    const QStringList lines = DatreeTableLines(*info, FModel->SessionFileName, title);
    OpenLines(lines, title);
}

void TTreeViewForm::ActionExportDatreeNexusExecute()
{
    const TAnalysisInfo *info = FModel->AnalysisInfo();
    // The Nexus lines are not made here but taken ready from the analysis info. They are held
    // through a pointer that can be null, so both the info and the lines are checked before the
    // dereference below.
    if (!info || !info->DivTimeNexusExport) {
        ShowError(QLatin1String(ClockExportFailedMessage));
        return;
    }
    OpenLines(*info->DivTimeNexusExport, DatreeNexusTitle(ExportDataFileName()));
}

void TTreeViewForm::ActionExportAnalysisSummaryExecute()
{
    const TAnalysisInfo *info = FModel->AnalysisInfo();
    // The cast gives null both when there is no summary and when the stored object is of another
    // type, so one test covers both cases, as well as a missing analysis info.
    const auto *summary =
        info ? dynamic_cast<const TAnalysisSummary *>(info->AnalysisSummary()) : nullptr;
    if (!summary) {
        MessageSink().ShowInformation(
            QStringLiteral("Information"),
            QStringLiteral("This tree has no analysis summary to export."));
        return;
    }
    OpenLines(summary->GetSummaryLines(), QStringLiteral("AnalysisSummary"));
}

// ---- Images
// ------------------------------------------------------------------------------------------

namespace {

// One for the run, from whichever tree explorer: users export a series of
// pictures alike. Main thread only.
struct TImageExportChoice
{
    int Format = iefPNG;
    QString FileName;
};

TImageExportChoice &LastImageExport()
{
    static TImageExportChoice choice;
    return choice;
}

} // namespace

// Puts the shared choice back to PNG with no file name. As the choice belongs to the whole run,
// this affects the next image export from any tree window.
void TTreeViewForm::ForgetLastImageExport()
{
    LastImageExport() = TImageExportChoice();
}

// Returns what the view's save method for the format returns. Without a current view the result is
// false with no message; a format outside the five listed is reported to the user and also gives
// false.
bool TTreeViewForm::SaveTreeImage(const QString &AFileName, int AFormat)
{
    TTreeControlView *v = CurrentView();
    if (!v)
        return false;
    switch (AFormat) {
    case iefPNG:
        return v->SaveAsPNG(AFileName);
    case iefBMP:
        return v->SaveAsBitmap(AFileName);
    case iefTIFF:
        return v->SaveAsTIFF(AFileName);
    case iefJPEG:
        return v->SaveAsJPEG(AFileName);
    case iefPDF:
        return v->SaveAsPDF(AFileName);
    default:
        MessageSink().ShowInformation(
            QStringLiteral("Information"),
            QStringLiteral("Image export not yet implemented for the specified format"));
        return false;
    }
}

void TTreeViewForm::ActionExportImageExecute()
{
    TImageExportForm form(this);
    // The dialog opens with the format and name of the last accepted export.
    form.ChooseFormat(LastImageExport().Format);
    form.SetFileName(LastImageExport().FileName);
    // A bitmap too large to be made is refused from the tree's size before
    // anything is drawn; PDF draws any size.
    if (TTreeControlView *v = CurrentView()) {
        const QSize canvas = v->DrawState().Canvas;
        // Gives an empty string when the format can be used, otherwise the text to show.
        // GetImagePixelFormat is called only to see whether it throws for this size; its result is
        // not used. The canvas size is captured by value, so the check works on the size at the
        // time the dialog opened.
        form.FormatProblem = [canvas](int AFormat) {
            if (AFormat == iefPDF)
                return QString();
            try {
                GetImagePixelFormat(canvas.width(), canvas.height());
            } catch (const EVexaError &e) {
                return e.message();
            }
            return QString();
        };
    }
    if (RunDialog(form) != QDialog::Accepted)
        return;
    int format = iefOther;
    try {
        // Reading the format can throw, and this happens before the choice is stored, so an
        // unusable format is never remembered.
        format = form.GetImageFormat();
    } catch (const EVexaError &e) {
        ShowError(e.message());
        return;
    }
    // Stored before the image is drawn, so the choice is kept whatever the save does. A cancelled
    // dialog has already returned and leaves the earlier choice alone.
    LastImageExport() = {format, form.GetFileName()};
    TPleaseWait wait(this);
    wait.SetAction(QStringLiteral("Generating Image Export..."));
    wait.Show();
    SaveTreeImage(form.GetFileName(), format);
}

void TTreeViewForm::ActionLoadImagesExecute()
{
    const QString folder = QFileDialog::getExistingDirectory(this, QString());
    if (!folder.isEmpty())
        LoadImagesFromFolder(folder);
}

// Returns true only when the pictures were loaded and the tree redrawn. Without a tree it returns
// false silently; a loading error is shown first.
bool TTreeViewForm::LoadImagesFromFolder(const QString &AFolder)
{
    TTreeBox *T = FModel->Tree();
    if (!T)
        return false;
    try {
        LoadTaxonPictures(*T, AFolder);
    } catch (const EVexaError &e) {
        ShowError(e.message());
        return false;
    }
    RefreshCurrentTree();
    return true;
}

// ---- Find
// ----------------------------------------------------------------------------------------------

void TTreeViewForm::ActionFindTaxaNameExecute()
{
    // The dialog is created once, owned by the form, and reused. Its tree pointer is set again on
    // each use, because the form's current tree may have changed since the last search.
    if (!FFindDlg)
        FFindDlg = new TFindDlg(this);
    FFindDlg->Tree = FModel->Tree();
    FFindDlg->show();
    FFindDlg->raise();
}

// ---- Ancestral states
// ----------------------------------------------------------------------------------

void TTreeViewForm::ActionActStateExportMostProbableSequenceExecute()
{
    TMLTreeAnalyzer *ml = FModel->MLAnalyzer();
    TTreeBox &T = FModel->OriTree();
    if (!ml || !T.Root)
        return;
    // A count made from the highest index: if that index is 499, there are 500 sites.
    const int sites = T.MaxSiteIndex() + 1;
    const QStringList names = AncStateNodeNames(T);
    QString file = DataFileNameOnly() + QStringLiteral("-Most-probable-seqs");
    const bool removeXls = MostProbableSeqsTooLargeForXls(sites, T.GetNoOfNodes());
    const int kind = AskAncStateOutput(file, removeXls, EXXlsxDisplay);
    if (kind == EXNone)
        return;
    try {
        TPleaseWait wait(this);
        wait.SetAction(QStringLiteral("Analyzing most probable Seqs..."));
        wait.Show();
        TExcelWrite book(this, QStringLiteral("Most Probable Seqs"));
        book.SetIsSpreadsheetOutput(true);
        // The builder gets the states and reports its progress through two callbacks, so it needs
        // neither the analyzer nor the wait window itself. The workbook is filled for text output
        // too, as the text lines are made from it.
        BuildMostProbableSeqs(
            book, sites, names,
            [ml](int ANode, int ASite) { return MostProbableMLState(*ml, ANode, ASite); },
            [&wait](int APercent) { wait.SetPercentDone(APercent); });
        // Hidden before any result is opened, so that the wait window does not stand over the
        // editor, a save dialog or an error message.
        wait.Hide();
        if (kind == EXTextDisplay || kind == EXTextFile) {
            const QStringList lines = MostProbableSeqsText(book, names);
            if (kind == EXTextDisplay) {
                OpenLines(lines, QStringLiteral("Most Probable Sequences"));
            } else {
                WriteExportLinesWhole(file, lines);
            }
            return;
        }
        SaveExportWorkbook(book, file, kind);
    } catch (const EVexaError &e) {
        ShowError(QStringLiteral("Oh no! An error occurred: ") + e.message());
    }
}

void TTreeViewForm::ActionActStateExportCurrentSiteExecute()
{
    TTreeBox *T = FModel->Tree();
    TMLTreeAnalyzer *ml = FModel->MLAnalyzer();
    // The states in the mode shown; all states when none is shown.
    const TTreeBox::TAncStateProc &proc = ShownAncStateProc();
    // Either source of states is enough: the analyzer gives a probability for each state, the
    // shown procedure a single state for each node. With neither there is nothing to export.
    if (!T || !T->Root || (!ml && !proc))
        return;
    // One-based, as used in the file name, the titles and the analyzer calls. A site index of 11
    // gives site 12 and a name ending in "-site(12)-ancestral-states"; the state lambda below goes
    // back to 11 for the tree.
    const int site = T->SiteIndex() + 1;
    const int n = T->NoOfOTUs();
    QString file = DataFileNameOnly() + QStringLiteral("-site(") + QString::number(site) +
                   QStringLiteral(")-ancestral-states");
    const int kind = AskAncStateOutput(file, false, EXTextDisplay);
    if (kind == EXNone)
        return;
    QStringList labels;
    if (ml) {
        std::vector<TAncStateRec> states;
        // Only the names are taken, as column headings. The probabilities are later written
        // without names, so the columns are right only as long as the analyzer returns the states
        // in the same order for every node and site.
        ml->GetSortedAncStateProbs(0, 1, states);
        for (const TAncStateRec &r : states)
            labels << r.Name;
    }
    // The tree numbers nodes from one and the analyzer from zero, hence the subtraction. It uses
    // ml without a check, so it may be called only when there is an analyzer.
    auto probs = [&](int ANode) {
        std::vector<TAncStateRec> states;
        ml->GetSortedAncStateProbs(ANode - 1, site, states);
        std::vector<double> p;
        for (const TAncStateRec &r : states)
            p.push_back(r.Prob);
        return p;
    };
    auto state = [&](int ANode) { return T->GetAncState(proc, ANode, site - 1); };
    QStringList given;
    // Node i lands at position i - 1 of the list. The highest node number is left out, as it is in
    // the table loop below.
    for (int i = 1; i <= T->GetNoOfNodes() - 1; ++i)
        given << T->GetOTUName(i);
    try {
        if (kind == EXTextDisplay || kind == EXTextFile) {
            const QStringList lines =
                CurrentSiteText(site, n, AncStateNodeNames(*T), given, labels, probs, state);
            if (kind == EXTextDisplay) {
                OpenLines(lines, QStringLiteral("site(") + QString::number(site) +
                                     QStringLiteral(") ancestral states"));
            } else {
                WriteExportLinesWhole(file, lines);
            }
            return;
        }
        TExcelWrite book(this, QStringLiteral("Tab1"));
        book.SetIsSpreadsheetOutput(true);
        const QString title =
            QStringLiteral("Inferred Ancestral Sequences at Site ") + QString::number(site);
        book.Add(title);
        book.WriteLine(0, 'A', QString(), true);
        for (const char *h : {"Parent Node", "Descendent 1", "Descendent 2"})
            book.Add(QLatin1String(h));
        book.Add(ml ? QStringLiteral("Probability") : QStringLiteral("State"));
        book.WriteLine();
        if (ml) {
            // Three blanks skip the parent and descendant columns, so the state names start in the
            // fourth column, under the "Probability" heading.
            for (int i = 0; i < 3; ++i)
                book.AddBlank();
            for (const QString &l : labels)
                book.Add(l == QLatin1String("T") && n > 0 && labels.size() == 4
                             ? QStringLiteral("T/U")
                             : l);
            book.WriteLine();
        }
        constexpr TColorWord rowFill = ColorWordFromRgb(0xEBE5C3);
        // Starts just past the taxa: with 5 taxa the first row is node 6. Both descendants are
        // read without a check, so the loop must not reach a tip. Odd node numbers get the fill
        // and even ones none, which stripes the rows.
        for (int node = n + 1; node <= T->GetNoOfNodes() - 1; ++node) {
            const TColorWord fill = node % 2 == 1 ? rowFill : ExcelNoColor;
            const TNode *p = T->Node[node];
            book.Add(node, ExcelNoColor, fill);
            for (const TNode *d : {p->Des1, p->Des2})
                book.Add(d->Name.isEmpty() ? QVariant(d->Index) : QVariant(d->Name), ExcelNoColor,
                         fill);
            if (ml) {
                for (double v : probs(node)) {
                    // Rounds to four decimals: 0.123456 becomes 1234.56, then 1235, and is written
                    // as 0.1235. A value of 0.00004 rounds to zero and leaves a blank cell, which
                    // still has to be added so that later states stay in their columns.
                    const double r = RoundHalfToEven(v * 10000.0) / 10000.0;
                    if (r == 0.0)
                        book.AddBlank();
                    else
                        book.Add(r, ExcelNoColor, fill);
                }
            } else {
                book.Add(state(node), ExcelNoColor, fill);
            }
            book.WriteLine();
        }
        SaveExportWorkbook(book, file, kind);
    } catch (const EVexaError &e) {
        ShowError(QStringLiteral("Oh no! An error has occurred: ") + e.message());
    }
}
