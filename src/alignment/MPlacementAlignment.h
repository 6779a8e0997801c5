#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class TSequenceList;

// The query of a sequence placement aligned with each reference on its own
// by the built-in aligner, on the calling thread: sequences 2k and 2k + 1 of
// the answer are the query and reference k, aligned. Gaps in the inputs are
// dropped first. A pair that cannot be aligned raises with the aligner's
// reason and the reference's name.
std::unique_ptr<TSequenceList> AlignQueryPairs(const QString &AQueryName, const QString &AQuery,
                                               const QStringList &AReferenceNames, const QStringList &AReferences,
                                               bool AIsNucleotide);
