#include "MLTreeTestSupport.h"

#include "foundation/SessionStream.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "likelihood/ProteinModels.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <QtEndian>

#include <functional>
#include <typeinfo>

namespace {

// A finished GTR+G+I analysis of the 16-taxon alignment with divergence-time
// values, sample times and an initial tree.
std::unique_ptr<TMLTreeAnalyzer> FinishedAnalyzer(bool AWithExtras)
{
    const TTestAlignment alignment = ReadTestFasta(QStringLiteral("likelihood/ml_alignment.fasta"));
    auto tree = ReadTestNewickFile(QStringLiteral("likelihood/ml_tree.nwk"), alignment.Names);
    auto model = std::make_unique<TGTRModel>(0.0, true, 4);
    model->SetParamsFromSeqs(alignment.Seqs);
    auto analyzer =
        std::make_unique<TMLTreeAnalyzer>(alignment.Seqs, std::move(tree), std::move(model));
    analyzer->SetNoOfThreads(1);
    analyzer->SetMaxIter(3);
    analyzer->Optimize();
    analyzer->ClockResult = 7;
    analyzer->IsGlobalClock = true;
    if (AWithExtras) {
        for (int i = 0; i < 31; ++i)
            analyzer->DatreeValues.Nodes.push_back(
                {1.0 + i, 0.1 * i, 0.2, 0.3, 0.01 * i, 0.02 * i, 0.005 * i});
        analyzer->DatreeValues.TimeFactor = 12.5;
        analyzer->DatreeValues.TimeOffset = 3.0;
        analyzer->DatreeValues.MaxTimeFactor = 14.0;
        analyzer->DatreeValues.MinTimeFactor = 11.0;
        for (int i = 0; i < 16; ++i)
            analyzer->SampleTimes[size_t(i)] = 2000.0 + i;
    } else {
        analyzer->SampleTimes.clear();
    }
    return analyzer;
}

QByteArray RecordOf(const TMLTreeAnalyzer &AAnalyzer)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    TSessionWriter writer(buffer);
    AAnalyzer.WriteToSessionFile(writer);
    return bytes;
}

bool ReadRecord(TMLTreeAnalyzer &AAnalyzer, QByteArray ABytes, int AVersion)
{
    QBuffer buffer(&ABytes);
    buffer.open(QIODevice::ReadOnly);
    TSessionReader reader(buffer);
    const bool ok = AAnalyzer.ReadFromSessionFile(reader, AVersion, {});
    if (ok) {
        EXPECT_EQ(reader.Remaining(), 0);
    }
    return ok;
}

} // namespace

TEST(MLAnalyzerSessionTest, RecordReadsBackEqual)
{
    for (const bool extras : {true, false}) {
        SCOPED_TRACE(extras);
        const auto source = FinishedAnalyzer(extras);
        const QByteArray bytes = RecordOf(*source);
        TMLTreeAnalyzer restored;
        ASSERT_TRUE(ReadRecord(restored, bytes, 1001)) << restored.LastError.toStdString();
        EXPECT_EQ(restored.GetSeqs(), source->GetSeqs());
        EXPECT_NE(dynamic_cast<TGTRModel *>(restored.GetModel()), nullptr);
        EXPECT_EQ(restored.GetModel()->NoOfRates, 4);
        EXPECT_TRUE(restored.GetModel()->UseInvar);
        for (const QString &name : source->GetModel()->ParameterNames())
            EXPECT_DOUBLE_EQ(restored.GetModel()->GetParameter(name),
                             source->GetModel()->GetParameter(name))
                << name.toStdString();
        // The restored parameters, not fresh starting values, give the
        // restored tree its likelihood.
        EXPECT_NEAR(restored.GetMLTree()->ComputeLogLikelihood(), source->GetLogLikelihood(), 1e-6);
        EXPECT_DOUBLE_EQ(restored.GetLogLikelihood(), source->GetLogLikelihood());
        TTreeData a(16, true, true, false), b(16, true, true, false);
        source->GetTreeData(a);
        restored.GetTreeData(b);
        EXPECT_TRUE(a.Identical(b));
        ASSERT_TRUE(restored.HasInitialTree());
        EXPECT_TRUE(restored.GetInitTree()->Identical(*source->GetInitTree()));
        EXPECT_EQ(restored.SampleTimes.empty(), !extras);
        if (extras) {
            EXPECT_EQ(restored.SampleTimes, source->SampleTimes);
        }
        EXPECT_EQ(restored.DatreeValues, source->DatreeValues);
        EXPECT_EQ(restored.ClockResult, 7);
        EXPECT_TRUE(restored.IsGlobalClock);
        EXPECT_EQ(restored.MaxIter, 3);
        // Written again, the record has the same size; the likelihood tree
        // keeps the two root branches as one, so from the second writing on
        // the bytes are the same.
        const QByteArray again = RecordOf(restored);
        EXPECT_EQ(again.size(), bytes.size());
        TMLTreeAnalyzer second;
        ASSERT_TRUE(ReadRecord(second, again, 1001));
        EXPECT_EQ(RecordOf(second), again);
    }
}

TEST(MLAnalyzerSessionTest, OlderLayoutsAtTheirGates)
{
    const auto source = FinishedAnalyzer(true);
    const QByteArray full = RecordOf(*source);
    // Offsets: items 1-8 take 33 bytes, then the node count and 7 doubles a node.
    const int nodes = 31;
    for (const char P : {2, 1}) {
        SCOPED_TRACE(int(P));
        // Part versions 2 and 1: four values a node; version 1 also has no
        // sample times (a count and 16 doubles before the last 5 doubles).
        QByteArray older = full;
        older[0] = P;
        QByteArray trimmed = older.left(37);
        for (int i = 0; i < nodes; ++i)
            trimmed += older.mid(37 + 56 * i, 32);
        QByteArray rest = older.mid(37 + 56 * nodes);
        if (P == 1)
            rest = rest.left(rest.size() - 40 - 4 - 16 * 8) + rest.right(40);
        TMLTreeAnalyzer restored;
        ASSERT_TRUE(ReadRecord(restored, trimmed + rest, 1001)) << restored.LastError.toStdString();
        ASSERT_EQ(restored.DatreeValues.Nodes.size(), size_t(nodes));
        EXPECT_EQ(restored.DatreeValues.Nodes[3].Rate, 4.0);
        EXPECT_EQ(restored.DatreeValues.Nodes[3].Height, 0.0);
        EXPECT_EQ(restored.SampleTimes.empty(), P == 1);
        EXPECT_NEAR(restored.GetLogLikelihood(), source->GetLogLikelihood(), 1e-9);
    }
    {
        // Session 607: no standard-error byte before the initial tree. It sits
        // 4 bytes after the likelihood tree, which ends where the initial
        // tree's flag begins: find it from the end.
        QByteArray initTree;
        {
            QBuffer buffer(&initTree);
            buffer.open(QIODevice::WriteOnly);
            TSessionWriter writer(buffer);
            source->GetInitTree()->WriteToFile(writer);
        }
        const qsizetype tail = initTree.size() + 4 + 16 * 8 + 40;
        const qsizetype seByte = full.size() - tail - 1;
        ASSERT_EQ(full.mid(seByte - 4, 4), QByteArray::fromHex("01000000"));
        // Sessions before 701 also keep no outgroup block (a count and 16
        // flags) at the end of either tree.
        const qsizetype initEnd = full.size() - 4 - 16 * 8 - 40;
        QByteArray v607 = full.left(seByte - 4 - 20) + full.mid(seByte - 4, 4) +
                          full.mid(seByte + 1, initEnd - 20 - seByte - 1) + full.mid(initEnd);
        TMLTreeAnalyzer restored;
        ASSERT_TRUE(ReadRecord(restored, v607, 607)) << restored.LastError.toStdString();
        ASSERT_TRUE(restored.HasInitialTree());
        EXPECT_FALSE(restored.GetInitTree()->isSE());
    }
}

TEST(MLAnalyzerSessionTest, DamagedRecordsAreRefused)
{
    const auto source = FinishedAnalyzer(false);
    const QByteArray full = RecordOf(*source);
    // Every truncation is refused, and leaves nothing half restored.
    for (qsizetype cut = 0; cut < full.size(); cut += std::max<qsizetype>(1, full.size() / 97)) {
        TMLTreeAnalyzer restored;
        EXPECT_FALSE(ReadRecord(restored, full.left(cut), 1001)) << cut;
        EXPECT_EQ(restored.GetMLTree(), nullptr);
        EXPECT_EQ(restored.GetModel(), nullptr);
        EXPECT_FALSE(restored.LastError.isEmpty());
    }
    const qsizetype sAt = 33 + 4;
    const struct
    {
        const char *Name;
        qsizetype At;
        QByteArray Bytes;
        const char *Message;
    } cases[] = {
        {"huge sequence count", sAt, QByteArray::fromHex("ffffff7f"), "out of range"},
        {"huge sequence length", sAt + 4, QByteArray::fromHex("ffffff7f"), ""},
        {"no sites", sAt + 4, QByteArray::fromHex("00000000"), "out of range"},
        {"huge node count", 33, QByteArray::fromHex("ffffff7f"), ""},
        {"unknown model code", sAt + 8 + 16 * 1200, QByteArray::fromHex("09000000"),
         "does not know"},
        {"newer part version", 0, QByteArray::fromHex("04000000"), "version"},
        // After the code: the model record's version, threshold and iteration limit.
        {"amino-acid data type in a nucleotide model", sAt + 8 + 16 * 1200 + 4 + 16,
         QByteArray::fromHex("01"), "model record is damaged"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        QByteArray bytes = full;
        bytes.replace(c.At, c.Bytes.size(), c.Bytes);
        TMLTreeAnalyzer restored;
        EXPECT_FALSE(ReadRecord(restored, bytes, 1001));
        EXPECT_TRUE(restored.LastError.contains(QLatin1String(c.Message)))
            << restored.LastError.toStdString();
    }
    // A model of a class the record has no code for is written as 0.
    QByteArray zero = full;
    zero.replace(sAt + 8 + 16 * 1200, 4, QByteArray::fromHex("00000000"));
    TMLTreeAnalyzer restored;
    EXPECT_FALSE(ReadRecord(restored, zero, 1001));
}

// Every amino-acid model class has its code in the record and comes back as
// the same class, with or without +F.
TEST(MLAnalyzerSessionTest, AminoAcidModelsKeepTheirCodes)
{
    const TTestAlignment alignment =
        ReadTestFasta(QStringLiteral("likelihood/protein_alignment.fasta"));
    using TMaker = std::function<std::unique_ptr<TGammaRateVariationModel>(bool)>;
    const struct
    {
        std::int32_t Code;
        TMaker Make;
    } cases[] = {
        {11, [](bool F) { return std::make_unique<TDayhoffModel>(0.0, false, F, 4); }},
        {12, [](bool F) { return std::make_unique<TJTTModel>(0.0, false, F, 1); }},
        {13, [](bool F) { return std::make_unique<TWAGModel>(0.0, true, F, 1); }},
        {14, [](bool F) { return std::make_unique<TmtREV24Model>(0.0, false, F, 1); }},
        {15, [](bool F) { return std::make_unique<TcpREVModel>(0.0, false, F, 1); }},
        {16, [](bool F) { return std::make_unique<TrtREVModel>(0.0, false, F, 1); }},
        {17, [](bool F) { return std::make_unique<TPoissonModel>(0.0, false, F, 1); }},
        {18, [](bool F) { return std::make_unique<TLGModel>(0.0, true, F, 4); }},
    };
    // Items before the code: 33 bytes of settings, the node count (0), the
    // sequence count and length, then the sequences.
    const qsizetype codeAt = 33 + 4 + 8 + 12 * 500;
    for (const auto &c : cases) {
        for (const bool freq : {false, true}) {
            SCOPED_TRACE(c.Code * 10 + int(freq));
            auto model = c.Make(freq);
            model->SetParamsFromSeqs(alignment.Seqs);
            auto tree =
                ReadTestNewickFile(QStringLiteral("likelihood/protein_tree.nwk"), alignment.Names);
            TMLTreeAnalyzer source(alignment.Seqs, std::move(tree), std::move(model));
            source.SetNoOfThreads(1);
            source.Initialize();
            const QByteArray bytes = RecordOf(source);
            ASSERT_GT(bytes.size(), codeAt + 4);
            EXPECT_EQ(qFromLittleEndian<std::int32_t>(bytes.constData() + codeAt), c.Code);
            TMLTreeAnalyzer restored;
            ASSERT_TRUE(ReadRecord(restored, bytes, 1001)) << restored.LastError.toStdString();
            const auto *back = dynamic_cast<const TProteinMatrixModel *>(restored.GetModel());
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(typeid(*back), typeid(*source.GetModel()));
            EXPECT_EQ(back->UseFreq, freq);
            EXPECT_EQ(back->NoOfRates, source.GetModel()->NoOfRates);
            EXPECT_NEAR(restored.GetMLTree()->ComputeLogLikelihood(), source.GetLogLikelihood(),
                        1e-6);
        }
    }
}

TEST(MLAnalyzerSessionTest, HugeModelIterationLimitIsKeptNotIterated)
{
    // Restoring the site statistics must not run the record's iteration
    // limit: with 2^31 - 1 rounds the read would never end.
    const auto source = FinishedAnalyzer(false);
    QByteArray bytes = RecordOf(*source);
    const qsizetype modelMaxIterAt = 33 + 4 + 8 + 16 * 1200 + 4 + 12;
    ASSERT_EQ(bytes.mid(modelMaxIterAt, 4), QByteArray::fromHex("03000000"))
        << "the model's limit of 3";
    bytes.replace(modelMaxIterAt, 4, QByteArray::fromHex("ffffff7f"));
    TMLTreeAnalyzer restored;
    ASSERT_TRUE(ReadRecord(restored, bytes, 1001)) << restored.LastError.toStdString();
    EXPECT_EQ(restored.GetModel()->MaxIter, 0x7fffffff);
    for (const QString &name : source->GetModel()->ParameterNames())
        EXPECT_DOUBLE_EQ(restored.GetModel()->GetParameter(name),
                         source->GetModel()->GetParameter(name))
            << name.toStdString();
    EXPECT_DOUBLE_EQ(restored.GetLogLikelihood(), source->GetLogLikelihood());
}
