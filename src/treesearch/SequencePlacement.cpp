/*
 * Measures how far a placed sequence lies from its references and adds it to an existing distance
 * matrix. Each aligned pair is filtered and coded by MakePairSequences, then run through one
 * distance engine that is reused for all pairs. The resulting list, in pair order, is the form
 * ExtendDistanceMatrix takes for its new row and column, so pair k has to belong to taxon k of the
 * old matrix.
 */
#include "treesearch/SequencePlacement.h"

#include "datamodel/DistPack.h"
#include "datamodel/Sequences.h"
#include "distance/AminoDist.h"
#include "distance/NucDist.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ResidueCodes.h"
#include "treesearch/DistTreeRoutines.h"

#include <QString>

namespace {

bool IsNucleotideLetter(QChar c)
{
    switch (c.toUpper().unicode()) {
    case 'A':
    case 'C':
    case 'G':
    case 'T':
    case 'U':
        return true;
    default:
        return false;
    }
}

} // namespace

std::vector<std::vector<std::uint8_t>> MakePairSequences(const TSequence &ASeqA,
                                                         const TSequence &ASeqB, int AOptionFlags,
                                                         int &ANoOfSites, bool AAminoAcids)
{
    auto kept = AAminoAcids ? IsUnambiguousAminoAcid : IsNucleotideLetter;
    const QString &a = ASeqA.SeqData();
    const QString &b = ASeqB.SeqData();
    QString keptA, keptB;
    // With only two sequences both deletion flags come to the same thing: a site stays when both
    // letters count. ACG-T against A-GTT keeps sites 0, 2 and 4, giving AGT and AGT.
    if (AOptionFlags & (PlacementCompleteDeletion | PlacementPairwiseDeletion)) {
        // Stopping at the shorter length drops the tail of the longer sequence, so unequal lengths
        // are no error here.
        const qsizetype sites = std::min(a.size(), b.size());
        for (qsizetype k = 0; k < sites; ++k)
            if (kept(a[k]) && kept(b[k])) {
                keptA += a[k];
                keptB += b[k];
            }
    } else {
        // Whole sequences are compared site by site; a shorter second one
        // would be read past its end.
        if (a.size() != b.size())
            throw EVexaError(
                QStringLiteral(
                    "The aligned sequences %1 and %2 differ in length (%3 and %4 sites).")
                    .arg(ASeqA.SeqName, ASeqB.SeqName)
                    .arg(a.size())
                    .arg(b.size()),
                ErrorCodeUnexpected);
        keptA = a;
        keptB = b;
    }
    // Both kept strings have equal length on either path, so one count serves for the two. It can
    // be 0, which the caller has to check.
    ANoOfSites = int(keptA.size());
    if (AAminoAcids)
        return {AminoAcidCodesOf(keptA), AminoAcidCodesOf(keptB)};
    return {NucleotideCodesOf(keptA), NucleotideCodesOf(keptB)};
}

std::vector<double> ComputeNeighbourDistances(const TSequenceList &APairs,
                                              const TDistPack &ADistPack, int AOptionFlags)
{
    // With an odd count the last round would ask for a partner past the end of the list.
    if (APairs.Count() % 2 != 0)
        throw EVexaError(
            QStringLiteral("The pairwise alignments hold %1 sequences; each pair needs two.")
                .arg(APairs.Count()),
            ErrorCodeUnexpected);
    // A nucleotide option wins when the pack holds both kinds.
    const bool amino = !ADistPack.DoesContain(gdOneNuc) && ADistPack.DoesContain(gdAmino);
    if (!ADistPack.DoesContain(gdOneNuc) && !amino)
        throw EVexaError(
            QStringLiteral("The distance options name no nucleotide or amino-acid method; the "
                           "distances to the placed sequence cannot be computed."),
            ErrorCodeUnexpected);
    std::unique_ptr<TSeqDistBase> engine;
    if (amino)
        engine = std::make_unique<TAminoDist>();
    else
        engine = std::make_unique<TNucDist>();
    engine->SetDistPack(&ADistPack);
    engine->SetAbortOnFailure(true);
    engine->SetShowProgress(false);
    // One 2 x 2 matrix serves every pair. The engine gets its address once, and each result must
    // be read from it before the next pair is computed.
    TDoubleMatrix pairMatrix = NewDistMatrix(2, true);
    engine->SetDistMatrix(&pairMatrix);
    const bool composite = !amino && ADistPack.DoesContain(gdMCL);
    std::vector<double> result;
    for (int k = 0; 2 * k < APairs.Count(); ++k) {
        int sites = 0;
        const auto codes = MakePairSequences(*APairs.Items(2 * k), *APairs.Items(2 * k + 1),
                                             AOptionFlags, sites, amino);
        // A query aligned nowhere with a reference leaves nothing to compare.
        if (sites < 1)
            throw EVexaError(
                QStringLiteral(
                    "No common sites found between the placed sequence %1 and the reference "
                    "sequence %2: they do not align.")
                    .arg(APairs.Items(2 * k)->SeqName, APairs.Items(2 * k + 1)->SeqName),
                ErrorCodeNoCommonSites);
        engine->SetSequences(&codes);
        engine->SetNoOfSites(sites);
        if (composite)
            engine->ComputeDistancesSE();
        else
            engine->ComputeDistances();
        result.push_back(pairMatrix[1][0]);
        // The codes die at the end of this round, so the engine must not keep their address.
        engine->SetSequences(nullptr);
    }
    return result;
}

TDoubleMatrix ExtendDistanceMatrix(const TDoubleMatrix &AD,
                                   const std::vector<double> &ANewDistances)
{
    const int n = int(ANewDistances.size());
    // Must come before the copy, whose indexing into AD has no bounds check of its own.
    CheckDistanceMatrixSize(AD, n);
    TDoubleMatrix M = NewSquareMatrix(n + 1);
    for (int i = 0; i < n; ++i) {
        M[size_t(i + 1)][0] = M[0][size_t(i + 1)] = ANewDistances[size_t(i)];
        // Old indices move up by one: with new distances 0.1 and 0.2 and AD[1][0] = 0.3, M[1][0]
        // is 0.1, M[2][0] is 0.2 and M[2][1] is 0.3. Both triangles are copied as they stand, so
        // AD must be filled on both sides of the diagonal.
        for (int j = 0; j < n; ++j)
            M[size_t(j + 1)][size_t(i + 1)] = AD[size_t(j)][size_t(i)];
    }
    return M;
}
