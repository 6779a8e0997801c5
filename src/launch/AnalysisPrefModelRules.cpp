/*
 * Keeps the rows of the preferences dialog in step with the analysis kind, the environment and one
 * another: what a row offers, what it holds and whether it is open. A changed row enters through
 * UpdateDependentSettings, which runs the passes that depend on it; the passes find rows by
 * caption and write back into the same set. Many choices rest on FDistPack, which UpdateModel
 * rebuilds from the rows, so the rate and variance passes have to follow that rebuild. In SetFlags
 * the first flag means read-only and the second applicable.
 */
#include "launch/AnalysisPrefModel.h"

#include "launch/AnalysisPrefKinds.h"
#include "launch/AnalysisPrefTexts.h"

#include <QFileInfo>

namespace O = AnalysisOption;
namespace C = AnalysisChoice;
namespace L = AnalysisPickList;
namespace R = AnalysisPrefRow;
namespace P = AnalysisPrefChoice;
namespace PL = AnalysisPrefPickList;
using AnalysisPrefText::List;
using AnalysisPrefText::S;

namespace {

// Blanks around the name are ignored, and a directory does not count as a file. A blank name is
// refused before the file system is asked.
bool FileExists(const QString &AName)
{
    return !AName.trimmed().isEmpty() && QFileInfo(AName.trimmed()).isFile();
}

} // namespace

// ---- update passes of an activation ----------------------------------------

void TAnalysisPrefModel::UpdateTreeToUseRows()
{
    // A nested call returns at once while a pass is running. The flag is cleared only on the last
    // line, so a branch that returned early would turn later calls into no-ops.
    if (FInTreeToUse)
        return;
    FInTreeToUse = true;
    const TDistTreeDlgOption k = AnalysisKind;
    const bool proto = Environment.Prototyper;
    const QString userTree = S(O::UserTreeFile);
    const QString keep = S(O::KeepUserTreeBLens);
    auto rememberedFile = [&] {
        // FLastUserTreeFile is tried before the remembered value, and a name whose file is gone is
        // passed over. With neither on disk the result is empty, which leaves the row blank.
        for (const QString &file : {FLastUserTreeFile, RememberedValue(userTree)})
            if (FileExists(file))
                return file;
        return QString();
    };
    if (k == dtdoSelectionZTest) {
        Restore(S(O::Scope));
        Restore(S(O::TestHypothesis));
    } else if (KindIsOneOf(k, {dtdoNJTree, dtdoMETree, dtdoUPGMATree})) {
        Restore(S(O::Scope));
    } else if (k == dtdoTajimaClockTest) {
        UpdateTaxaTriplet();
    } else if (IsUserTreeKind(k)) {
        if (proto) {
            // The prototyper writes an options file; no tree is chosen here.
        } else if (IsWizardTreeKind(k)) {
            // A wizard kind takes its tree from UserTreeFileName, whatever the tree-to-use row
            // says.
            SetSettingValue(userTree, UserTreeFileName);
        } else if (SettingValueIs(S(O::TreeToUse), S(C::UseTreeFromFile))) {
            SetSettingValue(userTree, rememberedFile());
            SetFlags(userTree, false, true);
            if (Environment.Developer && k != dtdoEpML)
                Restore(keep);
        } else {
            SetSettingValue(userTree, S(C::NotApplicable));
            if (Environment.Developer && k != dtdoEpML)
                SetSettingValue(keep, S(C::NotApplicable));
        }
    } else if (IsTreeToUseListKind(k)) {
        // For these kinds an existing UserTreeFileName opens the row even when the tree-to-use row
        // does not ask for a file. The prototyper enters this branch too but changes nothing,
        // which keeps the not-applicable text out of its row.
        if (SettingValueIs(S(O::TreeToUse), S(C::UseTreeFromFile)) ||
            FileExists(UserTreeFileName) || proto) {
            if (!proto) {
                SetSettingValue(userTree, rememberedFile());
                SetFlags(userTree, false, true);
            }
        } else {
            SetSettingValue(userTree, S(C::NotApplicable));
            SetFlags(userTree, true, false);
        }
    }
    FInTreeToUse = false;
}

// Gives the three taxon rows different taxa by working on list positions: remembered names are
// looked up, a clash is freed, free places take the lowest unused position, and the result is
// selected in the rows.
void TAnalysisPrefModel::UpdateTaxaTriplet()
{
    const QLatin1String rows[] = {R::TaxonA, R::TaxonB, R::Outgroup};
    if (Environment.Prototyper) {
        const QLatin1String texts[] = {P::ProtoTaxonA, P::ProtoTaxonB, P::ProtoOutgroup};
        // The placeholder texts go only into rows of string type; a missing row or one of another
        // type is left alone.
        for (int i = 0; i < 3; ++i)
            if (TAnalysisSetting *row = FindSetting(S(rows[i]));
                row && row->GetSettingType() == stString)
                row->SetValueFromString(S(texts[i]));
        return;
    }
    int index[3];
    for (int i = 0; i < 3; ++i) {
        // A name that is absent, empty or no longer among the taxa becomes -1, which marks a free
        // place for the steps below.
        const QString name = i < FRememberedTriplet.size() ? FRememberedTriplet.at(i) : QString();
        index[i] = name.isEmpty() ? -1 : static_cast<int>(FTaxaNames.indexOf(name));
    }
    // With no name found the first three taxa are taken in order. When one or two were found they
    // are kept, and just the gaps are filled.
    if (index[0] < 0 && index[1] < 0 && index[2] < 0) {
        index[0] = 0;
        index[1] = 1;
        index[2] = 2;
    }
    // The first coincidence found makes both of its taxa free again.
    const int pairs[3][2] = {{0, 1}, {1, 2}, {2, 0}};
    // One hit is enough even when all three agree: 1, 1, 1 becomes -1, -1, 1, and the filling
    // below turns that into 0, 2, 1.
    for (const auto &p : pairs) {
        if (index[p[0]] >= 0 && index[p[0]] == index[p[1]]) {
            index[p[0]] = -1;
            index[p[1]] = -1;
            break;
        }
    }
    for (int i = 0; i < 3; ++i) {
        if (index[i] >= 0)
            continue;
        // The two other places can block at most two positions, so the candidate never passes 2. A
        // place still at -1 blocks nothing, because the search starts at 0.
        int candidate = 0;
        while (candidate == index[(i + 1) % 3] || candidate == index[(i + 2) % 3])
            ++candidate;
        index[i] = candidate;
    }
    for (int i = 0; i < 3; ++i) {
        auto *row = dynamic_cast<TPickListAnalysisSetting *>(FindSetting(S(rows[i])));
        // In a list of two items position 2 is out of range, and that row keeps the selection it
        // had.
        if (row && index[i] < row->GetPickListItems().size())
            row->SetItemIndex(index[i]);
    }
}

// Opens the replicate count for the tests that resample and closes it for none. Another test, or
// the interior-branch test under dtdoOLSInteriorBranchTest, leaves the flags as they were.
void TAnalysisPrefModel::UpdateTestOfPhylogeny()
{
    const QString test = Value(S(O::TestOfPhylogeny));
    // An interior-branch test chosen from the list refits the tree on its
    // replicates, so it needs their number as the bootstrap does (left as it
    // was, a test chosen after "None" would run on none).
    const bool chosenInteriorTest =
        test == C::InteriorBranchTest && AnalysisKind != dtdoOLSInteriorBranchTest;
    if (test == C::BootstrapMethod || chosenInteriorTest)
        SetFlags(S(O::NoOfBootReps), false, true);
    else if (test == C::None)
        SetFlags(S(O::NoOfBootReps), true, false);
}

void TAnalysisPrefModel::UpdateCoverage()
{
    const QString coverage = S(R::SiteCoverage);
    if (!SettingExists(coverage))
        return;
    if (SettingValueIs(S(R::GapsTreatment), S(C::PartialDeletion))) {
        // The remembered cutoff comes back before the row opens. In the other branch the number
        // stays and only the flags change, unlike UpdateLabels, which overwrites its row with a
        // text.
        Restore(coverage);
        SetFlags(coverage, false, true);
    } else {
        SetFlags(coverage, true, false);
    }
}

void TAnalysisPrefModel::UpdateLabels()
{
    const QString labels = S(R::LabelsToInclude);
    if (!SettingExists(labels))
        return;
    if (SettingValueIs(S(R::LabelledSites), S(P::SitesWithSelectedLabels))) {
        // The row starts empty, so the not-applicable text is not left behind where it could be
        // taken for a label.
        SetSettingValue(labels, QString());
        SetFlags(labels, false, true);
    } else {
        SetSettingValue(labels, S(C::NotApplicable));
        SetFlags(labels, true, false);
    }
}

void TAnalysisPrefModel::UpdateDataSubset()
{
    UpdateCoverage();
    UpdateLabels();
}

void TAnalysisPrefModel::UpdateTreeInference()
{
    const TDistTreeDlgOption k = AnalysisKind;
    if (k == dtdoMETree) {
        Restore(S(O::MEHeuristicMethod));
        Restore(S(O::MESearchLevel));
    } else if (k == dtdoMPTree) {
        const QString method = Value(S(O::MPSearchMethod));
        const QString level = S(O::MPSearchLevel);
        const QString initial = S(O::NoOfInitialTrees);
        // The deeper searches go to level 5; a level kept from one of them is
        // brought back into the range of the others.
        if (auto *row = dynamic_cast<TIntegerAnalysisSetting *>(FindSetting(level)))
            row->SetMax(method == C::SPRSearch || method == C::TBRSearch ? 5 : 3);
        // Branch-and-bound uses neither row, the min-mini search only the level, SPR and TBR both.
        // A row that is not used gets the not-applicable text, which is why the other branches
        // call Restore before they open a row. A method outside these four leaves both rows alone.
        if (method == C::MaxMiniBranchBound) {
            SetSettingValue(level, S(C::NotApplicable));
            SetSettingValue(initial, S(C::NotApplicable));
        } else if (method == C::MinMiniSearch) {
            Restore(level);
            SetFlags(level, false, true);
            SetSettingValue(initial, S(C::NotApplicable));
        } else if (method == C::SPRSearch || method == C::TBRSearch) {
            Restore(level);
            SetFlags(level, false, true);
            Restore(initial);
            SetFlags(initial, false, true);
        }
        // This has to follow the Restore calls, which may bring back a level from a deeper search:
        // a 5 kept from TBR becomes 3 under min-mini.
        if (auto *row = dynamic_cast<TIntegerAnalysisSetting *>(FindSetting(level)))
            row->SetValue(std::clamp(row->GetValue(), row->GetMin(), row->GetMax()));
        Restore(S(O::MaxTreesToRetain));
    } else if (k == dtdoMLTree) {
        // The choice is restored first because UpdateInitialTreeFile reads it to decide whether a
        // file is wanted.
        Restore(S(O::InitialTreeForML));
        UpdateInitialTreeFile();
    }
    Restore(S(R::BranchSwapFilter));
}

void TAnalysisPrefModel::UpdateInitialTreeFile()
{
    const QString file = S(O::InitialTreeFile);
    if (Environment.Prototyper || !SettingExists(file))
        return;
    if (SettingValueIs(S(O::InitialTreeForML), S(C::UseTreeFromFile))) {
        const QString remembered = RememberedValue(file);
        // A remembered file that has vanished is not offered again; the row opens empty instead.
        SetSettingValue(file, FileExists(remembered) ? remembered : QString());
        SetFlags(file, false, true);
    } else {
        SetSettingValue(file, S(C::NotApplicable));
        SetFlags(file, true, false);
    }
}

void TAnalysisPrefModel::UpdateClock()
{
    const TDistTreeDlgOption k = AnalysisKind;
    if (SettingExists(S(O::AssumeMolecularClock))) {
        // Without a clock the stringency type is closed. With one, dtdoMLComputeUserTreeBLens
        // makes it read-only yet applicable: the value counts but cannot be changed. Other kinds
        // keep the flags they had.
        if (SettingValueIs(S(O::AssumeMolecularClock), S(C::No)))
            SetFlags(S(R::ClockStringencyType), true, false);
        else if (k == dtdoMLComputeUserTreeBLens)
            SetFlags(S(R::ClockStringencyType), true, true);
    }
    if (KindIsOneOf(k, {dtdoRelTimeML, dtdoCorrTestML})) {
        // RelTime has no bootstrap variance: a remembered bootstrap becomes
        // the analytical one, any other remembered choice stays.
        const QString variance = S(O::VarianceMethod);
        // The check below must come after Restore, which may bring the bootstrap back.
        // UpdateVarianceRows skips these two kinds and so does not undo the replacement.
        Restore(variance);
        if (SettingValueIs(variance, S(C::BootstrapMethod))) {
            SetSettingValue(variance, S(C::AnalyticalMethod));
            Restore(S(O::NoOfBootReps));
        }
    }
    if (Environment.Developer || Environment.Prototyper)
        Restore(S(R::MaxRateRatio));
}

// The tests run in order of precedence: too few processors, then calculations already running,
// then the replicate row. The first two return early, so the final Restore cannot put a thread
// count over their texts. Since the applicable flag of the replicate row is read here, it has to
// be settled before this pass.
void TAnalysisPrefModel::UpdateNumberOfThreads()
{
    const QString threads = S(R::NumberOfThreads);
    if (!SettingExists(threads))
        return;
    const TDistTreeDlgOption k = AnalysisKind;
    if (Environment.LogicalProcessors < 2 && !Environment.Prototyper) {
        SetSettingValue(threads, S(C::NotApplicable));
        SetFlags(threads, true, false);
        return;
    }
    if ((IsMLKind(k) && Environment.NumSingleThreadedMLAnalyses > 0) ||
        Environment.MultithreadedCalcIsRunning) {
        // The row now holds a text instead of a number, a state that UpdateBootRepsForTests rules
        // out by asking for an integer row before it sets thread flags.
        ReplaceWithString(threads, S(P::ThreadsLocked));
        return;
    }
    if (const TAnalysisSetting *boot = FindSetting(S(O::NoOfBootReps))) {
        // Likelihood kinds keep the thread count open without replicates. For other kinds it
        // becomes read-only, while its applicable flag is passed back as found.
        if (boot->GetIsApplicable() || IsMLKind(k))
            SetFlags(threads, false, true);
        else
            SetFlags(threads, true, FindSetting(threads)->GetIsApplicable());
    }
    Restore(threads);
}

// ---- after the user's change -------------------------------------------------

void TAnalysisPrefModel::UpdateDependentSettings(const QString &AName)
{
    // The caption of the changed row selects the passes to run; a row that is not named here has
    // no effect on the others.
    if (AName == R::GapsTreatment) {
        UpdateCoverage();
    } else if (AName == O::RatesAmongSites) {
        UpdateGammaRows();
    } else if (AName == O::TestOfPhylogeny || AName == O::VarianceMethod) {
        UpdateBootRepsForTests();
    } else if (AName == O::SubstitutionsType) {
        UpdateDataSubset();
        UpdateGeneticCode();
        // UpdateModel already runs UpdateRates once. The second run comes after SetupPacks, so the
        // rate rows are judged by the state it leaves.
        UpdateModel(AName);
        SetupPacks();
        UpdateRates();
    } else if (AName == O::ModelMethod || AName == O::SubstitutionsToInclude) {
        UpdateModel(AName);
        SetupPacks();
        UpdateRates();
    } else if (AName == O::MEHeuristicMethod || AName == O::MPSearchMethod ||
               AName == O::MLHeuristicMethod) {
        UpdateTreeInference();
    } else if (AName == O::InitialTreeForML) {
        UpdateInitialTreeFile();
    } else if (AName == O::TreeToUse) {
        UpdateTreeToUseRows();
    } else if (AName == R::LabelledSites) {
        UpdateLabels();
    } else if (AName == O::Scope) {
        // UpdateVarianceRows decides from the pack, so the packs are set up before it runs.
        SetupPacks();
        UpdateVarianceRows();
    } else if (AName == O::AssumeMolecularClock) {
        UpdateClock();
    }
}

// Opens or closes the gamma rows by the rate chosen; uniform rates and invariant sites both count
// as no gamma. Unlike UpdateRates it restores nothing, so a value in range stays as it is through
// the change.
void TAnalysisPrefModel::UpdateGammaRows()
{
    const QString rate = Value(S(O::RatesAmongSites));
    const bool noGamma = rate == C::UniformRates || rate == C::InvariantSites;
    for (QLatin1String name : {O::GammaParameter, O::NoOfGammaCategories}) {
        TAnalysisSetting *row = FindSetting(S(name));
        if (!row)
            continue;
        row->SetReadOnlyAndApplicable(noGamma, !noGamma);
        // The class of the row picks the repair for a value out of range: the gamma parameter
        // becomes 1.0, another float row its minimum, and an integer row 5.
        if (auto *f = dynamic_cast<TFloatAnalysisSetting *>(row);
            f && (f->GetValue() < f->GetMin() || f->GetValue() > f->GetMax()))
            f->SetValue(name == O::GammaParameter ? 1.0 : f->GetMin());
        if (auto *i = dynamic_cast<TIntegerAnalysisSetting *>(row);
            i && (i->GetValue() < i->GetMin() || i->GetValue() > i->GetMax()))
            i->SetValue(5);
    }
}

void TAnalysisPrefModel::UpdateBootRepsForTests()
{
    const QString boot = S(O::NoOfBootReps);
    const QString test = Value(S(O::TestOfPhylogeny));
    const QString variance = Value(S(O::VarianceMethod));
    if (SettingExists(boot)) {
        // The test and the variance method share one replicate count, so either of them can switch
        // it off.
        const bool off = test == C::None || test == C::AnalyticalMethod || variance == C::None;
        SetFlags(boot, off, !off);
    }
    // A likelihood search uses its threads with or without a test of the
    // tree; the distance and parsimony trees use them only for the replicates.
    if (!IsMLKind(AnalysisKind) && SettingExists(S(R::NumberOfThreads)) &&
        FindSetting(S(R::NumberOfThreads))->GetSettingType() == stInteger) {
        // With fewer than two processors the row stays closed whatever the test is; from two on it
        // follows the test.
        const bool off = test == C::None;
        SetFlags(S(R::NumberOfThreads), off || Environment.LogicalProcessors < 2,
                 !off && Environment.LogicalProcessors >= 2);
    }
    // This overrides the flags set at the top: a bootstrap test together with an analytical
    // variance first opens the count and then closes it here.
    if (variance == C::None || variance == C::AnalyticalMethod)
        SetFlags(boot, true, false);
}

void TAnalysisPrefModel::UpdateGeneticCode()
{
    const QString code = S(O::GeneticCodeTable);
    if (!SettingExists(code))
        return;
    const QString type = Value(S(O::SubstitutionsType));
    // dtdoMLCodonOmega uses a code table whatever the substitution type; other kinds need one for
    // amino acids and for synonymous-nonsynonymous substitutions. Closing the row leaves its
    // chosen table in place.
    const bool applies =
        type == C::AminoAcid || type == C::SynNonsynonymous || AnalysisKind == dtdoMLCodonOmega;
    SetFlags(code, !applies, applies);
}

// Refits the rows that hang on the model after AName changed. The pack is set up from the rows
// twice, because the method row may be replaced in between; with the first set-up alone,
// UpdateRates would work from the earlier method. A missing or blank row ends the work after the
// first set-up.
void TAnalysisPrefModel::UpdateModel(const QString &AName)
{
    FDistPack.SetupFromOptions(AnalysisKind, StoreSettingsToOptions(), FContainsCodingNuc);
    const TAnalysisSetting *row = FindSetting(AName);
    if (!row || row->GetDisplayValue().isEmpty())
        return;
    if (AName == O::SubstitutionsType) {
        UpdateGeneticCode();
        AddModelMethodRow();
    }
    if (AName == O::SubstitutionsType || AName == O::ModelMethod) {
        if (SettingExists(S(O::FixedTsTvRatio))) {
            const QString method = Value(S(O::ModelMethod));
            const bool modified = method == C::ModNGProportion || method == C::ModNGJukesCantor;
            // UpdateRates, called below, sets these flags once more from the pack and so has the
            // last word on this row.
            SetFlags(S(O::FixedTsTvRatio), !modified, modified);
        }
    }
    FDistPack.SetupFromOptions(AnalysisKind, StoreSettingsToOptions(), FContainsCodingNuc);
    UpdateRates();
    if (SettingExists(S(O::AssumeMolecularClock))) {
        // UpdateClock reads the clock choice, so the remembered one has to be back in place first.
        Restore(S(O::AssumeMolecularClock));
        UpdateClock();
    }
}

// Fits the component, rate, gamma, pattern and codon rows to the pack, then hands over to the
// variance rows. A list is replaced before the remembered choice is restored, so that the choice
// meets the new items. The gamma rows come after the rate row because they depend on the rate then
// in force.
void TAnalysisPrefModel::UpdateRates()
{
    const TDistTreeDlgOption k = AnalysisKind;
    const QString type = Value(S(O::SubstitutionsType));
    const QString include = S(O::SubstitutionsToInclude);
    const TDistPack &pack = FDistPack;
    if (SettingExists(include) && !type.isEmpty()) {
        // The list stays empty when the kind and type have no components of their own, and the row
        // then keeps its items. Amino acids in the Tajima clock test also end that way, but the
        // row receives the not-applicable text.
        QString list;
        const bool allele = pack.DoesContain(gdAlleleFreqDist);
        if (k == dtdoTajimaClockTest) {
            if (type == C::Nucleotide)
                list = List(L::TajimaNucComponents);
            else if (type == C::AminoAcid)
                SetSettingValue(include, S(C::NotApplicable));
        } else if (IsDistanceKind(k) || IsDistanceTreeKind(k)) {
            // Trees and plain distances get different lists. Within the Nei-Gojobori family
            // SynonymousWithDifferences is kept for a plain distance that is not itself a number
            // of differences; a tree or a difference count gets SynonymousTwo.
            const bool tree = IsDistanceTreeKind(k);
            // The order of the conditions matters: an allele-frequency distance wins over the
            // rest, then a model that cannot separate transitions from transversions gets AllOnly,
            // and only after that does tree or distance decide.
            if (type == C::Nucleotide)
                list = allele                    ? List(L::AlleleFreqDistances)
                       : !pack.CanSeparateTsTv() ? List(L::AllOnly)
                       : tree                    ? List(L::TreeNucComponents)
                                                 : List(L::DistNucComponents);
            else if (type == C::SynNonsynonymous)
                list = pack.IsNeiGojoboriFamily() ? (tree || pack.DoesContain(gdNoOfDiff)
                                                         ? List(L::SynonymousTwo)
                                                         : List(L::SynonymousWithDifferences))
                                                  : (tree ? List(L::SynonymousWithDegenerateSites)
                                                          : List(L::SynonymousFull));
            else if (type == C::AminoAcid)
                list = allele ? List(L::AlleleFreqDistances) : List(L::AllOnly);
        }
        if (!list.isEmpty()) {
            ReplacePickList(include, list);
            // Becoming applicable does not unlock the row: its read-only flag is passed back as
            // found.
            SetFlags(include, FindSetting(include)->GetIsReadOnly(), true);
            Restore(include);
        }
    }

    const QString rates = S(O::RatesAmongSites);
    if (SettingExists(rates)) {
        // The tests go from the narrowest to the widest: a likelihood kind that fails this one can
        // still get the plain rate list if the pack supports gamma.
        if (IsMLKind(k) && pack.SupportsGammaAndInvariant() && pack.OffersRatesForOperation(k)) {
            ReplacePickList(rates, KindIsOneOf(k, {dtdoMLGammRates, dtdoMLInferSiteBySiteRates})
                                       ? List(L::RateAmongSitesNoUniform)
                                       : List(L::RateAmongSitesGamma));
            Restore(rates);
        } else if (pack.SupportsGammaRates()) {
            ReplacePickList(rates, List(L::RateAmongSites));
            Restore(rates);
        } else {
            // A method without rate variation offers no gamma to choose.
            ReplacePickList(rates, List(PL::UniformOnly));
        }
    }

    const QString rate = Value(rates);
    // A missing rate row counts as no gamma. Without that check its value, being neither uniform
    // nor invariant, would open the gamma rows.
    const bool gamma = SettingExists(rates) && rate != C::UniformRates && rate != C::InvariantSites;
    if (SettingExists(S(O::GammaParameter))) {
        if (gamma) {
            SetFlags(S(O::GammaParameter), false, true);
            Restore(S(O::GammaParameter));
        } else {
            SetFlags(S(O::GammaParameter), true, false);
        }
    }
    if (SettingExists(S(O::NoOfGammaCategories))) {
        if (gamma) {
            SetFlags(S(O::NoOfGammaCategories), false, true);
            Restore(S(O::NoOfGammaCategories));
        } else {
            SetFlags(S(O::NoOfGammaCategories), true, false);
        }
    }

    const QString pattern = S(O::PatternAmongLineages);
    if (SettingExists(pattern)) {
        // A pack that allows one pattern only cuts the list to a single item, so the row remains
        // but offers no alternative.
        if (pack.AllowsHeterogeneousPattern()) {
            ReplacePickList(pattern, List(L::PatternAmongLineages));
            Restore(pattern);
        } else {
            ReplacePickList(pattern, List(PL::SameOnly));
        }
    }

    if (SettingExists(S(O::FixedTsTvRatio))) {
        const bool fixed = pack.UsesFixedTsTvRatio();
        SetFlags(S(O::FixedTsTvRatio), !fixed, fixed);
    }

    const QString codons = S(R::CodonPositions);
    if (SettingExists(codons)) {
        // The text is built anew by CodonPositionsText instead of being restored, so it replaces
        // whatever the row held, the not-applicable text included.
        if (type == C::Nucleotide) {
            SetSettingValue(codons, CodonPositionsText());
            SetFlags(codons, false, true);
        } else {
            SetSettingValue(codons, S(C::NotApplicable));
            SetFlags(codons, true, false);
        }
    }
    // The variance choice rests on the same pack, so each refit of the rates settles it and the
    // replicate count as well.
    UpdateVarianceRows();
}

void TAnalysisPrefModel::UpdateVarianceRows()
{
    const TDistTreeDlgOption k = AnalysisKind;
    const QString method = S(O::VarianceMethod);
    const QString boot = S(O::NoOfBootReps);
    if (!SettingExists(method) || KindIsOneOf(k, {dtdoRelTimeML, dtdoCorrTestML}))
        return;
    const TDistPack &pack = FDistPack;
    // Both rows get the text here, because a replicate count has no use without a variance to
    // estimate.
    if (!pack.IsVarianceApplicable()) {
        SetSettingValue(method, S(C::NotApplicable));
        SetFlags(method, true, false);
        SetSettingValue(boot, S(C::NotApplicable));
        SetFlags(boot, true, false);
        return;
    }
    // The Z-test offers no choice of method: pairwise distances with an analytical variance use it
    // and close the replicates, and the remaining cases take the bootstrap and open them.
    if (k == dtdoSelectionZTest) {
        if (pack.DoesContain(gdPairwise) && pack.HasAnalyticalVariance()) {
            SetSettingValue(method, S(C::AnalyticalMethod));
            SetFlags(boot, true, false);
        } else {
            SetSettingValue(method, S(C::BootstrapMethod));
            SetFlags(boot, false, true);
        }
        return;
    }
    // Only dtdoPairwiseDist with an analytical variance gets the list that includes it; a tree
    // kind, or a pairwise distance without such a variance, gets TestBoot.
    ReplacePickList(method, k == dtdoPairwiseDist && pack.HasAnalyticalVariance()
                                ? List(L::VarianceWithAnalytical)
                                : List(L::TestBoot));
    SetFlags(method, false, true);
    Restore(method);
    // Read after Restore, since the replicate count must follow the choice now in the row and not
    // the one before the list changed.
    const QString chosen = Value(method);
    if (chosen == C::None || chosen == C::AnalyticalMethod)
        SetFlags(boot, true, false);
    else
        SetFlags(boot, false, true);
}
