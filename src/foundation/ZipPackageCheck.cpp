#include "foundation/ZipPackageCheck.h"

#include "foundation/ErrorMessages.h"

#include <QByteArray>
#include <QFile>

#include <zip.h>

#include <algorithm>
#include <memory>

namespace {

[[noreturn]] void Incomplete(const QString &AWhy)
{
    throw EVexaError(QStringLiteral("The workbook was not written completely (") + AWhy +
                         QStringLiteral("); the disk may be full."),
                     ErrorCodeNone);
}

struct TZipClose
{
    void operator()(zip_t *AZip) const { zip_discard(AZip); }
};
struct TZipFileClose
{
    void operator()(zip_file_t *AFile) const { zip_fclose(AFile); }
};

// The name of the root element of an XML text: the first tag that is no
// declaration, comment or processing instruction.
QByteArray RootName(const QByteArray &AXml)
{
    qsizetype at = 0;
    while ((at = AXml.indexOf('<', at)) >= 0) {
        const char next = at + 1 < AXml.size() ? AXml[at + 1] : '\0';
        if (next != '?' && next != '!') {
            qsizetype end = at + 1;
            while (end < AXml.size() && AXml[end] != ' ' && AXml[end] != '>' && AXml[end] != '/' &&
                   AXml[end] != '\r' && AXml[end] != '\n' && AXml[end] != '\t')
                ++end;
            return AXml.mid(at + 1, end - at - 1);
        }
        ++at;
    }
    return QByteArray();
}

// AHead: the part's first bytes, ATail: its last ones (of a part that may be
// larger than both); whether the root element opened in the head is closed at the end.
bool XmlClosed(const QByteArray &AHead, const QByteArray &ATail)
{
    const QByteArray root = RootName(AHead);
    if (root.isEmpty())
        return false;
    const QByteArray tail = ATail.trimmed();
    if (tail.endsWith("</" + root + '>'))
        return true;
    // A root element that closes itself (<root .../>) is the whole part.
    const QByteArray head = AHead.trimmed();
    const qsizetype open = head.indexOf('<' + root);
    return AHead.size() == ATail.size() && tail.endsWith("/>") && head.indexOf('<', open + 1) < 0;
}

} // namespace

void CheckZipPackageComplete(const QString &APath)
{
    int code = 0;
    std::unique_ptr<zip_t, TZipClose> zip(
        zip_open(QFile::encodeName(APath).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
    if (!zip)
        Incomplete(QStringLiteral("its archive cannot be read back"));
    const zip_int64_t entries = zip_get_num_entries(zip.get(), 0);
    if (entries <= 0)
        Incomplete(QStringLiteral("its archive is empty"));
    for (zip_int64_t i = 0; i < entries; ++i) {
        const QString name = QString::fromUtf8(zip_get_name(zip.get(), zip_uint64_t(i), 0));
        std::unique_ptr<zip_file_t, TZipFileClose> file(
            zip_fopen_index(zip.get(), zip_uint64_t(i), 0));
        if (!file)
            Incomplete(name + QStringLiteral(" cannot be read back"));
        const bool xml =
            name.endsWith(QLatin1String(".xml")) || name.endsWith(QLatin1String(".rels"));
        // Parts can be large: only their start and their end are kept.
        constexpr qsizetype Keep = 4096;
        QByteArray head;
        QByteArray tail;
        char buffer[65536];
        zip_int64_t read = 0;
        while ((read = zip_fread(file.get(), buffer, sizeof buffer)) > 0) {
            if (!xml)
                continue;
            if (head.size() < Keep)
                head.append(buffer, qsizetype(std::min<zip_int64_t>(read, Keep - head.size())));
            tail.append(buffer, qsizetype(read));
            if (tail.size() > Keep)
                tail.remove(0, tail.size() - Keep);
        }
        // A damaged entry fails its checksum on the last read.
        if (read < 0)
            Incomplete(name + QStringLiteral(" does not read back"));
        if (xml && !XmlClosed(head, tail))
            Incomplete(name + QStringLiteral(" is cut off"));
    }
}
