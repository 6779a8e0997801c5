#pragma once

#include "foundation/ErrorMessages.h"

#include <QString>
#include <QStringList>
#include <vector>

// Collects every box the error routines would show while it lives, instead
// of showing them.
class RecordingMessageSink : public IMessageSink
{
public:
    struct Box
    {
        QString kind; // "warning", "error", or the caption of an information box
        QString text;
        int helpContext;
    };

    RecordingMessageSink() : previous(SetMessageSink(this)) {}
    ~RecordingMessageSink() override { SetMessageSink(previous); }
    RecordingMessageSink(const RecordingMessageSink &) = delete;
    RecordingMessageSink &operator=(const RecordingMessageSink &) = delete;

    void ShowWarning(const QString &m, int h) override
    {
        Record({QStringLiteral("warning"), m, h});
    }
    void ShowError(const QString &m, int h) override { Record({QStringLiteral("error"), m, h}); }
    void ShowInformation(const QString &c, const QString &m) override { Record({c, m, 0}); }

    QStringList shown;      // the texts, in order
    std::vector<Box> boxes; // the same boxes with their kinds and help contexts

private:
    void Record(const Box &ABox)
    {
        shown.append(ABox.text);
        boxes.push_back(ABox);
    }
    IMessageSink *previous;
};
