// Pictures are written whole or not at all: a failed write (a full disk, a
// missing folder, nothing to write) is reported and the earlier file stays.
#include "foundation/ErrorMessages.h"
#include "foundation/ImageFile.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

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
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("picture.img")});
}

TEST(ImageFile, FailedWritesKeepTheEarlierFile)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("picture.bmp"));
    auto earlier = [&] {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("earlier picture");
    };
    earlier();
    EXPECT_THROW(WriteImageFile(target, QImage(), "BMP"), EVexaError) << "no picture";
    EXPECT_THROW(WriteImageFile(dir.filePath(QStringLiteral("missing/picture.bmp")), Picture(), "BMP"), EVexaError);

    // A full disk, made by a file-size limit: the bitmap is cut off part way.
    struct rlimit old;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    QString message;
    try {
        WriteImageFile(target, Picture(), "BMP");
    } catch (const EVexaError &e) {
        message = e.message();
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_TRUE(message.startsWith(QStringLiteral("Unable to write the file ") + target)) << message.toStdString();
    EXPECT_EQ(FileBytes(target), QByteArray("earlier picture"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("picture.bmp")});
}
