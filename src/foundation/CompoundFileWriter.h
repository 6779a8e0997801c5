#pragma once

#include <QByteArray>
#include <QString>

// Wraps one stream in a compound document (version 3, 512-byte sectors), the
// container of the older binary office formats. The stream is padded to the
// size below which readers would look for it in the mini stream.
QByteArray CompoundFileWithStream(const QString &AStreamName, const QByteArray &AStream);
