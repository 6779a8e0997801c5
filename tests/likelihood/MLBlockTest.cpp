#include "likelihood/MLBlock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Every element of a block holds its block's mark: two blocks that share
// storage, or a block that lost part of itself, show up as a wrong mark.
bool Holds(const TMLBlock &ABlock, double AMark)
{
    return std::all_of(ABlock.begin(), ABlock.end(),
                       [&](double AValue) { return AValue == AMark; });
}

bool IsZero(const TMLBlock &ABlock)
{
    return Holds(ABlock, 0.0);
}

} // namespace

// Small blocks, blocks of the sizes a likelihood tree keeps (tens of
// kilobytes to megabytes) and one larger than any slab's first size.
TEST(MLBlockStorage, BlocksAreZeroedApartAndZeroedAgainWhenTakenAfterAFree)
{
    const std::size_t sizes[] = {100, 8 * 1024 + 3, 16 * 1024, 78'400, 250'000, 600'000};
    for (const std::size_t size : sizes) {
        std::vector<TMLBlock> blocks(16);
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            blocks[i].resize(size);
            ASSERT_TRUE(IsZero(blocks[i])) << size << " block " << i;
            std::fill(blocks[i].begin(), blocks[i].end(), double(i + 1));
        }
        for (std::size_t i = 0; i < blocks.size(); ++i)
            ASSERT_TRUE(Holds(blocks[i], double(i + 1))) << size << " block " << i;
        // Every other block freed and taken again: the new ones are zeroed
        // and the kept ones untouched.
        for (std::size_t i = 0; i < blocks.size(); i += 2)
            TMLBlock().swap(blocks[i]);
        for (std::size_t i = 0; i < blocks.size(); i += 2) {
            blocks[i].resize(size);
            ASSERT_TRUE(IsZero(blocks[i])) << size << " block " << i;
            std::fill(blocks[i].begin(), blocks[i].end(), -double(i + 1));
        }
        for (std::size_t i = 0; i < blocks.size(); ++i)
            ASSERT_TRUE(Holds(blocks[i], i % 2 == 0 ? -double(i + 1) : double(i + 1)))
                << size << " block " << i;
    }
}

// Beyond the memory kept for free blocks, a freed block's pages go back to
// the system while its slab still holds others; taken again it reads zero
// all through, its partial pages at the ends too.
TEST(MLBlockStorage, ABlockWhoseMemoryWentBackIsZeroWhenTakenAgain)
{
    struct TLimit
    {
        const std::size_t Kept = MLSetResidentFreeBlockBytes(0);
        ~TLimit() { MLSetResidentFreeBlockBytes(Kept); }
    } limit;
    for (const std::size_t size : {std::size_t(8 * 1024 + 3), std::size_t(78'400)}) {
        std::vector<TMLBlock> blocks(12);
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            blocks[i].resize(size);
            std::fill(blocks[i].begin(), blocks[i].end(), double(i + 1));
        }
        for (std::size_t i = 1; i < blocks.size(); i += 2)
            TMLBlock().swap(blocks[i]);
        for (std::size_t i = 1; i < blocks.size(); i += 2) {
            blocks[i].resize(size);
            ASSERT_TRUE(IsZero(blocks[i])) << size << " block " << i;
        }
        for (std::size_t i = 0; i < blocks.size(); i += 2)
            ASSERT_TRUE(Holds(blocks[i], double(i + 1))) << size << " block " << i;
    }
}

// Trees on several threads take and free blocks of a few sizes in an order
// nobody plans; a block that two of them were given, or one freed twice,
// shows as another thread's mark.
TEST(MLBlockStorage, ThreadsTakingAndFreeingBlocksNeverShareOne)
{
    const std::size_t sizes[] = {9'000, 40'000, 156'800};
    constexpr int Threads = 4;
    std::vector<int> failures(Threads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            std::mt19937 random(unsigned(t + 1));
            std::vector<TMLBlock> held(24);
            std::vector<double> marks(held.size(), 0.0);
            for (int step = 0; step < 200; ++step) {
                const std::size_t slot = random() % held.size();
                if (!held[slot].empty() && !Holds(held[slot], marks[slot]))
                    ++failures[t];
                TMLBlock().swap(held[slot]);
                held[slot].resize(sizes[random() % std::size(sizes)]);
                if (!IsZero(held[slot]))
                    ++failures[t];
                marks[slot] = t * 1000.0 + step + 1;
                std::fill(held[slot].begin(), held[slot].end(), marks[slot]);
            }
            for (std::size_t slot = 0; slot < held.size(); ++slot)
                if (!Holds(held[slot], marks[slot]))
                    ++failures[t];
        });
    for (std::thread &thread : threads)
        thread.join();
    for (int t = 0; t < Threads; ++t)
        EXPECT_EQ(failures[t], 0) << "thread " << t;
}

// A copy is its own storage, of its source's size and values.
TEST(MLBlockStorage, ACopyIsWholeAndApart)
{
    TMLBlock source(200'000, 3.5);
    TMLBlock copy(source);
    TMLBlock assigned(10, 1.0);
    assigned = source;
    std::fill(source.begin(), source.end(), 7.0);
    EXPECT_EQ(copy.size(), 200'000u);
    EXPECT_TRUE(Holds(copy, 3.5));
    EXPECT_EQ(assigned.size(), 200'000u);
    EXPECT_TRUE(Holds(assigned, 3.5));
}

namespace {

// The kilobytes of huge pages in the mapping that holds AAt, from the
// process's memory map; -1 when it is not found.
long HugePageKilobytesAt(const void *AAt)
{
    std::ifstream maps("/proc/self/smaps");
    const auto at = reinterpret_cast<std::uintptr_t>(AAt);
    bool inside = false;
    std::string line;
    while (std::getline(maps, line)) {
        std::uintptr_t from = 0, to = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> from >> dash >> to && dash == '-') {
            inside = at >= from && at < to;
            continue;
        }
        if (inside && line.rfind("AnonHugePages:", 0) == 0)
            return std::stol(line.substr(14));
    }
    return -1;
}

} // namespace

// A huge page is resident whole once any of it is written: the few blocks
// of a small tree stay on small pages, so that they hold what they use.
TEST(MLBlockStorage, TheFirstBlocksOfASizeStayOnSmallPages)
{
    // A size no other test takes: its first slab is new.
    TMLBlock block(91'111);
    std::fill(block.begin(), block.end(), 2.0);
    const long huge = HugePageKilobytesAt(block.data());
    ASSERT_GE(huge, 0) << "the block's mapping is in the memory map";
    EXPECT_EQ(huge, 0);
}
