/*
 * Checks taxon records and the list that owns them, from sizing and sorting to group numbers, the
 * session block and the choice of the current taxa. MakeTaxa builds a list whose ids equal the
 * starting positions, and Names and Plain turn a list into something easy to compare. Three tests
 * point globals such as VS_DistDataExplorer or D_InputSeqData, or the distance accessor, at local
 * objects. They set them back to null before ending, since a leftover pointer would dangle and
 * change what GetCurrentAllOtuInfo or SortByDisplayOrder does in a later test.
 */
#include "datamodel/OtuInfo.h"
#include "datamodel/DistDataExplorerState.h"
#include "datamodel/InputDistData.h"
#include "datamodel/InputSeqData.h"
#include "datamodel/LongintList.h"
#include "datamodel/SeqDataExplorerState.h"
#include "foundation/SessionStream.h"

#include <QBuffer>
#include <gtest/gtest.h>

#include "ErrorMessageOf.h"

namespace {

// One row of test data. The defaults let a row such as {"a", "g"} give the leading fields and
// leave the others empty, with the taxon used.
struct TTaxon
{
    const char *name;
    const char *group = "";
    const char *species = "";
    const char *population = "";
    bool used = true;
};

std::unique_ptr<TAllOtuInfo> MakeTaxa(const std::vector<TTaxon> &taxa)
{
    auto list = std::make_unique<TAllOtuInfo>();
    list->SetNoOfOtus(int(taxa.size()));
    for (int i = 0; i < int(taxa.size()); ++i) {
        auto o = std::make_unique<TOtuInfo>();
        // The id records the starting position, which is what SortById later goes back to.
        o->Id = i;
        o->Name = taxa[i].name;
        o->GroupName = taxa[i].group;
        o->SpeciesName = taxa[i].species;
        o->PopulationName = taxa[i].population;
        // A new record starts as not used, so the flag has to be set for the taxon to count in the
        // queries.
        o->IsUsed = taxa[i].used;
        list->SetOtu(i, std::move(o));
    }
    return list;
}

QString Names(const TAllOtuInfo &list)
{
    QStringList names;
    for (int i = 0; i < list.NoOfOtus(); ++i)
        names << list.Otu(i)->Name;
    return names.join(',');
}

// The pointers are borrowed: the list keeps the records, so it must outlive the vector.
std::vector<TOtuInfo *> Plain(const TAllOtuInfo &list)
{
    std::vector<TOtuInfo *> v;
    for (int i = 0; i < list.NoOfOtus(); ++i)
        v.push_back(list.Otu(i));
    return v;
}

} // namespace

TEST(TOtuInfo, CreateAndAssign)
{
    TOtuInfo o;
    EXPECT_EQ(o.Id, -1);
    EXPECT_TRUE(o.Name.isEmpty());
    EXPECT_FALSE(o.IsUsed || o.IsHidden || o.IsOutgroup);
    EXPECT_EQ(o.Data, nullptr);
    // Both records end up pointing at this stack array, so neither may free it.
    char buffer[] = "ACGT";
    o.Data = buffer;
    o.Name = "x";
    o.IsOutgroup = true;
    TOtuInfo copy;
    copy.Assign(o);
    EXPECT_EQ(copy.SeqData(), buffer); // shared, not copied
    EXPECT_EQ(copy.Name, "x");
    EXPECT_TRUE(copy.IsOutgroup);
}

TEST(TAllOtuInfo, SizingAndIndexing)
{
    TAllOtuInfo list;
    EXPECT_TRUE(list.IsDirty);
    EXPECT_EQ(list.NoOfOtus(), 0);
    EXPECT_FALSE(list.GetOutgroupDefined());
    EXPECT_FALSE(list.GetUsedOutgroupDefined());
    EXPECT_EQ(list.GetNoOfSelOtus(), 0);
    TLongintList indices;
    // A stale entry, to show that the query empties its output even when there are no taxa.
    indices.Add(5);
    EXPECT_EQ(list.GetUsedVisibleIndices(indices), 0);
    EXPECT_EQ(indices.Count(), 0);
    list.SetNoOfOtus(2);
    // Sizing makes empty slots; the records come later through SetOtu.
    EXPECT_EQ(list.Otu(1), nullptr);
    // Asking a list of two for a third slot fails and must leave the count at 2.
    EXPECT_EQ(ErrorMessageOf([&] { list.SetNoOfOtus(3); }),
              "Memory error in TAllOtuInfo.SetNoOfOtus");
    EXPECT_EQ(list.NoOfOtus(), 2);
    // An index past the end and a negative one are reported with different messages.
    EXPECT_EQ(ErrorMessageOf([&] { list.Otu(2); }), "Out of Bounds.");
    EXPECT_EQ(ErrorMessageOf([&] { list.Otu(-1); }), "List index out of bounds (-1)");
}

TEST(TAllOtuInfo, QueriesOverUsedHiddenAndOutgroupTaxa)
{
    // Four cases in one list: a is used with a group, B is used without one, c is not used, and d
    // becomes used but hidden.
    auto list = MakeTaxa({{"a", "g"}, {"B", ""}, {"c", "h", "", "", false}, {"d", "g"}});
    list->Otu(3)->IsHidden = true;
    // Hiding does not deselect: a, B and d count, c does not.
    EXPECT_EQ(list->GetNoOfSelOtus(), 3);
    std::vector<TOtuInfo *> used;
    list->GetUsedOtuInfos(used, false);
    EXPECT_EQ(used.size(), 3u);
    // With true, taxa without a group drop out too, leaving a and d. The vector still held three
    // entries, so they must be replaced, not added to.
    list->GetUsedOtuInfos(used, true);
    ASSERT_EQ(used.size(), 2u);
    EXPECT_EQ(used[1]->Name, "d");
    TLongintList visible;
    EXPECT_EQ(list->GetUsedVisibleIndices(visible), 2);
    EXPECT_EQ(visible.Values(), (std::vector<std::int32_t>{0, 1}));
    // The lookup ignores case, so "b" finds B.
    EXPECT_EQ(list->FindOtuInfo("b"), list->Otu(1));
    EXPECT_EQ(list->FindOtuInfo("e"), nullptr);
    // The outgroup taxon is still unused here, which separates the two questions: an outgroup
    // exists, but no used one until the flag changes.
    list->Otu(2)->IsOutgroup = true;
    EXPECT_TRUE(list->GetOutgroupDefined());
    EXPECT_FALSE(list->GetUsedOutgroupDefined());
    list->Otu(2)->IsUsed = true;
    EXPECT_TRUE(list->GetUsedOutgroupDefined());
    list->Move(0, 3);
    EXPECT_EQ(Names(*list), "B,c,d,a");
}

// Ties stay in list order in both directions. By group, B and b are equal, so ab, y, x keep that
// order in the ascending and in the descending result; descending reverses the keys, not the tied
// taxa.
TEST(TAllOtuInfo, SortsAreStableAndRestoredById)
{
    struct Case
    {
        void (TAllOtuInfo::*sort)();
        const char *expected;
    } cases[] = {
        {&TAllOtuInfo::SortByNameAsc, "A,a,ab,b,x,y"},
        {&TAllOtuInfo::SortByNameDesc, "y,x,b,ab,A,a"},
        {&TAllOtuInfo::SortByGroupNameAsc, "ab,y,x,b,A,a"},
        {&TAllOtuInfo::SortByGroupNameDesc, "A,a,b,ab,y,x"},
        {&TAllOtuInfo::SortBySpeciesNameAsc, "x,y,A,ab,b,a"},
        {&TAllOtuInfo::SortBySpeciesNameDesc, "b,a,A,ab,y,x"},
        {&TAllOtuInfo::SortByPopulationNameAsc, "y,x,b,A,ab,a"},
        {&TAllOtuInfo::SortByPopulationNameDesc, "A,ab,a,b,y,x"},
        {&TAllOtuInfo::SortByGroupAndName, "ab,x,y,b,A,a"},
    };
    // The list is built anew for each case, because the order of ties depends on the order before
    // the sort.
    for (const Case &c : cases) {
        // Groups x, (none), B, b, b, (none): ascending puts the taxa without a group last.
        auto list = MakeTaxa({{"b", "x", "", "p2"},
                              {"A", "", "s3", ""},
                              {"ab", "B", "s3", ""},
                              {"a", "", "", ""},
                              {"y", "b", "s2", "p1"},
                              {"x", "b", "s1", "p1"}});
        // A and a compare equal: the stable sorts keep A first.
        (list.get()->*c.sort)();
        EXPECT_EQ(Names(*list), c.expected);
        list->SortById();
        EXPECT_EQ(Names(*list), "b,A,ab,a,y,x");
    }
}

TEST(TAllOtuInfo, SortByDisplayOrderUsesTheOpenExplorersOrder)
{
    auto list = MakeTaxa({{"t0"}, {"t1"}, {"t2"}, {"t3"}});
    list->SortByDisplayOrder(); // no explorer: every key 0
    EXPECT_EQ(Names(*list), "t0,t1,t2,t3");
    TVS_DistDataExplorer dist;
    dist.SetTaxaOrder(0, 9);
    dist.SetTaxaOrder(1, 1);
    VS_DistDataExplorer = &dist;
    list->SortByDisplayOrder(); // keys 9, 1, then the ids 2 and 3
    EXPECT_EQ(Names(*list), "t1,t2,t3,t0");
    TVS_SeqDataExplorer seq;
    // Orders are looked up by id, not by position: this key goes to t3, which now stands third in
    // the list.
    seq.SetTaxaOrder(3, -1);
    VS_SeqDataExplorer = &seq;
    // The three ties keep what the previous sort left, t1, t2, t0, and do not return to id order.
    list->SortByDisplayOrder(); // keys 0, 0, 0, -1: the sequence explorer wins
    EXPECT_EQ(Names(*list), "t3,t1,t2,t0");
    VS_SeqDataExplorer = nullptr;
    VS_DistDataExplorer = nullptr;
}

// Names that differ in case alone are one group, and -1 means no number. A taxon without a group
// also ends the giving of new numbers: in a, (none), b, A the later b gets -1, while A still joins
// a as 0. CountGroups counts b all the same, giving 2.
TEST(TAllOtuInfo, GroupCountAndNumbersUseOneRule)
{
    struct Case
    {
        std::vector<const char *> groups;
        int count;
        std::vector<std::int32_t> numbers;
    } cases[] = {
        {{"P", "q", "p", ""}, 2, {0, 1, 0, -1}},
        {{"P", "p", "P", ""}, 1, {0, 0, 0, -1}},
        {{"", "a", "b"}, 2, {-1, -1, -1}},
        {{"a", "", "b", "A"}, 2, {0, -1, -1, 0}},
        {{}, 0, {}},
    };
    for (const Case &c : cases) {
        std::vector<TTaxon> taxa;
        for (const char *g : c.groups)
            taxa.push_back({"t", g});
        auto list = MakeTaxa(taxa);
        EXPECT_EQ(CountGroups(Plain(*list)), c.count);
        // Filled with 7, a value no case expects, so an entry left unwritten shows up.
        std::vector<std::int32_t> numbers(c.groups.size(), 7);
        NumberGroups(Plain(*list), numbers);
        EXPECT_EQ(numbers, c.numbers);
    }
    auto list = MakeTaxa({{"t", "a"}});
    // One taxon but no room for its number: the call must neither write past the end nor enlarge
    // the vector.
    std::vector<std::int32_t> none;
    NumberGroups(Plain(*list), none);
    EXPECT_TRUE(none.empty());
}

TEST(TAllOtuInfo, DistanceSessionBlockRoundTrip)
{
    // Commas, quotes and outer spaces are the characters a comma-separated text could lose or
    // split at.
    auto list = MakeTaxa({{"t1", "", "Homo sapiens", "north"},
                          {"t2", "g"},
                          {"comma, name", "\"quoted\""},
                          {"  outer  ", "", "", "", false}});
    for (int i = 0; i < 4; ++i) {
        double *row = list->AllocateDistRow(i);
        // Every cell gets its own value, so swapped rows and columns would show: row 2, column 3
        // is 23.25. Quarters are exact in binary, so the values can be compared with ==.
        for (int j = 0; j < 4; ++j)
            row[j] = i * 10 + j + 0.25;
    }
    for (int version : {1001, 1000}) {
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        TSessionWriter writer(buffer);
        if (version == 1000) {
            // An older block has no species and population texts.
            writer.WriteString("a,b");
            // The leading comma stands for an empty first group, so "g" belongs to the second
            // taxon.
            writer.WriteString(",g");
            for (int i = 0; i < 2; ++i)
                writer.WriteInt32(i);
            writer.WriteByte(1);
            writer.WriteByte(2);
            for (int i = 0; i < 4; ++i)
                writer.WriteDouble(i);
        } else {
            list->WriteToSessionFile(writer);
        }
        // Writing left the position at the end of the buffer; reading has to start at the block's
        // first byte.
        buffer.seek(0);
        TSessionReader reader(buffer);
        TAllOtuInfo back;
        back.ReadFromSessionFile(reader, version);
        // The block must be consumed exactly, or whatever follows it in a session would be read
        // from the wrong place.
        EXPECT_EQ(reader.Remaining(), 0);
        if (version == 1000) {
            ASSERT_EQ(back.NoOfOtus(), 2);
            EXPECT_EQ(back.Otu(1)->GroupName, "g");
            EXPECT_TRUE(back.Otu(0)->GroupName.isEmpty());
            EXPECT_TRUE(back.Otu(0)->SpeciesName.isEmpty());
            EXPECT_TRUE(back.Otu(0)->IsUsed);
            EXPECT_FALSE(back.Otu(1)->IsUsed); // only 1 means used
            // The doubles 0 to 3 are stored row by row, so row 1, column 1 is the fourth, 3.0.
            EXPECT_EQ(back.Otu(1)->DistRow()[1], 3.0);
            continue;
        }
        ASSERT_EQ(back.NoOfOtus(), 4);
        for (int i = 0; i < 4; ++i) {
            const TOtuInfo *a = list->Otu(i);
            const TOtuInfo *b = back.Otu(i);
            EXPECT_EQ(b->Name, a->Name);
            EXPECT_EQ(b->GroupName, a->GroupName);
            EXPECT_EQ(b->SpeciesName, a->SpeciesName);
            EXPECT_EQ(b->PopulationName, a->PopulationName);
            EXPECT_EQ(b->Id, a->Id);
            EXPECT_EQ(b->IsUsed, a->IsUsed);
            EXPECT_FALSE(b->IsHidden || b->IsOutgroup);
            for (int j = 0; j < 4; ++j)
                EXPECT_EQ(b->DistRow()[j], a->DistRow()[j]);
        }
    }
}

TEST(TAllOtuInfo, DamagedSessionBlockIsRefused)
{
    auto list = MakeTaxa({{"t1"}, {"t2"}});
    // Just the first taxon gets a row. The message counts taxa from 1, so index 1 is reported as
    // taxon 2.
    list->AllocateDistRow(0);
    EXPECT_EQ(ErrorMessageOf([&] {
                  QBuffer b;
                  b.open(QIODevice::WriteOnly);
                  TSessionWriter w(b);
                  list->WriteToSessionFile(w);
              }),
              "Taxon 2 has no distances to save.");
    list->AllocateDistRow(1);
    QBuffer full;
    full.open(QIODevice::ReadWrite);
    TSessionWriter w(full);
    list->WriteToSessionFile(w);
    const QByteArray bytes = full.data();
    // Cuts near the start, further in, and one byte before the end. Any message will do, as long
    // as the read does not pass silently.
    for (int cut : {2, 20, int(bytes.size()) - 1}) {
        QByteArray part = bytes.left(cut);
        QBuffer b(&part);
        b.open(QIODevice::ReadOnly);
        TSessionReader r(b);
        TAllOtuInfo back;
        EXPECT_NE(ErrorMessageOf([&] { back.ReadFromSessionFile(r, 1001); }), "<no error>") << cut;
    }
}

TEST(TAllOtuInfo, CurrentTaxaComeFromTheOpenDataSet)
{
    EXPECT_EQ(GetCurrentAllOtuInfo(), nullptr);
    TAllOtuInfo distanceTaxa;
    // The lambda refers to a local list, so the accessor must be removed before the test returns.
    SetDistanceDataOtuInfoAccessor([&distanceTaxa] { return &distanceTaxa; });
    EXPECT_EQ(GetCurrentAllOtuInfo(), &distanceTaxa);
    TD_InputSeqData seq;
    seq.OtuInfos = std::make_unique<TAllOtuInfo>();
    // With both sources present, the sequence data win over the accessor.
    D_InputSeqData = &seq;
    EXPECT_EQ(GetCurrentAllOtuInfo(), seq.OtuInfos.get());
    D_InputSeqData = nullptr;
    SetDistanceDataOtuInfoAccessor(nullptr);
    EXPECT_EQ(GetCurrentAllOtuInfo(), nullptr);
}

TEST(TAllOtuInfo, AnOpenDistanceMatrixGivesTheCurrentTaxa)
{
    // Opened from the main window, with no accessor installed: a tree from
    // the matrix needs its taxa.
    TD_InputDistdata dist;
    dist.OtuInfos = std::make_unique<TAllOtuInfo>();
    D_InputDistData = &dist;
    EXPECT_EQ(GetCurrentAllOtuInfo(), dist.OtuInfos.get());
    TD_InputSeqData seq;
    seq.OtuInfos = std::make_unique<TAllOtuInfo>();
    D_InputSeqData = &seq;
    EXPECT_EQ(GetCurrentAllOtuInfo(), seq.OtuInfos.get()) << "sequence data come first";
    D_InputSeqData = nullptr;
    D_InputDistData = nullptr;
    EXPECT_EQ(GetCurrentAllOtuInfo(), nullptr);
}
