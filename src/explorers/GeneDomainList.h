#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TD_InputSeqData;
class TDomainInfo;

// The genes and domains of an open sequence data set in the order the
// organizer shows them: each gene followed by its domains, a domain without a
// gene on its own. The records stay owned by the data set's domain list, so
// the site marks, the session and the exports keep seeing them; this list
// only orders them and keeps the marks in step with every edit.
class TGeneDomainList
{
public:
    explicit TGeneDomainList(TD_InputSeqData &AData);

    // Takes over the data set's records once; later calls do nothing.
    void Initialize();
    bool Initialized() const { return FInitialized; }

    int Count() const { return int(FList.size()); }
    TDomainInfo *Items(int AIndex) const { return FList[std::size_t(AIndex)]; }
    int IndexOf(const TDomainInfo *ARecord) const;
    int NoOfSites() const;
    int IndependentSiteCount() const { return FIndependentSiteCount; }
    void CountIndependentSites();
    bool IsNucleotide() const;

    // "Gene-N" / "Domain-N" with the smallest N from 1 that no gene (domain)
    // bears, compared without regard to case.
    QString NextGeneName() const;
    QString NextDomainName() const;

    // A fresh record, not yet part of the data set. AGene: the domain's gene.
    std::unique_ptr<TDomainInfo> NewGene(int ASite = -1) const;
    std::unique_ptr<TDomainInfo> NewDomain(TDomainInfo *AGene, int ASite = -1) const;

    // Gives the data set ARecord and lists it: a domain of a gene right after
    // that gene's domains, anything else at the end. A domain whose gene is
    // not listed raises EVexaError and stays unlisted (and is freed).
    TDomainInfo *AddDomain(std::unique_ptr<TDomainInfo> ARecord);
    // The same at AIndex (moved up out of a gene's domains); -1 appends.
    TDomainInfo *InsertDomain(std::unique_ptr<TDomainInfo> ARecord, int AIndex);
    // Frees ARecord (a gene with its domains): its sites become independent.
    void Delete(TDomainInfo *ARecord);

    // Checks AValues as the new sites of ARecord (AValues' kind and gene are
    // ARecord's): empty when the sites lie within the data and touch no other
    // gene or domain, else the message to show.
    QString CheckSites(const TDomainInfo *ARecord, int AFrom, int ATo) const;
    // Stores AValues' fields into ARecord and marks its new sites; a gene
    // grows to cover its domains. Sites that CheckSites refuses raise
    // EVexaError and leave everything as it was.
    void ApplyDomainEdit(TDomainInfo &ARecord, const TDomainInfo &AValues);
    // The gene spans AFirst..ALast and all its domains; its own sites left
    // outside become independent.
    void UpdateGeneExtent(TDomainInfo &AGene, int AFirst, int ALast);

    // The used switch of a row's icon: a gene or lone domain takes its
    // domains along.
    void ToggleUsed(TDomainInfo &ARecord);
    // Renames a gene and the gene name its domains carry.
    void RenameGene(TDomainInfo &AGene, const QString &AName);
    // Where an insert at the selected row goes: above the gene of a selected domain.
    int InsertionIndex(int ASelected) const;
    // No record used and the independent sites off as well.
    bool NothingSelected() const;

    // "Is Coding" of a row: 0 unchecked, 1 checked, 2 partly (a coding gene
    // with a non-coding domain).
    static int CodingState(const TDomainInfo &ARecord);

    void Mark(const TDomainInfo &ARecord);
    void Clear(const TDomainInfo &ARecord);

private:
    void AddLoadedDomain(TDomainInfo *ARecord);
    TDomainInfo *FindGene(const QString &AGeneName) const;
    int IndexAfterDomainsOf(const TDomainInfo *AGene) const;
    void SetChanged();

    TD_InputSeqData &FData;
    std::vector<TDomainInfo *> FList;
    int FIndependentSiteCount = 0;
    bool FInitialized = false;
};

// The site popup's commands for the record that covers a site.
struct TSitePopupStates
{
    bool AddGene = false;
    bool DeleteGene = false;
    bool EditDomain = false;
    bool AddDomain = false;
    bool DeleteDomain = false;
};
TSitePopupStates SitePopupStates(const TDomainInfo *AMark);

// The properties editor's checks of its fields, in its order: the first
// failing one, or an empty message. AField: 0 name, 1 start, 2 end.
struct TPropertiesCheck
{
    QString Message;
    int Field = -1;
};
TPropertiesCheck CheckPropertiesFields(bool AGene, const QString &AName, const QString &AFrom,
                                       const QString &ATo);

// The site picker's answer for a site: empty when it may be taken, else the
// refusal. AEdited: the record as it is in the data set.
QString CheckPickedSite(const TD_InputSeqData &AData, const TDomainInfo *AEdited, int ASite,
                        bool APickingStart);

// The mutation query for a site: twenty lines for "All", else one. AChoice
// is a menu caption ("All", "A (Alanine)", ...).
QStringList DiagnosisQueryLines(const QString &AGeneId, int ASite, const QString &AChoice);
// Writes the query ALines, one a line, to a new file of AFolder (the private
// temporary folder) and returns its name: <id>_<site>_<n>_result.xml with the
// first n whose name nothing has, made there exclusively so that nothing
// planted under a name is written through. The id's characters other than
// letters, digits, '_', '-' and '.' become '_'.
QString WriteDiagnosisQueryFile(const QString &AFolder, const QString &AAlignmentId, int ASite,
                                const QStringList &ALines);
