#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

#include "datamodel/SiteAttributes.h"

class TSessionReader;
class TSessionWriter;

// One gene, or one domain (inside a gene or on its own).
class TDomainInfo
{
public:
    QString Name;
    QString GeneName;
    bool IsGene = false;
    bool IsCoding = false;
    std::int32_t CodonStart = 0;
    std::int32_t FromSite = -1; // 0-based; -1 = not set
    std::int32_t ToSite = -1;   // inclusive
    bool IsUsed = true;
    // For a gene: its domains (not owned).
    std::vector<TDomainInfo *> Children;
    // For a domain inside a gene: that gene (not owned).
    TDomainInfo *ParentGene = nullptr;

    // Copies the fields, not the links to genes and domains.
    void Assign(const TDomainInfo &ASource);
    bool IsDomain() const { return !IsGene; }
    void SetIsDomain(bool AValue) { IsGene = !AValue; }
    int NoOfSites() const;
    TSiteAttrMask GetSiteCodonPosition(int ASite) const;
    void UpdateGeneBounds();
    // 0 used, 1 not used, 2 a gene with some but not all domains used.
    int GetUsedState() const;
    bool HasDomain(const TDomainInfo *ADomain) const;
    bool IsSiblingOf(const TDomainInfo *ADomain) const;
    bool IsDomainOfGene(const TDomainInfo *AGene) const { return AGene && ParentGene == AGene; }

    void WriteToSessionFile(TSessionWriter &AStream) const;
    // One record as written above; a damaged record raises EVexaError.
    static std::unique_ptr<TDomainInfo> ReadFromSessionFile(TSessionReader &AStream);
    // The record fields are equal (what two copies of one domain in a session share).
    bool SameRecord(const TDomainInfo &AOther) const;
};

// All genes and domains of a data set; owns them.
class TAllDomainInfo
{
public:
    TDomainInfo *Items(int AIndex) const;
    void SetItems(int AIndex, std::unique_ptr<TDomainInfo> ADomain);
    TDomainInfo *Add(std::unique_ptr<TDomainInfo> ADomain);
    // Takes ADomain out of the list; the caller owns it from then on.
    std::unique_ptr<TDomainInfo> Remove(TDomainInfo *ADomain);
    int NoOfDomains() const { return static_cast<int>(FItems.size()); }

private:
    std::vector<std::unique_ptr<TDomainInfo>> FItems;
};

// Per site: its gene or domain and its one-character label, with the label
// characters in use and which of them are chosen.
class TAllSiteDomainMark
{
public:
    bool IsDirty = false;
    bool IndependentSitesUsed = true;

    int NoOfSites() const { return FNoOfSites; }
    int NoOfLabelledSites() const { return FNoOfLabelledSites; }
    // Works once.
    void SetNoOfSites(int n);

    TDomainInfo *Items(int ASite) const { return FDomains[static_cast<std::size_t>(ASite)]; }
    void SetItems(int ASite, TDomainInfo *ADomain)
    {
        FDomains[static_cast<std::size_t>(ASite)] = ADomain;
    }
    // "_" for an unlabelled site.
    QChar SiteLabel(int ASite) const;
    void SetSiteLabel(int ASite, QChar ALabel);
    // The stored character: a blank when unlabelled.
    char RawLabel(int ASite) const { return FLabels[static_cast<std::size_t>(ASite)]; }

    bool HasCodingDomain() const;
    bool IsSiteIncluded(int ASite) const;
    bool IsLabelledSiteIncluded(int ASite, bool AWithLabels) const;
    bool IsUnlabelledSiteIncluded(int ASite) const;

    int NoOfLabels() const { return static_cast<int>(FLabelList.size()); }
    QChar LabelAt(int AIndex) const;
    int IndexOfLabel(QChar ALabel) const;
    // A character that is not in the label list raises EVexaError.
    bool IsLabelUsed(QChar ALabel) const;
    void SetLabelUsed(QChar ALabel, bool AUsed);
    // Chooses the first character of each entry; nullptr chooses none.
    void SetUsedLabels(const QStringList *AList);

    // Runs of consecutive sites with the same gene or domain.
    int NoOfDomains() const;
    void WriteToSessionFile(TSessionWriter &AStream) const;
    // Reads the block into this empty object. Genes and domains read are added
    // to ADomains; a domain written once per run becomes one object again.
    void ReadFromSessionFile(TSessionReader &AStream, TAllDomainInfo &ADomains);

private:
    struct TLabelEntry
    {
        char Label;
        bool Used;
    };
    int CheckedLabelIndex(QChar ALabel) const;
    QByteArray LabelCommaText() const;

    std::vector<TDomainInfo *> FDomains;
    std::vector<char> FLabels;
    std::vector<TLabelEntry> FLabelList;
    int FNoOfSites = 0;
    int FNoOfLabelledSites = 0;
};
