#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TColList;

// A descriptor column shown left of a grid's data: caption, shown or hidden,
// width, sort state and whether its header is held down.
class TCol
{
public:
    TCol() = default;
    bool Visible = true;
    int Width = 0;
    QString Caption;
    bool FlagA = true;
    // 0 unsorted, 1 ascending, 2 descending.
    int SortOrder = 0;
    bool FlagB = true;
    bool Pressed = false;
    int SavedWidth = 0;
    TColList *List = nullptr; // not owned

    // Copies everything but Width and List; Visible through SetVisible.
    void Assign(const TCol &ASource);
    // Both report to the list, even when the value stays the same.
    void SetVisible(bool AValue);
    void SetWidth(int AValue);
    // 0 or 2 -> 1, 1 -> 2.
    void ToggleSortOrder();
};

// The descriptor columns of one grid, in the order they were added; owns them.
class TColList
{
public:
    explicit TColList(void *AOwner = nullptr) : Owner(AOwner) { FItems.reserve(10); }
    TColList(const TColList &) = delete;
    TColList &operator=(const TColList &) = delete;

    void *Owner; // not owned
    // Called on every change of the columns; the explorer window ignores it.
    std::function<void()> OnChanged;

    TCol *AddColumn(const QString &ACaption, bool AFlag);
    void Add(std::unique_ptr<TCol> ACol);
    // A source without columns leaves this list as it is.
    void Assign(const TColList &ASource);
    void Clear();
    void Changed();
    // Raises EVexaError "Accessing a col that does not exist!" outside the list.
    TCol *GetItem(int AIndex) const;
    // nullptr when there are not more than N visible columns.
    TCol *GetVisibleItem(int N) const;
    int Count() const { return int(FItems.size()); }
    int VisibleCount() const;
    // -1 for a hidden column or one of another list.
    int VisibleIndexOf(const TCol *ACol) const;

private:
    std::vector<std::unique_ptr<TCol>> FItems;
};
