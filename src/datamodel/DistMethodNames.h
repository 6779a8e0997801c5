#pragma once

#include "datamodel/DistPack.h"

#include <QString>
#include <optional>

// The name and citation tables of the distance methods. A lookup that gives
// no value does not know the flag; the caller reports that.
std::optional<QString> DistCorrectionName(TDistType AType);
QString DistSimpleCorrectionName(TDistType AType);
QString DistMethodName(TDistType AType);
QString DistSimpleMethodName(TDistType AType);
// The suffix that names a distance component, such as "[synonymous substitutions]".
QString DistComponentSuffix(TDistType AType);
std::optional<QString> DistCorrectionCitationKey(TDistType AType);
std::optional<QString> DistModelCitationKey(TDistType AType);

// Reports a flag that a name or citation table does not know: raises in
// developer mode, otherwise shows an information box and returns.
void ReportUnknownDistType(const char *ALookupPrefix, TDistType AType, bool ACitationLookup);

// Lookup prefixes of the failure texts.
inline constexpr const char *CorrectionNameLookup =
    "TDistPack.GetNameWithoutDistComponent.DistCorrectionName; The value ";
inline constexpr const char *CorrectionKeyLookup =
    "TDistPack.GetMethodCitation.DistCorrectionName; The value ";
inline constexpr const char *ModelKeyLookup =
    "TDistPack.GetMethodCitation.DistModelName; The value ";

// The citation key of the textbook that several methods share.
inline constexpr const char *TextbookCitationKey = "Felsenstein_2004";
