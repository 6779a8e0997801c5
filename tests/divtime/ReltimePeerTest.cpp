// RelTime on trees simulated by R ape (tests/data/divtime/make_trees.R), and
// our Newick and NEXUS outputs as R ape and dendropy read them
// (tests/data/divtime/read_outputs.R, read_outputs.py).
#include "ReltimeTestSupport.h"

#include "ReferenceTable.h"
#include "TestDataFiles.h"
#include "datamodel/CalibrationData.h"
#include "divtime/ReltimeComputer.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace {

// One row of node_ages.tsv without its case column: a clade of a simulated tree and the values the
// estimates for that clade are held against.
struct TTruth
{
    // Tip names joined by commas; the tests split them again to find the clade in the computer's
    // tree.
    QString Clade;
    double Age;
    // The path length of the node, the uncorrected estimate that RelTime has to beat in the
    // varied-rate cases.
    double Path;
    double Date;
};

// Keeps the rows of one case in file order. The order matters: callers take front() as the root of
// the ingroup. An unknown case gives an empty vector, which is why the tests assert the count
// before they rely on the rows.
std::vector<TTruth> TruthOf(const QString &ACase)
{
    std::vector<TTruth> truth;
    for (const QStringList &row : ReadReferenceTable(QStringLiteral("divtime/node_ages.tsv"), 5))
        if (row[0] == ACase)
            truth.push_back({row[1], row[2].toDouble(), row[3].toDouble(), row[4].toDouble()});
    return truth;
}

// The lines are joined with nothing between them, so a Newick text broken over several lines
// becomes one again. The tip "out" is the outgroup of these trees.
TTestTree CaseTree(const QString &ACase)
{
    return TreeFromNewick(
        ReadTestDataLines(QStringLiteral("divtime/") + ACase + QStringLiteral(".nwk"))
            .join(QString()),
        {QStringLiteral("out")});
}

// The spread of log(estimate / truth) around its mean: 0 when the estimates
// are the truth times one factor.
double LogSpread(const std::vector<double> &AEstimates, const std::vector<double> &ATruth)
{
    // Both vectors need the same length and positive values, and an empty input would give 0/0.
    // Estimates 1 and 4 for truths 1 and 1 have logs 0 and 1.386, mean 0.693 and spread 0.693;
    // estimates 2 and 4 for truths 1 and 2 have the same log twice and spread 0.
    double mean = 0.0;
    for (size_t i = 0; i < AEstimates.size(); ++i)
        mean += std::log(AEstimates[i] / ATruth[i]);
    mean /= double(AEstimates.size());
    double ss = 0.0;
    for (size_t i = 0; i < AEstimates.size(); ++i) {
        const double d = std::log(AEstimates[i] / ATruth[i]) - mean;
        ss += d * d;
    }
    return std::sqrt(ss / double(AEstimates.size()));
}

} // namespace

// Without rate variation the relative times may differ from the true ages by one common factor
// only. The factor is taken at the ingroup root and then required at the other nodes.
TEST(ReltimePeer, ClockTreeTimesAreProportionalToTheTrueAges)
{
    TTestTree t = CaseTree(QStringLiteral("clock"));
    TReltimeComputer rc;
    ASSERT_TRUE(rc.ComputeRelTimeBLens(*t.Tree, 20.0))
        << rc.Log.join(QLatin1Char('\n')).toStdString();
    const std::vector<TTruth> truth = TruthOf(QStringLiteral("clock"));
    // Without the count an empty or shortened table would let the loop below pass with little or
    // nothing checked.
    ASSERT_EQ(truth.size(), size_t(29));
    // After rooting, des1 of the root is the ingroup and des2 the outgroup, so this is the topmost
    // node that gets a time.
    const TRelDatreeNode *top = rc.Root()->des1;
    EXPECT_EQ(CladeKey(top, t.Names), truth.front().Clade);
    // The first row sets the factor and so agrees with it by construction; the test lies in the
    // remaining 28 rows.
    const double factor = top->height() / truth.front().Age;
    for (const TTruth &n : truth) {
        const TRelDatreeNode *N = CladeOf(rc, t.Names, n.Clade.split(QLatin1Char(',')));
        ASSERT_NE(N, nullptr) << n.Clade.toStdString();
        EXPECT_NEAR(N->height() / n.Age, factor, 1e-9 * factor) << n.Clade.toStdString();
    }
}

// Relative times and path lengths have different units from the ages. LogSpread ignores a common
// factor, so both can be compared with the truth without calibrating either.
TEST(ReltimePeer, VariedRatesGiveTimesCloserToTheTruthThanPathLengths)
{
    for (const char *name : {"varied1", "varied2", "varied3"}) {
        SCOPED_TRACE(name);
        TTestTree t = CaseTree(QString::fromLatin1(name));
        TReltimeComputer rc;
        ASSERT_TRUE(rc.ComputeRelTimeBLens(*t.Tree, 20.0))
            << rc.Log.join(QLatin1Char('\n')).toStdString();
        std::vector<double> reltime, paths, ages;
        for (const TTruth &n : TruthOf(QString::fromLatin1(name))) {
            const TRelDatreeNode *N = CladeOf(rc, t.Names, n.Clade.split(QLatin1Char(',')));
            ASSERT_NE(N, nullptr);
            reltime.push_back(N->height());
            paths.push_back(n.Path);
            ages.push_back(n.Age);
        }
        // Also keeps LogSpread from dividing by a count of 0.
        ASSERT_EQ(ages.size(), size_t(39));
        const double ours = LogSpread(reltime, ages);
        const double raw = LogSpread(paths, ages);
        EXPECT_LT(ours, raw) << "RelTime " << ours << ", path lengths " << raw;
    }
}

// Under a strict clock the tip dates alone fix the time scale, so the dates of inner nodes have to
// come out exactly and not just in proportion.
TEST(ReltimePeer, StrictClockTipDatesGiveTheTrueDates)
{
    TTestTree t = CaseTree(QStringLiteral("dated"));
    std::map<QString, double> dates;
    for (const QStringList &row : ReadReferenceTable(QStringLiteral("divtime/dated_times.tsv"), 2))
        dates[row[0]] = row[1].toDouble();
    std::vector<double> times;
    // The computer takes the dates by tip index, so they are put in the order of the names. at()
    // throws for a name without a row, so the table must list the outgroup too.
    for (const QString &name : t.Names)
        times.push_back(dates.at(name));
    TReltimeComputer rc;
    ASSERT_TRUE(rc.ComputeRelTimeBLensWithVars(*t.Tree, times, 20.0))
        << rc.Log.join(QLatin1Char('\n')).toStdString();
    const std::vector<TTruth> truth = TruthOf(QStringLiteral("dated"));
    ASSERT_EQ(truth.size(), size_t(24));
    for (const TTruth &n : truth) {
        const TRelDatreeNode *N = CladeOf(rc, t.Names, n.Clade.split(QLatin1Char(',')));
        ASSERT_NE(N, nullptr);
        EXPECT_NEAR(rc.GetDivTime(N->index), n.Date, 1e-6) << n.Clade.toStdString();
    }
    // A tip's node index is its place in the names. The outgroup is skipped because no time is
    // estimated for it.
    for (int i = 0; i < t.Names.size(); ++i) {
        if (t.Names[i] != QLatin1String("out")) {
            EXPECT_NEAR(rc.GetDivTime(i), times[size_t(i)], 1e-6) << t.Names[i].toStdString();
        }
    }
}

// ---- Our texts as the peers read them --------------------------------------------

namespace {

// A file name in the test data and the exact text, final newline included, that the file must
// hold.
struct TOutput
{
    QString FileName;
    QString Text;
};

// The outputs of the clock tree (relative and calibrated) and of the dated
// tree, and the computers that wrote them.
struct TOutputs
{
    // Relative and Calibrated are both computed from the Clock tree, so rows about either are
    // looked up with the names of Clock, and rows about TipDated with those of Dated.
    TTestTree Clock;
    TTestTree Dated;
    TReltimeComputer Relative;
    TReltimeComputer Calibrated;
    TReltimeComputer TipDated;
    std::vector<TOutput> Files;
};

// Calibrated clades named as node labels, with names a user may type
// (blanks, brackets, a colon, a quote), and one on the root.
std::vector<TReltimeComputer::TCladeLabel> CladeLabels()
{
    // A clade is named by two taxa and lies where they meet: t01 and the outgroup tip "out" can
    // meet only at the root.
    return {{QStringLiteral("t03"), QStringLiteral("t05"), QStringLiteral("Crown (t03, t05)")},
            {QStringLiteral("t01"), QStringLiteral("t30"), QStringLiteral("O'Neil: ingroup")},
            {QStringLiteral("t01"), QStringLiteral("out"), QStringLiteral("root")}};
}

// Computes the three cases and renders their five texts. The file test compares the texts, and the
// reader tests compare what the peers read with the computers kept beside them. The checks in here
// are EXPECT because ASSERT cannot be used in a function that returns a value.
std::unique_ptr<TOutputs> MakeOutputs()
{
    auto o = std::make_unique<TOutputs>();
    o->Clock = CaseTree(QStringLiteral("clock"));
    o->Dated = CaseTree(QStringLiteral("dated"));
    EXPECT_TRUE(o->Relative.ComputeRelTimeBLens(*o->Clock.Tree, 20.0));

    // The ingroup root dated between 0.95 and 1.05 times its true age.
    const std::vector<TTruth> truth = TruthOf(QStringLiteral("clock"));
    const TRelDatreeNode *top = o->Relative.Root()->des1;
    TCalibrations calibrations;
    auto c = std::make_unique<TCalibrationTime>(false);
    // Calibrations count inner nodes from 0, while a node's index counts the tips first: with 3
    // tips, index 3 becomes NodeId 0.
    c->NodeId = top->index - o->Clock.Names.size();
    c->MinTime = 0.95 * truth.front().Age;
    c->MaxTime = 1.05 * truth.front().Age;
    // The calibrations take ownership here, so the fields are filled in before.
    calibrations.Add(std::move(c));
    std::unique_ptr<QStringList> table;
    EXPECT_TRUE(o->Calibrated.ComputeCalibratedTimes(*o->Clock.Tree, table, o->Clock.Names,
                                                     calibrations, 20.0));

    std::map<QString, double> dates;
    for (const QStringList &row : ReadReferenceTable(QStringLiteral("divtime/dated_times.tsv"), 2))
        dates[row[0]] = row[1].toDouble();
    std::vector<double> times;
    for (const QString &name : o->Dated.Names)
        times.push_back(dates[name]);
    EXPECT_TRUE(o->TipDated.ComputeRelTimeBLensWithVars(*o->Dated.Tree, times, 20.0));

    // Ends the last line with a newline as well, so that the text equals the file byte for byte.
    const auto lines = [](const std::unique_ptr<QStringList> &L) {
        return L->join(QLatin1Char('\n')) + QLatin1Char('\n');
    };
    o->Files.push_back({QStringLiteral("out_relative.nwk"),
                        o->Relative.GetNewickString(o->Clock.Names, false) + QLatin1Char('\n')});
    o->Files.push_back({QStringLiteral("out_relative.nex"),
                        lines(o->Relative.GenerateNexusDatreeExport(o->Clock.Names, false, true))});
    o->Files.push_back(
        {QStringLiteral("out_calibrated.nex"),
         lines(o->Calibrated.GenerateNexusDatreeExport(o->Clock.Names, true, false))});
    o->Files.push_back(
        {QStringLiteral("out_labelled.nwk"),
         o->Calibrated.GetNewickString(o->Clock.Names, true, CladeLabels()) + QLatin1Char('\n')});
    o->Files.push_back({QStringLiteral("out_dated.nwk"),
                        o->TipDated.GetNewickString(o->Dated.Names, true) + QLatin1Char('\n')});
    return o;
}

} // namespace

// The peers read files on disk, while the tests below use fresh computers. This test ties the two
// together: if an export changes, it fails until the files, and with them the tables read from
// them, are made again.
TEST(ReltimePeer, OurTextsAreTheFilesThePeersRead)
{
    const std::unique_ptr<TOutputs> o = MakeOutputs();
    // VEXA_WRITE_DIVTIME_OUTPUTS=1 writes the files for read_outputs.R and
    // read_outputs.py (make_references.sh does it).
    const bool write = qEnvironmentVariableIntValue("VEXA_WRITE_DIVTIME_OUTPUTS") == 1;
    for (const TOutput &f : o->Files) {
        QFile file(QStringLiteral(VEXA_TEST_DATA_DIR "/divtime/") + f.FileName);
        if (write) {
            // Opened without the Text flag, so newlines are not translated and the bytes are the
            // same on each platform.
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(f.Text.toUtf8());
            // When writing, nothing is compared.
            continue;
        }
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << f.FileName.toStdString();
        EXPECT_EQ(QString::fromUtf8(file.readAll()), f.Text) << f.FileName.toStdString();
    }
}

TEST(ReltimePeer, ApeReadsOurNodeHeights)
{
    const std::unique_ptr<TOutputs> o = MakeOutputs();
    int checked = 0;
    for (const QStringList &row : ReadReferenceTable(QStringLiteral("divtime/ape_read.tsv"), 4)) {
        const QString &file = row[0];
        const QString &what = row[2];
        const double value = row[3].toDouble();
        const bool dated = file == QLatin1String("out_dated.nwk");
        // File names other than the dated and the calibrated one fall to the relative computer.
        const TReltimeComputer &rc = dated                                         ? o->TipDated
                                     : file == QLatin1String("out_calibrated.nex") ? o->Calibrated
                                                                                   : o->Relative;
        const QStringList &names = dated ? o->Dated.Names : o->Clock.Names;
        const TRelDatreeNode *N = CladeOf(rc, names, row[1].split(QLatin1Char(',')));
        ASSERT_NE(N, nullptr) << row.join(QLatin1Char(' ')).toStdString();
        SCOPED_TRACE(row.join(QLatin1Char(' ')).toStdString());
        // Newick lengths carry 7 decimals, NEXUS lengths 15 digits.
        const double tol = file.endsWith(QLatin1String(".nwk")) ? 2e-6 : 1e-10;
        // Node heights are relative, so they are multiplied by the factor the file was written
        // with. For dates the factor can be negative, since a greater height is an earlier date,
        // but branch lengths are positive; hence the absolute value.
        const double scale = file == QLatin1String("out_calibrated.nex") ? rc.TimeFactor
                             : dated                                     ? std::fabs(rc.TimeFactor)
                                                                         : 1.0;
        // ape's branching time is the distance from a node down to the tips, its depth the
        // distance from the root: with a root at 0.6, a node at 0.2 has time 0.2 and depth 0.4.
        if (what == QLatin1String("branching.time")) {
            EXPECT_NEAR(value, N->height() * scale, tol * std::max(1.0, scale));
        } else if (what == QLatin1String("depth")) {
            EXPECT_NEAR(value, (rc.Root()->height() - N->height()) * scale,
                        tol * std::max(1.0, scale));
            // For dated trees the depth is in years, so adding it to the root's date must give the
            // node's date.
            if (dated) {
                EXPECT_NEAR(rc.GetDivTime(rc.Root()->index) + value, rc.GetDivTime(N->index), 1e-4)
                    << "depth from the root in years";
            }
        } else {
            ADD_FAILURE() << "unknown quantity";
        }
        ++checked;
    }
    // Guards against a table that lost its rows, which would leave nothing to fail.
    EXPECT_GT(checked, 150);
}

TEST(ReltimePeer, DendropyReadsOurAnnotations)
{
    const std::unique_ptr<TOutputs> o = MakeOutputs();
    int checked = 0;
    for (const QStringList &row :
         ReadReferenceTable(QStringLiteral("divtime/dendropy_read.tsv"), 4)) {
        const bool calibrated = row[0] == QLatin1String("out_calibrated.nex");
        const TReltimeComputer &rc = calibrated ? o->Calibrated : o->Relative;
        const TRelDatreeNode *N = CladeOf(rc, o->Clock.Names, row[1].split(QLatin1Char(',')));
        ASSERT_NE(N, nullptr);
        SCOPED_TRACE(row.join(QLatin1Char(' ')).toStdString());
        const QString &what = row[2];
        const double value = row[3].toDouble();
        double ours = 0.0;
        // The export writes the upper bound first, so ci_first is checked against CI_Upper.
        // Coverage is written as a whole percentage and is rounded here likewise. An edge length
        // needs the node's ancestor, so such a row cannot be about the root.
        if (what == QLatin1String("rate"))
            ours = N->rate();
        else if (what == QLatin1String("branch_length"))
            ours = N->blen();
        else if (what == QLatin1String("reltime"))
            ours = N->height();
        else if (what == QLatin1String("divtime"))
            ours = rc.GetDivTime(N->index);
        else if (what == QLatin1String("ci_first"))
            ours = rc.CI_Upper(N->index);
        else if (what == QLatin1String("ci_second"))
            ours = rc.CI_Lower(N->index);
        else if (what == QLatin1String("data_coverage"))
            ours = std::round(N->DataCoverage() * 100.0);
        else if (what == QLatin1String("edge_length"))
            ours = (N->anc->height() - N->height()) * (calibrated ? std::fabs(rc.TimeFactor) : 1.0);
        else
            ADD_FAILURE() << "unknown annotation";
        // The numbers are written with 15 significant digits, so the allowed error is relative,
        // with 1e-13 as its floor.
        EXPECT_NEAR(value, ours, 1e-13 * std::max(1.0, std::fabs(ours)));
        ++checked;
    }
    EXPECT_GT(checked, 300);
}

// The calibrated clades' names written as node labels are read back by
// dendropy at the clade where their taxa meet, blanks as the "_" the data
// has; ape too, except a name with a quote: ape does not undo the doubled
// quote of Newick text and reads NA (labels_read.tsv).
TEST(ReltimePeer, PeersReadTheCalibratedCladesAsNodeLabels)
{
    const std::unique_ptr<TOutputs> o = MakeOutputs();
    std::map<QString, std::set<QString>> read; // reader -> labels
    for (const QStringList &row :
         ReadReferenceTable(QStringLiteral("divtime/labels_read.tsv"), 3)) {
        SCOPED_TRACE(row.join(QLatin1Char(' ')).toStdString());
        const QStringList clade = row[1].split(QLatin1Char(','));
        const TRelDatreeNode *N = CladeOf(o->Calibrated, o->Clock.Names, clade);
        ASSERT_NE(N, nullptr);
        const auto labels = CladeLabels();
        // A larger clade may contain both taxa of a smaller one's label, so the text has to agree
        // too: "Crown (t03, t05)" must be read as "Crown_(t03,_t05)". NA is accepted only from ape
        // and only for a label with a quote.
        const auto ours = std::find_if(labels.begin(), labels.end(), [&](const auto &L) {
            return clade.contains(L.TaxonA) && clade.contains(L.TaxonB) &&
                   (row[2] == QString(L.Label).replace(QLatin1Char(' '), QLatin1Char('_')) ||
                    (row[0] == QLatin1String("ape") && row[2] == QLatin1String("NA") &&
                     L.Label.contains(QLatin1Char('\''))));
        });
        ASSERT_NE(ours, labels.end());
        // Our own label is stored, not the text that was read, so an accepted NA counts as the
        // quoted label. The set drops duplicates, so a size of 3 means that each label was found.
        read[row[0]].insert(ours->Label);
    }
    EXPECT_EQ(read[QStringLiteral("dendropy")].size(), 3u);
    EXPECT_EQ(read[QStringLiteral("ape")].size(), 3u);
}

// iqtree2 takes our Newick as a fixed tree over an alignment of its taxa
// (it kept the quotes of quoted names as part of them, so that no name
// matched a sequence). Like ape it reads no doubled quote, which is how a
// label with a quote is written (iqtree_read.tsv).
TEST(ReltimePeer, IqtreeReadsOurNewickOverTheAlignment)
{
    std::map<QString, QStringList> rows;
    for (const QStringList &row : ReadReferenceTable(QStringLiteral("divtime/iqtree_read.tsv"), 3))
        rows[row[0]] = row;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[QStringLiteral("out_relative.nwk")][1], QStringLiteral("read"));
    const QStringList &labelled = rows[QStringLiteral("out_labelled.nwk")];
    // The labelled tree may be read or refused. If it is refused, the third column must show the
    // run of quotes, so that a refusal for another reason still fails.
    if (labelled[1] != QLatin1String("read")) {
        EXPECT_TRUE(labelled.value(2).contains(QLatin1String("'''")))
            << labelled.join(' ').toStdString();
    }
}
