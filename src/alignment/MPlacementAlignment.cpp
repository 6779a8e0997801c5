/*
 * Runs a two-sequence ClustalW alignment for each reference in turn and gathers the rows as query,
 * reference, query, reference. Both texts lose their gaps and blanks first, and an empty one
 * raises before the aligner is started on it. The first failure ends the whole call, so no partial
 * list is returned.
 */
#include "alignment/MPlacementAlignment.h"

#include "alignment/ClustalWThread.h"
#include "datamodel/MD_Sequences.h"
#include "foundation/ErrorMessages.h"

namespace {

QString Ungapped(QString AText)
{
    AText.remove(QLatin1Char('-'));
    AText.remove(QLatin1Char(' '));
    return AText;
}

std::unique_ptr<TSequence> NamedSequence(const QString &AName, const QString &AText)
{
    auto s = std::make_unique<TSequence>();
    s->SeqName = AName;
    s->SetSeqData(AText);
    return s;
}

} // namespace

std::unique_ptr<TSequenceList> AlignQueryPairs(const QString &AQueryName, const QString &AQuery,
                                               const QStringList &AReferenceNames, const QStringList &AReferences,
                                               bool AIsNucleotide)
{
    const QString query = Ungapped(AQuery);
    if (query.isEmpty())
        throw EVexaError(QStringLiteral("The query sequence %1 holds no residues to align.").arg(AQueryName));
    auto pairs = std::make_unique<TSequenceList>();
    pairs->IsNuc = AIsNucleotide;
    for (qsizetype k = 0; k < AReferences.size(); ++k) {
        // A name list shorter than the references yields an empty name here, not an error.
        const QString name = AReferenceNames.value(k);
        const QString reference = Ungapped(AReferences[k]);
        if (reference.isEmpty())
            throw EVexaError(QStringLiteral("The reference sequence %1 holds no residues to align with the query.")
                                 .arg(name));
        TClustalWThread aligner;
        aligner.IsDNA = AIsNucleotide;
        // A pair has a single distance to compute, so one thread is enough; 0 would ask for one a
        // core.
        aligner.PairwiseThreads = 1;
        aligner.SetSequences({query, reference});
        aligner.SetSequenceNames({AQueryName, name});
        // AskIgnore is left unset, so distances that are too large abandon the run. Such a run may
        // carry no message, and the text about divergence fills in.
        if (aligner.RunAlignment() != TClustalRunResult::Done || aligner.AlignedRows().size() != 2) {
            const QString why = aligner.FailureMessage().isEmpty()
                ? QStringLiteral("the sequences are too divergent to be aligned.")
                : aligner.FailureMessage();
            throw EVexaError(QStringLiteral("The query could not be aligned with %1: %2").arg(name, why));
        }
        pairs->Add(NamedSequence(AQueryName, aligner.AlignedRows()[0]));
        pairs->Add(NamedSequence(name, aligner.AlignedRows()[1]));
    }
    return pairs;
}
