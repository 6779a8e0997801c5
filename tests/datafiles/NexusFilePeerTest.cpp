/*
 * Parses the NEXUS files of the test data folder and compares them with the FASTA and Newick files
 * listed beside them in a table. PeerFiles reads that table, and both tests loop over its rows.
 * The first test checks sequences, data type, trees and rooting, both in the parsed blocks and
 * after their conversion to the program's own lists. The second damages the same files at random
 * and checks that the parser either accepts a consistent matrix or explains its refusal. Trees are
 * compared through NewickItems, so differences in quoting or number format do not count.
 */
#include "NexusTestSupport.h"

#include "ReferenceTable.h"
#include "datafiles/NexusBlock.h"
#include "datafiles/NexusSequences.h"
#include "datafiles/NexusTrees.h"
#include "datamodel/Sequences.h"
#include "datamodel/TreeList.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <random>

namespace {

const QString PeerFolder = QStringLiteral(VEXA_TEST_DATA_DIR "/nexus/");

// A file that cannot be opened gives an empty array and no error, so callers have to check for
// emptiness where it matters.
QByteArray ReadPeerFile(const QString &AName)
{
    QFile file(PeerFolder + AName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The two lists run in parallel: Sequences[i] belongs to Names[i]. ReadFasta keeps them equal in
// length by adding an empty sequence with each header.
struct TFasta
{
    QStringList Names;
    QStringList Sequences;
};

TFasta ReadFasta(const QString &AName)
{
    TFasta fasta;
    for (const QByteArray &line : ReadPeerFile(AName).split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        if (text.startsWith(QLatin1Char('>'))) {
            fasta.Names << text.mid(1).trimmed();
            fasta.Sequences << QString();
        } else if (!fasta.Sequences.isEmpty()) {
            fasta.Sequences.last() += text.toUpper();
        }
    }
    return fasta;
}

// A Newick text as a list of items: punctuation, labels without quotes, and
// branch lengths as numbers, so that "0.097" and "0.09700" compare equal.
struct TNewickItem
{
    QString Text;
    // Stays at -1 for labels and punctuation; a real value is held only by items whose text is
    // ":".
    double Length = -1;
    bool operator==(const TNewickItem &Other) const
    {
        return Text == Other.Text && std::abs(Length - Other.Length) < 1e-9;
    }
};

std::vector<TNewickItem> NewickItems(const QString &ANewick)
{
    std::vector<TNewickItem> items;
    // The quoted form is tried first, so a comma or bracket inside quotes stays within its label.
    // "(a:0.5,'b,c');" gives "(", "a", ":" with 0.5, ",", "b,c", ")" and ";".
    static const QRegularExpression item(QStringLiteral("'(?:[^']|'')*'|[(),;:]|[^(),;:]+"));
    // Set by a colon, so that the next item is read as a number and stored with the colon as one
    // entry.
    bool lengthNext = false;
    for (auto it = item.globalMatch(ANewick.trimmed()); it.hasNext();) {
        const QString text = it.next().captured();
        if (text == QLatin1String(":")) {
            lengthNext = true;
            continue;
        }
        if (lengthNext) {
            items.push_back({QStringLiteral(":"), text.toDouble()});
            lengthNext = false;
        } else {
            items.push_back({UnquotedLabel(text), -1});
        }
    }
    // A zero length on the root is the same as none.
    if (items.size() >= 2 && items[items.size() - 2].Text == QLatin1String(":") &&
        items[items.size() - 2].Length == 0.0)
        items.erase(items.end() - 2);
    return items;
}

// One row of the table: a NEXUS file, the FASTA and Newick files it must agree with, and a rooting
// code. A "-" means that the file has no such part to compare.
struct TPeerFile
{
    QString Name;
    QString Fasta;
    QString Newick;
    QString Rooting;
};

std::vector<TPeerFile> PeerFiles()
{
    std::vector<TPeerFile> files;
    for (const QStringList &row : ReadReferenceTable(QStringLiteral("nexus/expected.tsv"), 4))
        files.push_back({row[0], row[1], row[2], row[3]});
    return files;
}

TNexusRooting RootingOf(const QString &ACode)
{
    if (ACode == QLatin1String("R"))
        return TNexusRooting::Rooted;
    if (ACode == QLatin1String("U"))
        return TNexusRooting::Unrooted;
    // A code other than R or U stands for a tree without a rooting comment.
    return TNexusRooting::Unspecified;
}

} // namespace

TEST(NexusPeerFiles, SequencesAndTreesEqualWhatThePeersWereGiven)
{
    const std::vector<TPeerFile> files = PeerFiles();
    // Without a minimum, an empty or shortened table would let the loop below pass with little or
    // nothing checked.
    ASSERT_GE(files.size(), 15u);
    for (const TPeerFile &peer : files) {
        SCOPED_TRACE(peer.Name.toStdString());
        TNexusFile file(false);
        file.SetFileName(PeerFolder + peer.Name);
        ASSERT_TRUE(file.Parse()) << file.ErrorMsg().toStdString();
        if (peer.Fasta != QLatin1String("-")) {
            const TFasta fasta = ReadFasta(peer.Fasta);
            ASSERT_FALSE(fasta.Names.isEmpty());
            const TCharactersBlock *block = file.CurrentCharactersBlock();
            ASSERT_NE(block, nullptr);
            // The expected type is taken from the name of the FASTA file: a "dna" prefix means
            // nucleotides, anything else protein.
            EXPECT_EQ(block->DataType(),
                      peer.Fasta.startsWith(QLatin1String("dna")) ? snNucleotide : snProtein);
            EXPECT_EQ(block->NumSites(), fasta.Sequences[0].length());
            // This must stop the test on a mismatch, since the loop below uses the same index for
            // both lists.
            ASSERT_EQ(block->Taxa().size(), fasta.Names.size());
            const std::unique_ptr<TSequenceList> list = NexusBlockToSequenceList(*block);
            ASSERT_EQ(list->Count(), fasta.Names.size());
            EXPECT_EQ(list->IsNuc, block->DataType() == snNucleotide);
            for (int t = 0; t < list->Count(); ++t) {
                EXPECT_EQ(list->Items(t)->SeqName, fasta.Names[t]);
                // NEXUS sequence letters carry no case.
                EXPECT_EQ(list->Items(t)->SeqData().toUpper(), fasta.Sequences[t]) << t;
            }
        }
        if (peer.Newick != QLatin1String("-")) {
            TTreeBlock *block = file.CurrentTreesBlock();
            ASSERT_NE(block, nullptr);
            ASSERT_EQ(block->Trees().size(), 1u);
            const QString expected = QString::fromUtf8(ReadPeerFile(peer.Newick));
            const TNexusTree &tree = block->Trees()[0];
            EXPECT_EQ(NewickItems(tree.TranslatedNewick), NewickItems(expected))
                << tree.TranslatedNewick.toStdString();
            EXPECT_EQ(tree.Rooting, RootingOf(peer.Rooting));

            // Handed to the tree list, the trees read as the Newick file itself does.
            TTreeList fromNexus;
            QString error;
            const TTaxaBlock *taxa = file.GetTaxaBlock(0);
            // A file without a TAXA block has no label list to offer, so a null pointer is passed
            // instead.
            ASSERT_TRUE(
                NexusBlockToTreeList(*block, fromNexus, taxa ? &taxa->TaxLabels() : nullptr, error))
                << error.toStdString();
            TTreeList fromNewick;
            ASSERT_TRUE(fromNewick.ImportFromNewick(expected, nullptr, false));
            ASSERT_EQ(fromNexus.NoOfTrees(), 1);
            EXPECT_EQ(fromNexus.OutputNewickTree(0, true, false, 0.0),
                      fromNewick.OutputNewickTree(0, true, false, 0.0));
            // The list may be rooted through the [&R] comment or through the shape of the tree
            // itself, which the plain Newick import judges in the same way.
            EXPECT_EQ(fromNexus.isRooted,
                      peer.Rooting == QLatin1String("R") || fromNewick.isRooted);
        }
    }
}

TEST(NexusPeerFiles, DamagedFilesGiveACleanResultOrACleanError)
{
    // Random damage to real files: every outcome is true or false or an
    // EVexaError, and a matrix that is accepted always holds NCHAR columns.
    const QByteArray insertions[] = {";", "[", "]",    "'",      "=",    ",",  "\n",
                                     " ", "A", "END;", "BEGIN ", "\r\n", "''", "x"};
    // The fixed seed repeats the same damage on each run, so a failure can be reproduced. One
    // extra call to random() changes the damage that follows it.
    std::mt19937 random(1215);
    int accepted = 0;
    for (const TPeerFile &peer : PeerFiles()) {
        const QByteArray original = ReadPeerFile(peer.Name);
        ASSERT_FALSE(original.isEmpty());
        for (int round = 0; round < 60; ++round) {
            QByteArray text = original;
            const int edits = 1 + int(random() % 3);
            // The check for emptiness also guards the modulo below, which would divide by zero
            // once a cut at position 0 has removed the text.
            for (int e = 0; e < edits && !text.isEmpty(); ++e) {
                const qsizetype at = qsizetype(random() % quint32(text.size()));
                switch (random() % 4) {
                case 0:
                    text.remove(at, 1 + qsizetype(random() % 6));
                    break;
                case 1:
                    text.insert(at, insertions[random() % std::size(insertions)]);
                    break;
                case 2:
                    // The byte may take any value, including NUL and bytes that are not valid
                    // UTF-8.
                    text[at] = char(random() % 256);
                    break;
                default:
                    text.truncate(at);
                    break;
                }
            }
            SCOPED_TRACE(text.toStdString());
            TNexusOutcome outcome;
            try {
                outcome = ParseNexusText(text);
            } catch (const std::exception &e) {
                // An exception that escapes ParseNexusText counts as a failure, but the remaining
                // rounds still run.
                ADD_FAILURE() << peer.Name.toStdString() << ": " << e.what();
                continue;
            }
            if (!outcome.Ok) {
                EXPECT_FALSE(outcome.Message.isEmpty()) << "a refusal always says why";
                continue;
            }
            ++accepted;
            for (int b = 0; b < outcome.File->NumCharactersBlocks(); ++b) {
                const TCharactersBlock *block = outcome.File->GetCharactersBlock(b);
                // An accepted file may hold several matrices or none; in each one, every row must
                // have NCHAR columns and there must be one label to a row.
                for (const QString &sequence : block->Sequences())
                    EXPECT_EQ(sequence.length(), block->NumSites());
                EXPECT_EQ(block->Sequences().size(), block->Taxa().size());
            }
        }
    }
    EXPECT_GT(accepted, 0) << "some damage (in comments, say) leaves a file readable";
}
