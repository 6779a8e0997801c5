/*
 * Turns the mutation service's replies into records and the records' numbers back into text. A
 * gene search reply is XML: LoadFromXml walks it with a stream reader and VisitChildren builds the
 * entries. A prediction line goes through SplitReplyLine and ParseReplyFields to the
 * TMutationDiagnosis constructor, which picks fields by position. Numbers that are absent or
 * unreadable become MissingValue or MissingCount, which the Format functions show as "NA". Failed
 * loads throw EVexaError, while CheckPredictionReply answers with its return value and may rewrite
 * the first line.
 */
#include "mutation/Ruxo.h"

#include "foundation/ErrorMessages.h"
#include "foundation/VexaFormat.h"
#include "foundation/VexaStrings.h"

#include <QFile>
#include <QXmlStreamReader>
#include <cmath>
#include <limits>

namespace {

enum class TGeneField
{
    None,
    GeneName,
    Nmid,
    Npid,
    Product
};

// Expects a lower-cased name, as VisitChildren passes it, so the service may write its tags in
// either case. None makes the caller skip the element with all it contains.
TGeneField FieldOfElement(const QString &AName)
{
    if (AName == QLatin1String("gene_name"))
        return TGeneField::GeneName;
    if (AName == QLatin1String("nmid"))
        return TGeneField::Nmid;
    if (AName == QLatin1String("npid"))
        return TGeneField::Npid;
    if (AName == QLatin1String("product"))
        return TGeneField::Product;
    return TGeneField::None;
}

// The text of a field element: its first child when that is text, else
// empty. Leaves the reader at the element's end.
QString FirstChildText(QXmlStreamReader &AReader)
{
    QString text;
    int depth = 1;
    bool first = true;
    while (depth > 0 && !AReader.atEnd()) {
        const QXmlStreamReader::TokenType token = AReader.readNext();
        if (token == QXmlStreamReader::StartElement)
            ++depth;
        else if (token == QXmlStreamReader::EndElement)
            --depth;
        else if (first && token == QXmlStreamReader::Characters)
            text = AReader.text().toString();
        // Comments and processing instructions don't count as the first child, so an npid holding
        // a comment and then NP_1 still gives "NP_1". Other tokens do count: text after a nested
        // element is dropped.
        if (token != QXmlStreamReader::Comment && token != QXmlStreamReader::ProcessingInstruction)
            first = false;
    }
    return text;
}

// Reads the children of the element the reader stands on: "result"
// elements become entries, field elements fill the innermost open one.
// Without recursion, so a reply that nests results deeply cannot exhaust
// the stack.
void VisitChildren(QXmlStreamReader &AReader, std::vector<std::unique_ptr<TGeneEntry>> &AOut)
{
    // Holds the results whose end tag hasn't been read yet, innermost last. The entries live on
    // the heap, so these pointers survive when AOut grows and moves its unique_ptrs.
    std::vector<TGeneEntry *> open;
    for (;;) {
        if (!AReader.readNextStartElement()) {
            // The end of the innermost open element, or of the root.
            if (AReader.hasError() || AReader.atEnd() || open.empty())
                return;
            open.pop_back();
            continue;
        }
        const QString name = AsciiLowerCase(AReader.name().toString());
        if (name == QLatin1String("result")) {
            AOut.push_back(std::make_unique<TGeneEntry>());
            open.push_back(AOut.back().get());
            continue;
        }
        const TGeneField field = FieldOfElement(name);
        if (field == TGeneField::None) {
            // The skip stops at the element's end, as FirstChildText does, so the next pass goes
            // on with a sibling. A result inside an unknown element is therefore not collected.
            AReader.skipCurrentElement();
            continue;
        }
        // Read even when no result is open, to get the reader past the element; the value is then
        // dropped. When a field occurs twice in a result, the later one wins.
        const QString value = FirstChildText(AReader);
        if (open.empty())
            continue;
        TGeneEntry *current = open.back();
        switch (field) {
        case TGeneField::GeneName:
            current->GeneName = value;
            break;
        case TGeneField::Nmid:
            current->Nmid = value;
            break;
        case TGeneField::Npid:
            current->Npid = value;
            break;
        case TGeneField::Product:
            current->Product = value;
            break;
        case TGeneField::None:
            break;
        }
    }
}

bool IsBlankOrControl(QChar AChar)
{
    return AChar.unicode() <= 32;
}

// Reply positions of the record's fields.
enum TReplyPosition
{
    // Positions count from 0 in the order SplitReplyLine yields them; the gaps, such as 2 and 3,
    // are fields the constructor doesn't read.
    rpChromosome = 0,
    rpChromosomePosition = 1,
    rpRsId = 4,
    rpStrand = 5,
    rpMrnaAccession = 6,
    rpNucleotidePosition = 7,
    rpWildNucleotide = 8,
    rpMutantNucleotide = 9,
    rpPeptideId = 10,
    rpAaPosition = 11,
    rpMutantAA = 12,
    rpReferenceAA = 13,
    rpSubstitutionRate = 16,
    rpPositionTimeSpan = 19,
    rpRuxoPrediction = 20,
    rpRuxoImpact = 21,
    rpRuxoPValue = 22,
    rpPolyPhen2Balanced = 23,
    rpPolyPhen2Impact = 24,
    rpSiftBalanced = 26,
    rpSiftImpact = 27,
    rpMutationTimeSpan = 31,
    rpGranthamDistance = 39,
    rpBlosum62 = 40,
    rpConsensus = 41,
    rpPolyPhen2Original = 42,
    rpSiftOriginal = 43
};

bool IsNumber(const TReplyValue &AValue)
{
    return AValue.typeId() == QMetaType::Int || AValue.typeId() == QMetaType::Double;
}

} // namespace

// Both sides are rounded to float first, so a value that has passed through single precision still
// matches the marker. NaN fails the comparison and doesn't count as missing.
bool IsMissingValue(double AValue)
{
    return std::fabs(double(float(AValue)) - double(float(MissingValue))) <= 1e-6;
}

std::unique_ptr<TGeneEntry> TGeneEntry::CreateCopy(const TGeneEntry &ASource)
{
    return std::make_unique<TGeneEntry>(ASource);
}

void TRuxoSearchResult::Add(std::unique_ptr<TGeneEntry> AEntry)
{
    FEntries.push_back(std::move(AEntry));
}

const TGeneEntry *TRuxoSearchResult::Items(int AIndex) const
{
    return AIndex >= 0 && AIndex < numResults() ? FEntries[size_t(AIndex)].get() : nullptr;
}

void TRuxoSearchResult::LoadFromXmlFile(const QString &AFileName)
{
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EVexaError(
            QStringLiteral("Unable to open the file %1: %2").arg(AFileName, file.errorString()));
    // Tested before readAll so that an oversized file isn't loaded into memory; LoadFromXml tests
    // the size again for callers who come to it directly.
    if (file.size() > MaxReplyBytes)
        throw EVexaError(QStringLiteral("The gene search reply %1 is too large.").arg(AFileName));
    LoadFromXml(file.readAll());
}

void TRuxoSearchResult::LoadFromXml(const QByteArray &AReply)
{
    if (AReply.size() > MaxReplyBytes)
        throw EVexaError(QStringLiteral("The gene search reply is too large."));
    QXmlStreamReader reader(AReply);
    // Filled apart from FEntries, so a reply that fails halfway leaves the result as it was.
    // Nothing is cleared on success either: a second load adds to the entries of the first.
    std::vector<std::unique_ptr<TGeneEntry>> entries;
    if (reader.readNextStartElement()) {
        // A web server's error page arrives with status 200 as well.
        if (AsciiLowerCase(reader.name().toString()) == QLatin1String("html")) {
            QStringList words;
            int depth = 1;
            while (depth > 0 && !reader.atEnd()) {
                const QXmlStreamReader::TokenType token = reader.readNext();
                if (token == QXmlStreamReader::StartElement)
                    ++depth;
                else if (token == QXmlStreamReader::EndElement)
                    --depth;
                else if (token == QXmlStreamReader::Characters && !reader.isWhitespace())
                    words << reader.text().toString().simplified();
            }
            // Only a well-formed page is quoted, cut to 200 characters; a broken one falls through
            // to the XML error below.
            if (!reader.hasError()) {
                const QString page = words.join(QLatin1Char(' '));
                throw EVexaError(
                    QStringLiteral("The mutation database service did not answer with search "
                                   "results; it sent a web page instead") +
                    (page.isEmpty() ? QStringLiteral(".")
                                    : QStringLiteral(": \"%1\"").arg(page.left(200))));
            }
        } else {
            VisitChildren(reader, entries);
        }
        // Whatever follows the root must still be well-formed.
        while (!reader.atEnd())
            reader.readNext();
    }
    if (reader.hasError() || !reader.atEnd())
        throw EVexaError(
            QStringLiteral("The gene search reply is not valid XML: %1 (line %2, column %3).")
                .arg(reader.errorString())
                .arg(reader.lineNumber())
                .arg(reader.columnNumber()));
    for (auto &entry : entries)
        FEntries.push_back(std::move(entry));
}

// The line a, "b,c" x,,d gives four values: a, then b,c as one value, then an empty one, then d.
// Whatever stands between a closing quote and the next comma is dropped, and a trailing comma adds
// one more empty value.
QStringList SplitReplyLine(const QString &ALine)
{
    // Commas separate values; a value with a blank in it stays one value, so
    // the positions of the later values do not shift.
    QStringList values;
    qsizetype i = 0;
    const qsizetype n = ALine.size();
    while (true) {
        while (i < n && IsBlankOrControl(ALine[i]))
            ++i;
        QString value;
        if (i < n && ALine[i] == QLatin1Char('"')) {
            ++i;
            while (i < n) {
                if (ALine[i] == QLatin1Char('"')) {
                    // A doubled quote stands for one quote and doesn't end the value. Without a
                    // closing quote the value runs to the end of the line, commas included.
                    if (i + 1 < n && ALine[i + 1] == QLatin1Char('"')) {
                        value += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += ALine[i++];
            }
            while (i < n && ALine[i] != QLatin1Char(','))
                ++i;
        } else {
            const qsizetype start = i;
            while (i < n && ALine[i] != QLatin1Char(','))
                ++i;
            value = TrimControlChars(ALine.mid(start, i - start));
        }
        values.append(value);
        if (i >= n)
            break;
        ++i; // the comma
    }
    // The loop appends at least once, so an empty line arrives here as one empty value.
    if (values.size() == 1 && values.first().isEmpty())
        values.clear();
    return values;
}

// Gives one value per field in the same order, as the constructor relies on positions. Integers
// are tried first: "76" becomes an int, while "chr7" stays text. A whole number too big for int
// goes on to the float test.
std::vector<TReplyValue> ParseReplyFields(const QStringList &AFields)
{
    std::vector<TReplyValue> values;
    values.reserve(size_t(AFields.size()));
    for (const QString &field : AFields) {
        bool isInt = false;
        const int whole = field.toInt(&isInt, 10);
        double number = 0.0;
        if (isInt)
            values.emplace_back(whole);
        else if (TryStrToFloat(field, number))
            values.emplace_back(number);
        else
            values.emplace_back(field);
    }
    return values;
}

TMutationDiagnosis::TMutationDiagnosis(const std::vector<TReplyValue> &AValues)
{
    // A position past the end of a short reply gives an empty value, so its field ends up empty or
    // missing and nothing is read out of bounds.
    const auto at = [&](int APosition) -> TReplyValue {
        return size_t(APosition) < AValues.size() ? AValues[size_t(APosition)] : TReplyValue();
    };
    const auto text = [&](int APosition) {
        const TReplyValue v = at(APosition);
        if (v.typeId() == QMetaType::Int)
            return QString::number(v.toInt());
        if (v.typeId() == QMetaType::Double)
            return FloatToStr(v.toDouble());
        return v.toString();
    };
    const auto real = [&](int APosition) {
        const TReplyValue v = at(APosition);
        return IsNumber(v) ? v.toDouble() : MissingValue;
    };
    // Cuts towards zero, so 76.9 gives 76. Numbers outside 32 bits, such as 2147483648, become
    // MissingCount, and so does NaN: both comparisons are false for it, which the negated range
    // test catches.
    const auto whole = [&](int APosition) -> qint64 {
        const TReplyValue v = at(APosition);
        if (!IsNumber(v))
            return MissingCount;
        const double d = std::trunc(v.toDouble());
        if (!(d >= double(std::numeric_limits<qint32>::min()) &&
              d <= double(std::numeric_limits<qint32>::max())))
            return MissingCount;
        return qint64(d);
    };
    RsId = text(rpRsId);
    PeptideId = text(rpPeptideId);
    MrnaAccession = text(rpMrnaAccession);
    ReferenceAA = text(rpReferenceAA);
    MutantAA = text(rpMutantAA);
    Consensus = text(rpConsensus);
    RuxoPrediction = text(rpRuxoPrediction);
    RuxoPValue = real(rpRuxoPValue);
    PolyPhen2Original = text(rpPolyPhen2Original);
    PolyPhen2Balanced = text(rpPolyPhen2Balanced);
    SiftOriginal = text(rpSiftOriginal);
    SiftBalanced = text(rpSiftBalanced);
    RuxoImpact = real(rpRuxoImpact);
    PolyPhen2Impact = real(rpPolyPhen2Impact);
    SiftImpact = real(rpSiftImpact);
    GranthamDistance = real(rpGranthamDistance);
    Blosum62 = real(rpBlosum62);
    SubstitutionRate = real(rpSubstitutionRate);
    PositionTimeSpan = real(rpPositionTimeSpan);
    MutationTimeSpan = real(rpMutationTimeSpan);
    Chromosome = text(rpChromosome);
    ChromosomePosition = whole(rpChromosomePosition);
    Strand = text(rpStrand);
    NucleotidePosition = whole(rpNucleotidePosition);
    AaPosition = whole(rpAaPosition);
    WildNucleotide = text(rpWildNucleotide);
    MutantNucleotide = text(rpMutantNucleotide);
}

// Looks at the first line only. When it holds an error, it is replaced by a message for the user;
// on the other failures the list is left alone.
bool CheckPredictionReply(QStringList &AReplyLines)
{
    if (AReplyLines.isEmpty())
        return false;
    // Upper-casing lets the search ignore letter case, but the message is cut from this copy and
    // so comes out in capitals: Error "bad id" yields BAD ID with its closing quote.
    const QString test = TrimControlChars(AReplyLines.first()).toUpper();
    const qsizetype error = test.indexOf(QLatin1String("ERROR"));
    if (error >= 0) {
        // What is shown follows the first quote after the word.
        QString rest = test.mid(error + 2);
        const qsizetype quote = rest.indexOf(QLatin1Char('"'));
        if (quote >= 0)
            rest = rest.mid(quote + 1);
        AReplyLines[0] =
            QStringLiteral(
                "Oops! The Vexa-MD server returned an error message instead of results: ") +
            rest;
        return false;
    }
    // The first field is the chromosome, so a good line begins with a name such as "chr7" or with
    // "NA". Unlike the error search, this test minds letter case and leading blanks.
    const QString &first = AReplyLines.first();
    return first.startsWith(QLatin1String("chr")) || first.startsWith(QLatin1String("NA"));
}

// The "NA" here must stay equal to MissingValueText, by which WithNaString recognises a missing
// value.
QString FormatScore(double AValue, int ADecimals)
{
    return IsMissingValue(AValue) ? QStringLiteral("NA") : FormatFixed(AValue, ADecimals);
}

QString FormatPValue(double AValue)
{
    return IsMissingValue(AValue) ? QStringLiteral("NA") : FloatToStrExponent(AValue, 3, 3);
}

// Counts are whole numbers, so the marker is compared exactly, without the tolerance of
// IsMissingValue.
QString FormatCount(qint64 AValue)
{
    return AValue == MissingCount ? QStringLiteral("NA") : QString::number(AValue);
}
