/*
 * Checks the random number generator, its integer and bootstrap draws, and the generators made for
 * replicates. Reference files give the expected values, compared exactly, because a seed has to
 * reproduce its results. The functions exist both as methods of TRan1Generator and as free
 * functions on one shared generator, so tests of the latter call SetRan1Seed first. Remaining
 * tests cover ranges, refused arguments, independence of replicates, and use of the shared
 * generator from several threads.
 */
#include "foundation/VexaRandom.h"

#include "NumericTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <thread>

namespace {

// The reference draws of each seed, in order.
std::map<int, std::vector<double>> ReferenceStreams()
{
    std::map<int, std::vector<double>> streams;
    for (const auto &row : ReferenceRows("ran1")) {
        auto &stream = streams[static_cast<int>(row[0])];
        // The second column numbers the draws of a seed from 1, so the next one must be the
        // stream's size plus one. A missing or misplaced row shows up here instead of as a wrong
        // draw.
        EXPECT_EQ(stream.size() + 1, static_cast<std::size_t>(row[1]));
        stream.push_back(row[2]);
    }
    return streams;
}

// Rows (seed, N, k, value) gathered as the values of each seed and N in order of k.
std::map<std::pair<int, int>, std::vector<int>> IntegerSequences(const QString &AName)
{
    // The k column is not read: the rows are taken to be in order of k already.
    std::map<std::pair<int, int>, std::vector<int>> sequences;
    for (const auto &row : ReferenceRows(AName))
        sequences[{static_cast<int>(row[0]), static_cast<int>(row[1])}].push_back(
            static_cast<int>(row[3]));
    return sequences;
}

// ACount must not exceed the number of values, as the end of the range is not checked.
std::vector<double> Prefix(const std::vector<double> &AValues, std::size_t ACount)
{
    return std::vector<double>(AValues.begin(), AValues.begin() + ACount);
}

// Takes the generator by reference, so the draws advance the caller's own stream.
std::vector<double> Draws(TRan1Generator &AGenerator, std::size_t ACount)
{
    std::vector<double> draws(ACount);
    for (auto &d : draws)
        d = AGenerator.Ran1();
    return draws;
}

} // namespace

TEST(Ran1, SeededStreamsMatchTheReferenceDraws)
{
    const auto streams = ReferenceStreams();
    ASSERT_GE(streams.size(), 6u);
    for (const auto &[seed, expected] : streams) {
        // Seeding a generator that has already drawn must restart it, 0 included.
        TRan1Generator generator;
        Draws(generator, 5);
        generator.SetSeed(seed);
        // Compares doubles without a tolerance, since a difference in the last bit already means
        // another stream.
        EXPECT_EQ(Draws(generator, expected.size()), expected) << "seed " << seed;

        // Moves the shared generator on first, so that the seeding below has something to restart.
        Ran1();
        SetRan1Seed(seed);
        for (std::size_t k = 0; k < expected.size(); ++k)
            ASSERT_EQ(Ran1(), expected[k])
                << "shared generator, seed " << seed << ", draw " << k + 1;
    }
}

TEST(Ran1, EquivalentSeedings)
{
    const auto streams = ReferenceStreams();
    TRan1Generator unseeded;
    EXPECT_EQ(Draws(unseeded, 120), Prefix(streams.at(1), 120))
        << "an unseeded stream is that of seed 1";
    // A negative seed starts the same stream as its absolute value. The largest int is the
    // furthest this can be tried, as its negation still fits an int.
    for (int seed : {1, 7, 12345, 2147483647}) {
        TRan1Generator negative(-seed);
        EXPECT_EQ(Draws(negative, 40), Prefix(streams.at(seed), 40)) << "seed " << -seed;
    }
}

TEST(Ran1, DrawsStayInTheUnitInterval)
{
    TRan1Generator generator(2024);
    // Each bound starts at the opposite end, so the first draw replaces both.
    double low = 1, high = 0, sum = 0;
    const int count = 200000;
    for (int k = 0; k < count; ++k) {
        const double u = generator.Ran1();
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
        low = std::min(low, u);
        high = std::max(high, u);
        sum += u;
    }
    // With 200000 draws about 20 are expected below 1e-4 and as many above 1 - 1e-4. The mean of
    // that many uniform draws has a standard deviation near 0.00065, so 0.005 is a wide margin,
    // and the fixed seed makes the outcome repeatable.
    EXPECT_LT(low, 1e-4);
    EXPECT_GT(high, 1 - 1e-4);
    EXPECT_NEAR(sum / count, 0.5, 0.005);
}

TEST(URan, MatchesTheReferenceDraws)
{
    const auto expected = IntegerSequences("uran");
    ASSERT_EQ(expected.size(), 4u);
    for (const auto &[key, values] : expected) {
        TRan1Generator generator(key.first);
        for (std::size_t k = 0; k < values.size(); ++k)
            ASSERT_EQ(generator.URan(key.second), values[k])
                << "seed " << key.first << ", N " << key.second << ", draw " << k + 1;
    }
}

TEST(URan, EdgeRangesAndRefusals)
{
    TRan1Generator generator(5);
    // URan(N) yields integers from 0 to N - 1, which leaves 0 as the one possible result for N =
    // 1.
    for (int k = 0; k < 1000; ++k)
        ASSERT_EQ(generator.URan(1), 0);
    for (int n : {0, -1, -2147483647 - 1}) {
        ExpectNumericError([&] { generator.URan(n); }, "Error in URan function");
        ExpectNumericError([&] { URan(n); }, "Error in URan function");
    }
}

TEST(BootstrapResampleCounts, MatchesTheReferenceCounts)
{
    const auto expected = IntegerSequences("bootstrap");
    ASSERT_EQ(expected.size(), 2u);
    for (const auto &[key, counts] : expected) {
        std::vector<int> got;
        TRan1Generator generator(key.first);
        // The vector starts empty, so the call itself has to make room for the counters.
        generator.BootstrapResampleCounts(got, key.second);
        EXPECT_EQ(got, counts) << "seed " << key.first;

        SetRan1Seed(key.first);
        // Starts with three counters of 77, which must be cleared rather than added to, and the
        // vector must grow if N is larger.
        std::vector<int> shared(3, 77);
        BootstrapResampleCounts(shared, key.second);
        EXPECT_EQ(shared, counts) << "shared generator, seed " << key.first;
    }
}

TEST(BootstrapResampleCounts, SizesAndRefusals)
{
    TRan1Generator generator(31);
    // A copy keeps the state from before the call, so the comparison below can show that no draw
    // was used up.
    const TRan1Generator before = generator;
    std::vector<int> counts{4, 5};
    generator.BootstrapResampleCounts(counts, 0);
    EXPECT_EQ(counts, (std::vector<int>{4, 5})) << "nothing to draw";
    EXPECT_TRUE(generator == before) << "no draw for N = 0";

    // Counters past N belong to the caller and stay.
    std::vector<int> longer(1000, -9);
    generator.BootstrapResampleCounts(longer, 600);
    // Each of the 600 draws raises one counter by one, so the counters used add up to N.
    EXPECT_EQ(std::accumulate(longer.begin(), longer.begin() + 600, 0), 600);
    EXPECT_TRUE(std::all_of(longer.begin(), longer.begin() + 600, [](int c) { return c >= 0; }));
    EXPECT_TRUE(std::all_of(longer.begin() + 600, longer.end(), [](int c) { return c == -9; }));

    ExpectNumericError([&] { generator.BootstrapResampleCounts(counts, -1); },
                       "Error in BootstrapResampleCounts function");
}

TEST(ReplicateGenerators, DependOnTheSeedAloneAndDiffer)
{
    SetRan1Seed(8);
    std::vector<TRan1Generator> first = NewReplicateGenerators(50);
    const double sharedAfter = Ran1();
    // The same seed has to be set again before the second batch, which would otherwise be made
    // from a later point of the shared stream.
    SetRan1Seed(8);
    std::vector<TRan1Generator> second = NewReplicateGenerators(50);
    EXPECT_EQ(Ran1(), sharedAfter)
        << "seeding replicates advances the shared stream by a fixed amount";
    ASSERT_EQ(first.size(), 50u);

    std::vector<std::vector<int>> replicates;
    for (std::size_t r = 0; r < first.size(); ++r) {
        // Replicates are drawn in another order than they were made.
        const std::size_t k = first.size() - 1 - r;
        std::vector<int> a, b;
        first[k].BootstrapResampleCounts(a, 300);
        second[k].BootstrapResampleCounts(b, 300);
        EXPECT_EQ(a, b) << "replicate " << k;
        replicates.push_back(a);
    }
    // Sorting brings equal replicates next to each other, so comparing neighbours finds a repeat
    // anywhere in the list.
    std::sort(replicates.begin(), replicates.end());
    EXPECT_EQ(std::adjacent_find(replicates.begin(), replicates.end()), replicates.end())
        << "two replicates drew the same sites";

    // Adjacent replicates share no more sites than independent samples do
    // (about 48% of N for two resamples of N); a generator seeded from
    // the state of the one before would repeat most of its draws.
    double shared = 0.0;
    for (std::size_t k = 0; k + 1 < first.size(); ++k) {
        std::vector<int> a, b;
        // Works on copies, because first[k + 1] serves as y now and as x in the next round and
        // must start from the same state both times.
        TRan1Generator x = first[k], y = first[k + 1];
        x.BootstrapResampleCounts(a, 1000);
        y.BootstrapResampleCounts(b, 1000);
        // A site drawn twice in one replicate and once in the other counts as one shared draw, the
        // smaller of the two counts.
        for (std::size_t i = 0; i < a.size(); ++i)
            shared += std::min(a[i], b[i]);
    }
    // Averages over the 49 neighbouring pairs of 1000 draws each; 0.55 leaves room above the
    // expected 0.48 but not for repeated streams.
    EXPECT_LT(shared / (1000.0 * double(first.size() - 1)), 0.55);

    TRan1Generator copy = first[0];
    // Both start from the same state, as the copy was made before either drew, and each then
    // advances by itself.
    EXPECT_EQ(Draws(copy, 30), Draws(first[0], 30)) << "a copy repeats its original";
    EXPECT_TRUE(NewReplicateGenerators(0).empty());
}

TEST(SharedGenerator, ConcurrentCallsAreWholeDraws)
{
    const int threads = 4, perThread = 20000;
    SetRan1Seed(99);
    // The outer vector gets its full size before the threads start, and each thread writes only to
    // its own element, so drawn needs no lock.
    std::vector<std::vector<double>> drawn(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&drawn, t] {
            drawn[t].reserve(perThread);
            for (int k = 0; k < perThread; ++k)
                drawn[t].push_back(Ran1());
        });
    }
    // Wait for the threads to finish before their results are read.
    for (auto &w : workers)
        w.join();
    std::vector<double> all;
    for (const auto &d : drawn)
        all.insert(all.end(), d.begin(), d.end());

    // How the threads interleave is not predictable, so only the sorted values can be compared. If
    // two calls received the same draw or one was lost, the 80000 values would differ from those
    // one generator with seed 99 produces in sequence.
    TRan1Generator serial(99);
    std::vector<double> expected = Draws(serial, all.size());
    std::sort(all.begin(), all.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(all, expected) << "the threads together drew the serial stream";
}
