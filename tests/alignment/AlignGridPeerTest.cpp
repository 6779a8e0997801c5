// The grid's translation, reverse complement and FASTA reading against
// Biopython and EMBOSS (references made by tests/data/aligngrid/make_expected.sh).
#include "AlignGridTestSupport.h"

#include "../foundation/ScopedConfigFolder.h"
#include "foundation/CodeTables.h"

#include <QFile>
#include <QTextStream>
#include <gtest/gtest.h>

namespace {

QString DataPath(const QString &AName)
{
    return QStringLiteral(VEXA_TEST_DATA_DIR "/") + AName;
}

// A failed open is reported with EXPECT, since ASSERT cannot be used in a function that returns a
// value; the caller then goes on with empty text.
QString ReadText(const QString &AName)
{
    QFile file(DataPath(AName));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << AName.toStdString();
    return QString::fromUtf8(file.readAll());
}

// The lines of a reference file without its comment lines.
QStringList ReferenceLines(const QString &AName)
{
    QStringList lines;
    for (const QString &line : ReadText(AName).split('\n', Qt::SkipEmptyParts))
        if (!line.startsWith('#'))
            lines << line;
    return lines;
}

// "key name value" lines as key -> name -> value.
std::map<QString, std::map<QString, QString>> Keyed(const QString &AName)
{
    std::map<QString, std::map<QString, QString>> result;
    for (const QString &line : ReferenceLines(AName)) {
        const QStringList parts = line.split(' ');
        // Lines that do not have exactly three parts are dropped without notice, so a name
        // containing a space would be absent here and at() in the tests would throw.
        if (parts.size() == 3)
            result[parts[0]][parts[1]] = parts[2];
    }
    return result;
}

// Goes through the clipboard, so each test using it also exercises the grid's own FASTA reader.
void LoadFasta(TGridFixture &AFixture, const QString &AFile)
{
    AFixture.Clipboard.Put(ReadText(AFile));
    AFixture.Grid.AddFromClipboard();
}

TEST(AlignGridPeers, TranslationAgreesWithBiopythonAndTranseqForEveryCode)
{
    ScopedConfigFolder folders;
    const auto biopython = Keyed("aligngrid/translation_biopython.txt");
    const auto transeq = Keyed("aligngrid/translation_transeq.txt");
    const QStringList codes = ReferenceLines("geneticcodes/codetables_expected.txt");
    // The tables are taken by position: table i must be the one on line i of the reference file.
    ASSERT_EQ(CodeTableCount(), codes.size());
    for (int i = 0; i < codes.size(); ++i) {
        // The text after the first equals sign is the key into the Biopython and transeq results.
        // A line without an equals sign gives an empty key.
        const QString ncbi = codes[i].split('=').value(1);
        SCOPED_TRACE(codes[i].toStdString());
        TGridFixture f;
        LoadFasta(f, "aligngrid/translation_input.fasta");
        // Guards against a load that yields too few rows, which would let the loop below pass with
        // little compared.
        ASSERT_GE(f.Grid.NoOfSeqs(), 6);
        // The table has to be set before Translate, which uses it.
        CodeTableAt(f.Grid.CodeTable, i);
        f.Grid.Translate();
        for (int s = 0; s < f.Grid.NoOfSeqs(); ++s) {
            const QString name = f.Grid.GetSequence(s)->SeqName;
            EXPECT_EQ(f.Grid.SeqText(s), biopython.at(ncbi).at(name)) << name.toStdString();
            EXPECT_EQ(f.Grid.SeqText(s), transeq.at(ncbi).at(name)) << name.toStdString();
        }
        // Untranslating gives the nucleotide texts back.
        f.Grid.Untranslate();
        // A second fresh load serves as the reference, so changes that loading itself makes to the
        // text do not count as differences.
        TGridFixture original;
        LoadFasta(original, "aligngrid/translation_input.fasta");
        EXPECT_EQ(f.Texts(), original.Texts());
    }
}

TEST(AlignGridPeers, ReverseComplementAgreesWithRevseqAndBiopython)
{
    std::map<QString, QString> revseq, biopython;
    // The name ends at the first space; everything after it is the sequence, so further spaces
    // would be kept.
    for (const QString &line : ReferenceLines("aligngrid/revcomp_revseq.txt"))
        revseq[line.section(' ', 0, 0)] = line.section(' ', 1);
    for (const QString &line : ReferenceLines("aligngrid/revcomp_biopython.txt"))
        biopython[line.section(' ', 0, 0)] = line.section(' ', 1);
    TGridFixture f;
    LoadFasta(f, "aligngrid/revcomp_input.fasta");
    ASSERT_EQ(f.Grid.NoOfSeqs(), int(revseq.size()));
    // ReverseComplement works on the selected rows, so all are selected; the single Undo below
    // must then take back the whole set at once.
    f.SelectRows(0, f.Grid.NoOfSeqs() - 1);
    f.Grid.ReverseComplement();
    for (int s = 0; s < f.Grid.NoOfSeqs(); ++s) {
        const QString name = f.Grid.GetSequence(s)->SeqName;
        EXPECT_EQ(f.Grid.SeqText(s), revseq.at(name)) << name.toStdString();
        // Biopython keeps RNA as RNA; the grid, like revseq, writes DNA.
        QString bio = biopython.at(name);
        bio.replace('U', 'T');
        EXPECT_EQ(f.Grid.SeqText(s), bio) << name.toStdString();
    }
    f.Grid.Undo();
    TGridFixture original;
    LoadFasta(original, "aligngrid/revcomp_input.fasta");
    EXPECT_EQ(Snapshot(f.Grid), Snapshot(original.Grid));
}

TEST(AlignGridPeers, PastedFastaReadsAsBiopythonReadsIt)
{
    for (const char *name : {"fasta_wrapped", "fasta_messy"}) {
        SCOPED_TRACE(name);
        TGridFixture f;
        LoadFasta(f, QStringLiteral("aligngrid/%1.fasta").arg(name));
        const QStringList expected =
            ReferenceLines(QStringLiteral("aligngrid/%1_biopython.txt").arg(name));
        // An assertion rather than an expectation, because the loop indexes the grid by the number
        // of expected lines.
        ASSERT_EQ(f.Grid.NoOfSeqs(), expected.size());
        for (int s = 0; s < expected.size(); ++s) {
            EXPECT_EQ(f.Grid.GetSequence(s)->SeqName, expected[s].section('\t', 0, 0).trimmed());
            EXPECT_EQ(f.Grid.SeqText(s), expected[s].section('\t', 1));
        }
        EXPECT_TRUE(f.Dialogs.Asked.isEmpty());
        // One undo takes the whole paste back.
        f.Grid.Undo();
        EXPECT_TRUE(f.Grid.IsEmpty());
    }
}

} // namespace
