#pragma once

#include "alignment/ClustalWThread.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QTimer;
class TTreeData;
struct TClustalSessionOptions;

// What the component asks of its progress window (the window itself lives in
// the ui library, which installs a factory at start-up).
class IClustalWProgressWindow
{
public:
    virtual ~IClustalWProgressWindow() = default;
    // Sets both maxima, resets the bars to 0 and shows the window.
    virtual void SetUp(int APairwiseMaximum, int AMultipleMaximum) = 0;
    virtual void SetPositions(int APairwise, int AMultiple) = 0;
    virtual void HideWindow() = 0;
    // The Cancel button calls this.
    virtual void SetCancelHandler(std::function<void()> AHandler) = 0;
};
using TClustalWProgressWindowFactory = std::function<std::unique_ptr<IClustalWProgressWindow>()>;
void SetClustalWProgressWindowFactory(TClustalWProgressWindowFactory AFactory);

// The built-in aligner as a component: it holds the options, makes the
// residues safe for the engine, runs the engine on a worker thread and puts
// the aligned rows back into Sequences when the worker has ended.
class TCustomClustalW : public QObject
{
    Q_OBJECT
public:
    explicit TCustomClustalW(QObject *AOwner = nullptr);
    ~TCustomClustalW() override;

    TDNAMatrix DNAMatrix = iub;
    TProteinMatrix ProteinMatrix = gonnet;
    double DNAPWGapOpenPenalty = 15.0;
    double DNAPWGapExtendPenalty = 6.66;
    double DNAGapOpenPenalty = 15.0;
    double DNAGapExtendPenalty = 6.66;
    double ProteinPWGapOpenPenalty = 10.0;
    double ProteinPWGapExtendPenalty = 0.1;
    double ProteinGapOpenPenalty = 10.0;
    double ProteinGapExtendPenalty = 0.2;
    qint32 DivergentCutoff = 30;
    double TransitionWeight = 0.5;
    bool UseNegativeMatrix = false;
    bool ResidueSpecificPenalty = true;
    bool HydrophilicPenalty = true;
    bool EndGapSeparation = false;
    qint32 GapSeparationDistance = 4;
    bool ResetGaps = true;
    bool OpenGuideTreeFile = false;
    QString GuideTreeFile;
    bool RequestUntranslate = false;
    bool IsDNA = false;
    // Threads of the pairwise stage; 0: one a core.
    int PairwiseThreads = 0;

    bool ShowProgress() const { return FShowProgress; }
    void SetShowProgress(bool AValue);

    // Called, in the main thread, when a run has ended (successful or not).
    std::function<void(QObject *ASender)> OnTerminate;
    // Asked, in the main thread, whether to go on with too divergent
    // sequences (Abort or Ignore); unset: Abort.
    std::function<bool(const QString &AMessage)> OnAskIgnore;
    // When the names of the guide-tree file do not all match SequenceNames
    // and the user wants to match them: shows the name-matching window and
    // gives the tree with its leaves in the order of SequenceNames, or none.
    std::function<std::unique_ptr<TTreeData>(const TCustomClustalW &)> OnMatchGuideTreeNames;

    QStringList &Sequences() { return FSequences; }
    const QStringList &Sequences() const { return FSequences; }
    const QStringList &SequenceNames() const { return FSequenceNames; }
    void SetSequences(const QStringList &AList);
    void SetSequenceNames(const QStringList &AList);

    bool Done() const { return FDone; }
    bool Running() const { return FRunning; }
    QString ReplacedResidues() const { return FReplaced; }
    const TClustalWThread *Worker() const { return FWorker.get(); }
    IClustalWProgressWindow *ProgressWindow() const { return FProgress.get(); }

    // The options kept in an alignment session file. A matrix name that is
    // none of the enumeration's raises EVexaError and changes nothing.
    void SaveSessionOptions(TClustalSessionOptions &AOptions) const;
    void LoadSessionOptions(const TClustalSessionOptions &AOptions);

    // Starts a run and returns at once; the result arrives through OnTerminate.
    void Align();
    // Asks the worker to stop (the progress window's Cancel).
    void Cancel();

private:
    void DoTerminate();
    void UpdateProgress();
    bool AskIgnoreFromWorker(const QString &AMessage);
    // Worker: runs AAsk in the main thread and waits for its answer. When
    // this component goes first (its owner closes while the question is
    // open or not yet shown) the question is answered as cancelled, with no
    // value, so the worker and the destructor never wait for each other.
    template <typename T> std::optional<T> AskFromWorker(std::function<T()> AAsk);
    void CancelQuestions();

public:
    // The developer mode's guide tree from GuideTreeFile, or none (the run
    // then computes its own); runs in the main thread.
    std::unique_ptr<TTreeData> LoadGuideTree();

private:
    void EndAtOnce(const QString &AMessage);

    QStringList FSequences;
    QStringList FSequenceNames;
    bool FDone = false;
    bool FRunning = false;
    bool FShowProgress = false;
    QString FReplaced;
    std::unique_ptr<TClustalWThread> FWorker;
    std::unique_ptr<IClustalWProgressWindow> FProgress;
    QTimer *FProgressTimer = nullptr;
    bool FProgressSetUp = false;
    struct TWorkerQuestion;
    std::mutex FQuestionLock;
    std::shared_ptr<TWorkerQuestion> FQuestion;
    bool FClosing = false;
};

class TClustalW : public TCustomClustalW
{
    Q_OBJECT
public:
    using TCustomClustalW::TCustomClustalW;
};

QString ProteinMatrixToDisplayName(TProteinMatrix AValue);
TProteinMatrix DisplayNameToProteinMatrix(const QString &AName);
QString DNAMatrixToDisplayName(TDNAMatrix AValue);
TDNAMatrix DisplayNameToDNAMatrix(const QString &AName);
QString BoolToOnOff(bool AValue);
bool OnOffToBool(const QString &AText);
