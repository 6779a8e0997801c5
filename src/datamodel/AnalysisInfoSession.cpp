// The analysis record's block of a tree session file.
#include "datamodel/AnalysisInfo.h"
#include "datamodel/CalibrationData.h"
#include "datamodel/GroupInfo.h"
#include "datamodel/TreeData.h"
#include "foundation/ErrorMessages.h"
#include "foundation/SessionStream.h"

namespace {

// An upper bound for one stored string, 1,048,576, handed to ReadString for each list entry.
constexpr std::int32_t MaxSessionTextLength = 1 << 20;
// Written ahead of the sequence counts so that the reader knows how wide Flags is: a mark of 1
// means two bytes, any other value a full 32-bit integer.
constexpr std::int32_t CurrentLayoutMark = 2;

void WriteIntArray(TSessionWriter &F, const TIntArray &A)
{
    F.WriteInt32(std::int32_t(A.size()));
    for (const std::int32_t v : A)
        F.WriteInt32(v);
}

// A stored length of 0 leaves the array as it was.
void ReadIntArray(TSessionReader &F, TIntArray &A, const char *AWhat)
{
    const std::int32_t count = F.ReadInt32(AWhat);
    // The count comes from the file, so it is checked before it sizes the array; 4 is the width in
    // bytes of one stored value.
    CheckSessionCount(F, count, 4, AWhat);
    if (count == 0)
        return;
    A.resize(size_t(count));
    for (auto &v : A)
        v = F.ReadInt32(AWhat);
}

// A null list is stored as a count of 0, so after reading it can't be told from an empty one.
void WriteStringList(TSessionWriter &F, const QStringList *AList)
{
    F.WriteInt32(AList ? std::int32_t(AList->size()) : 0);
    if (AList)
        for (const QString &s : *AList)
            F.WriteString(s.toUtf8());
}

// Empty entries are kept when AKeepEmpty, so names stay beside their taxa.
QStringList ReadStringList(TSessionReader &F, const char *AWhat, bool AKeepEmpty)
{
    const std::int32_t count = F.ReadInt32(AWhat);
    CheckSessionCount(F, count, 4, AWhat);
    QStringList list;
    for (std::int32_t i = 0; i < count; ++i) {
        const QString s = QString::fromUtf8(F.ReadString(AWhat, MaxSessionTextLength));
        // Dropping an empty entry moves the later ones down: "A", "", "B" comes back as "A", "B"
        // unless AKeepEmpty is set.
        if (AKeepEmpty || !s.isEmpty())
            list.append(s);
    }
    return list;
}

// ALast is the highest ordinal accepted, so the caller must pass the enum's last value; a larger
// byte is reported as damage before it can become an invalid enum value.
template <typename E> E ReadOrdinal(TSessionReader &F, int ALast, const char *AWhat)
{
    const int v = F.ReadByte(AWhat);
    if (v > ALast)
        RaiseDamagedSession(AWhat);
    return E(v);
}

} // namespace

TGroupInfo &TAnalysisInfo::GroupInfo()
{
    // Created over the tree list held at the first call. The const writer tests FGroupInfo
    // directly instead, so saving never creates it.
    if (!FGroupInfo)
        FGroupInfo = std::make_unique<TGroupInfo>(FMyOriTreeList.get());
    return *FGroupInfo;
}

// The block has no field tags, so order and widths must match ReadFromSessionFile item by item,
// under the same version tests.
void TAnalysisInfo::WriteToSessionFile(TSessionWriter &F, std::int32_t AVersion) const
{
    if (AVersion > 601) {
        F.WriteBool(MergeRates);
        F.WriteByte(std::uint8_t(ClockType));
        F.WriteByte(std::uint8_t(ClockLevel));
        F.WriteByte(std::uint8_t(InitialUsrOperation));
        F.WriteInt32(SiteCoverageCutoff);
        // The count is written even without calibrations; the reader creates its own object only
        // when it is above 0.
        F.WriteInt32(MyCalibrations ? MyCalibrations->Count() : 0);
        if (MyCalibrations)
            MyCalibrations->WriteToFile(F, AVersion);
    }
    // Each item goes out only for the versions whose readers expect it, so a
    // block written for an older version reads back under that version.
    const bool hasTable = RelTimeTable && !RelTimeTable->isEmpty();
    if (AVersion > 605) {
        F.WriteBool(hasTable);
        if (hasTable)
            WriteStringList(F, RelTimeTable.get());
    }
    F.WriteInt32(CurrentLayoutMark);
    F.WriteInt32(NoOfSeqs);
    F.WriteInt32(NoOfSites);
    // Two placeholders that the reader reads and discards; without them each later field would
    // shift by eight bytes.
    F.WriteInt32(0);
    F.WriteInt32(0);
    for (const std::int32_t v :
         {NoOfStates, NoOfInfoSites, ConstContribute, TvWeight, SearchFactor, SearchLevel, NoOfGps})
        F.WriteInt32(v);
    WriteIntArray(F, MyGroupIndices);
    F.WriteInt32(AuxValue);
    WriteIntArray(F, AuxArray);
    F.WriteInt32(std::int32_t(Flags));
    WriteStringList(F, MyTaxaNames.get());
    // Once FGroupInfo exists its names take precedence; otherwise the "taxon=group" lines are
    // built from the used taxa.
    const QStringList groups = FGroupInfo ? FGroupInfo->GroupNames() : MyGpNames();
    WriteStringList(F, &groups);
    WriteIntArray(F, AuxArray2);
    F.WriteInt32(BootReps);
    F.WriteInt32(NoOfReps);
    F.WriteInt32(ValidReps);
    if (AVersion <= 603)
        return;
    F.WriteBool(FGeneDupsInfo != nullptr);
    if (FGeneDupsInfo) {
        F.WriteBool(FGeneDupsInfo->GeneTreeRooted);
        F.WriteBool(FGeneDupsInfo->SpeciesTreeRooted);
        F.WriteBool(FGeneDupsInfo->UsedSpeciesTree);
        for (const std::int32_t v :
             {FGeneDupsInfo->NumConfigs, FGeneDupsInfo->NumGeneDups, FGeneDupsInfo->NumSpeciations,
              FGeneDupsInfo->NumSpecies, FGeneDupsInfo->GeneDupsRootIndex})
            F.WriteInt32(v);
    }
    if (AVersion <= 699)
        return;
    // This flag announces the outgroup marks. It is true even when there are none, in which case a
    // count of 0 follows.
    F.WriteBool(true);
    const int n = FGroupInfo ? FGroupInfo->Count() : 0;
    F.WriteInt32(n);
    for (int i = 0; i < n; ++i)
        F.WriteBool(FGroupInfo->IsOutgroupMember(i));
}

bool TAnalysisInfo::ReadFromSessionFile(TSessionReader &F, std::int32_t AVersion)
{
    const char *what = "the analysis record";
    try {
        if (AVersion > 601) {
            MergeRates = F.ReadBool(what);
            ClockType = ReadOrdinal<TClockType>(F, ctUnknown, what);
            ClockLevel = ReadOrdinal<TClockLevel>(F, clUnknown, what);
            InitialUsrOperation = ReadOrdinal<TDistTreeDlgOption>(F, dtdoEpML, what);
            SiteCoverageCutoff = F.ReadInt32(what);
            const std::int32_t k = F.ReadInt32(what);
            if (k < 0)
                RaiseDamagedSession(what);
            if (k > 0) {
                // FSessionCalibrations owns the object and MyCalibrations only points to it. With
                // a count of 0 both stay as they were.
                FSessionCalibrations = std::make_unique<TCalibrations>();
                MyCalibrations = FSessionCalibrations.get();
                MyCalibrations->ReadFromFile(F, AVersion, k);
            }
        }
        if (AVersion > 605) {
            // From version 606 on the table is never null after this step, merely empty when the
            // stored flag is false.
            RelTimeTable = std::make_unique<QStringList>();
            if (F.ReadBool(what))
                *RelTimeTable = ReadStringList(F, what, true);
        }
        const std::int32_t layout = F.ReadInt32(what);
        NoOfSeqs = F.ReadInt32(what);
        NoOfSites = F.ReadInt32(what);
        F.ReadInt32(what);
        F.ReadInt32(what);
        for (std::int32_t *v : {&NoOfStates, &NoOfInfoSites, &ConstContribute, &TvWeight,
                                &SearchFactor, &SearchLevel, &NoOfGps})
            *v = F.ReadInt32(what);
        ReadIntArray(F, MyGroupIndices, what);
        AuxValue = F.ReadInt32(what);
        ReadIntArray(F, AuxArray, what);
        if (layout == 1) {
            // The low byte comes first: 0x10, 0x01 gives 0x0110, which has the pairwise-deletion
            // bit 0x10 set. The casts through uint8_t keep a byte of 0x80 or more from being
            // sign-extended into the upper bits.
            const QByteArray low = F.ReadBytes(2, what);
            Flags =
                std::uint32_t(std::uint8_t(low[0])) | (std::uint32_t(std::uint8_t(low[1])) << 8);
        } else {
            Flags = std::uint32_t(F.ReadInt32(what));
        }
        MyTaxaNames = std::make_unique<QStringList>(ReadStringList(F, what, true));
        const QStringList groups = ReadStringList(F, what, false);
        // This call creates FGroupInfo if needed, so a later save takes the group names from
        // there.
        GroupInfo().GroupNames() = groups;
        SetMyGpNames(groups);
        ReadIntArray(F, AuxArray2, what);
        BootReps = F.ReadInt32(what);
        NoOfReps = F.ReadInt32(what);
        ValidReps = F.ReadInt32(what);
        // The version test must stay first: for 603 and below the short circuit keeps a byte that
        // was not written from being consumed.
        if (AVersion > 603 && F.ReadBool(what)) {
            TGeneDupsInfo &g = EnsureGeneDupsInfo();
            g.GeneTreeRooted = F.ReadBool(what);
            g.SpeciesTreeRooted = F.ReadBool(what);
            g.UsedSpeciesTree = F.ReadBool(what);
            for (std::int32_t *v : {&g.NumConfigs, &g.NumGeneDups, &g.NumSpeciations, &g.NumSpecies,
                                    &g.GeneDupsRootIndex})
                *v = F.ReadInt32(what);
        }
        if (AVersion > 699) {
            if (F.ReadBool(what)) {
                const std::int32_t n = F.ReadInt32(what);
                CheckSessionCount(F, n, 1, what);
                for (std::int32_t i = 0; i < n; ++i)
                    GroupInfo().SetIsOutgroupMember(i, F.ReadBool(what));
            }
            MyUsedOtuInfos.clear();
        }
    } catch (const EVexaError &) {
        // Fields are assigned as they are read, with no rollback, so a caller that gets false
        // holds a mix of new and earlier values.
        return false;
    }
    return true;
}
