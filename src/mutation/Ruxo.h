#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

// Numbers the database service does not give are held as this marker and
// shown as "NA".
inline constexpr double MissingValue = -99999999.0;
inline constexpr qint64 MissingCount = -99999999;

bool IsMissingValue(double AValue);

// One gene found by a gene search.
class TGeneEntry
{
public:
    TGeneEntry() = default;
    static std::unique_ptr<TGeneEntry> CreateCopy(const TGeneEntry &ASource);

    QString GeneName;
    QString Nmid;
    QString Npid;
    QString Product;
};

// The gene entries of one search reply, in reply order. The result owns them.
class TRuxoSearchResult
{
public:
    // Larger replies are refused: a search returns a few hundred genes at most.
    static constexpr qint64 MaxReplyBytes = 16LL * 1024 * 1024;

    void Add(std::unique_ptr<TGeneEntry> AEntry);
    int numResults() const { return int(FEntries.size()); }
    // Null when AIndex is negative or not below the count.
    const TGeneEntry *Items(int AIndex) const;

    // Appends one entry per "result" element of the reply; a reply that is
    // not well-formed XML raises EVexaError and appends nothing.
    void LoadFromXmlFile(const QString &AFileName);
    void LoadFromXml(const QByteArray &AReply);

private:
    std::vector<std::unique_ptr<TGeneEntry>> FEntries;
};

// One value of a prediction reply line: a 32-bit integer, a decimal number
// or text, tried in that order.
using TReplyValue = QVariant;

// Splits one prediction reply line into its values: comma-separated, a value
// in double quotes keeping its commas and blanks (a doubled quote inside is
// one quote), blanks around a value dropped.
QStringList SplitReplyLine(const QString &ALine);
std::vector<TReplyValue> ParseReplyFields(const QStringList &AFields);

// The annotations and predictions of one amino-acid mutation, from one line
// of a prediction reply.
class TMutationDiagnosis
{
public:
    // A line of fewer values than the record reads leaves the fields of the
    // missing positions missing.
    explicit TMutationDiagnosis(const std::vector<TReplyValue> &AValues);

    QString RsId;
    QString PeptideId;
    QString MrnaAccession;
    QString ReferenceAA;
    QString MutantAA;
    QString Consensus;
    QString RuxoPrediction;
    double RuxoPValue = MissingValue;
    QString PolyPhen2Original;
    QString PolyPhen2Balanced;
    QString SiftOriginal;
    QString SiftBalanced;
    double RuxoImpact = MissingValue;
    double PolyPhen2Impact = MissingValue;
    double SiftImpact = MissingValue;
    double GranthamDistance = MissingValue;
    double Blosum62 = MissingValue;
    double SubstitutionRate = MissingValue;
    double PositionTimeSpan = MissingValue;
    double MutationTimeSpan = MissingValue;
    QString Chromosome;
    qint64 ChromosomePosition = MissingCount;
    QString Strand;
    qint64 NucleotidePosition = MissingCount;
    qint64 AaPosition = MissingCount;
    QString WildNucleotide;
    QString MutantNucleotide;
};

// True when AReplyLines is a usable prediction reply. A server error
// message replaces the first line by the text to show the user.
bool CheckPredictionReply(QStringList &AReplyLines);

QString FormatScore(double AValue, int ADecimals);
QString FormatPValue(double AValue);
QString FormatCount(qint64 AValue);
