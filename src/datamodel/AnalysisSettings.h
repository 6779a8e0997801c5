#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

class QJsonObject;

// The kinds of value a setting holds; their names are written into the JSON form.
enum TSettingType : int
{
    stInteger = 0,
    stFloat,
    stString,
    stPicklist,
    stNone
};
QString SettingTypeName(TSettingType AType);

// A JSON object whose members keep the order in which they were added, as
// the JSON form of a setting lists them.
class TOrderedJsonObject
{
public:
    void Add(const QString &AName, const QJsonValue &AValue)
    {
        FMembers.emplace_back(AName, AValue);
    }
    const std::vector<std::pair<QString, QJsonValue>> &Members() const { return FMembers; }
    // Compact JSON text with the members in order.
    QString ToJson() const;

private:
    std::vector<std::pair<QString, QJsonValue>> FMembers;
};

// One row of an options list: a named value of one kind with its display
// name, indentation, flags and the command-line flags an outside aligner takes.
class TAnalysisSetting
{
public:
    virtual ~TAnalysisSetting() = default;

    virtual QString GetLongCmdFlag();
    virtual QString GetShortCmdFlag();
    // The value as the dialog shows it and the option lines carry it.
    virtual QString GetDisplayValue() const = 0;
    virtual std::unique_ptr<TAnalysisSetting> Clone() const = 0;
    // False when the text is refused; the value is then unchanged.
    virtual bool SetValueFromString(const QString &AValue) = 0;
    // The value regardless of applicability.
    virtual QString GetValueString() const = 0;
    virtual TOrderedJsonObject SaveToJson();
    // Raises EVexaError on malformed or incomplete JSON and then leaves the setting unchanged.
    virtual bool LoadFromJson(const QString &AJson) = 0;

    TSettingType GetSettingType() const { return FSettingType; }
    bool GetIsReadOnly() const { return FIsReadOnly; }
    bool GetIsApplicable() const { return FIsApplicable; }
    void SetIsReadOnly(bool AValue) { FIsReadOnly = AValue; }
    void SetIsApplicable(bool AValue) { FIsApplicable = AValue; }
    void SetReadOnlyAndApplicable(bool AReadOnly, bool AApplicable);
    QString GetName() const { return FName; }
    // Also fills the display name while that is still empty.
    void SetName(const QString &AName);
    void SetDisplayName(const QString &AName);
    QString GetDescription() const { return Description; }
    void SetDescription(const QString &AText);
    void SetShortCmdFlag(const QString &AFlag);
    void SetLongCmdFlag(const QString &AFlag);
    int GetIndentLevel() const { return FIndentLevel; }
    // The display name indented by three blanks per level.
    QString GetDisplayName() const;
    QString GetOptionLine() const;
    // AFormat applied to the name and the display value ("%-20s = %-20s").
    QString FormatWithValue(const QString &AFormat) const;
    // The indented display name padded to AWidth, "  = " and the display value.
    QString GetFormattedLine(int AWidth) const;

protected:
    TAnalysisSetting(TSettingType AType, int AIndentLevel);
    TAnalysisSetting(const TAnalysisSetting &) = default;
    TAnalysisSetting &operator=(const TAnalysisSetting &) = default;

    void AssignCommon(const TAnalysisSetting &ASource);
    // Reads and applies the members every kind has.
    void LoadCommonFromJson(const QJsonObject &AObject);

    bool FIsApplicable = true;
    bool FIsReadOnly = false;
    TSettingType FSettingType;
    QString FName;
    int FIndentLevel;
    QString FShortCmdFlag;
    QString FLongCmdFlag;
    QString Description;
    QString FDisplayName;
};

class TIntegerAnalysisSetting : public TAnalysisSetting
{
public:
    explicit TIntegerAnalysisSetting(int AIndentLevel = 0);
    QString GetDisplayValue() const override;
    std::unique_ptr<TAnalysisSetting> Clone() const override;
    bool SetValueFromString(const QString &AValue) override;
    QString GetValueString() const override;
    TOrderedJsonObject SaveToJson() override;
    bool LoadFromJson(const QString &AJson) override;

    int GetValue() const { return FValue; }
    int GetIncrement() const { return FIncrement; }
    int GetMax() const { return FMax; }
    int GetMin() const { return FMin; }
    void SetValue(int AValue) { FValue = AValue; }
    void SetIncrement(int AValue) { FIncrement = AValue; }
    void SetMax(int AValue) { FMax = AValue; }
    void SetMin(int AValue) { FMin = AValue; }
    void Assign(const TIntegerAnalysisSetting &ASource);
    void CopyNameAndValue(const TIntegerAnalysisSetting &ASource);

private:
    int FValue = 0;
    int FIncrement = 1;
    int FMax = 100;
    int FMin = 0;
};

class TFloatAnalysisSetting : public TAnalysisSetting
{
public:
    explicit TFloatAnalysisSetting(int AIndentLevel = 0);
    QString GetDisplayValue() const override;
    std::unique_ptr<TAnalysisSetting> Clone() const override;
    bool SetValueFromString(const QString &AValue) override;
    QString GetValueString() const override;
    TOrderedJsonObject SaveToJson() override;
    bool LoadFromJson(const QString &AJson) override;

    double GetValue() const { return FValue; }
    double GetIncrement() const { return FIncrement; }
    double GetMax() const { return FMax; }
    double GetMin() const { return FMin; }
    int GetPrecision() const { return FPrecision; }
    void SetValue(double AValue) { FValue = AValue; }
    void SetIncrement(double AValue) { FIncrement = AValue; }
    void SetMax(double AValue) { FMax = AValue; }
    void SetMin(double AValue) { FMin = AValue; }
    void SetPrecision(int AValue) { FPrecision = AValue; }
    void Assign(const TFloatAnalysisSetting &ASource);
    void CopyNameAndValue(const TFloatAnalysisSetting &ASource);

private:
    double FIncrement = 1.0;
    double FMax = 100.0;
    double FMin = 0.0;
    double FValue = 0.0;
    int FPrecision = 2;
};

class TStringAnalysisSetting : public TAnalysisSetting
{
public:
    explicit TStringAnalysisSetting(int AIndentLevel = 0);
    QString GetDisplayValue() const override;
    std::unique_ptr<TAnalysisSetting> Clone() const override;
    bool SetValueFromString(const QString &AValue) override;
    QString GetValueString() const override { return FStringValue; }
    TOrderedJsonObject SaveToJson() override;
    bool LoadFromJson(const QString &AJson) override;

    void SetStringValue(const QString &AValue) { FStringValue = AValue; }
    void SetNameAndValue(const QString &AName, const QString &AValue);
    void Assign(const TStringAnalysisSetting &ASource);
    void CopyNameAndValue(const TStringAnalysisSetting &ASource);

private:
    QString FStringValue;
};

class TPickListAnalysisSetting : public TAnalysisSetting
{
public:
    explicit TPickListAnalysisSetting(int AIndentLevel = 0);
    QString GetLongCmdFlag() override;
    QString GetShortCmdFlag() override;
    QString GetDisplayValue() const override;
    std::unique_ptr<TAnalysisSetting> Clone() const override;
    bool SetValueFromString(const QString &AValue) override;
    QString GetValueString() const override { return FValue; }
    TOrderedJsonObject SaveToJson() override;
    bool LoadFromJson(const QString &AJson) override;

    // The items joined by commas, with or without double quotes around each.
    void SetPickListString(const QString &AText);
    QString GetPickListString() const { return FPickListString; }
    // AIndex must be an item position; anything else raises EVexaError.
    void SetItemIndex(int AIndex);
    int GetItemIndex() const { return FItemIndex; }
    void SetValue(const QString &AValue);
    void SetNameAndPickList(const QString &AName, const QString &APickList);
    void SetShortCmdFlagPickList(const QString &AText);
    void SetLongCmdFlagPickList(const QString &AText);
    QStringList GetPickListItems() const;
    QString GetDefaultValue() const;
    // The value part of the chosen item's "flag=value" long flag.
    QString GetLongCmdFlagValue() const;
    void Assign(const TPickListAnalysisSetting &ASource);

private:
    int IndexOfItem(const QString &AText) const;
    bool IsItemPosition(int AIndex, const QStringList &AList) const;

    int FItemIndex = 0;
    QString FPickListString;
    QString FShortCmdFlagPickList;
    QString FLongCmdFlagPickList;
    QStringList FPickList;
    QStringList FShortCmdFlags;
    QStringList FLongCmdFlags;
    QString FValue;
};

// The greatest length of a setting name in the list; 0 for an empty list.
int GetLongestSettingNameLength(const std::vector<std::unique_ptr<TAnalysisSetting>> &ASettings);

// A new setting of the kind the JSON text names, loaded from it.
std::unique_ptr<TAnalysisSetting> CreateAnalysisSettingFromJson(const QString &AJson);
