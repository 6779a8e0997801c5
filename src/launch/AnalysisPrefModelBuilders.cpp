/*
 * Builds the option rows of the analysis-preferences dialog for the current analysis kind and
 * answers the fixed lookups by kind or name: title, help context and indent. Activate drives the
 * build: it takes the remembered rows, empties the row store, runs the Add... builders in grid
 * order, then runs the update passes over the finished rows. The builders share FSettings, and
 * some read rows that earlier ones added: the model row depends on the substitution type, and the
 * thread row on the bootstrap count. Their order is therefore a matter of data as well as of
 * layout.
 */
#include "launch/AnalysisPrefModel.h"

#include "launch/AnalysisPrefKinds.h"
#include "launch/AnalysisPrefTexts.h"

namespace O = AnalysisOption;
namespace C = AnalysisChoice;
namespace L = AnalysisPickList;
namespace R = AnalysisPrefRow;
namespace P = AnalysisPrefChoice;
namespace PL = AnalysisPrefPickList;
using AnalysisPrefText::List;
using AnalysisPrefText::S;

namespace {

// Gives the quoted, comma-separated form that pick lists take: the names Human and Chimp become
// "Human","Chimp". An empty list gives an empty string.
QString QuotedNames(const QStringList &ANames)
{
    QStringList quoted;
    for (const QString &name : ANames)
        quoted << QLatin1Char('"') + name + QLatin1Char('"');
    return quoted.join(QLatin1Char(','));
}

} // namespace

// Several kinds share one title, as the five tree-building kinds do with "Phylogeny
// Reconstruction", so a title cannot be turned back into its kind.
QString TAnalysisPrefModel::AnalysisTitle(TDistTreeDlgOption AKind)
{
    switch (AKind) {
    case dtdoPairwiseDist:
    case dtdoOverallMean:
    case dtdoWithinGroupMean:
    case dtdoBetweenGroupMean:
    case dtdoNetGroupMean:
        return QStringLiteral("Distance Estimation");
    case dtdoAvgDiversityWithinSubPops:
    case dtdoAvgDiversityForEntirePop:
    case dtdoInterPopDiversity:
    case dtdoPropOfInterPopDiversity:
        return QStringLiteral("Diversity Estimation");
    case dtdoSelectionExactTest:
        return QStringLiteral("Fisher's Exact Test of Selection");
    case dtdoSelectionZTest:
        return QStringLiteral("Z-test of Selection");
    case dtdoTajimaNeutralityTest:
        return QStringLiteral("Tajima's Test of Neutrality");
    case dtdoTajimaClockTest:
        return QStringLiteral("Tajima's Relative Rate Test");
    case dtdoMLClockTest:
        return QStringLiteral("ML Clock Test");
    case dtdoMLClockTestLocal:
        return QStringLiteral("ML Identify Local Clocks");
    case dtdoMLModelTest:
        return QStringLiteral("Model Selection (ML)");
    case dtdoCompositionDistance:
        return QStringLiteral("Estimate Composition Distance");
    case dtdoDisparityIndex:
        return QStringLiteral("Estimate Disparity Index");
    case dtdoDisparityIndexTest:
        return QStringLiteral("Disparity Index Test of Substitution Pattern Homogeneity");
    case dtdoMCLComputePattern:
        return QStringLiteral("Substitution Pattern Estimation (MCL)");
    case dtdoMCLTsTvBias:
        return QStringLiteral("Estimate Transition/Transversion Bias (MCL)");
    case dtdoNJTree:
    case dtdoMETree:
    case dtdoMPTree:
    case dtdoUPGMATree:
    case dtdoMLTree:
        return QStringLiteral("Phylogeny Reconstruction");
    case dtdoOLSInteriorBranchTest:
        return QStringLiteral("Interior Branch Test of User Tree");
    case dtdoMPInferAncSeq:
    case dtdoMLInferAncSeq:
    case dtdoMPInferAncSeqDrova:
    case dtdoMLInferAncSeqDrova:
        return QStringLiteral("Ancestral Sequence Inference");
    case dtdoMPPredictLivingSeq:
    case dtdoMLPredictLivingSeq:
        return QStringLiteral("Ancestral Sequence Inference to Predict Living Sequences");
    case dtdoMLComputePattern:
        return QStringLiteral("Substitution Pattern Estimation (ML)");
    case dtdoMLTsTvBias:
        return QStringLiteral("Estimate Transition/Transversion Bias (ML)");
    case dtdoMLGammRates:
        return QStringLiteral("Estimate Rate Variation among Sites (ML)");
    case dtdoMLInferSiteBySiteRates:
        return QStringLiteral("Estimate Rate at Each Site (ML)");
    case dtdoMLCodonOmega:
        return QStringLiteral("Estimate Selection at Codons (via HyPhy)");
    case dtdoMPComputeUserTreeBLens:
    case dtdoOLSComputeUserTreeBLens:
    case dtdoMLComputeUserTreeBLens:
        return QStringLiteral("Analyze a User Tree");
    case dtdoRelTimeML:
        return QStringLiteral("Estimate Divergence Times (ML)");
    case dtdoRelTimeBLens:
        return QStringLiteral("Estimate Divergence Times (Branch Lengths)");
    case dtdoRelTimeLS:
        return QStringLiteral("Estimate Divergence Times (LS)");
    case dtdoCorrTestBlens:
        return QStringLiteral("Rate Correlation Test (BLens)");
    case dtdoCorrTestML:
        return QStringLiteral("Rate Correlation Test (ML)");
    case dtdoEpML:
        return QStringLiteral("Evolutionary Probabilities (ML)");
    // A kind without a case gets an empty title rather than an error, so a new kind needs its own
    // case here to show one.
    default:
        return QString();
    }
}

// The tests run from top to bottom and the first match wins, so a kind accepted by IsDistanceKind
// or IsPatternKind never reaches the lists and the switch below. A kind that matches nothing gets
// 6010.
int TAnalysisPrefModel::HelpContext(TDistTreeDlgOption AKind)
{
    if (IsDistanceKind(AKind) ||
        KindIsOneOf(AKind, {dtdoMCLTsTvBias, dtdoOLSComputeUserTreeBLens, dtdoRelTimeLS}))
        return 2502;
    if (IsPatternKind(AKind))
        return 2507;
    if (KindIsOneOf(AKind, {dtdoMLClockTest, dtdoMLModelTest, dtdoMLTree, dtdoMLInferAncSeq,
                            dtdoMLTsTvBias, dtdoMLGammRates, dtdoMLInferSiteBySiteRates,
                            dtdoMLComputeUserTreeBLens, dtdoRelTimeML, dtdoMLInferAncSeqDrova,
                            dtdoCorrTestML}))
        return 2585;
    if (KindIsOneOf(AKind, {dtdoMPTree, dtdoMPInferAncSeq, dtdoMPComputeUserTreeBLens}))
        return 2501;
    switch (AKind) {
    case dtdoSelectionExactTest:
        return 2505;
    case dtdoSelectionZTest:
        return 2506;
    case dtdoTajimaNeutralityTest:
        return 3040;
    case dtdoTajimaClockTest:
        return 3038;
    case dtdoNJTree:
    case dtdoUPGMATree:
        return 2503;
    case dtdoMETree:
        return 2504;
    case dtdoMLCodonOmega:
        return 2588;
    default:
        return 6010;
    }
}

// Depth goes by the row's name alone: 0 for section headers, 2 for rows that detail the row they
// belong to, such as the bootstrap count under its test, and 1 for the rest. An unknown name also
// gives 1, so a new header must be added to the first list or it is indented like an ordinary row.
int TAnalysisPrefModel::IndentLevelOf(const QString &AName)
{
    for (QLatin1String header :
         {R::RelTimeSettings, R::ChooseTaxaTriplet, R::DataSubset, R::DistanceEstimation,
          R::EstimateVariance, R::SubstitutionModel, R::RatesAndPatterns, R::PhylogenyTest,
          R::TreeInference, R::SystemResources, R::Analysis})
        if (AName == header)
            return 0;
    for (QLatin1String sub : {O::GeneticCodeTable, O::NoOfBootReps, O::NoOfGammaCategories,
                              R::SiteCoverage, O::InitialTreeFile, O::GammaParameter,
                              R::LabelsToInclude, R::MaxRateRatio, O::UserTreeFile})
        if (AName == sub)
            return 2;
    return 1;
}

void TAnalysisPrefModel::Activate()
{
    // Must come before the builders, because the taxa triplet and the substitution type look up
    // remembered values while their rows are being made.
    TakeRememberedRowsOfKind();
    // The store owns its rows, so this destroys those of the last showing. A row pointer kept from
    // before this call is no longer valid.
    FSettings.clear();
    FDistPack.Clear();
    AddAnalysisRow();
    AddScopeRows();
    AddStatisticalRows();
    AddVarianceRows();
    AddSubstitutionRows();
    // Gaps, coverage and codon positions describe sites, so these rows are left out when neither
    // the nucleotide nor the amino flag is set.
    if (HasSequenceData())
        AddDataSubsetRows();
    AddTreeInferenceRows();
    AddSystemResourceRows();

    // The passes start only when every builder has run, since a rule may have to change a row from
    // a different section than the one it starts from. Many rows are built read-only or not
    // applicable and depend on these passes to be opened.
    UpdateTreeToUseRows();
    UpdateTestOfPhylogeny();
    UpdateDataSubset();
    UpdateDependentSettings(S(O::SubstitutionsType));
    UpdateTreeInference();
    UpdateClock();
    UpdateNumberOfThreads();
    // The pack was cleared above and the builders do not fill it, so for the Z-test it is set up
    // from the finished rows before UpdateVarianceRows runs. Swapping the two calls would leave
    // that pass with an empty pack.
    if (AnalysisKind == dtdoSelectionZTest) {
        FDistPack.SetupFromOptions(AnalysisKind, StoreSettingsToOptions(), FContainsCodingNuc);
        UpdateVarianceRows();
    }
}

void TAnalysisPrefModel::AddAnalysisRow()
{
    AddHeader(S(R::Analysis));
}

// Adds the rows that say what the analysis covers: a scope, a taxa triplet or a tree source. The
// first matching branch decides, and a kind that matches none gets no row here.
void TAnalysisPrefModel::AddScopeRows()
{
    const TDistTreeDlgOption k = AnalysisKind;
    if (IsDistanceKind(k)) {
        static const char *const Scopes[] = {"Pairs of taxa",
                                             "Overall Mean",
                                             "Within group average",
                                             "Between group average",
                                             "Net between group average",
                                             "Average within subpopulation",
                                             "Average for overall population",
                                             "Interpopulation diversity",
                                             "Proportion of Interpopulation diversity"};
        // Turns the kind into an index by enum arithmetic: the five distance kinds fill 0 to 4 and
        // the diversity kinds start at 5, so dtdoAvgDiversityWithinSubPops gives 5 + 0, "Average
        // within subpopulation". This holds only while each run of enum values stays contiguous
        // and in the order of Scopes. A kind inserted in a run, or another kind accepted by
        // IsDistanceKind, would pick a wrong text or read past the array.
        const int index =
            k <= dtdoNetGroupMean ? k - dtdoPairwiseDist : 5 + (k - dtdoAvgDiversityWithinSubPops);
        AddStringSetting(S(O::Scope), QString::fromLatin1(Scopes[index]));
    } else if (k == dtdoSelectionExactTest || IsPatternKind(k)) {
        AddStringSetting(S(O::Scope), S(C::InSequencePairs));
    } else if (k == dtdoSelectionZTest) {
        AddPickListSetting(S(O::Scope), FHasGroups ? List(L::SelWithGp) : List(L::SelWithNoGp));
        AddPickListSetting(S(O::TestHypothesis), List(L::SelTestHypo));
    } else if (KindIsOneOf(k, {dtdoTajimaNeutralityTest, dtdoMCLComputePattern, dtdoMCLTsTvBias})) {
        AddStringSetting(S(O::Scope), S(P::AllSelectedTaxa));
    } else if (KindIsOneOf(k, {dtdoNJTree, dtdoMETree, dtdoUPGMATree})) {
        // A choice of scope makes sense only when sequence data comes with groups. Otherwise the
        // row is fixed text for all selected taxa.
        if (!FIsDistanceData && FHasGroups)
            AddPickListSetting(S(O::Scope), List(PL::DistTreeTaxa));
        else
            AddStringSetting(S(O::Scope), S(P::AllSelectedTaxa));
    } else if (k == dtdoTajimaClockTest) {
        AddStringSetting(S(O::Scope), S(P::ForThreeSequences));
        AddHeader(S(R::ChooseTaxaTriplet));
        // In prototyper mode the three taxa are placeholder texts, so the names in FTaxaNames are
        // not consulted.
        if (Environment.Prototyper) {
            AddStringSetting(S(R::TaxonA), S(P::ProtoTaxonA));
            AddStringSetting(S(R::TaxonB), S(P::ProtoTaxonB));
            AddStringSetting(S(R::Outgroup), S(P::ProtoOutgroup));
        } else {
            const QString names = QuotedNames(FTaxaNames);
            const QLatin1String rows[] = {R::TaxonA, R::TaxonB, R::Outgroup};
            FRememberedTriplet.clear();
            // The earlier choices are saved for all three rows before any new row is added,
            // because the new rows replace them. Only a remembered pick list counts, not a text
            // row such as the prototyper branch adds. A row with nothing remembered adds an empty
            // string, so the list has three entries in the order A, B, outgroup.
            for (QLatin1String name : rows) {
                const TAnalysisSetting *remembered = FindRememberedSetting(S(name), stPicklist);
                FRememberedTriplet << (remembered ? remembered->GetValueString() : QString());
            }
            for (int i = 0; i < 3; ++i) {
                // The cast relies on AddPickListSetting handing back the pick-list row it has just
                // made.
                auto *row =
                    static_cast<TPickListAnalysisSetting *>(AddPickListSetting(S(rows[i]), names));
                // Starts the rows on different taxa: the first for A, the second for B, the third
                // for the outgroup. With only two taxa, i = 2 fails the test and the outgroup row
                // gets no index here, which avoids selecting past the end of the list.
                if (i < FTaxaNames.size())
                    row->SetItemIndex(i);
            }
        }
    } else if (IsTreeToUseListKind(k)) {
        AddPickListSetting(S(O::TreeToUse), Environment.Prototyper ? List(L::TreeToUsePrototyper)
                                                                   : List(L::TreeToUse));
        // The file row starts read-only and not applicable, because the tree may come from a
        // source other than a file. UpdateTreeToUseRows looks at it again once all rows exist.
        if (!Environment.Prototyper)
            AddStringSetting(S(O::UserTreeFile), S(C::NotApplicable), true, false);
    } else if (IsUserTreeKind(k)) {
        AddUserTreeRows();
    }
}

// Adds the rows for kinds that work on a given tree, then the clock rows below them.
void TAnalysisPrefModel::AddUserTreeRows()
{
    const TDistTreeDlgOption k = AnalysisKind;
    // For these four kinds, and in prototyper mode, the tree can come only from a file, so the
    // source is fixed text and not a pick list.
    if (Environment.Prototyper ||
        KindIsOneOf(k, {dtdoRelTimeML, dtdoRelTimeLS, dtdoCorrTestML, dtdoEpML}))
        AddStringSetting(S(O::TreeToUse), S(C::UseTreeFromFile));
    else
        AddPickListSetting(S(O::TreeToUse), List(L::UserTreeSources));
    // Unlike the file row in AddScopeRows, this one starts editable and applicable, although its
    // first text is the same "not applicable" choice.
    if (!Environment.Prototyper)
        AddStringSetting(S(O::UserTreeFile), S(C::NotApplicable), false, true);
    if (Environment.Developer && k != dtdoEpML)
        AddPickListSetting(S(O::KeepUserTreeBLens), List(L::KeepUserTreeBLens));
    AddRelTimeRows();
}

void TAnalysisPrefModel::AddRelTimeRows()
{
    // Only the relative-time kinds have RelTime settings; the clock test's
    // clock type and the user-tree kinds' rows stand under the tree rows.
    if (KindIsOneOf(AnalysisKind, {dtdoRelTimeML, dtdoRelTimeLS, dtdoCorrTestML, dtdoEpML}))
        AddHeader(S(R::RelTimeSettings));
    // The clock type is fixed text, implied by the kind. dtdoEpML falls to the default and gets
    // the header without a clock row, while dtdoMLClockTest gets a clock row without the header.
    switch (AnalysisKind) {
    case dtdoMLClockTest:
        AddStringSetting(S(R::ClockType), S(P::GlobalClocks));
        break;
    case dtdoRelTimeML:
        AddStringSetting(S(R::ClockType), S(P::LocalClocks));
        AddStringSetting(S(O::VarianceMethod), S(C::AnalyticalMethod));
        break;
    case dtdoRelTimeLS:
        AddStringSetting(S(R::ClockType), S(P::LocalClocks));
        break;
    case dtdoCorrTestML:
        AddStringSetting(S(R::ClockType), S(P::RelativeRateFramework));
        break;
    default:
        break;
    }
    // Depends on the mode and not on the kind, so in developer or prototyper mode user-tree kinds
    // without a RelTime header get this row too.
    if (Environment.Developer || Environment.Prototyper)
        AddIntegerSetting(S(R::MaxRateRatio));
}

// Adds the statistical method as fixed text and, for tree building, the phylogeny test. It has to
// run before AddSystemResourceRows, which reads the bootstrap row made here.
void TAnalysisPrefModel::AddStatisticalRows()
{
    const TDistTreeDlgOption k = AnalysisKind;
    auto method = [&](const char *AText) {
        AddStringSetting(S(R::StatisticalMethod), QString::fromLatin1(AText));
    };
    // The bootstrap count starts read-only and not applicable, since it has no meaning until a
    // test that resamples has been picked. UpdateTestOfPhylogeny runs later in Activate.
    auto testRows = [&](const QString &AList) {
        AddHeader(S(R::PhylogenyTest));
        AddPickListSetting(S(O::TestOfPhylogeny), AList);
        AddIntegerSetting(S(O::NoOfBootReps), true, false);
    };
    switch (k) {
    case dtdoNJTree:
    case dtdoMETree:
        method(k == dtdoNJTree ? "Neighbor-joining" : "Minimum Evolution method");
        // Bootstrapping resamples sites, which a distance matrix does not have, so without
        // sequence data there is no test section and no NoOfBootReps row. Later code must allow
        // for that missing row.
        if (HasSequenceData())
            testRows(List(L::TestBootIntBranch));
        break;
    case dtdoUPGMATree:
        method("UPGMA");
        if (HasSequenceData())
            testRows(List(L::TestBoot));
        break;
    case dtdoMPTree:
    case dtdoMLTree:
        method(k == dtdoMPTree ? "Maximum Parsimony" : "Maximum Likelihood");
        testRows(List(L::TestBoot));
        break;
    case dtdoOLSInteriorBranchTest:
        method("Ordinary Least Squares");
        AddHeader(S(R::PhylogenyTest));
        // Here the test is the analysis itself, so it is fixed text instead of a pick list, and
        // the count below it is applicable from the start.
        AddStringSetting(S(O::TestOfPhylogeny), S(C::InteriorBranchTest), false, true);
        AddIntegerSetting(S(O::NoOfBootReps), true, true);
        break;
    case dtdoMPInferAncSeq:
    case dtdoMPComputeUserTreeBLens:
    case dtdoMPInferAncSeqDrova:
        method("Maximum Parsimony");
        break;
    case dtdoMLClockTest:
    case dtdoMLClockTestLocal:
    case dtdoMLModelTest:
    case dtdoMLInferAncSeq:
    case dtdoMLPredictLivingSeq:
    case dtdoMLComputePattern:
    case dtdoMLTsTvBias:
    case dtdoMLGammRates:
    case dtdoMLInferSiteBySiteRates:
    case dtdoMLCodonOmega:
    case dtdoMLComputeUserTreeBLens:
    case dtdoRelTimeML:
    case dtdoMLInferAncSeqDrova:
        method("Maximum Likelihood");
        break;
    case dtdoMCLComputePattern:
    case dtdoMCLTsTvBias:
        method("Maximum Composite Likelihood");
        break;
    case dtdoOLSComputeUserTreeBLens:
    case dtdoRelTimeLS:
        method("Ordinary Least Squares");
        break;
    case dtdoCorrTestML:
        method("Corrtest (ML)");
        break;
    case dtdoEpML:
        method("Reltime/Bayesian");
        break;
    // Kinds without a case, such as the distance and selection kinds, get no method row. Code that
    // looks for one must accept that it may be missing.
    default:
        break;
    }
}

// Adds the replicate rows for the kinds that estimate a variance or run a Monte Carlo test. Tree
// kinds are not handled here because AddStatisticalRows already gave them their NoOfBootReps row;
// a second row of that name would make lookups by name ambiguous.
void TAnalysisPrefModel::AddVarianceRows()
{
    const TDistTreeDlgOption k = AnalysisKind;
    if (IsDistanceKind(k)) {
        AddHeader(S(R::EstimateVariance));
        AddPickListSetting(S(O::VarianceMethod), List(L::StdErrComputation));
        AddIntegerSetting(S(O::NoOfBootReps), true, true);
    } else if (k == dtdoSelectionZTest) {
        AddHeader(S(R::EstimateVariance));
        AddStringSetting(S(O::VarianceMethod), S(C::AnalyticalMethod));
        // The method above is fixed to the analytical one, which uses no replicates, so the count
        // starts not applicable. Activate calls UpdateVarianceRows for this kind after the other
        // passes.
        AddIntegerSetting(S(O::NoOfBootReps), true, false);
    } else if (k == dtdoDisparityIndexTest) {
        AddIntegerSetting(S(O::NoOfMonteCarloReps));
    }
}

// Adds the substitution type that the open data allows: a choice for coding nucleotides, fixed
// text otherwise. With no data flag set it adds nothing, and AddModelMethodRow then returns
// without a row.
void TAnalysisPrefModel::AddSubstitutionTypeByData()
{
    const QString remembered = RememberedValue(S(O::SubstitutionsType));
    if (FIsNucleotide && remembered == C::AminoAcid)
        ForgetRememberedSetting(S(O::SubstitutionsType));
    // A type remembered from nucleotide data, such as C::Nucleotide, cannot apply to amino acids
    // and is dropped before the new row is added. An empty value means there is nothing to forget.
    if (FIsAmino && !remembered.isEmpty() && remembered != C::AminoAcid)
        ForgetRememberedSetting(S(O::SubstitutionsType));
    // Coding data is tested first. If FIsNucleotide is set as well, the next branch would fix the
    // row to nucleotides and take away the amino acid choice.
    if (FContainsCodingNuc)
        AddPickListSetting(S(O::SubstitutionsType), List(L::NucAmino));
    else if (FIsNucleotide)
        AddStringSetting(S(O::SubstitutionsType), S(C::Nucleotide));
    else if (FIsAmino)
        AddStringSetting(S(O::SubstitutionsType), S(C::AminoAcid));
}

// Without coding data there is nothing to translate, so no row is added and callers need not check
// first. The codon selection kind has its own list of codes.
void TAnalysisPrefModel::AddGeneticCodeRow()
{
    if (!FContainsCodingNuc)
        return;
    AddPickListSetting(S(O::GeneticCodeTable), AnalysisKind == dtdoMLCodonOmega
                                                   ? List(PL::UploadGeneticCodes)
                                                   : List(PL::GeneticCodes));
    // Comes after the row is added, so that the pass finds the row it is named for.
    UpdateGeneticCode();
}

// Chooses the model list from the kind and from the value now shown in the substitution type row,
// which must therefore exist first. It can be called again after the type changes: an existing
// model row gets the new list in place instead of a second row being added.
void TAnalysisPrefModel::AddModelMethodRow()
{
    const TAnalysisSetting *type = FindSetting(S(O::SubstitutionsType));
    if (!type)
        return;
    const QString value = type->GetDisplayValue();
    const TDistTreeDlgOption k = AnalysisKind;
    QString list;
    if (IsDistanceKind(k) || IsDistanceTreeKind(k)) {
        if (value == C::Nucleotide)
            list = List(L::DistNuc);
        else if (value == C::SynNonsynonymous)
            list = List(L::DistSynNonsyn);
        else if (value == C::AminoAcid)
            list = List(L::DistAmino);
    } else if (k == dtdoSelectionExactTest) {
        // The two selection tests have one list each, whatever the type row shows, but they still
        // need that row because of the early return above.
        list = List(L::DistFisherSelTestModel);
    } else if (k == dtdoSelectionZTest) {
        list = List(L::ZTestMethods);
    } else if (KindIsOneOf(k, {dtdoMCLComputePattern, dtdoMCLTsTvBias})) {
        // The composite likelihood kinds have a single model, shown as fixed text. The check keeps
        // a repeated call from adding the row twice.
        if (!SettingExists(S(O::ModelMethod)))
            AddStringSetting(S(O::ModelMethod), S(C::TamuraNeiModel));
        return;
    } else if (IsMLKind(k) && k != dtdoMLModelTest) {
        // For example, dtdoMLTree on amino acid data takes MLAmino, while dtdoMLTsTvBias on
        // nucleotides has a list of its own. A type that is neither of the two leaves the list
        // empty.
        if (value == C::Nucleotide)
            list = k == dtdoMLTsTvBias ? List(L::MLTsTvNuc) : List(L::MLNuc);
        else if (value == C::AminoAcid)
            list = List(L::MLAmino);
    }
    // No list for this combination of kind and type: a model row that already exists is left as it
    // was, and none is added.
    if (list.isEmpty())
        return;
    if (SettingExists(S(O::ModelMethod)))
        ReplacePickList(S(O::ModelMethod), list);
    else
        AddPickListSetting(S(O::ModelMethod), list);
}

// Adds the model section and, where a kind uses them, the rate rows. Within a branch the type row
// comes first, then the genetic code, then the model, because AddModelMethodRow reads the type.
// Precomputed distances have no substitution model left to choose, so nothing is added for them.
void TAnalysisPrefModel::AddSubstitutionRows()
{
    if (FIsDistanceData)
        return;
    const TDistTreeDlgOption k = AnalysisKind;
    const QString header = S(R::SubstitutionModel);
    if (IsDistanceKind(k) || IsDistanceTreeKind(k)) {
        AddHeader(header);
        // Coding data must be tested before plain nucleotides, as only it offers a choice of type,
        // a genetic code and a ratio row. The last branch takes everything else as amino acids.
        if (FContainsCodingNuc) {
            AddPickListSetting(S(O::SubstitutionsType), List(L::NucSynAmino));
            AddGeneticCodeRow();
            AddModelMethodRow();
            AddFloatSetting(S(O::FixedTsTvRatio), true, true);
            AddStringSetting(S(O::SubstitutionsToInclude), QString(), false, true);
        } else if (FIsNucleotide) {
            AddStringSetting(S(O::SubstitutionsType), S(C::Nucleotide));
            AddModelMethodRow();
            AddStringSetting(S(O::SubstitutionsToInclude), QString(), false, true);
        } else {
            AddStringSetting(S(O::SubstitutionsType), S(C::AminoAcid));
            AddModelMethodRow();
        }
        AddHeader(S(R::RatesAndPatterns));
        AddPickListSetting(S(O::RatesAmongSites), List(L::RateAmongSites));
        // The distance kinds take a gamma shape as a decimal number, while the likelihood kinds
        // below take a whole number of categories. Both start not applicable and depend on the
        // rate choice above them.
        AddFloatSetting(S(O::GammaParameter), true, false);
        AddPickListSetting(S(O::PatternAmongLineages), List(L::PatternAmongLineages));
    } else if (k == dtdoMLCodonOmega) {
        // This kind and dtdoMLTsTvBias stand before the general IsMLKind branch. Placed after it,
        // either one would get that branch's rows instead of its fixed type if IsMLKind accepts
        // it.
        AddHeader(header);
        AddStringSetting(S(O::SubstitutionsType), S(C::SynNonsynonymous));
        AddGeneticCodeRow();
    } else if (k == dtdoMLTsTvBias) {
        AddHeader(header);
        AddStringSetting(S(O::SubstitutionsType), S(C::Nucleotide));
        AddGeneticCodeRow();
        AddModelMethodRow();
        AddHeader(S(R::RatesAndPatterns));
        AddPickListSetting(S(O::RatesAmongSites), List(L::RateAmongSitesGamma));
        AddIntegerSetting(S(O::NoOfGammaCategories), true, false);
    } else if (IsMLKind(k)) {
        AddHeader(header);
        AddSubstitutionTypeByData();
        AddGeneticCodeRow();
        // Model selection compares the models and rate patterns itself, so the user is not asked
        // for them and the section ends after the type and genetic code.
        if (k == dtdoMLModelTest)
            return;
        AddModelMethodRow();
        AddHeader(S(R::RatesAndPatterns));
        // These two kinds estimate how rates vary among sites, which uniform rates would leave
        // without an answer, so their list does not offer them.
        AddPickListSetting(S(O::RatesAmongSites),
                           KindIsOneOf(k, {dtdoMLGammRates, dtdoMLInferSiteBySiteRates})
                               ? List(L::RateAmongSitesNoUniform)
                               : List(L::RateAmongSitesGamma));
        AddIntegerSetting(S(O::NoOfGammaCategories), true, false);
        if (k == dtdoMLComputeUserTreeBLens) {
            AddPickListSetting(S(O::AssumeMolecularClock), List(L::MolClock));
            AddStringSetting(S(R::ClockStringencyType), S(P::GlobalClocks));
        }
    } else if (IsMPKind(k) || IsPatternKind(k)) {
        AddHeader(header);
        AddSubstitutionTypeByData();
        AddGeneticCodeRow();
    } else if (IsSelectionTestKind(k)) {
        AddHeader(header);
        AddStringSetting(S(O::SubstitutionsType), S(C::SynNonsynonymous));
        AddModelMethodRow();
        AddFloatSetting(S(O::FixedTsTvRatio), true, true);
    } else if (k == dtdoTajimaNeutralityTest) {
        AddHeader(header);
        AddSubstitutionTypeByData();
    } else if (k == dtdoTajimaClockTest) {
        AddHeader(header);
        AddSubstitutionTypeByData();
        AddGeneticCodeRow();
        AddStringSetting(S(O::SubstitutionsToInclude), QString(), false, true);
    } else if (KindIsOneOf(k, {dtdoMCLComputePattern, dtdoMCLTsTvBias})) {
        AddHeader(header);
        AddStringSetting(S(O::SubstitutionsType), S(C::Nucleotide));
        AddGeneticCodeRow();
        AddModelMethodRow();
    }
}

// Adds the rows that decide which sites are used. Activate calls it only for sequence data; the
// kinds that start from branch lengths leave at once because they use no sites.
void TAnalysisPrefModel::AddDataSubsetRows()
{
    const TDistTreeDlgOption k = AnalysisKind;
    if (KindIsOneOf(k, {dtdoRelTimeBLens, dtdoCorrTestBlens}))
        return;
    AddHeader(S(R::DataSubset));
    const QString gaps = S(R::GapsTreatment);
    const QString coverage = S(R::SiteCoverage);
    const QString codons = S(R::CodonPositions);
    // Coding data still shows the codon row for these kinds, but locked and marked not applicable.
    // Other data gets no such row.
    auto codonsNotApplicable = [&] {
        if (FContainsCodingNuc)
            AddStringSetting(codons, S(C::NotApplicable), true, false);
    };
    if (IsDistanceKind(k) || IsDistanceTreeKind(k) ||
        KindIsOneOf(k, {dtdoMCLComputePattern, dtdoMCLTsTvBias})) {
        AddPickListSetting(gaps, List(L::CompPairwisePartialDel));
        // Site coverage is a cutoff for partial deletion only, so the row starts locked and not
        // applicable until the gaps choice calls for it.
        AddIntegerSetting(coverage, true, false);
        if (FContainsCodingNuc)
            AddStringSetting(codons, QString(), false, true);
    } else if (IsSelectionTestKind(k)) {
        AddPickListSetting(gaps, List(L::CompPairwisePartialDel));
        AddIntegerSetting(coverage, true, false);
    } else if (k == dtdoTajimaNeutralityTest) {
        AddPickListSetting(gaps, List(L::CompPairwisePartialDel));
        AddIntegerSetting(coverage, true, false);
        codonsNotApplicable();
    } else if (k == dtdoTajimaClockTest) {
        // Complete deletion is the only treatment offered here, so there is no coverage row. Code
        // that reads the coverage must cope with its absence.
        AddPickListSetting(gaps, List(PL::CompleteOnly));
        codonsNotApplicable();
    } else if (k == dtdoMLCodonOmega) {
        AddPickListSetting(gaps, List(L::CompAllPartialDel));
        // The third argument is left at its default, so unlike in the branches above the coverage
        // row starts read-only but applicable.
        AddIntegerSetting(coverage, true);
    } else if (IsMLKind(k) || IsMPKind(k) || IsPatternKind(k)) {
        AddPickListSetting(gaps, KindIsOneOf(k, {dtdoMPInferAncSeqDrova, dtdoMLInferAncSeqDrova})
                                     ? List(PL::AllSitesOnly)
                                     : List(L::CompAllPartialDel));
        AddIntegerSetting(coverage, true);
        codonsNotApplicable();
    }
    // Needs both the flag and at least one label, otherwise the choice would have nothing to act
    // on. It stands outside the chain, so it applies to every kind that did not return at the top.
    if (FHasSiteLabels && !FSiteLabels.empty()) {
        AddPickListSetting(S(R::LabelledSites), List(PL::LabelledSites));
        AddStringSetting(S(R::LabelsToInclude), S(C::NotApplicable), true, false);
    }
}

void TAnalysisPrefModel::AddTreeInferenceRows()
{
    const TDistTreeDlgOption k = AnalysisKind;
    const QString header = S(R::TreeInference);
    if (k == dtdoMETree) {
        // Only the search level can be changed for minimum evolution; the search method and the
        // initial tree are fixed texts.
        AddHeader(header);
        AddStringSetting(S(O::MEHeuristicMethod), S(C::CNISearch));
        AddStringSetting(S(O::InitialTreeForME), S(C::InitialTreeByNJ));
        AddIntegerSetting(S(O::MESearchLevel));
    } else if (k == dtdoMPTree) {
        AddHeader(header);
        AddPickListSetting(S(O::MPSearchMethod), List(L::MPSearch));
        AddIntegerSetting(S(O::NoOfInitialTrees));
        AddIntegerSetting(S(O::MPSearchLevel));
        AddIntegerSetting(S(O::MaxTreesToRetain));
        if (Environment.Prototyper)
            AddPickListSetting(S(R::CalculateBranchLengths), QStringLiteral("\"No\", \"Yes\""));
    } else if (k == dtdoMLTree) {
        AddHeader(header);
        AddPickListSetting(S(O::MLHeuristicMethod), List(L::MLSearch));
        AddPickListSetting(S(O::InitialTreeForML), Environment.Prototyper
                                                       ? List(L::MLInitialTreesPrototyper)
                                                       : List(L::MLInitialTrees));
        // The file matters only when the initial tree is read from one, so the row starts locked.
        // Prototyper mode works without files and leaves it out.
        if (!Environment.Prototyper)
            AddStringSetting(S(O::InitialTreeFile), S(C::NotApplicable), true, false);
    }
    // Of these kinds only dtdoMLTree has added the tree inference header above. For the others the
    // filter row simply follows the last section built.
    if (KindIsOneOf(k, {dtdoMLModelTest, dtdoMLTree, dtdoMLComputePattern, dtdoMLTsTvBias,
                        dtdoMLGammRates, dtdoMLInferSiteBySiteRates}))
        AddPickListSetting(S(R::BranchSwapFilter), List(PL::BLensFilter));
}

void TAnalysisPrefModel::AddSystemResourceRows()
{
    const TDistTreeDlgOption k = AnalysisKind;
    const QString threads = S(R::NumberOfThreads);
    if (KindIsOneOf(k, {dtdoMLClockTest, dtdoMLClockTestLocal, dtdoMLModelTest, dtdoMLTree,
                        dtdoMLComputeUserTreeBLens, dtdoRelTimeML, dtdoCorrTestML})) {
        AddHeader(S(R::SystemResources));
        // Threads can be chosen only with at least two processors and no single-threaded ML
        // analysis running. With 8 processors and one such analysis the row is read-only, yet it
        // stays applicable and visible as a setting.
        const bool locked =
            Environment.LogicalProcessors < 2 || Environment.NumSingleThreadedMLAnalyses > 0;
        AddIntegerSetting(threads, locked, true);
    } else if (KindIsOneOf(k, {dtdoNJTree, dtdoMETree, dtdoMPTree, dtdoUPGMATree})) {
        AddHeader(S(R::SystemResources));
        // For these kinds extra threads serve the bootstrap replicates, so the row follows the
        // bootstrap row. That row is missing for neighbor-joining on distance data, hence the null
        // check, and the thread row is then locked and not applicable. UpdateNumberOfThreads runs
        // at the end of the update passes, after the test of phylogeny has been settled.
        const TAnalysisSetting *boot = FindSetting(S(O::NoOfBootReps));
        const bool usable = boot && boot->GetIsApplicable() && Environment.LogicalProcessors >= 2;
        AddIntegerSetting(threads, !usable, usable);
        if (Environment.Prototyper && k == dtdoMPTree)
            AddIntegerSetting(S(R::MaxExecutionTime));
    }
}
