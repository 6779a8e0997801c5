#pragma once

#include "mutation/DrovaThreads.h"
#include "mutation/MutationDataCache.h"
#include "mutation/MutationTables.h"

#include <QMainWindow>
#include <QPointer>
#include <atomic>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTimer;
class QToolBar;
class TGridColumnResizer;
class TMultiStageProgressForm;
class TMutationDetailViewForm;

// The mutation-diagnosis tool's main window: a gene search page and the
// predictions table of the mutations sent to the database service.
class TMutationExplorerForm : public QMainWindow
{
    Q_OBJECT
public:
    enum class TRequestState
    {
        Idle,
        Caching,
        Retrieving
    };

    explicit TMutationExplorerForm(QWidget *AParent = nullptr);
    ~TMutationExplorerForm() override;

    // A prediction request for a query file the sequence data explorer wrote.
    void ProcessQueryFile(const QString &AFileName);
    // Asks for a coordinate file and starts a prediction request for it.
    void ImportQueryDataFileActionExecute();
    void SearchBtnClick();
    // The line-by-line check before a file is cached; reports the first bad line.
    bool ValidateInputFile(const QString &AFileName);

    void IncreasePrecisionActionExecute();
    void DecreasePrecisionActionExecute();
    void SelectAllActionExecute();
    void CopyActionExecute();
    void ExportCSVActionExecute();
    void ExportExcelActionExecute();
    void ClearTableActionExecute();
    void BestFitColsActionExecute();
    void ShowDetailViewActionExecute();
    void GeneSearchActionExecute();
    // Asks for a keyword and selects the next prediction cell that holds it.
    void FindActionExecute();
    void FindNextActionExecute();
    // Asks for a text and shows only the prediction rows that hold it.
    void FilterActionExecute();
    // Asks for the text the table and its exports show for a missing value.
    void ReplaceNASymbolsActionExecute();
    // A click on the gene table's cell; the link column opens the gene's alignment.
    void GeneSearchDrawGridClick(int ARow, int AColumn);

    QTabWidget *PageControl = nullptr;
    QWidget *GeneSearchPage = nullptr;
    QWidget *PredictionDataPage = nullptr;
    QLineEdit *Edit1 = nullptr;
    QPushButton *SearchBtn = nullptr;
    QTableWidget *GeneSearchDrawGrid = nullptr;
    QTableWidget *PredictionsDrawGrid = nullptr;
    QToolBar *ToolBar1 = nullptr;
    QAction *ImportQueryDataFileAction = nullptr;
    QAction *GeneSearchAction = nullptr;
    QAction *ExportExcelAction = nullptr;
    QAction *ExportCsvAction = nullptr;
    QAction *QuitAction = nullptr;
    QAction *CopyAction = nullptr;
    QAction *SelectAllAction = nullptr;
    QAction *ClearTableAction = nullptr;
    QAction *IncreasePrecisionAction = nullptr;
    QAction *DecreasePrecisionAction = nullptr;
    QAction *BestFitColsAction = nullptr;
    QAction *ToggleAutoWidthAction = nullptr;
    QAction *FindAction = nullptr;
    QAction *FindNextAction = nullptr;
    QAction *FilterAction = nullptr;
    QAction *ReplaceNASymbolsAction = nullptr;
    QAction *ToggleDetailsOnTopAction = nullptr;
    QAction *ShowToolbarAction = nullptr;
    QAction *ShowDetailViewAction = nullptr;
    QAction *ShowSDEAction = nullptr;
    QAction *HelpAction = nullptr;
    QAction *AboutAction = nullptr;

    // What would ask a person, replaceable so tests can answer: the file to
    // import, the file to save an export in (given the proposed name and the
    // filters), and the report window of bad lines.
    std::function<QString()> ChooseQueryFile;
    std::function<QString(const QString &AProposed, const QStringList &AFilters)> ChooseSaveFile;
    // A line of text asked for under ACaption with APrompt, starting as
    // AText; false when the user cancelled.
    std::function<bool(const QString &ACaption, const QString &APrompt, QString &AText)> AskText;
    // Time-outs of a gene search and of waiting for the next prediction reply.
    int GeneSearchTimeoutMs = 20000;
    int ResultsTimeoutMs = 20000;

    TRequestState RequestState() const { return FRequestState; }
    bool GeneSearchRunning() const;
    int TotalJobs() const { return FTotalJobs; }
    int JobsDone() const { return FJobsDone; }
    int Precision() const { return FPrecision; }
    QString FindKeyword() const { return FFindKeyword; }
    QString FilterText() const { return FFilterText; }
    QString NaString() const { return FNaString; }
    // The prediction rows the filter lets through.
    int ShownRowCount() const;
    const TDiagnosisList &Diagnoses() const { return FDiagnoses; }
    const std::vector<std::unique_ptr<TGeneEntry>> &GeneEntries() const { return FGeneEntries; }
    // The record of the selected table row, or null.
    const TMutationDiagnosis *SelectedDiagnosis() const;
    QString StatusText() const;
    QString CountText() const;
    TMutationDetailViewForm *DetailView() const;
    TMultiStageProgressForm *ProgressForm() const { return FProgressForm; }
    // The chunk and query files this window made and deletes when it goes.
    const QStringList &CachedFiles() const { return FCachedFiles; }

protected:
    void closeEvent(QCloseEvent *AEvent) override;
    void hideEvent(QHideEvent *AEvent) override;

private:
    void CreateActions();
    void CreateMenus();
    void CreatePages();
    void SetStatus(const QString &AText);
    void ShowPredictionCount();
    void EnsureDetailView();
    void ResetProgress();
    void StartGeneSearchTimers();
    void StopGeneSearchTimers();
    void GeneSearchTimerTimer();
    void GeneSearchTimeOutTimerTimer();
    // The progress window's Cancel during a gene search.
    void CancelGeneSearch();
    void OnGeneSearchError(const QString &AMessage);
    void DisplayGeneResults(const TRuxoSearchResult &AResult);
    // Shows why when the service address is missing or invalid.
    bool ServiceAddressSet();
    void StartCaching(const QString &AFileName, bool AWithCancel);
    void OnCacheProgress(int APercent);
    void OnCacheDone(const QStringList &ALines, bool AIsError);
    void OnCacheCancelled(const QStringList &AFiles);
    bool StartQueryThread();
    void OnUploadError(const QString &AMessage);
    void OnUploadWorkerDone();
    void DrainResponses();
    void ResultsQueueTimeOutTimerTimer();
    void ProcessResponse(QStringList AResponse);
    void EndRequest();
    void CancelRetrieval();
    void AppendRows(const QStringList &AResponse);
    void CreateMasterView(const QStringList &AResponse);
    void FillRow(int ARow);
    QString TableCellText(int ARow, int AColumn) const;
    TTableTexts PredictionTexts() const;
    void ApplyFilter(int AFromRow);
    bool AskForText(const QString &ACaption, const QString &APrompt, QString &AText);
    void RefreshScoreCells();
    void MarkSelectedRow();
    void PredictionsCurrentChanged();
    void AutoSizeGeneGrid();
    void AutoSizePredictionsGrid();
    void SetPrecision(int APrecision);
    void EnableActions();
    void DisableActions();
    void UpdateActions();
    void PageControlChange();
    std::unique_ptr<TExcelWrite> BuildExcelWrite();
    void ShowMessage(const QString &AMessage);

    TDrovaShared FShared;
    std::unique_ptr<TDataCacheThread> FCacheThread;
    std::unique_ptr<TDrovaThread> FUploadThread;
    std::atomic<bool> FCacheCancelRequested{false};
    TRequestState FRequestState = TRequestState::Idle;
    QStringList FQueryChunkFiles;
    QStringList FCachedFiles;
    QString FInputFileName;
    int FTotalJobs = 0;
    int FJobsDone = 0;
    bool FGridBuilt = false;
    int FAppendedBatches = 0;
    bool FShowServerError = true;
    bool FFollowSelection = true;
    int FPrecision = DefaultPrecision;
    QString FFindKeyword;
    QString FFilterText;
    QString FNaString = QLatin1String(MissingValueText);
    QString FWheelStatus;
    int FWheelIndex = 0;
    QString FGeneSearchErrorText;
    // Where the search under way was sent, for the time-out's message.
    QString FGeneSearchAddress;
    bool FGeneSearchRunning = false;
    TDiagnosisList FDiagnoses;
    std::vector<std::unique_ptr<TGeneEntry>> FGeneEntries;
    QPointer<TMutationDetailViewForm> FDetailView;
    TMultiStageProgressForm *FProgressForm = nullptr;
    std::unique_ptr<TGridColumnResizer> FColumnResizer;
    QLabel *FStatusPanel = nullptr;
    QLabel *FCountPanel = nullptr;
    QTimer *FGeneSearchTimer = nullptr;
    QTimer *FGeneSearchTimeoutTimer = nullptr;
    QTimer *FResponseQueueTimer = nullptr;
    QTimer *FResultsQueueTimeoutTimer = nullptr;
    QTimer *FProgressWheelTimer = nullptr;
    bool FFillingTable = false;
    int FUploadGeneration = 0;
};

// The one mutation explorer, or null before it is first needed.
TMutationExplorerForm *MutationExplorerForm();
// Creates it (AOwner as its owner) when there is none.
TMutationExplorerForm *EnsureMutationExplorerForm(QWidget *AOwner);
