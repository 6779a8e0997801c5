#include "MLThreadTestSupport.h"

#include "datamodel/MAnalysisInfo.h"
#include "datamodel/mdistpack.h"
#include "datamodel/mtreepack.h"
#include "foundation/MRuntimeProgress.h"
#include "likelihood/MLSearchThread.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "likelihood/ModelInfo.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

TEST(MLSearchThreadTest, AnalyseThreadOptimisesTheUserTreeAndHandsOverTheAnalyzer)
{
    auto info = MLRunInfo(gdHKY, MLUserTree(), false);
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
        {"stopped before it starts", MLUserTree(), true, false, ""},
        {"stopped while optimising", MLUserTree(), false, true, ""},
        {"a tree of other taxa", QStringLiteral("((a,b),(c,d));"), false, false, "user tree"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        auto info = MLRunInfo(gdHKY, c.Tree, false);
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
    auto info = MLRunInfo(gdTamuraNei, QString(), true);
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
