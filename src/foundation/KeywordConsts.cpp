/*
 * Translates between token codes, their keywords in data files and the display names of data
 * kinds. Keywords are found by using the code as an index into a table, while data kinds go
 * through explicit comparisons in both directions. The functions keep no state, and unknown input
 * gives an empty text or snNoToken instead of an error.
 */
#include "foundation/KeywordConsts.h"

#include "foundation/VexaStrings.h"

#include <array>

namespace {

// The table ends with snCodingDna, ordinal 46, so it has 47 entries.
constexpr int KeywordCount = snCodingDna + 1;

// The order must follow TSnTokenCode exactly: snExon is 21 and so is the index of "exon". A
// missing entry would still compile, shift the later keywords and leave a null pointer at the end.
constexpr std::array<const char *, KeywordCount> Keywords = {
    "none",
    "data_type",
    "nucleotide",
    "protein",
    "distance",
    "genotype_freq",
    "microsatellites",
    "allele_freq",
    "restriction_site",
    "RFLP",
    "RAPD",
    "mutation",
    "tree",
    "data_format",
    "continuous",
    "blockwise",
    "lower_matrix",
    "upper_matrix",
    "column",
    "linear",
    "domain_type",
    "exon",
    "intron",
    "domain_end",
    "coding",
    "noncoding",
    "num_otus",
    "num_sites",
    "num_loci",
    "num_alleles",
    "num_trees",
    "codon_start",
    "indel",
    "missing",
    "identical",
    "domain_name",
    "gene_name",
    "code_table_name",
    "locus_name",
    "mark",
    "branch_length_name",
    "confidence_name",
    "pvalue_name",
    "std_err_name",
    "node_freq_name",
    "otu_freq",
    "coding_dna",
};

const char *const NucleotideName = "Nucleotide (Non-coding)";
const char *const CodingName = "Nucleotide(Coding)";
const char *const ProteinName = "Amino Acid";
const char *const DistanceName = "Distance Matrix (Vexa format)";

} // namespace

QString TokenCodeToKeyword(TSnTokenCode ACode)
{
    // Guards the index: snVariable, 47, is the first code refused. snNoToken passes and gives
    // "none", not an empty text.
    if (ACode < 0 || ACode >= KeywordCount)
        return QString();
    return QString::fromLatin1(Keywords[size_t(ACode)]);
}

QString DataTypeToString(TSnTokenCode AKind)
{
    switch (AKind) {
    case snNucleotide:
        return QString::fromLatin1(NucleotideName);
    case snCoding:
        return QString::fromLatin1(CodingName);
    case snProtein:
        return QString::fromLatin1(ProteinName);
    case snDistance:
        return QString::fromLatin1(DistanceName);
    default:
        return QString();
    }
}

TSnTokenCode DataTypeFromString(const QString &AText)
{
    if (AText == QLatin1String(NucleotideName) || AText == QLatin1String(CodingName))
        return snNucleotide;
    if (AText == QLatin1String(ProteinName))
        return snProtein;
    if (AText == QLatin1String(DistanceName))
        return snDistance;
    // Only the short names are matched in lower case, so "DNA" is known here but "amino acid" fits
    // neither group and gives snNoToken.
    const QString word = AsciiLowerCase(AText);
    if (word == QLatin1String("dna") || word == QLatin1String("rna") ||
        word == QLatin1String("nucleotide") || word == QLatin1String("snnucleotide"))
        return snNucleotide;
    if (word == QLatin1String("protein") || word == QLatin1String("snprotein"))
        return snProtein;
    if (word == QLatin1String("distance") || word == QLatin1String("sndistance"))
        return snDistance;
    return snNoToken;
}

bool IsRelTimeOrCorrTestOption(TDistTreeDlgOption AOption)
{
    switch (AOption) {
    case dtdoRelTimeML:
    case dtdoRelTimeBLens:
    case dtdoRelTimeLS:
    case dtdoCorrTestBlens:
    case dtdoCorrTestML:
        return true;
    default:
        return false;
    }
}
