/*
 * Turns the shown tree, its focused node or branch and the results held by the model into name and
 * value rows for the information panes. Each row builder starts with no rows and returns early
 * when its tree or result is absent, so a caller sees an empty pane and not an error. The
 * ancestral-state procedures fill one text per node for a site, from the parsimony or the
 * likelihood results. InfoPagesShown runs the builders' own tests to decide which pages have
 * content, and the predicates at the end tell which displays, computations and Newick options the
 * shown tree permits.
 */
#include "treewindows/TreeInfoPanes.h"

#include "datamodel/AnalysisInfo.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "datamodel/TreePack.h"
#include "divtime/ReltimeComputer.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ProgramFlags.h"
#include "foundation/ResidueCodes.h"
#include "foundation/VexaFormat.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "likelihood/ModelInfo.h"
#include "likelihood/SubstitutionModel.h"
#include "treesearch/ComputeParsimInfo.h"
#include "treewindows/TreeAncStateExports.h"
#include "treewindows/TreeViewModel.h"

#include <cmath>

namespace {

QString Fixed(double AValue, int APrecision, int ADecimals)
{
    return FloatToStrFixed(AValue, APrecision, ADecimals);
}

// The trim drops padding around the number, so that the text can be joined to brackets and "+-"
// without gaps.
QString Safe(double AValue, int ADecimals)
{
    return FormatDoubleSafe(AValue, ADecimals, 15, true).trimmed();
}

QString TrueFalse(bool AValue)
{
    return AValue ? QStringLiteral("True") : QStringLiteral("False");
}

// Both letter cases pass, and U counts beside T. Codes for several residues fail, such as R or N
// for nucleotides and B, Z or X for amino acids, as do gaps and "?".
bool IsUnambiguousLetter(QChar C, bool ANuc)
{
    static const QString nuc = QStringLiteral("ACGTUacgtu");
    static const QString amino = QStringLiteral("ACDEFGHIKLMNPQRSTVWYacdefghiklmnpqrstvwy");
    return (ANuc ? nuc : amino).contains(C);
}

} // namespace

// Finds the first row whose name matches exactly, so a name written with a trailing blank, such as
// "Site No. ", must be asked for with it. An absent row and a row with an empty value give the
// same result.
QString TInfoRows::ValueOf(const QString &AName) const
{
    const qsizetype i = Names.indexOf(AName);
    return i < 0 ? QString() : Values[i];
}

QString BranchStatisticText(double AStats, double AMaxStats)
{
    // The small addition keeps a whole count that arithmetic left just under its value from losing
    // one: 86.9999999999999 gives 87, not 86.
    const auto whole = static_cast<long long>(std::trunc(AStats + 1e-12));
    // This test comes first, so a whole 87 out of 100 reads "87 / 100"; 87.5 out of 100 falls
    // through, is cut to 87 and gets the percent sign below.
    if (AMaxStats > 1 && std::fabs(AStats - std::round(AStats)) < 1e-12)
        return QString::number(whole) + QStringLiteral(" / ") + Fixed(AMaxStats, 18, 0);
    // Supports given as fractions read as the percentages drawn on the tree.
    if (AMaxStats == 1)
        return QString::number(RoundHalfToEven(AStats * 100)) + QStringLiteral(" %");
    QString text = QString::number(whole);
    if (AMaxStats == 100)
        text += QStringLiteral(" %");
    return text;
}

// A focused node takes precedence over a focused branch, and with neither in focus the result has
// no rows. Which time rows appear depends on calibrations and on whether a RelTime result is held.
TInfoRows NodeInfoRows(TTreeViewModel &AModel)
{
    TInfoRows rows;
    TTreeBox *T = AModel.Tree();
    if (!T || !T->TreeReady())
        return rows;
    // Node numbers count from 1 with the taxa first, so a number above n is an interior node. The
    // tests i > n below rest on this.
    const int n = T->NoOfOTUs();
    // The model hands out a reference even when nothing was computed; an empty computer becomes
    // null here, so one pointer test covers both cases below.
    const TReltimeComputer *reltime =
        AModel.ReltimeComputer().IsEmpty() ? nullptr : &AModel.ReltimeComputer();
    auto timeText = [&](double v) { return Safe(v, T->TimeDecimals); };
    if (T->NodeFocused) {
        const int i = T->FocusedIndex;
        rows.Add(QStringLiteral("Node"), QString::number(i));
        if (T->isLinearized || T->IsSamplingTimes) {
            // Without calibrations there is no absolute scale, so the node's height is shown as a
            // relative time; one calibration is enough to switch to the divergence time.
            const bool relative = T->NumCalibrations() < 1;
            const QString name =
                relative ? QStringLiteral("Relative Time") : QStringLiteral("Divergence Time");
            const double value = relative ? T->NodeInfo.Height() : T->GetFocusedNodeTime();
            // Bounds are shown for interior nodes of a RelTime result; a taxon gets its time alone
            // through the last case.
            if (reltime && i > n) {
                rows.Add(name, timeText(value));
                rows.Add(QStringLiteral("CI Lower Bound"), timeText(T->GetFocusedNodeMinTime()));
                rows.Add(QStringLiteral("CI Upper Bound"), timeText(T->GetFocusedNodeMaxTime()));
            } else if (relative && !reltime) {
                rows.Add(name, Fixed(value, 15, T->TimeDecimals));
            } else {
                rows.Add(name, timeText(value));
            }
            // Coverage is held as a fraction and shown as a whole percentage: 0.5 reads "50%". The
            // row is left out when the computer reports that it has no coverage data.
            if (i > n && reltime && !reltime->NoDataCoverage)
                rows.Add(QStringLiteral("Data Coverage"),
                         QString::number(RoundHalfToEven(T->NodeInfo.DataCoverage() * 100)) +
                             QStringLiteral("%"));
        }
        if (T->IsGeneDups && i > n) {
            rows.Add(QStringLiteral("Is Gene Duplication Event"),
                     TrueFalse(T->NodeInfo.IsGeneDuplication()));
            if (T->HasSpeciations)
                rows.Add(QStringLiteral("Is Speciation Event"),
                         TrueFalse(T->NodeInfo.IsSpeciation()));
        }
    } else if (T->BranchFocused) {
        const auto &b = T->BranchInfo;
        // Type 3 belongs to two groups: it counts as a root branch here, and with type 2 it has
        // its statistic shown as "n/c" further down.
        const bool rootBranch = b.BranchType() == 5 || b.BranchType() == 3;
        rows.Add(QStringLiteral("Branch"), QStringLiteral("Node ") + QString::number(b.AncIndex()) +
                                               QStringLiteral(" to ") + QString::number(b.Index()));
        const int d = T->BLenDecimals;
        // A divergence-time tree tells the rate of each lineage; the root
        // branch shows its length in rate units beside it.
        const TAnalysisInfo *info = AModel.AnalysisInfo();
        // The two flags exclude each other, with the likelihood result taking precedence. Which
        // one holds also decides the number format and how the standard error is presented.
        const bool mlTimes = AModel.MLAnalyzer() && T->isLinearized;
        const bool blenTimes = !mlTimes && info &&
                               (info->InitialUsrOperation == dtdoRelTimeBLens ||
                                info->InitialUsrOperation == dtdoRelTimeLS);
        // The focus counts nodes from 1 and the computer from 0. With no node here, the branch
        // falls to the plain length row below.
        const TRelDatreeNode *node =
            reltime && (mlTimes || blenTimes) ? reltime->GetNode(T->FocusedIndex - 1) : nullptr;
        if (node) {
            const double rate = node->rate();
            // The length in rate units is the branch length times the lineage's rate: 0.15 at rate
            // 2 gives 0.3. It is what a root branch shows in brackets and what the likelihood
            // bounds are centred on.
            const double scaled = b.BLen() * rate;
            rows.Add(QStringLiteral("Local clock rate"), Safe(rate, d));
            QString text = mlTimes ? Fixed(b.Length(), 15, d) : Safe(b.Length(), d);
            if (rootBranch)
                text += QStringLiteral("(") + (mlTimes ? Fixed(scaled, 15, d) : Safe(scaled, d)) +
                        QStringLiteral(")");
            // Here the text holds the half width of a 95% interval, 1.96 standard errors; the
            // plain tree below writes the standard error itself.
            if (T->GetIsSE() && !mlTimes)
                text += QStringLiteral(" +- ") + Safe(1.96 * b.SE(), d) + QStringLiteral(" (95%)");
            rows.Add(QStringLiteral("Branch length"), text);
            if (T->GetIsSE() && mlTimes) {
                // The bounds lie around the scaled length and not around the time length in the
                // row above. A scaled length of 0.3 with a standard error of 0.05 gives 0.202 and
                // 0.398.
                rows.Add(QStringLiteral("CI Lower Bound"), Safe(scaled - 1.96 * b.SE(), d));
                rows.Add(QStringLiteral("CI Upper Bound"), Safe(scaled + 1.96 * b.SE(), d));
            }
        } else if (T->GetIsBranchLength() && T->IsTreeDataReady(T->TreeIndex())) {
            QString text = Fixed(b.Length(), 15, d);
            if (rootBranch)
                text += QStringLiteral("(") + Fixed(b.BLen(), 15, d) + QStringLiteral(")");
            if (T->GetIsSE())
                text += QStringLiteral(" +- ") + Fixed(b.SE(), 15, d);
            rows.Add(QStringLiteral("Branch length"), text);
        }
        if (T->GetIsStats()) {
            const int type = b.BranchType();
            rows.Add(T->StatsName(), type == 2 || type == 3
                                         ? QStringLiteral("n/c")
                                         : BranchStatisticText(b.Stats(), T->GetMaxStats()));
        }
    }
    return rows;
}

// Collects the facts of the whole tree: its kind, its place in the list, the sum of lengths, then
// either the model of a likelihood result or the values stored with the tree list, and last the
// gene duplication rows.
TInfoRows TreeInfoRows(TTreeViewModel &AModel)
{
    TInfoRows rows;
    TTreeBox *T = AModel.Tree();
    if (!T || !T->TreeReady())
        return rows;
    const int t = T->TreeIndex();
    rows.Add(QStringLiteral("Type"), T->IsGeneDups ? QStringLiteral("Rooted Gene Tree")
                                     : T->isRooted ? QStringLiteral("Rooted")
                                                   : QStringLiteral("Unrooted"));
    if (T->NoOfTrees() > 1) {
        rows.Add(QStringLiteral("Total # of trees"), QString::number(T->NoOfTrees()));
        // Index 0 is the consensus tree, so the trees of the list are numbered from 1. The
        // threshold rows below follow the same split.
        rows.Add(QStringLiteral("Tree #"),
                 t == 0 ? QStringLiteral("Consensus") : QString::number(t));
    }
    // A timetree's lengths are relative times: its SBL is the length of the
    // tree it was dated from, and its own sum is named for what it is.
    TTreeBox &ori = AModel.OriTree();
    if (T == &AModel.TimedTree() && ori.TreeReady() && ori.GetIsBranchLength()) {
        rows.Add(QStringLiteral("SBL"), Fixed(ori.GetSumOfBranchLengths(ori.TreeIndex()), 18, 8));
        if (T->GetIsBranchLength())
            rows.Add(QStringLiteral("Sum of relative times"),
                     Fixed(T->GetSumOfBranchLengths(t), 18, 8));
    } else if (T->GetIsBranchLength()) {
        rows.Add(QStringLiteral("SBL"), Fixed(T->GetSumOfBranchLengths(t), 18, 8));
    }
    if (T->GetIsStats() && T->GetCondensed()) {
        if (t != 0)
            rows.Add(QStringLiteral("Condensed value"), QString::number(T->GetCondenseValue()));
        else
            rows.Add(QStringLiteral("Consensus value"), QString::number(T->ConsensusValue()));
    }
    if (const TMLTreeAnalyzer *ml = AModel.MLAnalyzer()) {
        TModelInfo info;
        // A model that can't be described costs its rows and no more: when GetModelInfo throws,
        // none of the likelihood rows has been added, and the pane still goes on to the gene
        // duplication rows.
        try {
            ml->GetModelInfo(info);
            rows.Add(QStringLiteral("Log Likelihood"), Fixed(info.LnL, 18, T->ValueDecimals));
            rows.Add(QStringLiteral("Model"), info.FullName);
            if (info.DataType == QLatin1String("DNA"))
                rows.Add(QStringLiteral("Ts/Tv"), Fixed(info.TsTv, 12, 4));
            // The parameters are chosen by the text of the model's name, so a name ending in
            // "+G+I" brings both the Gamma and the Invariant row.
            if (info.FullName.contains(QLatin1String("+G")))
                rows.Add(QStringLiteral("Gamma"), Fixed(info.Gamma, 12, 4));
            if (info.NoOfRates > 1) {
                QStringList rates;
                // The second bound stops the list at MaxStates, however many rates the model
                // reports.
                for (int i = 0; i < info.NoOfRates && i < TModelInfo::MaxStates; ++i)
                    rates << Fixed(info.Rate[size_t(i)], 12, 4);
                rows.Add(QStringLiteral("Discrete Rates"), rates.join(QStringLiteral(", ")));
            }
            if (info.FullName.contains(QLatin1String("+I")))
                rows.Add(QStringLiteral("Invariant"), Fixed(info.Invar, 12, 4));
        } catch (const EVexaError &) {
        }
    } else {
        if (T->isValue())
            rows.Add(T->ValueName, Fixed(T->GetValue(t), 18, T->ValueDecimals));
        if (T->isValue2())
            rows.Add(T->Value2Name, Fixed(T->GetValue2(t), 18, T->Value2Decimals));
        if (T->isFreq()) {
            QString text = Fixed(T->GetFrequency(t), 18, T->FreqDecimals);
            // With no decimals the frequency is a count, so the total follows it, as in "12/ 40".
            if (T->FreqDecimals == 0)
                text += QStringLiteral("/ ") + Fixed(T->TotalFrequency(), 18, 0);
            rows.Add(T->FreqName, text);
        }
        // The indices the result's information lines give, for the tree shown.
        TTreeViewModel::TParsimonyFacts facts;
        const TAnalysisInfo *info = AModel.AnalysisInfo();
        // The indices belong to the original tree of a parsimony result. The facts are asked for
        // last, since that call fills them and can still refuse.
        if (info && info->MyTreePack && info->MyTreePack->DoesContain(ttMP) &&
            AModel.IsOriTree(T) && AModel.OriTreeParsimonyFacts(facts)) {
            // The order of these names must match the order in which facts.Indices is filled, as
            // the two are paired by position.
            static const char *const Names[6] = {"CI", "RI", "RC", "iCI", "iRI", "iRC"};
            for (int i = 0; i < 6; ++i)
                rows.Add(QString::fromLatin1(Names[i]), Fixed(facts.Indices[size_t(i)], 12, 6));
        }
    }
    if (T->IsGeneDups) {
        rows.Add(QStringLiteral("Has Gene Duplication Events"), TrueFalse(T->HasGeneDups));
        const TAnalysisInfo *info = AModel.AnalysisInfo();
        // Without a species tree, speciations could not be told apart, so the row reads "Unknown"
        // and not "False".
        const bool species = info && info->GeneDupsInfo() && info->GeneDupsInfo()->UsedSpeciesTree;
        rows.Add(QStringLiteral("Has Speciation Events"),
                 species ? TrueFalse(T->HasSpeciations) : QStringLiteral("Unknown"));
    }
    return rows;
}

// Likelihood results list each state with its probability and take no notice of AMode or
// AExtended; parsimony results give one text through the display procedure that these two choose.
TInfoRows AncStateInfoRows(TTreeViewModel &AModel, TAncStateMode AMode, bool AExtended)
{
    TInfoRows rows;
    TTreeBox *T = AModel.Tree();
    if (!T || !AModel.HasAncestralStates())
        return rows;
    const TMLTreeAnalyzer *ml = AModel.MLAnalyzer();
    bool nuc = true;
    if (ml)
        nuc = ml->GetModel() && ml->GetModel()->SeqDataType == SeqDataTypeNucleotide;
    else if (AModel.ParsimInfo())
        nuc = AModel.ParsimInfo()->IsNuc();
    rows.Add(QStringLiteral("Character Type "),
             nuc ? QStringLiteral("Nucleotide") : QStringLiteral("Amino Acid"));
    // With no node in focus the pane stops after the site row, and that row carries a number for
    // likelihood results alone.
    if (!T->NodeFocused) {
        rows.Add(QStringLiteral("Site No. "),
                 ml ? QString::number(T->SiteIndex() + 1) : QStringLiteral("Not specified"));
        return rows;
    }
    rows.Add(QStringLiteral("Site No. "), QString::number(T->SiteIndex() + 1));
    rows.Add(QStringLiteral("Node No. "), QString::number(T->FocusedIndex));
    if (ml) {
        std::vector<std::pair<QString, double>> states;
        // Nodes are counted from 0 and sites from 1 in this call, while the tree box counts nodes
        // from 1 and sites from 0.
        if (!ListAncStates(*ml, T->FocusedIndex - 1, T->SiteIndex() + 1, states)) {
            rows.Add(QStringLiteral("Character States"), QStringLiteral("-"));
            return rows;
        }
        // Below 0.00005 a probability would read "0.00 %". The first entry is the largest, so when
        // it is that small, one row with an empty value stands for the site.
        if (states.front().second < 0.00005) {
            rows.Add(QStringLiteral("Character States"), QString());
            return rows;
        }
        // The loop may stop at the first small value because the states come in falling order of
        // probability: 0.95 followed by 0.00004 gives a single row, "95.00 %".
        for (const auto &[state, p] : states) {
            if (p < 0.00005)
                break;
            rows.Add(state, Fixed(p * 100, 12, 2) + QStringLiteral(" %"));
        }
        return rows;
    }
    // Points at the model's own procedure to avoid copying it. Mode None, or a procedure that was
    // not set, leaves the value empty, but the row is still written.
    const TTreeBox::TAncStateProc *proc = nullptr;
    switch (AMode) {
    case TAncStateMode::ShowAll:
        proc = AExtended ? &AModel.AncStateAllExtProc : &AModel.AncStateAllProc;
        break;
    case TAncStateMode::ShowMost:
        proc = &AModel.AncStateMostProbProc;
        break;
    case TAncStateMode::HideAmbiguous:
        proc = &AModel.AncStateUnambiguousProc;
        break;
    case TAncStateMode::None:
        break;
    }
    QString value;
    if (proc && *proc)
        value = T->GetAncState(*proc, T->FocusedIndex, T->SiteIndex());
    rows.Add(QStringLiteral("Character States"), value);
    return rows;
}

TInfoRows RateInfoRows(TTreeViewModel &AModel)
{
    TInfoRows rows;
    TTreeBox *T = AModel.Tree();
    const TMLTreeAnalyzer *ml = AModel.MLAnalyzer();
    // The probabilities belong to the site, not to a node: they show whether
    // or not a node is focused.
    if (!T || !ml || !AModel.HasAncestralStates() || !ml->GetModel())
        return rows;
    const TGammaRateVariationModel &model = *ml->GetModel();
    // A model with one rate and no invariable sites has nothing to divide among categories.
    if (!model.UseInvar && model.NoOfRates <= 1)
        return rows;
    std::vector<double> probs;
    try {
        if (!ml->GetRateProbsAtSite(T->SiteIndex() + 1, probs))
            return rows;
    } catch (const EVexaError &) {
        return rows;
    }
    const int k = model.NoOfRates;
    // One entry is needed for each of the k rates and one more, at index k, for invariable sites.
    // With four rates, entries 0 to 3 are the rates and entry 4 is the invariable class.
    if (int(probs.size()) < k + 1)
        return rows;
    if (model.UseInvar)
        rows.Add(QStringLiteral("Prob(invariable)"), Fixed(probs[size_t(k)], 15, 4));
    // A single rate gets here only together with invariable sites, so its row is named as their
    // counterpart and not by its rate.
    if (k == 1)
        rows.Add(QStringLiteral("Prob(variable)"), Fixed(probs[0], 15, 4));
    else
        for (int i = 0; i < k; ++i)
            rows.Add(QStringLiteral("Prob(rate=") + Fixed(model.GetRate(i), 15, 4) +
                         QStringLiteral(")"),
                     Fixed(probs[size_t(i)], 15, 4));
    return rows;
}

// ---- The ancestral-state procedures of the model -----------------------------------------

void TTreeViewModel::ParsimonyAllStatesProc(QStringList &AStates, int ASiteIndex,
                                            const TTreeData &ATree)
{
    // Without parsimony results the caller's texts stay as they were passed in.
    if (!FParsimInfo)
        return;
    std::vector<std::int32_t> sets;
    // The tree must be set before the sets are computed, since they are worked out on it. The site
    // is passed on counted from 0, unlike the likelihood calls.
    FParsimInfo->SetTreeData(ATree);
    FParsimInfo->ComputeSiteAncStates(ASiteIndex, sets);
    const bool nuc = FParsimInfo->IsNuc();
    // The shorter list ends the loop, so texts beyond the computed sets are left alone. A
    // nucleotide set fits the low eight bits, while an amino acid set is passed whole.
    for (int i = 0; i < int(sets.size()) && i < AStates.size(); ++i)
        AStates[i] = QString(nuc ? NucleotideCodeToChar(std::uint8_t(sets[size_t(i)] & 0xFF))
                                 : AminoAcidCodeToChar(sets[size_t(i)]));
}

// Fills the texts as for all states, then empties those that are not one plain residue letter, so
// an ambiguous node shows nothing.
void TTreeViewModel::ParsimonyUnambiguousProc(QStringList &AStates, int ASiteIndex,
                                              const TTreeData &ATree)
{
    ParsimonyAllStatesProc(AStates, ASiteIndex, ATree);
    const bool nuc = FParsimInfo && FParsimInfo->IsNuc();
    for (QString &s : AStates)
        if (s.size() != 1 || !IsUnambiguousLetter(s[0], nuc))
            s.clear();
}

void TTreeViewModel::MLAllStatesProc(QStringList &AStates, int ASiteIndex, const TTreeData &)
{
    std::vector<std::pair<QString, double>> states;
    for (int i = 0; i < AStates.size(); ++i) {
        if (!FMLAnalyzer || !ListAncStates(*FMLAnalyzer, i, ASiteIndex + 1, states)) {
            AStates[i] = QStringLiteral("-");
            continue;
        }
        QString text;
        // Joins the states of at least 5 %: A at 0.60, G at 0.37 and T at 0.03 give "AG". A node
        // without a result gets "-" instead.
        for (const auto &[state, p] : states)
            if (p >= 0.05)
                text += state;
        AStates[i] = text;
    }
}

// Takes the first state as the most probable, which relies on ListAncStates giving them in falling
// order. No threshold applies, so a weak best state is shown too.
void TTreeViewModel::MLMostProbableProc(QStringList &AStates, int ASiteIndex, const TTreeData &)
{
    std::vector<std::pair<QString, double>> states;
    for (int i = 0; i < AStates.size(); ++i)
        AStates[i] = FMLAnalyzer && ListAncStates(*FMLAnalyzer, i, ASiteIndex + 1, states)
                         ? states.front().first
                         : QStringLiteral("-");
}

// Keeps the best state from 0.95 upwards: 0.96 shows its letter and 0.94 shows an empty text. That
// differs from "-", which means the node has no result.
void TTreeViewModel::MLUnambiguousProc(QStringList &AStates, int ASiteIndex, const TTreeData &)
{
    std::vector<std::pair<QString, double>> states;
    for (int i = 0; i < AStates.size(); ++i) {
        if (!FMLAnalyzer || !ListAncStates(*FMLAnalyzer, i, ASiteIndex + 1, states))
            AStates[i] = QStringLiteral("-");
        else
            AStates[i] = states.front().second >= 0.95 ? states.front().first : QString();
    }
}

QStringList GeneralInfoLines(TTreeViewModel &AModel)
{
    const TTreeBox *T = AModel.Tree();
    return T ? T->GetInformation() : QStringList();
}

TInfoPagesShown InfoPagesShown(TTreeViewModel &AModel)
{
    TInfoPagesShown shown;
    // Lines of nothing but blanks don't count, so a list made up of them leaves the General page
    // hidden.
    for (const QString &line : GeneralInfoLines(AModel))
        shown.General = shown.General || !line.trimmed().isEmpty();
    shown.CharStates = AModel.HasAncestralStates();
    const TMLTreeAnalyzer *ml = AModel.MLAnalyzer();
    // A page that would stay empty is not shown.
    shown.Rates = shown.CharStates && ml && !RateInfoRows(AModel).Names.isEmpty();
    return shown;
}

// ---- Predicates ---------------------------------------------------------------------------

bool TTreeViewModel::HasAncestralStates() const
{
    // One display procedure is enough to say that states exist; the tests after it ask whether the
    // present drawing can show them.
    if (!AncStateAllProc && !AncStateAllExtProc && !AncStateMostProbProc &&
        !AncStateUnambiguousProc)
        return false;
    // States are shown on a rectangular traditional tree that is neither condensed nor the
    // consensus at index 0.
    return FTree && FTree->TreeStyle() == tsTraditional && FTree->BranchStyle() == bsRectangular &&
           !FTree->GetCondensed() && FTree->TreeIndex() != 0;
}

// Times need active data and a tree with branch lengths that is not already a timetree, a
// bootstrap tree or a gene duplication tree. A session tree and a rooting in progress are refused
// too.
bool TTreeViewModel::CanComputeTimes() const
{
    if (NoActiveData || RootingMode || FromSession || !FTree)
        return false;
    if (FTree->IsGeneDups || FTree == FTimedTree.get())
        return false;
    return FTree != FBootTree.get() && FTree->GetIsBranchLength();
}

// Without a tree AOptions keeps what the caller put in it. Otherwise the seven options are set
// from the shown tree.
void TTreeViewModel::GetNewickExportState(TNewickExportOptions &AOptions) const
{
    if (!FTree)
        return;
    const bool timed = FTree == FTimedTree.get();
    const bool subtreeTimes = HasSubtreeTimes(FTree);
    // The lengths of a timetree, or of a subtree taken from one, are times, so they are offered
    // under RelativeTimes below and not as branch lengths.
    AOptions.BranchLengths =
        FTree->GetIsBranchLength() && !timed && !subtreeTimes && FTree != FBootTree.get();
    AOptions.BootstrapVals = FTree->GetIsStats();
    // A timetree names its calibrated nodes.
    AOptions.NodeLabels = FTree->HasInternalNodeLbls() || (timed && FTree->HasCalibrations());
    AOptions.GeneDuplications = FTree->HasGeneDups;
    AOptions.Speciations = FTree->HasSpeciations;
    AOptions.RelativeTimes = timed || subtreeTimes;
    // Divergence times need calibrations behind the lengths. Wherever this option is offered,
    // RelativeTimes is offered as well.
    AOptions.DivergenceTimes = (timed && FTree->HasCalibrations()) ||
                               (subtreeTimes && SubtreeLengths == TSubtreeLengths::CalibratedTimes);
}
