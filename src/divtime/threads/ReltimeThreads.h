#pragma once

#include "divtime/BLenDatree.h"
#include "foundation/VexaMatrix.h"
#include "likelihood/MLSearchThread.h"
#include "treesearch/TreeSearchThread.h"

#include <QStringList>
#include <atomic>
#include <memory>
#include <vector>

class TAnalysisInfo;
class TCorrelationTest;
class TOLSBLenThread;
class TTreeData;

// The divergence-time (RelTime) and rate-correlation (CorrTest) analyses on
// workers. A launcher creates a thread not running, sets AnalysisInfo (the
// record, not owned: its terminator holds it) and the record's progress
// object, and starts it. The thread leaves its results in the record
// (MyOriTreeList, RelTimeTable, DivTimeNexusExport, the model texts) and in
// CorrTestResult; the terminator reads them in the main thread.
//
// Every thread ends normally, stopped (Canceled) or failed: the failure's
// class and message are ExceptionClass() and ExceptionMessage() of the thread
// base ("EOutOfMemory" for an allocation failure); the ML threads also set
// ExceptionName as their family does. A computation that gives no
// divergence-time tree fails with the reason the RelTime computer logged.
//
// The workers report only through the progress relay; nothing here touches
// a window or the progress object directly.

// RelTime on the user tree fitted by maximum likelihood, plain or (with
// SampleTimes, one date per taxon) tip-dated. Leaves two ML trees in the
// tree list: 0 with statistics and the times, 1 without.
class TRelTimeMLThread : public TMLTreeThread
{
    Q_OBJECT
public:
    explicit TRelTimeMLThread(std::unique_ptr<TMLTreeAnalyzer> AAnalyzer,
                              QObject *AParent = nullptr);
    ~TRelTimeMLThread() override;

    TAnalysisInfo *AnalysisInfo = nullptr;
    // Model parameters optimised with the branch lengths (else branch lengths only).
    bool OptimizeParams = false;
    bool MergeRates = false;
    void SetMergeRates(bool AValue) { MergeRates = AValue; }
    // Tip dates; used only with one entry per taxon.
    std::vector<double> SampleTimes;
    // False when the anchoring did not succeed (read after the end).
    bool AnchorSucceeded() const { return FAnchorSucceeded.load(); }
    // The CorrTest result (CorrTest threads; the developer-mode test of the RelTime threads).
    std::unique_ptr<TCorrelationTest> CorrTestResult;

protected:
    bool Initialize() override;
    void Search() override;

    // B2 to B8: the analyzer, the ML optimisation of the user tree and its
    // model record. False when the run was stopped (nothing to do then).
    bool OptimizeUserTree(const QString &AInitFailure, bool AReportPercent);
    // Puts two copies of the ML tree into the tree list in place of the user
    // tree (B10, B11) and the data coverage into both.
    void InsertMLTrees();
    // B16: the model with (0) and without (1) the clock, and their texts.
    void StoreModelTexts();
    TAnalysisInfo &Record() const;
    std::atomic<bool> FAnchorSucceeded{true};
};

// RelTime on the ML tree anchored by minimum and maximum node times (2n-1
// entries, 0 where a node has none).
class TAnchoredRelTimeMLThread : public TRelTimeMLThread
{
    Q_OBJECT
public:
    explicit TAnchoredRelTimeMLThread(std::unique_ptr<TMLTreeAnalyzer> AAnalyzer,
                                      QObject *AParent = nullptr);
    ~TAnchoredRelTimeMLThread() override;
    void SetMinTimes(const std::vector<double> &ATimes);
    void SetMaxTimes(const std::vector<double> &ATimes);
    const std::vector<double> &MinTimes() const { return FMinTimes; }
    const std::vector<double> &MaxTimes() const { return FMaxTimes; }

protected:
    void Search() override;

private:
    // As handed over, and the copies the anchoring may change.
    std::vector<double> FMinTimes, FMaxTimes, FMinCopy, FMaxCopy;
};

// CorrTest on the ML-fitted user tree; the result is CorrTestResult.
class TCorrTestMLThread : public TRelTimeMLThread
{
    Q_OBJECT
public:
    explicit TCorrTestMLThread(std::unique_ptr<TMLTreeAnalyzer> AAnalyzer,
                               QObject *AParent = nullptr);
    ~TCorrTestMLThread() override;

protected:
    void Search() override;
};

// RelTime on the user tree's own branch lengths: plain, calibrated or tip-dated.
class TRelTimeBLenThread : public TTreeSearchThread
{
    Q_OBJECT
public:
    explicit TRelTimeBLenThread(QObject *AParent = nullptr);
    ~TRelTimeBLenThread() override;
    TAnalysisInfo *AnalysisInfo = nullptr;
    // The developer-mode rate-correlation test.
    std::unique_ptr<TCorrelationTest> CorrTestResult;

protected:
    void Search() override;
};

// RelTime on ordinary-least-squares branch lengths of the user tree, fitted
// to the record's distance matrix by a child thread made here (in the main
// thread, so its reports reach the progress window). A stop of this thread
// stops the child.
class TRelTimeLSThread : public TTreeSearchThread
{
    Q_OBJECT
public:
    explicit TRelTimeLSThread(QObject *AParent = nullptr);
    ~TRelTimeLSThread() override;
    // Also makes the child over the record's tree list and matrix.
    void SetAnalysisInfo(TAnalysisInfo *AInfo);
    TAnalysisInfo *AnalysisInfo = nullptr;
    void SetProgressDlg(TRuntimeProgress *AProgress) override;

protected:
    void Search() override;

private:
    std::unique_ptr<TOLSBLenThread> FChild;
};

// CorrTest on the user tree's own branch lengths; the result is CorrTestResult.
class TCorrTestBlenThread : public TTreeSearchThread
{
    Q_OBJECT
public:
    explicit TCorrTestBlenThread(QObject *AParent = nullptr);
    ~TCorrTestBlenThread() override;
    void SetAnalysisInfo(TAnalysisInfo *AInfo) { AnalysisInfo = AInfo; }
    TAnalysisInfo *AnalysisInfo = nullptr;
    std::unique_ptr<TCorrelationTest> CorrTestResult;

protected:
    void Search() override;
};
