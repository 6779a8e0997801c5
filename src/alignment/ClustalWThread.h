#pragma once

#include "alignment/ClustalMatrices.h"
#include "alignment/ClustalProfileAligner.h"
#include "foundation/VexaThread.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class TTreeData;

enum TDNAMatrix
{
    iub = 0,
    clustalw = 1
};
enum TProteinMatrix
{
    blosum = 0,
    pam = 1,
    gonnet = 2,
    identity = 3
};

// How a run ended.
enum class TClustalRunResult
{
    Done,
    Stopped,
    Failed
};

// The worker that runs one progressive multiple alignment: all pairwise
// distances, the guide tree, the sequence weights and the profile alignments
// in tree order. RunAlignment does the work on the calling thread; as a
// thread, Execute runs it.
class TClustalWThread : public TVexaThread
{
    Q_OBJECT
public:
    explicit TClustalWThread(QObject *AParent = nullptr);
    ~TClustalWThread() override;

    // Options (the component overwrites all of them).
    double DNAGapOpen = 15.0, DNAGapExtend = 6.66;
    double ProteinGapOpen = 10.0, ProteinGapExtend = 0.2;
    double DNAPWGapOpen = 15.0, DNAPWGapExtend = 6.66;
    double ProteinPWGapOpen = 10.0, ProteinPWGapExtend = 0.1;
    int GapSeparationDistance = 4;
    int DivergentCutoff = 30;
    double TransitionWeight = 0.5;
    bool UseNegativeMatrix = false;
    bool ResidueSpecificPenalty = true;
    bool HydrophilicPenalty = true;
    bool EndGapSeparation = false;
    bool IsDNA = false;
    // Threads of the pairwise stage; 0: one a core.
    int PairwiseThreads = 0;

    void SetDNAMatrix(TDNAMatrix AValue);
    void SetProteinMatrix(TProteinMatrix AValue);
    QString DNAMatrixName() const { return FDNAMatrixName; }
    QString ProteinMatrixName() const { return FProteinMatrixName; }

    // Codes the rows; needs at least two.
    void SetSequences(const QStringList &ASequences);
    void SetSequenceNames(const QStringList &ANames) { FNames = ANames; }
    // Ignored when the number of taxa differs from the number of sequences.
    void SetGuideTree(const TTreeData &ATree);

    // Asked, on the worker, when tree distances are too large: true goes on.
    // Unset: the run is abandoned.
    std::function<bool(const QString &AMessage)> AskIgnore;
    // Called, on the worker, at the start of a run; it may install a guide tree.
    std::function<void(TClustalWThread &)> GuideTreeCallback;

    TClustalRunResult RunAlignment();
    TClustalRunResult Result() const { return FResult; }
    // The message of a failed run; empty when nobody needs telling.
    QString FailureMessage() const { return FFailureMessage; }
    // The aligned rows of a successful run, in the order given.
    const QStringList &AlignedRows() const { return FAligned; }

    // Progress: the maxima of the two bars and the steps taken so far.
    int PairwiseMaximum() const { return FPairwiseMax; }
    int MultipleMaximum() const { return FMultipleMax; }
    int PairwiseSteps() const { return FPairwiseSteps.load(); }
    int MultipleSteps() const { return FMultipleSteps.load(); }

    // The stages, for tests: 1 done, -1 unusable score table; a stop raises.
    int PairwiseAlign(int AFirstI, int ALastI, int AFirstJ, int ALastJ);
    // n when done, 0 when abandoned, -1 on a fatal profile error.
    int MultipleAlign();
    // The distances of the pairwise stage (n x n, row-major); the multiple
    // stage turns its own copy into similarities.
    const std::vector<double> &PairwiseDistances() const { return FPairwiseDist; }
    const TTreeData *GuideTree() const { return FGuideTree.get(); }
    const std::vector<int> &Weights() const { return FWeights; }
    int NoOfSeqs() const { return FN; }
    static bool LooksLikeDNA(const QStringList &ASequences);

protected:
    void Execute() override;

private:
    void SetUpProgress();
    void MakeGuideTreeFromDistances();
    void WriteResult();
    TClustalProfileOptions ProfileOptions() const;
    TClustalSeries Series() const;

    QString FDNAMatrixName = QStringLiteral("iub");
    QString FProteinMatrixName = QStringLiteral("gonnet");
    QStringList FNames;
    int FN = 0;
    int FMaxLength = 0;
    std::vector<TClustalRow> FRows;
    std::vector<double> FDist; // n x n, row-major
    std::vector<double> FPairwiseDist;
    std::vector<int> FWeights;
    std::unique_ptr<TTreeData> FGuideTree;
    QStringList FAligned;
    TClustalRunResult FResult = TClustalRunResult::Failed;
    QString FFailureMessage;
    int FStepSize = 1;
    int FPairwiseMax = 0;
    int FMultipleMax = 0;
    std::atomic<int> FPairwiseSteps{0};
    std::atomic<int> FMultipleSteps{0};
};
