#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TVexaIniFile;

// One remembered choice as the settings menu shows it: its full text is both
// the menu caption and the ini key.
struct TYesNoSettingItem
{
    QString Caption;
    bool Checked = false;
    bool Enabled = true;
};

// The yes/no settings: answers in the section "settings", written when set;
// checked states in the section "checked", written by Save. The items are the
// model of the main window's settings menu, which observes them.
//
// Collecting usage data is opt-in: its item counts as checked only once the
// user has ticked it, which stores the answer "True"; a checked state that
// came with a default file is not taken as consent.
//
// A settings file that cannot be read or written is reported once; the program
// goes on with what it has in memory and never overwrites a file it could not read.
class TYesNoSettings
{
public:
    static const QString SettingsSection;
    static const QString CheckedSection;
    static const QString PrototyperNoticeText;
    static const QString UsageDataText;

    TYesNoSettings();
    ~TYesNoSettings();

    void Load(const QString &AFileName);
    void Set(const QString &AName, bool AChecked, const QString &AValue);
    bool Get(const QString &AName, bool &AChecked, QString &AValue) const;
    void Save();
    bool IsPrototyperNoticeSuppressed();
    bool UsageDataCollectionAllowed() const;

    int Count() const { return int(FItems.size()); }
    const TYesNoSettingItem &Item(int AIndex) const { return FItems[AIndex]; }
    int IndexOf(const QString &ACaption) const;
    // The user ticked or cleared an item in the menu.
    void ItemClicked(int AIndex, bool AChecked);
    void EnableAll();
    // Told when the items change (added, checked, enabled, reloaded).
    void SetOnChanged(std::function<void()> AHandler) { FOnChanged = std::move(AHandler); }
    bool Loaded() const { return FIni != nullptr; }

    // "True"/"False" in any letter case, or a number where 0 is false; anything else is false.
    static bool CheckedValueToBool(const QString &AValue);

private:
    void Write(const QString &ASection, const QString &AKey, const QString &AValue);
    void Changed();
    int AddItem(const QString &ACaption, bool AChecked);

    std::unique_ptr<TVexaIniFile> FIni;
    std::vector<TYesNoSettingItem> FItems;
    std::function<void()> FOnChanged;
    bool FWriteFailureReported = false;
};

// The program's one store, open from the main window's creation to the end.
TYesNoSettings &YesNoSettings();
void LoadYesNoSettings(const QString &AFileName);
void SetYesNoSetting(const QString &AName, bool AChecked, const QString &AValue);
bool GetYesNoSetting(const QString &AName, bool &AChecked, QString &AValue);
void SaveYesNoSettings();
bool IsPrototyperNoticeSuppressed();
bool UsageDataCollectionAllowed();
