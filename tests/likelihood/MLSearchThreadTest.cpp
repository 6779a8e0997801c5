#include "MLTreeTestSupport.h"

#include "datamodel/MAnalysisInfo.h"
#include "datamodel/mdistpack.h"
#include "datamodel/mtreepack.h"
#include "foundation/MRuntimeProgress.h"
#include "likelihood/MLSearchThread.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "likelihood/ModelInfo.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

// The record of an ML run on the 16-taxon alignment under ADistType.
std::unique_ptr<TAnalysisInfo> RunInfo(TDistType AModel, const QString &AUserTree, bool AModelTest)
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

QString UserTree() { return ReadTestDataLines(QStringLiteral("likelihood/ml_tree.nwk")).join(QString()); }

void RunToEnd(TTreeSearchThread &AThread)
{
    AThread.FreeOnTerminate = false;
    AThread.Start();
    AThread.wait();
    QCoreApplication::processEvents();
}

} // namespace

TEST(MLSearchThreadTest, AnalyseThreadOptimisesTheUserTreeAndHandsOverTheAnalyzer)
{
    auto info = RunInfo(gdHKY, UserTree(), false);
    TRuntimeProgress progress;
    progress.SetAnalysisInfo(info.get());
    TMLTreeAnalyzeThread thread(nullptr);
    thread.SetProgressDlg(&progress);
    RunToEnd(thread);
    ASSERT_EQ(thread.ReturnValue(), 0) << thread.ExceptionMessage().toStdString();
    EXPECT_FALSE(thread.Canceled());
    auto *analyzer = dynamic_cast<TMLTreeAnalyzer *>(info->MyMLAnalyzer.get());
    ASSERT_NE(analyzer, nullptr);
    EXPECT_EQ(analyzer, thread.GetAnalyzer());
    EXPECT_TRUE(analyzer->GetIsUserTree());
    // The HKY value iqtree2 reaches on this tree (ml_optimised_lnl.tsv).
    EXPECT_GE(analyzer->GetLogLikelihood(), -13612.3801 - 0.01);
    EXPECT_EQ(info->MyOriTreeList()->NoOfTrees(), 1);
}

TEST(MLSearchThreadTest, StoppedOrFailedRunsLeaveNoAnalyzerInTheRecord)
{
    const struct {
        const char *Name;
        QString Tree;
        bool StopBeforeStart;
        bool StopDuringRun;
        const char *Message;
    } cases[] = {
        {"stopped before it starts", UserTree(), true, false, ""},
        {"stopped while optimising", UserTree(), false, true, ""},
        {"a tree of other taxa", QStringLiteral("((a,b),(c,d));"), false, false, "user tree"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        auto info = RunInfo(gdHKY, c.Tree, false);
        TRuntimeProgress progress;
        progress.SetAnalysisInfo(info.get());
        TMLTreeAnalyzeThread thread(nullptr);
        thread.SetProgressDlg(&progress);
        int reports = 0;
        if (c.StopDuringRun)
            thread.AnalysisProgress = [&](int, const QString &) { return ++reports > 3; };
        if (c.StopBeforeStart)
            thread.RequestTermination();
        RunToEnd(thread);
        EXPECT_EQ(thread.ReturnValue(), 1);
        EXPECT_EQ(thread.Canceled(), c.StopBeforeStart || c.StopDuringRun);
        EXPECT_EQ(info->MyMLAnalyzer, nullptr);
        EXPECT_EQ(thread.GetAnalyzer(), nullptr);
        EXPECT_TRUE(thread.ExceptionMessage().contains(QLatin1String(c.Message)))
            << thread.ExceptionMessage().toStdString();
        EXPECT_EQ(thread.ExceptionName, *c.Message ? QLatin1String("HandledException") : QLatin1String("none"));
    }
}

TEST(MLSearchThreadTest, ModelTestThreadFillsTheRecords)
{
    auto info = RunInfo(gdTamuraNei, QString(), true);
    TRuntimeProgress progress;
    progress.SetAnalysisInfo(info.get());
    TModelTestThread thread(nullptr, 2);
    thread.SetProgressDlg(&progress);
    RunToEnd(thread);
    ASSERT_EQ(thread.ReturnValue(), 0) << thread.ExceptionMessage().toStdString();
    auto *analyzer = dynamic_cast<TMLTreeAnalyzer *>(info->MyMLAnalyzer.get());
    ASSERT_NE(analyzer, nullptr);
    ASSERT_EQ(analyzer->ModelInfoList.Count(), 24);
    EXPECT_EQ(analyzer->ModelInfoList.GetItems(2)->ModelName, QLatin1String("GTR+G"));
    EXPECT_EQ(analyzer->ModelInfoList.GetItems(21)->ModelName, QLatin1String("JC+I"));
}
