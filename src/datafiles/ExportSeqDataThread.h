#pragma once

#include "datamodel/SeqExportOptions.h"
#include "foundation/VexaThread.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TD_InputSeqData;
class TExcelWrite;

// The export formats by the names the export page gives them.
QString SeqExportFormatName(TExportFormat AFormat);
// AName compared without regard to case with those names; any other name
// raises "Invalid export format: " and the name.
TExportFormat SeqExportFormatFromName(const QString &AName);

// Runs one sequence-data export off the main thread. The options are taken
// over; the data set, the file name and the caller's lines are not owned and
// must outlive the thread. A spreadsheet is built into ExcelWrite (sheet
// "Sequence Data") and left for the caller to save in the main thread; other
// formats are written to the file, through a temporary file, so a stop or a
// failure never leaves a half-written file. The owner waits for the thread
// (StopAndWait) before deleting it.
class TExportSeqDataThread : public TVexaThread
{
    Q_OBJECT
public:
    TExportSeqDataThread(TD_InputSeqData &ASeqData, std::unique_ptr<TSeqExportOptions> AOptions,
                         const QString &AFileName, QStringList &ALines, QObject *AParent = nullptr);
    ~TExportSeqDataThread() override;

    // Called on the worker thread with the percent; true asks to stop.
    void SetOnProgress(std::function<bool(int APercent)> AOnProgress)
    {
        FOnProgress = std::move(AOnProgress);
    }

    bool IsSuccess() const { return FIsSuccess; }
    bool Canceled() const { return FCanceled; }
    const QStringList &Messages() const { return FMessages; }
    TExcelWrite *ExcelWrite() const { return FExcelWrite.get(); }
    const TSeqExportOptions &Options() const { return *FOptions; }
    const QString &FileName() const { return FFileName; }
    int Progress() const { return FProgress; }

    // The export's report, on the worker thread; true asks it to stop.
    bool UpdateProgress(int APercent, const QString &AStatus);

protected:
    void Execute() override;

private:
    std::unique_ptr<TExcelWrite> FExcelWrite;
    bool FCanceled = false;
    bool FIsSuccess = false;
    QStringList FMessages;
    TD_InputSeqData &FSeqData;
    int FProgress = 0;
    QString FStatus;
    std::unique_ptr<TSeqExportOptions> FOptions;
    QString FFileName;
    QStringList &FLines;
    std::function<bool(int)> FOnProgress;
};
