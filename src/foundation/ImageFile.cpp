/*
 * Encodes a picture in memory first and only then writes the bytes through a replacing file write,
 * so a format that cannot be encoded never touches the disk.
 */
#include "foundation/ImageFile.h"

#include "foundation/ErrorMessages.h"
#include "foundation/ReplacingFileWrite.h"

#include <QBuffer>
#include <QImage>

void WriteImageFile(const QString &AFileName, const QImage &AImage, const char *AFormat)
{
    const QString failed =
        QStringLiteral("Unable to write the file ") + AFileName + QStringLiteral(": ");
    if (AImage.isNull())
        throw EVexaError(failed + QStringLiteral("there is no picture to write"));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!AImage.save(&buffer, AFormat))
        throw EVexaError(failed + QStringLiteral("the picture could not be written as ") +
                         QString::fromLatin1(AFormat));
    // Without Commit the new bytes would not take the place of the old file.
    TReplacingFileWrite write(AFileName);
    write.WriteAll(bytes);
    write.Commit();
}
