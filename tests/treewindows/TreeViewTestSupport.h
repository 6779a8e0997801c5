/*
 * Builds TAnalysisInfo records for distance, parsimony and likelihood results and feeds them to a
 * TTreeViewModel. Newick text becomes a TTreeList in ListOf, Record makes the common frame, and
 * each builder adds its own matrix, sites or analyzer before it moves the tree list in. The Take
 * functions hand the finished record to the model, whose state a test can write out with SessionOf
 * and read back with ReadSessionInto. No state is kept between calls: a builder makes its record
 * anew and gives it up to the caller.
 */
#pragma once

// Results of each kind for the tree explorer's tests, made from small trees,
// the fixture alignments and the scripts' tree files.

#include "datamodel/AnalysisInfo.h"
#include "datamodel/DistPack.h"
#include "datamodel/PartitionList.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "datamodel/TreePack.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ResidueCodes.h"
#include "likelihood/MLModels.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "treesearch/ComputeParsimInfo.h"
#include "treewindows/TreeViewModel.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <gtest/gtest.h>
#include <memory>

namespace twtest {

// VEXA_TEST_DATA_DIR has to be a string literal, since it is joined to the "/" by the compiler.
inline QString DataPath(const QString &AName)
{
    return QStringLiteral(VEXA_TEST_DATA_DIR "/") + AName;
}

// A file that cannot be opened gives the same empty string as an empty one, so a wrong path shows
// up only in the code that uses the text. Text mode turns CRLF into LF, which lets the callers
// split on a bare line feed.
inline QString ReadText(const QString &ARelative)
{
    QFile f(DataPath(ARelative));
    return f.open(QIODevice::ReadOnly | QIODevice::Text) ? QString::fromUtf8(f.readAll())
                                                         : QString();
}

// A parse error marks the running test as failed and gives null. ADD_FAILURE is used because the
// ASSERT macros cannot return from a function that has a result.
inline std::unique_ptr<TTreeList> ListOf(const QString &ANewick,
                                         const QStringList *ANames = nullptr)
{
    auto list = std::make_unique<TTreeList>();
    if (!list->ImportFromNewick(ANewick, ANames, false)) {
        ADD_FAILURE() << list->NewickImportError().toStdString();
        return nullptr;
    }
    return list;
}

inline const char *SixTaxa = "((A:0.1,B:0.2):0.05,(C:0.3,(D:0.1,E:0.15):0.07):0.02,F:0.4);";
// The first and third trees are the same and have the topology of SixTaxa. A with B, and D with E,
// are each joined in three of the four trees, so the partitions counted from them differ in
// support.
inline const char *SixTaxaTrees =
    "((A,B),(C,(D,E)),F);((A,C),(B,(D,E)),F);((A,B),(C,(D,E)),F);((A,B),(D,(C,E)),F);";

// A 6x6 distance matrix of the six taxa (patristic distances of SixTaxa).
inline TDoubleMatrix SixTaxaDistances()
{
    // Rows and columns run from A to F, the order in which SixTaxa names them. A to C, for
    // example, is 0.1 + 0.05 + 0.02 + 0.3 = 0.47. A change to a branch length in SixTaxa needs the
    // same change here.
    const double d[6][6] = {{0, .3, .47, .34, .39, .55},  {.3, 0, .57, .44, .49, .65},
                            {.47, .57, 0, .47, .52, .72}, {.34, .44, .47, 0, .25, .59},
                            {.39, .49, .52, .25, 0, .64}, {.55, .65, .72, .59, .64, 0}};
    TDoubleMatrix m(6, std::vector<double>(6));
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            m[size_t(i)][size_t(j)] = d[i][j];
    return m;
}

// The part that the three kinds of result share. NoOfSeqs starts at the six taxa of SixTaxa; the
// parsimony and likelihood builders overwrite it with the size of their alignment.
inline std::unique_ptr<TAnalysisInfo> Record(TDistTreeDlgOption AOperation,
                                             std::initializer_list<TTreeType> ATypes)
{
    auto info = std::make_unique<TAnalysisInfo>();
    info->InitialUsrOperation = AOperation;
    info->DataFilename = QStringLiteral("/data/sample.vex");
    info->NoOfSeqs = 6;
    info->MyTreePack = std::make_unique<TTreePack>();
    for (TTreeType t : ATypes)
        info->MyTreePack->AddType(t);
    return info;
}

inline std::unique_ptr<TPartitionList> BootPartitions(const QString &ATrees)
{
    auto trees = ListOf(ATrees);
    // The partition list is made from the number of taxa alone, so the names are set one by one
    // afterwards, under the same indexes as in the tree list.
    auto partitions = std::make_unique<TPartitionList>(trees->NoOfOTUs(), 0);
    partitions->AddTreeList(*trees, false);
    for (int i = 0; i < trees->NoOfOTUs(); ++i)
        partitions->SetOTUName(i, trees->OTUName(i));
    return partitions;
}

// A distance result: the NJ tree of the six taxa with its matrix and packs.
inline std::unique_ptr<TAnalysisInfo> DistanceRecord(bool ABootstrap)
{
    // Bare braces cannot be operands of ?:, so both lists spell out their type.
    auto info = Record(dtdoNJTree,
                       ABootstrap ? std::initializer_list<TTreeType>{ttNJ, ttInferTree, ttBootstrap}
                                  : std::initializer_list<TTreeType>{ttNJ, ttInferTree});
    info->MyDistPack = std::make_unique<TDistPack>();
    info->MyDistPack->AddType(gdPropDist);
    info->MyOriD = SixTaxaDistances();
    info->SetMyOriTreeList(ListOf(QLatin1String(SixTaxa)));
    if (ABootstrap)
        info->MyBootPartitions = BootPartitions(QLatin1String(SixTaxaTrees));
    return info;
}

inline void TakeDistanceResult(TTreeViewModel &M, bool ABootstrap)
{
    M.SetAnalysisInfo(DistanceRecord(ABootstrap), true);
}

// The taxa of the clade under ANode, sorted.
inline QStringList TipsBelow(const TNode *ANode)
{
    QStringList tips;
    // PreOrder is given a non-const node, hence the cast; the loop only reads. Sorting afterwards
    // makes the result independent of the order in which the children are visited.
    for (const TNode *p : PreOrder(const_cast<TNode *>(ANode)))
        if (p->IsOTU)
            tips << p->Name;
    tips.sort();
    return tips;
}

// Where the window tests leave pictures for a person to look at.
inline QString TestOutputDir()
{
    // The path starts from the program's own directory, so the pictures land in the same place
    // whatever the working directory is. An existing directory is no error for mkpath.
    const QString dir =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../test-output/treewindows");
    QDir().mkpath(dir);
    return QDir(dir).absolutePath();
}

// The bit-coded sites of an alignment, one row per taxon of ANames.
inline std::vector<QByteArray> NucleotideRows(const QMap<QString, QString> &AAlignment,
                                              const QStringList &ANames)
{
    std::vector<QByteArray> rows;
    for (const QString &name : ANames) {
        QByteArray row;
        // One byte per site. A name that the alignment lacks gives an empty row, not a missing
        // one, so row i still belongs to ANames[i].
        for (QChar c : AAlignment.value(name))
            row.append(char(NucleotideCharToBitCode(c)));
        rows.push_back(row);
    }
    return rows;
}

inline QMap<QString, QString> ParsimonyAlignment()
{
    QMap<QString, QString> aln;
    for (const QString &line :
         ReadText(QStringLiteral("treewindows/pars_alignment.txt")).split(QLatin1Char('\n'))) {
        const QStringList f = line.split(QLatin1Char('\t'));
        // Blank lines and lines without exactly one tab are passed over. If a name comes twice,
        // the later line replaces the earlier one.
        if (f.size() == 2)
            aln.insert(f[0], f[1].toUpper());
    }
    return aln;
}

// A parsimony result on the fixture alignment and its tree: the record, and
// the parsimony record with the sites that go with it.
struct TParsimonyResult
{
    std::unique_ptr<TAnalysisInfo> Info;
    std::unique_ptr<TComputeParsimInfo> Parsim;
    std::vector<QByteArray> Rows;
};

inline TParsimonyResult ParsimonyResult()
{
    TParsimonyResult R;
    R.Info = Record(dtdoMPTree, {ttMP, ttInferTree});
    auto list = ListOf(ReadText(QStringLiteral("treewindows/pars_tree.nwk")).trimmed());
    const QMap<QString, QString> aln = ParsimonyAlignment();
    // The site count is the length of one sequence, the first by name, so the fixture must hold at
    // least one sequence and all must have the same length.
    R.Info->NoOfSites = int(aln.first().size());
    R.Info->NoOfSeqs = int(aln.size());
    R.Parsim = std::make_unique<TComputeParsimInfo>();
    R.Parsim->SetIsNuc(true);
    R.Parsim->NoOfSites = R.Info->NoOfSites;
    // The map is sorted by name, so the rows are taken in the order of the tree's OTUNames to give
    // row i to taxon i. This has to come before the list is moved into the record below.
    R.Rows = NucleotideRows(aln, list->OTUNames);
    list->ValueName = QStringLiteral("TreeLength");
    R.Info->SetMyOriTreeList(std::move(list));
    return R;
}

inline void TakeParsimonyResult(TTreeViewModel &M)
{
    TParsimonyResult R = ParsimonyResult();
    // The parsimony record and its rows go in first, so the model already holds them when
    // SetAnalysisInfo runs.
    M.SetParsimInfo(std::move(R.Parsim), std::move(R.Rows));
    M.SetAnalysisInfo(std::move(R.Info), true);
}

// A likelihood result: HKY (with four gamma categories and invariant sites
// when asked) on the 16-taxon fixture alignment and tree.
inline std::unique_ptr<TAnalysisInfo> LikelihoodRecord(bool AGammaInvar = false)
{
    QStringList names, seqs;
    for (const QString &line :
         ReadText(QStringLiteral("likelihood/ml_alignment.fasta")).split(QLatin1Char('\n'))) {
        // A header starts a new, empty sequence and the lines after it are appended, so a sequence
        // may span several lines. Text before the first header is dropped.
        if (line.startsWith(QLatin1Char('>'))) {
            names << line.mid(1).trimmed();
            seqs << QString();
        } else if (!seqs.isEmpty()) {
            seqs.last() += line.trimmed();
        }
    }
    // The alignment's names go in with the tree because the analyzer below gets the sequences by
    // position only, without names. All white space is removed from the Newick text first.
    auto list = ListOf(
        ReadText(QStringLiteral("likelihood/ml_tree.nwk")).simplified().remove(QLatin1Char(' ')),
        &names);
    auto model = AGammaInvar ? std::make_unique<THKYModel>(0.5, true, 4)
                             : std::make_unique<THKYModel>(0.0, false, 1);
    model->SetParamsFromSeqs(seqs);
    // The analyzer takes a clone, so the tree in the list stays with the list and can receive the
    // log likelihood below. The model must have its parameters from the sequences before it is
    // moved in here.
    auto analyzer =
        std::make_unique<TMLTreeAnalyzer>(seqs, list->Items(0)->Clone(), std::move(model));
    analyzer->SetNoOfThreads(1);
    analyzer->Initialize();
    list->ValueName = QStringLiteral("LogL");
    // Read after Initialize and before the analyzer is moved into the record.
    list->Items(0)->Value = analyzer->GetLogLikelihood();
    auto info = Record(dtdoMLTree, {ttML, ttInferTree});
    info->NoOfSites = int(seqs.first().size());
    info->NoOfSeqs = int(seqs.size());
    info->MyMLAnalyzer = std::move(analyzer);
    info->SetMyOriTreeList(std::move(list));
    return info;
}

inline void TakeLikelihoodResult(TTreeViewModel &M, bool AGammaInvar = false)
{
    M.SetAnalysisInfo(LikelihoodRecord(AGammaInvar), true);
}

// The bytes can go straight back into ReadSessionInto for a round trip.
inline QByteArray SessionOf(TTreeViewModel &M)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    M.WriteSession(buffer);
    return bytes;
}

// Reads ABytes into AModel; the error text when it raised, "no session" for a false.
inline QString ReadSessionInto(TTreeViewModel &AModel, QByteArray ABytes)
{
    // QBuffer needs an array it may modify, so ABytes is taken by value and the caller's bytes
    // stay as they were. An empty result means the session was read; exceptions other than
    // EVexaError pass through to the test.
    QBuffer buffer(&ABytes);
    buffer.open(QIODevice::ReadOnly);
    try {
        return AModel.ReadSession(buffer, QStringLiteral("/data/sample.vtsx"))
                   ? QString()
                   : QStringLiteral("no session");
    } catch (const EVexaError &e) {
        return e.message();
    }
}

} // namespace twtest
