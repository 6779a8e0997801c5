/*
 * Keeps the list of calibrations being edited, checks the text entered for them, and imports or
 * exports them. The kind shapes an entry: 0 constrains the node joining two taxa by minimum and
 * maximum times, 1 dates a single taxon. Beside the list runs FNeedsResolve, one flag per entry,
 * telling whether the entry must still go through OnResolveCalibration. The setters write straight
 * into the entries; Finish then checks the selected ones, resolves what is pending and validates
 * the whole list. The kind is set before the analysis record, because the taxon list is built to
 * suit it.
 */
#include "divtime/wizard/CalibrationEditModel.h"

#include "datamodel/AnalysisInfo.h"
#include "datamodel/CalibrationData.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "foundation/ErrorMessages.h"
#include "foundation/VexaStrings.h"

#include <QDate>
#include <QLocale>

namespace {

const QString NumberOrBoth =
    QStringLiteral("Please provide a valid integer or floating point value (greater than zero) for "
                   "either the Min or Max Divergence Time");

// Parses in the C locale, so "12.5" reads the same whatever the user's regional settings. AValue
// is written even on failure, so callers must test the result before using it.
bool ParseNumber(const QString &AText, double &AValue)
{
    bool ok = false;
    AValue = QLocale::c().toDouble(AText.trimmed(), &ok);
    return ok;
}

// The characters a calibration file cannot hold in a name; AWhat names the edit.
QString CheckNameCharacters(const QString &AText, const QString &AWhat)
{
    if (AText.contains(QLatin1Char('"')))
        return QStringLiteral("Invalid character in %1 (double quotes are not supported)")
            .arg(AWhat);
    if (AText.contains(QLatin1Char('\'')))
        return QStringLiteral("Invalid character in %1 (single quotes are not supported)")
            .arg(AWhat);
    if (AText.contains(QLatin1Char('=')))
        return QStringLiteral("Invalid character in %1 (\"=\" symbol is not supported)").arg(AWhat);
    return QString();
}

// Times of zero or less count as not set and give empty text: 12.5 becomes "12.50", while the -1
// stored for a blank bound becomes "".
QString TimeText(double AValue)
{
    return AValue > 0 ? QString::asprintf("%.2f", AValue) : QString();
}

[[noreturn]] void BadKind()
{
    throw EVexaError(QStringLiteral("invalid calibration type - this is a bug"));
}

} // namespace

// Checks run in a fixed order and the first failure is returned with its field; a default-made
// result means all is well. Works on text alone, so it needs neither the model nor a tree. A kind
// other than 0 or 1 throws.
TCalibrationCheck ValidateCalibrationFields(int AKind, const TCalibrationFields &F,
                                            int ACurrentYear)
{
    using Fd = TCalibrationField;
    auto fail = [](const QString &AText, Fd AField) { return TCalibrationCheck{AText, AField}; };
    auto checkName = [&](const QString &AName) -> TCalibrationCheck {
        if (AName.trimmed().isEmpty())
            return fail(QStringLiteral("Please provide a calibration name"), Fd::Name);
        const QString bad = CheckNameCharacters(AName, QStringLiteral("Calibration Name"));
        return bad.isEmpty() ? TCalibrationCheck{} : fail(bad, Fd::Name);
    };
    if (AKind == 0) {
        if (F.TaxonA.isEmpty())
            return fail(QStringLiteral("Please select a taxon from the list for Taxon A"),
                        Fd::TaxonA);
        if (F.TaxonB.isEmpty())
            return fail(QStringLiteral("Please select a taxon from the list for Taxon B"),
                        Fd::TaxonB);
        if (F.TaxonA == F.TaxonB)
            return fail(QStringLiteral("Taxon B cannot be the same as Taxon A"), Fd::TaxonB);
        if (TCalibrationCheck c = checkName(F.Name); !c.Ok())
            return c;
        // The label is optional, so a blank one passes; only entered text is checked for
        // characters the file cannot hold.
        if (!F.MrcaLabel.trimmed().isEmpty())
            if (const QString bad =
                    CheckNameCharacters(F.MrcaLabel, QStringLiteral("MRCA Node Label"));
                !bad.isEmpty())
                return fail(bad, Fd::MrcaLabel);
        const QString minText = F.MinTime.trimmed(), maxText = F.MaxTime.trimmed();
        if (minText.isEmpty() && maxText.isEmpty())
            return fail(NumberOrBoth, Fd::MinTime);
        double minTime = 0, maxTime = 0;
        // Written as !(minTime > 0) rather than minTime <= 0 so that a NaN is refused too.
        if (!minText.isEmpty() && (!ParseNumber(minText, minTime) || !(minTime > 0)))
            return fail(
                QStringLiteral(
                    "Please provide a valid integer or floating point value (greater than zero) "
                    "for Min Divergence Time"),
                Fd::MinTime);
        // With no maximum the entry is a minimum-only constraint, and the minimum has already
        // passed.
        if (maxText.isEmpty())
            return {};
        if (!ParseNumber(maxText, maxTime) || !(maxTime > 0))
            return fail(
                QStringLiteral(
                    "If providing a Max Divergence Time value, it must be a valid integer or "
                    "floating point value (greater than zero)"),
                Fd::MaxTime);
        // Compared only when both bounds are given, as a blank minimum leaves minTime at 0.
        // Minimum 10 with maximum 5 fails on the maximum; 5 with 5 passes.
        if (!minText.isEmpty() && maxTime < minTime)
            return fail(
                QStringLiteral(
                    "If providing Max and Min Divergence Time values, the Max Divergence Time must "
                    "be greater than or equal to the Min Divergence Time"),
                Fd::MaxTime);
        return {};
    }
    if (AKind == 1) {
        if (F.Taxon.isEmpty())
            return fail(QStringLiteral("Please select a taxon from the list"), Fd::Taxon);
        if (TCalibrationCheck c = checkName(F.Name); !c.Ok())
            return c;
        const QString text = F.SampleTime.trimmed();
        if (text.isEmpty())
            return fail(QStringLiteral("Please provide a valid integer or floating point value "
                                       "(greater than zero) for "
                                       "the Sample Time"),
                        Fd::SampleTime);
        double year = 0;
        // The limits themselves are accepted: 1977 and ACurrentYear both pass. The caller supplies
        // the current year, which keeps the check independent of the clock.
        if (!ParseNumber(text, year) || year < 1977 || year > ACurrentYear)
            return fail(
                QStringLiteral(
                    "Please provide a valid integer or floating point value (1977 < y < %1) for "
                    "Sample Time")
                    .arg(ACurrentYear),
                Fd::SampleTime);
        return {};
    }
    throw EVexaError(QStringLiteral("Invalid calibrations type expected - this is a bug"));
}

TCalibrationEditModel::TCalibrationEditModel() : FCalibrations(std::make_unique<TCalibrations>()) {}

TCalibrationEditModel::~TCalibrationEditModel() = default;

// Other values are ignored and the former kind stays. The taxon list is not rebuilt here, so a
// change of kind needs SetAnalysisInfo again.
void TCalibrationEditModel::SetCalibrationType(int AKind)
{
    if (AKind != 0 && AKind != 1)
        return;
    FKind = AKind;
    FCalibrations->SetCalibrationType(std::uint8_t(AKind));
}

// Rebuilds the list of selectable taxa from the first tree of the record. The record is kept as a
// plain pointer and must outlive its use here; with null, or no trees, the taxon list ends up
// empty.
void TCalibrationEditModel::SetAnalysisInfo(TAnalysisInfo *AInfo)
{
    if (FKind != 0 && FKind != 1)
        BadKind();
    FInfo = AInfo;
    FTaxa.clear();
    TTreeList *list = AInfo ? AInfo->MyOriTreeList() : nullptr;
    if (list && list->NoOfTrees() > 0) {
        const TTreeData &tree = *list->Items(0);
        for (int i = 0; i < list->OTUNames.size(); ++i) {
            QString name = list->OTUNames[i];
            if (FKind == 0) {
                // Node constraints leave out outgroup taxa, while sample dates offer every taxon
                // with its name unaltered. The test against NoOfOTUs keeps the index within the
                // tree if the name list is longer.
                if (i < tree.NoOfOTUs() && tree.IsOutgroupMember(i))
                    continue;
                StripInvalidCharsAndTrim(name);
            }
            FTaxa << name;
        }
    }
    FCalibrations->SetInfo(AInfo);
}

int TCalibrationEditModel::Count() const
{
    return FCalibrations->Count();
}

// Returns a modifiable entry even from a const model, since only the pointer to the list is const.
// Callers pass an index from 0 to Count() - 1.
TCalibrationTime &TCalibrationEditModel::At(int AIndex) const
{
    return *FCalibrations->GetCalibration(AIndex);
}

void TCalibrationEditModel::ClearCalibrations()
{
    FCalibrations->Clear();
    FNeedsResolve.clear();
}

void TCalibrationEditModel::SetCalibrations(const TCalibrations &ASource)
{
    FCalibrations->Assign(ASource);
    // Applied again after the copy so that this model's kind holds whatever kind the source had.
    FCalibrations->SetCalibrationType(std::uint8_t(FKind));
    // Copied entries are taken as already resolved, so Finish will not resolve them unless a taxon
    // is edited.
    FNeedsResolve.assign(size_t(Count()), false);
}

// Takes ownership of the entry. List and flags grow together here, which keeps FNeedsResolve[i]
// belonging to entry i.
void TCalibrationEditModel::Append(std::unique_ptr<TCalibrationTime> ACalibration,
                                   bool ANeedsResolve)
{
    FCalibrations->Add(std::move(ACalibration));
    FNeedsResolve.push_back(ANeedsResolve);
}

// The flag is cleared only after the callback returns, so an entry that was pending stays pending
// if the callback throws. Without a callback the flag is simply cleared.
void TCalibrationEditModel::Resolve(int AIndex)
{
    if (OnResolveCalibration)
        OnResolveCalibration(At(AIndex));
    FNeedsResolve[size_t(AIndex)] = false;
}

// Adds an entry prefilled with the first selectable taxon and returns its index. A node constraint
// starts pending because its second taxon is still to be chosen; a sample date uses the one taxon
// for both ends and for the MRCA name.
int TCalibrationEditModel::NewCalibration()
{
    if (FKind != 0 && FKind != 1)
        BadKind();
    auto c = std::make_unique<TCalibrationTime>(FKind == 1);
    c->Id = Count();
    c->NoOfOTUs = FInfo ? (FKind == 0 ? FInfo->NoOfTaxa() : FInfo->NoOfSeqs) : 0;
    if (!FTaxa.isEmpty()) {
        c->TaxonA = FTaxa.first();
        if (FKind == 1) {
            c->TaxonB = c->TaxonA;
            c->MRCAName = c->TaxonA;
        }
    }
    Append(std::move(c), FKind == 0);
    return Count() - 1;
}

int TCalibrationEditModel::AddCalibrationAtNode(int ADisplayNodeId)
{
    if (FKind != 0 && FKind != 1)
        BadKind();
    auto c = std::make_unique<TCalibrationTime>(FKind == 1);
    c->Id = Count() + 1;
    c->NoOfOTUs = FInfo ? (FKind == 0 ? FInfo->NoOfTaxa() : FInfo->NoOfSeqs) : 0;
    c->SetDisplayNodeId(ADisplayNodeId);
    Append(std::move(c), false);
    const int index = Count() - 1;
    Resolve(index);
    // Copied only after Resolve, because the entry was created with just a node id and no taxon
    // was set here.
    if (FKind == 1) {
        At(index).TaxonB = At(index).TaxonA;
        At(index).MRCAName = At(index).TaxonA;
    }
    return index;
}

void TCalibrationEditModel::Delete(int AIndex)
{
    if (AIndex < 0 || AIndex >= Count())
        return;
    FCalibrations->Delete(AIndex);
    // Removed at the same index as the entry, or every later flag would describe the wrong
    // calibration.
    FNeedsResolve.erase(FNeedsResolve.begin() + AIndex);
}

void TCalibrationEditModel::SetSelected(int AIndex, bool AValue)
{
    TCalibrationTime &c = At(AIndex);
    // An invalid entry cannot be selected; asking for it leaves the entry deselected.
    c.IsSelected = AValue && c.IsValid;
}

TCalibrationFields TCalibrationEditModel::Fields(int AIndex) const
{
    const TCalibrationTime &c = At(AIndex);
    TCalibrationFields f;
    f.Name = c.GetCalibrationName();
    if (FKind == 0) {
        f.TaxonA = c.TaxonA;
        f.TaxonB = c.TaxonB;
        f.MrcaLabel = c.GetMRCAName();
        f.MinTime = TimeText(c.MinTime);
        f.MaxTime = TimeText(c.MaxTime);
    } else {
        f.Taxon = c.TaxonA;
        f.SampleTime = TimeText(c.MinTime);
    }
    return f;
}

// Changing a taxon drops the node found for the old pair and marks the entry pending. It is
// resolved at once when two different taxa are present; otherwise that waits for the other taxon
// or for Finish.
void TCalibrationEditModel::SetTaxonA(int AIndex, const QString &AName)
{
    TCalibrationTime &c = At(AIndex);
    c.TaxonA = AName;
    if (c.NodeId >= 0)
        c.NodeId = -1;
    FNeedsResolve[size_t(AIndex)] = true;
    if (!c.TaxonA.isEmpty() && !c.TaxonB.isEmpty() && c.TaxonA != c.TaxonB)
        Resolve(AIndex);
}

void TCalibrationEditModel::SetTaxonB(int AIndex, const QString &AName)
{
    TCalibrationTime &c = At(AIndex);
    c.TaxonB = AName;
    if (c.NodeId >= 0)
        c.NodeId = -1;
    FNeedsResolve[size_t(AIndex)] = true;
    if (!c.TaxonA.isEmpty() && !c.TaxonB.isEmpty() && c.TaxonA != c.TaxonB)
        Resolve(AIndex);
}

// A sample date has a single taxon, so one name fills both ends and the MRCA name, and any
// non-empty name is enough to resolve.
void TCalibrationEditModel::SetSampleTaxon(int AIndex, const QString &AName)
{
    TCalibrationTime &c = At(AIndex);
    c.TaxonA = c.TaxonB = c.MRCAName = AName;
    if (c.NodeId >= 0)
        c.NodeId = -1;
    FNeedsResolve[size_t(AIndex)] = false;
    if (!AName.isEmpty())
        Resolve(AIndex);
}

void TCalibrationEditModel::SetName(int AIndex, const QString &AText)
{
    TCalibrationTime &c = At(AIndex);
    if (AText != c.GetCalibrationName())
        c.SetCalibrationName(AText);
}

void TCalibrationEditModel::SetMrcaLabel(int AIndex, const QString &AText)
{
    TCalibrationTime &c = At(AIndex);
    if (AText == c.GetMRCAName())
        return;
    // The label names the calibrated node, which is still found from its
    // taxa: it is not a label the tree must already hold.
    c.NodeName = AText;
    c.MRCAName.clear();
}

// Blank text removes the bound by storing -1, which Fields shows as empty again. Text that does
// not parse leaves the previous value in place.
void TCalibrationEditModel::SetMinTime(int AIndex, const QString &AText)
{
    double value = 0;
    if (AText.trimmed().isEmpty())
        At(AIndex).MinTime = -1.0;
    else if (ParseNumber(AText, value))
        At(AIndex).MinTime = value;
}

void TCalibrationEditModel::SetMaxTime(int AIndex, const QString &AText)
{
    double value = 0;
    if (AText.trimmed().isEmpty())
        At(AIndex).MaxTime = -1.0;
    else if (ParseNumber(AText, value))
        At(AIndex).MaxTime = value;
}

// A sample has one date, so both bounds get the same value, and Fields reads it back from MinTime.
// Blank or unparsable text changes nothing.
void TCalibrationEditModel::SetSampleTime(int AIndex, const QString &AText)
{
    double value = 0;
    if (ParseNumber(AText, value))
        At(AIndex).MinTime = At(AIndex).MaxTime = value;
}

// Checks the entries as Fields renders them, with times at two decimals, and stops at the first
// bad one. Unselected entries are skipped. AIndex stays -1 and the result is empty when nothing is
// wrong.
QString TCalibrationEditModel::CheckSelected(int &AIndex, TCalibrationField &AField) const
{
    AIndex = -1;
    AField = TCalibrationField::None;
    // A CurrentYear above zero replaces the system date as the upper limit for sample dates.
    const int year = CurrentYear > 0 ? CurrentYear : QDate::currentDate().year();
    for (int i = 0; i < Count(); ++i) {
        if (!At(i).IsSelected)
            continue;
        const TCalibrationCheck check = ValidateCalibrationFields(FKind, Fields(i), year);
        if (!check.Ok()) {
            AIndex = i;
            AField = check.Field;
            return check.Message;
        }
    }
    return QString();
}

// Returns an empty string on success, else the message to show. AIndex names the entry at fault
// where one is known and is -1 for problems of the list as a whole; AField is set only by the
// field checks.
QString TCalibrationEditModel::Finish(int &AIndex, TCalibrationField &AField)
{
    AIndex = -1;
    AField = TCalibrationField::None;
    if (Count() == 0)
        return QStringLiteral(
            "Please create at least one calibration constraint or close this window to abort the "
            "operation");
    if (const QString problem = CheckSelected(AIndex, AField); !problem.isEmpty())
        return problem;
    // Done before the resolve loop, so the callback sees selected sample dates without a node
    // label.
    for (int i = 0; i < Count(); ++i)
        if (FKind == 1 && At(i).IsSelected)
            At(i).NodeName.clear();
    // Covers unselected entries as well, and stops at the first that throws. Entries resolved
    // before it keep their cleared flags, so a second Finish does not repeat them.
    for (int i = 0; i < Count(); ++i) {
        if (!FNeedsResolve[size_t(i)])
            continue;
        try {
            Resolve(i);
        } catch (const EVexaError &E) {
            AIndex = i;
            return E.message();
        }
    }
    if (FCalibrations->NumValidCalibrations() < 1)
        return QStringLiteral("Please provide at least one valid divergence time calibration");
    if (FInfo)
        FCalibrations->SetInfo(FInfo);
    QString message;
    // An empty message would read as success to the caller, hence the general text.
    if (!FCalibrations->Validate(message))
        return message.isEmpty() ? QStringLiteral("The calibrations could not be validated")
                                 : message;
    return QString();
}

// Adds the file's calibrations to those already present and returns the messages to show. Errors
// of type EVexaError are turned into messages rather than passed on.
QStringList TCalibrationEditModel::Import(const QString &AFileName)
{
    QStringList messages;
    try {
        // The file is read into a separate list, and entries are appended only after each one has
        // resolved. One unknown taxon among ten therefore adds none of the ten.
        TCalibrations read;
        read.SetCalibrationType(std::uint8_t(FKind));
        read.SetInfo(FInfo);
        if (!read.LoadFromFile(AFileName))
            throw EVexaError(QStringLiteral("The file does not exist: ") + AFileName);
        for (int i = 0; i < read.Count(); ++i) {
            bool resolved = false;
            try {
                // A missing callback, a false result and an EVexaError all count as unresolved and
                // end the import with the same message.
                resolved = OnResolveCalibration && OnResolveCalibration(*read.GetCalibration(i));
            } catch (const EVexaError &) {
                resolved = false;
            }
            if (!resolved)
                throw EVexaError(
                    QStringLiteral("Unable to validate calibration. Incorrect taxon name?"));
        }
        QString message;
        // Failed validation does not end the import: the entries are still added, with the invalid
        // ones deselected below.
        if (read.Count() > 0 && !read.Validate(message))
            messages << QStringLiteral("Failure to validate calibrations. ") + message.left(200) +
                            QStringLiteral(" Invalid calibrations have been disabled");
        for (int i = 0; i < read.Count(); ++i) {
            auto copy = read.GetCalibration(i)->Clone();
            if (!copy->IsValid)
                copy->IsSelected = false;
            // Appended as not pending, since each entry was resolved above.
            Append(std::move(copy), false);
        }
    } catch (const EVexaError &E) {
        messages << QStringLiteral("An error occurred while parsing calibration data: ") +
                        E.message();
    }
    return messages;
}

// Writes the entries as they stand; pending ones are not resolved here first.
QStringList TCalibrationEditModel::ExportLines(bool ASelectedOnly) const
{
    QStringList lines;
    if (ASelectedOnly)
        FCalibrations->GetSelectedCalibrationStrings(lines);
    else
        FCalibrations->GetCalibrationStrings(lines);
    return lines;
}
