// A caterpillar tree of many taxa on a thread with a small stack: every walk
// of the computer, its texts and its stored block work without recursion.
#include "ReltimeTestSupport.h"

#include "datamodel/TreeData.h"
#include "divtime/ReltimeComputer.h"
#include "foundation/SessionStream.h"

#include <QBuffer>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// Takes one computer through computing, exporting, copying and storing on a 256 KiB stack. For
// 20000 taxa that is about 13 bytes per level of the caterpillar, less than a stack frame needs,
// so a walk recursing once per level would overflow. The result fields have no lock and may be
// read only after wait() has returned true.
class TSmallStackRun : public QThread
{
public:
    // The tree is built here, on the caller's own stack; the stack size counts only if it is set
    // before start().
    explicit TSmallStackRun(int n) : FTree(CaterpillarTree(n)), FN(n) { setStackSize(256 * 1024); }

    bool Computed = false;
    int NewickLength = 0;
    int NexusLines = 0;
    int TableLines = 0;
    int CopiedNodes = 0;
    int ReadNodes = 0;

protected:
    void run() override
    {
        TReltimeComputer rc;
        Computed = rc.ComputeRelTimeBLens(*FTree, 20.0) != nullptr;
        if (!Computed)
            return;
        QStringList names;
        for (int i = 0; i < FN; ++i)
            names << QStringLiteral("t") + QString::number(i);
        NewickLength = int(rc.GetNewickString(names, false).size());
        NexusLines = int(rc.GenerateNexusDatreeExport(names, false, true)->size());
        std::unique_ptr<QStringList> table;
        rc.GenerateRelTimeDatreeExport(table, names, nullptr);
        TableLines = int(table->size());
        TReltimeComputer copy;
        copy.Assign(rc);
        CopiedNodes = copy.GetNodeCount();
        QByteArray bytes;
        {
            // This scope ends the writer, then its buffer, before the same bytes are opened for
            // reading.
            QBuffer out(&bytes);
            out.open(QIODevice::WriteOnly);
            TSessionWriter w(out);
            rc.WriteToFile(w);
        }
        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        TSessionReader r(in);
        TReltimeComputer back;
        back.ReadFromFile(r);
        ReadNodes = back.GetNodeCount();
    }

private:
    std::unique_ptr<TTreeData> FTree;
    int FN;
};

} // namespace

TEST(ReltimeDeepTree, ACaterpillarOfTwentyThousandTaxaNeedsNoDeepStack)
{
    const int n = 20000;
    TSmallStackRun run(n);
    run.start();
    ASSERT_TRUE(run.wait(120000));
    EXPECT_TRUE(run.Computed);
    EXPECT_GT(run.NewickLength, 20 * n);
    // 13 fixed lines, and each taxon once in TaxLabels and once in Translate: 40013 lines.
    EXPECT_EQ(run.NexusLines, 2 * n + 13);
    // A header and one row for each of the 2n - 1 nodes.
    EXPECT_EQ(run.TableLines, 2 * n);
    EXPECT_EQ(run.CopiedNodes, 2 * n - 1);
    EXPECT_EQ(run.ReadNodes, 2 * n - 1);
}
