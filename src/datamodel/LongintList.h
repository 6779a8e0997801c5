#pragma once

#include <cstdint>
#include <vector>

// A list of 32-bit signed integers: display orders, site lists, sort keys.
class TLongintList
{
public:
    TLongintList() = default;

    void Add(std::int32_t AValue) { FItems.push_back(AValue); }
    // Index errors raise EVexaError ("List index out of bounds (i)").
    std::int32_t Items(int AIndex) const;
    void SetItems(int AIndex, std::int32_t AValue);
    int Count() const { return static_cast<int>(FItems.size()); }
    void Clear() { FItems.clear(); }
    void Delete(int AIndex);
    void Assign(const TLongintList &ASource) { FItems = ASource.FItems; }
    // Entry AIndex, or ADefault where the list has none.
    std::int32_t ItemOr(int AIndex, std::int32_t ADefault) const;
    // Stores AValue at AIndex, first appending zeros up to it.
    void SetItemGrowing(int AIndex, std::int32_t AValue);

    // For loops that read every entry.
    const std::vector<std::int32_t> &Values() const { return FItems; }

private:
    void CheckIndex(int AIndex) const;
    std::vector<std::int32_t> FItems;
};
