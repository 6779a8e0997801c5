#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class TColList;
class TSequence;
struct TAlignmentSessionGrid;
class TSequenceList;

// A rectangle of grid cells, columns Left..Right and rows Top..Bottom.
struct TGridRect
{
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    bool operator==(const TGridRect &) const = default;
};

enum TGridUndoKind : std::uint8_t
{
    guDeleteResidues = 0,
    guInsertResidues = 1,
    guMoveSequence = 2,
    guMarkSite = 3,
    guAddSequence = 4,
    guDeleteSequence = 5,
    guEditGroupName = 6,
    guEditName = 7,
    guReplaceResidues = 8,
};

enum TFixedRowStyle
{
    frConserved = 0,
    frStrictConsensus = 1,
    frMajorityConsensus = 2
};

// One undo record: what undoing one step of an edit puts back.
class TUndoInfo
{
public:
    TUndoInfo();
    ~TUndoInfo();
    TUndoInfo(const TUndoInfo &) = delete;
    TUndoInfo &operator=(const TUndoInfo &) = delete;

    TGridUndoKind UndoKind = guDeleteResidues;
    int FromSite = 0;
    int FromSeq = 0;
    int ToSite = 0;
    int ToSeq = 0;
    int SavedCol = 0;
    int SavedRow = 0;
    int SavedLeftCol = 0;
    int SavedTopRow = 0;
    TGridRect SavedSelection;
    QStringList Lines;
    bool Chained = false;
    // Removals that cleared marks keep every block sequence's mark from
    // before, so that undoing puts the marks back with the residues.
    std::vector<int> SavedMarks;
    // A deleted row kept whole, so that undoing gives back every field of it.
    std::unique_ptr<TSequence> Removed;
};

// The undo stack, newest last; owns its records.
class TUndoInfoList
{
public:
    int Count() const { return int(FItems.size()); }
    TUndoInfo *Items(int AIndex) const;
    TUndoInfo *Last() const { return FItems.empty() ? nullptr : FItems.back().get(); }
    TUndoInfo *Add(std::unique_ptr<TUndoInfo> AInfo);
    // Frees the record at AIndex.
    void Delete(int AIndex);
    void Clear() { FItems.clear(); }

private:
    std::vector<std::unique_ptr<TUndoInfo>> FItems;
};

// The text clipboard the grid copies to and pastes from; the window passes
// the system clipboard, tests a string.
class IAlignGridClipboard
{
public:
    virtual ~IAlignGridClipboard() = default;
    virtual bool HasText() const = 0;
    virtual QString Text() const = 0;
    virtual void SetText(const QString &AText) = 0;
};

// The boxes the grid shows: warnings with Cancel and Ignore, errors with OK.
// Without a window nobody answers and every question is cancelled.
class IAlignGridDialogs
{
public:
    virtual ~IAlignGridDialogs() = default;
    // True for Ignore, false for Cancel.
    virtual bool WarnCancelIgnore(const QString &AMessage) = 0;
    virtual void ShowError(const QString &AMessage) = 0;
    // The please-wait text of a long block edit; empty hides it.
    virtual void WaitText(const QString &) {}
};

// Sizes that come from the screen's font and the widget; a window sets them,
// the defaults suit a test.
struct TAlignGridMetrics
{
    std::function<int(const QString &)> TextWidth;
    std::function<int(const QString &)> TextHeight;
    int GridWidth = 800;
    int ScrollBarWidth = 16;
    TAlignGridMetrics();
};

// The alignment editing grid without its widget: sequences in rows under one
// fixed summary row, sites in columns right of the descriptor columns, the
// platform grid's current cell, selection and scroll position, every edit
// with its undo record, motif search and marks, translation, consensus,
// names and clipboard texts. The widget draws it and forwards input.
class TAlignGrid
{
public:
    TAlignGrid();
    ~TAlignGrid();
    TAlignGrid(const TAlignGrid &) = delete;
    TAlignGrid &operator=(const TAlignGrid &) = delete;

    // ---- published properties ----
    bool EditEnabled = true;
    bool AlignEnabled = true;
    bool ForceAlignment = false;
    bool ShowColor = true;
    bool ShowBGColor = false;
    QString CodeTableName;
    QString CodeTable;
    bool HighlightSearchBox = false;
    TFixedRowStyle FixedRowStyle = frConserved;
    bool ShowFixedRow() const { return FShowFixedRow; }
    void SetShowFixedRow(bool AValue);
    bool ShowFixedCol() const { return FShowFixedCol; }
    void SetShowFixedCol(bool AValue);

    // ---- fields ----
    QStringList NucleotideTexts;
    TUndoInfoList UndoRecords;
    bool IsModified = false;
    bool Translated = false;
    QString SearchMotif;
    int AnchorCol = 0;
    int AnchorRow = 0;
    bool HighlightFrequent = false;
    int FrequencyThreshold = 100;
    bool RowOrderLocked = false;
    bool NameColumnFitted = false;
    // True while the widget's name editor holds the input focus: copy, cut,
    // paste and undo then belong to the editor, and the grid leaves them.
    bool NameEditorFocused = false;
    TSequenceList &Sequences() const { return *FSequences; }
    TColList &Columns() const { return *FColumns; }
    TAlignGridMetrics Metrics;
    IAlignGridClipboard *Clipboard = nullptr; // not owned
    IAlignGridDialogs *Dialogs = nullptr;     // not owned

    // ---- the platform grid's state ----
    int Col() const { return FCol; }
    int Row() const { return FRow; }
    // Moves the current cell (clamped to the grid) and collapses the
    // selection onto it, as the platform grid does.
    void SetCurrentCell(int ACol, int ARow);
    const TGridRect &Selection() const { return FSelection; }
    // The platform grid's selection setter: normalised, limited to the grid,
    // raised to the first non-fixed cell, ignored without range selection.
    void SetGridSelection(const TGridRect &ARect);
    int LeftCol = 1;
    int TopRow = 1;
    int ColCount() const { return FColCount; }
    int RowCount() const { return FRowCount; }
    int FixedCols() const;
    int FixedRows() const { return FShowFixedRow ? 1 : 0; }
    // Columns and rows the widget shows at once.
    int VisibleColCount = 20;
    int VisibleRowCount = 10;
    bool RangeSelect = true;
    int ColWidth0 = 64;
    int DefaultColWidth = 10;
    int DefaultRowHeight = 18;
    // Drawing cells calls back here; redraws are counted for tests.
    std::function<void()> OnInvalidate;

    // ---- content ----
    void Clear();
    QString Title() const;
    void SetTitle(const QString &AValue);
    bool IsDNA() const;
    void SetIsDNA(bool AValue);
    bool IsProteinCoding() const;
    void SetIsProteinCoding(bool AValue);
    bool IsEmpty() const { return NoOfSeqs() == 0; }
    int NoOfSeqs() const;
    TSequence *GetSequence(int AIndex) const;
    int SequenceLength(int AIndex) const;
    int MaxSeqLength() const;
    int MinSeqLength() const;
    bool HasGroupNames() const;
    void AssignSequences(const TSequenceList &AList);
    void ResetAfterAssign();
    void GetSequences(TSequenceList &AList) const;
    void UpdateColCount();
    void UpdateRowCount();
    void FitColumnWidths();
    void FitRowHeight();
    void FitLayout();
    // The text of sequence AIndex; an empty text outside the list.
    const QString &SeqText(int AIndex) const;

    // ---- sites ----
    int ColumnOfSite(int ASite) const { return ASite + FixedCols() - 1; }
    void GoToSite(int ASite, bool AWithGaps);
    int GetSiteIndex(bool AWithGaps) const;
    void ScrollSelectionIntoView();
    // Moves the cursor, keeping the selection, and scrolls the view to it.
    void MoveCurrentIntoView(int ACol, int ARow);

    // ---- translated view ----
    void Translate();
    void Untranslate();
    QChar TranslateCodon(const QString &ACodon) const;

    // ---- selection ----
    void SelectedSiteRange(int &AFromSite, int &AToSite) const;
    void SelectedSeqRange(int &AFromSeq, int &AToSeq) const;
    bool SitesSelected() const;
    bool SequencesSelected() const;
    bool ColumnsSelected() const;
    int GetNoOfSelectedSites() const;
    int GetNoOfSelectedSeqs() const;
    void SelectSequenceRow(int AIndex);
    void SelectSiteColumn(int AColumn);
    void SelectSequences();
    void SelectSites();
    void SetSelection(int ALeft, int ATop, int ARight, int ABottom);
    void GetSelection(int &AFromSite, int &AFromSeq, int &AToSite, int &AToSeq) const;
    void SelectRange(int AFromSite, int AFromSeq, int AToSite, int AToSeq);
    void SelectAll();
    void CollapseSelection();
    bool CellSelected(int ACol, int ARow) const;

    // ---- the fixed top row ----
    QString FixedRowText(int AColumn) const;

    // ---- block editing ----
    void InsertText(int ASeq, int ASite, const QString &AText);
    void DeleteText(int ASeq, int ASite, int ACount);
    void InsertLines(int ASite, int AFromSeq, const QStringList &ALines);
    void DeleteBlock(int AFromSite, int AFromSeq, int AToSite, int AToSeq);
    void InsertBlock(const QStringList &ALines);
    void InsertGaps();
    void ReplaceBlock(const QStringList &ALines);
    void DeleteSelection();
    void DeleteGaps();
    void DeleteGapOnlySites();
    void ToUpperCase();
    void MoveRight();
    void MoveLeft();
    void MoveSequence(int AFromRow, int AToRow);
    void MoveSequencesUp();
    void MoveSequencesDown();
    void RowMoved(bool AIsColumn, int AFromIndex, int AToIndex);

    // ---- motifs and marks ----
    void SetSearchMotif(const QString &AMotif);
    bool MotifMatches(const QString &ACandidate) const;
    bool MotifCoversSite(int ASeq, int ASite) const;
    bool FindMotif();
    bool FindNextMotif();
    bool FindPreviousMotif();
    int FindResidueMotifForward(int ASeq, int AFrom) const;
    int FindResidueMotifBackward(int ASeq, int AFrom) const;
    int FindExactMotifForward(int ASeq, int AFrom) const;
    int FindExactMotifBackward(int ASeq, int AFrom) const;
    bool HasMarkedSites() const;
    void SetMarkedSite(int ASeq, int ASite);
    void MarkSite();
    void UnmarkSite();
    bool FindMarkedSite();
    void AlignMarkedSites();

    // ---- sequences and names ----
    void AddSequence(std::unique_ptr<TSequence> ASeq);
    void InsertSequence(std::unique_ptr<TSequence> ASeq);
    void AddSequences(TSequenceList &AList);
    void AppendSequences(TSequenceList &AList);
    void AddEmptySequence();
    void AppendEmptySequence();
    void AddFromClipboard();
    void DeleteSequences();
    void InsertSequenceAt(int AIndex, std::unique_ptr<TSequence> ASeq);
    void RemoveSequenceAt(int AIndex);
    int IndexOfName(const QString &AName) const;
    static int FindForbiddenChar(const QString &AName);
    // True for a letter that nucleotide (ADna) or protein data accept.
    static bool IsGridLetter(QChar C, bool ADna);
    void CheckSequenceName(TSequence &ASeq) const;
    // The checks of the in-place editor on its text for sequence AIndex; on
    // refusal the error box is shown, ASelStart/ASelLength say what the
    // editor selects, and the result is false (the edit stays open).
    bool AcceptNameEdit(int AIndex, const QString &AText, int &ASelStart, int &ASelLength);
    bool AcceptGroupNameEdit(int AIndex, const QString &AText, int &ASelStart, int &ASelLength);
    void RenameSequence(int AIndex, const QString &AName);
    void SetGroupName(int AIndex, const QString &AName);
    void ReverseComplement();
    void Reverse();
    void Complement();
    void SortByName(int ADirection);

    // ---- session file ----
    // The grid's part of an alignment session (the font is the window's);
    // saving clears IsModified, loading replaces the sequences and empties
    // the undo list.
    void SaveSessionData(TAlignmentSessionGrid &AGrid);
    void LoadSessionData(const TAlignmentSessionGrid &AGrid);

    // ---- text exports ----
    // Nothing is written, and no file made, for an empty grid; a failed
    // write leaves any earlier file and raises EVexaError. None clears
    // IsModified: a copy holds neither the marks nor the notes of the
    // session, so only a session save makes the alignment saved.
    void ExportToFASTA(const QString &AFileName);
    void ExportToNEXUS(const QString &AFileName);
    void ExportToNativeFormat(const QString &AFileName);
    QByteArray FASTAText() const;
    QByteArray NEXUSText() const;
    QByteArray NativeFormatText() const;

    // ---- undo ----
    bool CanUndo() const { return UndoRecords.Count() > 0; }
    void Undo();

    // ---- clipboard ----
    void CopyToClipboard();
    void CutToClipboard();
    void PasteFromClipboard();
    // Reads FASTA lines into AList; false when the user cancelled (AList is
    // then empty).
    bool ReadFastaLines(const QStringList &ALines, TSequenceList &AList, bool ACheck);
    void PasteSequenceRecords();
    bool ConfirmRecordDataType(const QStringList &ALines);
    bool ConfirmBlockCharacters(const QStringList &ALines);
    void GetSelectedSequences(TSequenceList &AList) const;
    bool HasAlignableData() const;
    bool CanCopy() const;
    bool CanCut() const;
    bool CanDeleteGaps() const;
    bool CanPaste() const;
    QString DataTypeName() const;

    // The first and second further descriptive texts of a sequence: its free
    // information and its accession.
    static QString &FirstFurtherText(TSequence &ASeq);
    static QString &SecondFurtherText(TSequence &ASeq);

    // Site counts of each letter at each site, for highlighting frequent residues.
    std::vector<std::vector<int>> SiteCounts;

private:
    std::unique_ptr<TSequenceList> FSequences;
    std::unique_ptr<TColList> FColumns;
    bool FShowFixedRow = true;
    bool FShowFixedCol = true;
    int FCol = 1;
    int FRow = 1;
    TGridRect FSelection{1, 1, 1, 1};
    int FColCount = 2;
    int FRowCount = 2;
    // How many sequences have each length, so the longest and shortest are
    // known without walking the rows.
    std::map<int, int> FLengthCounts;

    void Invalidate() const;
    int CurrentSeq() const { return FRow - FixedRows(); }
    int CurrentSite() const { return FCol - FixedCols() + 1; }
    // Moves the current cell and leaves the selection as it is.
    void MoveCurrent(int ACol, int ARow);
    // Chains every record pushed after index AFirst to it, so that one undo
    // takes back the whole edit.
    void ChainSince(int AFirst);
    bool Reaches(int ASeq, int ASite) const { return SequenceLength(ASeq) >= ASite; }
    TUndoInfo *PushUndo(TGridUndoKind AKind, int AFromSite, int AFromSeq, int AToSite, int AToSeq);
    void SetChainedOnLast(bool AChained);
    // Text changes of one sequence that keep the length counts and the mark.
    void SetText(int ASeq, const QString &AText);
    void InsertInto(int ASeq, int ASite, const QString &AText);
    QString RemoveFrom(int ASeq, int ASite, int ACount);
    void CountLength(int ALength, int ADelta);
    static qsizetype RoomToGrow(qsizetype ALength);
    static void KeepRoom(TSequence &ASeq);
    void RebuildLengthCounts();
    void ScrollCurrentIntoView();
    void RecordMarks(TUndoInfo &AInfo, int AFromSite, int AToSite);
    void RestoreMarks(const TUndoInfo &AInfo);
    void ReplaceInPlace(int ASeq, int ASite, const QString &AText);
    // Pushes the record of a block removal (what each sequence loses, and
    // the marks it clears), then removes the block.
    void DeleteBlockRecorded(int AFromSite, int AFromSeq, int AToSite, int AToSeq);
    bool AcceptEdit(int AIndex, const QString &AText, bool AGroupName, int &ASelStart,
                    int &ASelLength);
    // "Sequence n" for the first n from AFirst on that no sequence bears.
    QString FreeSequenceName(int AFirst) const;
    bool ResidueRun(int ASeq, int AStart, int ACount, QString &ARun, int &ALastSite) const;
    void NameColumnWiden(const QString &AName);
    int NameSortOrder() const;
    void SetNameSortOrder(int AValue);
    void ReplaceSelectedSites(const std::function<QString(const TSequence &, int, int)> &AMake);
    bool Ask(const QString &AMessage) const;
    void ShowErrorBox(const QString &AMessage) const;
};
