#pragma once

#include "likelihood/MLTree.h"
#include "treesearch/TreeSearchThread.h"

#include <QStringList>

#include <memory>
#include <vector>

class TAnalysisInfo;
class TEpComputer;

// The evolutionary probabilities of the record's rooted user tree (its
// first taxon the focal species) on a worker. A run that ends normally is
// either a success (IsSuccess, the values below) or a failure whose Log
// holds "An error occurred while calculating EP values: " and the reason;
// a stop ends the run cancelled with no values at all.
class TEpThread : public TTreeSearchThread
{
    Q_OBJECT
public:
    // Takes the record: MyOriTreeList holds the user tree, MyMLSeqs and
    // MyTaxaNames the data, the distance options the model, MyGpNames the
    // group "outgroup".
    explicit TEpThread(std::unique_ptr<TAnalysisInfo> AInfo, QObject *AParent = nullptr);
    // The launcher's form: the record stays with the run's terminator, which
    // outlives the thread.
    explicit TEpThread(TAnalysisInfo &AInfo, QObject *AParent = nullptr);
    ~TEpThread() override;

    TAnalysisInfo *Info() const { return FInfo; }
    // Worker: the progress of the ML fit of the current pruned tree (a
    // secondary bar); true asks to stop. Set before Start.
    TMLProgressEvent FitProgress;
    // Read after the end.
    bool IsSuccess() const { return FIsSuccess; }
    const QStringList &Log() const { return FLog; }
    int NoOfStates() const { return FNoOfStates; }
    int NoOfSites() const { return FNoOfSites; }
    // [state][site]
    const std::vector<std::vector<double>> &EpValues() const { return FEpValues; }
    // [tree][site][state]
    const TAncStateRecArrayArrayArray &StateProbs() const { return FStateProbs; }

protected:
    void Search() override;

private:
    std::unique_ptr<TEpComputer> MakeComputer();

    std::unique_ptr<TAnalysisInfo> FOwnedInfo;
    TAnalysisInfo *FInfo = nullptr;
    bool FIsSuccess = false;
    QStringList FLog;
    int FNoOfStates = 4;
    int FNoOfSites = 0;
    std::vector<std::vector<double>> FEpValues;
    TAncStateRecArrayArrayArray FStateProbs;
};
