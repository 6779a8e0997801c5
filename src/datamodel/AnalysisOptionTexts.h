/*
 * Holds the captions, item texts and pick lists of the analysis options as compile-time constants,
 * with helpers that join a list into text and read a chosen line back. The text itself is the key:
 * a caption stands before '=' in an option line and the chosen item after it. Pick lists are built
 * from the item constants, so a reworded item changes in each list that holds it. Order matters
 * too, because a list without a default of its own in the settings falls back to its first item.
 */
#pragma once

#include <QLatin1String>
#include <QString>
#include <QStringList>
#include <array>
#include <initializer_list>

// The option texts shared by the analysis-preferences dialog, which shows
// them as row captions and pick-list items, and by the distance and tree
// option packs, which read the chosen "name=value" lines back. Both sides use
// these constants and nothing else, so that a caption or an item cannot be
// spelled two ways.

namespace AnalysisOption {
// Rows read by the distance options.
inline constexpr QLatin1String Scope{"Scope"};
// A caption must not contain '=', because FindOptionValue takes the text before the first '=' of a
// line as the name. The colon and the parentheses here do no harm, as the whole caption is
// compared as one text.
inline constexpr QLatin1String TestHypothesis{"Test Hypothesis (HA: alternative)"};
inline constexpr QLatin1String SubstitutionsType{"Substitutions Type"};
inline constexpr QLatin1String ModelMethod{"Model/Method"};
inline constexpr QLatin1String SubstitutionsToInclude{"Substitutions to Include"};
inline constexpr QLatin1String FixedTsTvRatio{"Fixed Transition/Transversion Ratio"};
inline constexpr QLatin1String RatesAmongSites{"Rates among Sites"};
inline constexpr QLatin1String GammaParameter{"Gamma Parameter"};
// This caption has no full stop after "No", unlike the two replication counts below.
// FindOptionValue compares names character by character, so lines that were written with this
// spelling are found only while it stays.
inline constexpr QLatin1String NoOfGammaCategories{"No of Discrete Gamma Categories"};
inline constexpr QLatin1String PatternAmongLineages{"Pattern among Lineages"};
inline constexpr QLatin1String VarianceMethod{"Variance Estimation Method"};
inline constexpr QLatin1String NoOfBootReps{"No. of Bootstrap Replications"};
inline constexpr QLatin1String NoOfMonteCarloReps{"No. of Monte Carlo Replications"};
inline constexpr QLatin1String GeneticCodeTable{"Genetic Code Table"};
// Rows read by the tree options.
inline constexpr QLatin1String TreeToUse{"Tree to Use"};
inline constexpr QLatin1String InitialTreeForME{"Initial Tree for ME"};
inline constexpr QLatin1String InitialTreeForML{"Initial Tree for ML"};
inline constexpr QLatin1String KeepUserTreeBLens{"Keep user tree branch lengths"};
inline constexpr QLatin1String UserTreeFile{"User Tree File"};
inline constexpr QLatin1String InitialTreeFile{"Initial Tree File"};
inline constexpr QLatin1String MEHeuristicMethod{"ME Heuristic Method"};
inline constexpr QLatin1String MPSearchMethod{"MP Search Method"};
inline constexpr QLatin1String MLHeuristicMethod{"ML Heuristic Method"};
inline constexpr QLatin1String MESearchLevel{"ME Search Level"};
// The small "l" in "level" is part of the key, because the name comparison is case-sensitive: a
// line that starts with "MP Search Level=" would not be found under this constant.
inline constexpr QLatin1String MPSearchLevel{"MP Search level"};
inline constexpr QLatin1String NoOfInitialTrees{"No. of Initial Trees (random addition)"};
inline constexpr QLatin1String MaxTreesToRetain{"Max No. of Trees to Retain"};
inline constexpr QLatin1String TestOfPhylogeny{"Test of Phylogeny"};
inline constexpr QLatin1String AssumeMolecularClock{"Assume Molecular Clock"};
// Read by the tree options; the dialog builds no such row.
inline constexpr QLatin1String DoubleOptimizeBLens{"Double Optimize Branch Lengths"};
} // namespace AnalysisOption

namespace AnalysisChoice {
// Besides being shown to the user, this text works as a marker. The settings display it in place
// of the value while they are not applicable, and the number and pick-list settings test for
// exactly this spelling when a value is set from text. It must therefore not be used as an
// ordinary pick-list item.
inline constexpr QLatin1String NotApplicable{"Not Applicable"};
// Yes and No are shared by two lists that hold them in opposite order, so a position says nothing
// without its list; compare the texts instead.
inline constexpr QLatin1String Yes{"Yes"};
inline constexpr QLatin1String No{"No"};
inline constexpr QLatin1String None{"None"};

// Basis of the distance.
inline constexpr QLatin1String Nucleotide{"Nucleotide"};
inline constexpr QLatin1String SynNonsynonymous{"Syn-Nonsynonymous"};
inline constexpr QLatin1String AminoAcid{"Amino acid"};

// Hypotheses of the selection tests ("dN  >": two blanks, as the dialog shows it).
inline constexpr QLatin1String HypoNeutrality{"Neutrality (HA: dN =/= dS)"};
inline constexpr QLatin1String HypoPositive{"Positive selection (HA: dN  > dS)"};
inline constexpr QLatin1String HypoPurifying{"Purifying selection (HA: dN < dS)"};

// Scope of the selection tests.
inline constexpr QLatin1String InSequencePairs{"In Sequence Pairs"};
inline constexpr QLatin1String AverageWithinGroups{"Average within Groups"};
inline constexpr QLatin1String OverallAverage{"Overall Average"};

// Nucleotide models.
inline constexpr QLatin1String NoOfDifferences{"No. of differences"};
inline constexpr QLatin1String PDistance{"p-distance"};
inline constexpr QLatin1String JukesCantorModel{"Jukes-Cantor model"};
inline constexpr QLatin1String Kimura2ParaModel{"Kimura 2-parameter model"};
inline constexpr QLatin1String TajimaNeiModel{"Tajima-Nei model"};
inline constexpr QLatin1String Felsenstein81Model{"Felsenstein 1981 model"};
inline constexpr QLatin1String Tamura3ParaModel{"Tamura 3-parameter model"};
inline constexpr QLatin1String TamuraNeiModel{"Tamura-Nei model"};
inline constexpr QLatin1String HKYModel{"Hasegawa-Kishino-Yano model"};
inline constexpr QLatin1String MaxCompositeLikelihood{"Maximum Composite Likelihood"};
inline constexpr QLatin1String GTRModel{"General Time Reversible model"};
inline constexpr QLatin1String LogDetDistance{"LogDet distance (Lockhart et al. 1994)"};

// Synonymous/nonsynonymous methods.
inline constexpr QLatin1String NGNoOfDiff{"Nei-Gojobori method (No. of Differences)"};
inline constexpr QLatin1String NGProportion{"Nei-Gojobori method (Proportion)"};
inline constexpr QLatin1String NGJukesCantor{"Nei-Gojobori method (Jukes-Cantor)"};
inline constexpr QLatin1String ModNGProportion{"Modified Nei-Gojobori method (Proportion)"};
inline constexpr QLatin1String ModNGJukesCantor{"Modified Nei-Gojobori method (Jukes-Cantor)"};
inline constexpr QLatin1String LWLMethod{"Li-Wu-Luo method (Kimura 2-para)"};
inline constexpr QLatin1String PBLMethod{"Pamilo-Bianchi-Li method (Kimura 2-para)"};
inline constexpr QLatin1String ComeronMethod{"Comeron method (Kimura 2-para)"};

// Amino-acid models, each followed by its +F variant.
inline constexpr QLatin1String PoissonModel{"Poisson model"};
inline constexpr QLatin1String EqualInputModel{"Equal input model"};
inline constexpr QLatin1String DayhoffModel{"Dayhoff model"};
inline constexpr QLatin1String DayhoffFModel{"Dayhoff model with Freqs. (+F)"};
inline constexpr QLatin1String JTTModel{"Jones-Taylor-Thornton (JTT) model"};
inline constexpr QLatin1String JTTFModel{"JTT with Freqs. (+F) model"};
inline constexpr QLatin1String WAGModel{"WAG model"};
inline constexpr QLatin1String WAGFModel{"WAG with Freqs. (+F) model"};
inline constexpr QLatin1String LGModel{"LG model"};
inline constexpr QLatin1String LGFModel{"LG with Freqs. (+F) model"};
inline constexpr QLatin1String MtRevModel{"General Reversible Mitochondrial (mtREV)"};
inline constexpr QLatin1String MtRevFModel{"mtREV with Freqs. (+F) model"};
inline constexpr QLatin1String CpRevModel{"General Reversible Chloroplast (cpREV)"};
inline constexpr QLatin1String CpRevFModel{"cpREV with Freqs. (+F) model"};
inline constexpr QLatin1String RtRevModel{"General Reverse Transcriptase model (rtREV)"};
inline constexpr QLatin1String RtRevFModel{"rtREV with Freqs. (+F) model"};

// Components and allele-frequency distances.
inline constexpr QLatin1String AlleleFreqDistance{"Allele Frequency Distance"};
inline constexpr QLatin1String CommonSites{"L: No. of Valid Common Sites"};
inline constexpr QLatin1String All{"All"};
inline constexpr QLatin1String TransitionsPlusTransversions{"d: Transitions + Transversions"};
inline constexpr QLatin1String TransitionsOnly{"s: Transitions only"};
inline constexpr QLatin1String TransversionsOnly{"v: Transversions only"};
inline constexpr QLatin1String SeparateTsTv{"Use s and v separately"};
// Another item with '=' inside; an option line that carries it still yields "R = s/v", blanks
// included.
inline constexpr QLatin1String RatioTsTv{"R = s/v"};
// The leading "s:" also opens the transitions item above, where it means something else, so the
// letter cannot serve as a short key for the component.
inline constexpr QLatin1String SynonymousOnly{"s: Synonymous only"};
inline constexpr QLatin1String NonsynonymousOnly{"n: Nonsynonymous only"};
inline constexpr QLatin1String NoOfSynSites{"S: No. of synonymous sites"};
inline constexpr QLatin1String NoOfNonsynSites{"N: No. of nonsynonymous sites"};
inline constexpr QLatin1String DiffSynNonsyn{"Difference (s - n)"};
inline constexpr QLatin1String DiffNonsynSyn{"Difference (n - s)"};
inline constexpr QLatin1String FourFoldSitesOnly{"At 4-fold degenerate sites only"};
inline constexpr QLatin1String ZeroFoldSitesOnly{"At 0-fold degenerate sites only"};
inline constexpr QLatin1String NoOf4FoldSites{"No. of 4-fold degenerate sites"};
inline constexpr QLatin1String NoOf0FoldSites{"No. of 0-fold degenerate sites"};
inline constexpr QLatin1String BhattacharyaDistance{"Bhattacharya Angular (1946) Distance"};
inline constexpr QLatin1String ProvostiDistance{"Provosti (1975) Distance"};
inline constexpr QLatin1String RogersDistance{"Rogers (1972) Distance"};
inline constexpr QLatin1String Nei1983Distance{"Nei (1983)"};
inline constexpr QLatin1String AlleleDisparityDistance{"Allele Disparity Distance (2001)"};
inline constexpr QLatin1String AlleleDisparityIndex{"Allele Disparity Index (2001)"};

// Rates and patterns.
inline constexpr QLatin1String UniformRates{"Uniform Rates"};
inline constexpr QLatin1String GammaRates{"Gamma Distributed (G)"};
inline constexpr QLatin1String InvariantSites{"Has Invariant Sites (I)"};
inline constexpr QLatin1String GammaInvariant{"Gamma Distributed With Invariant Sites (G+I)"};
inline constexpr QLatin1String SamePattern{"Same (Homogeneous)"};
inline constexpr QLatin1String DifferentPattern{"Different (Heterogeneous)"};

// Variance and tests of phylogeny.
inline constexpr QLatin1String BootstrapMethod{"Bootstrap method"};
inline constexpr QLatin1String AnalyticalMethod{"Analytical method"};
inline constexpr QLatin1String Bootstrap{"Bootstrap"};
inline constexpr QLatin1String Analytical{"Analytical"};
inline constexpr QLatin1String InteriorBranchTest{"Interior-branch test"};

// Trees to use and initial trees.
inline constexpr QLatin1String InitialTreeByME{"Obtain initial tree by ME"};
// Three texts name a neighbor-joining tree: this one, the "Obtain by" form and the "Automatic"
// form. They are separate keys, and a reader must test for the one that its own row offers.
inline constexpr QLatin1String InitialTreeByNJ{"Obtain initial tree by Neighbor-Joining"};
inline constexpr QLatin1String ObtainByNJMethod{"Obtain by Neighbor-Joining Method"};
inline constexpr QLatin1String AutomaticNJTree{"Automatic (Neighbor-joining tree)"};
inline constexpr QLatin1String UseTreeFromFile{"Use tree from file"};
inline constexpr QLatin1String UseTopologyEditor{"Use Topology Editor"};
inline constexpr QLatin1String MLInitialDefault{
    "Make initial tree automatically (Default - NJ/BioNJ)"};
inline constexpr QLatin1String MLInitialMP{"Make initial tree automatically (Maximum Parsimony)"};
inline constexpr QLatin1String MLInitialNJ{"Make initial tree automatically (Neighbor Joining)"};
inline constexpr QLatin1String MLInitialBioNJ{"Make initial tree automatically (BioNJ)"};

// Searches.
inline constexpr QLatin1String NNISearch{"Nearest-Neighbor-Interchange (NNI)"};
inline constexpr QLatin1String SPRFastSearch{"Subtree-Pruning-Regrafting - Fast (SPR level 3)"};
inline constexpr QLatin1String SPRExtensiveSearch{
    "Subtree-Pruning-Regrafting - Extensive (SPR level 5)"};
inline constexpr QLatin1String SPRSearch{"Subtree-Pruning-Regrafting (SPR)"};
inline constexpr QLatin1String TBRSearch{"Tree-Bisection-Reconnection (TBR)"};
inline constexpr QLatin1String MinMiniSearch{"Min-Mini Heuristic"};
inline constexpr QLatin1String MaxMiniBranchBound{"Max-mini Branch-&-bound"};
inline constexpr QLatin1String CNISearch{"Close-Neighbor-Interchange (CNI)"};
inline constexpr QLatin1String CNIRandomTrees{"Close-Neighbor-Interchange (CNI) on Random Trees"};
inline constexpr QLatin1String DoubleOptimizeYes{"Yes (More accurate)"};

// Gaps and missing data.
inline constexpr QLatin1String CompleteDeletion{"Complete deletion"};
inline constexpr QLatin1String PairwiseDeletion{"Pairwise deletion"};
inline constexpr QLatin1String PartialDeletion{"Partial deletion"};
inline constexpr QLatin1String UseAllSites{"Use all sites"};
} // namespace AnalysisChoice

// Pick lists whose items the option packs translate or whose default the
// settings know. The dialog builds its pick-list texts from these.
namespace AnalysisPickList {
namespace C = AnalysisChoice;
// The order of the items is part of the list's identity. The settings recognise this list by its
// joined text and then choose Maximum Composite Likelihood, the eighth item, as the default. Since
// both sides join the same array, adding an item here keeps the match, whereas a list put together
// by hand in another order would fall back to its first item.
inline constexpr std::array DistNuc = {
    C::NoOfDifferences, C::PDistance,        C::JukesCantorModel, C::Kimura2ParaModel,
    C::TajimaNeiModel,  C::Tamura3ParaModel, C::TamuraNeiModel,   C::MaxCompositeLikelihood,
    C::LogDetDistance};
// The settings give this list the Poisson model, its third item, as the default.
inline constexpr std::array DistAmino = {C::NoOfDifferences, C::PDistance,    C::PoissonModel,
                                         C::EqualInputModel, C::DayhoffModel, C::JTTModel};
// The default known for this list is the Tamura-Nei model. Compare the next list, which has nearly
// the same items but no default of its own.
inline constexpr std::array MLNuc = {C::JukesCantorModel, C::Kimura2ParaModel, C::Tamura3ParaModel,
                                     C::HKYModel,         C::TamuraNeiModel,   C::GTRModel};
// The list above without Jukes-Cantor, which has a single substitution rate and so does not tell
// transitions from transversions. The settings hold no default for it, so the first item, Kimura
// 2-parameter, is taken.
inline constexpr std::array MLTsTvNuc = {C::Kimura2ParaModel, C::Tamura3ParaModel, C::HKYModel,
                                         C::TamuraNeiModel, C::GTRModel};
// Default in the settings: the Nei-Gojobori method with the Jukes-Cantor correction, the third
// item.
inline constexpr std::array DistSynNonsyn = {
    C::NGNoOfDiff,       C::NGProportion, C::NGJukesCantor, C::ModNGProportion,
    C::ModNGJukesCantor, C::LWLMethod,    C::PBLMethod,     C::ComeronMethod};
// The list above without its first item, the plain number of differences. Dropping that item also
// changes the default: this list is not known to the settings, so it starts at the Nei-Gojobori
// proportion rather than at Jukes-Cantor.
inline constexpr std::array ZTestMethods = {
    C::NGProportion, C::NGJukesCantor, C::ModNGProportion, C::ModNGJukesCantor,
    C::LWLMethod,    C::PBLMethod,     C::ComeronMethod};
// Its known default is also its first item, so the fallback would give the same result as long as
// the order stays.
inline constexpr std::array DistFisherSelTestModel = {C::NGProportion, C::ModNGProportion};
// The default is the JTT model without frequencies, the fifth item. The +F variant follows its
// plain model directly, so a new model should be added as a pair to keep that pattern.
inline constexpr std::array MLAmino = {
    C::PoissonModel, C::EqualInputModel, C::DayhoffModel, C::DayhoffFModel,
    C::JTTModel,     C::JTTFModel,       C::WAGModel,     C::WAGFModel,
    C::LGModel,      C::LGFModel,        C::MtRevModel,   C::MtRevFModel,
    C::CpRevModel,   C::CpRevFModel,     C::RtRevModel,   C::RtRevFModel};
inline constexpr std::array AlleleFreqDistances = {C::AlleleDisparityDistance, C::RogersDistance,
                                                   C::BhattacharyaDistance,    C::Nei1983Distance,
                                                   C::AlleleDisparityIndex,    C::ProvostiDistance};
// This list and the next differ only in the middle item, and for both that middle item is the
// default: pairwise deletion here, use of all sites there.
inline constexpr std::array CompPairwisePartialDel = {C::CompleteDeletion, C::PairwiseDeletion,
                                                      C::PartialDeletion};
inline constexpr std::array CompAllPartialDel = {C::CompleteDeletion, C::UseAllSites,
                                                 C::PartialDeletion};
// Differs from the tree list below only by the ratio R at the end. The first three items have the
// same positions in both, and both fall back to the sum of transitions and transversions.
inline constexpr std::array DistNucComponents = {
    C::TransitionsPlusTransversions, C::TransitionsOnly, C::TransversionsOnly, C::RatioTsTv};
inline constexpr std::array TreeNucComponents = {C::TransitionsPlusTransversions,
                                                 C::TransitionsOnly, C::TransversionsOnly};
inline constexpr std::array TajimaNucComponents = {C::All, C::TransitionsOnly, C::TransversionsOnly,
                                                   C::SeparateTsTv};
// A list of one item leaves nothing to choose, and the pick-list setting makes itself read-only
// when it receives such a list.
inline constexpr std::array AllOnly = {C::All};
inline constexpr std::array SynonymousTwo = {C::SynonymousOnly, C::NonsynonymousOnly};
// The four synonymous lists from here back and onward all begin with the synonymous and
// nonsynonymous items, so synonymous-only is their fallback default and those two positions agree
// among them.
inline constexpr std::array SynonymousWithDifferences = {C::SynonymousOnly, C::NonsynonymousOnly,
                                                         C::DiffSynNonsyn, C::DiffNonsynSyn};
inline constexpr std::array SynonymousWithDegenerateSites = {
    C::SynonymousOnly, C::NonsynonymousOnly, C::FourFoldSitesOnly, C::ZeroFoldSitesOnly};
inline constexpr std::array SynonymousFull = {C::SynonymousOnly,    C::NonsynonymousOnly,
                                              C::FourFoldSitesOnly, C::ZeroFoldSitesOnly,
                                              C::DiffSynNonsyn,     C::DiffNonsynSyn};
inline constexpr std::array NucSynAmino = {C::Nucleotide, C::SynNonsynonymous, C::AminoAcid};
inline constexpr std::array NucAmino = {C::Nucleotide, C::AminoAcid};
// With groups the list has the average within groups in the middle, so the overall average is at
// position 2 here but at position 1 in the list without groups.
inline constexpr std::array SelWithGp = {C::InSequencePairs, C::AverageWithinGroups,
                                         C::OverallAverage};
inline constexpr std::array SelWithNoGp = {C::InSequencePairs, C::OverallAverage};
inline constexpr std::array SelTestHypo = {C::HypoNeutrality, C::HypoPositive, C::HypoPurifying};
// Three variants of the rate list follow. The first two fall back to uniform rates; the third
// leaves that item out and so falls back to the gamma distribution.
inline constexpr std::array RateAmongSites = {C::UniformRates, C::GammaRates};
inline constexpr std::array RateAmongSitesGamma = {C::UniformRates, C::GammaRates,
                                                   C::InvariantSites, C::GammaInvariant};
inline constexpr std::array RateAmongSitesNoUniform = {C::GammaRates, C::InvariantSites,
                                                       C::GammaInvariant};
inline constexpr std::array PatternAmongLineages = {C::SamePattern, C::DifferentPattern};
// The variance list the dialog builds first; its update replaces it with one of the two after it.
inline constexpr std::array StdErrComputation = {C::Bootstrap, C::Analytical};
// Putting None first makes "no variance estimate" the fallback default. The same holds for the two
// test lists below.
inline constexpr std::array VarianceWithAnalytical = {C::None, C::BootstrapMethod,
                                                      C::AnalyticalMethod};
inline constexpr std::array TestBoot = {C::None, C::BootstrapMethod};
inline constexpr std::array TestBootIntBranch = {C::None, C::BootstrapMethod,
                                                 C::InteriorBranchTest};
// The same as the next list but without the topology editor. The items they share keep their
// positions, because the extra one is added at the end.
inline constexpr std::array TreeToUsePrototyper = {C::AutomaticNJTree, C::UseTreeFromFile};
inline constexpr std::array TreeToUse = {C::AutomaticNJTree, C::UseTreeFromFile,
                                         C::UseTopologyEditor};
inline constexpr std::array UserTreeSources = {C::UseTreeFromFile, C::UseTopologyEditor};
// Yes comes first here and No comes first in the next list, which makes keeping the branch lengths
// and not assuming a clock the fallback defaults. Swapping the items would silently change them.
inline constexpr std::array KeepUserTreeBLens = {C::Yes, C::No};
inline constexpr std::array MolClock = {C::No, C::Yes};
inline constexpr std::array MPSearch = {C::SPRSearch, C::TBRSearch, C::MinMiniSearch,
                                        C::MaxMiniBranchBound};
inline constexpr std::array MLSearch = {C::NNISearch, C::SPRFastSearch, C::SPRExtensiveSearch};
inline constexpr std::array MLInitialTreesPrototyper = {
    C::MLInitialDefault, C::MLInitialMP, C::MLInitialNJ, C::MLInitialBioNJ, C::UseTreeFromFile};
// Extends the list above by the topology editor as its last item, so positions 0 to 4 mean the
// same in both.
inline constexpr std::array MLInitialTrees = {C::MLInitialDefault, C::MLInitialMP,
                                              C::MLInitialNJ,      C::MLInitialBioNJ,
                                              C::UseTreeFromFile,  C::UseTopologyEditor};
} // namespace AnalysisPickList

// The items joined by "," without blanks: the form in which the settings
// compare pick lists once their double quotes are removed.
template <std::size_t N> QString JoinPickListItems(const std::array<QLatin1String, N> &AItems)
{
    QString text;
    for (const QLatin1String &item : AItems) {
        // The text built so far tells whether a comma is due. This relies on the first item not
        // being empty: an empty one would leave the text empty and its comma would be lost.
        if (!text.isEmpty())
            text += QLatin1Char(',');
        text += item;
    }
    // For MolClock this gives No,Yes without quotes. The array's order is kept, so two lists with
    // the same items in another order give different texts and do not compare as equal.
    return text;
}

// The pick-list text the dialog gives a row: each item in double quotes,
// joined by commas.
template <std::size_t N> QString QuotedPickListText(const std::array<QLatin1String, N> &AItems)
{
    QString text;
    for (const QLatin1String &item : AItems) {
        // After the first item the text holds at least its two quotes, so this test finds every
        // later item, even if the first were empty.
        if (!text.isEmpty())
            text += QLatin1Char(',');
        text += QLatin1Char('"') + item + QLatin1Char('"');
    }
    // For MolClock this gives "No","Yes" with the quotes. Removing the quotes turns it into
    // exactly the text of JoinPickListItems, which is why an item may contain neither a double
    // quote nor a comma.
    return text;
}

// The value of the first line named AName ("name=value", the name compared
// exactly); false when no line has that name.
bool FindOptionValue(const QStringList &AOptions, QLatin1String AName, QString &AValue);
// Equal once surrounding blanks are removed and ASCII letter case is ignored.
bool OptionTextMatchesLoosely(const QString &AValue, QLatin1String AText);
