// Data coverage per clade: the share of sites at which both clades below a
// node have a taxon with data, against a count made site by site here.
#include "ReltimeTestSupport.h"
#include "TestDataFiles.h"

#include "datamodel/AnalysisInfo.h"
#include "datamodel/DistPack.h"
#include "datamodel/TreeList.h"
#include "divtime/SiteCoverageComputer.h"
#include "foundation/ErrorMessages.h"
#include "foundation/RuntimeProgress.h"

#include <QtEndian>
#include <gtest/gtest.h>
#include <set>

namespace {

// Names and Seqs run in parallel: entry i of one belongs to entry i of the other.
struct TFasta
{
    QStringList Names;
    QStringList Seqs;
};

TFasta ReadFasta(const QString &APath)
{
    TFasta result;
    for (const QString &line : ReadTestDataLines(APath)) {
        if (line.startsWith(QLatin1Char('>'))) {
            result.Names << line.mid(1).trimmed();
            // Each header opens an empty sequence, so wrapped lines can be appended to the last
            // entry. Text ahead of the first header is dropped.
            result.Seqs << QString();
        } else if (!result.Seqs.isEmpty()) {
            result.Seqs.last() += line.trimmed();
        }
    }
    return result;
}

// The taxa below each side of every internal node, walked from the tree.
void Clades(const TTreeData &ATree, int ANode, std::set<int> &ATaxa)
{
    if (ANode < ATree.NoOfOTUs()) {
        ATaxa.insert(ANode);
        return;
    }
    // Node numbers below NoOfOTUs() are taxa. Internal nodes follow them, so the offset is taken
    // off to get the position of the pair.
    const TNodeInfo &pair = ATree.NodeArray(ANode - ATree.NoOfOTUs());
    Clades(ATree, pair.des1, ATaxa);
    Clades(ATree, pair.des2, ATaxa);
}

// Counts the sites where at least one taxon on each side of pair k has data, then divides by the
// number of sites, so the sequences must not be empty. Position i of AOrder names the taxon whose
// sequence is ASeqs[i], with taxon t written as the letter 'a' + t. With "abcdef", taxon t simply
// reads sequence t.
double BruteForceCoverage(const TTreeData &ATree, int k, const QStringList &ASeqs,
                          const QString &AOrder)
{
    std::set<int> first, second;
    Clades(ATree, ATree.NodeArray(k).des1, first);
    Clades(ATree, ATree.NodeArray(k).des2, second);
    const int sites = ASeqs[0].size();
    int count = 0;
    auto hasData = [&](int t, int s) {
        const QChar c = ASeqs[AOrder.indexOf(QChar('a' + t))][s];
        return c != QLatin1Char('-') && c != QLatin1Char('?');
    };
    for (int s = 0; s < sites; ++s) {
        bool inFirst = false, inSecond = false;
        for (int t : first)
            inFirst = inFirst || hasData(t, s);
        for (int t : second)
            inSecond = inSecond || hasData(t, s);
        count += inFirst && inSecond ? 1 : 0;
    }
    return double(count) / double(sites);
}

std::unique_ptr<TAnalysisInfo> RecordFor(const QString &ANewick, const QStringList &ANames)
{
    auto info = std::make_unique<TAnalysisInfo>();
    auto trees = std::make_unique<TTreeList>();
    // ANames goes into the import because the tests pair tip t with sequence t. In
    // (((((a,f),b),c),d),e) the taxon f comes second in the text but has to keep its place in the
    // name list.
    EXPECT_TRUE(trees->ImportFromNewick(ANewick, &ANames, false));
    info->SetMyOriTreeList(std::move(trees));
    info->NoOfSeqs = int(ANames.size());
    return info;
}

} // namespace

TEST(SiteCoverage, TextSequencesMatchACountSiteBySite)
{
    const TFasta fasta = ReadFasta(QStringLiteral("divtime/coverage.fas"));
    ASSERT_EQ(fasta.Names.size(), 6);
    const QStringList newicks = {
        "(((a:0.1,b:0.2):0.05,(c:0.1,d:0.3):0.1):0.2,(e:0.3,f:0.4):0.3);",
        "(((((a,f),b),c),d),e);",
        "(a,(b,(c,(d,(e,f)))));",
    };
    for (const QString &newick : newicks) {
        SCOPED_TRACE(newick.toStdString());
        auto info = RecordFor(newick, fasta.Names);
        // The record gets its own copy, as fasta.Seqs is read again by the count below.
        info->MyMLSeqs = std::make_unique<QStringList>(fasta.Seqs);
        info->NoOfSites = fasta.Seqs[0].size();
        TSiteCoverageComputer computer;
        computer.ComputeSiteCoverage(*info, 0);
        EXPECT_TRUE(computer.IsDone);
        const TTreeData &tree = *info->MyOriTreeList()->Items(0);
        for (int k = 0; k < tree.NoOfOTUs() - 1; ++k)
            EXPECT_DOUBLE_EQ(tree.DataCoverage(k),
                             BruteForceCoverage(tree, k, fasta.Seqs, "abcdef"))
                << k;
    }
}

TEST(SiteCoverage, CodedSequencesAndEdgeCases)
{
    const QStringList names = {"a", "b", "c"};
    const QString newick = QStringLiteral("((a:0.1,b:0.1):0.2,c:0.3);");
    // cherry is the share expected at the node joining a and b, root the share at the node joining
    // that pair with c.
    struct TCase
    {
        const char *what;
        std::function<void(TAnalysisInfo &)> fill;
        double cherry;
        double root;
    };
    auto aminoWords = [](std::initializer_list<quint32> AWords) {
        QByteArray bytes;
        for (const quint32 w : AWords) {
            // The words are stored as little-endian bytes, whatever the byte order of the host.
            const quint32 le = qToLittleEndian(w);
            bytes.append(reinterpret_cast<const char *>(&le), 4);
        }
        return bytes;
    };
    const TCase cases[] = {
        // N is data; "-" and "?" are not. Site 3 has data only in the cherry.
        {"text",
         [](TAnalysisInfo &I) {
             // For a and b, sites 0 and 3 have data on both sides, 2 of 4. At the root, sites 0
             // and 2 count, since c has a gap at 1 and 3, again 2 of 4.
             I.MyMLSeqs = std::make_unique<QStringList>(QStringList{"AN-A", "A?AC", "A-T-"});
             I.NoOfSites = 4;
         },
         0.5, 0.5},
        {"no sites",
         [](TAnalysisInfo &I) {
             I.MyMLSeqs = std::make_unique<QStringList>(QStringList{"", "", ""});
             // Without sites the share is expected to be 0, not the NaN that 0 / 0 would give.
             I.NoOfSites = 0;
         },
         0.0, 0.0},
        // Nucleotide distance codes: 4 is missing.
        {"distance",
         [](TAnalysisInfo &I) {
             // The explicit length is needed because the first code is a zero byte, which would
             // otherwise end the text. Only site 0 has data in both a and b, giving 1/3. At the
             // root, c lacks site 0 but meets b at site 1 and a at site 2, giving 2/3.
             I.MySeqs = {QByteArray("\x00\x04\x01", 3), QByteArray("\x02\x03\x04", 3),
                         QByteArray("\x04\x01\x01", 3)};
             I.NoOfSites = 3;
             I.Flags = 0;
         },
         1.0 / 3.0, 2.0 / 3.0},
        // Amino-acid state words: 0FFFFFFF is every state.
        {"amino parsimony",
         [&](TAnalysisInfo &I) {
             // At each site one of a and b is missing, so the cherry gets 0. The other one has
             // data there, and so does c, so the root gets 1.
             I.MyParsimSeqs = {aminoWords({1, 0x0FFFFFFF}), aminoWords({0x0FFFFFFF, 4}),
                               aminoWords({8, 8})};
             I.NoOfSites = 2;
         },
         0.0, 1.0},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.what);
        auto info = RecordFor(newick, names);
        c.fill(*info);
        // The data kind comes from the options of the run.
        info->MyDistPack = std::make_unique<TDistPack>();
        if (std::string(c.what) == "amino parsimony")
            info->MyDistPack->AddType(gdAmino);
        TSiteCoverageComputer computer;
        computer.ComputeSiteCoverage(*info, 0);
        const TTreeData &tree = *info->MyOriTreeList()->Items(0);
        // Which pair holds the cherry is looked up, not assumed. Three taxa give two pairs, and
        // the cherry is the one whose children are both below 3. The root is then the other, 1 -
        // cherry.
        const int cherry = tree.NodeArray(0).des1 < 3 && tree.NodeArray(0).des2 < 3 ? 0 : 1;
        EXPECT_DOUBLE_EQ(tree.DataCoverage(cherry), c.cherry);
        EXPECT_DOUBLE_EQ(tree.DataCoverage(1 - cherry), c.root);
    }
}

TEST(SiteCoverage, RootBranchesComeBackMergedAndProgressIsReported)
{
    const QStringList names = {"a", "b", "c"};
    auto info = RecordFor(QStringLiteral("((a:0.1,b:0.1):0.2,c:0.3);"), names);
    info->MyMLSeqs = std::make_unique<QStringList>(QStringList{"AC", "AC", "AC"});
    info->NoOfSites = 2;
    TRuntimeProgress progress;
    TSiteCoverageComputer computer;
    // progress is declared ahead of computer and so outlives the pointer held here.
    computer.Progress = &progress;
    computer.ComputeSiteCoverage(*info, 0);
    const TTreeData &tree = *info->MyOriTreeList()->Items(0);
    const TNodeInfo &root = tree.NodeArray(tree.RootIndex());
    // The root branches 0.2 and 0.3 come back as 0 and 0.5: the sum sits on the second child.
    EXPECT_DOUBLE_EQ(tree.BLen(root.des1), 0.0);
    EXPECT_DOUBLE_EQ(tree.BLen(root.des2), 0.5);
    EXPECT_EQ(progress.Percent(), 100);
    bool statusShown = false;
    // All status rows are searched, so the test does not depend on which row holds the message.
    for (int row = 0; row < progress.RunStatusCount(); ++row)
        statusShown = statusShown ||
                      (progress.RunStatusName(row) == QStringLiteral("Status") &&
                       progress.RunStatusValue(row) == QStringLiteral("Computing Data Coverage"));
    EXPECT_TRUE(statusShown);

    // A tree that does not fit the data is refused, the tree left alone.
    info->NoOfSeqs = 4;
    EXPECT_THROW(computer.ComputeSiteCoverage(*info, 0), EVexaError);
}
