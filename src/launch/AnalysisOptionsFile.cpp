/*
 * Reads, checks and writes the text of an analysis options file and moves its values into and out
 * of the preference model. Read limits the size and hands the lines to Parse, which takes four
 * sections in a fixed order and throws at the first thing that does not fit, so its caller gets a
 * complete file or none. In the other direction BuildAnalysisOptionsText makes the lines from the
 * model and SaveAnalysisOptionsFile writes them. ApplyAnalysisOptions puts a parsed file into a
 * model made for the same analysis and returns the keys that the model did not take.
 */
#include "launch/AnalysisOptionsFile.h"

#include <algorithm>

#include "datafiles/GeneticCodeChoice.h"
#include "datamodel/ProcessPack.h"
#include "foundation/ErrorMessages.h"
#include "foundation/FileKinds.h"
#include "foundation/TextFileIO.h"
#include "foundation/VexaStrings.h"
#include "foundation/VexaVersion.h"
#include "launch/AnalysisPrefModel.h"
#include "launch/AnalysisPrefTexts.h"

#include <QFileInfo>

namespace O = AnalysisOption;
namespace C = AnalysisChoice;
namespace R = AnalysisPrefRow;
namespace P = AnalysisPrefChoice;

namespace {

// Indexed by the value of TSnTokenCode, so the order must follow that enum. The assertion below
// catches a missing or extra name, but not two that are swapped.
const char *const SnTokenCodeNames[] = {"snNoToken",
                                        "snDataType",
                                        "snNucleotide",
                                        "snProtein",
                                        "snDistance",
                                        "snGenotypeFreq",
                                        "snMicrosatellites",
                                        "snAlleleFreq",
                                        "snRestrictionSite",
                                        "snRFLP",
                                        "snRAPD",
                                        "snMutation",
                                        "snTree",
                                        "snDataFormat",
                                        "snContinuous",
                                        "snBlockwise",
                                        "snLowerMatrix",
                                        "snUpperMatrix",
                                        "snColumn",
                                        "snLinear",
                                        "snDomainType",
                                        "snExon",
                                        "snIntron",
                                        "snDomainEnd",
                                        "snCoding",
                                        "snNoncoding",
                                        "snNOtus",
                                        "snNSites",
                                        "snNLoci",
                                        "snNAlleles",
                                        "snNTrees",
                                        "snCodonStart",
                                        "snIndel",
                                        "snMissing",
                                        "snIdentical",
                                        "snDomainName",
                                        "snGeneName",
                                        "snCodeTableName",
                                        "snLocusName",
                                        "snMark",
                                        "snBLenName",
                                        "snConfidenceName",
                                        "snPValueName",
                                        "snStdErrName",
                                        "snNodeFreqName",
                                        "snOtuFreq",
                                        "snCodingDna",
                                        "snVariable",
                                        "snOption",
                                        "snCommand",
                                        "snSymbol",
                                        "snString",
                                        "snTreeType",
                                        "snTreeFormat",
                                        "snInvalidBase",
                                        "snBase",
                                        "snInteger",
                                        "snJustChar",
                                        "snFloat",
                                        "snRooted",
                                        "snUnrooted",
                                        "snBoolean"};
static_assert(std::size(SnTokenCodeNames) == SnTokenCodeCount);

// These headers are both written and compared on reading, with case and inner blanks, so changing
// one makes files saved earlier unreadable.
const QString VexaInfoSection = QStringLiteral("[ VEXAinfo ]");
const QString DataSettingsSection = QStringLiteral("[ DataSettings ]");
const QString ProcessTypesSection = QStringLiteral("[ ProcessTypes ]");
const QString AnalysisSettingsSection = QStringLiteral("[ AnalysisSettings ]");

// Far beyond any file this program writes; a larger text is not one of them.
constexpr qint64 MaxFileBytes = 1 << 20;
// Blank lines and comments count too; a text of exactly this many lines is still read.
constexpr int MaxLines = 20000;

[[noreturn]] void Damaged(const QString &AWhy)
{
    throw EVexaError(QStringLiteral("The analysis options file is damaged: ") + AWhy);
}

// Compares exactly, including case. An empty name matches no type, even one whose own name is
// empty, and AType is left alone when nothing matches.
bool ProcessTypeFromName(const QString &AName, TProcessType &AType)
{
    for (int i = 0; i < ProcessTypeCount; ++i)
        if (ProcessTypeName(static_cast<TProcessType>(i)) == AName && !AName.isEmpty()) {
            AType = static_cast<TProcessType>(i);
            return true;
        }
    return false;
}

// Each position but the last brings its own separator, so 1st and 3rd give "1st, 3rd, " with a
// comma left at the end, which ApplyAnalysisOptions ignores. No position chosen gives an empty
// text.
QString CodonPositionsValue(const TAnalysisPrefModel &AModel)
{
    QString value;
    if (AModel.CodonPosition(0))
        value += QStringLiteral("1st, ");
    if (AModel.CodonPosition(1))
        value += QStringLiteral("2nd, ");
    if (AModel.CodonPosition(2))
        value += QStringLiteral("3rd, ");
    if (AModel.CodonPosition(3))
        value += QStringLiteral("Non-Coding");
    return value;
}

// The name is looked up in a choice object of its own, so the model is not touched; a name that it
// refuses becomes "not applicable" instead of failing the whole save.
QString CodeTableOf(const QString &AName)
{
    try {
        TGeneticCodeChoice codes;
        codes.SetCodeTableName(AName);
        return codes.GetCodeTable();
    } catch (const EVexaError &) {
        // The codon-selection server's codes have names of their own.
        return QString(C::NotApplicable);
    }
}

} // namespace

// A code outside the table gives a null string instead of a read past its end.
QString SnTokenCodeName(TSnTokenCode ACode)
{
    return ACode >= 0 && ACode < SnTokenCodeCount ? QString::fromLatin1(SnTokenCodeNames[ACode])
                                                  : QString();
}

// The first of several entries with the same key wins. A key that is not there gives a null
// string, which is how callers tell that a required line is missing.
QString TAnalysisOptionsFile::ValueOf(const TEntries &AEntries, const QString &AKey)
{
    for (const auto &entry : AEntries)
        if (entry.first == AKey)
            return entry.second;
    return QString();
}

TAnalysisOptionsFile TAnalysisOptionsFile::Parse(const QStringList &ALines)
{
    if (ALines.size() > MaxLines)
        Damaged(QStringLiteral("it has more lines than an options file can have."));
    TAnalysisOptionsFile file;
    const QStringList sections{VexaInfoSection, DataSettingsSection, ProcessTypesSection,
                               AnalysisSettingsSection};
    // Index into sections of the one being read; -1 until the first header.
    int section = -1;
    bool haveVersion = false;
    for (int n = 0; n < ALines.size(); ++n) {
        QString line = ALines.at(n);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString lineNo = QString::number(n + 1);
        // Only a semicolon in the first column starts a comment; after a blank it is read as part
        // of a key. The same holds for the bracket of a header.
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            const int next = static_cast<int>(sections.indexOf(line.trimmed()));
            if (next < 0)
                Damaged(QStringLiteral("line %1 names an unknown section.").arg(lineNo));
            // Each header must be the direct successor of the one before. After "[ DataSettings ]"
            // (1) only "[ ProcessTypes ]" (2) will do: a second 1 or a jump to 3 is refused, so no
            // section can be missing or repeated.
            if (next != section + 1)
                Damaged(QStringLiteral("the section %1 on line %2 is out of place.")
                            .arg(line.trimmed(), lineNo));
            // Checked on leaving the first section, so a file from a newer build is turned away
            // before any of its settings are looked at.
            if (next == 1 && !haveVersion)
                Damaged(QStringLiteral("it names no version."));
            section = next;
            continue;
        }
        // Text ahead of the first header points to some other kind of file, so the message does
        // not speak of damage.
        if (section < 0)
            throw EVexaError(QStringLiteral(
                "This is not a VEXA analysis options file: it does not begin with the "
                "\"[ VEXAinfo ]\" section."));
        // The first " = " divides the line, so a value may contain another: "a = b = c" gives the
        // key "a" and the value "b = c". The blank after the sign is required even when the value
        // is empty. Trimming both parts takes off the padding that BuildAnalysisOptionsText adds.
        const qsizetype eq = line.indexOf(QStringLiteral(" = "));
        if (eq < 0)
            Damaged(QStringLiteral("line %1 is not a \"key = value\" line.").arg(lineNo));
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 3).trimmed();
        if (key.isEmpty())
            Damaged(QStringLiteral("line %1 has no key.").arg(lineNo));
        switch (section) {
        case 0: {
            if (key != QLatin1String("ver") || haveVersion)
                Damaged(QStringLiteral("line %1 is not the version line.").arg(lineNo));
            // The build is what stands before the first hyphen: "1200-beta" gives 1200, while the
            // whole text is kept as Version.
            const QString build = value.section(QLatin1Char('-'), 0, 0);
            bool ok = false;
            const int number = build.toInt(&ok);
            // The digit test refuses a signed number such as "+12", which toInt would accept.
            if (!ok || number <= 0 || build.isEmpty() || !build.at(0).isDigit())
                Damaged(QStringLiteral("its version \"%1\" is not readable.").arg(value));
            // The same build and older ones are accepted.
            if (number > VexaBuildNumber)
                throw EVexaError(
                    QStringLiteral(
                        "The analysis options file was written by a newer version of VEXA "
                        "(build %1) than this one (build %2) and cannot be read.")
                        .arg(number)
                        .arg(VexaBuildNumber));
            file.Version = value;
            file.BuildNumber = number;
            haveVersion = true;
            break;
        }
        // Settings are kept in file order without a check of their keys, duplicates included; the
        // required ones are looked for after the loop.
        case 1:
            file.DataSettings.emplace_back(key, value);
            break;
        case 2: {
            // A line asks for its type by being there, so any value other than "true", in whatever
            // case, is an error and not a way to switch the type off.
            TProcessType type = ppNone;
            if (!ProcessTypeFromName(key, type) ||
                value.compare(QLatin1String("true"), Qt::CaseInsensitive) != 0)
                Damaged(QStringLiteral("line %1 is not a process type.").arg(lineNo));
            // Tested before the type is added, so the list never grows beyond what a TProcessPack
            // holds. A type listed twice counts twice.
            if (file.ProcessTypes.size() >= static_cast<std::size_t>(TProcessPack::MaxProcessTypes))
                Damaged(QStringLiteral("it lists more process types than a request can hold."));
            file.ProcessTypes.push_back(type);
            break;
        }
        default:
            file.AnalysisSettings.emplace_back(key, value);
            break;
        }
    }
    // Reached by a text that is empty or has only blank lines and comments, for which the same
    // check inside the loop never runs.
    if (section < 0)
        throw EVexaError(
            QStringLiteral("This is not a VEXA analysis options file: it does not begin with the "
                           "\"[ VEXAinfo ]\" section."));
    // Since headers advance one at a time, index 3 means that all four sections were seen, and
    // with them the version.
    if (section != 3)
        Damaged(QStringLiteral("it ends before the \"[ AnalysisSettings ]\" section."));
    // The aligners' option files carry their settings without an analysis title.
    const bool alignerOptions = std::find(file.ProcessTypes.begin(), file.ProcessTypes.end(),
                                          ppAlign) != file.ProcessTypes.end();
    if (!alignerOptions && ValueOf(file.AnalysisSettings, QStringLiteral("Analysis")).isNull())
        Damaged(QStringLiteral("it does not name its analysis."));
    // Required of the aligners' files too, unlike the analysis title.
    if (ValueOf(file.DataSettings, QStringLiteral("datatype")).isNull())
        Damaged(QStringLiteral("it does not name its data type."));
    return file;
}

// The size is tested before reading, so an oversized file is not loaded into memory just to be
// refused. A name that is not a regular file skips the test and is left to ReadTextFileLines.
TAnalysisOptionsFile TAnalysisOptionsFile::Read(const QString &AFileName)
{
    const QFileInfo info(AFileName);
    if (info.isFile() && info.size() > MaxFileBytes)
        Damaged(QStringLiteral("it is far larger than an options file can be."));
    return Parse(ReadTextFileLines(AFileName));
}

QString AnalysisOptionsFileName(const QString &AName)
{
    return SavedFileName(AName, SaveFormatExtensions(TSaveFormat::AnalysisOptions));
}

// The name goes through AnalysisOptionsFileName, so the file written can differ from AFileName; a
// caller that shows or reopens it should use that function as well. Each line gets a carriage
// return, which Parse takes off again.
void SaveAnalysisOptionsFile(const QString &AFileName, const QStringList &ALines)
{
    QStringList lines;
    lines.reserve(ALines.size());
    for (const QString &line : ALines)
        lines << line + QLatin1Char('\r');
    try {
        WriteTextFileLines(AnalysisOptionsFileName(AFileName), lines);
    } catch (const EVexaError &e) {
        // Thrown again as the same type, so a caller needs only one handler and still gets the
        // cause after the prefix.
        throw EVexaError(QStringLiteral("Unable to save Analysis Preferences file Error: ") +
                         e.message());
    }
}

// ---- the model's side --------------------------------------------------------

QStringList TAnalysisPrefModel::BuildAnalysisOptionsText(TSnTokenCode ADataType,
                                                         bool AContainsCodingNuc) const
{
    // The column is five wider than the longest name and at least ten: a longest name of 20 gives
    // 25 and the pattern "%-25s = %-25s", one of 3 gives 10. The single arg call fills both
    // places.
    int longest = GetLongestSettingNameLength(FSettings);
    const int width = longest < 5 ? 10 : longest + 5;
    const QString format = QStringLiteral("%-%1s = %-%1s").arg(width);
    auto line = [&](const QString &AKey, const QString &AValue) {
        return FormatTextPattern(format, {AKey, AValue});
    };

    QStringList lines;
    WriteAnalysisOptionsHeader(lines, format);
    lines << DataSettingsSection << line(QStringLiteral("datatype"), SnTokenCodeName(ADataType));
    // The lines depend on the data type: the coding flag is written for nucleotides only, and the
    // three symbols for everything but trees.
    if (ADataType == snNucleotide)
        lines << line(QStringLiteral("containsCodingNuc"),
                      AContainsCodingNuc ? QStringLiteral("True") : QStringLiteral("False"));
    if (ADataType != snTree)
        lines << line(QStringLiteral("MissingBaseSymbol"), MissingSymbol)
              << line(QStringLiteral("IdenticalBaseSymbol"), IdenticalSymbol)
              << line(QStringLiteral("GapSymbol"), GapSymbol);

    lines << ProcessTypesSection;
    // Without a request the loop below runs over an empty pack. The section header is written all
    // the same, because Parse refuses a file that lacks it.
    TProcessPack empty;
    const TProcessPack &request = ProcessPack ? *ProcessPack : empty;
    // The pack counts its types from 1.
    for (int i = 1; i <= request.Count(); ++i)
        if (request.ProcessType(i) != ppNone)
            lines << line(ProcessTypeName(request.ProcessType(i)), QStringLiteral("true"));

    // The title is taken from AnalysisKind, not from the row of that name, which the loop below
    // skips so that the key does not appear twice.
    lines << AnalysisSettingsSection << line(QString(R::Analysis), AnalysisTitle(AnalysisKind));
    for (const auto &row : FSettings) {
        const QString name = row->GetName();
        // The code table and the time limit are written after the loop, in forms of their own.
        if (name == R::MaxExecutionTime || name == O::GeneticCodeTable || name == R::Analysis)
            continue;
        if (name == R::CodonPositions) {
            lines << line(name, CodonPositionsValue(*this));
        } else if (name == R::NumberOfThreads) {
            // A display text that is not a whole number is written as one thread;
            // ApplyAnalysisOptions passes over that value when the row is read-only.
            bool whole = false;
            row->GetDisplayValue().toInt(&whole);
            lines << line(name, whole ? row->GetDisplayValue() : QStringLiteral("1"));
        } else {
            lines << line(name, row->GetDisplayValue());
        }
    }
    // Two lines come from this one row: the table's name, from which the choice is restored, and
    // the code itself, which ApplyAnalysisOptions ignores because it follows from the name.
    if (const TAnalysisSetting *code = FindSetting(QString(O::GeneticCodeTable))) {
        lines << line(QString(O::GeneticCodeTable), code->GetDisplayValue());
        lines << line(QString(R::GeneticCode), code->GetIsApplicable()
                                                   ? CodeTableOf(code->GetValueString())
                                                   : QString(C::NotApplicable));
    }
    lines << line(QString(R::HasTimeLimit),
                  HasTimeLimit ? QStringLiteral("True") : QStringLiteral("False"));
    // Without a limit, -1 takes the place of the hours.
    lines << line(QString(R::MaxExecutionTime),
                  HasTimeLimit ? MaxExecutionHours.trimmed() : QStringLiteral("-1"));
    return lines;
}

// All checks that can refuse the file come before the first change, so a file for another analysis
// leaves the model as it was. After that, a setting that does not fit is only added to the result
// and the rest still goes in. Rows are set in file order, so of two lines with the same key the
// later one has the last word.
QStringList TAnalysisPrefModel::ApplyAnalysisOptions(const TAnalysisOptionsFile &AFile)
{
    const QString expected = AnalysisTitle(AnalysisKind);
    const QString title = AFile.AnalysisTitle();
    const QString method =
        TAnalysisOptionsFile::ValueOf(AFile.AnalysisSettings, QString(R::StatisticalMethod));
    // Compared only when the file names a method and the model has such a row; otherwise the title
    // alone decides.
    const bool otherMethod = !method.isNull() && SettingExists(QString(R::StatisticalMethod)) &&
                             method != Value(QString(R::StatisticalMethod));
    bool otherRequest = false;
    // The types are compared only when both sides have some. Each type of the file must be in the
    // request and the numbers must agree: a file with two of the request's three types passes the
    // loop but fails on 2 against 3.
    if (ProcessPack && ProcessPack->Count() > 0 && !AFile.ProcessTypes.empty()) {
        for (TProcessType type : AFile.ProcessTypes)
            otherRequest = otherRequest || !ProcessPack->HasProcessType(type);
        otherRequest = otherRequest || static_cast<int>(AFile.ProcessTypes.size()) !=
                                           ProcessPack->NumProcessTypes();
    }
    // All four texts go in with one arg call, so a "%2" inside a title read from the file is not
    // itself replaced.
    if (title != expected || otherMethod || otherRequest)
        throw EVexaError(
            QStringLiteral(
                "These analysis options are for another analysis (\"%1\"%2) and cannot be "
                "used for \"%3\"%4.")
                .arg(title, method.isEmpty() ? QString() : QStringLiteral(", ") + method, expected,
                     Value(QString(R::StatisticalMethod)).isEmpty()
                         ? QString()
                         : QStringLiteral(", ") + Value(QString(R::StatisticalMethod))));

    QStringList dropped;
    for (const auto &[key, value] : AFile.AnalysisSettings) {
        // The title was checked above, the genetic code follows from its table, and the time limit
        // is handled after the loop. Header rows and values that do not apply hold no choice to
        // restore.
        if (key == R::Analysis || key == R::GeneticCode || key == R::HasTimeLimit ||
            key == R::MaxExecutionTime || value == P::HeaderValue || value == C::NotApplicable)
            continue;
        const TAnalysisSetting *row = FindSetting(key);
        if (key == R::CodonPositions) {
            if (!row) {
                dropped << key;
                continue;
            }
            // "1st, 3rd," splits into "1st" and " 3rd"; the trimming below removes the blank, and
            // a part that matches no name is passed over.
            const QStringList parts = value.split(QLatin1Char(','), Qt::SkipEmptyParts);
            std::array<bool, 4> chosen{false, false, false, false};
            const char *const names[] = {"1st", "2nd", "3rd", "Non-Coding"};
            for (const QString &part : parts)
                for (int i = 0; i < 4; ++i)
                    if (part.trimmed() == QLatin1String(names[i]))
                        chosen[static_cast<std::size_t>(i)] = true;
            // With no known position in the value the model keeps its own choice and the key is
            // reported.
            if (std::none_of(chosen.begin(), chosen.end(), [](bool b) { return b; })) {
                dropped << key;
                continue;
            }
            // All positions go on before the unwanted ones go off, so the model is not left
            // without a position in between. With 1st set and 2nd wanted, a single pass would
            // clear 1st before setting 2nd.
            for (int i = 0; i < 4; ++i)
                SetCodonPosition(i, true);
            for (int i = 0; i < 4; ++i)
                SetCodonPosition(i, chosen[static_cast<std::size_t>(i)]);
            continue;
        }
        // A row that already shows the value needs no change, so it cannot end up among the
        // dropped keys even if it could not be edited.
        if (row && row->GetDisplayValue() == value)
            continue;
        // The file names one thread for a row that offers none.
        if (key == R::NumberOfThreads && row && row->GetIsReadOnly())
            continue;
        // A key without a row gets here too, with row null, and is reported when ChangeRow returns
        // false.
        if (!ChangeRow(key, value))
            dropped << key;
    }
    // A model that does not show the panel keeps its limit whatever the file says. Where it is
    // shown, a missing line or any spelling other than "True" turns the limit off, while missing
    // hours leave the old number in place.
    if (TimeLimitPanelShown()) {
        HasTimeLimit =
            TAnalysisOptionsFile::ValueOf(AFile.AnalysisSettings, QString(R::HasTimeLimit)) ==
            QLatin1String("True");
        const QString hours =
            TAnalysisOptionsFile::ValueOf(AFile.AnalysisSettings, QString(R::MaxExecutionTime));
        if (!hours.isNull())
            MaxExecutionHours = hours;
    }
    // Pairs each key with the member it fills, so another symbol needs one more entry here and its
    // line in BuildAnalysisOptionsText.
    const std::pair<QString, QString *> symbols[] = {
        {QStringLiteral("MissingBaseSymbol"), &MissingSymbol},
        {QStringLiteral("IdenticalBaseSymbol"), &IdenticalSymbol},
        {QStringLiteral("GapSymbol"), &GapSymbol}};
    for (const auto &[key, target] : symbols) {
        const QString value = TAnalysisOptionsFile::ValueOf(AFile.DataSettings, key);
        // A symbol is a single character, so "--" sets "-". A missing or empty one, as in a file
        // for trees, keeps the model's symbol.
        if (!value.isEmpty())
            *target = value.left(1);
    }
    return dropped;
}
