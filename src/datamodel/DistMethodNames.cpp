/*
 * Turns a distance type into the texts shown for it: correction name, method name, component
 * suffix and citation key. The functions are plain switches without shared state, and the simple
 * variants override a few texts and pass the rest on to the fuller lookup. Where a result is
 * optional, an empty string means a known type with nothing to show, while nullopt means the type
 * has no case. ReportUnknownDistType words the message for such a type.
 */
#include "datamodel/DistMethodNames.h"

#include "foundation/ErrorMessages.h"
#include "foundation/ProgramFlags.h"

std::optional<QString> DistCorrectionName(TDistType AType)
{
    // The types named here are the same ones DistCorrectionCitationKey answers for, so a new
    // correction needs a case in both. gdNeiGojobori and gdIna have none here, because
    // DistMethodName names them.
    switch (AType) {
    case gdNone:
        // An empty string rather than nullopt: having no correction is a valid answer, not an
        // unknown type.
        return QString();
    case gdLWL:
        return QStringLiteral("Li-Wu-Luo");
    case gdPBL:
        return QStringLiteral("Pamilo-Bianchi-Li");
    case gdComeronSynNonsyn:
        return QStringLiteral("Comeron");
    case gdGamma:
        return QStringLiteral("Gamma");
    case gdHetero:
        return QStringLiteral("Heterogeneous");
    case gdNoOfDiff:
        return QStringLiteral("Number of differences");
    case gdPropDist:
        return QStringLiteral("p-distance");
    case gdJukesCantor:
        return QStringLiteral("Jukes-Cantor");
    case gdTajimaNei:
        return QStringLiteral("Tajima-Nei");
    case gdFelsenstein81:
        return QStringLiteral("Felsenstein 1981");
    case gdKimura2para:
        return QStringLiteral("Kimura 2-parameter");
    case gdTamura:
        return QStringLiteral("Tamura 3-parameter");
    case gdHKY:
        return QStringLiteral("Hasegawa-Kishino-Yano");
    case gdREV:
        // DistSimpleMethodName words this type differently, as "General Time Reversible".
        return QStringLiteral("Data specific");
    case gdTamuraNei:
        return QStringLiteral("Tamura-Nei");
    case gdLogDet:
        return QStringLiteral("LogDet");
    case gdMCL:
        return QStringLiteral("Maximum Composite Likelihood");
    case gdGlobalPara:
        return QStringLiteral("Global Parameters");
    case gdPoisson:
        return QStringLiteral("Poisson correction");
    case gdEqualInput:
        return QStringLiteral("Equal Input ");
    case gdJones:
        return QStringLiteral("JTT matrix-based");
    case gdJonesPi:
        return QStringLiteral("JTT+F freq.");
    case gdDayhoff:
        return QStringLiteral("Dayhoff Matrix");
    case gdDayhoffPi:
        return QStringLiteral("Dayhoff+F.");
    case gdMtRev24:
        return QStringLiteral("General Reversible Mitochondrial");
    case gdMtRev24Pi:
        return QStringLiteral("General Reversible Mitochondrial + Freq.");
    case gdCpRev:
        return QStringLiteral("General Reversible Chloroplast");
    case gdCpRevPi:
        return QStringLiteral("General Reversible Chloroplast + Freq.");
    case gdRtRev:
        return QStringLiteral("General Reverse Transcriptase");
    case gdRtRevPi:
        return QStringLiteral("General Reverse Transcriptase + Freq.");
    case gdWAG:
        return QStringLiteral("Whelan And Goldman");
    case gdWAGPi:
        return QStringLiteral("Whelan And Goldman + Freq.");
    case gdLG:
        return QStringLiteral("Le And Gascuel");
    case gdLGPi:
        return QStringLiteral("Le And Gascuel + Freq.");
    case gdTestRandom:
        return QStringLiteral("Test Randomness");
    case gdAlleleFreqDist:
        return QStringLiteral("Allele Frequencies");
    default:
        // Lets the caller tell an unhandled type from gdNone, which gives an empty string.
        return std::nullopt;
    }
}

QString DistSimpleCorrectionName(TDistType AType)
{
    // Only the texts that differ from DistCorrectionName are listed; a name changed there also
    // changes here unless it has a case in this switch.
    switch (AType) {
    case gdFelsenstein81:
        // Empty here because DistSimpleMethodName carries the name of this type. For gdHKY and
        // gdTamuraNei both simple lookups give the same name, so joining the two results would
        // repeat it.
        return QString();
    case gdEqualInput:
        return QStringLiteral("Equal Input");
    case gdJonesPi:
        return QStringLiteral("Jones et al. w/freq.");
    case gdDayhoff:
        return QStringLiteral("Dayhoff matrix based");
    case gdDayhoffPi:
        return QStringLiteral("Dayhoff w/freq.");
    case gdAlleleFreqDist:
        return QStringLiteral("Allele Frequency Distance");
    default:
        // Folds nullopt into an empty string, so callers of this function cannot detect an unknown
        // type. gdNeiGojobori, for example, has no correction name and comes back empty.
        return DistCorrectionName(AType).value_or(QString());
    }
}

QString DistMethodName(TDistType AType)
{
    // The types from gdLWL to gdHetero have the same text in DistCorrectionName, so a change of
    // wording belongs in both.
    switch (AType) {
    case gdNeiGojobori:
        return QStringLiteral("Nei-Gojobori");
    case gdIna:
        return QStringLiteral("Modified Nei-Gojobori");
    case gdLWL:
        return QStringLiteral("Li-Wu-Luo");
    case gdPBL:
        return QStringLiteral("Pamilo-Bianchi-Li");
    case gdComeronSynNonsyn:
        return QStringLiteral("Comeron");
    case gdGamma:
        return QStringLiteral("Gamma");
    case gdHetero:
        return QStringLiteral("Heterogeneous");
    default:
        // Covers plain corrections as well as unknown types: gdJukesCantor gives an empty string
        // here and its name only from DistCorrectionName.
        return QString();
    }
}

QString DistSimpleMethodName(TDistType AType)
{
    // Adds names for four nucleotide models that DistMethodName leaves empty, and starts the gdIna
    // name in lower case.
    switch (AType) {
    case gdIna:
        return QStringLiteral("modified Nei-Gojobori");
    case gdFelsenstein81:
        return QStringLiteral("Felsenstein 1981");
    case gdHKY:
        return QStringLiteral("Hasegawa-Kishino-Yano");
    case gdREV:
        return QStringLiteral("General Time Reversible");
    case gdTamuraNei:
        return QStringLiteral("Tamura-Nei");
    default:
        return DistMethodName(AType);
    }
}

QString DistComponentSuffix(TDistType AType)
{
    // The suffixes carry their own brackets but no leading space, so whoever appends one to a name
    // must add the separator. The order of the words follows the direction of the value:
    // gdRatioSynNonsyn is syn/nonsyn and gdRatioNonsynSyn the reverse.
    switch (AType) {
    case gdNucTsOnly:
        return QStringLiteral("(transitional substitutions only)");
    case gdNucTvOnly:
        return QStringLiteral("(transversional substitutions only)");
    case gdNucRatioTsTv:
        return QStringLiteral("(transition/transversion)");
    case gdCommonSites:
        return QStringLiteral("(Common valid pairwise sites)");
    case gdSynOnly:
        return QStringLiteral("[synonymous substitutions]");
    case gdNonsynOnly:
        return QStringLiteral("[nonsynonymous substitutions]");
    case gdRatioSynNonsyn:
        return QStringLiteral("[syn/nonsyn ratio]");
    case gdRatioNonsynSyn:
        return QStringLiteral("[nonsyn/syn ratio]");
    case gdDiffSynNonsyn:
        return QStringLiteral("[syn-nonsyn difference]");
    case gdDiffNonsynSyn:
        return QStringLiteral("[nonsyn-syn difference]");
    case gdNonsyn0Fold:
        return QStringLiteral("(nonsynonymous subst. at 0-fold degenerate sites)");
    case gdSyn4Fold:
        return QStringLiteral("(synonymous subst. at 4-fold degenerate sites)");
    case gdNoOf0FoldSites:
        return QStringLiteral("(No. of 0-fold redundant sites)");
    case gdNoOf4FoldSites:
        return QStringLiteral("(No. of 4-fold redundant sites)");
    case gdExactTest:
        return QStringLiteral("(Exact test for positive selection)");
    default:
        return QString();
    }
}

namespace {

// Keys that both citation lookups know give the same key.
std::optional<QString> SharedCitationKey(TDistType AType)
{
    // Both public citation lookups end here after their own cases. A type belongs in this switch
    // only if both should give the same key; otherwise it goes into the lookup concerned, whose
    // cases are tested first.
    switch (AType) {
    case gdLWL:
        return QStringLiteral("Li_Wu_Luo_1985");
    case gdPBL:
        return QStringLiteral("Pamilo_Bianchi_1993");
    case gdComeronSynNonsyn:
    case gdNoOfDiff:
    case gdPropDist:
    case gdREV:
        return QString::fromLatin1(TextbookCitationKey);
    case gdTajimaNei:
    case gdEqualInput:
        return QStringLiteral("Tajima_Nei_1984");
    case gdFelsenstein81:
        return QStringLiteral("Felsenstein_1981");
    case gdHKY:
        return QStringLiteral("Hasegawa_Kishino_Yano_1985");
    case gdTamuraNei:
        return QStringLiteral("Tamura_Nei_1993");
    case gdPoisson:
        return QStringLiteral("Zuckerkandl_Pauling_1965");
    case gdJones:
    case gdJonesPi:
        // A matrix model and its Pi variant share one key, here and in the pairs below.
        return QStringLiteral("Jones_Taylor_Thornton_1992");
    case gdDayhoff:
    case gdDayhoffPi:
        return QStringLiteral("Dayhoff_Schwartz_Orcutt_1978");
    case gdMtRev24:
    case gdMtRev24Pi:
        return QStringLiteral("Adachi_Hasegawa_1996");
    case gdCpRev:
    case gdCpRevPi:
        return QStringLiteral("Adachi_Waddell_Martin_Hasegawa_2000");
    case gdRtRev:
    case gdRtRevPi:
        return QStringLiteral("Dimmic_Rest_Mindell_Goldstein_2002");
    case gdWAG:
    case gdWAGPi:
        return QStringLiteral("Whelan_Goldman_2001");
    case gdLG:
    case gdLGPi:
        return QStringLiteral("Le_Gascuel_2008");
    // No method chosen yet is not a missing case.
    case gdNone:
    case gdGamma:
    case gdHetero:
        // These types are known but have no key of their own, so the result is empty and not
        // nullopt.
        return QString();
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<QString> DistCorrectionCitationKey(TDistType AType)
{
    // These cases are unknown to DistModelCitationKey: gdKimura2para gives "Kimura_1980" here and
    // nullopt there.
    switch (AType) {
    case gdJukesCantor:
        return QStringLiteral("Jukes_Cantor_1969");
    case gdKimura2para:
        return QStringLiteral("Kimura_1980");
    case gdTamura:
        return QStringLiteral("Tamura_1992");
    case gdLogDet:
        return QStringLiteral("Lockhart_Steel_Hendy_Penny_1994");
    case gdMCL:
        return QStringLiteral("Maximum_Composite_Likelihood_2004");
    case gdGlobalPara:
    case gdTestRandom:
    case gdAlleleFreqDist:
        // Known corrections without a citation; falling through to SharedCitationKey would give
        // nullopt and make them look like missing cases.
        return QString();
    default:
        return SharedCitationKey(AType);
    }
}

std::optional<QString> DistModelCitationKey(TDistType AType)
{
    // The counterpart for methods: gdNeiGojobori and gdIna have keys only here, and
    // DistCorrectionCitationKey gives nullopt for them.
    switch (AType) {
    case gdNeiGojobori:
        return QStringLiteral("Nei_Gojobori_1986");
    case gdIna:
        return QStringLiteral("Ina_1995");
    default:
        return SharedCitationKey(AType);
    }
}

void ReportUnknownDistType(const char *ALookupPrefix, TDistType AType, bool ACitationLookup)
{
    // Built first because both outcomes below use it. The quote follows the prefix directly, so
    // ALookupPrefix must bring its own space or colon.
    const QString technical = QString::fromLatin1(ALookupPrefix) + QLatin1Char('"') +
                              DistTypeName(AType) +
                              QStringLiteral("\" : TDistType was not found (missing case?)");
    // With IsDeveloper set the call ends in an exception. Otherwise it shows a message and
    // returns, so the caller must be able to go on without a name or key.
    if (IsDeveloper)
        throw EVexaError(technical, ErrorCodeUnexpected);
    const QString first =
        ACitationLookup
            ? QStringLiteral(
                  "VEXA has encountered an error in retriving a citation for your caption.")
            : QStringLiteral(
                  "VEXA has encountered an error in retrieving a citation for your caption.");
    MessageSink().ShowInformation(
        QStringLiteral("Information"),
        first +
            QStringLiteral("\r\nPlease report this to the authors by the bug report form on our "
                           "webpage.\r\nTechnical Info: ") +
            technical);
}
