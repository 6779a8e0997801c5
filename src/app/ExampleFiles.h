#pragma once

#include <QString>
#include <QStringList>

// The example data sets of the private-file bundle, copied into the user's
// documents folder ("VEXA X/Examples") where users open them like their own
// files. Only missing files are copied, so edited examples survive.
class TExampleFiles
{
public:
    TExampleFiles();

    // The examples folder, without a trailing separator.
    QString ExamplesFolder() const;
    QString BookExamplesFolder() const;
    // True when every example file is in place afterwards. A folder that
    // cannot be made gives false at once; a file that cannot be written
    // gives false and the copy goes on with the others.
    bool CopyExampleFiles() const;

    const QString &BookFolder() const { return FBookFolder; }
    const QStringList &GeneralFiles() const { return FGeneralFiles; }
    const QStringList &BookFiles() const { return FBookFiles; }
    // The bundle names of a general and of a book example file.
    static QString GeneralSourceName(const QString &AFileName);
    QString BookSourceName(const QString &AFileName) const;

private:
    QString FBookFolder;
    QStringList FGeneralFiles;
    QStringList FBookFiles;
};
