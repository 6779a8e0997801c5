#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QByteArray;
class TLongintList;
class TSessionReader;
class TSessionWriter;

// One taxon of an open data set.
class TOtuInfo
{
public:
    std::int32_t Id = -1;
    QString Name;
    QString GroupName;
    QString SpeciesName;
    QString PopulationName;
    bool IsUsed = false;
    bool IsHidden = false;
    // Not owned: sequence data sets point at a character buffer of their sites
    // (zero after the last), distance data sets at a row of doubles.
    void *Data = nullptr;
    // Not owned: one amino-acid letter per codon of coding data.
    char *TranslatedData = nullptr;
    bool IsOutgroup = false;

    char *SeqData() const { return static_cast<char *>(Data); }
    double *DistRow() const { return static_cast<double *>(Data); }

    // Copies every field; the buffers are shared, not copied.
    void Assign(const TOtuInfo &ASource) { *this = ASource; }
};

// The taxa of one data set; owns its TOtuInfo objects.
class TAllOtuInfo
{
public:
    TAllOtuInfo();
    ~TAllOtuInfo();
    TAllOtuInfo(const TAllOtuInfo &) = delete;
    TAllOtuInfo &operator=(const TAllOtuInfo &) = delete;

    int NoOfOtus() const { return FNoOfOtus; }
    bool IsDirty = true;

    // Works once: sizes the list with n empty slots.
    void SetNoOfOtus(int n);
    TOtuInfo *Otu(int AIndex) const;
    void SetOtu(int AIndex, std::unique_ptr<TOtuInfo> AOtu);
    void Move(int AFromIndex, int AToIndex);

    int GetNoOfSelOtus() const;
    void GetUsedOtuInfos(std::vector<TOtuInfo *> &AList, bool AOnlyWithGroup) const;
    int GetUsedVisibleIndices(TLongintList &AList) const;
    TOtuInfo *FindOtuInfo(const QString &AName) const;
    bool GetOutgroupDefined() const;
    bool GetUsedOutgroupDefined() const;

    // Stable sorts, so taxa that compare equal keep their order.
    void SortById();
    void SortByNameAsc();
    void SortByNameDesc();
    void SortByGroupNameAsc();
    void SortByGroupNameDesc();
    void SortBySpeciesNameAsc();
    void SortBySpeciesNameDesc();
    void SortByPopulationNameAsc();
    void SortByPopulationNameDesc();
    void SortByGroupAndName();
    void SortByDisplayOrder();

    // The taxa block of a distance data session. Names that hold a comma, a
    // double quote or outer blanks are written quoted, so they read back whole.
    void WriteToSessionFile(TSessionWriter &AStream) const;
    void ReadFromSessionFile(TSessionReader &AStream, int ASessionVersion);

    // A row of NoOfOtus doubles that the list keeps for taxon AIndex's Data.
    double *AllocateDistRow(int AIndex);

private:
    void Sort(const std::function<bool(const TOtuInfo &, const TOtuInfo &)> &ALess);
    void SortByText(QString TOtuInfo::*AField, bool AAscending);

    std::vector<std::unique_ptr<TOtuInfo>> FItems;
    std::vector<std::unique_ptr<double[]>> FDistRows;
    int FNoOfOtus = 0;
};

// ASCII case-insensitive order of two names: <0, 0 or >0.
int CompareNamesAscii(const QString &A, const QString &B);

// The taxa of the open sequence data set, else of the open distance data set, else nullptr.
TAllOtuInfo *GetCurrentAllOtuInfo();
// The distance data set registers how its taxa are reached.
void SetDistanceDataOtuInfoAccessor(std::function<TAllOtuInfo *()> AAccessor);

// Number of distinct non-empty group names, ignoring ASCII letter case as the
// group numbering does, so the count always matches the numbers given.
int CountGroups(const std::vector<TOtuInfo *> &AList);
// Gives each taxon the number of its group (0, 1, ... by first appearance);
// from the first taxon without a group on, -1. An empty AGroupIndex is left alone.
void NumberGroups(const std::vector<TOtuInfo *> &AList, std::vector<std::int32_t> &AGroupIndex);

// Names joined by commas for a session file; a name holding a comma, a double
// quote or outer blanks is quoted ("" for a quote) so that it reads back whole.
QByteArray JoinSessionNames(const std::vector<QString> &ANames);
// The names of a session file's joined list, quoted names unquoted.
QStringList SplitSessionNames(const QByteArray &AText);
