// Writes the seed inputs of the session-part readers with the system's own
// writers: vexa_fuzz_seeds <corpus folder>. The text readers' seeds are
// small files taken from the test fixtures or written by hand.
#include "datamodel/MAnalysisInfo.h"
#include "datamodel/MCalibrationData.h"
#include "datamodel/MOtuInfo.h"
#include "datamodel/MTreeData.h"
#include "datamodel/MTreeList.h"
#include "datamodel/mdistpack.h"
#include "datamodel/mtreepack.h"
#include "foundation/SessionStream.h"
#include "treecontrol/MNodeAttrib.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdio>
#include <functional>

namespace {

// The first byte picks the version the harness reads the part as: 0 is the
// newest layout, 1 the one before it.
void WriteSeed(const QDir &AFolder, const char *AReader, const char *AName, char AVersionPick,
               const std::function<void(TSessionWriter &)> &AWrite)
{
    QByteArray bytes(1, AVersionPick);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly | QIODevice::Append);
    TSessionWriter writer(buffer);
    AWrite(writer);
    buffer.close();
    AFolder.mkpath(QLatin1String(AReader));
    QFile file(AFolder.filePath(QLatin1String(AReader) + QLatin1Char('/') + QLatin1String(AName)));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        std::exit(1);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: vexa_fuzz_seeds <corpus folder>\n");
        return 2;
    }
    const QDir corpus(QString::fromLocal8Bit(argv[1]));

    TTreeList list;
    list.ImportFromNewick(QStringLiteral("((alpha:0.1,beta:0.2)90:0.05,(gamma:0.3,'delta x':0.4)75:0.06);"
                                         "((alpha,gamma),(beta,'delta x'));"),
                          nullptr, false);
    WriteSeed(corpus, "tree_list_part", "two_trees", 1, [&](TSessionWriter &F) { list.WriteToSessionFile(F); });
    WriteSeed(corpus, "tree_data_part", "four_taxa", 1, [&](TSessionWriter &F) { list.Items(0)->WriteToFile(F); });

    TNodeAttrib attrib;
    attrib.Name = QStringLiteral("outgroup");
    attrib.Caption = QStringLiteral("Outgroup taxa");
    attrib.Marker = TNodeMarker{msFilledCircle, 0x0000FF};
    QImage picture(2, 2, QImage::Format_RGB32);
    picture.fill(Qt::white);
    attrib.Image = picture;
    WriteSeed(corpus, "node_attrib_record", "group_with_picture", 1, [&](TSessionWriter &F) { attrib.WriteToFile(F); });
    attrib.ClearImage();
    WriteSeed(corpus, "node_attrib_record", "one_byte_styles", 2, [&](TSessionWriter &F) { attrib.WriteToFile(F); });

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
    for (int i = 0; i < 3; ++i) {
        double *row = taxa.AllocateDistRow(i);
        for (int j = 0; j < 3; ++j)
            row[j] = i == j ? 0.0 : 0.1 * (i + j);
    }
    WriteSeed(corpus, "taxa_part", "three_taxa", 1, [&](TSessionWriter &F) { taxa.WriteToSessionFile(F); });

    TCalibrations calibrations;
    auto node = std::make_unique<TCalibrationTime>(false);
    node->TaxonA = QStringLiteral("alpha");
    node->TaxonB = QStringLiteral("beta");
    calibrations.Add(std::move(node));
    WriteSeed(corpus, "calibrations_part", "one_node", 0, [&](TSessionWriter &F) {
        F.WriteInt32(calibrations.Count());
        calibrations.WriteToFile(F, CalibrationKindSessionVersion);
    });

    TDistPack distances;
    TTreePack trees;
    WriteSeed(corpus, "option_packs", "defaults", 0, [&](TSessionWriter &F) {
        distances.WriteToFile(F);
        trees.WriteToFile(F);
    });
    return 0;
}
