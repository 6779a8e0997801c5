/*
 * Renders the caption templates through TLegendGenerator and checks the HTML against committed
 * captions, the findings of an HTML parser and the sentences expected for particular analyses. A
 * rendering goes in a fixed order: load the template, bind the analysis record, the distance
 * options and the trees, then generate. Two tests push the whole template list through Render with
 * one fixed sample, so the output is repeatable text; the later tests build small records and look
 * for single phrases. A rendering test sets up a TTemplateFolder and a RecordingMessageSink anew
 * for each caption, before the generator exists, so no caption depends on the one before it.
 */
#include "results/LegendGenerator.h"

#include "../datamodel/AnalysisTestSupport.h"
#include "ResultsTestSupport.h"
#include "TestDataFiles.h"
#include "datamodel/AnalysisInfo.h"
#include "datamodel/DistPack.h"
#include "datamodel/InputSeqDataPrepare.h"
#include "datamodel/TreePack.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Every template a result presenter loads.
const char *const ShippedTemplates[] = {
    "Default_tree.htm",
    "ml_tree.htm",
    "mp_tree.htm",
    "RelTime.htm",
    "Gene_duplication.htm",
    "Infer_ancesteral_sequences.htm",
    "Molecular_clock.htm",
    "molecular_clock.htm",
    "corrtest.htm",
    "Model_Test_Template.htm",
    "ML_Substitution_Pattern.htm",
    "Estimate_position_by_position_rates.htm",
    "Distance_Matrix.htm",
    "Codon_based_Z_test.htm",
    "Fishers_Exact_Test.htm",
    "Tajima_Rate_Test_Template.htm",
    "Tajima_neutrality_test.htm",
    "Homogeneity_Test.htm",
    "MCL_substitution_pattern.htm",
    "evolutionary_probabilities.htm",
    "default_alignment.template",
};

// A data title taken from a user's file, which must show literally.
const QString HostileTitle = QStringLiteral("<b>x</b><script>");

// The variables the presenters assign, with sample values.
const char *const Variables[][2] = {
    {"Title", "<b>x</b><script>"},
    {"ModelName", "Kimura (1980) 2-parameter model"},
    {"FullModelName", "Kimura (1980) 2-parameter model (+G)"},
    {"LogL", "-1234.567"},
    {"GammaPara", "0.5000"},
    {"PropOfInvariant", "12"},
    {"NoOfGCats", "4"},
    {"CatRates", "0.03, 0.28, 0.85, 2.84"},
    {"TreeUsedString", "For estimating ML values, a tree topology was "
                       "automatically computed."},
    {"HasBranchLengths", "True"},
    {"HasDataCoverage", "True"},
    {"DisplayingDivTimes", "True"},
    {"DisplayingErrorBars", "True"},
    {"TreeLength", "321"},
    {"CI", "0.61"},
    {"RI", "0.72"},
    {"CompositeIndex", "0.44"},
    {"InfoCI", "0.55"},
    {"InfoRI", "0.66"},
    {"InfoCompositeIndex", "0.36"},
    {"NoOfMPTrees", "3"},
    {"MPTreeIndex", "2"},
    {"LogLikelihoodCE", "-1234.57"},
    {"InitialTree", "Initial tree(s) for the heuristic search were obtained "
                    "automatically by applying the Maximum Parsimony method."},
    {"CurrentSite", "0"},
    {"LogLWithClock", "-1250.1"},
    {"LogLWithoutClock", "-1234.6"},
    {"NoOfParamsWClock", "10"},
    {"NoOfParamsWoClock", "14"},
    {"GammaWClock", "n/a"},
    {"GammaWoClock", "n/a"},
    {"InvarWClock", "n/a"},
    {"InvarWoClock", "n/a"},
    {"MolClockTest", "1.235E-002"},
    {"ChiStatistic", "31.000"},
    {"DegreesOfFreedom", "4"},
    {"NoOfSeqs", "5"},
    {"NoOfSites", "1000"},
    {"NoOfBLenPara", "7"},
    {"NoOfGammaCat", "4"},
    {"SubstitutionType", "Matrix"},
    {"DataType", "DNA"},
    {"FreqA", "25.00%"},
    {"FreqT", "25.00%"},
    {"FreqC", "25.00%"},
    {"FreqG", "25.00%"},
    {"SVR", "0.50"},
    {"Rassumed", "True"},
    {"CorrtestCaptionString", "The rates of neighbouring branches are "
                              "correlated & so < 0.05."},
    {"CorrtestScore", "0.9000"},
    {"IsML", "true"},
    {"Mode", "nucleotide"},
    {"IncludedPositions", "1st+2nd+3rd"},
    {"ChangesConsidered", "All differences"},
    {"ChangeType", "gdAll"},
    {"SequenceA", "Homo sapiens"},
    {"SequenceB", "Pan troglodytes"},
    {"SequenceC", "Gorilla & co"},
    {"m_iii", "900"},
    {"m_ijk", "3"},
    {"m_ijj", "30"},
    {"m_iji", "40"},
    {"m_iij", "27"},
    {"ChiSquare", "   1.43"},
    {"DegFreedom", "1"},
    {"ChiSquareP", "0.23171"},
    {"S", "50"},
    {"pS", "0.050000"},
    {"pi", "0.020000"},
    {"a1", "2.083333"},
    {"Theta", "0.024000"},
    {"Diff", "-4.000000e+000"},
    {"SE", "2.000000e+000"},
    {"D", "-2.000000"},
    {"k1", "4.000"},
    {"k2", "5.000"},
    {"R", "2.250"},
    {"MCLType", "Pattern"},
    {"Qaa", "-"},
    {"Qat", "5.00"},
    {"Qac", "5.00"},
    {"Qag", "15.00"},
    {"Qta", "5.00"},
    {"Qtt", "-"},
    {"Qtc", "15.00"},
    {"Qtg", "5.00"},
    {"Qca", "5.00"},
    {"Qct", "15.00"},
    {"Qcc", "-"},
    {"Qcg", "5.00"},
    {"Qga", "15.00"},
    {"Qgt", "5.00"},
    {"Qgc", "5.00"},
    {"Qgg", "-"},
    {"WindowCaption", "VX: Alignment Explorer (<b>x</b><script>.fas)"},
};

// One fixed analysis for all templates. The committed captions were made from these values, so
// changing a number here changes the expected text of the captions that print it.
struct TSampleResult
{
    TAnalysisInfo Record;
    TDistPack Distances;
    TTreePack Trees;
    TSampleResult()
    {
        Record.NoOfSeqs = 5;
        Record.NoOfSites = 1000;
        Record.Flags = 0x8; // complete deletion
        // The file name carries the markup too, so a caption that prints the file name is held to
        // the same literal display as one that prints the title.
        Record.DataFilename = HostileTitle + QStringLiteral(".fas");
        Distances.AddType(gdOneNuc);
        Distances.AddType(gdKimura2para);
        Trees.AddType(ttNJ);
        Trees.SetBootReps(500);
        // The record owns a pack of its own, filled separately from Distances. The two agree
        // except for gdPairwise, which only the record's pack holds, so an option added to one has
        // to be added to the other by hand.
        Record.MyDistPack = std::make_unique<TDistPack>();
        Record.MyDistPack->AddType(gdPairwise);
        Record.MyDistPack->AddType(gdOneNuc);
        Record.MyDistPack->AddType(gdKimura2para);
    }
};

// Gives the caption of ATemplate for the sample, or an empty string when the template does not
// load, which callers can test for. AShown is the caller's sink; a message recorded in it counts
// as a failure even if a caption came out.
QString Render(const QString &ATemplate, RecordingMessageSink &AShown)
{
    TLegendGenerator generator;
    if (!generator.LoadTemplate(ATemplate))
        return QString();
    const TSampleResult sample;
    generator.BindData(sample.Record);
    generator.BindData(sample.Distances);
    generator.BindData(sample.Trees);
    // One table serves every template, so a name added for one template is assigned for all the
    // others as well.
    for (const auto &v : Variables)
        generator.AssignData(QString::fromUtf8(v[0]), QString::fromUtf8(v[1]));
    // The table is ready-made markup and goes in through AssignHtml. Values given to AssignData,
    // such as the Title with its tags, have to come out as literal text instead.
    generator.AssignHtml(
        QStringLiteral("MatrixTable"),
        QStringLiteral("<table><tr><th>Model</th><th>BIC</th></tr>"
                       "<tr class=\"lastRow\"><td>K2+G</td><td>2468.1</td></tr></table>"));
    QString html;
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and compile only in
    // void functions. After a failure the function goes on and returns whatever html holds.
    EXPECT_TRUE(generator.GenerateLegend(html)) << ATemplate.toStdString();
    EXPECT_TRUE(AShown.shown.isEmpty())
        << ATemplate.toStdString() << ": " << AShown.shown.join(u'\n').toStdString();
    return html;
}

// A distance analysis of 4 sequences and 100 sites with the options ATypes.
std::unique_ptr<TAnalysisInfo> DistanceRecord(const std::vector<TDistType> &ATypes)
{
    auto record = std::make_unique<TAnalysisInfo>();
    record->NoOfSeqs = 4;
    record->NoOfSites = 100;
    // MyDistPack is a pointer, so the pack has to be created before options can be added. It is
    // created for an empty ATypes too, which CaptionFor relies on when it dereferences the pack.
    record->MyDistPack = std::make_unique<TDistPack>();
    for (TDistType t : ATypes)
        record->MyDistPack->AddType(t);
    return record;
}

// The caption of a loaded template for ARecord and its distance options,
// the trees made by neighbor-joining.
QString CaptionFor(TLegendGenerator &AGenerator, const TAnalysisInfo &ARecord)
{
    // ARecord.MyDistPack must not be null. Binding the record's own pack, and not a second one,
    // keeps the record and the distance options in agreement.
    TTreePack trees;
    trees.AddType(ttNJ);
    AGenerator.BindData(ARecord);
    AGenerator.BindData(*ARecord.MyDistPack);
    AGenerator.BindData(trees);
    QString html;
    EXPECT_TRUE(AGenerator.GenerateLegend(html));
    return html;
}

// Gives the file's text read as UTF-8, or a null string if it cannot be opened. A missing
// committed caption therefore shows up as a text mismatch, because the rendered side was already
// asserted to be non-empty.
QString ReadFile(const QString &APath)
{
    QFile file(APath);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Replaces the file if it exists; its folder must exist already, since QFile creates none. A
// failed ASSERT leaves only this helper: the failure is recorded, but the calling test carries on
// with its next statement.
void WriteFile(const QString &APath, const QString &AText)
{
    QFile file(APath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << APath.toStdString();
    file.write(AText.toUtf8());
}

// Every dot becomes an underscore before the new ending is added, so "Default_tree.htm" gives
// "Default_tree_htm.html" and "default_alignment.template" gives
// "default_alignment_template.html". Letter case is kept: the captions of "Molecular_clock.htm"
// and "molecular_clock.htm" differ only in their first letter and need a case-sensitive file
// system to stay apart.
QString CaptionFileName(const char *ATemplate)
{
    return QString::fromUtf8(ATemplate).replace(u'.', u'_') + QStringLiteral(".html");
}

} // namespace

// Compares the full text, so a change of wording, spacing or style rule in a template fails here
// until the committed caption is replaced. The checks before the comparison hold whatever the
// committed file says, so a bad caption cannot pass merely by being committed.
TEST(ShippedTemplatesTest, EveryTemplateRendersAsTheCommittedCaption)
{
    const QString committed = QStringLiteral(VEXA_TEST_DATA_DIR "/results/captions/");
    // Names an existing folder that receives the newly rendered captions; unset or empty means
    // nothing is written. The comparison runs either way, so a run that writes changed captions
    // still reports them as different.
    const QString remakeInto = qEnvironmentVariable("VEXA_CAPTION_OUT");
    for (const char *name : ShippedTemplates) {
        // Write is not called on this folder, so no test text takes the place of a shipped
        // template.
        TTemplateFolder folder;
        RecordingMessageSink shown;
        const QString html = Render(QString::fromUtf8(name), shown);
        // This ends the whole test, not just this round of the loop, so templates later in the
        // list go unchecked until the named one renders.
        ASSERT_FALSE(html.isEmpty()) << name;
        // The data title shows literally and never as markup.
        EXPECT_FALSE(html.contains(HostileTitle)) << name;
        EXPECT_FALSE(html.contains(QStringLiteral("<script"))) << name;
        // The style rules contain braces of their own, so only the text from the end of the style
        // element on is searched. Without a style element indexOf gives -1, and mid then returns
        // the entire caption, which is searched from its start.
        EXPECT_FALSE(html.mid(html.indexOf(QStringLiteral("</style>"))).contains(u'{'))
            << name << ": a tag was left in the caption";
        // Model names arrive with their own "model" (and rate suffix).
        EXPECT_FALSE(
            html.contains(QRegularExpression(QStringLiteral("model( \\([^)]*\\))? model"))))
            << name << ": the model is named twice";
        // Uses the same file name as the committed caption, so a written file can be compared with
        // its counterpart or put in its place directly.
        if (!remakeInto.isEmpty())
            WriteFile(remakeInto + u'/' + CaptionFileName(name), html);
        EXPECT_EQ(html, ReadFile(committed + CaptionFileName(name))) << name;
    }
}

// Needs no Python, as it reads only the stored report. The report holds one line for each
// template, 21 at present, so a template added to the list also needs a line in the report. The
// second tab-separated field must be 0.
TEST(ShippedTemplatesTest, CommittedCaptionsParseWithoutErrors)
{
    // The report html5lib wrote on the committed captions.
    const QStringList report = ReadTestDataLines(QStringLiteral("results/html5lib_report.tsv"));
    ASSERT_EQ(report.size(), int(std::size(ShippedTemplates)));
    for (const QString &line : report) {
        const QStringList fields = line.split(u'\t');
        // Asserted before the loop body reads fields[1], since indexing a list past its end is not
        // allowed.
        ASSERT_GE(fields.size(), 2) << line.toStdString();
        EXPECT_EQ(fields[1], QStringLiteral("0")) << line.toStdString();
    }
}

// Makes the same check on captions rendered now, by running the checking script over a temporary
// folder. It covers what the stored report cannot: captions that have changed since the report was
// written.
TEST(ShippedTemplatesTest, CaptionsOfThisBuildParseWithoutErrors)
{
    QTemporaryDir dir;
    for (const char *name : ShippedTemplates) {
        TTemplateFolder folder;
        RecordingMessageSink shown;
        WriteFile(dir.filePath(CaptionFileName(name)), Render(QString::fromUtf8(name), shown));
    }
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral(VEXA_TEST_DATA_DIR "/results/check_captions.py"), dir.path()});
    // Waits at most 120000 ms, which is two minutes. The call also returns false if the
    // interpreter could not be started, so that case fails the test and does not skip it.
    ASSERT_TRUE(p.waitForFinished(120000));
    // Exit code 3 has to be tested before the general check for 0 below, which would turn the
    // missing library into a failure.
    if (p.exitCode() == 3)
        GTEST_SKIP() << "python3-html5lib is not installed";
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // Splitting at line feeds leaves an empty part after a final one. Kept, it would make the
    // count 22 and not 21.
    const QStringList lines =
        QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), int(std::size(ShippedTemplates)));
    // section(tab, 1, 1) is the second field, and an empty string when a line has no tab, so a
    // malformed line fails the comparison without an index going out of range.
    for (const QString &line : lines)
        EXPECT_EQ(line.section(u'\t', 1, 1), QStringLiteral("0")) << line.toStdString();
}

// Runs three templates with five option sets each, 15 captions in all.
TEST(ShippedTemplatesTest, CaptionsNameTheDistanceMethodAsInProse)
{
    // The method is named as a reader would write it, without the data-type prefix of the option
    // lists.
    struct TCase
    {
        std::vector<TDistType> Types;
        const char *Method;
    };
    // The first option is the data type and the second the one that decides the name. Further
    // options leave the name alone: gdTamuraNei with gdGamma is still "Tamura-Nei", and
    // gdNeiGojobori with gdJukesCantor still "Nei-Gojobori".
    const TCase cases[] = {
        {{gdOneNuc, gdMCL}, "Maximum Composite Likelihood"},
        {{gdOneNuc, gdPropDist}, "p-distance"},
        {{gdOneNuc, gdTamuraNei, gdGamma}, "Tamura-Nei"},
        {{gdAmino, gdPoisson}, "Poisson correction"},
        {{gdSynNonSyn, gdNeiGojobori, gdJukesCantor}, "Nei-Gojobori"},
    };
    for (const char *name : {"Default_tree.htm", "Distance_Matrix.htm", "Codon_based_Z_test.htm"}) {
        for (const TCase &c : cases) {
            TTemplateFolder folder;
            RecordingMessageSink shown;
            TLegendGenerator generator;
            ASSERT_TRUE(generator.LoadTemplate(QString::fromUtf8(name)));
            const auto record = DistanceRecord(c.Types);
            // Holds the same options as the record's pack, so the two bound sources cannot
            // contradict each other.
            TDistPack pack;
            for (TDistType t : c.Types)
                pack.AddType(t);
            TTreePack trees;
            trees.AddType(ttNJ);
            generator.BindData(*record);
            generator.BindData(pack);
            generator.BindData(trees);
            QString html;
            ASSERT_TRUE(generator.GenerateLegend(html)) << name;
            // The words on both sides are part of the search. For gdPropDist it is " the
            // p-distance method", which a prefix between "the" and the name would break.
            const QString phrase =
                QStringLiteral(" the ") + QString::fromUtf8(c.Method) + QStringLiteral(" method");
            EXPECT_TRUE(html.contains(phrase)) << name << ": " << c.Method;
            for (const char *prefix : {"Nucleotide:", "Amino:", "Codon:"})
                EXPECT_FALSE(html.contains(QString::fromUtf8(prefix))) << name << ": " << c.Method;
        }
    }
}

TEST(ShippedTemplatesTest, CaptionsSayWhichDistanceVariantWasComputed)
{
    // The engine takes the frequency-based models' base composition from the
    // pair compared and scales LogDet by (1 - sum of squared mean frequencies) / 3.
    const QString logDet = QStringLiteral("d = \u2212(b/3)[ln det F");
    // Only the common tail of the sentence. The cases put "The base frequencies were " or "The G+C
    // content was " in front of it, depending on the model.
    const QString perPair =
        QStringLiteral("estimated separately for each pair of sequences, from the two "
                       "sequences compared.");
    const QString perSequence = QStringLiteral("estimated for each sequence of a pair separately.");
    struct TCase
    {
        std::vector<TDistType> Types;
        // Text that the caption must contain. Empty means that the caption must contain none of
        // the three phrases above.
        QString Says;
    };
    // gdTamuraNei appears twice to show that the option beside it picks the wording: with gdGamma
    // the frequencies are given as estimated per pair, with gdHetero as estimated per sequence.
    const TCase cases[] = {
        {{gdOneNuc, gdLogDet}, logDet},
        {{gdOneNuc, gdTamuraNei, gdGamma}, QStringLiteral("The base frequencies were ") + perPair},
        {{gdOneNuc, gdTamuraNei, gdHetero},
         QStringLiteral("The base frequencies were ") + perSequence},
        {{gdOneNuc, gdTajimaNei}, QStringLiteral("The base frequencies were ") + perPair},
        {{gdOneNuc, gdTamura, gdGamma}, QStringLiteral("The G+C content was ") + perPair},
        {{gdOneNuc, gdKimura2para}, QString()},
        {{gdAmino, gdPoisson}, QString()},
    };
    for (const char *name : {"Default_tree.htm", "Distance_Matrix.htm"}) {
        for (const TCase &c : cases) {
            SCOPED_TRACE(name);
            TTemplateFolder folder;
            RecordingMessageSink shown;
            TLegendGenerator generator;
            ASSERT_TRUE(generator.LoadTemplate(QString::fromUtf8(name)));
            // The temporary record lives until the end of this full statement, so the reference
            // handed to CaptionFor stays valid while the caption is generated.
            const QString html = CaptionFor(generator, *DistanceRecord(c.Types));
            if (c.Says.isEmpty()) {
                for (const QString &phrase : {logDet, perPair, perSequence})
                    EXPECT_FALSE(html.contains(phrase)) << html.toStdString();
            } else {
                EXPECT_TRUE(html.contains(c.Says)) << html.toStdString();
            }
        }
    }
}

TEST(ShippedTemplatesTest, CodonPositionsAreNamedOnlyWhenTheAnalysisChoseThem)
{
    // Codon-by-codon analyses of coding data choose no positions: the caption keeps quiet about
    // them.
    TTestDataInfo coding;
    coding.Seq = coding.Nucleotide = coding.Coding = true;
    // A null Sentence means that the caption must not mention codon positions at all, which goes
    // with Positions of 0.
    const struct
    {
        std::uint32_t Positions;
        const char *Sentence;
    } cases[] = {{0, nullptr}, {AnalysisFlag::ThirdPos, "Codon positions included were 3rd."}};
    for (const auto &c : cases) {
        TTemplateFolder folder;
        RecordingMessageSink shown;
        TLegendGenerator generator;
        ASSERT_TRUE(generator.LoadTemplate(QStringLiteral("Default_tree.htm")));
        TAnalysisInfo record;
        record.NoOfSeqs = 4;
        record.NoOfSites = 100;
        // Flags is set as a whole, so the position bit is the only flag that differs from zero in
        // the second case and no flag is set in the first.
        record.Flags = c.Positions;
        record.MyDistPack = std::make_unique<TDistPack>();
        for (TDistType t : {gdSynNonSyn, gdNeiGojobori, gdJukesCantor, gdSynOnly})
            record.MyDistPack->AddType(t);
        const QString html = CaptionFor(generator, record);
        // An empty caption would satisfy the check for an absent sentence, so it is ruled out
        // first.
        ASSERT_FALSE(html.isEmpty());
        if (c.Sentence)
            EXPECT_TRUE(html.contains(QString::fromUtf8(c.Sentence))) << html.toStdString();
        else
            EXPECT_FALSE(html.contains(QStringLiteral("Codon positions"))) << html.toStdString();
    }
}

// Each case pairs a sentence that must appear with a text that must not, so a caption carrying two
// alternative wordings at once fails as well.
TEST(ShippedTemplatesTest, CaptionsNameTheDistanceUnitAndWhatTheTaxaAre)
{
    struct TCase
    {
        const char *Name;
        const char *Template;
        // Zero stands for a tree made from a distance matrix: with 5 sequences and 0 sites the
        // caption counts "5 taxa", with 1000 sites "5 nucleotide sequences" or, when Amino is set,
        // "5 amino acid sequences".
        int NoOfSites;
        bool Amino;
        const char *Expected;
        const char *Absent;
        // Comes last and has a default, so cases without standard errors can leave it out. gdNone
        // is then not added to the pack.
        TDistType Variance = gdNone;
    };
    const TCase cases[] = {
        {"pairwise distances", "Distance_Matrix.htm", 1000, false,
         "Estimates of the number of base substitutions per site between sequences are shown.",
         "The  are shown"},
        // The standard errors say how they were made; the bootstrap's with its replicates.
        {"bootstrap standard errors", "Distance_Matrix.htm", 1000, false,
         "Standard error estimates, obtained by a bootstrap procedure (250 replicates), are shown.",
         "Standard error estimates are shown.", gdBootstrapVar},
        {"analytical standard errors", "Distance_Matrix.htm", 1000, false,
         "Standard error estimates are shown.", "bootstrap", gdAnalyticalVar},
        {"tree of a distance matrix", "Default_tree.htm", 0, false,
         "This analysis involved 5 taxa.", "5 nucleotide"},
        {"tree of nucleotide sequences", "Default_tree.htm", 1000, false,
         "This analysis involved 5 nucleotide sequences.", "taxa."},
        {"tree of amino acid sequences", "Default_tree.htm", 1000, true,
         "This analysis involved 5 amino acid sequences.", "nucleotide"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TTemplateFolder folder;
        RecordingMessageSink shown;
        TLegendGenerator generator;
        ASSERT_TRUE(generator.LoadTemplate(QString::fromUtf8(c.Template)));
        TAnalysisInfo record;
        record.NoOfSeqs = 5;
        record.NoOfSites = c.NoOfSites;
        record.MyDistPack = std::make_unique<TDistPack>();
        record.MyDistPack->AddType(gdPairwise);
        record.MyDistPack->AddType(c.Amino ? gdAmino : gdOneNuc);
        record.MyDistPack->AddType(c.Amino ? gdPoisson : gdKimura2para);
        if (c.Variance != gdNone)
            record.MyDistPack->AddType(c.Variance);
        // Set in every case, although only the bootstrap sentence prints the 250. The analytical
        // case thereby shows that a replicate count alone does not bring the word "bootstrap" into
        // the caption.
        record.MyDistPack->SetBootReps(250);
        const QString html = CaptionFor(generator, record);
        ASSERT_FALSE(html.isEmpty());
        EXPECT_TRUE(html.contains(QLatin1String(c.Expected))) << html.toStdString();
        EXPECT_FALSE(html.contains(QLatin1String(c.Absent))) << html.toStdString();
    }
}
