/*
 * Runs a sequence export on a worker thread and converts between export formats and their
 * displayed names. The constructor hooks the data set's progress callback to the thread, Execute
 * runs the export, and each progress report returns whether to stop. The destructor undoes the
 * hook once the worker has ended.
 */
#include "datafiles/ExportSeqDataThread.h"

#include "datamodel/InputSeqData.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ExcelWrite.h"

#include <array>

namespace {

// Indexed by the TExportFormat value, so the order must follow that enum; index 3, for instance,
// is "Fasta".
constexpr std::array<const char *, 10> FormatNames{
    "Nexus (PAUP 4.0)",
    "Nexus (PAUP 3.0/MacClade)",
    "VEXA",
    "Fasta",
    "Phylip 3.0",
    "Excel Workbook (.xls all versions)",
    "Excel Workbook (.xlsx 2007+)",
    "Open/Libre Office Workbook (.ods)",
    "CSV (Comma Separated Values)",
    "Text",
};

} // namespace

QString SeqExportFormatName(TExportFormat AFormat)
{
    // The cast turns a negative value into a huge one, so a single comparison guards both ends.
    return std::size_t(AFormat) < FormatNames.size() ? QLatin1String(FormatNames[AFormat])
                                                     : QString();
}

TExportFormat SeqExportFormatFromName(const QString &AName)
{
    for (std::size_t i = 0; i < FormatNames.size(); ++i)
        if (AName.compare(QLatin1String(FormatNames[i]), Qt::CaseInsensitive) == 0)
            return TExportFormat(i);
    throw EVexaError(QStringLiteral("Invalid export format: ") + AName);
}

TExportSeqDataThread::TExportSeqDataThread(TD_InputSeqData &ASeqData,
                                           std::unique_ptr<TSeqExportOptions> AOptions,
                                           const QString &AFileName, QStringList &ALines,
                                           QObject *AParent)
    : TVexaThread(AParent), FSeqData(ASeqData), FOptions(std::move(AOptions)), FFileName(AFileName),
      FLines(ALines)
{
    // Stays null for other formats, and Execute then passes a null pointer to the export.
    if (FOptions->IsSpreadsheetFormat())
        FExcelWrite = std::make_unique<TExcelWrite>(nullptr, QStringLiteral("Sequence Data"));
    FSeqData.OnProgress = [this](int APercent, const QString &AStatus) {
        return UpdateProgress(APercent, AStatus);
    };
}

TExportSeqDataThread::~TExportSeqDataThread()
{
    // Must come first: the worker may still be calling OnProgress and using the members destroyed
    // after this body.
    StopAndWait();
    // The data set outlives the thread and must not call back into it.
    FSeqData.OnProgress = nullptr;
}

// FCanceled is never cleared here, so after one stop request every later report also answers true.
bool TExportSeqDataThread::UpdateProgress(int APercent, const QString &AStatus)
{
    FProgress = APercent;
    FStatus = AStatus;
    if (FOnProgress && FOnProgress(APercent))
        FCanceled = true;
    if (Terminated() || !PassPauseGate())
        FCanceled = true;
    return FCanceled;
}

void TExportSeqDataThread::Execute()
{
    // A workbook is saved later, in the main thread, by whoever started us.
    FOptions->SaveWorkbookInExport = false;
    // Expected failures become messages for the owner to read after the run.
    try {
        FIsSuccess = FSeqData.ExportSequenceData(*FOptions, FFileName, FLines, FExcelWrite.get());
    } catch (const EVexaError &E) {
        FMessages << E.message();
        FIsSuccess = false;
    } catch (const std::bad_alloc &) {
        FMessages << QStringLiteral("There is not enough memory to export the sequence data");
        FIsSuccess = false;
    }
}
