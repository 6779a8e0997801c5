/*
 * Implements the integer, float, text and pick-list settings on top of a common part that holds
 * name, caption, flags and indentation. A setting turns itself into an option line, a formatted
 * line or ordered JSON, and reads itself back from that JSON. Loading works on a copy that
 * replaces the setting only after the checks have passed; a failed check throws EVexaError. The
 * loader at the end reads the type name, creates the matching class and lets it load the same
 * text. A pick list also keeps its text, its items, its value and its index in step.
 */
#include "datamodel/AnalysisSettings.h"

#include "datamodel/AnalysisOptionTexts.h"
#include "foundation/ErrorMessages.h"
#include "foundation/VexaFormat.h"
#include "foundation/VexaStrings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <limits>

namespace {

// Indexed by TSettingType, so the order must follow the enumeration from stInteger at 0 to stNone.
// The same names are written to JSON and searched on loading; renaming one makes earlier saved
// settings unreadable.
constexpr const char *SettingTypeNames[] = {"stInteger", "stFloat", "stString", "stPicklist",
                                            "stNone"};

// Ends each failed check below by throwing. Because it never returns, the callers can go on after
// the check as if the value were valid, without an else branch.
[[noreturn]] void Fail(const QString &AMessage)
{
    throw EVexaError(AMessage, ErrorCodeUnexpected);
}

// Only a JSON object passes. Malformed text, empty text and a top-level array all end in an
// exception with the caller's message.
QJsonObject ParseObject(const QString &AJson, const QString &AMessage)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(AJson.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        Fail(AMessage);
    return doc.object();
}

QString ReadString(const QJsonObject &AObject, const char *AName, const char *AMissing)
{
    const QJsonValue v = AObject.value(QLatin1String(AName));
    // A missing member reads as an undefined value, which is not a string either, so absence and a
    // wrong type share one message. An empty string is accepted.
    if (!v.isString())
        Fail(QString::fromLatin1(AMissing));
    return v.toString();
}

bool ReadBool(const QJsonObject &AObject, const char *AName, const char *AMissing)
{
    const QJsonValue v = AObject.value(QLatin1String(AName));
    // Strict as well: the numbers 0 and 1 or the text "true" are not converted but refused.
    if (!v.isBool())
        Fail(QString::fromLatin1(AMissing));
    return v.toBool();
}

double ReadNumber(const QJsonObject &AObject, const char *AName, const char *AMissing)
{
    const QJsonValue v = AObject.value(QLatin1String(AName));
    if (!v.isDouble())
        Fail(QString::fromLatin1(AMissing));
    return v.toDouble();
}

// A JSON number that must be a whole 32-bit value.
int ReadInt(const QJsonObject &AObject, const char *AName, const char *AMissing)
{
    const double d = ReadNumber(AObject, AName, AMissing);
    // JSON has only one kind of number, so 3.0 passes while 3.5 and 1e10 are refused. The range
    // has to be tested before the cast, since converting a double outside the range of int is
    // undefined behaviour.
    if (d != std::floor(d) || d < std::numeric_limits<int>::min() ||
        d > std::numeric_limits<int>::max())
        Fail(QStringLiteral("%1 must be a whole number").arg(QString::fromLatin1(AName)));
    return static_cast<int>(d);
}

// The comparison is case-sensitive, and AType stays untouched when no name fits. "stNone" is found
// like the others, so a caller that cannot use it has to refuse it.
bool SettingTypeFromName(const QString &AName, TSettingType &AType)
{
    for (int i = 0; i <= stNone; ++i) {
        if (AName == QLatin1String(SettingTypeNames[i])) {
            AType = static_cast<TSettingType>(i);
            return true;
        }
    }
    return false;
}

// The integer the whole text spells; false for anything else.
bool TextToInt(const QString &AText, int &AValue)
{
    // Two different defaults tell a parsed value from a refused text.
    const int a = StrToIntWithDefault(AText, 0);
    // A text that is no integer returns the default it was given, so "abc" gives 0 and then 1 and
    // is refused. "12" gives 12 twice, and "0" gives 0 twice and is accepted.
    if (a != StrToIntWithDefault(AText, 1))
        return false;
    AValue = a;
    return true;
}

// printf-style "%s", "%-Ns" and "%Ns" for texts, "%%" for a percent sign.
QString FormatTexts(const QString &AFormat, const QStringList &ATexts)
{
    QString out;
    qsizetype next = 0;
    for (qsizetype i = 0; i < AFormat.size(); ++i) {
        const QChar c = AFormat.at(i);
        // A '%' at the very end has nothing after it to read, so it is copied like an ordinary
        // character.
        if (c != QLatin1Char('%') || i + 1 >= AFormat.size()) {
            out += c;
            continue;
        }
        qsizetype j = i + 1;
        if (AFormat.at(j) == QLatin1Char('%')) {
            out += QLatin1Char('%');
            i = j;
            continue;
        }
        const bool left = AFormat.at(j) == QLatin1Char('-');
        if (left)
            ++j;
        int width = 0;
        // The bound on width stops the loop before the multiplication could overflow an int: the
        // largest width is 999999. A longer run of digits leaves j on a digit, and the next test
        // then copies the sequence as plain text.
        while (j < AFormat.size() && AFormat.at(j).isDigit() && width < 100000)
            width = width * 10 + AFormat.at(j++).digitValue();
        // Anything but 's' is not a supported placeholder. The part already scanned is copied, and
        // i is set so that the loop looks at position j next: "%5d" comes out unchanged, and a '%'
        // at j can still begin a placeholder.
        if (j >= AFormat.size() || AFormat.at(j) != QLatin1Char('s')) {
            out += AFormat.mid(i, j - i);
            i = j - 1;
            continue;
        }
        // More placeholders than texts is not an error; the surplus ones are filled with an empty
        // text, padded to their width.
        const QString text = next < ATexts.size() ? ATexts.at(next) : QString();
        ++next;
        // With the text "abc", "%-6s" gives "abc" and three blanks, while "%6s" gives the blanks
        // first. A text longer than the width is not cut, and width 0 adds nothing.
        out += left ? text.leftJustified(width) : text.rightJustified(width);
        i = j;
    }
    return out;
}

QString NoQuotes(const QString &AText)
{
    QString text = AText;
    text.remove(QLatin1Char('"'));
    return text;
}

QStringList SplitList(const QString &AText)
{
    QStringList list;
    // The guard makes an empty text an empty list, not a list with one empty item. The size tests
    // of the pick list depend on that.
    if (!AText.isEmpty())
        SplitWithSeparators(AText, QLatin1Char(','), list, false);
    return list;
}

} // namespace

QString SettingTypeName(TSettingType AType)
{
    // The range is tested before the value is used as an array index; a value outside the
    // enumeration gives an empty name.
    if (AType < stInteger || AType > stNone)
        return QString();
    return QString::fromLatin1(SettingTypeNames[AType]);
}

// Writes the members in the order in which FMembers holds them. QJsonObject would sort them by
// name, which is why the object's braces, colons and commas are put together by hand.
QString TOrderedJsonObject::ToJson() const
{
    QString text = QStringLiteral("{");
    bool first = true;
    for (const auto &[name, value] : FMembers) {
        if (!first)
            text += QLatin1Char(',');
        first = false;
        // Each member goes through the platform's writer so that quoting and numbers are its own.
        QString encodedName =
            QString::fromUtf8(QJsonDocument(QJsonArray{name}).toJson(QJsonDocument::Compact));
        // QJsonDocument can hold an array or an object but no single value, so the value travels
        // inside an array of one element.
        QString encodedValue =
            QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact));
        // Cuts off the array's brackets: ["FName"] becomes "FName" with its quotes and escapes,
        // ready to stand before the colon.
        text += encodedName.mid(1, encodedName.size() - 2) + QLatin1Char(':') +
                encodedValue.mid(1, encodedValue.size() - 2);
    }
    return text + QLatin1Char('}');
}

// ---- Common part ------------------------------------------------------------

TAnalysisSetting::TAnalysisSetting(TSettingType AType, int AIndentLevel)
    : FSettingType(AType), FIndentLevel(AIndentLevel)
{
}

QString TAnalysisSetting::GetLongCmdFlag()
{
    return FLongCmdFlag;
}

QString TAnalysisSetting::GetShortCmdFlag()
{
    return FShortCmdFlag;
}

void TAnalysisSetting::SetReadOnlyAndApplicable(bool AReadOnly, bool AApplicable)
{
    FIsReadOnly = AReadOnly;
    FIsApplicable = AApplicable;
}

void TAnalysisSetting::SetName(const QString &AName)
{
    FName = AName;
    // The name serves as caption only while there is none. After SetName("A") and SetName("B") the
    // name is "B" but the caption is still "A"; use SetDisplayName to change it.
    if (FDisplayName.isEmpty())
        FDisplayName = AName;
}

void TAnalysisSetting::SetDisplayName(const QString &AName)
{
    FDisplayName = AName;
}

void TAnalysisSetting::SetDescription(const QString &AText)
{
    Description = AText;
}

void TAnalysisSetting::SetShortCmdFlag(const QString &AFlag)
{
    FShortCmdFlag = AFlag;
}

void TAnalysisSetting::SetLongCmdFlag(const QString &AFlag)
{
    FLongCmdFlag = AFlag;
}

QString TAnalysisSetting::GetDisplayName() const
{
    // Three blanks per level, so level 2 puts six in front. The blanks are added on reading only;
    // FDisplayName itself stays without them. A negative level counts as 0.
    return QString(3 * std::max(FIndentLevel, 0), QLatin1Char(' ')) + FDisplayName;
}

QString TAnalysisSetting::GetOptionLine() const
{
    // Uses the plain name, not the indented caption, because FindOptionValue compares the part
    // before '=' exactly. A setting that is not applicable writes "Not Applicable" as its value.
    return FName + QLatin1Char('=') + GetDisplayValue();
}

QString TAnalysisSetting::FormatWithValue(const QString &AFormat) const
{
    // The first "%s" receives the name and the second the value; the order cannot be changed by
    // the format.
    return FormatTexts(AFormat, {FName, GetDisplayValue()});
}

QString TAnalysisSetting::GetFormattedLine(int AWidth) const
{
    // The indentation counts towards AWidth. A caption longer than AWidth is not cut but pushes
    // the "=" of its line to the right.
    return GetDisplayName().leftJustified(AWidth) + QStringLiteral("  = ") + GetDisplayValue();
}

// Leaves the description and the command flags alone. The caption is not copied either: SetName
// fills it from the source's name if it was empty.
void TAnalysisSetting::AssignCommon(const TAnalysisSetting &ASource)
{
    FIndentLevel = ASource.FIndentLevel;
    SetName(ASource.FName);
    FSettingType = ASource.FSettingType;
    FIsReadOnly = ASource.FIsReadOnly;
    FIsApplicable = ASource.FIsApplicable;
}

TOrderedJsonObject TAnalysisSetting::SaveToJson()
{
    TOrderedJsonObject json;
    json.Add(QStringLiteral("FName"), FName);
    // The raw caption is stored, because GetDisplayName would add the indentation, which is saved
    // separately as its level.
    json.Add(QStringLiteral("FDisplayName"), FDisplayName);
    json.Add(QStringLiteral("FSettingType"), SettingTypeName(FSettingType));
    json.Add(QStringLiteral("FIsReadOnly"), FIsReadOnly);
    json.Add(QStringLiteral("FIsApplicable"), FIsApplicable);
    json.Add(QStringLiteral("FIndentLevel"), FIndentLevel);
    json.Add(QStringLiteral("FShortCmdFlag"), GetShortCmdFlag());
    json.Add(QStringLiteral("FLongCmdFlag"), GetLongCmdFlag());
    return json;
}

// Changes the fields one by one and may throw in between, so the callers run it on a copy and not
// on the setting itself.
void TAnalysisSetting::LoadCommonFromJson(const QJsonObject &AObject)
{
    SetName(ReadString(AObject, "FName", "missing setting name"));
    // Must follow SetName, which may have put the name into an empty caption; the stored caption
    // then replaces it.
    FDisplayName = ReadString(AObject, "FDisplayName", "missing setting display name");
    FIsApplicable = ReadBool(AObject, "FIsApplicable", "missing FIsApplicable");
    FIsReadOnly = ReadBool(AObject, "FIsReadOnly", "missing FIsReadOnly");
    const QString typeName = ReadString(AObject, "FSettingType", "missing setting type");
    TSettingType type;
    // The type was fixed by the constructor. Loading checks it and never changes it, so JSON of a
    // float setting cannot be loaded into an integer one.
    if (!SettingTypeFromName(typeName, type) || type != FSettingType)
        Fail(QStringLiteral("setting type %1 does not match a setting of type %2")
                 .arg(typeName, SettingTypeName(FSettingType)));
    FShortCmdFlag = ReadString(AObject, "FShortCmdFlag", "missing short command flag");
    FLongCmdFlag = ReadString(AObject, "FLongCmdFlag", "missing long command flag");
    const int indent = ReadInt(AObject, "FIndentLevel", "missing indent level");
    if (indent < 0 || indent > 2)
        Fail(QStringLiteral("indent level %1 is not 0, 1 or 2").arg(indent));
    FIndentLevel = indent;
}

int GetLongestSettingNameLength(const std::vector<std::unique_ptr<TAnalysisSetting>> &ASettings)
{
    // Starting from 0 gives 0 for an empty list. Each pointer is dereferenced, so none may be
    // null.
    int longest = 0;
    for (const auto &s : ASettings)
        longest = std::max(longest, static_cast<int>(s->GetName().size()));
    return longest;
}

// ---- Integer ---------------------------------------------------------------

TIntegerAnalysisSetting::TIntegerAnalysisSetting(int AIndentLevel)
    : TAnalysisSetting(stInteger, AIndentLevel)
{
}

QString TIntegerAnalysisSetting::GetDisplayValue() const
{
    return FIsApplicable ? QString::number(FValue) : QString(AnalysisChoice::NotApplicable);
}

QString TIntegerAnalysisSetting::GetValueString() const
{
    // Gives the number even while the setting is not applicable; only the display value replaces
    // it.
    return QString::number(FValue);
}

std::unique_ptr<TAnalysisSetting> TIntegerAnalysisSetting::Clone() const
{
    // The copy includes all fields, also those that Assign leaves out, and belongs to the caller.
    return std::make_unique<TIntegerAnalysisSetting>(*this);
}

bool TIntegerAnalysisSetting::SetValueFromString(const QString &AValue)
{
    // The marker text is a valid input: it locks the setting and takes it out of use, but the
    // number is kept.
    if (AValue == AnalysisChoice::NotApplicable) {
        SetReadOnlyAndApplicable(true, false);
        return true;
    }
    int value;
    // Both limits are allowed values. On refusal nothing has been changed yet, so the old value
    // stays.
    if (!TextToInt(AValue, value) || value < FMin || value > FMax)
        return false;
    FValue = value;
    return true;
}

void TIntegerAnalysisSetting::Assign(const TIntegerAnalysisSetting &ASource)
{
    FMin = ASource.FMin;
    FMax = ASource.FMax;
    FIncrement = ASource.FIncrement;
    FValue = ASource.FValue;
    AssignCommon(ASource);
}

// Unlike Assign, this leaves the limits, the increment and the state flags as they are.
void TIntegerAnalysisSetting::CopyNameAndValue(const TIntegerAnalysisSetting &ASource)
{
    SetName(ASource.FName);
    FValue = ASource.FValue;
}

TOrderedJsonObject TIntegerAnalysisSetting::SaveToJson()
{
    TOrderedJsonObject json = TAnalysisSetting::SaveToJson();
    json.Add(QStringLiteral("FValue"), FValue);
    json.Add(QStringLiteral("FIncrement"), FIncrement);
    json.Add(QStringLiteral("FMax"), FMax);
    json.Add(QStringLiteral("FMin"), FMin);
    return json;
}

bool TIntegerAnalysisSetting::LoadFromJson(const QString &AJson)
{
    // All reading and checking happens on this copy. If any step throws, the setting keeps its old
    // state as a whole; the function either returns true or throws.
    TIntegerAnalysisSetting staged(*this);
    const QJsonObject object = ParseObject(AJson, QStringLiteral("failed to parse JSON data"));
    staged.LoadCommonFromJson(object);
    staged.FValue = ReadInt(object, "FValue", "missing FValue");
    staged.FIncrement = ReadInt(object, "FIncrement", "missing increment");
    staged.FMin = ReadInt(object, "FMin", "missing min value");
    staged.FMax = ReadInt(object, "FMax", "missing max value");
    // The limits are checked against each other first, then the value against both. With limits 1
    // and 8 the value 8 passes and 9 is refused.
    if (staged.FMin > staged.FMax || staged.FValue < staged.FMin || staged.FValue > staged.FMax)
        Fail(QStringLiteral("the value %1 of %2 lies outside its range %3 to %4")
                 .arg(staged.FValue)
                 .arg(staged.FName)
                 .arg(staged.FMin)
                 .arg(staged.FMax));
    *this = staged;
    return true;
}

// ---- Float -------------------------------------------------------------------

TFloatAnalysisSetting::TFloatAnalysisSetting(int AIndentLevel)
    : TAnalysisSetting(stFloat, AIndentLevel)
{
}

QString TFloatAnalysisSetting::GetDisplayValue() const
{
    return FIsApplicable ? GetValueString() : QString(AnalysisChoice::NotApplicable);
}

QString TFloatAnalysisSetting::GetValueString() const
{
    // The precision affects only this text. SaveToJson writes the unrounded number.
    return FormatFixed(FValue, FPrecision);
}

std::unique_ptr<TAnalysisSetting> TFloatAnalysisSetting::Clone() const
{
    return std::make_unique<TFloatAnalysisSetting>(*this);
}

bool TFloatAnalysisSetting::SetValueFromString(const QString &AValue)
{
    if (AValue == AnalysisChoice::NotApplicable) {
        SetReadOnlyAndApplicable(true, false);
        return true;
    }
    double value;
    // Refuses text that is no number as well as numbers beyond the limits, in both cases before
    // any field changes.
    if (!TryStrToFloat(AValue, value) || value < FMin || value > FMax)
        return false;
    // A valid number brings a setting that was marked as not applicable back into use.
    FIsApplicable = true;
    FValue = value;
    return true;
}

void TFloatAnalysisSetting::Assign(const TFloatAnalysisSetting &ASource)
{
    FMin = ASource.FMin;
    FMax = ASource.FMax;
    FIncrement = ASource.FIncrement;
    FValue = ASource.FValue;
    FPrecision = ASource.FPrecision;
    AssignCommon(ASource);
}

void TFloatAnalysisSetting::CopyNameAndValue(const TFloatAnalysisSetting &ASource)
{
    SetName(ASource.FName);
    FValue = ASource.FValue;
}

TOrderedJsonObject TFloatAnalysisSetting::SaveToJson()
{
    TOrderedJsonObject json = TAnalysisSetting::SaveToJson();
    json.Add(QStringLiteral("FIncrement"), FIncrement);
    json.Add(QStringLiteral("FMax"), FMax);
    json.Add(QStringLiteral("FMin"), FMin);
    json.Add(QStringLiteral("FPrecision"), FPrecision);
    json.Add(QStringLiteral("FValue"), FValue);
    return json;
}

bool TFloatAnalysisSetting::LoadFromJson(const QString &AJson)
{
    // Loads into a copy first, as the integer setting does, so that a failed check leaves this
    // setting unchanged.
    TFloatAnalysisSetting staged(*this);
    const QJsonObject object = ParseObject(AJson, QStringLiteral("failed to parse JSON data"));
    staged.LoadCommonFromJson(object);
    staged.FValue = ReadNumber(object, "FValue", "missing FValue");
    staged.FIncrement = ReadNumber(object, "FIncrement", "missing increment");
    staged.FMin = ReadNumber(object, "FMin", "missing min value");
    staged.FMax = ReadNumber(object, "FMax", "missing max value");
    staged.FPrecision = ReadInt(object, "FPrecision", "missing precision value");
    // The precision is not tied to the limits of the value, so it has its own check; 0 and 15 are
    // both accepted.
    if (staged.FPrecision < 0 || staged.FPrecision > 15)
        Fail(QStringLiteral("the precision %1 of %2 is not from 0 to 15")
                 .arg(staged.FPrecision)
                 .arg(staged.FName));
    if (staged.FMin > staged.FMax || staged.FValue < staged.FMin || staged.FValue > staged.FMax)
        Fail(QStringLiteral("the value %1 of %2 lies outside its range %3 to %4")
                 .arg(FloatToStrGeneral(staged.FValue), staged.FName,
                      FloatToStrGeneral(staged.FMin), FloatToStrGeneral(staged.FMax)));
    *this = staged;
    return true;
}

// ---- String ------------------------------------------------------------------

TStringAnalysisSetting::TStringAnalysisSetting(int AIndentLevel)
    : TAnalysisSetting(stString, AIndentLevel)
{
}

QString TStringAnalysisSetting::GetDisplayValue() const
{
    return FIsApplicable ? FStringValue : QString(AnalysisChoice::NotApplicable);
}

std::unique_ptr<TAnalysisSetting> TStringAnalysisSetting::Clone() const
{
    return std::make_unique<TStringAnalysisSetting>(*this);
}

bool TStringAnalysisSetting::SetValueFromString(const QString &AValue)
{
    // Any text is accepted, an empty one included, so this never returns false. The state flags
    // are not touched.
    FStringValue = AValue;
    return true;
}

void TStringAnalysisSetting::SetNameAndValue(const QString &AName, const QString &AValue)
{
    SetName(AName);
    FStringValue = AValue;
}

void TStringAnalysisSetting::Assign(const TStringAnalysisSetting &ASource)
{
    FStringValue = ASource.FStringValue;
    AssignCommon(ASource);
}

void TStringAnalysisSetting::CopyNameAndValue(const TStringAnalysisSetting &ASource)
{
    SetName(ASource.FName);
    FStringValue = ASource.FStringValue;
}

TOrderedJsonObject TStringAnalysisSetting::SaveToJson()
{
    TOrderedJsonObject json = TAnalysisSetting::SaveToJson();
    json.Add(QStringLiteral("FStringValue"), FStringValue);
    return json;
}

bool TStringAnalysisSetting::LoadFromJson(const QString &AJson)
{
    TStringAnalysisSetting staged(*this);
    const QJsonObject object = ParseObject(AJson, QStringLiteral("failed to parse JSON data"));
    staged.LoadCommonFromJson(object);
    staged.FStringValue = ReadString(object, "FStringValue", "missing stringValue");
    *this = staged;
    return true;
}

// ---- Pick list -----------------------------------------------------------------

TPickListAnalysisSetting::TPickListAnalysisSetting(int AIndentLevel)
    : TAnalysisSetting(stPicklist, AIndentLevel)
{
}

std::unique_ptr<TAnalysisSetting> TPickListAnalysisSetting::Clone() const
{
    return std::make_unique<TPickListAnalysisSetting>(*this);
}

// ASCII letter case is ignored, and if two items differ only in case the first one is found. The
// result -1 means "not an item" and is a legal state of FItemIndex.
int TPickListAnalysisSetting::IndexOfItem(const QString &AText) const
{
    for (int i = 0; i < FPickList.size(); ++i)
        if (SameTextAscii(FPickList.at(i), AText))
            return i;
    return -1;
}

// Also used with the two command-flag lists, which may be shorter than the pick list or empty, so
// an index valid for one list has to be tested again for another.
bool TPickListAnalysisSetting::IsItemPosition(int AIndex, const QStringList &AList) const
{
    return AIndex >= 0 && AIndex < AList.size();
}

QString TPickListAnalysisSetting::GetDisplayValue() const
{
    if (!FIsApplicable)
        return QString(AnalysisChoice::NotApplicable);
    // With index -1 the value is not one of the items and is shown as it was given. Otherwise the
    // item's own spelling is shown, even if the value was typed in another case.
    return IsItemPosition(FItemIndex, FPickList) ? FPickList.at(FItemIndex) : FValue;
}

bool TPickListAnalysisSetting::SetValueFromString(const QString &AValue)
{
    // A text that is not in the list is not refused: it is kept as the value with index -1, and
    // the result is still true.
    SetValue(AValue);
    if (AValue != AnalysisChoice::NotApplicable)
        FIsApplicable = true;
    return true;
}

void TPickListAnalysisSetting::SetPickListString(const QString &AText)
{
    const QString text = NoQuotes(AText);
    // The same list, with or without quotes, must not disturb the current choice, so nothing is
    // recomputed.
    if (text == FPickListString || AText == FPickListString)
        return;
    FPickListString = text;
    FPickList = SplitList(FPickListString);
    // A value that the new list also contains is kept; otherwise the default takes over.
    // GetDefaultValue reads FPickListString, so the new text must already be stored here.
    if (IndexOfItem(FValue) < 0)
        FValue = GetDefaultValue();
    // Needed even if the value was kept, since its position may differ: "Yes" moves from 0 to 1
    // when the list changes from Yes,No to No,Yes. An empty list gives -1.
    FItemIndex = IndexOfItem(FValue);
    // With one item there is nothing to choose. A longer or empty list makes the setting editable
    // again.
    FIsReadOnly = FPickList.size() == 1;
}

void TPickListAnalysisSetting::SetValue(const QString &AValue)
{
    // The marker locks the setting but does not become its value, so the earlier choice and its
    // index are kept.
    if (AValue == AnalysisChoice::NotApplicable) {
        FIsReadOnly = true;
        return;
    }
    if (AValue == FValue)
        return;
    FValue = AValue;
    FItemIndex = IndexOfItem(AValue);
}

void TPickListAnalysisSetting::SetItemIndex(int AIndex)
{
    // The items are rebuilt from the list's text so that the index is checked against the current
    // list.
    FPickList = SplitList(FPickListString);
    // An index outside the list is an error of the caller and throws; the value and the index are
    // not changed.
    if (!IsItemPosition(AIndex, FPickList))
        Fail(QStringLiteral("%1 is not an item of the pick list of %2 (which has %3 items)")
                 .arg(AIndex)
                 .arg(FName)
                 .arg(FPickList.size()));
    if (AIndex == FItemIndex)
        return;
    FItemIndex = AIndex;
    FValue = FPickList.at(AIndex);
}

void TPickListAnalysisSetting::SetNameAndPickList(const QString &AName, const QString &APickList)
{
    SetName(AName);
    SetPickListString(APickList);
    // Comes after the list is set, because the default depends on it. SetPickListString may have
    // kept an old value that the new list also contains; this replaces it with the default.
    SetValue(GetDefaultValue());
}

// The entries run parallel to the pick list: the flag at position n belongs to the item at
// position n.
void TPickListAnalysisSetting::SetShortCmdFlagPickList(const QString &AText)
{
    if (AText == FShortCmdFlagPickList)
        return;
    FShortCmdFlagPickList = AText;
    FShortCmdFlags = SplitList(AText);
}

void TPickListAnalysisSetting::SetLongCmdFlagPickList(const QString &AText)
{
    if (AText == FLongCmdFlagPickList)
        return;
    FLongCmdFlagPickList = AText;
    FLongCmdFlags = SplitList(AText);
}

QStringList TPickListAnalysisSetting::GetPickListItems() const
{
    return SplitList(FPickListString);
}

QString TPickListAnalysisSetting::GetDefaultValue() const
{
    namespace L = AnalysisPickList;
    namespace C = AnalysisChoice;
    struct TDefault
    {
        QString Items;
        QLatin1String Default;
    };
    // The key is the whole list as joined text, so a list is recognised only with the same items
    // in the same order. The table is built from the shared arrays, which lets it follow changes
    // to them.
    const TDefault defaults[] = {
        {JoinPickListItems(L::DistNuc), C::MaxCompositeLikelihood},
        {JoinPickListItems(L::DistAmino), C::PoissonModel},
        {JoinPickListItems(L::MLNuc), C::TamuraNeiModel},
        {JoinPickListItems(L::DistSynNonsyn), C::NGJukesCantor},
        {JoinPickListItems(L::DistFisherSelTestModel), C::NGProportion},
        {JoinPickListItems(L::MLAmino), C::JTTModel},
        {JoinPickListItems(L::CompPairwisePartialDel), C::PairwiseDeletion},
        {JoinPickListItems(L::CompAllPartialDel), C::UseAllSites},
    };
    for (const TDefault &d : defaults)
        if (FPickListString == d.Items)
            return QString(d.Default);
    // Unknown lists begin at their first item, so No,Yes gives "No". An empty list gives an empty
    // text.
    const QStringList items = GetPickListItems();
    return items.isEmpty() ? QString() : items.first();
}

QString TPickListAnalysisSetting::GetLongCmdFlag()
{
    if (IsItemPosition(FItemIndex, FLongCmdFlags))
        FLongCmdFlag = FLongCmdFlags.at(FItemIndex).section(QLatin1Char('='), 0, 0);
    return FLongCmdFlag;
}

QString TPickListAnalysisSetting::GetShortCmdFlag()
{
    if (IsItemPosition(FItemIndex, FShortCmdFlags))
        FShortCmdFlag = FShortCmdFlags.at(FItemIndex);
    return FShortCmdFlag;
}

QString TPickListAnalysisSetting::GetLongCmdFlagValue() const
{
    // The value is left out while the setting is not applicable, although GetLongCmdFlag still
    // gives the flag then.
    if (!FIsApplicable || !IsItemPosition(FItemIndex, FLongCmdFlags))
        return QString();
    const QString &entry = FLongCmdFlags.at(FItemIndex);
    const qsizetype eq = entry.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : entry.mid(eq + 1);
}

void TPickListAnalysisSetting::Assign(const TPickListAnalysisSetting &ASource)
{
    AssignCommon(ASource);
    FPickList = ASource.FPickList;
    FPickListString = ASource.FPickListString;
    SetValue(ASource.FValue);
}

TOrderedJsonObject TPickListAnalysisSetting::SaveToJson()
{
    TOrderedJsonObject json = TAnalysisSetting::SaveToJson();
    // Index and value are both saved although one follows from the other; loading uses them to
    // check each other.
    json.Add(QStringLiteral("FItemIndex"), FItemIndex);
    json.Add(QStringLiteral("FPickListString"), FPickListString);
    json.Add(QStringLiteral("FShortCmdFlagPickList"), FShortCmdFlagPickList);
    json.Add(QStringLiteral("FLongCmdFlagPickList"), FLongCmdFlagPickList);
    json.Add(QStringLiteral("FValue"), FValue);
    return json;
}

bool TPickListAnalysisSetting::LoadFromJson(const QString &AJson)
{
    TPickListAnalysisSetting staged(*this);
    const QJsonObject object = ParseObject(AJson, QStringLiteral("failed to parse JSON data"));
    staged.LoadCommonFromJson(object);
    staged.FValue = ReadString(object, "FValue", "missing FValue");
    const int itemIndex = ReadInt(object, "FItemIndex", "missing item index");
    // Set directly and not through SetPickListString, which could replace the loaded value by a
    // default and overwrite the loaded read-only flag.
    staged.FPickListString =
        NoQuotes(ReadString(object, "FPickListString", "missing picklist string"));
    staged.SetShortCmdFlagPickList(
        ReadString(object, "FShortCmdFlagPickList", "missing short cmd picklist string"));
    staged.SetLongCmdFlagPickList(
        ReadString(object, "FLongCmdFlagPickList", "missing long cmd picklist string"));
    // The item list is kept in step with its text, so that the index below can be checked.
    staged.FPickList = SplitList(staged.FPickListString);
    // The index -1 is allowed and stands for a value that is not an item. For a list of two items,
    // -1, 0 and 1 pass and 2 is refused.
    if (itemIndex < -1 || itemIndex >= staged.FPickList.size())
        Fail(QStringLiteral("item index %1 of %2 is outside its pick list of %3 items")
                 .arg(itemIndex)
                 .arg(staged.FName)
                 .arg(staged.FPickList.size()));
    // Index and value must name the same item, apart from ASCII case. With the list No,Yes and
    // index 1 the value "yes" passes and "No" is refused.
    if (itemIndex >= 0 && !SameTextAscii(staged.FPickList.at(itemIndex), staged.FValue))
        Fail(QStringLiteral("the value \"%1\" of %2 is not item %3 of its pick list")
                 .arg(staged.FValue, staged.FName)
                 .arg(itemIndex));
    staged.FItemIndex = itemIndex;
    *this = staged;
    return true;
}

// ---- Loader ---------------------------------------------------------------------

std::unique_ptr<TAnalysisSetting> CreateAnalysisSettingFromJson(const QString &AJson)
{
    const QJsonObject object = ParseObject(AJson, QStringLiteral("Failed to parse JSON file"));
    const QJsonValue type = object.value(QLatin1String("FSettingType"));
    const QJsonValue indent = object.value(QLatin1String("FIndentLevel"));
    // Only the two members needed to construct a setting are checked here; the rest is checked
    // when the created object loads the text itself.
    if (!type.isString() || !indent.isDouble())
        Fail(QStringLiteral("failed to parse JSON settings"));
    const int indentLevel = ReadInt(object, "FIndentLevel", "failed to parse JSON settings");
    std::unique_ptr<TAnalysisSetting> setting;
    TSettingType kind = stNone;
    // "stNone" is a known name but has no class, so it is refused together with unknown names.
    if (!SettingTypeFromName(type.toString(), kind) || kind == stNone)
        Fail(QStringLiteral("unknown setting type \"%1\"").arg(type.toString()));
    switch (kind) {
    case stInteger:
        setting = std::make_unique<TIntegerAnalysisSetting>(indentLevel);
        break;
    case stFloat:
        setting = std::make_unique<TFloatAnalysisSetting>(indentLevel);
        break;
    case stString:
        setting = std::make_unique<TStringAnalysisSetting>(indentLevel);
        break;
    // Only stPicklist can arrive here, since stNone was refused above. A new setting type needs
    // its own case, or it would be created as a pick list.
    default:
        setting = std::make_unique<TPickListAnalysisSetting>(indentLevel);
        break;
    }
    // The object parses the full text again, compares the stored type with its own and checks the
    // indent level for 0 to 2. If it throws, the unique_ptr frees the unfinished setting.
    if (!setting->LoadFromJson(AJson))
        Fail(QStringLiteral("Failed to load analysis setting from JSON"));
    return setting;
}
