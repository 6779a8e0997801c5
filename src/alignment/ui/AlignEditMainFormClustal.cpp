// The explorer's alignment by the built-in aligner: the checks on the
// selection, the options page, the codon preparation and putting the
// aligned rows back.
#include "alignment/ui/AlignEditMainForm.h"

#include "alignment/AlignGrid.h"
#include "alignment/ClustalOptionsReply.h"
#include "alignment/ClustalW.h"
#include "alignment/ClustalWThread.h"
#include "alignment/ui/AlignEditMuscleCommand.h"
#include "alignment/ui/AlignGridView.h"
#include "datafiles/GeneticCodeChoice.h"
#include "datamodel/Sequences.h"
#include "foundation/ErrorMessages.h"
#include "foundation/UserQuestions.h"

#include <QCoreApplication>
#include <QTabWidget>
#include <algorithm>

namespace {

void ShowError(const QString &AMessage)
{
    MessageSink().ShowError(AMessage, 0);
}
// Only an explicit Yes counts; whatever else the question returns is treated as a refusal.
bool Confirmed(const QString &AQuestion)
{
    return UserQuestions().AskYesNo(AQuestion) == TQuestionAnswer::Yes;
}

} // namespace

// Worked out afresh from the grid and RequestUntranslate, so the page that is opened and the page
// under which its reply is stored agree as long as neither changes in between. A protein grid wins
// over RequestUntranslate.
TClustalOptionsPage TAlignEditMainForm::ClustalOptionsPage() const
{
    if (!CurrentGrid().IsDNA())
        return TClustalOptionsPage::Protein;
    return ClustalW->RequestUntranslate ? TClustalOptionsPage::Codons : TClustalOptionsPage::DNA;
}

// The checks run while the window still takes commands. From setEnabled(false) on, every way out
// has to enable it again: the cancel handler, a failed or declined reply, an early return of
// DoClustalExecute, or ClustalWTerminated after a run.
void TAlignEditMainForm::ActionClustalAlignExecute(QObject *ASender)
{
    TAlignGrid &grid = CurrentGrid();
    if (grid.IsEmpty())
        return;
    // Zero means that no cursor is remembered. Without this reset a run on a selection would move
    // the cursor to the place kept from an earlier run on all sequences.
    CursorRow = 0;
    CursorResidues = 0;
    if (!grid.SitesSelected() && !grid.SequencesSelected()) {
        if (!Confirmed(QStringLiteral("Nothing selected for alignment. Select all?")))
            return;
        // RememberCursor reads the current cell and the scroll position, so it has to come before
        // SelectAll changes the selection.
        RememberCursor();
        grid.SelectAll();
        CurrentGridView()->Refresh();
    }
    if (grid.GetNoOfSelectedSeqs() < 2) {
        ShowError(
            QStringLiteral("You need to have more than one sequence selected for alignment."));
        return;
    }
    if (!grid.HasAlignableData()) {
        ShowError(QStringLiteral("Alignable data not found. Cannot align only indels"));
        return;
    }
    setEnabled(false);
    // Set before ClustalOptionsPage is asked, because that method reads it. Any other sender, a
    // null one included, asks for a plain alignment and clears the flag of an earlier codon run.
    ClustalW->RequestUntranslate = ASender == ActionClustalAlignCodons;
    const TClustalOptionsPage page = ClustalOptionsPage();
    // The options page answers later; without the browser the dialog asks at once.
    if (IHtmlOptionsPages *pages = HtmlOptionsPages()) {
        THtmlOptionsPageRequest request = ClustalOptionsPageRequest(
            page, ClustalOptionsPresetScript(*ClustalW, page, GetCodeTableName()));
        request.OnCancel = [this] { ClustalOptionsCancelled(); };
        if (!pages->OpenOptionsPage(request, this, [this](const QStringList &AReply) {
                ProcessClustalOptionsReply(AReply);
            }))
            ClustalOptionsCancelled();
        return;
    }
    QStringList values = ClustalOptionValues(*ClustalW, page, GetCodeTableName());
    // The dialog edits values in place, so on acceptance the same list is the reply. A dialog that
    // is not installed counts as cancelled.
    if (!ChooseClustalOptions || !ChooseClustalOptions(page, values)) {
        ClustalOptionsCancelled();
        return;
    }
    ProcessClustalOptionsReply(values);
}

void TAlignEditMainForm::ClustalOptionsCancelled()
{
    ActionClustalAlign->setEnabled(true);
    setEnabled(true);
}

// Only the cursor cell: everything is aligned, and the cursor stays on its
// residue afterwards.
void TAlignEditMainForm::RememberCursor()
{
    // Splits the cells up to and including the cursor into residues and gaps. With the cursor on
    // site 4 of "AC-GT" this gives 3 residues and 1 gap. ClustalWTerminated finds the residue
    // again by its count, since gaps move it to another site.
    const TAlignGrid &grid = CurrentGrid();
    CursorResidues = 0;
    CursorGaps = 0;
    const QString &text = grid.SeqText(grid.Row() - grid.FixedRows());
    const int site = grid.Col() - grid.FixedCols() + 1;
    // A cursor behind the end of a shorter sequence counts that whole sequence and nothing more.
    for (int i = 0; i < site && i < text.size(); ++i)
        ++(text.at(i) == QLatin1Char('-') ? CursorGaps : CursorResidues);
    CursorRow = grid.Row();
    CursorLeftCol = grid.LeftCol;
    CursorTopRow = grid.TopRow;
}

// Reached from the options page's callback or straight from the dialog, with the window disabled
// in both cases. A reply whose first value holds RENDER_PROCESS_ERROR is a failure message and not
// a list of options.
void TAlignEditMainForm::ProcessClustalOptionsReply(const QStringList &AValues)
{
    try {
        if (!AValues.isEmpty() && AValues.first().contains(QLatin1String("RENDER_PROCESS_ERROR")))
            throw EVexaError(AValues.first());
        // SetGeneticCode reports an unknown name by returning false. Raising it here ends the
        // storing and leads to the handler below, so no alignment starts with a code the user did
        // not choose.
        StoreClustalOptionValues(
            *ClustalW, ClustalOptionsPage(), AValues, [this](const QString &AName) {
                if (!SetGeneticCode(AName))
                    throw EVexaError(QStringLiteral("Unknown genetic code: ") + AName);
            });
        if (ClustalW->OpenGuideTreeFile) {
            if (!Confirmed(QStringLiteral("Would you like to specify the guide tree now?"))) {
                setEnabled(true);
                return;
            }
            const QString tree = ChooseOpenFile
                                     ? ChooseOpenFile(QStringLiteral(
                                           "Newick Trees (*.nwk *.dnd *.tre *.ph);;All (*)"))
                                     : QString();
            // A cancelled file choice leaves GuideTreeFile as it was, and the run goes on.
            if (!tree.isEmpty())
                ClustalW->GuideTreeFile = tree;
        }
    } catch (const EVexaError &E) {
        ShowError(QStringLiteral("Oh no! An error has occurred: ") + E.message());
        setEnabled(true);
        return;
    }
    DoClustalExecute();
}

void TAlignEditMainForm::DoClustalExecute()
{
    try {
        // ClustalCodonDna being filled is what marks a codon run further down and in
        // ClustalWTerminated, so leftovers of an earlier run must go first.
        ClustalCodonDna.clear();
        QStringList protein;
        if (ClustalW->RequestUntranslate && !PrepareClustalCodons(protein)) {
            setEnabled(true);
            return;
        }
        TAlignGrid &grid = CurrentGrid();
        if (!grid.SitesSelected() && !grid.SequencesSelected()) {
            RememberCursor();
            grid.SelectAll();
        }
        TSequenceList list;
        grid.GetSelectedSequences(list);
        if (list.Count() < 2) {
            setEnabled(true);
            return;
        }
        QStringList texts, names;
        for (int i = 0; i < list.Count(); ++i) {
            texts << list.Items(i)->SeqData();
            names << list.Items(i)->SeqName;
        }
        // In a codon run the aligner gets the translations but the names of the DNA rows. Both
        // lists come from the same selection in the same order, so index i means the same sequence
        // in each.
        const bool codons = !ClustalCodonDna.isEmpty();
        ClustalW->SetSequences(codons ? protein : texts);
        ClustalW->SetSequenceNames(names);
        // Translated codons are aligned as protein although the grid holds DNA.
        ClustalW->IsDNA = grid.IsDNA() && !codons;
        ClustalW->OnTerminate = [this](QObject *) { ClustalWTerminated(); };
        // Set before Align, so that ClustalWTerminated, which clears it, has the last word however
        // soon the run ends.
        AlignmentRunning = true;
        ClustalW->Align();
    } catch (const EVexaError &E) {
        setEnabled(true);
        AlignmentRunning = false;
        ShowError(QStringLiteral("Oh no! An error occurred: ") + E.message());
    }
}

// Called through OnTerminate when a run ends, finished or not. The window is enabled after the try
// block, so a failure while putting the rows back does not leave it locked.
void TAlignEditMainForm::ClustalWTerminated()
{
    AlignmentRunning = false;
    try {
        TAlignGrid &grid = CurrentGrid();
        if (ClustalW->Done()) {
            QStringList rows = ClustalW->Sequences();
            // Row i of the result takes its codons from DNA text i. In a plain run ClustalCodonDna
            // is empty and the rows stay as the aligner gave them.
            for (int i = 0; i < ClustalCodonDna.size() && i < rows.size(); ++i)
                rows[i] =
                    TAlignEditMuscleCommand::CodonsForAlignedProtein(ClustalCodonDna[i], rows[i]);
            // The result is written even when the user has switched base editing off; the user's
            // setting is put back afterwards.
            const bool editEnabled = grid.EditEnabled;
            grid.EditEnabled = true;
            grid.ReplaceBlock(rows);
            grid.EditEnabled = editEnabled;
            if (CursorResidues > 0 && CursorRow > 0) {
                const QString &text = grid.SeqText(CursorRow - grid.FixedRows());
                // Walks to the remembered residue. For 3 residues in "A--CG" the loop ends with
                // position 5, which is the site of the G counted from 1, as ColumnOfSite expects
                // it.
                int position = 0, residues = 0;
                while (position < text.size() && residues < CursorResidues)
                    residues += text.at(position++) != QLatin1Char('-');
                // The first visible column moves as far as the residue did. A residue that was at
                // site 4 (3 residues, 1 gap) and is now at site 5 turns a left column of 10 into 5
                // - 3 - 1 + 10 = 11.
                grid.SetCurrentCell(grid.ColumnOfSite(position), CursorRow);
                // Kept inside the grid, however far the residue moved.
                grid.LeftCol =
                    std::clamp(position - CursorResidues - CursorGaps + CursorLeftCol,
                               grid.FixedCols(), std::max(grid.FixedCols(), grid.ColCount() - 1));
                grid.TopRow = CursorTopRow;
            }
        } else if (ClustalW->Worker() && ClustalW->Worker()->Result() == TClustalRunResult::Stopped)
            MessageSink().ShowInformation(
                QStringLiteral("ClustalW"),
                QStringLiteral("The alignment was stopped; the sequences are as they were."));
        ClustalCodonDna.clear();
        QCoreApplication::processEvents();
        ClampNameColumn(65);
        CurrentGridView()->Refresh();
    } catch (const EVexaError &E) {
        ShowError(QStringLiteral("Oh no! An error occurred: ") + E.message());
    }
    setEnabled(true);
    UpdateActions();
}

// ---- codon preparation ----

bool TAlignEditMainForm::PrepareClustalCodons(QStringList &AProtein)
{
    TAlignGrid &dna = DnaGrid();
    // Codon runs work on the DNA page alone, and only while its data are marked as protein coding.
    if (&CurrentGrid() != &dna || !dna.IsProteinCoding())
        throw EVexaError(QStringLiteral("Error, was not able to translate DNA to Protein."));
    if (!dna.SitesSelected() && !dna.SequencesSelected())
        dna.SelectAll();
    TSequenceList block;
    dna.GetSelectedSequences(block);
    QStringList dnaTexts;
    for (int i = 0; i < block.Count(); ++i) {
        QString text = block.Items(i)->SeqData();
        // The text without its old gaps is both translated and kept for the way back, so amino
        // acids and codons stay in step.
        if (ClustalW->ResetGaps)
            text = TAlignEditMuscleCommand::WithoutCodonGaps(text, i + 1);
        TSequence codons;
        codons.SetSeqData(text);
        codons.CodeTable = dna.CodeTable;
        codons.Translate();
        // An empty translation is accepted only for a text that is empty or all gaps: "---" has 3
        // gaps in 3 places and passes.
        if (codons.TranslatedText().isEmpty() && text.count(QLatin1Char('-')) != text.size())
            throw EVexaError(QStringLiteral("Error, was not able to translate DNA to Protein."));
        dnaTexts << text;
        AProtein << codons.TranslatedText();
    }
    if (!CheckStopCodons(AProtein))
        return false;
    // Filled only after the stop-codon check, so an abort leaves no codon run pending.
    ClustalCodonDna = dnaTexts;
    return true;
}

bool TAlignEditMainForm::CheckStopCodons(const QStringList &AProtein)
{
    for (int s = 0; s < AProtein.size(); ++s) {
        // A stop in the last place ends the reading frame; one before it
        // breaks the frame, as the MUSCLE command also reports.
        const qsizetype stop = AProtein[s].indexOf(QLatin1Char('*'));
        // In "MK*" the first stop is at index 2, the last place, and passes; in "M*K" it is at
        // index 1 and is reported.
        if (stop < 0 || stop >= AProtein[s].size() - 1)
            continue;
        const QString warning =
            QStringLiteral("Stop Codon(s) are found in the translated sequences. Please select a "
                           "correct Genetic Code or coding frame.");
        // One Ignore covers the remaining sequences too, as the method returns at once. Without
        // the hook the answer is Abort.
        if (AskAbortOrIgnore && AskAbortOrIgnore(warning))
            return true;
        TAlignGrid &dna = DnaGrid();
        int fromSite, toSite, fromSeq, toSeq;
        // Each amino acid covers three sites: with a selection from site 4 and the stop at index
        // 2, the cursor goes to site 4 + 6 = 10. A range starting below 1 is taken from site 1.
        dna.SelectedSiteRange(fromSite, toSite);
        dna.SelectedSeqRange(fromSeq, toSeq);
        dna.SetCurrentCell(dna.ColumnOfSite(std::max(fromSite, 1) + 3 * int(stop)),
                           fromSeq + s + dna.FixedRows());
        DnaGridView->Refresh();
        return false;
    }
    return true;
}

bool TAlignEditMainForm::SetGeneticCode(const QString &AName)
{
    try {
        TGeneticCodeChoice choice;
        // An unknown name raises its error here, before the loop, so both grids keep their old
        // code. Otherwise both get the same name and table, which keeps the two pages consistent.
        choice.SetCodeTableName(AName);
        for (TAlignGrid *grid : {&DnaGrid(), &ProteinGrid()}) {
            grid->CodeTableName = choice.GetCodeTableName();
            grid->CodeTable = choice.GetCodeTable();
        }
        return true;
    } catch (const EVexaError &) {
        return false;
    }
}
