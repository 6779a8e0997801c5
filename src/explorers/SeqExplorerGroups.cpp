/*
 * Maps a name field to the matching string member of a taxon record, so that listing and assigning
 * share one piece of code for the three fields. Listing walks the taxa of the data set directly,
 * while assigning goes through the display list, which turns a grid row into a taxon index.
 * Assigning a group name also settles outgroup membership, so the two change together.
 */
#include "explorers/SeqExplorerGroups.h"

#include "datamodel/InputSeqData.h"
#include "datamodel/LongintList.h"
#include "datamodel/OtuInfo.h"

#include <algorithm>

namespace SeqExplorerGroups {

namespace {

QString TOtuInfo::*FieldOf(TNameField AField)
{
    return AField == GroupField     ? &TOtuInfo::GroupName
           : AField == SpeciesField ? &TOtuInfo::SpeciesName
                                    : &TOtuInfo::PopulationName;
}

} // namespace

QStringList PopupNames(const TAllOtuInfo &ATaxa, TNameField AField)
{
    QStringList names;
    for (int i = 0; i < ATaxa.NoOfOtus(); ++i) {
        const QString name = ATaxa.Otu(i)->*FieldOf(AField);
        // Trimming serves only the blank test; the name is kept as stored, so names that differ in
        // outer spaces are listed separately.
        if (!name.trimmed().isEmpty() && !names.contains(name))
            names << name;
    }
    if (AField == GroupField)
        std::stable_sort(names.begin(), names.end(), [](const QString &A, const QString &B) {
            return CompareNamesAscii(A, B) < 0;
        });
    return names;
}

QString NameOfItem(const QString &ACaption)
{
    return QString(ACaption).remove(QLatin1Char('&'));
}

void AssignName(TD_InputSeqData &AData, int AFirst, int ALast, TNameField AField,
                const QString &AName)
{
    if (!AData.OtuInfos || !AData.DispTaxaList)
        return;
    const int rows = AData.DispTaxaList->Count();
    // The range is clamped to the existing rows: with 5 rows, 0 to 9 becomes 1 to 5, and a
    // reversed range touches nothing.
    for (int row = std::max(AFirst, 1); row <= std::min(ALast, rows); ++row) {
        TOtuInfo *otu = AData.OtuInfos->Otu(AData.DispTaxaList->Items(row - 1));
        if (!otu)
            continue;
        otu->*FieldOf(AField) = AName;
        if (AField == GroupField)
            otu->IsOutgroup = AName.compare(QStringLiteral("outgroup"), Qt::CaseInsensitive) == 0;
    }
    AData.OtuInfos->IsDirty = true;
}

QString InvalidRangeMessage()
{
    return QStringLiteral(
        "Invalid row or range.  \n\nFor a single row, type the row number (listed next to the taxa "
        "name).\nFor a range, type the first row, a dash (-), then the end row. ex. 1-10");
}

} // namespace SeqExplorerGroups
