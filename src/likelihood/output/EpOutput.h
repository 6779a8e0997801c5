#pragma once

#include "foundation/FileKinds.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TAnalysisInfo;
class TEpThread;
class TExcelWrite;

// The state names of the header: those of the first tree at the first site.
QStringList EpStateNames(const TEpThread &AThread);

// The site-by-state table as text: "site", then the first letter of every
// state; one line per site with "%.8f" values, tab-separated.
QStringList EpTextTable(const std::vector<std::vector<double>> &AValues,
                        const QStringList &AStateNames, int ANoOfSites);

// The caption of the evolutionary probabilities as text lines. Empty, with
// AError = "Oh no! Failed to generate caption: " and the reason, when the
// caption cannot be generated. Main thread only.
QStringList GetEpCaption(const TAnalysisInfo &AInfo, QString &AError);

// The text table, an empty line and the caption.
QStringList GetEpText(const TEpThread &AThread, const QStringList &ACaption);

// Fills sheet 0 ("Evolutionary Probabilities") with the table and sheet 1
// ("Caption") with the caption lines, "Disclaimer:" lines in small grey.
void WriteEpSpreadsheet(TExcelWrite &AWriter, const TEpThread &AThread,
                        const QStringList &ACaption);
std::unique_ptr<TExcelWrite> GetEpSpreadsheet(const TEpThread &AThread,
                                              const QStringList &ACaption);

// What the end of a run asks of the user and shows; the windows implement
// it, a test records it.
class IEpOutputUser
{
public:
    virtual ~IEpOutputUser() = default;
    // The output-options dialog: the chosen type, AFileName replaced by the chosen path or name.
    virtual TExportType PromptUserForOutputFormat(QString &AFileName) = 0;
    virtual void OpenStringsInTextEditor(const QStringList &ALines, const QString &ATitle) = 0;
    // Opens a saved file with the system's default application.
    virtual void OpenFile(const QString &AFileName) = 0;
    virtual void ShowError(const QString &AMessage) = 0;
};

// The completion handler of an evolutionary-probability run, in the main
// thread: asks where and how to put the result and writes it. A stopped run
// writes and asks nothing; a failed one reports its log. Files are written
// beside their target under a temporary name and renamed when complete.
class TEpThreadTerminator
{
public:
    void OnThreadDone(const TEpThread &AThread, IEpOutputUser &AUser);
};

// The windows that end the program's EP runs, installed at start-up (not
// owned); returns the previous ones. Without any, results are released unseen.
IEpOutputUser *SetEpOutputUser(IEpOutputUser *AUser);
IEpOutputUser *EpOutputUser();
