/*
 * Owns the undo steps behind a bounds check that GetItem and Delete share; the pointer GetItem
 * lends is valid until its item is removed.
 */
#include "alignment/UndoList.h"

#include "foundation/ErrorMessages.h"

void TUndoList::Add(std::unique_ptr<TUndoItem> AItem)
{
    if (AItem)
        FItems.push_back(std::move(AItem));
}

void TUndoList::CheckIndex(int I) const
{
    if (I < 0 || I >= Count())
        throw EVexaError(QStringLiteral("List index out of bounds (%1)").arg(I));
}

TUndoItem *TUndoList::GetItem(int I) const
{
    CheckIndex(I);
    return FItems[size_t(I)].get();
}

void TUndoList::Delete(int I)
{
    CheckIndex(I);
    FItems.erase(FItems.begin() + I);
}
