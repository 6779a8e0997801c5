// The example files: copied into the documents folder only where missing,
// failures reported by the result; and every example in the bundle is data
// that the program's own readers accept.
#include "app/ExampleFiles.h"

#include "../foundation/ScopedConfigFolder.h"
#include "datafiles/LexDist.h"
#include "datafiles/LexSeq.h"
#include "datamodel/TreeList.h"
#include "foundation/ErrorMessages.h"
#include "foundation/PrivateFileBundle.h"

#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <zlib.h>

namespace {

// Points the documents folder into the test's folder as well.
class ScopedDocuments : public ScopedConfigFolder
{
public:
    // HOME goes to a folder named home under the scoped one, so whatever CopyExampleFiles makes
    // lands below home/Documents and not among the documents of the user who runs the test.
    ScopedDocuments() { Set("HOME", Path("home")); }
};

// Looks an example up in the embedded bundle by the name and type taken from its source name. An
// entry that is not found gives an empty array and no error, so EveryExampleIsReadableData asserts
// that the bytes are not empty before it reads them.
QByteArray BundleBytes(const QString &ASourceName)
{
    const TPrivateFileBundleEntry *entry =
        EmbeddedFileBundle().Find(BundleEntryName(ASourceName), BundleEntryType(ASourceName));
    return entry ? entry->Bytes() : QByteArray();
}

// Unpacks a gzip stream held in memory. Only a stream that inflates to its very end gives data: a
// truncated or damaged one gives an empty array, not the part unpacked so far.
QByteArray Gunzip(const QByteArray &AData)
{
    z_stream stream{};
    // Adding 16 to the window bits tells zlib to expect a gzip header and trailer; with plain
    // MAX_WBITS it would reject the gzip header as a data error.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        return {};
    QByteArray out;
    char buffer[16384];
    // The cast is needed because next_in is normally declared as a pointer to non-const data;
    // inflate only reads through it.
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(AData.constData()));
    stream.avail_in = uInt(AData.size());
    int result = Z_OK;
    // Each pass offers the whole buffer again and appends just the part that was filled: 40000
    // unpacked bytes arrive as 16384, 16384 and 7232. When the input runs out early, inflate can
    // make no progress and returns Z_BUF_ERROR, which ends the loop too.
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef *>(buffer);
        stream.avail_out = sizeof buffer;
        result = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer, int(sizeof buffer - stream.avail_out));
    }
    inflateEnd(&stream);
    return result == Z_STREAM_END ? out : QByteArray();
}

// Reads a native data file; the number of taxa, or the reader's message.
std::pair<int, QString> ReadNative(const QByteArray &AText)
{
    try {
        // The text itself decides which reader gets it, through this exact, case-sensitive
        // wording; anything else is read as sequences.
        if (AText.contains("DataType=Distance")) {
            TLexDist reader;
            reader.SetKeywordsFile(":/bundle/Private/Ini/Keywords.ini");
            reader.OpenText(AText);
            reader.ReadHeader();
            reader.ReadDistances();
            return {reader.NTaxa(), QString()};
        }
        TLexSeq reader;
        reader.SetKeywordsFile(":/bundle/Private/Ini/Keywords.ini");
        reader.OpenText(AText);
        reader.ReadHeader();
        reader.ReadSeqData();
        // Runs inside the try like the other steps, so an EVexaError about a symbol also comes
        // back as the message, with a count of 0.
        reader.CheckSymbols();
        return {reader.NTaxa(), QString()};
    } catch (const EVexaError &e) {
        return {0, e.message()};
    }
}

} // namespace

TEST(ExampleFiles, CopiesOnlyWhatIsMissing)
{
    ScopedDocuments folder;
    TExampleFiles examples;
    // The counts are fixed here, so adding or dropping an example means changing these numbers as
    // well.
    EXPECT_EQ(examples.GeneralFiles().size(), 18);
    EXPECT_EQ(examples.BookFiles().size(), 40);
    EXPECT_EQ(examples.ExamplesFolder(), folder.Path("home") + "/Documents/VEXA X/Examples");
    ASSERT_TRUE(examples.CopyExampleFiles());
    const QString general = examples.ExamplesFolder() + "/";
    const QString book = examples.BookExamplesFolder() + "/";
    for (const QString &name : examples.GeneralFiles())
        EXPECT_EQ(ReadFileBytes(general + name),
                  BundleBytes(TExampleFiles::GeneralSourceName(name)))
            << name.toStdString();
    for (const QString &name : examples.BookFiles())
        EXPECT_EQ(ReadFileBytes(book + name), BundleBytes(examples.BookSourceName(name)))
            << name.toStdString();

    // Edited examples survive; a deleted one alone comes back.
    QFile edited(general + "hsp20.fas");
    // Opening with WriteOnly empties the file first, so it holds just the ten bytes written below
    // and differs from the bundle entry. A copy that overwrote existing files would show up in the
    // comparison after the second run.
    ASSERT_TRUE(edited.open(QIODevice::WriteOnly));
    edited.write(">mine\nMKV\n");
    // Closing flushes the text to disk before CopyExampleFiles and ReadFileBytes look at the file.
    edited.close();
    QFile::remove(book + "README.txt");
    EXPECT_TRUE(examples.CopyExampleFiles());
    EXPECT_EQ(ReadFileBytes(general + "hsp20.fas"), ">mine\nMKV\n");
    EXPECT_EQ(ReadFileBytes(book + "README.txt"),
              BundleBytes(examples.BookSourceName("README.txt")));
    // By now nothing is missing, and the result is still true: it tells that nothing failed, not
    // that something was copied.
    EXPECT_TRUE(examples.CopyExampleFiles());
}

TEST(ExampleFiles, FoldersOrFilesThatCannotBeWrittenGiveFalse)
{
    {
        ScopedDocuments folder;
        // Moves HOME below the blocker, where no folder can be made, so the copy fails before it
        // has anywhere to put a file.
        folder.Set("HOME", folder.Blocker() + "/home");
        EXPECT_FALSE(TExampleFiles().CopyExampleFiles());
    }
    ScopedDocuments folder;
    TExampleFiles examples;
    // One example file that cannot be written (a link into a place where no
    // file can be made): the result is false, the others still arrive.
    QDir().mkpath(examples.ExamplesFolder());
    // The link needs its folder to exist already, hence the mkpath before it. Its target cannot
    // exist, so the link dangles and Contigs.vex can neither be found nor written through it.
    ASSERT_TRUE(
        QFile::link(folder.Blocker() + "/Contigs.vex", examples.ExamplesFolder() + "/Contigs.vex"));
    EXPECT_FALSE(examples.CopyExampleFiles());
    EXPECT_TRUE(QFileInfo(examples.ExamplesFolder() + "/Crab_rRNA.vex").isFile());
    EXPECT_TRUE(QFileInfo(examples.BookExamplesFolder() + "/README.txt").isFile());
    // The book folder cannot be made: false at once.
    ScopedDocuments other;
    // This case needs a folder of its own: in the one used above Crab_rRNA.vex has already been
    // copied, and the last check would fail.
    TExampleFiles blocked;
    QDir().mkpath(blocked.ExamplesFolder());
    // A plain file takes the name of the book folder, which keeps a directory from being made
    // there.
    QFile file(blocked.BookExamplesFolder());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_FALSE(blocked.CopyExampleFiles());
    // The general folder exists and could take files, yet it stays without this one: the book
    // folder has to be in place before the first example is copied.
    EXPECT_FALSE(QFileInfo::exists(blocked.ExamplesFolder() + "/Crab_rRNA.vex"));
}

TEST(ExampleFiles, EveryExampleIsReadableData)
{
    TExampleFiles examples;
    QStringList sources;
    for (const QString &name : examples.GeneralFiles())
        sources << TExampleFiles::GeneralSourceName(name);
    for (const QString &name : examples.BookFiles())
        sources << examples.BookSourceName(name);
    for (const QString &source : sources) {
        SCOPED_TRACE(source.toStdString());
        const QByteArray bytes = BundleBytes(source);
        ASSERT_FALSE(bytes.isEmpty());
        // The types are matched in capitals although source names such as hsp20.vex end in small
        // letters, so the branches below depend on BundleEntryType giving capitals. Types without
        // a branch are only checked for not being empty.
        const QString type = BundleEntryType(source);
        if (type == "VEX") {
            const auto [taxa, message] = ReadNative(bytes);
            EXPECT_TRUE(message.isEmpty()) << message.toStdString();
            EXPECT_GE(taxa, 3);
        } else if (type == "NWK") {
            TTreeList trees;
            EXPECT_TRUE(trees.ImportFromNewick(QString::fromUtf8(bytes), nullptr, false))
                << trees.NewickImportError().toStdString();
        } else if (type == "GZF") {
            QString vex = source;
            // The packed example must unpack to exactly the .vex entry of the same name. A failed
            // Gunzip gives an empty array, which differs from any entry that has content.
            vex.replace(".GZF", ".vex");
            EXPECT_EQ(Gunzip(bytes), BundleBytes(vex));
        } else if (type == "ABI") {
            // ABIF is the signature that opens an ABI trace file; nothing after those four bytes
            // is checked here.
            EXPECT_TRUE(bytes.startsWith("ABIF"));
        }
    }
    // The FASTA copy holds the taxa of the native file.
    EXPECT_EQ(BundleBytes("Private\\Examples\\hsp20.fas").count('>'),
              ReadNative(BundleBytes("Private\\Examples\\hsp20.vex")).first);
}

TEST(ExampleFiles, PrototyperTemplatesHaveTheirSizes)
{
    struct Case
    {
        const char *name;
        int taxa;
        int sites; // 0 for distances
    };
    const Case cases[] = {{"nuc", 70, 633}, {"cnuc", 5, 78}, {"prot", 70, 211}, {"dist", 70, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The name fills the %1, so "nuc" looks up Private\prototyper\nuc.vex.
        const QByteArray text =
            BundleBytes(QStringLiteral("Private\\prototyper\\%1.vex").arg(c.name));
        // Comparing the whole pair checks the taxa and the empty message together, and a reader's
        // error text appears in the failure output.
        EXPECT_EQ(ReadNative(text), std::make_pair(c.taxa, QString()));
        // ReadNative hands back only the taxa, so the sites need a second reading with a reader
        // kept here. The distance template has 0 and skips it, since TLexSeq is the sequence
        // reader.
        if (c.sites > 0) {
            TLexSeq reader;
            reader.SetKeywordsFile(":/bundle/Private/Ini/Keywords.ini");
            reader.OpenText(text);
            reader.ReadHeader();
            reader.ReadSeqData();
            EXPECT_EQ(reader.NSites(), c.sites);
        }
    }
}
