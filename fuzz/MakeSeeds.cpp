// Writes the seed inputs of the session-part readers with the system's own
// writers: vexa_fuzz_seeds <corpus folder>. The text readers' seeds are
// small files taken from the test fixtures or written by hand.
#include "datafiles/AlignmentSessionFile.h"
#include "datamodel/AnalysisInfo.h"
#include "datamodel/CalibrationData.h"
#include "datamodel/DistPack.h"
#include "datamodel/DomainInfo.h"
#include "datamodel/InputDistData.h"
#include "datamodel/InputSeqData.h"
#include "datamodel/OtuInfo.h"
#include "datamodel/PartitionList.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "datamodel/TreePack.h"
#include "foundation/SessionStream.h"
#include "likelihood/MLModels.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "likelihood/ProteinModels.h"
#include "treecontrol/NodeAttrib.h"
#include "treecontrol/TreeBox.h"
#include "treewindows/TreeViewModel.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <cstdio>
#include <functional>

namespace {

// The first byte picks the version the harness reads the part as: 0 is the
// newest layout, 1 the one before it.
void WriteSeed(const QDir &AFolder, const char *AReader, const char *AName, char AVersionPick,
               const std::function<void(TSessionWriter &)> &AWrite)
{
    // The array already holds the version byte when the buffer opens, and Append makes the writer
    // continue behind it. With WriteOnly alone, writing would start at position 0 and replace that
    // byte.
    QByteArray bytes(1, AVersionPick);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly | QIODevice::Append);
    TSessionWriter writer(buffer);
    AWrite(writer);
    buffer.close();
    // The path is relative to AFolder and mkpath makes missing parents, so the first seed also
    // creates the corpus folder itself.
    AFolder.mkpath(QLatin1String(AReader));
    QFile file(AFolder.filePath(QLatin1String(AReader) + QLatin1Char('/') + QLatin1String(AName)));
    // A short write counts as a failure too. Either case ends the whole program with code 1, so a
    // run that returns normally has got past this check for each seed.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        std::exit(1);
    }
}

// A whole file as the seed, for the readers of complete files.
void WriteFileSeed(const QDir &AFolder, const char *AReader, const char *AName,
                   const QByteArray &ABytes)
{
    // Unlike WriteSeed, this puts no version byte in front: ABytes reach the disk unchanged, as a
    // complete file carries its own header.
    AFolder.mkpath(QLatin1String(AReader));
    QFile file(AFolder.filePath(QLatin1String(AReader) + QLatin1Char('/') + QLatin1String(AName)));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(ABytes) != ABytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        std::exit(1);
    }
}

QByteArray FileBytes(const QString &AFileName)
{
    QFile file(AFileName);
    // Failure ends the program here, so callers need no check of their own. An empty file is not a
    // failure and gives an empty array.
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(AFileName));
        std::exit(1);
    }
    return file.readAll();
}

// Data sessions of a small coding sequence data set and a distance data set.
void WriteDataSessionSeeds(const QDir &ACorpus)
{
    // SaveSession takes a file name, not a stream, so each session goes through this scratch file
    // and is read back. Both sessions use the same file, and it is removed at the end.
    const QString file = ACorpus.filePath(QStringLiteral("session.tmp"));
    TD_InputSeqData seq;
    seq.IsNuc = seq.IsCoding = true;
    seq.NoOfTaxa = 3;
    // Nine sites make three whole codons. The figure has to agree with the length of each row
    // below and with the nine domain marks.
    seq.NoOfSites = 9;
    seq.OtuInfos = std::make_unique<TAllOtuInfo>();
    seq.OtuInfos->SetNoOfOtus(3);
    const char *rows[] = {"ATGAAACCC", "ATGAAGCCG", "ATG-CCCCT"};
    for (int i = 0; i < 3; ++i) {
        auto otu = std::make_unique<TOtuInfo>();
        otu->Id = i;
        otu->Name = QStringLiteral("taxon %1").arg(i + 1);
        // Just the third taxon has a group; the other two keep an empty group name, so the seed
        // holds both cases.
        otu->GroupName = i == 2 ? QStringLiteral("outgroup") : QString();
        otu->IsUsed = true;
        // The sequence has to be set before SetOtu, because the move leaves otu null.
        seq.SetSequence(*otu, rows[i]);
        seq.OtuInfos->SetOtu(i, std::move(otu));
    }
    seq.AllDomainInfo = std::make_unique<TAllDomainInfo>();
    seq.DomainMarks = std::make_unique<TAllSiteDomainMark>();
    seq.DomainMarks->SetNoOfSites(9);
    auto gene = std::make_unique<TDomainInfo>();
    gene->Name = QStringLiteral("Data");
    gene->IsCoding = true;
    // Both ends are counted from 0 and belong to the domain: 0 to 8 covers all nine sites, the
    // same ones the loop below marks.
    gene->FromSite = 0;
    gene->ToSite = 8;
    // Add takes over the object and gene is null afterwards. The returned pointer is what the nine
    // site marks share, so they refer to the domain held in the list, not to copies.
    TDomainInfo *domain = seq.AllDomainInfo->Add(std::move(gene));
    for (int s = 0; s < 9; ++s)
        seq.DomainMarks->SetItems(s, domain);
    // Index 4 is the fifth site, the middle position of the second codon.
    seq.DomainMarks->SetSiteLabel(4, QChar('+'));
    seq.Initialize();
    // Stopping here keeps FileBytes from picking up a session that was not saved.
    if (!seq.SaveSession(file, QStringLiteral("Seeds"), QStringLiteral("three coding taxa")))
        std::exit(1);
    WriteFileSeed(ACorpus, "data_session", "coding_sequences", FileBytes(file));

    TD_InputDistdata dist;
    dist.OtuInfos = std::make_unique<TAllOtuInfo>();
    dist.OtuInfos->SetNoOfOtus(3);
    for (int i = 0; i < 3; ++i) {
        auto otu = std::make_unique<TOtuInfo>();
        otu->Id = i;
        otu->Name = QStringLiteral("t%1").arg(i + 1);
        otu->IsUsed = true;
        dist.OtuInfos->SetOtu(i, std::move(otu));
        // The row is filled over its full width, so both halves of the matrix are present and
        // equal: entries (0,1) and (1,0) are 0.1, (0,2) is 0.2, (1,2) is 0.3, and the diagonal is
        // 0.
        double *row = dist.OtuInfos->AllocateDistRow(i);
        for (int j = 0; j < 3; ++j)
            row[j] = i == j ? 0.0 : 0.1 * (i + j);
    }
    dist.Initialize();
    // The scratch file can be overwritten now, as the sequence session has already been copied
    // into the corpus.
    dist.SaveSession(file, QStringLiteral("Seeds"), QStringLiteral("three taxa"));
    WriteFileSeed(ACorpus, "data_session", "distances", FileBytes(file));
    QFile::remove(file);
}

void WriteAlignmentSessionSeeds(const QDir &ACorpus)
{
    TAlignmentSession session;
    session.Grid.Title = QStringLiteral("Seeds");
    session.Grid.IsProteinCoding = true;
    session.Grid.CodeTableName = QStringLiteral("Standard");
    // One letter per codon, 64 in all, with the bases in the order T, C, A, G and * for a stop.
    // ATG is at 2*16 + 0*4 + 3 = 35, where the letter is M.
    session.Grid.CodeTable =
        QStringLiteral("FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG");
    session.Grid.Sequences = {{QStringLiteral("one"), {}, {}, QStringLiteral("ATGAAACCC"), 0, {}},
                              {QStringLiteral("two"), {}, {}, QStringLiteral("ATGAAG-CG"), 2, {}}};
    WriteFileSeed(ACorpus, "alignment_session", "two_sequences", AlignmentSessionBytes(session));
    // The same session object is changed and written again, so whatever is not set here, such as
    // the title and the code table, carries over from the first seed.
    session.Grid.GridVersion = 112;
    session.Grid.IsDNA = session.Grid.IsProteinCoding = false;
    session.Grid.Sequences = {{QStringLiteral("p"), {}, {}, QStringLiteral("MKVL"), 0, {}},
                              {QStringLiteral("q"), {}, {}, QStringLiteral("MK-L"), 0, {}}};
    WriteFileSeed(ACorpus, "alignment_session", "protein_grid_112", AlignmentSessionBytes(session));
}

std::unique_ptr<TTreeList> TreesOf(const char *ANewick)
{
    auto list = std::make_unique<TTreeList>();
    // The text may hold several trees, each ended by a semicolon. Text that cannot be read ends
    // the program, so callers can use the list without a check.
    if (!list->ImportFromNewick(QLatin1String(ANewick), nullptr, false)) {
        std::fprintf(stderr, "cannot read the seed trees %s\n", ANewick);
        std::exit(1);
    }
    return list;
}

void WriteTreeSessionSeed(const QDir &ACorpus, const char *AName, TTreeViewModel &AModel)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    AModel.WriteSession(buffer);
    WriteFileSeed(ACorpus, "tree_session", AName, bytes);
}

// Tree-explorer sessions of a tree file, a distance tree with its matrix and
// bootstrap consensus, a likelihood tree and a dated tree, each small.
void WriteTreeSessionSeeds(const QDir &ACorpus)
{
    const char *five = "((a:0.1,b:0.2):0.05,(c:0.3,d:0.1):0.02,e:0.4);";
    {
        TTreeViewModel model;
        // The first tree has branch lengths and the support values 90 and 60; the second has a
        // bare topology, so one file covers both forms.
        model.DisplayTreeList(TreesOf("((a:1,b:2)90:0.5,(c:1,d:1)60:0.5,e:3);((a,c),(b,d),e);"));
        WriteTreeSessionSeed(ACorpus, "tree_file", model);
    }
    {
        auto info = std::make_unique<TAnalysisInfo>();
        info->InitialUsrOperation = dtdoNJTree;
        info->DataFilename = QStringLiteral("seeds.vex");
        // Five has to match the leaves a to e of the tree and the 5 by 5 matrix below.
        info->NoOfSeqs = 5;
        info->MyTreePack = std::make_unique<TTreePack>();
        for (TTreeType type : {ttNJ, ttInferTree, ttBootstrap})
            info->MyTreePack->AddType(type);
        info->MyDistPack = std::make_unique<TDistPack>();
        info->MyDistPack->AddType(gdPropDist);
        info->MyOriD = TDoubleMatrix(5, std::vector<double>(5));
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 5; ++j)
                info->MyOriD[size_t(i)][size_t(j)] = i == j ? 0.0 : 0.1 * (i + j);
        info->SetMyOriTreeList(TreesOf(five));
        // Three replicate trees over the same five names. The pair a,b is grouped in the first and
        // third, so that split occurs in 2 of 3, while a,c occurs in 1 of 3.
        const auto boot = TreesOf("((a,b),(c,d),e);((a,c),(b,d),e);((a,b),(c,e),d);");
        info->MyBootPartitions = std::make_unique<TPartitionList>(boot->NoOfOTUs(), 0);
        info->MyBootPartitions->AddTreeList(*boot, false);
        // Names are copied by index from the same list that supplied the partitions, so that each
        // index means the same taxon in both.
        for (int i = 0; i < boot->NoOfOTUs(); ++i)
            info->MyBootPartitions->SetOTUName(i, boot->OTUName(i));
        TTreeViewModel model;
        // The model takes over the record, and info is null afterwards; everything has to be
        // filled in before this call.
        model.SetAnalysisInfo(std::move(info), true);
        WriteTreeSessionSeed(ACorpus, "distance_bootstrap", model);
    }
    {
        const QStringList seqs{QStringLiteral("ACGTACGTAAGT"), QStringLiteral("ACGTACGAAAGT"),
                               QStringLiteral("ACCTACGTTAGT"), QStringLiteral("TCGTAC-TAAGC"),
                               QStringLiteral("ACGAACGTAAGG")};
        auto list = TreesOf("((a:0.1,b:0.2):0.05,(c:0.3,d:0.1):0.02,e:0.4);");
        auto model = std::make_unique<THKYModel>(0.5, true, 2);
        model->SetParamsFromSeqs(seqs);
        // The analyzer gets a clone because the list must keep its own tree, which is given the
        // likelihood value and handed to the record below.
        auto analyzer =
            std::make_unique<TMLTreeAnalyzer>(seqs, list->Items(0)->Clone(), std::move(model));
        analyzer->SetNoOfThreads(1);
        analyzer->Initialize();
        list->ValueName = QStringLiteral("LogL");
        // Read the value while analyzer still owns the object: it is moved into the record further
        // down. Unlike the analyses in main, this one is initialized on a given tree and not
        // optimized.
        list->Items(0)->Value = analyzer->GetLogLikelihood();
        auto info = std::make_unique<TAnalysisInfo>();
        info->InitialUsrOperation = dtdoMLTree;
        info->DataFilename = QStringLiteral("seeds.vex");
        info->NoOfSeqs = 5;
        info->NoOfSites = 12;
        info->MyTreePack = std::make_unique<TTreePack>();
        for (TTreeType type : {ttML, ttInferTree})
            info->MyTreePack->AddType(type);
        info->MyMLAnalyzer = std::move(analyzer);
        info->SetMyOriTreeList(std::move(list));
        TTreeViewModel view;
        view.SetAnalysisInfo(std::move(info), true);
        WriteTreeSessionSeed(ACorpus, "likelihood", view);
    }
    {
        TTreeViewModel model;
        // The text is parsed twice because each call takes over a list of its own; the plain and
        // the dated tree share no nodes.
        model.DisplayTreeList(TreesOf(five));
        model.SetTimedTreeList(TreesOf(five));
        WriteTreeSessionSeed(ACorpus, "dated_tree", model);
    }
}

} // namespace

// Returns 2 for a wrong argument count and 0 when all seeds are written; the helpers leave with 1
// on a failed read or write.
int main(int argc, char **argv)
{
    // The tree box measures names with font metrics, which need a GUI
    // application; the offscreen platform needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt reads the platform variable while this object is built, so it has to be set earlier. The
    // constructor also removes Qt's own options from argc, which is why the arguments are counted
    // afterwards.
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: vexa_fuzz_seeds <corpus folder>\n");
        return 2;
    }
    const QDir corpus(QString::fromLocal8Bit(argv[1]));

    // The quoted name holds a space, and the second tree has neither lengths nor support values,
    // so the part covers those cases as well.
    TTreeList list;
    list.ImportFromNewick(
        QStringLiteral("((alpha:0.1,beta:0.2)90:0.05,(gamma:0.3,'delta x':0.4)75:0.06);"
                       "((alpha,gamma),(beta,'delta x'));"),
        nullptr, false);
    WriteSeed(corpus, "tree_list_part", "two_trees", 1,
              [&](TSessionWriter &F) { list.WriteToSessionFile(F); });
    // Just the first tree of the list, written without the list around it.
    WriteSeed(corpus, "tree_data_part", "four_taxa", 1,
              [&](TSessionWriter &F) { list.Items(0)->WriteToFile(F); });

    {
        // Tree-box parts: a list tree shown with a subtree attribute and
        // groups, and the consensus tree shown.
        TTreeBox box;
        auto trees = std::make_unique<TTreeList>();
        trees->ImportFromNewick(
            QStringLiteral("((a:1,b:2):0.5,(c:1,d:1):0.5,e:3);((a:1,c:2):0.5,(b:1,d:1):0.5,e:3);"
                           "((a:1,b:2):0.5,(c:1,e:1):0.5,d:3);"),
            nullptr, false);
        box.SetTreeList(trees, true);
        box.SetGroupInfo({QStringLiteral("a=outgroup"), QStringLiteral("c=birds")});
        TNodeAttrib clade;
        clade.Caption = QStringLiteral("clade");
        // The index is taken from the tree the box holds at this moment, so SetTreeList has to
        // come first; Root and Des1 are followed without a null check.
        box.SetSubtreeAttrib(clade, box.Root->Des1->Index);
        box.CalibratedNodes = {6};
        box.TimeFactor = 1.5;
        // Index 0 shows the consensus tree, so a list tree needs an index above 0.
        box.SetTreeIndex(2);
        WriteSeed(corpus, "tree_box_part", "list_tree_shown", 1,
                  [&](TSessionWriter &F) { box.WriteToFile(F); });
        box.SetTreeIndex(0);
        WriteSeed(corpus, "tree_box_part", "consensus_shown", 1,
                  [&](TSessionWriter &F) { box.WriteToFile(F); });
        // The box has not changed since the previous seed; what differs is the version pick in the
        // first byte.
        WriteSeed(corpus, "tree_box_part", "one_byte_styles", 2,
                  [&](TSessionWriter &F) { box.WriteToFile(F); });
    }

    {
        // Likelihood analyses: JC on five taxa; GTR+G+I on four with
        // divergence-time values and sample times.
        const QStringList seqs{QStringLiteral("ACGTACGTAAGT"), QStringLiteral("ACGTACGAAAGT"),
                               QStringLiteral("ACCTACGTTAGT"), QStringLiteral("TCGTAC-TAAGC"),
                               QStringLiteral("ACGAACGTAAGG")};
        for (const bool rich : {false, true}) {
            // The rich case drops the fifth sequence, which leaves four taxa to match the four
            // sample times below.
            const QStringList data = rich ? seqs.mid(0, 4) : seqs;
            std::unique_ptr<TGammaRateVariationModel> model;
            if (rich)
                model = std::make_unique<TGTRModel>(0.0, true, 4);
            else
                model = std::make_unique<TJCModel>(0.0, false, 1);
            // Parameters are set from the same data the analyzer gets, and before the move, after
            // which model is null.
            model->SetParamsFromSeqs(data);
            TMLTreeAnalyzer analyzer(data, nullptr, std::move(model));
            analyzer.SetNoOfThreads(1);
            // The analyzer was built with a null tree, so a starting tree has to be made before
            // Optimize can work on one.
            analyzer.MakeInitialTree(1);
            // Two iterations keep the run short; the seed needs a filled-in analysis, not a
            // converged one.
            analyzer.SetMaxIter(2);
            analyzer.Optimize();
            if (rich) {
                // Seven is 2*4 - 1, the number of nodes in a rooted tree of four leaves. The last
                // three values grow with the index: for i = 2 they are 0.8, 1.0 and 0.6.
                for (int i = 0; i < 7; ++i)
                    analyzer.DatreeValues.Nodes.push_back(
                        {1.0, 0.1, 0.2, 0.3, 0.4 * i, 0.5 * i, 0.3 * i});
                analyzer.DatreeValues.TimeFactor = 2.0;
                analyzer.SampleTimes = {1990, 1995, 2000, 2005};
            } else {
                analyzer.SampleTimes.clear();
            }
            WriteSeed(corpus, "ml_analyzer_part", rich ? "gtr_dated" : "jc_five", 1,
                      [&](TSessionWriter &F) { analyzer.WriteToSessionFile(F); });
        }
    }

    {
        // An amino-acid analysis: WAG+G+F on four taxa.
        const QStringList seqs{QStringLiteral("MKVLAT-GHW"), QStringLiteral("MKVIATSGHW"),
                               QStringLiteral("MRVLSTSGYW"), QStringLiteral("MKALATAGHF")};
        auto model = std::make_unique<TWAGModel>(0.0, false, true, 2);
        model->SetParamsFromSeqs(seqs);
        // Same order of calls as for the nucleotide analyses: parameters, analyzer, starting tree,
        // then Optimize.
        TMLTreeAnalyzer analyzer(seqs, nullptr, std::move(model));
        analyzer.SetNoOfThreads(1);
        analyzer.MakeInitialTree(1);
        analyzer.SetMaxIter(2);
        analyzer.Optimize();
        analyzer.SampleTimes.clear();
        WriteSeed(corpus, "ml_analyzer_part", "wag_freq", 1,
                  [&](TSessionWriter &F) { analyzer.WriteToSessionFile(F); });
    }

    TNodeAttrib attrib;
    attrib.Name = QStringLiteral("outgroup");
    attrib.Caption = QStringLiteral("Outgroup taxa");
    attrib.Marker = TNodeMarker{msFilledCircle, 0x0000FF};
    QImage picture(2, 2, QImage::Format_RGB32);
    // A new QImage of a given size has uninitialized pixels; without the fill the seed would
    // contain arbitrary bytes.
    picture.fill(Qt::white);
    attrib.Image = picture;
    WriteSeed(corpus, "node_attrib_record", "group_with_picture", 1,
              [&](TSessionWriter &F) { attrib.WriteToFile(F); });
    // Name, caption and marker stay as set, so this second record differs by the absent picture
    // and the version pick.
    attrib.ClearImage();
    WriteSeed(corpus, "node_attrib_record", "one_byte_styles", 2,
              [&](TSessionWriter &F) { attrib.WriteToFile(F); });

    // Nothing is set on the record, so the seed shows what is written for an analysis that has
    // only its defaults.
    TAnalysisInfo record;
    WriteSeed(corpus, "analysis_record_part", "default_record", 1,
              [&](TSessionWriter &F) { record.WriteToSessionFile(F, 1001); });

    TAllOtuInfo taxa;
    taxa.SetNoOfOtus(3);
    const char *names[] = {"alpha", "beta", "gamma"};
    for (int i = 0; i < 3; ++i) {
        auto otu = std::make_unique<TOtuInfo>();
        otu->Id = i;
        otu->Name = QLatin1String(names[i]);
        otu->GroupName = i == 2 ? QStringLiteral("outgroup") : QStringLiteral("ingroup");
        otu->IsUsed = true;
        taxa.SetOtu(i, std::move(otu));
    }
    // Same symmetric distances as in the data session, here written as part of the taxa alone,
    // with each taxon in a named group.
    for (int i = 0; i < 3; ++i) {
        double *row = taxa.AllocateDistRow(i);
        for (int j = 0; j < 3; ++j)
            row[j] = i == j ? 0.0 : 0.1 * (i + j);
    }
    WriteSeed(corpus, "taxa_part", "three_taxa", 1,
              [&](TSessionWriter &F) { taxa.WriteToSessionFile(F); });

    TCalibrations calibrations;
    auto node = std::make_unique<TCalibrationTime>(false);
    node->TaxonA = QStringLiteral("alpha");
    node->TaxonB = QStringLiteral("beta");
    calibrations.Add(std::move(node));
    WriteSeed(corpus, "calibrations_part", "one_node", 0, [&](TSessionWriter &F) {
        // The count is written here, ahead of the entries, as a separate step from WriteToFile.
        F.WriteInt32(calibrations.Count());
        calibrations.WriteToFile(F, CalibrationKindSessionVersion);
    });

    TDistPack distances;
    TTreePack trees;
    // Two packs share one seed with nothing written between them, so their order is part of the
    // layout: distances first, then trees.
    WriteSeed(corpus, "option_packs", "defaults", 0, [&](TSessionWriter &F) {
        distances.WriteToFile(F);
        trees.WriteToFile(F);
    });
    // This puts its scratch file directly in the corpus folder, which the WriteSeed calls above
    // have created by now.
    WriteDataSessionSeeds(corpus);
    WriteAlignmentSessionSeeds(corpus);
    WriteTreeSessionSeeds(corpus);
    return 0;
}
