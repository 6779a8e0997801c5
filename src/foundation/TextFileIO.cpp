/*
 * Moves whole text files between disk and lists of lines. Reading loads all bytes, refuses UTF-16
 * and then other data with zero bytes, decodes, and only then splits. The UTF-16 test has to come
 * first, because such text usually contains zero bytes and would otherwise get the vaguer message.
 */
#include "foundation/TextFileIO.h"

#include "foundation/ErrorMessages.h"
#include "foundation/ReplacingFileWrite.h"

#include <QFile>
#include <QStringDecoder>

bool IsUtf16Text(const QByteArray &AHead)
{
    if (AHead.startsWith("\xff\xfe") || AHead.startsWith("\xfe\xff"))
        return true;
    // Without a mark, two zeros two bytes apart decide: "A\0B\0" has them at 1 and 3, "\0A\0B" at
    // 0 and 2. With zero below 2, a size of 4 keeps zero + 2 inside the data.
    const qsizetype zero = AHead.indexOf('\0');
    return zero >= 0 && zero < 2 && AHead.size() >= 4 && AHead[zero + 2] == '\0';
}

void RefuseUtf16Text(const QString &AFileName, const QByteArray &AHead)
{
    if (IsUtf16Text(AHead))
        throw EVexaError(QStringLiteral("The file ") + AFileName +
                         QStringLiteral(" is written in UTF-16, which VEXA does not read. Please "
                                        "save it as UTF-8 or plain text and open it again."));
}

QStringList ReadTextFileLines(const QString &AFileName)
{
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EVexaError(QStringLiteral("Unable to read the file ") + AFileName +
                         QStringLiteral(": ") + file.errorString());
    const QByteArray bytes = file.readAll();
    // readAll returns what it got even when it fails, so the error has to be asked for separately.
    if (file.error() != QFileDevice::NoError)
        throw EVexaError(QStringLiteral("Unable to read the file ") + AFileName +
                         QStringLiteral(": ") + file.errorString());
    RefuseUtf16Text(AFileName, bytes);
    if (bytes.contains('\0'))
        throw EVexaError(QStringLiteral("The file ") + AFileName +
                         QStringLiteral(" is not a text file and could not be read."));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    // One invalid sequence makes the whole file count as Latin-1, where each byte is one character
    // and decoding cannot fail.
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QStringList lines = text.split(QLatin1Char('\n'));
    // Only the piece after the final line break is removed: "a\n\n" keeps its blank second line,
    // and an empty file gives an empty list.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QString &line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    return lines;
}

void WriteTextFileLines(const QString &AFileName, const QStringList &ALines)
{
    QByteArray bytes;
    for (const QString &line : ALines) {
        bytes += line.toUtf8();
        bytes += '\n';
    }
    // Written whole or not at all, with the system's reason when it fails.
    ReplaceFileWith(AFileName, bytes);
}
