#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class ICaptionSource;
class TAnalysisInfo;
class TDistPack;
class TTreePack;
class TStyleSheet;

// One tag of a caption template: a value "{Class.Prop}" (optionally with
// ":Function") or a condition "{if ...}", "{elseif ...}", "{else}".
class TCaptionTag
{
public:
    QString ClassName = QStringLiteral("TLegendGenerator");
    QString PropName;
    QString Value;
    QString RawValue;
    QString TagText;
    bool IsCondition = false;
    // 1-based character positions in the template text.
    std::int32_t StartPos = 0, EndPos = 0;
    std::int32_t EndifStart = 0, EndifEnd = 0;
    QString Keyword;
    bool Selected = false;
    QString Operator, CompareValue;
    TCaptionTag *Parent = nullptr;     // observed
    TCaptionTag *NextBranch = nullptr; // observed
    bool HasFunction = false;
    QString FunctionName;
    // Markup built by the program itself (the style, a result table): put into
    // the caption as it is. Every other value is escaped.
    bool ValueIsHtml = false;
};

// Turns a caption template of the private folder into a figure legend:
// keeps or drops its conditional passages, fills in the published properties
// of bound objects and named variables, numbers the literature references and
// appends them and the disclaimer. Main thread only.
class TLegendGenerator
{
public:
    TLegendGenerator();
    ~TLegendGenerator();
    TLegendGenerator(const TLegendGenerator &) = delete;
    TLegendGenerator &operator=(const TLegendGenerator &) = delete;

    // Loads Private/Templates/AName with its includes, parses its tags and
    // assigns the constants and the style. A missing template raises
    // EVexaError; any other failure is shown and gives false.
    bool LoadTemplate(const QString &AName);

    // Fills the tags of the object's own class. A tag naming a property the
    // object does not publish is a fault of the template: it is shown, and no
    // caption is generated from this template until it is loaded again.
    void BindData(const ICaptionSource &AObject);
    void BindData(const TAnalysisInfo &ARecord);
    void BindData(const TDistPack &APack);
    void BindData(const TTreePack &APack);
    // Sets variable AName; the text is escaped where it reaches the caption.
    void AssignData(const QString &AName, const QString &AValue);
    // Sets variable AName to markup that the program built itself (a result
    // table); never pass text that came from a data file through here.
    void AssignHtml(const QString &AName, const QString &AHtml);
    // Deselects the conditions of the object's class and assigns the constants again.
    void UnbindData(const ICaptionSource &AObject);
    void UnbindData(const QString &AClassName);

    // Assigns the style sheet's CSS to the variable "Style".
    bool RefreshStyle();

    // The caption HTML. False, with AHtml empty, when the template was not
    // loaded or a step failed (the failure has been shown).
    bool GenerateLegend(QString &AHtml);
    // The caption as plain text lines, its first table left out.
    void GenerateLegendAsText(QStringList &ALines);

    QString TemplateFileName;
    TStyleSheet &StyleSheet() { return *FStyleSheet; }
    const std::vector<std::unique_ptr<TCaptionTag>> &Tags() const { return FTags; }
    const QStringList &References() const { return FReferences; }
    const QStringList &TemplateLines() const { return FTemplateLines; }
    // The text of the last failure shown, or empty.
    const QString &LastError() const { return FLastError; }

    // The number of citation AKey in the reference list, appending it on first
    // use. Raises EVexaError when its snippet is missing.
    int ExpandCitation(const QString &AKey);

private:
    void LoadTemplateFile(const QString &AName);
    bool ParseTags();
    bool LoadTemplateConstants();
    void SetVariable(const QString &AName, const QString &AValue, bool AIsHtml);
    void SelectBranches();
    void BlankConditions(QString &AText) const;
    void ApplyFunction(TCaptionTag &ATag);
    bool IsShown(const TCaptionTag &ATag) const;
    void Fail(const QString &APrefix, const QString &AMessage);

    std::unique_ptr<TStyleSheet> FStyleSheet;
    std::vector<std::unique_ptr<TCaptionTag>> FTags;
    QStringList FReferences;
    QStringList FTemplateLines;
    QString FText;
    QString FLastError;
    bool FLoaded = false;
    QString FTemplateFault;
};

// AText with & < > " ' { } written as character references, so a value
// shows literally and can never open a tag or an element.
QString CaptionEscaped(const QString &AText);
// The name of the template-constants file in Private/Ini.
inline constexpr const char *TemplateConstantsFileName = "Private/Ini/TemplateConstants.ini";
