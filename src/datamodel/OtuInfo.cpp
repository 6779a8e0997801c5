/*
 * Keeps the taxa of one data set in a list of slots, searches, filters and sorts them, and writes
 * them to or reads them from a session file. SetNoOfOtus has to run first: it makes empty slots,
 * SetOtu fills them, and AllocateDistRow gives a row of distances to a taxon that is already in
 * its slot. An empty slot is a null pointer, so the searches and counts test for it. Names are
 * compared without regard to ASCII case, and a session stores them as comma-joined text whose
 * quoting rules the join and split functions share.
 */
#include "datamodel/OtuInfo.h"

#include "datamodel/DistDataExplorerState.h"
#include "datamodel/InputDistData.h"
#include "datamodel/InputSeqData.h"
#include "datamodel/LongintList.h"
#include "datamodel/SeqDataExplorerState.h"
#include "foundation/ErrorMessages.h"
#include "foundation/SessionStream.h"

#include <algorithm>

namespace {

// The accessor sits inside a function so that it is constructed on first use, even if it is
// registered while other static objects are still being initialised.
std::function<TAllOtuInfo *()> &DistanceDataAccessor()
{
    static std::function<TAllOtuInfo *()> accessor;
    return accessor;
}

// Folding goes to upper case, which decides where the characters between the two letter ranges
// sort: '_' comes after the letters, not before 'a'. Letters outside ASCII stay as they are.
ushort FoldAscii(ushort c)
{
    return (c >= 'a' && c <= 'z') ? ushort(c - 'a' + 'A') : c;
}

bool NeedsQuotes(const QString &AName)
{
    // A comma would split the name on reading, and a leading quote would be taken for an opening
    // one.
    if (AName.contains(',') || AName.contains('"'))
        return true;
    // SplitNames trims unquoted pieces, so outer blanks survive only inside quotes.
    return !AName.isEmpty() && (AName.front().isSpace() || AName.back().isSpace());
}

QByteArray JoinNames(const std::vector<QString> &ANames)
{
    QString text;
    for (std::size_t i = 0; i < ANames.size(); ++i) {
        if (i > 0)
            text += ',';
        const QString &name = ANames[i];
        // Inner quotes are doubled: the name a"b,c is written as "a""b,c", and SplitNames turns
        // the pair back into one quote.
        if (NeedsQuotes(name))
            text += '"' + QString(name).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + '"';
        else
            text += name;
    }
    return text.toUtf8();
}

// Pieces between commas, trimmed, empty pieces kept; a piece that begins with
// a double quote runs to its closing quote ("" stands for one quote) and keeps
// its blanks. An empty text has no pieces.
QStringList SplitNames(const QString &AText)
{
    QStringList pieces;
    if (AText.isEmpty())
        return pieces;
    int i = 0;
    const int n = int(AText.size());
    while (true) {
        while (i < n && AText[i] == ' ')
            ++i;
        QString piece;
        if (i < n && AText[i] == '"') {
            ++i;
            // If the text ends before a closing quote, the piece ends there too, without an error.
            while (i < n) {
                if (AText[i] == '"') {
                    if (i + 1 < n && AText[i + 1] == '"') {
                        piece += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                piece += AText[i++];
            }
            // Text between the closing quote and the next comma is dropped.
            while (i < n && AText[i] != ',')
                ++i;
        } else {
            const int start = i;
            while (i < n && AText[i] != ',')
                ++i;
            piece = AText.mid(start, i - start).trimmed();
        }
        pieces << piece;
        if (i >= n)
            break;
        ++i; // the comma
        // A comma at the very end still stands for one more piece: "a," gives "a" and an empty
        // name, so a last taxon without a name is not lost.
        if (i == n) {
            pieces << QString();
            break;
        }
    }
    return pieces;
}

// Ascending order of optional names: both set compare as names; a set name
// comes before an empty one.
bool LessOptionalName(const QString &A, const QString &B)
{
    if (!A.isEmpty() && !B.isEmpty())
        return CompareNamesAscii(A, B) < 0;
    return !A.isEmpty() && B.isEmpty();
}

// The sequence explorer wins if both are open; null means that there is no display order to
// follow.
const TLongintList *DisplayOrderKeys()
{
    if (VS_SeqDataExplorer)
        return &VS_SeqDataExplorer->TaxaOrder;
    if (VS_DistDataExplorer)
        return &VS_DistDataExplorer->TaxaOrder;
    return nullptr;
}

} // namespace

QByteArray JoinSessionNames(const std::vector<QString> &ANames)
{
    return JoinNames(ANames);
}

QStringList SplitSessionNames(const QByteArray &AText)
{
    return SplitNames(QString::fromUtf8(AText));
}

// The first differing character decides. If one name begins with the whole of the other, the
// shorter comes first, so "Ab" equals "AB" and is less than "abc".
int CompareNamesAscii(const QString &A, const QString &B)
{
    const int n = int(std::min(A.size(), B.size()));
    for (int i = 0; i < n; ++i) {
        const ushort a = FoldAscii(A[i].unicode());
        const ushort b = FoldAscii(B[i].unicode());
        if (a != b)
            return a < b ? -1 : 1;
    }
    if (A.size() == B.size())
        return 0;
    return A.size() < B.size() ? -1 : 1;
}

TAllOtuInfo::TAllOtuInfo() = default;
TAllOtuInfo::~TAllOtuInfo() = default;

void TAllOtuInfo::SetNoOfOtus(int n)
{
    // Resizing a list in use would destroy taxa and rows that other code may still point to. A
    // list sized with 0 can be sized again.
    if (FNoOfOtus > 0)
        RaiseErrorMessage(ErrorCodeUnexpected,
                          QStringLiteral("Memory error in TAllOtuInfo.SetNoOfOtus"), true);
    if (n < 0)
        RaiseErrorMessage(ErrorCodeUnexpected,
                          QStringLiteral("Memory error in TAllOtuInfo.SetNoOfOtus"), true);
    FItems.clear();
    FItems.resize(static_cast<std::size_t>(n));
    FDistRows.clear();
    FNoOfOtus = n;
}

// Returns null for an empty slot; only an index outside the list throws. The list keeps ownership
// of the taxon.
TOtuInfo *TAllOtuInfo::Otu(int AIndex) const
{
    if (AIndex < 0)
        throw EVexaError(QStringLiteral("List index out of bounds (%1)").arg(AIndex));
    if (AIndex >= int(FItems.size()))
        throw EVexaError(QStringLiteral("Out of Bounds."));
    return FItems[static_cast<std::size_t>(AIndex)].get();
}

// Takes ownership and destroys the taxon that was in the slot, so earlier pointers to it become
// invalid.
void TAllOtuInfo::SetOtu(int AIndex, std::unique_ptr<TOtuInfo> AOtu)
{
    Otu(AIndex); // the range check
    FItems[static_cast<std::size_t>(AIndex)] = std::move(AOtu);
}

// AToIndex is the position after the move: in A B C D, moving 0 to 2 gives B C A D. Both indices
// are checked before the item is taken out, so a bad one leaves the list unchanged.
void TAllOtuInfo::Move(int AFromIndex, int AToIndex)
{
    Otu(AFromIndex);
    Otu(AToIndex);
    auto item = std::move(FItems[static_cast<std::size_t>(AFromIndex)]);
    FItems.erase(FItems.begin() + AFromIndex);
    FItems.insert(FItems.begin() + AToIndex, std::move(item));
}

// Hidden taxa are counted too, unlike in GetUsedVisibleIndices.
int TAllOtuInfo::GetNoOfSelOtus() const
{
    return int(
        std::count_if(FItems.begin(), FItems.end(), [](const auto &o) { return o && o->IsUsed; }));
}

void TAllOtuInfo::GetUsedOtuInfos(std::vector<TOtuInfo *> &AList, bool AOnlyWithGroup) const
{
    AList.clear();
    for (const auto &o : FItems)
        if (o && o->IsUsed && (!AOnlyWithGroup || !o->GroupName.isEmpty()))
            AList.push_back(o.get());
}

// The indices are positions in the list, not taxon Ids, so a later sort or Move makes them stale.
int TAllOtuInfo::GetUsedVisibleIndices(TLongintList &AList) const
{
    AList.Clear();
    for (int i = 0; i < int(FItems.size()); ++i)
        if (FItems[i] && FItems[i]->IsUsed && !FItems[i]->IsHidden)
            AList.Add(i);
    return AList.Count();
}

// If several names differ only in ASCII case, the first in list order is returned.
TOtuInfo *TAllOtuInfo::FindOtuInfo(const QString &AName) const
{
    for (const auto &o : FItems)
        if (o && CompareNamesAscii(o->Name, AName) == 0)
            return o.get();
    return nullptr;
}

bool TAllOtuInfo::GetOutgroupDefined() const
{
    return std::any_of(FItems.begin(), FItems.end(),
                       [](const auto &o) { return o && o->IsOutgroup; });
}

bool TAllOtuInfo::GetUsedOutgroupDefined() const
{
    return std::any_of(FItems.begin(), FItems.end(),
                       [](const auto &o) { return o && o->IsOutgroup && o->IsUsed; });
}

// Only the owning pointers change places, so pointers to the taxa stay valid. ALess must be a
// strict order, false for equal taxa; it is not called for empty slots.
void TAllOtuInfo::Sort(const std::function<bool(const TOtuInfo &, const TOtuInfo &)> &ALess)
{
    // Empty slots go last.
    std::stable_sort(FItems.begin(), FItems.end(), [&](const auto &a, const auto &b) {
        if (!a || !b)
            return a && !b;
        return ALess(*a, *b);
    });
}

// Descending order swaps the arguments instead of negating the result, since negation would make
// two equal names each less than the other. The swap also puts taxa with an empty field first.
void TAllOtuInfo::SortByText(QString TOtuInfo::*AField, bool AAscending)
{
    if (AAscending)
        Sort([AField](const TOtuInfo &a, const TOtuInfo &b) {
            return LessOptionalName(a.*AField, b.*AField);
        });
    else
        Sort([AField](const TOtuInfo &a, const TOtuInfo &b) {
            return LessOptionalName(b.*AField, a.*AField);
        });
}

void TAllOtuInfo::SortById()
{
    Sort([](const TOtuInfo &a, const TOtuInfo &b) { return a.Id < b.Id; });
}

void TAllOtuInfo::SortByNameAsc()
{
    Sort(
        [](const TOtuInfo &a, const TOtuInfo &b) { return CompareNamesAscii(a.Name, b.Name) < 0; });
}

void TAllOtuInfo::SortByNameDesc()
{
    Sort(
        [](const TOtuInfo &a, const TOtuInfo &b) { return CompareNamesAscii(b.Name, a.Name) < 0; });
}

void TAllOtuInfo::SortByGroupNameAsc()
{
    SortByText(&TOtuInfo::GroupName, true);
}
void TAllOtuInfo::SortByGroupNameDesc()
{
    SortByText(&TOtuInfo::GroupName, false);
}
void TAllOtuInfo::SortBySpeciesNameAsc()
{
    SortByText(&TOtuInfo::SpeciesName, true);
}
void TAllOtuInfo::SortBySpeciesNameDesc()
{
    SortByText(&TOtuInfo::SpeciesName, false);
}
void TAllOtuInfo::SortByPopulationNameAsc()
{
    SortByText(&TOtuInfo::PopulationName, true);
}
void TAllOtuInfo::SortByPopulationNameDesc()
{
    SortByText(&TOtuInfo::PopulationName, false);
}

void TAllOtuInfo::SortByGroupAndName()
{
    Sort([](const TOtuInfo &a, const TOtuInfo &b) {
        const bool ga = !a.GroupName.isEmpty();
        const bool gb = !b.GroupName.isEmpty();
        // Taxa with a group come before those without. Inside a group, and among the taxa without
        // one, the taxon name decides.
        if (ga != gb)
            return ga;
        if (ga) {
            const int c = CompareNamesAscii(a.GroupName, b.GroupName);
            if (c != 0)
                return c < 0;
        }
        return CompareNamesAscii(a.Name, b.Name) < 0;
    });
}

void TAllOtuInfo::SortByDisplayOrder()
{
    const TLongintList *keys = DisplayOrderKeys();
    // With no explorer open the key is 0 for all taxa, so the stable sort leaves the order alone.
    // Otherwise it is looked up by the taxon's Id, because positions change during the sort.
    auto key = [keys](const TOtuInfo &o) -> std::int32_t {
        if (!keys)
            return 0;
        return keys->ItemOr(o.Id, o.Id);
    };
    Sort([&key](const TOtuInfo &a, const TOtuInfo &b) { return key(a) < key(b); });
}

void TAllOtuInfo::WriteToSessionFile(TSessionWriter &AStream) const
{
    // The names are gathered and the rows checked before the first write, so a taxon without
    // distances stops the save with nothing written.
    std::vector<QString> names, groups, species, populations;
    for (int i = 0; i < FNoOfOtus; ++i) {
        const TOtuInfo *o = Otu(i);
        if (!o || !o->DistRow())
            throw EVexaError(QStringLiteral("Taxon %1 has no distances to save.").arg(i + 1));
        names.push_back(o->Name);
        groups.push_back(o->GroupName);
        species.push_back(o->SpeciesName);
        populations.push_back(o->PopulationName);
    }
    // The order of the blocks is the file format and has to match ReadFromSessionFile: four name
    // lists, ids, used flags, then the distances row by row.
    AStream.WriteString(JoinNames(names));
    AStream.WriteString(JoinNames(groups));
    AStream.WriteString(JoinNames(species));
    AStream.WriteString(JoinNames(populations));
    for (int i = 0; i < FNoOfOtus; ++i)
        AStream.WriteInt32(Otu(i)->Id);
    for (int i = 0; i < FNoOfOtus; ++i)
        AStream.WriteBool(Otu(i)->IsUsed);
    for (int i = 0; i < FNoOfOtus; ++i)
        for (int j = 0; j < FNoOfOtus; ++j)
            AStream.WriteDouble(Otu(i)->DistRow()[j]);
}

// The row length comes from SetNoOfOtus. The row starts as zeros and belongs to the list; a second
// call for the same taxon points Data at a new row while the old one stays allocated.
double *TAllOtuInfo::AllocateDistRow(int AIndex)
{
    TOtuInfo *o = Otu(AIndex);
    if (!o)
        throw EVexaError(QStringLiteral("Out of Bounds."));
    FDistRows.push_back(std::make_unique<double[]>(static_cast<std::size_t>(FNoOfOtus)));
    o->Data = FDistRows.back().get();
    return FDistRows.back().get();
}

void TAllOtuInfo::ReadFromSessionFile(TSessionReader &AStream, int ASessionVersion)
{
    auto readNames = [&AStream](const char *AWhat) {
        // The limit is what is left in the stream, capped to fit a 32-bit length.
        const auto limit =
            static_cast<std::int32_t>(std::min<qint64>(AStream.Remaining(), INT32_MAX));
        return SplitNames(QString::fromUtf8(AStream.ReadString(AWhat, limit)));
    };
    const QStringList names = readNames("the taxa names");
    const QStringList groups = readNames("the group names");
    QStringList species, populations;
    // Sessions of version 1000 or lower have no such lists, and reading them there would consume
    // the ids.
    if (ASessionVersion > 1000) {
        species = readNames("the species names");
        populations = readNames("the population names");
    }
    // The names alone set the number of taxa; shorter lists of groups, species or populations
    // leave the remaining fields empty. Ten taxa need 10 * 5 + 100 * 8 = 850 more bytes for ids,
    // flags and distances.
    const qint64 n = names.size();
    // Ids, used flags and the distance rows must all be there before anything is allocated.
    if (n * (4 + 1) + n * n * 8 > AStream.Remaining())
        throw EVexaError(
            QStringLiteral(
                "The data session file is damaged: it ends inside the taxa (%1 taxa named).")
                .arg(n));
    SetNoOfOtus(int(n));
    for (int i = 0; i < n; ++i) {
        auto o = std::make_unique<TOtuInfo>();
        o->Name = names[i];
        if (i < groups.size())
            o->GroupName = groups[i];
        if (i < species.size())
            o->SpeciesName = species[i];
        if (i < populations.size())
            o->PopulationName = populations[i];
        SetOtu(i, std::move(o));
    }
    for (int i = 0; i < n; ++i)
        Otu(i)->Id = AStream.ReadInt32("the taxon ids");
    // Only the byte 1 means used; other values read as unused.
    for (int i = 0; i < n; ++i)
        Otu(i)->IsUsed = AStream.ReadByte("the taxon used flags") == 1;
    for (int i = 0; i < n; ++i) {
        double *row = AllocateDistRow(i);
        for (int j = 0; j < n; ++j)
            row[j] = AStream.ReadDouble("the distances");
    }
}

TAllOtuInfo *GetCurrentAllOtuInfo()
{
    if (D_InputSeqData && D_InputSeqData->OtuInfos)
        return D_InputSeqData->OtuInfos.get();
    // Once an accessor is registered its answer is final, even a null one: D_InputDistData is
    // asked only when there is no accessor.
    if (DistanceDataAccessor())
        return DistanceDataAccessor()();
    if (D_InputDistData && D_InputDistData->OtuInfos)
        return D_InputDistData->OtuInfos.get();
    return nullptr;
}

// An empty function takes the accessor away again.
void SetDistanceDataOtuInfoAccessor(std::function<TAllOtuInfo *()> AAccessor)
{
    DistanceDataAccessor() = std::move(AAccessor);
}

// A group is counted at its last appearance: for A, b, a the first A is passed over because a
// follows, which leaves 2. The entries must not be null.
int CountGroups(const std::vector<TOtuInfo *> &AList)
{
    int count = 0;
    for (std::size_t i = 0; i < AList.size(); ++i) {
        const QString &g = AList[i]->GroupName;
        if (g.isEmpty())
            continue;
        bool later = false;
        for (std::size_t j = i + 1; j < AList.size() && !later; ++j)
            later = CompareNamesAscii(AList[j]->GroupName, g) == 0;
        if (!later)
            ++count;
    }
    return count;
}

void NumberGroups(const std::vector<TOtuInfo *> &AList, std::vector<std::int32_t> &AGroupIndex)
{
    if (AGroupIndex.empty())
        return;
    AGroupIndex.assign(AList.size(), -1);
    int k = 0;
    // Groups A, B, a get 0, 1, 0: a new group numbers its later members at once, so they are
    // skipped when the scan reaches them. The scan for new groups ends at the first taxon without
    // one.
    for (std::size_t i = 0; i < AList.size(); ++i) {
        if (AList[i]->GroupName.isEmpty())
            break;
        if (AGroupIndex[i] != -1)
            continue;
        AGroupIndex[i] = k;
        for (std::size_t j = i + 1; j < AList.size(); ++j)
            if (CompareNamesAscii(AList[j]->GroupName, AList[i]->GroupName) == 0)
                AGroupIndex[j] = k;
        ++k;
    }
}
