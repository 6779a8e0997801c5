/*
 * Checks the row model behind the options dialog without any window. A test opens the model for a
 * kind of analysis and a type of data, changes rows by name as a user would, and compares rows
 * written as text; Accept then checks the choices and fills the option packs. The first tests run
 * tables of cases, each on a fresh model. Later ones open the same model several times, because it
 * remembers choices between showings, so the order of their steps is part of what they check.
 */
#include "launch/AnalysisPrefModel.h"

#include "ErrorMessageOf.h"
#include "LaunchTestSupport.h"
#include "launch/AnalysisPrefTexts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// One multi-line string instead of a list, so that a failed comparison can be read line by line.
std::string Joined(const QStringList &ALines)
{
    return ALines.join(QLatin1Char('\n')).toStdString();
}

// ---- rows after opening, one case per analysis family ----------------------

struct TOpenCase
{
    // Used for the trace message, so a failure names its case.
    const char *Title;
    TDistTreeDlgOption Kind;
    TPrefData Data;
    // A row is written as name, value and flags: ro cannot be changed, rw can, and na is added
    // when the row does not apply, in which case its value reads "Not Applicable". A value of
    // equal signs marks a heading.
    QStringList Rows;
};

// The rows depend on the analysis and on the data together. For example, the codon positions row
// appears for coding data in the diversity and model selection cases but not in the Z-test, and a
// distance matrix leaves no model or gap rows at all. Gaps start as pairwise deletion for
// distances, but as "Use all sites" for parsimony and likelihood.
const TOpenCase OpenCases[] = {
    {"distance, non-coding nucleotides",
     dtdoPairwiseDist,
     TPrefData::Nucleotide,
     {"Analysis | ==================== | ro", "Scope | Pairs of taxa | ro",
      "Estimate Variance | ==================== | ro", "Variance Estimation Method | None | rw",
      "No. of Bootstrap Replications | Not Applicable | ro,na",
      "Substitution Model | ==================== | ro", "Substitutions Type | Nucleotide | ro",
      "Model/Method | Maximum Composite Likelihood | rw",
      "Substitutions to Include | d: Transitions + Transversions | rw",
      "Rates and Patterns | ==================== | ro", "Rates among Sites | Uniform Rates | rw",
      "Gamma Parameter | Not Applicable | ro,na",
      "Pattern among Lineages | Same (Homogeneous) | rw",
      "Data Subset to Use | ==================== | ro",
      "Gaps/Missing Data Treatment | Pairwise deletion | rw",
      "Site Coverage Cutoff (%) | Not Applicable | ro,na"}},
    {"diversity, coding nucleotides",
     dtdoAvgDiversityForEntirePop,
     TPrefData::Coding,
     {"Analysis | ==================== | ro", "Scope | Average for overall population | ro",
      "Estimate Variance | ==================== | ro", "Variance Estimation Method | None | rw",
      "No. of Bootstrap Replications | Not Applicable | ro,na",
      "Substitution Model | ==================== | ro", "Substitutions Type | Nucleotide | rw",
      "Genetic Code Table | Not Applicable | ro,na",
      "Model/Method | Maximum Composite Likelihood | rw",
      "Fixed Transition/Transversion Ratio | Not Applicable | ro,na",
      "Substitutions to Include | d: Transitions + Transversions | rw",
      "Rates and Patterns | ==================== | ro", "Rates among Sites | Uniform Rates | rw",
      "Gamma Parameter | Not Applicable | ro,na",
      "Pattern among Lineages | Same (Homogeneous) | rw",
      "Data Subset to Use | ==================== | ro",
      "Gaps/Missing Data Treatment | Pairwise deletion | rw",
      "Site Coverage Cutoff (%) | Not Applicable | ro,na",
      "Select Codon Positions | 1st,2nd,3rd,Non-Coding | rw"}},
    {"distance tree on a distance matrix",
     dtdoNJTree,
     TPrefData::Distance,
     {"Analysis | ==================== | ro", "Scope | All Selected Taxa | ro",
      "Statistical Method | Neighbor-joining | ro",
      "System Resource Usage | ==================== | ro",
      "Number of Threads | Not Applicable | ro,na"}},
    {"distance tree on amino acids",
     dtdoMETree,
     TPrefData::Amino,
     {"Analysis | ==================== | ro",
      "Scope | All Selected Taxa | ro",
      "Statistical Method | Minimum Evolution method | ro",
      "Phylogeny Test | ==================== | ro",
      "Test of Phylogeny | None | rw",
      "No. of Bootstrap Replications | Not Applicable | ro,na",
      "Substitution Model | ==================== | ro",
      "Substitutions Type | Amino acid | ro",
      "Model/Method | Poisson model | rw",
      "Rates and Patterns | ==================== | ro",
      "Rates among Sites | Uniform Rates | rw",
      "Gamma Parameter | Not Applicable | ro,na",
      "Pattern among Lineages | Same (Homogeneous) | ro",
      "Data Subset to Use | ==================== | ro",
      "Gaps/Missing Data Treatment | Pairwise deletion | rw",
      "Site Coverage Cutoff (%) | Not Applicable | ro,na",
      "Tree Inference Options | ==================== | ro",
      "ME Heuristic Method | Close-Neighbor-Interchange (CNI) | ro",
      "Initial Tree for ME | Obtain initial tree by Neighbor-Joining | ro",
      "ME Search Level | 1 | rw",
      "System Resource Usage | ==================== | ro",
      "Number of Threads | Not Applicable | ro,na"}},
    {"parsimony tree",
     dtdoMPTree,
     TPrefData::Nucleotide,
     {"Analysis | ==================== | ro", "Statistical Method | Maximum Parsimony | ro",
      "Phylogeny Test | ==================== | ro", "Test of Phylogeny | None | rw",
      "No. of Bootstrap Replications | Not Applicable | ro,na",
      "Substitution Model | ==================== | ro", "Substitutions Type | Nucleotide | ro",
      "Data Subset to Use | ==================== | ro",
      "Gaps/Missing Data Treatment | Use all sites | rw",
      "Site Coverage Cutoff (%) | Not Applicable | ro,na",
      "Tree Inference Options | ==================== | ro",
      "MP Search Method | Subtree-Pruning-Regrafting (SPR) | rw",
      "No. of Initial Trees (random addition) | 10 | rw", "MP Search level | 1 | rw",
      "Max No. of Trees to Retain | 100 | rw", "System Resource Usage | ==================== | ro",
      "Number of Threads | Not Applicable | ro,na"}},
    {"likelihood tree",
     dtdoMLTree,
     TPrefData::Nucleotide,
     {"Analysis | ==================== | ro",
      "Statistical Method | Maximum Likelihood | ro",
      "Phylogeny Test | ==================== | ro",
      "Test of Phylogeny | None | rw",
      "No. of Bootstrap Replications | Not Applicable | ro,na",
      "Substitution Model | ==================== | ro",
      "Substitutions Type | Nucleotide | ro",
      "Model/Method | Tamura-Nei model | rw",
      "Rates and Patterns | ==================== | ro",
      "Rates among Sites | Uniform Rates | rw",
      "No of Discrete Gamma Categories | Not Applicable | ro,na",
      "Data Subset to Use | ==================== | ro",
      "Gaps/Missing Data Treatment | Use all sites | rw",
      "Site Coverage Cutoff (%) | Not Applicable | ro,na",
      "Tree Inference Options | ==================== | ro",
      "ML Heuristic Method | Nearest-Neighbor-Interchange (NNI) | rw",
      "Initial Tree for ML | Make initial tree automatically (Default - NJ/BioNJ) | rw",
      "Initial Tree File | Not Applicable | ro,na",
      "Branch Swap Filter | None | rw",
      "System Resource Usage | ==================== | ro",
      "Number of Threads | 3 | rw"}},
    {"likelihood model selection on coding data",
     dtdoMLModelTest,
     TPrefData::Coding,
     {"Analysis | ==================== | ro",
      "Tree to Use | Automatic (Neighbor-joining tree) | rw",
      "User Tree File | Not Applicable | ro,na", "Statistical Method | Maximum Likelihood | ro",
      "Substitution Model | ==================== | ro", "Substitutions Type | Nucleotide | rw",
      "Genetic Code Table | Not Applicable | ro,na",
      "Data Subset to Use | ==================== | ro",
      "Gaps/Missing Data Treatment | Use all sites | rw",
      "Site Coverage Cutoff (%) | Not Applicable | ro,na",
      "Select Codon Positions | 1st,2nd,3rd,Non-Coding | rw", "Branch Swap Filter | None | rw",
      "System Resource Usage | ==================== | ro", "Number of Threads | 3 | rw"}},
    {"RelTime with likelihood",
     dtdoRelTimeML,
     TPrefData::Nucleotide,
     {"Analysis | ==================== | ro", "Tree to Use | Use tree from file | ro",
      "User Tree File |  | rw", "Reltime Settings | ==================== | ro",
      "Clock Type | Local clocks | ro", "Variance Estimation Method | Analytical method | ro",
      "Statistical Method | Maximum Likelihood | ro",
      "Substitution Model | ==================== | ro", "Substitutions Type | Nucleotide | ro",
      "Model/Method | Tamura-Nei model | rw", "Rates and Patterns | ==================== | ro",
      "Rates among Sites | Uniform Rates | rw",
      "No of Discrete Gamma Categories | Not Applicable | ro,na",
      "Data Subset to Use | ==================== | ro",
      "Gaps/Missing Data Treatment | Use all sites | rw",
      "Site Coverage Cutoff (%) | Not Applicable | ro,na",
      "System Resource Usage | ==================== | ro", "Number of Threads | 3 | rw"}},
    {"Z-test of selection",
     dtdoSelectionZTest,
     TPrefData::Coding,
     {"Analysis | ==================== | ro", "Scope | In Sequence Pairs | rw",
      "Test Hypothesis (HA: alternative) | Neutrality (HA: dN =/= dS) | rw",
      "Estimate Variance | ==================== | ro",
      "Variance Estimation Method | Analytical method | ro",
      "No. of Bootstrap Replications | Not Applicable | ro,na",
      "Substitution Model | ==================== | ro",
      "Substitutions Type | Syn-Nonsynonymous | ro",
      "Model/Method | Nei-Gojobori method (Proportion) | rw",
      "Fixed Transition/Transversion Ratio | Not Applicable | ro,na",
      "Data Subset to Use | ==================== | ro",
      "Gaps/Missing Data Treatment | Pairwise deletion | rw",
      "Site Coverage Cutoff (%) | Not Applicable | ro,na"}},
    {"Tajima's relative-rate test",
     dtdoTajimaClockTest,
     TPrefData::Nucleotide,
     {"Analysis | ==================== | ro", "Scope | For 3 chosen sequences | ro",
      "Choose Taxa Triplet | ==================== | ro", "Taxon A | a | rw", "Taxon B | b | rw",
      "Outgroup | c | rw", "Substitution Model | ==================== | ro",
      "Substitutions Type | Nucleotide | ro", "Substitutions to Include | All | rw",
      "Data Subset to Use | ==================== | ro",
      "Gaps/Missing Data Treatment | Complete deletion | ro"}},
    {"pattern homogeneity test",
     dtdoDisparityIndexTest,
     TPrefData::Amino,
     {"Analysis | ==================== | ro", "Scope | In Sequence Pairs | ro",
      "No. of Monte Carlo Replications | 500 | rw",
      "Substitution Model | ==================== | ro", "Substitutions Type | Amino acid | ro",
      "Data Subset to Use | ==================== | ro",
      "Gaps/Missing Data Treatment | Use all sites | rw",
      "Site Coverage Cutoff (%) | Not Applicable | ro,na"}},
};

} // namespace

TEST(AnalysisPrefRows, EachFamilyOpensWithItsRows)
{
    for (const TOpenCase &c : OpenCases) {
        SCOPED_TRACE(c.Title);
        TAnalysisPrefModel model;
        // Names have to be set before opening, because the relative-rate case fills Taxon A, Taxon
        // B and Outgroup with the first three, a, b and c. The other kinds do not show them.
        model.SetTaxaNames({"a", "b", "c", "d"});
        OpenPrefs(model, c.Kind, c.Data);
        // Compares the whole list, so an extra, missing or misplaced row fails as well as a wrong
        // value.
        EXPECT_EQ(Joined(RowTexts(model)), Joined(c.Rows));
    }
}

TEST(AnalysisPrefRows, OnlyRelativeTimeKindsHaveARelTimeHeading)
{
    const struct
    {
        TDistTreeDlgOption Kind;
        bool Heading;
    } cases[] = {{dtdoMLClockTest, false},   {dtdoMLComputeUserTreeBLens, false},
                 {dtdoMLInferAncSeq, false}, {dtdoMPInferAncSeq, false},
                 {dtdoRelTimeML, true},      {dtdoRelTimeLS, true},
                 {dtdoCorrTestML, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.Kind));
        TAnalysisPrefModel model;
        OpenPrefs(model, c.Kind, TPrefData::Nucleotide);
        const QStringList rows = RowTexts(model);
        // The heading must match in full. Finding the name alone would not tell a heading from an
        // ordinary row.
        EXPECT_EQ(rows.contains(QStringLiteral("Reltime Settings | ==================== | ro")),
                  c.Heading)
            << Joined(rows);
        // The clock test has a clock row without the RelTime heading, and its clock is global,
        // whereas the RelTime case in the opening table shows local clocks.
        if (c.Kind == dtdoMLClockTest) {
            EXPECT_TRUE(rows.contains(QStringLiteral("Clock Type | Global clocks | ro")))
                << Joined(rows);
        }
    }
}

// ---- a changed row and the rows that follow it -------------------------------

namespace {

struct TChangeCase
{
    const char *Title;
    TDistTreeDlgOption Kind;
    TPrefData Data;
    // Applied in this order, each through the model, so a later change meets the rows as the
    // earlier ones left them. May be empty, to check the rows just after opening.
    std::vector<std::pair<const char *, const char *>> Changes;
    // Only the rows worth checking after the last change; rows not listed here are not compared.
    QStringList Expected;
};

// Most of these cases pair a deciding row with the rows that hang on it. Partial deletion opens
// the coverage at 95; setting 60 and then leaving partial deletion makes the row not applicable
// again. A search level of 5 drops to 3 under Min-Mini. Branch-and-bound takes the level and the
// initial trees away, but 4 and 25 return once another method is picked.
const TChangeCase ChangeCases[] = {
    {"partial deletion brings the coverage in with 95",
     dtdoPairwiseDist,
     TPrefData::Nucleotide,
     {{"Gaps/Missing Data Treatment", "Partial deletion"}},
     {"Site Coverage Cutoff (%) | 95 | rw"}},
    {"leaving partial deletion takes the coverage out again",
     dtdoPairwiseDist,
     TPrefData::Nucleotide,
     {{"Gaps/Missing Data Treatment", "Partial deletion"},
      {"Site Coverage Cutoff (%)", "60"},
      {"Gaps/Missing Data Treatment", "Complete deletion"}},
     {"Site Coverage Cutoff (%) | Not Applicable | ro,na"}},
    {"a gamma rate brings the gamma parameter in",
     dtdoPairwiseDist,
     TPrefData::Nucleotide,
     {{"Rates among Sites", "Gamma Distributed (G)"}},
     {"Gamma Parameter | 1.00 | rw"}},
    {"p-distance offers no gamma and no heterogeneous pattern",
     dtdoPairwiseDist,
     TPrefData::Nucleotide,
     {{"Rates among Sites", "Gamma Distributed (G)"}, {"Model/Method", "p-distance"}},
     {"Rates among Sites | Uniform Rates | ro", "Gamma Parameter | Not Applicable | ro,na",
      "Pattern among Lineages | Same (Homogeneous) | ro",
      "Substitutions to Include | d: Transitions + Transversions | rw"}},
    {"Jukes-Cantor has no separate components and an analytical variance",
     dtdoPairwiseDist,
     TPrefData::Nucleotide,
     {{"Model/Method", "Jukes-Cantor model"}, {"Variance Estimation Method", "Analytical method"}},
     {"Substitutions to Include | All | ro", "Variance Estimation Method | Analytical method | rw",
      "No. of Bootstrap Replications | Not Applicable | ro,na"}},
    {"a bootstrap variance asks for the replications",
     dtdoPairwiseDist,
     TPrefData::Nucleotide,
     {{"Variance Estimation Method", "Bootstrap method"}},
     {"No. of Bootstrap Replications | 500 | rw"}},
    {"synonymous/nonsynonymous distances use the genetic code and no codon positions",
     dtdoPairwiseDist,
     TPrefData::Coding,
     {{"Substitutions Type", "Syn-Nonsynonymous"}},
     {"Genetic Code Table | Standard | rw",
      "Model/Method | Nei-Gojobori method (Jukes-Cantor) | rw",
      "Substitutions to Include | s: Synonymous only | rw",
      "Select Codon Positions | Not Applicable | ro,na",
      "Fixed Transition/Transversion Ratio | Not Applicable | ro,na"}},
    {"the modified Nei-Gojobori methods take a fixed ratio",
     dtdoPairwiseDist,
     TPrefData::Coding,
     {{"Substitutions Type", "Syn-Nonsynonymous"},
      {"Model/Method", "Modified Nei-Gojobori method (Proportion)"}},
     {"Fixed Transition/Transversion Ratio | 2.00 | rw"}},
    {"a distance-tree bootstrap asks for replications and threads",
     dtdoNJTree,
     TPrefData::Nucleotide,
     {{"Test of Phylogeny", "Bootstrap method"}},
     {"No. of Bootstrap Replications | 500 | rw", "Number of Threads | 3 | rw"}},
    {"the interior-branch test chosen after none asks for its replications too",
     dtdoNJTree,
     TPrefData::Nucleotide,
     {{"Test of Phylogeny", "None"}, {"Test of Phylogeny", "Interior-branch test"}},
     {"No. of Bootstrap Replications | 500 | rw"}},
    {"the interior-branch analysis keeps its replications as they are",
     dtdoOLSInteriorBranchTest,
     TPrefData::Nucleotide,
     {},
     {"Test of Phylogeny | Interior-branch test | rw", "No. of Bootstrap Replications | 500 | ro"}},
    {"branch-and-bound has no search level or initial trees",
     dtdoMPTree,
     TPrefData::Nucleotide,
     {{"MP Search level", "4"},
      {"No. of Initial Trees (random addition)", "25"},
      {"MP Search Method", "Max-mini Branch-&-bound"}},
     {"MP Search level | Not Applicable | ro,na",
      "No. of Initial Trees (random addition) | Not Applicable | ro,na"}},
    {"back from branch-and-bound the remembered numbers return",
     dtdoMPTree,
     TPrefData::Nucleotide,
     {{"MP Search level", "4"},
      {"No. of Initial Trees (random addition)", "25"},
      {"MP Search Method", "Max-mini Branch-&-bound"},
      {"MP Search Method", "Tree-Bisection-Reconnection (TBR)"}},
     {"MP Search level | 4 | rw", "No. of Initial Trees (random addition) | 25 | rw"}},
    {"min-mini keeps the level within its own range",
     dtdoMPTree,
     TPrefData::Nucleotide,
     {{"MP Search level", "5"}, {"MP Search Method", "Min-Mini Heuristic"}},
     {"MP Search level | 3 | rw",
      "No. of Initial Trees (random addition) | Not Applicable | ro,na"}},
    {"an initial tree from a file asks for the file",
     dtdoMLTree,
     TPrefData::Nucleotide,
     {{"Initial Tree for ML", "Use tree from file"}},
     {"Initial Tree File |  | rw"}},
    {"gamma with invariant sites asks for the categories",
     dtdoMLTree,
     TPrefData::Nucleotide,
     {{"Rates among Sites", "Gamma Distributed With Invariant Sites (G+I)"}},
     {"No of Discrete Gamma Categories | 5 | rw"}},
    {"a user tree for model selection asks for the file",
     dtdoMLModelTest,
     TPrefData::Nucleotide,
     {{"Tree to Use", "Use tree from file"}},
     {"User Tree File |  | rw"}},
    {"an assumed clock applies its stringency",
     dtdoMLComputeUserTreeBLens,
     TPrefData::Nucleotide,
     {{"Assume Molecular Clock", "Yes"}},
     {"Clock Stringency Type | Global clocks | ro"}},
    {"a Z-test over groups keeps an analytical variance",
     dtdoSelectionZTest,
     TPrefData::Coding,
     {{"Scope", "Overall Average"}},
     {"Variance Estimation Method | Bootstrap method | ro",
      "No. of Bootstrap Replications | 500 | rw"}},
};

} // namespace

TEST(AnalysisPrefRows, AChangedRowBringsItsDependentRowsInLine)
{
    for (const TChangeCase &c : ChangeCases) {
        SCOPED_TRACE(c.Title);
        TAnalysisPrefModel model;
        OpenPrefs(model, c.Kind, c.Data);
        // A refused change ends the test here, since the expected rows hold only if every step was
        // taken.
        for (const auto &[row, value] : c.Changes)
            ASSERT_TRUE(model.ChangeRow(row, value)) << row << " = " << value;
        QStringList actual;
        // Takes the row name from the expected text, the part before the first " | ". "Site
        // Coverage Cutoff (%) | 95 | rw" asks for "Site Coverage Cutoff (%)", so actual and
        // expected list the same rows in the same order.
        for (const QString &expected : c.Expected)
            actual << RowTextOf(model, expected.section(QLatin1String(" | "), 0, 0));
        EXPECT_EQ(Joined(actual), Joined(c.Expected));
    }
}

TEST(AnalysisPrefRows, RefusedChangesLeaveTheRowAsItWas)
{
    TAnalysisPrefModel model;
    OpenPrefs(model, dtdoPairwiseDist, TPrefData::Nucleotide);
    // ChangeRow reports a refusal by returning false. The four calls here cover its separate
    // grounds: a read-only row, a row that does not apply, a value outside the list and an unknown
    // name.
    EXPECT_FALSE(model.ChangeRow("Scope", "Overall Mean")) << "read-only";
    EXPECT_FALSE(model.ChangeRow("Site Coverage Cutoff (%)", "50")) << "not applicable";
    EXPECT_FALSE(model.ChangeRow("Model/Method", "WAG model")) << "not in the list";
    EXPECT_FALSE(model.ChangeRow("No such row", "x"));
    // Makes the coverage row applicable with its default of 95. The next two values are then
    // refused for themselves, not because the row is closed as it was above.
    ASSERT_TRUE(model.ChangeRow("Gaps/Missing Data Treatment", "Partial deletion"));
    EXPECT_FALSE(model.ChangeRow("Site Coverage Cutoff (%)", "101")) << "out of range";
    EXPECT_FALSE(model.ChangeRow("Site Coverage Cutoff (%)", "ninety"));
    // Still 95: neither 101 nor "ninety" was cut to fit or stored.
    EXPECT_EQ(RowTextOf(model, "Site Coverage Cutoff (%)").toStdString(),
              "Site Coverage Cutoff (%) | 95 | rw");
    EXPECT_EQ(RowTextOf(model, "Model/Method").toStdString(),
              "Model/Method | Maximum Composite Likelihood | rw");
}

// ---- rows into option packs --------------------------------------------------

namespace {

struct TPackCase
{
    const char *Title;
    TDistTreeDlgOption Kind;
    TPrefData Data;
    std::vector<std::pair<const char *, const char *>> Changes;
    // Types that must be in the distance pack after Accept. Further types in the pack are not
    // reported, so the list need not be complete.
    std::vector<TDistType> Dist;
    std::vector<TTreeType> Tree;
};

const TPackCase PackCases[] = {
    {"pairwise MCL distances",
     dtdoPairwiseDist,
     TPrefData::Nucleotide,
     {},
     {gdPairwise, gdOneNuc, gdMCL, gdAll},
     {}},
    {"pairwise gamma K2P transitions with bootstrap",
     dtdoPairwiseDist,
     TPrefData::Nucleotide,
     {{"Model/Method", "Kimura 2-parameter model"},
      {"Substitutions to Include", "s: Transitions only"},
      {"Rates among Sites", "Gamma Distributed (G)"},
      {"Variance Estimation Method", "Bootstrap method"}},
     {gdPairwise, gdOneNuc, gdKimura2para, gdNucTsOnly, gdGamma, gdBootstrapVar},
     {}},
    {"synonymous distances of coding data",
     dtdoPairwiseDist,
     TPrefData::Coding,
     {{"Substitutions Type", "Syn-Nonsynonymous"},
      {"Substitutions to Include", "s: Synonymous only"}},
     {gdPairwise, gdThreeNuc, gdSynNonSyn, gdNeiGojobori, gdJukesCantor, gdSynOnly},
     {}},
    {"neighbor-joining with bootstrap",
     dtdoNJTree,
     TPrefData::Nucleotide,
     {{"Test of Phylogeny", "Bootstrap method"}},
     {gdOneNuc, gdMCL},
     {ttNJ, ttBootstrap}},
    {"minimum evolution on amino acids",
     dtdoMETree,
     TPrefData::Amino,
     {},
     {gdAmino, gdPoisson},
     {ttME, ttCNI, ttNJ}},
    {"parsimony by tree bisection",
     dtdoMPTree,
     TPrefData::Nucleotide,
     {{"MP Search Method", "Tree-Bisection-Reconnection (TBR)"}},
     {},
     {ttMP, ttTBR}},
    {"likelihood tree by extensive SPR with G+I",
     dtdoMLTree,
     TPrefData::Nucleotide,
     {{"ML Heuristic Method", "Subtree-Pruning-Regrafting - Extensive (SPR level 5)"},
      {"Model/Method", "General Time Reversible model"},
      {"Rates among Sites", "Gamma Distributed With Invariant Sites (G+I)"}},
     {gdOneNuc, gdREV, gdGamma, gdInvar},
     {ttML, ttSPRExtensive}},
    {"Z-test of positive selection",
     dtdoSelectionZTest,
     TPrefData::Coding,
     {{"Test Hypothesis (HA: alternative)", "Positive selection (HA: dN  > dS)"}},
     {gdZSelectionTest, gdPairwise, gdPosSelTest, gdSynNonSyn, gdAnalyticalVar},
     {}},
    {"Tajima's relative-rate test on transitions",
     dtdoTajimaClockTest,
     TPrefData::Nucleotide,
     {{"Substitutions to Include", "s: Transitions only"}},
     {gdTajimaClockTest, gdOneNuc, gdNucTsOnly},
     {}},
};

} // namespace

TEST(AnalysisPrefRows, RowsSetUpTheOptionPacks)
{
    for (const TPackCase &c : PackCases) {
        SCOPED_TRACE(c.Title);
        TAnalysisPrefModel model;
        // Three names are enough for the relative-rate case, which needs a triplet of different
        // taxa.
        model.SetTaxaNames({"a", "b", "c"});
        OpenPrefs(model, c.Kind, c.Data);
        for (const auto &[row, value] : c.Changes)
            ASSERT_TRUE(model.ChangeRow(row, value)) << row << " = " << value;
        // Accept returns an error text, empty when the choices are in order. The packs are read
        // only after it has succeeded.
        ASSERT_EQ(model.Accept().toStdString(), "");
        for (TDistType type : c.Dist)
            EXPECT_TRUE(model.DistPack().DoesContain(type)) << DistTypeName(type).toStdString();
        for (TTreeType type : c.Tree)
            EXPECT_TRUE(model.TreePack().DoesContain(type)) << TreeTypeName(type).toStdString();
    }
}

// ---- remembered rows -----------------------------------------------------------

TEST(AnalysisPrefRows, ChoicesAreRememberedForRowsOfTheSameNameAndList)
{
    // One model for the whole test, since the memory under test belongs to it. No Accept is
    // called: a choice is remembered as soon as the row has changed.
    TAnalysisPrefModel model;
    OpenPrefs(model, dtdoNJTree, TPrefData::Nucleotide);
    ASSERT_TRUE(model.ChangeRow("Model/Method", "Tamura-Nei model"));
    ASSERT_TRUE(model.ChangeRow("Gaps/Missing Data Treatment", "Complete deletion"));
    // Cancelled: the next showing for another kind with the same lists starts there.
    OpenPrefs(model, dtdoUPGMATree, TPrefData::Nucleotide);
    EXPECT_EQ(RowTextOf(model, "Model/Method").toStdString(),
              "Model/Method | Tamura-Nei model | rw");
    EXPECT_EQ(RowTextOf(model, "Gaps/Missing Data Treatment").toStdString(),
              "Gaps/Missing Data Treatment | Complete deletion | rw");
    // The likelihood analyses keep their own choices, and leave the distance trees' alone.
    OpenPrefs(model, dtdoMLTree, TPrefData::Nucleotide);
    // This is also the default of the likelihood row, so it does not tell the two memories apart.
    // The change to another model that follows does: the distance tree must still show Tamura-Nei
    // afterwards.
    EXPECT_EQ(RowTextOf(model, "Model/Method").toStdString(),
              "Model/Method | Tamura-Nei model | rw");
    ASSERT_TRUE(model.ChangeRow("Model/Method", "Hasegawa-Kishino-Yano model"));
    OpenPrefs(model, dtdoNJTree, TPrefData::Nucleotide);
    EXPECT_EQ(RowTextOf(model, "Model/Method").toStdString(),
              "Model/Method | Tamura-Nei model | rw");
    // A row never shown before starts from its default.
    OpenPrefs(model, dtdoMETree, TPrefData::Nucleotide);
    // The search level is a row that neither neighbor-joining nor the other kinds opened so far
    // have shown.
    EXPECT_EQ(RowTextOf(model, "ME Search Level").toStdString(), "ME Search Level | 1 | rw");
}

TEST(AnalysisPrefRows, EachFamilyOfAnalysesKeepsItsOwnChoices)
{
    TAnalysisPrefModel model;
    OpenPrefs(model, dtdoMLTree, TPrefData::Nucleotide);
    // Four choices that differ from the defaults, so that each of them shows if it leaks into
    // another family or gets lost.
    ASSERT_TRUE(model.ChangeRow("Model/Method", "General Time Reversible model"));
    ASSERT_TRUE(model.ChangeRow("Rates among Sites", "Gamma Distributed (G)"));
    ASSERT_TRUE(model.ChangeRow("Test of Phylogeny", "Bootstrap method"));
    ASSERT_TRUE(model.ChangeRow("No. of Bootstrap Replications", "200"));
    ASSERT_EQ(model.Accept().toStdString(), "");
    // A distance tree in between, with choices of its own.
    OpenPrefs(model, dtdoNJTree, TPrefData::Nucleotide);
    // Both rows exist under the same name for likelihood trees, yet they show the distance
    // defaults here.
    EXPECT_EQ(RowTextOf(model, "Model/Method").toStdString(),
              "Model/Method | Maximum Composite Likelihood | rw");
    EXPECT_EQ(RowTextOf(model, "Rates among Sites").toStdString(),
              "Rates among Sites | Uniform Rates | rw");
    ASSERT_TRUE(model.ChangeRow("Model/Method", "p-distance"));
    ASSERT_EQ(model.Accept().toStdString(), "");
    // Parsimony starts from its own defaults, not the likelihood's 200 replicates.
    OpenPrefs(model, dtdoMPTree, TPrefData::Nucleotide);
    // Picking the bootstrap makes the replications row applicable, which brings its number into
    // view: 500, not the 200 accepted above.
    ASSERT_TRUE(model.ChangeRow("Test of Phylogeny", "Bootstrap method"));
    EXPECT_EQ(RowTextOf(model, "No. of Bootstrap Replications").toStdString(),
              "No. of Bootstrap Replications | 500 | rw");
    // The likelihood analyses come back to what was chosen for them.
    OpenPrefs(model, dtdoMLTree, TPrefData::Nucleotide);
    // The distance tree's p-distance and the parsimony showing in between have changed nothing
    // here.
    EXPECT_EQ(RowTextOf(model, "Model/Method").toStdString(),
              "Model/Method | General Time Reversible model | rw");
    EXPECT_EQ(RowTextOf(model, "Rates among Sites").toStdString(),
              "Rates among Sites | Gamma Distributed (G) | rw");
    EXPECT_EQ(RowTextOf(model, "No. of Bootstrap Replications").toStdString(),
              "No. of Bootstrap Replications | 200 | rw");
    OpenPrefs(model, dtdoNJTree, TPrefData::Nucleotide);
    // Checked last, so that the distance choice too has survived a showing of another family.
    EXPECT_EQ(RowTextOf(model, "Model/Method").toStdString(), "Model/Method | p-distance | rw");
}

TEST(AnalysisPrefRows, EachKindOfDataKeepsItsOwnModelChoices)
{
    // Protein data in between must not turn the nucleotide choices back to
    // their defaults while the test of phylogeny stays.
    TAnalysisPrefModel model;
    // The same kind of analysis is opened for nucleotides, proteins, nucleotides and proteins
    // again. Only the data type changes, so any mix-up comes from the memory kept for it.
    OpenPrefs(model, dtdoMLTree, TPrefData::Nucleotide);
    ASSERT_TRUE(model.ChangeRow("Model/Method", "General Time Reversible model"));
    ASSERT_TRUE(
        model.ChangeRow("Rates among Sites", "Gamma Distributed With Invariant Sites (G+I)"));
    ASSERT_TRUE(model.ChangeRow("Test of Phylogeny", "Bootstrap method"));
    ASSERT_EQ(model.Accept().toStdString(), "");
    OpenPrefs(model, dtdoMLTree, TPrefData::Amino);
    ASSERT_TRUE(model.ChangeRow("Model/Method", "WAG model"));
    // Sets the rates explicitly for protein data, so the two data types hold different values
    // under one row name.
    ASSERT_TRUE(model.ChangeRow("Rates among Sites", "Uniform Rates"));
    ASSERT_EQ(model.Accept().toStdString(), "");
    OpenPrefs(model, dtdoMLTree, TPrefData::Nucleotide);
    EXPECT_EQ(RowTextOf(model, "Model/Method").toStdString(),
              "Model/Method | General Time Reversible model | rw");
    EXPECT_EQ(RowTextOf(model, "Rates among Sites").toStdString(),
              "Rates among Sites | Gamma Distributed With Invariant Sites (G+I) | rw");
    // The protein showing in between left this row alone, so it comes back with the bootstrap
    // chosen at the start.
    EXPECT_EQ(RowTextOf(model, "Test of Phylogeny").toStdString(),
              "Test of Phylogeny | Bootstrap method | rw");
    OpenPrefs(model, dtdoMLTree, TPrefData::Amino);
    EXPECT_EQ(RowTextOf(model, "Model/Method").toStdString(), "Model/Method | WAG model | rw");
    EXPECT_EQ(RowTextOf(model, "Rates among Sites").toStdString(),
              "Rates among Sites | Uniform Rates | rw");
}

TEST(AnalysisPrefRows, TheVarianceMethodStaysAfterARun)
{
    TAnalysisPrefModel model;
    OpenPrefs(model, dtdoPairwiseDist, TPrefData::Nucleotide);
    ASSERT_TRUE(model.ChangeRow("Variance Estimation Method", "Bootstrap method"));
    ASSERT_TRUE(model.ChangeRow("No. of Bootstrap Replications", "100"));
    ASSERT_EQ(model.Accept().toStdString(), "");
    // Shown and accepted twice. The first round proves that the choice survives the run, the
    // second that merely showing and accepting it again does not reset it.
    for (int showing = 0; showing < 2; ++showing) {
        OpenPrefs(model, dtdoPairwiseDist, TPrefData::Nucleotide);
        EXPECT_EQ(RowTextOf(model, "Variance Estimation Method").toStdString(),
                  "Variance Estimation Method | Bootstrap method | rw");
        // Checked as well, because the number only shows while the bootstrap is the variance
        // method.
        EXPECT_EQ(RowTextOf(model, "No. of Bootstrap Replications").toStdString(),
                  "No. of Bootstrap Replications | 100 | rw");
        ASSERT_EQ(model.Accept().toStdString(), "");
    }
}

TEST(AnalysisPrefRows, RememberedRowsThatNoLongerApplyAreDropped)
{
    TAnalysisPrefModel model;
    // Coding data can be analysed as nucleotides or amino acids, so the type row can be changed
    // here. Plain nucleotide data offer no such choice.
    OpenPrefs(model, dtdoMLTree, TPrefData::Coding);
    ASSERT_TRUE(model.ChangeRow("Substitutions Type", "Amino acid"));
    ASSERT_TRUE(model.ChangeRow("Model/Method", "WAG model"));
    ASSERT_EQ(model.Accept().toStdString(), "");
    // On plain nucleotide data an amino-acid choice does not carry over.
    OpenPrefs(model, dtdoMLTree, TPrefData::Nucleotide);
    EXPECT_EQ(RowTextOf(model, "Substitutions Type").toStdString(),
              "Substitutions Type | Nucleotide | ro");
    // The protein model goes together with the substitution type it belongs to, and the row
    // returns to its nucleotide default.
    EXPECT_EQ(RowTextOf(model, "Model/Method").toStdString(),
              "Model/Method | Tamura-Nei model | rw");
    // The remembered entry itself is gone, not just passed over for this showing.
    EXPECT_EQ(model.FindRememberedSetting("Substitutions Type", stPicklist), nullptr);

    // A remembered tree file that has gone is not offered again.
    QTemporaryDir dir;
    const QString tree = dir.filePath("t.nwk");
    {
        // The block closes the file, so its content is written before the model looks at it.
        QFile f(tree);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("(a,b,c);\n");
    }
    OpenPrefs(model, dtdoMLModelTest, TPrefData::Nucleotide);
    ASSERT_TRUE(model.ChangeRow("Tree to Use", "Use tree from file"));
    ASSERT_TRUE(model.ChangeRow("User Tree File", tree));
    ASSERT_EQ(model.Accept().toStdString(), "");
    OpenPrefs(model, dtdoMLModelTest, TPrefData::Nucleotide);
    // While the file exists, the accepted path is offered again.
    EXPECT_EQ(RowTextOf(model, "User Tree File").toStdString(),
              ("User Tree File | " + tree + " | rw").toStdString());
    QFile::remove(tree);
    OpenPrefs(model, dtdoMLModelTest, TPrefData::Nucleotide);
    // The row is empty but can still be edited, because the choice to use a tree from a file is
    // itself remembered.
    EXPECT_EQ(RowTextOf(model, "User Tree File").toStdString(), "User Tree File |  | rw");
}

TEST(AnalysisPrefRows, TajimaTriplesStayDistinct)
{
    TAnalysisPrefModel model;
    model.SetTaxaNames({"a", "b", "c", "d", "e"});
    OpenPrefs(model, dtdoTajimaClockTest, TPrefData::Nucleotide);
    // With the names numbered from 0, this sets A and B both to 3 and the outgroup to 1. Each
    // change is accepted on its own; only the query for the triplet objects to the pair.
    ASSERT_TRUE(model.ChangeRow("Taxon A", "d"));
    ASSERT_TRUE(model.ChangeRow("Taxon B", "d"));
    ASSERT_TRUE(model.ChangeRow("Outgroup", "b"));
    EXPECT_EQ(ErrorMessageOf([&] {
                  int a, b, o;
                  model.GetTaxaTriplet(a, b, o);
              }).toStdString(),
              "The three selected taxa (A, B, and Outgroup) are not unique. Please ensure they are "
              "unique.");
    // Accept goes through with the equal taxa, which stores them for the next showing.
    ASSERT_EQ(model.Accept().toStdString(), "");
    // A and B coincide: A takes the smallest index beside the outgroup's, B the next free one.
    OpenPrefs(model, dtdoTajimaClockTest, TPrefData::Nucleotide);
    // Set to -1, which is no index, so an output left unwritten would be noticed.
    int a = -1, b = -1, o = -1;
    model.GetTaxaTriplet(a, b, o);
    // Index 1 belongs to the outgroup and stays. A gets 0, the smallest one left, and B gets 2,
    // since 0 and 1 are then taken.
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(o, 1);

    // A name may carry a second part after an equal sign. "y=Homo" is shown as "y {Homo}", "x="
    // has nothing after the sign and becomes "x", and "z" stays as it is.
    model.SetTaxaNames({"x=", "y=Homo", "z"});
    OpenPrefs(model, dtdoTajimaClockTest, TPrefData::Nucleotide);
    EXPECT_EQ(model.TaxaNames(), QStringList({"x", "y {Homo}", "z"}));
}

// ---- threads -----------------------------------------------------------------------

TEST(AnalysisPrefRows, NumberOfThreadsFollowsTheMachineAndRunningAnalyses)
{
    // Processors, Multithreaded and SingleML describe the machine and what is running on it. Row
    // and Threads are what the model must then show and return.
    struct Case
    {
        const char *Title;
        TDistTreeDlgOption Kind;
        int Processors;
        bool Multithreaded;
        int SingleML;
        const char *Row;
        int Threads;
    };
    // A free machine gives one thread less than it has processors, so 8 give 7. With one processor
    // the result is still 1, not 0, and the row no longer applies. A running multithreaded
    // calculation, or a single-threaded likelihood one when the kind is a likelihood analysis,
    // also brings it down to 1.
    const Case cases[] = {
        {"free machine", dtdoMLTree, 8, false, 0, "Number of Threads | 7 | rw", 7},
        {"one processor", dtdoMLTree, 1, false, 0, "Number of Threads | Not Applicable | ro,na", 1},
        {"a multithreaded run", dtdoMLTree, 8, true, 0,
         "Number of Threads | Multithreading restricted to single ML analysis | ro", 1},
        {"a single-threaded ML run locks ML kinds", dtdoMLModelTest, 8, false, 1,
         "Number of Threads | Multithreading restricted to single ML analysis | ro", 1},
        {"but not a distance tree", dtdoNJTree, 8, false, 1,
         "Number of Threads | Not Applicable | ro,na", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Title);
        TAnalysisPrefModel model;
        // Set up by hand because these cases need their own environment. It has to be complete
        // before Activate, which builds the rows from it.
        model.Environment = TAnalysisPrefEnvironment{};
        model.Environment.LogicalProcessors = c.Processors;
        model.Environment.MultithreadedCalcIsRunning = c.Multithreaded;
        model.Environment.NumSingleThreadedMLAnalyses = c.SingleML;
        model.AnalysisKind = c.Kind;
        model.SetIsNucleotide(true);
        model.Activate();
        EXPECT_EQ(RowTextOf(model, "Number of Threads").toStdString(), c.Row);
        EXPECT_EQ(model.GetNumThreads(), c.Threads);
        // Where one thread is the limit, asking for 2 must be refused. On the free machine the
        // change goes through, and the second half of the condition keeps that from failing.
        EXPECT_FALSE(model.ChangeRow("Number of Threads", "2") && c.Threads == 1);
    }
}

TEST(AnalysisPrefRows, TheThreadsChosenStayWhateverTheTestOfPhylogeny)
{
    struct Case
    {
        // ThreadsWithoutTest is what GetNumThreads must return while no test of phylogeny is
        // chosen, whatever number is being remembered.
        const char *Title;
        TDistTreeDlgOption Kind;
        const char *WithoutTest; // the row after "None"
        int ThreadsWithoutTest;
    };
    // The likelihood search itself runs on the threads; a distance or
    // parsimony tree uses them only for its replicates.
    const Case cases[] = {
        {"ML tree", dtdoMLTree, "Number of Threads | 2 | rw", 2},
        {"NJ tree", dtdoNJTree, "Number of Threads | Not Applicable | ro,na", 1},
        {"MP tree", dtdoMPTree, "Number of Threads | Not Applicable | ro,na", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Title);
        TAnalysisPrefModel model;
        OpenPrefs(model, c.Kind, TPrefData::Nucleotide);
        // The bootstrap comes first because the thread row of the distance and parsimony trees
        // refuses changes until there are replicates to compute.
        ASSERT_TRUE(model.ChangeRow("Test of Phylogeny", "Bootstrap method"));
        ASSERT_TRUE(model.ChangeRow("Number of Threads", "2"));
        ASSERT_TRUE(model.ChangeRow("Test of Phylogeny", "None"));
        // For the neighbor-joining and parsimony trees the row closes and the query answers 1, but
        // the 2 is only put aside: the bootstrap brings it back below.
        EXPECT_EQ(RowTextOf(model, "Number of Threads").toStdString(), c.WithoutTest);
        EXPECT_EQ(model.GetNumThreads(), c.ThreadsWithoutTest);
        ASSERT_TRUE(model.ChangeRow("Test of Phylogeny", "Bootstrap method"));
        EXPECT_EQ(RowTextOf(model, "Number of Threads").toStdString(),
                  "Number of Threads | 2 | rw");
        // The next showing starts from the choice too.
        ASSERT_TRUE(model.ChangeRow("Test of Phylogeny", "None"));
        ASSERT_EQ(model.Accept().toStdString(), "");
        OpenPrefs(model, c.Kind, TPrefData::Nucleotide);
        // Reopened with no test chosen, the likelihood tree still uses 2 threads. The other two
        // must answer 1, even though 2 is remembered for them.
        EXPECT_EQ(model.GetNumThreads(), c.ThreadsWithoutTest);
    }
}

// ---- OK and the queries ---------------------------------------------------------------

TEST(AnalysisPrefRows, OkRefusesAMissingTreeFile)
{
    TAnalysisPrefModel model;
    OpenPrefs(model, dtdoMLModelTest, TPrefData::Nucleotide);
    ASSERT_TRUE(model.ChangeRow("Tree to Use", "Use tree from file"));
    // An empty tree file row is caught on Accept, not when the row is changed, so the user can
    // fill in the rows in any order.
    EXPECT_EQ(model.Accept().toStdString(),
              "You need must specify a tree file in order to continue.");
    // ChangeRow takes any path; whether the file exists is checked by Accept, which has a message
    // of its own for that.
    ASSERT_TRUE(model.ChangeRow("User Tree File", "/no/such/tree.nwk"));
    EXPECT_EQ(model.Accept().toStdString(), "The tree file you specified does not exist.");
    // With the automatic tree the file row no longer applies, so the bad path left in it does not
    // stop Accept.
    ASSERT_TRUE(model.ChangeRow("Tree to Use", "Automatic (Neighbor-joining tree)"));
    EXPECT_EQ(model.Accept().toStdString(), "");
}

TEST(AnalysisPrefRows, TheTreeFileChosenLastIsOfferedToEveryUserTreeAnalysis)
{
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("ml.nwk"));
    const QString second = dir.filePath(QStringLiteral("later.nwk"));
    // Real files are needed, because a remembered path is offered only while its file exists.
    for (const QString &name : {first, second}) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("((a,b),c,d);\n");
    }
    // The tree file is shared between families of analyses, unlike the model or the rates, which
    // each family keeps for itself.
    TAnalysisPrefModel model;
    // The likelihood ancestral states take a tree file...
    OpenPrefs(model, dtdoMLInferAncSeq, TPrefData::Nucleotide);
    ASSERT_TRUE(model.ChangeRow("Tree to Use", "Use tree from file"));
    ASSERT_TRUE(model.ChangeRow("User Tree File", first));
    // ...and the parsimony ones, of another family of choices, offer the same file.
    OpenPrefs(model, dtdoMPInferAncSeq, TPrefData::Nucleotide);
    EXPECT_EQ(RowTextOf(model, "User Tree File"), "User Tree File | " + first + " | rw");
    // Chosen under parsimony, to see whether the later choice replaces the one the likelihood
    // analysis made itself.
    ASSERT_TRUE(model.ChangeRow("User Tree File", second));
    // Back with the likelihood analysis, the file chosen last comes with it.
    OpenPrefs(model, dtdoMLInferAncSeq, TPrefData::Nucleotide);
    EXPECT_EQ(RowTextOf(model, "User Tree File"), "User Tree File | " + second + " | rw");
    // A file that has gone since is not offered.
    ASSERT_TRUE(QFile::remove(second));
    OpenPrefs(model, dtdoMPInferAncSeq, TPrefData::Nucleotide);
    // Requires only that the removed file is not offered; what the row shows instead is left open.
    EXPECT_NE(RowTextOf(model, "User Tree File"), "User Tree File | " + second + " | rw");
}

TEST(AnalysisPrefRows, QueriesAnswerFromTheRowsAndPanels)
{
    TAnalysisPrefModel model;
    model.SetIsNucleotide(true);
    // The labels are given before the model is opened, so that the "Labelled Sites" row and its
    // panel have something to work with further down.
    model.SetHasSiteLabels(true);
    model.AddSiteLabel('a');
    model.AddSiteLabel('b');
    OpenPrefs(model, dtdoMLTree, TPrefData::Coding);
    // Without a test of phylogeny the replications row does not apply, and the query answers 0
    // rather than a default such as 500.
    EXPECT_EQ(model.GetBootReps(), 0);
    // With the filter at "None" the query returns the largest signed 32-bit integer; "Moderate"
    // further down gives 3.5.
    EXPECT_DOUBLE_EQ(model.GetBLensFilter(), 2147483647.0);
    EXPECT_EQ(model.GetMLInitialTreeMethod(), 4);
    EXPECT_EQ(model.GetClockLevel(), clUnknown);
    // Each box is one bit: 1, 2 and 4 for the three positions and 8 for non-coding sites. All four
    // ticked make 15.
    EXPECT_EQ(model.GetCodonPositions(), 15);
    EXPECT_FALSE(model.IsCompleteDeletion());
    // The coverage has a value only under partial deletion; otherwise the query returns -1, which
    // cannot be mistaken for a percentage.
    EXPECT_EQ(model.GetSiteCoverage(), -1);
    EXPECT_FALSE(model.GetLabelledSitesOnly());

    // Deciding rows are changed before the rows that hang on them: the replications refuse a value
    // without the bootstrap, and the coverage refuses one without partial deletion.
    ASSERT_TRUE(model.ChangeRow("Test of Phylogeny", "Bootstrap method"));
    ASSERT_TRUE(model.ChangeRow("No. of Bootstrap Replications", "250"));
    ASSERT_TRUE(model.ChangeRow("Branch Swap Filter", "Moderate"));
    ASSERT_TRUE(model.ChangeRow("Initial Tree for ML",
                                "Make initial tree automatically (Maximum Parsimony)"));
    ASSERT_TRUE(model.ChangeRow("Gaps/Missing Data Treatment", "Partial deletion"));
    ASSERT_TRUE(model.ChangeRow("Site Coverage Cutoff (%)", "80"));
    EXPECT_EQ(model.GetBootReps(), 250);
    EXPECT_DOUBLE_EQ(model.GetBLensFilter(), 3.5);
    // The parsimony start answers 3, where the default start gave 4 above.
    EXPECT_EQ(model.GetMLInitialTreeMethod(), 3);
    EXPECT_TRUE(model.IsPartialDeletion());
    EXPECT_EQ(model.GetSiteCoverage(), 80);

    // Only the third position: the boxes are the choice.
    EXPECT_EQ(model.SetCodonPosition(0, false).toStdString(), "");
    EXPECT_EQ(model.SetCodonPosition(1, false).toStdString(), "");
    EXPECT_EQ(model.SetCodonPosition(3, false).toStdString(), "");
    // Position 2 is the last box still ticked, so unticking it is refused with a message and the
    // box stays on. What remains is the bit 1 << 2, that is 4, and the row's text follows the
    // boxes.
    EXPECT_EQ(model.SetCodonPosition(2, false).toStdString(),
              "Please select at least one type of position.");
    EXPECT_EQ(model.GetCodonPositions(), 4);
    EXPECT_EQ(RowTextOf(model, "Select Codon Positions").toStdString(),
              "Select Codon Positions | 3rd | rw");

    ASSERT_TRUE(model.ChangeRow("Labelled Sites", "Sites with Selected Labels"));
    EXPECT_TRUE(model.LabelsPanelShown());
    EXPECT_TRUE(model.GetLabelledSitesOnly());
    // Works like the codon boxes: one of the two labels can be unticked, but the last one is
    // refused and stays ticked.
    EXPECT_EQ(model.SetSiteLabelChecked('a', false).toStdString(), "");
    EXPECT_EQ(
        model.SetSiteLabelChecked('b', false).toStdString(),
        "Unchecking all Labels will result in an empty dataset. Please select at least one label");
    EXPECT_FALSE(model.IsSiteLabelChecked('a'));
    EXPECT_TRUE(model.IsSiteLabelChecked('b'));
    // The labels panel belongs to the choice of selected labels alone, so it disappears when
    // another choice is made.
    ASSERT_TRUE(model.ChangeRow("Labelled Sites", "Unlabelled Sites"));
    EXPECT_TRUE(model.GetUnlabelledSitesOnly());
    EXPECT_FALSE(model.LabelsPanelShown());
}

TEST(AnalysisPrefRows, RelTimeRowsAndTheRateRatio)
{
    TAnalysisPrefModel model;
    model.Environment = TAnalysisPrefEnvironment{};
    model.Environment.LogicalProcessors = 2;
    // With Developer on, the rate ratio and branch length rows checked below appear. The RelTime
    // case of the opening table lists neither of them.
    model.Environment.Developer = true;
    // Set before Activate, which copies it into the tree file row. The test creates no such file:
    // the path is shown as given.
    model.UserTreeFileName = "/data/wizard.nwk";
    model.AnalysisKind = dtdoRelTimeML;
    model.SetIsNucleotide(true);
    model.Activate();
    EXPECT_EQ(RowTextOf(model, "User Tree File").toStdString(),
              "User Tree File | /data/wizard.nwk | rw");
    EXPECT_EQ(RowTextOf(model, "Max Relative Rate Ratio").toStdString(),
              "Max Relative Rate Ratio | 20 | rw");
    EXPECT_EQ(RowTextOf(model, "Keep user tree branch lengths").toStdString(),
              "Keep user tree branch lengths | Yes | rw");
    EXPECT_DOUBLE_EQ(model.GetMaxRateRatio(), 20.0);
    ASSERT_TRUE(model.ChangeRow("Max Relative Rate Ratio", "35"));
    // The query follows the row at once; no Accept is needed.
    EXPECT_DOUBLE_EQ(model.GetMaxRateRatio(), 35.0);
}

TEST(AnalysisPrefRows, RelTimeKeepsItsRememberedVarianceMethodButABootstrap)
{
    // RelTime has no bootstrap variance; every other remembered choice,
    // "None" among them, comes back as it was.
    const struct
    {
        const char *Remembered;
        const char *Shown;
    } cases[] = {{"None", "None"},
                 {"Analytical method", "Analytical method"},
                 {"Bootstrap method", "Analytical method"}};
    for (const auto &c : cases) {
        // A new model for each case, so the value tried before cannot influence this one.
        TAnalysisPrefModel model;
        OpenPrefs(model, dtdoRelTimeML, TPrefData::Nucleotide);
        // The variance row of this analysis is read-only and ChangeRow would refuse it. The
        // remembered entry is therefore changed directly, as if an earlier showing had left that
        // value there.
        TAnalysisSetting *remembered =
            model.FindRememberedSetting("Variance Estimation Method", stString);
        ASSERT_NE(remembered, nullptr);
        remembered->SetValueFromString(c.Remembered);
        // Reopening is what applies the remembered value. "None" returns unchanged, while
        // "Bootstrap method" is replaced by "Analytical method".
        OpenPrefs(model, dtdoRelTimeML, TPrefData::Nucleotide);
        EXPECT_EQ(RowTextOf(model, "Variance Estimation Method").toStdString(),
                  std::string("Variance Estimation Method | ") + c.Shown + " | ro")
            << c.Remembered;
    }
}

TEST(AnalysisPrefRows, SummaryTextListsTheApplicableRows)
{
    TAnalysisPrefModel model;
    OpenPrefs(model, dtdoNJTree, TPrefData::Distance);
    // The summary has a line for each row that applies. Headings are indented by two blanks and
    // settings by five, and the padding after the name makes up for that, so the equal signs stand
    // in one column.
    const QStringList lines = model.GetAnalysisPrefsChosen();
    // "Number of Threads" does not apply and is left out.
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0].toStdString(), "Analysis ====================");
    // Widest applicable name "System Resource Usage" (21) plus 10.
    EXPECT_EQ(lines[2].toStdString(), "     Scope                         = All Selected Taxa");
    EXPECT_EQ(lines[4].toStdString(), "  System Resource Usage            = ====================");
}

TEST(AnalysisPrefRows, DataSymbolsAreChecked)
{
    TAnalysisPrefModel model;
    // The default symbols must pass for nucleotide data before single ones are replaced.
    EXPECT_EQ(model.ValidateSymbols(snNucleotide).toStdString(), "");
    // Clashes with the default gap symbol. The message names all three symbols, so the user can
    // see which two are equal.
    model.MissingSymbol = "-";
    EXPECT_EQ(model.ValidateSymbols(snNucleotide).toStdString(),
              "Three symbols must be different. Found: Missing(-),Identical(.),Gap(-)\r\n");
    // "A" and "a" count as different, so the check for equal symbols passes and the checks of the
    // single symbols run. Each symbol refused adds a line of its own to the result.
    model.MissingSymbol = "A";
    model.IdenticalSymbol = "a";
    model.GapSymbol = "#";
    EXPECT_EQ(model.ValidateSymbols(snNucleotide).toStdString(),
              "Invalid Missing data symbol: A\r\nInvalid alignment gap symbol: #\r\n");
    // Distance data refuse only J, O, U and X.
    model.GapSymbol = "X";
    EXPECT_EQ(model.ValidateSymbols(snDistance).toStdString(),
              "Invalid alignment gap symbol: X\r\n");
    // Puts all three symbols back, after which the check for protein data passes as well.
    model.RestoreDefaultSymbols();
    EXPECT_EQ(model.ValidateSymbols(snProtein).toStdString(), "");
}
