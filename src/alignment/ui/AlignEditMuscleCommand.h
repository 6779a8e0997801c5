#pragma once

#include "foundation/KeywordConsts.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QAction;
class TAlignEditMainForm;
class TAlignGrid;
class TApplinkOptionsManager;
class TMuscleLink;
class TMuscleLinkThread;
class TRuntimeProgress;
class TSequenceList;

// The alignment explorer's MUSCLE command: the selection of the current grid
// is written as a FASTA file, aligned by the outside aligner on a worker
// while a progress window shows its output and offers Stop, and read back
// over the selection. Codon runs align the translation and put the codons
// back in its place. The window is disabled while the aligner runs; a
// failed or stopped run leaves the alignment as it was.
class TAlignEditMuscleCommand : public QObject
{
    Q_OBJECT
public:
    explicit TAlignEditMuscleCommand(TAlignEditMainForm &AForm);
    ~TAlignEditMuscleCommand() override;

    QAction *ActionMuscleAlign = nullptr;
    QAction *ActionMuscleAlignCodons = nullptr;

    // The options window; tests answer it. Default: the MUSCLE options
    // window of the option-file manager.
    std::function<bool(QStringList &ASettings, TSnTokenCode AType)> GetMuscleSettings;

    void ActionMuscleAlignExecute(bool ACodons);
    bool Running() const { return FThread != nullptr; }
    TMuscleLinkThread *MuscleThread() const { return FThread; }
    TRuntimeProgress *Progress() const { return FProgress.get(); }
    // Stop of the progress window.
    void Stop();

    // The input file: ">TX<n>" headers, characters outside the aligner's
    // alphabet replaced (by N in DNA, X in protein) and remembered in
    // AReplaced. False when fewer than two sequences are selected or the file
    // cannot be written (the message is shown).
    bool WriteMuscleInput(const QString &AFileName, const TSequenceList &ASelected, bool AIsDNA,
                          QString &AReplaced);
    // The codons of ADna in the places of the aligned translation's residues
    // ("---" for its gaps); bases of an incomplete last codon go at the end.
    static QString CodonsForAlignedProtein(const QString &ADna, const QString &AAlignedProtein);
    // ADna without its gaps before a codon run; throws, naming the sequence
    // by ANumber (from 1), when nothing but gaps is left.
    static QString WithoutCodonGaps(const QString &ADna, int ANumber);

signals:
    // The run has ended and its result (if any) is in the grid.
    void Finished();

private:
    void MuscleThreadTerminated();
    bool PrepareCodonAlignment(QStringList &ASettings, TSequenceList &AProtein);
    void EndRun();

    TAlignEditMainForm &FForm;
    std::unique_ptr<TApplinkOptionsManager> FOptionsManager;
    std::unique_ptr<TMuscleLink> FLink;
    std::unique_ptr<TRuntimeProgress> FProgress;
    TMuscleLinkThread *FThread = nullptr;
    TAlignGrid *FGrid = nullptr;
    // The DNA of a codon run's selection (gaps removed when the user chose so).
    std::unique_ptr<TSequenceList> FCodonDna;
};

// Adds the MUSCLE commands to the explorer's Alignment menu.
TAlignEditMuscleCommand *InstallMuscleCommand(TAlignEditMainForm &AForm);
// The command of a window, or nullptr.
TAlignEditMuscleCommand *MuscleCommandOf(const TAlignEditMainForm &AForm);
