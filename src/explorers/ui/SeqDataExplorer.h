#pragma once

#include "foundation/ExcelWrite.h"

#include "datamodel/SeqDataExplorerState.h"
#include "explorers/SeqExplorerFiles.h"
#include "foundation/ui/SaveFileDialog.h"

#include <QHash>
#include <QMainWindow>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QPushButton;
class QMenu;
class QToolBar;
class QToolButton;
class TBirdsEyeStrip;
class TColList;
class TD_InputSeqData;
class TExportSeqDataThread;
class TGeneDomainDlg;
class TGenesDomainsPropertiesEditor;
class TRuntimeProgress;
class TSeqGridModel;
class TSeqGridView;
struct THighlightKind;

// The sequence data explorer: the open sequence data set as a grid of taxa by
// sites with name columns, the overview strip, site highlighting and the
// display switches. The display state lives in the view state, which outlives
// the window; closing only hides the window.
class TV_SeqDataExplorer : public QMainWindow, public ISeqDataExplorer
{
    Q_OBJECT
public:
    TV_SeqDataExplorer(TD_InputSeqData &AData, TVS_SeqDataExplorer &AState, const QString &ACaption,
                       QWidget *AParent = nullptr);
    ~TV_SeqDataExplorer() override;

    // Sets the window up for the freshly built data set.
    // AFromSession: the view state holds saved switches, applied afterwards.
    void Initialize(bool AFromSession = false);
    // After the taxa or the genes and domains were edited.
    void ApplyDataInfoChanges();
    // Applies a highlight command; nullptr shows no highlight.
    void HighlightSitesClick(QAction *ASender);
    void SetHelpContexts();
    // The help topic of a help context: the window's own number opens its keyword.
    static QString HelpTopic(int AHelpContext);

    // The save-session command.
    // True once the session file is written.
    bool ActionSaveSessionExecute();
    // The export command: the export options first (APresetFormat: the
    // format a toolbar button presets, by the page's name; empty for none).
    void ActionExportDataExecute(const QString &APresetFormat = QString());
    // The options' answer: asks for the file and starts the export thread.
    void ProcessExportOptions(const QStringList &AReply);
    bool ExportRunning() const { return FExportThread != nullptr; }

    // Statistics: the export type code of the chosen output form (5 XLS,
    // 6 XLSX, 7 ODS, 8 CSV, 9 text); raises "Invalid export type" without one.
    int GetStatsOutputFormat() const;
    // The save dialog for a result of AExportType; AFileName comes back with
    // that type's extension. False, AFileName unchanged, when cancelled.
    bool AskExportFileName(int AExportType, QString &AFileName);
    // One of the statistics commands, by action name ("ActionCodonUsage", ...).
    void RunStatisticsAction(const QString &AActionName);

    // Search: the bar (ACtrlF: opened by its shortcut, in motif mode), the
    // bar's Search button, and the name, group and motif searches. ADirection
    // 0 searches from the current row (asking to go to the top), 1 from the
    // row after it, -1 from the row before it.
    void ActionShowFind(bool ACtrlF);
    void ActionHideFind();
    void SearchBtnClick();
    void FindNameOrGroup(bool AGroup, int ADirection);
    void StartMotifSearch();
    void ActionExportSearchResultsExecute();
    // Forward from display row AFromRow at site AFromSite; moves the current cell.
    bool SearchNextSingleMotif(const QString &AMotif, int AFromRow, int AFromSite);
    bool SearchPrevSingleMotif(const QString &AMotif);
    QWidget *SearchPanel() const { return FSearchPanel; }

    // Groups, species and populations. The popup of name column ACol for grid
    // row ARow (none for the name column itself); choosing an item names the
    // selected rows' taxa (species and population: the clicked row's taxon).
    QMenu *NamePopup(int ACol, int ARow);
    void ActionAddGroupExecute();
    // AField: 1 species, 2 population.
    void ActionAddSpeciesOrPopulation(int AField);
    // The session file's name, AOffered (empty: none) offered; empty when cancelled.
    std::function<QString(const QString &AOffered)> AskSessionFileName;
    // Asks for a text; false when cancelled.
    std::function<bool(const QString &ATitle, const QString &APrompt, QString &AText)> AskText;
    QComboBox *SearchTypeBox() const { return FSearchType; }
    QComboBox *SearchBox() const { return FSearchBox; }
    QPushButton *SearchButton() const { return FSearchBtn; }

    // Genes and domains. The organizer dialog of the data set and the
    // properties editor live with the explorer.
    TGeneDomainDlg &GeneDomainDlg() const { return *FGeneDomainDlg; }
    TGenesDomainsPropertiesEditor &PropertiesEditor() const { return *FPropertiesEditor; }
    // The site (from 0) the site popup acts on.
    int GeneDomainPopupSite = -1;
    QMenu *SitePopup() const { return FSitePopup; }
    // Remembers ASite and enables the popup's commands for the record there.
    void AddEditGeneDomainsPopup(int ASite);
    void ActionAddGeneExecute();
    void ActionAddDomainExecute();
    void ActionEditDomainExecute();
    void ActionDeleteDomainExecute();
    void ActionDeleteGeneExecute();
    void ActionEditGenesDomainsExecute();
    void ActionSelectCodeTableExecute();
    // Modal windows; tests replace them. True on OK.
    std::function<bool(TGenesDomainsPropertiesEditor &)> ExecPropertiesEditor;
    std::function<bool(TGeneDomainDlg &)> ExecGeneDomainDlg;

    // Mutation diagnosis, for a species alignment the database client opened
    // here: non-empty ids show the Diagnose button.
    void SetDiagnosisIds(const QString &AAlignmentId, const QString &AGeneId);
    QString DiagnosisAlignmentId() const { return FDiagnosisAlignmentId; }
    QString DiagnosisGeneId() const { return FDiagnosisGeneId; }
    QMenu *DiagnoseMenu() const { return FDiagnoseMenu; }
    // A DiagnoseMenu item's click: writes the query file and hands it on.
    void DiagnoseButtonClick(QAction *ASender);
    void UpdateDiagnoseButtonCaption();
    // Where the query file goes: the mutation explorer, when the program has one.
    std::function<void(const QString &AFileName)> ProcessMutationDataFile;
    // ASite from 1: the grid's current column.
    void GoToSite(int ASite);

    // ISeqDataExplorer
    bool IsActionChecked(TSeqExplorerAction AAction) const override;
    void ExecuteAction(TSeqExplorerAction AAction) override;
    void UpdateCodingDataActions() override;
    void RefreshStatusBar() override;
    void RecomputeHighlight() override;
    void RedrawGrid() override;
    void ApplyGridFont(const QString &AFontDescription) override;
    void RestoreSelectedCell(int ARow, int ACol) override;

    QAction *Action(const QString &AName) const { return FActions.value(AName); }
    QMenu *Menu(const QString &AName) const { return FMenus.value(AName); }
    TSeqGridView *Grid() const { return FGrid; }
    TSeqGridModel &Model() const { return *FModel; }
    TColList &ColList() const { return *FColList; }
    TBirdsEyeStrip *Strip() const { return FStrip; }
    QToolBar *MainToolbar() const { return FToolbar; }
    QToolButton *ToolButton(const QString &AName) const;
    QString StatusPanelText(int AIndex) const;

    bool DataChanged = false;
    bool LayoutChanged = false;
    // Asks for the coverage or conservation percentage; false when cancelled.
    std::function<bool(int &APercent)> AskPercent;
    // The export options, opened with the presets; false when cancelled.
    std::function<bool(const SeqExplorerFiles::TSeqExportPagePresets &APresets,
                       QStringList &AReply)>
        AskExportOptions;
    // "Do you want to view the result?" after an export.
    std::function<bool()> AskViewExportResult;
    std::function<void(const QString &AFileName)> OpenFileInTextEditor;
    // Opens a help topic; the help window by default.
    std::function<void(const QString &ATopic)> OpenHelpTopic;
    // The save dialog of AskExportFileName: initial name and filter in, the
    // chosen path out; false when cancelled.
    // The answer may be the name as typed: the request's rule settles it.
    std::function<bool(QString &AFileName, const TSaveFileRequest &ARequest)> AskSaveFileName;
    // Where results go: a text editor page, a file opened in its program.
    std::function<void(const QStringList &ALines, const QString &ATitle)> OpenStringsInTextEditor;
    // The taxa/groups editor, when one is part of the program; true when it ran.
    std::function<bool()> EditTaxaGroups;
    std::function<void(const QString &AFileName)> OpenDocument;
    // Whether the system has a program for files of an extension.
    std::function<bool(const QString &AExtension)> HasProgramFor = HasAssociatedProgram;

protected:
    void showEvent(QShowEvent *AEvent) override;
    void resizeEvent(QResizeEvent *AEvent) override;
    void keyPressEvent(QKeyEvent *AEvent) override;
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    QAction *AddAction(const char *AName, const char *ACaption, const char *AShortcut = "",
                       bool ACheckable = false, const char *AHint = "");
    void CreateActions();
    void CreateMenus();
    void CreateToolbar();
    void CreateStatusBar();
    void ConnectGrid();
    void UpdateGridMetrics();
    void LayoutNameColumns();
    void SyncColumns();
    void ToggleNameColumn(const char *AAction, bool TVS_SeqDataExplorer::*AField);
    void ActionTranslateExecute();
    void StartSeqDataExport(std::unique_ptr<TSeqExportOptions> AOptions, const QString &AFileName);
    void OnSeqDataExportDone();
    void ActionShowOnlySelectedExecute();
    void ActionSortSequencesExecute(QAction *AItem);
    void ActionSelectHighlightColorExecute();
    void ActionChangeFontExecute();
    void ActionDispBirdsEyeViewExecute();
    void RunHighlightAction(const THighlightKind &AKind);
    void UpdateHighlightButtons();
    void ReorderRows();
    void NotBuiltYet(const QString &ACaption);
    void SetStatsOutputForm(const QString &AActionName);
    void CreateSearchPanel();
    void NameChanged(bool ALayout);
    void ConnectSearchActions();
    void ResetSearchButtons(bool AFound);
    void SwapMotifHistory();
    void SetSearchType(int AIndex);
    void ShowMotifHit(int ARow, int ASite, int AMotifLength);
    // The current cell as a display row and a site (both from 0).
    int CurrentDisplayRow() const;
    int CurrentSite() const;
    void CreateGeneDomainCommands();
    // After the site popup's commands: the explorer follows the changed genes and domains.
    void ApplyGeneDomainChanges();
    // The nucleotide site of a grid site (a codon's first position when translated).
    int NucSiteOf(int ASite) const;
    void FormHelp(int AHelpContext);
    void ShowHelpFor(QWidget *AWidget);
    void ShowMessage(const QString &AText);

    TD_InputSeqData &FData;
    TVS_SeqDataExplorer &FState;
    std::unique_ptr<TColList> FColList;
    std::unique_ptr<TSeqGridModel> FModel;
    TSeqGridView *FGrid = nullptr;
    TBirdsEyeStrip *FStrip = nullptr;
    QToolBar *FToolbar = nullptr;
    QToolButton *FSpecialButton = nullptr;
    QMenu *FSpecialMenu = nullptr;
    QLabel *FStatusPanels[3] = {};
    std::unique_ptr<QMenu> FNamePopup;
    QString FSessionFolder;
    QWidget *FSearchPanel = nullptr;
    QComboBox *FSearchType = nullptr;
    QComboBox *FSearchBox = nullptr;
    QPushButton *FSearchBtn = nullptr;
    QPushButton *FFindPrevBtn = nullptr;
    QPushButton *FFindNextBtn = nullptr;
    // The motifs searched for in the other residues (amino acids while
    // nucleotides are shown, and back).
    QStringList FOtherMotifHistory;
    QHash<QString, QAction *> FActions;
    QHash<QString, QMenu *> FMenus;
    // The last highlight command, applied again after the taxa change.
    QAction *FHighlightSender = nullptr;
    bool FIsDestroying = false;
    TExportSeqDataThread *FExportThread = nullptr;
    std::unique_ptr<TRuntimeProgress> FExportProgress;
    QStringList FExportLines;
    bool FInTray = false;
    bool FInLayout = false;
    bool FShownOnce = false;
    TGeneDomainDlg *FGeneDomainDlg = nullptr;
    TGenesDomainsPropertiesEditor *FPropertiesEditor = nullptr;
    QMenu *FSitePopup = nullptr;
    QMenu *FDiagnoseMenu = nullptr;
    QToolButton *FDiagnoseButton = nullptr;
    QString FDiagnosisAlignmentId;
    QString FDiagnosisGeneId;
};
