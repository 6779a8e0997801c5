/*
 * Keeps the data set's motif hits and hands them out by index, in sorted order or as table lines.
 * Hits enter FSearchResults through AddSearchResult, which MatchMotifAt calls when asked to store
 * a match. Moving taxa rows and writing the table both work from the current taxa, whose order or
 * names are gathered here and passed on with the list.
 */
#include "datamodel/InputSeqData.h"

#include "datamodel/LongintList.h"
#include "datamodel/MotifSearch.h"
#include "datamodel/OtuInfo.h"
#include "datamodel/SeqDataReports.h"
#include "foundation/ErrorMessages.h"
#include "foundation/VexaConsts.h"

#include <algorithm>
#include <numeric>

// The data set owns the motif hits; the search, ordering, renumbering and
// table writing themselves live in MotifSearch and SeqDataReports.

bool TD_InputSeqData::MatchMotifAt(const QString &AMotif, int ARow, int ASite, int AMaxMismatches,
                                   bool AStore)
{
    auto hit = std::make_unique<TSearchResult>();
    if (!MatchMotifInDataSet(*this, AMotif, ARow, ASite, AMaxMismatches, *hit))
        return false;
    // With AStore false the hit is freed on return, so the call only answers whether the motif
    // matches.
    if (AStore)
        AddSearchResult(std::move(hit));
    return true;
}

void TD_InputSeqData::AddSearchResult(std::unique_ptr<TSearchResult> AHit)
{
    FSearchResults.push_back(std::move(AHit));
}

TSearchResult *TD_InputSeqData::GetSearchResult(int AIndex) const
{
    if (AIndex < 0 || AIndex >= NoOfSearchResults())
        throw EVexaError(
            QStringLiteral("Out of Bounds error, accessing invalid index of FSearchResults"));
    // The list keeps ownership. Later additions may move the unique_ptr elements but not the hit
    // they point to, so the pointer lasts until its entry is removed.
    return FSearchResults[size_t(AIndex)].get();
}

std::vector<const TSearchResult *> TD_InputSeqData::GetSortedSearchResults() const
{
    return SortedSearchResults(FSearchResults);
}

void TD_InputSeqData::MoveSearchResults(int AFromRow, int AToRow)
{
    std::vector<int> order;
    if (DispTaxaList) {
        order.assign(DispTaxaList->Values().begin(), DispTaxaList->Values().end());
    } else {
        // Without a displayed order the taxa stand in their own order, so three taxa give 0, 1, 2;
        // no OtuInfos gives an empty order.
        order.resize(size_t(std::max(OtuInfos ? OtuInfos->NoOfOtus() : 0, 0)));
        std::iota(order.begin(), order.end(), 0);
    }
    ::MoveSearchResults(FSearchResults, order, AFromRow, AToRow);
}

void TD_InputSeqData::WriteSearchResults(QStringList &ALines, const QString &AFileName,
                                         TExportType AExportType,
                                         const std::function<void(int)> &AProgress)
{
    if (AExportType == EXTextDisplay)
        UpdateMaxTaxaNameLength();
    // Hits name their taxa by place in the taxa list.
    QStringList names;
    const int n = OtuInfos ? OtuInfos->NoOfOtus() : 0;
    // A null taxon still adds an empty name, because skipping it would shift every later name to
    // the wrong place.
    for (int i = 0; i < n; ++i)
        names << (OtuInfos->Otu(i) ? OtuInfos->Otu(i)->Name : QString());
    ::WriteSearchResults(ALines, AFileName, AExportType, FSearchResults, names, AProgress);
}

void TD_InputSeqData::UpdateMaxTaxaNameLength()
{
    const int n = OtuInfos ? OtuInfos->NoOfOtus() : 0;
    // The length only grows: starting from 12, names of 8 and 15 characters give 15, and shorter
    // names later leave it there.
    for (int i = 0; i < n; ++i)
        if (const TOtuInfo *otu = OtuInfos->Otu(i))
            MaxTaxaNameLen = std::max<std::int32_t>(MaxTaxaNameLen, std::int32_t(otu->Name.size()));
}
