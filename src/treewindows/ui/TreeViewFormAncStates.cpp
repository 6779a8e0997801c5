// The tree explorer's ancestral-state exports beyond the most probable
// sequences and the current site: the changes along branches, one node's
// sequence, all sites by parsimony, a predicted living sequence and the
// detailed text. The sheets and lines are made by TreeAncStateExports.
#include "treewindows/ui/TreeViewForm.h"

#include "datamodel/TreeData.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ExcelWrite.h"
#include "foundation/FileKinds.h"
#include "foundation/PleaseWait.h"
#include "foundation/ui/SaveFileDialog.h"
#include "likelihood/MLTree.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "results/AncStatesExportHeader.h"
#include "results/ParsimonyAncestralStatesExporter.h"
#include "results/ui/WriteOutputDlg.h"
#include "treecontrol/TreeBox.h"
#include "treesearch/ComputeParsimInfo.h"
#include "treewindows/TreeAncStateExports.h"
#include "treewindows/ui/TreeExportFiles.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>

namespace {

// Turns the ancestral states of a finished result into workbooks, text files or editor text, one
// menu handler per export. Most handlers check that a tree and a fitting result exist, ask for
// output kind and file, build the content under a please-wait window, then save or open it.
// Likelihood states come from the analyzer, parsimony states from the tree box or the parsimony
// record. Numbering differs between the layers: the callbacks here take nodes and sites from 1,
// the analyzer takes nodes from 0 but sites from 1, and the tree box takes sites from 0.
const QString ErrorPrefix = QStringLiteral("Oh no! An error has occurred: ");

// Covers both the editor and the file variant of text output, which the handlers here either treat
// separately from a workbook or refuse.
bool IsTextKind(int AKind)
{
    return AKind == EXTextDisplay || AKind == EXTextFile;
}

// Any other string, the empty one included, gives None. ShownAncStateProc treats the same case
// differently and falls back to all states, so a new display mode has to be added in both places.
TAncStateMode ModeOf(const QString &AMode)
{
    if (AMode == QLatin1String("all"))
        return TAncStateMode::ShowAll;
    if (AMode == QLatin1String("most"))
        return TAncStateMode::ShowMost;
    if (AMode == QLatin1String("unambiguous"))
        return TAncStateMode::HideAmbiguous;
    return TAncStateMode::None;
}

// Reads the names from the analyzer's first node at site 1 to serve for the whole export. ProbsOf
// passes on bare numbers, so names and values are matched by position alone: the analyzer must
// list states in the same order for every node and site.
QStringList SortedStateLabels(const TMLTreeAnalyzer &A)
{
    std::vector<TAncStateRec> states;
    A.GetSortedAncStateProbs(0, 1, states);
    QStringList labels;
    for (const TAncStateRec &r : states)
        labels << r.Name;
    return labels;
}

// Keeps the order of the input, which is the only link between a value and its label from
// SortedStateLabels.
std::vector<double> ProbsOf(const std::vector<TAncStateRec> &AStates)
{
    std::vector<double> p;
    for (const TAncStateRec &r : AStates)
        p.push_back(r.Prob);
    return p;
}

// The parsimony states of every node at one site at a time: the tree
// control fills all its nodes at once, so each site is asked for only once.
class TParsimonySiteStates
{
public:
    // Both arguments are kept as references, so the tree and the procedure must outlive this
    // object. The destructor also uses them.
    TParsimonySiteStates(TTreeBox &ATree, const TTreeBox::TAncStateProc &AProc)
        : FTree(ATree), FProc(AProc)
    {
    }
    // The shown states come back as they were.
    ~TParsimonySiteStates() { FTree.GetAncState(FProc, 1, FTree.SiteIndex()); }
    // Takes node and site counted from 1. Asking site by site is cheap, while jumping back and
    // forth between sites refills the whole tree at each change.
    TAncStateAt operator()(int ANode, int ASite)
    {
        if (ASite != FSite) {
            // The tree box counts sites from 0, so site 5 of the export is fetched as index 4.
            // This overwrites the CharState of the nodes on the live tree, which is why the
            // destructor has to fetch the shown site again.
            FTree.GetAncState(FProc, 1, ASite - 1);
            FSite = ASite;
        }
        // A node number outside 1 to GetNoOfNodes gives an empty state instead of reading past the
        // node array.
        const TNode *v = ANode >= 1 && ANode <= FTree.GetNoOfNodes() ? FTree.Node[ANode] : nullptr;
        const QString state = v ? v->CharState : QString();
        // Parsimony states carry no probability here, so a present state counts as 1 and a missing
        // one as 0. That lets the changes list take the same record type as for likelihood.
        return {state, state.isEmpty() ? 0.0 : 1.0};
    }

private:
    TTreeBox &FTree;
    const TTreeBox::TAncStateProc &FProc;
    // No site is numbered -1, so the first request fills the nodes.
    int FSite = -1;
};

} // namespace

void TTreeViewForm::CreateAncStateExportActions()
{
    // Looks the action up by name and uses it without a check, so it must already be in FActions
    // when this runs.
    auto on = [this](const char *AName, const char *AText, void (TTreeViewForm::*AHandler)()) {
        QAction *a = Action(QLatin1String(AName));
        a->setText(QString::fromUtf8(AText));
        connect(a, &QAction::triggered, this, AHandler);
    };
    on("ActionActStateExportChangesList", "Export &changes list",
       &TTreeViewForm::ActionActStateExportChangesListExecute);
    // Created only when the name is not registered yet, and before the call below that looks it
    // up.
    if (!Action(QStringLiteral("ActionActStateExportMostProbableSequenceCurrentNode"))) {
        auto *a = new QAction(this);
        a->setObjectName(QStringLiteral("ActionActStateExportMostProbableSequenceCurrentNode"));
        FActions.insert(a->objectName(), a);
    }
    on("ActionActStateExportMostProbableSequenceCurrentNode",
       "Export most probable sequence for currently selected node",
       &TTreeViewForm::ActionActStateExportMostProbableSequenceCurrentNodeExecute);
    // Offered wherever the sequences of all nodes are: it needs the same likelihood result.
    QAction *all = Action(QStringLiteral("ActionActStateExportMostProbableSequence"));
    QAction *one = Action(QStringLiteral("ActionActStateExportMostProbableSequenceCurrentNode"));
    // Copies visibility and enabled state each time the all-nodes action reports a change, so the
    // action rules need to set only that one. Passing the second action as context ends the
    // connection when it is deleted.
    connect(all, &QAction::changed, one, [all, one] {
        one->setVisible(all->isVisible());
        one->setEnabled(all->isEnabled());
    });
    on("ActionAncStateExportAllSites", "Export A&ll Site Ancestors",
       &TTreeViewForm::ActionAncStateExportAllSitesExecute);
    on("ActionAncStateExportPredictLivingSequence", "Predict Living Sequence",
       &TTreeViewForm::ActionAncStateExportPredictLivingSequenceExecute);
    on("ActionAncStateExportTextExport", "&Detailed text export",
       &TTreeViewForm::ActionAncStateExportTextExportExecute);
}

void TTreeViewForm::AddAncStateExportMenuItems(QMenu &AMenu)
{
    for (const char *n :
         {"ActionActStateExportChangesList", "ActionActStateExportMostProbableSequenceCurrentNode",
          "ActionAncStateExportAllSites", "ActionAncStateExportPredictLivingSequence",
          "ActionAncStateExportTextExport"})
        AMenu.addAction(Action(QLatin1String(n)));
}

// AFile goes in as the proposed name and comes back as the chosen one. Callers test only for
// EXNone, so both a cancelled dialog and a name of nothing but blanks are turned into that value.
int TTreeViewForm::AskAncStateOutput(QString &AFile, bool ARemoveXls, int ADefault)
{
    int kind = EXNoChoice;
    // An installed callback replaces the dialog completely. It is handed ARemoveXls and must leave
    // out the XLS kinds itself, and ADefault is not passed to it.
    if (AskOutputFormat) {
        kind = AskOutputFormat(AFile, ARemoveXls);
    } else {
        if (ARemoveXls)
            if (TWriteOutputDlg *dlg = InstalledWriteOutputDlg()) {
                // The formats have to go before the prompt below shows the dialog.
                dlg->RemoveExportFormat(EXXlsDisplay);
                dlg->RemoveExportFormat(EXXlsFile);
            }
        kind = PromptUserForOutputFormat(AFile, false, TExportType(ADefault));
    }
    return kind == EXNoChoice || AFile.trimmed().isEmpty() ? int(EXNone) : kind;
}

// Returns a reference into the model, so it must not be kept after the model is replaced. The
// procedure may be unset, which callers test before use.
const TTreeBox::TAncStateProc &TTreeViewForm::ShownAncStateProc() const
{
    return FAncStateMode == QLatin1String("most")          ? FModel->AncStateMostProbProc
           : FAncStateMode == QLatin1String("unambiguous") ? FModel->AncStateUnambiguousProc
                                                           : FModel->AncStateAllProc;
}

void TTreeViewForm::ActionActStateExportChangesListExecute()
{
    TTreeBox &T = FModel->OriTree();
    TMLTreeAnalyzer *ml = FModel->MLAnalyzer();
    const TTreeBox::TAncStateProc &proc = ShownAncStateProc();
    // Either source is enough: the analyzer is preferred, and the parsimony procedure matters only
    // without one.
    if (!T.Root || (!ml && !proc))
        return;
    // MaxSiteIndex counts from 0, so a highest index of 99 means 100 sites.
    const int sites = T.MaxSiteIndex() + 1;
    QString file = DataFileNameOnly() + QStringLiteral("-changes-list");
    // The size test on sites and nodes decides whether the XLS formats are withdrawn from the
    // choice.
    const int kind = AskAncStateOutput(
        file, MostProbableSeqsTooLargeForXls(sites, T.GetNoOfNodes()), EXXlsxDisplay);
    if (kind == EXNone)
        return;
    try {
        TPleaseWait wait(this);
        wait.SetAction(QStringLiteral("Creating changes list..."));
        wait.Show();
        TExcelWrite book(this, QStringLiteral("Changes List"));
        book.SetIsSpreadsheetOutput(true);
        auto progress = [&wait](int APercent) { wait.SetPercentDone(APercent); };
        const std::vector<TChangeBranch> branches = ChangeBranches(T);
        if (ml) {
            const TAncStateMode mode = ModeOf(FAncStateMode);
            // Two lookups are passed: the first follows the display mode in force, the second
            // gives the single most probable state whatever the mode.
            BuildChangesList(
                book, sites, branches,
                [&](int ANode, int ASite) { return MLAncStateInMode(*ml, ANode - 1, ASite, mode); },
                [&](int ANode, int ASite) {
                    // Only the first character of the state is kept, and a probability of 0 leaves
                    // the state empty.
                    const TAncStateAt a = MostProbableMLState(*ml, ANode - 1, ASite);
                    return a.Prob > 0.0 ? TAncStateAt{a.State.left(1), a.Prob}
                                        : TAncStateAt{QString(), a.Prob};
                },
                progress);
        } else {
            TParsimonySiteStates states(T, proc);
            // The lambda captures the reader by reference. Passing the reader itself could copy
            // it, and each copy would have its own site cache and would refill the tree when
            // destroyed. With one shared reader, both lookups at a site need a single fill.
            auto lookup = [&states](int ANode, int ASite) { return states(ANode, ASite); };
            BuildChangesList(book, sites, branches, lookup, lookup, progress);
        }
        wait.Hide();
        // Text output is derived from the finished workbook, so both forms hold the same content.
        if (IsTextKind(kind)) {
            const QStringList lines = ChangesListText(book);
            if (kind == EXTextDisplay)
                OpenLines(lines, QStringLiteral("Changes List"));
            else
                WriteExportLinesWhole(file, lines);
            return;
        }
        SaveExportWorkbook(book, file, kind);
    } catch (const EVexaError &e) {
        ShowError(ErrorPrefix + e.message());
    }
}

void TTreeViewForm::ActionActStateExportMostProbableSequenceCurrentNodeExecute()
{
    // Works on the shown tree rather than OriTree, because the focused node belongs to the tree
    // the user sees.
    TTreeBox *T = FModel->Tree();
    TMLTreeAnalyzer *ml = FModel->MLAnalyzer();
    if (!T || !T->Root || !ml)
        return;
    // The index is checked as well as the flag, since it goes on to the analyzer as m - 1 and 0
    // would become -1.
    if (!T->NodeFocused || T->FocusedIndex < 1 || T->FocusedIndex > T->GetNoOfNodes()) {
        MessageSink().ShowInformation(
            QStringLiteral("Information"),
            QStringLiteral("Select a node in the tree first, then export its sequence."));
        return;
    }
    const int m = T->FocusedIndex;
    const int sites = T->MaxSiteIndex() + 1;
    // For node 12 the proposed name ends in "-node(12)-Most-probable-seqs".
    QString file = DataFileNameOnly() + QStringLiteral("-node(") + QString::number(m) +
                   QStringLiteral(")-Most-probable-seqs");
    const int kind = AskAncStateOutput(file, false, EXXlsxDisplay);
    if (kind == EXNone)
        return;
    // The unsupported kinds are refused by throwing inside this block, so they reach the user
    // through the same message as a failed export.
    try {
        // A CSV or text file holds one sheet; writing only one of the two
        // would pass for the whole export.
        if (kind == EXCsvDisplay || kind == EXCsvFile)
            throw EVexaError(QStringLiteral(
                "not implemented. CSV export requires a separate file for each worksheet"));
        if (IsTextKind(kind))
            throw EVexaError(QStringLiteral(
                "not implemented. Text export requires a separate file for each worksheet"));
        TPleaseWait wait(this);
        wait.SetAction(QStringLiteral("Analyzing most probable Seqs..."));
        wait.Show();
        TExcelWrite book(this, QStringLiteral("Vertical"));
        book.SetIsSpreadsheetOutput(true);
        BuildNodeMostProbableSeq(
            book, m, sites,
            [&](int ASite) {
                std::vector<std::pair<QString, double>> states;
                ListAncStates(*ml, m - 1, ASite, states);
                return states;
            },
            [&wait](int APercent) { wait.SetPercentDone(APercent); });
        wait.Hide();
        SaveExportWorkbook(book, file, kind);
    } catch (const EVexaError &e) {
        ShowError(ErrorPrefix + e.message());
    }
}

void TTreeViewForm::ActionAncStateExportAllSitesExecute()
{
    TTreeBox &T = FModel->OriTree();
    TComputeParsimInfo *parsim = FModel->ParsimInfo();
    if (!T.Root || !parsim)
        return;
    QString file = DataFileNameOnly() + QStringLiteral("_ancestral_states");
    const int kind = AskAncStateOutput(file, false, EXXlsxDisplay);
    if (kind == EXNone)
        return;
    bool done = false;
    try {
        // The container is sized and flagged from the tree before GetTreeData fills it. The
        // parsimony record must receive this tree before the exporter is built on it.
        TTreeData tree(T.NoOfOTUs(), T.GetIsBranchLength(), T.GetIsSE(), T.GetIsStats());
        T.GetTreeData(tree);
        parsim->SetTreeData(tree);
        // The exporter gets only a raw pointer. Declared first, the header is destroyed after the
        // exporter.
        std::unique_ptr<TAncStatesExportHeader> header = T.CreateAncStatesExportHeader();
        TParsimonyAncestralStatesExporter exporter(parsim, header.get(), T.NoOfOTUs(),
                                                   T.GetNoOfNodes());
        exporter.DataFileName = ExportDataFileName();
        exporter.OpenStringsInTextEditor =
            [this](const QStringList &ALines, const QString &ATitle) { OpenLines(ALines, ATitle); };
        exporter.OpenDocument = [](const QString &AFileName) { OpenDocumentFile(AFileName); };
        done = exporter.Export(TExportType(kind), file);
    } catch (const EVexaError &e) {
        ShowError(ErrorPrefix + e.message());
        // Leaves here so that an exception does not also bring up the general message below.
        return;
    }
    if (!done)
        ShowError(
            QStringLiteral("Oh no! The ancestral states export may not have completed correctly"));
}

void TTreeViewForm::ActionAncStateExportPredictLivingSequenceExecute()
{
    TTreeBox &T = FModel->OriTree();
    TMLTreeAnalyzer *ml = FModel->MLAnalyzer();
    const TTreeBox::TAncStateProc &proc = ShownAncStateProc();
    if (!T.Root || (!ml && !proc))
        return;
    const TTreeBox *shown = FModel->Tree();
    // A focused taxon is used, while an interior node or no focus falls back to taxon 1. With 10
    // taxa, focus on node 7 predicts taxon 7 and focus on node 12 predicts taxon 1. The number is
    // then applied to OriTree, so taxa must be numbered alike in both trees.
    const int taxon = shown && shown->NodeFocused && shown->FocusedIndex >= 1 &&
                              shown->FocusedIndex <= T.NoOfOTUs()
                          ? shown->FocusedIndex
                          : 1;
    const int sites = T.MaxSiteIndex() + 1;
    QString file = DataFileNameOnly() + QStringLiteral("-living-seqs");
    const int kind = AskAncStateOutput(file, false, EXXlsxDisplay);
    if (kind == EXNone)
        return;
    if (IsTextKind(kind)) {
        ShowError(QStringLiteral("Text format not supported, try Excel or CSV"));
        return;
    }
    try {
        TPleaseWait wait(this);
        wait.SetAction((ml ? QStringLiteral("Formating state likelihoods for each site ")
                           : QStringLiteral("Formating states at each site ")) +
                       QString::number(T.SiteIndex() + 1));
        wait.Show();
        TExcelWrite book(this, QStringLiteral("Tab1"));
        book.SetIsSpreadsheetOutput(true);
        if (ml) {
            // Likelihood supplies labels and a list of probabilities per site. The parsimony call
            // below leaves both empty and passes a lookup of one state instead.
            BuildLivingSequence(book, T.GetOTUName(taxon), sites, SortedStateLabels(*ml),
                                [&](int ASite) {
                                    std::vector<TAncStateRec> states;
                                    // The values come from the predicted-state call but stand
                                    // under labels taken from the ancestral-state call, so both
                                    // must use the same state order.
                                    ml->GetSortedPredictedStateProbs(states, taxon - 1, ASite);
                                    return ProbsOf(states);
                                },
                                {});
        } else {
            TParsimonySiteStates states(T, proc);
            BuildLivingSequence(book, T.GetOTUName(taxon), sites, {}, {},
                                [&](int ASite) { return states(taxon, ASite).State; });
        }
        wait.Hide();
        SaveExportWorkbook(book, file, kind);
    } catch (const EVexaError &e) {
        ShowError(ErrorPrefix + e.message());
    }
}

void TTreeViewForm::ActionAncStateExportTextExportExecute()
{
    TTreeBox &T = FModel->OriTree();
    TMLTreeAnalyzer *ml = FModel->MLAnalyzer();
    if (!T.Root || !ml)
        return;
    // Declared outside the block because the lines are built before a file is asked for. The
    // please-wait window is gone by the time the save dialog opens.
    QStringList lines;
    try {
        TPleaseWait wait(this);
        wait.SetAction(QStringLiteral("Formatting state likelihoods"));
        wait.Show();
        lines = DetailedAncStateText(
            T.NoOfOTUs(), T.MaxSiteIndex() + 1, SortedStateLabels(*ml),
            [&](int ANode, int ASite) {
                std::vector<TAncStateRec> states;
                ml->GetSortedAncStateProbs(ANode - 1, ASite, states);
                return ProbsOf(states);
            },
            [&wait](int APercent) { wait.SetPercentDone(APercent); });
    } catch (const EVexaError &e) {
        ShowError(ErrorPrefix + e.message());
        return;
    }
    const QString proposed = QStringLiteral("Ancestral-states.txt");
    TSaveFileRequest request{QString(), proposed,
                             QStringLiteral("Text files (*.txt);;All files (*)")};
    request.Extensions = SaveFormatExtensions(TSaveFormat::Text);
    // The member AskSaveFileName hides the free function of the same name, hence the leading
    // colons. A name from the callback still passes through SettleSaveFileName with the same
    // request.
    const QString file = AskSaveFileName ? SettleSaveFileName(request, AskSaveFileName(proposed))
                                         : ::AskSaveFileName(this, request);
    // Cancelling the save does not discard the computed text; it is handed to OpenLines instead.
    if (file.isEmpty()) {
        OpenLines(lines, QStringLiteral("Most Probable Sequences"));
        return;
    }
    try {
        WriteExportLinesWhole(file, lines);
    } catch (const EVexaError &e) {
        ShowError(ErrorPrefix + e.message());
    }
}
