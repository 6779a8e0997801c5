#pragma once

#include "foundation/HtmlOptionsPages.h"
#include "foundation/WebText.h"

#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <vector>

class TTreeBox;
class TTreeViewModel;
struct TTreeFont;

// The tree explorer's option pages: for each page the script that presets
// its controls from the shown tree, the order in which the page answers,
// and the reply that applies the answer to the tree boxes. The presets are
// jQuery statements on element ids, one per line (CR LF); every text in
// them is a JSON-style string literal with "<", ">", "&", quotes and line
// breaks escaped, so no text from a data file can end its literal or the
// script element. A page form (TOptionPageForm) reads a preset back into
// element states and gives the reply the page gives, so any front end, the
// HTML page or a dialog of our own, answers the same.

enum class TTreeOptionPage
{
    Tree,
    Branches,
    Labels,
    Scale,
    Cutoff,
    Subtree,
    NewickExport
};

struct TOptionPageInfo
{
    QString File;
    QString Caption;
    int Width = 0, Height = 0;
    int HelpContext = 0;
    QString DomTask;
    // The anchor of the help topic's section on this page; empty: its top.
    QString HelpSection{};
};
const TOptionPageInfo &OptionPageInfo(TTreeOptionPage APage);
// The HTML page of APage, in the option-page folder, preset with APreset.
THtmlOptionsPageRequest TreeOptionPageRequest(TTreeOptionPage APage, const QString &APreset);
// Whether APage has an HTML page yet; the others are asked in the dialog.
bool HasHtmlOptionPage(TTreeOptionPage APage);

// ---- Preset scripts ----------------------------------------------------------------------------

class TPresetScript
{
public:
    void SpinnerQuoted(const QString &AId, int AValue);
    void SpinnerValue(const QString &AId, int AValue);
    void SpinnerValue(const QString &AId, double AValue);
    void SpinnerRange(const QString &AId, int AMin, int AMax, int AStep);
    void SpinnerRange(const QString &AId, double AMin, double AMax, double AStep);
    void SpinnerDisable(const QString &AId);
    void Value(const QString &AId, int AValue, bool AChange = false);
    void Value(const QString &AId, const QString &AText, bool AChange = false);
    void ValueOneDecimal(const QString &AId, double AValue);
    // The "ischecked" attribute ("True"/"False", or "true"/"false" with
    // ALowerCase), then the "checked" property.
    void Check(const QString &AId, bool AValue, bool ALowerCase = false);
    void Attribute(const QString &AId, const QString &AName, const QString &AValue);
    void Property(const QString &AId, const QString &AName, bool AValue);
    void Disable(const QString &AId) { Property(AId, QStringLiteral("disabled"), true); }
    void Enable(const QString &AId) { Property(AId, QStringLiteral("disabled"), false); }
    void Accordion(int ASection);
    // A font as CSS, then the statements that make the element a font picker.
    void Font(const QString &AId, const TTreeFont &AFont);
    // One row of the taxon-marker table.
    void MarkerRow(const QString &AId, const QString &AShape, const QString &AColor,
                   const QString &ATaxon, const QString &ASymbol);
    void Raw(const QString &AStatements);
    QString Text() const { return FLines.join(QStringLiteral("\r\n")); }
    const QStringList &Lines() const { return FLines; }

private:
    QStringList FLines;
};

// ---- Page forms ---------------------------------------------------------------------------------
struct TMarkerRow
{
    QString Shape, Color, Taxon;
};

// One element of a page as the preset left it.
struct TFormElement
{
    QString Value;
    // The "ischecked" attribute a check box is read by; empty when never set.
    QString IsChecked;
    // The "checked" property, which is what the page shows; unset when the
    // preset never set it.
    std::optional<bool> Checked;
    bool Disabled = false;
    bool HasRange = false;
    double Min = 0.0, Max = 0.0, Step = 1.0;
    QString Source;
    std::vector<TMarkerRow> Rows;
    bool FontPicker = false;
    // A picture the user chose, as Base64 text.
    QString Data;
};

class TOptionPageForm
{
public:
    // Runs a preset script on the elements. Statements of other forms
    // (the font-picker blocks) are left to the page; false, with the
    // offending line in LastError, for a line that starts a statement on an
    // element but cannot be read.
    bool Run(const QString &AScript);
    TFormElement &Element(const QString &AId) { return FElements[AId]; }
    const TFormElement *Find(const QString &AId) const;
    int AccordionSection = 0;
    QString LastError;
    // The ids in the order the script first named them.
    QStringList Ids() const { return FOrder; }

private:
    std::map<QString, TFormElement> FElements;
    QStringList FOrder;
};

// Choice answers the index of the chosen entry, Names the chosen name itself;
// Picture answers a picture file as Base64 text (empty when none was chosen).
enum class TFieldKind
{
    Check,
    Integer,
    Real,
    Text,
    Choice,
    Names,
    Font,
    Color,
    Markers,
    Picture,
    Unused
};

// One element of a page's answer, in answer order.
struct TPageField
{
    QString Id;
    TFieldKind Kind = TFieldKind::Text;
    QString Label;
    // The limits of numbers the page accepts, and the names of a choice.
    double Min = 0.0, Max = 0.0;
    QStringList Choices;
    QString Section;
};
const std::vector<TPageField> &PageFields(TTreeOptionPage APage);

// The answer of a page in its fixed order: check boxes as "true"/"false",
// numbers and texts as the elements hold them, the marker table as one
// "name=...,shape=...,color=..." entry per taxon, each ended by CR LF, with a
// blank after the commas of every entry but the first (the page's form).
QStringList FormReply(TTreeOptionPage APage, const TOptionPageForm &AForm);

// ---- Opening the pages
// --------------------------------------------------------------------------- What the presets read
// beyond the shown tree: the window's action states.
struct TPageFacts
{
    bool ConsensusChecked = false;
    bool TimescaleEnabled = false;
    bool ErrorBarsEnabledAndVisible = false;
};

QString TreePagePreset(const TTreeBox &ATree);
QString CutoffPagePreset(const TTreeBox &ATree, const TPageFacts &AFacts);
QString BranchesPagePreset(const TTreeBox &ATree);
QString LabelsPagePreset(const TTreeBox &ATree);
QString ScalePagePreset(const TTreeBox &ATree, const TPageFacts &AFacts);
// The page for the cluster under the focused node; ATempFolder holds the
// picture file "temp_image.bmp" the page shows.
QString SubtreePagePreset(const TTreeBox &ATree, const QString &ATempFolder);
// The factor that gives the tree page's branch-length field three digits
// before the point: 10^(2 - floor(log10(u))) for u layout units per unit.
double BranchLengthFieldFactor(double ABLenScale);
// The step of the scale-length fields for the text of a scale value.
double ScaleFieldStep(const QString &AScaleText);

// ---- Replies
// ------------------------------------------------------------------------------------- What a
// reply asks of the window besides the trees.
struct TPageReplyResult
{
    // Messages to show that did not stop the reply (an unreadable font).
    QStringList Messages;
    std::optional<bool> DivergenceTimesChecked, ErrorBarsChecked;
    QHash<QString, QString> CaptionVariables;
    // Tab renames of the cut-off reply: old text to new text.
    std::vector<std::pair<QString, QString>> TabRenames;
    bool TreeNumberChanged = false;
    // The subtree's picture, when the user asked to export it.
    QImage ExportPicture;
};

// Each reply reads every value it uses first: a page error
// ("RENDER_PROCESS_ERROR"), a missing value, a number that cannot be read or
// one outside the page's limits raises EVexaError in the user's words and
// leaves every tree as it was.
TPageReplyResult TreeOptionsReply(TTreeViewModel &M, const QStringList &AArgs);
TPageReplyResult BranchOptionsReply(TTreeViewModel &M, const QStringList &AArgs);
TPageReplyResult LabelOptionsReply(TTreeViewModel &M, const QStringList &AArgs);
TPageReplyResult ScaleOptionsReply(TTreeViewModel &M, const QStringList &AArgs);
// The subtree page stores its settings on the focused node; a picture the
// page sends is kept in ATempFolder's "temp_image.bmp" as well.
TPageReplyResult SubtreeOptionsReply(TTreeViewModel &M, const QStringList &AArgs,
                                     const QString &ATempFolder);
// The picture in Base64 text (characters outside the alphabet skipped); a
// null image for an empty text; raises EVexaError for a text that is no picture.
QImage DecodeBase64Image(const QString &AText);
// The cut-off page also switches between list trees and the consensus tree
// as the two window actions say.
struct TCutoffFacts
{
    bool ConsensusChecked = false;
    bool CondensedChecked = false;
};
TPageReplyResult CutoffOptionsReply(TTreeViewModel &M, const QStringList &AArgs,
                                    const TCutoffFacts &AFacts);
