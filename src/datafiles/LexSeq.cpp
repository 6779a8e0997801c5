/*
 * Reads a native sequence file, in one block or interleaved, and hands out its sequences, domains
 * and site labels. ReadHeader must run first, since the symbols and data type it gathers decide
 * which bytes ReadSeqData accepts. ReadBody then dispatches on '#' for a row and '!' for a
 * command, while counters for finished sites, current width and current row track the position
 * within the blocks. Rows are stored in reading order without their names, so each block must
 * repeat the taxa in the same order. The result methods rely on the final counts, and the domain
 * and label objects are built once, when first taken.
 */
#include "datafiles/LexSeq.h"

#include "datamodel/DomainInfo.h"
#include "foundation/ResidueCodes.h"

#include <QSet>

#include <algorithm>
#include <cstring>

namespace {

bool IsNucleotideLetter(char C)
{
    const char upper = (C >= 'a' && C <= 'z') ? static_cast<char>(C - 32) : C;
    // The test for zero is needed because strchr also finds the terminating zero of its string,
    // which would make a null character a nucleotide.
    return upper != 0 && std::strchr("ABCDGHKMNRSTUVWY", upper) != nullptr;
}

bool IsProteinSymbol(char C)
{
    if (C == '*')
        return true;
    const char upper = (C >= 'a' && C <= 'z') ? static_cast<char>(C - 32) : C;
    // Every letter but J, O and U is a residue here, including X, which CheckAminoSymbol also
    // allows as a special symbol.
    return upper >= 'A' && upper <= 'Z' && upper != 'J' && upper != 'O' && upper != 'U';
}

// Special symbols that cannot be mistaken for data of the kind.
bool CheckNucSymbol(char C)
{
    if (C == '-' || C == '.' || C == '?')
        return true;
    const char upper = (C >= 'a' && C <= 'z') ? static_cast<char>(C - 32) : C;
    // This list lacks N, which IsNucleotideLetter accepts as data. N can therefore serve as a
    // special symbol, while a letter such as K cannot.
    return upper >= 'A' && upper <= 'Z' && std::strchr("ABCDGHKMRSTUVWY", upper) == nullptr;
}

bool CheckAminoSymbol(char C)
{
    if (C == '-' || C == '.' || C == '?')
        return true;
    const char upper = (C >= 'a' && C <= 'z') ? static_cast<char>(C - 32) : C;
    return upper == 'J' || upper == 'O' || upper == 'U' || upper == 'X';
}

QString Num(int AValue)
{
    return QString::number(AValue);
}

} // namespace

TLexSeq::TLexSeq() = default;
// Defined here, where DomainInfo.h is included, because destroying the unique_ptr members needs
// the complete types they point to.
TLexSeq::~TLexSeq() = default;

void TLexSeq::SetSymbols(char AGap, char AMissing, char AIdentical)
{
    FGapSym = AGap;
    FMissingSym = AMissing;
    FIdenticalSym = AIdentical;
    // The class table depends on these symbols, so it must be rebuilt before the next row. Whether
    // the three differ is checked later, by CheckSymbols.
    FClassesValid = false;
}

bool TLexSeq::IsValidBase(char C) const
{
    // The special symbols are valid whatever the data type; when the type is neither nucleotide
    // nor protein, they are the only valid ones.
    if (C == FMissingSym || C == FGapSym || C == FIdenticalSym)
        return true;
    return IsResidueSymbol(C, FDataType);
}

// Sorts every byte value into one class, so that ReadRowSymbols decides with a single look-up. The
// order of the tests matters: structural characters override whatever IsValidBase said, and the
// identical symbol gets its own class because the first row of a block must refuse it.
void TLexSeq::BuildSymbolClasses()
{
    for (int c = 0; c < 256; ++c) {
        const char ch = static_cast<char>(c);
        std::uint8_t kind = IsValidBase(ch) ? scBase : scInvalid;
        // Zero must be tested before the strchr below, which would match it against the end of its
        // string and call it a row end.
        if (c == 0)
            kind = scZero;
        else if (c == '\n')
            kind = scLineEnd;
        else if (c <= 32)
            kind = scBlank;
        else if (c == '[')
            kind = scComment;
        else if (c == '"')
            kind = scQuote;
        else if (std::strchr("#!;=]{}", c))
            kind = scRowEnd;
        else if (ch == FIdenticalSym)
            kind = scIdentical;
        FClasses[static_cast<size_t>(c)] = kind;
    }
    FClassesValid = true;
}

bool TLexSeq::ReadHeader()
{
    FHeaderEndedOnCommand = false;
    FOneCharSymbols = false;
    if (ReadHeaderCommands() == THeaderEnd::AtCommand) {
        // The token that ended the header starts a body command. The flag makes ReadBody pass it
        // to ReadGeneDomain, which opens the first domain at site 0.
        FHeaderEndedOnCommand = true;
        FTokenPending = true;
    }
    return true;
}

bool TLexSeq::ReadSeqData()
{
    CheckSymbols();
    OnFormatEnd();
    // The table is rebuilt for each body, so that it matches the data type and symbols in force
    // now.
    FClassesValid = false;
    ReadBody();
    FinishProgress();
    return true;
}

void TLexSeq::CheckSymbols() const
{
    // A row byte is interpreted by its value alone, so one symbol with two meanings could not be
    // told apart.
    if (FGapSym == FMissingSym || FGapSym == FIdenticalSym || FMissingSym == FIdenticalSym)
        Error(QStringLiteral("Gap, missing, and Identical site symbols must be different."));
}

char TLexSeq::CheckedSymbol(const QString &AValue) const
{
    const QByteArray bytes = AValue.toUtf8();
    char c = bytes.isEmpty() ? '\0' : bytes[0];
    // The symbol is stored in lower case: a value of N becomes n.
    if (c >= 'A' && c <= 'Z')
        c = static_cast<char>(c + 32);
    // While the data type is still unknown, any printable byte passes this step, so the
    // kind-specific test applies only if datatype comes before the symbol. The unsigned cast keeps
    // bytes above 127 from comparing as negative.
    const bool ok = FDataType == snNucleotide ? CheckNucSymbol(c)
                    : FDataType == snProtein  ? CheckAminoSymbol(c)
                                              : static_cast<unsigned char>(c) > 32;
    // Symbols that the body reader treats as structure can never be data.
    if (!ok || bytes.size() != 1 || std::strchr("#!;=[]{}\"", c))
        Error(QStringLiteral("Invalid Property"));
    return c;
}

// Handles the pairs of the format statement and also those of gene and domain commands in the
// body, which ReadGeneDomain passes on. Keywords and fixed values are compared in lower case,
// while names of domains, genes and code tables keep their spelling.
void TLexSeq::OnFormatPair(const QString &AKeyword, const QString &AValue)
{
    FInfo << AKeyword + QLatin1Char('=') + AValue;
    const QString keyword = AsciiLowerCase(AKeyword);
    const QString value = AsciiLowerCase(AValue);
    FClassesValid = false;
    if (keyword == QLatin1String("datatype")) {
        if (value == QLatin1String("dna") || value == QLatin1String("rna") ||
            value == QLatin1String("nucleotide"))
            FDataType = snNucleotide;
        else if (value == QLatin1String("protein"))
            FDataType = snProtein;
        else
            Error(QStringLiteral("Invalid Property"));
    } else if (keyword == QLatin1String("ntaxa") || keyword == QLatin1String("nseqs")) {
        // Text that is not a number gives 0, and ReadBody compares a declared count only when it
        // is above 0; the same holds for nsites.
        FNTaxa = value.toInt();
    } else if (keyword == QLatin1String("nsites")) {
        FNSites = value.toInt();
    } else if (keyword == QLatin1String("dataformat")) {
        if (value == QLatin1String("continuous") || value == QLatin1String("noninterleaved"))
            FDataFormat = snContinuous;
        else if (value == QLatin1String("blockwise") || value == QLatin1String("interleaved"))
            FDataFormat = snBlockwise;
        else
            Error(QStringLiteral("Invalid Property"));
    } else if (keyword == QLatin1String("indel")) {
        FGapSym = CheckedSymbol(AValue);
    } else if (keyword == QLatin1String("missing")) {
        FMissingSym = CheckedSymbol(AValue);
    } else if (keyword == QLatin1String("identical") || keyword == QLatin1String("matchchar")) {
        FIdenticalSym = CheckedSymbol(AValue);
    } else if (keyword == QLatin1String("codetable")) {
        FCodeTableName = AValue;
    } else if (keyword == QLatin1String("codonstart")) {
        // Only the first, second or third position can start a codon.
        const int start = value.toInt();
        if (start < 1 || start > 3)
            Error(QStringLiteral("Invalid Property"));
        // Stored counting from 0, so a codonstart of 1 becomes 0 and 3 becomes 2.
        FCodonStart = start - 1;
    } else if (keyword == QLatin1String("domain")) {
        FDomainName = AValue;
    } else if (keyword == QLatin1String("gene")) {
        FGeneName = AValue;
    } else if (keyword == QLatin1String("property")) {
        if (value == QLatin1String("exon"))
            FProperty = snExon;
        else if (value == QLatin1String("coding"))
            FProperty = snCoding;
        else if (value == QLatin1String("intron"))
            FProperty = snIntron;
        else if (value == QLatin1String("noncoding"))
            FProperty = snNoncoding;
        else if (value == QLatin1String("domainend"))
            FProperty = snDomainEnd;
        else
            Error(QStringLiteral("Invalid Property"));
    } else {
        Error(QStringLiteral("Invalid statement in the Format command."));
    }
}

void TLexSeq::OnFormatEnd()
{
    if (FDataFormat == snNoToken)
        FDataFormat = snBlockwise;
}

// ---- Body ----

void TLexSeq::ReadBody()
{
    FOneCharSymbols = false;
    FSitesDone = FBlockStart = FBlockEnd = FBlockCount = FBlockSeqs = 0;
    FFirstBlock = true;
    if (FHeaderEndedOnCommand) {
        FHeaderEndedOnCommand = false;
        ReadGeneDomain(0, true);
    }
    for (;;) {
        NextToken();
        if (FToken == EndOfInput)
            break;
        if (FToken == '#') {
            FTokenPending = true;
            // A full block is followed by a row, so a new block begins: the old width joins the
            // finished sites before the counters restart. In the first block the number of rows is
            // not known yet, and ReadSeqRow detects the change by a repeated name.
            if (!FFirstBlock && FCurSeqs == FBlockSeqs) {
                FSitesDone += FCurWidth;
                FCurWidth = 0;
                FCurSeqs = 0;
            }
            ReadSeqRow();
        } else if (FToken == '!') {
            NextTokenSkippingComments();
            const bool isLabel = FToken == SymbolToken && TokenSymbolIs("label");
            if (!isLabel &&
                !(FToken == SymbolToken && (TokenSymbolIs("gene") || TokenSymbolIs("domain"))))
                Error(QStringLiteral(
                    "All command statements in sequence data files must begin with gene, domain "
                    "or mark keywords."));
            // Last site of the current block, the limit for its labels: a block starting at site
            // 10 with width 10 ends at 19.
            FBlockEnd = FBlockStart + FCurWidth - 1;
            if (isLabel) {
                // A label statement closes the first block, which fixes the number of rows that
                // later blocks must have.
                if (FFirstBlock) {
                    FBlockSeqs = FCurSeqs;
                    FCurSeqs = 0;
                }
                FSitesDone += FCurWidth;
                if (FCurWidth < 1)
                    Error(QStringLiteral(
                        "No sequence data in the current block, so Mark statement is invalid."));
                ReadLabels();
                // The width was already added to FSitesDone; clearing it keeps the next row,
                // command or end of input from counting it again.
                FCurWidth = 0;
            } else {
                if (!FFirstBlock && FCurSeqs != FBlockSeqs)
                    Error(QStringLiteral("Previous block did not contain enough sequences."));
                // The finished block must be counted before the command is read, because
                // FSitesDone becomes the first site of the new domain. After one block of 10
                // sites, the old domain ends at site 9 and the new one starts at 10.
                if (FCurSeqs > 0 && (FFirstBlock || FCurSeqs == FBlockSeqs))
                    FSitesDone += FCurWidth;
                ReadGeneDomain(FSitesDone, true);
                FCurWidth = 0;
                FCurSeqs = 0;
            }
        } else if (!SkipCommentToken()) {
            Error(QStringLiteral("Unexpected symbol : ") + TokenString());
        }
    }
    // The last domain has no following command to close it, so the end of input does; its width is
    // added first so that ToSite is the last site read.
    if (FGeneDomainOpen) {
        FSitesDone += FCurWidth;
        FCurWidth = 0;
        ReadGeneDomain(FSitesDone, false);
    }
    if (FCurWidth > 0)
        FSitesDone += FCurWidth;
    if (FNSites > 0 && FNSites != FSitesDone)
        ConfirmCount(QStringLiteral("The specified number of sites in the format statement (") +
                     Num(FNSites) +
                     QStringLiteral(") does not match the number of sites found by VEXA (") +
                     Num(FSitesDone) + QStringLiteral(")."));
    FNSites = FSitesDone;
    // Still zero when the file held a single block that no label or command closed; all rows read
    // then form that block.
    if (FBlockSeqs == 0)
        FBlockSeqs = FCurSeqs;
    // Zero rows are fine here, since a label or command may just have closed the last block.
    if (FCurSeqs != 0 && FCurSeqs != FBlockSeqs)
        Error(QStringLiteral("Expecting : ") + Num(FBlockSeqs) +
              QStringLiteral(", but found only : ") + Num(FCurSeqs) +
              QStringLiteral(" sequences in the last block."));
    // Rows of taxa that the block count does not cover would be joined to
    // the wrong taxon.
    if (FBlockSeqs > 0 && FOtuNames.size() != FBlockSeqs)
        Error(QStringLiteral("Different blocks appear to have different number of sequences"));
    if (FNTaxa > 0 && FNTaxa != FBlockSeqs)
        ConfirmCount(QStringLiteral("The specified number of sequences in the format statement (") +
                     Num(FNTaxa) +
                     QStringLiteral(") does not match the number of sequences found by VEXA (") +
                     Num(FBlockSeqs) + QStringLiteral(")."));
    // From here on FNTaxa is the number read, which GetSequence uses as the step from block to
    // block.
    FNTaxa = FBlockSeqs;
    if (FNTaxa == 0)
        Error(QStringLiteral("No sequences found"));
    if (FNSites == 0)
        Error(QStringLiteral("All Sequences are of length zero"));
}

void TLexSeq::ConfirmCount(const QString &AMismatch)
{
    const QString question =
        AMismatch + QStringLiteral("  Ignore the difference and proceed with what VEXA read?");
    // Without a callback to ask, or with a negative answer, the mismatch ends the reading; only a
    // yes lets the counts found replace the declared ones.
    if (!FAskYesNo || !FAskYesNo(QStringLiteral("Confirm"), question))
        Error(AMismatch);
}

void TLexSeq::ReadSeqRow()
{
    ReadOtuName();
    if (FFirstBlock) {
        const QString key = AsciiLowerCase(FOtuName);
        if (FNameKeys.contains(key)) {
            // A known name is legal only if it is the first taxon, which marks the start of the
            // second block. With three taxa and 10 sites per block, the fourth row sets FBlockSeqs
            // to 3 and FSitesDone to 10.
            if (!SameTextAscii(FOtuName, FOtuNames[0]))
                Error(QStringLiteral(
                    "VEXA has detected two sequences with the same name, but the data does not "
                    "appear to be in proper interleaved format.  Check for duplicate names."));
            FFirstBlock = false;
            ++FBlockCount;
            if (FBlockCount == 1 && FBlockSeqs < 1)
                FBlockSeqs = FCurSeqs;
            else if (FCurSeqs > 0 && FCurSeqs != FBlockSeqs)
                Error(QStringLiteral(
                    "Different blocks appear to have different number of sequences"));
            FCurSeqs = 0;
            FSitesDone += FCurWidth;
            FCurWidth = 0;
        } else {
            FNameKeys.insert(key);
            FOtuNames << FOtuName;
            FGroupNames << (FOtuIsOutgroup ? QStringLiteral("outgroup") : FGroupName);
            FSpeciesNames << FSpeciesName;
            FPopulationNames << FPopulationName;
            FOutgroupFlags.push_back(FOtuIsOutgroup);
        }
    }
    if (!FFirstBlock) {
        if (FCurSeqs == FBlockSeqs) {
            FCurSeqs = 0;
            FCurWidth = 0;
        }
        if (FCurSeqs == 0)
            FBlockStart = FSitesDone;
        // Keeps the look-ups below inside the name list when a block has more rows than there are
        // taxa.
        if (FCurSeqs >= FOtuNames.size())
            Error(QStringLiteral("Different blocks appear to have different number of sequences"));
        // The row is stored without its name and later found by its position, so a taxon out of
        // order would receive another taxon's sites.
        if (!SameTextAscii(FOtuName, FOtuNames[FCurSeqs]))
            Error(QStringLiteral("Expecting Sequence ") + FOtuNames[FCurSeqs] +
                  QStringLiteral(", but found ") + FOtuName + QLatin1Char('.'));
        if (FOtuHasGroup && !FGroupName.isEmpty() &&
            !SameTextAscii(FGroupName, FGroupNames[FCurSeqs]))
            Error(QStringLiteral("Conflicting Group designations [") + FGroupNames[FCurSeqs] +
                  QLatin1Char(',') + FGroupName + QStringLiteral(" for Sequence ") + FOtuName +
                  QLatin1Char('.'));
    }
    QByteArray row;
    // Rows usually have equal lengths, so the last known width is a good first size.
    row.reserve(FFirstRowWidth + 1);
    ReadRowSymbols(row);
    const int length = static_cast<int>(row.size());
    FCurWidth = std::max(FCurWidth, length);
    // The first row of each block sets the length for that block; blocks may differ in width from
    // one another.
    if (FCurSeqs == 0)
        FFirstRowWidth = length;
    else if (length != FFirstRowWidth)
        Error(QStringLiteral("Aligned sequences must be equal lengths."));
    FSeqRows.push_back(std::move(row));
    ++FCurSeqs;
    FValueMode = 0;
}

// The symbols of one row, read straight from the buffer into the row: one
// table look-up and at most one store per byte; blanks and line ends are
// skipped, comments and quoted text passed over; the character that ends the
// row becomes the pending token.
void TLexSeq::ReadRowSymbols(QByteArray &ARow)
{
    if (!FClassesValid)
        BuildSymbolClasses();
    // True for the first row of every block, not only of the file, because each block resolves its
    // identical symbols against its own first row.
    const bool firstRow = FCurSeqs == 0;
    const std::uint8_t *classes = FClasses.data();
    qsizetype length = 0;
    char *out = nullptr;
    const unsigned char *p = ReadPosition();
    // Room for every byte left in the buffer, so that the inner loop stores
    // without checking; renewed whenever the read position jumps.
    const auto reserveRest = [&] {
        const qsizetype need = length + (LoadedEnd() - p) + 1;
        // Growing at least twofold keeps repeated refills of a long row from copying it each time.
        // The pointer is fetched again afterwards because resize can move the data.
        if (ARow.size() < need)
            ARow.resize(std::max(need, ARow.size() * 2));
        out = ARow.data();
    };
    reserveRest();
    // Nothing yet between the taxon name and the read position: a character
    // refused here is one the name could not hold.
    bool touchesName = true;
    // Short rows give back the room they did not use.
    const auto finish = [&] {
        ARow.resize(length);
        // A row of 100 symbols keeps a capacity of up to 214 (100 + 50 + 64) and is squeezed above
        // that, which avoids a reallocation for small savings.
        if (ARow.capacity() > length + length / 2 + 64)
            ARow.squeeze();
    };
    for (;;) {
        std::uint8_t kind;
        unsigned char c;
        // Needs no test for the end of the buffer: the zero byte there has a class of its own and
        // stops the loop.
        while ((kind = classes[c = *p]) == scBase) {
            out[length++] = static_cast<char>(c);
            ++p;
        }
        // Stored as it stands in later rows; GetSequence replaces it with the symbol of the
        // block's first row.
        if (kind == scIdentical && !firstRow) {
            out[length++] = static_cast<char>(c);
            ++p;
            continue;
        }
        if (length > 0)
            touchesName = false;
        switch (kind) {
        case scBlank:
            touchesName = false;
            ++p;
            break;
        case scLineEnd:
            touchesName = false;
            ++p;
            NewLine(p);
            SetReadPosition(p);
            CheckProgress();
            break;
        case scComment:
        case scQuote:
            touchesName = false;
            SetReadPosition(p + 1);
            ReadCommandText(c == '[' ? ']' : '"');
            // ReadCommandText moves the read position, so the local pointer and the reserved room
            // are both out of date and must be renewed before the next store.
            p = ReadPosition();
            reserveRest();
            break;
        case scRowEnd:
            // The position moves past the character while the character itself stays pending, so
            // ReadBody sees the '#' or '!' that ended this row as its next token.
            SetReadPosition(p + 1);
            SetPendingToken(static_cast<char>(c), p);
            finish();
            return;
        case scZero:
            SetReadPosition(p);
            // A zero byte marks the end of what is loaded, not necessarily of the file: the row
            // goes on if more can be loaded, and ends with EndOfInput otherwise.
            if (!LoadMore()) {
                SetPendingToken(EndOfInput, ReadPosition());
                finish();
                return;
            }
            p = ReadPosition();
            reserveRest();
            break;
        case scIdentical:
            SetReadPosition(p);
            // Neither this case nor the default has a break; both count on Error not returning.
            Error(QStringLiteral("Cannot use identical symbol in the first sequence"));
        default:
            SetReadPosition(p);
            Error(QStringLiteral("Invalid base found: ") +
                  QString::fromLatin1(reinterpret_cast<const char *>(p), 1) +
                  (touchesName ? CutNameReason(p) : QString()));
        }
    }
}

QString TLexSeq::CutNameReason(const unsigned char *AAt) const
{
    // The rest of the word the user wrote as the name, up to a blank.
    const unsigned char *end = AAt;
    // Stops at a blank, at the end of the loaded text or after 40 bytes, so the message stays
    // short. For Homo'sapiens, FOtuName is Homo and the rest is 'sapiens, which together show the
    // word as written.
    while (end < LoadedEnd() && end - AAt < 40 && *end > ' ')
        ++end;
    const QString rest = QString::fromLatin1(reinterpret_cast<const char *>(AAt), end - AAt);
    return QStringLiteral(". It is part of the taxon name ") + FOtuName + rest +
           QStringLiteral(", which ends before it: a name holds only letters, digits and the "
                          "characters | ( ) * + - . / : \\ _ { }; replace the ") +
           QChar::fromLatin1(char(*AAt)) + QStringLiteral(" (for example by _)");
}

void TLexSeq::ReadGeneDomain(int ASite, bool AWithCommand)
{
    // Closes the open domain before anything of the new command is read, because OnFormatPair
    // writes to the same name and property fields. ASite is the first site after the domain, hence
    // the minus one.
    if (FGeneDomainOpen) {
        TNativeDomain domain;
        domain.Name = FDomainName;
        domain.GeneName = FGeneName;
        domain.FromSite = FDomainStart;
        domain.ToSite = ASite - 1;
        if (FDataType == snNucleotide && (FProperty == snExon || FProperty == snCoding)) {
            domain.IsCoding = true;
            domain.CodonStart = FCodonStart;
        }
        FDomains.push_back(domain);
        FDomainName.clear();
        FGeneName.clear();
        FGeneDomainOpen = false;
    }
    // Reset only after the closed domain has used the old value; a new domain is noncoding unless
    // its command says otherwise.
    FProperty = snNoncoding;
    if (FCurSeqs > 0 && FBlockSeqs < 1)
        FBlockSeqs = FCurSeqs;
    // At the end of input there is no command to read, only the open domain to close.
    if (!AWithCommand)
        return;
    FTokenPending = false;
    while (FToken != ';') {
        // A row or another command before the semicolon means that this one was not ended; without
        // the test it would be read as a keyword.
        if (FToken == '#' || FToken == '!')
            Error(QStringLiteral(" all command statements should end with a semicolon."));
        if (!SkipCommentToken()) {
            QString keyword;
            QString value;
            ReadFormatPair(keyword, value);
            OnFormatPair(keyword, value);
        }
        NextToken();
    }
    // A domainend command only closes the previous domain, so the sites after it belong to none
    // until another command opens one.
    if (FProperty == snDomainEnd)
        return;
    FDomainStart = std::max(ASite, 0);
    // A gene without a domain still needs a domain name: gene abc gives the domain "abc data".
    if (!FGeneName.isEmpty() && FDomainName.isEmpty())
        FDomainName = FGeneName + QStringLiteral(" data");
    if (FGeneName.isEmpty() && FDomainName.isEmpty())
        Error(QStringLiteral("No Gene/Domain name given."));
    FGeneDomainOpen = true;
}

void TLexSeq::ReadLabels()
{
    FTokenPending = false;
    int site = FBlockStart;
    // Must be set before the first token is read, so that a run of marks arrives one character at
    // a time, one per site.
    FOneCharSymbols = true;
    for (;;) {
        NextToken();
        if (FToken == ';')
            break;
        if (SkipCommentToken())
            continue;
        if (FToken == '#' || FToken == '!' || FToken == EndOfInput)
            Error(QStringLiteral("All mark statements must end with a semicolon"));
        if (site > FBlockEnd)
            Error(QStringLiteral("Mark statements contains too many labels"));
        const QString text = TokenString();
        const QChar label = text.size() == 1 ? text[0] : QChar();
        if (FToken != SymbolToken || label.isNull() || !IsValidLabelChar(label))
            Error(QStringLiteral("Invalid site mark found."));
        // An underscore labels nothing but still uses up its site. In a block starting at site 10,
        // three marks with an underscore in the middle label sites 10 and 12.
        if (label != QLatin1Char('_')) {
            FLabelSites.push_back(site);
            FLabelChars.append(static_cast<char>(label.toLatin1()));
        }
        ++site;
    }
    // Switched off again so that the names and commands that follow are read as whole words.
    FOneCharSymbols = false;
}

// ---- Results ----

QByteArray TLexSeq::GetSequence(int AIndex) const
{
    if (AIndex < 0 || AIndex >= FNTaxa)
        throw EVexaError(QStringLiteral("Index overrun in TLexSeq."));
    // Appends one stored row and replaces its identical symbols by the symbol at the same place in
    // the first row of that block. The first row holds none itself, since ReadRowSymbols refuses
    // them there.
    const auto appendResolved = [this](QByteArray &AOut, const QByteArray &ARow,
                                       const QByteArray &AFirst, qsizetype ACount) {
        const qsizetype start = AOut.size();
        AOut.append(ARow.constData(), std::min(ACount, ARow.size()));
        char *out = AOut.data() + start;
        const qsizetype n = AOut.size() - start;
        for (qsizetype s = 0; s < n; ++s)
            if (out[s] == FIdenticalSym && s < AFirst.size())
                out[s] = AFirst[s];
    };
    QByteArray sequence;
    sequence.reserve(FNSites);
    const size_t taxa = static_cast<size_t>(FNTaxa);
    if (FSeqRows.size() == taxa) {
        appendResolved(sequence, FSeqRows[static_cast<size_t>(AIndex)], FSeqRows[0], FNSites);
    } else {
        // Joins the taxon's row from each block. With three taxa, the sequence of index 1 comes
        // from rows 1, 4, 7 and so on, and the first rows are 0, 3, 6.
        for (size_t b = 0; b < FSeqRows.size() / taxa; ++b)
            appendResolved(sequence, FSeqRows[b * taxa + static_cast<size_t>(AIndex)],
                           FSeqRows[b * taxa],
                           FSeqRows[b * taxa + static_cast<size_t>(AIndex)].size());
        if (sequence.size() != FNSites)
            throw EVexaError(QStringLiteral("Site count mismatch in TLexSeq."));
    }
    return sequence;
}

std::vector<TNativeDomain> TLexSeq::SiteDomains() const
{
    // A file without gene or domain commands gets one domain named Data that covers all its sites.
    if (!FDomains.empty())
        return FDomains;
    TNativeDomain all;
    all.Name = QStringLiteral("Data");
    all.FromSite = 0;
    all.ToSite = FNSites - 1;
    return {all};
}

void TLexSeq::BuildSiteMarks()
{
    // Both Take methods call this, and the flag makes the second call reuse what the first one
    // built. It must not run before ReadSeqData has finished, since the sizes come from FNSites.
    if (FSiteMarksBuilt)
        return;
    FSiteMarksBuilt = true;
    FDomainList = std::make_unique<TAllDomainInfo>();
    FSiteMarks = std::make_unique<TAllSiteDomainMark>();
    FSiteMarks->SetNoOfSites(FNSites);
    for (const TNativeDomain &read : SiteDomains()) {
        auto domain = std::make_unique<TDomainInfo>();
        domain->Name = read.Name;
        domain->GeneName = read.GeneName;
        domain->IsCoding = read.IsCoding;
        domain->CodonStart = read.CodonStart;
        domain->FromSite = read.FromSite;
        domain->ToSite = read.ToSite;
        // The local pointer is empty after the move, so the pointer returned by Add is the one to
        // use from here on.
        TDomainInfo *stored = FDomainList->Add(std::move(domain));
        if (!stored->IsDomain() || read.FromSite < 0)
            continue;
        for (int site = read.FromSite; site <= std::min(read.ToSite, FNSites - 1); ++site)
            FSiteMarks->SetItems(site, stored);
    }
    for (size_t i = 0; i < FLabelSites.size(); ++i)
        if (FLabelSites[i] >= 0 && FLabelSites[i] < FNSites)
            FSiteMarks->SetSiteLabel(FLabelSites[i],
                                     QChar::fromLatin1(FLabelChars[static_cast<qsizetype>(i)]));
}

std::unique_ptr<TAllDomainInfo> TLexSeq::TakeDomains()
{
    // Ownership passes to the caller. Nothing is rebuilt afterwards, so taking the same object a
    // second time gives a null pointer.
    BuildSiteMarks();
    return std::move(FDomainList);
}

std::unique_ptr<TAllSiteDomainMark> TLexSeq::TakeSiteMarks()
{
    BuildSiteMarks();
    return std::move(FSiteMarks);
}

bool IsResidueSymbol(char C, TSnTokenCode ADataType)
{
    if (ADataType == snNucleotide)
        return IsNucleotideLetter(C);
    if (ADataType == snProtein)
        return IsProteinSymbol(C);
    return false;
}

bool IsValidSpecialSymbol(char C, TSnTokenCode ADataType)
{
    // Any type other than nucleotide or protein refuses every symbol, which is why the dialog's
    // check leaves out distance data before it gets here.
    return ADataType == snNucleotide ? CheckNucSymbol(C)
                                     : ADataType == snProtein && CheckAminoSymbol(C);
}
