/*
 * Keeps the outgroup in step between three stores: the "taxon=group" lines, the flags and group
 * names of the taxa list, and the marks in the trees. Setting the outgroup by index or by name
 * changes flags and marks at once, while the lines catch up when GetTaxaGroupsList is called, so
 * lines read directly may show an older state. Calls by index ask the tree list first and fall
 * back on the taxa list. Lists set from outside are not owned here and must outlive their use.
 */
#include "datamodel/GroupInfo.h"

#include "datamodel/NameLookup.h"
#include "datamodel/OtuInfo.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "foundation/ErrorMessages.h"
#include "foundation/TextFileIO.h"
#include "foundation/VexaStrings.h"

namespace {

const QString OutgroupName = QStringLiteral("outgroup");

bool IsOutgroupGroup(const QString &AGroup)
{
    return SameTextAscii(AGroup, OutgroupName);
}

// Gives the first matching line, or -1. A line without '=' is passed over, so bare text equal to a
// taxon name is not taken for its assignment.
int IndexOfName(const QStringList &ALines, const QString &AName)
{
    for (int i = 0; i < ALines.size(); ++i)
        if (ALines[i].contains(QLatin1Char('=')) && SameTextAscii(NamePart(ALines[i]), AName))
            return i;
    return -1;
}

} // namespace

TGroupInfo::TGroupInfo(TTreeList *ATreeList) : FTreeList(ATreeList) {}

TGroupInfo::~TGroupInfo() = default;

void TGroupInfo::Assign(const TGroupInfo &ASource)
{
    if (&ASource == this)
        return;
    if (ASource.FTreeList) {
        // A list already attached receives the copy in place. Only without one is an own list
        // made, and FTreeList then points to it.
        if (!FTreeList) {
            FOwnTreeList = std::make_unique<TTreeList>();
            FTreeList = FOwnTreeList.get();
        }
        FTreeList->Assign(*ASource.FTreeList);
    } else {
        FTreeList = nullptr;
    }
    FGroupNames = ASource.FGroupNames;
    FTaxaList = ASource.FTaxaList;
}

void TGroupInfo::SetTreeList(TTreeList *AList)
{
    FTreeList = AList;
}

void TGroupInfo::SetTaxaList(std::vector<TOtuInfo *> *AList)
{
    FTaxaList = AList;
}

int TGroupInfo::TreeTaxaCount() const
{
    return FTreeList ? FTreeList->NoOfOTUs() : 0;
}

int TGroupInfo::TaxaListCount() const
{
    return FTaxaList ? int(FTaxaList->size()) : 0;
}

int TGroupInfo::Count() const
{
    // The tree list decides even when it holds no taxa: the count is then 0, whatever the taxa
    // list holds.
    if (FTreeList)
        return TreeTaxaCount();
    return TaxaListCount();
}

QString TGroupInfo::TaxonName(int i) const
{
    if (FTreeList)
        return FTreeList->OTUName(i);
    return i < TaxaListCount() ? (*FTaxaList)[size_t(i)]->Name : QString();
}

bool TGroupInfo::IsOutgroupMember(int AIndex) const
{
    if (AIndex < 0)
        return false;
    // The first tree answers for the whole list. An index past the tree taxa falls through to the
    // taxa list.
    if (FTreeList && AIndex < TreeTaxaCount())
        return FTreeList->NoOfTrees() > 0 && FTreeList->Items(0)->IsOutgroupMember(AIndex);
    if (AIndex < TaxaListCount())
        return (*FTaxaList)[size_t(AIndex)]->IsOutgroup;
    return false;
}

void TGroupInfo::SetIsOutgroupMember(int AIndex, bool AValue)
{
    if (AIndex < 0)
        return;
    if (FTreeList && AIndex < TreeTaxaCount())
        FTreeList->SetIsOutgroupMember(AIndex, AValue);
    if (AIndex < TaxaListCount()) {
        TOtuInfo &otu = *(*FTaxaList)[size_t(AIndex)];
        otu.IsOutgroup = AValue;
        // Leaving the outgroup clears only the outgroup name; a taxon in another group keeps that
        // group.
        if (AValue)
            otu.GroupName = OutgroupName;
        else if (IsOutgroupGroup(otu.GroupName))
            otu.GroupName.clear();
    }
}

void TGroupInfo::GetOutgroupFlags(std::vector<bool> &AFlags) const
{
    AFlags.assign(size_t(Count()), false);
    for (int i = 0; i < Count(); ++i)
        AFlags[size_t(i)] = IsOutgroupMember(i);
}

QStringList &TGroupInfo::GetTaxaGroupsList()
{
    // If "A" has left the outgroup, its line "A=outgroup" becomes "A=" here and is dropped by the
    // loop below. A line such as "A=apes" stays, unless A is in the outgroup, when it is
    // overwritten with "A=outgroup".
    for (int i = 0; i < Count(); ++i) {
        const QString name = TaxonName(i);
        const int line = IndexOfName(FGroupNames, name);
        if (IsOutgroupMember(i)) {
            const QString text = name + QStringLiteral("=") + OutgroupName;
            if (line >= 0)
                FGroupNames[line] = text;
            else
                FGroupNames.append(text);
        } else if (line >= 0 && IsOutgroupGroup(ValuePart(FGroupNames[line]))) {
            FGroupNames[line] = name + QStringLiteral("=");
        }
    }
    // Runs backwards so that removing a line does not shift those still to be looked at.
    for (int i = FGroupNames.size() - 1; i >= 0; --i)
        if (TrimBlanks(ValuePart(FGroupNames[i])).isEmpty())
            FGroupNames.removeAt(i);
    return FGroupNames;
}

void TGroupInfo::SetGroupNames(const QStringList &AList)
{
    if (AList.isEmpty())
        throw EVexaError(QStringLiteral("Cannot set group names from empty list"));
    FGroupNames = AList;
    if (TaxaListCount() > 0) {
        for (const QString &line : AList) {
            const QString name = CleanedName(NamePart(line));
            const QString group = CleanedName(ValuePart(line));
            // Only the first taxon with this name takes the group; taxa that no line names keep
            // theirs.
            for (TOtuInfo *otu : *FTaxaList)
                if (SameTextAscii(otu->Name, name)) {
                    otu->GroupName = group;
                    otu->IsOutgroup = IsOutgroupGroup(group);
                    break;
                }
        }
    }
    if (FTreeList && FTreeList->NoOfTrees() > 0 && FTreeList->NoOfOTUs() > 0) {
        QStringList outgroup;
        for (const QString &line : AList)
            if (IsOutgroupGroup(ValuePart(line)))
                outgroup.append(NamePart(line));
        if (!outgroup.isEmpty())
            FTreeList->SetOutgroupMembers(outgroup);
    }
}

void TGroupInfo::ClearOutgroup()
{
    if (FTreeList)
        FTreeList->ClearOutgroupFlags();
    for (int i = 0; i < TaxaListCount(); ++i) {
        TOtuInfo &otu = *(*FTaxaList)[size_t(i)];
        otu.IsOutgroup = false;
        if (IsOutgroupGroup(otu.GroupName))
            otu.GroupName.clear();
    }
}

void TGroupInfo::SetOutgroupTaxa(const QStringList &ANames)
{
    // Clearing first makes ANames replace the outgroup rather than extend it, so an empty list
    // just clears it.
    ClearOutgroup();
    if (ANames.isEmpty())
        return;
    if (FTreeList && TreeTaxaCount() > 0)
        FTreeList->SetOutgroupMembers(ANames);
    if (TaxaListCount() > 0)
        for (const QString &raw : ANames) {
            const QString name = CleanedName(raw);
            for (TOtuInfo *otu : *FTaxaList)
                if (SameTextAscii(otu->Name, name)) {
                    otu->IsOutgroup = true;
                    otu->GroupName = OutgroupName;
                    break;
                }
        }
}

// Carries the outgroup one way, from the taxa to the trees and lines. Position i is used for both
// lists, so they must hold the taxa in the same order. Lines of other groups are dropped, as only
// outgroup lines are rebuilt.
void TGroupInfo::MarkOutgroupFromOtuInfos()
{
    if (!FTreeList)
        return;
    FTreeList->ClearOutgroupFlags();
    FGroupNames.clear();
    for (int i = 0; i < TaxaListCount(); ++i) {
        const TOtuInfo &otu = *(*FTaxaList)[size_t(i)];
        FTreeList->SetIsOutgroupMember(i, otu.IsOutgroup);
        if (otu.IsOutgroup)
            FGroupNames.append(otu.Name + QStringLiteral("=") + OutgroupName);
    }
}

void TGroupInfo::LoadFromFile(const QString &AFileName)
{
    LoadFromLines(ReadTextFileLines(AFileName));
}

void TGroupInfo::LoadFromLines(const QStringList &ALines)
{
    FGroupNames.clear();
    if (FTreeList)
        FTreeList->ClearOutgroupFlags();
    // Bad lines are collected rather than raised at once, so that one message names them together
    // and the valid lines still take effect.
    QStringList rejected;
    for (const QString &line : ALines) {
        if (TrimBlanks(line).isEmpty())
            continue;
        // Without a tree list no name can be looked up, so each non-blank line ends up rejected.
        const int taxon = !line.contains(QLatin1Char('=')) || !FTreeList
                              ? -1
                              : FTreeList->IndexOfOtuName(CleanedName(NamePart(line)));
        if (taxon < 0) {
            rejected.append(TrimBlanks(line));
            continue;
        }
        // The group comes from the line itself, so a name that cleaning
        // changed still carries its group.
        const QString group = TrimBlanks(ValuePart(line));
        FGroupNames.append(FTreeList->OTUName(taxon) + QStringLiteral("=") + group);
        if (IsOutgroupGroup(group))
            FTreeList->SetIsOutgroupMember(taxon, true);
    }
    if (!rejected.isEmpty())
        throw EVexaError(QStringLiteral("invalid taxon name in groups file: ") +
                         rejected.join(QStringLiteral(", ")));
}
