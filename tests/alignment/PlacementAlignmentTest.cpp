#include "alignment/MPlacementAlignment.h"

#include "ErrorMessageOf.h"

#include "datamodel/MD_Sequences.h"

#include <gtest/gtest.h>

namespace {
QString Ungapped(QString s) { return s.remove(QLatin1Char('-')); }
} // namespace

TEST(PlacementAlignment, EachReferenceIsAlignedWithTheQueryOnItsOwn)
{
    const QString query = QStringLiteral("ATGGCGTACGTTAGCCGATAGGCTAACGTTAGCA");
    // The second reference lacks six bases of the query; the third has four more.
    const QStringList refs = {QStringLiteral("ATGGCGTACGTTAGCCGATAGGCTAACGTTAGCA"),
                              QStringLiteral("ATGGCGTACGTTGATAGGCTAACGTTAGCA").remove(12, 2),
                              QStringLiteral("ATGGCGTACGTTAGCCGATAAAAAGGCTAACGTTAGCA")};
    const auto pairs = AlignQueryPairs("q", "ATGG-CGTACGTTAGCCGATAGGCTAACGTTAGCA", {"r0", "r1", "r2"}, refs, true);
    ASSERT_EQ(pairs->Count(), 6);
    for (int k = 0; k < 3; ++k) {
        const TSequence &q = *pairs->Items(2 * k);
        const TSequence &r = *pairs->Items(2 * k + 1);
        EXPECT_EQ(q.SeqName, "q");
        EXPECT_EQ(r.SeqName, QStringLiteral("r%1").arg(k));
        EXPECT_EQ(q.SeqData().size(), r.SeqData().size()) << k;
        EXPECT_EQ(Ungapped(q.SeqData()), query) << k;
        EXPECT_EQ(Ungapped(r.SeqData()), refs[k]) << k;
    }
    EXPECT_EQ(pairs->Items(1)->SeqData(), query);
    EXPECT_FALSE(pairs->Items(2)->SeqData().contains('-'));
    EXPECT_TRUE(pairs->Items(3)->SeqData().contains('-'));

    EXPECT_TRUE(ErrorMessageOf([] { AlignQueryPairs("q", "---", {"r"}, {"ACGT"}, true); }).contains("no residues"));
    EXPECT_TRUE(ErrorMessageOf([] { AlignQueryPairs("q", "ACGT", {"r"}, {"--"}, true); }).contains("r holds no"));
}
