/*
 * Turns session values into bytes on a QIODevice and back again. Writes all end in Put and reads
 * in ReadBytes; both turn a short transfer into EVexaError, so callers have no result to check.
 * The data carries no tags or types, so a reader must ask for the same items in the same order as
 * they were written. Both classes keep only a reference to the device, which has to outlive them.
 */
#include "foundation/SessionStream.h"

#include "foundation/ErrorMessages.h"

#include <QIODevice>
#include <QtEndian>
#include <cstring>

TSessionWriter::TSessionWriter(QIODevice &ADevice) : FDevice(ADevice) {}

void TSessionWriter::Put(const char *AData, qint64 ASize)
{
    if (FDevice.write(AData, ASize) != ASize)
        throw EVexaError(QStringLiteral("Unable to write the session data: ") +
                             FDevice.errorString(),
                         ErrorCodeUnexpected);
}

void TSessionWriter::WriteInt32(std::int32_t AValue)
{
    char buffer[4];
    qToLittleEndian<std::int32_t>(AValue, buffer);
    Put(buffer, 4);
}

void TSessionWriter::WriteDouble(double AValue)
{
    // The bit pattern is copied into an integer so that the byte order can be fixed for all 64
    // bits at once. 1.0 is 0x3FF0000000000000 and goes out as six zero bytes, then F0 3F.
    std::uint64_t bits;
    std::memcpy(&bits, &AValue, sizeof bits);
    char buffer[8];
    qToLittleEndian<std::uint64_t>(bits, buffer);
    Put(buffer, 8);
}

void TSessionWriter::WriteBool(bool AValue)
{
    WriteByte(AValue ? 1 : 0);
}

void TSessionWriter::WriteByte(std::uint8_t AValue)
{
    const char c = static_cast<char>(AValue);
    Put(&c, 1);
}

void TSessionWriter::WriteBytes(const QByteArray &ABytes)
{
    Put(ABytes.constData(), ABytes.size());
}

void TSessionWriter::WriteString(const QByteArray &AText)
{
    // The length counts bytes, not characters, and is written for an empty text too: "abc" becomes
    // 03 00 00 00 61 62 63, an empty text four zero bytes.
    WriteInt32(static_cast<std::int32_t>(AText.size()));
    WriteBytes(AText);
}

TSessionReader::TSessionReader(QIODevice &ADevice) : FDevice(ADevice) {}

qint64 TSessionReader::Remaining() const
{
    // A sequential device has no usable size or position, so only the bytes that have already
    // arrived count.
    if (FDevice.isSequential())
        return FDevice.bytesAvailable();
    return FDevice.size() - FDevice.pos();
}

void TSessionReader::Need(qint64 ACount, const char *AWhat) const
{
    // A negative count needs its own test, because it would pass the comparison with Remaining.
    if (ACount < 0 || Remaining() < ACount)
        throw EVexaError(QStringLiteral("The file is damaged or incomplete: it ends inside %1.")
                             .arg(QString::fromLatin1(AWhat)),
                         ErrorCodeUnexpected);
}

QByteArray TSessionReader::ReadBytes(qint64 ACount, const char *AWhat)
{
    Need(ACount, AWhat);
    QByteArray bytes = FDevice.read(ACount);
    // Need compared only the sizes; the read itself can still fail or come back short.
    if (bytes.size() != ACount)
        throw EVexaError(QStringLiteral("The file is damaged or incomplete: it ends inside %1.")
                             .arg(QString::fromLatin1(AWhat)),
                         ErrorCodeUnexpected);
    return bytes;
}

std::int32_t TSessionReader::ReadInt32(const char *AWhat)
{
    const QByteArray bytes = ReadBytes(4, AWhat);
    return qFromLittleEndian<std::int32_t>(bytes.constData());
}

double TSessionReader::ReadDouble(const char *AWhat)
{
    const QByteArray bytes = ReadBytes(8, AWhat);
    const std::uint64_t bits = qFromLittleEndian<std::uint64_t>(bytes.constData());
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::uint8_t TSessionReader::ReadByte(const char *AWhat)
{
    return static_cast<std::uint8_t>(ReadBytes(1, AWhat).at(0));
}

bool TSessionReader::ReadBool(const char *AWhat)
{
    const std::uint8_t b = ReadByte(AWhat);
    // The writer stores only 0 or 1, so another value shows damage or a reader out of step, and is
    // refused instead of being taken as true.
    if (b > 1)
        throw EVexaError(QStringLiteral("The file is damaged: a yes/no value in %1 holds %2.")
                             .arg(QString::fromLatin1(AWhat))
                             .arg(b),
                         ErrorCodeUnexpected);
    return b == 1;
}

QByteArray TSessionReader::ReadString(const char *AWhat, std::int32_t AMaxLength)
{
    const std::int32_t length = ReadInt32(AWhat);
    // The claimed length is tested before bytes are requested: 2000000000 in a file of 100 bytes
    // fails here, with no attempt to read that much. Length 0 passes and gives an empty text.
    if (length < 0 || length > AMaxLength || length > Remaining())
        throw EVexaError(QStringLiteral("The file is damaged: a text in %1 claims %2 bytes.")
                             .arg(QString::fromLatin1(AWhat))
                             .arg(length),
                         ErrorCodeUnexpected);
    return ReadBytes(length, AWhat);
}
