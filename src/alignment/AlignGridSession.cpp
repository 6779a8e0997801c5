/*
 * Copies the state of an alignment grid into a session record and back. Saving goes field by
 * field; loading first builds a separate sequence list, hands it to the grid, and only then
 * restores the view settings and the positions, which depend on the grid's size. A field added to
 * one direction needs its counterpart in the other.
 */
#include "alignment/AlignGrid.h"

#include "datafiles/AlignmentSessionFile.h"
#include "datamodel/Sequences.h"

#include <algorithm>

void TAlignGrid::SaveSessionData(TAlignmentSessionGrid &AGrid)
{
    AGrid.GridVersion = AlignmentSessionVersion;
    AGrid.Title = Title();
    AGrid.IsDNA = IsDNA();
    AGrid.IsProteinCoding = FSequences->IsCoding;
    AGrid.CodeTableName = CodeTableName;
    AGrid.CodeTable = CodeTable;
    AGrid.Sequences.clear();
    AGrid.Sequences.reserve(std::size_t(NoOfSeqs()));
    for (int i = 0; i < NoOfSeqs(); ++i) {
        TSequence &seq = *GetSequence(i);
        // The braces fill the record by position, so their order must match its fields;
        // LoadSessionData reads these values back as Name, Info, Accession, Residues, MarkedSite
        // and TraceFile.
        AGrid.Sequences.push_back({seq.SeqName, FirstFurtherText(seq), SecondFurtherText(seq),
                                   seq.SeqData(), seq.MarkedSite, seq.OtherInfo});
    }
    AGrid.SearchMotif = SearchMotif;
    AGrid.HighlightSearchBox = HighlightSearchBox;
    AGrid.EditEnabled = EditEnabled;
    AGrid.AlignEnabled = AlignEnabled;
    AGrid.ForceAlignment = ForceAlignment;
    AGrid.ShowColor = ShowColor;
    AGrid.ShowBGColor = ShowBGColor;
    AGrid.FirstVisibleColumn = LeftCol;
    AGrid.FirstVisibleRow = TopRow;
    AGrid.SelectionLeft = FSelection.Left;
    AGrid.SelectionRight = FSelection.Right;
    AGrid.SelectionTop = FSelection.Top;
    AGrid.SelectionBottom = FSelection.Bottom;
    AGrid.HighlightFrequent = HighlightFrequent;
    AGrid.FrequencyThreshold = FrequencyThreshold;
}

void TAlignGrid::LoadSessionData(const TAlignmentSessionGrid &AGrid)
{
    TSequenceList list;
    list.Title = AGrid.Title;
    list.IsNuc = AGrid.IsDNA;
    list.IsCoding = AGrid.IsProteinCoding;
    for (const TAlignmentSessionSequence &s : AGrid.Sequences) {
        auto seq = std::make_unique<TSequence>();
        seq->SeqName = s.Name;
        FirstFurtherText(*seq) = s.Info;
        SecondFurtherText(*seq) = s.Accession;
        seq->SetSeqData(s.Residues);
        // A mark beyond the sequence would point at nothing.
        seq->MarkedSite = s.MarkedSite > 0 && s.MarkedSite <= s.Residues.size() ? s.MarkedSite : 0;
        seq->OtherInfo = s.TraceFile;
        list.Add(std::move(seq));
    }
    CodeTableName = AGrid.CodeTableName;
    CodeTable = AGrid.CodeTable;
    // Without sequences the grid is emptied, and the title and type flags are set after Clear so
    // that they stand whatever it resets.
    if (list.Count() > 0)
        AssignSequences(list);
    else {
        Clear();
        SetTitle(list.Title);
        SetIsDNA(list.IsNuc);
        SetIsProteinCoding(list.IsCoding);
    }
    SearchMotif = AGrid.SearchMotif;
    HighlightSearchBox = AGrid.HighlightSearchBox;
    EditEnabled = AGrid.EditEnabled;
    AlignEnabled = AGrid.AlignEnabled;
    ForceAlignment = AGrid.ForceAlignment;
    ShowColor = AGrid.ShowColor;
    ShowBGColor = AGrid.ShowBGColor;
    // Records below version 110 leave the grid's present values of these two settings in place.
    if (AGrid.GridVersion >= 110) {
        HighlightFrequent = AGrid.HighlightFrequent;
        FrequencyThreshold = AGrid.FrequencyThreshold;
    }
    // Positions from the file are kept inside the grid.
    LeftCol =
        std::clamp(AGrid.FirstVisibleColumn, FixedCols(), std::max(FixedCols(), FColCount - 1));
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow: one fixed row and a row count of 1 give the bounds 1 and 1.
    TopRow = std::clamp(AGrid.FirstVisibleRow, FixedRows(), std::max(FixedRows(), FRowCount - 1));
    SetCurrentCell(AGrid.SelectionLeft, AGrid.SelectionTop);
    SetGridSelection(
        {AGrid.SelectionLeft, AGrid.SelectionTop, AGrid.SelectionRight, AGrid.SelectionBottom});
    // Comes after all the assignments, so a freshly loaded grid counts as unmodified.
    IsModified = false;
    Invalidate();
}
