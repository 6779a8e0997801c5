/*
 * Turns a caption template with tags in braces into the HTML or plain text of a figure legend.
 * LoadTemplate expands includes, parses the tags into FTags and fills in the constants and the
 * style; BindData, AssignData and AssignHtml then store values in the matching tags and mark the
 * conditions that hold. GenerateLegend settles which branches win, blanks the losing ones in a
 * copy of the text, puts the values in place and appends the numbered references and the
 * disclaimer. The steps share FTags, whose positions refer to the unchanged FText, so a template
 * has to be loaded before data is bound, and data bound before the legend is generated.
 */
#include "results/LegendGenerator.h"

#include "results/CaptionSource.h"
#include "results/StyleSheet.h"

#include "datamodel/AnalysisInfo.h"
#include "datamodel/DistPack.h"
#include "datamodel/TreePack.h"
#include "foundation/ErrorMessages.h"
#include "foundation/PrivateFolder.h"
#include "foundation/VexaFormat.h"
#include "foundation/VexaStrings.h"
#include "foundation/VexaVersion.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextDocument>

#include <cmath>
#include <new>

namespace {

const QString GeneratorClass = QStringLiteral("TLegendGenerator");
const QString CaptionErrorPrefix =
    QStringLiteral("Oh no! An error has occurred while generating a caption: ");
const QString ConstantsErrorPrefix =
    QStringLiteral("Oh no! An error occurred while generating a caption: ");
const QString GenerateErrorPrefix = QStringLiteral("Oh no! An error has occurred: ");
// Includes nested deeper than this can only be a template that includes itself.
constexpr int MaxIncludes = 200;

// Reads the file as UTF-8 and turns CRLF into LF, so that splitting on a line feed leaves no
// carriage return at the end of a line. Raises EVexaError with the path and the system's reason
// when the file cannot be opened.
QString ReadPrivateText(const QString &APath)
{
    QFile file(APath);
    if (!file.open(QIODevice::ReadOnly))
        throw EVexaError(QStringLiteral("Unable to read ") + APath + QStringLiteral(": ") +
                         file.errorString());
    QString text = QString::fromUtf8(file.readAll());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

// A template of Private/Templates, written out of the bundle when missing.
// The path of private file AName, written out of the bundle when missing;
// empty when it neither exists nor is in the bundle.
QString ExistingPrivateFile(const QString &AName)
{
    QString path;
    try {
        path = GetPrivateFile(AName, true);
    } catch (const EVexaError &) {
        return QString();
    }
    return !path.isEmpty() && QFileInfo(path).isFile() ? path : QString();
}

// Returns the text of a template and, when APath is given, stores the path it was read from. APath
// is left untouched when the template is missing, because the exception comes first.
QString TemplateText(const QString &AName, QString *APath = nullptr)
{
    const QString relative = QStringLiteral("Private/Templates/") + AName;
    const QString path = ExistingPrivateFile(relative);
    if (path.isEmpty()) {
        // The message names the full path when it can be worked out; if that lookup raises as
        // well, the relative name is shown instead.
        QString shown = relative;
        try {
            shown = GetPrivateFile(relative, false);
        } catch (const EVexaError &) {
        }
        throw EVexaError(QStringLiteral("Missing citation template: ") + shown);
    }
    if (APath)
        *APath = path;
    return ReadPrivateText(path);
}

// A name that stays inside its folder: no separators, no "..".
bool IsPlainFileName(const QString &AName)
{
    // The first character must be an ASCII letter, digit or underscore, so an empty name or one
    // with a leading dot is refused. The pattern alone would let "a..b" through, hence the
    // separate test for two dots.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.\\-]*$"));
    return plain.match(AName).hasMatch() && !AName.contains(QStringLiteral(".."));
}

// ---- Scanner --------------------------------------------------------------

enum class TTokenKind
{
    End,
    Identifier,
    Number,
    String,
    Symbol
};

struct TToken
{
    TTokenKind Kind = TTokenKind::End;
    QString Text;  // the string's content for strings
    int Start = 0; // 0-based offset of the first character
    int End = 0;   // 0-based offset just after the last character
    int Line = 1;
    int Column = 1;
};

// Splits the template into tokens with their offsets. It keeps a reference to the text, so the
// string must outlive the scanner and stay unchanged while it runs.
class TCaptionScanner
{
public:
    explicit TCaptionScanner(const QString &AText) : FText(AText) {}

    // Returns the next token after any blanks. At the end of the text it returns the default kind,
    // End, with Start and End both equal to the text's length, and further calls return the same.
    TToken Next()
    {
        SkipBlanks();
        TToken t;
        t.Start = FPos;
        t.Line = FLine;
        t.Column = FPos - FLineStart + 1;
        if (FPos >= FText.size()) {
            t.End = FPos;
            return t;
        }
        const QChar c = FText[FPos];
        if (c.isLetter() || c == u'_') {
            t.Kind = TTokenKind::Identifier;
            while (FPos < FText.size() && (FText[FPos].isLetterOrNumber() || FText[FPos] == u'_'))
                ++FPos;
            t.Text = FText.mid(t.Start, FPos - t.Start);
        } else if (c.isDigit()) {
            t.Kind = TTokenKind::Number;
            ScanNumber();
            t.Text = FText.mid(t.Start, FPos - t.Start);
        } else if (c == u'\'' ||
                   (c == u'#' && FPos + 1 < FText.size() && FText[FPos + 1].isDigit())) {
            t.Kind = TTokenKind::String;
            t.Text = ScanString(t);
        } else {
            t.Kind = TTokenKind::Symbol;
            t.Text = QString(c);
            ++FPos;
        }
        t.End = FPos;
        return t;
    }

    int Line() const { return FLine; }
    int Position() const { return FPos - FLineStart + 1; }

private:
    // The line count advances only here. That is enough because no token can contain a line feed:
    // a quoted string that reaches one raises instead.
    void SkipBlanks()
    {
        while (FPos < FText.size() && FText[FPos].isSpace()) {
            if (FText[FPos] == u'\n') {
                ++FLine;
                FLineStart = FPos + 1;
            }
            ++FPos;
        }
    }

    void ScanDigits()
    {
        while (FPos < FText.size() && FText[FPos].isDigit())
            ++FPos;
    }

    // Takes the fraction and the exponent only when digits follow. "1.5e-3" is one number, while
    // "2.x" gives the number 2 and leaves the dot, and "2em" gives 2 and leaves "em" as the next
    // identifier.
    void ScanNumber()
    {
        ScanDigits();
        if (FPos + 1 < FText.size() && FText[FPos] == u'.' && FText[FPos + 1].isDigit()) {
            ++FPos;
            ScanDigits();
        }
        if (FPos + 1 < FText.size() && (FText[FPos] == u'e' || FText[FPos] == u'E')) {
            // Looks ahead with a separate index, so FPos stays before the "e" when no exponent
            // digits follow.
            int p = FPos + 1;
            if (p < FText.size() && (FText[p] == u'+' || FText[p] == u'-'))
                ++p;
            if (p < FText.size() && FText[p].isDigit()) {
                FPos = p;
                ScanDigits();
            }
        }
    }

    // Quoted pieces and character codes in any sequence: 'it''s'#13'x'.
    QString ScanString(const TToken &AStart)
    {
        QString value;
        while (FPos < FText.size()) {
            if (FText[FPos] == u'\'') {
                ++FPos;
                for (;;) {
                    if (FPos >= FText.size() || FText[FPos] == u'\n')
                        throw EVexaError(
                            QStringLiteral("Unterminated quoted text on line %1 position %2")
                                .arg(AStart.Line)
                                .arg(AStart.Column));
                    if (FText[FPos] == u'\'') {
                        // Two quotes in a row stand for one quote inside the string, so this test
                        // has to come before the one that ends the quoted piece.
                        if (FPos + 1 < FText.size() && FText[FPos + 1] == u'\'') {
                            value += u'\'';
                            FPos += 2;
                            continue;
                        }
                        ++FPos;
                        break;
                    }
                    value += FText[FPos++];
                }
            } else if (FText[FPos] == u'#' && FPos + 1 < FText.size() &&
                       FText[FPos + 1].isDigit()) {
                const int start = ++FPos;
                ScanDigits();
                // toUInt gives 0 for a number too large for it, so the range test below drops
                // overflowing codes along with 0 and codes above the Unicode limit. A dropped code
                // adds nothing to the value and raises no error.
                const uint code = FText.mid(start, FPos - start).toUInt();
                if (code > 0 && code <= 0x10FFFF)
                    value += QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1);
            } else {
                break;
            }
        }
        return value;
    }

    const QString &FText;
    int FPos = 0;
    int FLine = 1;
    int FLineStart = 0;
};

// ---- Conditions -----------------------------------------------------------

bool ParsesAsInteger(const QString &AText, qlonglong &AValue)
{
    bool ok = false;
    AValue = AText.trimmed().toLongLong(&ok);
    return ok;
}

// ">" as the captions read it: integers, else floating-point numbers, else
// the ordinals of two value names of an enumeration.
bool IsGreater(const QString &AValue, const QString &ACompare, const QStringList &AEnumValues)
{
    // Both sides must parse for a numeric comparison, so "10" > "9" holds as integers and "2.5" >
    // "2" falls through to floating point. Comparing them as text would put "10" before "9".
    qlonglong a = 0, b = 0;
    if (ParsesAsInteger(AValue, a) && ParsesAsInteger(ACompare, b))
        return a > b;
    double x = 0.0, y = 0.0;
    if (TryStrToFloat(AValue.trimmed(), x) && TryStrToFloat(ACompare.trimmed(), y))
        return x > y;
    int ordinalA = -1, ordinalB = -1;
    for (int i = 0; i < AEnumValues.size(); ++i) {
        if (ordinalA < 0 && SameTextAscii(AEnumValues[i], AValue))
            ordinalA = i;
        if (ordinalB < 0 && SameTextAscii(AEnumValues[i], ACompare))
            ordinalB = i;
    }
    // A name missing from AEnumValues keeps the ordinal -1 and makes the comparison false. With an
    // empty list, as SetVariable passes it, only numbers can compare as greater.
    return ordinalA >= 0 && ordinalB >= 0 && ordinalA > ordinalB;
}

// Evaluates ATag against its new value; only ever selects.
bool EvaluateCondition(TCaptionTag &ATag, const QStringList &AEnumValues)
{
    bool holds = false;
    const QString &op = ATag.Operator;
    if (op == u"=")
        holds = SameTextAscii(ATag.Value, ATag.CompareValue);
    else if (op == u"!")
        holds = !SameTextAscii(ATag.Value, ATag.CompareValue);
    else if (op == u">")
        holds = IsGreater(ATag.Value, ATag.CompareValue, AEnumValues);
    else if (op == u"<")
        holds = IsGreater(ATag.CompareValue, ATag.Value, AEnumValues);
    else {
        ShowWarningMessage(QStringLiteral("WARNING: Unsupported conditional operator: ") + op);
        return false;
    }
    if (holds)
        ATag.Selected = true;
    return holds;
}

// Replaces characters one for one instead of removing them, so that the tag positions recorded
// during parsing still fit the text while further ranges are blanked. Positions 1 to 3 change
// offsets 0 to 2; a range whose end lies before its start changes nothing.
void Overwrite(QString &AText, int AFrom1, int ATo1)
{
    // 1-based inclusive positions, clipped to the text.
    const int from = std::max(AFrom1, 1) - 1;
    const int to = std::min(ATo1, int(AText.size())) - 1;
    for (int i = from; i <= to; ++i)
        AText[i] = u'^';
}

} // namespace

// Escapes a plain value for HTML. The braces are escaped too because GenerateLegend replaces tags
// one after another in the same text: a bound title containing "{A.B}" would otherwise be taken
// for a tag by a later replacement.
QString CaptionEscaped(const QString &AText)
{
    QString out;
    out.reserve(AText.size());
    for (const QChar c : AText) {
        switch (c.unicode()) {
        case u'&':
            out += QStringLiteral("&amp;");
            break;
        case u'<':
            out += QStringLiteral("&lt;");
            break;
        case u'>':
            out += QStringLiteral("&gt;");
            break;
        case u'"':
            out += QStringLiteral("&quot;");
            break;
        case u'\'':
            out += QStringLiteral("&#39;");
            break;
        case u'{':
            out += QStringLiteral("&#123;");
            break;
        case u'}':
            out += QStringLiteral("&#125;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

TLegendGenerator::TLegendGenerator() : FStyleSheet(std::make_unique<TStyleSheet>()) {}

// Defined here, where StyleSheet.h is included, because destroying the unique_ptr needs the
// complete type.
TLegendGenerator::~TLegendGenerator() = default;

// Keeps the message in FLastError as well as showing it; GenerateLegend checks that field to avoid
// reporting a failed load twice.
void TLegendGenerator::Fail(const QString &APrefix, const QString &AMessage)
{
    FLastError = APrefix + AMessage;
    MessageSink().ShowError(FLastError, 0);
}

// The order matters: constants and style are stored in tags, so the tags must have been parsed
// first. FLoaded becomes true only after the last step. A bad or missing template file raises
// EVexaError to the caller, while a failure in the later steps is shown and returns false.
bool TLegendGenerator::LoadTemplate(const QString &AName)
{
    FLoaded = false;
    FTemplateFault.clear();
    FLastError.clear();
    LoadTemplateFile(AName);
    if (!ParseTags() || !LoadTemplateConstants() || !RefreshStyle())
        return false;
    FLoaded = true;
    return true;
}

// Reads the template and replaces include tags with the text of the named files until none is
// left. This happens before parsing, so the tag positions refer to the joined text.
void TLegendGenerator::LoadTemplateFile(const QString &AName)
{
    FTags.clear();
    FText.clear();
    FTemplateLines.clear();
    if (!IsPlainFileName(AName))
        throw EVexaError(QStringLiteral("Missing citation template: Private/Templates/") + AName);
    QString path;
    QString text = TemplateText(AName, &path);
    TemplateFileName = path;
    const QString key = QStringLiteral("IncludeExternalFile");
    // Counts rounds of replacement over the whole template, not the depth of nesting. The 201st
    // round raises, which ends the loop for a file that includes itself.
    int includes = 0;
    // The search restarts from the beginning after each replacement, so includes inside an
    // included file are expanded too.
    for (int at = text.indexOf(key); at >= 0; at = text.indexOf(key)) {
        const int start = std::max(at - 1, 0);
        const int close = text.indexOf(u'}', at);
        if (close < 0)
            throw EVexaError(QStringLiteral("The include tag of the caption template ") + AName +
                             QStringLiteral(" has no closing brace"));
        const QString tag = text.mid(start, close - start + 1);
        const int eq = tag.indexOf(u'=');
        // Takes what lies between "=" and the closing brace. For "{IncludeExternalFile=a.htm}" the
        // tag has 27 characters with "=" at offset 20, so 27 - 20 - 2 = 5 characters are taken:
        // "a.htm". Without "=" the name is empty and the name check below refuses it.
        const QString name = eq < 0 ? QString() : tag.mid(eq + 1, tag.size() - eq - 2).trimmed();
        if (++includes > MaxIncludes)
            throw EVexaError(QStringLiteral("The caption template ") + AName +
                             QStringLiteral(" includes itself through ") + name);
        if (!IsPlainFileName(name))
            throw EVexaError(QStringLiteral("Missing citation template: Private/Templates/") +
                             name);
        // Replaces every copy of this same tag in one round.
        text.replace(tag, TemplateText(name));
    }
    FText = text;
    FTemplateLines = text.split(u'\n');
}

// Builds FTags in template order and links conditions into chains: NextBranch leads from an "if"
// to its "elseif" and "else", and Parent leads from a tag to the branch around it. The scanner
// runs over the whole template, not just the tags, so an apostrophe in ordinary text also starts a
// quoted string and raises if no second one follows on the same line.
bool TLegendGenerator::ParseTags()
{
    try {
        TCaptionScanner scanner(FText);
        // The branches still open, innermost last. The raw pointers stay valid while FTags grows,
        // because the vector moves the unique_ptrs and not the tags they own.
        std::vector<TCaptionTag *> open;
        for (TToken t = scanner.Next(); t.Kind != TTokenKind::End; t = scanner.Next()) {
            if (t.Kind != TTokenKind::Symbol || t.Text != u"{")
                continue;
            // Tag positions are 1-based, scanner offsets 0-based. In "{if A.B = c}x{endif}" the
            // "if" tag gets StartPos 1 and EndPos 13, one past its brace, and the endif runs from
            // EndifStart 14 to EndifEnd 21.
            const int startPos = t.Start + 1;
            const TToken word = scanner.Next();
            if (word.Kind == TTokenKind::End)
                break;
            if (word.Text == u"endif") {
                const TToken close = scanner.Next();
                if (open.empty())
                    throw EVexaError(QStringLiteral("Unexpected endif!"));
                // One endif closes a whole chain. Each branch was pushed separately, so an if,
                // elseif and else take three pops, and each of them receives the same endif
                // position.
                for (bool poppedIf = false; !poppedIf && !open.empty();) {
                    TCaptionTag *branch = open.back();
                    open.pop_back();
                    branch->EndifStart = startPos;
                    branch->EndifEnd = close.End + 1;
                    poppedIf = branch->Keyword == u"if";
                }
                continue;
            }
            auto tag = std::make_unique<TCaptionTag>();
            tag->StartPos = startPos;
            if (word.Text == u"if" || word.Text == u"elseif") {
                tag->IsCondition = true;
                tag->Keyword = word.Text;
                tag->ClassName = scanner.Next().Text;
                const TToken dot = scanner.Next();
                if (dot.Text != u".")
                    throw EVexaError(QStringLiteral("Expecting \".\" on line %1 position %2")
                                         .arg(scanner.Line())
                                         .arg(scanner.Position()));
                tag->PropName = scanner.Next().Text;
                const TToken op = scanner.Next();
                if (op.Kind != TTokenKind::Symbol ||
                    (op.Text != u"=" && op.Text != u"!" && op.Text != u"<" && op.Text != u">"))
                    throw EVexaError(
                        QStringLiteral("Expecting valid operator on line %1 position %2")
                            .arg(scanner.Line())
                            .arg(scanner.Position()));
                tag->Operator = op.Text;
                tag->CompareValue = scanner.Next().Text;
                const TToken close = scanner.Next();
                tag->EndPos = close.End + 1;
                tag->TagText = u'{' + tag->Keyword + u' ' + tag->ClassName + u'.' + tag->PropName +
                               u' ' + tag->Operator + u' ' + tag->CompareValue + u'}';
                if (tag->Keyword == u"elseif") {
                    if (open.empty())
                        throw EVexaError(QStringLiteral("Expected \"if\" but found \"elseif\""));
                    // An elseif gets a link from the branch before it but no Parent. Whether the
                    // chain may show at all is decided through the Parent of its "if".
                    open.back()->NextBranch = tag.get();
                } else if (!open.empty()) {
                    // A nested "if" depends on the innermost branch open at this point, which may
                    // be an elseif or an else of the outer chain.
                    tag->Parent = open.back();
                }
                open.push_back(tag.get());
            } else if (word.Text == u"else") {
                tag->IsCondition = true;
                tag->Keyword = word.Text;
                tag->TagText = QStringLiteral("{else}");
                tag->EndPos = scanner.Next().End + 1;
                if (!open.empty()) {
                    // The Parent of an else is the preceding branch of its own chain, not the
                    // enclosing one. SelectBranches looks at Parent only for "if" tags, so this
                    // link does not affect the choice.
                    tag->Parent = open.back();
                    open.back()->NextBranch = tag.get();
                }
                open.push_back(tag.get());
            } else {
                tag->ClassName = word.Text;
                scanner.Next(); // the "."
                tag->PropName = scanner.Next().Text;
                TToken close = scanner.Next();
                if (close.Text == u":") {
                    tag->HasFunction = true;
                    tag->FunctionName = scanner.Next().Text;
                    close = scanner.Next();
                }
                // The tag is put together from its tokens without blanks, and GenerateLegend
                // searches for exactly this text. A tag with blanks inside its braces is parsed
                // but not found for replacement.
                tag->TagText = u'{' + tag->ClassName + u'.' + tag->PropName +
                               (tag->HasFunction ? u':' + tag->FunctionName : QString()) + u'}';
                // For a value tag this is the position of the closing brace itself, while
                // condition tags store the position after it.
                tag->EndPos = close.Start + 1;
                if (!open.empty())
                    tag->Parent = open.back();
            }
            FTags.push_back(std::move(tag));
        }
    } catch (const EVexaError &e) {
        Fail(CaptionErrorPrefix, e.message());
        return false;
    }
    return true;
}

// Assigns each "name=value" line of the constants file to the generator's own variables. Only the
// first "=" separates, so a value may contain more of them; lines without one, or starting with
// one, are skipped.
bool TLegendGenerator::LoadTemplateConstants()
{
    const QString path = ExistingPrivateFile(QString::fromLatin1(TemplateConstantsFileName));
    if (path.isEmpty()) {
        Fail(ConstantsErrorPrefix, QStringLiteral("missing caption template file"));
        return false;
    }
    try {
        for (const QString &line : ReadPrivateText(path).split(u'\n')) {
            const int eq = line.indexOf(u'=');
            if (eq > 0)
                AssignData(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
        }
    } catch (const EVexaError &e) {
        Fail(ConstantsErrorPrefix, e.message());
        return false;
    }
    AssignHtml(
        QStringLiteral("InDevelopment"),
        QStringLiteral(
            "<h2>This template is still under development and the results can not be considered "
            "to be accurate.  This template will be corrected by the next release.</h2>"));
    return true;
}

bool TLegendGenerator::RefreshStyle()
{
    AssignHtml(QStringLiteral("Style"), FStyleSheet->GetCss().join(u'\n'));
    return true;
}

// Fills the tags whose class name equals the object's, with case respected, and evaluates their
// conditions. An unknown property does not stop the loop: the first one is shown and kept in
// FTemplateFault, which makes GenerateLegend refuse, and later ones are passed over silently.
void TLegendGenerator::BindData(const ICaptionSource &AObject)
{
    const QString className = AObject.CaptionClassName();
    for (const auto &tag : FTags) {
        if (tag->ClassName != className)
            continue;
        std::optional<QVariant> value;
        try {
            value = AObject.CaptionProperty(tag->PropName);
        } catch (const EVexaError &e) {
            // The object cannot give its values: none of its remaining tags is filled.
            FLastError = e.message();
            MessageSink().ShowError(e.message(), 0);
            return;
        }
        if (!value) {
            if (FTemplateFault.isEmpty()) {
                FTemplateFault = QStringLiteral("The caption template ") +
                                 QFileInfo(TemplateFileName).fileName() +
                                 QStringLiteral(" names the property ") + className + u'.' +
                                 tag->PropName +
                                 QStringLiteral(", which this result does not have.");
                Fail(CaptionErrorPrefix, FTemplateFault);
            }
            continue;
        }
        tag->Value = CaptionPropertyText(*value);
        // RawValue keeps the bound text, because ApplyFunction may overwrite Value and needs the
        // original when a legend is generated again.
        tag->RawValue = tag->Value;
        tag->ValueIsHtml = false;
        if (tag->IsCondition && tag->Keyword != u"else")
            EvaluateCondition(*tag, AObject.CaptionEnumValues(tag->PropName));
    }
}

void TLegendGenerator::BindData(const TAnalysisInfo &ARecord)
{
    BindData(*CaptionSourceOf(ARecord));
}

void TLegendGenerator::BindData(const TDistPack &APack)
{
    BindData(*CaptionSourceOf(APack));
}

void TLegendGenerator::BindData(const TTreePack &APack)
{
    BindData(*CaptionSourceOf(APack));
}

void TLegendGenerator::AssignData(const QString &AName, const QString &AValue)
{
    SetVariable(AName, AValue, false);
}

void TLegendGenerator::AssignHtml(const QString &AName, const QString &AHtml)
{
    SetVariable(AName, AHtml, true);
}

// Stores the value in tags written with the generator's own class name. A name that the template
// does not use has no effect.
void TLegendGenerator::SetVariable(const QString &AName, const QString &AValue, bool AIsHtml)
{
    for (const auto &tag : FTags) {
        if (tag->ClassName != GeneratorClass || tag->PropName != AName)
            continue;
        tag->Value = AValue;
        tag->RawValue = AValue;
        tag->ValueIsHtml = AIsHtml;
        if (!tag->IsCondition || tag->Keyword == u"else")
            continue;
        // For these two names a comparison that does not hold still selects the branch unless the
        // value is "False". Assigning "False" to a tag comparing with "True" therefore clears an
        // earlier selection, which assigning other variables does not do.
        if (!EvaluateCondition(*tag, {}) &&
            (AName == u"DisplayingDivTimes" || AName == u"DisplayingErrorBars"))
            tag->Selected = !SameTextAscii(AValue, QStringLiteral("False"));
    }
}

void TLegendGenerator::UnbindData(const ICaptionSource &AObject)
{
    UnbindData(AObject.CaptionClassName());
}

// Clears the selection marks of one class so that a new object can be bound; the values stored in
// its tags stay. The constants are assigned again afterwards, which marks the conditions that
// depend on them once more.
void TLegendGenerator::UnbindData(const QString &AClassName)
{
    for (const auto &tag : FTags)
        if (tag->IsCondition && tag->ClassName == AClassName)
            tag->Selected = false;
    LoadTemplateConstants();
}

// Reduces each chain to at most one selected branch. FTags is in template order, so an outer chain
// is settled before the "if" tags nested in it look at their Parent.
void TLegendGenerator::SelectBranches()
{
    // An else starts out selected and loses its mark below if an earlier branch of its chain
    // holds. If both the "if" and an elseif hold, the "if" wins and the other branches are
    // cleared.
    for (const auto &tag : FTags)
        if (tag->Keyword == u"else")
            tag->Selected = true;
    for (const auto &tag : FTags) {
        if (tag->Keyword != u"if")
            continue;
        if (tag->Parent && !tag->Parent->Selected) {
            // The whole chain goes when the branch around it is not shown. IsShown relies on this:
            // it checks only the direct Parent.
            for (TCaptionTag *b = tag.get(); b; b = b->NextBranch)
                b->Selected = false;
            continue;
        }
        bool won = false;
        for (TCaptionTag *b = tag.get(); b; b = b->NextBranch) {
            if (won)
                b->Selected = false;
            else if (b->Selected)
                won = true;
        }
    }
}

// Needs the marks as SelectBranches leaves them. A selected branch loses just its tag; an
// unselected one loses its tag and content up to the next branch or the endif.
void TLegendGenerator::BlankConditions(QString &AText) const
{
    for (const auto &tag : FTags) {
        if (!tag->IsCondition)
            continue;
        if (tag->Selected)
            Overwrite(AText, tag->StartPos, tag->EndPos - 1);
        else if (tag->NextBranch)
            Overwrite(AText, tag->StartPos, tag->NextBranch->StartPos - 1);
        else if (tag->EndifStart > 0)
            Overwrite(AText, tag->StartPos, tag->EndifStart);
        // The endif is blanked once, through the "if" of its chain. In "{if A.B = c}x{endif}" an
        // unselected "if" blanks 1 to 14, which includes the first brace of the endif, and this
        // line blanks 14 to 20.
        if (tag->Keyword == u"if" && tag->EndifStart > 0)
            Overwrite(AText, tag->EndifStart, tag->EndifEnd - 1);
    }
}

bool TLegendGenerator::IsShown(const TCaptionTag &ATag) const
{
    return !ATag.Parent || ATag.Parent->Selected;
}

// Returns the 1-based number of a citation, adding it to FReferences the first time. The key is a
// file name without extension and must pass IsPlainFileName; a refused key is reported like a
// missing file.
int TLegendGenerator::ExpandCitation(const QString &AKey)
{
    const QString path = IsPlainFileName(AKey)
                             ? ExistingPrivateFile(QStringLiteral("Private/Citations/") + AKey +
                                                   QStringLiteral(".htm"))
                             : QString();
    if (path.isEmpty())
        throw EVexaError(
            QStringLiteral("Your Vexa installation is missing files required to properly generate "
                           "citations for captions.  Please report this bug to the Vexa authors."));
    const QString text = ReadPrivateText(path);
    int open = text.indexOf(QStringLiteral("<P class=\"reference\" >"));
    if (open < 0)
        open = text.indexOf(QStringLiteral("<P>"));
    const int close = text.indexOf(QStringLiteral("</P>"));
    QString body = open >= 0 && close > open ? text.mid(open, close - open) : QString();
    // Drops the opening tag, whichever of the two forms was found. With no paragraph found,
    // indexOf gives -1, and the empty body stays empty.
    body = body.mid(body.indexOf(u'>') + 1);
    // No stray closing tag before the reference: the page must stay well-formed HTML.
    const QString entry =
        QStringLiteral("<P class=\"reference\" >$refNumber. ") + body + QStringLiteral("</P>");
    // The entry still holds the placeholder instead of a number, so the same reference compares
    // equal wherever it is cited and keeps its first number. GenerateLegend fills in the number
    // later.
    const int at = int(FReferences.indexOf(entry));
    if (at >= 0)
        return at + 1;
    FReferences << entry;
    return int(FReferences.size());
}

// Replaces the tag's value with the result of its function. An unknown function shows a warning
// and leaves the value as it was.
void TLegendGenerator::ApplyFunction(TCaptionTag &ATag)
{
    if (ATag.FunctionName == u"ExpandCitation") {
        // Starts again from the citation key, since an earlier run has left a number in Value. The
        // early return keeps citations in hidden branches out of the reference list, and a
        // citation that cannot be loaded leaves its key in the text.
        ATag.Value = ATag.RawValue;
        if (!IsShown(ATag))
            return;
        try {
            ATag.Value = QString::number(ExpandCitation(ATag.RawValue));
            ATag.ValueIsHtml = false;
        } catch (const EVexaError &) {
            ShowWarningMessage(QStringLiteral("Warning: Unable to load citation for ") +
                               ATag.PropName + QStringLiteral(" : ") + ATag.RawValue);
        }
    } else if (ATag.FunctionName == u"HumanizeArrayIndex") {
        qlonglong index = 0;
        // Turns a 0-based index into a 1-based one, "0" into "1". Comparing with RawValue keeps a
        // second run from counting up again: by then Value is "1" and RawValue is "0". Text that
        // is not an integer, or has blanks around it, stays unchanged.
        if (IsShown(ATag) && ATag.Value == ATag.RawValue && ParsesAsInteger(ATag.Value, index) &&
            ATag.Value.trimmed() == ATag.Value)
            ATag.Value = QString::number(index + 1);
    } else if (ATag.FunctionName == u"ExtractCaptionInfo") {
        const QString prefix = WindowCaptionPrefix() + u':';
        const int at = int(ATag.Value.indexOf(prefix));
        if (at >= 0)
            // Past the prefix, its colon and one blank.
            ATag.Value = ATag.Value.mid(at + prefix.size() + 1, 255);
    } else {
        ShowWarningMessage(
            QStringLiteral("Warning: Caption Expert could not call the function \"") +
            ATag.FunctionName + QStringLiteral("\" on NameSpace:") + ATag.ClassName +
            QStringLiteral(" , Original Value: ") + ATag.RawValue);
    }
}

// Returns false with AHtml empty on failure. It works on a copy of FText, so the recorded
// positions remain right and the legend can be generated again after new data is bound.
bool TLegendGenerator::GenerateLegend(QString &AHtml)
{
    AHtml.clear();
    if (!FLoaded) {
        // A load that failed with a message is not reported a second time. After a template file
        // that raised, FLastError is still empty, so the message appears here.
        if (FLastError.isEmpty())
            Fail(GenerateErrorPrefix, QStringLiteral("no caption template is loaded"));
        return false;
    }
    if (!FTemplateFault.isEmpty()) {
        // BindData has already shown this fault, so it is only put back into FLastError.
        FLastError = CaptionErrorPrefix + FTemplateFault;
        return false;
    }
    try {
        SelectBranches();
        QString text = FText;
        BlankConditions(text);
        // The template's marks go before the values come in: a value (a data
        // file's title) may hold a '^' or a tab of its own.
        text.remove(u'^');
        text.remove(u'\t');
        for (const auto &tag : FTags) {
            if (tag->IsCondition)
                continue;
            if (tag->HasFunction)
                ApplyFunction(*tag);
            // A hidden tag must not replace anything, because a shown tag may have the same text.
            // With HumanizeArrayIndex the hidden one still holds "0" while the shown one holds
            // "1", and the hidden one could otherwise put its "0" in both places.
            if (IsShown(*tag) && (!tag->Parent || text.contains(tag->TagText)))
                text.replace(tag->TagText,
                             tag->ValueIsHtml ? tag->Value : CaptionEscaped(tag->Value));
        }
        // References and the disclaimer are appended after the replacements, so braces in them are
        // not taken for tags. Only the first placeholder of an entry, 10 characters long, becomes
        // its number.
        for (int i = 0; i < FReferences.size(); ++i) {
            QString entry = FReferences[i];
            const int at = int(entry.indexOf(QStringLiteral("$refNumber")));
            if (at >= 0)
                entry.replace(at, 10, QString::number(i + 1));
            text += u'\n' + entry;
        }
        text += u'\n' + TemplateText(QStringLiteral("disclaimer.snippet"));
        AHtml = text;
        return true;
    } catch (const std::bad_alloc &) {
        Fail(QString(), QStringLiteral("Ran out of memory!"));
    } catch (const EVexaError &e) {
        Fail(GenerateErrorPrefix, e.message());
    }
    return false;
}

// Generates the HTML, cuts out its first table and lets QTextDocument turn the rest into lines.
// ALines keeps its old content when no legend could be generated.
void TLegendGenerator::GenerateLegendAsText(QStringList &ALines)
{
    QString html;
    if (!GenerateLegend(html))
        return;
    const QString lower = html.toLower();
    const int start = int(lower.indexOf(QStringLiteral("<table")));
    const int end = int(lower.indexOf(QStringLiteral("</table>")));
    // The 8 is the length of the closing table tag, so the cut includes that tag. The search uses
    // a lower-case copy, while the cut is made in the original text.
    if (start >= 0 && end >= 0)
        html = html.left(start) + html.mid(end + 8);
    QTextDocument document;
    document.setHtml(html);
    ALines.clear();
    for (const QString &line : document.toPlainText().split(u'\n'))
        ALines << TrimBlanks(line);
}
