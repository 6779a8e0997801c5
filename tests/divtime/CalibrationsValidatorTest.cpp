// The calibration checks against a tree with its outgroup: each rule's
// message, failure kinds and indices, and the checks run by a calibration list.
#include "ReltimeTestSupport.h"

#include "datamodel/CalibrationData.h"
#include "datamodel/TreeList.h"
#include "divtime/CalibrationsValidator.h"

#include <QDate>
#include <gtest/gtest.h>

namespace {

// Builds small trees with a known outgroup, hands hand-made calibrations to the validator one rule
// at a time, and finally runs the rules through a calibration list. A check works on what was set
// up before it: the tree and calibration pointers given to PrepareForValidation and, for the
// placement, order and sample year rules, the public MinTimes and MaxTimes arrays that a test
// fills after preparing. Results come back in three places: the return value with its message, the
// flags on the calibrations, and the failure kinds and indices kept in the validator. The list
// test needs the validator registered first.
const QStringList Outgroup = {QStringLiteral("o")};

// GoogleTest builds a new fixture for each test, so FValidator starts without the indices and
// kinds of an earlier test. Within one test they carry over, which is why the table-driven cases
// make their own validators.
class CalibrationsValidator : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FTree =
            TreeFromNewick(QStringLiteral("((((a:1,b:1):1,(c:1,d:1):1):1,e:3):1,o:4);"), Outgroup);
        ASSERT_TRUE(FTree.Tree);
    }
    // Index into MinTimes and MaxTimes, where the six tips take 0 to 5 and the internal nodes
    // follow. MRCA counts internal nodes from 0, hence the added 6. The number holds only for
    // FTree.
    int Node(const char *A, const char *B) const
    {
        return 6 + FTree.Tree->MRCA(FTree.Names.indexOf(QString::fromLatin1(A)),
                                    FTree.Names.indexOf(QString::fromLatin1(B)));
    }
    // A time of 0 stands for no bound, so (10, 0) is a minimum alone and (0, 40) a maximum alone.
    // A name the tree lacks gets index -1 and leaves NodeId at its default, which lets a test
    // build a broken pair on purpose.
    TCalibrationTime *Constraint(const char *A, const char *B, double AMin, double AMax)
    {
        auto c = std::make_unique<TCalibrationTime>(false);
        c->NoOfOTUs = 6;
        c->TaxonA = QString::fromLatin1(A);
        c->TaxonB = QString::fromLatin1(B);
        c->TaxonAIndex = FTree.Names.indexOf(c->TaxonA);
        c->TaxonBIndex = FTree.Names.indexOf(c->TaxonB);
        // Node ids count the internal nodes first.
        if (c->TaxonAIndex >= 0 && c->TaxonBIndex >= 0)
            c->NodeId = Node(A, B) - 6;
        c->MinTime = AMin;
        c->MaxTime = AMax;
        FOwned.push_back(std::move(c));
        return FOwned.back().get();
    }
    // A tip date is one taxon at one time, so both taxon names and both bounds are equal. No taxon
    // index is set here; a check that needs the taxon has to find it by name or by its position in
    // the prepared list.
    TCalibrationTime *TipDate(const char *ATaxon, double ATime, int AId)
    {
        auto c = std::make_unique<TCalibrationTime>(true);
        c->TaxonA = c->TaxonB = c->MRCAName = QString::fromLatin1(ATaxon);
        c->MinTime = c->MaxTime = ATime;
        c->Id = AId;
        FOwned.push_back(std::move(c));
        return FOwned.back().get();
    }
    // Eleven entries cover the 6 tips and 5 internal nodes of a rooted binary tree with six taxa.
    // Nodes not listed stay at 0, meaning no bound.
    std::vector<double> NodeTimes(std::initializer_list<std::pair<int, double>> ATimes) const
    {
        std::vector<double> times(11, 0.0);
        for (const auto &[node, time] : ATimes)
            times[size_t(node)] = time;
        return times;
    }
    TTestTree FTree;
    TCalibrationsValidator FValidator;
    // Keeps each calibration alive until the test ends, because the validator is given plain
    // pointers. Growing the vector moves the unique_ptrs but not the objects, so pointers returned
    // earlier stay valid.
    std::vector<std::unique_ptr<TCalibrationTime>> FOwned;
};

} // namespace

TEST_F(CalibrationsValidator, TaxonChecksRejectBadPairsAndKeepGoing)
{
    TCalibrationTime *good = Constraint("a", "c", 10, 20);
    TCalibrationTime *same = Constraint("a", "a", 10, 0);
    TCalibrationTime *blank = Constraint("b", " ", 10, 0);
    TCalibrationTime *tip = TipDate("a", 2000, 7);
    FValidator.PrepareForValidation(*FTree.Tree, {good, same, blank, tip});
    // This check appends to the text it receives, one line for each bad calibration, and goes on
    // after the first failure. The starting text proves that nothing is overwritten.
    QString msg = QStringLiteral("earlier text");
    EXPECT_FALSE(FValidator.CheckTaxonPairs(msg));
    EXPECT_EQ(msg, QStringLiteral("earlier text\r\nInvalid calibration: ") +
                       same->GetDescription() + QStringLiteral("\r\nInvalid calibration: ") +
                       blank->GetDescription());
    EXPECT_TRUE(good->IsValid);
    EXPECT_FALSE(same->IsValid || same->IsSelected || blank->IsValid);
    EXPECT_TRUE(tip->IsValid);
    EXPECT_EQ(FValidator.InvalidIndices(),
              (std::vector<std::int32_t>{same->GetTreeIndex(), blank->GetTreeIndex()}));
    EXPECT_EQ(FValidator.FailureKinds(), CalibrationFailureInvalid);

    // A tip date names one taxon twice; a constraint among tip dates fails.
    TCalibrationTime *pair = Constraint("a", "c", 5, 0);
    FValidator.PrepareForValidation(*FTree.Tree, {tip, pair});
    // Without this the new line would be appended to the messages of the first check.
    msg.clear();
    EXPECT_FALSE(FValidator.CheckSingleTaxa(msg));
    EXPECT_EQ(msg, QStringLiteral("Invalid calibration: ") + pair->GetDescription());
    EXPECT_TRUE(tip->IsValid);
    // The indices accumulate over the validator's life.
    EXPECT_EQ(FValidator.InvalidIndices().size(), 3u);
}

TEST_F(CalibrationsValidator, PlacementChecksRefuseTheRootAndTheOutgroupCluster)
{
    FValidator.PrepareForValidation(*FTree.Tree, {});
    const int root = 6 + FTree.Tree->RootIndex();
    // Unlike the taxon checks, this one replaces the incoming text, on failure with its own
    // message and on success with an empty string.
    QString msg = QStringLiteral("dropped");
    FValidator.MinTimes = NodeTimes({{root, 50}});
    // A minimum alone is enough to place a calibration on the root. The cluster case further down
    // sets only a maximum, so both arrays are seen to be read.
    FValidator.MaxTimes = NodeTimes({});
    EXPECT_FALSE(FValidator.CheckOutgroupAndRoot(msg));
    EXPECT_EQ(msg, QStringLiteral("A calibration refers to the root node and this is not allowed"));
    EXPECT_EQ(FValidator.InvalidIndices(), std::vector<std::int32_t>{root});
    EXPECT_EQ(FValidator.FailureKinds(), CalibrationFailureDisregarded);

    // An ingroup node passes and empties the message.
    FValidator.MinTimes = NodeTimes({{Node("a", "c"), 50}});
    EXPECT_TRUE(FValidator.CheckOutgroupAndRoot(msg));
    EXPECT_EQ(msg, QString());

    // With the outgroup {c, d} the clade (c, d) and the side above it are the
    // outgroup's cluster.
    TTestTree t = TreeFromNewick(QStringLiteral("(((a:1,b:1):1,e:2):1,(c:1,(d:1,o:1):1):2);"),
                                 {QStringLiteral("d"), QStringLiteral("o")});
    // This tree also has six taxa and five internal nodes, so the offset 6 and the eleven entries
    // of NodeTimes still fit. The node indices must be looked up again in the new tree.
    FValidator.PrepareForValidation(*t.Tree, {});
    // The outgroup passed in is d and o, and their own ancestor lies one level below this node.
    // The ancestor of c and o is refused all the same, while the ingroup node with its minimum of
    // 10 is not what gets reported.
    const int cluster = 6 + t.Tree->MRCA(t.Names.indexOf("c"), t.Names.indexOf("o"));
    const int ingroup = 6 + t.Tree->MRCA(t.Names.indexOf("a"), t.Names.indexOf("e"));
    FValidator.MinTimes = NodeTimes({{ingroup, 10}});
    FValidator.MaxTimes = NodeTimes({{cluster, 30}});
    EXPECT_FALSE(FValidator.CheckOutgroupAndRoot(msg));
    EXPECT_EQ(msg, QStringLiteral("At least one calibration refers to a node in the outgroup "
                                  "cluster and this is not allowed"));
    // The root's index from the first call is still at the front, so only the last entry belongs
    // to this check.
    EXPECT_EQ(FValidator.InvalidIndices().back(), cluster);
}

TEST_F(CalibrationsValidator, MinimumAndMaximumTimes)
{
    struct TCase
    {
        const char *what;
        std::vector<std::pair<double, double>> times;
        bool pass;
        const char *message;
        // Compared as the whole value, not as one bit. A passing case expects
        // CalibrationFailureMinMaxPresent, so a kind being set does not by itself mean that the
        // check failed.
        std::uint8_t kind;
    };
    const TCase cases[] = {
        {"none", {}, false, "No calibrations provided", CalibrationFailureInvalid},
        {"minimum times only",
         {{10, 0}, {20, 0}},
         false,
         "When calibrations are used, at least one minimum time and one maximum time are required",
         CalibrationFailureInvalid},
        {"min and max over two", {{10, 0}, {0, 30}}, true, "", CalibrationFailureMinMaxPresent},
        {"both on one", {{10, 30}}, true, "", CalibrationFailureMinMaxPresent},
        {"contradictory",
         {{0, 5}, {40, 30}},
         false,
         "Invalid calibration: ",
         CalibrationFailureInvalid},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.what);
        TCalibrationsValidator validator;
        std::vector<TCalibrationTime *> list;
        for (const auto &[min, max] : c.times)
            list.push_back(Constraint("a", "b", min, max));
        validator.PrepareForValidation(*FTree.Tree, list);
        QString msg = QStringLiteral("replaced");
        EXPECT_EQ(validator.CheckMinMaxPresent(msg), c.pass);
        // Success leaves the message untouched here, whereas the placement and sample range checks
        // empty it.
        if (c.pass)
            EXPECT_EQ(msg, QStringLiteral("replaced"));
        else if (std::string(c.what) == "contradictory")
            EXPECT_EQ(msg, QStringLiteral("Invalid calibration: ") + list[1]->GetDescription());
        else
            EXPECT_EQ(msg, QString::fromLatin1(c.message));
        EXPECT_EQ(validator.FailureKinds(), c.kind);
        if (std::string(c.what) == "contradictory") {
            EXPECT_EQ(validator.InvalidIndices(), std::vector<std::int32_t>{1});
            EXPECT_FALSE(list[1]->IsValid);
        }
    }
}

// The check writes the bounds it derives back into MinTimes and MaxTimes, so both arrays are
// filled again before the second call. Maxima pass down from ancestors and minima pass up from
// descendants.
TEST_F(CalibrationsValidator, OrderCheckPropagatesBoundsThroughTheTree)
{
    const int ab = Node("a", "b");
    const int ad = Node("a", "d");
    const int ae = Node("a", "e");
    // A maximum above the ancestor's is lowered to it.
    FValidator.PrepareForValidation(*FTree.Tree, {});
    FValidator.MinTimes = NodeTimes({});
    FValidator.MaxTimes = NodeTimes({{ad, 40}, {ab, 50}});
    QString msg;
    EXPECT_TRUE(FValidator.CheckMinMaxOrder(msg));
    // The node (a,b) lies below (a,b,c,d), so its maximum of 50 cannot exceed 40 and is cut to it.
    // The call still passes, since a loose maximum is no contradiction.
    EXPECT_EQ(FValidator.MaxTimes[size_t(ab)], 40.0);

    // A descendant's minimum above the node's maximum fails.
    FValidator.MinTimes = NodeTimes({{ab, 60}});
    FValidator.MaxTimes = NodeTimes({{ae, 55}});
    EXPECT_FALSE(FValidator.CheckMinMaxOrder(msg));
    // The minimum of 60 climbs from (a,b) past (a,b,c,d), which has no bound of its own, to the
    // node above e. There it meets the maximum of 55 and the check fails, with the raised minimum
    // left in the array.
    EXPECT_EQ(FValidator.MinTimes[size_t(ae)], 60.0);
    EXPECT_EQ(msg,
              QStringLiteral(
                  "Calibration(s) are invalid. At least one max time calibration is less than the "
                  "min time calibration of a descendent node"));
    EXPECT_EQ(FValidator.FailureKinds(), CalibrationFailureInvalid);
}

TEST_F(CalibrationsValidator, SampleTimes)
{
    // The upper limit is the current year, so it is read from the clock; a fixed year would make
    // the last two cases wrong later on.
    const int thisYear = QDate::currentDate().year();
    const QString range =
        QStringLiteral("Sample times must be values between 1977 and %1 but at least one "
                       "calibration violates this")
            .arg(thisYear);
    struct TCase
    {
        double time;
        bool pass;
    };
    // Time 0 passes because it means that the taxon has no date. The other cases sit on either
    // side of the two limits, which are both allowed themselves.
    const TCase cases[] = {{0, true},
                           {1850, false},
                           {1976, false},
                           {1977, true},
                           {double(thisYear), true},
                           {double(thisYear + 1), false}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.time);
        TCalibrationsValidator validator;
        // One slot for each taxon, with null for those without a date, so the validator has to
        // accept null entries.
        std::vector<TCalibrationTime *> perTaxon(6, nullptr);
        const int b = FTree.Names.indexOf("b");
        // The Id is 40 more than the taxon's position, so the test can tell whether the reported
        // index is the calibration's Id or merely the place in the array.
        perTaxon[size_t(b)] = TipDate("b", c.time, 40 + b);
        validator.PrepareForValidation(*FTree.Tree, perTaxon);
        validator.MinTimes.assign(6, 0.0);
        validator.MinTimes[size_t(b)] = c.time;
        QString msg = QStringLiteral("dropped");
        EXPECT_EQ(validator.CheckSampleTimeRange(msg), c.pass);
        EXPECT_EQ(msg, c.pass ? QString() : range);
        EXPECT_EQ(validator.InvalidIndices(),
                  c.pass ? std::vector<std::int32_t>{} : std::vector<std::int32_t>{40 + b});
    }
    // A dated outgroup taxon is refused.
    TCalibrationsValidator validator;
    validator.PrepareForValidation(*FTree.Tree, {});
    validator.MinTimes.assign(6, 0.0);
    // The year 2000 lies inside the allowed range, so only the outgroup rule can refuse it.
    validator.MinTimes[size_t(FTree.Names.indexOf("o"))] = 2000;
    QString msg;
    EXPECT_FALSE(validator.CheckSampleTimeRange(msg));
    EXPECT_EQ(msg, QStringLiteral("At least one calibration refers to a node in the outgroup "
                                  "cluster and this is not allowed"));
    EXPECT_EQ(validator.FailureKinds(), CalibrationFailureDisregarded);

    // Every ingroup taxon needs a date; a date for a taxon the tree lacks is
    // invalid itself.
    std::vector<TCalibrationTime *> dates;
    int id = 0;
    for (const char *taxon : {"a", "b", "c", "d"})
        dates.push_back(TipDate(taxon, 2001, id++));
    // Takes Id 4 after the four dated taxa. The list now has two defects, this unknown name and
    // the missing date for e, but only the stranger's Id is expected among the invalid indices.
    TCalibrationTime *stranger = TipDate("zz", 2001, id++);
    dates.push_back(stranger);
    TCalibrationsValidator complete;
    complete.PrepareForValidationWithNames(*FTree.Tree, dates, FTree.Names);
    msg = QStringLiteral("before");
    EXPECT_FALSE(complete.CheckSampleTimesComplete(msg));
    EXPECT_EQ(msg, QStringLiteral("before\r\nInvalid calibration: ") + stranger->GetDescription() +
                       QStringLiteral("\r\nInvalid sample time"));
    EXPECT_FALSE(stranger->IsValid);
    EXPECT_EQ(complete.InvalidIndices(), std::vector<std::int32_t>{stranger->Id});
    // Upper case E has to satisfy the taxon e, so names are matched without regard to case. The
    // outgroup o has no date in this list and needs none.
    dates.push_back(TipDate("E", 1999, id++));
    TCalibrationsValidator all;
    all.PrepareForValidationWithNames(
        *FTree.Tree, {dates[0], dates[1], dates[2], dates[3], dates.back()}, FTree.Names);
    msg.clear();
    EXPECT_TRUE(all.CheckSampleTimesComplete(msg));
    EXPECT_EQ(msg, QString());
}

TEST_F(CalibrationsValidator, AnEmptyListPassesEveryCheckButThePresenceOfTimes)
{
    FValidator.PrepareForValidationWithNames(*FTree.Tree, {}, FTree.Names);
    FValidator.MinTimes = NodeTimes({});
    FValidator.MaxTimes = NodeTimes({});
    QString msg;
    EXPECT_TRUE(FValidator.CheckTaxonPairs(msg));
    EXPECT_TRUE(FValidator.CheckSingleTaxa(msg));
    EXPECT_TRUE(FValidator.CheckOutgroupAndRoot(msg));
    EXPECT_TRUE(FValidator.CheckMinMaxOrder(msg));
    EXPECT_TRUE(FValidator.CheckSampleTimeRange(msg));
    EXPECT_FALSE(FValidator.CheckMinMaxPresent(msg));

    // Checks before any tree end with a message, not a crash.
    TCalibrationsValidator unprepared;
    // Either return value is accepted as long as some text is left behind; the next expectation
    // fixes how that text begins.
    EXPECT_FALSE(unprepared.CheckOutgroupAndRoot(msg) && msg.isEmpty());
    EXPECT_TRUE(msg.startsWith(
        QStringLiteral("An exception was encountered when validating constraints: ")));
}

TEST_F(CalibrationsValidator, ACalibrationListUsesTheRegisteredValidator)
{
    // Installs the validator that TCalibrations::Validate uses. The registration lives outside the
    // fixture, so the test has to take it back at its end.
    RegisterCalibrationsValidator();
    TTreeList trees;
    ASSERT_TRUE(trees.ImportFromNewick(QStringLiteral("((((a:1,b:1):1,(c:1,d:1):1):1,e:3):1,o:4);"),
                                       nullptr, false));
    trees.SetOutgroupMembers(Outgroup);
    struct TCase
    {
        const char *what;
        std::vector<std::tuple<const char *, const char *, double, double>> constraints;
        bool pass;
        const char *start;
        // Calibrations still valid after Validate. A bad pair is dropped and the other two remain,
        // while the order failure concerns the tree as a whole and marks neither of its two
        // entries.
        int validLeft;
    };
    const TCase cases[] = {
        {"usable", {{"a", "b", 10, 0}, {"a", "e", 0, 40}}, true, "", 2},
        {"taxon pair of one taxon",
         {{"a", "b", 10, 0}, {"a", "e", 0, 40}, {"c", "c", 5, 0}},
         false,
         "The following divergence time constraints were disregarded because they are invalid:",
         2},
        {"max below a descendant's min",
         {{"a", "b", 50, 0}, {"a", "e", 0, 40}},
         false,
         "Calibration(s) are invalid.",
         2},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.what);
        TCalibrations list;
        list.SetTreeList(trees);
        list.SetNoOfTaxa(6);
        for (const auto &[a, b, min, max] : c.constraints) {
            TCalibrationTime *made = Constraint(a, b, min, max);
            // The original stays owned by FOwned, so the list gets a clone of its own. Constraint
            // took the node ids from FTree, which has the same Newick text and outgroup as the
            // trees here; change one and the other must follow.
            list.Add(made->Clone());
        }
        QString msg;
        EXPECT_EQ(list.Validate(msg), c.pass) << msg.toStdString();
        if (*c.start)
            EXPECT_TRUE(msg.startsWith(QString::fromLatin1(c.start))) << msg.toStdString();
        else
            EXPECT_TRUE(msg.isEmpty()) << msg.toStdString();
        EXPECT_EQ(list.NumValidCalibrations(), c.validLeft);
    }
    // An empty factory undoes the registration, so that tests run later in the same process do not
    // depend on this one.
    SetCalibrationsValidatorFactory({});
}
