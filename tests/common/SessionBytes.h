#pragma once

#include "foundation/SessionStream.h"

#include <QBuffer>
#include <QByteArray>
#include <functional>

// The bytes that AWrite puts into a session stream.
inline QByteArray SessionBytes(const std::function<void(TSessionWriter &)> &AWrite)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    TSessionWriter writer(buffer);
    AWrite(writer);
    return bytes;
}

// Lets ARead read a session stream over ABytes.
inline void ReadSessionBytes(QByteArray ABytes, const std::function<void(TSessionReader &)> &ARead)
{
    QBuffer buffer(&ABytes);
    buffer.open(QIODevice::ReadOnly);
    TSessionReader reader(buffer);
    ARead(reader);
}
