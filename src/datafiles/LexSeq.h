#pragma once

#include "datafiles/Tokenizer.h"
#include "foundation/VexaStrings.h"

#include <QByteArray>
#include <QSet>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class TAllDomainInfo;
class TAllSiteDomainMark;

// Whether C can stand for missing data, a gap or an identical residue in
// nucleotide or protein data: "-", "." or "?", or a letter (either case) that
// is not a residue of the kind (for protein only J, O, U and X).
bool IsValidSpecialSymbol(char C, TSnTokenCode ADataType);
// Whether C is a residue of the kind, in either case: an IUPAC nucleotide
// code, or an amino acid (ambiguity codes included) or "*" for a stop.
bool IsResidueSymbol(char C, TSnTokenCode ADataType);

// One gene or domain as the gene and domain commands of a native file give
// it: sites from 0, both ends included (ToSite < FromSite for an empty one).
struct TNativeDomain
{
    QString Name;
    QString GeneName;
    bool IsCoding = false;
    int CodonStart = 0; // 0-based
    int FromSite = -1;
    int ToSite = -1;
};

// Reads a native sequence file: names with their groups, the rows of
// sequential or interleaved data, gene and domain commands and site labels.
// Rows are kept as read and joined per taxon only on request.
class TLexSeq : public TTokenizer
{
public:
    TLexSeq();
    ~TLexSeq() override;

    // Asked when a declared count differs from the one found; true goes on
    // with what was read. Without one the answer is No and reading fails.
    void SetAskYesNo(TAskYesNo AAsk) { FAskYesNo = std::move(AAsk); }

    bool ReadHeader();
    bool ReadSeqData();
    void CheckSymbols() const;

    // The whole sequence of taxon AIndex with identical symbols resolved.
    QByteArray GetSequence(int AIndex) const;

    int NSites() const { return FNSites; }
    const QString &CodeTableName() const { return FCodeTableName; }
    char GapSym() const { return FGapSym; }
    void SetGapSym(char AValue)
    {
        FGapSym = AValue;
        FClassesValid = false;
    }
    char IdenticalSym() const { return FIdenticalSym; }
    void SetIdenticalSym(char AValue)
    {
        FIdenticalSym = AValue;
        FClassesValid = false;
    }
    void SetSymbols(char AGap, char AMissing, char AIdentical);
    int NoOfRows() const { return static_cast<int>(FSeqRows.size()); }

    int GetNoOfDomains() const { return static_cast<int>(FDomains.size()); }
    const std::vector<TNativeDomain> &Domains() const { return FDomains; }
    // The domains that mark sites: those read, or one "Data" domain over all
    // sites when the file has none.
    std::vector<TNativeDomain> SiteDomains() const;
    // Once: the domains of SiteDomains as data-set domains and the per-site
    // marks that point at them, with the labels set. The caller takes both
    // (the marks refer to the domains, so they go together).
    void BuildSiteMarks();
    std::unique_ptr<TAllDomainInfo> TakeDomains();
    std::unique_ptr<TAllSiteDomainMark> TakeSiteMarks();

    const std::vector<int> &LabelSites() const { return FLabelSites; }
    const QByteArray &LabelChars() const { return FLabelChars; }

    bool IsValidBase(char C) const;

protected:
    void OnFormatPair(const QString &AKeyword, const QString &AValue) override;
    void OnFormatEnd() override;

private:
    enum TSymbolClass : std::uint8_t
    {
        scInvalid,
        scBase,
        scIdentical,
        scBlank,
        scLineEnd,
        scRowEnd,
        scComment,
        scQuote,
        scZero
    };
    void BuildSymbolClasses();
    char CheckedSymbol(const QString &AValue) const;
    void ReadBody();
    void ReadSeqRow();
    void ReadRowSymbols(QByteArray &ARow);
    // Why a character right after a taxon name was refused: the name ended there.
    QString CutNameReason(const unsigned char *AAt) const;
    void ReadGeneDomain(int ASite, bool AWithCommand);
    void ReadLabels();
    void ConfirmCount(const QString &AMismatch);

    TAskYesNo FAskYesNo;
    int FNSites = 0;
    QString FCodeTableName;
    std::vector<QByteArray> FSeqRows;
    QSet<QString> FNameKeys; // the names of the first block, lower case
    std::vector<TNativeDomain> FDomains;
    std::unique_ptr<TAllDomainInfo> FDomainList;
    std::unique_ptr<TAllSiteDomainMark> FSiteMarks;
    bool FSiteMarksBuilt = false;
    std::vector<int> FLabelSites;
    QByteArray FLabelChars;

    bool FGeneDomainOpen = false;
    int FDomainStart = -1;
    int FCodonStart = 0;
    QString FDomainName;
    QString FGeneName;
    TSnTokenCode FProperty = snNoncoding;

    bool FHeaderEndedOnCommand = false;
    bool FFirstBlock = true;
    int FSitesDone = 0;
    int FBlockSeqs = 0;
    int FBlockCount = 0;
    int FCurWidth = 0;
    int FCurSeqs = 0;
    int FBlockStart = 0;
    int FBlockEnd = 0;
    int FFirstRowWidth = 0;

    std::array<std::uint8_t, 256> FClasses{};
    bool FClassesValid = false;
};
