/*
 * Keeps the option rows of one analysis and the memory of what the user chose in them. Rows are
 * built by the Add methods, which take a remembered value where it still fits; ChangeRow applies
 * an edit, stores it in the memory and then lets the dependent rows follow. Accept turns the rows
 * into "name=value" options, fills the distance and tree packs from them and checks the tree file.
 * Rows are found by name, memories by name and setting type, and the memories are swapped when the
 * analysis family or the data kind changes. The inputs about the data have to be set before the
 * rows that depend on them are built.
 */
#include "launch/AnalysisPrefModel.h"

#include "datamodel/AnalysisInfo.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ProgramFlags.h"
#include "foundation/VexaFormat.h"
#include "foundation/VexaStrings.h"
#include "launch/AnalysisPrefKinds.h"
#include "launch/AnalysisPrefTexts.h"

#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <limits>

namespace O = AnalysisOption;
namespace C = AnalysisChoice;
namespace R = AnalysisPrefRow;
namespace P = AnalysisPrefChoice;

TAnalysisPrefEnvironment TAnalysisPrefEnvironment::Current()
{
    TAnalysisPrefEnvironment env;
    env.Prototyper = IsPrototyper;
    env.Developer = IsDeveloper;
    // At least one, because the default thread count is derived from this number.
    env.LogicalProcessors = std::max(1, QThread::idealThreadCount());
    return env;
}

TAnalysisPrefModel::TAnalysisPrefModel() : Environment(TAnalysisPrefEnvironment::Current()) {}

TAnalysisPrefModel::~TAnalysisPrefModel() = default;

// ---- inputs ----------------------------------------------------------------

void TAnalysisPrefModel::SetIsNucleotide(bool AValue)
{
    // Nucleotide and amino are kept as opposites here. The coding flag is worked out last because
    // it reads the new nucleotide flag: switching to protein drops it, and switching back does not
    // bring it back.
    FIsNucleotide = AValue;
    FIsAmino = !AValue;
    FContainsCodingNuc = FContainsCodingNuc && FIsNucleotide;
}

void TAnalysisPrefModel::SetIsAmino(bool AValue)
{
    FIsAmino = AValue;
    FIsNucleotide = !AValue;
    FContainsCodingNuc = FContainsCodingNuc && FIsNucleotide;
}

void TAnalysisPrefModel::SetContainsCodingNuc(bool AValue)
{
    // Coding data is accepted only for nucleotides, so SetIsNucleotide(true) has to come before
    // this call.
    FContainsCodingNuc = AValue && FIsNucleotide;
}

void TAnalysisPrefModel::SetIsDistanceData(bool AValue)
{
    FIsDistanceData = AValue;
    // Distances have no sequence type, so all sequence flags go. Passing false restores none of
    // them; the caller sets the type again.
    if (AValue) {
        FIsNucleotide = false;
        FIsAmino = false;
        FContainsCodingNuc = false;
    }
}

void TAnalysisPrefModel::SetHasSiteLabels(bool AValue)
{
    FHasSiteLabels = AValue;
    // The old labels go whichever value is passed, so AddSiteLabel calls belong after this one.
    FSiteLabels.clear();
}

void TAnalysisPrefModel::AddSiteLabel(QChar ALabel)
{
    // Labels start checked. Repeated labels are not filtered out, and lookups by label stop at the
    // first one.
    FSiteLabels.emplace_back(ALabel, true);
}

void TAnalysisPrefModel::SetTaxaNames(const QStringList &AList)
{
    if (Environment.Prototyper)
        return;
    FTaxaNames.clear();
    for (const QString &entry : AList) {
        // Only the first '=' splits: "Human=Primates" becomes "Human {Primates}", "a=b=c" becomes
        // "a {b=c}", and "Human=" becomes plain "Human".
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        if (eq < 0) {
            FTaxaNames << entry;
            continue;
        }
        const QString name = entry.left(eq);
        const QString value = entry.mid(eq + 1);
        FTaxaNames << (value.isEmpty() ? name
                                       : name + QStringLiteral(" {") + value + QLatin1Char('}'));
    }
}

// ---- row store -------------------------------------------------------------

int TAnalysisPrefModel::FindIndex(const QString &AName) const
{
    for (std::size_t i = 0; i < FSettings.size(); ++i)
        if (FSettings[i]->GetName() == AName)
            return static_cast<int>(i);
    return -1;
}

TAnalysisSetting *TAnalysisPrefModel::FindSetting(const QString &AName) const
{
    const int i = FindIndex(AName);
    // The row stays owned by FSettings. The pointer dies when ReplacePickList or ReplaceWithString
    // puts another object in the slot, so look the row up again after those calls.
    return i < 0 ? nullptr : FSettings[static_cast<std::size_t>(i)].get();
}

bool TAnalysisPrefModel::SettingValueIs(const QString &AName, const QString &AText) const
{
    const TAnalysisSetting *row = FindSetting(AName);
    // A missing row matches nothing, not even an empty text.
    return row && row->GetDisplayValue() == AText;
}

QString TAnalysisPrefModel::Value(const QString &AName) const
{
    const TAnalysisSetting *row = FindSetting(AName);
    return row ? row->GetDisplayValue() : QString();
}

TAnalysisSetting *TAnalysisPrefModel::FindRememberedSetting(const QString &AName,
                                                            TSettingType AType) const
{
    for (const auto &row : FRemembered)
        if (row->GetName() == AName && (AType == stNone || row->GetSettingType() == AType))
            return row.get();
    return nullptr;
}

QString TAnalysisPrefModel::RememberedValue(const QString &AName) const
{
    // A row's memory of its own kind first: a row that was a text and later
    // became a list keeps both memories.
    const TAnalysisSetting *row = FindSetting(AName);
    // Falls back to a memory of another type when the row has none of its own, or when the row
    // does not exist.
    const TAnalysisSetting *remembered =
        row ? FindRememberedSetting(AName, row->GetSettingType()) : nullptr;
    if (!remembered)
        remembered = FindRememberedSetting(AName);
    return remembered ? remembered->GetValueString() : QString();
}

void TAnalysisPrefModel::ForgetRememberedSetting(const QString &AName)
{
    // Drops the memories of this name for all setting types, not just the current one.
    FRemembered.erase(std::remove_if(FRemembered.begin(), FRemembered.end(),
                                     [&](const auto &row) { return row->GetName() == AName; }),
                      FRemembered.end());
}

void TAnalysisPrefModel::RememberSetting(const TAnalysisSetting &ARow)
{
    // At most one memory is kept per name and type. It is a clone, so later edits of the row do
    // not reach it until they are remembered again.
    for (auto &remembered : FRemembered) {
        if (remembered->GetName() == ARow.GetName() &&
            remembered->GetSettingType() == ARow.GetSettingType()) {
            remembered = ARow.Clone();
            return;
        }
    }
    FRemembered.push_back(ARow.Clone());
}

namespace {

// The kinds whose showings share remembered choices: the likelihood, the
// parsimony, the distance-tree and the distance analyses; any other kind
// keeps its own.
int ChoiceFamily(TDistTreeDlgOption AKind)
{
    if (IsMLKind(AKind))
        return 1;
    if (IsMPKind(AKind))
        return 2;
    if (IsDistanceTreeKind(AKind))
        return 3;
    if (IsDistanceKind(AKind))
        return 4;
    // The offset keeps a kind's own number apart from the family numbers 1 to 4.
    return 100 + int(AKind);
}

} // namespace

namespace {

// The rows whose choices belong to the kind of data: a protein model chosen
// in between must not take the place of the nucleotide one.
bool IsModelRow(const TAnalysisSetting &ARow)
{
    const QString name = ARow.GetName();
    for (QLatin1String model :
         {O::SubstitutionsType, O::ModelMethod, O::SubstitutionsToInclude, O::FixedTsTvRatio,
          O::RatesAmongSites, O::GammaParameter, O::NoOfGammaCategories, O::PatternAmongLineages})
        if (name == model)
            return true;
    return false;
}

} // namespace

int TAnalysisPrefModel::DataKindOfChoices() const
{
    // 2 for protein, 1 for nucleotide, 0 when neither is set, as with distance data.
    return FIsAmino ? 2 : FIsNucleotide ? 1 : 0;
}

void TAnalysisPrefModel::TakeRememberedRowsOfKind()
{
    const int family = ChoiceFamily(AnalysisKind);
    const int data = DataKindOfChoices();
    // Family and data kind together identify the loaded set; when both are unchanged, the memories
    // stay as they are.
    if (family == FRememberedFamily && data == FRememberedData)
        return;
    // A negative family means that no set has been loaded yet, so there is nothing to put away.
    if (FRememberedFamily >= 0) {
        TRows &models = FModelRowsOfData[{FRememberedFamily, FRememberedData}];
        models.clear();
        TRows others;
        // Model rows are filed under family and data kind, the rest under the family alone. Going
        // from nucleotide to protein within the likelihood family thus brings back the same
        // general choices but swaps the model choices.
        for (auto &row : FRemembered)
            (IsModelRow(*row) ? models : others).push_back(std::move(row));
        FRememberedOfFamilies[FRememberedFamily] = std::move(others);
    }
    // The pointers left here have been moved from and are null; they must go before any lookup
    // reads them.
    FRemembered.clear();
    if (const auto kept = FRememberedOfFamilies.find(family); kept != FRememberedOfFamilies.end()) {
        FRemembered = std::move(kept->second);
        // The set now lives in FRemembered only; it is filed again when the next change of family
        // or data puts it away.
        FRememberedOfFamilies.erase(kept);
    }
    // Appended to the general rows, since both halves were split from one list.
    if (const auto kept = FModelRowsOfData.find({family, data}); kept != FModelRowsOfData.end()) {
        for (auto &row : kept->second)
            FRemembered.push_back(std::move(row));
        FModelRowsOfData.erase(kept);
    }
    // Recorded last, because the code above needs the old pair to file the outgoing rows.
    FRememberedFamily = family;
    FRememberedData = data;
}

void TAnalysisPrefModel::RememberAllSettings()
{
    // Unlike AddSetting, this overwrites existing memories with what the rows hold now.
    for (const auto &row : FSettings)
        RememberSetting(*row);
}

QStringList TAnalysisPrefModel::StoreSettingsToOptions() const
{
    QStringList options;
    // Uses the display value, so a row that is not applicable is passed on with the text it shows
    // rather than its stored value.
    for (const auto &row : FSettings)
        options << row->GetName() + QLatin1Char('=') + row->GetDisplayValue();
    return options;
}

TAnalysisSetting *TAnalysisPrefModel::AddSetting(std::unique_ptr<TAnalysisSetting> ARow)
{
    // A new row never overwrites what the user chose before: a row that is
    // built read-only or not applicable would otherwise erase the memory that
    // the update passes bring back.
    if (!FindRememberedSetting(ARow->GetName(), ARow->GetSettingType()))
        RememberSetting(*ARow);
    // The rows are held by pointer, so the address returned stays good when the vector grows with
    // later rows.
    FSettings.push_back(std::move(ARow));
    return FSettings.back().get();
}

TAnalysisSetting *TAnalysisPrefModel::AddStringSetting(const QString &AName, const QString &AValue,
                                                       bool AReadOnly, bool AApplicable)
{
    auto row = std::make_unique<TStringAnalysisSetting>(IndentLevelOf(AName));
    QString value = AValue;
    const TAnalysisSetting *remembered = FindRememberedSetting(AName, stString);
    // A read-only row shows the caller's text, as the user could not have chosen it; an editable
    // one prefers the remembered text, even over AValue.
    if (remembered && !AReadOnly)
        value = remembered->GetValueString();
    row->SetNameAndValue(AName, value);
    row->SetReadOnlyAndApplicable(AReadOnly, AApplicable);
    return AddSetting(std::move(row));
}

TAnalysisSetting *TAnalysisPrefModel::AddHeader(const QString &AName)
{
    return AddStringSetting(AName, QString(P::HeaderValue), true, true);
}

namespace {

// One table serves integer and float rows. The integer rows cast each number back to int; the
// largest limit, 2147483647, is exact in a double and still fits.
struct TNumericDefault
{
    QLatin1String Name;
    double Min, Max, Step, Default;
};

// Ranges, steps and first values of the numeric rows.
const TNumericDefault NumericDefaults[] = {
    {O::GammaParameter, 0.05, 999, 0.1, 1},
    {O::NoOfGammaCategories, 2, 16, 1, 5},
    {O::FixedTsTvRatio, 0.05, 100, 0.1, 2},
    {R::SiteCoverage, 5, 100, 5, 95},
    {O::NoOfBootReps, 50, 10000, 100, 500},
    {O::NoOfMonteCarloReps, 50, 10000, 100, 500},
    {O::MaxTreesToRetain, 1, 10000, 100, 100},
    {O::MESearchLevel, 1, 2, 1, 1},
    {O::MPSearchLevel, 1, 3, 1, 1},
    {O::NoOfInitialTrees, 1, 100000, 1, 10},
    {R::NumberOfThreads, 1, 1000000, 1, 1},
    {R::MaxRateRatio, 5, 100, 5, 20},
    {R::MaxExecutionTime, -1, 2147483647.0, 1, -1},
};

const TNumericDefault *NumericDefaultOf(const QString &AName)
{
    for (const TNumericDefault &d : NumericDefaults)
        if (AName == d.Name)
            return &d;
    // Null for a name without an entry: integer rows then keep the limits of their class, and
    // float rows start at their minimum.
    return nullptr;
}

bool IsDeepSearch(const QString &AMethod)
{
    // These two methods raise the upper limit of the MP search level from 3 to 5.
    return AMethod == C::SPRSearch || AMethod == C::TBRSearch;
}

} // namespace

TAnalysisSetting *TAnalysisPrefModel::AddIntegerSetting(const QString &AName, bool AReadOnly,
                                                        bool AApplicable)
{
    auto row = std::make_unique<TIntegerAnalysisSetting>(IndentLevelOf(AName));
    row->SetName(AName);
    if (const TNumericDefault *d = NumericDefaultOf(AName)) {
        row->SetMin(static_cast<int>(d->Min));
        row->SetMax(static_cast<int>(d->Max));
        row->SetIncrement(static_cast<int>(d->Step));
        row->SetValue(static_cast<int>(d->Default));
    }
    // Reads the search method from the rows already built, so that row has to be added before this
    // one. The limit is raised before the clamp below, or a remembered level of 5 would be cut to
    // 3.
    if (AName == O::MPSearchLevel && IsDeepSearch(Value(QString(O::MPSearchMethod))))
        row->SetMax(5);
    // Replaces the table's default by all processors but one: 8 give 7, and a single one still
    // gives 1.
    if (AName == R::NumberOfThreads)
        row->SetValue(std::max(1, Environment.LogicalProcessors - 1));
    // The cast gives null when nothing is remembered, and the default stands. Otherwise the value
    // is fitted to the present limits: a search level of 5 comes back as 3 once the limit is 3
    // again.
    if (const auto *remembered =
            dynamic_cast<const TIntegerAnalysisSetting *>(FindRememberedSetting(AName, stInteger)))
        row->SetValue(std::clamp(remembered->GetValue(), row->GetMin(), row->GetMax()));
    row->SetReadOnlyAndApplicable(AReadOnly, AApplicable);
    return AddSetting(std::move(row));
}

TAnalysisSetting *TAnalysisPrefModel::AddFloatSetting(const QString &AName, bool AReadOnly,
                                                      bool AApplicable)
{
    auto row = std::make_unique<TFloatAnalysisSetting>(IndentLevelOf(AName));
    row->SetName(AName);
    if (const TNumericDefault *d = NumericDefaultOf(AName)) {
        row->SetMin(d->Min);
        row->SetMax(d->Max);
        row->SetIncrement(d->Step);
        row->SetValue(d->Default);
    } else {
        row->SetValue(row->GetMin());
    }
    // Same rule as for integer rows: the remembered number wins over the default, but is brought
    // into the range set above.
    if (const auto *remembered =
            dynamic_cast<const TFloatAnalysisSetting *>(FindRememberedSetting(AName, stFloat)))
        row->SetValue(std::clamp(remembered->GetValue(), row->GetMin(), row->GetMax()));
    row->SetReadOnlyAndApplicable(AReadOnly, AApplicable);
    return AddSetting(std::move(row));
}

TAnalysisSetting *TAnalysisPrefModel::AddPickListSetting(const QString &AName,
                                                         const QString &APickList)
{
    auto row = std::make_unique<TPickListAnalysisSetting>(IndentLevelOf(AName));
    row->SetNameAndPickList(AName, APickList);
    const auto *remembered =
        dynamic_cast<const TPickListAnalysisSetting *>(FindRememberedSetting(AName, stPicklist));
    // The choice is taken back only when the whole list is the same and still holds the value. A
    // changed list starts with the row's own first value.
    if (remembered && remembered->GetPickListString() == row->GetPickListString() &&
        row->GetPickListItems().contains(remembered->GetValueString()))
        row->SetValue(remembered->GetValueString());
    // A memory of another list stays: an update pass may give the row that
    // list again and restore the choice (the variance methods do).
    return AddSetting(std::move(row));
}

void TAnalysisPrefModel::SetSettingValue(const QString &AName, const QString &AValue)
{
    TAnalysisSetting *row = FindSetting(AName);
    if (!row)
        return;
    // Keep the value being replaced when it is one the user could have chosen.
    if (TAnalysisSetting *remembered = FindRememberedSetting(AName, row->GetSettingType());
        remembered && row->GetIsApplicable() && row->GetDisplayValue() != C::NotApplicable)
        remembered->SetValueFromString(row->GetValueString());
    row->SetValueFromString(AValue);
}

void TAnalysisPrefModel::SetFlags(const QString &AName, bool AReadOnly, bool AApplicable)
{
    // A name without a row is ignored, so callers need not check which rows the analysis has.
    if (TAnalysisSetting *row = FindSetting(AName))
        row->SetReadOnlyAndApplicable(AReadOnly, AApplicable);
}

void TAnalysisPrefModel::Restore(const QString &AName)
{
    TAnalysisSetting *row = FindSetting(AName);
    if (!row)
        return;
    // Only a memory of the row's present type will do; after a row has changed type, the memory of
    // its former type is left alone.
    const TAnalysisSetting *remembered = FindRememberedSetting(AName, row->GetSettingType());
    if (!remembered)
        return;
    const QString value = remembered->GetValueString();
    // An empty text is a valid choice for a text row only; for other types it means there is
    // nothing to restore.
    if (value.isEmpty() && row->GetSettingType() != stString)
        return;
    if (auto *pick = dynamic_cast<TPickListAnalysisSetting *>(row)) {
        // A choice the present list does not offer is dropped silently, and the row keeps its
        // value.
        if (pick->GetPickListItems().contains(value))
            pick->SetValue(value);
        return;
    }
    if (value != C::NotApplicable)
        row->SetValueFromString(value);
}

void TAnalysisPrefModel::ReplacePickList(const QString &AName, const QString &APickList)
{
    const int index = FindIndex(AName);
    if (index < 0)
        return;
    auto &slot = FSettings[static_cast<std::size_t>(index)];
    // A row that already is a pick list keeps its object, so pointers to it stay good; other types
    // are replaced further down.
    if (auto *pick = dynamic_cast<TPickListAnalysisSetting *>(slot.get())) {
        const bool readOnly = pick->GetIsReadOnly();
        pick->SetPickListString(APickList);
        // A list of one item is fixed; a longer one is as editable as before.
        if (pick->GetPickListItems().size() > 1)
            pick->SetIsReadOnly(readOnly && !pick->GetIsApplicable());
        // The memory gets the new list too, because AddPickListSetting takes back a choice only
        // when both lists are equal.
        if (auto *remembered =
                dynamic_cast<TPickListAnalysisSetting *>(FindRememberedSetting(AName, stPicklist)))
            remembered->SetPickListString(APickList);
        return;
    }
    // The old row is destroyed when the slot is assigned, so its indent level is read first.
    auto row = std::make_unique<TPickListAnalysisSetting>(slot->GetIndentLevel());
    row->SetNameAndPickList(AName, APickList);
    slot = std::move(row);
    // Stores the new list row as the pick-list memory of this name. A text or number memory of the
    // same name is untouched, as its type differs.
    RememberSetting(*slot);
}

void TAnalysisPrefModel::ReplaceWithString(const QString &AName, const QString &AValue)
{
    const int index = FindIndex(AName);
    if (index < 0)
        return;
    auto &slot = FSettings[static_cast<std::size_t>(index)];
    // The memory is not updated here, so the choice made in the former row survives and can return
    // when the row is built or made editable again.
    auto row = std::make_unique<TStringAnalysisSetting>(slot->GetIndentLevel());
    row->SetNameAndValue(AName, AValue);
    row->SetReadOnlyAndApplicable(true, true);
    slot = std::move(row);
}

// ---- one showing -----------------------------------------------------------

bool TAnalysisPrefModel::ChangeRow(const QString &AName, const QString &AValue)
{
    TAnalysisSetting *row = FindSetting(AName);
    // Returns false for a refused edit; the caller can then show the row's value again.
    if (!row || row->GetIsReadOnly() || !row->GetIsApplicable())
        return false;
    if (auto *pick = dynamic_cast<TPickListAnalysisSetting *>(row)) {
        // The text must match an item exactly, including case.
        if (!pick->GetPickListItems().contains(AValue))
            return false;
        pick->SetValue(AValue);
    } else if (AValue == C::NotApplicable || !row->SetValueFromString(AValue)) {
        return false;
    } else if (auto *number = dynamic_cast<TFloatAnalysisSetting *>(row);
               number &&
               (number->GetValue() < number->GetMin() || number->GetValue() > number->GetMax())) {
        // The float rows take any number; the grid's editor keeps to the range.
        const TAnalysisSetting *remembered = FindRememberedSetting(AName, stFloat);
        // SetValueFromString has already changed the row when the range is tested, so a good value
        // has to be put back: 2000 for a gamma parameter limited to 999 returns to the remembered
        // number, or to the minimum if there is none.
        number->SetValue(remembered
                             ? StrToFloatWithDefault(remembered->GetValueString(), number->GetMin())
                             : number->GetMin());
        return false;
    }
    // The memory is brought up to date before the dependent rows are, because the update passes
    // restore values from it.
    if (TAnalysisSetting *remembered = FindRememberedSetting(AName, row->GetSettingType()))
        remembered->SetValueFromString(row->GetValueString());
    else
        RememberSetting(*row);
    if (AName == QLatin1String(AnalysisOption::UserTreeFile))
        FLastUserTreeFile = row->GetValueString();
    // Has to be the last step: an update pass may replace row objects, so the row pointer is not
    // used after it.
    UpdateDependentSettings(AName);
    return true;
}

void TAnalysisPrefModel::SetupPacks()
{
    // Both packs are filled from the same snapshot of the rows, so they cannot disagree about an
    // option.
    const QStringList options = StoreSettingsToOptions();
    FDistPack.SetupFromOptions(AnalysisKind, options, FContainsCodingNuc);
    FTreePack.SetupFromOptions(AnalysisKind, options);
}

QString TAnalysisPrefModel::Accept()
{
    // The packs come first, since the checks below read the tree type and the file name from them.
    // An empty result means the settings are accepted; any other text is the message for the user.
    SetupPacks();
    // A file is demanded only when the tree is a user tree and one of the two tree rows says it
    // comes from a file.
    if (FTreePack.DoesContain(ttUserTree) &&
        (SettingValueIs(QString(O::TreeToUse), QString(C::UseTreeFromFile)) ||
         SettingValueIs(QString(O::InitialTreeForML), QString(C::UseTreeFromFile)))) {
        const QString file = FTreePack.TreeFile().trimmed();
        if (file.isEmpty())
            return QStringLiteral("You need must specify a tree file in order to continue.");
        // Also turns down the name of an existing directory.
        if (!QFileInfo(file).isFile())
            return QStringLiteral("The tree file you specified does not exist.");
    }
    // Reached only after the checks pass, so a refused attempt does not overwrite the memories.
    RememberAllSettings();
    return QString();
}

// ---- panels ----------------------------------------------------------------

QString TAnalysisPrefModel::CodonPositionsText() const
{
    // The order follows the box indexes 0 to 3, which are also the bit numbers in
    // GetCodonPositions. With all but the third box checked the text is "1st,2nd,Non-Coding".
    static const char *const Names[] = {"1st", "2nd", "3rd", "Non-Coding"};
    QStringList chosen;
    for (int i = 0; i < 4; ++i)
        if (FCodonPositions[static_cast<std::size_t>(i)])
            chosen << QString::fromLatin1(Names[i]);
    return chosen.join(QLatin1Char(','));
}

QString TAnalysisPrefModel::SetCodonPosition(int APosition, bool AChecked)
{
    // An index outside 0 to 3 changes nothing and gives no message.
    if (APosition < 0 || APosition > 3)
        return QString();
    // The change is tried on a copy, so a refusal leaves the boxes as they were and at least one
    // stays checked.
    auto next = FCodonPositions;
    next[static_cast<std::size_t>(APosition)] = AChecked;
    if (std::none_of(next.begin(), next.end(), [](bool b) { return b; }))
        return QStringLiteral("Please select at least one type of position.");
    FCodonPositions = next;
    // The boxes are the choice; the row shows what they hold.
    if (TAnalysisSetting *row = FindSetting(QString(R::CodonPositions));
        row && row->GetIsApplicable() && Value(QString(O::SubstitutionsType)) == C::Nucleotide)
        row->SetValueFromString(CodonPositionsText());
    return QString();
}

bool TAnalysisPrefModel::CodonPanelShown() const
{
    const TAnalysisSetting *row = FindSetting(QString(R::CodonPositions));
    // The text is tested as well as the flag, because a row can be applicable and still show the
    // not-applicable text.
    return row && row->GetIsApplicable() && row->GetDisplayValue() != C::NotApplicable;
}

QString TAnalysisPrefModel::SetSiteLabelChecked(QChar ALabel, bool AChecked)
{
    auto it = std::find_if(FSiteLabels.begin(), FSiteLabels.end(),
                           [&](const auto &l) { return l.first == ALabel; });
    // An unknown label is ignored without a message.
    if (it == FSiteLabels.end())
        return QString();
    if (!AChecked) {
        const auto checked = std::count_if(FSiteLabels.begin(), FSiteLabels.end(),
                                           [](const auto &l) { return l.second; });
        // Only a label that is still checked can be the last one; unchecking one that is already
        // off is harmless and passes.
        if (it->second && checked <= 1)
            return QStringLiteral("Unchecking all Labels will result in an empty dataset. Please "
                                  "select at least one label");
    }
    it->second = AChecked;
    return QString();
}

bool TAnalysisPrefModel::LabelsPanelShown() const
{
    return SettingExists(QString(R::LabelsToInclude)) &&
           SettingValueIs(QString(R::LabelledSites), QString(P::SitesWithSelectedLabels));
}

bool TAnalysisPrefModel::TimeLimitPanelShown() const
{
    // The presence of the row is enough; its value and flags play no part.
    return SettingExists(QString(R::MaxExecutionTime));
}

// ---- data symbols ----------------------------------------------------------

void TAnalysisPrefModel::RestoreDefaultSymbols()
{
    GapSymbol = QStringLiteral("-");
    IdenticalSymbol = QStringLiteral(".");
    MissingSymbol = QStringLiteral("?");
}

QString TAnalysisPrefModel::ValidateSymbols(TSnTokenCode ADataType) const
{
    const bool sequenceKind = ADataType == snNucleotide || ADataType == snProtein;
    auto valid = [&](QChar c) {
        // The usual three symbols are accepted for any data type, before the letter rules apply.
        if (c == QLatin1Char('-') || c == QLatin1Char('.') || c == QLatin1Char('?'))
            return true;
        if (c.unicode() > 127 || !c.isLetter())
            return false;
        const QString refused =
            sequenceKind ? QStringLiteral("ABCDGHKMRSTUVWY") : QStringLiteral("JOUX");
        return !refused.contains(c);
    };
    // An empty symbol becomes a null character, which is no letter and so is reported as invalid.
    // Two empty symbols also count as equal and add the message about different symbols.
    auto first = [](const QString &s) { return s.isEmpty() ? QChar() : s.at(0); };
    const QChar missing = first(MissingSymbol), identical = first(IdenticalSymbol),
                gap = first(GapSymbol);
    const QString crlf = QStringLiteral("\r\n");
    // The messages add up, one line per problem, so the user sees them all at once; an empty
    // result means that the symbols can be used.
    QString message;
    if (!valid(missing))
        message += QStringLiteral("Invalid Missing data symbol: ") + missing + crlf;
    if (!valid(identical))
        message += QStringLiteral("Invalid identical symbol: ") + identical + crlf;
    if (!valid(gap))
        message += QStringLiteral("Invalid alignment gap symbol: ") + gap + crlf;
    if (missing == identical || identical == gap || missing == gap)
        message += QStringLiteral("Three symbols must be different. Found: Missing(") + missing +
                   QStringLiteral("),Identical(") + identical + QStringLiteral("),Gap(") + gap +
                   QLatin1Char(')') + crlf;
    return message;
}

// ---- queries ---------------------------------------------------------------

bool TAnalysisPrefModel::GetLabelledSitesOnly() const
{
    return SettingExists(QString(R::LabelsToInclude)) &&
           SettingValueIs(QString(R::LabelledSites), QString(P::SitesWithSelectedLabels));
}

bool TAnalysisPrefModel::GetUnlabelledSitesOnly() const
{
    return SettingExists(QString(R::LabelsToInclude)) &&
           SettingValueIs(QString(R::LabelledSites), QString(P::UnlabelledSites));
}

bool TAnalysisPrefModel::IsSiteLabelChecked(QChar ALabel) const
{
    for (const auto &label : FSiteLabels)
        if (label.first == ALabel)
            return label.second;
    // A label that was never added counts as unchecked.
    return false;
}

int TAnalysisPrefModel::GetBootReps() const
{
    const auto *row =
        dynamic_cast<const TIntegerAnalysisSetting *>(FindSetting(QString(O::NoOfBootReps)));
    // 0 stands for no bootstrap: either the row is missing or it does not apply to the present
    // choices.
    return row && row->GetIsApplicable() ? row->GetValue() : 0;
}

bool TAnalysisPrefModel::IsCompleteDeletion() const
{
    // Without a gaps row this test and the two below all give false, so none of them can be taken
    // as the opposite of another.
    return SettingValueIs(QString(R::GapsTreatment), QString(C::CompleteDeletion));
}

bool TAnalysisPrefModel::IsPartialDeletion() const
{
    return SettingValueIs(QString(R::GapsTreatment), QString(C::PartialDeletion));
}

bool TAnalysisPrefModel::IsPairwiseDeletion() const
{
    return SettingValueIs(QString(R::GapsTreatment), QString(C::PairwiseDeletion));
}

int TAnalysisPrefModel::GetSiteCoverage() const
{
    // The coverage has a meaning only under partial deletion; -1 marks the other treatments and a
    // text that is no whole number.
    if (!IsPartialDeletion())
        return -1;
    bool ok = false;
    const int value = Value(QString(R::SiteCoverage)).toInt(&ok);
    return ok ? value : -1;
}

int TAnalysisPrefModel::GetCodonPositions() const
{
    if (!SettingExists(QString(R::CodonPositions)))
        return 0;
    int bits = 0;
    // One bit per box: 1st is 1, 2nd is 2, 3rd is 4 and Non-Coding is 8, so the three coding
    // positions together give 7. The 0 above is kept for analyses without the row.
    for (int i = 0; i < 4; ++i)
        if (FCodonPositions[static_cast<std::size_t>(i)])
            bits |= 1 << i;
    return bits;
}

double TAnalysisPrefModel::GetBLensFilter() const
{
    const TAnalysisSetting *row = FindSetting(QString(R::BranchSwapFilter));
    // Three outcomes stay apart: -1 for no such row, NoBranchSwapFilter for a row set to none, and
    // a number from the table for a named strength.
    if (!row)
        return -1.0;
    const QString v = row->GetDisplayValue();
    if (v == C::None)
        return NoBranchSwapFilter;
    // The weaker the filter, the larger the number. A text that is missing from this table ends in
    // the exception below, so a new choice in the pick list needs an entry here.
    const std::pair<QLatin1String, double> filters[] = {{P::VeryStrong, 2.5},
                                                        {P::Strong, 3.0},
                                                        {P::Moderate, 3.5},
                                                        {P::Weak, 4.0},
                                                        {P::VeryWeak, 4.5}};
    for (const auto &f : filters)
        if (v == f.first)
            return f.second;
    throw EVexaError(QStringLiteral("Invalid Branch length filter selected"));
}

void TAnalysisPrefModel::GetTaxaTriplet(int &A, int &B, int &AOutgroup) const
{
    auto indexOf = [&](QLatin1String AName) -> int {
        const auto *row =
            dynamic_cast<const TPickListAnalysisSetting *>(FindSetting(QString(AName)));
        // -1 for a missing row. Two missing rows therefore count as equal and raise the error
        // below.
        return row ? row->GetItemIndex() : -1;
    };
    A = indexOf(R::TaxonA);
    B = indexOf(R::TaxonB);
    AOutgroup = indexOf(R::Outgroup);
    // The results are already written when this throws, so a caller that catches the error must
    // not use them.
    if (A == B || B == AOutgroup || A == AOutgroup)
        throw EVexaError(QStringLiteral("The three selected taxa (A, B, and Outgroup) are not "
                                        "unique. Please ensure they are unique."));
}

int TAnalysisPrefModel::GetNumThreads() const
{
    const TAnalysisSetting *row = FindSetting(QString(R::NumberOfThreads));
    if (!row)
        return 1;
    const QString v = row->GetDisplayValue().trimmed();
    // These texts stand for a row without a usable number; the analysis then runs on one thread.
    if (v.isEmpty() || v == C::NotApplicable || v == P::ThreadsLocked)
        return 1;
    bool ok = false;
    const int n = v.toInt(&ok);
    return ok && n > 0 ? n : 1;
}

int TAnalysisPrefModel::GetMLInitialTreeMethod() const
{
    const QString v = Value(QString(O::InitialTreeForML)).trimmed();
    if (v == C::MLInitialNJ)
        return 0;
    if (v == C::MLInitialBioNJ)
        return 1;
    if (v == C::MLInitialMP)
        return 3;
    // Also the answer when the row is missing or holds a text not listed above, so a new method
    // needs its own case before this line.
    return 4;
}

TClockLevel TAnalysisPrefModel::GetClockLevel() const
{
    const TAnalysisSetting *row = FindSetting(QString(R::ClockStringency));
    // The setting may be under either of two row names; the first one wins if both exist.
    if (!row)
        row = FindSetting(QString(R::ClockStringencyType));
    if (!row)
        return clUnknown;
    const QString v = row->GetDisplayValue();
    if (v == P::AllClocks)
        return clNoStdErr;
    if (v == P::ManyClocks)
        return clOneStdErr;
    if (v == P::FewClocks)
        return clTwoStdErr;
    if (v == P::FewerClocks)
        return clThreeStdErr;
    return clUnknown;
}

double TAnalysisPrefModel::GetMaxRateRatio() const
{
    bool ok = false;
    // The conversion expects a decimal point whatever the system's locale. A missing row gives an
    // empty text, which does not convert either and raises the same error.
    const double v = Value(QString(R::MaxRateRatio)).trimmed().toDouble(&ok);
    if (!ok)
        throw EVexaError(
            QStringLiteral("Invalid value for Max Relative Rate Ratio. Must be a numeric value"));
    return v;
}

QStringList TAnalysisPrefModel::GetAnalysisPrefsChosen() const
{
    QStringList lines{QStringLiteral("Analysis ") + QString(P::HeaderValue)};
    int width = 0;
    // A first pass finds the longest name among the rows that will be listed, so the values line
    // up. With a longest name of 30 characters the width passed on is 40.
    for (const auto &row : FSettings)
        if (row->GetIsApplicable())
            width = std::max(width, static_cast<int>(row->GetDisplayName().size()));
    width += 10;
    for (const auto &row : FSettings)
        if (row->GetIsApplicable())
            lines << QStringLiteral("  ") + row->GetFormattedLine(width);
    return lines;
}
