#include "OpenDataTestSupport.h"

#include "TestDataFiles.h"
#include "datafiles/OpenDataFile.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace {

std::vector<std::pair<QString, QByteArray>> ReadSourceAlignment(const QString &ARelative)
{
    std::vector<std::pair<QString, QByteArray>> records;
    for (const QString &raw : ReadTestDataLines(ARelative)) {
        const QString line = raw.trimmed();
        if (line.startsWith('>'))
            records.push_back({line.mid(1), QByteArray()});
        else if (!line.isEmpty() && !records.empty())
            records.back().second += line.toLatin1();
    }
    return records;
}

} // namespace

// FASTA and NEXUS files written by EMBOSS seqret, Biopython, DendroPy, ape and
// ClustalW (tests/data/opendata/make_fasta_files.sh, ../nexus) open as data
// with every name and sequence of the alignment they were made from. Letter
// case is compared loosely: ape writes DNA in lower case and the reader keeps
// residues as written.
TEST_F(OpenDataTest, FilesWrittenByOtherProgramsOpenWithEveryNameAndSequence)
{
    const QStringList rows = ReadTestDataLines("opendata/expected.tsv");
    ASSERT_GT(rows.size(), 20);
    for (const QString &row : rows) {
        if (row.startsWith('#'))
            continue;
        const QStringList f = row.split('\t');
        ASSERT_EQ(f.size(), 3);
        SCOPED_TRACE(f[0].toStdString());
        const QString file = DataPath("opendata/" + f[0]);
        const bool protein = f[2] == "protein";
        W.Messages.clear();
        if (!OpenDataFile(file))
            W.Answer(protein ? ProteinAnswer() : NucleotideAnswer());
        ASSERT_TRUE(W.Messages.isEmpty()) << W.Messages.join('|').toStdString();
        ASSERT_TRUE(D_InputSeqData);
        EXPECT_EQ(D_InputSeqData->IsAmino, protein);
        const auto source = ReadSourceAlignment(QStringLiteral("opendata/") + f[1]);
        ASSERT_EQ(D_InputSeqData->NoOfTaxa, int(source.size()));
        EXPECT_EQ(D_InputSeqData->NoOfSites, int(source.front().second.size()));
        for (int i = 0; i < int(source.size()); ++i) {
            EXPECT_EQ(D_InputSeqData->OtuInfos->Otu(i)->Name, source[i].first);
            EXPECT_EQ(OpenSequence(i).toUpper(), source[i].second.toUpper()) << i;
        }
    }
}
