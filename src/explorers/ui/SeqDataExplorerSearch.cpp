// The sequence data explorer's search bar and its name, group and motif searches.
#include "explorers/ui/SeqDataExplorer.h"

#include "datamodel/InputSeqData.h"
#include "datamodel/LongintList.h"
#include "explorers/SeqExplorerSearch.h"
#include "explorers/SeqGridModel.h"
#include "explorers/SiteHighlight.h"
#include "explorers/ui/SeqGridView.h"
#include "foundation/ErrorMessages.h"
#include "foundation/FileKinds.h"
#include "foundation/PleaseWait.h"
#include "foundation/RuntimeProgress.h"
#include "foundation/TextFileIO.h"
#include "foundation/UserQuestions.h"
#include "foundation/VexaWindowInfo.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace {

// These values are the positions of the entries that CreateSearchPanel adds to the type box, so
// both must change together.
constexpr int SearchByName = 0;
constexpr int SearchByGroup = 1;
constexpr int SearchByMotif = 2;

// The single-key commands that the search box would otherwise lose its letters to.
const std::pair<const char *, const char *> SingleKeyActions[] = {
    {"ActionTranslate", "T"},
    {"ActionHighlightConserved", "C"},
    {"ActionHighlightVariableSites", "V"},
    {"ActionHighlightParsimInfoSites", "P"},
    {"ActionHighlightSingletonSites", "S"},
    {"ActionHighlight0FoldDegenSites", "0"},
    {"ActionHighlight2FoldDegenSites", "2"},
    {"ActionHighlight4FoldDegenSites", "4"},
};

} // namespace

// Builds the search bar hidden and in its first-search state, with Search showing instead of the
// two Find buttons. The Find buttons only trigger the actions that ConnectSearchActions wires up,
// so buttons, menu commands and the Enter key run the same code.
void TV_SeqDataExplorer::CreateSearchPanel()
{
    FSearchPanel = new QWidget(this);
    FSearchPanel->setObjectName(QStringLiteral("MainSearchPanel"));
    auto *row = new QHBoxLayout(FSearchPanel);
    row->setContentsMargins(4, 2, 4, 2);
    FSearchType = new QComboBox(FSearchPanel);
    FSearchType->setObjectName(QStringLiteral("searchTypeCbx"));
    FSearchType->addItems(
        {QStringLiteral("Name"), QStringLiteral("Group"), QStringLiteral("Motif")});
    FSearchType->setToolTip(QStringLiteral("Select the type of search to perform"));
    FSearchBox = new QComboBox(FSearchPanel);
    FSearchBox->setObjectName(QStringLiteral("SearchBox"));
    FSearchBox->setEditable(true);
    // Enter must not add whatever was typed to the list; StartMotifSearch adds a motif itself once
    // it has been found.
    FSearchBox->setInsertPolicy(QComboBox::NoInsert);
    FSearchBox->setMinimumWidth(180);
    FSearchBtn = new QPushButton(QStringLiteral("Search"), FSearchPanel);
    FSearchBtn->setObjectName(QStringLiteral("SearchBtn"));
    FFindPrevBtn = new QPushButton(QStringLiteral("Find &Previous"), FSearchPanel);
    FFindPrevBtn->setObjectName(QStringLiteral("FindPrevBtn"));
    FFindNextBtn = new QPushButton(QStringLiteral("Find &Next"), FSearchPanel);
    FFindNextBtn->setObjectName(QStringLiteral("FindNextBtn"));
    auto *close = new QToolButton(FSearchPanel);
    close->setObjectName(QStringLiteral("CloseSearchPanel"));
    close->setText(QStringLiteral("\u2715"));
    close->setAutoRaise(true);
    for (QWidget *w : std::initializer_list<QWidget *>{FSearchType, FSearchBox, FSearchBtn,
                                                       FFindPrevBtn, FFindNextBtn})
        row->addWidget(w);
    row->addStretch(1);
    row->addWidget(close);
    FSearchPanel->hide();
    ResetSearchButtons(false);

    connect(FSearchBtn, &QPushButton::clicked, this, [this] { SearchBtnClick(); });
    connect(FFindNextBtn, &QPushButton::clicked, this,
            [this] { Action(QStringLiteral("ActionFindNext"))->trigger(); });
    connect(FFindPrevBtn, &QPushButton::clicked, this,
            [this] { Action(QStringLiteral("ActionFindPrevious"))->trigger(); });
    connect(close, &QToolButton::clicked, this, [this] { ActionHideFind(); });
    // An edited text is a new query, so Find Next and Find Previous give way to Search until it
    // has been run.
    connect(FSearchBox, &QComboBox::editTextChanged, this, [this] { ResetSearchButtons(false); });
    connect(FSearchBox->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        // Enter does what the visible button would do: the first search for a new text, the next
        // hit after a successful one.
        if (FSearchBtn->isVisible())
            SearchBtnClick();
        else
            Action(QStringLiteral("ActionFindNext"))->trigger();
    });
    // The user's own choice of type forgets the queries of the other types.
    connect(FSearchType, &QComboBox::activated, this, [this](int AIndex) {
        // The activated signal comes only from the user's choice and not from setCurrentIndex, so
        // a type change made by SetSearchType leaves the stored queries alone.
        ResetSearchButtons(false);
        // Only the query of the chosen type survives. Choosing Group, for example, clears the name
        // and motif texts and keeps the group text.
        if (AIndex != SearchByName)
            FState.TaxonSearchText.clear();
        if (AIndex != SearchByGroup)
            FState.GroupSearchText.clear();
        // Whatever the new type, one of the two name queries is dropped and the found row with it.
        FModel->FoundTaxonName.clear();
        FModel->SelFirst = FModel->SelLast = -1;
        if (AIndex != SearchByMotif)
            FState.MotifSearchText.clear();
        RedrawGrid();
    });
}

// Ties the find commands to their searches. The general Find Next and Find Previous follow the
// type box at the moment they are triggered, while the sequence and motif commands each have a
// fixed type.
void TV_SeqDataExplorer::ConnectSearchActions()
{
    const auto on = [this](const char *AName, std::function<void()> AHandler) {
        // Qt does not support exceptions that leave a slot, so each handler's EVexaError is caught
        // here and shown as a message.
        connect(Action(QLatin1String(AName)), &QAction::triggered, this, [this, AHandler] {
            try {
                AHandler();
            } catch (const EVexaError &E) {
                ShowExceptionMessage(E);
            }
        });
    };
    on("ActionShowFind", [this] { ActionShowFind(true); });
    on("ActionFindSeqName", [this] {
        ActionShowFind(false);
        SetSearchType(SearchByName);
    });
    on("ActionFindMotif", [this] {
        ActionShowFind(false);
        SetSearchType(SearchByMotif);
    });
    on("ActionFindNextSeq", [this] { FindNameOrGroup(false, 1); });
    on("ActionFindPrevSeq", [this] { FindNameOrGroup(false, -1); });
    on("ActionFindNextMotif", [this] {
        // The search starts one site after the cursor, as the cursor stands on the last hit and
        // would otherwise find it again.
        SearchNextSingleMotif(FState.MotifSearchText, CurrentDisplayRow(), CurrentSite() + 1);
    });
    on("ActionFindPrevMotif", [this] { SearchPrevSingleMotif(FState.MotifSearchText); });
    on("ActionHideMotifSearchResults", [this] { RedrawGrid(); });
    on("ActionFindNext", [this] {
        // The index is -1 when no type is chosen, and then nothing is searched.
        const int type = FSearchType->currentIndex();
        if (type == SearchByMotif)
            SearchNextSingleMotif(FState.MotifSearchText, CurrentDisplayRow(), CurrentSite() + 1);
        else if (type >= 0)
            FindNameOrGroup(type == SearchByGroup, 1);
    });
    on("ActionFindPrevious", [this] {
        const int type = FSearchType->currentIndex();
        if (type == SearchByMotif)
            SearchPrevSingleMotif(FState.MotifSearchText);
        else if (type >= 0)
            FindNameOrGroup(type == SearchByGroup, -1);
    });
}

// Switches between the two states of the bar: Search alone before a hit, the two Find buttons
// after one.
void TV_SeqDataExplorer::ResetSearchButtons(bool AFound)
{
    FSearchBtn->setVisible(!AFound);
    FFindPrevBtn->setVisible(AFound);
    FFindNextBtn->setVisible(AFound);
}

// When the type is already right the buttons stay as they are, so a search that has found
// something can still be continued. A real change needs the reset here because setCurrentIndex
// does not raise the activated signal.
void TV_SeqDataExplorer::SetSearchType(int AIndex)
{
    if (FSearchType->currentIndex() == AIndex)
        return;
    FSearchType->setCurrentIndex(AIndex);
    ResetSearchButtons(false);
}

void TV_SeqDataExplorer::ActionShowFind(bool ACtrlF)
{
    // Going through Name first makes the second call a real change of type. If Motif was already
    // chosen, a single call would return early and leave the Find buttons from the last search
    // showing.
    if (ACtrlF) {
        SetSearchType(SearchByName);
        SetSearchType(SearchByMotif);
    }
    FSearchPanel->show();
    // Motif marks belong to the open search bar: they are switched on here and off again in
    // ActionHideFind.
    FModel->MotifMarksShown = true;
    for (const auto &[name, key] : SingleKeyActions)
        if (QAction *a = Action(QLatin1String(name)))
            a->setShortcut(QKeySequence());
    FSearchBox->setFocus();
}

// Undoes ActionShowFind: it hides the bar and the motif marks and gives the single-key commands
// their keys back from the same table.
void TV_SeqDataExplorer::ActionHideFind()
{
    FSearchPanel->hide();
    FModel->MotifMarksShown = false;
    RedrawGrid();
    for (const auto &[name, key] : SingleKeyActions)
        if (QAction *a = Action(QLatin1String(name)))
            a->setShortcut(QKeySequence(QLatin1String(key)));
    // A found name means that the selected row came from a name or group search, so it is cleared
    // with the bar. Without one the selection is left alone.
    if (!FModel->FoundTaxonName.isEmpty()) {
        FModel->FoundTaxonName.clear();
        FModel->SelFirst = FModel->SelLast = -1;
        RedrawGrid();
    }
    FGrid->setFocus();
}

// Stores the text under its own type before searching. The later Find commands read these stored
// queries and not the box.
void TV_SeqDataExplorer::SearchBtnClick()
{
    const QString text = FSearchBox->currentText();
    switch (FSearchType->currentIndex()) {
    case SearchByName:
        FState.TaxonSearchText = text;
        FindNameOrGroup(false, 0);
        break;
    case SearchByGroup:
        FState.GroupSearchText = text;
        FindNameOrGroup(true, 0);
        break;
    case SearchByMotif:
        FState.MotifSearchText = text;
        StartMotifSearch();
        break;
    default:
        break;
    }
}

// Turns the grid's current row into a display row counted from 0. Grid row 5 gives 4, and the
// header or no current row gives 0.
int TV_SeqDataExplorer::CurrentDisplayRow() const
{
    return std::max(FGrid->CurrentRow(), 1) - 1;
}

// Site counted from 0, without the name columns. With 3 name columns, grid column 10 is site 7,
// and a cursor in a name column counts as site 0.
int TV_SeqDataExplorer::CurrentSite() const
{
    return std::max(FGrid->CurrentCol() - FModel->VisibleNameColumns(), 0);
}

// Searches the names or the groups for the stored query. An ADirection of 0 is a first search, 1
// looks for the next hit and -1 for the previous one. Rows are grid rows counted from 1, and a
// negative result means not found.
void TV_SeqDataExplorer::FindNameOrGroup(bool AGroup, int ADirection)
{
    const QString query = AGroup ? FState.GroupSearchText : FState.TaxonSearchText;
    const auto find = [&](int ARow) {
        if (ADirection < 0)
            return AGroup ? FData.FindGroupBackward(query, ARow, nullptr)
                          : FData.FindTaxonBackward(query, ARow, nullptr);
        return AGroup ? FData.FindGroupForward(query, ARow, nullptr)
                      : FData.FindTaxonForward(query, ARow, nullptr);
    };
    const int current = std::max(FGrid->CurrentRow(), 1);
    // A first search may run through a large data set: it shows that it runs.
    std::unique_ptr<TRuntimeProgress> progress;
    if (ADirection == 0) {
        progress = std::make_unique<TRuntimeProgress>(this);
        progress->AddRunStatusInfo(QStringLiteral("Status"),
                                   QStringLiteral("Searching for sequence"));
        progress->Show();
    }
    // A first search includes the current row, while the others must step off it or they would
    // find the same row again. From row 5 the search starts at row 5, 6 or 4 for the directions 0,
    // 1 and -1.
    int row = find(ADirection == 0 ? current : current + ADirection);
    // The question is asked only if the first search began below the first taxon, since otherwise
    // the rows from the top on have already been searched.
    if (ADirection == 0 && row < 0 && current != 1) {
        progress->Hide();
        if (UserQuestions().AskYesNo(QStringLiteral(
                "Query name not found. Do you want to go to the top and search again?")) ==
            TQuestionAnswer::Yes) {
            progress->Show();
            row = find(1);
        }
    }
    // The progress window is closed before any message is shown. For the other directions it was
    // never made and this does nothing.
    progress.reset();
    if (row < 0) {
        ShowMessage(ADirection == 0 ? QStringLiteral("Query name not found.")
                    : AGroup ? QStringLiteral("No more instances of the group name were found.")
                             : QStringLiteral("No more instances of the query name were found."));
        return;
    }
    // Only the row moves; the column stays where it was, or becomes 0 if there was none.
    FGrid->SetCurrentCell(std::max(FGrid->CurrentCol(), 0), row);
    FModel->SelFirst = FModel->SelLast = row;
    // Besides naming the hit, this tells ActionHideFind that the selection comes from a search.
    FModel->FoundTaxonName = FData.GetDispTaxaName(row - 1);
    RedrawGrid();
    if (ADirection == 0)
        ResetSearchButtons(true);
}

// Checks the motif, goes to its first hit and puts it at the top of the box's list. Unlike Find
// Next it starts at the first site of the first row, wherever the cursor is.
void TV_SeqDataExplorer::StartMotifSearch()
{
    const QString motif = FState.MotifSearchText.trimmed();
    if (motif.isEmpty()) {
        ShowMessage(QStringLiteral("Please specify a motif to search for."));
        return;
    }
    // The motif is checked as nucleotides only while nucleotides are shown; a translated view
    // takes amino acid motifs.
    const QString invalid =
        SeqExplorerSearch::InvalidMotifMessage(motif, FData.IsNuc && !FData.IsTranslatedView());
    if (!invalid.isEmpty()) {
        ShowMessage(invalid);
        return;
    }
    // SearchNextSingleMotif has already told the user about a failure, and a motif without a hit
    // does not enter the list.
    if (!SearchNextSingleMotif(motif, 0, 0))
        return;
    ResetSearchButtons(true);
    const int at = FSearchBox->findText(motif, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    // The list keeps the latest motif first and each only once. At 0 it is already in place, above
    // 0 it is taken out and put back at the top, and at -1 it is new.
    if (at != 0) {
        // Changing the list also changes the edit text, and that signal would bring back the
        // Search button just replaced.
        const QSignalBlocker blocker(FSearchBox);
        if (at > 0)
            FSearchBox->removeItem(at);
        FSearchBox->insertItem(0, motif);
        FSearchBox->setCurrentIndex(0);
    }
    RedrawGrid();
}

// The motif hits the data set keeps, as a text table.
void TV_SeqDataExplorer::ActionExportSearchResultsExecute()
{
    // Only the last suffix is dropped for the suggested name: genes.v2.fas becomes
    // genes.v2-Search-Results.txt.
    QString fileName = QFileInfo(GetActiveDataFileName()).completeBaseName() +
                       QStringLiteral("-Search-Results.txt");
    try {
        if (!AskExportFileName(9, fileName))
            return;
        TPleaseWait wait(this);
        wait.SetAction(QStringLiteral("Exporting Search Results..."));
        wait.SetPercentDone(0);
        wait.Show();
        QStringList lines;
        // The table is first built in memory and then written in one go. An EVexaError from either
        // step ends in the message below.
        FData.WriteSearchResults(lines, fileName, EXTextDisplay);
        wait.SetPercentDone(100);
        WriteTextFileLines(fileName, lines);
    } catch (const EVexaError &E) {
        ShowMessage(QStringLiteral("Oh no! An error has occurred: ") + E.message());
    }
}

// Motifs of nucleotides and of amino acids are kept apart: the box offers
// those of the residues now shown.
void TV_SeqDataExplorer::SwapMotifHistory()
{
    // The entries are copied out before the box is cleared, then kept as the other list. Two calls
    // in a row therefore bring the first list back.
    QStringList shown;
    for (int i = 0; i < FSearchBox->count(); ++i)
        shown << FSearchBox->itemText(i);
    {
        const QSignalBlocker blocker(FSearchBox);
        FSearchBox->clear();
        FSearchBox->addItems(FOtherMotifHistory);
    }
    FOtherMotifHistory = shown;
    FSearchBox->setEditText(FSearchBox->count() > 0 ? FSearchBox->itemText(0)
                                                    : QStringLiteral("Search for a Motif"));
    ResetSearchButtons(false);
}

// Moves the cursor to a hit given by display row and site, both counted from 0. The grid adds one
// header row and the name columns to them.
void TV_SeqDataExplorer::ShowMotifHit(int ARow, int ASite, int AMotifLength)
{
    const int names = FModel->VisibleNameColumns();
    FGrid->SetCurrentCell(ASite + names, ARow + 1);
    // Scroll so that the whole match shows, ending at the right edge.
    if (ASite + names + AMotifLength > FGrid->LeftCol() + FGrid->VisibleColCount())
        FGrid->SetLeftCol(std::max(names, ASite + names - FGrid->VisibleColCount() + AMotifLength));
    RedrawGrid();
}

// Goes to the next hit from the given display row and site on, and returns false after a message
// if the motif is empty or not found. The start position belongs to the search and may itself be a
// hit.
bool TV_SeqDataExplorer::SearchNextSingleMotif(const QString &AMotif, int AFromRow, int AFromSite)
{
    if (AMotif.isEmpty()) {
        ShowMessage(QStringLiteral("Please specify a motif to search for."));
        return false;
    }
    TPleaseWait wait(this);
    wait.SetAction(QStringLiteral("Searching for next motif"));
    wait.Show();
    QAction *next = Action(QStringLiteral("ActionFindNextMotif"));
    // The command and the Search button are off while the search runs, so neither can start a
    // second one.
    next->setEnabled(false);
    FSearchBtn->setEnabled(false);
    SeqExplorerSearch::TMotifPosition hit;
    const bool found = SeqExplorerSearch::FindNextMotif(FData, AMotif, AFromRow, AFromSite, hit);
    next->setEnabled(true);
    FSearchBtn->setEnabled(true);
    // The wait window goes before the warning, so that it does not stay up while the user reads
    // it.
    wait.Hide();
    if (!found) {
        ShowWarningMessage(QStringLiteral("There are no more matches to the motif."));
        return false;
    }
    ShowMotifHit(hit.Row, hit.Site, int(AMotif.size()));
    return true;
}

// The counterpart of SearchNextSingleMotif. It takes its start from the cursor instead of from the
// caller.
bool TV_SeqDataExplorer::SearchPrevSingleMotif(const QString &AMotif)
{
    if (AMotif.isEmpty()) {
        ShowMessage(QStringLiteral("Please specify a motif to search for."));
        return false;
    }
    TPleaseWait wait(this);
    wait.SetAction(QStringLiteral("Searching for previous motif"));
    wait.Show();
    FSearchBtn->setEnabled(false);
    SeqExplorerSearch::TMotifPosition hit;
    // The search starts one site before the cursor so that the current hit is not found again. At
    // site 0 this passes -1.
    const bool found = SeqExplorerSearch::FindPrevMotif(FData, AMotif, CurrentDisplayRow(),
                                                        CurrentSite() - 1, hit);
    FSearchBtn->setEnabled(true);
    wait.Hide();
    if (!found) {
        ShowWarningMessage(
            QStringLiteral("There are no more matches to the motif before this location."));
        return false;
    }
    ShowMotifHit(hit.Row, hit.Site, int(AMotif.size()));
    return true;
}
