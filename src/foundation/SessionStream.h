#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

class QIODevice;

// The one writer of binary session data: little-endian 32-bit integers,
// IEEE 754 doubles, Booleans as one byte, texts as a 32-bit length followed
// by their bytes. A failed write raises EVexaError.
class TSessionWriter
{
public:
    explicit TSessionWriter(QIODevice &ADevice);

    void WriteInt32(std::int32_t AValue);
    void WriteDouble(double AValue);
    void WriteBool(bool AValue);
    void WriteByte(std::uint8_t AValue);
    void WriteBytes(const QByteArray &ABytes);
    void WriteString(const QByteArray &AText);

private:
    void Put(const char *AData, qint64 ASize);
    QIODevice &FDevice;
};

// The one reader of binary session data. Every read checks first that the
// bytes it needs are still there, so a truncated or damaged file raises
// EVexaError naming what was being read, and nothing is read past the end.
class TSessionReader
{
public:
    explicit TSessionReader(QIODevice &ADevice);

    // Bytes left between the current position and the end of the data.
    qint64 Remaining() const;

    // AWhat names the item in the message of a failed read ("the tree-method options").
    std::int32_t ReadInt32(const char *AWhat);
    double ReadDouble(const char *AWhat);
    bool ReadBool(const char *AWhat);
    std::uint8_t ReadByte(const char *AWhat);
    QByteArray ReadBytes(qint64 ACount, const char *AWhat);
    // A text of at most AMaxLength bytes; a negative or larger length is refused.
    QByteArray ReadString(const char *AWhat, std::int32_t AMaxLength);

private:
    void Need(qint64 ACount, const char *AWhat) const;
    QIODevice &FDevice;
};
