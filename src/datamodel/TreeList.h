#pragma once

#include "foundation/VexaStrings.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TTreeData;
class TSessionReader;
class TSessionWriter;
class TCalibrations;
class TCalibrationTime;

// The choices of a Newick export, in the order the export dialog fills them.
struct TNewickExportOptions
{
    bool BranchLengths = true;
    bool BootstrapVals = false;
    bool NodeLabels = false;
    bool GeneDuplications = false;
    bool Speciations = false;
    bool RelativeTimes = false;
    bool DivergenceTimes = false;
};

// Name lists grow on demand: a missing position reads as an empty text, and
// storing past the end first fills the gap with empty texts.
QString NameAt(const QStringList &AList, int i);
void SetNameAt(QStringList &AList, int i, const QString &AName);

struct TOutgroupNameValuePair
{
    QString TaxonName;
    bool IsOutgroup = false;
};
using TOutgroupNameValuePairArray = std::vector<TOutgroupNameValuePair>;

// An ordered list of trees over one set of taxa, with the names, labels,
// captions and statistics scale that belong to the whole set. The list owns
// its trees; all of them share the taxon count and the branch-length setting.
class TTreeList
{
public:
    TTreeList();
    ~TTreeList();
    TTreeList(const TTreeList &) = delete;
    TTreeList &operator=(const TTreeList &) = delete;

    void Clear();
    void Assign(const TTreeList &ASource);

    QStringList Information;
    QString FreqName;
    QString ValueName;
    QString Value2Name;
    QString StatsName;
    // -1 no statistics, 0 unknown scale, 1 proportions, 100 percentages.
    double MaxStats = -1.0;
    QStringList OTUNames;
    QStringList InternalNodeLbls;
    bool isRooted = false;
    TNewickExportOptions Options;

    // Trees.
    TTreeData *Items(int i) const { return FTrees[size_t(i)].get(); }
    // Puts ATree at i and hands the tree that was there back to the caller.
    std::unique_ptr<TTreeData> SetItems(int i, std::unique_ptr<TTreeData> ATree);
    TTreeData *operator[](int i) const { return Items(i); }
    int NoOfTrees() const { return int(FTrees.size()); }
    int NoOfOTUs() const;
    // Refuses (returns false, keeps ownership with the caller by leaving
    // ATree untouched) a tree that does not match the first tree.
    bool Add(std::unique_ptr<TTreeData> &ATree);
    bool Add(std::unique_ptr<TTreeData> &&ATree);
    bool Insert(int AIndex, std::unique_ptr<TTreeData> &ATree);
    std::unique_ptr<TTreeData> Extract(int AIndex);
    void Delete(int AIndex);
    void DeleteAll();
    double TotalFrequency() const;
    void SetTotalFrequency(double AValue);
    bool isBLen() const;
    void SetIsBLen(bool AValue);
    bool isSE() const;
    void SetIsSE(bool AValue);
    bool isStats() const;
    void SetIsStats(bool AValue);

    // Names and labels.
    QString OTUName(int i) const;
    void SetOTUName(int i, const QString &AName);
    int IndexOfOtuName(const QString &AName) const;
    QString SpeciesName(int i) const;
    void SetSpeciesNames(const QStringList &AList);
    bool HasSpeciesNames() const;
    const QStringList *SpeciesNames() const { return FSpeciesNames.get(); }
    void SetSpeciesNameForOtu(const QString &ASpeciesName, const QString &AOtuName);
    QStringList OtuToSpeciesMap() const;
    bool HasNameMissingFrom(const QStringList &AList) const;
    QString InternalNodeLbl(int k) const;
    void SetInternalNodeLbl(int k, const QString &ALabel);
    bool HasInternalNodeLbls() const;
    int IndexOfNodeLabel(const QString &ALabel) const;
    void SetInformation(const QStringList &AList) { Information = AList; }

    // Outgroup flags, kept in the trees.
    void SetIsOutgroupMember(int ATaxon, bool AFlag);
    void ClearOutgroupFlags();
    bool MarkOutgroupMember(const QString &AName);
    void SetOutgroupMembers(const QStringList &ANames);
    int NoOfOutgroupMembers(int ATreeIndex) const;
    TOutgroupNameValuePairArray OutgroupNameValuePairs(int ATreeIndex) const;

    // Newick output; an empty text means the tree could not be written.
    QString OutputNewickTree(int AIndex, bool AWithBranchLengths, bool AWithStats, double ACutoff);
    QString OutputNewickTreeWithOptions(int AIndex, const TNewickExportOptions &AOptions,
                                        double ACutoff);
    QStringList NewickStrings(const TNewickExportOptions &AOptions, double ACutoff);
    // Writes ATree (not taken) under ANames; the list is cleared first.
    QString NewickOfTree(TTreeData &ATree, const QStringList &ANames);
    bool ExportTreeToNewickFile(int AIndex, const QString &AFileName, bool AWithBranchLengths,
                                bool AWithStats, double ACutoff);
    // In sequence-placement mode (IsSarvikMode) a side file gets the tree
    // lengths and at most AMaxTrees trees are written.
    bool ExportToNewickFile(const QString &AFileName, bool AWithBranchLengths, bool AWithStats,
                            double ACutoff, int AMaxTrees);

    // Newick input (the reader's unit); false with the list cleared on bad text.
    // AAsk answers the question about a missing ";" (no answer means No);
    // with AShowProgress, AProgress receives the percentage of clades read.
    bool ImportFromNewick(const QString &ANewickText, const QStringList *ANameList,
                          bool AShowProgress, const TAskYesNo &AAsk = {},
                          const std::function<void(int)> &AProgress = {});
    bool ImportFromNewickFile(const QString &AFileName, const QStringList *ANameList,
                              bool AShowProgress, const TAskYesNo &AAsk = {},
                              const std::function<void(int)> &AProgress = {});
    // Why the last import failed, in the program's words; empty after success.
    QString NewickImportError() const { return FImportError; }

    // Tree-session part.
    void WriteToSessionFile(TSessionWriter &F) const;
    void ReadFromSessionFile(TSessionReader &F, int ASessionVersion);

    int MRCAOfNames(const QString &ANameA, const QString &ANameB) const;
    bool GetNodeDefiningTaxa(int k, int &A, int &B) const;

    // Calibrations tied to the nodes of the first tree by their taxon names
    // and node labels; an unknown name raises EVexaError.
    void ResolveCalibrations(TCalibrations &ACalibrations);
    // Raises for unknown names like ResolveCalibrations; false when the
    // calibration still has no node.
    bool ResolveCalibration(TCalibrationTime &ACalibration);
    void SetNodeLabelsFromCalibrations(const TCalibrations &ACalibrations);

private:
    friend class TNewickReader;
    bool Accepts(const TTreeData &ATree) const;
    void ResolveCalibrationCore(TCalibrationTime &C);
    QString WriteNewick(const TTreeData &T, bool AShowLengths, bool AShowStats,
                        double ACutoff) const;

    std::vector<std::unique_ptr<TTreeData>> FTrees;
    std::unique_ptr<QStringList> FSpeciesNames;
    double FReserved = 0.0;
    QString FImportError;
};
