#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

// One reader of outside input, fed with arbitrary bytes. Run returns an empty
// text when the reader either read the input soundly or refused it with its
// own error; otherwise it says what went wrong. A crash, a hang or an
// exception of another kind is left for the caller to see.
struct TFuzzTarget
{
    const char *Name;
    QString (*Run)(const QByteArray &AInput);
};

const std::vector<TFuzzTarget> &FuzzTargets();
const TFuzzTarget *FindFuzzTarget(const QString &AName);

// Points the per-user folders at a private temporary folder, once, so that
// readers that write their keyword lists never touch the user's files.
void PrepareFuzzing();
