/*
 * Exercises the calibration editor's rules and the outgroup split with no window involved. Field
 * checks are called directly with plain field values; the other calibration tests drive a model
 * bound to an analysis record, adding calibrations by index, setting their fields and then
 * finishing, exporting or importing. Exported lines go through a real file and come back by two
 * readers, so writer and readers are held to one format. The record's tree and outgroup must be in
 * place before the model is used, because taxon lists and node lookup depend on them.
 */
#include "WizardTestSupport.h"

#include "datamodel/CalibrationData.h"
#include "datamodel/TreeData.h"
#include "divtime/CalibrationsValidator.h"
#include "divtime/wizard/CalibrationEditModel.h"
#include "divtime/wizard/SelectOutgroupTaxa.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>

namespace {

using Fd = TCalibrationField;

// Fields of a divergence time constraint that pass the checks for taxa, name and label by default,
// so a case changes just the part it is about. Times are text, as typed, which lets cases hold
// blanks and non-numbers.
TCalibrationFields Constraint(const QString &AMin, const QString &AMax,
                              const QString &AName = QStringLiteral("AB"),
                              const QString &ALabel = {})
{
    TCalibrationFields f;
    f.TaxonA = QStringLiteral("A");
    f.TaxonB = QStringLiteral("B");
    f.Name = AName;
    f.MrcaLabel = ALabel;
    f.MinTime = AMin;
    f.MaxTime = AMax;
    return f;
}

// Fields for a sample date, which uses the single Taxon instead of the TaxonA and TaxonB pair.
TCalibrationFields Sample(const QString &ATime, const QString &ATaxon = QStringLiteral("A"))
{
    TCalibrationFields f;
    f.Taxon = ATaxon;
    f.Name = QStringLiteral("A-sample_time");
    f.SampleTime = ATime;
    return f;
}

// A record over the seven-taxon tree with F and G as outgroup.
struct TEditorFixture
{
    // Declared before Model, which is given its address: members are destroyed in reverse order,
    // so the record outlives the model.
    TAnalysisInfo Info;
    TCalibrationEditModel Model;

    explicit TEditorFixture(int AKind)
    {
        RegisterCalibrationsValidator();
        auto list = std::make_unique<TTreeList>();
        EXPECT_TRUE(list->ImportFromNewick(WizardRootedTree, nullptr, false));
        // Set while the list is still held here; after the move below it is reached through the
        // record.
        list->SetOutgroupMembers({"F", "G"});
        Info.NoOfSeqs = list->NoOfOTUs();
        Info.SetMyOriTreeList(std::move(list));
        Info.MyTaxaNames = std::make_unique<QStringList>(Info.MyOriTreeList()->OTUNames);
        Model.SetCalibrationType(AKind);
        Model.SetAnalysisInfo(&Info);
        // Finds the tree node for a calibration's two taxa. The lambda keeps the fixture's
        // address, so a fixture must stay where it was built and not be copied or moved.
        Model.OnResolveCalibration = [this](TCalibrationTime &C) {
            return Info.MyOriTreeList()->ResolveCalibration(C);
        };
        // A fixed year keeps the date limits from shifting with the clock.
        Model.CurrentYear = 2026;
    }
};

} // namespace

TEST(CalibrationEditor, FieldChecksInTheEditorsOrder)
{
    // Both ends are accepted: 1977 and 2026 pass, while 1976 and 2027 get this text. So does
    // "abc", but an empty year has a message of its own.
    const QString range = QStringLiteral(
        "Please provide a valid integer or floating point value (1977 < y < 2026) for "
        "Sample Time");
    // An empty Message with Fd::None means the fields are accepted. Otherwise Field tells which
    // input the message is about. With both times blank that is MinTime, and with the maximum
    // below the minimum it is MaxTime.
    struct
    {
        const char *Name;
        int Kind;
        TCalibrationFields Fields;
        QString Message;
        Fd Field;
    } cases[] = {
        {"min only", 0, Constraint("10", ""), {}, Fd::None},
        {"max only", 0, Constraint("", "10"), {}, Fd::None},
        {"max equals min", 0, Constraint("10", "10"), {}, Fd::None},
        {"max below min", 0, Constraint("10", "5"),
         "If providing Max and Min Divergence Time values, the Max Divergence Time must be greater "
         "than or equal to "
         "the Min Divergence Time",
         Fd::MaxTime},
        {"both empty", 0, Constraint(" ", ""),
         "Please provide a valid integer or floating point value (greater than zero) for either "
         "the Min or Max "
         "Divergence Time",
         Fd::MinTime},
        {"min zero", 0, Constraint("0", "5"),
         "Please provide a valid integer or floating point value (greater than zero) for Min "
         "Divergence Time",
         Fd::MinTime},
        {"min negative", 0, Constraint("-3", ""),
         "Please provide a valid integer or floating point value (greater than zero) for Min "
         "Divergence Time",
         Fd::MinTime},
        {"max not a number", 0, Constraint("3", "x"),
         "If providing a Max Divergence Time value, it must be a valid integer or floating point "
         "value (greater than "
         "zero)",
         Fd::MaxTime},
        {"no taxon A", 0,
         [] {
             // Called on the spot, because a table entry cannot hold statements. It starts from
             // fields that pass and spoils one of them, so the expected message can have no other
             // cause.
             auto f = Constraint("1", "");
             f.TaxonA.clear();
             return f;
         }(),
         "Please select a taxon from the list for Taxon A", Fd::TaxonA},
        {"no taxon B", 0,
         [] {
             auto f = Constraint("1", "");
             f.TaxonB.clear();
             return f;
         }(),
         "Please select a taxon from the list for Taxon B", Fd::TaxonB},
        {"same taxa", 0,
         [] {
             auto f = Constraint("1", "");
             f.TaxonB = "A";
             return f;
         }(),
         "Taxon B cannot be the same as Taxon A", Fd::TaxonB},
        {"blank name", 0, Constraint("1", "", "  "), "Please provide a calibration name", Fd::Name},
        {"double quote", 0, Constraint("1", "", "a\"b"),
         "Invalid character in Calibration Name (double quotes are not supported)", Fd::Name},
        {"single quote", 0, Constraint("1", "", "a'b"),
         "Invalid character in Calibration Name (single quotes are not supported)", Fd::Name},
        {"equals sign", 0, Constraint("1", "", "a=b"),
         "Invalid character in Calibration Name (\"=\" symbol is not supported)", Fd::Name},
        {"label quote", 0, Constraint("1", "", "ab", "x'"),
         "Invalid character in MRCA Node Label (single quotes are not supported)", Fd::MrcaLabel},
        {"label equals", 0, Constraint("1", "", "ab", "x=y"),
         "Invalid character in MRCA Node Label (\"=\" symbol is not supported)", Fd::MrcaLabel},
        {"year 1977", 1, Sample("1977"), {}, Fd::None},
        {"this year", 1, Sample("2026"), {}, Fd::None},
        {"year 1976", 1, Sample("1976"), range, Fd::SampleTime},
        {"next year", 1, Sample("2027"), range, Fd::SampleTime},
        {"year abc", 1, Sample("abc"), range, Fd::SampleTime},
        {"no year", 1, Sample(""),
         "Please provide a valid integer or floating point value (greater than zero) for the "
         "Sample Time",
         Fd::SampleTime},
        {"no taxon", 1, Sample("2000", ""), "Please select a taxon from the list", Fd::Taxon},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const TCalibrationCheck check = ValidateCalibrationFields(c.Kind, c.Fields, 2026);
        EXPECT_EQ(check.Message, c.Message);
        EXPECT_EQ(check.Field, c.Field);
    }
    // Kinds are 0 for constraints and 1 for sample dates. An unknown kind is a caller's error and
    // throws instead of giving the user a message; the year is a good one, so the kind alone is at
    // fault.
    EXPECT_THROW(ValidateCalibrationFields(2, Sample("2000"), 2026), EVexaError);
}

TEST(CalibrationEditor, ConstraintTaxaAreTheIngroupAndSampleTaxaAll)
{
    TEditorFixture constraints(0), samples(1);
    // F and G are the outgroup, so constraints offer five of the seven taxa, while sample dates
    // offer them all.
    EXPECT_EQ(constraints.Model.TaxonNames(), (QStringList{"A", "B", "C", "D", "E"}));
    EXPECT_EQ(samples.Model.TaxonNames().size(), 7);
}

TEST(CalibrationEditor, EveryEditIsStoredIncludingTheFirstMaximum)
{
    TEditorFixture f(0);
    // A new calibration starts with A as its Taxon A, which is why just Taxon B is set here and in
    // the tests below.
    const int i = f.Model.NewCalibration();
    f.Model.SetTaxonB(i, QStringLiteral("C"));
    // The maximum goes in while no minimum has been given, so storing it must not depend on the
    // other limit being there.
    f.Model.SetMaxTime(i, QStringLiteral("40"));
    f.Model.SetMinTime(i, QStringLiteral("30"));
    f.Model.SetMinTime(i, QStringLiteral("3x")); // not a number: kept as it was
    const TCalibrationTime &c = f.Model.At(i);
    EXPECT_DOUBLE_EQ(c.MaxTime, 40.0);
    EXPECT_DOUBLE_EQ(c.MinTime, 30.0);
    EXPECT_EQ(c.TaxonA, QStringLiteral("A"));
    EXPECT_GE(c.NodeId, 0) << "both taxa chosen: the node is found at once";
    // Fields gives times as text with two decimals, so the typed "40" comes back as "40.00".
    EXPECT_EQ(f.Model.Fields(i).MaxTime, QStringLiteral("40.00"));
}

TEST(CalibrationEditor, FinishRefusesWhatCannotBeUsed)
{
    struct
    {
        const char *Name;
        // Runs on a model of its own for each case, so calibrations from one case cannot
        // contradict those of the next.
        std::function<void(TCalibrationEditModel &)> Build;
        QString Message; // prefix
    } cases[] = {
        {"none", [](TCalibrationEditModel &) {},
         "Please create at least one calibration constraint or close this window to abort the "
         "operation"},
        {"unfinished edits", [](TCalibrationEditModel &M) { M.NewCalibration(); },
         "Please select a taxon from the list for Taxon B"},
        {"contradicting",
         [](TCalibrationEditModel &M) {
             // The ancestor of A..E at most 40, a node below it at least 60.
             int i = M.NewCalibration();
             M.SetTaxonB(i, "E");
             M.SetMaxTime(i, "40");
             i = M.NewCalibration();
             M.SetTaxonB(i, "B");
             M.SetMinTime(i, "60");
         },
         "Calibration(s) are invalid."},
        {"accepted",
         [](TCalibrationEditModel &M) {
             // The same two nodes as in the case above, now in agreement: the inner one at least
             // 10 and the outer one at most 40 leaves room for both.
             int i = M.NewCalibration();
             M.SetTaxonB(i, "E");
             M.SetMaxTime(i, "40");
             i = M.NewCalibration();
             M.SetTaxonB(i, "B");
             M.SetMinTime(i, "10");
         },
         ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TEditorFixture f(0);
        c.Build(f.Model);
        int index = -2;
        TCalibrationField field = TCalibrationField::None;
        const QString message = f.Model.Finish(index, field);
        // The accepted case needs its own check: every string starts with the empty one, so the
        // prefix test alone would pass whatever Finish said.
        if (c.Message.isEmpty())
            EXPECT_TRUE(message.isEmpty()) << message.toStdString();
        else
            EXPECT_TRUE(message.startsWith(c.Message)) << message.toStdString();
    }
}

TEST(CalibrationEditor, UncheckedInvalidCalibrationStaysUnchecked)
{
    TEditorFixture f(0);
    const int i = f.Model.NewCalibration();
    // Set straight on the record, as if a check had already turned the calibration down. Selecting
    // it afterwards is ignored without an error.
    f.Model.At(i).IsValid = false;
    f.Model.SetSelected(i, true);
    EXPECT_FALSE(f.Model.At(i).IsSelected);
}

TEST(CalibrationEditor, ExportedFileReadsBackWithEqualValues)
{
    for (int kind : {0, 1}) {
        SCOPED_TRACE(kind);
        TEditorFixture f(kind);
        if (kind == 0) {
            int i = f.Model.NewCalibration();
            f.Model.SetTaxonB(i, "E");
            f.Model.SetMinTime(i, "20.5");
            f.Model.SetMaxTime(i, "40");
            // The spaces in the name must not upset the reading of the other fields on the line.
            f.Model.SetName(i, "root of ingroup");
            i = f.Model.NewCalibration();
            f.Model.SetTaxonA(i, "C");
            f.Model.SetTaxonB(i, "D");
            // No minimum is given here, so the comparison below also covers a limit that was never
            // set.
            f.Model.SetMaxTime(i, "12.25");
        } else {
            // Every ingroup taxon needs its date.
            const char *const taxa[] = {"A", "B", "C", "D", "E"};
            for (int t = 0; t < 5; ++t) {
                const int i = f.Model.NewCalibration();
                f.Model.SetSampleTaxon(i, taxa[t]);
                // Gives 1999, 2001.5, 2004, 2006.5 and 2009, so fractions of a year have to
                // survive the file too.
                f.Model.SetSampleTime(i, QString::number(1999 + 2.5 * t));
            }
        }
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("calibrations.txt"));
        {
            // The inner block closes the file before it is read. The text stream is a temporary
            // and flushes at the end of its statement, while the file is still open.
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Text));
            QTextStream(&out) << f.Model.ExportLines(false).join(QLatin1Char('\n')) << '\n';
        }
        TCalibrations read;
        read.SetInfo(&f.Info);
        ASSERT_TRUE(read.LoadFromFile(file));
        // Must hold before the loop, which pairs the calibrations by index and so also expects the
        // file to keep their order.
        ASSERT_EQ(read.Count(), f.Model.Count());
        for (int i = 0; i < read.Count(); ++i) {
            const TCalibrationTime &a = f.Model.At(i), &b = *read.GetCalibration(i);
            EXPECT_EQ(b.IsSampleTime, kind == 1);
            EXPECT_EQ(b.TaxonA, a.TaxonA);
            // A sample date was entered with one taxon and one time, so the second taxon and the
            // maximum are compared for constraints alone.
            if (kind == 0) {
                EXPECT_EQ(b.TaxonB, a.TaxonB);
                EXPECT_DOUBLE_EQ(b.MaxTime, a.MaxTime);
            }
            EXPECT_DOUBLE_EQ(b.MinTime, a.MinTime);
        }
        // And the editor's own import takes them as they were written.
        TEditorFixture again(kind);
        // Imported into a fresh model, so the count comes from the file and not from calibrations
        // already there.
        const QStringList messages = again.Model.Import(file);
        EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(again.Model.Count(), f.Model.Count());
    }
}

// The MRCA node label names the calibrated node: it may be typed before the
// taxa are chosen, and it is what the exported line gives as the MRCA.
TEST(CalibrationEditor, MrcaLabelNamesTheNodeWhenTypedBeforeOrAfterTheTaxa)
{
    RegisterCalibrationsValidator();
    for (bool labelFirst : {true, false}) {
        SCOPED_TRACE(labelFirst ? "label first" : "taxa first");
        TEditorFixture f(0);
        const int i = f.Model.NewCalibration();
        // Typed first, the label has no node to name yet, as Taxon B is still open. It has to be
        // kept until SetTaxonB finds the node, and finding it must not throw because a label is
        // already there.
        if (labelFirst)
            f.Model.SetMrcaLabel(i, QStringLiteral("Ingroup"));
        ASSERT_NO_THROW(f.Model.SetTaxonB(i, QStringLiteral("E")));
        if (!labelFirst)
            f.Model.SetMrcaLabel(i, QStringLiteral("Ingroup"));
        f.Model.SetMinTime(i, QStringLiteral("30"));
        f.Model.SetMaxTime(i, QStringLiteral("40"));
        EXPECT_GE(f.Model.At(i).NodeId, 0);
        EXPECT_EQ(f.Model.Fields(i).MrcaLabel, QStringLiteral("Ingroup"));
        int index = -2;
        TCalibrationField field = TCalibrationField::None;
        EXPECT_EQ(f.Model.Finish(index, field).toStdString(), "");
        // Read after Finish, to show that its checks do not replace the typed label with another
        // name.
        EXPECT_EQ(f.Model.At(i).GetMRCAName(), QStringLiteral("Ingroup"));
        const QStringList lines = f.Model.ExportLines(false);
        ASSERT_EQ(lines.size(), 1);
        // Just the start is compared, since the name and times may follow on the same line.
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("!MRCA='Ingroup' TaxonA='A' TaxonB='E'")))
            << lines[0].toStdString();

        // Read back, the label is the one shown again.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("labelled.txt"));
        {
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Text));
            QTextStream(&out) << lines.join(QLatin1Char('\n')) << '\n';
        }
        TEditorFixture again(0);
        const QStringList messages = again.Model.Import(file);
        EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
        // Stops the test here if nothing was imported, as the next line reads calibration 0.
        ASSERT_EQ(again.Model.Count(), 1);
        EXPECT_EQ(again.Model.Fields(0).MrcaLabel, QStringLiteral("Ingroup"));
    }
}

TEST(CalibrationEditor, ImportStopsAtAnUnknownTaxonBeforeAppending)
{
    TEditorFixture f(0);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bad.txt"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Text));
        // The first line is good and the second names a taxon that the tree lacks. The count of 0
        // below shows that the import is all or nothing: the good line is not kept either.
        QTextStream(&out) << "!MRCA='ab' TaxonA='A' TaxonB='B' MinTime=3\n"
                          << "!MRCA='xy' TaxonA='A' TaxonB='Nowhere' MinTime=5\n";
    }
    const QStringList messages = f.Model.Import(file);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0],
              QStringLiteral("An error occurred while parsing calibration data: Unable to validate "
                             "calibration. Incorrect taxon name?"));
    EXPECT_EQ(f.Model.Count(), 0);
}

TEST(OutgroupSelection, MovesKeepOrderAndImportTakesOutgroupLines)
{
    TOutgroupTaxaSplit s;
    s.SetTaxa({"A", "B", "C", "D"});
    // Put in directly, so the moves below show where new names go in a list that already has one.
    s.OutgroupTaxa = {"X"};
    // Positions refer to the ingroup as it was before the move: 3 is D and 1 is B. They arrive as
    // B, D, in list order and not in the order selected, after the X already there.
    s.MoveToOutgroup({3, 1});
    EXPECT_EQ(s.OutgroupTaxa, (QStringList{"X", "B", "D"}));
    EXPECT_EQ(s.IngroupTaxa, (QStringList{"A", "C"}));
    // Position 0 is now in the outgroup list X, B, D, so X moves, and it joins the end of the
    // ingroup.
    s.MoveToIngroup({0});
    EXPECT_EQ(s.IngroupTaxa, (QStringList{"A", "C", "X"}));

    // Group names match in either case, and an empty group counts as outgroup, so T3 moves while
    // T4 in groupA stays. An unknown taxon ends the import but undoes nothing: T1 remains moved
    // and T2, after T9, is not reached. A bare "outgroup" is reported with an empty name, and a
    // bare "T1" is passed over silently.
    struct
    {
        QStringList Lines;
        QStringList Outgroup, Ingroup;
        QString Message;
    } cases[] = {
        {{"T1=outgroup", "T2=Outgroup", "T3=", "T4=groupA"}, {"T1", "T2", "T3"}, {"T4"}, {}},
        {{"T1=outgroup", "T9=outgroup", "T2=outgroup"},
         {"T1"},
         {"T2", "T3", "T4"},
         "Unknown taxon name found: T9"},
        {{"outgroup"}, {}, {"T1", "T2", "T3", "T4"}, "Unknown taxon name found: "},
        {{"T1"}, {}, {"T1", "T2", "T3", "T4"}, {}},
    };
    for (const auto &c : cases) {
        // Puts all names back in the ingroup and empties the outgroup, so what one case moved does
        // not reach the next.
        s.SetTaxa({"T1", "T2", "T3", "T4"});
        EXPECT_EQ(s.ImportGroupLines(c.Lines), c.Message);
        EXPECT_EQ(s.OutgroupTaxa, c.Outgroup);
        EXPECT_EQ(s.IngroupTaxa, c.Ingroup);
    }
    // A second run starts empty.
    s.SetTaxa({"A", "B"});
    EXPECT_TRUE(s.OutgroupTaxa.isEmpty());
}
