/*
 * Runs the evolutionary-probability computation of one analysis record on a worker. Search has
 * MakeComputer check the record, pair the tree's tips with their sequences and build a
 * TEpComputer, then connects stop and progress, computes, and copies the results into the thread's
 * fields, because the computer dies with the call. A stop leaves Search as an exception, while
 * other caught errors become a line in FLog with FIsSuccess still false.
 */
#include "likelihood/EpThread.h"

#include "datamodel/AnalysisInfo.h"
#include "datamodel/OtuInfo.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ThreadProgressRelay.h"
#include "likelihood/EvoProbabilities.h"
#include "likelihood/ModelFactory.h"
#include "likelihood/ModelInfo.h"

TEpThread::TEpThread(std::unique_ptr<TAnalysisInfo> AInfo, QObject *AParent)
    : TTreeSearchThread(AParent), FOwnedInfo(std::move(AInfo)), FInfo(FOwnedInfo.get())
{
}

TEpThread::TEpThread(TAnalysisInfo &AInfo, QObject *AParent)
    : TTreeSearchThread(AParent), FInfo(&AInfo)
{
}

TEpThread::~TEpThread()
{
    // The worker uses this object's members, so it must have ended before they are destroyed.
    StopAndWait();
}

std::unique_ptr<TEpComputer> TEpThread::MakeComputer()
{
    TAnalysisInfo &info = *FInfo;
    TTreeList *list = info.MyOriTreeList();
    if (!list || list->NoOfTrees() == 0 || !list->isRooted)
        throw EVexaError(QStringLiteral(
            "EP calculation requires a rooted tree but the input tree is not rooted"));
    if (!info.MyMLSeqs || info.MyMLSeqs->isEmpty())
        throw EVexaError(QStringLiteral("EP calculation needs the sequences of the tree's taxa."));
    const TTreeData &tree = *list->Items(0);
    QStringList names, seqs;
    for (int t = 0; t < tree.NoOfOTUs(); ++t) {
        const QString name = list->OTUName(t);
        // Sequences are put in tip order, whatever order the record has: with MyTaxaNames A, B and
        // a first tip named B, k is 1 and the second sequence comes first. Without names the tip
        // index is used directly.
        const qsizetype k = info.MyTaxaNames ? info.MyTaxaNames->indexOf(name) : t;
        if (k < 0 || k >= info.MyMLSeqs->size())
            throw EVexaError(QStringLiteral("The taxon %1 of the tree has no sequence.").arg(name));
        names << name;
        seqs << info.MyMLSeqs->at(k);
    }
    QStringList outgroup;
    for (const QString &line : info.MyGpNames()) {
        // The name before the sign must not be empty: "Chimp=Outgroup" adds Chimp, "=outgroup"
        // adds nothing.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0 &&
            line.mid(eq + 1).trimmed().compare(QLatin1String("outgroup"), Qt::CaseInsensitive) == 0)
            outgroup << line.left(eq).trimmed();
    }
    for (const TOtuInfo &otu : info.MyUsedOtuInfos)
        if (otu.IsOutgroup && !outgroup.contains(otu.Name))
            outgroup << otu.Name;
    auto model =
        CreateSubstitutionModel(info, [this](int, const QString &) { return Terminated(); });
    // The caption names the model every pruned tree was fitted under.
    TModelInfo described;
    // The name has to be read here, since the model is moved into the computer below.
    model->GetInfo(&described);
    info.FullModelName = described.FullName;
    auto computer = std::make_unique<TEpComputer>(tree, names, seqs, std::move(model), outgroup,
                                                  info.MaxRateRatio);
    computer->NoOfThreads = info.NumThreads;
    return computer;
}

void TEpThread::Search()
{
    FIsSuccess = false;
    FLog.clear();
    try {
        auto computer = MakeComputer();
        computer->StopFlag = &TerminationFlag();
        computer->OnStatus = [this](int APercent, const QString &AStatus) {
            // A negative percent only asks whether to stop, so it passes the pause gate without
            // touching the status row or the bar.
            if (APercent < 0)
                return StopAnswered(!PassPauseGate());
            if (Relay() && ShowProgress)
                Relay()->ReportStatus(QStringLiteral("Status"), AStatus);
            return OnProgress(APercent);
        };
        if (FitProgress)
            computer->OnFitProgress = [this](int APercent, const QString &AStatus) {
                return StopAnswered(FitProgress(APercent, AStatus));
            };
        computer->Compute();
        FNoOfStates = computer->NoOfStates();
        FNoOfSites = computer->NoOfSites();
        FEpValues = computer->EpValues();
        FStateProbs = computer->StateProbs();
        // Set last, so an exception while computing or copying leaves the run marked as failed.
        FIsSuccess = true;
    } catch (const EVexaStopped &) {
        // A stop is passed on to the caller instead of being logged as a failed calculation.
        throw;
    } catch (const EVexaError &e) {
        FLog << QStringLiteral("An error occurred while calculating EP values: ") + e.message();
    } catch (const std::exception &e) {
        FLog << QStringLiteral("An error occurred while calculating EP values: ") +
                    QString::fromLocal8Bit(e.what());
    }
}
