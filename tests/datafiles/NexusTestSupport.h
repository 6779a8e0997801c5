#pragma once

#include "datafiles/NexusFile.h"
#include "foundation/ErrorMessages.h"

#include <QByteArray>
#include <QString>
#include <memory>

// What one parse of a NEXUS text ended in: true, false with a message and
// position, or an EVexaError (Raised).
struct TNexusOutcome
{
    bool Ok = false;
    bool Raised = false;
    QString Message;
    int Row = -1;
    int Col = -1;
    std::unique_ptr<TNexusFile> File;
};

inline TNexusOutcome ParseNexusText(const QByteArray &AText, bool ACaseSensitive = false)
{
    TNexusOutcome outcome;
    outcome.File = std::make_unique<TNexusFile>(ACaseSensitive);
    outcome.File->SetText(AText);
    try {
        outcome.Ok = outcome.File->Parse();
        outcome.Message = outcome.File->ErrorMsg();
        outcome.Row = outcome.File->ErrorRow();
        outcome.Col = outcome.File->ErrorCol();
    } catch (const EVexaError &e) {
        outcome.Raised = true;
        outcome.Message = e.message();
    }
    return outcome;
}
