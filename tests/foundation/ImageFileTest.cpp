// Pictures are written whole or not at all: a failed write (a full disk, a
// missing folder, nothing to write) is reported and the earlier file stays.
#include "foundation/ImageFile.h"
#include "FullDisk.h"
#include "foundation/ErrorMessages.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray FileBytes(const QString &AFileName)
{
    QFile f(AFileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QImage Picture()
{
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 10));
    return image;
}

} // namespace

// The extension names no format, so the format argument has to decide. All three rounds write to
// the same name, so each later picture must replace the one before.
TEST(ImageFile, WritesTheFormatAsked)
{
    QTemporaryDir dir;
    for (const char *format : {"BMP", "JPEG", "PNG"}) {
        const QString target = dir.filePath(QStringLiteral("picture.img"));
        WriteImageFile(target, Picture(), format);
        QImageReader reader(target);
        EXPECT_EQ(reader.format().toUpper(), QByteArray(format)) << format;
        EXPECT_EQ(reader.read().size(), QSize(300, 200)) << format;
    }
    // Hidden files are listed too, so a leftover temporary file would show up.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("picture.img")});
}

TEST(ImageFile, FailedWritesKeepTheEarlierFile)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("picture.bmp"));
    // ASSERT_TRUE returns from the lambda only, not from the test, and needs it to return nothing.
    auto earlier = [&] {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("earlier picture");
    };
    // Written once for all three failures: the text must survive each of them in turn.
    earlier();
    EXPECT_THROW(WriteImageFile(target, QImage(), "BMP"), EVexaError) << "no picture";
    EXPECT_THROW(
        WriteImageFile(dir.filePath(QStringLiteral("missing/picture.bmp")), Picture(), "BMP"),
        EVexaError);

    // A full disk: the bitmap is cut off part way.
    QString message;
    // The exception is caught inside the callback and only its text is carried out, so the checks
    // run after OnFullDisk has returned. If nothing is thrown, the text stays empty and the prefix
    // check fails.
    OnFullDisk([&] {
        try {
            WriteImageFile(target, Picture(), "BMP");
        } catch (const EVexaError &e) {
            message = e.message();
        }
    });
    EXPECT_TRUE(message.startsWith(QStringLiteral("Unable to write the file ") + target))
        << message.toStdString();
    EXPECT_EQ(FileBytes(target), QByteArray("earlier picture"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("picture.bmp")});
}
