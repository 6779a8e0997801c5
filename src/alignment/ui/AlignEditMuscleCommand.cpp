/*
 * Runs a MUSCLE alignment on the selected part of a grid and writes the result back into it.
 * ActionMuscleAlignExecute checks the selection, collects the options, writes the input file and
 * starts a thread, then returns; MuscleThreadTerminated picks up when the thread finishes, reads
 * the rows and calls EndRun to clean up. A codon run aligns translations instead of the DNA, and
 * the kept DNA is then spread over the aligned protein. FThread marks a run in progress, while
 * FGrid, FLink, FProgress and FCodonDna carry its state from the start to the end.
 */
#include "alignment/ui/AlignEditMuscleCommand.h"

#include "alignment/AlignGrid.h"
#include "alignment/MuscleLink.h"
#include "alignment/ui/AlignEditMainForm.h"
#include "alignment/ui/AlignGridView.h"
#include "alignment/ui/ApplinkOptionsManager.h"
#include "datafiles/GeneticCodeChoice.h"
#include "datamodel/Sequences.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ReplacingFileWrite.h"
#include "foundation/RuntimeProgress.h"
#include "foundation/UserQuestions.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QThread>
#include <algorithm>
#include <map>

namespace {

// Used for errors raised before the thread is running; those found afterwards are reported by
// MuscleThreadTerminated in other words.
const QString FailurePrefix =
    QStringLiteral("Oh no! An error occurred when doing MUSCLE sequence alignment: ");

void ShowError(const QString &AMessage)
{
    MessageSink().ShowError(AMessage, 0);
}

bool IsGap(QChar AChar)
{
    return AChar == QLatin1Char('-');
}

// MUSCLE writes its residues in upper case; each residue of the aligned row
// takes the case it had in the grid.
QString InCaseOf(const QString &AOriginal, const QString &AAligned)
{
    // Gaps on both sides are skipped, so residues pair up by order and not by column: the original
    // ac-GT with the aligned AC--GT gives ac--GT.
    QString out = AAligned;
    qsizetype next = 0;
    for (QChar &c : out) {
        if (IsGap(c))
            continue;
        while (next < AOriginal.size() && IsGap(AOriginal[next]))
            ++next;
        // The original has no residues left, so the rest of the row stays as MUSCLE gave it.
        if (next == AOriginal.size())
            break;
        // The residue is used up even when the letters differ. The aligned letter is then kept,
        // and the residues after it stay in step.
        const QChar was = AOriginal[next++];
        if (was.toUpper() == c.toUpper())
            c = was;
    }
    return out;
}

} // namespace

TAlignEditMuscleCommand::TAlignEditMuscleCommand(TAlignEditMainForm &AForm)
    : QObject(&AForm), FForm(AForm)
{
    // MuscleCommandOf finds the command by this name, so both must change together.
    setObjectName(QStringLiteral("MuscleCommand"));
    // The default way to ask for options, held in a member that can be replaced. The options
    // window is made on first use and kept for later runs.
    GetMuscleSettings = [this](QStringList &ASettings, TSnTokenCode AType) {
        if (!FOptionsManager)
            FOptionsManager = std::make_unique<TApplinkOptionsManager>(&FForm);
        return FOptionsManager->GetMuscleSettings(ASettings, AType);
    };
}

TAlignEditMuscleCommand::~TAlignEditMuscleCommand()
{
    // The window goes: the aligner and its thread go first, and nothing is read.
    if (FThread) {
        // Disconnected first, so the end of the thread does not start MuscleThreadTerminated
        // during destruction. A QThread must not be destroyed while it runs, hence the wait before
        // the delete; the link and progress window it points to are members and outlive it.
        disconnect(FThread, nullptr, this, nullptr);
        FThread->StopAndWait();
        delete FThread;
        FThread = nullptr;
    }
}

// Only sets the flag on the progress window. The clean-up still waits for the thread to finish,
// and without a run this does nothing.
void TAlignEditMuscleCommand::Stop()
{
    if (FProgress)
        FProgress->SetStopped(true);
}

// Returns false for fewer than two sequences or a file that cannot be written; the latter is also
// shown here. AReplaced is filled by MuscleInputText and must be kept for ReadMuscleResult, which
// takes it when the rows are read.
bool TAlignEditMuscleCommand::WriteMuscleInput(const QString &AFileName,
                                               const TSequenceList &ASelected, bool AIsDNA,
                                               QString &AReplaced)
{
    if (ASelected.Count() < 2)
        return false;
    const QByteArray bytes = MuscleInputText(ASelected, AIsDNA, AReplaced);
    try {
        ReplaceFileWith(AFileName, bytes);
    } catch (const EVexaError &E) {
        ShowError(
            QStringLiteral("Error while attempting to save the selected data to a Fasta File: ") +
            AFileName +
            QStringLiteral(".  Please ensure another program is not currently using this file. ") +
            E.message());
        return false;
    }
    return QFileInfo::exists(AFileName);
}

// Puts the DNA back under an aligned protein row, three bases for each residue and three dashes
// for each gap. With ATG---GCCTA and M-A the codons are ATG and GCC, and the result is
// ATG---GCCTA, the last two bases being the incomplete codon.
QString TAlignEditMuscleCommand::CodonsForAlignedProtein(const QString &ADna,
                                                         const QString &AAlignedProtein)
{
    QStringList codons;
    // Integer division drops the remainder: 11 bases give 9, and the other 2 are appended
    // unchanged at the end.
    const qsizetype whole = ADna.size() / 3 * 3;
    for (qsizetype i = 0; i < whole; i += 3) {
        const QString codon = ADna.mid(i, 3);
        // Only a codon made wholly of gaps is dropped. One such as A-G stays, and the aligned row
        // must have a residue for it or the later codons shift.
        if (codon != QLatin1String("---"))
            codons << codon;
    }
    QString out;
    qsizetype next = 0;
    // A residue beyond the last codon adds nothing, because value() gives an empty string outside
    // the list.
    for (const QChar c : AAlignedProtein)
        out += IsGap(c) ? QStringLiteral("---") : codons.value(next++);
    return out + ADna.mid(whole);
}

// Removes every gap, not just whole gap codons, so the reading frame may change: A-TG becomes ATG.
// ANumber counts from 1 and serves the message only; a sequence with no residues raises an error.
QString TAlignEditMuscleCommand::WithoutCodonGaps(const QString &ADna, int ANumber)
{
    const QString text = QString(ADna).remove(QLatin1Char('-'));
    if (text.isEmpty())
        throw EVexaError(QStringLiteral("Could not remove gaps.  Sequence #") +
                         QString::number(ANumber) + QStringLiteral(" contains only gaps."));
    return text;
}

// Fills AProtein with the translations to be aligned and keeps their DNA in FCodonDna for the way
// back. FGrid must be set before the call. False means the user did not go on after the stop codon
// warning; a missing code table or a failed translation raises an error instead.
bool TAlignEditMuscleCommand::PrepareCodonAlignment(QStringList &ASettings, TSequenceList &AProtein)
{
    FCodonDna = std::make_unique<TSequenceList>();
    FGrid->GetSelectedSequences(*FCodonDna);
    // Data without gaps leave nothing to ask about.
    bool hasGaps = false;
    for (int i = 0; i < FCodonDna->Count() && !hasGaps; ++i)
        hasGaps = FCodonDna->Items(i)->SeqData().contains(QLatin1Char('-'));
    const bool removeGaps =
        hasGaps && UserQuestions().AskYesNoCaptioned(
                       QStringLiteral("Would you like to remove gaps before alignment?"),
                       QStringLiteral("Remove Gaps")) == TQuestionAnswer::Yes;
    QString codeName;
    for (qsizetype i = 0; i < ASettings.size(); ++i)
        if (ASettings[i].startsWith(QLatin1String("Genetic Code Table="))) {
            // The prefix is 19 characters long, so the rest of the entry is the table's name.
            codeName = ASettings[i].mid(19);
            // Taken out because the remaining settings go on as the options of the MUSCLE run,
            // while this entry is used only here. The loop must end at once, as the list has
            // changed.
            ASettings.removeAt(i);
            break;
        }
    if (codeName.trimmed().isEmpty())
        throw EVexaError(QStringLiteral("Missing genetic code table"));
    TGeneticCodeChoice code;
    code.SetCodeTableName(codeName);
    FGrid->CodeTableName = code.GetCodeTableName();
    FGrid->CodeTable = code.GetCodeTable();
    for (int i = 0; i < FCodonDna->Count(); ++i) {
        TSequence &dna = *FCodonDna->Items(i);
        // The gaps are removed in FCodonDna itself, so the codons put back after the run come from
        // the same text that was translated.
        if (removeGaps)
            dna.SetSeqData(WithoutCodonGaps(dna.SeqData(), i + 1));
        auto protein = std::make_unique<TSequence>();
        protein->SeqName = dna.SeqName;
        protein->SetSeqData(dna.SeqData());
        protein->CodeTable = FGrid->CodeTable;
        protein->Translate();
        // An empty translation is accepted only where the DNA is empty or all gaps; with any base
        // present it is an error.
        if (protein->TranslatedText().isEmpty() && !dna.SeqData().isEmpty() &&
            dna.SeqData().count(QLatin1Char('-')) != dna.SeqData().size())
            throw EVexaError(QStringLiteral("Unable to translate DNA to Protein."));
        // A second sequence holds the translation as its own data, so the input is written from it
        // like from any protein.
        auto translated = std::make_unique<TSequence>();
        translated->SeqName = dna.SeqName;
        translated->SetSeqData(protein->TranslatedText());
        AProtein.Add(std::move(translated));
    }
    AProtein.IsNuc = false;
    // A stop inside a translation means a wrong code or frame; the last
    // residue may be the stop that ends the reading frame.
    for (int i = 0; i < AProtein.Count(); ++i) {
        const QString &text = AProtein.Items(i)->SeqData();
        const qsizetype stop = text.indexOf(QLatin1Char('*'));
        // MK* passes, with its stop at index 2 and a length of 3; M*K has it at index 1 and brings
        // the warning. The first such sequence decides for the whole set, so the user is asked
        // once.
        if (stop >= 0 && stop < text.size() - 1) {
            const QString warning =
                QStringLiteral("Stop Codon(s) are found in the translated sequences. Please "
                               "select a correct Genetic Code or coding frame.");
            const bool ignore =
                FGrid->Dialogs ? FGrid->Dialogs->WarnCancelIgnore(warning)
                               : UserQuestions().AskYesNo(warning + QStringLiteral(" Continue?")) ==
                                     TQuestionAnswer::Yes;
            return ignore;
        }
    }
    return true;
}

// Returns while the alignment is still running; the outcome comes through MuscleThreadTerminated.
// Every check and question comes before the window is disabled, and leaving at any of them starts
// no thread.
void TAlignEditMuscleCommand::ActionMuscleAlignExecute(bool ACodons)
{
    // A thread that still exists means a run in progress, and its state would be overwritten by a
    // second one.
    if (FThread)
        return;
    const QString program = FindMuscleProgram();
    if (program.isEmpty()) {
        ShowError(MuscleMissingMessage());
        return;
    }
    // Kept for the whole run, so the rows go back to the grid they were taken from.
    FGrid = &FForm.CurrentGrid();
    TAlignGrid &grid = *FGrid;
    if (grid.IsEmpty()) {
        ShowError(QStringLiteral("At least two sequences need to be selected for alignment."));
        return;
    }
    if (!grid.SitesSelected() && !grid.SequencesSelected()) {
        if (UserQuestions().AskYesNo(QStringLiteral(
                "Nothing selected for alignment. Select all?")) != TQuestionAnswer::Yes)
            return;
        grid.SelectAll();
        FForm.CurrentGridView()->Refresh();
    }
    auto selected = std::make_unique<TSequenceList>();
    grid.GetSelectedSequences(*selected);
    if (selected->Count() < 2) {
        ShowError(QStringLiteral("At least two sequences need to be selected for alignment."));
        return;
    }
    if (!grid.HasAlignableData()) {
        ShowError(QStringLiteral("Alignable data not found. Cannot align only indels"));
        return;
    }
    // A codon run needs DNA; asked for on a protein grid, it becomes an ordinary protein
    // alignment.
    const bool codons = ACodons && grid.IsDNA();
    const TSnTokenCode kind = codons ? snCodingDna : grid.IsDNA() ? snNucleotide : snProtein;

    // Puts the window back into its normal state on each way out between here and a running
    // thread, including those where it was not yet disabled.
    auto restore = [this] {
        FForm.setEnabled(true);
        FForm.AlignmentRunning = false;
        FForm.CurrentGridView()->Refresh();
        FForm.UpdateActions();
    };
    try {
        auto link = std::make_unique<TMuscleLink>(&FForm);
        link->ProgramFile = program;
        link->IsDNA = grid.IsDNA();
        link->IscDNA = codons;
        link->IsRNA = grid.IsDNA() && !codons && SequencesAreRna(*selected);
        if (!GetMuscleSettings(link->Options, kind)) {
            restore();
            return;
        }
        // Drops the DNA of an earlier run, since MuscleThreadTerminated looks at this pointer when
        // it decides whether to rebuild codons.
        FCodonDna.reset();
        if (codons) {
            auto protein = std::make_unique<TSequenceList>();
            if (!PrepareCodonAlignment(link->Options, *protein)) {
                restore();
                return;
            }
            // From here on the translations stand in for the selected DNA, both in the input file
            // and when the result is read.
            selected = std::move(protein);
        } else if (kind == snProtein) {
            for (int i = 0; i < selected->Count(); ++i) {
                const QString &text = selected->Items(i)->SeqData();
                const qsizetype stop = text.indexOf(QLatin1Char('*'));
                if (stop >= 0 && stop < text.size() - 1) {
                    const QString warning =
                        QStringLiteral("Stop Codon(s) are found in the translated sequences. "
                                       "Please select a correct Genetic Code or coding frame.");
                    // Without a dialogs object the run goes on with no warning, unlike the codon
                    // case, which then asks a plain question.
                    if (grid.Dialogs && !grid.Dialogs->WarnCancelIgnore(warning)) {
                        restore();
                        return;
                    }
                    break;
                }
            }
        }
        // Disabled only now: the options window and the questions above are
        // the window's children, and a disabled parent disables them too.
        FForm.setEnabled(false);
        // A codon run has IsDNA set but sends protein, so the input is written as DNA only when
        // codons is false. MuscleThreadTerminated uses the same test to read the result.
        if (!WriteMuscleInput(link->InputFile, *selected, link->IsDNA && !codons,
                              link->ReplacedResidues))
            throw EVexaError(QStringLiteral(
                "Failed to convert sequence data into the expected input format for MUSCLE"));
        link->SelectedSequences = std::move(selected);
        FForm.AlignmentRunning = true;
        FForm.UpdateActions();
        FProgress = std::make_unique<TRuntimeProgress>(&FForm);
        FProgress->SetCaption(QStringLiteral("MUSCLE Alignment"));
        FProgress->SetCommandLineOutputVisible(true);
        // The link stays owned here and the thread gets a bare pointer, so the thread must be
        // deleted before the link is reset.
        FLink = std::move(link);
        FThread = new TMuscleLinkThread(FProgress.get());
        FThread->Link = FLink.get();
        // Queued, so the handler runs from the event loop of this object's thread and not inside
        // the worker.
        connect(FThread, &QThread::finished, this, &TAlignEditMuscleCommand::MuscleThreadTerminated,
                Qt::QueuedConnection);
        FProgress->SetMarqueeEnabled(true);
        FProgress->SetTimerInterval(3000);
        FProgress->Show();
        FThread->Start();
    } catch (const EVexaError &e) {
        // The thread goes before the link and the progress window, as it points to both.
        if (FThread) {
            delete FThread;
            FThread = nullptr;
        }
        FLink.reset();
        FProgress.reset();
        // An error with an empty message ends the attempt without a word.
        if (!e.message().isEmpty())
            ShowError(FailurePrefix + e.message());
        restore();
    }
}

// Ends every run that got as far as its thread: failed, stopped, finished or ended with an error
// code. Only a result code of 0 without a stop changes the grid, and EndRun follows in each case.
void TAlignEditMuscleCommand::MuscleThreadTerminated()
{
    if (!FThread)
        return;
    TMuscleLinkThread *thread = FThread;
    // QThread sends finished shortly before the thread has really ended, and EndRun deletes it.
    thread->wait();
    FForm.setEnabled(true);
    if (!thread->Succeeded) {
        ShowError(QStringLiteral("Oh no! The alignment procedure exited abnormally: ") +
                  thread->Messages.join(QLatin1Char('\n')));
    } else if (FLink->Aborted) {
        // Stopped by the user: nothing is read, nothing is said.
    } else if (FLink->ResultCode == 0) {
        if (FProgress) {
            FProgress->UpdateRunStatusInfo(QStringLiteral("Status"),
                                           QStringLiteral("Reading in MUSCLE Results..."));
            FProgress->UpdatePercentProgress(10);
        }
        try {
            const bool codons = FLink->IscDNA && FCodonDna;
            QStringList dropped;
            QStringList rows =
                ReadMuscleResult(FLink->OutputFile, FLink->ReplacedResidues,
                                 *FLink->SelectedSequences, FLink->IsDNA && !codons, dropped);
            if (!codons)
                for (int i = 0; i < rows.size() && i < FLink->SelectedSequences->Count(); ++i)
                    rows[i] = InCaseOf(FLink->SelectedSequences->Items(i)->SeqData(), rows[i]);
            if (codons) {
                qsizetype width = 0;
                for (int i = 0; i < rows.size(); ++i) {
                    // Rows and DNA are paired by index, so the rows must come back in the order of
                    // the selection.
                    rows[i] = CodonsForAlignedProtein(FCodonDna->Items(i)->SeqData(), rows[i]);
                    width = std::max(width, rows[i].size());
                }
                // Incomplete codons at the end make the rows differ by a base or two. With rows of
                // 9 and 11 the shorter gets two dashes, so the block is rectangular again.
                for (QString &row : rows)
                    row = row.leftJustified(width, QLatin1Char('-'));
            }
            if (!dropped.isEmpty()) {
                if (FProgress)
                    FProgress->Hide();
                QString message = QStringLiteral(
                    "Warning: The number of taxa which MUSCLE returned differs from the "
                    "number of selected taxa in VEXA.\n\rThis can be happen if for "
                    "example one sequence was completely empty, or MUSCLE eliminated it "
                    "for some reason.");
                for (const QString &name : dropped)
                    message += QStringLiteral("\n\nThe selection for sequence named '") + name +
                               QStringLiteral("' was removed from the final MUSCLE alignment, "
                                              "because it was empty or "
                                              "contained only gaps.  VEXA added the sequence back "
                                              "in for you, but you may "
                                              "want to remove it if it's not necessary.");
                MessageSink().ShowWarning(message, 0);
            }
            TAlignGrid &grid = *FGrid;
            const bool editEnabled = grid.EditEnabled;
            // Editing is switched on just for the replacement, and the grid's own setting follows
            // it.
            grid.EditEnabled = true;
            grid.ReplaceBlock(rows);
            grid.EditEnabled = editEnabled;
            grid.IsModified = true;
        } catch (const EVexaError &e) {
            ShowError(e.message());
        }
    } else {
        const QString message = TMuscleLink::ResultCodeMessage(FLink->ResultCode);
        if (!message.isEmpty())
            ShowError(message);
    }
    FForm.raise();
    EndRun();
}

// The order matters: the files are removed while the link still knows their names, and the thread
// is deleted before the link and progress window it points to. Finished comes last, so whoever
// receives it finds no run in progress and can start another.
void TAlignEditMuscleCommand::EndRun()
{
    FForm.AlignmentRunning = false;
    if (FProgress)
        FProgress->Hide();
    if (FLink)
        for (const QString &file : {FLink->OutputFile, FLink->InputFile, FLink->LogFile})
            if (!file.isEmpty() && QFileInfo::exists(file))
                QFile::remove(file);
    delete FThread;
    FThread = nullptr;
    FLink.reset();
    FProgress.reset();
    FCodonDna.reset();
    FForm.CurrentGridView()->Refresh();
    FForm.UpdateActions();
    emit Finished();
}

// The form is the parent of the command and of both actions, so they are deleted with it and the
// caller must not delete the result. A form without an alignment menu still gets the actions, just
// not in a menu.
TAlignEditMuscleCommand *InstallMuscleCommand(TAlignEditMainForm &AForm)
{
    auto *command = new TAlignEditMuscleCommand(AForm);
    command->ActionMuscleAlign = new QAction(QStringLiteral("Align by &MUSCLE"), &AForm);
    command->ActionMuscleAlignCodons =
        new QAction(QStringLiteral("Align by M&USCLE (Codons)"), &AForm);
    QObject::connect(command->ActionMuscleAlign, &QAction::triggered, command,
                     [command] { command->ActionMuscleAlignExecute(false); });
    QObject::connect(command->ActionMuscleAlignCodons, &QAction::triggered, command,
                     [command] { command->ActionMuscleAlignExecute(true); });
    if (AForm.AlignmentMenu) {
        AForm.AlignmentMenu->addAction(command->ActionMuscleAlign);
        AForm.AlignmentMenu->addAction(command->ActionMuscleAlignCodons);
    }
    return command;
}

// Gives null for a form on which InstallMuscleCommand was not called. Only direct children are
// searched, which is where the constructor puts the command.
TAlignEditMuscleCommand *MuscleCommandOf(const TAlignEditMainForm &AForm)
{
    return AForm.findChild<TAlignEditMuscleCommand *>(QStringLiteral("MuscleCommand"),
                                                      Qt::FindDirectChildrenOnly);
}
