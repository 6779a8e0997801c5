#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

// Storage of the conditional-likelihood blocks and their scale counts. They
// run to hundreds of megabytes and every value is written before it is
// read, so no pass fills them: storage is taken zeroed from the system
// (fresh pages are only touched when first written) and resizing does not
// write the new elements.
template <class T>
struct TMLBlockAllocator {
    using value_type = T;
    TMLBlockAllocator() = default;
    template <class U>
    TMLBlockAllocator(const TMLBlockAllocator<U> &) noexcept
    {
    }
    T *allocate(std::size_t ACount)
    {
        void *p = std::calloc(ACount ? ACount : 1, sizeof(T));
        if (!p)
            throw std::bad_alloc();
        return static_cast<T *>(p);
    }
    void deallocate(T *APointer, std::size_t) noexcept { std::free(APointer); }
    template <class U>
    void construct(U *APointer) noexcept
    {
        ::new (static_cast<void *>(APointer)) U;
    }
    template <class U, class... TArgs>
    void construct(U *APointer, TArgs &&...AArgs)
    {
        ::new (static_cast<void *>(APointer)) U(std::forward<TArgs>(AArgs)...);
    }
    template <class U>
    bool operator==(const TMLBlockAllocator<U> &) const noexcept
    {
        return true;
    }
};

using TMLBlock = std::vector<double, TMLBlockAllocator<double>>;
using TMLScaleBlock = std::vector<int, TMLBlockAllocator<int>>;
