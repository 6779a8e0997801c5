#pragma once

#include "foundation/FileKinds.h"
#include "foundation/UserQuestions.h"

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

// What a save dialog asks for and how the name typed becomes the file written.
struct TSaveFileRequest
{
    QString Caption{};
    // The folder and/or file name the dialog starts with.
    QString Proposed{};
    // Qt filter text ("Name (*.a *.b);;All Files (*)").
    QString Filter{};
    // The extensions of the format written, first the one added to a name
    // without any of them (SavedFileName); empty writes the name as typed.
    QStringList Extensions{};
    // The question when that file exists; "%1" stands for the file's name,
    // which follows the question when it has none (NamingTheFile). Empty
    // asks "<name> already exists. Do you want to replace it?".
    QString OverwriteQuestion{};
    QString OverwriteCaption{};
    // False where the caller asks its own question about the final name.
    bool AskOverwrite = true;
};

// The folder that a save dialog offers a name in when its caller gives none:
// the one the user last saved to in this run, else the active data's folder,
// else the documents folder. Never the program's working folder, which the
// user cannot see.
QString SaveStartFolder();
// Remembers AFolder as the one last saved to (empty forgets it).
void SetLastSaveFolder(const QString &AFolder);
// AProposed made absolute in SaveStartFolder (that folder itself when empty);
// a name in a folder that does not exist goes there too.
QString AbsoluteSaveName(const QString &AProposed);

// The file that a save with ATyped writes.
QString SettleSaveFileName(const TSaveFileRequest &ARequest, const QString &ATyped);

// AQuestion about replacing AFileName with the file named: in place of "%1",
// else on a line of its own after it.
QString NamingTheFile(const QString &AQuestion, const QString &AFileName);

// The overwrite question about AFileName, in the request's words.
QString OverwriteQuestionText(const TSaveFileRequest &ARequest, const QString &AFileName);

// Runs the dialog until the user names a file that is new or that they agree
// to replace, and returns it with its final name (empty: cancelled). The
// question names the file that will be written, never the name as typed. A
// proposed name without a folder starts in SaveStartFolder, and the folder of
// the file returned is the one the next save starts in.
// ARunDialog shows the dialog starting at its argument and returns the name
// typed (empty: cancelled); the question goes to UserQuestions().
QString AskSaveFileName(const TSaveFileRequest &ARequest,
                        const std::function<QString(const QString &AStart)> &ARunDialog);

// The same with the program's file dialog, owned by AParent.
QString AskSaveFileName(QWidget *AParent, const TSaveFileRequest &ARequest);
