/*
 * Turns the tokens of one NEXUS block into checked data: taxon labels, character sequences or
 * trees. The factory picks the class from the block's name, SetTokens fills it, and Validate must
 * run before results are read, since it builds the comment-free index list that the parsers walk.
 * Parsers search by command word up to the closing semicolon and throw on bad input; the
 * validators catch that and add the text to a shared error list, whose emptiness usually decides
 * the result. Positions of the last parse error are kept beside it.
 */
#include "datafiles/NexusBlock.h"

#include "foundation/ErrorMessages.h"
#include "foundation/VexaStrings.h"

#include <QSet>
#include <algorithm>

namespace {

// Separator between the messages that ErrorMsg joins into one text.
const QString CRLF = QStringLiteral("\r\n");

QString Quoted(const QString &AText)
{
    return QLatin1Char('"') + AText + QLatin1Char('"');
}

// Pads the name with blanks to 40 columns so that the values line up in a dump. A longer name is
// not cut; its value just starts further right.
QString PropertyLine(const QString &AName, const QString &AValue)
{
    return AName.leftJustified(40) + QStringLiteral(" = ") + AValue;
}

QString BoolText(bool AValue)
{
    return AValue ? QStringLiteral("True") : QStringLiteral("False");
}

// Callers append this straight to a message, so no blank stands between the message and the
// opening bracket.
QString Position(int ARow, int AColumn)
{
    return QStringLiteral("(row: %1, column: %2)").arg(ARow).arg(AColumn);
}

bool IsAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
}

bool IsAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// GetToken hands out this one cleared token for a position outside the list, so code that peeks at
// the token before or after needs no bounds check of its own. It is built on first use and shared,
// so a returned reference stays valid.
const TNexusToken &EmptyToken()
{
    static const TNexusToken token = [] {
        TNexusToken t;
        t.Clear();
        return t;
    }();
    return token;
}

} // namespace

// Used for messages and dumps. nbData has no text of its own here and gives UnknownBlock, as does
// a value outside the enum.
QString BlockTypeString(TNexusBlockType AType)
{
    switch (AType) {
    case nbTaxa:
        return QStringLiteral("TaxaBlock");
    case nbCharacters:
        return QStringLiteral("CharactersBlock");
    case nbTrees:
        return QStringLiteral("TreesBlock");
    case nbNotes:
        return QStringLiteral("NotesBlock");
    case nbUnaligned:
        return QStringLiteral("UnalignedBlock");
    case nbAssumptions:
        return QStringLiteral("AssumptionsBlock");
    case nbCodons:
        return QStringLiteral("CodonsBlock");
    case nbSets:
        return QStringLiteral("SetsBlock");
    case nbDistances:
        return QStringLiteral("DistancesBlock");
    case nbPrivate:
        return QStringLiteral("PrivateBlock");
    case nbData:
        break;
    }
    return QStringLiteral("UnknownBlock");
}

// Strips the outer quotes and halves doubled ones, so 'it''s' becomes it's. The length test keeps
// a lone quote character from counting as both the opening and the closing one. Text without a
// quote at both ends comes back unchanged, which lets callers compare quoted and plain spellings
// of a label.
QString UnquotedLabel(const QString &ALabel)
{
    if (ALabel.length() >= 2 && ALabel.startsWith(QLatin1Char('\'')) &&
        ALabel.endsWith(QLatin1Char('\'')))
        return ALabel.mid(1, ALabel.length() - 2)
            .replace(QStringLiteral("''"), QStringLiteral("'"));
    return ALabel;
}

// ---------------------------------------------------------------- TNexusBlock

TNexusBlock::TNexusBlock(TNexusBlockType AType) : FBlockType(AType) {}

TNexusBlock::~TNexusBlock() = default;

// Takes over the tokens, or appends them if the block already holds some, so a block can be filled
// in several steps. The clean index list is not touched here; the new tokens appear in it after
// the next StripComments.
void TNexusBlock::SetTokens(TNexusTokenList &&ATokens)
{
    if (FTokens.empty()) {
        FTokens = std::move(ATokens);
    } else {
        FTokens.insert(FTokens.end(), std::make_move_iterator(ATokens.begin()),
                       std::make_move_iterator(ATokens.end()));
    }
    // The insert above leaves moved-from tokens behind, so the source is emptied in both cases.
    ATokens.clear();
}

// With InClean the count leaves out comments and is zero until StripComments has run.
int TNexusBlock::NumTokens(bool InClean) const
{
    return int(InClean ? FCleanTokens.size() : FTokens.size());
}

// A clean index is looked up in FCleanTokens, which holds positions in FTokens; a raw index is
// used directly. Tokens are thus stored once and both views share them. The reference points into
// FTokens, so it must not be kept across a SetTokens call.
const TNexusToken &TNexusBlock::GetToken(int Index, bool InClean) const
{
    if (Index < 0 || Index >= NumTokens(InClean))
        return EmptyToken();
    return FTokens[InClean ? size_t(FCleanTokens[size_t(Index)]) : size_t(Index)];
}

// Index becomes -1 when nothing matches, so it is overwritten in either case.
bool TNexusBlock::FindToken(const QString &APattern, int &Index, bool InClean) const
{
    Index = FindNextToken(-1, APattern, InClean);
    return Index >= 0;
}

// The search begins after Start, so passing the last hit continues from there and -1 covers the
// whole list. The comparison is exact, letter case included.
int TNexusBlock::FindNextToken(int Start, const QString &APattern, bool InClean) const
{
    for (int i = std::max(Start + 1, 0); i < NumTokens(InClean); ++i)
        if (GetToken(i, InClean).Pattern == APattern)
            return i;
    return -1;
}

bool TNexusBlock::HasToken(const QString &APattern, bool InClean) const
{
    return FindNextToken(-1, APattern, InClean) >= 0;
}

// Stores the position before throwing, so it survives after a validator has caught the exception
// and kept just the text. ClearErrors resets it to zero.
void TNexusBlock::RaiseParseErrorAt(int ARow, int AColumn, const QString &AMessage)
{
    FErrorRow = ARow;
    FErrorCol = AColumn;
    throw EVexaError(AMessage + Position(ARow, AColumn));
}

void TNexusBlock::RaiseParseError(const TNexusToken &AToken, const QString &AMessage)
{
    RaiseParseErrorAt(AToken.Row, AToken.Column, AMessage);
}

// Rebuilds the source text from separate tokens, using their columns to restore the blanks between
// them. If one token's EndColumn() is 9 and the next starts at column 12, three blanks go in. A
// change of row counts as a single blank. Quote tokens in the range stay part of the label.
QString TNexusBlock::BuildLabel(int AFirst, int ALast, bool InClean) const
{
    QString label = GetToken(AFirst, InClean).RawPattern;
    for (int j = AFirst + 1; j <= ALast; ++j) {
        const TNexusToken &previous = GetToken(j - 1, InClean);
        const TNexusToken &token = GetToken(j, InClean);
        if (token.Row != previous.Row)
            label += QLatin1Char(' ');
        else if (token.Column > previous.EndColumn())
            label += QString(token.Column - previous.EndColumn(), QLatin1Char(' '));
        label += token.RawPattern;
    }
    return label;
}

// Gives true or throws, never false. The rows of the two end tokens are compared, and the
// resulting label still has its quotes, which UnquotedLabel can remove.
bool TNexusBlock::JoinQuotedLabel(int First, int Last, QString &Label, bool InClean)
{
    const TNexusToken &first = GetToken(First, InClean);
    if (first.Row != GetToken(Last, InClean).Row)
        RaiseParseError(first,
                        QStringLiteral("quoted labels may not be split over multiple lines"));
    Label = BuildLabel(First, Last, InClean);
    return true;
}

// Fills FCleanTokens with the positions of the tokens outside comments. It is a three-state scan,
// because brackets mean a comment in normal text but are plain characters inside quotes. Faults
// are thrown, and as the validators call CommonValidate outside their try blocks, such an
// exception leaves Validate itself.
void TNexusBlock::StripComments()
{
    enum
    {
        Normal,
        Comment,
        Quote
    } state = Normal;
    // Validate may run more than once on a block, so the list is rebuilt from nothing.
    FCleanTokens.clear();
    for (int i = 0; i < int(FTokens.size()); ++i) {
        const TNexusToken &token = FTokens[size_t(i)];
        switch (state) {
        case Normal:
            if (token.NexusType == ntCommentBegin) {
                state = Comment;
            } else if (token.NexusType == ntCommentEnd) {
                throw EVexaError(
                    QStringLiteral("Nexus format error. Found comment end character \"]\" "
                                   "outside of a comment at row: %1 col: %2")
                        .arg(token.Row)
                        .arg(token.Column));
            } else {
                // The quote token is kept, since ReadLabel needs it to recognise a quoted label.
                if (token.NexusType == ntSingleQuote)
                    state = Quote;
                FCleanTokens.push_back(i);
            }
            break;
        case Comment:
            if (token.NexusType == ntCommentBegin)
                throw EVexaError(
                    QStringLiteral("Nexus format error. Found comment begin character \"[\" "
                                   "inside of a comment at row: %1 col: %2. Nested comments "
                                   "are not allowed")
                        .arg(token.Row)
                        .arg(token.Column));
            if (token.NexusType == ntCommentEnd)
                state = Normal;
            break;
        // A doubled quote leaves this state and enters it again with the next token, so it needs
        // no special case. Brackets in a label such as 'a[1]' are kept here.
        case Quote:
            if (token.NexusType == ntSingleQuote)
                state = Normal;
            FCleanTokens.push_back(i);
            break;
        }
    }
    // Reached with an open comment, the scan has swallowed the rest of the block. TITLE is read
    // after this step, so FTitle is whatever was set before, and the block type stands in when it
    // is empty.
    if (state == Comment)
        throw EVexaError(QStringLiteral("Nexus format error. A comment in the %1 is never closed")
                             .arg(FTitle.isEmpty() ? BlockTypeString(FBlockType) : FTitle));
}

QString TNexusBlock::ErrorMsg() const
{
    return FErrors.join(CRLF).trimmed();
}

// Blank messages are dropped, so a non-empty list means there is something to report. The
// validators rely on this when they return FErrors.isEmpty().
void TNexusBlock::AddError(const QString &AMessage)
{
    const QString text = AMessage.trimmed();
    if (!text.isEmpty())
        FErrors << text;
}

void TNexusBlock::ClearErrors()
{
    FErrors.clear();
    FErrorRow = 0;
    FErrorCol = 0;
}

// Matches the complete text. Since AddError trims what it stores, a message with outer blanks
// finds nothing.
void TNexusBlock::RemoveError(const QString &AMessage)
{
    FErrors.removeAll(AMessage);
}

// Converts a clean position to a raw one. A position outside the clean list gives the raw token
// count, which makes the result usable as the end of a loop over raw tokens.
int TNexusBlock::RawIndex(int ACleanIndex) const
{
    if (ACleanIndex < 0 || ACleanIndex >= NumTokens(true))
        return NumTokens(false);
    return FCleanTokens[size_t(ACleanIndex)];
}

// A word counts as a command if it directly follows a semicolon, so a taxon named MATRIX in the
// middle of a list is not mistaken for one. The scan starts at 1 because the token before must
// exist. Words inside a command, such as NTAX, cannot be found this way; CheckShape uses HasToken
// for those.
int TNexusBlock::FindCommand(const char *AName) const
{
    const QLatin1String name(AName);
    for (int i = 1; i < NumTokens(true); ++i)
        if (GetToken(i, true).Pattern == name && GetToken(i - 1, true).NexusType == ntSemicolon)
            return i;
    return -1;
}

// Returns the position of the first semicolon after AStart that is outside quotes, or -1. A
// semicolon within a quoted label therefore does not cut the command short.
int TNexusBlock::FindCommandEnd(int AStart) const
{
    bool quoted = false;
    for (int i = AStart + 1; i < NumTokens(true); ++i) {
        const TNexusToken &token = GetToken(i, true);
        if (token.NexusType == ntSingleQuote)
            quoted = !quoted; // a doubled quote toggles twice
        else if (!quoted && token.NexusType == ntSemicolon)
            return i;
    }
    return -1;
}

// Finds the quote that ends the label opened at AOpen, looking at positions below ALimit. For
// 'it''s' the tokens are quote, it, quote, quote, s, quote at 0 to 5: the pair at 2 and 3 is
// skipped and 5 is returned.
int TNexusBlock::FindClosingQuote(int AOpen, int ALimit) const
{
    const int limit = std::min(ALimit, NumTokens(true));
    for (int j = AOpen + 1; j < limit; ++j) {
        const TNexusToken &token = GetToken(j, true);
        if (token.NexusType != ntSingleQuote)
            continue;
        const TNexusToken &next = GetToken(j + 1, true);
        // Two quotes form a pair when they touch, on one row and in neighbouring columns. In 'a'
        // 'b' the blank between them keeps the first label closed at its second quote.
        if (j + 1 < limit && next.NexusType == ntSingleQuote && next.Row == token.Row &&
            next.Column == token.Column + 1) {
            ++j; // '' inside a label stands for one quote
            continue;
        }
        return j;
    }
    return -1;
}

// Reads one label, which is a single token or a quoted run, and returns the position after it, so
// callers can walk a list by assigning the result to their index. ALast receives the label's last
// token. Quotes stay in ALabel. A quote not closed before ALimit raises AMalformed at the opening
// quote; AOneRow additionally refuses a label that spans rows.
int TNexusBlock::ReadLabel(int AIndex, int ALimit, QString &ALabel, int &ALast,
                           const QString &AMalformed, bool AOneRow)
{
    const TNexusToken &token = GetToken(AIndex, true);
    if (token.NexusType != ntSingleQuote) {
        ALabel = token.RawPattern;
        ALast = AIndex;
        return AIndex + 1;
    }
    const int close = FindClosingQuote(AIndex, ALimit);
    if (close < 0)
        RaiseParseError(token, AMalformed);
    if (AOneRow)
        JoinQuotedLabel(AIndex, close, ALabel, true);
    else
        ALabel = BuildLabel(AIndex, close, true);
    ALast = close;
    return close + 1;
}

// Expects "keyword = value" and sets AValue to the position of the value, two tokens after K.
// False means the block ends too early, which callers turn into their own message; a different
// token in place of the "=" throws at once.
bool TNexusBlock::KeywordValue(int K, int &AValue)
{
    if (K + 2 >= NumTokens(true))
        return false;
    const TNexusToken &equals = GetToken(K + 1, true);
    if (equals.NexusType != ntEquals)
        RaiseParseError(equals, QStringLiteral("expected an \"=\" character but found ") +
                                    Quoted(equals.Pattern));
    AValue = K + 2;
    return true;
}

// The token type is tested first, because toInt gives 0 for text it cannot convert. A number too
// large for an int also gives 0, which the checks on NTAX in the taxa block and on NCHAR then
// refuse.
int TNexusBlock::IntegerValue(int AIndex)
{
    const TNexusToken &value = GetToken(AIndex, true);
    if (value.TokenType != ttInteger)
        RaiseParseError(value, QStringLiteral("Expected an integer value but found ") +
                                   Quoted(value.Pattern));
    return value.Pattern.toInt();
}

// Steps shared by the block types: reset errors, build the clean token list, pick up TITLE and
// LINK, then check the BEGIN, END and final semicolon frame. StripComments must come before the
// lookups, as they read clean positions. Very short blocks return before that, leaving the clean
// list as it was. Frame errors are collected instead of thrown, so several can be reported
// together.
bool TNexusBlock::CommonValidate()
{
    ClearErrors();
    if (FTokens.size() <= 5) {
        AddError(QStringLiteral("Nexus blocks require at least 8 tokens"));
        return false;
    }
    StripComments();
    const int title = FindCommand("TITLE");
    if (title >= 0 && title + 1 < NumTokens(true)) {
        const TNexusToken &token = GetToken(title + 1, true);
        if (token.NexusType == ntSingleQuote) {
            const int close = FindClosingQuote(title + 1, NumTokens(true));
            QString label;
            // The test on close comes first so that JoinQuotedLabel never gets -1 as its last
            // position. The title keeps its quotes.
            if (close < 0 || !JoinQuotedLabel(title + 1, close, label, true))
                RaiseParseError(token, QStringLiteral("failed to parse TITLE command"));
            FTitle = label;
        } else {
            FTitle = token.RawPattern;
        }
    }
    const int link = FindCommand("LINK");
    // Joins three tokens without blanks, so LINK TAXA = Taxa1 is stored as TAXA=Taxa1.
    if (link >= 0 && link + 3 < NumTokens(true))
        FLink = GetToken(link + 1, true).RawPattern + GetToken(link + 2, true).RawPattern +
                GetToken(link + 3, true).RawPattern;
    const int count = NumTokens(true);
    if (GetToken(0, true).Pattern != QLatin1String("BEGIN"))
        AddError(QStringLiteral("missing block BEGIN command"));
    // If comments made up nearly the whole block, count - 1 and count - 2 can be negative;
    // GetToken then answers with the empty token.
    if (GetToken(count - 1, true).NexusType != ntSemicolon)
        AddError(QStringLiteral("missing end semicolon"));
    if (GetToken(count - 2, true).Pattern != QLatin1String("END"))
        AddError(QStringLiteral("missing END command"));
    return FErrors.isEmpty();
}

// Returns true when the block holds AMost tokens or fewer, comments included. It then replaces the
// errors collected so far by this single message, because the missing parts they name merely
// follow from the shortness.
bool TNexusBlock::TooFewTokens(size_t AMost, const QString &AMessage)
{
    if (FTokens.size() > AMost)
        return false;
    FErrors.clear();
    AddError(AMessage);
    return true;
}

// Records what is missing from the block's outline without throwing, so one run can list several
// gaps. The opening must be BEGIN, the name, a semicolon, at clean positions 0 to 2. ACommands
// must each follow a semicolon, while AWord may stand anywhere in the block; null skips that test.
void TNexusBlock::CheckShape(const char *AName, std::initializer_list<const char *> ACommands,
                             const char *AWord)
{
    if (CleanPattern(1) != QLatin1String(AName))
        AddError(QStringLiteral("missing %1 command").arg(QLatin1String(AName)));
    if (GetToken(2, true).NexusType != ntSemicolon)
        AddError(QStringLiteral("missing semicolon"));
    for (const char *command : ACommands)
        if (FindCommand(command) < 0)
            AddError(QStringLiteral("missing %1 command").arg(QLatin1String(command)));
    if (AWord && !HasToken(QLatin1String(AWord), true))
        AddError(QStringLiteral("missing %1 command").arg(QLatin1String(AWord)));
}

// Finds a command that must exist and sets AEnd to its semicolon, throwing if either is absent.
// After a normal return the range from the result to AEnd is ready to walk.
int TNexusBlock::RequiredCommand(const char *AName, int &AEnd)
{
    const QLatin1String name(AName);
    const int k = FindCommand(AName);
    if (k < 0)
        throw EVexaError(QStringLiteral("missing required %1 command").arg(name));
    AEnd = FindCommandEnd(k);
    if (AEnd < 0)
        RaiseParseError(
            GetToken(k, true),
            QStringLiteral("invalid %1 command, did not find a terminating semicolon").arg(name));
    return k;
}

// Default for block types without a parser of their own: the frame is checked and the contents
// stay as tokens.
bool TNexusBlock::Validate()
{
    return CommonValidate();
}

QStringList TNexusBlock::GetTokenStrings() const
{
    QStringList lines;
    lines << QStringLiteral("*** BEGIN-BLOCK - ") + BlockTypeString(FBlockType);
    for (const TNexusToken &token : FTokens)
        lines << token.ToString();
    lines << QStringLiteral("*** END-BLOCK - ") + BlockTypeString(FBlockType);
    return lines;
}

// The derived versions call this first and append their own lines.
QStringList TNexusBlock::GetPropertyStrings() const
{
    return {QString(), QStringLiteral("--------- BEGIN NEW BLOCK ----------"),
            PropertyLine(QStringLiteral("TITLE"), FTitle),
            PropertyLine(QStringLiteral("LINK"), FLink)};
}

// ----------------------------------------------------------------- TTaxaBlock

TTaxaBlock::TTaxaBlock() : TNexusBlock(nbTaxa) {}

bool TTaxaBlock::Validate()
{
    const bool ok = CommonValidate();
    // CommonValidate has already failed such a block, so ok is false here. With four tokens or
    // fewer its message is replaced by the one for taxa; with exactly five it stays.
    if (Tokens().size() <= 5) {
        TooFewTokens(4, QStringLiteral("Taxa block requires at least 5 tokens"));
        return ok;
    }
    CheckShape("TAXA", {"TAXLABELS", "DIMENSIONS"}, "NTAX");
    // DIMENSIONS has to be read first, since the label count is compared with its NTAX. An error
    // in it skips the labels.
    try {
        ParseDimensionsCommand();
        ParseTaxLabelsCommand();
    } catch (const EVexaError &e) {
        AddError(e.message());
    }
    // A TAXA block keeps its problems to itself: the file stays readable.
    return true;
}

// Walks the whole command and takes the number after NTAX. If the word occurs twice, the later
// value wins.
void TTaxaBlock::ParseDimensionsCommand()
{
    int semi = -1;
    const int k = RequiredCommand("DIMENSIONS", semi);
    for (int i = k; i <= semi; ++i) {
        if (CleanPattern(i) != QLatin1String("NTAX"))
            continue;
        int value = -1;
        if (!KeywordValue(i, value))
            RaiseParseError(GetToken(i, true), QStringLiteral("failed to parse the NTAX command"));
        FNumTaxa = IntegerValue(value);
    }
    if (FNumTaxa < 1)
        throw EVexaError(QStringLiteral("failed to parse the required NTAX command"));
}

// Stores the labels as written, quotes included, and compares them unquoted and in lower case, so
// 'Homo' and homo count as the same taxon. Labels are separated by token boundaries, and a quoted
// one may run over several lines.
void TTaxaBlock::ParseTaxLabelsCommand()
{
    int semi = -1;
    const int k = RequiredCommand("TAXLABELS", semi);
    FTaxLabels.clear();
    QHash<QString, int> seen;
    int i = k + 1;
    while (i < semi) {
        QString label;
        int last = i;
        const int first = i;
        // A quoted label without its closing quote is named by the token after the quote.
        if (GetToken(i, true).NexusType == ntSingleQuote && FindClosingQuote(i, semi) < 0)
            RaiseParseError(GetToken(i + 1 < semi ? i + 1 : i, true),
                            QStringLiteral("malformed quoted label"));
        i = ReadLabel(i, semi, label, last, QStringLiteral("malformed quoted label"), false);
        const QString key = AsciiLowerCase(UnquotedLabel(label));
        if (seen.contains(key))
            RaiseParseError(GetToken(first, true),
                            QStringLiteral("the taxon %1 is listed twice in TAXLABELS").arg(label));
        seen.insert(key, first);
        FTaxLabels << label;
    }
    // The list must match DIMENSIONS exactly: NTAX=3 with four labels is refused.
    if (FTaxLabels.size() != FNumTaxa)
        throw EVexaError(QStringLiteral("failed to parse the NTAX command"));
}

// ----------------------------------------------------------- TCharactersBlock

TCharactersBlock::TCharactersBlock() : TNexusBlock(nbCharacters) {}

bool TCharactersBlock::Validate()
{
    return ValidateCharacters();
}

// Common route for CHARACTERS and DATA blocks, with BlockName() giving the word expected after
// BEGIN. The result of CommonValidate can be ignored because its errors are in FErrors, which
// decides the return value.
bool TCharactersBlock::ValidateCharacters()
{
    CommonValidate();
    if (TooFewTokens(7, QStringLiteral("Characters block requires at least 8 tokens")))
        return false;
    CheckShape(BlockName(), {"MATRIX", "DIMENSIONS"}, "NCHAR");
    try {
        // The order matters: NCHAR limits the length of each matrix row, and FORMAT sets the
        // symbols, data type and layout by which the matrix is read. FORMAT is optional, so
        // without it the fields keep their present values. The first exception ends the sequence.
        ParseDimensionsCommand();
        if (FindCommand("FORMAT") >= 0)
            ParseFormatCommand();
        ParseMatrixCommand(FIsInterleaved);
    } catch (const EVexaError &e) {
        AddError(e.message());
    }
    return FErrors.isEmpty();
}

void TCharactersBlock::ParseDimensionsCommand()
{
    int semi = -1;
    const int k = RequiredCommand("DIMENSIONS", semi);
    for (int i = k; i <= semi; ++i) {
        const TNexusToken &token = GetToken(i, true);
        int value = -1;
        if (SameTextAscii(token.Pattern, QStringLiteral("NEWTAXA"))) {
            FHasNewTaxa = true;
        } else if (token.Pattern == QLatin1String("NCHAR")) {
            if (!KeywordValue(i, value))
                throw EVexaError(
                    QStringLiteral("failed to parse the NCHAR command - row: %1 column: %2")
                        .arg(token.Row)
                        .arg(token.Column));
            FNumSites = IntegerValue(value);
        } else if (token.Pattern == QLatin1String("NTAX")) {
            if (!KeywordValue(i, value))
                RaiseParseError(token, QStringLiteral("failed to parse the NTAX command"));
            FNumTaxa = IntegerValue(value);
            // Kept apart from FNumTaxa, which SetSequences later overwrites with the number of
            // rows found. ParseMatrixCommand compares that number with the declared one.
            FDeclaredNumTaxa = FNumTaxa;
        }
    }
    if (FNumSites <= 0)
        throw EVexaError(QStringLiteral("failed to parse the required NCHAR command."));
}

// Returns the first character of the token after "keyword =", so MISSING=? gives a question mark.
// Punctuation, brackets, quotes and blanks are refused with an error at the value.
QChar TCharactersBlock::SymbolValue(int K, const char *AName)
{
    int value = -1;
    if (!KeywordValue(K, value))
        RaiseParseError(GetToken(K, true),
                        QStringLiteral("failed to parse the %1 command").arg(QLatin1String(AName)));
    const TNexusToken &token = GetToken(value, true);
    static const QString refused = QStringLiteral("()[]{}/\\,;:=*<>^'\"");
    const QString text = token.RawPattern;
    if (text.isEmpty() || refused.contains(text[0]) || text[0].isSpace())
        RaiseParseError(token,
                        QStringLiteral("unsupported %1 symbol - found ").arg(QLatin1String(AName)) +
                            Quoted(text));
    return text[0];
}

// Keywords and their values are compared without regard to letter case. The loop looks at each
// token of the command and passes over words it does not know, so the settings may come in any
// order and unknown ones do not stop the parse.
void TCharactersBlock::ParseFormatCommand()
{
    const int k = FindCommand("FORMAT");
    if (k < 0)
        throw EVexaError(QStringLiteral("[BUG] call to non-existent ParseFormatCommand"));
    const int semi = FindCommandEnd(k);
    if (semi < 0)
        throw EVexaError(
            QStringLiteral("failed to parse the FORMAT command - terminating semicolon not found"));
    for (int i = k; i <= semi; ++i) {
        const TNexusToken &token = GetToken(i, true);
        const QString &word = token.Pattern;
        int value = -1;
        if (SameTextAscii(word, QStringLiteral("DATATYPE"))) {
            if (!KeywordValue(i, value))
                RaiseParseError(token, QStringLiteral("failed to parse the DATATYPE command"));
            const TNexusToken &valueToken = GetToken(value, true);
            const QString &kind = valueToken.RawPattern;
            if (SameTextAscii(kind, QStringLiteral("DNA")) ||
                SameTextAscii(kind, QStringLiteral("RNA")) ||
                SameTextAscii(kind, QStringLiteral("NUCLEOTIDE")))
                FDataType = snNucleotide;
            else if (SameTextAscii(kind, QStringLiteral("PROTEIN")))
                FDataType = snProtein;
            else if (SameTextAscii(kind, QStringLiteral("STANDARD")))
                FDataType = snNoToken;
            else
                RaiseParseError(valueToken,
                                QStringLiteral("unsupported DATATYPE (must be one of (DNA, RNA, "
                                               "NUCLEOTIDE, PROTEIN, STANDARD) but found ") +
                                    Quoted(valueToken.RawPattern));
        } else if (SameTextAscii(word, QStringLiteral("MISSING"))) {
            FMissingSymbol = SymbolValue(i, "MISSING");
        } else if (SameTextAscii(word, QStringLiteral("GAP"))) {
            FGapSymbol = SymbolValue(i, "GAP");
        } else if (SameTextAscii(word, QStringLiteral("MATCHCHAR"))) {
            FIdenticalSymbol = SymbolValue(i, "MATCHCHAR");
        } else if (SameTextAscii(word, QStringLiteral("INTERLEAVE")) ||
                   SameTextAscii(word, QStringLiteral("TRANSPOSE"))) {
            // Both take an optional YES or NO; the word alone means YES.
            bool on = true;
            const TNexusToken &next = GetToken(i + 1, true);
            if (next.NexusType == ntEquals && i + 2 < semi) {
                const TNexusToken &answer = GetToken(i + 2, true);
                const QString &yesNo = answer.RawPattern;
                if (SameTextAscii(yesNo, QStringLiteral("NO")))
                    on = false;
                else if (!SameTextAscii(yesNo, QStringLiteral("YES")))
                    RaiseParseError(answer,
                                    QStringLiteral("expected YES or NO after %1= but found ")
                                            .arg(AsciiLowerCase(word).toUpper()) +
                                        Quoted(answer.RawPattern));
            }
            // INTERLEAVE=NO switches the layout off, while a bare INTERLEAVE switches it on.
            // TRANSPOSE=NO asks for nothing unusual and passes; a wish to transpose is refused,
            // because the matrix parser reads one taxon per row.
            if (SameTextAscii(word, QStringLiteral("INTERLEAVE")))
                FIsInterleaved = on;
            else if (on)
                RaiseParseError(token, QStringLiteral("the TRANSPOSE command is not supported"));
        }
    }
}

// Tells whether a character may stand in a sequence. Letters pass whatever the data type, so this
// does not check for valid nucleotide or amino acid codes. The three symbols set by FORMAT pass as
// well.
bool TCharactersBlock::IsDataChar(QChar c) const
{
    if (IsAsciiLetter(c) || c == FGapSymbol || c == FMissingSymbol || c == FIdenticalSymbol)
        return true;
    // Stop codons and the states of standard data are no nucleotides.
    return FDataType != snNucleotide && (c == QLatin1Char('*') || IsAsciiDigit(c));
}

// Checks one word and adds it to a row; nothing is added if either check throws. An odd character
// is reported at its own column: offset 3 in a word starting at column 12 gives column 15. The
// length is tested before appending, so a row never grows beyond NCHAR: with NCHAR=10, eight
// characters and a word of five are refused.
void TCharactersBlock::AppendRowData(QString &ARow, const QString &ALabel,
                                     const TNexusToken &AToken)
{
    const QString &text = AToken.RawPattern;
    for (qsizetype o = 0; o < text.length(); ++o)
        if (!IsDataChar(text[o]))
            RaiseParseErrorAt(AToken.Row, AToken.Column + int(o),
                              QStringLiteral("unknown character \"%1\" in the sequence of taxon %2")
                                  .arg(text[o])
                                  .arg(ALabel));
    if (ARow.length() + text.length() > FNumSites)
        RaiseParseError(
            AToken, QStringLiteral("the sequence of taxon %1 has %2 characters and \"%3\" makes it "
                                   "longer than NCHAR = %4")
                        .arg(ALabel)
                        .arg(ARow.length())
                        .arg(text)
                        .arg(FNumSites));
    ARow += text;
}

// The error points at the taxon's label, since the place where characters are lacking has no token
// of its own.
void TCharactersBlock::RaiseShortRow(const TNexusToken &ALabel, const QString &ATaxon,
                                     qsizetype ALength)
{
    RaiseParseError(ALabel,
                    QStringLiteral("the sequence of taxon %1 has %2 characters but NCHAR is %3")
                        .arg(ATaxon)
                        .arg(ALength)
                        .arg(FNumSites));
}

// Reads label and sequence in turn until the semicolon. In a sequential matrix a row is complete
// at NCHAR and a label may occur once; in an interleaved one a repeated label continues its
// earlier row, so "a ACG", "b ACT", "a TT", "b TA" gives ACGTT for a and ACTTA for b. Results are
// stored after the final checks, so a failed parse leaves the previous taxa and sequences in
// place.
void TCharactersBlock::ParseMatrixCommand(bool AInterleaved)
{
    const int k = FindCommand("MATRIX");
    if (k < 0)
        throw EVexaError(QStringLiteral("missing required MATRIX command"));
    const int semi = FindCommandEnd(k);
    if (semi < 0)
        throw EVexaError(
            QStringLiteral("failed to parse the MATRIX command, missing semicolon not found"));
    const QString mismatch = QStringLiteral(
        "malformed MATRIX command, the number of labels does not match the number of sequences");
    QStringList labels;
    QStringList data;
    QHash<QString, int> rowOfLabel; // labels compared without regard to letter case
    // Where each taxon was first named, in step with labels and data. The final length check uses
    // it to place its error.
    std::vector<int> firstLabelToken;
    int i = k + 1;
    while (i < semi) {
        const int labelIndex = i;
        QString label;
        int last = i;
        i = ReadLabel(i, semi, label, last, QStringLiteral("malformed quoted label"), false);
        // The row of the label's last token is used because a quoted label may span lines, and the
        // data follows its end.
        const int labelRow = GetToken(last, true).Row;
        if (i >= semi)
            throw EVexaError(mismatch);
        const QString key = AsciiLowerCase(label);
        int row = rowOfLabel.value(key, -1);
        if (row >= 0 && !AInterleaved)
            RaiseParseError(GetToken(labelIndex, true),
                            QStringLiteral("the taxon %1 appears twice in the matrix").arg(label));
        if (row < 0) {
            row = int(labels.size());
            rowOfLabel.insert(key, row);
            labels << label;
            data << QString();
            firstLabelToken.push_back(labelIndex);
        }
        // Taken after the append above, since growing the list may move its elements and leave an
        // earlier reference dangling.
        QString &sequence = data[row];
        // The first word is always taken. An interleaved stretch runs to the
        // end of the label's line; a sequential row may wrap over several
        // lines, or share one with the next row, and ends at NCHAR.
        const bool sameLine = GetToken(i, true).Row == labelRow;
        AppendRowData(sequence, label, GetToken(i++, true));
        if (AInterleaved) {
            while (sameLine && i < semi && GetToken(i, true).Row == labelRow)
                AppendRowData(sequence, label, GetToken(i++, true));
        } else {
            // With NCHAR=10 the words ACGT, ACG and TAC fill the row, even across lines, and the
            // token after them is read as the next label.
            while (sequence.length() < FNumSites && i < semi) {
                // A word that starts a line and is no data is the next row's
                // label: this row is short, which says more than its characters.
                const TNexusToken &next = GetToken(i, true);
                // Both conditions are needed: a bad word within a line should be reported as an
                // unknown character, and a good word on a new line is a wrapped row. A label like
                // Homo_1 ends the row through its underscore, unless FORMAT made that a symbol.
                if (next.Row != GetToken(i - 1, true).Row &&
                    !std::all_of(next.RawPattern.cbegin(), next.RawPattern.cend(),
                                 [this](QChar c) { return IsDataChar(c); }))
                    break;
                AppendRowData(sequence, label, GetToken(i++, true));
            }
            if (sequence.length() < FNumSites)
                RaiseShortRow(GetToken(labelIndex, true), label, sequence.length());
        }
    }
    if (labels.isEmpty())
        RaiseParseError(GetToken(k, true), QStringLiteral("the MATRIX command holds no sequences"));
    // Interleaved rows are complete only after the last stretch, so their length can be judged
    // here and no earlier. Sequential rows already have the right length at this point.
    for (qsizetype r = 0; r < labels.size(); ++r)
        if (data[r].length() != FNumSites)
            RaiseShortRow(GetToken(firstLabelToken[size_t(r)], true), labels[r], data[r].length());
    // A negative value means that no NTAX was declared, and the number of rows is then accepted as
    // it is.
    if (FDeclaredNumTaxa >= 0 && labels.size() != FDeclaredNumTaxa)
        RaiseParseError(GetToken(k, true), QStringLiteral("the matrix holds %1 taxa but NTAX is %2")
                                               .arg(labels.size())
                                               .arg(FDeclaredNumTaxa));
    SetSequences(labels, data);
}

// Replaces both lists together; entry r of one belongs to entry r of the other, and the taxon
// count follows the labels.
void TCharactersBlock::SetSequences(const QStringList &ALabels, const QStringList &AData)
{
    FTaxa = ALabels;
    FSequences = AData;
    FNumTaxa = int(ALabels.size());
}

// Returns a copy in which the match symbol is replaced by the first taxon's character at the same
// site. With ACGT as first sequence, a row ..T. and a dot as symbol, the result is ACTT. The first
// sequence is the reference and comes back as stored, and an index out of range gives an empty
// string.
QString TCharactersBlock::ResolvedSequence(int Index) const
{
    if (Index < 0 || Index >= FSequences.size())
        return {};
    QString result = FSequences[Index];
    if (Index == 0)
        return result;
    const QString &first = FSequences[0];
    // SetSequences does not compare lengths, so the loop also stops at the end of the first
    // sequence.
    for (qsizetype s = 0; s < result.length() && s < first.length(); ++s)
        if (result[s] == FIdenticalSymbol)
            result[s] = first[s];
    return result;
}

QStringList TCharactersBlock::GetPropertyStrings() const
{
    QStringList lines = TNexusBlock::GetPropertyStrings();
    lines << PropertyLine(QStringLiteral("FContainsCodingNuc"), BoolText(FContainsCodingNuc))
          << PropertyLine(QStringLiteral("FDataType"), TokenCodeToKeyword(FDataType))
          << PropertyLine(QStringLiteral("FGapSymbol"), FGapSymbol)
          << PropertyLine(QStringLiteral("FIdenticalSymbol"), FIdenticalSymbol)
          << PropertyLine(QStringLiteral("FIsInterleaved"), BoolText(FIsInterleaved))
          << PropertyLine(QStringLiteral("FMissingSymbol"), FMissingSymbol)
          << PropertyLine(QStringLiteral("FNumSites"), QString::number(FNumSites))
          << PropertyLine(QStringLiteral("FHasNewTaxa"), BoolText(FHasNewTaxa));
    // value(r) yields an empty string if there are fewer sequences than taxa, where plain indexing
    // would be invalid.
    for (qsizetype r = 0; r < FTaxa.size(); ++r)
        lines << FTaxa[r].leftJustified(40) + QLatin1Char(' ') + FSequences.value(r);
    return lines;
}

bool TDataBlock::Validate()
{
    return ValidateCharacters();
}

// ----------------------------------------------------------------- TTreeBlock

TTreeBlock::TTreeBlock() : TNexusBlock(nbTrees) {}

// Counts TREE commands straight from the clean tokens, whether or not they could be parsed. After
// an error the count can thus exceed the size of FTrees.
int TTreeBlock::NumTrees() const
{
    int count = 0;
    for (int i = 1; i < NumTokens(true); ++i)
        if (CleanPattern(i) == QLatin1String("TREE") &&
            GetToken(i - 1, true).NexusType == ntSemicolon)
            ++count;
    return count;
}

// Starts by dropping the trees and the translation flag of an earlier run, because the getters
// below call it again and ParseTrees appends. The translation table must be read before the trees,
// which are translated as they are stored.
bool TTreeBlock::Validate()
{
    CommonValidate();
    FTrees.clear();
    FHasTranslation = false;
    if (TooFewTokens(7, QStringLiteral("Tree block requires at least 8 tokens")))
        return false;
    CheckShape("TREES", {"TREE"}, nullptr);
    try {
        FHasTranslation = ParseTranslateCommand();
        ParseTrees();
    } catch (const EVexaError &e) {
        AddError(e.message());
    }
    return FErrors.isEmpty();
}

// Reads "label taxon" pairs separated by commas, as in 1 Homo, 2 Pan. It returns false if the
// block has no TRANSLATE command; the old table then stays, but the flag set from the result keeps
// it from being used. If it throws, the flag remains false as well.
bool TTreeBlock::ParseTranslateCommand()
{
    const int k = FindCommand("TRANSLATE");
    if (k < 0)
        return false;
    FTranslation.clear();
    FTranslationMap.clear();
    FTranslatedTaxonTokens.clear();
    const int semi = FindCommandEnd(k);
    if (semi < 0)
        throw EVexaError(QStringLiteral(
            "Expected a semicolon to terminate the TRANSLATE command but it was not found"));
    const QString malformed = QStringLiteral("malformed label in TRANSLATE command");
    QHash<QString, int> taxaSeen;
    int i = k + 1;
    while (i < semi) {
        const int labelIndex = i;
        QString label;
        QString taxon;
        int last = i;
        i = ReadLabel(i, semi, label, last, malformed, true);
        if (i >= semi)
            throw EVexaError(
                QStringLiteral("Expected label/taxon pairs in the TRANSLATE command but an odd "
                               "number of tokens were found"));
        const int taxonIndex = i;
        // An unclosed quote in the taxon is caught before ReadLabel sees it, so that the error
        // points at the start of the pair instead of the quote.
        if (GetToken(i, true).NexusType == ntSingleQuote && FindClosingQuote(i, semi) < 0)
            RaiseParseError(GetToken(labelIndex, true), malformed);
        i = ReadLabel(i, semi, taxon, last, malformed, true);
        if (i < semi && GetToken(i, true).NexusType != ntComma) {
            const TNexusToken &found = GetToken(i, true);
            throw EVexaError(
                QStringLiteral(
                    "Expected a comma but found %1 when parsing the TRANSLATE statement- "
                    "row: %2 column: %3")
                    .arg(Quoted(found.Pattern))
                    .arg(found.Row)
                    .arg(found.Column));
        }
        // The label is stored unquoted, so '1' and 1 are the same key, and its letter case counts.
        // Taxa are compared without regard to case. Neither may occur twice.
        const QString key = UnquotedLabel(label);
        if (FTranslationMap.contains(key))
            RaiseParseError(
                GetToken(labelIndex, true),
                QStringLiteral("the label %1 is translated twice in the TRANSLATE command")
                    .arg(label));
        const QString taxonKey = AsciiLowerCase(UnquotedLabel(taxon));
        if (taxaSeen.contains(taxonKey))
            RaiseParseError(
                GetToken(taxonIndex, true),
                QStringLiteral("the taxon %1 appears twice in the TRANSLATE command").arg(taxon));
        taxaSeen.insert(taxonKey, taxonIndex);
        // The taxon keeps its quotes, because TranslateLeaves puts this text straight into a
        // Newick string, where a name with blanks or brackets needs them.
        FTranslationMap.insert(key, taxon);
        // The token position is remembered so that CheckTranslatedTaxa can later report an unknown
        // taxon at its place in the file.
        FTranslatedTaxonTokens.push_back(taxonIndex);
        FTranslation << label + QLatin1Char('=') + taxon;
        ++i; // the comma
    }
    return true;
}

// Parses each command of the form TREE * name = tree; where the asterisk and the name are
// optional. Trees are appended one by one, so those before a faulty one remain in FTrees although
// Validate reports failure.
void TTreeBlock::ParseTrees()
{
    const int count = NumTokens(true);
    for (int t = 1; t < count; ++t) {
        if (CleanPattern(t) != QLatin1String("TREE") ||
            GetToken(t - 1, true).NexusType != ntSemicolon)
            continue;
        const TNexusToken &treeToken = GetToken(t, true);
        const int end = FindCommandEnd(t);
        if (end < 0)
            RaiseParseError(treeToken,
                            QStringLiteral("the TREE command has no terminating semicolon"));
        TNexusTree tree;
        tree.Row = treeToken.Row;
        int i = t + 1;
        if (i < end && GetToken(i, true).Pattern == QLatin1String("*")) {
            tree.IsDefault = true;
            ++i;
        }
        int last = i;
        if (i < end && GetToken(i, true).NexusType != ntEquals)
            i = ReadLabel(i, end, tree.Name, last, QStringLiteral("malformed quoted tree name"),
                          true);
        if (i >= end || GetToken(i, true).NexusType != ntEquals)
            RaiseParseError(treeToken,
                            QStringLiteral("expected an \"=\" between the tree name and the tree"));
        const int equals = i;
        // The rooting comment stands between TREE and the tree's first word.
        const int rawEnd = RawIndex(equals + 1);
        for (int r = RawIndex(t); r < rawEnd; ++r) {
            const QString &comment = GetToken(r, false).RawPattern;
            if (SameTextAscii(comment, QStringLiteral("&R")))
                tree.Rooting = TNexusRooting::Rooted;
            else if (SameTextAscii(comment, QStringLiteral("&U")))
                tree.Rooting = TNexusRooting::Unrooted;
        }
        QString newick;
        // The end position is included so that the semicolon becomes part of the Newick text.
        // Plain tokens are joined without the blanks between them, while quoted labels go through
        // JoinQuotedLabel to keep theirs.
        for (i = equals + 1; i <= end;) {
            const TNexusToken &token = GetToken(i, true);
            if (token.NexusType == ntSingleQuote) {
                const int close = FindClosingQuote(i, end);
                if (close < 0)
                    RaiseParseError(
                        token,
                        QStringLiteral("malformed quoted label in Newick string of NEXUS file"));
                QString label;
                JoinQuotedLabel(i, close, label, true);
                newick += label;
                i = close + 1;
            } else {
                newick += token.RawPattern;
                ++i;
            }
        }
        tree.Newick = newick.trimmed();
        // A single character is just the semicolon, as in TREE a = ; so there is no tree.
        if (tree.Newick.length() <= 1)
            RaiseParseError(treeToken, QStringLiteral("the TREE command holds no tree"));
        tree.TranslatedNewick = FHasTranslation ? TranslateLeaves(tree.Newick) : tree.Newick;
        FTrees.push_back(tree);
        // The loop's own increment moves on to the token after the semicolon, which is where the
        // next TREE command can start.
        t = end;
    }
}

// Copies the Newick text and swaps leaf labels found in the translation table. With 1 for Homo and
// 2 for Pan, (1:0.1,2:0.2)1; becomes (Homo:0.1,Pan:0.2)1; as the last 1 follows a closing bracket.
// Labels missing from the table are copied unchanged.
QString TTreeBlock::TranslateLeaves(const QString &ANewick) const
{
    // Only leaf labels (after "(", "," or at the start) are translated:
    // internal labels such as support values keep their text.
    QString result;
    // True at the start so that a tree made of one leaf is translated too.
    bool leafExpected = true;
    qsizetype p = 0;
    const qsizetype n = ANewick.length();
    while (p < n) {
        const QChar c = ANewick[p];
        if (c == QLatin1Char('(') || c == QLatin1Char(',')) {
            result += c;
            leafExpected = true;
            ++p;
            continue;
        }
        // What follows one of these is an internal label or a branch length, so a length of 1
        // after a colon is not taken for the label 1.
        if (c == QLatin1Char(')') || c == QLatin1Char(':') || c == QLatin1Char(';')) {
            result += c;
            leafExpected = false;
            ++p;
            continue;
        }
        const qsizetype start = p;
        // A quoted word is read to its closing quote, so brackets, commas and colons inside it do
        // not split it. A doubled quote is stepped over as a pair.
        if (c == QLatin1Char('\'')) {
            ++p;
            while (p < n) {
                if (ANewick[p] == QLatin1Char('\'')) {
                    if (p + 1 < n && ANewick[p + 1] == QLatin1Char('\'')) {
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                ++p;
            }
        } else {
            while (p < n && !QStringLiteral("(),:;").contains(ANewick[p]))
                ++p;
        }
        const QString word = ANewick.mid(start, p - start);
        const auto found = FTranslationMap.constFind(UnquotedLabel(word));
        result += (leafExpected && found != FTranslationMap.constEnd()) ? found.value() : word;
        // After a word the next leaf needs a new bracket or comma first.
        leafExpected = false;
    }
    return result;
}

// Compares the taxa of the TRANSLATE command with those of the file, unquoted and without regard
// to case. It depends on a preceding Validate, whose token positions it reuses, and stops at the
// first unknown taxon. Without a translation there is nothing to compare and the answer is true.
bool TTreeBlock::CheckTranslatedTaxa(const QStringList &ATaxa)
{
    if (!FHasTranslation)
        return true;
    QSet<QString> known;
    for (const QString &taxon : ATaxa)
        known.insert(AsciiLowerCase(UnquotedLabel(taxon)));
    for (int index : FTranslatedTaxonTokens) {
        QString taxon;
        int last = index;
        ReadLabel(index, NumTokens(true), taxon, last, QString(), false);
        if (known.contains(AsciiLowerCase(UnquotedLabel(taxon))))
            continue;
        // Throwing and catching on the spot lets RaiseParseError add the position to the text and
        // store it, while the caller gets false and an entry in the error list.
        try {
            RaiseParseError(
                GetToken(index, true),
                QStringLiteral("the taxon %1 of the TRANSLATE command is not a taxon of the file")
                    .arg(taxon));
        } catch (const EVexaError &e) {
            AddError(e.message());
        }
        return false;
    }
    return true;
}

// Parses the whole block again on each call, which also clears errors added since, such as those
// of CheckTranslatedTaxa. Validate stands first in the test because it fills FTrees. A single
// faulty tree makes the call fail for the others too, and Newick is then left untouched.
bool TTreeBlock::GetNewickString(int Index, QString &Newick)
{
    if (!Validate() || Index < 0 || Index >= int(FTrees.size()))
        return false;
    Newick = FTrees[size_t(Index)].Newick;
    return true;
}

// Works like GetNewickString, but gives the text with leaf labels replaced; without a TRANSLATE
// command the two texts are equal.
bool TTreeBlock::GetTranslatedNewickString(int Index, QString &Newick)
{
    if (!Validate() || Index < 0 || Index >= int(FTrees.size()))
        return false;
    Newick = FTrees[size_t(Index)].TranslatedNewick;
    return true;
}

QStringList TTreeBlock::GetTokenDescriptions() const
{
    QStringList lines;
    for (const TNexusToken &token : Tokens())
        lines << token.ToString();
    return lines;
}

QStringList TTreeBlock::GetPropertyStrings() const
{
    QStringList lines = TNexusBlock::GetPropertyStrings();
    lines << PropertyLine(QStringLiteral("HAS_TRANSLATION"), BoolText(FHasTranslation))
          << PropertyLine(QStringLiteral("NUM_TREES"), QString::number(NumTrees()));
    if (FHasTranslation)
        for (qsizetype e = 0; e < FTranslation.size(); ++e)
            lines << PropertyLine(QString::number(e), FTranslation[e]);
    // Runs over the counted TREE commands, not the parsed trees, so a tree lost to an error shows
    // up with the fallback text.
    for (int t = 0; t < NumTrees(); ++t)
        lines << PropertyLine(QStringLiteral("NEWICK-") + QString::number(t),
                              t < int(FTrees.size())
                                  ? FTrees[size_t(t)].Newick
                                  : QStringLiteral("FAILED TO RETRIEVE NEWICK STRING"));
    return lines;
}

// ---------------------------------------------------------- TNexusBlockFactory

TNexusBlockType TNexusBlockFactory::BlockTypeFromName(const QString &AName)
{
    // The lookup is exact, so names must arrive in upper case. A name not in the table is treated
    // as a private block instead of an error.
    static const QHash<QString, TNexusBlockType> kinds = {
        {QStringLiteral("TAXA"), nbTaxa},
        {QStringLiteral("CHARACTERS"), nbCharacters},
        {QStringLiteral("DATA"), nbData},
        {QStringLiteral("TREES"), nbTrees},
        {QStringLiteral("NOTES"), nbNotes},
        {QStringLiteral("UNALIGNED"), nbUnaligned},
        {QStringLiteral("ASSUMPTIONS"), nbAssumptions},
        {QStringLiteral("CODONS"), nbCodons},
        {QStringLiteral("SETS"), nbSets},
        {QStringLiteral("DISTANCES"), nbDistances},
    };
    return kinds.value(AName, nbPrivate);
}

// The caller owns the new block, which is still empty and needs SetTokens and Validate. The throw
// after the switch catches a value outside the listed kinds; a new kind needs a case here as well
// as a name in BlockTypeFromName.
std::unique_ptr<TNexusBlock> TNexusBlockFactory::CreateBlock(TNexusBlockType AKind)
{
    switch (AKind) {
    case nbTaxa:
        return std::make_unique<TTaxaBlock>();
    case nbData:
        return std::make_unique<TDataBlock>();
    case nbCharacters:
        return std::make_unique<TCharactersBlock>();
    case nbTrees:
        return std::make_unique<TTreeBlock>();
    case nbNotes:
        return std::make_unique<TNotesBlock>();
    case nbUnaligned:
        return std::make_unique<TUnalignedBlock>();
    case nbAssumptions:
        return std::make_unique<TAssumptionsBlock>();
    case nbCodons:
        return std::make_unique<TCodonsBlock>();
    case nbSets:
        return std::make_unique<TSetsBlock>();
    case nbDistances:
        return std::make_unique<TDistancesBlock>();
    case nbPrivate:
        return std::make_unique<TPrivateBlock>();
    }
    throw EVexaError(QStringLiteral("Unknown Nexus command block type"));
}
