/*
 * Keeps time constraints for a tree, either divergence times of a taxon pair's ancestor or sample
 * times of single taxa, and checks them against the first tree of a list. Text lines starting with
 * "!" pass through TCalibrationReader into TCalibrationTime objects, which TCalibrations owns and
 * can turn back into the same kind of line or into session records. IsValid and IsSelected
 * together decide which entries reach the validator and the time arrays, and a failed taxa or
 * placement check clears both. Validate needs a validator and a tree list set beforehand; without
 * either it returns false with a message.
 */
#include "datamodel/CalibrationData.h"

#include "datamodel/AnalysisInfo.h"
#include "datamodel/CalibrationsValidator.h"
#include "datamodel/NameLookup.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "foundation/ErrorMessages.h"
#include "foundation/SessionStream.h"
#include "foundation/TextFileIO.h"
#include "foundation/VexaFormat.h"
#include "foundation/VexaStrings.h"

#include <QFileInfo>
#include <cmath>

namespace {

const QString CRLF = QStringLiteral("\r\n");
// Names in a session record; far above any taxon name, far below what would
// let a damaged length allocate the memory of the machine.
constexpr std::int32_t MaxSessionNameLength = 1 << 20;
// The fixed part of one calibration record: two flags, three 32-bit numbers,
// two times, two indices, a flag byte, two more numbers and five lengths.
constexpr qint64 MinCalibrationRecordSize = 1 + 1 + 4 + 8 + 8 + 4 + 4 + 4 + 1 + 4 + 4 + 5 * 4;

QString TimeText(double ATime)
{
    return FloatToStrFixed(ATime, 15, 8);
}

// The tolerance is absolute: 5 and 5.000000001 differ by 1e-9 and count as one time, so TimesText
// writes a single "Time=" for them.
bool SameTime(double A, double B)
{
    return std::fabs(A - B) <= 1e-8;
}

[[noreturn]] void Raise(const QString &AMessage)
{
    throw EVexaError(AMessage, 0);
}

QString EntryPosition(int ALineNo, int AParam)
{
    return QStringLiteral("  Error on line# ") + QString::number(ALineNo) +
           QStringLiteral(". Parameter #") + QString::number(AParam);
}

// The pointers are borrowed, so AList must outlive their use by the validator. Null entries pass
// through as null, which keeps the positions of a per-taxon list intact.
std::vector<TCalibrationTime *> Observed(const TCalibrationTimeList &AList)
{
    std::vector<TCalibrationTime *> result;
    result.reserve(AList.size());
    for (const auto &c : AList)
        result.push_back(c.get());
    return result;
}

TCalibrationsValidatorFactory &ValidatorFactory()
{
    // A function-local static is built on first use, so a factory can be registered even while
    // other files' globals are still being initialised.
    static TCalibrationsValidatorFactory factory;
    return factory;
}

} // namespace

void SetCalibrationsValidatorFactory(TCalibrationsValidatorFactory AFactory)
{
    ValidatorFactory() = std::move(AFactory);
}

std::unique_ptr<ICalibrationsValidator> CreateCalibrationsValidator()
{
    // Null when no factory has been registered. TCalibrations asks for its validator once, in its
    // constructor, so a factory set later does not reach existing objects; those need
    // SetValidator.
    return ValidatorFactory() ? ValidatorFactory()() : nullptr;
}

// ---- TCalibrationTime -----------------------------------------------------

TCalibrationTime::TCalibrationTime(bool AIsSampleTime)
{
    SetIsSampleTime(AIsSampleTime);
}

// Keeps the flag and the category in step: 1 for sample times, 0 for divergence times.
// LoadFromFile compares the category to refuse mixed kinds, so the kind should be changed through
// here only.
void TCalibrationTime::SetIsSampleTime(bool AValue)
{
    IsSampleTime = AValue;
    CalibrationCategory = AValue ? 1 : 0;
}

void TCalibrationTime::Assign(const TCalibrationTime &ASource)
{
    // The names are taken through the getters before the copy, so a copy holds the derived names
    // as its own. A source without a CalibrationName gives a copy that has one, and TimesText then
    // writes it.
    const QString nodeName = ASource.GetNodeName();
    const QString calibrationName = ASource.GetCalibrationName();
    *this = ASource;
    NodeName = nodeName;
    CalibrationName = calibrationName;
}

std::unique_ptr<TCalibrationTime> TCalibrationTime::Clone() const
{
    auto copy = std::make_unique<TCalibrationTime>(IsSampleTime);
    copy->Assign(*this);
    return copy;
}

QString TCalibrationTime::GetNodeName() const
{
    // A stored name wins; otherwise the name is built from the two taxa. Taxon names of 44 and 45
    // characters join to exactly 90 and stay whole, while one character more has both halves
    // shortened.
    if (!NodeName.isEmpty())
        return NodeName;
    const QString joined = TaxonA + QStringLiteral("-") + TaxonB;
    if (joined.size() > 90)
        return AbbreviateMiddle(TaxonA, 40) + QStringLiteral("-") + AbbreviateMiddle(TaxonB, 40);
    return joined;
}

QString TCalibrationTime::GetMRCAName() const
{
    return MRCAName.isEmpty() ? GetNodeName() : MRCAName;
}

QString TCalibrationTime::GetCalibrationName() const
{
    if (!CalibrationName.isEmpty())
        return CalibrationName;
    // The suffix "-sample_time" adds 12 characters, so a taxon name of up to 78 is kept whole and
    // a longer one is abbreviated. Only the taxon part is shortened, so the suffix that tells the
    // kind survives.
    if (IsSampleTime) {
        const QString name = TaxonA + QStringLiteral("-sample_time");
        return name.size() > 90 ? AbbreviateMiddle(TaxonA, 80) + QStringLiteral("-sample_time")
                                : name;
    }
    const QString name = TaxonA + QStringLiteral("-") + TaxonB + QStringLiteral("-split");
    if (name.size() > 90)
        return AbbreviateMiddle(TaxonA, 40) + QStringLiteral("-") + AbbreviateMiddle(TaxonB, 40) +
               QStringLiteral("-split");
    return name;
}

// Converts between two numberings of a tree with n taxa. NodeId counts the n - 1 internal nodes
// first and then the taxa; the tree index counts the taxa first. With n = 5, NodeId 0 to 3 become
// 5 to 8, and NodeId 4 to 8 become 0 to 4. Sample times already hold a taxon index and need no
// conversion.
std::int32_t TCalibrationTime::GetTreeIndex() const
{
    if (IsSampleTime)
        return NodeId;
    const std::int32_t n = NoOfOTUs;
    return NodeId < n - 1 ? n + NodeId : NodeId - n + 1;
}

std::int32_t TCalibrationTime::GetDisplayNodeId() const
{
    // A NodeId of -1 means no node is assigned, and this wins even over a stored display id.
    // Otherwise the display id is the tree index counted from 1.
    if (NodeId == -1)
        return -1;
    return DisplayNodeId >= 0 ? DisplayNodeId : GetTreeIndex() + 1;
}

void TCalibrationTime::SetDisplayNodeId(std::int32_t ADisplayId)
{
    DisplayNodeId = ADisplayId;
    const std::int32_t n = NoOfOTUs;
    if (IsSampleTime) {
        NodeId = TaxonAIndex = TaxonBIndex = ADisplayId - 1;
        return;
    }
    // The inverse of GetTreeIndex plus one. With n = 5, display id 1 gives NodeId 4, which is tree
    // index 0, and display id 6 gives NodeId 0, which is tree index 5. NoOfOTUs must therefore be
    // set before this is called.
    NodeId = ADisplayId - 1 < n ? ADisplayId + n - 2 : ADisplayId - 1 - n;
}

QString TCalibrationTime::TimesText() const
{
    // Writes only limits above zero, so an unset -1 leaves no trace. Limits 5 and 10 give both
    // MinTime and MaxTime, 5 and 5 give one Time, and the parser reads that back into both limits.
    QString s;
    const bool hasMin = MinTime > 0.0;
    const bool hasMax = MaxTime > 0.0;
    if (hasMin && hasMax && !SameTime(MinTime, MaxTime))
        s = QStringLiteral(" MinTime=") + TimeText(MinTime) + QStringLiteral(" MaxTime=") +
            TimeText(MaxTime);
    else if (hasMin && hasMax)
        s = QStringLiteral(" Time=") + TimeText(MinTime);
    else if (hasMin)
        s = QStringLiteral(" MinTime=") + TimeText(MinTime);
    else if (hasMax)
        s = QStringLiteral(" MaxTime=") + TimeText(MaxTime);
    // Tests the stored field rather than the getter, so a name that is merely derived from the
    // taxa is not written.
    if (CalibrationName.isEmpty())
        return s + QStringLiteral(";");
    return s + QStringLiteral(" calibrationName='") + GetCalibrationName() + QStringLiteral("';");
}

QString TCalibrationTime::GetSampleTimeFileLine() const
{
    return QStringLiteral("!Taxon='") + TaxonA + QStringLiteral("' Time=") + TimeText(MinTime);
}

QString TCalibrationTime::GetMRCAFileLine() const
{
    // The "MRCA" key carries NodeName, matching ParseLine, which stores that key in NodeName and
    // the "NodeName" key in MRCAName.
    return QStringLiteral("!MRCA='") + GetNodeName() + QStringLiteral("' TaxonA='") + TaxonA +
           QStringLiteral("' TaxonB='") + TaxonB + QStringLiteral("'") + TimesText();
}

QString TCalibrationTime::GetCalibrationFileText() const
{
    return IsSampleTime ? GetSampleTimeFileLine() : GetMRCAFileLine();
}

QString TCalibrationTime::GetDescription() const
{
    if (IsSampleTime)
        return GetSampleTimeFileLine();
    // Messages group the digits of the times; the decimal separator stays ".".
    QString times = TimesText();
    // Replaces each time together with its leading "=", since the text of 5 alone could also match
    // inside that of 15. When both limits are equal, the first pass already handles the single
    // entry.
    for (const double t : {MinTime, MaxTime})
        if (t > 0.0)
            times.replace(QStringLiteral("=") + TimeText(t),
                          QStringLiteral("=") + FloatToStrNumber(t, 15, 8));
    return QStringLiteral(" TaxonA='") + TaxonA + QStringLiteral("' TaxonB='") + TaxonB +
           QStringLiteral("'") + times;
}

// The order and width of the fields are the record format, so ReadFromFile must mirror any change
// here. MapNodeIndex is not part of the record.
void TCalibrationTime::WriteToFile(TSessionWriter &F, std::int32_t AVersion) const
{
    F.WriteBool(IsValid);
    F.WriteBool(IsSelected);
    F.WriteInt32(Id);
    F.WriteDouble(MinTime);
    F.WriteDouble(MaxTime);
    F.WriteInt32(NodeId);
    F.WriteInt32(TaxonAIndex);
    F.WriteInt32(TaxonBIndex);
    F.WriteByte(NodeFlag);
    F.WriteInt32(NoOfOTUs);
    F.WriteInt32(DisplayNodeId);
    // The node name is stored in its derived form when the field is empty, whereas MRCAName and
    // CalibrationName are stored as they are and may come back empty.
    F.WriteString(GetNodeName().toUtf8());
    F.WriteString(MRCAName.toUtf8());
    F.WriteString(TaxonA.toUtf8());
    F.WriteString(TaxonB.toUtf8());
    F.WriteString(CalibrationName.toUtf8());
    // The kind was added to the end of the record with this version, so writing for an older one
    // drops it.
    if (AVersion >= CalibrationKindSessionVersion)
        F.WriteBool(IsSampleTime);
}

void TCalibrationTime::ReadFromFile(TSessionReader &F, std::int32_t AVersion)
{
    const char *what = "a calibration";
    auto readName = [&] { return QString::fromUtf8(F.ReadString(what, MaxSessionNameLength)); };
    IsValid = F.ReadBool(what);
    IsSelected = F.ReadBool(what);
    Id = F.ReadInt32(what);
    MinTime = F.ReadDouble(what);
    MaxTime = F.ReadDouble(what);
    NodeId = F.ReadInt32(what);
    TaxonAIndex = F.ReadInt32(what);
    TaxonBIndex = F.ReadInt32(what);
    NodeFlag = F.ReadByte(what);
    NoOfOTUs = F.ReadInt32(what);
    DisplayNodeId = F.ReadInt32(what);
    NodeName = readName();
    MRCAName = readName();
    TaxonA = readName();
    TaxonB = readName();
    CalibrationName = readName();
    // Records from before the kind was stored are read as divergence times. Going through the
    // setter also restores the category, which is not in the record.
    SetIsSampleTime(AVersion >= CalibrationKindSessionVersion ? F.ReadBool(what) : false);
}

// ---- TCalibrationReader ---------------------------------------------------

TCalibrationReader::TCalibrationReader(std::int32_t ANoOfTaxa) : FNoOfTaxa(ANoOfTaxa) {}

bool TCalibrationReader::ParseFile(const QString &AFileName, TCalibrationTimeList &AList)
{
    FFileName = AFileName;
    if (!QFileInfo(AFileName).isFile())
        return false;
    ParseLines(ReadTextFileLines(AFileName), AList);
    return true;
}

// Parses into a local list first, so a line that raises leaves AList untouched. Blank lines are
// skipped but still counted, so line numbers in messages match the file.
void TCalibrationReader::ParseLines(const QStringList &ALines, TCalibrationTimeList &AList) const
{
    TCalibrationTimeList parsed;
    for (int i = 0; i < ALines.size(); ++i) {
        const QString line = TrimBlanks(ALines[i]);
        if (line.isEmpty())
            continue;
        auto calibration = ParseLine(line, i + 1);
        // Ids run from 1 over the calibrations of this call, not over the line numbers or the
        // entries already in AList.
        calibration->Id = std::int32_t(parsed.size()) + 1;
        calibration->NoOfOTUs = FNoOfTaxa;
        parsed.push_back(std::move(calibration));
    }
    for (auto &c : parsed)
        AList.push_back(std::move(c));
}

namespace {

// One time key of a calibration line: its messages and what it may follow.
struct TTimeKey
{
    const char *Duplicate;
    const char *Empty;
    // ParseTime appends the line number straight to this text, so it has to end where the number
    // belongs.
    const char *NotNumber;
    const char *NotPositive;
};

const TTimeKey MinTimeKey = {"Duplicate minTime specified.",
                             "No time specified for the mintime entry.",
                             "Minimum time was not a valid number format.   Error on line#",
                             "Minimum time is required to be a number larger than 0."};
const TTimeKey TimeKey = {"Duplicate time specified.", "No value specified for the time entry.",
                          "The time value was not a valid number format.   Error on line#",
                          "The time value is required to be a number larger than 0."};
const TTimeKey MaxTimeKey = {"Duplicate maxTime specified.",
                             "No time specified for the maxTime entry.",
                             "Maximum time was not a valid number format.   Error on line#",
                             "Maximum time is required to be a number larger than 0."};

double ParseTime(const TTimeKey &AKey, bool AAlreadySet, const QString &AValue, int ALineNo)
{
    if (AAlreadySet)
        Raise(QString::fromLatin1(AKey.Duplicate));
    if (AValue.isEmpty())
        Raise(QString::fromLatin1(AKey.Empty));
    double value = 0.0;
    if (!TryStrToFloat(AValue, value))
        Raise(QString::fromLatin1(AKey.NotNumber) + QString::number(ALineNo));
    // Written as a negated comparison so that a NaN is refused along with zero and negative times.
    if (!(value > 0.0))
        Raise(QString::fromLatin1(AKey.NotPositive));
    return value;
}

// Fills one side of the pair and compares it with the other. The first of TaxonA and TaxonB on a
// line finds AOther empty, so the comparison takes effect at the second, whichever order they come
// in.
void ParseTaxon(QString &ATaxon, const QString &AOther, const QString &AValue, const char *AName,
                const char *AOtherName)
{
    const QString name = QString::fromLatin1(AName);
    if (!ATaxon.isEmpty())
        Raise(QStringLiteral("Duplicate ") + name + QStringLiteral(" specified."));
    if (AValue.isEmpty())
        Raise(QStringLiteral("No name specified for ") + name);
    const QString cleaned = CleanedName(AValue);
    if (!AOther.isEmpty() && SameTextAscii(cleaned, AOther))
        Raise(name + QStringLiteral(" refers to the same name as Taxon ") +
              QString::fromLatin1(AOtherName) + QStringLiteral("."));
    ATaxon = cleaned;
}

} // namespace

// Reads one "!key=value key=value;" line. The command word is checked first, but the loop then
// handles it as an ordinary key too, so it counts as parameter 1 in error positions. Keys after
// the command may come in any order. Any fault raises EVexaError and no calibration is returned.
std::unique_ptr<TCalibrationTime> TCalibrationReader::ParseLine(const QString &ALine,
                                                                int ALineNo) const
{
    QString text = TrimBlanks(ALine);
    if (!text.startsWith(QLatin1Char('!')))
        Raise(QStringLiteral("Calibration commands must start with '!'"));
    text.remove(0, 1);
    if (text.endsWith(QLatin1Char(';')))
        text.chop(1);
    const QStringList words = SplitQuotedWords(text);
    // The command is the text before the first "=", so "MRCA=x" gives "MRCA". An empty line after
    // the "!" gives an empty command and is refused below.
    const QString command =
        words.isEmpty() ? QString() : words.first().section(QLatin1Char('='), 0, 0);
    if (!SameTextAscii(command, QStringLiteral("MRCA")) &&
        !SameTextAscii(command, QStringLiteral("NodeName")) &&
        !SameTextAscii(command, QStringLiteral("Taxon")))
        Raise(QStringLiteral("Invalid command, expecting MRCA or NodeName."));

    auto c = std::make_unique<TCalibrationTime>(false);
    // Holds the limit given by a maxTime key, with -1 for none, as in the time fields. It lets a
    // minTime that follows be compared: "maxTime=10 minTime=12" is refused here, and the reverse
    // order is refused in the maxTime branch. Equal limits pass both tests.
    double lineMax = -1.0;
    for (int j = 1; j <= words.size(); ++j) {
        const QString &word = words[j - 1];
        const int eq = word.indexOf(QLatin1Char('='));
        // A word without "=" gets an empty key and is refused just like "=value".
        const QString key = eq < 0 ? QString() : TrimBlanks(word.left(eq));
        const QString value = eq < 0 ? QString() : TrimBlanks(word.mid(eq + 1));
        if (key.isEmpty())
            Raise(QStringLiteral("Invalid calibration entry.") + EntryPosition(ALineNo, j));
        auto is = [&](const char *AKey) { return SameTextAscii(key, QString::fromLatin1(AKey)); };
        if (is("TaxonA")) {
            ParseTaxon(c->TaxonA, c->TaxonB, value, "TaxonA", "B");
        } else if (is("TaxonB")) {
            ParseTaxon(c->TaxonB, c->TaxonA, value, "TaxonB", "A");
        } else if (is("minTime")) {
            const double t = ParseTime(MinTimeKey, c->MinTime != -1.0, value, ALineNo);
            if (lineMax != -1.0 && lineMax < t)
                Raise(QStringLiteral("Minimum time is larger than maximum time."));
            c->MinTime = t;
        } else if (is("time")) {
            // Sets both limits at once, so a minTime or maxTime later on the same line is reported
            // as a duplicate.
            c->MinTime = c->MaxTime = ParseTime(TimeKey, c->MinTime != -1.0, value, ALineNo);
        } else if (is("maxTime")) {
            const double t = ParseTime(MaxTimeKey, c->MaxTime != -1.0, value, ALineNo);
            if (c->MinTime != -1.0 && c->MinTime > t)
                Raise(QStringLiteral("Minimum time is larger than maximum time."));
            c->MaxTime = lineMax = t;
        } else if (is("MRCA")) {
            if (!c->NodeName.isEmpty())
                Raise(QStringLiteral("Duplicate MRCA name specified."));
            c->NodeName = value;
        } else if (is("NodeName")) {
            if (!c->MRCAName.isEmpty())
                Raise(QStringLiteral("Duplicate NodeName specified."));
            c->MRCAName = value;
        } else if (is("CalibrationName")) {
            c->CalibrationName = value;
        } else if (is("Taxon")) {
            if (!c->MRCAName.isEmpty())
                Raise(QStringLiteral("Duplicate Taxon specified."));
            if (value.isEmpty())
                Raise(QStringLiteral("No name specified for Taxon"));
            // The name goes into all three fields. PrepareSampleTimeArrays later looks up MRCAName
            // among the taxon names, and the filled TaxonA and TaxonB make either key a duplicate
            // later on the line.
            c->MRCAName = c->TaxonA = c->TaxonB = value;
            c->SetIsSampleTime(true);
        } else {
            Raise(QStringLiteral("Invalid calibration key.") + EntryPosition(ALineNo, j));
        }
    }
    // A divergence time needs both taxa unless a NodeName key has named the node. Missing times
    // are not an error here; they stay at -1 for CheckMinMaxPresent to judge.
    if (!c->IsSampleTime && c->MRCAName.isEmpty()) {
        if (c->TaxonA.isEmpty())
            Raise(QStringLiteral("No name for TaxonA was specified"));
        if (c->TaxonB.isEmpty())
            Raise(QStringLiteral("No name for TaxonB was specified"));
    }
    return c;
}

// ---- TCalibrations --------------------------------------------------------

TCalibrations::TCalibrations() : FValidator(CreateCalibrationsValidator()) {}

// Defined here, where the types held by unique_ptr members are complete, as their deletion
// requires.
TCalibrations::~TCalibrations() = default;

// Keeps a copy of its own, so later changes to AList do not reach it. The address test avoids
// assigning the list to itself.
void TCalibrations::SetTreeList(const TTreeList &AList)
{
    if (!FTreeList)
        FTreeList = std::make_unique<TTreeList>();
    if (FTreeList.get() != &AList)
        FTreeList->Assign(AList);
}

// The info object is only pointed to and must outlive its use here, while its tree list is copied
// at this moment. Passing null detaches the info but keeps the tree list copied earlier, and
// GetNoOfTaxa falls back to FNoOfTaxa.
void TCalibrations::SetInfo(TAnalysisInfo *AInfo)
{
    FInfo = AInfo;
    if (FInfo && FInfo->MyOriTreeList())
        SetTreeList(*FInfo->MyOriTreeList());
}

std::int32_t TCalibrations::GetNoOfTaxa() const
{
    return FInfo ? FInfo->NoOfTaxa() : FNoOfTaxa;
}

void TCalibrations::SetValidator(std::unique_ptr<ICalibrationsValidator> AValidator)
{
    FValidator = std::move(AValidator);
    // The mark counts entries in the invalid list of one particular validator, so it starts again
    // with a new one.
    FReportedIndices = 0;
}

bool TCalibrations::LoadFromFile(const QString &AFileName)
{
    if (!QFileInfo(AFileName).isFile())
        return false;
    // The reader is made once and kept, and it stamps its taxon count on each calibration. The
    // info or the taxon count must therefore be set before the first load.
    if (!FReader)
        FReader = std::make_unique<TCalibrationReader>(GetNoOfTaxa());
    TCalibrationTimeList parsed;
    FReader->ParseFile(AFileName, parsed);
    // A file without calibrations counts as loaded and changes neither the type nor the Validated
    // flag.
    if (parsed.empty())
        return true;
    // The kinds are checked before anything is appended, so a refused file
    // leaves the list as it was.
    const std::uint8_t kind =
        FList.empty() ? parsed.front()->CalibrationCategory : FList.front()->CalibrationCategory;
    for (const auto &c : parsed)
        if (c->CalibrationCategory != kind)
            Raise(QStringLiteral(
                "Invalid calibrations - cannot mix tip dates with divergence times"));
    for (auto &c : parsed)
        FList.push_back(std::move(c));
    CalibrationType = kind;
    Validated = false;
    return true;
}

// A null pointer is not stored, though Validated is reset even then. The kind is not compared with
// the entries already present, so the caller must not mix the two kinds.
void TCalibrations::Add(std::unique_ptr<TCalibrationTime> ACalibration)
{
    if (ACalibration)
        FList.push_back(std::move(ACalibration));
    Validated = false;
}

void TCalibrations::Delete(int AIndex)
{
    if (AIndex >= 0 && AIndex < Count())
        FList.erase(FList.begin() + AIndex);
}

void TCalibrations::Clear()
{
    Validated = false;
    while (!FList.empty())
        FList.pop_back();
}

int TCalibrations::NumValidCalibrations() const
{
    int count = 0;
    for (const auto &c : FList)
        count += c->IsValid ? 1 : 0;
    return count;
}

void TCalibrations::RemoveInvalidCalibrations()
{
    // Goes backwards so that an erase shifts only positions already visited.
    for (int i = Count() - 1; i >= 0; --i)
        if (!FList[size_t(i)]->IsValid)
            FList.erase(FList.begin() + i);
}

void TCalibrations::Assign(const TCalibrations &ASource)
{
    // Without this test, Clear would empty the source as well.
    if (&ASource == this)
        return;
    Clear();
    CalibrationType = ASource.CalibrationType;
    for (const auto &c : ASource.FList)
        FList.push_back(c->Clone());
    UseMapIndex = ASource.UseMapIndex;
    if (!FTreeList)
        FTreeList = std::make_unique<TTreeList>();
    // Trees from earlier are dropped even if the source has none. The empty list that remains
    // makes RunValidation raise for want of a tree. The validator, the reader and the info pointer
    // are not taken over.
    FTreeList->DeleteAll();
    if (ASource.FTreeList)
        SetTreeList(*ASource.FTreeList);
    FNoOfTaxa = ASource.FNoOfTaxa;
    // Must come after Clear, which resets the flag.
    Validated = ASource.Validated;
}

void TCalibrations::GetCalibrationStrings(QStringList &AList) const
{
    AList.clear();
    for (const auto &c : FList)
        AList.append(c->GetCalibrationFileText());
}

void TCalibrations::GetSelectedCalibrationStrings(QStringList &AList) const
{
    AList.clear();
    for (const auto &c : FList)
        if (c->IsSelected)
            AList.append(c->GetCalibrationFileText());
}

// Depends on selection and not on IsValid. Entries with a blank taxon name or no positive display
// id are left out, and two calibrations on one node give its id twice.
std::vector<std::int32_t> TCalibrations::GetCalibratedNodeIds() const
{
    std::vector<std::int32_t> ids;
    for (const auto &c : FList)
        if (c->IsSelected && !TrimBlanks(c->TaxonA).isEmpty() && !TrimBlanks(c->TaxonB).isEmpty() &&
            c->GetDisplayNodeId() > 0)
            ids.push_back(c->GetDisplayNodeId());
    return ids;
}

// Returns clones, so nothing done to them reaches the list itself. Results of a check come back
// only through ReportListed, which finds the original by its key.
TCalibrationTimeList TCalibrations::GetValidCalibrations() const
{
    TCalibrationTimeList copies;
    for (const auto &c : FList)
        if (c->IsValid && c->IsSelected)
            copies.push_back(c->Clone());
    return copies;
}

void TCalibrations::GetCalibrationTypes(bool &AHasDivTimes, bool &AHasTipDates) const
{
    AHasDivTimes = AHasTipDates = false;
    for (const auto &c : FList)
        if (c->IsValid && c->IsSelected)
            (c->IsSampleTime ? AHasTipDates : AHasDivTimes) = true;
}

void TCalibrations::PrepareDivTimeArrays(std::vector<double> &AMinTimes,
                                         std::vector<double> &AMaxTimes, int ANoOfTaxa,
                                         bool AUseMapIndex) const
{
    // A rooted binary tree of n taxa has 2n - 1 nodes, so 5 taxa give 9 slots, the taxa in 0 to 4
    // and the internal nodes in 5 to 8. The lower bound keeps zero taxa from turning -1 into a
    // huge size.
    const size_t size = size_t(std::max(2 * ANoOfTaxa - 1, 0));
    AMinTimes.assign(size, 0.0);
    AMaxTimes.assign(size, 0.0);
    for (const auto &c : FList) {
        if (!c->IsValid || !c->IsSelected)
            continue;
        // A MapNodeIndex takes the place of the tree index when the caller asks for it. Indices
        // outside the arrays are skipped below.
        const std::int32_t index = AUseMapIndex      ? c->MapNodeIndex
                                   : c->IsSampleTime ? c->NodeId
                                                     : c->GetTreeIndex();
        if (index < 0 || size_t(index) >= size)
            continue;
        // Only limits above zero are stored, so 0 in either array means no limit. If two
        // calibrations share a node, the later one overwrites the limits it has.
        if (c->MinTime > 0.0)
            AMinTimes[size_t(index)] = c->MinTime;
        if (c->MaxTime > 0.0)
            AMaxTimes[size_t(index)] = c->MaxTime;
    }
}

void TCalibrations::PrepareSampleTimeArray(std::vector<double> &ATimes,
                                           const QStringList &ANames) const
{
    TCalibrationTimeList unused;
    PrepareSampleTimeArrays(ATimes, unused, ANames);
}

// Both results run parallel to ANames: a taxon without a usable sample time has 0 in ATimes and a
// null pointer in ACalibrations. If a taxon is dated twice, the last entry wins.
void TCalibrations::PrepareSampleTimeArrays(std::vector<double> &ATimes,
                                            TCalibrationTimeList &ACalibrations,
                                            const QStringList &ANames) const
{
    ATimes.assign(size_t(ANames.size()), 0.0);
    ACalibrations.clear();
    ACalibrations.resize(size_t(ANames.size()));
    for (const auto &c : FList) {
        if (!c->IsValid || !c->IsSelected || !c->IsSampleTime || !(c->MinTime > 0.0))
            continue;
        const int i = IndexOfNameAscii(ANames, c->MRCAName);
        if (i < 0)
            continue;
        ATimes[size_t(i)] = c->MinTime;
        ACalibrations[size_t(i)] = c->Clone();
    }
}

int TCalibrations::FindByKey(std::int32_t AKey) const
{
    for (int i = 0; i < Count(); ++i) {
        const TCalibrationTime &c = *FList[size_t(i)];
        // The key must be the number the validator reports: the Id for sample times or mapped
        // indices, otherwise the tree index. With 5 taxa, a divergence time with NodeId 1 is found
        // under key 6. The first match is returned.
        const std::int32_t key = c.IsSampleTime || UseMapIndex ? c.Id : c.GetTreeIndex();
        if (key == AKey)
            return i;
    }
    return -1;
}

// Replaces the text in W with a heading and one description per newly listed calibration. Each one
// is also marked invalid and deselected, so GetValidCalibrations leaves it out of the checks that
// follow.
void TCalibrations::ReportListed(QString &W)
{
    W = QStringLiteral("The following divergence time constraints were disregarded because they "
                       "are invalid:") +
        CRLF;
    const std::vector<std::int32_t> &indices = FValidator->InvalidIndices();
    // Only what the last check added: earlier entries were reported, or
    // count positions of checks that mark nothing here.
    for (size_t k = FReportedIndices; k < indices.size(); ++k) {
        const int i = FindByKey(indices[k]);
        if (i < 0)
            continue;
        TCalibrationTime &c = *FList[size_t(i)];
        c.IsValid = false;
        c.IsSelected = false;
        W += c.GetDescription() + CRLF;
    }
    FReportedIndices = indices.size();
    W = TrimBlanks(W);
}

void TCalibrations::TakeBits()
{
    // Only the lowest three bits are taken over, and they are added to those of earlier checks.
    FailureBits |= FValidator->FailureKinds() & 7;
}

// Turns any exception of the checks into a false result. AMsg is passed by reference, so messages
// gathered before the exception stay in front of the notice. Validated is set on success and left
// as it was on failure.
bool TCalibrations::Validate(QString &AMsg)
{
    AMsg.clear();
    bool result = true;
    try {
        RunValidation(AMsg, result);
    } catch (const EVexaError &E) {
        result = false;
        AMsg = TrimBlanks(
            AMsg + QStringLiteral(" Oh no! An error occurred when validating calibrations: ") +
            E.message());
        return false;
    } catch (const std::exception &E) {
        result = false;
        AMsg = TrimBlanks(
            AMsg + QStringLiteral(" Oh no! An error occurred when validating calibrations: ") +
            QString::fromUtf8(E.what()));
        return false;
    }
    AMsg = TrimBlanks(AMsg);
    if (result)
        Validated = true;
    return result;
}

// Runs four checks in a fixed order, and a failed one does not stop the rest; AResult only ever
// turns false. The taxa and placement checks mark calibrations invalid, while the other two only
// add messages. The "Aborting" sentences are text for the caller and do not end the run.
void TCalibrations::RunValidation(QString &AMsg, bool &AResult)
{
    if (!FValidator)
        Raise(QStringLiteral("no calibration validator is available"));
    if (!FTreeList || FTreeList->NoOfTrees() < 1)
        Raise(QStringLiteral("no tree to validate the calibrations against"));
    const TTreeData &tree = *FTreeList->Items(0);
    QString W;
    // Moves the mark to the end of the invalid list, so that the next ReportListed sees only what
    // the check in between has added.
    auto skipUnreported = [&] { FReportedIndices = FValidator->InvalidIndices().size(); };
    auto abortWhenNoneLeft = [&](const QString &ASentence) {
        if (NumValidCalibrations() < 1) {
            FailureBits |= CalibrationFailureInvalid;
            W += CRLF + ASentence;
        }
    };

    // Presence of a minimum and a maximum time.
    TCalibrationTimeList valid = GetValidCalibrations();
    FValidator->PrepareForValidation(tree, Observed(valid));
    skipUnreported();
    if (!FValidator->CheckMinMaxPresent(W)) {
        TakeBits();
        AMsg += W + CRLF;
        AResult = false;
    }

    // Taxa. Each step starts its own text, so a failure is quoted once.
    W.clear();
    // This destroys the copies the validator was last given pointers to, so it must be prepared
    // again before its next check. Taking the list anew also leaves out entries marked invalid
    // meanwhile.
    valid = GetValidCalibrations();
    FValidator->PrepareForValidation(tree, Observed(valid));
    skipUnreported();
    if (!(IsSampleTimes() ? FValidator->CheckSingleTaxa(W) : FValidator->CheckTaxonPairs(W))) {
        ReportListed(W);
        TakeBits();
        abortWhenNoneLeft(QStringLiteral("Aborting analysis because all constraints are invalid."));
        AMsg += W + CRLF;
        AResult = false;
    }

    // Order of the node times, or completeness of the sample times.
    W.clear();
    valid = GetValidCalibrations();
    std::vector<double> mins, maxs;
    bool passed = true;
    if (!IsSampleTimes()) {
        FValidator->PrepareForValidation(tree, Observed(valid));
        // Built after the taxa check, so calibrations it marked invalid contribute no times.
        PrepareDivTimeArrays(mins, maxs, GetNoOfTaxa(), UseMapIndex);
        FValidator->SetMinTimes(mins);
        FValidator->SetMaxTimes(maxs);
        passed = FValidator->CheckMinMaxOrder(W);
        if (!passed)
            TakeBits();
    } else {
        FValidator->PrepareForValidationWithNames(tree, Observed(valid), FTreeList->OTUNames);
        passed = FValidator->CheckSampleTimesComplete(W);
        if (!passed) {
            FailureBits |= CalibrationFailureInvalid;
            W += CRLF +
                 QStringLiteral(
                     "Aborting analysis because sample times are required for all ingroup taxa.");
            TakeBits();
        }
    }
    // Placed after the check here, so whatever the order or completeness check listed is passed
    // over and never marked invalid.
    skipUnreported();
    if (!passed) {
        AMsg += W + CRLF;
        AResult = false;
    }

    // Placement: outgroup cluster and root, or the sample-time range.
    W.clear();
    // Declared outside the branch because the validator holds pointers into it, and they must stay
    // good until ReportListed below is done.
    TCalibrationTimeList perTaxon;
    if (!IsSampleTimes()) {
        PrepareDivTimeArrays(mins, maxs, GetNoOfTaxa(), UseMapIndex);
        valid = GetValidCalibrations();
        FValidator->PrepareForValidation(tree, Observed(valid));
        FValidator->SetMinTimes(mins);
        FValidator->SetMaxTimes(maxs);
        skipUnreported();
        passed = FValidator->CheckOutgroupAndRoot(W);
    } else {
        std::vector<double> times;
        PrepareSampleTimeArrays(times, perTaxon, FTreeList->OTUNames);
        FValidator->PrepareForValidation(tree, Observed(perTaxon));
        FValidator->SetMinTimes(times);
        skipUnreported();
        passed = FValidator->CheckSampleTimeRange(W);
    }
    if (!passed) {
        ReportListed(W);
        TakeBits();
        abortWhenNoneLeft(
            QStringLiteral("Aborting analysis because all constraints are invalid. Try running the "
                           "analysis without using divergence time constraints"));
        AMsg += W;
        AResult = false;
    }
}

void TCalibrations::WriteToFile(TSessionWriter &F, std::int32_t AVersion) const
{
    for (const auto &c : FList)
        c->WriteToFile(F, AVersion);
}

// Appends to the list without clearing it, and leaves CalibrationType and Validated to the caller.
// All records are read into a local list first, so a damaged one that raises leaves the existing
// calibrations unchanged.
void TCalibrations::ReadFromFile(TSessionReader &F, std::int32_t AVersion, std::int32_t ACount)
{
    // The count comes from the file, so it is checked against the smallest possible record, 63
    // bytes with five empty names, before any record is read.
    CheckSessionCount(F, ACount, MinCalibrationRecordSize, "the calibrations");
    TCalibrationTimeList read;
    for (std::int32_t i = 0; i < ACount; ++i) {
        auto c = std::make_unique<TCalibrationTime>(false);
        c->ReadFromFile(F, AVersion);
        read.push_back(std::move(c));
    }
    for (auto &c : read)
        FList.push_back(std::move(c));
}
