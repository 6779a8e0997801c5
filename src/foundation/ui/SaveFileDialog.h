#pragma once

#include "foundation/UserQuestions.h"

#include <QString>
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
    // The file written for a name typed (extension added or replaced); empty
    // writes the name as typed. Applying it twice gives the same name.
    std::function<QString(const QString &ATyped)> FinalName{};
    // The question when that file exists; "%1" stands for the file's name.
    // Empty asks "<name> already exists. Do you want to replace it?".
    QString OverwriteQuestion{};
    QString OverwriteCaption{};
    // False where the caller asks its own question about the final name.
    bool AskOverwrite = true;
};

// The file that a save with ATyped writes.
QString SettleSaveFileName(const TSaveFileRequest &ARequest, const QString &ATyped);

// The overwrite question about AFileName, in the request's words.
QString OverwriteQuestionText(const TSaveFileRequest &ARequest, const QString &AFileName);

// Runs the dialog until the user names a file that is new or that they agree
// to replace, and returns it with its final name (empty: cancelled). The
// question names the file that will be written, never the name as typed.
// ARunDialog shows the dialog starting at its argument and returns the name
// typed (empty: cancelled); the question goes to UserQuestions().
QString AskSaveFileName(const TSaveFileRequest &ARequest,
                        const std::function<QString(const QString &AStart)> &ARunDialog);

// The same with the program's file dialog, owned by AParent.
QString AskSaveFileName(QWidget *AParent, const TSaveFileRequest &ARequest);
