#include "likelihood/MLBlock.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Large blocks are cut from slabs of huge pages: the passes stream through
// hundreds of megabytes of them, on 4 KiB pages with a translation miss at
// every page, which on a virtual machine walks two sets of page tables. A
// slab holds blocks of one size, so a freed block is taken again whole by
// the next of that size; a slab whose blocks are all free goes back to the
// system.
constexpr std::size_t SlabBlockBytes = 64 * 1024;
constexpr std::size_t HugePageBytes = 2 * 1024 * 1024;
// The first slabs of a size, up to this many bytes of them, stay on small
// pages: a huge page is resident whole once one block in it is written, so
// a small tree would hold up to a huge page more than its blocks a slab,
// while its few megabytes gain little from fewer translations.
constexpr std::size_t SmallPageSlabBytes = 8 * 1024 * 1024;
// The first slab of a size is small, each next one twice the size of all
// before it, up to this: a few blocks cost a few pages, a large tree a few
// dozen mappings.
constexpr std::size_t MaxSlabBytes = 64 * 1024 * 1024;
std::atomic<std::size_t> ResidentFreeBytes{512 * 1024 * 1024};
std::atomic<std::size_t> BytesInUse{0};
std::atomic<std::size_t> PeakBytesInUse{0};
constexpr std::size_t PageBytes = 4096;

bool HugePagesOffered()
{
    std::ifstream in("/sys/kernel/mm/transparent_hugepage/enabled");
    const std::string modes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return !modes.empty() && modes.find("[never]") == std::string::npos;
}

std::size_t RoundUp(std::size_t AValue, std::size_t AUnit)
{
    return (AValue + AUnit - 1) / AUnit * AUnit;
}

class TSlabStore
{
public:
    void *Allocate(std::size_t ABytes)
    {
        TFree block;
        {
            std::lock_guard<std::mutex> lock(FMutex);
            TSize &size = FSizes[ABytes];
            if (!size.Free.empty()) {
                block = size.Free.back();
                size.Free.pop_back();
                ++SlabOf(block.At).Used;
                if (block.Resident)
                    size.ResidentFreeBytes -= ABytes;
            }
        }
        if (!block.At)
            return FromNewSlab(ABytes);
        // Zeroed as fresh storage is, outside the lock; of a released block
        // only the partial pages at its ends were kept.
        if (block.Resident)
            std::memset(block.At, 0, ABytes);
        else {
            const TPages pages = InnerPages(block.At, ABytes);
            std::memset(block.At, 0, std::size_t(pages.First - block.At));
            std::memset(pages.Last, 0, std::size_t(block.At + ABytes - pages.Last));
        }
        return block.At;
    }

    void Free(void *APointer, std::size_t ABytes) noexcept
    {
        char *p = static_cast<char *>(APointer);
        char *emptied = nullptr;
        std::size_t emptiedBytes = 0;
        {
            std::lock_guard<std::mutex> lock(FMutex);
            TSlab &slab = SlabOf(p);
            TSize &size = FSizes[ABytes];
            if (--slab.Used > 0) {
                // Free blocks of a size are kept in memory up to a limit, for
                // the next tree of that size; beyond it their pages go back
                // to the system, so that slabs shared with trees still at
                // work do not hold the memory of those that ended.
                const bool keep = size.ResidentFreeBytes + ABytes <=
                                  ResidentFreeBytes.load(std::memory_order_relaxed);
                if (keep)
                    size.ResidentFreeBytes += ABytes;
                else {
                    const TPages pages = InnerPages(p, ABytes);
                    if (pages.Last > pages.First)
                        madvise(pages.First, std::size_t(pages.Last - pages.First), MADV_DONTNEED);
                }
                size.Free.push_back(TFree{p, keep});
                return;
            }
            std::erase_if(size.Free, [&](const TFree &AFree) {
                const bool inSlab = AFree.At >= slab.Base && AFree.At < slab.Base + slab.Bytes;
                if (inSlab && AFree.Resident)
                    size.ResidentFreeBytes -= ABytes;
                return inSlab;
            });
            size.SlabBytes -= slab.Bytes;
            size.SlabBlocks -= slab.Bytes / ABytes;
            emptied = slab.Base;
            emptiedBytes = slab.Bytes;
            FSlabs.erase(slab.Base);
        }
        munmap(emptied, emptiedBytes);
    }

private:
    struct TFree
    {
        char *At = nullptr;
        // Its pages still in memory, holding the values of its last use;
        // else never used, or its whole pages given back (zero when read).
        bool Resident = false;
    };
    // The whole pages within a block.
    struct TPages
    {
        char *First, *Last;
    };
    static TPages InnerPages(char *AAt, std::size_t ABytes)
    {
        char *first =
            reinterpret_cast<char *>(RoundUp(reinterpret_cast<std::uintptr_t>(AAt), PageBytes));
        char *last = reinterpret_cast<char *>((reinterpret_cast<std::uintptr_t>(AAt) + ABytes) /
                                              PageBytes * PageBytes);
        if (last < first)
            last = first = AAt;
        return {first, last};
    }

    struct TSlab
    {
        char *Base = nullptr;
        std::size_t Bytes = 0;
        int Used = 0;
    };

    TSlab &SlabOf(char *APointer)
    {
        auto it = FSlabs.upper_bound(APointer);
        --it;
        return it->second;
    }

    void *FromNewSlab(std::size_t ABytes)
    {
        std::size_t held = 0;
        {
            std::lock_guard<std::mutex> lock(FMutex);
            held = FSizes[ABytes].SlabBytes;
        }
        const std::size_t bytes = RoundUp(
            std::max(ABytes, std::min(std::max(held, HugePageBytes), MaxSlabBytes)), HugePageBytes);
        char *base = MapAligned(bytes, held + bytes > SmallPageSlabBytes);
        std::lock_guard<std::mutex> lock(FMutex);
        TSize &size = FSizes[ABytes];
        try {
            // Room for every block of the size, so that a free never
            // allocates.
            size.Free.reserve(size.SlabBlocks + bytes / ABytes);
            FSlabs[base] = TSlab{base, bytes, 1};
        } catch (...) {
            munmap(base, bytes);
            throw;
        }
        size.SlabBytes += bytes;
        size.SlabBlocks += bytes / ABytes;
        // The lowest addresses first: the blocks a tree takes one after
        // another lie side by side. Their pages are untouched, zero.
        for (std::size_t at = (bytes / ABytes - 1) * ABytes; at >= ABytes; at -= ABytes)
            size.Free.push_back(TFree{base + at, false});
        return base;
    }

    // ABytes (a multiple of the huge page) starting on a huge page: only
    // whole aligned huge pages are backed by one. Pages are made as they
    // are first written, with AHuge a huge page at a time.
    static char *MapAligned(std::size_t ABytes, bool AHuge)
    {
        const std::size_t mapped = ABytes + HugePageBytes;
        void *p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        char *base = static_cast<char *>(p);
        char *aligned = reinterpret_cast<char *>(
            RoundUp(reinterpret_cast<std::uintptr_t>(base), HugePageBytes));
        if (aligned > base)
            munmap(base, std::size_t(aligned - base));
        if (base + mapped > aligned + ABytes)
            munmap(aligned + ABytes, std::size_t(base + mapped - (aligned + ABytes)));
        madvise(aligned, ABytes, AHuge ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
        return aligned;
    }

    std::mutex FMutex;
    std::map<char *, TSlab> FSlabs;
    // What the store holds of one block size: its free blocks, the bytes
    // and blocks of its slabs, and the bytes of the free blocks whose pages
    // are in memory.
    struct TSize
    {
        std::vector<TFree> Free;
        std::size_t SlabBytes = 0, SlabBlocks = 0, ResidentFreeBytes = 0;
    };
    std::unordered_map<std::size_t, TSize> FSizes;
};

// Never destroyed: blocks held by objects that outlive the store's static
// destruction are still freed into it. Without huge pages, none: slabs
// would then be made page by page at once or fault page by page.
TSlabStore *SlabStore()
{
    static TSlabStore *store = HugePagesOffered() ? new TSlabStore : nullptr;
    return store;
}

// Without slabs, from this size on a block is mapped on its own with its
// pages made at once: one call instead of a fault per page at the first
// write, which on virtual machines costs more than the likelihood itself.
constexpr std::size_t MappedBlockBytes = 256 * 1024;

std::size_t SlabBlockSize(std::size_t ABytes)
{
    return RoundUp(ABytes, 64);
}

} // namespace

std::size_t MLSetResidentFreeBlockBytes(std::size_t ABytes)
{
    return ResidentFreeBytes.exchange(ABytes);
}

namespace {

void *AllocateBlock(std::size_t ABytes)
{
    if (ABytes >= SlabBlockBytes)
        if (TSlabStore *store = SlabStore())
            return store->Allocate(SlabBlockSize(ABytes));
    if (ABytes >= MappedBlockBytes) {
        void *p = mmap(nullptr, ABytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        return p;
    }
    void *p = std::calloc(ABytes ? ABytes : 1, 1);
    if (!p)
        throw std::bad_alloc();
    return p;
}

void FreeBlock(void *APointer, std::size_t ABytes) noexcept
{
    if (ABytes >= SlabBlockBytes)
        if (TSlabStore *store = SlabStore()) {
            store->Free(APointer, SlabBlockSize(ABytes));
            return;
        }
    if (ABytes >= MappedBlockBytes)
        munmap(APointer, ABytes);
    else
        std::free(APointer);
}

} // namespace

std::size_t MLBlockBytesInUse()
{
    return BytesInUse.load(std::memory_order_relaxed);
}

std::size_t MLBlockPeakBytes()
{
    return PeakBytesInUse.load(std::memory_order_relaxed);
}

void MLResetBlockPeak()
{
    PeakBytesInUse.store(BytesInUse.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

void *MLAllocateBlock(std::size_t ABytes)
{
    void *p = AllocateBlock(ABytes);
    const std::size_t inUse = BytesInUse.fetch_add(ABytes, std::memory_order_relaxed) + ABytes;
    std::size_t peak = PeakBytesInUse.load(std::memory_order_relaxed);
    while (inUse > peak &&
           !PeakBytesInUse.compare_exchange_weak(peak, inUse, std::memory_order_relaxed)) {
    }
    return p;
}

void MLFreeBlock(void *APointer, std::size_t ABytes) noexcept
{
    if (!APointer)
        return;
    BytesInUse.fetch_sub(ABytes, std::memory_order_relaxed);
    FreeBlock(APointer, ABytes);
}
