#pragma once

#include "foundation/ProcessTypes.h"

#include <QString>

// Token codes of the native data format. The first values double as the data
// kinds passed between subsystems (snNucleotide, snProtein, snDistance,
// snCoding), so the ordinals are fixed.
enum TSnTokenCode : int
{
    snNoToken = 0,
    snDataType,
    snNucleotide,
    snProtein,
    snDistance,
    snGenotypeFreq,
    snMicrosatellites,
    snAlleleFreq,
    snRestrictionSite,
    snRFLP,
    snRAPD,
    snMutation,
    snTree,
    snDataFormat,
    snContinuous,
    snBlockwise,
    snLowerMatrix,
    snUpperMatrix,
    snColumn,
    snLinear,
    snDomainType,
    snExon,
    snIntron,
    snDomainEnd,
    snCoding,
    snNoncoding,
    snNOtus,
    snNSites,
    snNLoci,
    snNAlleles,
    snNTrees,
    snCodonStart,
    snIndel,
    snMissing,
    snIdentical,
    snDomainName,
    snGeneName,
    snCodeTableName,
    snLocusName,
    snMark,
    snBLenName,
    snConfidenceName,
    snPValueName,
    snStdErrName,
    snNodeFreqName,
    snOtuFreq,
    snCodingDna,
    snVariable,
    snOption,
    snCommand,
    snSymbol,
    snString,
    snTreeType,
    snTreeFormat,
    snInvalidBase,
    snBase,
    snInteger,
    snJustChar,
    snFloat,
    snRooted,
    snUnrooted,
    snBoolean,
};
inline constexpr int SnTokenCodeCount = 62;

// The keyword of a token in native data files ("coding_dna"); the empty text
// for snVariable and later tokens and for values outside the enumeration.
QString TokenCodeToKeyword(TSnTokenCode ACode);

// The display name of a data kind ("Amino Acid"); empty for other tokens.
QString DataTypeToString(TSnTokenCode AKind);
// The data kind a name stands for: the display names compared exactly, the
// short names ("dna", "protein", "sndistance", ...) ignoring case; anything
// else gives snNoToken. "Nucleotide(Coding)" reads back as snNucleotide.
TSnTokenCode DataTypeFromString(const QString &AText);

// The RelTime and rate-correlation operations.
bool IsRelTimeOrCorrTestOption(TDistTreeDlgOption AOption);
