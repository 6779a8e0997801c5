/*
 * Covers calibrations from their text form to their use in an analysis. Lines are parsed by
 * TCalibrationReader into TCalibrationTime objects, which derive names, convert node numbers and
 * write themselves back as text. TCalibrations holds them as a list, fills the time arrays, and
 * runs the checks of an ICalibrationsValidator, replaced here by a scripted one. The last tests
 * write the list to a session and read it back, also from damaged data. Two kinds of calibration
 * run through everything, tip dates and divergence times, and a list may hold only one kind when
 * loaded from files.
 */
#include "datamodel/CalibrationData.h"
#include "SessionBytes.h"
#include "TreeTestSupport.h"
#include "datamodel/CalibrationsValidator.h"
#include "foundation/ErrorMessages.h"
#include "foundation/SessionStream.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Gives the message of a refused parse, or an empty string when the lines were accepted. The
// reader is told of 5 taxa, a number that reappears in the NoOfOTUs of each parsed calibration.
QString ParseError(const QStringList &ALines, TCalibrationTimeList &AList)
{
    try {
        TCalibrationReader(5).ParseLines(ALines, AList);
    } catch (const EVexaError &E) {
        return E.message();
    }
    return QString();
}

// The defaults describe a field that the line does not set, so a case need only spell out values
// up to the last one that matters. A time of -1 stands for no time given.
struct ParsedLineCase
{
    const char *name;
    QStringList lines;
    const char *error; // empty: accepted
    bool tipDate = false;
    const char *nodeName = "";
    const char *mrcaName = "";
    const char *taxonA = "";
    const char *taxonB = "";
    double minTime = -1.0;
    double maxTime = -1.0;
    const char *calibrationName = "";
};

TEST(CalibrationReader, ParsesTheLineFormsAndRefusesBadLines)
{
    // A complete constraint without times; many cases append one or two keys to it so that only
    // those keys are on trial.
    const QString l = QStringLiteral("!MRCA='n' TaxonA='a' TaxonB='b'");
    const std::vector<ParsedLineCase> cases = {
        {"constraint with both times",
         {"!MRCA='clade one' TaxonA='taxon a' TaxonB='taxon b' MinTime=12.5 MaxTime=18.0 "
          "calibrationName='first split';"},
         "",
         false,
         "clade one",
         "",
         "taxon a",
         "taxon b",
         12.5,
         18.0,
         "first split"},
        {"node label with maximum",
         {"!NodeName='label1' MaxTime=90;"},
         "",
         false,
         "",
         "label1",
         "",
         "",
         -1.0,
         90.0},
        {"node label with minimum, no taxa",
         {"!NodeName='label1' MinTime=5"},
         "",
         false,
         "",
         "label1",
         "",
         "",
         5.0,
         -1.0},
        {"tip date",
         {"!Taxon='sample 17' Time=2009.5"},
         "",
         true,
         "",
         "sample 17",
         "sample 17",
         "sample 17",
         2009.5,
         2009.5},
        {"keys ignore case", {"!taxon='s1' TIME=2001"}, "", true, "", "s1", "s1", "s1", 2001, 2001},
        {"later MRCA names the node",
         {"!NodeName='x' TaxonA='a' TaxonB='b' MRCA='m'"},
         "",
         false,
         "m",
         "x",
         "a",
         "b"},
        {"exponent accepted", {l + " minTime=1.5e1"}, "", false, "n", "", "a", "b", 15.0},
        {"time then minTime", {l + " time=5 minTime=4"}, "Duplicate minTime specified."},
        {"missing command",
         {"!TaxonA='a' TaxonB='b' MinTime=3"},
         "Invalid command, expecting MRCA or NodeName."},
        {"no bang", {"MRCA='n' TaxonA='a' TaxonB='b'"}, "Calibration commands must start with '!'"},
        {"bad number on line 3",
         {l, "", "!MRCA='n' TaxonA='a' TaxonB='b' minTime=abc"},
         "Minimum time was not a valid number format.   Error on line#3"},
        {"bad maximum",
         {l + " maxTime=1,5"},
         "Maximum time was not a valid number format.   Error on line#1"},
        {"bad time",
         {l + " time=x"},
         "The time value was not a valid number format.   Error on line#1"},
        {"unknown key",
         {"!MRCA='n' TaxonA='a' foo=1"},
         "Invalid calibration key.  Error on line# 1. Parameter #3"},
        {"word without =",
         {"!MRCA='n' TaxonA"},
         "Invalid calibration entry.  Error on line# 1. Parameter #2"},
        {"empty key",
         {"!MRCA='n' =5"},
         "Invalid calibration entry.  Error on line# 1. Parameter #2"},
        {"same taxa ignoring case",
         {"!MRCA='n' TaxonA='a' TaxonB='A' MinTime=5"},
         "TaxonB refers to the same name as Taxon A."},
        {"same taxa, A second",
         {"!MRCA='n' TaxonB='b' TaxonA='B'"},
         "TaxonA refers to the same name as Taxon B."},
        {"empty taxon A", {"!MRCA='n' TaxonA= TaxonB='b'"}, "No name specified for TaxonA"},
        {"empty taxon B", {"!MRCA='n' TaxonA='a' TaxonB="}, "No name specified for TaxonB"},
        {"taxon A twice", {l + " TaxonA='c'"}, "Duplicate TaxonA specified."},
        {"taxon B twice", {l + " TaxonB='c'"}, "Duplicate TaxonB specified."},
        {"time then maxTime", {l + " time=5 maxTime=6"}, "Duplicate maxTime specified."},
        {"maxTime twice", {l + " maxTime=5 maxTime=6"}, "Duplicate maxTime specified."},
        {"minTime then time", {l + " minTime=3 time=5"}, "Duplicate time specified."},
        {"max below min",
         {l + " maxTime=5 minTime=6"},
         "Minimum time is larger than maximum time."},
        {"min above max",
         {l + " minTime=6 maxTime=5"},
         "Minimum time is larger than maximum time."},
        {"zero minimum",
         {l + " minTime=0"},
         "Minimum time is required to be a number larger than 0."},
        {"negative maximum",
         {l + " maxTime=-2"},
         "Maximum time is required to be a number larger than 0."},
        {"zero time", {l + " time=0"}, "The time value is required to be a number larger than 0."},
        {"empty minimum", {l + " minTime="}, "No time specified for the mintime entry."},
        {"empty maximum", {l + " maxTime="}, "No time specified for the maxTime entry."},
        {"empty time", {l + " time="}, "No value specified for the time entry."},
        {"no taxon B", {"!MRCA='n' TaxonA='a' MinTime=5"}, "No name for TaxonB was specified"},
        {"no taxa", {"!MRCA='n' MinTime=5"}, "No name for TaxonA was specified"},
        {"MRCA twice",
         {"!MRCA='m' TaxonA='a' TaxonB='b' MRCA='k'"},
         "Duplicate MRCA name specified."},
        {"node label twice", {"!NodeName='m' NodeName='k'"}, "Duplicate NodeName specified."},
        {"taxon twice", {"!Taxon='s1' Taxon='s2'"}, "Duplicate Taxon specified."},
        {"empty taxon", {"!Taxon= Time=2000"}, "No name specified for Taxon"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TCalibrationTimeList list;
        const QString error = ParseError(c.lines, list);
        EXPECT_EQ(error, QString::fromUtf8(c.error));
        // The message has been compared already; a refused text must also leave the list empty,
        // and there is nothing further to compare.
        if (*c.error) {
            EXPECT_TRUE(list.empty()) << "nothing of a refused file is added";
            continue;
        }
        // ASSERT stops the test before the first element is read from an empty list.
        ASSERT_EQ(list.size(), 1u);
        const TCalibrationTime &t = *list[0];
        EXPECT_EQ(t.IsSampleTime, c.tipDate);
        EXPECT_EQ(t.CalibrationCategory, c.tipDate ? 1 : 0);
        EXPECT_EQ(t.NodeName, QString::fromUtf8(c.nodeName));
        EXPECT_EQ(t.MRCAName, QString::fromUtf8(c.mrcaName));
        EXPECT_EQ(t.TaxonA, QString::fromUtf8(c.taxonA));
        EXPECT_EQ(t.TaxonB, QString::fromUtf8(c.taxonB));
        EXPECT_DOUBLE_EQ(t.MinTime, c.minTime);
        EXPECT_DOUBLE_EQ(t.MaxTime, c.maxTime);
        EXPECT_EQ(t.CalibrationName, QString::fromUtf8(c.calibrationName));
        EXPECT_EQ(t.Id, 1);
        EXPECT_EQ(t.NoOfOTUs, 5);
    }
}

TEST(CalibrationReader, NumbersCalibrationsOfAFileAndKeepsEarlierOnesOnFailure)
{
    TCalibrationTimeList list;
    // A calibration that is already in the list must neither shift the numbering of the new ones
    // nor be lost.
    list.push_back(std::make_unique<TCalibrationTime>(false));
    EXPECT_TRUE(
        ParseError({"", "  ", "!NodeName='x' MinTime=1", "", "!NodeName='y' MaxTime=2;"}, list)
            .isEmpty());
    ASSERT_EQ(list.size(), 3u);
    // Ids count the calibrations of the parsed text from 1. They depend neither on the empty lines
    // between them nor on the position in the list, so list entries 1 and 2 get Ids 1 and 2.
    EXPECT_EQ(list[1]->Id, 1);
    EXPECT_EQ(list[2]->Id, 2);
    // The first line is good, but the second is not. Since the new calibrations are added all
    // together or not at all, the count stays at 3.
    EXPECT_FALSE(
        ParseError({"!NodeName='z' MinTime=1", "!NodeName='w' MinTime=x"}, list).isEmpty());
    EXPECT_EQ(list.size(), 3u);
}

TEST(CalibrationTime, DerivedNamesAndNumberings)
{
    TCalibrationTime none(false);
    // With neither a name nor taxa to derive one from, a dash is shown.
    EXPECT_EQ(none.GetNodeName(), QStringLiteral("-"));
    EXPECT_EQ(none.GetMRCAName(), QStringLiteral("-"));
    TCalibrationTime tip(true);
    tip.TaxonA = tip.TaxonB = QStringLiteral("s1");
    EXPECT_EQ(tip.GetCalibrationName(), QStringLiteral("s1-sample_time"));
    TCalibrationTime pair(false);
    pair.TaxonA = QStringLiteral("a");
    pair.TaxonB = QStringLiteral("b");
    EXPECT_EQ(pair.GetCalibrationName(), QStringLiteral("a-b-split"));
    // Two names of 60 characters with a dash would make 121. The derived name is held to 81 at
    // most and marks the cut with "...", while the "-split" ending of the calibration name must
    // survive.
    pair.TaxonA = QString(60, QLatin1Char('x'));
    pair.TaxonB = QString(60, QLatin1Char('y'));
    EXPECT_LE(pair.GetNodeName().size(), 81);
    EXPECT_TRUE(pair.GetNodeName().contains(QStringLiteral("...")));
    EXPECT_TRUE(pair.GetCalibrationName().endsWith(QStringLiteral("-split")));
    tip.TaxonA = QString(100, QLatin1Char('z'));
    // The taxon name of 100 characters is cut to 80, and the 12 characters of "-sample_time" are
    // then added in full.
    EXPECT_EQ(tip.GetCalibrationName().size(), 80 + 12);

    // Five taxa: display ids 1..5 are leaves, 6..9 internal nodes.
    struct Case
    {
        // Three numberings of the same node. The tree index is the display id less 1, with leaves
        // first. The node id has the internal nodes first: with five taxa these are 0 to 3, and
        // the leaves follow from 4. Display id 7 is thus tree index 6 and node id 1, and display
        // id 3 is tree index 2 and node id 6.
        int display, nodeId, treeIndex;
    };
    for (const Case c : {Case{3, 6, 2}, Case{7, 1, 6}, Case{6, 0, 5}, Case{1, 4, 0}}) {
        SCOPED_TRACE(c.display);
        TCalibrationTime t(false);
        // The conversion depends on the number of taxa, so this must be set before the display id.
        t.NoOfOTUs = 5;
        t.SetDisplayNodeId(c.display);
        EXPECT_EQ(t.NodeId, c.nodeId);
        EXPECT_EQ(t.GetTreeIndex(), c.treeIndex);
        // Wiping the stored display id forces the getter to work it out again from NodeId, which
        // tests the conversion in the other direction.
        t.DisplayNodeId = -1;
        EXPECT_EQ(t.GetDisplayNodeId(), c.display);
    }
    TCalibrationTime unresolved(false);
    EXPECT_EQ(unresolved.GetDisplayNodeId(), -1);
    TCalibrationTime sample(true);
    // For a tip date the node id is simply the display id less 1, and both taxon indexes point to
    // that same leaf.
    sample.SetDisplayNodeId(4);
    EXPECT_EQ(sample.NodeId, 3);
    EXPECT_EQ(sample.TaxonAIndex, 3);
    EXPECT_EQ(sample.TaxonBIndex, 3);
}

TEST(CalibrationTime, FileLinesReadBackTheSameCalibration)
{
    struct Case
    {
        const char *name;
        double min, max;
        const char *calName;
        const char *line;
    };
    // Which keys are written depends on the two times. Equal bounds become a single Time, where a
    // difference of 5e-9 still counts as equal; a negative bound is left out; two different bounds
    // give MinTime and MaxTime. Times always have eight decimals here.
    const std::vector<Case> cases = {
        {"fixed", 2009.5, 2009.5, "", "!MRCA='node' TaxonA='a b' TaxonB='c' Time=2009.50000000;"},
        {"fixed within 1e-8", 7.0, 7.0 + 5e-9, "",
         "!MRCA='node' TaxonA='a b' TaxonB='c' Time=7.00000000;"},
        {"maximum only", -1.0, 40.0, "",
         "!MRCA='node' TaxonA='a b' TaxonB='c' MaxTime=40.00000000;"},
        {"minimum only", 3.25, -1.0, "cal",
         "!MRCA='node' TaxonA='a b' TaxonB='c' MinTime=3.25000000 calibrationName='cal';"},
        {"range", 1.0, 2.0, "",
         "!MRCA='node' TaxonA='a b' TaxonB='c' MinTime=1.00000000 MaxTime=2.00000000;"},
        {"no times", -1.0, -1.0, "", "!MRCA='node' TaxonA='a b' TaxonB='c';"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TCalibrationTime t(false);
        t.NodeName = QStringLiteral("node");
        t.TaxonA = QStringLiteral("a b");
        t.TaxonB = QStringLiteral("c");
        t.MinTime = c.min;
        t.MaxTime = c.max;
        t.CalibrationName = QString::fromUtf8(c.calName);
        EXPECT_EQ(t.GetCalibrationFileText(), QString::fromUtf8(c.line));
        if (c.min < 0 && c.max < 0)
            continue;
        TCalibrationTimeList back;
        ASSERT_EQ(ParseError({t.GetCalibrationFileText()}, back), QString());
        ASSERT_EQ(back.size(), 1u);
        // The texts are compared and not the numbers, because 7.0 and 7.0 + 5e-9 are both written
        // as 7.00000000 and the small difference does not come back.
        EXPECT_EQ(back[0]->GetCalibrationFileText(), t.GetCalibrationFileText());
        EXPECT_EQ(back[0]->NodeName, t.NodeName);
    }
    TCalibrationTime tip(true);
    tip.TaxonA = tip.TaxonB = tip.MRCAName = QStringLiteral("s 1");
    tip.MinTime = tip.MaxTime = 2001;
    // The line of a tip date ends without a semicolon, unlike that of a divergence time, and
    // serves as its description too.
    EXPECT_EQ(tip.GetCalibrationFileText(), QStringLiteral("!Taxon='s 1' Time=2001.00000000"));
    EXPECT_EQ(tip.GetDescription(), tip.GetCalibrationFileText());
    TCalibrationTime big(false);
    big.TaxonA = QStringLiteral("a");
    big.TaxonB = QStringLiteral("b");
    big.MinTime = big.MaxTime = 2009.5;
    // The description of a divergence time leaves out the command and the node name, keeps the
    // leading blank and groups thousands with a comma. A comma is refused in a number that is
    // read, so this text is for display and not for a calibration file.
    EXPECT_EQ(big.GetDescription(), QStringLiteral(" TaxonA='a' TaxonB='b' Time=2,009.50000000;"));
}

TEST(CalibrationTime, AssignKeepsTheDerivedNames)
{
    TCalibrationTime source(false);
    source.TaxonA = QStringLiteral("a");
    source.TaxonB = QStringLiteral("b");
    source.MinTime = 4;
    source.MapNodeIndex = 9;
    TCalibrationTime copy(true);
    // The source has no names of its own, so the copy stores the ones derived from its taxa. The
    // copy started as a tip date, which shows that the kind is overwritten too.
    copy.Assign(source);
    EXPECT_EQ(copy.NodeName, QStringLiteral("a-b"));
    EXPECT_EQ(copy.CalibrationName, QStringLiteral("a-b-split"));
    EXPECT_FALSE(copy.IsSampleTime);
    EXPECT_EQ(copy.MapNodeIndex, 9);
    EXPECT_DOUBLE_EQ(copy.MinTime, 4.0);
}

// Gives each test its own temporary directory, which is removed with its files when the fixture
// object is destroyed.
class CalibrationFile : public ::testing::Test
{
protected:
    QString Write(const QString &AName, const QStringList &ALines)
    {
        const QString path = FDir.filePath(AName);
        // The file is closed when this local object is destroyed, so the text is on disk before
        // the caller opens the returned path.
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ALines.join(QLatin1Char('\n')).toUtf8());
        return path;
    }
    QTemporaryDir FDir;
};

TEST_F(CalibrationFile, LoadsAppendsAndRefusesMixedKinds)
{
    TCalibrations list;
    // The number of taxa is set before loading because the loaded calibrations take it over as
    // their NoOfOTUs.
    list.SetNoOfTaxa(4);
    // A file that cannot be found gives false without an exception, whereas a file of blank lines
    // is a success that adds nothing.
    EXPECT_FALSE(list.LoadFromFile(FDir.filePath(QStringLiteral("missing.txt"))));
    EXPECT_TRUE(list.LoadFromFile(Write(QStringLiteral("blank.txt"), {"", "   "})));
    EXPECT_EQ(list.Count(), 0);

    EXPECT_TRUE(list.LoadFromFile(
        Write(QStringLiteral("div.txt"), {"!NodeName='x' MinTime=1", "!NodeName='y' MaxTime=3"})));
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.GetCalibration(0)->NoOfOTUs, 4);
    EXPECT_FALSE(list.IsSampleTimes());

    // FAIL is reached only if nothing is thrown. The list must keep its two divergence times and
    // take nothing from the refused file.
    try {
        list.LoadFromFile(Write(QStringLiteral("tips.txt"), {"!Taxon='s1' Time=2001"}));
        FAIL() << "tip dates added to divergence times";
    } catch (const EVexaError &E) {
        EXPECT_EQ(
            E.message(),
            QStringLiteral("Invalid calibrations - cannot mix tip dates with divergence times"));
    }
    EXPECT_EQ(list.Count(), 2);

    // The same rule holds within a single file, even when the list was empty before.
    TCalibrations mixed;
    EXPECT_THROW(mixed.LoadFromFile(Write(QStringLiteral("mixed.txt"),
                                          {"!Taxon='s1' Time=2001", "!NodeName='y' MaxTime=3"})),
                 EVexaError);
    EXPECT_EQ(mixed.Count(), 0);

    TCalibrations tips;
    EXPECT_TRUE(tips.LoadFromFile(
        Write(QStringLiteral("tips2.txt"), {"!Taxon='s1' Time=2001", "!Taxon='s2' Time=2005"})));
    EXPECT_TRUE(tips.IsSampleTimes());

    try {
        TCalibrations bad;
        bad.LoadFromFile(Write(QStringLiteral("bad.txt"),
                               {"!NodeName='x' MinTime=1", "", "!NodeName='y' MinTime=oops"}));
        FAIL();
    } catch (const EVexaError &E) {
        EXPECT_EQ(E.message(),
                  QStringLiteral("Minimum time was not a valid number format.   Error on line#3"));
    }
}

TEST(Calibrations, ListOperationsAndArrays)
{
    TCalibrations list;
    // With 4 taxa the internal node ids begin at tree index 4, so node id 2 means tree index 6.
    auto add = [&](bool tip, int nodeId, double min, double max, const char *a, const char *b) {
        auto c = std::make_unique<TCalibrationTime>(tip);
        c->NoOfOTUs = 4;
        c->NodeId = nodeId;
        c->MinTime = min;
        c->MaxTime = max;
        c->TaxonA = QString::fromUtf8(a);
        c->TaxonB = QString::fromUtf8(b);
        c->MRCAName = tip ? c->TaxonA : QString();
        list.Add(std::move(c));
    };
    add(false, 0, 5, 8, "a", "b");  // tree index 4
    add(false, 2, 3, -1, "c", "d"); // tree index 6
    add(false, 0, 6, -1, "a", "b"); // same node, later wins for the minimum
    add(false, 1, 1, 2, " ", "d");  // blank taxon: no calibrated node id
    list.Validated = true;
    // This is the only calibration at tree index 6, so that place must stay at 0 in the arrays
    // below.
    list.GetCalibration(1)->IsValid = false;

    std::vector<double> mins, maxs;
    // The arrays have a place for each node of a rooted tree, 2 * 4 - 1 = 7. At index 4 the later
    // minimum 6 replaces 5, but the maximum 8 remains because the later calibration has none.
    // Places without a time hold 0.
    list.PrepareDivTimeArrays(mins, maxs, 4, false);
    ASSERT_EQ(mins.size(), 7u);
    EXPECT_EQ(mins, (std::vector<double>{0, 0, 0, 0, 6, 1, 0}));
    EXPECT_EQ(maxs, (std::vector<double>{0, 0, 0, 0, 8, 2, 0}));
    // With the last argument true, MapNodeIndex gives the place instead of the node id. The
    // minimum 5 now goes to index 2 and is not replaced, since the calibration with 6 points to
    // 99, beyond the seven places.
    list.GetCalibration(0)->MapNodeIndex = 2;
    list.GetCalibration(2)->MapNodeIndex = 99; // outside: skipped
    list.GetCalibration(3)->MapNodeIndex = 3;
    list.PrepareDivTimeArrays(mins, maxs, 4, true);
    EXPECT_EQ(mins, (std::vector<double>{0, 0, 5, 1, 0, 0, 0}));

    // Selected, not necessarily valid, with both taxa named.
    EXPECT_EQ(list.GetCalibratedNodeIds(), (std::vector<std::int32_t>{5, 7, 5}));
    EXPECT_EQ(list.NumValidCalibrations(), 3);
    EXPECT_EQ(list.GetValidCalibrations().size(), 3u);
    // Both flags start with the opposite of the expected answer, so a call that did not write them
    // would fail.
    bool div = false, tips = true;
    list.GetCalibrationTypes(div, tips);
    EXPECT_TRUE(div);
    EXPECT_FALSE(tips);

    TCalibrations copy;
    copy.Assign(list);
    EXPECT_EQ(copy.Count(), 4);
    EXPECT_EQ(copy.GetCalibration(0)->NodeName, QStringLiteral("a-b"));
    // The copy must own separate objects, not share pointers with the source.
    EXPECT_NE(copy.GetCalibration(0), list.GetCalibration(0));

    list.RemoveInvalidCalibrations();
    EXPECT_EQ(list.Count(), 3);
    // An index outside the list is ignored.
    list.Delete(7);
    EXPECT_EQ(list.Count(), 3);
    list.Delete(0);
    EXPECT_EQ(list.Count(), 2);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_FALSE(list.Validated);

    TCalibrations tipList;
    auto addTip = [&](int nodeId, double min, const char *a) {
        auto c = std::make_unique<TCalibrationTime>(true);
        c->NodeId = nodeId;
        c->MinTime = c->MaxTime = min;
        c->TaxonA = c->TaxonB = c->MRCAName = QString::fromUtf8(a);
        tipList.Add(std::move(c));
    };
    // Calibrations are matched to taxa by name, ignoring case: "S2" finds "s2", and "nobody" finds
    // none. The node ids given here do not decide the place.
    addTip(1, 2001, "S2");
    addTip(0, 1999, "nobody");
    addTip(2, 0, "s3");
    std::vector<double> times;
    TCalibrationTimeList perTaxon;
    const QStringList names = {"s1", "s2", "s3"};
    tipList.PrepareSampleTimeArrays(times, perTaxon, names);
    EXPECT_EQ(times, (std::vector<double>{0, 2001, 0}));
    // There is one entry for each name in the given order, and a taxon without a tip date has a
    // null pointer, so callers must test an entry before using it.
    ASSERT_EQ(perTaxon.size(), 3u);
    EXPECT_EQ(perTaxon[0], nullptr);
    ASSERT_NE(perTaxon[1], nullptr);
    EXPECT_TRUE(perTaxon[1]->IsSampleTime);
    tipList.PrepareSampleTimeArray(times, names);
    EXPECT_EQ(times, (std::vector<double>{0, 2001, 0}));
    QStringList lines;
    tipList.GetSelectedCalibrationStrings(lines);
    EXPECT_EQ(lines.size(), 3);
    tipList.GetCalibration(1)->IsSelected = false;
    // The second call must replace the three lines left from the first and not add to them. Only
    // selection matters here, as the deselected "nobody" drops out while the time of 0 is still
    // written.
    tipList.GetSelectedCalibrationStrings(lines);
    EXPECT_EQ(lines,
              QStringList({"!Taxon='S2' Time=2001.00000000", "!Taxon='s3' Time=0.00000000"}));
}

// Scripted answers of the divergence-time checks, so that the list's own
// part of the validation (order of checks, messages, marking, bits) shows.
class ScriptedValidator : public ICalibrationsValidator
{
public:
    // A check without a scripted outcome passes, because the defaults describe a pass and the map
    // creates such an entry on first access.
    struct Outcome
    {
        bool pass = true;
        const char *text = "";
        std::uint8_t bits = 0;
        std::vector<std::int32_t> indices;
    };
    std::map<std::string, Outcome> outcomes;
    std::vector<std::string> calls;
    // Records how many calibrations were handed over at each preparation, whichever of the two
    // forms was called.
    std::vector<size_t> preparedCounts;
    std::vector<double> minTimes, maxTimes;
    QStringList names;

    void PrepareForValidation(const TTreeData &, const std::vector<TCalibrationTime *> &A) override
    {
        preparedCounts.push_back(A.size());
    }
    void PrepareForValidationWithNames(const TTreeData &, const std::vector<TCalibrationTime *> &A,
                                       const QStringList &ANames) override
    {
        preparedCounts.push_back(A.size());
        names = ANames;
    }
    void SetMinTimes(const std::vector<double> &T) override { minTimes = T; }
    void SetMaxTimes(const std::vector<double> &T) override { maxTimes = T; }
    bool CheckTaxonPairs(QString &M) override { return Run("pairs", M); }
    bool CheckSingleTaxa(QString &M) override { return Run("single", M); }
    bool CheckSampleTimesComplete(QString &M) override { return Run("complete", M); }
    bool CheckSampleTimeRange(QString &M) override { return Run("range", M); }
    bool CheckOutgroupAndRoot(QString &M) override { return Run("outgroup", M); }
    bool CheckMinMaxPresent(QString &M) override { return Run("present", M); }
    bool CheckMinMaxOrder(QString &M) override { return Run("order", M); }
    std::uint8_t FailureKinds() const override { return FBits; }
    const std::vector<std::int32_t> &InvalidIndices() const override { return FIndices; }

private:
    // Notes the name of the check, then plays back its outcome. On a failure the text is added to
    // the message on a new line, with outer blanks and line breaks trimmed, the bits are merged
    // and the indices are appended.
    bool Run(const std::string &AName, QString &AMsg)
    {
        calls.push_back(AName);
        const Outcome o = outcomes[AName];
        if (!o.pass) {
            AMsg = TrimBlanks(AMsg + QStringLiteral("\r\n") + QString::fromUtf8(o.text));
            FBits |= o.bits;
            FIndices.insert(FIndices.end(), o.indices.begin(), o.indices.end());
        }
        return o.pass;
    }
    // Neither the bits nor the indices are cleared when preparing, so a second validation with the
    // same validator still sees those of the first.
    std::uint8_t FBits = 0;
    std::vector<std::int32_t> FIndices;
};

// Holds a list for a tree of five taxa together with a scripted validator that the tests can fill
// and inspect.
class CalibrationValidation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TTreeList trees;
        ASSERT_TRUE(trees.ImportFromNewick(QStringLiteral("(((a,b),c),(d,e));"), nullptr, false));
        FList.SetTreeList(trees);
        FList.SetNoOfTaxa(5);
        auto validator = std::make_unique<ScriptedValidator>();
        // The raw pointer is taken before ownership moves to the list. It remains valid only as
        // long as the list keeps this validator.
        FValidator = validator.get();
        FList.SetValidator(std::move(validator));
    }
    // The constraints share the taxa "a" and "c"; what tells them apart in the messages is their
    // times, and in the checks their Id or node id.
    void AddConstraint(int AId, int ANodeId, double AMin, double AMax)
    {
        auto c = std::make_unique<TCalibrationTime>(false);
        c->Id = AId;
        c->NoOfOTUs = 5;
        c->NodeId = ANodeId;
        c->MinTime = AMin;
        c->MaxTime = AMax;
        c->TaxonA = QStringLiteral("a");
        c->TaxonB = QStringLiteral("c");
        FList.Add(std::move(c));
    }
    TCalibrations FList;
    ScriptedValidator *FValidator = nullptr;
};

TEST_F(CalibrationValidation, RunsTheChecksOfEachKindInOrder)
{
    AddConstraint(1, 1, 5, 10);
    QString msg;
    EXPECT_TRUE(FList.Validate(msg));
    EXPECT_EQ(msg, QString());
    EXPECT_TRUE(FList.Validated);
    // The order matters to callers, since it decides which failure is met first. Taxon pairs are
    // checked before the order of the times, and the outgroup comes last.
    EXPECT_EQ(FValidator->calls,
              (std::vector<std::string>{"present", "pairs", "order", "outgroup"}));
    // Node id 1 of five taxa is tree index 6.
    EXPECT_EQ(FValidator->minTimes[6], 5.0);
    EXPECT_EQ(FValidator->maxTimes[6], 10.0);

    TCalibrations tips;
    TTreeList trees;
    ASSERT_TRUE(trees.ImportFromNewick(QStringLiteral("((s1,s2),s3);"), nullptr, false));
    tips.SetTreeList(trees);
    auto v = std::make_unique<ScriptedValidator>();
    ScriptedValidator *tv = v.get();
    tips.SetValidator(std::move(v));
    auto c = std::make_unique<TCalibrationTime>(true);
    c->MinTime = c->MaxTime = 2001;
    c->TaxonA = c->TaxonB = c->MRCAName = QStringLiteral("s2");
    tips.Add(std::move(c));
    // Type 1 selects the checks for tip dates. These share only the first check, "present", with
    // the divergence times.
    tips.SetCalibrationType(1);
    EXPECT_TRUE(tips.Validate(msg));
    EXPECT_EQ(tv->calls, (std::vector<std::string>{"present", "single", "complete", "range"}));
    EXPECT_EQ(tv->names, QStringList({"s1", "s2", "s3"}));
    // For tip dates the times go by taxon in the order of the names in the tree, so "s2" fills the
    // second of three places.
    EXPECT_EQ(tv->minTimes, (std::vector<double>{0, 2001, 0}));
}

TEST_F(CalibrationValidation, MarksListedCalibrationsAndGathersBits)
{
    AddConstraint(1, 1, 5, 10); // tree index 6
    AddConstraint(2, 3, 2, -1); // tree index 8
    // The outcome names tree index 8, which is node id 3 of five taxa and so the second
    // constraint.
    FValidator->outcomes["outgroup"] = {
        false, "A calibration refers to the root node and this is not allowed", 2, {8}};
    QString msg;
    EXPECT_FALSE(FList.Validate(msg));
    // Once a constraint is identified, the list puts its own text in place of the one from the
    // validator. MaxTime is absent because the constraint has none.
    EXPECT_EQ(msg, QStringLiteral("The following divergence time constraints were disregarded "
                                  "because they are invalid:\r\n"
                                  " TaxonA='a' TaxonB='c' MinTime=2.00000000;"));
    EXPECT_TRUE(FList.GetCalibration(0)->IsValid);
    EXPECT_FALSE(FList.GetCalibration(1)->IsValid);
    // An invalid constraint is deselected as well, so it takes no further part, while the first
    // one is left untouched. The validation as a whole still counts as failed.
    EXPECT_FALSE(FList.GetCalibration(1)->IsSelected);
    EXPECT_EQ(FList.FailureBits, 2);
    EXPECT_FALSE(FList.Validated);

    // With the map index the validator names calibrations by their ids; the
    // last one gone stops the analysis.
    FList.RemoveInvalidCalibrations();
    FList.UseMapIndex = true;
    // Index 1 now stands for the calibration with Id 1, the only one left after the removal. The 8
    // kept from the first run matches no Id.
    FValidator->outcomes["outgroup"] = {false, "x", 2, {1}};
    EXPECT_FALSE(FList.Validate(msg));
    EXPECT_FALSE(FList.GetCalibration(0)->IsValid);
    // The validator reported only 2 in both runs. The additional 1 is set by the list because no
    // valid constraint is left.
    EXPECT_EQ(FList.FailureBits, 3);
    EXPECT_TRUE(msg.endsWith(
        QStringLiteral("Aborting analysis because all constraints are invalid. Try running the "
                       "analysis without using divergence time constraints")));
}

TEST_F(CalibrationValidation, ReportsEachFailedStep)
{
    struct Case
    {
        const char *name;
        const char *check;
        ScriptedValidator::Outcome outcome;
        const char *message;
        std::uint8_t bits;
    };
    // The message depends on whether the check names calibrations. In the second case index 6
    // leads to the first constraint, so the list reports the text of that constraint; in the
    // others no index is given and the text of the validator is passed on unchanged.
    const std::vector<Case> cases = {
        {"presence",
         "present",
         {false,
          "When calibrations are used, at least one minimum time and one maximum time are required",
          1,
          {}},
         "When calibrations are used, at least one minimum time and one maximum time are required",
         1},
        {"taxa, one left",
         "pairs",
         {false, "Invalid calibration", 1, {6}},
         "The following divergence time constraints were disregarded because they are invalid:\r\n"
         " TaxonA='a' TaxonB='c' MinTime=5.00000000 MaxTime=10.00000000;",
         1},
        {"order",
         "order",
         {false, "Calibration(s) are invalid.", 1, {}},
         "Calibration(s) are invalid.",
         1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a new validator, because the outcomes, bits and indices of the one
        // before would otherwise carry over.
        SetUp();
        AddConstraint(1, 1, 5, 10);
        AddConstraint(2, 3, 2, -1);
        FValidator->outcomes[c.check] = c.outcome;
        QString msg;
        EXPECT_FALSE(FList.Validate(msg));
        EXPECT_EQ(msg, QString::fromUtf8(c.message));
        EXPECT_EQ(FList.FailureBits, c.bits);
    }
}

TEST(Calibrations, ValidationNeedsAValidatorAndATree)
{
    TCalibrations list;
    list.SetValidator(nullptr);
    // The earlier text must disappear from the message, as the checks below look at its beginning.
    QString msg = QStringLiteral("old");
    EXPECT_FALSE(list.Validate(msg));
    EXPECT_TRUE(
        msg.startsWith(QStringLiteral("Oh no! An error occurred when validating calibrations: ")));
    // Now only the tree is lacking, and the failure must again be reported by a message and not by
    // an exception.
    list.SetValidator(std::make_unique<ScriptedValidator>());
    EXPECT_FALSE(list.Validate(msg));
    EXPECT_TRUE(
        msg.startsWith(QStringLiteral("Oh no! An error occurred when validating calibrations: ")));
}

TEST(CalibrationSession, RecordsReadBackForEveryVersion)
{
    TCalibrations list;
    auto tip = std::make_unique<TCalibrationTime>(true);
    tip->Id = 1;
    tip->MinTime = tip->MaxTime = 2004.25;
    // The letter outside ASCII shows whether names come through the session unharmed.
    tip->TaxonA = tip->TaxonB = tip->MRCAName = QStringLiteral("Ä sample");
    tip->NodeId = tip->TaxonAIndex = tip->TaxonBIndex = 2;
    tip->NoOfOTUs = 6;
    // This value is not kept in a session; the check after reading expects 0.
    tip->MapNodeIndex = 11;
    list.Add(std::move(tip));
    auto div = std::make_unique<TCalibrationTime>(false);
    div->IsSelected = false;
    div->TaxonA = QStringLiteral("a");
    div->TaxonB = QStringLiteral("b");
    div->MaxTime = 40;
    div->NodeFlag = 1;
    div->DisplayNodeId = 9;
    div->CalibrationName = QStringLiteral("split");
    list.Add(std::move(div));

    // The same list is written and read at three versions. Only from CalibrationKindSessionVersion
    // on is the kind of a calibration stored; before that, a tip date comes back as a divergence
    // time of category 0.
    for (const int version : {601, 1001, CalibrationKindSessionVersion}) {
        SCOPED_TRACE(version);
        const QByteArray bytes =
            SessionBytes([&](TSessionWriter &F) { list.WriteToFile(F, version); });
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        TSessionReader reader(buffer);
        TCalibrations back;
        back.ReadFromFile(reader, version, 2);
        // Nothing may be left over, since whatever follows the calibrations in a session would
        // otherwise be read from the wrong place.
        EXPECT_EQ(reader.Remaining(), 0);
        ASSERT_EQ(back.Count(), 2);
        const TCalibrationTime &t = *back.GetCalibration(0);
        const bool keepsKind = version >= CalibrationKindSessionVersion;
        EXPECT_EQ(t.IsSampleTime, keepsKind);
        EXPECT_EQ(t.CalibrationCategory, keepsKind ? 1 : 0);
        EXPECT_EQ(t.MRCAName, QStringLiteral("Ä sample"));
        EXPECT_EQ(t.TaxonA, QStringLiteral("Ä sample"));
        // The name was never set, so what comes back is the one derived from the two equal taxa.
        EXPECT_EQ(t.NodeName, QStringLiteral("Ä sample-Ä sample"));
        EXPECT_DOUBLE_EQ(t.MinTime, 2004.25);
        EXPECT_EQ(t.NodeId, 2);
        EXPECT_EQ(t.TaxonBIndex, 2);
        EXPECT_EQ(t.NoOfOTUs, 6);
        EXPECT_EQ(t.MapNodeIndex, 0);
        const TCalibrationTime &d = *back.GetCalibration(1);
        EXPECT_FALSE(d.IsSampleTime);
        EXPECT_FALSE(d.IsSelected);
        EXPECT_TRUE(d.IsValid);
        EXPECT_EQ(d.NodeName, QStringLiteral("a-b"));
        EXPECT_EQ(d.CalibrationName, QStringLiteral("split"));
        EXPECT_EQ(d.NodeFlag, 1);
        EXPECT_EQ(d.DisplayNodeId, 9);
        EXPECT_DOUBLE_EQ(d.MaxTime, 40.0);
        EXPECT_EQ(d.GetMRCAFileLine(), list.GetCalibration(1)->GetMRCAFileLine());
    }
}

TEST(CalibrationSession, DamagedBlocksAreRefusedWithoutReadingPastTheEnd)
{
    TCalibrations list;
    auto c = std::make_unique<TCalibrationTime>(false);
    c->TaxonA = QStringLiteral("alpha");
    c->TaxonB = QStringLiteral("beta");
    list.Add(std::move(c));
    const int version = CalibrationKindSessionVersion;
    const QByteArray bytes = SessionBytes([&](TSessionWriter &F) { list.WriteToFile(F, version); });
    // Tells whether the data was accepted. A refusal must come as an EVexaError and leave the list
    // empty; another exception, such as a failed allocation, would not be caught here and would
    // fail the test.
    auto read = [&](const QByteArray &AData, int ACount) {
        QBuffer buffer;
        buffer.setData(AData);
        buffer.open(QIODevice::ReadOnly);
        TSessionReader reader(buffer);
        TCalibrations back;
        try {
            back.ReadFromFile(reader, version, ACount);
        } catch (const EVexaError &) {
            EXPECT_EQ(back.Count(), 0);
            return false;
        }
        return true;
    };
    EXPECT_TRUE(read(bytes, 1));
    // Cuts the block at each possible length short of the full one, so a cut within a number, a
    // length or a name is covered.
    for (int cut = 0; cut < bytes.size(); ++cut)
        EXPECT_FALSE(read(bytes.left(cut), 1)) << cut;
    // The count is given from outside and may disagree with the data: one too many, negative, or
    // so large that it cannot be believed.
    EXPECT_FALSE(read(bytes, 2));
    EXPECT_FALSE(read(bytes, -1));
    EXPECT_FALSE(read(bytes, 2000000000));
    QByteArray hugeName = bytes;
    // With this byte the claimed length of the name goes far beyond the bytes that remain, so it
    // must be refused before any text of that size is read.
    hugeName[46] = char(0x7f); // the high byte of the node name's length
    EXPECT_FALSE(read(hugeName, 1));
}

} // namespace
