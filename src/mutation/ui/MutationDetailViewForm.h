#pragma once

#include "mutation/Ruxo.h"

#include <QTemporaryDir>
#include <QWidget>
#include <functional>
#include <memory>

class QAction;
class QTableWidget;
class TAlignmentDownloadThread;
class TMultiStageProgressForm;
class QToolBar;
class QToolButton;

// The property/value list of the selected mutation beside the explorer, from
// which the gene's 46-species alignment is opened and its ancestral
// sequences inferred.
class TMutationDetailViewForm : public QWidget
{
    Q_OBJECT
public:
    explicit TMutationDetailViewForm(QWidget *AParent = nullptr);
    ~TMutationDetailViewForm() override;

    // The record shown (owned by the explorer's table), or none.
    void ShowDiagnosis(const TMutationDiagnosis *ADiagnosis);
    const TMutationDiagnosis *Diagnosis() const { return FDiagnosis; }
    void SetPrecision(int APrecision);
    int Precision() const { return FPrecision; }
    void SetAlignmentActionsEnabled(bool AEnabled);
    // Downloads and opens the alignment of a gene chosen in the gene table.
    // The download runs on a worker; an accession that is none, or a missing
    // service address, raises at once. A later failure is shown with
    // AFailurePrefix before its cause.
    void LoadGeneAlignment(
        const QString &ANmid, const QString &ANpid,
        const QString &AFailurePrefix = QStringLiteral("Oh no! An error occurred when retrieving "
                                                       "the 46 species alignment: "));
    // A download runs: the alignment actions wait for it, and Stop in the
    // progress window ends it.
    bool Downloading() const { return FDownload != nullptr; }
    // The window's own temporary folder for downloaded alignments, made at
    // the first download (private to the user, named at random) and removed
    // with the window.
    QString DownloadFolder();
    void StopDownload();
    TMultiStageProgressForm *ProgressForm() const { return FProgressForm; }
    bool AlignmentLoaded() const { return FAlignmentLoaded; }
    // The amino-acid position of the record shown (-1 before one is shown).
    int AaPosition() const { return FAaPosition; }
    QString Nmid() const { return FNmid; }
    QString Npid() const { return FNpid; }

    void GetAlignmentActionExecute();
    void AncMLActionExecute();
    void AncParsimonyActionExecute();

    QTableWidget *DetailsDrawGrid = nullptr;
    QAction *GetAlignmentAction = nullptr;
    QAction *AncMLAction = nullptr;
    QAction *AncParsimonyAction = nullptr;
    QToolButton *AncestorsButton = nullptr;

    // The main window's analysis action with this window's caption as the
    // sender; installed by the program.
    static void
    SetAnalysisRunner(std::function<void(const QString &AAction, const QString &ACaption)> ARunner);

private:
    // What to do with an alignment once it is downloaded: show its explorer
    // or not, the prefix of a failure's message, and what follows a load.
    struct TAlignmentRequest
    {
        QString Npid;
        bool Show = true;
        QString FailurePrefix;
        std::function<void()> Then;
        int Site = 1; // where the sequence data explorer stands once it is open
    };
    // Loads the record's alignment (not again while the same one is open),
    // then runs AThen unless the load failed or was stopped.
    void LoadAlignment(bool AShow, const QString &AFailurePrefix, std::function<void()> AThen);
    void StartDownload(const QString &ANmid, bool ALookUp, TAlignmentRequest ARequest);
    void DownloadEnded();
    // Opens the downloaded alignment of ANmid as the active data; false when
    // the user kept the open data.
    bool OpenAlignment(const QString &AFile, const QString &ANmid, const QString &ANpid, bool AShow,
                       int ASite);
    void RunAncestral(QAction *AAction, const QString &AMainAction);
    void UpdateAlignmentActions();
    void Redraw();

    const TMutationDiagnosis *FDiagnosis = nullptr;
    QString FNmid;
    QString FNpid;
    QString FLoadedNpid;
    int FAaPosition = -1;
    int FPrecision = 2;
    bool FNeedsReload = true;
    bool FAlignmentLoaded = false;
    QStringList FDownloaded;
    bool FActionsEnabled = true;
    std::unique_ptr<TAlignmentDownloadThread> FDownload;
    std::unique_ptr<QTemporaryDir> FDownloadFolder;
    TAlignmentRequest FRequest;
    TMultiStageProgressForm *FProgressForm = nullptr;
};
