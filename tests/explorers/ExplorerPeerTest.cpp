// The explorer's translated view and variable-site highlight against peers:
// Biopython's translate and EMBOSS transeq under two codes, and ape's
// seg.sites, all written by tests/data/explorers/make_peer_references.sh.
#include "ExplorerTestSupport.h"

#include "datamodel/SiteAttributes.h"
#include "foundation/ResidueCodes.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// Gives the first line without surrounding blanks, or an empty string if the file cannot be
// opened. The caller's check for 64 characters catches the empty case.
QString ReadLine(const QString &ARelative)
{
    QFile f(QStringLiteral(VEXA_TEST_DATA_DIR "/") + ARelative);
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readLine()).trimmed() : QString();
}

// Puts one coding domain over the whole alignment, from 0 to sites - 1. The length is taken from
// the last sequence read, so all sequences in the file must be equally long.
TSeqDataBuilder CodingFixture(const QString &ACodeTable)
{
    TSeqDataBuilder builder(TSeqDataBuilder::Coding);
    int sites = 0;
    for (const auto &[name, seq] : ReadFastaFixture(QStringLiteral("explorers/coding.fas"))) {
        builder.Taxon(name, seq);
        sites = int(seq.size());
    }
    return builder.Domain(QStringLiteral("gene"), 0, sites - 1, true).CodeTable(ACodeTable);
}

} // namespace

TEST(ExplorerPeers, TranslatedViewEqualsBiopythonAndTranseq)
{
    for (int table : {1, 2}) {
        const QString code = ReadLine(QStringLiteral("explorers/code_table%1.txt").arg(table));
        // One letter for each of the 64 codons; a missing file gives length 0 and stops here.
        ASSERT_EQ(code.size(), 64) << "run tests/data/explorers/make_peer_references.sh";
        TExplorerWindowFixture f(CodingFixture(code));
        // Rows must show their own letters. With the identical symbol on, a residue equal to the
        // first row's would appear as that symbol and never match the peers.
        f.Action("ActionUseIdenticalSymbol")->trigger();
        f.Action("ActionTranslate")->trigger();
        ASSERT_TRUE(f.Data->IsTranslatedView());
        const auto biopython =
            ReadFastaFixture(QStringLiteral("explorers/biopython_table%1.fas").arg(table));
        const auto transeq =
            ReadFastaFixture(QStringLiteral("explorers/transeq_table%1.fas").arg(table));
        ASSERT_EQ(int(biopython.size()), f.Window->Model().TaxaCount());
        ASSERT_EQ(transeq.size(), biopython.size());
        // Rows are paired with file entries by position, so the display must keep the order of the
        // input file.
        for (int row = 0; row < int(biopython.size()); ++row) {
            QString shown;
            for (int site = 0; site < f.Window->Model().SiteCount(); ++site)
                shown += f.CellText(row, site);
            EXPECT_EQ(shown, QString::fromLatin1(biopython[std::size_t(row)].second))
                << "table " << table << " row " << row;
            EXPECT_EQ(shown, QString::fromLatin1(transeq[std::size_t(row)].second))
                << "table " << table << " row " << row;
            // transeq adds the reading frame to each name, so "x" becomes "x_1". Matching names
            // prove that both files list the same taxa in the same order.
            EXPECT_EQ(transeq[std::size_t(row)].first, biopython[std::size_t(row)].first + "_1");
        }
    }
}

TEST(ExplorerPeers, VariableSitesEqualApeSegSites)
{
    QFile f(QStringLiteral(VEXA_TEST_DATA_DIR "/explorers/ape_seg_sites.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    std::vector<int> ape;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            ape.push_back(line.trimmed().toInt());
    // Guards against an empty or cut-off reference, which could otherwise agree with a highlight
    // that marks nothing.
    ASSERT_GT(ape.size(), 50u);
    TExplorerWindowFixture w(CodingFixture(QLatin1String(StandardCodeTableText)));
    w.Action("ActionHighlightVariableSites")->trigger();
    ASSERT_EQ(w.State.HighlightBit, saVariable);
    std::vector<int> highlighted;
    for (int site = 0; site < w.Window->Model().SiteCount(); ++site)
        if (w.State.IsSiteHighlighted(*w.Data, site))
            highlighted.push_back(site + 1);
    // ape numbers sites from 1 and the model from 0, hence the added 1 above. Both lists ascend,
    // so they can be compared whole.
    EXPECT_EQ(highlighted, ape);
    EXPECT_EQ(w.Status(1),
              QStringLiteral("Variable: %1/%2").arg(ape.size()).arg(w.Window->Model().SiteCount()));
}
