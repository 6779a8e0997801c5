/*
 * Works out how a data file is to be read before the full parse, and asks the user when the text
 * does not say. Both GetDataFileInfo functions build the info from a name and switch on its kind;
 * for native text they run TFormatScanner over the lines, from disk or from memory, and TakeScan
 * copies the result into the info. When a file on disk needs an answer, the options page
 * registered in DataOpenHooks is shown and EAbort ends the current call.
 */
#include "datafiles/ProcessInputData.h"

#include "datafiles/DataFileInfo.h"
#include "datafiles/DataOpenHooks.h"
#include "foundation/KeywordConsts.h"

#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

namespace {

// Feeds lines to the scan one at a time; false when the scan is done.
class TFormatScanner
{
public:
    // Ignores lines until one starts with !format in any case. FOpen then keeps the command open
    // over further lines until one ends in ';'. Settings gather in FScan across lines, so the last
    // value given for a key wins.
    bool Line(const QString &ARaw)
    {
        if (!FOpen) {
            if (!ARaw.trimmed().toLower().startsWith(QLatin1String("!format")))
                return true;
            FOpen = true;
        }
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        // A pair counts when written without blanks: "Indel=-;" gives key indel and value "-",
        // while in "Indel = -" no word holds both parts and the default stands.
        for (const QString &word : ARaw.split(blanks, Qt::SkipEmptyParts)) {
            const qsizetype eq = word.indexOf(QLatin1Char('='));
            if (eq < 0)
                continue;
            const QString key = word.left(eq).toLower();
            QString value = word.mid(eq + 1);
            const qsizetype semi = value.indexOf(QLatin1Char(';'));
            if (semi >= 0)
                value.truncate(semi);
            if (value.isEmpty())
                continue;
            if (key == QLatin1String("indel"))
                FScan.Gap = value.left(1);
            else if (key == QLatin1String("missing"))
                FScan.Missing = value.left(1);
            else if (key == QLatin1String("identical") || key == QLatin1String("matchchar"))
                FScan.Identical = value.left(1);
            else if (key == QLatin1String("datatype"))
                FScan.DataType = value;
        }
        if (!ARaw.trimmed().endsWith(QLatin1Char(';')))
            return true;
        // A command that named no data type does not end the scan, so a later one can still supply
        // it. Found stays false if the closing ';' never comes.
        FOpen = false;
        if (FScan.DataType != QLatin1String("nil")) {
            FScan.Found = true;
            return false;
        }
        return true;
    }
    const TFormatScan &Result() const { return FScan; }

private:
    TFormatScan FScan;
    bool FOpen = false;
};

char FirstChar(const QString &AText)
{
    // 0 stands for no symbol; toLatin1 also gives 0 for a character outside Latin-1.
    return AText.isEmpty() ? char(0) : AText[0].toLatin1();
}

void TakeScan(TDataFileInfo &AInfo, const TFormatScan &AScan)
{
    AInfo.DataType = DataTypeFromString(AScan.DataType);
    AInfo.MissingSym = FirstChar(AScan.Missing);
    AInfo.IdenticalSym = FirstChar(AScan.Identical);
    AInfo.GapSym = FirstChar(AScan.Gap);
}

[[noreturn]] void InvalidKind()
{
    throw EVexaError(QStringLiteral("Invalid data file format specified"));
}

[[noreturn]] void AbortForPrompt()
{
    throw EAbort(QString::fromLatin1(AbortForPromptMessage));
}

} // namespace

TFormatScan ScanFormatCommand(const QString &AFileName)
{
    TFormatScanner scanner;
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return scanner.Result();
    QTextStream in(&file);
    while (!in.atEnd())
        if (!scanner.Line(in.readLine()))
            break;
    return scanner.Result();
}

TFormatScan ScanFormatCommandInStrings(const QStringList &ALines)
{
    TFormatScanner scanner;
    for (const QString &line : ALines)
        if (!scanner.Line(line))
            break;
    return scanner.Result();
}

std::shared_ptr<TDataFileInfo> GetDataFileInfo(const QString &AFileName, bool AResumeOnReply)
{
    auto info = std::make_shared<TDataFileInfo>(AFileName);
    switch (info->FileKind()) {
    case dfkNative: {
        const TFormatScan scan = ScanFormatCommand(AFileName);
        if (scan.Found) {
            TakeScan(*info, scan);
            return info;
        }
        ShowInputDataOptionsPage(info, AResumeOnReply);
        // Raised whether or not the page could be shown, as its result is not used here.
        AbortForPrompt();
    }
    case dfkFasta:
        ShowInputDataOptionsPage(info, true);
        AbortForPrompt();
    case dfkNexus:
        return info;
    default:
        InvalidKind();
    }
}

std::shared_ptr<TDataFileInfo> GetDataFileInfoFromStrings(const QStringList &ALines,
                                                          const QString &AFileName)
{
    QString name = AFileName;
    if (name.isEmpty() && DataOpenHooks().MainWindow)
        name = DataOpenHooks().MainWindow->GetActiveDataFileName();
    auto info = std::make_shared<TDataFileInfo>(name);
    switch (info->FileKind()) {
    case dfkNative: {
        const TFormatScan scan = ScanFormatCommandInStrings(ALines);
        if (scan.Found)
            TakeScan(*info, scan);
        return info;
    }
    case dfkFasta:
    case dfkNexus:
        return info;
    default:
        InvalidKind();
    }
}

bool ShowInputDataOptionsPage(const std::shared_ptr<TDataFileInfo> &AInfo, bool AResumeOnReply)
{
    // Set before the page is asked, so the info already carries the flag when the page receives
    // it.
    AInfo->SetResumeOnReply(AResumeOnReply);
    IInputDataOptionsPage *page = DataOpenHooks().OptionsPage;
    if (!page) {
        ShowExceptionMessage(EVexaError(NoInputDataOptionsWindowMessage()));
        return false;
    }
    // A false answer and an EVexaError from the page lead to the same message below; exceptions of
    // other types pass on to the caller.
    try {
        if (page->ShowInputDataOptions(AInfo))
            return true;
    } catch (const EVexaError &) {
    }
    ShowExceptionMessage(EVexaError(
        QStringLiteral("Oh no! An error occurred when setting up the input data options")));
    return false;
}

bool ShowInputDataOptionsDialog(TDataFileInfo &AInfo)
{
    IInputDataOptionsDialog *dialog = DataOpenHooks().OptionsDialog;
    if (!dialog) {
        ShowExceptionMessage(EVexaError(NoInputDataOptionsWindowMessage()));
        return false;
    }
    return dialog->ExecuteInputDataOptions(AInfo);
}
