/*
 * Holds what the loaders of single alignment files share: the sequence list that LoadFile is to
 * fill and the ways to hand it on. A caller can copy the list, take it over, or ask for a data set
 * built from it. That data set is made once and kept, so it has to be requested after loading and
 * before the list is taken.
 */
#include "datafiles/AlignmentFileLoader.h"

#include "datamodel/InputSeqData.h"
#include "datamodel/OtuInfo.h"
#include "datamodel/Sequences.h"
#include "foundation/RuntimeProgress.h"

TAlignmentFileLoader::TAlignmentFileLoader(const QString &AFileName, bool AShowProgress)
    : FShowProgress(AShowProgress), FFileName(AFileName),
      FSequenceList(std::make_unique<TSequenceList>())
{
    if (AShowProgress)
        FProgress = std::make_unique<TRuntimeProgress>();
}

TAlignmentFileLoader::~TAlignmentFileLoader() = default;

// Leaves the arguments untouched, so the defaults that SeqData sets beforehand remain in force.
bool TAlignmentFileLoader::GetSpecialSymbols(char &, char &, char &) const
{
    return false;
}

std::unique_ptr<TSequenceList> TAlignmentFileLoader::GetSequenceListCopy() const
{
    auto copy = std::make_unique<TSequenceList>();
    if (FSequenceList)
        copy->Assign(*FSequenceList);
    return copy;
}

std::unique_ptr<TSequenceList> TAlignmentFileLoader::TakeSequenceList()
{
    auto list = std::move(FSequenceList);
    // A moved-from pointer is null; the new empty list keeps the loader usable, with a count of 0.
    // The caller never receives null.
    FSequenceList = std::make_unique<TSequenceList>();
    return list ? std::move(list) : std::make_unique<TSequenceList>();
}

int TAlignmentFileLoader::SequenceCount() const
{
    return FSequenceList ? FSequenceList->Count() : 0;
}

TD_InputSeqData *TAlignmentFileLoader::SeqData()
{
    // An existing data set is returned as it is, even if the list has changed since. An empty list
    // stores nothing, so a call after loading can still build it.
    if (FSeqData || !FSequenceList || FSequenceList->Count() == 0)
        return FSeqData.get();
    auto data = std::make_unique<TD_InputSeqData>();
    const TSequenceList &list = *FSequenceList;
    data->DataFileName = FFileName;
    data->NoOfTaxa = list.Count();
    // The first sequence stands for all, which holds for aligned sequences of equal length.
    data->NoOfSites = list.Items(0)->NoOfSites();
    data->IsNuc = IsNucleotide();
    data->IsAmino = !data->IsNuc;
    char gap = '-', identical = '.', missing = '?';
    GetSpecialSymbols(gap, identical, missing);
    data->GapSym = gap;
    data->IdenSym = identical;
    data->MissSym = missing;
    data->OtuInfos = std::make_unique<TAllOtuInfo>();
    data->OtuInfos->SetNoOfOtus(list.Count());
    for (int i = 0; i < list.Count(); ++i) {
        const TSequence &seq = *list.Items(i);
        auto otu = std::make_unique<TOtuInfo>();
        // The id equals the position in the list, counted from 0.
        otu->Id = i;
        otu->Name = seq.SeqName;
        otu->GroupName = seq.GroupName;
        otu->SpeciesName = seq.SpName;
        otu->PopulationName = seq.PopName;
        otu->IsUsed = true;
        // Must come before SetOtu, which takes the object over and leaves otu null.
        data->SetSequence(*otu, seq.SeqData().toLatin1());
        data->OtuInfos->SetOtu(i, std::move(otu));
    }
    // Stored when complete, so an exception on the way leaves no half-filled data set behind.
    FSeqData = std::move(data);
    return FSeqData.get();
}
