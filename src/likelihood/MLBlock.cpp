#include "likelihood/MLBlock.h"

#include <sys/mman.h>

#include <cstdlib>

namespace {

// From this size on a block is mapped on its own with its pages made at
// once: one call instead of a fault per page at the first write, which on
// virtual machines costs more than the likelihood itself.
constexpr std::size_t MappedBlockBytes = 256 * 1024;

} // namespace

void *MLAllocateBlock(std::size_t ABytes)
{
    if (ABytes >= MappedBlockBytes) {
        void *p = mmap(nullptr, ABytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        return p;
    }
    void *p = std::calloc(ABytes ? ABytes : 1, 1);
    if (!p)
        throw std::bad_alloc();
    return p;
}

void MLFreeBlock(void *APointer, std::size_t ABytes) noexcept
{
    if (!APointer)
        return;
    if (ABytes >= MappedBlockBytes)
        munmap(APointer, ABytes);
    else
        std::free(APointer);
}
