/*
 * Keeps yes/no answers in a list in memory and mirrors them to an ini file. Load rebuilds the list
 * from the stored checked states, Set and Get pair a list entry with its stored answer, and Save
 * writes the checked states back. Captions double as ini keys and are matched without regard to
 * ASCII letter case. Changes to the list end in Changed, which runs the observer's handler. The
 * free functions at the end forward to one shared store; before its first Load, writes go to an
 * ini object without a file.
 */
#include "foundation/YesNoSettings.h"

#include "foundation/ErrorMessages.h"
#include "foundation/VexaCustomIniFile.h"
#include "foundation/VexaStrings.h"

const QString TYesNoSettings::SettingsSection = QStringLiteral("settings");
const QString TYesNoSettings::CheckedSection = QStringLiteral("checked");
const QString TYesNoSettings::PrototyperNoticeText =
    QStringLiteral("Protoyper: Do not display a Protoyper mode notification again.");
const QString TYesNoSettings::UsageDataText =
    QStringLiteral("Global: Allow Vexa to collect anonymous usage data.");

namespace {

bool IsTrueAnswer(const QString &AValue)
{
    return SameTextAscii(AValue.trimmed(), QStringLiteral("True"));
}

} // namespace

TYesNoSettings::TYesNoSettings() = default;
TYesNoSettings::~TYesNoSettings() = default;

bool TYesNoSettings::CheckedValueToBool(const QString &AValue)
{
    const QString value = AValue.trimmed();
    if (SameTextAscii(value, QStringLiteral("True")))
        return true;
    if (SameTextAscii(value, QStringLiteral("False")))
        return false;
    bool ok = false;
    // A number too large for long long fails the conversion and so counts as false, as does text
    // such as "yes"; "1" and "-3" give true.
    const long long number = value.toLongLong(&ok);
    return ok && number != 0;
}

void TYesNoSettings::Changed()
{
    if (FOnChanged)
        FOnChanged();
}

void TYesNoSettings::Load(const QString &AFileName)
{
    // The list and the failure flag are reset first, so a reload neither keeps old items nor stays
    // silent because of an earlier file's failure.
    FItems.clear();
    FWriteFailureReported = false;
    try {
        FIni = std::make_unique<TVexaIniFile>(AFileName, false);
    } catch (const EVexaError &e) {
        // An ini object without a file name keeps the settings in memory only.
        FIni = std::make_unique<TVexaIniFile>(QString(), false);
        // The warning below already says that changes will not be saved, so later failures in
        // Write stay silent.
        FWriteFailureReported = true;
        ShowWarningMessage(
            QStringLiteral("The settings file could not be read, so the default settings are used "
                           "and changes to them will not be saved. ") +
            e.message());
    }
    if (FIni->SectionExists(SettingsSection) && FIni->SectionExists(CheckedSection)) {
        for (const TVexaIniSection &section : FIni->Sections()) {
            if (section.IsComment || !SameTextAscii(section.Name, CheckedSection))
                continue;
            for (const TVexaIniKey &key : section.Keys) {
                // A repeated key is dropped: the first one in the section decides the state.
                if (key.IsComment || key.Ident.isEmpty() || IndexOf(key.Ident) >= 0)
                    continue;
                bool checked = CheckedValueToBool(key.Value);
                if (SameTextAscii(key.Ident, UsageDataText))
                    checked = checked &&
                              IsTrueAnswer(FIni->ReadString(SettingsSection, key.Ident, QString()));
                AddItem(key.Ident, checked);
            }
            break;
        }
    }
    // Runs once after the whole reload, also when no item was found; AddItem itself does not
    // notify.
    Changed();
}

int TYesNoSettings::IndexOf(const QString &ACaption) const
{
    for (size_t i = 0; i < FItems.size(); ++i)
        if (SameTextAscii(FItems[i].Caption, ACaption))
            return int(i);
    return -1;
}

// Does not look for duplicates, so callers check IndexOf first.
int TYesNoSettings::AddItem(const QString &ACaption, bool AChecked)
{
    FItems.push_back({ACaption, AChecked, true});
    return int(FItems.size()) - 1;
}

void TYesNoSettings::Write(const QString &ASection, const QString &AKey, const QString &AValue)
{
    if (!FIni)
        FIni = std::make_unique<TVexaIniFile>(QString(), false);
    try {
        FIni->WriteString(ASection, AKey, AValue);
    } catch (const EVexaError &e) {
        // Save calls this once per item, so without the flag one unwritable file would bring up a
        // warning for each of them.
        if (!FWriteFailureReported) {
            FWriteFailureReported = true;
            ShowWarningMessage(QStringLiteral("Your settings could not be saved. ") + e.message());
        }
    }
}

void TYesNoSettings::Set(const QString &AName, bool AChecked, const QString &AValue)
{
    int index = IndexOf(AName);
    if (index < 0)
        index = AddItem(AName, AChecked);
    FItems[index].Checked = AChecked;
    // The answer is stored before observers are told, so a handler that calls Get finds the new
    // one.
    Write(SettingsSection, AName, AValue);
    Changed();
}

bool TYesNoSettings::Get(const QString &AName, bool &AChecked, QString &AValue) const
{
    const int index = IndexOf(AName);
    // An unknown name leaves both output arguments as the caller set them.
    if (index < 0)
        return false;
    AChecked = FItems[index].Checked;
    if (FIni)
        AValue = FIni->ReadString(SettingsSection, AName, AValue);
    return true;
}

void TYesNoSettings::Save()
{
    for (const TYesNoSettingItem &item : FItems) {
        QString caption = item.Caption;
        // Only the first '&' is removed, and from a copy: "&Global" is stored under "Global" while
        // the item keeps its caption.
        const qsizetype amp = caption.indexOf(QLatin1Char('&'));
        if (amp >= 0)
            caption.remove(amp, 1);
        Write(CheckedSection, caption,
              item.Checked ? QStringLiteral("True") : QStringLiteral("False"));
    }
}

bool TYesNoSettings::IsPrototyperNoticeSuppressed()
{
    const int index = IndexOf(PrototyperNoticeText);
    if (index < 0)
        return false;
    // Asking also enables the item and notifies, which is why this method is not const.
    FItems[index].Enabled = true;
    Changed();
    return FItems[index].Checked;
}

bool TYesNoSettings::UsageDataCollectionAllowed() const
{
    const int index = IndexOf(UsageDataText);
    // The stored answer is checked as well as the tick, because Set can tick the item while
    // storing another answer.
    return index >= 0 && FItems[index].Checked && FIni &&
           IsTrueAnswer(FIni->ReadString(SettingsSection, UsageDataText, QString()));
}

void TYesNoSettings::ItemClicked(int AIndex, bool AChecked)
{
    if (AIndex < 0 || AIndex >= Count())
        return;
    // For other items the new state stays in memory until the next Save.
    FItems[AIndex].Checked = AChecked;
    // The user's own tick is the consent to collect usage data; it is stored at once.
    if (SameTextAscii(FItems[AIndex].Caption, UsageDataText))
        Write(SettingsSection, FItems[AIndex].Caption,
              AChecked ? QStringLiteral("True") : QStringLiteral("False"));
    Changed();
}

void TYesNoSettings::EnableAll()
{
    for (TYesNoSettingItem &item : FItems)
        item.Enabled = true;
    Changed();
}

// ---------------------------------------------------------------------------

TYesNoSettings &YesNoSettings()
{
    static TYesNoSettings store;
    return store;
}

void LoadYesNoSettings(const QString &AFileName)
{
    YesNoSettings().Load(AFileName);
}

void SetYesNoSetting(const QString &AName, bool AChecked, const QString &AValue)
{
    YesNoSettings().Set(AName, AChecked, AValue);
}

bool GetYesNoSetting(const QString &AName, bool &AChecked, QString &AValue)
{
    return YesNoSettings().Get(AName, AChecked, AValue);
}

void SaveYesNoSettings()
{
    YesNoSettings().Save();
}

bool IsPrototyperNoticeSuppressed()
{
    return YesNoSettings().IsPrototyperNoticeSuppressed();
}

bool UsageDataCollectionAllowed()
{
    return YesNoSettings().UsageDataCollectionAllowed();
}
