#pragma once

#include "foundation/FileKinds.h"

#include <QString>
#include <QStringList>

// What a tabular result asks of the user and where it shows: the
// output-options dialog, the text editor and the desktop's program for a
// written file. The windows layer installs one; a test records.
class ITableResultOutput
{
public:
    virtual ~ITableResultOutput() = default;
    // The output-options prompt without its sites panel, keeping the format
    // chosen last; ARemoveXls takes the XLS format out of this prompt. The
    // chosen type (1 when cancelled); AFileName gets the chosen file.
    virtual TExportType PromptUserForOutputFormat(QString &AFileName, bool ARemoveXls) = 0;
    virtual void OpenStringsInTextEditor(const QStringList &ALines, const QString &ATitle) = 0;
    virtual void OpenDocumentFile(const QString &AFileName) = 0;
};

// Installs the output (not owned) and returns the previous one.
ITableResultOutput *SetTableResultOutput(ITableResultOutput *AOutput);
// The installed output; raises when none is installed, since nobody could
// be asked where the result goes.
ITableResultOutput &TableResultOutput();
