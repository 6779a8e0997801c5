/*
 * Holds row captions, choice texts and pick lists as compile-time constants, and turns them into
 * QString values where they are used. A caption is also the key by which the rules find a row, and
 * a choice text is what they compare a row's value with, so editing a string here changes display
 * and lookup together. Most lists are put together from the single choices, which keeps an item
 * equal to the constant it is compared with. S converts one text and List a whole array.
 */
#pragma once

#include "datamodel/AnalysisOptionTexts.h"

// The captions and items of the preferences dialog that the option packs do
// not read. The rows the packs read take their texts from AnalysisOption and
// AnalysisChoice, so the dialog and the packs share one spelling.

namespace AnalysisPrefRow {
// QLatin1String only points at its literal, so these constants own no memory and need no start-up
// code. The literals must stay within Latin-1.
inline constexpr QLatin1String Analysis{"Analysis"};
inline constexpr QLatin1String StatisticalMethod{"Statistical Method"};
// UpdateTaxaTriplet walks these three rows in the order A, B, outgroup, the same order in which it
// reads the remembered triplet.
inline constexpr QLatin1String TaxonA{"Taxon A"};
inline constexpr QLatin1String TaxonB{"Taxon B"};
inline constexpr QLatin1String Outgroup{"Outgroup"};
// This caption and the next two are close in wording but are three separate keys. UpdateClock
// works on ClockStringencyType.
inline constexpr QLatin1String ClockType{"Clock Type"};
inline constexpr QLatin1String ClockStringency{"Clock Stringency"};
inline constexpr QLatin1String ClockStringencyType{"Clock Stringency Type"};
inline constexpr QLatin1String CalculateBranchLengths{"Calculate Branch Lengths"};
inline constexpr QLatin1String MaxExecutionTime{"Maximum Execution Time"};
inline constexpr QLatin1String GapsTreatment{"Gaps/Missing Data Treatment"};
// The percent sign and the brackets are part of the key, so a lookup without them finds no row.
inline constexpr QLatin1String SiteCoverage{"Site Coverage Cutoff (%)"};
inline constexpr QLatin1String CodonPositions{"Select Codon Positions"};
inline constexpr QLatin1String LabelledSites{"Labelled Sites"};
inline constexpr QLatin1String LabelsToInclude{"Labels to Include"};
inline constexpr QLatin1String BranchSwapFilter{"Branch Swap Filter"};
inline constexpr QLatin1String NumberOfThreads{"Number of Threads"};
inline constexpr QLatin1String MaxRateRatio{"Max Relative Rate Ratio"};
// Written into the options file after the rows.
inline constexpr QLatin1String GeneticCode{"Genetic Code"};
inline constexpr QLatin1String HasTimeLimit{"Has Time Limit"};
// Section headers.
inline constexpr QLatin1String RelTimeSettings{"Reltime Settings"};
inline constexpr QLatin1String ChooseTaxaTriplet{"Choose Taxa Triplet"};
inline constexpr QLatin1String DataSubset{"Data Subset to Use"};
inline constexpr QLatin1String DistanceEstimation{"Distance Estimation"};
inline constexpr QLatin1String EstimateVariance{"Estimate Variance"};
inline constexpr QLatin1String SubstitutionModel{"Substitution Model"};
inline constexpr QLatin1String RatesAndPatterns{"Rates and Patterns"};
inline constexpr QLatin1String PhylogenyTest{"Phylogeny Test"};
inline constexpr QLatin1String TreeInference{"Tree Inference Options"};
inline constexpr QLatin1String SystemResources{"System Resource Usage"};
} // namespace AnalysisPrefRow

namespace AnalysisPrefChoice {
inline constexpr QLatin1String HeaderValue{"===================="};
inline constexpr QLatin1String AllSelectedTaxa{"All Selected Taxa"};
inline constexpr QLatin1String AllGroups{"All Groups"};
inline constexpr QLatin1String ForThreeSequences{"For 3 chosen sequences"};
// In the prototyper these three texts stand in the taxon rows instead of names, since the choice
// is by position in the data file and not by taxon.
inline constexpr QLatin1String ProtoTaxonA{"Ingroup - first sequence in data file"};
inline constexpr QLatin1String ProtoTaxonB{"Ingroup - second sequence in data file"};
inline constexpr QLatin1String ProtoOutgroup{"Outgroup - third sequence in data file"};
inline constexpr QLatin1String GlobalClocks{"Global clocks"};
inline constexpr QLatin1String LocalClocks{"Local clocks"};
inline constexpr QLatin1String RelativeRateFramework{"Relative Rate Framework"};
// Takes the place of the number in the thread row while other calculations restrict it, so code
// that wants a count has to check the row's type first.
inline constexpr QLatin1String ThreadsLocked{"Multithreading restricted to single ML analysis"};
inline constexpr QLatin1String AllSites{"All Sites"};
inline constexpr QLatin1String SitesWithSelectedLabels{"Sites with Selected Labels"};
inline constexpr QLatin1String UnlabelledSites{"Unlabelled Sites"};
inline constexpr QLatin1String VeryStrong{"Very Strong"};
inline constexpr QLatin1String Strong{"Strong"};
inline constexpr QLatin1String Moderate{"Moderate"};
inline constexpr QLatin1String Weak{"Weak"};
inline constexpr QLatin1String VeryWeak{"Very Weak"};
// The four texts form a scale of merging: none, then within 1, 2 and 3 standard errors, which
// leaves fewer and fewer clocks.
inline constexpr QLatin1String AllClocks{"All clocks (do not merge clock rates)"};
inline constexpr QLatin1String ManyClocks{"Many clocks (merge clock rates on 1 StdError)"};
inline constexpr QLatin1String FewClocks{"Few clocks (merge clock rates on 2 StdErrors)"};
inline constexpr QLatin1String FewerClocks{"Fewer clocks (merge clock rates on 3 StdErrors)"};
// This is one text with commas in it, not four separate choices.
inline constexpr QLatin1String AllCodonPositions{"1st,2nd,3rd,Non-Coding"};
} // namespace AnalysisPrefChoice

namespace AnalysisPrefPickList {
namespace C = AnalysisChoice;
namespace P = AnalysisPrefChoice;
// The size of each array is deduced from its items, so an item can be added without changing a
// count, and the resulting type is the one List accepts.
inline constexpr std::array DistTreeTaxa = {P::AllSelectedTaxa, P::AllGroups};
// The caption of the row has the same name in AnalysisPrefRow, so code that uses both needs the
// namespace to tell the list from the caption.
inline constexpr std::array LabelledSites = {P::AllSites, P::SitesWithSelectedLabels,
                                             P::UnlabelledSites};
inline constexpr std::array BLensFilter = {C::None,     P::VeryStrong, P::Strong,
                                           P::Moderate, P::Weak,       P::VeryWeak};
// The lists with one item serve rows that stay in the dialog without a real choice; UpdateRates
// puts UniformOnly in place when the pack has no gamma rates.
inline constexpr std::array CompleteOnly = {C::CompleteDeletion};
inline constexpr std::array AllSitesOnly = {C::UseAllSites};
inline constexpr std::array UniformOnly = {C::UniformRates};
inline constexpr std::array SameOnly = {C::SamePattern};
// Related organisms have entries of their own here, while UploadGeneticCodes joins several in one
// item. Positions therefore do not carry over: the echinoderm code is at index 12 in this list and
// at index 6 in the other.
inline constexpr std::array GeneticCodes = {
    QLatin1String("Standard"),
    QLatin1String("Vertebrate Mitochondrial"),
    QLatin1String("Invertebrate Mitochondrial"),
    QLatin1String("Yeast Mitochondrial"),
    QLatin1String("Mold Mitochondrial"),
    QLatin1String("Protozoan Mitochondrial"),
    QLatin1String("Coelenterate Mitochondrial"),
    QLatin1String("Mycoplasma"),
    QLatin1String("Spiroplasma"),
    QLatin1String("Ciliate Nuclear"),
    QLatin1String("Dasycladacean Nuclear"),
    QLatin1String("Hexamita Nuclear"),
    QLatin1String("Echinoderm Mitochondrial"),
    QLatin1String("Euplotid Nuclear"),
    QLatin1String("Bacterial Plastid"),
    QLatin1String("Plant Plastid"),
    QLatin1String("Alternative Yeast Nuclear"),
    QLatin1String("Ascidian Mitochondrial"),
    QLatin1String("Flatworm Mitochondrial"),
    QLatin1String("Blepharisma Macronuclear"),
    QLatin1String("Chlorophycean Mitochondrial"),
    QLatin1String("Trematode Mitochondrial"),
    QLatin1String("Scenedesmus obliquus Mitochondrial"),
    QLatin1String("Thraustochytrium Mitochondrial"),
};
// Two of these items contain commas, so a joined form of the list cannot be taken apart by
// splitting at commas alone.
inline constexpr std::array UploadGeneticCodes = {
    QLatin1String("Universal code"),
    QLatin1String("Vertebrate mitochondrial DNA code"),
    QLatin1String("Invertebrate mitochondrial DNA code"),
    QLatin1String("Yeast mitochondrial DNA code"),
    QLatin1String("Mold, Protozoan and Coelenterate mt; Mycloplasma/Spiroplasma"),
    QLatin1String("Ciliate, Dasycladacean and Hexamita Nuclear code"),
    QLatin1String("Echinoderm mitochondrial DNA code"),
    QLatin1String("Euplotid Nuclear code"),
    QLatin1String("Alternative Yeast Nuclear code"),
    QLatin1String("Ascidian mitochondrial DNA code"),
    QLatin1String("Flatworm mitochondrial DNA code"),
    QLatin1String("Blepharisma Nuclear code"),
};
} // namespace AnalysisPrefPickList

// Short forms the builders and rules use for the shared texts.
namespace AnalysisPrefText {
// Makes a new QString that owns its characters. Lookups by caption need it, whereas a comparison
// with a QString works on the constant directly and saves the copy.
inline QString S(QLatin1String AText)
{
    return QString(AText);
}

// The array length is deduced from the argument. The result is one string for the entire list, the
// form ReplacePickList is given in the rules.
template <std::size_t N> QString List(const std::array<QLatin1String, N> &AItems)
{
    return QuotedPickListText(AItems);
}
} // namespace AnalysisPrefText
