#include "likelihood/WorkerTeam.h"

#include "foundation/ErrorMessages.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Busy work that ends only when the team asks it to stop.
void WorkUntilStopped(const TWorkerTeam &ATeam)
{
    while (!ATeam.StopRequested())
        std::this_thread::yield();
    ATeam.CheckStop();
}

std::size_t OwnStackSize()
{
    pthread_attr_t attributes;
    std::size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        pthread_attr_getstacksize(&attributes, &size);
        pthread_attr_destroy(&attributes);
    }
    return size;
}

} // namespace

TEST(MLWorkerTeamTest, CoordinatorIsWorkerZeroAndWorkersPersistAcrossRounds)
{
    TWorkerTeam team(4);
    ASSERT_EQ(team.NoOfWorkers(), 4);
    const std::thread::id coordinator = std::this_thread::get_id();
    std::vector<std::vector<std::thread::id>> threads(3, std::vector<std::thread::id>(4));
    std::vector<std::size_t> stacks(4, 0);
    for (int round = 0; round < 3; ++round)
        team.Run([&](int AWorker) {
            threads[round][AWorker] = std::this_thread::get_id();
            stacks[AWorker] = OwnStackSize();
        });
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(threads[round][0], coordinator);
        EXPECT_EQ(threads[round], threads[0]) << "the same threads serve every round";
    }
    EXPECT_EQ(std::set<std::thread::id>(threads[0].begin(), threads[0].end()).size(), 4u);
    for (int w = 1; w < 4; ++w)
        EXPECT_EQ(stacks[w], TWorkerTeam::WorkerStackSize);

    for (int requested : {0, -2, 1}) {
        TWorkerTeam alone(requested);
        EXPECT_EQ(alone.NoOfWorkers(), 1);
        std::thread::id ran;
        alone.Run([&](int) { ran = std::this_thread::get_id(); });
        EXPECT_EQ(ran, coordinator);
    }
}

TEST(MLWorkerTeamTest, FailuresReachTheCoordinator)
{
    TWorkerTeam team(4);
    // One worker fails; the others, which would run forever, are stopped and
    // the coordinator gets the failure itself.
    try {
        team.Run([&](int AWorker) {
            if (AWorker == 2)
                throw EVexaError(QStringLiteral("worker 2 failed"), 17);
            WorkUntilStopped(team);
        });
        FAIL() << "the failure was lost";
    } catch (const EVexaStopped &) {
        FAIL() << "a failure was reported as a stop";
    } catch (const EVexaError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("worker 2 failed"));
        EXPECT_EQ(e.helpContext(), 17);
    }

    // A failure of the coordinator's own share, of another exception type.
    EXPECT_THROW(team.Run([&](int AWorker) {
        if (AWorker == 0)
            throw std::runtime_error("coordinator failed");
        WorkUntilStopped(team);
    }),
                 std::runtime_error);

    // A stop raised first does not hide a real error raised later.
    std::mutex order;
    bool stopped = false;
    EXPECT_THROW(team.Run([&](int AWorker) {
        if (AWorker == 1) {
            std::lock_guard<std::mutex> lock(order);
            stopped = true;
            RaiseUserStopped();
        }
        if (AWorker == 3) {
            while (!team.StopRequested())
                std::this_thread::yield();
            throw std::logic_error("late failure");
        }
    }),
                 std::logic_error);
    EXPECT_TRUE(stopped);

    // The team is still usable, and a new round starts without the old stop.
    std::atomic<int> ran{0};
    team.Run([&](int) { ++ran; });
    EXPECT_EQ(ran.load(), 4);
}

TEST(MLWorkerTeamTest, StopRequestsEndTheRoundAsStopped)
{
    TWorkerTeam team(3);
    std::thread stopper;
    EXPECT_THROW(team.Run([&](int AWorker) {
        if (AWorker == 1)
            stopper = std::thread([&team] { team.RequestStop(); });
        WorkUntilStopped(team);
    }),
                 EVexaStopped);
    stopper.join();

    // Shares that return normally while a stop is pending still end as stopped.
    std::atomic<bool> flag{false};
    team.SetExternalStopFlag(&flag);
    EXPECT_THROW(team.Run([&](int AWorker) {
        if (AWorker == 0)
            flag = true;
    }),
                 EVexaStopped);
    flag = false;
    EXPECT_NO_THROW(team.Run([](int) {}));
    team.SetExternalStopFlag(nullptr);

    // A work function may not start a round of its own team.
    EXPECT_THROW(team.Run([&](int AWorker) {
        if (AWorker == 0)
            team.Run([](int) {});
    }),
                 EVexaError);
}

TEST(MLWorkerTeamTest, ItemsAreHandedOutOnceEach)
{
    using TItems = void (*)(TWorkerTeam &, int, const TWorkerTeam::TItemWork &);
    const std::pair<const char *, TItems> ways[] = {
        {"ForEachItem",
         [](TWorkerTeam &ATeam, int ANoOfItems, const TWorkerTeam::TItemWork &AWork) {
             ATeam.ForEachItem(ANoOfItems, AWork);
         }},
        {"ShareItems", [](TWorkerTeam &ATeam, int ANoOfItems, const TWorkerTeam::TItemWork &AWork) {
             ATeam.ShareItems(ANoOfItems, AWork);
         }}};
    for (const auto &way : ways)
        for (int workers : {1, 2, 5}) {
            SCOPED_TRACE(testing::Message() << way.first << " on " << workers << " workers");
            TWorkerTeam team(workers);
            const auto items = [&](int ANoOfItems, const TWorkerTeam::TItemWork &AWork) {
                way.second(team, ANoOfItems, AWork);
            };
            // No more items than workers (ShareItems hands those out by
            // worker), and more.
            for (int count : {0, 1, 3, workers, 200}) {
                std::vector<std::atomic<int>> seen(count);
                items(count, [&](int, int AItem) { ++seen[AItem]; });
                for (int i = 0; i < count; ++i)
                    EXPECT_EQ(seen[i].load(), 1) << "item " << i;
            }
            std::atomic<int> done{0};
            EXPECT_THROW(items(1000,
                               [&](int, int AItem) {
                                   if (AItem == 10)
                                       team.RequestStop();
                                   ++done;
                               }),
                         EVexaStopped);
            EXPECT_LT(done.load(), 1000) << "no new item after a stop";
            // One item fails, or asks to stop: the round raises the failure
            // or the stop, with many items and with one a worker.
            const struct
            {
                int Count, Failing;
                bool Stop;
            } ends[] = {{50, 7, false}, {workers, workers - 1, false}, {workers, 0, true}};
            for (const auto &e : ends) {
                const auto work = [&](int, int AItem) {
                    if (AItem != e.Failing)
                        return;
                    if (e.Stop)
                        team.RequestStop();
                    else
                        throw EVexaError(QStringLiteral("item %1 failed").arg(AItem));
                };
                if (e.Stop)
                    EXPECT_THROW(items(e.Count, work), EVexaStopped) << e.Count << " items";
                else
                    EXPECT_THROW(items(e.Count, work), EVexaError) << e.Count << " items";
            }
            // Still usable, without the old stop.
            done = 0;
            items(20, [&](int, int) { ++done; });
            EXPECT_EQ(done.load(), 20);
        }
}

// Each worker is told once that no item is left, with the last item it did
// (-1 for none), and only after that item: the model test hands a finished
// worker's threads to the fits still running this way.
TEST(MLWorkerTeamTest, EachWorkerFinishesOnceAfterItsLastItem)
{
    for (int workers : {1, 3})
        for (int count : {0, 2, 40}) {
            SCOPED_TRACE(testing::Message() << count << " items on " << workers << " workers");
            TWorkerTeam team(workers);
            std::vector<int> last(workers, -1), finished(workers, 0), told(workers, -2);
            team.ForEachItem(
                count,
                [&](int AWorker, int AItem) {
                    EXPECT_EQ(finished[AWorker], 0);
                    last[AWorker] = AItem;
                },
                [&](int AWorker, int ALast) {
                    ++finished[AWorker];
                    told[AWorker] = ALast;
                });
            for (int w = 0; w < workers; ++w) {
                EXPECT_EQ(finished[w], 1) << "worker " << w;
                EXPECT_EQ(told[w], last[w]) << "worker " << w;
            }
        }
}

// With no more items than workers, a worker does its own item or none: the
// rounds over pattern ranges rely on a range's blocks staying with one
// core. Only the coordinator, done with its own, takes an item whose worker
// is late; workers without an item of their own take none.
TEST(MLWorkerTeamTest, SharedItemsStayWithTheirWorkerOrTheCoordinator)
{
    TWorkerTeam team(6);
    for (int count : {2, 6}) {
        SCOPED_TRACE(testing::Message() << count << " items on 6 workers");
        std::vector<std::atomic<int>> strays(count);
        for (int round = 0; round < 3000; ++round)
            team.ShareItems(count, [&](int AWorker, int AItem) {
                if (AWorker != AItem && AWorker != 0)
                    ++strays[AItem];
            });
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(strays[i].load(), 0) << "item " << i << " done by another worker";
    }
}

TEST(MLWorkerTeamTest, ShortRoundsOfBothKindsFollowEachOther)
{
    // Thousands of rounds of a few microseconds, shared items and whole
    // rounds in turn, some with pauses long enough for the workers to block:
    // no round is lost, none is taken twice.
    TWorkerTeam team(4);
    std::atomic<long> sum{0};
    long expected = 0;
    for (int round = 0; round < 3000; ++round) {
        if (round % 500 == 499)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (round % 3 == 0) {
            team.Run([&](int AWorker) { sum += AWorker + 1; });
            expected += 1 + 2 + 3 + 4;
        } else {
            const int count = 1 + round % 17;
            team.ShareItems(count, [&](int, int AItem) { sum += AItem; });
            expected += long(count) * (count - 1) / 2;
        }
    }
    EXPECT_EQ(sum.load(), expected);
}

TEST(MLWorkerTeamTest, ContiguousRanges)
{
    struct Case
    {
        int Workers;
        int Items;
        std::vector<std::pair<int, int>> Ranges;
    };
    const Case cases[] = {
        {4, 45, {{0, 11}, {12, 22}, {23, 33}, {34, 44}}},
        {3, 1, {{0, 0}, {1, 0}, {1, 0}}},
        {2, 0, {{0, -1}, {0, -1}}},
        {1, 7, {{0, 6}}},
        {3, 6, {{0, 1}, {2, 3}, {4, 5}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Items << " items on " << c.Workers << " workers");
        for (int w = 0; w < c.Workers; ++w)
            EXPECT_EQ(TWorkerTeam::RangeOf(w, c.Workers, c.Items), c.Ranges[w]) << "worker " << w;
    }
    EXPECT_EQ(TWorkerTeam::RangeOf(4, 4, 45), (std::pair<int, int>{0, -1})) << "no such worker";
}
