#pragma once

#include "alignment/AppLink.h"
#include "foundation/VexaThread.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

class TRuntimeProgress;
class TSequenceList;
class TThreadProgressRelay;
struct TProgressState;

// The multiple-sequence aligner found on the PATH; empty when it is missing.
QString FindMuscleProgram();
// What the user is told when it is missing.
QString MuscleMissingMessage();

// The aligner's input for the sequences: ">TX<n>" headers in list order,
// characters outside its alphabet replaced (by N for DNA, X for protein)
// and collected in AReplaced, CR LF line ends.
QByteArray MuscleInputText(const TSequenceList &ASequences, bool AIsDNA, QString &AReplaced);
// Whether nucleotide sequences are RNA: they hold a U and no T.
bool SequencesAreRna(const TSequenceList &ASequences);
// The aligned rows of the aligner's output in the order of ASequences;
// sequences it dropped come back as gap rows as long as their text (their
// names in ADropped), replaced characters are restored. Raises EVexaError
// on output that cannot be read.
QStringList ReadMuscleResult(const QString &AFileName, const QString &AReplaced,
                             const TSequenceList &ASequences, bool AIsDNA, QStringList &ADropped);

// One progress line of the aligner, as ParseProgressLine reads it.
struct TMuscleProgressLine
{
    int MemoryPercent = 0;
    int MemoryMB = 0;
    int Iteration = 0;
    double PercentDone = 0.0;
    QString Status;
};

// The link to the aligner. Its three files lie in a folder of its own,
// made for the run and removed with the link, so that two runs never share
// a file.
class TMuscleLink : public TAppLink
{
public:
    explicit TMuscleLink(QObject *AOwner = nullptr);
    ~TMuscleLink() override;

    // Option lines "flag=value", in the order of the options window.
    QStringList Options;
    QString InputFile;
    QStringList OutputLines;
    std::unique_ptr<TSequenceList> SelectedSequences;
    QString ReplacedResidues;
    // Nucleotides read as RNA (see SequencesAreRna): the aligner is told so,
    // since it scores a U of DNA as an unknown base.
    bool IsRNA = false;

    void Align();
    void CheckLogFile();
    void ReportParameters();
    QString GetReplacedResidues() const { return ReplacedResidues; }
    // How long CheckLogFile waits for the log to appear.
    int LogWaitMs = 5000;

    void AddLogAndSeqTypeArgs() override;
    bool GetCommandLineArgs(const QStringList &AOptions, QStringList &AArgs) override;
    void ProcessOutput(const QString &AText) override;

    // False when the line is not a progress line.
    static bool ParseProgressLine(const QString &ALine, TMuscleProgressLine &AResult);
    // The user's message for an outcome code; empty for 0 and codes without one.
    static QString ResultCodeMessage(int ACode);

protected:
    void FinishRun() override;

private:
    QTemporaryDir FRunFolder;
};

// The run-end step: the log check, unless the run was stopped.
void FinishMuscleRun(TMuscleLink &ALink);

// Runs a link on a worker. Progress goes to the progress object through a
// relay (the worker never waits for the main thread); the progress object's
// stop flag ends the run. The link is not owned and must outlive the thread.
class TMuscleLinkThread : public TVexaThread
{
    Q_OBJECT
public:
    // AProgress may be nullptr; otherwise it must live until the thread ends.
    explicit TMuscleLinkThread(TRuntimeProgress *AProgress, QObject *AParent = nullptr);
    ~TMuscleLinkThread() override;

    TMuscleLink *Link = nullptr;
    bool Succeeded = false;
    QStringList Messages;

protected:
    void Execute() override;

private:
    bool RunLink();

    TRuntimeProgress *FProgress;
    std::shared_ptr<const TProgressState> FProgressState;
    std::unique_ptr<TThreadProgressRelay> FRelay;
};
