#include "treesearch/MPTreeThreads.h"
#include "treesearch/ParsimSearchThreads.h"
#include "treesearch/TreeSearchThread.h"

#include "DistTreeChecks.h"
#include "ParsimonyTestData.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "foundation/VexaRandom.h"

#include <QCoreApplication>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Deletes a thread while its worker waits at the pause gate in the middle of
// its work. The worker goes on from the gate once the stop is requested, so
// it touches its own class's members after the delete has begun: under
// AddressSanitizer this is where a class that frees them before the worker
// has ended shows up.
void DeleteWhileWaiting(std::unique_ptr<TTreeSearchThread> AThread)
{
    AThread->FreeOnTerminate = false;
    AThread->ShowProgress = false;
    AThread->Pause();
    AThread->Start();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!AThread->WaitingAtGate() && !AThread->isFinished() &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(AThread->WaitingAtGate()) << "the worker never reached the gate";
    AThread.reset();
    QCoreApplication::processEvents();
}

} // namespace

TEST(ThreadLifetime, DeletingARunningSearchStopsItsWorkerBeforeItsMembersGo)
{
    const QStringList seqs = ParsimonyFixture(QStringLiteral("dna40"));
    const std::vector<QByteArray> rows = EncodedRows(seqs, true);
    const int sites = int(seqs.first().size());
    // Branch-and-bound takes at most 32 taxa.
    const QStringList few = ParsimonyFixture(QStringLiteral("dna12"));
    const std::vector<QByteArray> fewRows = EncodedRows(few, true);
    TDoubleMatrix D = ReadPhylipMatrix(QStringLiteral("treesearch/sim10.phy"));
    const int n = int(D.size());
    struct TCase
    {
        const char *Name;
        std::function<std::unique_ptr<TTreeSearchThread>(TTreeList &, TTreeData &)> Make;
    };
    const TCase cases[] = {
        {"min-mini",
         [&](TTreeList &l, TTreeData &) {
             return std::make_unique<TMiniMini_CNISearchThread>(&l, &rows, sites, 4, 3, 2);
         }},
        {"random addition",
         [&](TTreeList &l, TTreeData &) {
             return std::make_unique<TRBA_CNISearchThread>(&l, &rows, sites, 4, 3, 10);
         }},
        {"branch and bound",
         [&](TTreeList &l, TTreeData &) {
             return std::make_unique<TBranchBoundSearchThread>(&l, &fewRows,
                                                               int(few.first().size()), 4);
         }},
        {"MP",
         [&](TTreeList &l, TTreeData &) {
             auto t = std::make_unique<TMPTreeSearchThread>(&l, rows, sites, 8);
             t->SetRandomAddReps(10);
             return t;
         }},
        {"NJ",
         [&](TTreeList &, TTreeData &t) { return std::make_unique<TNJTreeSearchThread>(&t, &D); }},
        {"UPGMA", [&](TTreeList &,
                      TTreeData &t) { return std::make_unique<TUPGMATreeSearchThread>(&t, &D); }},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        SetRan1Seed(7);
        TTreeList list;
        TTreeData tree(n, true, false, false);
        DeleteWhileWaiting(c.Make(list, tree));
    }
}
