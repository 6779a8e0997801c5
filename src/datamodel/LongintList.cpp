/*
 * Gives checked access to a vector of 32-bit integers: an index outside 0 to Count() - 1 throws,
 * except that ItemOr returns its default and SetItemGrowing first lengthens the list.
 */
#include "datamodel/LongintList.h"

#include "foundation/ErrorMessages.h"

void TLongintList::CheckIndex(int AIndex) const
{
    if (AIndex < 0 || AIndex >= Count())
        throw EVexaError(QStringLiteral("List index out of bounds (%1)").arg(AIndex));
}

std::int32_t TLongintList::Items(int AIndex) const
{
    CheckIndex(AIndex);
    return FItems[static_cast<std::size_t>(AIndex)];
}

void TLongintList::SetItems(int AIndex, std::int32_t AValue)
{
    CheckIndex(AIndex);
    FItems[static_cast<std::size_t>(AIndex)] = AValue;
}

void TLongintList::Delete(int AIndex)
{
    CheckIndex(AIndex);
    FItems.erase(FItems.begin() + AIndex);
}

std::int32_t TLongintList::ItemOr(int AIndex, std::int32_t ADefault) const
{
    return (AIndex >= 0 && AIndex < Count()) ? FItems[static_cast<std::size_t>(AIndex)] : ADefault;
}

void TLongintList::SetItemGrowing(int AIndex, std::int32_t AValue)
{
    // Index 4 on a list of 2 gives 5 entries, with zeros at 2 and 3. A negative index skips the
    // resize and throws in SetItems.
    if (AIndex >= Count())
        FItems.resize(static_cast<std::size_t>(AIndex) + 1, 0);
    SetItems(AIndex, AValue);
}
