/*
 * Checks that an explorer's model survives being written to session bytes and read back. A test
 * fills a TTreeViewModel, takes its bytes through SessionOf and loads them into a fresh model with
 * ReadSessionInto, which returns an empty text on success and the refusal message otherwise. The
 * round-trip tests compare what the two models show and, for the listed result kinds, also the
 * bytes of a second write. The damage tests edit or cut good bytes at known offsets and look for
 * the reader's message.
 */
#include "TreeViewTestSupport.h"

#include "SessionBytes.h"
#include "foundation/SessionChecks.h"
#include "treewindows/TreeActionStates.h"
#include "treewindows/TreeDisplayActions.h"
#include "treewindows/TreeInfoPanes.h"

#include <QtEndian>
#include <functional>

using namespace twtest;

namespace {

struct TResultKind
{
    const char *Name;
    // Fills an empty model with this kind of result. The name beside it goes into SCOPED_TRACE, so
    // a failure tells which row of Kinds it came from.
    std::function<void(TTreeViewModel &)> Take;
};

// What a reopened explorer must show as the original did.
void ExpectSameShown(TTreeViewModel &A, TTreeViewModel &B)
{
    EXPECT_EQ(A.TreeTabNames(), B.TreeTabNames());
    EXPECT_EQ(A.IndexOfTree(A.Tree()), B.IndexOfTree(B.Tree()));
    for (int i = 0; i < 3; ++i) {
        TTreeBox *a = A.TreeByIndex(i), *b = B.TreeByIndex(i);
        // A failed ASSERT leaves this helper only, not the test that called it, so the byte
        // comparison after the call still runs.
        ASSERT_EQ(a->NoOfTrees(), b->NoOfTrees()) << "box " << i;
        // A box without taxa has no tree to write as Newick, so for it the tree count is the whole
        // comparison.
        if (a->NoOfOTUs() > 0) {
            EXPECT_EQ(a->GetNewickTree(), b->GetNewickTree()) << "box " << i;
        }
    }
    // Both models must agree on having a record before either is dereferenced; with a record in A
    // alone, the caption of B would be read through a null pointer.
    ASSERT_EQ(A.AnalysisInfo() != nullptr, B.AnalysisInfo() != nullptr);
    if (A.AnalysisInfo()) {
        EXPECT_EQ(CaptionTemplateFor(*A.AnalysisInfo()), CaptionTemplateFor(*B.AnalysisInfo()));
    }
    const TInfoRows ta = TreeInfoRows(A), tb = TreeInfoRows(B);
    EXPECT_EQ(ta.Names, tb.Names);
    EXPECT_EQ(ta.Values, tb.Values);
    EXPECT_EQ(TreeStatusText(A, QString()), TreeStatusText(B, QString()));
    EXPECT_EQ(A.HasAncestralStates(), B.HasAncestralStates());
    // For the two analyzers only their presence is compared; a difference in their content would
    // have to show up in the rewritten bytes.
    EXPECT_EQ(A.MLAnalyzer() != nullptr, B.MLAnalyzer() != nullptr);
    EXPECT_EQ(A.ParsimInfo() != nullptr, B.ParsimInfo() != nullptr);
}

const TResultKind Kinds[] = {
    {"newick file", [](TTreeViewModel &M) { M.DisplayTreeList(ListOf(QLatin1String(SixTaxa))); }},
    {"distance tree", [](TTreeViewModel &M) { TakeDistanceResult(M, false); }},
    {"distance bootstrap", [](TTreeViewModel &M) { TakeDistanceResult(M, true); }},
    {"parsimony", [](TTreeViewModel &M) { TakeParsimonyResult(M); }},
    {"likelihood", [](TTreeViewModel &M) { TakeLikelihoodResult(M); }},
    {"dated tree",
     [](TTreeViewModel &M) {
         // The same six-taxon text serves as the main list and as the timed list, so the session
         // has both to carry.
         M.DisplayTreeList(ListOf(QLatin1String(SixTaxa)));
         M.SetTimedTreeList(ListOf(QLatin1String(SixTaxa)));
     }},
};

} // namespace

TEST(TreeSession, EachResultKindReopensAsShownAndRewritesTheSameBytes)
{
    for (const TResultKind &kind : Kinds) {
        SCOPED_TRACE(kind.Name);
        TTreeViewModel first;
        kind.Take(first);
        const QByteArray written = SessionOf(first);
        ASSERT_GT(written.size(), 32);
        EXPECT_EQ(written.left(4), QByteArrayLiteral("#VTS"));
        TTreeViewModel reopened;
        ASSERT_EQ(ReadSessionInto(reopened, written), QString());
        EXPECT_TRUE(reopened.FromSession);
        ExpectSameShown(first, reopened);
        // Writing the reopened model again reaches state that ExpectSameShown does not look at: a
        // value lost on reading changes the second set of bytes.
        const QByteArray rewritten = SessionOf(reopened);
        EXPECT_EQ(rewritten.size(), written.size());
        // The arrays are compared inside EXPECT_TRUE so that a failure prints one offset and not
        // two binary dumps. The lambda runs only on failure. For ABCD against ABXD it gives 2, and
        // if one array is the start of the other it gives the shorter length.
        EXPECT_TRUE(rewritten == written) << "first difference at byte " << [&] {
            qsizetype i = 0;
            while (i < written.size() && i < rewritten.size() && written[i] == rewritten[i])
                ++i;
            return i;
        }();
    }
}

// The taxon font and the branch line width of the display options live in
// the tree's default attribute too, which draws the tree; a reopened session
// showed the program's defaults there.
TEST(TreeSession, DisplayOptionsComeBackWithTheSession)
{
    TTreeViewModel first;
    first.DisplayTreeList(ListOf(QLatin1String(SixTaxa)));
    TTreeFont font = first.OriTree().OTU_Font;
    font.Name = QStringLiteral("Courier New");
    font.SetSizeInPoints(14);
    font.Color = 0x0000FF;
    font.Style = fsItalic;
    ApplyFontAction(first, TTreeFontKind::Taxon, font);
    ReplaceBranchLineWidth(first.OriTree(), 4);
    // The font must already be in the default attribute before saving; otherwise a mismatch after
    // reopening could come from ApplyFontAction and not from the session.
    ASSERT_EQ(first.OriTree().AttribList[0]->Font, font);
    TTreeViewModel reopened;
    ASSERT_EQ(ReadSessionInto(reopened, SessionOf(first)), QString());
    const TTreeBox &T = reopened.OriTree();
    EXPECT_EQ(T.OTU_Font, font);
    EXPECT_EQ(T.AttribList[0]->Font, font);
    EXPECT_EQ(T.BranchPen.Width, 4);
    EXPECT_EQ(T.AttribList[0]->LineWidth(), 4);
    // Asking through a node must lead to the same font as slot 0 of the attribute list.
    EXPECT_EQ(T.GetNodeAttrib(T.Node[1])->Font, font);
}

TEST(TreeSession, FrameHoldsTheMatrixRowsOutgroupAndFourArrangementCopies)
{
    TTreeViewModel M;
    TakeDistanceResult(M, false);
    M.OriTree().SetIsOutgroupMember(6, true);
    M.BalancedTreeChecked = true;
    const QByteArray bytes = SessionOf(M);
    // The 16-byte head is the four-character mark followed by three little-endian integers: the
    // version at 4, the platform at 8 and the content flags at 12. The damage test below
    // overwrites these same offsets.
    EXPECT_EQ(qFromLittleEndian<qint32>(bytes.constData() + 4), 1001);
    EXPECT_EQ(qFromLittleEndian<qint32>(bytes.constData() + 8), SessionPlatformCode);
    // The content flags are bits joined in one number, so this result stores 6.
    EXPECT_EQ(qFromLittleEndian<qint32>(bytes.constData() + 12), 2 | 4);
    // The four arrangement copies follow the two tree numbers; only the first is read.
    TTreeViewModel reopened;
    ASSERT_EQ(ReadSessionInto(reopened, bytes), QString());
    EXPECT_TRUE(reopened.BalancedTreeChecked);
    EXPECT_FALSE(reopened.InputOrderTreeChecked);
    EXPECT_TRUE(reopened.OriTree().GetIsOutgroupMember(6));
    ASSERT_TRUE(reopened.DistMatrix());
    const TDoubleMatrix &D = *reopened.DistMatrix();
    const TDoubleMatrix expected = SixTaxaDistances();
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            EXPECT_DOUBLE_EQ(D[size_t(i)][size_t(j)], expected[size_t(i)][size_t(j)]);
}

TEST(TreeSession, WithoutRecordTheFrameEndsWithTheEmptyResultFlags)
{
    TTreeViewModel M;
    M.DisplayTreeList(ListOf(QLatin1String("(A:1,B:2);")));
    const QByteArray bytes = SessionOf(M);
    TTreeViewModel reopened;
    ASSERT_EQ(ReadSessionInto(reopened, bytes), QString());
    EXPECT_EQ(reopened.AnalysisInfo(), nullptr);
    EXPECT_EQ(reopened.OriTree().NoOfOTUs(), 2);
}

TEST(TreeSession, DamagedFilesAreRefusedWithTheirPlace)
{
    TTreeViewModel source;
    TakeDistanceResult(source, true);
    const QByteArray good = SessionOf(source);

    auto withInt = [&](int AOffset, qint32 AValue) {
        QByteArray b = good;
        // Overwrites four bytes in a copy, so good stays whole for the next case.
        qToLittleEndian(AValue, b.data() + AOffset);
        return b;
    };
    struct TCase
    {
        const char *Name;
        QByteArray Bytes;
        const char *Expected;
    };
    const TCase cases[] = {
        {"not a session", QByteArrayLiteral("((A,B),C);"), "no session"},
        {"empty", QByteArray(), "no session"},
        {"newer version", withInt(4, 1002), "newer version of Vexa"},
        {"older generation", withInt(4, 603), "cannot be opened by this version of Vexa"},
        {"other platform", withInt(8, PlatformLinux64), "Linux"},
        {"bad content flags", withInt(12, 99), "content flags read 99"},
        {"truncated in the header", good.left(10), ""},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TTreeViewModel M;
        const QString message = ReadSessionInto(M, c.Bytes);
        ASSERT_FALSE(message.isEmpty());
        EXPECT_TRUE(message.contains(QLatin1String(c.Expected))) << message.toStdString();
    }
    // Every shorter prefix is refused with the byte where reading stopped.
    for (qsizetype cut = 16; cut < good.size(); cut += std::max<qsizetype>(1, good.size() / 97)) {
        // The loop samples the cuts: its step is a 97th of the file, but at least one byte. A
        // session of 9,700 bytes is cut at 16, 116, 216 and so on, 97 times in all. It starts at
        // 16 because anything shorter ends inside the head.
        TTreeViewModel M;
        const QString message = ReadSessionInto(M, good.left(cut));
        ASSERT_FALSE(message.isEmpty()) << "cut at " << cut;
        EXPECT_TRUE(message.contains(QLatin1String("(at byte ")))
            << cut << ": " << message.toStdString();
    }
}

TEST(TreeSession, CountsFromTheFileAreCheckedBeforeUse)
{
    TTreeViewModel source;
    source.DisplayTreeList(ListOf(QLatin1String(SixTaxa)));
    source.OriTree().SetIsOutgroupMember(1, true);
    QByteArray bytes = SessionOf(source);
    // The outgroup count follows the 16-byte head and the tree part.
    const qsizetype at =
        16 + SessionBytes([&](TSessionWriter &F) { source.OriTree().WriteToFile(F); }).size();
    // Proves that the computed offset points at the count, which is 1 for the single member set
    // above. If the layout changes, the test stops here and does not damage some other field.
    ASSERT_EQ(qFromLittleEndian<qint32>(bytes.constData() + at), 1);
    // Over a billion members cannot fit in the few bytes left, so the count itself has to be
    // refused, with a message that names the outgroup.
    qToLittleEndian<qint32>(1 << 30, bytes.data() + at);
    TTreeViewModel M;
    const QString message = ReadSessionInto(M, bytes);
    EXPECT_TRUE(message.contains(QLatin1String("outgroup"))) << message.toStdString();
}
