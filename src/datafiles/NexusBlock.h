#pragma once

#include "datafiles/NexusToken.h"
#include "foundation/KeywordConsts.h"

#include <QHash>
#include <QStringList>
#include <initializer_list>
#include <memory>
#include <vector>

enum TNexusBlockType
{
    nbTaxa = 0,
    nbData = 1,
    nbCharacters = 2,
    nbTrees = 3,
    nbNotes = 4,
    nbUnaligned = 5,
    nbAssumptions = 6,
    nbCodons = 7,
    nbSets = 8,
    nbDistances = 9,
    nbPrivate = 10,
};

QString BlockTypeString(TNexusBlockType AType);

using TNexusTokenList = std::vector<TNexusToken>;

// A label as text: the quotes of a quoted label removed and doubled quotes
// inside it made single; an unquoted label as it is.
QString UnquotedLabel(const QString &ALabel);

// The tokens of one BEGIN ... END; section and what was read from them.
// Lookups by index run over all tokens, or over the clean tokens (comments
// removed) when InClean.
class TNexusBlock
{
public:
    explicit TNexusBlock(TNexusBlockType AType);
    virtual ~TNexusBlock();
    TNexusBlock(const TNexusBlock &) = delete;
    TNexusBlock &operator=(const TNexusBlock &) = delete;

    TNexusBlockType BlockType() const { return FBlockType; }
    void SetTokens(TNexusTokenList &&ATokens);
    const TNexusTokenList &Tokens() const { return FTokens; }
    int NumTokens(bool InClean) const;
    const TNexusToken &GetToken(int Index, bool InClean) const;
    bool FindToken(const QString &APattern, int &Index, bool InClean) const;
    int FindNextToken(int Start, const QString &APattern, bool InClean) const;
    bool HasToken(const QString &APattern, bool InClean) const;
    // Joins a quoted label from its opening to its closing quote, quotes and
    // inner blanks kept; the label must lie on one line.
    bool JoinQuotedLabel(int First, int Last, QString &Label, bool InClean);
    [[noreturn]] void RaiseParseError(const TNexusToken &AToken, const QString &AMessage);
    void StripComments();

    const QString &Title() const { return FTitle; }
    void SetTitle(const QString &AValue) { FTitle = AValue; }
    const QString &Link() const { return FLink; }
    void SetLink(const QString &AValue) { FLink = AValue; }
    QString ErrorMsg() const;
    int ErrorRow() const { return FErrorRow; }
    int ErrorCol() const { return FErrorCol; }

    virtual bool Validate();
    virtual QStringList GetTokenDescriptions() const { return {}; }
    virtual QStringList GetTokenStrings() const;
    virtual QStringList GetPropertyStrings() const;

protected:
    // The clean index of the first command of that name (a word right after a
    // semicolon), or -1. A word inside data never counts as a command.
    int FindCommand(const char *AName) const;
    // The clean index of the semicolon that ends the command at AStart,
    // quoted labels skipped, or -1.
    int FindCommandEnd(int AStart) const;
    // The clean index of the quote closing the one at AOpen, before ALimit;
    // -1 when there is none. Two adjacent quotes inside stand for one.
    int FindClosingQuote(int AOpen, int ALimit) const;
    // Reads a plain or quoted label starting at clean index AIndex; returns
    // the index after it and sets ALast to its last token.
    int ReadLabel(int AIndex, int ALimit, QString &ALabel, int &ALast, const QString &AMalformed,
                  bool AOneRow);
    // A command "keyword = value" at clean index K: false when the tokens run
    // out; raises when the "=" is missing; AValue is the value's clean index.
    bool KeywordValue(int K, int &AValue);
    int IntegerValue(int AIndex);
    [[noreturn]] void RaiseParseErrorAt(int ARow, int AColumn, const QString &AMessage);
    bool CommonValidate();
    // The block's complaint when it has AMost tokens or fewer; true then.
    bool TooFewTokens(size_t AMost, const QString &AMessage);
    // Complaints about a block whose second word is not AName or whose third
    // is not a semicolon, and about each missing command and missing word.
    void CheckShape(const char *AName, std::initializer_list<const char *> ACommands,
                    const char *AWord);
    // The clean index of the required command AName, AEnd at its semicolon.
    int RequiredCommand(const char *AName, int &AEnd);
    void AddError(const QString &AMessage);
    void ClearErrors();
    void RemoveError(const QString &AMessage);
    const QString &CleanPattern(int Index) const { return GetToken(Index, true).Pattern; }
    // The index in all tokens of clean token ACleanIndex (the token count when out of range).
    int RawIndex(int ACleanIndex) const;
    QStringList FErrors;

private:
    QString BuildLabel(int AFirst, int ALast, bool InClean) const;

    TNexusTokenList FTokens;
    std::vector<int> FCleanTokens;
    TNexusBlockType FBlockType;
    QString FLink;
    QString FTitle;
    int FErrorRow = 0;
    int FErrorCol = 0;
};

class TTaxaBlock : public TNexusBlock
{
public:
    TTaxaBlock();
    bool Validate() override;
    int NumTaxa() const { return FNumTaxa; }
    const QStringList &TaxLabels() const { return FTaxLabels; }

private:
    void ParseDimensionsCommand();
    void ParseTaxLabelsCommand();
    int FNumTaxa = 0;
    QStringList FTaxLabels;
};

class TCharactersBlock : public TNexusBlock
{
public:
    TCharactersBlock();
    bool Validate() override;
    QStringList GetPropertyStrings() const override;

    bool ContainsCodingNuc() const { return FContainsCodingNuc; }
    // snNucleotide, snProtein, or snNoToken (none read, or STANDARD).
    TSnTokenCode DataType() const { return FDataType; }
    QChar GapSymbol() const { return FGapSymbol; }
    QChar IdenticalSymbol() const { return FIdenticalSymbol; }
    QChar MissingSymbol() const { return FMissingSymbol; }
    bool IsInterleaved() const { return FIsInterleaved; }
    int NumSites() const { return FNumSites; }
    bool HasNewTaxa() const { return FHasNewTaxa; }
    int NumTaxa() const { return FNumTaxa; }
    // Row labels as written (quoted labels keep their quotes) and row data.
    const QStringList &Taxa() const { return FTaxa; }
    const QStringList &Sequences() const { return FSequences; }
    // Row Index with every match symbol replaced by the first row's character.
    QString ResolvedSequence(int Index) const;

protected:
    // The block name the second word must be.
    virtual const char *BlockName() const { return "CHARACTERS"; }
    bool ValidateCharacters();

private:
    void ParseDimensionsCommand();
    void ParseFormatCommand();
    void ParseMatrixCommand(bool AInterleaved);
    [[noreturn]] void RaiseShortRow(const TNexusToken &ALabel, const QString &ATaxon,
                                    qsizetype ALength);
    QChar SymbolValue(int K, const char *AName);
    bool IsDataChar(QChar c) const;
    void AppendRowData(QString &ARow, const QString &ALabel, const TNexusToken &AToken);
    void SetSequences(const QStringList &ALabels, const QStringList &AData);

    bool FContainsCodingNuc = false;
    TSnTokenCode FDataType = snNoToken;
    QChar FGapSymbol = QLatin1Char('-');
    QChar FIdenticalSymbol = QLatin1Char('.');
    bool FIsInterleaved = false;
    QChar FMissingSymbol = QLatin1Char('?');
    int FNumSites = -1;
    bool FHasNewTaxa = false;
    QStringList FTaxa;
    QStringList FSequences;
    int FNumTaxa = -1;
    int FDeclaredNumTaxa = -1;
};

class TDataBlock : public TCharactersBlock
{
public:
    bool Validate() override;

protected:
    const char *BlockName() const override { return "DATA"; }
};

// Blocks whose content is kept but never read.
class TStoredBlock : public TNexusBlock
{
public:
    using TNexusBlock::TNexusBlock;
    bool Validate() override { return true; }
};

class TNotesBlock : public TStoredBlock
{
public:
    TNotesBlock() : TStoredBlock(nbNotes) {}
};
class TUnalignedBlock : public TStoredBlock
{
public:
    TUnalignedBlock() : TStoredBlock(nbUnaligned) {}
};
class TAssumptionsBlock : public TStoredBlock
{
public:
    TAssumptionsBlock() : TStoredBlock(nbAssumptions) {}
};
class TCodonsBlock : public TStoredBlock
{
public:
    TCodonsBlock() : TStoredBlock(nbCodons) {}
};
class TSetsBlock : public TStoredBlock
{
public:
    TSetsBlock() : TStoredBlock(nbSets) {}
};
class TDistancesBlock : public TStoredBlock
{
public:
    TDistancesBlock() : TStoredBlock(nbDistances) {}
};
class TPrivateBlock : public TStoredBlock
{
public:
    TPrivateBlock() : TStoredBlock(nbPrivate) {}
};

enum class TNexusRooting
{
    Unspecified,
    Rooted,
    Unrooted
};

// One TREE command: its name, the tree in Newick with the labels as written
// and with the TRANSLATE table applied to its leaves, and the rooting
// comment ([&R] or [&U]) that preceded it.
struct TNexusTree
{
    QString Name;
    QString Newick;
    QString TranslatedNewick;
    TNexusRooting Rooting = TNexusRooting::Unspecified;
    bool IsDefault = false; // written "TREE * name"
    int Row = 0;
};

class TTreeBlock : public TNexusBlock
{
public:
    TTreeBlock();
    bool Validate() override;
    QStringList GetTokenDescriptions() const override;
    QStringList GetPropertyStrings() const override;

    bool HasTranslation() const { return FHasTranslation; }
    // "label=taxon" per TRANSLATE pair, in file order.
    const QStringList &Translation() const { return FTranslation; }
    int NumTrees() const;
    bool GetNewickString(int Index, QString &Newick);
    bool GetTranslatedNewickString(int Index, QString &Newick);
    const std::vector<TNexusTree> &Trees() const { return FTrees; }
    bool ParseTranslateCommand();
    // Refuses a TRANSLATE taxon that is not among ATaxa (compared without
    // quotes, ignoring letter case); false with ErrorMsg set.
    bool CheckTranslatedTaxa(const QStringList &ATaxa);

private:
    void ParseTrees();
    QString TranslateLeaves(const QString &ANewick) const;

    bool FHasTranslation = false;
    QStringList FTranslation;
    QHash<QString, QString> FTranslationMap; // unquoted label -> taxon as written
    std::vector<int> FTranslatedTaxonTokens; // clean index of each pair's taxon
    std::vector<TNexusTree> FTrees;
};

class TNexusBlockFactory
{
public:
    static TNexusBlockType BlockTypeFromName(const QString &AName);
    static std::unique_ptr<TNexusBlock> CreateBlock(TNexusBlockType AKind);
};
