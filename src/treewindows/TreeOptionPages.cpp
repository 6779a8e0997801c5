/*
 * Turns a tree's drawing settings into the jQuery statements that fill an HTML option page, and
 * turns the page's answers back into settings. A preset function reads a TTreeBox and gathers
 * statements in a TPresetScript; TOptionPageForm::Run can interpret that script into form
 * elements, and FormReply then lists their values in the order of PageFields. A reply function
 * reads such a list by index through TReplyReader and changes the trees of a TTreeViewModel. The
 * field order is thus shared by the tables, FormReply and the hard-coded indices in the reply
 * functions, and has to change in all three together. Reply functions read and check their numbers
 * and flags before they change a tree, so that a bad one raises EVexaError with the settings as
 * they were.
 */
#include "treewindows/TreeOptionPages.h"

#include "foundation/DisplayStyles.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ImageFile.h"
#include "foundation/WebText.h"
#include "treecontrol/TreeBox.h"
#include "treewindows/TreeDisplayActions.h"
#include "treewindows/TreeViewModel.h"

#include <QColor>
#include <QFileInfo>
#include <QFont>
#include <QLocale>
#include <QRegularExpression>
#include <cmath>

// ---- Page table
// ----------------------------------------------------------------------------------

const TOptionPageInfo &OptionPageInfo(TTreeOptionPage APage)
{
    // The row is picked with the page's enumerator as index, so the rows must stand in the order
    // of TTreeOptionPage. A page inserted in the middle of the enumeration needs its row at the
    // same place here.
    static const TOptionPageInfo pages[] = {
        {QStringLiteral("tree_options_tree.html"), QStringLiteral("Tree Drawing Options"), 350, 580,
         5508, QStringLiteral("visitdomproc-treeoptions")},
        {QStringLiteral("tree_options_branch.html"), QStringLiteral("Branch Drawing Options"), 395,
         580, 5509, QStringLiteral("visitdomproc-treebranchoptions")},
        {QStringLiteral("tree_options_labels.html"), QStringLiteral("Labels Drawing Options"), 390,
         580, 5510, QStringLiteral("visitdomproc-treelabeloptions")},
        {QStringLiteral("tree_options_scale.html"), QStringLiteral("Scale Drawing Options"), 390,
         580, 5511, QStringLiteral("visitdomproc-treescaleoptions")},
        // The options pages' overview, at its section on the cutoffs.
        {QStringLiteral("tree_options_cutoff.html"), QStringLiteral("Tree Cutoff Options"), 390,
         180, 5507, QStringLiteral("visitdomproc-treecutoffoptions"), QStringLiteral("cutoff")},
        {QStringLiteral("subtree_drawing_options.html"), QStringLiteral("Subtree Drawing Options"),
         400, 560, 5513, QStringLiteral("visitdomproc-subtreedrawingoptions")},
        // The File menu's page, at its section on the export.
        {QStringLiteral("newick_export.html"), QStringLiteral("Newick Export Options"), 380, 510,
         5502, QStringLiteral("visitdomproc-newick-export-options"),
         QStringLiteral("newick_export")},
    };
    // The table is static, so the reference handed out stays valid after the return and callers
    // may keep it.
    return pages[int(APage)];
}

// Joins the fixed facts of a page with the script that presets it. The preset is taken as finished
// text and put in unchanged, so one made for another page would address ids this page need not
// have.
THtmlOptionsPageRequest TreeOptionPageRequest(TTreeOptionPage APage, const QString &APreset)
{
    const TOptionPageInfo &info = OptionPageInfo(APage);
    THtmlOptionsPageRequest request;
    request.Page = QStringLiteral("Private/OptionsDialogs/vexa_web_dialogs/") + info.File;
    request.DomProcedure = info.DomTask;
    request.Script = APreset;
    request.Caption = info.Caption;
    request.Width = info.Width;
    request.Height = info.Height;
    request.HelpContext = info.HelpContext;
    request.HelpSection = info.HelpSection;
    return request;
}

// Kept as an explicit list, so a page value without a case here answers false. A new HTML page
// needs a case here, a row in OptionPageInfo and a field list in PageFields.
bool HasHtmlOptionPage(TTreeOptionPage APage)
{
    switch (APage) {
    case TTreeOptionPage::Tree:
    case TTreeOptionPage::Branches:
    case TTreeOptionPage::Labels:
    case TTreeOptionPage::Scale:
    case TTreeOptionPage::Cutoff:
    case TTreeOptionPage::Subtree:
    case TTreeOptionPage::NewickExport:
        return true;
    default:
        return false;
    }
}

// ---- Preset scripts
// ---------------------------------------------------------------------------------

namespace {

// The id goes into the selector unescaped, so it has to be a plain id. TOptionPageForm::Run
// accepts letters, digits, underscore and hyphen in this place.
QString Sel(const QString &AId)
{
    return QStringLiteral("$(\"#") + AId + QStringLiteral("\")");
}

// The C locale keeps the decimal point whatever the user's language: the text is read as
// JavaScript, where a decimal comma would split one argument into two. 0.126 is written as 0.13.
QString Real2(double AValue)
{
    return QLocale::c().toString(AValue, 'f', 2);
}

// Packs a colour with red in the lowest byte: red 255, green 128, blue 0 gives 255 + 128 * 256 =
// 33023. An invalid colour becomes 0, which is black, and ReadColor relies on that for texts that
// are no colour.
qint32 ColorToBgr(const QColor &AColor)
{
    return AColor.isValid() ? qint32(AColor.red() | (AColor.green() << 8) | (AColor.blue() << 16))
                            : 0;
}

QColor BgrToColor(qint32 AColor)
{
    // System colours (the high bit) draw as text colour: black here.
    if (AColor & qint32(0x80000000))
        return QColor(0, 0, 0);
    // Undoes ColorToBgr: for 33023 the low byte gives red 255, the next one 128 and the third 0.
    // The masks are needed because a shift leaves the higher bytes in place.
    return QColor(AColor & 0xFF, (AColor >> 8) & 0xFF, (AColor >> 16) & 0xFF);
}

QString HtmlEscaped(const QString &AText)
{
    // Qt's escaping covers the angle brackets, the ampersand and the double quote but not the
    // apostrophe. The apostrophe is replaced afterwards, since escaping later would turn the
    // ampersand of its entity into another entity.
    QString s = AText.toHtmlEscaped();
    s.replace(QLatin1Char('\''), QStringLiteral("&#39;"));
    return s;
}

} // namespace

void TPresetScript::SpinnerQuoted(const QString &AId, int AValue)
{
    // Hands the number over as a string literal where SpinnerValue writes a bare number. Run
    // arrives at the same field text for both, because ValueText returns a string unchanged and
    // prints a whole number without decimals.
    FLines << Sel(AId) + QStringLiteral(".spinner(\"value\", \"") + QString::number(AValue) +
                  QStringLiteral("\");");
}

void TPresetScript::SpinnerValue(const QString &AId, int AValue)
{
    FLines << Sel(AId) + QStringLiteral(".spinner(\"value\", ") + QString::number(AValue) +
                  QStringLiteral(");");
}

void TPresetScript::SpinnerValue(const QString &AId, double AValue)
{
    // A real value is written with two decimals, so 5.0 goes out as 5.00; the overload for int
    // writes plain 5. Which one runs depends on the argument's C++ type, so changing a setting's
    // type changes the text sent.
    FLines << Sel(AId) + QStringLiteral(".spinner(\"value\", ") + Real2(AValue) +
                  QStringLiteral(");");
}

void TPresetScript::SpinnerRange(const QString &AId, int AMin, int AMax, int AStep)
{
    // An object as sole argument sets the spinner's options and leaves its value alone. Run tells
    // this form from the value and disable forms by the number and kind of the arguments.
    FLines << Sel(AId) + QStringLiteral(".spinner({min: ") + QString::number(AMin) +
                  QStringLiteral(", max: ") + QString::number(AMax) + QStringLiteral(", step: ") +
                  QString::number(AStep) + QStringLiteral("});");
}

void TPresetScript::SpinnerRange(const QString &AId, double AMin, double AMax, double AStep)
{
    FLines << Sel(AId) + QStringLiteral(".spinner({min: ") + Real2(AMin) +
                  QStringLiteral(", max: ") + Real2(AMax) + QStringLiteral(", step: ") +
                  Real2(AStep) + QStringLiteral("});");
}

void TPresetScript::SpinnerDisable(const QString &AId)
{
    // Goes through the spinner's own method, so the widget's arrows are disabled along with the
    // input. Run records it in the same Disabled flag that a disabled property or attribute sets.
    FLines << Sel(AId) + QStringLiteral(".spinner(\"disable\");");
}

void TPresetScript::Value(const QString &AId, int AValue, bool AChange)
{
    Value(AId, QString::number(AValue), AChange);
}

void TPresetScript::Value(const QString &AId, const QString &AText, bool AChange)
{
    // In jQuery, setting a value from script does not fire the change handlers. AChange adds the
    // trigger for fields on which other parts of the page depend; Run strips that suffix before it
    // parses the statement.
    FLines << Sel(AId) + QStringLiteral(".val(") + JsTextLiteral(AText) + QLatin1Char(')') +
                  (AChange ? QStringLiteral(".trigger(\"change\");") : QStringLiteral(";"));
}

void TPresetScript::ValueOneDecimal(const QString &AId, double AValue)
{
    // One decimal is kept, so 0.127 is shown as 0.1. The text goes through the string overload of
    // Value and so reaches the page as a quoted literal.
    Value(AId, QLocale::c().toString(AValue, 'f', 1));
}

// Writes the state twice, as the ischecked attribute and as the checked property. FormReply
// answers from the attribute, so setting the property alone would show a ticked box that is
// reported as false. Capital or lower case makes no difference to FormReply, which compares
// without regard to case.
void TPresetScript::Check(const QString &AId, bool AValue, bool ALowerCase)
{
    const QString text = ALowerCase ? BoolToLowerStr(AValue)
                                    : (AValue ? QStringLiteral("True") : QStringLiteral("False"));
    Attribute(AId, QStringLiteral("ischecked"), text);
    Property(AId, QStringLiteral("checked"), AValue);
}

void TPresetScript::Attribute(const QString &AId, const QString &AName, const QString &AValue)
{
    FLines << Sel(AId) + QStringLiteral(".attr(") + JsTextLiteral(AName) + QStringLiteral(", ") +
                  JsTextLiteral(AValue) + QStringLiteral(");");
}

void TPresetScript::Property(const QString &AId, const QString &AName, bool AValue)
{
    // The value is written as a bare true or false and not as a string, because Run refuses a prop
    // statement whose second argument is not a boolean.
    FLines << Sel(AId) + QStringLiteral(".prop(") + JsTextLiteral(AName) + QStringLiteral(", ") +
                  BoolToLowerStr(AValue) + QStringLiteral(");");
}

void TPresetScript::Accordion(int ASection)
{
    // Sections are numbered from 0: TreePagePreset asks for 1 with a circle tree and 2 with a
    // radiation tree. Run keeps the number in AccordionSection and makes no form element for it.
    FLines << QStringLiteral("$(\"#accordion\").accordion(\"option\", \"active\", ") +
                  QString::number(ASection) + QStringLiteral(");");
}

void TPresetScript::Font(const QString &AId, const TTreeFont &AFont)
{
    // The field's value is the font as CSS text, the same form that ReadFont takes back from the
    // answer. The colour travels in a field of its own where a page offers one, as the labels and
    // subtree pages do.
    Value(AId, FontToCss(TreeFontAsPointFont(AFont)));
    Raw(FontPickerScript(AId));
}

void TPresetScript::MarkerRow(const QString &AId, const QString &AShape, const QString &AColor,
                              const QString &ATaxon, const QString &ASymbol)
{
    // The row is built as markup with its texts escaped, then handed over as
    // one string literal: a taxon name can end neither.
    const QString row = QStringLiteral("<tr marker_shape=\"") + HtmlEscaped(AShape) +
                        QStringLiteral("\" color=\"") + HtmlEscaped(AColor) +
                        QStringLiteral("\" value=\"") + HtmlEscaped(ATaxon) +
                        QStringLiteral("\"><td>") + HtmlEscaped(ATaxon) +
                        QStringLiteral("</td><td>") + ASymbol + QStringLiteral("</td></tr>");
    // The attributes must keep the order shape, color, value, because the row pattern in Run
    // matches them in that order. ASymbol goes in as it stands, so it has to be finished markup
    // such as MarkerShapeHtmlSymbol supplies, not text from the user.
    FLines << Sel(AId) + QStringLiteral(".append(") + JsTextLiteral(row) + QStringLiteral(");");
}

void TPresetScript::Raw(const QString &AStatements)
{
    // The text may hold more than one line. Run splits the script at CR LF and passes over lines
    // that do not start with a jQuery selector.
    FLines << AStatements;
}

// ---- Reading a preset back
// ----------------------------------------------------------------------------

namespace {

// A value of a statement's argument list.
struct TJsValue
{
    // Kind says which member below holds the value; the others keep their defaults. Run relies on
    // this when it compares Text without asking for the kind: a number there has an empty Text and
    // matches no name.
    enum
    {
        Str,
        Num,
        Bool,
        Obj
    } Kind = Str;
    QString Text;
    double Number = 0.0;
    bool Flag = false;
    // Object values are numbers here, which is enough for the min, max and step of a spinner. An
    // object holding a string makes the parse fail.
    QHash<QString, double> Fields;
};

// Reads a comma-separated argument list from left to right, with P as the one position that the
// methods share and move. After a failure P may stand anywhere, so a parser serves for one Parse
// call.
class TArgParser
{
public:
    explicit TArgParser(const QString &AText) : S(AText) {}

    bool Parse(std::vector<TJsValue> &AOut)
    {
        // Blank text is a valid list of no arguments. Checking it first matters because Value
        // reports failure at the end of the text.
        Skip();
        if (P >= S.size())
            return true;
        while (true) {
            TJsValue v;
            if (!Value(v))
                return false;
            // Values go into AOut as they are read, so after a failure it holds those before the
            // bad one. The text "option", "active", 2 gives two strings and the number 2.
            AOut.push_back(v);
            Skip();
            if (P >= S.size())
                return true;
            if (S[P] != QLatin1Char(','))
                return false;
            // Going past the comma commits the loop to another value, so a trailing comma as in
            // "1," fails in Value at the end of the text.
            ++P;
            Skip();
        }
    }

private:
    void Skip()
    {
        while (P < S.size() && S[P].isSpace())
            ++P;
    }

    bool String(QString &AOut)
    {
        // P must stand on the opening quote. That character also closes the string, so the other
        // kind of quote may appear inside it unescaped.
        const QChar quote = S[P++];
        while (P < S.size() && S[P] != quote) {
            if (S[P] == QLatin1Char('\\')) {
                if (++P >= S.size())
                    return false;
                const QChar e = S[P];
                if (e == QLatin1Char('u')) {
                    // P is on the letter u and the four hex digits take P + 1 to P + 4, so the
                    // last of them must still lie within the text. For u0027 the digits give 39,
                    // the apostrophe, and P then moves on by 5.
                    if (P + 4 >= S.size())
                        return false;
                    bool ok = false;
                    const int code = S.mid(P + 1, 4).toInt(&ok, 16);
                    if (!ok)
                        return false;
                    // The code is one UTF-16 unit. A character outside the basic plane comes as
                    // two such escapes, and appending both units in turn puts it together again.
                    AOut += QChar(code);
                    P += 5;
                    continue;
                }
                // A character escaped without a special meaning stands for itself, which covers
                // the quotes and the backslash.
                AOut += e == QLatin1Char('n')   ? QChar('\n')
                        : e == QLatin1Char('r') ? QChar('\r')
                        : e == QLatin1Char('t') ? QChar('\t')
                                                : e;
                ++P;
                continue;
            }
            AOut += S[P++];
        }
        // Reaching the end without the closing quote is a failure; otherwise P steps over the
        // quote so that the caller goes on behind it.
        if (P >= S.size())
            return false;
        ++P;
        return true;
    }

    bool Number(double &AOut)
    {
        const qsizetype start = P;
        while (P < S.size() &&
               (S[P].isDigit() || S[P] == QLatin1Char('.') || S[P] == QLatin1Char('-') ||
                S[P] == QLatin1Char('+') || S[P] == QLatin1Char('e') || S[P] == QLatin1Char('E')))
            ++P;
        bool ok = false;
        AOut = QLocale::c().toDouble(S.mid(start, P - start), &ok);
        return ok;
    }

    // The first character decides the kind, and whatever is no string, boolean or object is tried
    // as a number. That makes Number the place where unknown words fail.
    bool Value(TJsValue &V)
    {
        if (P >= S.size())
            return false;
        const QChar c = S[P];
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            V.Kind = TJsValue::Str;
            return String(V.Text);
        }
        // This looks at the beginning of the word alone. In "trueish" the value true is taken, and
        // Parse then fails because the next character is no comma.
        if (S.mid(P, 4) == QLatin1String("true") || S.mid(P, 5) == QLatin1String("false")) {
            V.Kind = TJsValue::Bool;
            V.Flag = S[P] == QLatin1Char('t');
            P += V.Flag ? 4 : 5;
            return true;
        }
        if (c == QLatin1Char('{')) {
            V.Kind = TJsValue::Obj;
            ++P;
            // Reads pairs such as min: 1, max: 20 with unquoted keys. Each round either takes a
            // key or returns, so the loop ends on an unclosed object too: at the end of the text
            // the key is empty and the parse fails. A comma before the closing brace is accepted.
            while (true) {
                Skip();
                if (P < S.size() && S[P] == QLatin1Char('}')) {
                    ++P;
                    return true;
                }
                const qsizetype start = P;
                while (P < S.size() && (S[P].isLetterOrNumber() || S[P] == QLatin1Char('_')))
                    ++P;
                const QString key = S.mid(start, P - start);
                Skip();
                if (key.isEmpty() || P >= S.size() || S[P] != QLatin1Char(':'))
                    return false;
                ++P;
                Skip();
                double n = 0.0;
                if (!Number(n))
                    return false;
                V.Fields.insert(key, n);
                Skip();
                if (P < S.size() && S[P] == QLatin1Char(','))
                    ++P;
            }
        }
        V.Kind = TJsValue::Num;
        return Number(V.Number);
    }

    // A reference, not a copy: the text has to live as long as the parser. Run satisfies this by
    // creating and using the parser within one expression, which keeps the captured temporary
    // alive.
    const QString &S;
    qsizetype P = 0;
};

QString HtmlUnescaped(QString AText)
{
    AText.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    AText.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    AText.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    AText.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    // The ampersand must come last. A name holding the literal text "&lt;" was escaped to
    // "&amp;lt;"; undoing the ampersand first would make it "&lt;" and then a bracket the name did
    // not have.
    AText.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return AText;
}

QString ValueText(const TJsValue &V)
{
    switch (V.Kind) {
    case TJsValue::Str:
        return V.Text;
    case TJsValue::Bool:
        return BoolToLowerStr(V.Flag);
    case TJsValue::Num:
        // Fifteen significant digits without trailing zeros, so the 5.00 written by SpinnerValue
        // reads back as "5" and 12.50 as "12.5".
        return QLocale::c().toString(V.Number, 'g', 15);
    default:
        return QString();
    }
}

} // namespace

const TFormElement *TOptionPageForm::Find(const QString &AId) const
{
    const auto it = FElements.find(AId);
    return it == FElements.end() ? nullptr : &it->second;
}

// Interprets the statement forms that TPresetScript writes, one line at a time. The first line it
// cannot read goes to LastError and ends the run with false; what earlier lines have set stays
// set.
bool TOptionPageForm::Run(const QString &AScript)
{
    // The argument group is greedy and the pattern is anchored at the end, so parentheses inside a
    // string argument do no harm. The anchor is also why the semicolon and the change trigger have
    // to be cut off first.
    static const QRegularExpression statement(
        QStringLiteral("^\\$\\(\"#([A-Za-z0-9_\\-]+)\"\\)\\.(\\w+)\\((.*)\\)$"));
    static const QRegularExpression picker(
        QStringLiteral("^\\$\\(\"#([A-Za-z0-9_\\-]+)\"\\)\\.fontpicker\\(\\{$"));
    static const QRegularExpression row(
        QStringLiteral("^<tr marker_shape=\"([^\"]*)\" color=\"([^\"]*)\" value=\"([^\"]*)\">"));
    for (QString line : AScript.split(QStringLiteral("\r\n"))) {
        line = line.trimmed();
        if (!line.startsWith(QLatin1String("$(")))
            continue;
        // This has to come before the general pattern. The opening line of a font picker ends in
        // an open brace, so the statement pattern would not match it and the run would fail. The
        // lines that follow it are skipped as long as they do not begin with a selector.
        const QRegularExpressionMatch pm = picker.match(line);
        if (pm.hasMatch()) {
            Element(pm.captured(1)).FontPicker = true;
            continue;
        }
        bool change = false;
        if (line.endsWith(QLatin1String(".trigger(\"change\");"))) {
            line.chop(int(QStringLiteral(".trigger(\"change\");").size()));
            change = true;
        } else if (line.endsWith(QLatin1Char(';'))) {
            line.chop(1);
        }
        Q_UNUSED(change);
        const QRegularExpressionMatch m = statement.match(line);
        std::vector<TJsValue> args;
        // The second test runs when the first has matched, so captured(3) is there to be parsed. A
        // method call with empty parentheses passes both and is sorted out by the argument counts
        // below.
        if (!m.hasMatch() || !TArgParser(m.captured(3)).Parse(args)) {
            LastError = line;
            return false;
        }
        const QString id = m.captured(1);
        const QString method = m.captured(2);
        // The accordion is no field, so it gets no form element and no place in FOrder. The three
        // arguments are the words option and active and then the section; a call with another
        // count is passed over without an error.
        if (id == QLatin1String("accordion")) {
            if (args.size() == 3)
                AccordionSection = int(args[2].Number);
            continue;
        }
        // An id the form does not hold yet is noted in FOrder, so further statements on the same
        // element do not list it again.
        if (!FElements.count(id))
            FOrder << id;
        TFormElement &e = Element(id);
        bool understood = true;
        if (method == QLatin1String("val") && args.size() == 1) {
            e.Value = ValueText(args[0]);
        } else if (method == QLatin1String("attr") && args.size() == 2) {
            // The attribute disabled is understood when it is true or the text "disabled". Another
            // value, false included, ends the run; switching a field on goes through the property
            // form below.
            if (args[0].Text == QLatin1String("ischecked"))
                e.IsChecked = args[1].Text;
            else if (args[0].Text == QLatin1String("src"))
                e.Source = args[1].Text;
            else if (args[0].Text == QLatin1String("disabled") &&
                     (args[1].Kind == TJsValue::Bool ? args[1].Flag
                                                     : args[1].Text == QLatin1String("disabled")))
                e.Disabled = true;
            else
                understood = false;
        } else if (method == QLatin1String("prop") && args.size() == 2 &&
                   args[1].Kind == TJsValue::Bool) {
            if (args[0].Text == QLatin1String("disabled"))
                e.Disabled = args[1].Flag;
            else if (args[0].Text == QLatin1String("checked"))
                e.Checked = args[1].Flag;
            else
                understood = false;
        } else if (method == QLatin1String("spinner") && args.size() == 2 &&
                   args[0].Text == QLatin1String("value")) {
            // A spinner's value and a plain val end in the same member, as both are the text of
            // the input. When a script has both for one id, the later statement wins.
            e.Value = ValueText(args[1]);
        } else if (method == QLatin1String("spinner") && args.size() == 1 &&
                   args[0].Kind == TJsValue::Str && args[0].Text == QLatin1String("disable")) {
            e.Disabled = true;
        } else if (method == QLatin1String("spinner") && args.size() == 1 &&
                   args[0].Kind == TJsValue::Obj) {
            e.HasRange = true;
            // A missing limit reads as 0 and a missing step as 1. HasRange tells a range that was
            // set to zeros from one that was not set.
            e.Min = args[0].Fields.value(QStringLiteral("min"));
            e.Max = args[0].Fields.value(QStringLiteral("max"));
            e.Step = args[0].Fields.value(QStringLiteral("step"), 1.0);
        } else if (method == QLatin1String("append") && args.size() == 1 &&
                   args[0].Kind == TJsValue::Str) {
            const QRegularExpressionMatch r = row.match(args[0].Text);
            // A row that lacks one of the three attributes, or has them in another order, counts
            // as not understood and ends the run rather than adding a row with gaps.
            if (!r.hasMatch())
                understood = false;
            else
                e.Rows.push_back({HtmlUnescaped(r.captured(1)), HtmlUnescaped(r.captured(2)),
                                  HtmlUnescaped(r.captured(3))});
        } else {
            understood = false;
        }
        if (!understood) {
            LastError = line;
            return false;
        }
    }
    return true;
}

// ---- Answer orders
// -------------------------------------------------------------------------------------

namespace {

// Limits that are both 0 mean that no range is checked, which suits the kinds that hold no number.
// An empty id makes a place in the answer that no element fills.
TPageField F(const char *AId, TFieldKind AKind, const char *ALabel, double AMin = 0,
             double AMax = 0, QStringList AChoices = {}, const char *ASection = "")
{
    return {QLatin1String(AId),     AKind, QLatin1String(ALabel), AMin, AMax, std::move(AChoices),
            QLatin1String(ASection)};
}

QStringList ShapeNames()
{
    QStringList names;
    // Counts through the enumerators by number, so the shapes from msNone to msFilledDiamond must
    // stay consecutive and a shape added after msFilledDiamond would not be offered.
    for (int i = msNone; i <= msFilledDiamond; ++i)
        names << MarkerShapeToString(i);
    return names;
}
QStringList NamesOf(QString (*AName)(int), int ACount)
{
    QStringList names;
    // Asks for the names of the values 0 to ACount - 1. The counts at the calls below therefore
    // have to follow the enumerations: raise them when a style is added.
    for (int i = 0; i < ACount; ++i)
        names << AName(i);
    return names;
}

// The order carries meaning: the presets send int(position) and the replies cast the number back
// to TBranchInfoPosition, so an entry's index has to be the enumerator's value.
const QStringList Positions{QStringLiteral("Automatic"), QStringLiteral("Above Branch"),
                            QStringLiteral("Below Branch")};

} // namespace

// The position of a field in its list is its index in the answer. On the branches page, for
// example, the three fonts stand at 17, 18 and 19 although their sections come earlier, and
// BranchOptionsReply reads them from there. New fields belong at the end unless the reply
// function's indices move too.
const std::vector<TPageField> &PageFields(TTreeOptionPage APage)
{
    using K = TFieldKind;
    static const std::vector<TPageField> tree{
        F("tree_options_rect_taxon_separation", K::Integer, "Taxon separation", 1, 2047, {},
          "Rectangular"),
        F("tree_options_rect_branch_length", K::Integer, "Branch length", 1, 1000000, {},
          "Rectangular"),
        F("tree_options_rect_width", K::Integer, "Tree width", 80, 32767, {}, "Rectangular"),
        F("tree_options_tree_taxon_name_circle", K::Check, "Horizontal taxon names", 0, 0, {},
          "Circle"),
        F("tree_options_circle_start_angle", K::Integer, "Start angle", 0, 360, {}, "Circle"),
        F("tree_options_circle_radius", K::Integer, "Radius", 10, 32767, {}, "Circle"),
        F("tree_options_circle_center_hole", K::Integer, "Center hole", 20, 80, {}, "Circle"),
        F("tree_options_tree_taxon_name_rad", K::Check, "Horizontal taxon names", 0, 0, {},
          "Radiation"),
        F("tree_options_rad_branch_length", K::Integer, "Branch length", 1, 1000000, {},
          "Radiation"),
        F("tree_options_rad_start_angle", K::Integer, "Start angle", 0, 360, {}, "Radiation"),
    };
    static const std::vector<TPageField> branches{
        F("tree_options_branch_lines", K::Integer, "Line width", 1, 20, {}, "Branch lines"),
        F("tree_options_branch_display_stats", K::Check, "Display statistics/frequency", 0, 0, {},
          "Statistics"),
        F("tree_options_branch_stat_placement", K::Choice, "Placement", 0, 2, Positions,
          "Statistics"),
        F("tree_options_branch_horizontal", K::Integer, "Horizontal offset", -2047, 2047, {},
          "Statistics"),
        F("tree_options_branch_vertical", K::Integer, "Vertical offset", -2047, 2047, {},
          "Statistics"),
        F("tree_options_branch_hide_lower", K::Check, "Hide values lower than", 0, 0, {},
          "Statistics"),
        F("tree_options_branch_hide_values", K::Integer, "Cutoff (%)", 0, 100, {}, "Statistics"),
        F("tree_options_branch_display_branch", K::Check, "Display branch lengths", 0, 0, {},
          "Branch lengths"),
        F("tree_options_branch_branch_placement", K::Choice, "Placement", 0, 2, Positions,
          "Branch lengths"),
        F("tree_options_branch_precision", K::Integer, "Precision (decimals)", 0, 15, {},
          "Branch lengths"),
        F("tree_options_branch_hide_shorter", K::Check, "Hide values shorter than", 0, 0, {},
          "Branch lengths"),
        F("tree_options_hide_shorter", K::Real, "Shortest length shown", 0, 1e300, {},
          "Branch lengths"),
        F("tree_options_branch_display_divergence", K::Check, "Display divergence times", 0, 0, {},
          "Divergence times"),
        F("tree_options_branch_time_placement", K::Choice, "Placement", 0, 2, Positions,
          "Divergence times"),
        F("tree_options_branch_divergence_precision", K::Integer, "Precision (decimals)", 0, 15, {},
          "Divergence times"),
        F("tree_options_branch_distance_horizontal", K::Integer, "Horizontal offset", -2047, 2047,
          {}, "Divergence times"),
        F("tree_options_branch_distance_vertical", K::Integer, "Vertical offset", -2047, 2047, {},
          "Divergence times"),
        F("tree_options_branch_statistics_font", K::Font, "Statistics font", 0, 0, {},
          "Statistics"),
        F("tree_options_branch_length_font", K::Font, "Branch length font", 0, 0, {},
          "Branch lengths"),
        F("tree_options_branch_divergence_font", K::Font, "Divergence time font", 0, 0, {},
          "Divergence times"),
    };
    // The nameless third entry keeps index 2 occupied, so the font stays at 3, the marker list at
    // 4 and the colour at 5, where LabelOptionsReply reads them.
    static const std::vector<TPageField> labels{
        F("tree_options_labels_display_taxon_names", K::Check, "Display taxon names"),
        F("tree_options_labels_display_taxon_markers", K::Check, "Display taxon markers"),
        F("", K::Unused, ""),
        F("tree_options_branch_labels_font", K::Font, "Taxon name font"),
        F("taxon_markers_list", K::Markers, "Taxon markers"),
        F("tree_options_branch_labels_color", K::Color, "Taxon name colour"),
    };
    // A lower limit of 1e-300 stands for "above 0" and an upper one of 1e300 for "no limit";
    // CheckRange words its message accordingly. The intervals start at 0 and so may be 0.
    static const std::vector<TPageField> scale{
        F("tree_options_scale_lines", K::Integer, "Line width", 1, 20, {}, "Distance scale"),
        F("tree_options_scale_distance_scale", K::Check, "Display distance scale", 0, 0, {},
          "Distance scale"),
        F("tree_options_scale_name_caption_distance_scale", K::Text, "Caption", 0, 0, {},
          "Distance scale"),
        F("tree_options_distance_scale_length", K::Real, "Scale length", 1e-300, 1e300, {},
          "Distance scale"),
        F("tree_options_distance_tick_interval", K::Real, "Tick interval", 0, 1e300, {},
          "Distance scale"),
        F("tree_options_scale_time_scale", K::Check, "Display time scale", 0, 0, {}, "Time scale"),
        F("tree_options_scale_name_caption_time_scale", K::Text, "Caption", 0, 0, {}, "Time scale"),
        F("tree_options_scale_major_tick", K::Real, "Major tick", 1e-300, 1e300, {}, "Time scale"),
        F("tree_options_scale_minor_tick", K::Real, "Minor tick", 0, 1e300, {}, "Time scale"),
        F("tree_options_scale_node_height_err", K::Check, "Display node height error bars", 0, 0,
          {}, "Time scale"),
        F("tree_options_scale_font", K::Font, "Scale font", 0, 0, {}, "Distance scale"),
    };
    static const std::vector<TPageField> cutoff{
        F("tree_options_cutoff_condensed", K::Integer, "Cut-off value for condensed tree (%)", 0,
          100),
        F("tree_options_cutoff_consensus", K::Integer, "Cut-off value for consensus tree (%)", 0,
          100),
    };
    // Fields of one section are spread over the list, because its order is that of the answer. The
    // nameless entry holds index 25, which keeps the picture at 26, the two buttons at 27 and 28
    // and the taxon name colour at 29.
    static const std::vector<TPageField> subtree{
        F("subtree_options_display_font", K::Font, "Taxon name font", 0, 0, {}, "Taxon names"),
        F("subtree_options_caption_font", K::Font, "Caption font", 0, 0, {}, "Caption"),
        F("subtree_options_name_caption", K::Text, "Name/Caption", 0, 0, {}, "Caption"),
        F("subtree_options_node_shape", K::Names, "Node marker", 0, 0, ShapeNames(),
          "Node and markers"),
        F("subtree_color", K::Color, "Marker colour", 0, 0, {}, "Node and markers"),
        F("subtree_options_apply_to_taxon_markers", K::Check, "Apply to taxon markers", 0, 0, {},
          "Node and markers"),
        F("subtree_options_branch_lines", K::Names, "Branch lines", 0, 0,
          NamesOf(BranchOptionToString, 4), "Branch lines"),
        F("subtree_color2", K::Color, "Line colour", 0, 0, {}, "Branch lines"),
        F("subtree_options_branch_width", K::Integer, "Line width", 1, 20, {}, "Branch lines"),
        F("subtree_options_branch_style", K::Names, "Line style", 0, 0,
          NamesOf(PenStyleToString, 8), "Branch lines"),
        F("subtree_options_display_caption", K::Check, "Display caption", 0, 0, {}, "Caption"),
        F("subtree_options_align_vertically", K::Check, "Align captions vertically", 0, 0, {},
          "Caption"),
        F("subtree_options_display_bracket", K::Check, "Display bracket", 0, 0, {}, "Bracket"),
        F("subtree_options_bracket_style", K::Names, "Bracket style", 0, 0,
          NamesOf(BracketStyleToString, 3), "Bracket"),
        F("subtree_color3", K::Color, "Bracket colour", 0, 0, {}, "Bracket"),
        F("subtree_options_display_line_width", K::Integer, "Bracket line width", 1, 20, {},
          "Bracket"),
        F("subtree_options_display_taxon_name", K::Check, "Display taxon names", 0, 0, {},
          "Taxon names"),
        F("subtree_options_display_node", K::Check, "Display node marker", 0, 0, {},
          "Node and markers"),
        F("subtree_options_display_taxon_marker", K::Check, "Display taxon markers", 0, 0, {},
          "Node and markers"),
        F("subtree_options_compress", K::Check, "Compress subtree", 0, 0, {}, "Compression"),
        F("subtree_drawing_options_vertical_unit", K::Integer, "Vertical space per taxon", 0, 8191,
          {}, "Compression"),
        F("subtree_options_fill_pattern", K::Names, "Fill pattern", 0, 0,
          NamesOf(BrushStyleToString, 8), "Compression"),
        F("subtree_options_display_image", K::Check, "Display picture", 0, 0, {}, "Picture"),
        F("subtree_options_image_options", K::Names, "Picture position", 0, 0,
          NamesOf(GraphicAlignToString, 4), "Picture"),
        F("subtree_options_overwrite", K::Check, "Overwrite settings of inner clusters", 0, 0, {},
          "Branch lines"),
        F("", K::Unused, ""),
        F("subtree_options_image_path", K::Picture, "Picture file", 0, 0, {}, "Picture"),
        F("subtree_options_clear_image_button", K::Check, "Clear the picture", 0, 0, {}, "Picture"),
        F("subtree_options_export_image_button", K::Check, "Export the picture", 0, 0, {},
          "Picture"),
        F("subtree_color4", K::Color, "Taxon name colour", 0, 0, {}, "Taxon names"),
    };
    static const std::vector<TPageField> newick = {
        F("newick_branch_lengths", K::Check, "Branch lengths"),
        F("newick_bootstrap_values", K::Check, "Bootstrap values"),
        F("newick_node_labels", K::Check, "Node labels"),
        F("newick_gene_duplications", K::Check, "Gene duplications"),
        F("newick_speciations", K::Check, "Speciations"),
        F("newick_relative_times", K::Check, "Relative times"),
        F("newick_divergence_times", K::Check, "Divergence times"),
    };
    // A static empty list gives the default case something to return by reference. FormReply for
    // such a page yields an empty answer.
    static const std::vector<TPageField> none;
    switch (APage) {
    case TTreeOptionPage::Tree:
        return tree;
    case TTreeOptionPage::Branches:
        return branches;
    case TTreeOptionPage::Labels:
        return labels;
    case TTreeOptionPage::Scale:
        return scale;
    case TTreeOptionPage::Cutoff:
        return cutoff;
    case TTreeOptionPage::Subtree:
        return subtree;
    case TTreeOptionPage::NewickExport:
        return newick;
    default:
        return none;
    }
}

// Gives one string per field, present or not, so that the indices hold. A field without an element
// answers "false" when it is a check box, since the reader's Bool raises on an empty text, and an
// empty text otherwise.
QStringList FormReply(TTreeOptionPage APage, const TOptionPageForm &AForm)
{
    QStringList reply;
    for (const TPageField &f : PageFields(APage)) {
        const TFormElement *e = f.Id.isEmpty() ? nullptr : AForm.Find(f.Id);
        if (!e) {
            reply << (f.Kind == TFieldKind::Check ? QStringLiteral("false") : QString());
            continue;
        }
        switch (f.Kind) {
        case TFieldKind::Check:
            // Taken from the ischecked attribute and not from the checked property. An element
            // whose attribute was not set answers false.
            reply << BoolToLowerStr(
                e->IsChecked.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0);
            break;
        case TFieldKind::Markers: {
            // As the page's reader joins its rows: the name as it stands, a
            // blank after the commas of every entry but the first, CR LF after each.
            QString joined;
            for (size_t i = 0; i < e->Rows.size(); ++i) {
                const TMarkerRow &r = e->Rows[i];
                const QString comma = i == 0 ? QStringLiteral(",") : QStringLiteral(", ");
                joined += QStringLiteral("name=") + r.Taxon + comma + QStringLiteral("shape=") +
                          r.Shape + comma + QStringLiteral("color=") + r.Color +
                          QStringLiteral("\r\n");
            }
            reply << joined;
            break;
        }
        case TFieldKind::Picture:
            // The picture field answers with Data because its Value is taken: SubtreePagePreset
            // puts the temporary folder there. SubtreeOptionsReply decodes this entry as base64.
            reply << e->Data;
            break;
        default:
            reply << e->Value;
            break;
        }
    }
    return reply;
}

// ---- Presets
// ---------------------------------------------------------------------------------------------

double BranchLengthFieldFactor(double u)
{
    // Written as a negated comparison so that NaN gets the factor 1 too, along with zero and
    // negative scales, for which the logarithm below has no usable result.
    if (!(u > 0.0))
        return 1.0;
    // Shifts the scale so that three digits stand before the point. For 0.5 the floored logarithm
    // is -1, the factor 10^3 and the field shows 500; for 37 it is 1, the factor 10 and the field
    // shows 370. The reply divides by the same factor.
    return std::pow(10.0, 2.0 - std::floor(std::log10(u)));
}

double ScaleFieldStep(const QString &AText)
{
    const qsizetype p = AText.indexOf(QLatin1Char('.'));
    if (p < 0)
        return 1.0;
    // The separator at 1-based position p+1 of a text of length n: 10^(p+1-n).
    return std::max(0.01, std::pow(10.0, double(p + 1 - AText.size())));
}

QString TreePagePreset(const TTreeBox &T)
{
    TPresetScript s;
    const double u = T.BLenScale();
    const double f = BranchLengthFieldFactor(u);
    // The page edits a rounded whole number: a scale of 0.12345 has the factor 1000 and shows 123.
    // TreeOptionsReply repeats this calculation to find out whether the user changed the field, so
    // both must stay alike.
    const int shown = int(std::lround(u * f));
    s.SpinnerQuoted(QStringLiteral("tree_options_rect_taxon_separation"), T.PixelsPerOTU());
    if (T.ShowTopologyOnly() || !T.GetIsBranchLength())
        s.Disable(QStringLiteral("tree_options_rect_branch_length"));
    else
        s.Value(QStringLiteral("tree_options_rect_branch_length"), shown);
    s.Value(QStringLiteral("tree_options_rect_width"), T.TreeWidth());
    // The circle and radiation sections are both filled from the same HorzTaxonName and StartAngle
    // of the tree. The reply reads the section of the current style, so edits in the other one
    // have no effect.
    s.Check(QStringLiteral("tree_options_tree_taxon_name_circle"), T.HorzTaxonName);
    s.Value(QStringLiteral("tree_options_circle_start_angle"), T.StartAngle);
    s.Value(QStringLiteral("tree_options_circle_radius"), T.Radius);
    s.Value(QStringLiteral("tree_options_circle_center_hole"), T.CenterMargin());
    s.Check(QStringLiteral("tree_options_tree_taxon_name_rad"), T.HorzTaxonName);
    s.Value(QStringLiteral("tree_options_rad_branch_length"), shown);
    s.Value(QStringLiteral("tree_options_rad_start_angle"), T.StartAngle);
    // A rectangular tree writes no accordion statement and leaves the page on the section it opens
    // with.
    if (T.TreeStyle() == tsRadiation)
        s.Accordion(2);
    else if (T.TreeStyle() == tsCircle)
        s.Accordion(1);
    return s.Text();
}

QString CutoffPagePreset(const TTreeBox &T, const TPageFacts &AFacts)
{
    TPresetScript s;
    const QString condensed = QStringLiteral("tree_options_cutoff_condensed");
    const QString consensus = QStringLiteral("tree_options_cutoff_consensus");
    // Both values are written even when their spinner is disabled below, because
    // CutoffOptionsReply reads both as whole numbers and raises when one is missing.
    s.SpinnerValue(condensed, T.GetCondenseValue());
    s.SpinnerValue(consensus, T.ConsensusValue());
    const bool radiation = T.TreeStyle() == tsRadiation;
    // The condensed cutoff needs ConsensusChecked to be off and the consensus cutoff needs it on,
    // so at most one of the two is open for input. With a radiation tree both are disabled.
    if (!(T.GetIsStats() && !radiation && !AFacts.ConsensusChecked))
        s.SpinnerDisable(condensed);
    if (!(T.isConsensus() && !radiation && AFacts.ConsensusChecked))
        s.SpinnerDisable(consensus);
    return s.Text();
}

QString BranchesPagePreset(const TTreeBox &T)
{
    TPresetScript s;
    auto id = [](const char *AId) { return QLatin1String(AId); };
    s.Value(id("tree_options_branch_lines"), T.BranchPen.Width, true);
    // This and the next two sections follow one pattern: the settings are written when the tree
    // has the information, and otherwise the section's controls are disabled by name. A control
    // added to the first half of a section belongs in its list in the second half as well.
    if (T.GetIsTimes()) {
        s.Check(id("tree_options_branch_display_divergence"), T.ShowDivergenceTimes);
        s.Value(id("tree_options_branch_time_placement"), int(T.TimesPosition));
        s.Font(id("tree_options_branch_divergence_font"), T.TimesFont);
        s.Value(id("tree_options_branch_divergence_precision"), T.TimeDecimals);
        s.Value(id("tree_options_branch_distance_horizontal"), T.TimesMargin.x());
        s.Value(id("tree_options_branch_distance_vertical"), T.TimesMargin.y());
    } else {
        for (const char *e :
             {"tree_options_branch_display_divergence", "tree_options_branch_time_placement",
              "tree_options_branch_divergence_font", "tree_options_branch_divergence_precision",
              "tree_options_branch_distance_horizontal", "tree_options_branch_distance_vertical"})
            s.Disable(id(e));
    }
    if (T.GetIsStats()) {
        s.Check(id("tree_options_branch_display_stats"), T.ShowStats);
        s.Value(id("tree_options_branch_stat_placement"), int(T.StatsPosition));
        s.Font(id("tree_options_branch_statistics_font"), T.StatsFont);
        // The range precedes the value, so the value meets the limits meant for it. With 20 pixels
        // per taxon the horizontal offset may go from -20 to 20 and the vertical one from 1 to 10;
        // PageFields checks the answer against wider, fixed limits.
        s.SpinnerRange(id("tree_options_branch_horizontal"), -T.PixelsPerOTU(), T.PixelsPerOTU(),
                       1);
        s.SpinnerValue(id("tree_options_branch_horizontal"), T.StatsMargin.x());
        s.SpinnerRange(id("tree_options_branch_vertical"), 1, T.PixelsPerOTU() / 2, 1);
        s.SpinnerValue(id("tree_options_branch_vertical"), T.StatsMargin.y());
        // There is no separate flag for hiding: a cutoff of 0 means off. BranchOptionsReply stores
        // 0 when the box is cleared, so the box comes up cleared the next time.
        s.Check(id("tree_options_branch_hide_lower"), T.StatsCutoff != 0, true);
        s.Value(id("tree_options_branch_hide_values"), T.StatsCutoff);
    } else {
        for (const char *e :
             {"tree_options_branch_display_stats", "tree_options_branch_stat_placement",
              "tree_options_branch_statistics_font", "tree_options_branch_horizontal",
              "tree_options_branch_vertical", "tree_options_branch_hide_lower",
              "tree_options_branch_hide_values"})
            s.Disable(id(e));
    }
    if (T.GetIsBranchLength() && T.TreeStyle() == tsTraditional) {
        s.Check(id("tree_options_branch_display_branch"), T.ShowBLen());
        s.Value(id("tree_options_branch_branch_placement"), int(T.BLenPosition));
        s.Font(id("tree_options_branch_length_font"), T.BLensFont);
        s.Value(id("tree_options_branch_precision"), T.BLenDecimals);
        // The box is derived from the cutoff too: it is ticked when the cutoff exceeds the
        // shortest branch. The reply stores that shortest length for a cleared box, and since a
        // number is not less than itself the box then stays cleared.
        s.Check(id("tree_options_branch_hide_shorter"), T.GetMinBranchLength() < T.BLenCutoff);
        s.ValueOneDecimal(id("tree_options_hide_shorter"), T.BLenCutoff);
    } else {
        for (const char *e :
             {"tree_options_branch_display_branch", "tree_options_branch_branch_placement",
              "tree_options_branch_length_font", "tree_options_branch_precision",
              "tree_options_branch_hide_shorter", "tree_options_hide_shorter"})
            s.Disable(id(e));
    }
    return s.Text();
}

QString LabelsPagePreset(const TTreeBox &T)
{
    TPresetScript s;
    s.Check(QStringLiteral("tree_options_labels_display_taxon_names"), T.ShowOTUName(), true);
    s.Font(QStringLiteral("tree_options_branch_labels_font"), T.OTU_Font);
    s.Value(QStringLiteral("tree_options_branch_labels_color"),
            ColorToHtmlHex(BgrToColor(T.OTU_Font.Color)));
    s.Check(QStringLiteral("tree_options_labels_display_taxon_markers"), T.ShowOTUMarker(), true);
    // One row is written for each taxon in number order. The reply assigns row k to taxon k + 1 by
    // position and does not look at the names, so no taxon may be left out here, not even one
    // without a marker.
    for (int i = 1; i <= T.NoOfOTUs(); ++i) {
        const TNodeMarker m = T.GetTaxonMarker(i);
        s.MarkerRow(QStringLiteral("taxon_markers_list"), MarkerShapeToString(m.Shape),
                    ColorToHtmlHex(BgrToColor(m.Color)), T.GetOTUName(i),
                    MarkerShapeHtmlSymbol(m.Shape));
    }
    return s.Text().trimmed();
}

QString ScalePagePreset(const TTreeBox &T, const TPageFacts &AFacts)
{
    TPresetScript s;
    auto id = [](const char *AId) { return QLatin1String(AId); };
    // Returning early keeps the height and the scale text out of the calculations below when the
    // tree has no scale to give them.
    if (!T.GetIsScale()) {
        for (const char *e :
             {"tree_options_scale_distance_scale", "tree_options_scale_name_caption_distance_scale",
              "tree_options_distance_scale_length", "tree_options_distance_tick_interval",
              "tree_options_scale_time_scale", "tree_options_scale_name_caption_time_scale",
              "tree_options_scale_major_tick", "tree_options_scale_minor_tick"})
            s.Disable(id(e));
        return s.Text();
    }
    // L is the largest scale length the page offers; a circle tree gets a tenth more. The lower
    // limit m is the power of ten at or below a hundredth of it: L = 2.5 gives 0.025, the floored
    // logarithm -2 and so m = 0.01.
    const double L = T.MaxHeight * (T.TreeStyle() == tsCircle ? 1.1 : 1.0);
    const double m = std::pow(10.0, std::floor(std::log10(L / 100.0)));
    const double v = QLocale::c().toDouble(T.ScaleText);
    // The step follows the number of decimals in the scale's text, which is why the tree keeps
    // ScaleText next to ScaleValue.
    const double step = ScaleFieldStep(T.ScaleText);
    s.Check(id("tree_options_scale_distance_scale"), T.ShowScale);
    s.Value(id("tree_options_scale_lines"), QString::number(T.ScalePen.Width), true);
    s.Value(id("tree_options_scale_name_caption_distance_scale"), T.ScaleUnit);
    s.Font(id("tree_options_scale_font"), T.ScaleFont);
    s.SpinnerRange(id("tree_options_distance_scale_length"), m, L, step);
    s.SpinnerValue(id("tree_options_distance_scale_length"), v);
    const bool timed = T.isLinearized || AFacts.TimescaleEnabled;
    if (timed) {
        s.Enable(id("tree_options_distance_tick_interval"));
        s.Value(id("tree_options_scale_name_caption_time_scale"), T.TimeUnit);
        // The upper limit is v, the current scale length, so that the distance between ticks
        // cannot be set longer than the scale they divide.
        s.SpinnerRange(id("tree_options_distance_tick_interval"), m, v, step);
        s.SpinnerValue(id("tree_options_distance_tick_interval"), T.ScaleTick);
        if (!AFacts.ErrorBarsEnabledAndVisible)
            s.Disable(id("tree_options_scale_node_height_err"));
        s.Check(id("tree_options_scale_node_height_err"), T.ShowHeightErrBar);
    } else {
        s.Disable(id("tree_options_distance_tick_interval"));
        s.Attribute(id("tree_options_scale_node_height_err"), QStringLiteral("ischecked"),
                    QStringLiteral("False"));
        s.Property(id("tree_options_scale_node_height_err"), QStringLiteral("checked"),
                   T.ShowTimeScale);
        s.Disable(id("tree_options_scale_node_height_err"));
    }
    // The threshold treats a time scale of practically zero as not set, which also guards the
    // logarithm below. The check box still shows the stored setting in that case, but with its
    // fields disabled.
    if (T.TimeScaleValue >= 1e-15 && timed) {
        s.Property(id("tree_options_scale_time_scale"), QStringLiteral("checked"), T.ShowTimeScale);
        s.Attribute(id("tree_options_scale_time_scale"), QStringLiteral("ischecked"),
                    T.ShowTimeScale ? QStringLiteral("True") : QStringLiteral("False"));
        s.Value(id("tree_options_scale_name_caption_time_scale"), T.TimeUnit);
        const double t = QLocale::c().toDouble(T.TimeText);
        // With a major tick of 5 the calculation is 10 * 5 / 100 = 0.5, the floored logarithm -1
        // and the lower limit 0.1. The major tick may then go up to 50, and the minor one up to
        // the current major tick, 5.
        const double tmin = std::pow(10.0, std::floor(std::log10(10.0 * t / 100.0)));
        s.SpinnerRange(id("tree_options_scale_major_tick"), tmin, 10.0 * t, step);
        s.SpinnerValue(id("tree_options_scale_major_tick"), t);
        s.SpinnerRange(id("tree_options_scale_minor_tick"), tmin, t, step);
        s.SpinnerValue(id("tree_options_scale_minor_tick"), T.TimeScaleTick);
    } else {
        for (const char *e :
             {"tree_options_scale_time_scale", "tree_options_scale_name_caption_time_scale",
              "tree_options_scale_major_tick", "tree_options_scale_minor_tick"})
            s.Disable(id(e));
        s.Check(id("tree_options_scale_time_scale"), T.ShowTimeScale);
    }
    return s.Text();
}

QString SubtreePagePreset(const TTreeBox &T, const QString &ATempFolder)
{
    TPresetScript s;
    auto id = [](const char *AId) { return QLatin1String(AId); };
    const int node = T.FocusedIndex;
    TNodeAttrib A;
    // False means that the node has no attribute of its own and A was filled from elsewhere. The
    // page then shows those settings as a starting point, and the reply stores them for this node.
    const bool own = T.GetSubtreeAttrib(A, node);
    if (!own && A.NodeIndex == 0)
        A.ClearImage();
    // An attribute inherited from an enclosing cluster shows without its caption.
    if (!own)
        A.Caption.clear();
    s.Font(id("subtree_options_caption_font"), A.CaptionFont);
    s.Font(id("subtree_options_display_font"), A.Font);
    s.Value(id("subtree_options_name_caption"), A.Caption);
    s.Value(id("subtree_options_node_shape"), MarkerShapeToString(A.Marker.Shape));
    s.Value(id("subtree_color"), ColorToHtmlHex(BgrToColor(A.Marker.Color)));
    s.Check(id("subtree_options_apply_to_taxon_markers"), A.ApplyToTaxonMarkers);
    s.Value(id("subtree_options_branch_lines"), BranchOptionToString(A.BranchOption), true);
    s.Value(id("subtree_color2"), ColorToHtmlHex(BgrToColor(A.LineColor())));
    s.Value(id("subtree_options_branch_width"), A.LineWidth(), true);
    s.Value(id("subtree_options_branch_style"), PenStyleToString(A.LineStyle()));
    s.Check(id("subtree_options_display_caption"), A.ShowCaption);
    s.Check(id("subtree_options_align_vertically"), T.AlignCaption);
    s.Check(id("subtree_options_display_bracket"), A.ShowBracket);
    s.Value(id("subtree_options_bracket_style"), BracketStyleToString(A.BracketStyle));
    s.Value(id("subtree_color3"), ColorToHtmlHex(BgrToColor(A.BracketLineColor())));
    s.Value(id("subtree_options_display_line_width"), A.BracketLineWidth());
    s.Check(id("subtree_options_display_taxon_name"), A.ShowTaxonName);
    s.Check(id("subtree_options_display_node"), A.ShowNodeMarker);
    s.Check(id("subtree_options_display_taxon_marker"), A.ShowTaxonMarker);
    s.Value(id("subtree_color4"), ColorToHtmlHex(BgrToColor(A.Font.Color)));
    if (A.Compressed) {
        // Written for a compressed subtree alone: the change trigger lets the page react to the
        // ticked box, and the fill pattern is then enabled explicitly.
        s.Check(id("subtree_options_compress"), true, true);
        s.Enable(id("subtree_options_fill_pattern"));
    }
    // The space per taxon, like the caption alignment above, belongs to the tree and not to the
    // cluster. A change made here for one subtree therefore shows on the others as well.
    s.SpinnerValue(id("subtree_drawing_options_vertical_unit"), T.PixelsPerGroupMember());
    s.Value(id("subtree_options_fill_pattern"), BrushStyleToString(A.FillStyle()), true);
    // Attribute and property are written separately here. The attribute carries the stored setting
    // into the answer even without a picture, while the visible tick is set when there is a
    // picture to show.
    s.Attribute(id("subtree_options_display_image"), QStringLiteral("ischecked"),
                BoolToLowerStr(A.ShowImage));
    if (A.HasImage())
        s.Property(id("subtree_options_display_image"), QStringLiteral("checked"), A.ShowImage);
    s.Value(id("subtree_options_image_options"), GraphicAlignToString(A.ImagePosition));
    s.Check(id("subtree_options_overwrite"), A.OverwriteDownstream, true);
    const QString picture = ATempFolder + QStringLiteral("/temp_image.bmp");
    // The picture is shown from a file, the copy that SubtreeOptionsReply writes when a picture is
    // taken. Without that file the page gets no source, even if the cluster has a picture.
    if (A.HasImage() && QFileInfo::exists(picture))
        s.Attribute(id("subtree_options_image"), QStringLiteral("src"), picture);
    // This value is the folder, with forward slashes so that no backslashes come into the script.
    // It does not return as the picture, since FormReply takes Data for this field.
    s.Value(id("subtree_options_image_path"),
            QString(ATempFolder).replace(QLatin1Char('\\'), QLatin1Char('/')));
    for (const char *button :
         {"subtree_options_clear_image_button", "subtree_options_export_image_button"}) {
        // These two are requests and not settings, so they start as false each time the page is
        // filled and an earlier press is not repeated.
        s.Attribute(id(button), QStringLiteral("ischecked"), QStringLiteral("false"));
        s.Property(id(button), QStringLiteral("checked"), false);
    }
    return s.Text();
}

QImage DecodeBase64Image(const QString &AText)
{
    const QString text = AText.trimmed();
    // An empty text means that no picture was chosen. It gives a null image and no error;
    // SubtreeOptionsReply tests for isNull on that account.
    if (text.isEmpty())
        return QImage();
    QByteArray clean;
    // Keeps the base64 alphabet and drops line breaks and blanks. The limit of 128 is needed
    // because isLetterOrNumber also accepts letters of other scripts. The text must be the bare
    // data: letters of a leading prefix would be kept and spoil the decoding.
    for (QChar c : text)
        if (c.isLetterOrNumber() && c.unicode() < 128)
            clean += char(c.unicode());
        else if (c == QLatin1Char('+') || c == QLatin1Char('/') || c == QLatin1Char('='))
            clean += char(c.unicode());
    const auto decoded = QByteArray::fromBase64Encoding(clean);
    QImage image;
    if (!decoded || !image.loadFromData(*decoded))
        throw EVexaError(QStringLiteral("The picture sent by the subtree page could not be read."));
    return image;
}

// ---- Replies
// -----------------------------------------------------------------------------------------------

namespace {

const QString FontFailure = QStringLiteral("Oops! Failed to retrieve the selected font settings. "
                                           "Please report this bug to the developers of Vexa");

// Reads the answer of one page, with the page's limits and labels in the
// messages. Every read happens before anything is applied.
class TReplyReader
{
public:
    TReplyReader(TTreeOptionPage APage, const QStringList &AArgs, bool ACheckPageError)
        : Fields(PageFields(APage)), Args(AArgs)
    {
        // A page that failed to render reports it in its first answer. Without this test that text
        // would come up as a wrong value of the first field, for example as not being a whole
        // number.
        if (ACheckPageError && !Args.isEmpty() &&
            Args[0].contains(QLatin1String("RENDER_PROCESS_ERROR")))
            throw EVexaError(Args[0]);
    }

    QString Text(int i) const
    {
        // An answer that is too short raises with the field's label. As the reply functions read
        // before they apply, the message's promise that nothing was changed holds.
        if (i >= Args.size())
            throw EVexaError(QStringLiteral("The option page gave no value for \"") + Label(i) +
                             QStringLiteral("\"; nothing was changed."));
        return Args[i];
    }

    int Int(int i) const
    {
        const QString t = Text(i).trimmed();
        bool ok = false;
        // The text must be a whole number as it stands: "12.0" is refused, not rounded. The user's
        // text is passed on to CheckRange so that the message quotes what was typed.
        const int v = t.toInt(&ok);
        if (!ok)
            throw EVexaError(QStringLiteral("\"") + t +
                             QStringLiteral("\" is not a whole number: \"") + Label(i) +
                             QStringLiteral("\" needs one from ") + Limit(Fields[size_t(i)].Min) +
                             QStringLiteral(" to ") + Limit(Fields[size_t(i)].Max) +
                             QStringLiteral("; nothing was changed."));
        CheckRange(i, v, t);
        return v;
    }

    double Real(int i) const
    {
        const QString t = Text(i).trimmed();
        bool ok = false;
        const double v = QLocale::c().toDouble(t, &ok);
        // The conversion also takes "inf" and "nan" as numbers; the second test refuses them,
        // since NaN would pass both comparisons in CheckRange.
        if (!ok || !std::isfinite(v))
            throw EVexaError(QStringLiteral("\"") + t + QStringLiteral("\" is not a number (\"") +
                             Label(i) + QStringLiteral("\"); nothing was changed."));
        CheckRange(i, v, t);
        return v;
    }

    // A field the page leaves empty (disabled and never preset) keeps AKeep.
    double RealOr(int i, double AKeep) const
    {
        return Text(i).trimmed().isEmpty() ? AKeep : Real(i);
    }

    bool Bool(int i) const
    {
        const QString t = Text(i).trimmed();
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
        // Anything else raises, the empty text included, so that a missing answer is not mistaken
        // for a cleared box.
        throw EVexaError(QStringLiteral("\"") + t +
                         QStringLiteral("\" is neither true nor false (\"") + Label(i) +
                         QStringLiteral("\"); nothing was changed."));
    }

private:
    QString Label(int i) const
    {
        return i < int(Fields.size()) ? Fields[size_t(i)].Label
                                      : QStringLiteral("value ") + QString::number(i);
    }
    static QString Limit(double v) { return QLocale::c().toString(v, 'g', 6); }
    void CheckRange(int i, double v, const QString &t) const
    {
        if (i >= int(Fields.size()))
            return;
        const TPageField &f = Fields[size_t(i)];
        if (f.Min == 0.0 && f.Max == 0.0)
            return;
        // Both limits are allowed values: a cutoff of 100 passes the range 0 to 100 and 101
        // raises. With an upper limit of 1e300 the message says "above 0" or "0 or more", as
        // printing the limits would tell the user nothing.
        if (v < f.Min || v > f.Max) {
            const bool open = f.Max >= 1e299;
            throw EVexaError(
                t + QStringLiteral(" is outside the range of \"") + f.Label +
                QStringLiteral("\" (") +
                (open ? (f.Min > 0 ? QStringLiteral("above 0") : QStringLiteral("0 or more"))
                      : Limit(f.Min) + QStringLiteral(" to ") + Limit(f.Max)) +
                QStringLiteral("); nothing was changed."));
        }
    }

    // Both members are references. The field lists are static, but the answers belong to the
    // caller and must outlive the reader.
    const std::vector<TPageField> &Fields;
    const QStringList &Args;
};

// A font answer applied to a copy of the current font; nullopt (with the
// failure message noted) when the CSS cannot be read.
std::optional<TTreeFont> ReadFont(const QString &ACss, const TTreeFont &ACurrent,
                                  TPageReplyResult &R)
{
    QFont q = TreeFontAsPointFont(ACurrent);
    bool ok = false;
    try {
        ok = CssToFont(q, ACss);
    } catch (const EVexaError &) {
        // An exception and a false result end in the same message. The callers skip the font on
        // nullopt and go on, so a font that cannot be read does not hold back the other settings.
        ok = false;
    }
    if (!ok) {
        R.Messages << FontFailure;
        return std::nullopt;
    }
    return TreeFontFromPointFont(q, ACurrent);
}

QString TrueFalse(bool AValue)
{
    return AValue ? QStringLiteral("True") : QStringLiteral("False");
}

qint32 ReadColor(const QString &AText)
{
    QString t = AText.trimmed();
    int length = 0;
    // The invalid colour is passed as the fallback. If it comes back, ColorToBgr turns it into 0,
    // so a text that is no colour gives black and raises nothing.
    return ColorToBgr(HtmlHexToColor(t, length, QColor()));
}

TTreeBox &ShownTree(TTreeViewModel &M)
{
    // The reply functions call this before they read an answer, so that without a shown tree the
    // user learns of that and not of a field.
    if (!M.Tree())
        throw EVexaError(QStringLiteral("No tree is shown."));
    return *M.Tree();
}

} // namespace

TPageReplyResult TreeOptionsReply(TTreeViewModel &M, const QStringList &AArgs)
{
    TPageReplyResult R;
    TTreeBox &T = ShownTree(M);
    const TReplyReader a(TTreeOptionPage::Tree, AArgs, false);
    // Taken before SetBLenScale can change the scale. The field was filled with the factor of the
    // old scale, and dividing by that of the new one could be off by a power of ten.
    const double f = BranchLengthFieldFactor(T.BLenScale());
    // Only the section of the current style is read, so a bad value left in another section does
    // not block the answer.
    switch (T.TreeStyle()) {
    case tsTraditional: {
        const bool topology = T.ShowTopologyOnly() || !T.GetIsBranchLength();
        const int width = a.Int(2);
        const int separation = a.Int(0);
        // Both the tree width and the pixels per branch-length unit size a
        // tree with lengths: the one the user changed is applied, the scale
        // when both were.
        const bool scaleChanged = a.Int(1) != int(std::lround(T.BLenScale() * f));
        if (!topology && scaleChanged)
            T.SetBLenScale(a.Int(1) / f);
        else if (topology || width != T.TreeWidth())
            T.SetTreeWidth(width);
        T.SetPixelsPerOTU(separation);
        break;
    }
    case tsRadiation: {
        const bool horizontal = a.Bool(7);
        const int length = a.Int(8);
        const int angle = a.Int(9);
        T.HorzTaxonName = horizontal;
        T.SetBLenScale(length / f);
        T.StartAngle = angle;
        break;
    }
    case tsCircle: {
        const bool horizontal = a.Bool(3);
        const int angle = a.Int(4), radius = a.Int(5), hole = a.Int(6);
        T.HorzTaxonName = horizontal;
        T.StartAngle = angle;
        T.Radius = radius;
        T.SetCenterMargin(hole);
        break;
    }
    }
    // The original and the bootstrap tree are kept looking alike, so the settings go from the
    // shown one to the other. A shown tree that is neither of the two is not copied.
    if (M.HasBootTree && (M.IsOriTree(&T) || M.IsBootTree(&T))) {
        TTreeBox &other = M.IsOriTree(&T) ? M.BootTree() : M.OriTree();
        other.AssignTreeAttrib(T);
        // Markers are copied taxon by taxon besides the attributes. Both counts bound the loop, so
        // a difference in size does not lead past the end of the smaller tree.
        for (int i = 1; i <= T.NoOfOTUs() && i <= other.NoOfOTUs(); ++i)
            other.SetTaxonMarker(i, T.GetTaxonMarker(i));
    }
    return R;
}

TPageReplyResult BranchOptionsReply(TTreeViewModel &M, const QStringList &AArgs)
{
    TPageReplyResult R;
    TTreeBox &T = ShownTree(M);
    const TReplyReader a(TTreeOptionPage::Branches, AArgs, true);
    const int width = a.Int(0);
    struct
    {
        bool Show = false, HideLower = false;
        int Position = 0, X = 0, Y = 0, Cutoff = 0;
        QString Font;
    } stats;
    // The statistics answers are read when the tree has statistics; otherwise the preset disabled
    // these fields and their content does not matter. The times and lengths below are treated in
    // the same way.
    if (T.GetIsStats()) {
        // The values are assigned by position, so their order is that of the struct's members and
        // not of the page. The 0 holds the place of Cutoff, which is read afterwards if hiding is
        // on; a bad number in that field is ignored while the box is cleared.
        stats = {a.Bool(1), a.Bool(5), a.Int(2), a.Int(3), a.Int(4), 0, a.Text(17)};
        if (stats.HideLower)
            stats.Cutoff = a.Int(6);
    }
    struct
    {
        bool Show = false;
        int Position = 0, Decimals = 0, X = 0, Y = 0;
        QString Font;
    } times;
    if (T.GetIsTimes())
        times = {a.Bool(12), a.Int(13), a.Int(14), a.Int(15), a.Int(16), a.Text(19)};
    const bool lengths = !M.IsBootTree(&T) && T.GetIsBranchLength();
    struct
    {
        bool Show = false, HideShorter = false;
        int Position = 0;
        double Cutoff = 0.0;
        QString Font;
    } blen;
    if (lengths) {
        blen = {a.Bool(7), a.Bool(10), a.Int(8), 0.0, a.Text(18)};
        // With the box cleared the cutoff becomes the shortest branch length, so no branch is
        // shorter than it and the preset finds the box cleared again.
        blen.Cutoff = blen.HideShorter ? a.Real(11) : T.GetMinBranchLength();
    }
    const bool bootDecimals = M.HasBootTree && M.BootTree().GetIsBranchLength();
    // The precision is also read when the bootstrap tree alone has lengths, because this page sets
    // the decimals of both trees. When the bootstrap tree itself is shown, the field is left out.
    const bool decimals = !M.IsBootTree(&T) && (T.GetIsBranchLength() || bootDecimals);
    const int d = decimals ? a.Int(9) : 0;

    // From here on settings are changed. No answer is read below this line, so nothing can raise
    // for a bad or missing value halfway through.
    ReplaceBranchLineWidth(T, width);
    if (T.GetIsStats()) {
        T.ShowStats = stats.Show;
        T.SetStatsCutoff(stats.Cutoff);
        T.StatsPosition = TBranchInfoPosition(stats.Position);
        T.SetStatsMargin(QPoint(stats.X, stats.Y));
        if (const auto font = ReadFont(stats.Font, T.StatsFont, R))
            T.StatsFont = *font;
    }
    if (T.GetIsTimes()) {
        T.ShowDivergenceTimes = times.Show;
        // The result carries the new state back next to the caption variable, so that the caller
        // can bring its own controls into line with the tree.
        R.DivergenceTimesChecked = times.Show;
        R.CaptionVariables.insert(QStringLiteral("DisplayingDivTimes"), TrueFalse(times.Show));
        T.TimesPosition = TBranchInfoPosition(times.Position);
        T.TimeDecimals = times.Decimals;
        T.SetTimesMargin(QPoint(times.X, times.Y));
        if (const auto font = ReadFont(times.Font, T.TimesFont, R))
            T.TimesFont = *font;
    }
    if (lengths) {
        T.SetShowBLen(blen.Show);
        T.SetBLenCutoff(blen.Cutoff);
        T.BLenPosition = TBranchInfoPosition(blen.Position);
        if (const auto font = ReadFont(blen.Font, T.BLensFont, R))
            T.BLensFont = *font;
    }
    if (decimals) {
        if (T.GetIsBranchLength())
            T.BLenDecimals = d;
        if (bootDecimals)
            M.BootTree().BLenDecimals = d;
    }
    return R;
}

TPageReplyResult LabelOptionsReply(TTreeViewModel &M, const QStringList &AArgs)
{
    TPageReplyResult R;
    TTreeBox &T = ShownTree(M);
    const TReplyReader a(TTreeOptionPage::Labels, AArgs, true);
    const bool names = a.Bool(0);
    const bool markers = a.Bool(1);
    const QString css = a.Text(3);
    const QString table = a.Text(4).trimmed();
    const QString colour = a.Text(5);

    if (auto font = ReadFont(css, T.OTU_Font, R)) {
        // The colour has its own field and is put into the font that was just read. When the font
        // cannot be read, the colour is not applied either.
        font->Color = ReadColor(colour);
        // The font goes to the boxes that ForEachShownBox visits, while the two display settings
        // and the markers below go to the shown tree alone.
        ForEachShownBox(M, [&](TTreeBox &B) { ReplaceTaxonFont(B, *font); });
    }
    T.SetShowOTUName(names);
    T.SetShowOTUMarker(markers);
    // Entries end in CR LF; a taxon name may hold a lone LF or look like a
    // key=value part, but it comes first, so the last shape and colour of an
    // entry are the real ones.
    const QStringList lines = table.isEmpty() ? QStringList() : table.split(QStringLiteral("\r\n"));
    // Rows are matched to taxa by position. The table was trimmed, so the CR LF behind the last
    // entry makes no empty extra row; surplus rows are ignored and taxa without a row keep their
    // markers.
    for (int k = 0; k < lines.size() && k < T.NoOfOTUs(); ++k) {
        TNodeMarker marker = T.GetTaxonMarker(k + 1);
        QString shape;
        qint32 color = 0;
        for (const QString &part : lines[k].split(QLatin1Char(','))) {
            const qsizetype eq = part.indexOf(QLatin1Char('='));
            if (eq < 0)
                continue;
            const QString key = part.left(eq).trimmed();
            // Trimming removes the blank that follows the commas from the second entry on, so
            // "shape" and " shape" are the same key.
            const QString value = part.mid(eq + 1).trimmed();
            if (key == QLatin1String("shape"))
                shape = value;
            else if (key == QLatin1String("color"))
                color = ReadColor(value);
        }
        marker.Shape = StringToMarkerShape(shape);
        marker.Color = color;
        T.SetTaxonMarker(k + 1, marker);
    }
    T.SetAttrIndex();
    return R;
}

TPageReplyResult ScaleOptionsReply(TTreeViewModel &M, const QStringList &AArgs)
{
    TPageReplyResult R;
    TTreeBox &T = ShownTree(M);
    const TReplyReader a(TTreeOptionPage::Scale, AArgs, true);
    const bool scale = T.GetIsScale();
    TTreeBox &timed = M.TimedTree();
    const bool timeScale = scale && M.HasTimedTree && timed.GetIsScale() && timed.TimeFactor > 0;
    int width = 0;
    bool showScale = false, showTime = false;
    QString unit, lengthText, timeUnit, majorText;
    double tick = 0.0, minor = 0.0;
    if (scale) {
        width = a.Int(0);
        showScale = a.Bool(1);
        unit = a.Text(2);
        // The length is kept as the text the user typed, because its decimals decide the spinner's
        // step when the page opens again. The call of Real on the next line is there to raise on a
        // bad number; its result is not needed.
        lengthText = a.Text(3).trimmed();
        a.Real(3);
        tick = a.RealOr(4, T.ScaleTick);
    }
    if (timeScale) {
        showTime = a.Bool(5);
        timeUnit = a.Text(6);
        majorText = a.Text(7).trimmed();
        // An empty major tick keeps the text already stored, and RealOr does the same for the
        // minor tick. When the field is filled, Real is called to check it.
        if (majorText.isEmpty())
            majorText = timed.TimeText;
        else
            a.Real(7);
        minor = a.RealOr(8, timed.TimeScaleTick);
    }
    const bool errorBars = a.Bool(9);
    const QString css = a.Text(10);

    if (const auto font = ReadFont(css, T.ScaleFont, R))
        T.ScaleFont = *font;
    if (scale) {
        ForEachShownBox(M, [&](TTreeBox &B) {
            // A visited tree without a scale of its own is left alone, so trees shown together may
            // differ in having one.
            if (!B.GetIsScale())
                return;
            B.ShowScale = showScale;
            B.ScalePen.Width = width;
            B.ScaleUnit = unit;
            B.ScaleText = lengthText;
            B.ScaleValue = QLocale::c().toDouble(lengthText);
            B.ScaleTick = tick;
        });
        if (timeScale) {
            timed.ShowTimeScale = showTime;
            timed.TimeUnit = timeUnit;
            timed.TimeText = majorText;
            timed.TimeScaleValue = QLocale::c().toDouble(majorText);
            timed.TimeScaleTick = minor;
        }
    }
    T.ShowHeightErrBar = errorBars;
    // Set on the shown tree and on the timed tree, whichever of them draws the bars. The result
    // then reports the state to the caller as a flag and as a caption variable.
    timed.ShowHeightErrBar = errorBars;
    R.ErrorBarsChecked = T.ShowHeightErrBar;
    R.CaptionVariables.insert(QStringLiteral("DisplayingErrorBars"),
                              TrueFalse(timed.ShowHeightErrBar));
    return R;
}

TPageReplyResult CutoffOptionsReply(TTreeViewModel &M, const QStringList &AArgs,
                                    const TCutoffFacts &AFacts)
{
    TPageReplyResult R;
    TTreeBox &T = ShownTree(M);
    const TReplyReader a(TTreeOptionPage::Cutoff, AArgs, true);
    const int condensed = a.Int(0);
    const int consensus = a.Int(1);
    const bool ori = M.IsOriTree(&T), boot = M.IsBootTree(&T);
    T.SetCondenseValue(condensed);
    T.SetConsensusValue(consensus);
    // For a bootstrap tree in condensed mode the consensus cutoff serves as the condensing value
    // too. It replaces the value set two lines above, so the order matters.
    if (boot && AFacts.CondensedChecked)
        T.SetCondenseValue(consensus);
    if (AFacts.ConsensusChecked) {
        if (M.HasBootTree) {
            if (ori)
                R.TabRenames.emplace_back(QStringLiteral("Original Tree"),
                                          QStringLiteral("Consensus tree"));
            else if (boot)
                R.TabRenames.emplace_back(QStringLiteral("Bootstrap tree"),
                                          QStringLiteral("Bootstrap consensus tree"));
        }
        // The tree's number is saved before SetTreeIndex(0) replaces it. With tree 5 shown,
        // OriTreeIndex becomes 5, and a later condensed answer goes back to tree 5. Index 0 is not
        // saved, since it would overwrite the remembered number when the consensus is already
        // shown.
        if (ori && T.TreeIndex() > 0)
            M.OriTreeIndex = T.TreeIndex();
        else if (boot && !AFacts.CondensedChecked && T.TreeIndex() > 0)
            M.BootTreeIndex = T.TreeIndex();
        T.SetTreeIndex(0);
        R.TreeNumberChanged = true;
    }
    if (AFacts.CondensedChecked) {
        T.SetCondensed(true);
        if (ori)
            R.TabRenames.emplace_back(QStringLiteral("Consensus tree"),
                                      QStringLiteral("Original Tree"));
        else if (boot && !T.isConsensus())
            R.TabRenames.emplace_back(QStringLiteral("Bootstrap consensus tree"),
                                      QStringLiteral("Bootstrap tree"));
        const int remembered = ori ? M.OriTreeIndex : boot ? M.BootTreeIndex : 0;
        // Without a remembered number the first tree is taken. With both modes checked on the
        // original tree this runs after the consensus branch, so the tree ends on the number just
        // saved.
        if (T.NoOfTrees() > 0)
            T.SetTreeIndex(remembered > 0 ? remembered : 1);
        R.TreeNumberChanged = true;
    }
    return R;
}

TPageReplyResult SubtreeOptionsReply(TTreeViewModel &M, const QStringList &AArgs,
                                     const QString &ATempFolder)
{
    TPageReplyResult R;
    TTreeBox &T = ShownTree(M);
    const TReplyReader a(TTreeOptionPage::Subtree, AArgs, true);
    if (!T.NodeFocused && !T.BranchFocused)
        throw EVexaError(QStringLiteral("Please select a node or a branch of the subtree first."));
    const int node = T.FocusedIndex;
    TNodeAttrib A;
    T.GetSubtreeAttrib(A, node);
    // Every value is read first, so a bad one leaves the cluster as it was.
    TNodeAttrib B;
    // The answers go into a copy, and the node's attribute is replaced at the end of the reading.
    // Fields the page does not offer keep the values that the copy brings along.
    B.Assign(A);
    B.Name = A.Name;
    auto font = [&](int i, TTreeFont &AFont) {
        QFont q = TreeFontAsPointFont(AFont);
        try {
            if (CssToFont(q, a.Text(i)))
                AFont = TreeFontFromPointFont(q, AFont);
        } catch (const EVexaError &) {
            // An unreadable font keeps the old one without a word.
        }
    };
    font(1, B.CaptionFont);
    font(0, B.Font);
    B.Caption = a.Text(2);
    B.Marker.Shape = StringToMarkerShape(a.Text(3));
    B.Marker.Color = ReadColor(a.Text(4));
    B.ApplyToTaxonMarkers = a.Bool(5);
    B.BranchOption = StringToBranchOption(a.Text(6));
    B.SetLineColor(ReadColor(a.Text(7)));
    B.SetLineWidth(a.Int(8));
    B.SetLineStyle(StringToPenStyle(a.Text(9)));
    B.ShowCaption = a.Bool(10);
    // The alignment and the space per taxon belong to the whole tree and cannot be kept in B, so
    // they wait in locals until the remaining answers have been read.
    const bool align = a.Bool(11);
    B.ShowBracket = a.Bool(12);
    B.BracketStyle = StringToBracketStyle(a.Text(13));
    B.SetBracketLineColor(ReadColor(a.Text(14)));
    B.SetBracketLineWidth(a.Int(15));
    B.ShowTaxonName = a.Bool(16);
    B.ShowNodeMarker = a.Bool(17);
    B.ShowTaxonMarker = a.Bool(18);
    B.Compressed = a.Bool(19);
    const int perMember = a.Int(20);
    B.SetFillStyle(StringToBrushStyle(a.Text(21)));
    B.ShowImage = a.Bool(22);
    B.ImagePosition = StringToGraphicAlign(a.Text(23));
    B.OverwriteDownstream = a.Bool(24);
    const QString picture = a.Text(26);
    const bool clear = a.Bool(27);
    const bool exportPicture = a.Bool(28);
    // This has to follow the reading of the fonts: the font helper replaces the whole font, and a
    // colour set before it could be lost.
    B.Font.Color = ReadColor(a.Text(29));
    // A picture that cannot be read is said so and leaves the cluster's
    // picture as it is; the other settings still apply.
    QImage image;
    try {
        image = DecodeBase64Image(picture);
    } catch (const EVexaError &E) {
        R.Messages << E.message();
    }

    T.AlignCaption = align;
    T.SetPixelsPerGroupMember(perMember);
    B.NodeIndex = node;
    // Numbers above the taxon count are inner nodes, and these take the caption as their name. A
    // single taxon keeps its own name.
    if (node > T.NoOfOTUs())
        T.Node[node]->Name = B.Caption;
    // B is stored before the overwrite, because OverwriteAttribDownstream gets just the node
    // number and so has to work from what the tree holds. It is stored again at the end, after the
    // picture has been dealt with.
    T.SetSubtreeAttrib(B, node);
    if (B.OverwriteDownstream)
        T.OverwriteAttribDownstream(node);
    if (B.ApplyToTaxonMarkers)
        T.SetTaxonMarkerOfSubtree(node, B.Marker);
    if (!image.isNull()) {
        // The page shows the picture from this copy; a copy that cannot be
        // written is said, the picture is taken all the same.
        try {
            WriteImageFile(ATempFolder + QStringLiteral("/temp_image.bmp"), image, "BMP");
        } catch (const EVexaError &E) {
            R.Messages << E.message();
        }
        // Choosing a picture switches its display on even if the box was left cleared; otherwise
        // the user would see no effect of the choice.
        B.ShowImage = true;
        B.Image = image;
        B.ImageIsJpeg = false;
    }
    // Export writes the picture just chosen; without one it says so rather
    // than doing nothing.
    if (exportPicture) {
        if (!image.isNull())
            R.ExportPicture = image;
        else
            R.Messages << QStringLiteral(
                "This subtree has no picture to export. Choose a picture file first.");
    }
    // Clearing comes last, so it wins over a picture chosen in the same answer. An export asked
    // for together with it still gets the chosen picture, which was put into the result above.
    if (clear)
        B.ClearImage();
    T.SetSubtreeAttrib(B, node);
    return R;
}
