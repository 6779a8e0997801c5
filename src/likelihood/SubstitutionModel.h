#pragma once

#include "foundation/VexaMatrix.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TMLTree;
class TModelInfo;
class TSessionReader;
class TSessionWriter;

// Progress and stop of the likelihood engine: (percent, status) -> true to
// ask the computation to stop. A percent of MLProgressAskOnly with an empty
// status carries no progress and only asks whether to stop.
using TMLProgressEvent = std::function<bool(int APercent, const QString &AStatus)>;
constexpr int MLProgressAskOnly = -999;

// The largest gamma shape the optimisers reach. Data without rate variation
// drive the shape there; the bound stands for its limit, equal rates, so
// that +G never ends below the same model without it.
constexpr double MaxOptimisedGamma = 200.0;

// Caller-owned site weights, indexed 1..number of sites (entry 0 unused);
// 0 leaves a site out. Set by bootstrap and partition callers.
using TSiteWeights = std::vector<int>;

enum : std::uint8_t
{
    SeqDataTypeNucleotide = 0,
    SeqDataTypeAminoAcid = 1,
};

// State coding of every frequency, matrix and per-site state:
// nucleotides A 0, T 1, C 2, G 3 (U counts as T); amino acids
// A R N D C Q E G H I L K M F P S T W Y V = 0..19.
constexpr int NoOfNucleotideStates = 4;
constexpr int NoOfAminoAcidStates = 20;
// The state index of a definite character (either case), or -1.
int NucleotideStateIndex(QChar AChar);
int AminoAcidStateIndex(QChar AChar);

// ConstSiteState values besides a state index.
enum : int
{
    SiteStateVariable = -1,
    SiteStateGapOnly = -2,
};

// The base of every substitution model: what it reads from the aligned
// sequences once (alignment length, constant sites, coded characters,
// missing data), the proportion of invariant sites, the relative rates of
// the rate categories, and the operations every model supplies.
//
// Sequences are an ordered list of equally long strings, one per taxon;
// sites are numbered 1..NoOfSites and every per-site array has an unused
// entry 0. Characters are compared without regard to case.
//
// The fields are the shared record of the engine: the likelihood tree, the
// optimisers and the result pages read them. Rate always holds NoOfRates
// values; change Gamma and Invar through SetParameter (or UpdateRates after
// setting Gamma) so that the rates follow.
class TSubstitutionModel
{
public:
    TSubstitutionModel(bool AUseInvar, int ANoOfRates);
    virtual ~TSubstitutionModel();
    TSubstitutionModel(const TSubstitutionModel &) = delete;
    TSubstitutionModel &operator=(const TSubstitutionModel &) = delete;

    // Counts constant, complete and gap-only sites and coded characters;
    // concrete models call it first, then derive their frequencies.
    virtual void SetParamsFromSeqs(const QStringList &ASeqs);
    // Optimises the model's parameters on a likelihood tree.
    virtual void OptimizeParams(TMLTree &ATree, const TMLProgressEvent &AProgress) = 0;
    // One guarded Newton step on the proportion of invariant sites, kept
    // within 0 and the proportion of constant sites; the tree's LogL follows.
    void OptimizeInvar(TMLTree &ATree);
    // The kept curvature of parameter AIndex, 0 when there is none.
    double KeptCurvature(int AIndex) const
    {
        return RememberCurvatures ? Curvature[size_t(AIndex)] : 0.0;
    }
    // After a step from x0 (log likelihood AL0; ALp at x0 + h) to x1 (AL1):
    // ACentral, the curvature by central differences, when it was taken;
    // else that of the parabola through the three points when they lie far
    // enough apart. Only a curvature below 0 is kept; a step that failed
    // forgets it.
    void NoteCurvature(int AIndex, double ACentral, double x0, double h, double AL0, double ALp,
                       double x1, double AL1);
    // P = transition probabilities over branch length b (no gamma averaging).
    virtual void ComputeProbMatrix(TDoubleMatrix &P, double b) = 0;
    // The spectral form of ComputeProbMatrix, P(b) = U diag(exp(AValues * b)) V
    // (U and V row-major NoOfStates x NoOfStates), for the branch steps'
    // analytic derivatives. False for a model whose matrices take no such
    // form; the steps then use differences of the likelihood.
    virtual bool GetSpectralForm(std::vector<double> &AValues, std::vector<double> &AU,
                                 std::vector<double> &AV) const;

    // One matrix per rate category i: ComputeProbMatrix over
    // b * Rate[i] / (1 - Invar), which keeps the mean rate over all sites at
    // 1. AMatrices is grown to NoOfRates matrices of NoOfStates when smaller.
    // Raises EVexaError when Invar is not below 1.
    void ComputeProbMatrices(std::vector<TDoubleMatrix> &AMatrices, double b);

    double GetFreq(int i) const;
    // Rate[i], or 0 outside 0..NoOfRates-1.
    double GetRate(int i) const;

    // Free parameters by name, so that dialogs, captions and session files
    // share one description. The base offers "Gamma" (with more than one
    // rate category) and "Invar" (with invariant sites); concrete models add
    // theirs and pass other names on. An unknown name or a value out of
    // range raises EVexaError.
    virtual QStringList ParameterNames() const;
    virtual double GetParameter(const QString &AName) const;
    virtual void SetParameter(const QString &AName, double AValue);

    double Delta = 1e-6;
    int MaxIter = 20;
    // The curvature of the tree's log likelihood in each parameter, kept
    // from one Newton step to the next when RememberCurvatures is set (0
    // for none yet): a later step then takes its slope from one evaluation
    // instead of two. Entries: 0 Gamma, 1 Invar, 2 on the model's own.
    bool RememberCurvatures = false;
    std::array<double, 8> Curvature{};
    std::vector<int> ConstSiteState;
    std::vector<int> SiteCoverage;
    int NoOfRates = 1;
    int NoOfStates = 0;
    std::vector<double> Rate;
    std::vector<double> Freq;
    std::uint8_t SeqDataType = SeqDataTypeNucleotide;
    bool UseInvar = false;
    double Invar = 0.0;
    int NoOfConstSites = 0;
    int MinCoverage = 0;
    int NoOfGapOnlySites = 0;
    const TSiteWeights *SiteWeights = nullptr;
    int NoOfSites = 0;
    int NoOfCodedChars = 0;
    int NoOfCompleteSites = 0;
    TMLProgressEvent OnProgress;

protected:
    // Reports to OnProgress when set; a stop asked for raises EVexaStopped.
    void ReportProgress(int APercent, const QString &AStatus) const;
    // The weight of site s (1-based): SiteWeights[s], or 1 without weights.
    int SiteWeight(int s) const;
    // The state index of a definite character for this model's data, or -1.
    int StateIndex(QChar AChar) const;
};

// The base of every concrete nucleotide and amino-acid model: the
// discrete-gamma shape alpha with its estimate from the sequences, the
// likelihood of a pair of sequences and the pairwise ML distance built on
// it, the model's description, and its record in session files.
// Its OptimizeParams refines the shape and the invariant proportion on a
// tree; concrete models refine their own parameters first, then call it.
class TGammaRateVariationModel : public TSubstitutionModel
{
public:
    // Gamma is fixed (never optimised) when AGamma > 1e-12.
    TGammaRateVariationModel(double AGamma, bool AUseInvar, int ANoOfRates);
    // The same with ANoOfThreads workers for the distance matrix: the
    // processor count when at least that many are asked for, otherwise the
    // number asked for when above 1, otherwise 1.
    TGammaRateVariationModel(double AGamma, bool AUseInvar, int ANoOfRates, int ANoOfThreads);

    // A model of the same class with the same state (the copier of the
    // worker threads). SiteWeights are shared; OnProgress is not copied.
    virtual std::unique_ptr<TGammaRateVariationModel> Clone() const = 0;

    // Rounds of OptimizeGamma and OptimizeInvar until the tree's log
    // likelihood changes by less than Delta (at most MaxIter rounds).
    void OptimizeParams(TMLTree &ATree, const TMLProgressEvent &AProgress) override;
    // One guarded Newton step on Gamma, kept within [0.05, MaxOptimisedGamma].
    void OptimizeGamma(TMLTree &ATree);

    // P averaged over a continuous gamma distribution of shape Gamma.
    virtual void ComputeGammaProbMatrix(TDoubleMatrix &P, double b) = 0;

    // The log likelihood of a pair of sequences with pair counts F
    // (F[i][j]: weighted sites with state i in the first, j in the second)
    // at distance d.
    virtual double ComputePairLogLikelihood(const TDoubleMatrix &F, double d, bool AUseGamma);
    // The pairwise ML distance by Newton steps on that likelihood; 0 for
    // fewer than 10 compared sites or no differences.
    virtual double GetStartingDistance(const TDoubleMatrix &F, bool AUseGamma);

    // Copies the base state (Freq, NoOfStates and SeqDataType are the
    // concrete model's business; SiteWeights are shared, not copied).
    virtual void Assign(const TGammaRateVariationModel &ASource);
    // The base part of the model's information record; nothing for nullptr.
    virtual void GetInfo(TModelInfo *AInfo) const;
    virtual QString GetDescription() const;
    // GetDescription, then " + G" with gamma categories and " + I" with
    // invariant sites.
    QString GetFullDescription() const;

    // The base session record; concrete models append their own fields.
    // ReadFromFile answers false on any read error or a record that does not
    // fit the model (the model may then be partly filled).
    virtual void WriteToFile(TSessionWriter &AWriter) const;
    virtual bool ReadFromFile(TSessionReader &AReader);

    // Pairwise distances into D (n x n for n sequences, the caller's): both
    // write D[i][k] = D[k][i] for every pair and leave the diagonal alone; a
    // pair without a comparable site gets -1. Sites of weight 0 or below
    // MinCoverage are left out. Both answer false when some pair has fewer
    // than 10 weighted comparable sites.
    // The proportion of differing sites, on the calling thread; AStopAsked
    // as below, asked once a row.
    bool ComputePDistMatrix(const QStringList &ASeqs, TDoubleMatrix &D,
                            const std::function<bool()> &AStopAsked = {});
    // The ML distance under this model (GetStartingDistance) on NoOfThreads
    // workers, each but the calling one with its own copy of the model; a
    // pair short of sites gets -1. The result does not depend on the number
    // of workers. AStopAsked, when given, is asked on the calling thread
    // every few pairs; a stop ends the pass with EVexaStopped.
    bool ComputeDistMatrix(const QStringList &ASeqs, TDoubleMatrix &D, bool AUseGamma,
                           const std::function<bool()> &AStopAsked = {});
    // F (NoOfStates x NoOfStates) = the weighted state pairs of sequences
    // AFirst and ASecond over the covered sites (SetSiteCoverage first);
    // true when they add up to at least 10.
    bool CountPairStates(const QStringList &ASeqs, int AFirst, int ASecond, TDoubleMatrix &F) const;

    // Site coverage: per site the number of sequences with a definite state
    // (site weights are not applied).
    void SetSiteCoverage(const QStringList &ASeqs);
    int NoOfCoveredSites(const QStringList &ASeqs);
    double MeanSiteCoverage(const QStringList &ASeqs);
    // The coverage that keeps at least half the sites and maximises
    // coverage x kept sites (ties to the larger coverage); 0 when none.
    int ChooseMinCoverage(const QStringList &ASeqs);

    // The starting shape: estimated from the sequences unless an estimate
    // (of at least 0.1) exists, which is then restored.
    void InitGamma(const QStringList &ASeqs);
    // A greedy nearest-neighbour chain through the sequences.
    std::vector<int> OrderSeqsByNearest(const QStringList &ASeqs) const;
    // A method-of-moments estimate of alpha from changes between neighbours
    // in the chain, clamped to [0.1, 200] (200 when the data show no excess
    // variance); sets Gamma, InitialGamma and the rates.
    void EstimateGammaFromSeqs(const QStringList &ASeqs, const std::vector<int> &AOrder);
    // Rate = the discrete-gamma category rates of Gamma (all 1 with one
    // category, and at MaxOptimisedGamma or above).
    void UpdateRates();

    QStringList ParameterNames() const override;
    double GetParameter(const QString &AName) const override;
    void SetParameter(const QString &AName, double AValue) override;

    int NoOfThreads = 1;
    bool GammaFixed = false;
    double InitialGamma = 0.0;
    double Gamma = 0.0;

    // The pair likelihood as classes of state pairs: class c holds Counts[c]
    // sites and has the probability Constant[c] + sum over m of
    // Coefficients[c T + m] g_m (T = Values.size()), where g_m is
    // exp(Values[m] t), or its continuous-gamma average, at t = d / (1 - Invar).
    struct TPairClassTerms
    {
        std::vector<double> Values, Counts, Constant, Coefficients;
    };

protected:
    // The classes of the pair counts F (those with a count above 0) for the
    // model's own ComputePairLogLikelihood; false where that likelihood takes
    // no such form, and the distance then takes steps of differences. The
    // base gives the full-matrix classes from GetSpectralForm.
    virtual bool PairClassTerms(const TDoubleMatrix &F, TPairClassTerms &ATerms);

private:
    // Work arrays of the pairwise distances, kept between pairs.
    struct TPairWork
    {
        std::vector<double> U, V;
        std::vector<double> G0, G1, G2;
        TPairClassTerms Terms;
    };
    double ClassTermsStartingDistance(double d, bool AUseGamma);
    TPairWork PairWork;

    // The chain depends on the sequences alone and takes seconds on 1,000 of
    // them, while each first likelihood of a new set of branch lengths asks
    // for it again.
    mutable QStringList NearestChainSeqs;
    mutable std::vector<int> NearestChain;
};
