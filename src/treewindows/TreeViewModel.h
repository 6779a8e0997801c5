#pragma once

#include "foundation/VexaMatrix.h"
#include "treecontrol/TreeBox.h"
#include "treewindows/TreeDisplayActions.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class QIODevice;
class TAnalysisInfo;
class TCalibrations;
class TComputeParsimInfo;
class TMLTreeAnalyzer;
class TPartitionList;
class TReltimeComputer;
class TSessionReader;
class TSessionWriter;
class TTreeList;

// What the tree explorer shows, apart from any window: the three tree boxes
// (the trees as inferred or loaded, the bootstrap consensus, the dated tree),
// the result objects behind them, the flags every explorer action reads, how
// each kind of result is taken in and the tree session file. The window
// TTreeViewForm draws the boxes and forwards the user's choices here.
// Main thread only.
// Where Newick text first goes wrong, for a message: "line 3, column 17"
// for a parenthesis without its partner or a missing ";"; empty when the
// parentheses pair up and the text ends its tree.
QString NewickErrorPlace(const QString &AText);

class TTreeViewModel
{
public:
    // One entry per tree of a multi-tree list: the display switches of the
    // shown box and the four display actions when that tree was last shown.
    struct TreeDisplayState
    {
        bool ShowDivergenceTimes = false;
        bool ShowBLen = false;
        bool ShowNodeIds = false;
        bool ShowTimeScale = false;
        bool ShowCalibrationMarkers = false;
        bool HasFocus = false;
        std::int32_t FocusedIndex = 0;
        QString TimeUnit;
        bool IsLinearized = false;
        bool BranchLengthDisplayChecked = false;
        bool DivergenceTimesChecked = false;
        bool TimescaleChecked = false;
        bool NodeIdsChecked = false;
        bool Valid = false;
    };

    // The session file this program writes.
    static constexpr std::int32_t SessionVersion = 1001;
    // Older files than this belong to a product generation that is read no more.
    static constexpr std::int32_t OldestReadableVersion = 604;

    TTreeViewModel();
    ~TTreeViewModel();
    TTreeViewModel(const TTreeViewModel &) = delete;
    TTreeViewModel &operator=(const TTreeViewModel &) = delete;

    // ---- Tree boxes ------------------------------------------------------------
    TTreeBox &OriTree() { return *FOriTree; }
    TTreeBox &BootTree() { return *FBootTree; }
    TTreeBox &TimedTree() { return *FTimedTree; }
    const TTreeBox &OriTree() const { return *FOriTree; }
    const TTreeBox &BootTree() const { return *FBootTree; }
    const TTreeBox &TimedTree() const { return *FTimedTree; }
    // The box shown, always one of the three (or none before any is chosen).
    TTreeBox *Tree() const { return FTree; }
    void SetCurrentTree(TTreeBox *ATree) { FTree = ATree; }
    bool IsOriTree(const TTreeBox *ATree) const { return ATree == FOriTree.get(); }
    bool IsBootTree(const TTreeBox *ATree) const { return ATree == FBootTree.get(); }
    bool IsTimedTree(const TTreeBox *ATree) const { return ATree == FTimedTree.get(); }
    // 0, 1, 2 for the three boxes; -1 for none.
    int IndexOfTree(const TTreeBox *ATree) const;
    TTreeBox *TreeByIndex(int AIndex);

    // ---- Result objects (owned) ----------------------------------------------------
    TAnalysisInfo *AnalysisInfo() const { return FAnalysisInfo.get(); }
    TMLTreeAnalyzer *MLAnalyzer() const { return FMLAnalyzer.get(); }
    TComputeParsimInfo *ParsimInfo() const { return FParsimInfo.get(); }
    TReltimeComputer &ReltimeComputer() const { return *FReltimeComputer; }
    TCalibrations *Calibrations() const { return FCalibrations.get(); }
    // The window's calibrations, made empty on first use.
    TCalibrations &EnsureCalibrations();
    // The full, symmetric pairwise distance matrix of the taxa of OriTree, or none.
    const std::shared_ptr<TDoubleMatrix> &DistMatrix() const { return FDistMatrix; }
    void SetDistMatrix(std::shared_ptr<TDoubleMatrix> AMatrix);
    // The per-taxon parsimony site states behind ParsimInfo (bit-coded: one
    // byte per site for nucleotides, one 32-bit word per site otherwise).
    const std::vector<QByteArray> *ParsimSeqs() const { return FParsimSeqsView; }

    // Takes the parsimony information of a parsimony result. With ASeqs the
    // model keeps the sequences and points the information at them; without,
    // the information must already point at sequences that live as long as
    // the model (those of the analysis record handed over next).
    void SetParsimInfo(std::unique_ptr<TComputeParsimInfo> AInfo,
                       std::vector<QByteArray> ASeqs = {});
    // The parsimony statistics of the tree OriTree shows now: its number in
    // the list, the list's size, its Fitch length and CI, RI and RC over all
    // sites, then over the parsimony-informative sites (worked out once per
    // tree number). False without parsimony information or a drawn list tree.
    struct TParsimonyFacts
    {
        int TreeNumber = 0;
        int NoOfTrees = 0;
        double TreeLength = 0.0;
        std::array<double, 6> Indices{};
    };
    bool OriTreeParsimonyFacts(TParsimonyFacts &AFacts) const;

    // ---- Result intake -------------------------------------------------------------
    // A finished analysis. The model owns the record from the call on, with
    // the likelihood analyzer, partition list and RelTime computer it holds
    // (moved out of the record, so each is freed once). AHasSequenceData: the
    // main window holds sequence data. Raises EVexaError when the result
    // cannot be shown; the record is then still the model's.
    void SetAnalysisInfo(std::unique_ptr<TAnalysisInfo> AInfo, bool AHasSequenceData);
    // A ready tree list (taken). AName only names the window. Clears what was shown first.
    void DisplayTreeList(std::unique_ptr<TTreeList> AList);
    // A Newick file; false, with the reason and, where one can be told, the
    // line and column in LastError, when it cannot be read.
    bool ImportNewick(const QString &AFileName, bool AFlag);
    void SetOriTreeList(std::unique_ptr<TTreeList> AList);
    void SetBootPartitions(std::unique_ptr<TPartitionList> AList);
    void SetTimedTreeList(std::unique_ptr<TTreeList> AList);
    // "taxon=group" lines: group attributes of every box that holds trees.
    void ApplyGroupInfo(const QStringList &AGroupNames);
    // Fills a group attribute from "Private/Group/<name>.dat" when that file
    // exists; false when it does not, cannot be read or the name is no plain
    // file name.
    static bool LoadGroupAttribFile(TNodeAttrib &AAttrib);
    void SetupMLCallbacks();
    void SetupParsimonyCallbacks();
    // The likelihood procedures of the boxes. Both work on a copy of the
    // analyzer with ATree's own topology and rooting put in, so the analyzer
    // and its results stay as they were, and give the lengths back in ATree's
    // numbering. Raise EVexaError for a tree of other taxa.
    // Node heights, as branch lengths of the rooted ATree: the analyzer's
    // clocked tree for a clock analysis, RelTime heights otherwise; ABox's
    // second value becomes the analyzer's log likelihood.
    void ComputeMLNodeHeights(TTreeBox &ABox, TTreeData &ATree);
    // The branch lengths of ATree's topology optimised under the analyzer's
    // model; returns the log likelihood, which also becomes ATree's value.
    double ComputeMLBranchLengths(TTreeData &ATree);
    // Empties the three boxes and the matrix (before a new list or session).
    void ClearTrees();
    QString LastError;

    // ---- Tree session file -----------------------------------------------------------
    void WriteSession(QIODevice &ADevice);
    // Reads a whole session into this (fresh) model. False without a message
    // when the file does not start with "#VTS"; raises EVexaError with the
    // reason and the byte offset when it is damaged, truncated, of a newer or
    // an older generation, or of another platform.
    bool ReadSession(QIODevice &ADevice, const QString &AFileName);

    // ---- Display states of a multi-tree list ---------------------------------------
    // The Checked states of the four display actions the entries keep.
    struct TDisplayActionChecks
    {
        bool BranchLengthDisplay = false, DivergenceTimes = false, Timescale = false,
             NodeIds = false;
    };
    void SaveTreeDisplayState(int i, int ATreeNumber, const TDisplayActionChecks &AChecks);
    void InitTreeDisplayStates(const TDisplayActionChecks &AChecks);
    std::vector<TreeDisplayState> TreeDisplayStates{1};
    int TreeDisplayStatesSavedFor = 1;

    // ---- The tab set -------------------------------------------------------------------
    // The tab texts for the boxes as filled now ("Original Tree" / "Consensus
    // tree", "Bootstrap tree" / "Bootstrap consensus tree", "Datree"); empty
    // when only OriTree holds trees.
    QStringList TreeTabNames() const;
    // The box a tab text shows, or none.
    TTreeBox *TreeForTab(const QString &ATabText);
    // Whether the tree-number panel shows for the shown box: a list of more
    // than one tree with a list tree shown (not the consensus), never for a
    // dated result nor the dated tree.
    bool ShowsMultiTreePanel() const;

    // ---- Ancestral states ----------------------------------------------------------------
    TTreeBox::TAncStateProc AncStateAllProc, AncStateAllExtProc, AncStateMostProbProc,
        AncStateUnambiguousProc;
    void ParsimonyAllStatesProc(QStringList &AStates, int ASiteIndex, const TTreeData &ATree);
    void ParsimonyUnambiguousProc(QStringList &AStates, int ASiteIndex, const TTreeData &ATree);
    void MLAllStatesProc(QStringList &AStates, int ASiteIndex, const TTreeData &ATree);
    void MLMostProbableProc(QStringList &AStates, int ASiteIndex, const TTreeData &ATree);
    void MLUnambiguousProc(QStringList &AStates, int ASiteIndex, const TTreeData &ATree);
    // True when a procedure is set and the shown tree can draw states.
    bool HasAncestralStates() const;
    bool CanComputeTimes() const;
    void GetNewickExportState(TNewickExportOptions &AOptions) const;

    // ---- Flags -------------------------------------------------------------------------
    bool TreesAssigned = false;
    bool HasBootTree = false, HasTimedTree = false;
    bool NoActiveData = false;
    bool RootingMode = false;
    bool WizardMode = false;
    bool CanLinearize = false;
    bool HasSpeciesInfo = false;
    bool FromSession = false;
    bool ClockSession = false;
    bool TimesComputed = false;
    bool ParsimonyRunning = false;
    bool EditingAllowed = true;
    bool CalibrationMode = false;
    bool CalibrationPending = false;
    // A subtree cut from a timetree keeps the relative times as its lengths;
    // calibrated, its TimeFactor turns them into divergence times.
    enum class TSubtreeLengths
    {
        BranchLengths,
        RelativeTimes,
        CalibratedTimes
    };
    TSubtreeLengths SubtreeLengths = TSubtreeLengths::BranchLengths;
    bool HasSubtreeTimes(const TTreeBox *ATree) const
    {
        return SubtreeLengths != TSubtreeLengths::BranchLengths && IsOriTree(ATree);
    }
    // The Checked states of the three arrangement actions (kept in sessions).
    bool RootOnMidpointChecked = false, BalancedTreeChecked = false, InputOrderTreeChecked = false;
    // The tree numbers of the two list boxes (kept in sessions).
    std::int32_t OriTreeIndex = 1, BootTreeIndex = 1;
    // How big each box was drawn in each tree style it left, and before a
    // fit to the window, by box and style: a style chosen again, or Fit
    // switched off, brings that size back.
    std::map<std::pair<const TTreeBox *, int>, TTreeSizing> StyleSizing, SizingBeforeFit;
    QString SessionFileName;

private:
    void ReadSessionFields(TSessionReader &F, std::int32_t AVersion, const QString &AFileName);
    void WriteParsimonyBlock(TSessionWriter &F);
    void ReadParsimonyBlock(TSessionReader &F);
    void SetBootLeastSquaresBLens();
    double ParsimonyBLens(TTreeData &ATree);

    std::unique_ptr<TTreeBox> FOriTree, FBootTree, FTimedTree;
    TTreeBox *FTree = nullptr;
    std::unique_ptr<TAnalysisInfo> FAnalysisInfo;
    std::unique_ptr<TMLTreeAnalyzer> FMLAnalyzer;
    std::unique_ptr<TComputeParsimInfo> FParsimInfo;
    std::vector<QByteArray> FParsimSeqs;
    const std::vector<QByteArray> *FParsimSeqsView = nullptr;
    mutable std::map<int, TParsimonyFacts> FParsimonyFacts;
    std::unique_ptr<TReltimeComputer> FReltimeComputer;
    std::unique_ptr<TCalibrations> FCalibrations;
    std::shared_ptr<TDoubleMatrix> FDistMatrix;
};
