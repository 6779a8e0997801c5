#pragma once

#include <algorithm>
#include <cstddef>
#include <new>
#include <utility>
#include <vector>

// Storage of the conditional-likelihood blocks and their scale counts. They
// run to hundreds of megabytes and every value is written before it is
// read, so no pass fills them: storage is taken zeroed from the system
// (fresh pages are only touched when first written) and resizing does not
// write the new elements.
// Zeroed storage of ABytes (raises std::bad_alloc), and its release.
void *MLAllocateBlock(std::size_t ABytes);
void MLFreeBlock(void *APointer, std::size_t ABytes) noexcept;
// The bytes of free blocks of one size whose memory is kept for the next
// block of that size (512 MiB); the memory of those beyond goes back to the
// system. Tests lower it; the limit it replaces is returned.
std::size_t MLSetResidentFreeBlockBytes(std::size_t ABytes);
// The bytes of the blocks allocated and not yet freed, in this process.
std::size_t MLBlockBytesInUse();
// The most of them in use at once since the process began or the last reset,
// which starts from those in use now.
std::size_t MLBlockPeakBytes();
void MLResetBlockPeak();

template <class T> struct TMLBlockAllocator
{
    using value_type = T;
    TMLBlockAllocator() = default;
    template <class U> TMLBlockAllocator(const TMLBlockAllocator<U> &) noexcept {}
    T *allocate(std::size_t ACount)
    {
        return static_cast<T *>(MLAllocateBlock(ACount * sizeof(T)));
    }
    void deallocate(T *APointer, std::size_t ACount) noexcept
    {
        MLFreeBlock(APointer, ACount * sizeof(T));
    }
    template <class U> void construct(U *APointer) noexcept
    {
        ::new (static_cast<void *>(APointer)) U;
    }
    template <class U, class... TArgs> void construct(U *APointer, TArgs &&...AArgs)
    {
        ::new (static_cast<void *>(APointer)) U(std::forward<TArgs>(AArgs)...);
    }
    template <class U> bool operator==(const TMLBlockAllocator<U> &) const noexcept { return true; }
};

// The vector over that storage. Copies are one block copy: the element-wise
// copy a vector makes under an allocator of its own is several times slower.
template <class T> class TMLBlockVector : public std::vector<T, TMLBlockAllocator<T>>
{
    using TBase = std::vector<T, TMLBlockAllocator<T>>;

public:
    using TBase::TBase;
    TMLBlockVector() = default;
    TMLBlockVector(const TMLBlockVector &ASource) : TBase() { CopyFrom(ASource); }
    TMLBlockVector(TMLBlockVector &&) noexcept = default;
    TMLBlockVector &operator=(const TMLBlockVector &ASource)
    {
        if (this != &ASource)
            CopyFrom(ASource);
        return *this;
    }
    TMLBlockVector &operator=(TMLBlockVector &&) noexcept = default;

private:
    void CopyFrom(const TMLBlockVector &ASource)
    {
        if (this->size() != ASource.size()) {
            TBase().swap(*this);
            this->resize(ASource.size());
        }
        std::copy(ASource.data(), ASource.data() + ASource.size(), this->data());
    }
};

using TMLBlock = TMLBlockVector<double>;
using TMLScaleBlock = TMLBlockVector<int>;
