/*
 * Checks a distance data set from its display accessors and averages through to its text,
 * spreadsheet and session output. MakeDistData builds each set from taxon specifications and a
 * full square matrix, which Square expands from a lower triangle. The data set works on a
 * TVS_DistDataExplorer owned by the test, which therefore has to be declared first and outlive it.
 * Averages and exports share one convention for absent values: MissingDistanceValue in numbers and
 * "?" in output. The R and workbook tests compare exports with what other programs read from them.
 */
#include "datamodel/InputDistData.h"
#include "RecordedWait.h"
#include "WaitTestSupport.h"
#include "WorkbookReadBack.h"
#include "datamodel/DistDataExplorerState.h"
#include "datamodel/DistPack.h"
#include "datamodel/LongintList.h"
#include "datamodel/OtuInfo.h"
#include "foundation/ErrorMessages.h"
#include "foundation/SessionStream.h"
#include <QDir>
#include <functional>

#include <QBuffer>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The defaults let a test write {"a"} for a used taxon without a group.
struct TTaxonSpec
{
    QString Name;
    QString Group = QString();
    bool Used = true;
};

// A distance data set over a full square matrix (row i, column j = d(i, j)).
std::unique_ptr<TD_InputDistdata> MakeDistData(const std::vector<TTaxonSpec> &ATaxa,
                                               const std::vector<std::vector<double>> &ASquare,
                                               TVS_DistDataExplorer &AViewState)
{
    // The data set keeps using this view state: the display list test sets ShowOnlySelected before
    // the build and reads NoOfSelTaxa back from the same object afterwards.
    auto d = std::make_unique<TD_InputDistdata>(&AViewState);
    d->OtuInfos = std::make_unique<TAllOtuInfo>();
    const int n = int(ATaxa.size());
    d->OtuInfos->SetNoOfOtus(n);
    for (int i = 0; i < n; ++i) {
        auto o = std::make_unique<TOtuInfo>();
        // The Id says which row and column of the matrix belong to the taxon; here it equals the
        // position, and FillUsedDistMatrixReadsRowsByTaxonId changes that later.
        o->Id = i;
        o->Name = ATaxa[i].Name;
        o->GroupName = ATaxa[i].Group;
        o->IsUsed = ATaxa[i].Used;
        d->OtuInfos->SetOtu(i, std::move(o));
        // The taxon has to be in its slot first, because the row is reached through it, as in
        // Otu(1)->DistRow().
        double *row = d->OtuInfos->AllocateDistRow(i);
        for (int j = 0; j < n; ++j)
            row[j] = ASquare[i][j];
    }
    // Runs last, when names, flags and distances are in place; the tests read the display order
    // and MaxDistance straight after this with no further call.
    d->Initialize();
    return d;
}

// Symmetric square from a lower triangle given row by row.
std::vector<std::vector<double>> Square(const std::vector<std::vector<double>> &ALower)
{
    // Row i must hold at least i values, so the first row is {}. For example {{}, {1}, {2, 3}}
    // gives d(1,0) = 1, d(2,0) = 2 and d(2,1) = 3, mirrored above a diagonal of zeros.
    const std::size_t n = ALower.size();
    std::vector<std::vector<double>> s(n, std::vector<double>(n, 0.0));
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < i; ++j)
            s[i][j] = s[j][i] = ALower[i][j];
    return s;
}

// Returns the help context of an EVexaError, or 0 when the call succeeds. Exceptions of other
// types pass through and fail the test.
int ErrorCodeOf(const std::function<void()> &ACall)
{
    try {
        ACall();
    } catch (const EVexaError &E) {
        return E.helpContext();
    }
    return 0;
}

// An empty result means that nothing was thrown, so a test that expects an error has to ask for
// text.
QString ErrorTextOf(const std::function<void()> &ACall)
{
    try {
        ACall();
    } catch (const EVexaError &E) {
        return E.message();
    }
    return QString();
}

} // namespace

TEST(MD_InputDistDataTest, AccessorsFollowDisplayOrderAndMarkMissingValues)
{
    TVS_DistDataExplorer vs;
    auto d = MakeDistData({{"a"}, {"b"}, {"c"}},
                          Square({{}, {0.5}, {-1.0, MissingDistanceValue - 1}}), vs);
    bool missing = false;
    EXPECT_DOUBLE_EQ(d->GetDispDistance(1, 0, missing), 0.5);
    EXPECT_FALSE(missing);
    // A merely negative distance is shown as a number; the missing mark starts at the sentinel.
    EXPECT_DOUBLE_EQ(d->GetDispDistance(2, 0, missing), -1.0);
    EXPECT_FALSE(missing);
    // The stored value lies one below the sentinel and still counts as missing, so the test for it
    // is a threshold and not an equality.
    d->GetDispDistance(2, 1, missing);
    EXPECT_TRUE(missing);
    // A taxon against itself has no distance to show, whatever the stored diagonal holds.
    EXPECT_DOUBLE_EQ(d->GetDispDistance(1, 1, missing), MissingDistanceValue);
    EXPECT_TRUE(missing);
    // Neither the -1.0 nor the missing entry takes part in the maximum.
    EXPECT_DOUBLE_EQ(d->MaxDistance, 0.5);
    EXPECT_EQ(d->GetDispTaxaName(2), "c");
    // Display positions outside the list give an empty name or false instead of an error.
    EXPECT_EQ(d->GetDispTaxaName(3), "");
    EXPECT_FALSE(d->GetDispTaxaUsed(-1));
}

TEST(MD_InputDistDataTest, DisplayListWithOnlySelectedTaxaSkipsUnusedAndHidden)
{
    TVS_DistDataExplorer vs;
    vs.ShowOnlySelected = true;
    auto d = MakeDistData({{"a"}, {"b", "", false}, {"c"}, {"d"}},
                          Square({{}, {1}, {2, 3}, {4, 5, 6}}), vs);
    d->OtuInfos->Otu(3)->IsHidden = true;
    // The hidden flag was set after Initialize, so the display list has to be rebuilt before it
    // can leave out d.
    d->UpdateDispTaxaList();
    EXPECT_EQ(d->DispTaxaList->Values(), (std::vector<std::int32_t>{0, 2}));
    EXPECT_EQ(vs.NoOfSelTaxa, 2);
    bool missing = true;
    // Display row 1 is now taxon c, not b: the value is d(c, a) = 2, where a lookup by data index
    // would give 1.
    EXPECT_DOUBLE_EQ(d->GetDispDistance(1, 0, missing), 2.0);
}

TEST(MD_InputDistDataTest, OverallMeanIsDefinedWhenEveryDistanceIsZero)
{
    TVS_DistDataExplorer vs;
    struct TCase
    {
        std::vector<std::vector<double>> Lower;
        double Expected;
    } cases[] = {
        {{{}, {0.0}, {0.0, 0.0}}, 0.0},
        {{{}, {0.2}, {0.4, -1.0}}, 0.3},
        {{{}, {-1.0}, {-1.0, -1.0}}, MissingDistanceValue},
    };
    // Negative entries are left out of both the sum and the count: 0.2, 0.4 and -1 average to 0.6
    // / 2 = 0.3. A sum of zero over real distances is a mean of 0, while no usable distance at all
    // gives the missing value.
    for (const auto &c : cases) {
        auto d = MakeDistData({{"a"}, {"b"}, {"c"}}, Square(c.Lower), vs);
        EXPECT_NEAR(d->GetOverallMean(), c.Expected, 1e-12);
    }
}

TEST(MD_InputDistDataTest, FillUsedDistMatrixReadsRowsByTaxonId)
{
    TVS_DistDataExplorer vs;
    auto d = MakeDistData({{"a"}, {"b"}, {"c"}}, Square({{}, {1}, {2, 3}}), vs);
    // Taxon 0 carries the distances of the file's third taxon.
    d->OtuInfos->Otu(0)->Id = 2;
    d->OtuInfos->Otu(2)->Id = 0;
    std::vector<TOtuInfo *> used{d->OtuInfos->Otu(0), d->OtuInfos->Otu(1)};
    // The caller sizes the matrix to the number of used taxa; a null matrix is refused with the
    // message below.
    std::vector<std::vector<double>> m(2, std::vector<double>(2));
    d->FillUsedDistMatrix(&m, used);
    // Position 0 has Id 2 and position 1 has Id 1, so the entry is d(2,1) = 3. Reading by position
    // would give d(1,0) = 1.
    EXPECT_DOUBLE_EQ(m[1][0], 3.0);
    EXPECT_EQ(ErrorTextOf([&] { d->FillUsedDistMatrix(nullptr, used); }),
              "Caller function did not send enough memory.");
}

TEST(MD_InputDistDataTest, GroupAverages)
{
    TVS_DistDataExplorer vs;
    // Groups: A = {a1, a2}, B = {b1, b2}, C = {c1} (no pair inside C), unused x in A.
    const std::vector<TTaxonSpec> taxa{{"a1", "A"}, {"b1", "B"}, {"a2", "A"},
                                       {"b2", "B"}, {"c1", "C"}, {"x", "A", false}};
    const auto square = Square(
        {{}, {0.30}, {0.10, 0.50}, {0.40, 0.20, 0.60}, {0.70, 0.80, 0.90, -1.0}, {9, 9, 9, 9, 9}});
    // The unused x carries distances of 9 so that it cannot hide: counted within A, it would raise
    // the mean from 0.10 to (0.10 + 9 + 9) / 3, about 6.03.
    auto d = MakeDistData(taxa, square, vs);

    auto within = d->ComputeGroupAverages(gdWithinGroupMean);
    EXPECT_EQ(within->NoOfGroups, 3);
    EXPECT_EQ(within->GroupNames, (QStringList{"A", "B", "C"}));
    EXPECT_EQ(within->Caption, "VX: Avg. distance within groups");
    ASSERT_EQ(within->WithinGroupMeans.size(), 3u);
    EXPECT_NEAR(within->WithinGroupMeans[0], 0.10, 1e-12);
    EXPECT_NEAR(within->WithinGroupMeans[1], 0.20, 1e-12);
    // C has a single taxon and hence no pair to average, which is reported as missing and not as
    // 0.
    EXPECT_EQ(within->WithinGroupMeans[2], MissingDistanceValue);
    EXPECT_TRUE(within->BetweenGroupMeans.empty());

    auto between = d->ComputeGroupAverages(gdBetweenGroupMean);
    EXPECT_EQ(between->Caption, "VX: Avg. distance between groups");
    // A-B pairs: 0.30, 0.50, 0.40, 0.60; A-C: 0.70, 0.90; B-C: 0.80 (the -1 is skipped).
    EXPECT_NEAR(between->BetweenGroupMeans[1][0], 0.45, 1e-12);
    EXPECT_NEAR(between->BetweenGroupMeans[2][0], 0.80, 1e-12);
    EXPECT_NEAR(between->BetweenGroupMeans[2][1], 0.80, 1e-12);
    // The diagonal stays missing here; the within-group means have their own vector.
    EXPECT_EQ(between->BetweenGroupMeans[1][1], MissingDistanceValue);

    auto net = d->ComputeGroupAverages(gdNetGroupMean);
    EXPECT_EQ(net->Caption, "VX: Avg. net distance between groups");
    // The net mean takes the average of the two within-group means off the between-group mean:
    // 0.45 - (0.10 + 0.20) / 2 = 0.30.
    EXPECT_NEAR(net->BetweenGroupMeans[1][0], 0.45 - 0.15, 1e-12);
    // A and C have a between-group mean of 0.80, but C has no within-group mean to subtract, so
    // the net value is missing as well.
    EXPECT_EQ(net->BetweenGroupMeans[2][0], MissingDistanceValue);
    EXPECT_EQ(net->BetweenGroupMeans[2][1], MissingDistanceValue);
}

TEST(MD_InputDistDataTest, NetMeanWithIdenticalSequencesInAGroupIsAValue)
{
    TVS_DistDataExplorer vs;
    auto d = MakeDistData({{"a1", "A"}, {"a2", "A"}, {"b1", "B"}, {"b2", "B"}},
                          Square({{}, {0.0}, {0.4, 0.6}, {0.4, 0.6, 0.2}}), vs);
    // Group A's within mean is exactly 0 and must count as a value, not as absent. The A-B
    // distances average to 0.5, so the net mean is 0.5 - 0.1 = 0.4.
    auto net = d->ComputeGroupAverages(gdNetGroupMean);
    EXPECT_NEAR(net->BetweenGroupMeans[1][0], 0.5 - (0.0 + 0.2) / 2, 1e-12);
}

TEST(MD_InputDistDataTest, GroupAverageChecks)
{
    TVS_DistDataExplorer vs;
    struct TCase
    {
        std::vector<TTaxonSpec> Taxa;
        int Kind;
        int Code;
        QString Message;
    } cases[] = {
        {{{"a"}, {"b"}, {"c"}},
         gdWithinGroupMean,
         ErrorCodeTooFewGroups,
         "At least one group must be defined and selected."},
        {{{"a", "A"}, {"b", "A"}, {"c"}},
         gdBetweenGroupMean,
         ErrorCodeTooFewGroups,
         "At least two groups must be defined and selected."},
        {{{"a", "A"}, {"b", "A"}, {"c"}},
         gdNetGroupMean,
         ErrorCodeTooFewGroups,
         "At least two groups must be defined and selected."},
        {{{"a", "A"}, {"b", "A", false}, {"c"}},
         gdWithinGroupMean,
         ErrorCodeTooFewTaxa,
         "At least two taxa need to be selected."},
    };
    // In the last case a and c are both used, yet the call is refused: c has no group and b is
    // unused, which leaves one taxon to average. Likewise c does not make a second group in the
    // two cases before it.
    for (const auto &c : cases) {
        auto d = MakeDistData(c.Taxa, Square({{}, {1}, {1, 1}}), vs);
        EXPECT_EQ(ErrorCodeOf([&] { d->ComputeGroupAverages(c.Kind); }), c.Code);
        EXPECT_EQ(ErrorTextOf([&] { d->ComputeGroupAverages(c.Kind); }), c.Message);
    }
}

TEST(MD_InputDistDataTest, MatrixLayouts)
{
    TVS_DistDataExplorer vs;
    // A space in a name becomes an underscore and a group is appended in braces, so "t2" in group
    // G prints as t2_{G}.
    auto d = MakeDistData({{"t one"}, {"t2", "G"}, {"t3"}}, Square({{}, {0.25}, {-1.0, 12.5}}), vs);
    struct TCase
    {
        const char *What;
        bool LowerLeft, ShowNegative;
        int Decimals, PerBlock;
        QStringList Expected;
    } cases[] = {
        {"lower-left, negatives shown",
         true,
         true,
         2,
         0,
         {"", "[1] #t_one", "[2] #t2_{G}", "[3] #t3", "", "[        1      2      3 ]",
          "[1]         ", "[2]    0.25        ", "[3]   -1.00  12.50        ", ""}},
        {"lower-left, negatives missing",
         true,
         false,
         1,
         0,
         {"", "[1] #t_one", "[2] #t2_{G}", "[3] #t3", "", "[      1    2    3 ]", "[1]       ",
          "[2]   0.3      ", "[3]  ?    12.5      ", ""}},
        {"upper-right in blocks of two",
         false,
         true,
         0,
         2,
         {"", "[1] #t_one", "[2] #t2_{G}", "[3] #t3", "", "[     1   2 ]", "[1]        0 ",
          "[2]          ", "", "[     3 ]", "[1]   -1 ", "[2]   13 ", "[3]      ", ""}},
    };
    // Halves round up: 0.25 prints as 0.3 with one decimal and 12.5 as 13 with none, where printf
    // would normally give 0.2 and 12. ColumnsPerBlock 0 keeps the matrix whole, while 2 splits
    // three columns into [1 2] and [3], each block repeating the row labels. The -1 turns into "?"
    // when negatives are not shown.
    for (const auto &c : cases) {
        TDistExportOptions o;
        o.IsLowerLeft = c.LowerLeft;
        o.ShowNegativeValues = c.ShowNegative;
        o.DecimalPlaces = c.Decimals;
        o.ColumnsPerBlock = c.PerBlock;
        EXPECT_EQ(d->ExportDistances(o), c.Expected)
            << c.What << "\n"
            << d->ExportDistances(o).join('\n').toStdString();
    }
}

TEST(MD_InputDistDataTest, NativeHeaderPairListAndSingleValues)
{
    TVS_DistDataExplorer vs;
    auto d =
        MakeDistData({{"a"}, {"bb"}, {"c"}}, Square({{}, {0.5}, {0.25, MissingDistanceValue}}), vs);
    TDistExportOptions o;
    // Format 5 writes the native header, whose DataFormat entry follows IsLowerLeft; format 4,
    // used below, writes plain text.
    o.OutputFormat = 5;
    o.Title = "My data";
    o.IsLowerLeft = false;
    const QStringList native = d->ExportDistances(o);
    EXPECT_EQ(native.mid(0, 3),
              (QStringList{"#vexa", "!Title: My data;",
                           "!Format DataType=Distance DataFormat=UpperRight NTaxa=3;"}));

    o.OutputFormat = 4;
    o.IsColumnFormat = true;
    o.DecimalPlaces = 2;
    // Each pair appears once, walking the upper triangle row by row. The name columns are as wide
    // as the heading "Species 1", so "a" is padded to nine characters.
    EXPECT_EQ(d->ExportDistances(o),
              (QStringList{"Title: My data", "", "Species 1 Species 2 Distance",
                           "a         bb        0.50", "a         c         0.25",
                           "bb        c         ?"}));

    TDistExportOptions s;
    s.IsSingleValueColumn = true;
    s.DecimalPlaces = 1;
    s.ValueColumnTitle = "Mean";
    s.Title = "T";
    // The single-value form takes the first entry of each taxon's row. An empty row and a missing
    // value both print as "?".
    const std::vector<std::vector<double>> values{{}, {0.5}, {MissingDistanceValue}};
    EXPECT_EQ(TD_InputDistdata::ExportDistanceTable(s, {"a", "bb", "c"}, values),
              (QStringList{"Title: T", "", "    Mean", "a   ?   ", "bb   0.5", "c   ?   "}));
}

TEST(MD_InputDistDataTest, ExportRefusesEmptyInputAndUnavailableForms)
{
    TDistExportOptions o;
    // The values are checked before any matrix is laid out: an empty table and an empty name list
    // each have their own message.
    EXPECT_EQ(ErrorTextOf([&] { TD_InputDistdata::ExportDistanceTable(o, {"a"}, {}); }),
              "No Distance Data Given, unable to export");
    EXPECT_EQ(ErrorTextOf([&] { TD_InputDistdata::ExportDistanceTable(o, {}, {{}}); }),
              "Names not provided, unable to export");
    // Rows shorter than the triangle needs are refused, not read past their end.
    EXPECT_EQ(ErrorTextOf([&] {
                  // Three taxa need rows of 0, 1 and 2 values; here the second has none and the
                  // third has one.
                  TD_InputDistdata::ExportDistanceTable(o, {"a", "b", "c"}, {{}, {}, {1}});
              }),
              "No Distance Data Given, unable to export");
    // Format 0 writes a workbook in the spreadsheet test below, where a file name is given.
    // Without one the call has to raise an error with a text.
    o.OutputFormat = 0;
    EXPECT_FALSE(ErrorTextOf([&] {
                     TD_InputDistdata::ExportDistanceTable(o, {"a", "b"}, {{}, {1}});
                 }).isEmpty());
}

TEST(MD_InputDistDataTest, SessionFileLayout)
{
    TVS_DistDataExplorer vs;
    vs.DispGroupNames = true;
    vs.Precision = 3;
    vs.IntegerPartWidth = 2;
    // Of this description the file stores the family and the point size, which are read back below
    // as "Mono Sans" and 11.
    vs.FontDescription = "Mono Sans,11,-1,5,700,0,0,0,0,0";
    auto d = MakeDistData({{"a", "G"}, {"b"}}, Square({{}, {0.5}}), vs);
    QTemporaryDir dir;
    const QString path = dir.filePath("d.vdsx");
    d->SaveSession(path, "Title", "");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    TSessionReader in(f);
    // The reader moves forward through the file, so these reads repeat the writer's order and
    // widths exactly. One field added, dropped or resized shifts all that follow it.
    EXPECT_EQ(in.ReadBytes(4, "magic"), "#VDS");
    EXPECT_EQ(in.ReadInt32("version"), 1001);
    EXPECT_EQ(in.ReadInt32("platform"), 2);
    EXPECT_EQ(in.ReadInt32("kind"), 2);
    EXPECT_EQ(in.ReadString("title", 100), "Title");
    EXPECT_EQ(in.ReadString("description", 100), "");
    TAllOtuInfo taxa;
    // The taxon block carries the names, groups and distance rows, and its reader needs the
    // version number found in the header.
    taxa.ReadFromSessionFile(in, 1001);
    ASSERT_EQ(taxa.NoOfOtus(), 2);
    EXPECT_EQ(taxa.Otu(0)->GroupName, "G");
    EXPECT_DOUBLE_EQ(taxa.Otu(1)->DistRow()[0], 0.5);
    // The display list follows as a count and then the taxon index of each row.
    EXPECT_EQ(in.ReadInt32("count"), 2);
    EXPECT_EQ(in.ReadInt32("row 0"), 0);
    EXPECT_EQ(in.ReadInt32("row 1"), 1);
    EXPECT_FALSE(in.ReadBool("only selected"));
    EXPECT_TRUE(in.ReadBool("group names"));
    EXPECT_EQ(in.ReadInt32("precision"), 3);
    EXPECT_EQ(in.ReadInt32("width"), 2);
    EXPECT_EQ(in.ReadString("font", 100), "Mono Sans");
    EXPECT_EQ(in.ReadInt32("charset"), 1);
    EXPECT_EQ(in.ReadInt32("size"), 11);
    // Four zero bytes stand between the size and the closing mark, although the font description
    // asks for weight 700.
    EXPECT_EQ(in.ReadBytes(4, "reserved"), QByteArray(4, '\0'));
    EXPECT_EQ(in.ReadBytes(4, "end"), "#VDS");
    // Nothing may follow the closing mark.
    EXPECT_EQ(in.Remaining(), 0);
}

TEST(MD_InputDistDataTest, FailedSessionSaveKeepsThePreviousFile)
{
    TVS_DistDataExplorer vs;
    auto d = MakeDistData({{"a"}, {"b"}}, Square({{}, {0.5}}), vs);
    QTemporaryDir dir;
    const QString path = dir.filePath("d.vdsx");
    d->SaveSession(path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    // Closed here because the same QFile is opened again after the failed save.
    f.close();
    d->OtuInfos->Otu(1)->Data = nullptr; // a taxon without distances makes the writer fail half-way
    const QString message = ErrorTextOf([&] { d->SaveSession(path); });
    EXPECT_TRUE(message.startsWith("Unable to save Distance Data Input Session: "))
        << message.toStdString();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    // The half-written output must be gone too: the directory holds the session file and nothing
    // else.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"d.vdsx"});
}

namespace {

QString ExportFixturePath(const char *AName)
{
    // VEXA_TEST_DATA_DIR has to be a string literal, since it is joined to the next one at compile
    // time.
    return QStringLiteral(VEXA_TEST_DATA_DIR "/export/") + QLatin1String(AName);
}

} // namespace

// The committed export is read back by R (tests/data/export/read_distances.R);
// with VEXA_WRITE_EXPORT_FIXTURES set the test writes the export afresh instead.
TEST(MD_InputDistDataTest, LowerLeftExportReadBackByR)
{
    TVS_DistDataExplorer vs;
    const std::vector<TTaxonSpec> taxa{
        {"Homo sapiens"}, {QString::fromUtf8("Mus müller")}, {"Rattus"}, {"Gallus", "Birds"}};
    const auto square = Square({{}, {0.123456}, {0.5, 0.25}, {1.75, -1.0, 12.0}});
    auto d = MakeDistData(taxa, square, vs);
    TDistExportOptions o;
    // With negatives off, the -1.0 between the second and fourth taxa is written as "?", which the
    // R table holds as NA.
    o.ShowNegativeValues = false;
    const QByteArray text = d->ExportDistances(o).join(QLatin1Char('\n')).toUtf8() + '\n';
    QFile golden(ExportFixturePath("dist_lowerleft.txt"));
    if (qEnvironmentVariableIsSet("VEXA_WRITE_EXPORT_FIXTURES")) {
        ASSERT_TRUE(golden.open(QIODevice::WriteOnly));
        golden.write(text);
        // Stops here because the R table next to the fixture was made from the earlier export and
        // has to be regenerated first.
        return;
    }
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    ASSERT_EQ(golden.readAll(), text)
        << "the export changed: write the fixture again and rerun read_distances.R";

    QFile fromR(ExportFixturePath("dist_lowerleft_R.tsv"));
    ASSERT_TRUE(fromR.open(QIODevice::ReadOnly));
    const QStringList lines =
        QString::fromUtf8(fromR.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One header line and one line for each of the 4 * 3 / 2 pairs.
    ASSERT_EQ(lines.size(), 1 + 6);
    EXPECT_EQ(
        lines[0].split(QLatin1Char('\t')).mid(1),
        (QStringList{"Homo_sapiens", QString::fromUtf8("Mus_müller"), "Rattus", "Gallus_{Birds}"}));
    for (int k = 1; k < lines.size(); ++k) {
        // A line holds two one-based taxon numbers and the distance. The square is symmetric, so
        // the order of the two numbers does not matter.
        const QStringList f = lines[k].split(QLatin1Char('\t'));
        ASSERT_EQ(f.size(), 3);
        const double expected =
            square[std::size_t(f[0].toInt() - 1)][std::size_t(f[1].toInt() - 1)];
        if (expected < 0)
            EXPECT_EQ(f[2], "NA") << lines[k].toStdString();
        else
            EXPECT_NEAR(f[2].toDouble(), expected, 0.5e-4) << lines[k].toStdString();
    }
}

// Spreadsheet exports fill the "Distance Data" sheet, read back by an
// independent reader (tests/data/tables/read_workbook.py), under the export's
// wait window.
TEST(MD_InputDistDataTest, SpreadsheetExportsReadBackByAnotherReader)
{
    // Installed for the whole test, so that the wait windows opened by the exports are recorded in
    // waits.Log.
    TWaitViewScope<TWaitRecord, TRecordedWait> waits;
    TVS_DistDataExplorer vs;
    auto d = MakeDistData({{"t one"}, {"t2", "G"}, {"t3"}},
                          Square({{}, {0.25}, {-1.0, MissingDistanceValue}}), vs);
    QTemporaryDir dir;
    struct TCase
    {
        const char *File;
        std::uint8_t Format;
        bool Pairs;
        bool Single;
        // "row,col" -> the cell's text or number, as the reader gives it.
        std::vector<std::pair<const char *, QVariant>> Cells;
    } cases[] = {
        {"m.xlsx",
         0,
         false,
         false,
         {{"0,1", 1},
          {"0,3", 3},
          {"1,0", "t_one"},
          {"2,0", "t2_{G}"},
          {"2,1", 0.25},
          {"3,0", "t3"},
          {"3,1", -1.0},
          {"3,2", "?"}}},
        {"m.ods", 2, false, false, {{"0,2", 2}, {"2,1", 0.25}, {"3,1", -1.0}, {"3,2", "?"}}},
        {"p.xls",
         1,
         true,
         false,
         {{"0,0", "Species 1"},
          {"0,1", "Species 2"},
          {"0,2", "Dist"},
          {"1,0", "t one"},
          {"1,1", "t2_{G}"},
          {"1,2", 0.25},
          {"3,0", "t2_{G}"},
          {"3,1", "t3"},
          {"3,2", "?"}}},
        {"s.xlsx",
         0,
         false,
         true,
         {{"0,1", "Mean"}, {"1,0", "t one"}, {"2,1", 0.25}, {"3,0", "t3"}, {"3,1", -1.0}}},
    };
    int read = 0;
    // The matrix form writes "t_one" in its row labels, while the pair and single-value forms keep
    // "t one"; the group suffix appears in both the matrix and the pair form. Row 0 holds the
    // headings, so taxon i is in row i + 1 of the matrix and single-value sheets.
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.File);
        TDistExportOptions o;
        o.OutputFormat = c.Format;
        o.IsColumnFormat = c.Pairs;
        o.IsSingleValueColumn = c.Single;
        o.ValueColumnTitle = "Mean";
        o.DecimalPlaces = 2;
        o.FileName = dir.filePath(c.File);
        // Cleared for each export, so Shown.value(0) is this export's first text and Open = 0
        // means that its window was closed again.
        waits.Log = {};
        // A spreadsheet export goes to FileName and returns no lines; the CSV form further down
        // returns its lines instead.
        EXPECT_TRUE(d->ExportDistances(o).isEmpty());
        if (!c.Single)
            EXPECT_EQ(waits.Log.Shown.value(0), "|Exporting and Formatting to Excel");
        EXPECT_EQ(waits.Log.Open, 0);
        bool skipped = false;
        const QJsonObject book = ReadWorkbookBack(o.FileName, skipped);
        // A format whose reader is not installed is passed over, and read counts those that were
        // really checked.
        if (skipped)
            continue;
        ++read;
        const QJsonObject sheet = book["sheets"].toArray()[0].toObject();
        EXPECT_EQ(sheet["name"].toString(), "Distance Data");
        const QJsonObject cells = sheet["cells"].toObject();
        for (const auto &[key, expected] : c.Cells) {
            const QJsonValue got = cells[QLatin1String(key)];
            // The type of the expected value picks the comparison. QJsonValue gives an empty
            // string or 0 for a value of another type, so a number stored as text fails.
            if (expected.typeId() == QMetaType::QString)
                EXPECT_EQ(got.toString(), expected.toString()) << key;
            else
                EXPECT_DOUBLE_EQ(got.toDouble(), expected.toDouble()) << key;
        }
    }

    // The first value of the last taxon is missing: red on silver.
    TDistExportOptions single;
    single.OutputFormat = 0;
    single.IsSingleValueColumn = true;
    single.FileName = dir.filePath("missing.xlsx");
    d->ExportDistanceTable(single, {"a", "b"}, {{}, {MissingDistanceValue}});
    bool skipped = false;
    const QJsonObject book = ReadWorkbookBack(single.FileName, skipped);
    if (!skipped)
        EXPECT_EQ(book["sheets"].toArray()[0].toObject()["fills"].toObject()["1,1"].toString(),
                  "C0C0C0");

    TDistExportOptions csv;
    csv.OutputFormat = 3;
    csv.DecimalPlaces = 2;
    const QStringList lines = d->ExportDistances(csv);
    // One heading line and three taxa, with no title or blank line before them.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0].split(',').mid(1), (QStringList{"1", "2", "3"}));
    EXPECT_TRUE(lines[2].startsWith("t2_{G},0.25")) << lines[2].toStdString();
    // Comes last so that the checks needing no reader have already run by the time the test is
    // marked as skipped.
    if (read == 0)
        GTEST_SKIP() << "none of python3-openpyxl, python3-odf and python3-xlrd is installed";
}
