#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "datamodel/SiteAttributes.h"

class TAllDomainInfo;
class TAllOtuInfo;
class TAllSiteDomainMark;
class TCodonInfo;
class TDomainInfo;
class TExcelWrite;
class TLongintList;
class TOtuInfo;
class TRuntimeProgress;
class TSearchResult;
class TSeqExportOptions;
class TSessionWriter;
class TSequenceList;
class TVS_SeqDataExplorer;

enum TExportType : std::uint8_t;

using TIncludedSitesArray = std::vector<std::int32_t>;

// The open sequence data set. A reader (or a test's builder) fills the public
// fields, gives every taxon its sequence with SetSequence, and calls
// Initialize; nothing may read the data set before that.
class TD_InputSeqData
{
public:
    // AViewState: the explorer state the data set follows (display order,
    // translated view, highlight); nullptr uses the program-wide one, or an
    // own state while none exists.
    explicit TD_InputSeqData(TVS_SeqDataExplorer *AViewState = nullptr);
    ~TD_InputSeqData();
    TD_InputSeqData(const TD_InputSeqData &) = delete;
    TD_InputSeqData &operator=(const TD_InputSeqData &) = delete;

    QString DataFileName;
    // Progress of a running sequence export; answers true to ask for a stop.
    std::function<bool(int APercent, const QString &AStatus)> OnProgress;
    // 1-based site numbers used by the last analysis preparation.
    TIncludedSitesArray IncludedSites;
    TRuntimeProgress *Progress = nullptr; // not owned
    bool IsNuc = false;
    bool IsAmino = false;
    char GapSym = '-';
    char MissSym = '?';
    char IdenSym = '.';
    bool IsCoding = false;
    // 64 letters in TCAG order, "*" for stop; CodeTable[0] == 0: none.
    std::array<char, 64> CodeTable{};
    QString CodeTableName;
    std::int32_t NoOfTaxa = -1;
    std::unique_ptr<TAllOtuInfo> OtuInfos;
    // Sites of the current view: nucleotides, or codons while translated.
    std::int32_t NoOfSites = -1;
    std::int32_t NoOfNucSites = -1;
    std::unique_ptr<TAllSiteDomainMark> DomainMarks;
    // Coding data: entry j is the 0-based site of codon j's first, second, third position.
    std::unique_ptr<TLongintList> FirstPosSites;
    std::unique_ptr<TLongintList> SecondPosSites;
    std::unique_ptr<TLongintList> ThirdPosSites;
    const char *FirstSeq = nullptr;
    std::unique_ptr<TCodonInfo> CodonInfo;
    // SiteAttrSetBytes per site of the data as initialised.
    std::vector<std::uint8_t> SiteAttrs;
    std::array<std::int32_t, NoOfAttrCounts> AttrCounts{};
    std::int32_t NoOfIncludedSites = 0;
    std::int32_t NoOfIncludedCodingSites = 0;
    std::int32_t MaxTaxaNameLen = 0;
    std::uint8_t DirtyFlags = 0;
    std::unique_ptr<TLongintList> DispTaxaList;
    TDomainInfo *CurDomain = nullptr; // not owned
    std::unique_ptr<TAllDomainInfo> AllDomainInfo;
    // The parsed NEXUS file the data came from, owned; its type belongs to the readers.
    std::shared_ptr<void> NexusFile;

    // Gives the taxon its sequence buffer (NoOfSites characters and a zero),
    // owned by the data set. The text must be NoOfSites characters long.
    void SetSequence(TOtuInfo &AOtu, const QByteArray &ASequence);
    // An empty buffer to fill in place.
    char *AllocateSequence(TOtuInfo &AOtu);

    void Initialize();
    void UpdateDispTaxaList();
    TVS_SeqDataExplorer &ViewState() const;
    bool IsTranslatedView() const;
    // Nucleotide data shown as nucleotides; amino acids otherwise.
    bool IsNucleotideView() const;
    bool IsAminoAcidView() const;
    int NoOfCodons() const;

    // Display rows index DispTaxaList.
    QString GetDispTaxaName(int ARow) const;
    QString GetDispTaxaGroupName(int ARow) const;
    QString GetDispTaxaSpName(int ARow) const;
    QString GetDispTaxaPopName(int ARow) const;
    bool GetDispTaxaUsed(int ARow) const;
    const char *GetDispTaxaSequence(int ARow) const;
    TDomainInfo *GetSiteDomainMark(int ASite) const;
    QChar GetDispSiteLabel(int ASite) const;
    int NoOfLabels() const;
    QChar LabelAt(int AIndex) const;
    int CountGroups() const;
    // Every taxon (used or not, in list order) with its name, group and
    // nucleotide or protein text; ATitle is the main window's data title.
    std::unique_ptr<TSequenceList> CreateSequenceList(const QString &ATitle) const;

    // Row numbers count from 1; the search starts at ARow and includes it; -1: not found.
    int FindTaxonForward(const QString &AQuery, int ARow, TRuntimeProgress *AProgress) const;
    int FindTaxonBackward(const QString &AQuery, int ARow, TRuntimeProgress *AProgress) const;
    int FindGroupForward(const QString &AQuery, int ARow, TRuntimeProgress *AProgress) const;
    int FindGroupBackward(const QString &AQuery, int ARow, TRuntimeProgress *AProgress) const;

    void SetCodeTable(const QString &ACodeTable);
    QString GetCodeTable() const;
    QChar CodonToAminoAcid(const QString &ACodon) const;
    void IdentifyCodons();
    // After genes or domains were edited in the nucleotide view: the data are
    // coding exactly when a coding domain is left, and the codon positions
    // and codons follow the new domains.
    void UpdateCodingFromDomains();
    bool Translate();
    void Untranslate();

    // Site attributes.
    void UpdateSiteAttributes();
    void UpdateSitePositionTypes();
    bool IsSiteIncluded(int ASite) const;
    bool HasSiteAttribute(int ASite, int AMember) const;
    int CountSitesWithAttribute(int AMember) const;

    // Motif search. Hits stay in the order they were added; their TaxonIndex
    // is the taxon's place in the taxa list.
    // Whether AMotif occurs in the sequence of display row ARow from ASite
    // (a used taxon only; at most AMaxMismatches letters differ). A hit is
    // kept only when AStore is true.
    bool MatchMotifAt(const QString &AMotif, int ARow, int ASite, int AMaxMismatches, bool AStore);
    void AddSearchResult(std::unique_ptr<TSearchResult> AHit);
    int NoOfSearchResults() const { return int(FSearchResults.size()); }
    // Raises EVexaError for an index outside the list.
    TSearchResult *GetSearchResult(int AIndex) const;
    // The hits ordered by TaxonIndex, then FirstSite; the list only observes them.
    std::vector<const TSearchResult *> GetSortedSearchResults() const;
    // Keeps the hits with their taxa when the explorer moves the taxon of grid
    // row AFromRow to AToRow (rows from 1); called before the display order changes.
    void MoveSearchResults(int AFromRow, int AToRow);
    // The hits as a table: text lines for export type 2, else a "Search
    // Results" workbook (CSV text into ALines, or saved to AFileName).
    void WriteSearchResults(QStringList &ALines, const QString &AFileName, TExportType AExportType,
                            const std::function<void(int)> &AProgress = {});
    // Raises MaxTaxaNameLen to the longest taxon name.
    void UpdateMaxTaxaNameLength();

    // Writes the data set, the explorer's view state and its motif hits as a
    // data session. The file is assembled in memory and replaces AFileName only
    // when complete, so a failed save leaves the previous file as it was. A
    // failure is shown to the user and answered with false. Raises the view
    // state's current row and column to at least 1.
    bool SaveSession(const QString &AFileName, const QString &ADataTitle,
                     const QString &ADataDescription);
    // The only writers of texts and integers into a sequence session; a failed
    // write raises EVexaError naming the value.
    static void WriteSessionString(TSessionWriter &AStream, const QString &AText);
    // The low AWidth bytes (1 .. 4) of AValue.
    static void WriteSessionInteger(TSessionWriter &AStream, std::int32_t AValue, int AWidth);

    // Whether prepared sequences can start a maximum-likelihood analysis;
    // AMessage says why not.
    static bool HasEnoughDataForML(const QStringList &ASequences, QString &AMessage);

    // Writes the used taxa, in display order, over the sites the options let
    // through, to AFileName (through a temporary file). ALines is cleared.
    // Reports through OnProgress; true from it stops the export with an error.
    bool ExportSequenceData(const TSeqExportOptions &AOptions, const QString &AFileName,
                            QStringList &ALines, TExcelWrite *AWriter = nullptr);
    // Appends a NEXUS text of the sequences (display rows 0..count-1) to ALines.
    void WriteSequencesAsNexus(QStringList &ALines, const std::vector<const char *> &ASequences,
                               int ANoOfSites) const;

private:
    TOtuInfo *DispOtu(int ARow) const;
    QString DispText(int ARow, QString TOtuInfo::*AField) const;
    std::vector<const char *> UsedRows(bool ATranslated) const;
    int UsedTaxaCount() const;
    std::uint8_t *AttrSet(int ASite)
    {
        return SiteAttrs.data() + std::size_t(ASite) * SiteAttrSetBytes;
    }
    const std::uint8_t *AttrSet(int ASite) const
    {
        return SiteAttrs.data() + std::size_t(ASite) * SiteAttrSetBytes;
    }
    void CountAttrs(int AFirst, int ALast);
    void CheckFilled() const;
    void WriteSessionBody(TSessionWriter &AStream);
    void TranslateBuffers();
    void UpdateNucVariability();
    void UpdateAminoVariability();
    void UpdateDegeneracy();
    void UpdateCoverage();
    void UpdateSummary();
    // Copies conserved, variable, informative, singleton, gap and missing
    // members (in that order) of included sites to the summary members.
    void SummariseVariability(const std::array<int, 6> &AFrom);
    bool CodonPartner(int AFrom, int APrevious, TSiteAttr AMember, int &AFound) const;
    int Find(const QString &AQuery, int ARow, TRuntimeProgress *AProgress, bool AGroups,
             bool AForward) const;

    TVS_SeqDataExplorer *FViewState;
    std::unique_ptr<TVS_SeqDataExplorer> FOwnViewState;
    std::vector<std::unique_ptr<char[]>> FSequenceBuffers;
    std::vector<std::unique_ptr<char[]>> FTranslatedBuffers;
    std::vector<std::unique_ptr<TSearchResult>> FSearchResults;
};

// The open sequence data set; nullptr while none is open.
extern TD_InputSeqData *D_InputSeqData;
