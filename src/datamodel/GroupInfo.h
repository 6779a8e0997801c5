#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TOtuInfo;
class TTreeList;

// Which taxon of an analysis belongs to which group, as "taxon=group" lines,
// with the outgroup (the group "outgroup", any letter case) kept in step
// between those lines, the taxa's outgroup flags and the trees' marks.
// Taxon i is taxon i of the tree list when there is one, else of the taxa list.
class TGroupInfo
{
public:
    explicit TGroupInfo(TTreeList *ATreeList = nullptr);
    ~TGroupInfo();
    TGroupInfo(const TGroupInfo &) = delete;
    TGroupInfo &operator=(const TGroupInfo &) = delete;

    // Deep copy of the source's trees (into a list of its own) and lines; the
    // taxa list is shared by reference.
    void Assign(const TGroupInfo &ASource);
    void SetTreeList(TTreeList *AList);
    void SetTaxaList(std::vector<TOtuInfo *> *AList);
    TTreeList *TreeList() const { return FTreeList; }
    std::vector<TOtuInfo *> *TaxaList() const { return FTaxaList; }

    int Count() const;
    bool IsOutgroupMember(int AIndex) const;
    void SetIsOutgroupMember(int AIndex, bool AValue);
    void GetOutgroupFlags(std::vector<bool> &AFlags) const;

    // The lines after the outgroup lines were brought up to date; the list
    // itself, not a copy.
    QStringList &GetTaxaGroupsList();
    // The lines as they stand, for session writers that must not change them.
    const QStringList &GroupNames() const { return FGroupNames; }
    QStringList &GroupNames() { return FGroupNames; }
    void SetGroupNames(const QStringList &AList);
    void ClearOutgroup();
    void SetOutgroupTaxa(const QStringList &ANames);
    void MarkOutgroupFromOtuInfos();

    // Reads a groups file. Every line that names a taxon of the tree list is
    // assigned (its group taken from that same line); blank lines are
    // skipped. When other lines remain, raises "invalid taxon name in groups
    // file" naming them, with the assignments made kept.
    void LoadFromFile(const QString &AFileName);
    // Applies the lines of a groups file as LoadFromFile does.
    void LoadFromLines(const QStringList &ALines);

private:
    int TreeTaxaCount() const;
    int TaxaListCount() const;
    QString TaxonName(int i) const;

    QStringList FGroupNames;
    TTreeList *FTreeList = nullptr;
    std::vector<TOtuInfo *> *FTaxaList = nullptr;
    // A tree list made by Assign; freed with this object.
    std::unique_ptr<TTreeList> FOwnTreeList;
};
