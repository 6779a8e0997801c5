#pragma once

#include <memory>

class TCharactersBlock;
class TSequenceList;

// The matrix of a CHARACTERS or DATA block as a sequence list: one sequence
// per row, named by its label without quotes, its text with every match
// symbol replaced by the first row's character; the list is titled with the
// block's title and is nucleotide data when the block says so.
std::unique_ptr<TSequenceList> NexusBlockToSequenceList(const TCharactersBlock &ABlock);
