#pragma once

#include "alignment/ClustalOptionsReply.h"
#include "foundation/ui/SaveFileDialog.h"

#include <QList>
#include <QMainWindow>
#include <QStringList>
#include <functional>
#include <memory>

class QAction;
class QFont;
class QKeySequence;
class QLabel;
class QMouseEvent;
class QMenu;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QToolBar;
class QToolButton;
class QWidget;
class TAlignGrid;
class TAlignGridView;
class TClustalW;
class TRecentlyUsedFilesList;
class TSequenceList;
class TVexaAlignmentFileLoader;

// The alignment explorer: one window per run in which sequences are loaded,
// edited and aligned. The first page holds the DNA or protein sequences, the
// second the translation of protein-coding DNA (read only there). Files come
// in whole or not at all: a loader failure leaves the grid as it was.
class TAlignEditMainForm : public QMainWindow
{
    Q_OBJECT
public:
    explicit TAlignEditMainForm(QWidget *AParent = nullptr);
    ~TAlignEditMainForm() override;

    QTabWidget *PageControl1 = nullptr;
    QWidget *DataTabSheet = nullptr;
    QWidget *ProteinTabSheet = nullptr;
    TAlignGridView *DnaGridView = nullptr;
    TAlignGridView *ProteinGridView = nullptr;
    TAlignGrid &DnaGrid() const;
    TAlignGrid &ProteinGrid() const;
    TAlignGrid &CurrentGrid() const;
    TAlignGridView *CurrentGridView() const;
    QLabel *SiteIndexLabel = nullptr;
    QSpinBox *SiteIndexNSEdit = nullptr;
    QRadioButton *WGapRBtn = nullptr;
    QRadioButton *WOGapRBtn = nullptr;
    QLabel *StatusBarLabel = nullptr;

    QMenu *DataMenu = nullptr;
    QMenu *EditMenu = nullptr;
    QMenu *SearchMenu = nullptr;
    QMenu *AlignmentMenu = nullptr;
    QMenu *DisplayMenu = nullptr;
    QMenu *DataRecentlyUsedFilesSessionsItem = nullptr;
    QAction *ActionNewFile = nullptr;
    QAction *ActionOpenFile = nullptr;
    QAction *OpenAlignmentSessionItem = nullptr;
    QAction *ImportFromFileItem = nullptr;
    QAction *ActionAddFromFile = nullptr;
    QAction *ActionClose = nullptr;
    QAction *ActionQuit = nullptr;
    QAction *DNAMenuItem = nullptr;
    QAction *ProteinMenuItem = nullptr;
    QAction *ActionUndo = nullptr;
    QAction *ActionCopy = nullptr;
    QAction *ActionCut = nullptr;
    QAction *ActionPaste = nullptr;
    QAction *ActionDelete = nullptr;
    QAction *ActionSelectAll = nullptr;
    QAction *ActionAddSeq = nullptr;
    QAction *ActionGeneticCode = nullptr;
    QAction *ActionTranslate = nullptr;
    QAction *ActionAnalyze = nullptr;
    QAction *ActionSaveSession = nullptr;
    QMenu *SaveFileItem = nullptr;
    QAction *ActionExportFASTA = nullptr;
    QAction *ActionExportPaup = nullptr;
    QAction *ActionExportVEXA = nullptr;
    QAction *ActionClustalAlign = nullptr;
    QAction *ActionClustalAlignCodons = nullptr;
    QAction *ActionFind = nullptr;
    QAction *ActionFindNext = nullptr;
    QAction *ActionFindPrevious = nullptr;
    QAction *ActionMarkSite = nullptr;
    QAction *ActionFindMark = nullptr;
    QAction *ActionUnmarkSite = nullptr;
    QAction *ActionAlignMarkedSites = nullptr;
    QAction *ActionFontSetup = nullptr;
    QAction *ActionCaptionExpert = nullptr;
    QAction *ActionDelGap = nullptr;
    QAction *ActionDelGapOnlySites = nullptr;
    QAction *ActionDelSeq = nullptr;
    QAction *ActionToUpper = nullptr;
    QAction *ActionMoveLeft = nullptr;
    QAction *ActionMoveRight = nullptr;
    QAction *ActionSelectSeq = nullptr;
    QAction *ActionSelectSite = nullptr;
    QAction *ActionAddClipbrd = nullptr;
    QAction *ActionEditEnabled = nullptr;
    QAction *ActionRevComp = nullptr;
    QAction *ActionRev = nullptr;
    QAction *ActionComp = nullptr;
    QAction *ActionDataType = nullptr;
    QAction *ActionHighlightMotif = nullptr;
    QAction *ActionSpeciesVisible = nullptr;
    QAction *ActionGroupNameVisible = nullptr;
    QAction *ActionFillEnd = nullptr;
    QAction *ActionUseColor = nullptr;
    QAction *ActionShowBgColor = nullptr;
    QMenu *MarkConserved1 = nullptr;
    QAction *Mark_none1 = nullptr;
    // "at 50% Level" to "at 100% Level", the level as their data.
    QList<QAction *> MarkLevelItems;
    QAction *FileToolbarItem = nullptr;
    QAction *EditToolbarItem = nullptr;
    QAction *SearchToolbarItem = nullptr;
    QToolBar *FileToolBar = nullptr;
    QToolBar *EditToolbar = nullptr;
    QToolBar *SearchToolbar = nullptr;

    // The right-click menus: 1 a cell, 2 a block of sites, 3 whole site
    // columns, 4 several sequences, 5 one sequence's name, 6 the top row.
    QMenu *PopupMenu1 = nullptr;
    QMenu *PopupMenu2 = nullptr;
    QMenu *PopupMenu3 = nullptr;
    QMenu *PopupMenu4 = nullptr;
    QMenu *PopupMenu5 = nullptr;
    QMenu *PopupMenu6 = nullptr;
    QAction *ActionSelectSeqOnClick = nullptr;
    QAction *ActionSelectSiteOnClick = nullptr;
    QAction *ActionEditSeqName = nullptr;
    QAction *ActionEditSequenceName = nullptr;
    QAction *ActionEditGrpName = nullptr;
    QAction *ActionShowInfo = nullptr;
    QAction *ReferToGenbankItem = nullptr;
    QAction *MenuItem121 = nullptr;
    QMenu *WebMenu = nullptr;
    QAction *ActionBrowse = nullptr;
    QAction *ActionQuery = nullptr;
    QAction *ActionBlast = nullptr;
    QMenu *SequencerMenu = nullptr;
    QAction *ActionTraceEdit = nullptr;
    QMenu *HelpMenu = nullptr;
    QAction *ActionShowHelp = nullptr;
    // The MUSCLE choices by data type, behind the toolbar's MUSCLE button.
    QMenu *MuscleOptionsPopup = nullptr;
    QAction *MuscleDNABtn = nullptr;
    QAction *MusclecDNABtn = nullptr;
    QAction *MuscleProteinBtn = nullptr;
    QToolButton *ToolButton13 = nullptr;
    // Grid column and row (sequence index + 1) of the last right-click on a
    // cell, 0 when none; the name menu's commands work on that sequence.
    int ClickedCol = 0;
    int ClickedRow = 0;
    // A descriptor column is being resized by dragging its right border.
    bool ResizingColumn = false;
    int ResizeColumnIndex = 0;

    // The built-in aligner with the options the session file keeps.
    TClustalW *ClustalW = nullptr;

    QString CurrentFile;
    QString LastNativeFile;
    bool ReplaceOnLoad = false;
    bool AlignmentRunning = false;
    bool LoadingData = false;
    bool AnalysisHandOff = false;
    bool OpenedFromOutside = false;
    std::unique_ptr<TVexaAlignmentFileLoader> FileLoader;

    // Questions the window asks that are not plain boxes; tests answer them.
    // The data type of a new alignment: 0 DNA, 1 protein, -1 cancelled.
    std::function<int()> ChooseDataType;
    // The open dialogs: the file chosen ("" when cancelled), the files chosen.
    std::function<QString(const QString &AFilter)> ChooseOpenFile;
    std::function<QStringList(const QString &AFilter)> ChooseInsertFiles;
    // The folder the insert dialog starts in: that of the files inserted last.
    QString InsertFolder;
    // The genetic-code dialog: true on OK, with the name and table chosen.
    std::function<bool(QString &AName, QString &ATable)> ChooseGeneticCode;
    // The session reader and writer of the window; without them sessions
    // are refused and a modified alignment counts as saved only by No.
    std::function<bool(TAlignEditMainForm &, const QString &)> SessionReader;
    std::function<bool(TAlignEditMainForm &)> SessionSaver;
    // The save dialog: the file to write ("" when cancelled). An answer as
    // typed is settled by the request's rule afterwards.
    std::function<QString(const TSaveFileRequest &ARequest)> ChooseSaveFile;
    // A one-line text question; false when cancelled.
    std::function<bool(const QString &ACaption, const QString &APrompt, QString &AText)> AskText;
    // Makes a native-format file the main window's active data; false when
    // the main window kept its own data or could not open the file.
    std::function<bool(const QString &AFileName)> HandOffToAnalysis;
    // The aligner's options page, filled with AValues (the reply of the
    // current options); false when cancelled, else AValues is the reply.
    std::function<bool(TClustalOptionsPage APage, QStringList &AValues)> ChooseClustalOptions;
    // The stop-codon warning: true for Ignore, false for Abort.
    std::function<bool(const QString &AMessage)> AskAbortOrIgnore;
    // Hands the lines of a sequence text (FASTA or GenBank, as a saved
    // search result holds them) to the web import, which adds what it finds
    // to this window or tells the user why not.
    std::function<void(const QStringList &ALines)> ImportSequenceLines;
    // The font dialog, starting from AFont; false when cancelled.
    std::function<bool(QFont &AFont)> ChooseFont;
    // Shows a generated caption page.
    std::function<void(const QString &AHtml)> ShowCaptionHtml;

    // ---- entry points ----
    bool OpenAlignmentFile(const QString &AFileName);
    void ShowDataPages();
    void ShowDnaPageAfterAlignment();
    bool TranslateToProteinPage(bool AOnlySelected, bool AKeepSelection);
    void ClampNameColumn(int APercent);
    QString GetCodeTableName() const;
    void AddRecentFile(const QString &AFileName);

    // ---- loading ----
    void ActionNewFileExecute();
    void ActionOpenFileExecute(QObject *ASender = nullptr);
    void ActionAddFromFileExecute();
    void InsertFiles(const QStringList &AFileNames);
    bool LoadNativeDataFile(const QString &AFileName, bool AReplace);
    void LoaderDone(TVexaAlignmentFileLoader &ALoader);
    bool LoadSequenceFile(const QString &AFileName, bool AReplace);
    bool LoadDataSessionFile(const QString &AFileName);
    // True when the file's sequences came into the grid.
    bool ImportBlastResultFile(const QString &AFileName);
    bool InsertSessionFile(const QString &AFileName);
    bool LoadSession(const QString &AFileName);

    // ---- sessions, exports and hand-off ----
    // False when the file could not be written (the user has been told).
    bool SaveSession(const QString &AFileName);
    // The window's own session reader; false when the file was refused.
    bool ReadSessionFile(const QString &AFileName);
    bool ActionSaveSessionExecute();
    void ActionExportFASTAExecute();
    void ActionExportPaupExecute();
    void ActionExportVEXAExecute();
    void ActionAnalyzeExecute();

    // ---- the start page ----
    // Hides the explorer and asks on the start page what to do; the answer
    // shows it again and runs the choice. False, with the reason shown, when
    // the page could not be opened.
    bool ShowWelcomeOptionsDialog();
    void ProcessEditAlignWelcomeMessage(const QStringList &AReply);

    // ---- the built-in aligner ----
    // ASender ActionClustalAlignCodons asks for a codon alignment.
    void ActionClustalAlignExecute(QObject *ASender = nullptr);
    TClustalOptionsPage ClustalOptionsPage() const;
    void ProcessClustalOptionsReply(const QStringList &AValues);
    // The options were not given: the window takes commands again.
    void ClustalOptionsCancelled();
    void DoClustalExecute();
    void ClustalWTerminated();
    // A codon run aligns the translation of the selected DNA and puts the
    // codons back in the places of their amino acids. False when the user
    // stopped at a stop codon; failures raise EVexaError.
    bool PrepareClustalCodons(QStringList &AProtein);
    // False (the cursor then on it) when the user aborts at a stop codon.
    bool CheckStopCodons(const QStringList &AProtein);
    bool SetGeneticCode(const QString &AName);
    void RememberCursor();
    // The selected DNA of a codon run.
    QStringList ClustalCodonDna;
    int CursorResidues = 0;
    int CursorGaps = 0;
    int CursorRow = 0;
    int CursorLeftCol = 0;
    int CursorTopRow = 0;

    // ---- search, marks, font, toolbars and caption ----
    void ActionFindExecute();
    void ActionFindNextExecute();
    void ActionFindPreviousExecute();
    void ActionFindMarkExecute();
    void ActionFontSetupExecute();
    void ActionCaptionExpertExecute();
    void ToggleToolbar(QToolBar *ABar, QAction *AItem);
    void ActionEditEnabledExecute();
    void ActionDataTypeExecute();
    // Goes to the translated page, or back to the DNA page.
    void ActionTranslateExecute();
    // 0 switches the conserved-site highlighting off.
    void SetFrequencyLevel(int APercent);
    void ToggleColumn(int AIndex);
    void OnDnaGrid(const std::function<void(TAlignGrid &)> &AWork);

    // ---- right-click menus and the grids' mouse handlers ----
    void GridMouseDown(TAlignGridView &AView, QMouseEvent *AEvent);
    // True while a column border is being dragged (the grid leaves the move).
    bool GridMouseMove(TAlignGridView &AView, QMouseEvent *AEvent);
    void GridMouseUp(TAlignGridView &AView, QMouseEvent *AEvent);
    // The menu the last right-click opened (1 to 6), 0 for none.
    int ShownPopup() const;
    void HideDrawnMenus();
    void ActionEditSeqNameExecute();
    void ActionEditGrpNameExecute();
    void ActionShowInfoExecute();
    void ActionShowHelpExecute();
    void ActionQueryExecute();
    void ActionBlastExecute();
    void MenuItem121Click();
    void ActionTraceEditExecute();
    void MuscleOptionsPopupPopup();

    // ---- commands the window needs itself ----
    // False when the user cancelled or a save left the alignment modified.
    bool ActionCloseExecute();
    // The question of ActionCloseExecute alone (false: keep the alignment),
    // and the emptying that follows it.
    bool ConfirmCloseAlignment();
    // True when the DNA page holds unsaved residues: only then is saving asked.
    bool HasUnsavedResidues();
    void ClearAlignment();
    void ActionGeneticCodeExecute();
    void ActionAddSeqExecute();
    void DNAMenuItemClick();
    void ProteinMenuItemClick();
    // The pages: leaving AFrom for ATo (translation or untranslation first).
    void ChangePage(int ATo);
    void DataTabSheetShow();
    void UpdateActions();
    void UpdateStatus();

    static QString ImportFilter();
    static QString SessionFilter();
    static QString InsertFilter();

protected:
    void closeEvent(QCloseEvent *AEvent) override;
    void showEvent(QShowEvent *AEvent) override;
    void keyPressEvent(QKeyEvent *AEvent) override;
    void dragEnterEvent(QDragEnterEvent *AEvent) override;
    void dropEvent(QDropEvent *AEvent) override;
    bool event(QEvent *AEvent) override;
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    int FActivePage = 0;
    bool FChangingPage = false;
    // The last OpenAlignmentFile stopped because the user kept the alignment
    // shown at the save question.
    bool FOpenKeptAlignment = false;
    std::unique_ptr<TRecentlyUsedFilesList> RecentFiles;

    void CreateActions();
    // An action of this window at the end of AMenu.
    QAction *AddMenuAction(QMenu *AMenu, const QString &AText, const QKeySequence &AKey,
                           std::function<void()> AHandler);
    void CreateCommandActions();
    void CreatePopupMenus();
    void CreateMuscleOptionsPopup();
    QList<QMenu *> Popups() const;
    // The sequence of the last right-click, else the current one.
    int ClickedSequence() const;
    // Asks for the motif, proposing AProposed; false when cancelled.
    bool AskSearchMotif(QString AProposed);
    // The first match in row ARow, searched from its first site.
    bool FindInRow(int ARow);
    void FindAgain(bool ABackward);
    void CreateStatusBar();
    void LoadRecentFiles();
    void RecentlyUsedFilesItemClick(QAction *AItem);
    void FormActivate();
    bool SaveIfModified(const QString &AQuestion);
    void SetCaption(const QString &AFileName);
    void AddLoadedSequences(TSequenceList &AList, bool AReplace);
    void CopyColumns(TAlignGrid &ATo, const TAlignGrid &AFrom);
    void ExportText(const QString &AFilter, const QString &AExtension, bool ANexus);
    // Runs AWork, showing its failure as the window's error.
    bool Guarded(const std::function<void()> &AWork);
};

// The web pages the program opens for the explorer, each in a new browser
// window: an empty one, a BLAST search of a sequence text (nucleotide or
// protein), the databank's query page for nucleotides or proteins, and the
// databank's record of an accession.
struct TAlignExplorerBrowser
{
    std::function<void()> ShowBrowser;
    std::function<void(const QString &ASequence, bool ANucleotide)> BlastSequence;
    std::function<void(bool ANucleotide)> QueryGenBank;
    std::function<void(const QString &AAccession, bool ANucleotide)> ShowGenBankRecord;
};
TAlignExplorerBrowser &AlignExplorerBrowser();

// The one explorer of the run, made when missing; shown when AShow.
TAlignEditMainForm *GetAlignEditMainForm(bool AShow);
// The explorer if it exists, without making one.
TAlignEditMainForm *ExistingAlignEditMainForm();
// Opens a file in the explorer; nullptr when the file could not be opened.
TAlignEditMainForm *OpenAlignmentFile(const QString &AFileName);
// Shows the explorer with a new empty alignment (asking for its data type);
// nullptr when the user cancelled.
TAlignEditMainForm *NewAlignment();
// The web import that new explorers hand sequence texts to; the program
// installs it.
void SetSequenceLinesImport(std::function<void(const QStringList &ALines)> AImport);
// ".vas" or ".vasx", any case.
bool IsAlignmentSessionFile(const QString &AFileName);
// Data type of a converted file's sequences: nucleotide unless amino-acid
// letters are more than a 27th of the nucleotide letters.
bool IsNucleotideByComposition(const TSequenceList &AList);
