#pragma once

#include "datafiles/NexusBlock.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

class TNexusTokenizer;
class TTaxaBlock;
class TCharactersBlock;
class TTreeBlock;

// A NEXUS file read into typed blocks. Create, set the file name (or the
// text), call Parse once, then read the blocks; the file owns them.
class TNexusFile
{
public:
    explicit TNexusFile(bool ACaseSensitive);
    ~TNexusFile();
    TNexusFile(const TNexusFile &) = delete;
    TNexusFile &operator=(const TNexusFile &) = delete;

    void SetFileName(const QString &AFileName);
    const QString &FileName() const { return FFileName; }
    // Reads the given text instead of a file.
    void SetText(const QByteArray &AText);

    // Reads, builds and validates the blocks. False with ErrorMsg, ErrorRow
    // and ErrorCol set for a file that is not sound; EVexaError for a file
    // that cannot be opened or whose block structure is broken.
    bool Parse();

    const QString &ErrorMsg() const { return FErrorMsg; }
    int ErrorRow() const { return FErrorRow; }
    int ErrorCol() const { return FErrorCol; }
    bool CaseSensitive() const { return FCaseSensitive; }

    int NumCharactersBlocks() const { return int(FCharactersBlocks.size()); }
    TCharactersBlock *GetCharactersBlock(int Index) const;
    // The first CHARACTERS or DATA block, or nullptr.
    TCharactersBlock *CurrentCharactersBlock() const
    {
        return GetCharactersBlock(FCurrentCharactersIndex);
    }
    int NumTreeBlocks() const { return int(FTreeBlocks.size()); }
    TTreeBlock *GetTreeBlock(int Index) const;
    TTreeBlock *CurrentTreesBlock() const { return GetTreeBlock(FCurrentTreesIndex); }
    int NumTaxaBlocks() const { return int(FTaxaBlocks.size()); }
    TTaxaBlock *GetTaxaBlock(int Index) const;

    const std::vector<std::unique_ptr<TNexusBlock>> &Blocks() const { return FBlocks; }
    const TNexusTokenList &CommentTokens() const { return FCommentTokens; }

private:
    bool Fail(const TNexusToken &AToken, const QString &AMessage);
    bool Fail(int ARow, int AColumn, const QString &AMessage);
    bool ReadBlocks();
    void ProcessBlock(TNexusTokenList &ATokens);
    bool Validate();
    void CheckTranslations(QStringList &AMessages, bool &AFailed);

    bool FCaseSensitive;
    int FErrorCol = -1;
    int FErrorRow = -1;
    QString FErrorMsg;
    int FCurrentCharactersIndex = -1;
    int FCurrentTreesIndex = -1;
    std::unique_ptr<TNexusTokenizer> FTokenizer;
    std::vector<std::unique_ptr<TNexusBlock>> FBlocks;
    std::vector<TTreeBlock *> FTreeBlocks;
    std::vector<TCharactersBlock *> FCharactersBlocks;
    std::vector<TTaxaBlock *> FTaxaBlocks;
    TNexusTokenList FCommentTokens;
    QString FFileName;
    QByteArray FText;
    bool FHasText = false;
};
