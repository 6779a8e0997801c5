/*
 * Turns a character matrix into a newly allocated sequence list that the caller owns.
 */
#include "datafiles/NexusSequences.h"

#include "datafiles/NexusBlock.h"
#include "datamodel/Sequences.h"

std::unique_ptr<TSequenceList> NexusBlockToSequenceList(const TCharactersBlock &ABlock)
{
    auto list = std::make_unique<TSequenceList>();
    list->Title = ABlock.Title();
    list->IsNuc = ABlock.DataType() == snNucleotide;
    list->IsCoding = ABlock.ContainsCodingNuc();
    // The labels set the number of rows, so a block without taxa gives an empty list, not nullptr.
    for (int row = 0; row < int(ABlock.Taxa().size()); ++row) {
        auto sequence = std::make_unique<TSequence>();
        sequence->SeqName = UnquotedLabel(ABlock.Taxa()[row]);
        sequence->SetRawText(ABlock.ResolvedSequence(row));
        list->Add(std::move(sequence));
    }
    return list;
}
