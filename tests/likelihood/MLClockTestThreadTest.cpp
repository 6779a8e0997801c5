/*
 * The tests run a molecular clock test thread to its end and read the outcome from the analysis
 * record. ClockTestInfo makes the record, a TRuntimeProgress carries it, and the thread reaches it
 * through SetProgressDlg before RunToEnd. A finished run must fill the record with two fits,
 * without and with the clock, their statistics, two trees and a time table. A stopped or failed
 * run must leave these results out and report why.
 */
#include "MLThreadTestSupport.h"

#include "LikelihoodTestSupport.h"

#include "datamodel/AnalysisInfo.h"
#include "datamodel/DistPack.h"
#include "datamodel/OtuInfo.h"
#include "datamodel/TreeList.h"
#include "datamodel/TreePack.h"
#include "foundation/RuntimeProgress.h"
#include "likelihood/MLClockTestThread.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "likelihood/ModelInfo.h"

#include <QCoreApplication>

#include <cmath>

#include <gtest/gtest.h>

namespace {

// The record of a clock test on the clock-test fixture (the 16-taxon
// alignment and tree under K2P), the taxa in AOutgroup flagged as outgroup.
std::unique_ptr<TAnalysisInfo> ClockTestInfo(const QStringList &AOutgroup, bool AUserTree = true)
{
    // Without a user tree the record gets an empty tree string, which the test of failing runs
    // uses.
    auto info = MLRunInfo(gdKimura2para, AUserTree ? MLUserTree() : QString(), false);
    // The entries follow the order of MyTaxaNames, and every taxon is marked as used, so that the
    // outgroup flag is all that differs between them.
    for (const QString &name : *info->MyTaxaNames) {
        TOtuInfo otu;
        otu.Name = name;
        otu.IsUsed = true;
        otu.IsOutgroup = AOutgroup.contains(name);
        info->MyUsedOtuInfos.push_back(otu);
    }
    return info;
}

// T01 .. T15: every taxon of the fixture but T16.
QStringList AllButLast()
{
    QStringList names;
    // The number is padded to two digits with zeros, so 1 gives T01. Fifteen names in the outgroup
    // leave T16 alone in the ingroup.
    for (int t = 1; t <= 15; ++t)
        names << QStringLiteral("T%1").arg(t, 2, 10, QLatin1Char('0'));
    return names;
}

} // namespace

TEST(MLClockTestThreadTest, FinishedTestFillsTheRecordWithBothFits)
{
    // The fields used below are 0 the outgroup taxon, 3 and 6 the log likelihoods without and with
    // the clock, 7 the degrees of freedom, 8 the difference of the two fits and 9 the p value.
    const auto rows = ReadReferenceTable(QStringLiteral("clocktest/clock_lnl.tsv"), 10);
    ASSERT_EQ(rows.size(), 1u);
    auto info = ClockTestInfo({rows[0][0]});
    TRuntimeProgress progress;
    // The progress object and the thread work with bare pointers to info and progress. The
    // declaration order makes them go in reverse: thread, progress, record.
    progress.SetAnalysisInfo(info.get());
    TMLClockTestThread thread(nullptr);
    thread.SetProgressDlg(&progress);
    RunToEnd(thread);
    ASSERT_EQ(thread.ReturnValue(), 0) << thread.ExceptionMessage().toStdString();
    EXPECT_TRUE(thread.TestDone());
    EXPECT_FALSE(thread.Canceled());

    // The record holds the analyzer after the run through a more general pointer type, hence the
    // cast; it must still be there once the thread is done.
    auto *analyzer = dynamic_cast<TMLTreeAnalyzer *>(info->MyMLAnalyzer.get());
    ASSERT_NE(analyzer, nullptr);
    ASSERT_EQ(analyzer->ModelInfoList.Count(), 2);
    // The positions are fixed: item 0 is the fit without the clock, item 1 the one with it. The
    // texts and trees checked below depend on this order.
    const TModelInfo &W = *analyzer->ModelInfoList.GetItems(0);
    const TModelInfo &C = *analyzer->ModelInfoList.GetItems(1);
    // The fit without clock is iqtree2's and baseml's (clock_lnl.tsv), the
    // clocked one baseml's with the clock over the ingroup.
    EXPECT_NEAR(W.LnL, rows[0][3].toDouble(), 0.01);
    EXPECT_NEAR(C.LnL, rows[0][6].toDouble(), 0.01);
    // Each fit may be off by 0.01, so their difference may be off by 0.02.
    EXPECT_NEAR(W.LnL - C.LnL, rows[0][8].toDouble(), 0.02);
    bool isNumber = false;
    const double p = info->MolecularClockTest.toDouble(&isNumber);
    ASSERT_TRUE(isNumber) << info->MolecularClockTest.toStdString();
    // p is extremely small, so an absolute tolerance would accept 0 too. On the logarithms, 0.05
    // allows about 5 percent, and p = 0 fails with minus infinity.
    EXPECT_NEAR(std::log(p), std::log(rows[0][9].toDouble()), 0.05);
    EXPECT_EQ(info->LogLikelihoodWithoutClock, QString::number(W.LnL, 'f', 3));
    EXPECT_EQ(info->LogLikelihoodWithClock, QString::number(C.LnL, 'f', 3));
    EXPECT_EQ(info->DegreesOfFreedom, rows[0][7]);
    EXPECT_EQ(info->FullModelName, W.FullName);
    // The texts are compared as stored, so their formats count: three decimals for the gamma value
    // with the clock, two for the other three.
    EXPECT_EQ(info->GammaWithClock, QLatin1String("0.000"));
    EXPECT_EQ(info->GammaWithoutClock, QLatin1String("0.00"));
    EXPECT_EQ(info->InvarWithClock, QLatin1String("0.00"));
    EXPECT_EQ(info->InvarWithoutClock, QLatin1String("0.00"));
    // p is far below what "%.4e" shows with three exponent digits.
    EXPECT_TRUE(info->MolecularClockTest.contains(QLatin1String("E-1")))
        << info->MolecularClockTest.toStdString();

    TTreeList &list = *info->MyOriTreeList();
    ASSERT_EQ(list.NoOfTrees(), 2);
    EXPECT_EQ(list.ValueName, QLatin1String("LogL"));
    EXPECT_TRUE(list.Items(0)->isSE());
    EXPECT_FALSE(list.Items(0)->isStats());
    // The trees know their outgroup members by position in MyTaxaNames, not by name.
    const int outgroup = int(info->MyTaxaNames->indexOf(rows[0][0]));
    for (int k = 0; k < 2; ++k) {
        EXPECT_TRUE(list.Items(k)->IsOutgroupMember(outgroup));
        // Together with the line above, this shows that the flagged taxon and no other is in the
        // outgroup.
        EXPECT_EQ(list.Items(k)->NoOfOutgroupMembers(), 1);
    }
    ASSERT_TRUE(info->RelTimeTable);
    EXPECT_FALSE(info->RelTimeTable->isEmpty());
    // The last status text stays readable after the run and shows that the thread got as far as
    // the clock tree.
    EXPECT_EQ(progress.RunStatusInfo(QStringLiteral("status")),
              QLatin1String("Constructing clock tree"));
}

TEST(MLClockTestThreadTest, StoppedOrFailedTestsLeaveTheRecordWithoutResult)
{
    const struct
    {
        const char *Name;
        QStringList Outgroup;
        bool UserTree;
        bool StopBeforeStart;
        int StopAfterReports; // 0: never
        bool Canceled;
        const char *Message;
    } cases[] = {
        {"stopped before it starts", {QStringLiteral("T16")}, true, true, 0, true, ""},
        {"stopped while optimising the user tree",
         {QStringLiteral("T16")},
         true,
         false,
         3,
         true,
         ""},
        {"no outgroup",
         {},
         true,
         false,
         0,
         false,
         "Molecular clock test requires that an outgroup is defined"},
        {"no user tree", {QStringLiteral("T16")}, false, false, 0, false, "needs a user tree"},
        {"all taxa but one in the outgroup: no degree of freedom", AllButLast(), true, false, 0,
         false, "degrees of freedom"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        auto info = ClockTestInfo(c.Outgroup, c.UserTree);
        TRuntimeProgress progress;
        progress.SetAnalysisInfo(info.get());
        TMLClockTestThread thread(nullptr);
        thread.SetProgressDlg(&progress);
        int reports = 0;
        // The callback is set just for the case that needs it. With 3 it returns false for three
        // reports and true from the fourth on, which asks the thread to stop.
        if (c.StopAfterReports > 0)
            thread.AnalysisProgress = [&](int, const QString &) {
                return ++reports > c.StopAfterReports;
            };
        // The request is made before the thread runs and must still be in force once it does.
        if (c.StopBeforeStart)
            thread.RequestTermination();
        RunToEnd(thread);
        // A stop and a failure give the same return value 1; Canceled() tells them apart.
        EXPECT_EQ(thread.ReturnValue(), 1);
        EXPECT_FALSE(thread.TestDone());
        EXPECT_EQ(thread.Canceled(), c.Canceled);
        EXPECT_TRUE(thread.ExceptionMessage().contains(QLatin1String(c.Message)))
            << thread.ExceptionMessage().toStdString();
        // The results go into the record together, so none of them may be there after a run that
        // did not finish.
        EXPECT_EQ(info->MyMLAnalyzer, nullptr);
        EXPECT_TRUE(info->LogLikelihoodWithClock.isEmpty());
        EXPECT_TRUE(info->MolecularClockTest.isEmpty());
        EXPECT_FALSE(info->RelTimeTable);
        if (info->MyOriTreeList()) {
            // A finished test leaves two trees, one per fit, so more than one tree here would mean
            // that results were stored.
            EXPECT_LE(info->MyOriTreeList()->NoOfTrees(), 1);
        }
    }
}
