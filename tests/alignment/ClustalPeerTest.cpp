// The built-in aligner beside clustalw 2.1 on simulated protein and DNA sets
// with indels; the references are written by
// tests/data/clustalw/make_peer_references.py.
#include "ReferenceTable.h"
#include "TestDataFiles.h"
#include "alignment/ClustalMatrices.h"
#include "alignment/ClustalWThread.h"
#include "datamodel/TreeData.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <set>

namespace {

QStringList ReadFastaRows(const QString &APath)
{
    QStringList rows;
    for (const QString &line : ReadTestDataLines(APath)) {
        if (line.startsWith(QLatin1Char('>')))
            rows << QString();
        else if (!rows.isEmpty())
            rows.last() += line.trimmed();
    }
    return rows;
}

// A committed set and clustalw's alignment of it; false unless both hold
// the same number (two or more) of rows.
bool ReadCommittedSet(const char *AName, QStringList &AInput, QStringList &APeer)
{
    const QString base = QStringLiteral("clustalw/") + QLatin1String(AName);
    AInput = ReadFastaRows(base + QStringLiteral(".fa"));
    APeer = ReadFastaRows(base + QStringLiteral(".peer.fa"));
    return AInput.size() >= 2 && APeer.size() == AInput.size();
}

// The same scheme as the script's sp_score.
long long SumOfPairs(const QStringList &ARows, bool ADNA)
{
    const char *order = ClustalProteinMatrixOrder;
    auto blosum62 = [&](char a, char b) {
        int i = int(std::strchr(order, a) - order), j = int(std::strchr(order, b) - order);
        if (j > i)
            std::swap(i, j);
        return ClustalMatrixData::Blosum62Doubled[i * (i + 1) / 2 + j] / 2;
    };
    long long total = 0;
    for (int i = 0; i < ARows.size(); ++i)
        for (int j = i + 1; j < ARows.size(); ++j)
            for (int k = 0; k < ARows[i].size() && k < ARows[j].size(); ++k) {
                const char a = ARows[i][k].toLatin1(), b = ARows[j][k].toLatin1();
                if (a == '-' && b == '-')
                    continue;
                if (a == '-' || b == '-')
                    total -= 4;
                else if (ADNA)
                    total += a == b ? 5 : -4;
                else
                    total += blosum62(a, b);
            }
    return total;
}

// Each column as the residue index (or -1) of every row.
std::vector<std::vector<int>> Columns(const QStringList &ARows)
{
    std::vector<std::vector<int>> cols(size_t(ARows[0].size()),
                                       std::vector<int>(size_t(ARows.size()), -1));
    for (int r = 0; r < ARows.size(); ++r) {
        int index = 0;
        for (int c = 0; c < ARows[r].size(); ++c)
            if (ARows[r][c] != QLatin1Char('-'))
                cols[size_t(c)][size_t(r)] = index++;
    }
    return cols;
}

// Aligned residue pairs (row i, residue x, row j, residue y).
std::set<std::array<int, 4>> AlignedPairs(const std::vector<std::vector<int>> &ACols)
{
    std::set<std::array<int, 4>> pairs;
    for (const auto &col : ACols)
        for (size_t i = 0; i < col.size(); ++i)
            for (size_t j = i + 1; j < col.size(); ++j)
                if (col[i] >= 0 && col[j] >= 0)
                    pairs.insert({int(i), col[i], int(j), col[j]});
    return pairs;
}

std::set<std::string> TreeSplits(const TTreeData &ATree)
{
    const int n = ATree.NoOfOTUs();
    std::vector<std::string> below(size_t(2 * n - 1), std::string(size_t(n), '0'));
    for (int k = 0; k < n; ++k)
        below[size_t(k)][size_t(k)] = '1';
    std::set<std::string> splits;
    for (int m = 0; m < n - 1; ++m) {
        std::string s(size_t(n), '0');
        for (int d : {ATree.NodeArray(m).des1, ATree.NodeArray(m).des2})
            for (int k = 0; k < n; ++k)
                if (below[size_t(d)][size_t(k)] == '1')
                    s[size_t(k)] = '1';
        below[size_t(n + m)] = s;
        if (s[0] == '1')
            for (char &c : s)
                c = c == '1' ? '0' : '1';
        const auto count = std::count(s.begin(), s.end(), '1');
        if (count > 1 && count < n - 1)
            splits.insert(s);
    }
    return splits;
}

struct PeerCase
{
    const char *name;
    bool dna;
    double maxMeanScoreDifference; // mean |ours - peer's| of the pairwise percent scores
    double minPairsWithinOne;      // share of pairwise scores within 1 of the peer's
    int maxTreeDifference;         // Robinson-Foulds distance of the guide trees
    double minSpRatio;             // our sum-of-pairs score / the peer's
    double minSharedPairs;         // share of the peer's aligned residue pairs we align too
};

} // namespace

TEST(ClustalPeer, SimulatedSetsBesideClustalw)
{
    const PeerCase cases[] = {
        // The peer's guide tree joins one pair of the small protein set the
        // other way round; the DNA pairwise scores of divergent pairs differ
        // by up to 9 points (the local alignments end elsewhere).
        {"protein_small", false, 0.5, 1.0, 2, 0.99, 0.97},
        {"protein_medium", false, 0.5, 0.95, 0, 0.99, 0.95},
        {"dna_small", true, 1.0, 0.6, 0, 0.95, 0.93},
        {"dna_medium", true, 2.0, 0.4, 0, 0.99, 0.98},
    };
    for (const PeerCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString base = QStringLiteral("clustalw/") + QLatin1String(c.name);
        QStringList input, peer;
        ASSERT_TRUE(ReadCommittedSet(c.name, input, peer));

        TClustalWThread w;
        w.IsDNA = c.dna;
        w.SetSequences(input);
        ASSERT_EQ(w.RunAlignment(), TClustalRunResult::Done);
        const QStringList ours = w.AlignedRows();
        ASSERT_EQ(ours.size(), input.size());
        for (int i = 0; i < ours.size(); ++i)
            ASSERT_EQ(QString(ours[i]).remove(QLatin1Char('-')), input[i]);

        // Pairwise scores: clustalw prints the percent identity as an integer.
        const int n = int(input.size());
        int within = 0, exact = 0, total = 0;
        double sumDifference = 0;
        for (const QStringList &row : ReadReferenceTable(base + QStringLiteral(".pairs.tsv"), 3)) {
            const int i = row[0].toInt(), j = row[1].toInt(), score = row[2].toInt();
            const double d = w.PairwiseDistances()[size_t(i) * size_t(n) + size_t(j)];
            const double s = 100.0 * (1.0 - d);
            exact += int(s + 1e-9) == score;
            if (std::getenv("VEXA_SHOW_PAIRS"))
                std::cout << i << " " << j << " ours " << s << " peer " << score << "\n";
            // Both cut to integers, as clustalw prints them.
            const double cut = std::floor(s + 1e-9);
            within += std::abs(cut - score) <= 1.0 + 1e-9;
            sumDifference += std::abs(cut - score);
            ++total;
        }
        ASSERT_EQ(total, n * (n - 1) / 2);

        // Guide trees.
        std::set<std::string> peerSplits;
        for (const QStringList &row : ReadReferenceTable(base + QStringLiteral(".splits.tsv"), 1))
            peerSplits.insert(row[0].toStdString());
        const std::set<std::string> ourSplits = TreeSplits(*w.GuideTree());
        int rf = 0;
        for (const auto &s : ourSplits)
            rf += !peerSplits.count(s);
        for (const auto &s : peerSplits)
            rf += !ourSplits.count(s);

        // Alignments.
        const auto peerSp = ReadReferenceTable(base + QStringLiteral(".sp.tsv"), 1);
        ASSERT_EQ(peerSp.size(), 1u);
        EXPECT_EQ(SumOfPairs(peer, c.dna), peerSp[0][0].toLongLong())
            << "the scoring here differs from the script's";
        const double spRatio = double(SumOfPairs(ours, c.dna)) / double(peerSp[0][0].toLongLong());
        const auto peerCols = Columns(peer), ourCols = Columns(ours);
        const auto peerPairs = AlignedPairs(peerCols), ourPairs = AlignedPairs(ourCols);
        int shared = 0;
        for (const auto &p : peerPairs)
            shared += ourPairs.count(p) > 0;
        const std::set<std::vector<int>> ourColumnSet(ourCols.begin(), ourCols.end());
        int sameColumns = 0;
        for (const auto &col : peerCols)
            sameColumns += ourColumnSet.count(col) > 0;

        std::cout << c.name << ": pairwise scores equal " << exact << "/" << total << ", within 1 "
                  << within << "/" << total << ", mean difference " << sumDifference / total
                  << "; guide-tree RF " << rf << " of " << peerSplits.size() + ourSplits.size()
                  << " splits; SP ours/peer " << spRatio << "; peer's aligned pairs shared "
                  << double(shared) / double(peerPairs.size()) << "; peer's columns reproduced "
                  << sameColumns << "/" << peerCols.size() << " (ours " << ourCols.size() << ")\n";
        EXPECT_GE(double(within) / total, c.minPairsWithinOne);
        EXPECT_LE(sumDifference / total, c.maxMeanScoreDifference);
        EXPECT_LE(rf, c.maxTreeDifference);
        EXPECT_GE(spRatio, c.minSpRatio);
        EXPECT_GE(double(shared) / double(peerPairs.size()), c.minSharedPairs);
    }
}

TEST(ClustalPeer, EveryMatrixSeriesAlignsTheSimulatedSets)
{
    struct Case
    {
        const char *set;
        bool dna;
        TProteinMatrix protein;
        TDNAMatrix nucleotide;
        bool negative;
    };
    const Case cases[] = {
        {"protein_small", false, blosum, iub, false},   {"protein_small", false, blosum, iub, true},
        {"protein_small", false, pam, iub, false},      {"protein_small", false, pam, iub, true},
        {"protein_small", false, identity, iub, false}, {"protein_small", false, gonnet, iub, true},
        {"dna_small", true, gonnet, clustalw, false},   {"dna_small", true, gonnet, iub, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.set) + " " + std::to_string(int(c.protein)) + " " +
                     std::to_string(int(c.nucleotide)) + (c.negative ? " negative" : ""));
        const QStringList input =
            ReadFastaRows(QStringLiteral("clustalw/") + QLatin1String(c.set) + ".fa");
        TClustalWThread w;
        w.IsDNA = c.dna;
        w.SetProteinMatrix(c.protein);
        w.SetDNAMatrix(c.nucleotide);
        w.UseNegativeMatrix = c.negative;
        w.SetSequences(input);
        ASSERT_EQ(w.RunAlignment(), TClustalRunResult::Done) << w.FailureMessage().toStdString();
        const QStringList peer =
            ReadFastaRows(QStringLiteral("clustalw/") + QLatin1String(c.set) + ".peer.fa");
        const QStringList &ours = w.AlignedRows();
        for (int i = 0; i < ours.size(); ++i)
            EXPECT_EQ(QString(ours[i]).remove(QLatin1Char('-')), input[i]);
        // Any of the series lands close to the peer's default alignment.
        const auto peerPairs = AlignedPairs(Columns(peer)), ourPairs = AlignedPairs(Columns(ours));
        int shared = 0;
        for (const auto &p : peerPairs)
            shared += ourPairs.count(p) > 0;
        EXPECT_GE(double(shared) / double(peerPairs.size()), 0.85);
    }
}

// A set whose sequences differ by indels: the gapped paths of the pairwise
// alignment decide most scores here. References by
// tests/data/clustalw/make_pairwise_references.py.
TEST(ClustalPeer, PairwiseScoresOfASetWithIndelsEqualClustalws)
{
    const QStringList input = ReadFastaRows(QStringLiteral("clustalw/protein_indel30.fa"));
    const QStringList peer = ReadFastaRows(QStringLiteral("clustalw/protein_indel30.peer.fa"));
    ASSERT_EQ(input.size(), 30);
    TClustalWThread w;
    w.IsDNA = false;
    // Some of these sequences are too divergent; clustalw goes on with them.
    w.AskIgnore = [](const QString &) { return true; };
    w.SetSequences(input);
    ASSERT_EQ(w.RunAlignment(), TClustalRunResult::Done) << w.FailureMessage().toStdString();
    const int n = int(input.size());
    int total = 0;
    for (const QStringList &row :
         ReadReferenceTable(QStringLiteral("clustalw/protein_indel30.pairs.tsv"), 3)) {
        const int i = row[0].toInt(), j = row[1].toInt(), score = row[2].toInt();
        const double s = 100.0 * (1.0 - w.PairwiseDistances()[size_t(i) * size_t(n) + size_t(j)]);
        // clustalw prints the percent identity cut to an integer.
        EXPECT_EQ(int(s + 1e-9), score) << "pair " << i << ":" << j << " ours " << s;
        ++total;
    }
    EXPECT_EQ(total, n * (n - 1) / 2);
    const QStringList &ours = w.AlignedRows();
    ASSERT_EQ(ours.size(), peer.size());
    int sameRows = 0;
    for (int i = 0; i < n; ++i)
        sameRows += ours[i] == peer[i];
    std::cout << "protein_indel30: rows equal to clustalw's " << sameRows << "/" << n << "\n";
    if (std::getenv("VEXA_SHOW_ROWS"))
        for (int i = 0; i < n; ++i)
            std::cout << ours[i].toStdString() << "\n" << peer[i].toStdString() << "\n\n";
}

// The pair distances themselves (not only the integer scores clustalw
// prints) beside the branch lengths of clustalw's two-sequence guide trees
// (tests/data/clustalw/make_indel_references.py): a distance off by one
// identity moves the guide tree's root and the order of the profile steps.
// The nucleotide set is left out: transitions score half an identity in this
// pairwise stage too, while clustalw's pairwise stage ignores its transition
// weight, so 152 of its 190 distances differ.
TEST(ClustalPeer, PairDistancesOfProteinSetsWithIndelsEqualClustalws)
{
    for (const char *name : {"protein_indels", "protein_deletions"}) {
        SCOPED_TRACE(name);
        QStringList input, peer;
        ASSERT_TRUE(ReadCommittedSet(name, input, peer));
        TClustalWThread w;
        w.IsDNA = false;
        w.AskIgnore = [](const QString &) { return true; };
        w.SetSequences(input);
        ASSERT_EQ(w.RunAlignment(), TClustalRunResult::Done) << w.FailureMessage().toStdString();
        const size_t n = size_t(input.size());
        size_t total = 0;
        const QString table =
            QStringLiteral("clustalw/") + QLatin1String(name) + QStringLiteral(".distances.tsv");
        for (const QStringList &row : ReadReferenceTable(table, 3)) {
            const size_t i = row[0].toUInt(), j = row[1].toUInt();
            ASSERT_LT(j, n);
            // Each branch is printed to five decimals.
            EXPECT_NEAR(w.PairwiseDistances()[i * n + j], row[2].toDouble(), 1e-5)
                << "pair " << i << ":" << j;
            ++total;
        }
        EXPECT_EQ(total, n * (n - 1) / 2);
    }
}

// Sets whose rows carry their own deletions, beside clustalw 2.1's
// alignments of them (tests/data/clustalw/make_indel_references.py): the
// profile stage's gap costs decide where every gap goes. (The script's sets
// with insertions as well do not agree yet.)
TEST(ClustalPeer, AlignmentsOfSetsWithDeletionsHaveClustalwsColumns)
{
    const struct
    {
        const char *Name;
        bool Dna;
    } cases[] = {{"protein_deletions", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        QStringList input, peer;
        ASSERT_TRUE(ReadCommittedSet(c.Name, input, peer));
        TClustalWThread w;
        w.IsDNA = c.Dna;
        w.AskIgnore = [](const QString &) { return true; };
        w.SetSequences(input);
        ASSERT_EQ(w.RunAlignment(), TClustalRunResult::Done) << w.FailureMessage().toStdString();
        const QStringList &ours = w.AlignedRows();
        ASSERT_EQ(ours.size(), peer.size());
        const auto peerCols = Columns(peer), ourCols = Columns(ours);
        const std::set<std::vector<int>> ourColumnSet(ourCols.begin(), ourCols.end());
        int sameColumns = 0, firstDifferent = -1;
        for (size_t k = 0; k < peerCols.size(); ++k) {
            const bool same = ourColumnSet.count(peerCols[k]) > 0;
            sameColumns += same;
            if (!same && firstDifferent < 0)
                firstDifferent = int(k);
        }
        int sameRows = 0;
        for (int i = 0; i < ours.size(); ++i)
            sameRows += ours[i] == peer[i];
        EXPECT_EQ(sameRows, ours.size())
            << "columns of clustalw's reproduced " << sameColumns << "/" << peerCols.size()
            << " (ours " << ourCols.size() << "), first other column " << firstDifferent;
        if (std::getenv("VEXA_SHOW_ROWS"))
            for (int i = 0; i < ours.size(); ++i)
                if (ours[i] != peer[i])
                    std::cout << i << "\n"
                              << ours[i].toStdString() << "\n"
                              << peer[i].toStdString() << "\n\n";
    }
}

// The Gonnet tables beside clustalw 2.1's own: two sequences W^h x^h and
// W^h y^h aligned on a two-leaf guide tree (the similarity picks the table
// of the series) score what clustalw printed for them, for every residue
// pair of every table (tests/data/clustalw/make_score_matrices.py).
TEST(ClustalPeer, GonnetProbeScoresEqualClustalws)
{
    TClustalProfileOptions options;
    options.Series = TClustalSeries::Gonnet;
    options.ResidueSpecificPenalty = false;
    options.HydrophilicPenalty = false;
    const std::atomic<bool> stop{false};
    TClustalProfileAligner aligner(options, stop, nullptr);
    auto coded = [](char AFirst, char ASecond, int h) {
        TClustalRow row;
        row.Length = 2 * h;
        row.Codes.assign(size_t(row.Length) + 2, 0);
        for (int k = 0; k < row.Length; ++k)
            row.Codes[size_t(k) + 1] = std::uint8_t(ClustalCodeOf(k < h ? AFirst : ASecond));
        row.Codes[size_t(row.Length) + 1] = ClustalRowEnd;
        return row;
    };
    std::map<int, int> probesPerTable;
    for (const QStringList &probe :
         ReadReferenceTable(QStringLiteral("clustalw/gonnet_probes.tsv"), 6)) {
        const int pam = probe[0].toInt(), h = probe[2].toInt();
        const double similarity = 100.0 - 200.0 * probe[1].toDouble();
        const char x = probe[3].at(0).toLatin1(), y = probe[4].at(0).toLatin1();
        std::vector<TClustalRow> rows{coded('W', x, h), coded('W', y, h)};
        const int score = aligner.ProfileAlign({1, 2}, {true, true}, rows, {50, 50},
                                               {0, similarity, similarity, 0});
        EXPECT_EQ(score, probe[5].toInt()) << "Gonnet " << pam << " " << x << "-" << y;
        ++probesPerTable[pam];
    }
    for (int pam : {80, 120, 160, 250, 350})
        EXPECT_EQ(probesPerTable[pam], 276) << "Gonnet " << pam;
}

// All three sets with indels beside clustalw 2.1, with its defaults and with
// options under which the two programs' rules agree (the identity matrix for
// protein; the (1,6) matrix with transitions scored as mismatches for DNA;
// tests/data/clustalw/make_indel_references.py). The guide tree's root
// decides the order of the steps; on the DNA set under those options every
// row is clustalw's. The figures are floors, the reached ones. What keeps the
// rest from clustalw's: the sequence weights sum to about 100, where
// clustalw's step scores show a finer scale (summing to 1000, every row of
// protein_indels is clustalw's under both option sets); and this pairwise
// stage scores transitions with the transition weight, which clustalw's
// leaves out (without it, dna_indels keeps 771 of clustalw's 773 columns at
// the defaults).
TEST(ClustalPeer, SetsWithIndelsKeepTheRowsAndColumnsOfClustalwReached)
{
    const struct
    {
        const char *Name;
        bool Dna;
        bool Coinciding;
        int MinRows;
        int MinColumns; // of clustalw's columns, reproduced
    } cases[] = {
        {"protein_deletions", false, false, 30, 600}, {"protein_indels", false, false, 0, 699},
        {"dna_indels", true, false, 0, 759},          {"protein_deletions", false, true, 30, 600},
        {"protein_indels", false, true, 0, 691},      {"dna_indels", true, true, 20, 773},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.Name) + (c.Coinciding ? " coinciding" : " default"));
        QStringList input, peer;
        ASSERT_TRUE(ReadCommittedSet(c.Name, input, peer));
        if (c.Coinciding)
            peer = ReadFastaRows(QStringLiteral("clustalw/") + QLatin1String(c.Name) +
                                 QStringLiteral(".coinciding.peer.fa"));
        ASSERT_EQ(peer.size(), input.size());
        TClustalWThread w;
        w.IsDNA = c.Dna;
        w.AskIgnore = [](const QString &) { return true; };
        if (c.Coinciding) {
            w.SetProteinMatrix(identity);
            w.SetDNAMatrix(clustalw);
            w.TransitionWeight = 0;
        }
        w.SetSequences(input);
        ASSERT_EQ(w.RunAlignment(), TClustalRunResult::Done) << w.FailureMessage().toStdString();
        const QStringList &ours = w.AlignedRows();
        const auto ourCols = Columns(ours), peerCols = Columns(peer);
        const std::set<std::vector<int>> ourColumnSet(ourCols.begin(), ourCols.end());
        int sameColumns = 0, sameRows = 0;
        for (const auto &col : peerCols)
            sameColumns += ourColumnSet.count(col) > 0;
        for (int i = 0; i < ours.size(); ++i)
            sameRows += ours[i] == peer[i];
        std::cout << c.Name << (c.Coinciding ? " (coinciding options)" : " (defaults)")
                  << ": rows equal to clustalw's " << sameRows << "/" << ours.size()
                  << ", clustalw's columns reproduced " << sameColumns << "/" << peerCols.size()
                  << " (ours " << ourCols.size() << ")\n";
        EXPECT_GE(sameRows, c.MinRows);
        EXPECT_GE(sameColumns, c.MinColumns);
    }
}
