#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

class TRuntimeProgress;

// Bits of the analysis record's Flags word that the site preparation reads.
namespace AnalysisFlag {
inline constexpr std::uint32_t Nucleotide = 0x1;
inline constexpr std::uint32_t AminoAcid = 0x2;
inline constexpr std::uint32_t CodonBased = 0x4;
inline constexpr std::uint32_t CompleteDeletion = 0x8;
inline constexpr std::uint32_t PairwiseDeletion = 0x10;
inline constexpr std::uint32_t PartialDeletion = 0x20;
inline constexpr std::uint32_t SelectedLabels = 0x40;
inline constexpr std::uint32_t UnlabelledSites = 0x80;
inline constexpr std::uint32_t NonCoding = 0x100;
inline constexpr std::uint32_t FirstPos = 0x200;
inline constexpr std::uint32_t SecondPos = 0x400;
inline constexpr std::uint32_t ThirdPos = 0x800;
inline constexpr std::uint32_t Parsimony = 0x1000;
inline constexpr std::uint32_t TransversionParsimony = 0x2000;
inline constexpr std::uint32_t Distance = 0x4000;
inline constexpr std::uint32_t Likelihood = 0x8000;
inline constexpr std::uint32_t Recoded = 0x40000;
// The bits a copied record takes over (bits 0 to 18).
inline constexpr std::uint32_t CopiedBits = 0x7FFFF;
} // namespace AnalysisFlag

enum class TSiteCodonPosition
{
    NonCoding,
    First,
    Second,
    Third
};

// What the site preparation asks of the open sequence data set: its kind, its
// sites with their codon positions, its codons, and the label and domain
// tests. Sites count from 0 here. The data set implements it.
class IAnalysisSiteSource
{
public:
    virtual ~IAnalysisSiteSource() = default;
    virtual bool IsNuc() const = 0;
    virtual bool IsCoding() const = 0;
    // Nucleotide sites for nucleotide data, else the sites of the data.
    virtual int SiteCount() const = 0;
    // The codons of the position lists (identified first when out of date).
    virtual int CodonCount() = 0;
    virtual void CodonSites(int ACodon, int &ASite1, int &ASite2, int &ASite3) const = 0;
    virtual TSiteCodonPosition CodonPosition(int ASite) const = 0;
    // The site lies in a used gene or domain.
    virtual bool IsSiteIncluded(int ASite) const = 0;
    virtual bool IsLabelledSiteIncluded(int ASite, bool ALabelsChosen) const = 0;
    virtual bool IsUnlabelledSiteIncluded(int ASite) const = 0;
    // Chooses the labels of the label tests; nullptr unchooses every label.
    virtual void SetUsedLabels(const QStringList *ALabels) = 0;
    // 64 letters in TCAG order, "*" for stop.
    virtual QString CodeTable() const = 0;
    virtual char GapSymbol() const { return '-'; }
};

// What one analysis asks for.
struct TSitePrepRequest
{
    std::uint32_t Flags = 0;
    const QStringList *Labels = nullptr; // chosen label characters, or none
    QString RecodeScheme;
    int Coverage = 0; // percent, read with partial deletion
    TRuntimeProgress *Progress = nullptr;
};

// The prepared data: one row per used taxon, of which the first NoOfSites
// cells are used (rows keep the size of the upper bound plus one).
struct TPreparedSites
{
    std::vector<QByteArray> Rows;
    int NoOfSeqs = 0;
    int NoOfSites = 0;
    // 1-based numbers of the sites taken, three per codon for codon data.
    std::vector<std::int32_t> IncludedSites;
};

struct TPreparedParsimSites : TPreparedSites
{
    int NoOfInfoSites = 0;
    int ConstContribute = 0;
    // 4-byte cells (native order) for amino-acid parsimony, else 1 byte.
    int CellWidth = 1;
};

// How many used taxa may lack data at a site: 0 under complete deletion;
// n - r under partial deletion, r = ceil(n x ACoverage / 100) in whole
// numbers, at least 1 and at most n; n under pairwise deletion.
int GetMaxMissingTaxa(std::uint32_t AFlags, int ANoOfTaxa, int ACoverage);

// The label, domain, codon-position and codon tests of one site (or codon).
bool IsAnalysisSite(const IAnalysisSiteSource &AData, std::uint32_t AFlags,
                    const QStringList *ALabels, int ASite1, int ASite2 = -1, int ASite3 = -1);
// Upper bound of the sites (codons for codon-based coding data) taken.
int CountAnalysisSites(IAnalysisSiteSource &AData, std::uint32_t AFlags,
                       const QStringList *ALabels);

// ATaxa holds the sequence of each used taxon, in data order. The chosen
// labels are unchosen afterwards, also after an error.
TPreparedSites PrepareDataForDistAnalysis(IAnalysisSiteSource &AData,
                                          const std::vector<QByteArrayView> &ATaxa,
                                          const TSitePrepRequest &ARequest);
TPreparedParsimSites PrepareDataForParsimAnalysis(IAnalysisSiteSource &AData,
                                                  const std::vector<QByteArrayView> &ATaxa,
                                                  const TSitePrepRequest &ARequest);
// The data set's check before a likelihood analysis (true when the lines
// hold enough data, else false with the message to show).
using TMLDataCheck = bool (*)(const QStringList &ASequences, QString &AMessage);

// One text line per used taxon, checked with ACheck; raises EVexaError with
// the check's message when the data do not suffice.
QStringList PrepareDataForMLAnalysis(IAnalysisSiteSource &AData,
                                     const std::vector<QByteArrayView> &ATaxa,
                                     const TSitePrepRequest &ARequest, TMLDataCheck ACheck,
                                     std::vector<std::int32_t> *AIncludedSites = nullptr);

// Whole codons without stop codons for the codon-by-codon selection upload;
// characters are kept. SiteNumbers gets the 1-based first site of each codon
// taken (its real site, so a consumer can name it in the alignment).
struct TPreparedCodonSites : TPreparedSites
{
    std::vector<std::int32_t> SiteNumbers;
};
TPreparedCodonSites PrepareDataForCodonSelection(IAnalysisSiteSource &AData,
                                                 const std::vector<QByteArrayView> &ATaxa,
                                                 const TSitePrepRequest &ARequest);

class TD_InputSeqData;
class TOtuInfo;

// The open sequence data set as a site source (nucleotide sites, codon
// lists, site positions and the label and domain marks of the data set).
class TSeqDataSiteSource : public IAnalysisSiteSource
{
public:
    explicit TSeqDataSiteSource(TD_InputSeqData &AData);
    bool IsNuc() const override;
    bool IsCoding() const override;
    int SiteCount() const override;
    int CodonCount() override;
    void CodonSites(int ACodon, int &ASite1, int &ASite2, int &ASite3) const override;
    TSiteCodonPosition CodonPosition(int ASite) const override;
    bool IsSiteIncluded(int ASite) const override;
    bool IsLabelledSiteIncluded(int ASite, bool ALabelsChosen) const override;
    bool IsUnlabelledSiteIncluded(int ASite) const override;
    void SetUsedLabels(const QStringList *ALabels) override;
    QString CodeTable() const override;
    char GapSymbol() const override;

private:
    TD_InputSeqData &FData;
};

// The nucleotide (or protein) text of each used taxon, in list order.
std::vector<QByteArrayView> SequencesOf(const TD_InputSeqData &AData,
                                        const std::vector<TOtuInfo *> &AUsedOtus);

// Prepares the used taxa of AData: the data set's IncludedSites receive the
// sites taken, and its Progress is cleared afterwards, also after an error.
TPreparedSites PrepareDataForDistAnalysis(TD_InputSeqData &AData,
                                          const std::vector<TOtuInfo *> &AUsedOtus,
                                          TSitePrepRequest ARequest);
