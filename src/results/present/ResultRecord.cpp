/*
 * Small steps shared by code that shows a finished analysis: checking that a record and its
 * likelihood analyzer exist, reading the model and tree source, and preparing the record's tree
 * list. The checks raise EVexaError, while the helpers for optional parts do nothing when the part
 * is absent.
 */
#include "results/present/ResultRecord.h"

#include "datamodel/AnalysisInfo.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "datamodel/TreePack.h"
#include "foundation/ErrorMessages.h"
#include "foundation/RuntimeProgress.h"
#include "foundation/VexaFormat.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "likelihood/ModelInfo.h"

void HideResultProgress(const TAnalysisInfo &ARecord)
{
    if (ARecord.MyProgress)
        ARecord.MyProgress->Hide();
}

// The reference is borrowed from the caller's pointer and is valid only while the record is held.
TAnalysisInfo &RequireResult(const TAnalysisRecordPtr &ARecord)
{
    if (!ARecord)
        throw EVexaError(QStringLiteral("There is no result to show."));
    return *ARecord;
}

TMLTreeAnalyzer &ResultAnalyzer(const TAnalysisInfo &ARecord)
{
    // The cast gives null both for a missing analyzer and for one of another type, so one test
    // covers these; an analyzer without a tree is refused too.
    auto *analyzer = dynamic_cast<TMLTreeAnalyzer *>(ARecord.MyMLAnalyzer.get());
    if (!analyzer || !analyzer->GetMLTree())
        throw EVexaError(
            QStringLiteral("The analysis produced no maximum likelihood result to show."));
    return *analyzer;
}

TModelInfo ResultModelInfo(const TMLTreeAnalyzer &AAnalyzer)
{
    TModelInfo info;
    AAnalyzer.GetModelInfo(info);
    return info;
}

QString TreeUsedText(const TMLTreeAnalyzer &AAnalyzer)
{
    return AAnalyzer.GetIsUserTree()
               ? QStringLiteral("For estimating ML values, a user-specified topology was used.")
               : QStringLiteral(
                     "For estimating ML values, a tree topology was automatically computed.");
}

// Without a tree list this does nothing, so a list has to be in place before the call. Lacking a
// progress object, the list's Information is emptied rather than left with old text.
void SetResultTreeListInfo(TAnalysisInfo &ARecord)
{
    TTreeList *list = ARecord.MyOriTreeList();
    if (!list)
        return;
    list->Information = ARecord.MyProgress ? ARecord.MyProgress->AnalysisOptions() : QStringList();
    if (ARecord.MyTaxaNames)
        for (qsizetype i = 0; i < ARecord.MyTaxaNames->size(); ++i)
            list->SetOTUName(int(i), ARecord.MyTaxaNames->at(i));
}

// Halves go to the even neighbour: level 3 gives 1.5 and becomes 2, level 5 gives 2.5 and becomes
// 2, and level 1 becomes 0.
void HalveSearchLevel(TAnalysisInfo &ARecord)
{
    if (ARecord.MyTreePack)
        ARecord.MyTreePack->SetSearchLevel(
            int(RoundHalfToEven(ARecord.MyTreePack->SearchLevel() * 0.5)));
}

void TakeAnalyzerTree(TAnalysisInfo &ARecord, const TMLTreeAnalyzer &AAnalyzer)
{
    // The list is created first because the reference taken below needs one to exist.
    if (!ARecord.MyOriTreeList())
        ARecord.SetMyOriTreeList(std::make_unique<TTreeList>());
    TTreeList &list = *ARecord.MyOriTreeList();
    // Clearing comes before the analyzer's tree is added, so that tree does not join earlier ones;
    // if Add then fails, the earlier contents are not restored.
    list.Clear();
    auto tree = std::make_unique<TTreeData>(AAnalyzer.GetNoOfSeqs(), true, false, false);
    AAnalyzer.GetTreeData(*tree);
    if (!list.Add(std::move(tree)))
        throw EVexaError(QStringLiteral("The likelihood tree could not be taken into the result."));
}
