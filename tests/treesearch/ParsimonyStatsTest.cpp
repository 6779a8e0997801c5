// Parsimony statistics of fixed trees: tree lengths, CI and RI against
// phangorn and PHYLIP dnapars, node state sets against phangorn's MPR sets,
// the per-site rules, and the branch lengths averaged over equally
// parsimonious state assignments with their questions.
#include "NullProgressView.h"
#include "ParsimonyTestData.h"
#include "ReferenceTable.h"
#include "datamodel/TreeData.h"
#include "foundation/ErrorMessages.h"
#include "foundation/RuntimeProgress.h"
#include "foundation/UserQuestions.h"
#include "treesearch/ComputeParsimInfo.h"
#include "treesearch/ParsimonyEvoPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <map>

namespace {

// One taxon's codes as a row of the data set.
QByteArray NucRow(std::initializer_list<int> ACodes)
{
    // A code of 255 becomes the byte 0xFF whether or not char is signed, so one row holds exactly
    // one byte per site.
    QByteArray row;
    for (int c : ACodes)
        row.append(char(c));
    return row;
}

// Bit b of the set stands for letters[b], so for nucleotides bit 0 is A, 1 is T, 2 is C and 3 is
// G. The letters are sorted because that order is not alphabetical: set 6 gathers "TC" and comes
// back as "CT". Bits beyond the alphabet are ignored, so 255 reads "ACGT", and an empty set gives
// an empty string.
QString SetLetters(std::uint32_t ASet, bool AIsNuc)
{
    const char *letters = AIsNuc ? "ATCG" : "ACDEFGHIKLMNPQRSTVWY";
    QString text;
    for (int b = 0; b < (AIsNuc ? 4 : 20); ++b)
        if (ASet & (1u << b))
            text += QLatin1Char(letters[b]);
    std::sort(text.begin(), text.end());
    return text;
}

// Keeps the rows and the tree alive next to the calculator that is given them. Info receives the
// address of Rows, so a setup has to stay where it was built; the test that caches setups in a map
// holds them by pointer for that reason. Rows and Tree are declared before Info and are therefore
// destroyed after it.
struct TSetup
{
    std::vector<QByteArray> Rows;
    std::unique_ptr<TTreeData> Tree;
    TComputeParsimInfo Info;

    TSetup(std::vector<QByteArray> ARows, const QString &ANewick, bool AIsNuc = true)
        : TSetup(std::move(ARows), TreeOfNewick(ANewick, int(ARows.size())), AIsNuc)
    {
    }
    // At least one row is needed, because the number of sites is read from the first one.
    TSetup(std::vector<QByteArray> ARows, std::unique_ptr<TTreeData> ATree, bool AIsNuc)
        : Rows(std::move(ARows)), Tree(std::move(ATree))
    {
        Info.SetIsNuc(AIsNuc);
        // A nucleotide site takes one byte and an amino-acid site a 32-bit set, so a protein row
        // of 40 bytes has 10 sites.
        Info.NoOfSites = int(Rows.front().size()) / (AIsNuc ? 1 : 4);
        Info.SetSeqs(&Rows);
        Info.SetTreeData(*Tree);
    }
};

// Gives the preset Answer to whatever is asked and keeps the texts in order. The other two forms
// go through AskYesNo, so Asked misses no question, and the check box value is left as the caller
// set it.
class TScriptedQuestions : public IUserQuestions
{
public:
    TQuestionAnswer Answer = TQuestionAnswer::Yes;
    QStringList Asked;
    TQuestionAnswer AskYesNo(const QString &AMessage) override
    {
        Asked << AMessage;
        return Answer;
    }
    TQuestionAnswer AskYesNoCancel(const QString &AMessage) override { return AskYesNo(AMessage); }
    TQuestionAnswer AskWithCheckBox(const QString &AMessage, const QString &, const QString &,
                                    bool &, bool) override
    {
        return AskYesNo(AMessage);
    }
};

// Warnings, errors and information end in one list in the order they were shown; the severity and
// the title are not kept.
class TRecordingSink : public IMessageSink
{
public:
    QStringList Shown;
    void ShowWarning(const QString &AMessage, int) override { Shown << AMessage; }
    void ShowError(const QString &AMessage, int) override { Shown << AMessage; }
    void ShowInformation(const QString &, const QString &AMessage) override { Shown << AMessage; }
};

// A progress window whose Stop is pressed at the first look at it.
class TStoppingView : public TNullProgressView
{
public:
    explicit TStoppingView(TRuntimeProgress &AProgress) : FProgress(AProgress) {}
    // The flag is set again at each call, so a run that is resumed after a No is stopped once more
    // at the next look.
    void ProcessMessages() override { FProgress.SetStopped(true); }

private:
    TRuntimeProgress &FProgress;
};

} // namespace

TEST(ComputeParsimInfo, LengthsAndIndicesMatchPhangornAndDnapars)
{
    // Columns used here: 0 the fixture, 1 the tree number, 2 the length, 3 and 4 CI and RI, 5 and
    // 6 the second pair of indices.
    for (const QStringList &row : ReadReferenceTable(QStringLiteral("parsimony/lengths.tsv"), 8)) {
        SCOPED_TRACE(row.join(QLatin1Char(' ')).toStdString());
        const QStringList seqs = ParsimonyFixture(row[0]);
        const bool nuc = !IsProteinFixture(row[0]);
        TSetup s(EncodedRows(seqs, nuc), ParsimonyFixtureTree(row[0], row[1].toInt()), nuc);
        EXPECT_EQ(s.Info.ComputeTreeLength(), row[2].toInt());
        // A dash in the CI column means the table has no indices for this tree, so only its length
        // is compared.
        if (row[3] == QStringLiteral("-"))
            continue;
        double ci, ri, rci, ici, iri, irci;
        s.Info.ComputeTreeIndices(ci, ri, rci, ici, iri, irci);
        EXPECT_NEAR(ci, row[3].toDouble(), 1e-9);
        EXPECT_NEAR(ri, row[4].toDouble(), 1e-9);
        // The table is not consulted for the rescaled indices; they are checked as the product of
        // the two values just computed.
        EXPECT_NEAR(rci, ci * ri, 1e-15);
        EXPECT_NEAR(ici, row[5].toDouble(), 1e-9);
        EXPECT_NEAR(iri, row[6].toDouble(), 1e-9);
        EXPECT_NEAR(irci, ici * iri, 1e-15);
    }
}

TEST(ComputeParsimInfo, NodeStateSetsMatchPhangornMPRSets)
{
    // Setups and node labels are built once per fixture, from the tree number in its first row.
    // Later rows of the same fixture reuse that tree, so they must refer to the same one.
    std::map<QString, std::unique_ptr<TSetup>> setups;
    std::map<QString, std::vector<QString>> below;
    int compared = 0;
    for (const QStringList &row :
         ReadReferenceTable(QStringLiteral("parsimony/ancestral.tsv"), 5)) {
        const QString name = row[0];
        const bool nuc = !IsProteinFixture(name);
        if (!setups.count(name)) {
            const QStringList seqs = ParsimonyFixture(name);
            auto s = std::make_unique<TSetup>(EncodedRows(seqs, nuc),
                                              ParsimonyFixtureTree(name, row[1].toInt()), nuc);
            below[name] = TaxaBelow(*s->Tree);
            setups[name] = std::move(s);
        }
        std::vector<std::int32_t> states;
        setups[name]->Info.ComputeSiteAncStates(row[2].toInt(), states);
        // Nodes are matched by the taxa below them rather than by number, since the reference need
        // not number internal nodes the same way. The label's position in the list is the node
        // index, which also indexes the state sets.
        const auto &labels = below[name];
        const auto at = std::find(labels.begin(), labels.end(), row[3]);
        ASSERT_NE(at, labels.end()) << row[3].toStdString();
        EXPECT_EQ(SetLetters(std::uint32_t(states[size_t(at - labels.begin())]), nuc), row[4])
            << row.join(QLatin1Char(' ')).toStdString();
        ++compared;
    }
    // Keeps an empty or cut-off table from passing with hardly anything compared.
    EXPECT_GT(compared, 900);
}

TEST(ComputeParsimInfo, SiteRules)
{
    // Four taxa on ((0,1),(2,3)); one column per case. Codes: A 1, T 2, C 4,
    // G 8, R 9, Y 6, any 255.
    struct TCase
    {
        const char *Name;
        std::array<int, 4> Codes;
        // The expected length of the site, where -1 marks a column in which no taxon restricts the
        // state.
        int Length;
        // The expected return value of ComputeSiteSteps. The step numbers and Informative below
        // are compared only when it is true.
        bool Counted;
        int Observed, Minimum, Maximum;
        bool Informative;
    };
    // ACAC, for example: each pair joins A with C for one change, and the root finds {A,C} on both
    // sides, so the length is 2. Two states need at least 1 step, and a star tree needs 4 - 2 = 2.
    // AAAC has a maximum of 4 - 3 = 1, equal to its minimum, and so is not informative. In RYAC
    // only A and C remain for the steps, which gives 1, 1 and 1.
    const TCase cases[] = {
        {"constant", {1, 1, 1, 1}, 0, false, 0, 0, 0, false},
        {"all any state", {255, 255, 255, 255}, -1, false, 0, 0, 0, false},
        {"AACC", {1, 1, 4, 4}, 1, true, 1, 1, 2, true},
        {"AAAC", {1, 1, 1, 4}, 1, true, 1, 1, 1, false},
        {"ACAC", {1, 4, 1, 4}, 2, true, 2, 1, 2, true},
        // Partial ambiguities count as sets in the length and as any state in the steps.
        {"RYAC", {9, 6, 1, 4}, 2, true, 1, 1, 1, false},
        {"A any any C", {1, 255, 255, 4}, 1, true, 1, 1, 1, false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<QByteArray> rows;
        for (int code : c.Codes)
            rows.push_back(NucRow({code}));
        TSetup s(rows, QStringLiteral("((T0,T1),(T2,T3));"));
        EXPECT_EQ(s.Info.SiteTreeLength(0), c.Length);
        // The -1 of an all-any site must not be subtracted from the tree length; such a site adds
        // 0.
        EXPECT_EQ(s.Info.ComputeTreeLength(), std::max(c.Length, 0));
        int observed, minimum, maximum;
        EXPECT_EQ(s.Info.ComputeSiteSteps(0, observed, minimum, maximum), c.Counted);
        if (c.Counted) {
            EXPECT_EQ(observed, c.Observed);
            EXPECT_EQ(minimum, c.Minimum);
            EXPECT_EQ(maximum, c.Maximum);
            EXPECT_EQ(s.Info.IsParsimInformative(), c.Informative);
        }
        std::vector<std::int32_t> states;
        s.Info.ComputeSiteAncStates(0, states);
        // Four taxa and three internal nodes make seven sets, taxa first.
        ASSERT_EQ(states.size(), 7u);
        if (c.Length == 0) {
            // On the constant column each node, tip or internal, holds just A, which is 1.
            EXPECT_EQ(states, std::vector<std::int32_t>(7, 1));
        }
        if (c.Length < 0) {
            // A site without any information yields empty sets, not the full set 255 that its tips
            // were given.
            EXPECT_EQ(states, std::vector<std::int32_t>(7, 0));
        }
    }
}

TEST(ComputeParsimInfo, IndicesWithoutChangesOrWithOneStepSitesAreZero)
{
    // Only constant columns: 0/0 is reported as 0.
    TSetup flat({NucRow({1, 4}), NucRow({1, 4}), NucRow({1, 4}), NucRow({1, 4})},
                QStringLiteral("((T0,T1),(T2,T3));"));
    double v[6];
    flat.Info.ComputeTreeIndices(v[0], v[1], v[2], v[3], v[4], v[5]);
    for (double x : v)
        EXPECT_EQ(x, 0.0);
    // Every variable site a one-step site: X = M, so RI and RCI stay 0; CI is 1.
    TSetup oneStep({NucRow({1, 4}), NucRow({1, 4}), NucRow({1, 4}), NucRow({8, 2})},
                   QStringLiteral("((T0,T1),(T2,T3));"));
    oneStep.Info.ComputeTreeIndices(v[0], v[1], v[2], v[3], v[4], v[5]);
    // The columns are A A A G and C C C T, each with one step, a minimum of 1 and a maximum of 1.
    // CI is 2/2 = 1, while RI is (2 - 2)/(2 - 2) and is reported as 0. Neither site is
    // informative, which leaves the first of the informative-site indices at 0 too.
    EXPECT_DOUBLE_EQ(v[0], 1.0);
    EXPECT_EQ(v[1], 0.0);
    EXPECT_EQ(v[2], 0.0);
    EXPECT_EQ(v[3], 0.0);
}

TEST(ComputeParsimInfo, BadSetupIsRefused)
{
    TComputeParsimInfo info;
    std::vector<std::int32_t> states;
    // Without sequences and a tree the length is refused with an exception rather than returned as
    // 0.
    EXPECT_THROW(info.ComputeTreeLength(), EVexaError);
    std::vector<QByteArray> rows{NucRow({1}), NucRow({1})};
    // The rows hold one site each, so five sites would reach past their end.
    info.NoOfSites = 5;
    info.SetSeqs(&rows);
    info.SetTreeData(*TreeOfNewick(QStringLiteral("(T0,T1);"), 2));
    EXPECT_THROW(info.ComputeTreeLength(), EVexaError);
    TTreeData broken(3, false, false, false);
    // Pair 0 names taxon 0 as both of its children, which no binary tree can have. Here
    // SetTreeData itself throws, before anything is computed.
    broken.NodeArray(0) = TNodeInfo{0, 0};
    EXPECT_THROW(info.SetTreeData(broken), EVexaError);
}

TEST(ComputeParsimInfo, AverageBranchLengthsOverEquallyParsimoniousPaths)
{
    TScriptedQuestions questions;
    IUserQuestions *oldQuestions = SetUserQuestions(&questions);
    // Site 0: A C A C on ((0,1),(2,3)): two best assignments, each tip branch
    // half a change. Site 1: A A C C: one assignment, the change on the root
    // edge, charged to the first child. Site 2: constant; site 3: all any.
    TSetup s({NucRow({1, 1, 1, 255}), NucRow({4, 1, 1, 255}), NucRow({1, 4, 1, 255}),
              NucRow({4, 4, 1, 255})},
             QStringLiteral("((T0,T1),(T2,T3));"));
    std::vector<double> blens;
    s.Info.ComputeAverageBranchLengths(blens);
    ASSERT_EQ(blens.size(), 6u);
    // Pair 2 is the last of the three pairs and joins the root, so its des1 is node 4 or 5,
    // depending on how the tree was read.
    const int rootChild = s.Tree->NodeArray(2).des1;
    // The result has one entry for each node except the root, indexed by the node below the
    // branch. Site 0 is best with all internal nodes A (changes at T1 and T3) or all C (changes at
    // T0 and T2), so each tip averages 0.5.
    for (int v = 0; v < 6; ++v)
        EXPECT_DOUBLE_EQ(blens[size_t(v)], v < 4 ? 0.5 : (v == rootChild ? 1.0 : 0.0)) << v;
    EXPECT_TRUE(questions.Asked.isEmpty());
    // An ambiguous taxon 0 (R: A or G) takes part like any other node.
    TSetup ambiguous({NucRow({9}), NucRow({8}), NucRow({1}), NucRow({1})},
                     QStringLiteral("((T0,T1),(T2,T3));"));
    ambiguous.Info.ComputeAverageBranchLengths(blens);
    double total = 0.0;
    for (double b : blens)
        total += b;
    // Node (T0,T1) can be G with the change on the root edge, or A with the change at T1. Only the
    // sum is checked: whatever the split, the averages add up to the one change the site needs.
    EXPECT_DOUBLE_EQ(total, 1.0);
    SetUserQuestions(oldQuestions);
}

TEST(ComputeParsimInfo, AverageBranchLengthsStopAndLimit)
{
    TScriptedQuestions questions;
    TRecordingSink sink;
    IUserQuestions *oldQuestions = SetUserQuestions(&questions);
    IMessageSink *oldSink = SetMessageSink(&sink);
    // Site 0 is A C A C and site 1 is A A C C, so the tip branches get their length from site 0
    // alone.
    TSetup s({NucRow({1, 1}), NucRow({4, 1}), NucRow({1, 4}), NucRow({4, 4})},
             QStringLiteral("((T0,T1),(T2,T3));"));
    // Stop at the first site, answered Yes: nothing is summed.
    s.Info.ProgressViewFactory = [](TRuntimeProgress &AProgress, QObject *) {
        return std::unique_ptr<IRuntimeProgressView>(new TStoppingView(AProgress));
    };
    std::vector<double> blens;
    s.Info.ComputeAverageBranchLengths(blens);
    EXPECT_EQ(questions.Asked,
              QStringList{
                  QStringLiteral("Do you want to cancel calculation of average branch lengths?")});
    EXPECT_EQ(sink.Shown,
              QStringList{QStringLiteral("Only estimates from the first 0 sites will be used")});
    // The result still has an entry for each of the six branches, all zero, even though no site
    // was finished.
    EXPECT_EQ(blens, std::vector<double>(6, 0.0));
    // Answered No every time, the computation goes on to the end.
    questions.Answer = TQuestionAnswer::No;
    questions.Asked.clear();
    s.Info.ComputeAverageBranchLengths(blens);
    // The view presses Stop again after each No, so more than one question shows that the run
    // really went on.
    EXPECT_GE(questions.Asked.size(), 2);
    EXPECT_DOUBLE_EQ(blens[0], 0.5);
    // Both handlers are locals of this test installed through global setters, so the previous ones
    // must be back before they go out of scope.
    SetUserQuestions(oldQuestions);
    SetMessageSink(oldSink);
}

namespace {

// Answers each prompt with "next site", a new limit of 1 and the wish to be asked again. The
// records are static because the prompts are made by the factory during the computation and the
// test never holds one; they therefore have to be reset before use.
class TScriptedPrompt : public IEvoPathsPrompt
{
public:
    static inline std::vector<int> Limits;
    static inline int Created = 0;
    TScriptedPrompt() { ++Created; }
    TEvoPathsAnswer Ask(int AMaxPaths, int &ANewMax, bool &AAskAgain) override
    {
        Limits.push_back(AMaxPaths);
        ANewMax = 1;
        AAskAgain = true;
        return TEvoPathsAnswer::NextSite;
    }
};

} // namespace

TEST(ComputeParsimInfo, ManyPathsAskWhetherToGoOn)
{
    // Six equivocal internal states at each site; the limit of 2 assignments
    // is reached at the first site, "Go To Next Site" ends it with what was
    // found and sets the limit to 1 for the following site.
    SetEvoPathsPromptFactory([] { return std::make_unique<TScriptedPrompt>(); });
    TScriptedPrompt::Limits.clear();
    TScriptedPrompt::Created = 0;
    // Both sites are A C A C, with two best assignments each: enough to reach the limit of 2 at
    // the first site and the limit of 1 at the second.
    TSetup s({NucRow({1, 1}), NucRow({4, 4}), NucRow({1, 1}), NucRow({4, 4})},
             QStringLiteral("((T0,T1),(T2,T3));"));
    s.Info.FirstMaxPathsPerSite = 2;
    std::vector<double> blens;
    s.Info.ComputeAverageBranchLengths(blens);
    // The second prompt is given 1, which shows that the limit from the first answer is already in
    // force at the next site.
    EXPECT_EQ(TScriptedPrompt::Limits, (std::vector<int>{2, 1}));
    EXPECT_EQ(TScriptedPrompt::Created, 2);
    EXPECT_EQ(s.Info.MaxPathsPerSite, 1);
    // An empty factory removes the scripted prompt, which would otherwise stay installed for later
    // tests.
    SetEvoPathsPromptFactory({});
}

TEST(EvoPathsDlgModel, ButtonsAndCountdown)
{
    TEvoPathsDlgModel model;
    model.SetMaxPaths(500);
    EXPECT_EQ(model.LimitText(), QStringLiteral("500"));
    // Text that is not a number gives None, so no choice is made, and raises the invalid mark. The
    // valid 700 that follows clears the mark and stores both the limit and the unticked box.
    EXPECT_EQ(model.ContinueClicked(QStringLiteral("12x"), true), TEvoPathsAnswer::None);
    EXPECT_TRUE(model.InvalidPathsShown());
    EXPECT_EQ(model.SkipClicked(QStringLiteral("700"), false), TEvoPathsAnswer::NextSite);
    EXPECT_FALSE(model.InvalidPathsShown());
    EXPECT_EQ(model.MaxPaths(), 700);
    EXPECT_FALSE(model.AskAgain());
    // The countdown: 30 ticks down to 0, the next tick continues with the limit held.
    TEvoPathsDlgModel timed;
    timed.SetMaxPaths(1000);
    // The tick that reaches 0 still returns None; only the 31st tick answers.
    for (int i = 0; i < 30; ++i)
        ASSERT_EQ(timed.TimerTick(true), TEvoPathsAnswer::None);
    EXPECT_EQ(timed.SecondsLeft(), 0);
    EXPECT_EQ(timed.TimerTick(true), TEvoPathsAnswer::Continue);
    EXPECT_EQ(timed.MaxPaths(), 1000);
    EXPECT_TRUE(timed.AskAgain());
}
