/*
 * Splits a NEXUS text into blocks and checks them. Parse drops earlier results, sets up a
 * tokenizer on the text or the named file and runs ReadBlocks, which gathers tokens up to each
 * closing END and hands them to ProcessBlock. That builds the typed block, owned by FBlocks, while
 * the typed lists hold plain pointers to the same objects. After a complete read, Validate lets
 * each block check itself and then compares tree translations with the declared taxa. Unsound
 * input is reported through the error fields, a token list that does not form a block through
 * EVexaError.
 */
#include "datafiles/NexusFile.h"

#include "datafiles/NexusTokenizer.h"
#include "foundation/ErrorMessages.h"
#include "foundation/VexaStrings.h"

namespace {

const QString CRLF = QStringLiteral("\r\n");

// Block names are known with their ASCII letters folded; a name with any
// other character is a private block's.
QString BlockNameKey(const QString &AName)
{
    // toUpper maps some letters outside ASCII onto ASCII ones: U+017F, the long s, becomes S, so
    // without this test a private name ending in it could pass for TREES.
    for (QChar c : AName)
        if (c.unicode() > 127)
            return AName;
    return AsciiLowerCase(AName).toUpper();
}

// Frees the tokenizer when Parse ends, also through an exception.
struct TTokenizerRelease
{
    // A reference to the member, so the destructor empties FTokenizer itself and not a copy.
    std::unique_ptr<TNexusTokenizer> &Tokenizer;
    ~TTokenizerRelease() { Tokenizer.reset(); }
};

} // namespace

TNexusFile::TNexusFile(bool ACaseSensitive) : FCaseSensitive(ACaseSensitive) {}

TNexusFile::~TNexusFile() = default;

void TNexusFile::SetFileName(const QString &AFileName)
{
    FFileName = AFileName;
    // FText keeps its bytes, but Parse goes by this flag: whichever setter was called last decides
    // the source.
    FHasText = false;
}

void TNexusFile::SetText(const QByteArray &AText)
{
    FText = AText;
    FHasText = true;
}

TCharactersBlock *TNexusFile::GetCharactersBlock(int Index) const
{
    // An index of -1, which stands for "no such block yet", gives nullptr; CurrentCharactersBlock
    // relies on that.
    return Index >= 0 && Index < NumCharactersBlocks() ? FCharactersBlocks[size_t(Index)] : nullptr;
}

TTreeBlock *TNexusFile::GetTreeBlock(int Index) const
{
    return Index >= 0 && Index < NumTreeBlocks() ? FTreeBlocks[size_t(Index)] : nullptr;
}

TTaxaBlock *TNexusFile::GetTaxaBlock(int Index) const
{
    return Index >= 0 && Index < NumTaxaBlocks() ? FTaxaBlocks[size_t(Index)] : nullptr;
}

bool TNexusFile::Fail(int ARow, int AColumn, const QString &AMessage)
{
    FErrorRow = ARow;
    FErrorCol = AColumn;
    FErrorMsg = AMessage;
    return false;
}

bool TNexusFile::Fail(const TNexusToken &AToken, const QString &AMessage)
{
    return Fail(AToken.Row, AToken.Column, AMessage);
}

bool TNexusFile::Parse()
{
    // The typed lists point at objects owned by FBlocks, so they are emptied together with it.
    // Block pointers taken from an earlier call dangle after this.
    FErrorRow = -1;
    FErrorCol = -1;
    FErrorMsg.clear();
    FTaxaBlocks.clear();
    FCharactersBlocks.clear();
    FTreeBlocks.clear();
    FBlocks.clear();
    FCommentTokens.clear();
    FCurrentCharactersIndex = -1;
    FCurrentTreesIndex = -1;
    FTokenizer = FHasText ? std::make_unique<TNexusTokenizer>(FText)
                          : std::make_unique<TNexusTokenizer>(FFileName);
    TTokenizerRelease release{FTokenizer};
    FTokenizer->SetCaseSensitive(FCaseSensitive);
    // Validate runs only after a complete read. When ReadBlocks fails, blocks finished before that
    // point stay in FBlocks without having been validated.
    return ReadBlocks() && Validate();
}

bool TNexusFile::ReadBlocks()
{
    TNexusToken token;
    FTokenizer->NextToken(token);
    // Keywords are case-insensitive, the header too: writers use "#nexus" as well.
    if (token.Pattern.compare(QLatin1String("#NEXUS"), Qt::CaseInsensitive) != 0)
        return Fail(token, QStringLiteral("Nexus files must begin with the #NEXUS command"));

    int depth = 0;
    bool inBlock = false;
    bool inQuote = false;
    // True when the next token may open a command. In "BEGIN TAXA ; END ;" it is false after
    // BEGIN, true after TAXA and still true after the semicolon, so END closes the block.
    bool atCommandStart = false;
    int wordsInBlock = 0;
    TNexusToken blockBegin;
    TNexusToken strayEnd;
    TNexusToken commentBegin;
    TNexusToken quoteBegin;
    // Tokens of the block being read, with its comments. Stray words between blocks land here too,
    // so the next list does not start with BEGIN and ProcessBlock throws.
    TNexusTokenList pending;
    while (FTokenizer->HasMoreTokens()) {
        FTokenizer->NextToken(token);
        // Brackets inside a quoted label are text: the one in 'a[1]' must not open a comment that
        // would swallow the rest of the block.
        const bool outsideQuote = !inQuote;
        if (outsideQuote && token.NexusType == ntCommentBegin) {
            if (depth == 0)
                commentBegin = token;
            ++depth;
        } else if (outsideQuote && token.NexusType == ntCommentEnd && depth > 0) {
            --depth;
        }
        // A closing bracket has already lowered depth, perhaps to 0, so it is also tested by type
        // to stay part of its comment.
        const bool inComment = depth > 0 || token.NexusType == ntCommentEnd;
        // Quotes count inside blocks only: comments between blocks are free text.
        if (inBlock && !inComment && token.NexusType == ntSingleQuote) {
            inQuote = !inQuote;
            if (inQuote)
                quoteBegin = token;
        }
        const bool structural = !inComment && !inQuote && token.NexusType != ntSingleQuote;
        // Inside a block, BEGIN is an error only where a command may start; elsewhere it is data,
        // such as a taxon of that name.
        if (structural && token.NexusType == ntBlockBegin) {
            if (!inBlock) {
                inBlock = true;
                blockBegin = token;
                strayEnd.Clear();
                wordsInBlock = 0;
            } else if (atCommandStart) {
                return Fail(blockBegin,
                            QStringLiteral("the block that begins at line %1 has no END before the "
                                           "BEGIN at line %2")
                                .arg(blockBegin.Row)
                                .arg(token.Row));
            }
        }
        if (inComment && !inBlock)
            FCommentTokens.push_back(token);
        else
            pending.push_back(token);

        // END closes a block only where a command may begin, so a taxon
        // called "End" or a protein stretch reading END is data.
        if (structural && token.NexusType == ntBlockEnd && (!inBlock || atCommandStart)) {
            const TNexusToken end = token;
            const QString missing =
                QStringLiteral("missing semicolon after block END command. Line ");
            if (!FTokenizer->HasMoreTokens())
                return Fail(end, missing + QString::number(end.Row));
            FTokenizer->NextToken(token);
            if (token.NexusType != ntSemicolon)
                return Fail(token, missing + QString::number(token.Row));
            pending.push_back(token);
            ProcessBlock(pending);
            pending.clear();
            inBlock = false;
            inQuote = false;
            atCommandStart = false;
            continue;
        }
        // Remembers the first END that was taken as data. It matters only if the block is never
        // closed, when it helps to explain why.
        if (structural && inBlock && token.NexusType == ntBlockEnd && strayEnd.Row <= 0)
            strayEnd = token;
        if (!inComment) {
            // A command begins after a semicolon, and right after the block's name.
            if (inQuote || token.NexusType == ntSingleQuote) {
                atCommandStart = false;
            } else {
                ++wordsInBlock;
                atCommandStart = token.NexusType == ntSemicolon || (inBlock && wordsInBlock == 2);
            }
        }
    }
    // An open quote or comment hides any END behind it, so these two causes are reported before
    // the missing END that they lead to.
    if (inQuote)
        return Fail(quoteBegin,
                    QStringLiteral("the quoted label that begins at line %1 is never closed")
                        .arg(quoteBegin.Row));
    if (depth > 0)
        return Fail(commentBegin,
                    QStringLiteral("the comment that begins at line %1 is never closed")
                        .arg(commentBegin.Row));
    if (inBlock) {
        QString message = QStringLiteral("the block that begins at line %1 has no END command")
                              .arg(blockBegin.Row);
        if (strayEnd.Row > 0)
            message += QStringLiteral(": the END at line %1 does not follow a semicolon")
                           .arg(strayEnd.Row);
        return Fail(blockBegin, message);
    }
    return true;
}

void TNexusFile::ProcessBlock(TNexusTokenList &ATokens)
{
    // The shortest block is BEGIN, a name, END and a semicolon. An END met outside a block arrives
    // with just its semicolon, 2 tokens, and is refused here.
    if (ATokens.size() < 4)
        throw EVexaError(
            QStringLiteral("Error parsing Nexus file. Thought we found a block but were wrong"));
    const TNexusToken &first = ATokens.front();
    if (first.NexusType != ntBlockBegin)
        throw EVexaError(
            QStringLiteral("Error parsing Nexus file. Expected BEGIN command but got '%1' at line "
                           "%2 column %3")
                .arg(first.Pattern)
                .arg(first.Row)
                .arg(first.Column));
    // The block's name is the first word after BEGIN outside comments.
    QString name;
    // In "BEGIN [x] TAXA" depth is 1 at the x and back to 0 after the closing bracket, so the name
    // is TAXA.
    int depth = 0;
    for (size_t i = 1; i < ATokens.size(); ++i) {
        const TNexusToken &token = ATokens[i];
        if (token.NexusType == ntCommentBegin)
            ++depth;
        else if (token.NexusType == ntCommentEnd)
            --depth;
        else if (depth <= 0) {
            name = token.Pattern;
            break;
        }
    }
    const TNexusBlockType kind = TNexusBlockFactory::BlockTypeFromName(BlockNameKey(name));
    std::unique_ptr<TNexusBlock> owned = TNexusBlockFactory::CreateBlock(kind);
    TNexusBlock *block = owned.get();
    // The tokens move into the block, so first must not be used from here on. The name is a copy,
    // and block stays valid when owned moves into FBlocks, as the object itself does not move.
    block->SetTokens(std::move(ATokens));
    ATokens.clear();
    FBlocks.push_back(std::move(owned));

    // Numbers follow the list size after the block was added. DATA and CHARACTERS share a list, so
    // an untitled DATA block after one CHARACTERS block becomes "Data Block - 2".
    auto title = [block](const QString &AText, size_t ACount) {
        if (block->Title().isEmpty())
            block->SetTitle(AText + QString::number(ACount));
    };
    switch (kind) {
    case nbTaxa:
        FTaxaBlocks.push_back(static_cast<TTaxaBlock *>(block));
        title(QStringLiteral("Taxa Block - "), FTaxaBlocks.size());
        break;
    case nbData:
    case nbCharacters:
        FCharactersBlocks.push_back(static_cast<TCharactersBlock *>(block));
        title(kind == nbData ? QStringLiteral("Data Block - ")
                             : QStringLiteral("Characters Block - "),
              FCharactersBlocks.size());
        if (FCurrentCharactersIndex < 0)
            FCurrentCharactersIndex = 0;
        break;
    case nbTrees:
        FTreeBlocks.push_back(static_cast<TTreeBlock *>(block));
        title(QStringLiteral("Trees Block - "), FTreeBlocks.size());
        if (FCurrentTreesIndex < 0)
            FCurrentTreesIndex = 0;
        break;
    // Other kinds get no typed list or default title, but they stay in FBlocks and are validated
    // with the rest.
    default:
        break;
    }
}

bool TNexusFile::Validate()
{
    QStringList messages;
    bool failed = false;
    // Goes from last to first and overwrites the position at each failure, so the row and column
    // end up as those of the first failing block in the file. The messages stand in the opposite
    // order: if blocks 1 and 3 fail, the text of 3 comes first.
    for (auto it = FBlocks.rbegin(); it != FBlocks.rend(); ++it) {
        TNexusBlock &block = **it;
        bool ok = false;
        try {
            ok = block.Validate();
        } catch (const EVexaError &e) {
            // Thrown again with a prefix, which ends validation at once; an ordinary failure lets
            // the loop go on and collect further messages.
            throw EVexaError(QStringLiteral("An error occurred while validating the Nexus file: ") +
                             e.message());
        }
        if (!ok) {
            messages << block.ErrorMsg();
            FErrorRow = block.ErrorRow();
            FErrorCol = block.ErrorCol();
            failed = true;
        }
    }
    // Translations are compared only when each block is valid by itself.
    if (!failed)
        CheckTranslations(messages, failed);
    if (!failed)
        return true;
    FErrorMsg.clear();
    for (const QString &message : messages)
        FErrorMsg += message + CRLF;
    return false;
}

void TNexusFile::CheckTranslations(QStringList &AMessages, bool &AFailed)
{
    // TRANSLATE may only name taxa that the file declares.
    QStringList taxa;
    // The first TAXA block takes precedence. If it has no labels, the matrix is not consulted
    // instead and the check is skipped.
    if (const TTaxaBlock *block = GetTaxaBlock(0))
        taxa = block->TaxLabels();
    else if (const TCharactersBlock *block = CurrentCharactersBlock())
        taxa = block->Taxa();
    if (taxa.isEmpty())
        return;
    for (TTreeBlock *block : FTreeBlocks) {
        if (block->CheckTranslatedTaxa(taxa))
            continue;
        AMessages << block->ErrorMsg();
        // This loop runs forward, so the position is kept from the first failing tree block while
        // later ones add only their messages.
        if (!AFailed) {
            FErrorRow = block->ErrorRow();
            FErrorCol = block->ErrorCol();
        }
        AFailed = true;
    }
}
