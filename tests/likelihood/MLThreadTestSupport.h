#pragma once

#include "MLTreeTestSupport.h"

#include "datamodel/AnalysisInfo.h"
#include "datamodel/DistPack.h"
#include "datamodel/TreePack.h"
#include "treesearch/TreeSearchThread.h"

#include <QCoreApplication>

#include <memory>

// The record of an ML run on the 16-taxon alignment under AModel, with the
// user tree AUserTree when it is not empty and the model test when asked.
inline std::unique_ptr<TAnalysisInfo> MLRunInfo(TDistType AModel, const QString &AUserTree,
                                                bool AModelTest)
{
    const TTestAlignment alignment = ReadTestFasta(QStringLiteral("likelihood/ml_alignment.fasta"));
    auto info = std::make_unique<TAnalysisInfo>();
    info->MyDistPack = std::make_unique<TDistPack>();
    info->MyDistPack->Clear();
    info->MyDistPack->AddType(gdOneNuc);
    info->MyDistPack->AddType(AModel);
    info->MyTreePack = std::make_unique<TTreePack>();
    if (AModelTest)
        info->MyTreePack->AddType(ttModelTest);
    if (!AUserTree.isEmpty()) {
        info->MyTreePack->AddType(ttUserTree);
        info->UserTreeNewick = AUserTree;
    }
    info->MyMLSeqs = std::make_unique<QStringList>(alignment.Seqs);
    info->MyTaxaNames = std::make_unique<QStringList>(alignment.Names);
    info->NoOfSeqs = int(alignment.Seqs.size());
    info->NumThreads = 1;
    info->MLBLensFilter = -1;
    return info;
}

// The tree of ml_tree.nwk as a Newick text.
inline QString MLUserTree()
{
    return ReadTestDataLines(QStringLiteral("likelihood/ml_tree.nwk")).join(QString());
}

// Starts the thread, waits for its end and delivers its reports.
inline void RunToEnd(TTreeSearchThread &AThread)
{
    AThread.FreeOnTerminate = false;
    AThread.Start();
    AThread.wait();
    QCoreApplication::processEvents();
}
