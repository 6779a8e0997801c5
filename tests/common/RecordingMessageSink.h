#pragma once

#include "foundation/ErrorMessages.h"

#include <QString>
#include <QStringList>
#include <vector>

// Records the boxes that would be shown while it lives, instead of showing them.
class RecordingMessageSink : public IMessageSink
{
public:
    struct Shown {
        QString kind; // "warning", "error", or the caption of an information box
        QString text;
        int helpContext;
    };

    RecordingMessageSink() : previous(SetMessageSink(this)) {}
    ~RecordingMessageSink() override { SetMessageSink(previous); }
    RecordingMessageSink(const RecordingMessageSink &) = delete;
    RecordingMessageSink &operator=(const RecordingMessageSink &) = delete;

    void ShowWarning(const QString &m, int h) override { shown.push_back({QStringLiteral("warning"), m, h}); }
    void ShowError(const QString &m, int h) override { shown.push_back({QStringLiteral("error"), m, h}); }
    void ShowInformation(const QString &c, const QString &m) override { shown.push_back({c, m, 0}); }

    QStringList Texts() const
    {
        QStringList texts;
        for (const Shown &s : shown)
            texts << s.text;
        return texts;
    }

    std::vector<Shown> shown;

private:
    IMessageSink *previous;
};
