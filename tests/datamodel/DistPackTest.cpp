/*
 * Exercises the pack of distance-analysis flags, from the option lines of a dialog through to
 * names, citations and stored bytes. Many tests build a pack from an operation and "key=value"
 * lines and then ask it for derived facts; others add flags one by one to reach a combination
 * directly. The later tests write a pack to bytes, compare them with a fixed layout, and read them
 * back into a pack that already holds other values. IsDeveloper is shared global state that
 * switches between showing and throwing errors, so the test that sets it also puts it back.
 */
#include "datamodel/DistPack.h"

#include "AnalysisTestSupport.h"
#include "PackTestSupport.h"
#include "datamodel/AnalysisOptionTexts.h"
#include "foundation/ProgramFlags.h"

#include <gtest/gtest.h>

namespace {

using packtest::Flags;
using packtest::ReadInto;
using packtest::Written;

// A value may hold '=' itself, as in "Substitutions to Include=R = s/v", so only the first one
// separates it from its key. ACoding says that the data are protein-coding, which changes the
// flags that an amino acid line gives.
TDistPack PackFrom(TDistTreeDlgOption AOperation, const QStringList &ALines, bool ACoding = false)
{
    TDistPack pack;
    pack.SetupFromOptions(AOperation, ALines, ACoding);
    return pack;
}

} // namespace

TEST(DistPack, NewPackIsEmptyAndNamesNothing)
{
    TDistPack pack;
    EXPECT_FALSE(pack.IsValid());
    // No data object exists in this test, so there is no code table to fall back on; the fixed
    // ratio test shows the fallback at work.
    EXPECT_EQ(pack.GeneticCode(), "N/A");
    EXPECT_EQ(pack.MethodCitation(), "None");
    EXPECT_EQ(pack.Acronym(), "");
    EXPECT_EQ(pack.FullDescription(), "");
    EXPECT_EQ(pack.BootReps(), 1000);
    EXPECT_EQ(pack.RandSeed(), 1);
    EXPECT_EQ(pack.InaRValue(), -1.0);
    EXPECT_EQ(pack.PatternAssumption(), "homogeneous");
}

TEST(DistPack, SetupFromOptionLines)
{
    // One row holds the input, the flags expected and the three texts derived from them. Flags are
    // compared as vectors, so their order counts: in the first row gdNucTsOnly comes before
    // gdGamma although the gamma line comes first.
    struct Case
    {
        const char *what;
        TDistTreeDlgOption op;
        QStringList lines;
        bool coding;
        std::vector<TDistType> flags;
        const char *name;
        const char *acronym;
        const char *citation;
    };
    // Matching is not uniform. The rates text is accepted in lower case and with stray blanks in
    // the first row, but "nucleotide" in lower case matches nothing in the last one, which keeps
    // only the operation's flag. The homogeneous pattern is the default and adds no flag.
    const Case cases[] = {
        {"Tamura-Nei, gamma written loosely, transitions",
         dtdoPairwiseDist,
         {"Substitutions Type=Nucleotide", "Model/Method=Tamura-Nei model",
          "Rates among Sites=  gamma distributed (g) ", "Pattern among Lineages=Same (Homogeneous)",
          "Substitutions to Include=s: Transitions only"},
         false,
         {gdPairwise, gdOneNuc, gdTamuraNei, gdNucTsOnly, gdGamma},
         "Nucleotide: Tamura-Nei (Gamma) (transitional substitutions only)",
         "d",
         "Tamura_Nei_1993"},
        {"gamma with invariant sites and heterogeneous pattern",
         dtdoNJTree,
         {"Substitutions Type=Nucleotide", "Model/Method=Tamura-Nei model",
          "Rates among Sites=Gamma Distributed With Invariant Sites (G+I)",
          "Pattern among Lineages=different (heterogeneous)"},
         false,
         {gdPairwise, gdOneNuc, gdTamuraNei, gdGamma, gdInvar, gdHetero},
         "Nucleotide: Tamura-Nei (Gamma,Heterogeneous) ",
         "d",
         "Tamura_Nei_1993"},
        {"the dialog's whole-distance component",
         dtdoPairwiseDist,
         {"Substitutions Type=Nucleotide", "Model/Method=Maximum Composite Likelihood",
          "Substitutions to Include=d: Transitions + Transversions"},
         false,
         {gdPairwise, gdOneNuc, gdMCL, gdAll},
         "Nucleotide: Maximum Composite Likelihood ",
         "d",
         "Maximum_Composite_Likelihood_2004"},
        {"synonymous Nei-Gojobori",
         dtdoPairwiseDist,
         {"Substitutions Type=Syn-Nonsynonymous", "Model/Method=Nei-Gojobori method (Jukes-Cantor)",
          "Substitutions to Include=s: Synonymous only"},
         true,
         {gdPairwise, gdThreeNuc, gdSynNonSyn, gdNeiGojobori, gdJukesCantor, gdSynOnly},
         "Codon: Nei-Gojobori (Jukes-Cantor) [synonymous substitutions]",
         "dS",
         "Nei_Gojobori_1986"},
        {"amino acids of coding data",
         dtdoPairwiseDist,
         {"Substitutions Type=Amino acid", "Model/Method=Poisson model"},
         true,
         {gdPairwise, gdAmino, gdThreeNuc, gdPoisson},
         "Amino: Poisson correction",
         "d",
         "Zuckerkandl_Pauling_1965"},
        {"amino acids of protein data",
         dtdoOverallMean,
         {"Substitutions Type=Amino acid", "Model/Method=JTT with Freqs. (+F) model",
          "Rates among Sites=Gamma Distributed (G)"},
         false,
         {gdOverallMean, gdAmino, gdJonesPi, gdGamma},
         "Amino: JTT+F freq. (Gamma)",
         "d",
         "Jones_Taylor_Thornton_1992"},
        {"ratio of transitions and transversions",
         dtdoPairwiseDist,
         {"Substitutions Type=Nucleotide", "Model/Method=Kimura 2-parameter model",
          "Substitutions to Include=R = s/v"},
         false,
         {gdPairwise, gdOneNuc, gdKimura2para, gdNucRatioTsTv},
         "Nucleotide: Kimura 2-parameter (transition/transversion)",
         "R",
         "Kimura_1980"},
        {"selection test in groups",
         dtdoSelectionZTest,
         {"Scope=Average within Groups",
          "Test Hypothesis (HA: alternative)=Positive selection (HA: dN  > dS)",
          "Substitutions Type=Syn-Nonsynonymous",
          "Model/Method=Pamilo-Bianchi-Li method (Kimura 2-para)"},
         true,
         {gdZSelectionTest, gdWithinGroupMean, gdPosSelTest, gdThreeNuc, gdSynNonSyn, gdPBL},
         "Codon: Pamilo-Bianchi-Li ",
         "d",
         "Pamilo_Bianchi_1993"},
        {"disparity index test",
         dtdoDisparityIndexTest,
         {"Substitutions Type=Nucleotide", "No. of Monte Carlo Replications=500"},
         false,
         {gdDisparityIndexTest, gdNoOfDiff, gdOneNuc, gdMonteCarloTest},
         "Disparity Index Test ",
         "ID",
         "None"},
        {"an unknown text adds nothing",
         dtdoPairwiseDist,
         {"Substitutions Type=nucleotide", "Model/Method=Kimura model"},
         false,
         {gdPairwise},
         "",
         "",
         "None"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The coding argument matters for amino acids: coding data carry gdThreeNuc beside
        // gdAmino, as in the Poisson row, while protein data have gdAmino alone.
        const TDistPack pack = PackFrom(c.op, c.lines, c.coding);
        EXPECT_EQ(Flags(pack), c.flags);
        // Nucleotide and codon names keep a trailing blank where no component text follows, as in
        // "Codon: Pamilo-Bianchi-Li ", but the amino acid names do not. Invariant sites leave no
        // mark: a pack with gdGamma, gdInvar and gdHetero reads "(Gamma,Heterogeneous)".
        EXPECT_EQ(pack.Name(), QString(c.name));
        // The acronym follows the component: synonymous only gives dS and the
        // transition/transversion ratio gives R, but transitions only is still d. A pack with just
        // an operation flag has none.
        EXPECT_EQ(pack.Acronym(), QString(c.acronym));
        // The citation goes by the model and not by its correction, so Nei-Gojobori with
        // Jukes-Cantor cites Nei_Gojobori_1986.
        EXPECT_EQ(pack.MethodCitation(), QString(c.citation));
    }
}

TEST(DistPack, DerivedTypesOfCodonAndGammaPacks)
{
    // One flat list of flags has to answer each question below separately. Here gdJukesCantor is
    // the correction because gdNeiGojobori is the model.
    const TDistPack codon = PackFrom(dtdoPairwiseDist,
                                     {"Substitutions Type=Syn-Nonsynonymous",
                                      "Model/Method=Nei-Gojobori method (Jukes-Cantor)",
                                      "Substitutions to Include=s: Synonymous only"},
                                     true);
    EXPECT_EQ(codon.BasicAnalysisType(), gdThreeNuc);
    EXPECT_EQ(codon.DistModel(), gdNeiGojobori);
    EXPECT_EQ(codon.DistCorrection(), gdJukesCantor);
    EXPECT_EQ(codon.DistComponent(), gdSynOnly);
    EXPECT_EQ(codon.ComputationType(), gdPairwise);
    // The simple name drops the "Codon: " prefix, the correction and the component that Name()
    // would add.
    EXPECT_EQ(codon.SimpleName(), "Nei-Gojobori");

    const TDistPack gi = PackFrom(dtdoPairwiseDist,
                                  {"Substitutions Type=Nucleotide", "Model/Method=Tamura-Nei model",
                                   "Rates among Sites=Gamma Distributed With Invariant Sites (G+I)",
                                   "Gamma Parameter=0.75", "No of Discrete Gamma Categories=4"});
    EXPECT_TRUE(gi.ComputeGammaParameter());
    EXPECT_TRUE(gi.ComputeInvarParameter());
    EXPECT_EQ(gi.GammaParameter(), 0.75);
    EXPECT_EQ(gi.NoOfGammaCategories(), 4);
    EXPECT_EQ(gi.SimpleName(), "Tamura-Nei");

    // Numbers that do not parse become -1 instead of raising an error. The category count must be
    // whole, so 4.5 is refused and not cut to 4.
    const TDistPack bad =
        PackFrom(dtdoPairwiseDist,
                 {"Substitutions Type=Nucleotide", "Rates among Sites=Gamma Distributed (G)",
                  "Gamma Parameter=abc", "No of Discrete Gamma Categories=4.5"});
    EXPECT_EQ(bad.GammaParameter(), -1.0);
    EXPECT_EQ(bad.NoOfGammaCategories(), -1);
}

TEST(DistPack, VarianceReplicationsAndSeeds)
{
    // Setup chooses the seed itself, so the test can only bound it: 0 to 99 for the bootstrap, 0
    // to 999 for the Monte Carlo test further down. The expected descriptions therefore take the
    // seed from the pack.
    const TDistPack boot =
        PackFrom(dtdoPairwiseDist, {"Substitutions Type=Nucleotide", "Model/Method=p-distance",
                                    "Variance Estimation Method=Bootstrap method",
                                    "No. of Bootstrap Replications=500"});
    EXPECT_EQ(boot.VarType(), gdBootstrapVar);
    EXPECT_EQ(boot.BootReps(), 500);
    EXPECT_GE(boot.RandSeed(), 0);
    EXPECT_LE(boot.RandSeed(), 99);
    EXPECT_TRUE(boot.FullDescription().endsWith(
        QString(" [Pairwise distances] Standard Error estimated by bootstrap "
                "method (Replications = 500 and random number seed = %1)")
            .arg(boot.RandSeed())))
        << boot.FullDescription().toStdString();

    // An unreadable count gives -1 and not the 1000 of a new pack, so a failed entry can be told
    // from an untouched default.
    const TDistPack noCount =
        PackFrom(dtdoPairwiseDist, {"Variance Estimation Method=Bootstrap method",
                                    "No. of Bootstrap Replications=five hundred"});
    EXPECT_EQ(noCount.BootReps(), -1);

    // The dialog's first variance list names the methods without "method".
    EXPECT_EQ(PackFrom(dtdoPairwiseDist, {"Variance Estimation Method=Bootstrap",
                                          "No. of Bootstrap Replications=100"})
                  .VarType(),
              gdBootstrapVar);
    EXPECT_EQ(PackFrom(dtdoPairwiseDist, {"Variance Estimation Method=Analytical"}).VarType(),
              gdAnalyticalVar);
    EXPECT_EQ(
        PackFrom(dtdoPairwiseDist, {"Variance Estimation Method=Analytical method"}).VarType(),
        gdAnalyticalVar);
    EXPECT_EQ(PackFrom(dtdoPairwiseDist, {"Variance Estimation Method=None"}).VarType(), gdNone);

    // No variance line is given, yet the variance type is the Monte Carlo test. Its replications
    // share BootReps with the bootstrap.
    const TDistPack monteCarlo =
        PackFrom(dtdoDisparityIndexTest, {"No. of Monte Carlo Replications=250"});
    EXPECT_EQ(monteCarlo.VarType(), gdMonteCarloTest);
    EXPECT_EQ(monteCarlo.BootReps(), 250);
    EXPECT_GE(monteCarlo.RandSeed(), 0);
    EXPECT_LE(monteCarlo.RandSeed(), 999);
    EXPECT_EQ(monteCarlo.FullDescription(),
              QString("Disparity Index Test [Pairwise Disparity Index Test] Monte Carlo Test  "
                      "(Replications = 250 and "
                      "random number seed = %1)")
                  .arg(monteCarlo.RandSeed()));
}

TEST(DistPack, FixedRatioAndGeneticCode)
{
    // Nothing passes this object to the packs, yet its table is what they fall back on, so it must
    // exist and be filled before GeneticCode is asked.
    TTestDataInfo data;
    data.CodeTable = "Vertebrate Mitochondrial";
    const QStringList modified = {"Substitutions Type=Syn-Nonsynonymous",
                                  "Model/Method=Modified Nei-Gojobori method (Proportion)",
                                  "Fixed Transition/Transversion Ratio=2.5",
                                  "Genetic Code Table=Yeast Mitochondrial"};
    const TDistPack pack = PackFrom(dtdoPairwiseDist, modified, true);
    EXPECT_EQ(pack.InaRValue(), 2.5);
    EXPECT_TRUE(pack.UsesFixedTsTvRatio());
    EXPECT_EQ(pack.GeneticCode(), "Yeast Mitochondrial");
    EXPECT_EQ(pack.Name(), "Codon: Modified Nei-Gojobori (p-distance) ");
    EXPECT_EQ(pack.MethodCitation(), "Ina_1995");

    // A comma is no decimal separator: "2,5" fails to parse and leaves -1.0, where "2.5" above
    // gave the ratio.
    EXPECT_EQ(PackFrom(dtdoPairwiseDist, {"Model/Method=Modified Nei-Gojobori method (Proportion)",
                                          "Fixed Transition/Transversion Ratio=2,5"})
                  .InaRValue(),
              -1.0);
    // "Not Applicable" counts as naming no table, so the data's own table answers, just as it does
    // for a pack set up without any lines.
    EXPECT_EQ(PackFrom(dtdoPairwiseDist, {"Genetic Code Table=Not Applicable"}).GeneticCode(),
              "Vertebrate Mitochondrial");
    EXPECT_EQ(PackFrom(dtdoPairwiseDist, {}).GeneticCode(), "Vertebrate Mitochondrial");
}

TEST(DistPack, ClearKeepsSeedRatioCategoriesAndCodeAndAddTypeNeverRepeats)
{
    TDistPack pack = PackFrom(dtdoPairwiseDist,
                              {"Substitutions Type=Nucleotide",
                               "Rates among Sites=Gamma Distributed (G)", "Gamma Parameter=2",
                               "No of Discrete Gamma Categories=6", "Genetic Code Table=Standard"});
    pack.SetRandSeed(42);
    pack.SetInaRValue(3.0);
    pack.SetBootReps(7);
    // The substitution line has already added gdOneNuc, so the count stays at three: operation,
    // nucleotide and gamma.
    pack.AddType(gdOneNuc);
    EXPECT_EQ(pack.Count(), 3);
    // Clear empties the flags, sets the gamma parameter to 0.0 and puts the replications back to
    // 1000. The seed, ratio, category count and genetic code carry over, so code that reuses a
    // pack for another analysis must set those itself.
    pack.Clear();
    EXPECT_EQ(pack.Count(), 0);
    EXPECT_FALSE(pack.IsValid());
    EXPECT_EQ(pack.GammaParameter(), 0.0);
    EXPECT_EQ(pack.BootReps(), 1000);
    EXPECT_EQ(pack.RandSeed(), 42);
    EXPECT_EQ(pack.InaRValue(), 3.0);
    EXPECT_EQ(pack.NoOfGammaCategories(), 6);
    EXPECT_EQ(pack.GeneticCode(), "Standard");
}

TEST(DistPack, QuestionsOfTheDialogAndLaunchers)
{
    // The booleans are answers the pack derives from its flags alone, in the order in which the
    // loop checks them.
    struct Case
    {
        const char *what;
        std::vector<TDistType> flags;
        bool heterogeneous, separateTsTv, gamma, gammaInvariant, analytical, variance,
            signedMeasure;
    };
    // Some rows differ by a single flag, so that an answer can be traced to it. Adding
    // gdNucRatioTsTv to Tamura-Nei turns off the heterogeneous pattern and nothing else. Under
    // gdTajimaNei, gdHetero in place of gdCommonSites turns on both the pattern and the variance.
    // The two rows that count sites, common and four-fold, are the ones where variance does not
    // apply.
    const Case cases[] = {
        {"Tamura-Nei",
         {gdPairwise, gdOneNuc, gdTamuraNei},
         true,
         true,
         true,
         true,
         true,
         true,
         false},
        {"Tamura-Nei ratio",
         {gdPairwise, gdOneNuc, gdTamuraNei, gdNucRatioTsTv},
         false,
         true,
         true,
         true,
         true,
         true,
         false},
        {"LogDet", {gdPairwise, gdOneNuc, gdLogDet}, true, false, false, false, false, true, false},
        {"HKY", {gdPairwise, gdOneNuc, gdHKY}, false, true, false, true, false, true, false},
        {"common sites",
         {gdPairwise, gdOneNuc, gdTajimaNei, gdCommonSites},
         false,
         false,
         true,
         true,
         false,
         false,
         false},
        {"heterogeneous",
         {gdPairwise, gdOneNuc, gdTajimaNei, gdHetero},
         true,
         false,
         true,
         true,
         false,
         true,
         false},
        {"overall mean",
         {gdOverallMean, gdOneNuc, gdJukesCantor},
         false,
         false,
         true,
         true,
         false,
         true,
         false},
        {"equal input",
         {gdPairwise, gdAmino, gdEqualInput},
         true,
         true,
         true,
         true,
         true,
         true,
         false},
        {"WAG", {gdPairwise, gdAmino, gdWAG}, false, true, false, true, false, true, false},
        {"syn difference",
         {gdPairwise, gdThreeNuc, gdSynNonSyn, gdNeiGojobori, gdPropDist, gdDiffSynNonsyn},
         false,
         true,
         false,
         false,
         true,
         true,
         true},
        {"syn ratio",
         {gdPairwise, gdThreeNuc, gdSynNonSyn, gdLWL, gdRatioSynNonsyn},
         false,
         true,
         false,
         false,
         false,
         true,
         false},
        {"four-fold sites",
         {gdPairwise, gdThreeNuc, gdSynNonSyn, gdLWL, gdNoOf4FoldSites},
         false,
         true,
         false,
         false,
         false,
         false,
         false},
        {"z-test",
         {gdZSelectionTest, gdPairwise, gdThreeNuc, gdSynNonSyn, gdNeiGojobori},
         false,
         true,
         false,
         false,
         true,
         true,
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TDistPack pack;
        for (TDistType t : c.flags)
            pack.AddType(t);
        EXPECT_EQ(pack.AllowsHeterogeneousPattern(), c.heterogeneous);
        EXPECT_EQ(pack.CanSeparateTsTv(), c.separateTsTv);
        EXPECT_EQ(pack.SupportsGammaRates(), c.gamma);
        EXPECT_EQ(pack.SupportsGammaAndInvariant(), c.gammaInvariant);
        // For dtdoMLTree the offer follows the gamma with invariant sites column, so HKY gets
        // rates although its plain gamma column is false. For dtdoNJTree no row is offered any,
        // whatever its model supports.
        EXPECT_EQ(pack.OffersRatesForOperation(dtdoMLTree), c.gammaInvariant);
        EXPECT_FALSE(pack.OffersRatesForOperation(dtdoNJTree));
        EXPECT_EQ(pack.HasAnalyticalVariance(), c.analytical);
        EXPECT_EQ(pack.IsVarianceApplicable(), c.variance);
        // A difference of two distances can fall below zero, so the synonymous difference and the
        // Z-test are signed; the ratio of the same quantities is not.
        EXPECT_EQ(pack.IsSignedMeasure(), c.signedMeasure);
    }
    TDistPack family;
    family.AddType(gdNeiGojobori);
    EXPECT_TRUE(family.IsNeiGojoboriFamily());
    // Adding this flag ends the membership even though gdNeiGojobori is still in the pack, so the
    // question cannot be answered by looking for that one flag.
    family.AddType(gdComeronSynNonsyn);
    EXPECT_FALSE(family.IsNeiGojoboriFamily());
}

TEST(DistPack, UnknownFlagsInNameTablesAreReported)
{
    // gdEmbryoWhole has no text in the tables for names and citations, so it shows what happens
    // when a flag lacks an entry there.
    TDistPack pack;
    pack.AddType(gdOneNuc);
    pack.AddType(gdEmbryoWhole);
    {
        // The sink collects the messages meant for the user, and the inner block ends its life
        // before the developer mode part. With IsDeveloper false a failed lookup reports and
        // carries on with an empty or "None" result.
        TRecordingSink sink;
        IsDeveloper = false;
        // Two blanks remain: one from the prefix "Nucleotide: " and one that stands before the
        // empty component, with no model name between them.
        EXPECT_EQ(pack.Name(), "Nucleotide:  ");
        EXPECT_EQ(pack.MethodCitation(), "None");
        // Each of the two calls above reports once. ASSERT stops the test here, because the next
        // checks index the list.
        ASSERT_EQ(sink.Shown.size(), 2u);
        EXPECT_EQ(sink.Shown[0],
                  "VEXA has encountered an error in retrieving a citation for your "
                  "caption.\r\nPlease report this to the "
                  "authors by the bug report form on our webpage.\r\nTechnical Info: "
                  "TDistPack.GetNameWithoutDistComponent.DistCorrectionName; The value "
                  "\"gdEmbryoWhole\" : TDistType was "
                  "not found (missing case?)");
        EXPECT_TRUE(
            sink.Shown[1].startsWith("VEXA has encountered an error in retriving a citation"));
        EXPECT_TRUE(sink.Shown[1].endsWith(
            "TDistPack.GetMethodCitation.DistCorrectionName; The value \"gdEmbryoWhole\" "
            ": TDistType was not found (missing case?)"));
    }
    // In developer mode the same lookup throws, and its message is the bare technical text without
    // the sentences addressed to users.
    IsDeveloper = true;
    try {
        pack.MethodCitation();
        ADD_FAILURE() << "no error in developer mode";
    } catch (const EVexaError &e) {
        EXPECT_EQ(e.message(),
                  "TDistPack.GetMethodCitation.DistCorrectionName; The value \"gdEmbryoWhole\" : "
                  "TDistType was not found (missing case?)");
    }
    // Developer mode is still on. A flag that has a citation yields it without an exception, even
    // in an unusual mix such as gdHKY in a codon pack, whereas gdTestRandom with gdAmino further
    // down has none and throws.
    TDistPack codon;
    for (TDistType t : {gdSynNonSyn, gdThreeNuc, gdHKY})
        codon.AddType(t);
    EXPECT_EQ(codon.MethodCitation(), "Hasegawa_Kishino_Yano_1985");
    codon.Clear();
    for (TDistType t : {gdAmino, gdThreeNuc, gdTestRandom})
        codon.AddType(t);
    EXPECT_THROW(codon.MethodCitation(), EVexaError);
    // Left on, the global flag would turn reported errors into exceptions in whatever test runs
    // next.
    IsDeveloper = false;
}

TEST(DistPack, StreamLayoutIsTheGoldenBytes)
{
    TDistPack pack;
    for (TDistType t : {gdPairwise, gdOneNuc, gdTamuraNei, gdGamma})
        pack.AddType(t);
    pack.SetGammaParameter(0.5);
    pack.SetBootReps(500);
    pack.SetRandSeed(7);
    // The layout is little-endian: version 1 in four bytes, one byte per flag in 201 slots (4
    // used, 197 zero), the gamma parameter 0.5, the untouched ratio -1.0, then 500 replications,
    // seed 7 and the flag count 4. That makes 4 + 201 + 16 + 12 = 233 bytes. Flags are stored by
    // ordinal, so inserting a value early in the enumeration would change the meaning of packs
    // already stored.
    const QByteArray expected = QByteArray::fromHex("01000000"
                                                    "5101160a") +
                                QByteArray(197, '\0') +
                                QByteArray::fromHex("000000000000e03f"
                                                    "000000000000f0bf"
                                                    "f4010000"
                                                    "07000000"
                                                    "04000000");
    ASSERT_EQ(expected.size(), TDistPack::StreamSize);
    EXPECT_EQ(Written(pack).toHex(), expected.toHex());
}

TEST(DistPack, StreamRoundTripKeepsTheUnstoredFieldsOfTheReader)
{
    TDistPack source = PackFrom(
        dtdoWithinGroupMean,
        {"Substitutions Type=Amino acid", "Model/Method=LG with Freqs. (+F) model",
         "Rates among Sites=Gamma Distributed (G)", "Gamma Parameter=1.25",
         "No of Discrete Gamma Categories=8", "Genetic Code Table=Standard",
         "Variance Estimation Method=Bootstrap method", "No. of Bootstrap Replications=300"});
    // -0.125 and 1.25 are exact in binary, so the checks after reading can ask for equality
    // without a tolerance.
    source.SetInaRValue(-0.125);
    // The reader starts with other flags, categories and genetic code, which lets the test tell
    // what reading replaces from what it leaves alone.
    TDistPack reader;
    reader.AddType(gdOneNuc);
    reader.SetupFromOptions(dtdoPairwiseDist,
                            {"Rates among Sites=x", "No of Discrete Gamma Categories=3",
                             "Genetic Code Table=Plant Plastid"},
                            false);
    ReadInto(reader, Written(source));
    EXPECT_EQ(Flags(reader), Flags(source));
    EXPECT_EQ(reader.GammaParameter(), 1.25);
    EXPECT_EQ(reader.InaRValue(), -0.125);
    EXPECT_EQ(reader.BootReps(), 300);
    EXPECT_EQ(reader.RandSeed(), source.RandSeed());
    // The stream holds neither the categories nor the genetic code, so the reader keeps 3 and
    // "Plant Plastid" and does not take over 8 and "Standard". A caller who needs them must carry
    // them separately. The descriptions below still agree, as neither value enters the text.
    EXPECT_EQ(reader.NoOfGammaCategories(), 3);
    EXPECT_EQ(reader.GeneticCode(), "Plant Plastid");
    EXPECT_EQ(reader.FullDescription(), source.FullDescription());
}

TEST(DistPack, DamagedStreamsAreRefusedAndChangeNothing)
{
    TDistPack source =
        PackFrom(dtdoPairwiseDist, {"Substitutions Type=Nucleotide", "Model/Method=p-distance"});
    const QByteArray good = Written(source);
    // Returns true only if reading throws EVexaError. The pack is filled first, so the checks also
    // prove that a failed read is all or nothing: its one flag and its gamma parameter must
    // survive.
    auto refused = [](QByteArray ABytes) {
        TDistPack pack;
        pack.AddType(gdAmino);
        pack.SetGammaParameter(9.0);
        try {
            ReadInto(pack, ABytes);
        } catch (const EVexaError &e) {
            EXPECT_FALSE(e.message().isEmpty());
            EXPECT_EQ(pack.Count(), 1);
            EXPECT_EQ(pack.TypeAt(0), gdAmino);
            EXPECT_EQ(pack.GammaParameter(), 9.0);
            return true;
        }
        return false;
    };
    // Runs from an empty stream to one that lacks just its last byte, so no field at the end can
    // be treated as optional.
    for (int length = 0; length < good.size(); ++length)
        EXPECT_TRUE(refused(good.left(length))) << "truncated to " << length;

    struct Damage
    {
        const char *what;
        int offset;
        QByteArray bytes;
    };
    // Offsets follow the golden layout. Flags start at byte 4 and this source fills 4 to 6, so 7
    // is the first empty slot and a flag at 10 leaves a gap before it. Hex 51 is gdPairwise, which
    // the source already holds. The count sits at 229, where 4 disagrees with the three flags
    // present.
    const Damage damages[] = {
        {"newer version", 0, QByteArray::fromHex("02000000")},
        {"version 0", 0, QByteArray::fromHex("00000000")},
        {"ordinal past the enumeration", 5, QByteArray::fromHex("6f")},
        {"repeated flag", 7, QByteArray::fromHex("51")},
        {"flag after an empty slot", 10, QByteArray::fromHex("03")},
        {"count too large", 229, QByteArray::fromHex("04000000")},
        {"negative count", 229, QByteArray::fromHex("ffffffff")},
    };
    for (const Damage &d : damages) {
        // Each damage goes into a fresh copy and replaces as many bytes as it brings, so the
        // length stays right and a refusal cannot come from truncation.
        QByteArray bytes = good;
        bytes.replace(d.offset, d.bytes.size(), d.bytes);
        EXPECT_TRUE(refused(bytes)) << d.what;
    }
}

TEST(DistPack, PublishedPropertiesByName)
{
    const TDistPack pack = PackFrom(
        dtdoPairwiseDist, {"Substitutions Type=Nucleotide", "Model/Method=Tamura-Nei model",
                           "Rates among Sites=Gamma Distributed (G)", "Gamma Parameter=0.5"});
    // The fixed number makes a property added or removed show up here, and the loop proves that
    // each listed name can also be looked up.
    EXPECT_EQ(TDistPack::PublishedPropertyNames().size(), 23);
    for (const QString &name : TDistPack::PublishedPropertyNames())
        EXPECT_TRUE(pack.PublishedProperty(name).has_value()) << name.toStdString();
    EXPECT_EQ(pack.PublishedProperty("MethodCitation")->toString(), "Tamura_Nei_1993");
    // Lookup ignores case. Enumeration values come back as their names, and an unlisted name such
    // as "Citation" gives an empty optional, not an error.
    EXPECT_EQ(pack.PublishedProperty("fulldescription")->toString(), pack.FullDescription());
    EXPECT_EQ(pack.PublishedProperty("DistModel")->toString(), "gdTamuraNei");
    EXPECT_EQ(pack.PublishedProperty("GammaParameter")->toDouble(), 0.5);
    EXPECT_TRUE(pack.PublishedProperty("ComputeGammaParameter")->toBool());
    EXPECT_FALSE(pack.PublishedProperty("Citation").has_value());
}
