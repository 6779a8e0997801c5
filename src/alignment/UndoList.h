#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// One recorded edit of the base calls or the masks of a trace.
struct TUndoItem
{
    enum TKind : std::uint8_t
    {
        ukDelete,
        ukReplace,
        ukInsert,
        ukReverse,
        ukMaskLeft,
        ukMaskRight,
        ukClearMask
    };
    TKind Kind = ukDelete;
    std::int32_t Index = 0;
    char Base = 0;
    // ukDelete: the deleted base's peak sample; ukInsert: the cursor's sample
    // (a sample rather than a pixel, so an undo after zooming puts it back in place).
    std::int32_t Position = 0;
    std::int32_t LeftClip = 0;
    std::int32_t RightClip = 0;
    bool GroupContinues = false;
};

// The trace editor's undo stack: it owns its items, and the top of the stack
// is the last item. An index outside the list raises EVexaError.
class TUndoList
{
public:
    int Count() const { return int(FItems.size()); }
    bool IsEmpty() const { return FItems.empty(); }
    void Add(std::unique_ptr<TUndoItem> AItem);
    TUndoItem *GetItem(int I) const;
    // Frees item I and removes it.
    void Delete(int I);
    // Frees every item.
    void Clear() { FItems.clear(); }

private:
    void CheckIndex(int I) const;
    std::vector<std::unique_ptr<TUndoItem>> FItems;
};
