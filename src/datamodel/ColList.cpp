/*
 * Keeps a grid's descriptor columns and tells one listener about changes. Each column points back
 * to its list, so setting its visibility or width ends in TColList::Changed, which calls OnChanged
 * when it is set. The sort order and the other fields change without a notice.
 */
#include "datamodel/ColList.h"

#include "foundation/ErrorMessages.h"

void TCol::Assign(const TCol &ASource)
{
    Caption = ASource.Caption;
    FlagA = ASource.FlagA;
    SortOrder = ASource.SortOrder;
    FlagB = ASource.FlagB;
    Pressed = ASource.Pressed;
    SetVisible(ASource.Visible);
    SavedWidth = ASource.SavedWidth;
}

void TCol::SetVisible(bool AValue)
{
    Visible = AValue;
    if (List)
        List->Changed();
}

void TCol::SetWidth(int AValue)
{
    Width = AValue;
    if (List)
        List->Changed();
}

void TCol::ToggleSortOrder()
{
    if (SortOrder == 0 || SortOrder == 2)
        SortOrder = 1;
    else if (SortOrder == 1)
        SortOrder = 2;
}

TCol *TColList::AddColumn(const QString &ACaption, bool AFlag)
{
    auto col = std::make_unique<TCol>();
    col->List = this;
    col->Caption = ACaption;
    col->FlagB = AFlag;
    col->SavedWidth = 80;
    // The raw pointer is taken before the move empties col. It stays valid while the vector grows,
    // because only the owning pointers move, and ends with Clear.
    TCol *p = col.get();
    FItems.push_back(std::move(col));
    Changed();
    return p;
}

void TColList::Add(std::unique_ptr<TCol> ACol)
{
    ACol->List = this;
    FItems.push_back(std::move(ACol));
    Changed();
}

void TColList::Assign(const TColList &ASource)
{
    if (ASource.Count() == 0)
        return;
    Clear();
    for (const auto &source : ASource.FItems) {
        auto col = std::make_unique<TCol>();
        // The new column has no List yet, so SetVisible inside Assign reports nothing; Add then
        // reports once per column. Width stays 0, as Assign skips it.
        col->Assign(*source);
        Add(std::move(col));
    }
}

void TColList::Clear()
{
    FItems.clear();
    Changed();
}

void TColList::Changed()
{
    if (OnChanged)
        OnChanged();
}

TCol *TColList::GetItem(int AIndex) const
{
    if (AIndex < 0 || AIndex >= Count())
        throw EVexaError(QStringLiteral("Accessing a col that does not exist!"));
    return FItems[std::size_t(AIndex)].get();
}

TCol *TColList::GetVisibleItem(int N) const
{
    // N drops only on visible columns: for shown, hidden, shown and N = 1, the third column is
    // returned.
    for (const auto &col : FItems)
        if (col->Visible && N-- == 0)
            return col.get();
    return nullptr;
}

int TColList::VisibleCount() const
{
    int n = 0;
    for (const auto &col : FItems)
        n += col->Visible;
    return n;
}

int TColList::VisibleIndexOf(const TCol *ACol) const
{
    int n = 0;
    for (const auto &col : FItems) {
        if (!col->Visible)
            continue;
        if (col.get() == ACol)
            return n;
        ++n;
    }
    return -1;
}
