/*
 * Turns the partial likelihoods around a node into probabilities at one site: of the rate classes
 * at the root, and of the character states at other nodes. The site is mapped to its pattern, the
 * side views supply that pattern's rows and scale counts, and the products are normalised.
 * Logarithms are used where scale counts or the invariant class enter. StatePosterior serves
 * internal nodes in both state queries, while each query treats taxa in its own way. A query that
 * has no answer returns false.
 */
#include "likelihood/MLTree.h"

#include "likelihood/MLLikelihoodKernels.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace {

// The position in these lists is the state index k of the likelihood rows, so the order must stay
// that of the model.
const QStringList NucleotideStateNames = {QStringLiteral("A"), QStringLiteral("T"),
                                          QStringLiteral("C"), QStringLiteral("G")};
const QStringList AminoAcidStateNames =
    QStringLiteral("A R N D C Q E G H I L K M F P S T W Y V").split(QLatin1Char(' '));

constexpr double NegativeInfinity = -std::numeric_limits<double>::infinity();

// Log-space weights to probabilities summing to 1; false when every weight
// is zero.
bool NormaliseLogWeights(std::vector<double> &AWeights)
{
    // Subtracting the largest weight keeps exp from underflowing for all of them: -1000 and -1001
    // become 1 and 0.368, then 0.731 and 0.269. The list must not be empty.
    const double top = *std::max_element(AWeights.begin(), AWeights.end());
    if (!std::isfinite(top))
        return false;
    double sum = 0.0;
    for (double &w : AWeights) {
        w = std::exp(w - top);
        sum += w;
    }
    for (double &w : AWeights)
        w /= sum;
    return true;
}

double LogOf(double AValue, int AScale)
{
    // AScale counts the rescalings of a row, each worth MLLogScaleThreshold in the logarithm. Zero
    // becomes -infinity, which later turns into probability 0.
    return AValue > 0.0 ? std::log(AValue) + AScale * MLLogScaleThreshold : NegativeInfinity;
}

} // namespace

bool TMLTree::GetRateProbsAtSite(int ASite, std::vector<double> &AProbs) const
{
    const int K = Model->NoOfRates;
    const int S = Model->NoOfStates;
    AProbs.assign(K + 1, 0.0);
    // Sites are numbered from 1. The range is tested before ConstSiteState is read, and AProbs is
    // already filled with zeros for each early return.
    if (ASite < 1 || ASite > NoOfSites || Model->ConstSiteState[ASite] == SiteStateGapOnly)
        return false;
    const int p = Patterns.SitePattern()[ASite];
    if (p < 0)
        return false;
    // The site likelihood at the root split into its classes; each rate
    // category has prior weight (1 - Invar) / K, the invariant class Invar
    // times the frequency of the constant state.
    const TMLSideView side1 = DesSide(*Root, true), side2 = DesSide(*Root, false);
    // A row holds S states for each of the K categories, with category c and state k at c * S + k.
    const double *l1 = side1.Row(p, K * S);
    const double *l2 = side2.Row(p, K * S);
    const int scale = side1.ScaleAt(p) + side2.ScaleAt(p);
    // Slots 0 to K - 1 are the rate categories and slot K is the invariant class, which keeps
    // probability 0 unless it applies.
    std::vector<double> logWeight(K + 1, NegativeInfinity);
    for (int c = 0; c < K; ++c) {
        double sum = 0.0;
        for (int k = 0; k < S; ++k)
            sum += Model->GetFreq(k) * l1[c * S + k] * l2[c * S + k];
        logWeight[c] = LogOf((1.0 - Model->Invar) / K * sum, scale);
    }
    // The invariant term does not come from the rescaled rows, so its scale count is 0.
    if (Model->UseInvar && Model->NoOfConstSites > 0 && Patterns.ConstStates()[p] != 0)
        logWeight[K] = LogOf(Model->Invar * Patterns.ConstFreq(p, *Model), 0);
    if (!NormaliseLogWeights(logWeight))
        return false;
    AProbs = logWeight;
    return true;
}

// ANode may not be the root, as the side above it is needed; both callers turn the root away
// first.
bool TMLTree::StatePosterior(const TMLTreeNode &ANode, int APattern,
                             std::vector<double> &AProbs) const
{
    const int K = Model->NoOfRates;
    const int S = Model->NoOfStates;
    const TMLSideView upper = UpperSide(ANode), side1 = DesSide(ANode, true),
                      side2 = DesSide(ANode, false);
    const double *l0 = upper.Row(APattern, K * S);
    const double *l1 = side1.Row(APattern, K * S);
    const double *l2 = side2.Row(APattern, K * S);
    // The scale is the same for each state and would cancel among them, but it has to be right in
    // relation to the unscaled invariant term added below.
    const int scale = upper.ScaleAt(APattern) + side1.ScaleAt(APattern) + side2.ScaleAt(APattern);
    std::vector<double> logWeight(S, NegativeInfinity);
    for (int k = 0; k < S; ++k) {
        double sum = 0.0;
        for (int c = 0; c < K; ++c) {
            const int i = c * S + k;
            sum += l0[i] * l1[i] * l2[i];
        }
        logWeight[k] = LogOf((1.0 - Model->Invar) / K * Model->GetFreq(k) * sum, scale);
    }
    // In the invariant class every node holds the column's constant state,
    // one of those every character allows.
    std::uint32_t constStates = Model->UseInvar && Model->NoOfConstSites > 0 && Model->Invar > 0.0
                                    ? Patterns.ConstStates()[APattern]
                                    : 0;
    // Each set bit is one allowed state, and the step clears the lowest one: binary 101 gives k =
    // 0, then k = 2.
    for (; constStates != 0; constStates &= constStates - 1) {
        const int k = std::countr_zero(constStates);
        const double variable = logWeight[k];
        const double invariant = std::log(Model->Invar * Model->GetFreq(k));
        const double top = std::max(variable, invariant);
        // Adds two probabilities held as logarithms without leaving log space: -800 and -800 give
        // -800 + log 2, about -799.31, although exp(-800) itself underflows to 0.
        logWeight[k] = top + std::log(std::exp(variable - top) + std::exp(invariant - top));
    }
    // When this returns false AProbs still holds logarithms, so callers must test the result
    // before using the values.
    AProbs = logWeight;
    return NormaliseLogWeights(AProbs);
}

bool TMLTree::GetAncStateProbs(int ANodeIndex, int ASite, TAncStateRecArray &AStates) const
{
    const TMLTreeNode &v = *Node[ANodeIndex];
    // Leaves before AStates is resized, so for the root the array keeps what it held.
    if (&v == Root)
        return false;
    const int S = Model->NoOfStates;
    const QStringList &names =
        Model->SeqDataType == SeqDataTypeAminoAcid ? AminoAcidStateNames : NucleotideStateNames;
    AStates.resize(S);
    std::vector<double> probs(S, 0.0);
    bool valid = false;
    const int p = ASite >= 1 && ASite <= NoOfSites ? Patterns.SitePattern()[ASite] : -1;
    if (p >= 0) {
        if (v.IsOTU()) {
            const double *tip = Patterns.TipTable() + std::size_t(Patterns.Codes(v.Index)[p]) * S;
            double count = 0.0;
            for (int k = 0; k < S; ++k)
                count += tip[k];
            for (int k = 0; k < S; ++k)
                probs[k] = count > 0.0 ? tip[k] / count : 0.0;
            // A taxon's character must allow fewer than half of the states. With ones in the row
            // for the allowed states, a single nucleotide passes (2 < 4) and an ambiguity of two
            // does not (4 < 4 fails).
            valid = 2.0 * count < S;
        } else {
            valid = HasDataAt(v, ASite) && StatePosterior(v, p, probs);
        }
    }
    for (int k = 0; k < S; ++k) {
        AStates[k].Name = names[k];
        AStates[k].Prob = valid ? probs[k] : 0.0;
    }
    return valid;
}

bool TMLTree::GetPredictedStateProbs(int ANodeIndex, int ASite, TAncStateRecArray &AStates) const
{
    const TMLTreeNode &v = *Node[ANodeIndex];
    if (&v == Root)
        return false;
    const int K = Model->NoOfRates;
    const int S = Model->NoOfStates;
    const QStringList &names =
        Model->SeqDataType == SeqDataTypeAminoAcid ? AminoAcidStateNames : NucleotideStateNames;
    AStates.resize(S);
    std::vector<double> probs(S, 0.0);
    bool valid = false;
    const int p = ASite >= 1 && ASite <= NoOfSites ? Patterns.SitePattern()[ASite] : -1;
    if (p >= 0) {
        // For a taxon its own gap code decides, so no prediction is given where it has a gap,
        // although its character does not enter the sum.
        valid = HasDataAt(v, ASite);
        if (!v.IsOTU()) {
            valid = valid && StatePosterior(v, p, probs);
        } else if (valid) {
            // The rest of the tree at the ancestor, carried down the taxon's
            // own branch: sum over the ancestor's state l of
            // pi_l U[l] P(l -> k); the taxon's character is not used.
            const double *l0 = UpperSide(*v.Anc).Row(p, K * S);
            const double *x = SiblingSide(v).Row(p, K * S);
            const bool identity = v.BLen < 1e-12;
            for (int k = 0; k < S; ++k) {
                double sum = 0.0;
                for (int c = 0; c < K; ++c)
                    for (int l = 0; l < S; ++l) {
                        // ProbFlat is indexed by category, then ancestor state, then taxon state:
                        // with S = 4, c = 1, l = 2, k = 3 the entry is (4 + 2) * 4 + 3 = 27. On a
                        // branch of practically no length the state stays as it is and ProbFlat is
                        // not read.
                        const double carried =
                            identity ? (l == k ? 1.0 : 0.0) : v.ProbFlat[(c * S + l) * S + k];
                        sum += Model->GetFreq(l) * l0[c * S + l] * x[c * S + l] * carried;
                    }
                probs[k] = sum;
            }
            double total = 0.0;
            for (const double x : probs)
                total += x;
            if (total > 0.0)
                for (double &x : probs)
                    x /= total;
            else
                valid = false;
        }
    }
    // The star marks the states a taxon's own character stands for, whether or not a prediction
    // could be made. Name is assigned afresh first, so a reused array does not collect stars.
    const double *tip = v.IsOTU() && p >= 0
                            ? Patterns.TipTable() + std::size_t(Patterns.Codes(v.Index)[p]) * S
                            : nullptr;
    for (int k = 0; k < S; ++k) {
        AStates[k].Name = names[k];
        if (tip && tip[k] > 0.99999999999)
            AStates[k].Name += QLatin1Char('*');
        AStates[k].Prob = valid ? probs[k] : 0.0;
    }
    return valid;
}
