#pragma once

#include "foundation/VexaThread.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TAlignmentFileLoader;
class TDataFileInfo;
class TFastSequenceList;

// The native and FASTA files of AFolder ("*.vex;*.fas;*.fasta;*.fst;*.fsta",
// any letter case, not in subfolders), sorted by name.
QStringList AlignmentFilesOfFolder(const QString &AFolder);

// Joins the alignments of the native and FASTA files of one folder, taxon by
// taxon by name: a taxon missing from a file gets missing symbols for that
// file's sites. Runs on the worker thread that owns it.
class TAlignmentConcatenator
{
public:
    // AInfo gives the FASTA files their data type and symbols; not owned.
    explicit TAlignmentConcatenator(const TDataFileInfo &AInfo);
    ~TAlignmentConcatenator();
    TAlignmentConcatenator(const TAlignmentConcatenator &) = delete;
    TAlignmentConcatenator &operator=(const TAlignmentConcatenator &) = delete;

    void SetSourceDir(const QString &AFolder) { FSourceDir = AFolder; }
    // The matching files of the folder (not its subfolders), sorted by name
    // so that the order of the joined sites does not depend on the file
    // system; false with a message when there are none.
    bool FindFiles();
    int FileCount() const { return int(FFiles.size()); }
    const QStringList &Files() const { return FFiles; }
    // Reads one file and joins it; failures raise EVexaError naming the file.
    bool ProcessFile(const QString &AFileName);
    // Joins the appended pieces of every sequence into one text.
    void FinishConcatenation();
    // The joined sequences in the native format, titled "Concatenated files".
    QStringList GetResult() const;
    int SequenceCount() const;
    int SiteCount() const;

    void AddMessage(const QString &AText) { FMessages << AText; }
    QString GetMessagesText() const { return FMessages.join(QLatin1Char('\n')); }

    static bool IsAlignmentFileName(const QString &AFileName);

private:
    std::unique_ptr<TAlignmentFileLoader> CreateLoader(const QString &AFileName) const;
    void CheckSymbols(const TAlignmentFileLoader &ALoader);

    const TDataFileInfo &FInfo;
    QStringList FFiles;
    QStringList FMessages;
    QString FSourceDir;
    std::unique_ptr<TAlignmentFileLoader> FLoader;
    std::unique_ptr<TFastSequenceList> FConcatenatedSeqs;
    char FGapSymbol = '-';
    char FIdenticalSymbol = '.';
    char FMissingSymbol = '?';
    bool FSymbolsSet = false;
};

// The concatenation of one folder on a worker thread. Progress goes to
// OnProgress (percent, status; true asks to stop), called on the worker
// thread; the owner waits for the thread (StopAndWait) before deleting it.
class TAlignConcatThread : public TVexaThread
{
    Q_OBJECT
public:
    TAlignConcatThread(const QString &ASourceDir, std::shared_ptr<TDataFileInfo> AInfo,
                       QObject *AParent = nullptr);
    ~TAlignConcatThread() override;

    void SetOnProgress(std::function<bool(int APercent, const QString &AStatus)> AOnProgress)
    {
        FOnProgress = std::move(AOnProgress);
    }
    // Read once the thread has finished.
    bool IsSuccess() const { return FIsSuccess; }
    bool WasStopped() const { return FStopped; }
    QString GetMessagesText() const;
    QStringList GetVexaFormatResult() const;
    // Writes the result to AFileName through a temporary file, so a failed
    // write leaves an earlier file as it was; raises EVexaError.
    void SaveVexaFormatResult(const QString &AFileName) const;
    const TDataFileInfo &DataFileInfo() const { return *FInfo; }
    const QString &SourceDir() const { return FSourceDir; }

protected:
    void Execute() override;

private:
    QString FSourceDir;
    std::shared_ptr<TDataFileInfo> FInfo;
    std::unique_ptr<TAlignmentConcatenator> FConcatenator;
    std::function<bool(int, const QString &)> FOnProgress;
    bool FIsSuccess = false;
    bool FStopped = false;
};
