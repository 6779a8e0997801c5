#pragma once

#include "likelihood/SubstitutionModel.h"
#include "treesearch/TreeSearchThread.h"

#include <QStringList>
#include <memory>

class TAnalysisInfo;
class TMLTreeAnalyzer;

// The base of the maximum-likelihood threads: the analyzer the run works on,
// the path of its reports to the progress object and the secondary progress
// event of the launcher. A thread finds its analysis record through the
// progress object (SetProgressDlg), builds its analyzer in Initialize and
// hands it to the record, which owns it from then on. A run that does not
// end normally (stopped or failed) takes the analyzer back out of the record
// and frees it, so no record keeps a half-finished analysis.
class TMLTreeThread : public TTreeSearchThread
{
    Q_OBJECT
public:
    // AAnalyzer: an analyzer made by the caller (owned until handed on), or nullptr.
    explicit TMLTreeThread(std::unique_ptr<TMLTreeAnalyzer> AAnalyzer, QObject *AParent = nullptr);
    ~TMLTreeThread() override;

    TMLTreeAnalyzer *GetAnalyzer() const { return Analyzer; }
    // The launcher's secondary progress (called in the worker; true stops).
    TMLProgressEvent AnalysisProgress;
    QString StatusText;
    // "none" after a normal end or a stop; the kind of failure otherwise (the message is the
    // thread's).
    QString ExceptionName = QStringLiteral("none");

    // Worker: the analyzer's and the likelihood tree's cancel path.
    bool OnAnalyzerProgress(int APercent, const QString &AStatus);
    // Worker: a status row of the progress object.
    void SetRunStatus(const QString &AName, const QString &AValue);
    // Main thread, once the run has ended: the analyzer, which the record
    // keeps, no longer refers to this thread, and the thread forgets it (so
    // the record may be released before the thread object).
    virtual void ForgetAnalyzer();
    // A stopped run whose result still stands (a bootstrap's completed
    // replicates) keeps its analyzer in the record for the terminator.
    virtual bool KeepsResultAfterStop() const { return false; }

protected:
    void Execute() override;
    bool DoOnProgress() override;
    // Builds the analyzer and hands it to the record; false when it cannot.
    virtual bool Initialize() = 0;
    // The progress handler both analyse and model-test threads install.
    bool AnalyzerProgress(int APercent, const QString &AStatus);
    TAnalysisInfo *Info() const;
    // Hands the analyzer to the record (the record owns it afterwards).
    void StoreAnalyzer(std::unique_ptr<TMLTreeAnalyzer> AAnalyzer);
    // Takes the analyzer of a run that did not end normally out of the
    // record and frees it.
    void DropAnalyzer();
    // The taken user tree of the record, or nullptr without ttUserTree.
    std::unique_ptr<TTreeData> ImportUserTree();

    TMLTreeAnalyzer *Analyzer = nullptr;
    std::unique_ptr<TMLTreeAnalyzer> FOwnAnalyzer;
    TMLProgressEvent SavedOnProgress;
    // Set where Initialize made the analyzer and tied its events, its
    // model's and its stop flag to this thread: the record keeps the
    // analyzer after the thread is gone, so they are cut on destruction.
    bool FHooksInstalled = false;
};

// Model selection on the record's data: the 24 nucleotide or 56 amino-acid
// models on up to MaxThreads workers. A stopped test ends cancelled.
class TModelTestThread : public TMLTreeThread
{
    Q_OBJECT
public:
    TModelTestThread(std::unique_ptr<TMLTreeAnalyzer> AAnalyzer, int AMaxThreads,
                     QObject *AParent = nullptr);
    ~TModelTestThread() override;
    int MaxThreads = 1;

protected:
    bool Initialize() override;
    void Search() override;
};

// Branch lengths and/or model parameters of the record's user tree.
class TMLTreeAnalyzeThread : public TMLTreeThread
{
    Q_OBJECT
public:
    explicit TMLTreeAnalyzeThread(std::unique_ptr<TMLTreeAnalyzer> AAnalyzer,
                                  QObject *AParent = nullptr);
    ~TMLTreeAnalyzeThread() override;
    bool OptimizeBLensFlag = true;
    bool OptimizeParamsFlag = true;
    // Lines "taxon=group" of the evolutionary-probability analysis (not owned).
    const QStringList *GroupAssignments = nullptr;

protected:
    bool Initialize() override;
    void Search() override;
};

// The maximum-likelihood heuristic search (TMLTreeSearch) on a worker.
//
// Launcher use: created without an analyzer; Initialize builds one from
// the analysis record (a user tree or a new initial tree, the search level
// of the tree options) and hands it to the record, which keeps it, with the
// searched tree, for the result windows. A stopped or failed search leaves
// no analyzer in the record.
//
// Synchronous use (TMLTreeAnalyzer::SearchMLTree): created on the caller's
// analyzer, which the thread never frees; the caller starts it, waits and
// reads Canceled. A stop there keeps the tree of the last complete
// iteration in the analyzer.
//
// ReturnValue is 0 only when the search ran to its end; Canceled is set
// when it was stopped or did not run to its end.
class TMLTreeSearchThread : public TMLTreeThread
{
    Q_OBJECT
public:
    // Launcher use: AAnalyzer nullptr (or an analyzer handed over).
    explicit TMLTreeSearchThread(std::unique_ptr<TMLTreeAnalyzer> AAnalyzer,
                                 QObject *AParent = nullptr);
    // Synchronous use on the caller's analyzer (not owned).
    explicit TMLTreeSearchThread(TMLTreeAnalyzer &AAnalyzer, QObject *AParent = nullptr);
    ~TMLTreeSearchThread() override;

    // Set before Start: no progress updates, only the stop question.
    bool QuietProgress = false;
    // The synchronous caller's progress (percent, status) -> true to stop;
    // unset: the thread's own progress object.
    TMLProgressEvent CallerProgress;
    // Iterations the search ran (read after the end).
    int Iterations() const { return FIterations; }

    // Worker: a report of the search; true asks to stop.
    bool SearchProgress(int APercent, const QString &AStatus);

protected:
    bool Initialize() override;
    void Search() override;

private:
    bool FInitialized = false;
    int FIterations = 0;
};
