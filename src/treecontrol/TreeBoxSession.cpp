// The tree box's part of a tree session file: its trees, the consensus tree,
// the per-tree state, the display settings, fonts, pens and attributes.
#include "treecontrol/TreeBox.h"

#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "foundation/ErrorMessages.h"
#include "foundation/SessionStream.h"

#include <cmath>

namespace {

// Texts of the part pass through a buffer of 4095 bytes.
constexpr qint32 MaxPartText = 4095;
// No tree session holds more trees than this; a larger count is damage.
constexpr qint32 MaxTreesInPart = 10000000;

// One text shared by the reads in this file, so each of them names the same section of the
// session.
const char *const ThePart = "the tree part";

// Ends the read with an EVexaError, which ReadFromFile catches to empty the tree box before it
// passes the error on.
[[noreturn]] void RaiseCorrupt()
{
    throw EVexaError(QStringLiteral("corrupt session file"), ErrorCodeUnexpected);
}

// A text is stored as a byte count followed by that many UTF-8 bytes. A count of 4095 is accepted
// and 4096 raises; zero or a negative count gives an empty text and takes no further bytes.
QString ReadPartText(TSessionReader &F)
{
    const qint32 count = F.ReadInt32(ThePart);
    // The test stands before ReadBytes so that a damaged count cannot ask for a huge block.
    if (count >= MaxPartText + 1)
        RaiseCorrupt();
    if (count < 1)
        return QString();
    return QString::fromUtf8(F.ReadBytes(count, ThePart));
}

// Counterpart of ReadPartText, which refuses longer texts; without the cut a text of 5000 bytes
// could be saved but not opened again. The limit counts UTF-8 bytes, not characters, so text
// outside ASCII reaches it sooner.
void WritePartText(TSessionWriter &F, const QString &AText)
{
    QByteArray bytes = AText.toUtf8();
    if (bytes.size() > MaxPartText)
        bytes.truncate(MaxPartText);
    F.WriteString(bytes);
}

// A number of the part that the display can only take within AMin..AMax.
qint32 ReadBounded(TSessionReader &F, qint32 AMin, qint32 AMax)
{
    // Both bounds are allowed: for 0..2047 the value 2047 passes, while 2048 and -1 raise.
    const qint32 v = F.ReadInt32(ThePart);
    if (v < AMin || v > AMax)
        RaiseDamagedSession("a display setting of the tree part is out of range");
    return v;
}

// Takes name, colour, size and style in that order. An empty name leaves the font's present name
// in place. AStyleWidth is the 1 or 4 that ReadPart derives from the session version.
void ReadPartFont(TSessionReader &F, TTreeFont &AFont, int AStyleWidth)
{
    const QString name = ReadPartText(F);
    if (!name.isEmpty())
        AFont.Name = name;
    AFont.Color = F.ReadInt32(ThePart);
    AFont.SetSizeInPoints(ReadBounded(F, -10000, 10000));
    // Only the four low style bits are kept, so a stored 0x13 becomes 0x03.
    AFont.Style = quint8(ReadSessionStyle(F, AStyleWidth, ThePart) & 0x0F);
}

// ALast is the last enumerator the caller accepts. A larger byte raises before the cast, so no
// value past the end of the enumeration reaches the display settings.
template <typename E> E ReadEnumByte(TSessionReader &F, int ALast)
{
    const int v = F.ReadByte(ThePart);
    if (v > ALast)
        RaiseDamagedSession("a display setting of the tree part is out of range");
    return E(v);
}

} // namespace

// The part has no field tags: a value is known only by its place, so the order here must match
// ReadPart exactly. A field that is added, dropped or moved needs the same change there, under a
// version test. Without a tree list nothing is written at all.
void TTreeBox::WriteToFile(TSessionWriter &F)
{
    if (!TreeList)
        return;
    // The nodes hold the working state of the shown tree, so it goes back into the tree data
    // before the list is written; otherwise changes made in the nodes would be absent from the
    // file.
    SaveNodesToTree(FTreeIndex);
    // Trees from this source are completed one by one first, because the list is written as a
    // whole below.
    if (TreeSource == QLatin1String("PartitionList"))
        for (int i = 1; i <= FNoOfTrees; ++i)
            CompleteTreeData(i);
    const int T = FNoOfTrees;
    F.WriteInt32(T);
    F.WriteInt32(FNoOfOTUs);
    TreeList->WriteToSessionFile(F);
    if (ConsensusTree) {
        CompleteTreeData(0);
        // Bit 1 says that a consensus tree follows, bit 2 that it has branch lengths, bit 4 that
        // it has standard errors. A tree with lengths but no errors gives 3; a lone 0 stands for
        // no consensus tree.
        F.WriteInt32(1 | (ConsensusTree->isBLen() ? 2 : 0) | (ConsensusTree->isSE() ? 4 : 0));
        ConsensusTree->WriteToFile(F);
        F.WriteBool(ConsensusHasValue);
        F.WriteBool(ConsensusHasValue2);
    } else {
        F.WriteInt32(0);
    }
    F.WriteInt32(FTreeIndex);
    // Both state arrays hold T + 1 bytes: entry 0 belongs to the consensus tree and 1..T to the
    // trees of the list.
    for (int i = 0; i <= T; ++i)
        F.WriteByte(TreeInitialized[size_t(i)]);
    for (int i = 0; i <= T; ++i)
        F.WriteByte(TreeDataReady[size_t(i)]);
    F.WriteInt32(FreqDecimals);
    F.WriteInt32(ValueDecimals);
    F.WriteInt32(Value2Decimals);
    F.WriteInt32(BLenDecimals);
    F.WriteInt32(CondenseValue);
    F.WriteInt32(FConsensusValue);
    F.WriteDouble(BLenScale());
    F.WriteInt32(StoredTreeWidth());
    F.WriteInt32(TopologyWidth);
    F.WriteInt32(PixelsPerOTU());
    F.WriteInt32(PixelsPerGroupMember());
    F.WriteInt32(Radius);
    F.WriteInt32(StartAngle);
    F.WriteInt32(CenterMargin());
    F.WriteInt32(StatsCutoff);
    F.WriteByte(quint8(StatsPosition));
    F.WriteInt32(StatsMargin.x());
    F.WriteInt32(StatsMargin.y());
    // Three filler values, which ReadPart reads and drops; they keep the fields after them in
    // place.
    for (int i = 0; i < 3; ++i)
        F.WriteDouble(0.0);
    F.WriteDouble(BLenCutoff);
    F.WriteByte(quint8(BLenPosition));
    F.WriteDouble(ScaleValue);
    F.WriteDouble(ScaleTick);
    F.WriteDouble(TimeScaleValue);
    F.WriteDouble(TimeScaleTick);
    F.WriteDouble(TimeFactor);
    F.WriteDouble(LatestTime);
    WritePartText(F, ScaleText);
    WritePartText(F, ScaleUnit);
    WritePartText(F, TimeText);
    WritePartText(F, TimeUnit);
    F.WriteByte(quint8(TreeStyle()));
    F.WriteByte(quint8(BranchStyle()));
    F.WriteBool(isCondensed);
    F.WriteBool(isLinearized);
    F.WriteBool(StoredShowTopologyOnly());
    F.WriteBool(HorzTaxonName);
    F.WriteBool(AlignCaption);
    F.WriteBool(AttribList[0]->ShowTaxonName);
    F.WriteBool(AttribList[0]->ShowTaxonMarker);
    F.WriteBool(StoredShowBLen());
    F.WriteBool(ShowStats);
    F.WriteBool(ShowScale);
    F.WriteBool(ShowTimeScale);
    F.WriteBool(ShowSamplingTimeScale);
    F.WriteInt32(SavedCondenseValue);
    // The count starts at 1 for the default attribute, which has no record of its own. Two trees
    // with 3 and 1 subtree attributes give 5, and the reader then takes 5 - 1 = 4 records.
    qint32 A = 1;
    for (int i = 0; i <= T; ++i)
        A += NoOfSubtreeAttribs(i);
    // The count is written here and again after the version number; the reader prefers the second
    // one from version 1 on. The five zeros between them are filler.
    F.WriteInt32(A);
    for (int i = 0; i < 5; ++i)
        F.WriteInt32(0);
    // ReadPart chooses the later fields by this number. Since all of them are written below
    // without a condition, it must be at least 15, the highest version tested there; a lower one
    // would leave bytes unread.
    F.WriteInt32(TreeBoxVersion);
    F.WriteInt32(A);
    F.WriteBool(ShowRoot);
    F.WriteByte(0);
    // The layout has two pen slots here. Both get the branch pen, and the reader loads both into
    // BranchPen, so the second one counts.
    WriteSessionPen(F, BranchPen);
    WriteSessionPen(F, BranchPen);
    WriteSessionFont(F, OTU_Font);
    F.WriteInt32(DefaultBrush.Color);
    F.WriteInt32(DefaultBrush.Style);
    for (int i = 0; i <= T; ++i) {
        // The attributes of the shown tree live in AttribList, where entry 0 is the default and is
        // skipped. Those of the other trees wait in TreeAttribLists and are written from entry 0;
        // a null entry means that the tree has none. The tree index before each record tells the
        // reader where it belongs.
        const TNodeAttribList *entry = TreeAttribLists[size_t(i)].get();
        const bool shown = i == FAttribsShownFor;
        const int first = shown ? 1 : 0;
        const int count = shown ? AttribList.Count() : (entry ? entry->Count() : 0);
        for (int k = first; k < count; ++k) {
            F.WriteInt32(i);
            (shown ? AttribList : *entry)[k]->WriteToFile(F);
        }
    }
    for (int t = 1; t <= FNoOfOTUs; ++t)
        F.WriteInt32(Node[t]->GroupAttrIndex);
    F.WriteInt32(GroupAttrib.Count());
    for (int g = 0; g < GroupAttrib.Count(); ++g)
        GroupAttrib[g]->WriteToFile(F);
    F.WriteBool(UseSubtreeAttrib);
    F.WriteBool(UseGroupAttrib);
    WriteSessionPen(F, ScalePen);
    WriteSessionFont(F, StatsFont);
    WriteSessionFont(F, ScaleFont);
    WriteSessionFont(F, CharStateFont);
    F.WriteBool(ForceLinearized);
    F.WriteBool(isTimes);
    // Zero stands for no focused node; the reader applies only a time above zero.
    F.WriteDouble(NodeFocused ? GetFocusedNodeTime() : 0.0);
    F.WriteInt32(qint32(CalibratedNodes.size()));
    for (qint32 c : CalibratedNodes)
        F.WriteInt32(c);
    // The time factor was already written among the scale settings. This second copy is there only
    // when the flag is true, so the reader must test the flag before it reads a number.
    F.WriteBool(TimeFactor > 0.0);
    if (TimeFactor > 0.0)
        F.WriteDouble(TimeFactor);
    F.WriteBool(IsClockAnalysis);
    F.WriteBool(ShowDivergenceTimes);
    F.WriteByte(quint8(TimesPosition));
    F.WriteInt32(TimesMargin.x());
    F.WriteInt32(TimesMargin.y());
    F.WriteInt32(TimeDecimals);
    WriteSessionFont(F, TimesFont);
    WriteSessionFont(F, BLensFont);
    F.WriteBool(ShowHeightErrBar);
    F.WriteBool(IsGeneDups);
    F.WriteBool(ShowGeneDupMarkers);
    F.WriteBool(ShowSpeciationMarkers);
    F.WriteBool(HasGeneDups);
    F.WriteBool(HasSpeciations);
}

// Either returns true or throws. A part that fails halfway has already replaced counts, nodes and
// settings, so the box is emptied before the error goes on with its message and help context.
bool TTreeBox::ReadFromFile(TSessionReader &F, qint32 ASessionVersion)
{
    try {
        ReadPart(F, ASessionVersion);
    } catch (const EVexaError &e) {
        ClearTree();
        throw EVexaError(e.message(), e.helpContext());
    }
    return true;
}

// Reads in the order of WriteToFile. The counts and the tree list come first, then InitTree, then
// the settings; the shown tree is loaded into the nodes before the fields of version 13 and later,
// some of which are set on nodes. Fields under a version test keep their present values when an
// older part lacks them.
void TTreeBox::ReadPart(TSessionReader &F, qint32 ASessionVersion)
{
    // Width of the stored pen, font and brush styles: 1 in sessions before 703, 4 from 703 on. A
    // wrong width would shift every field after the first style.
    const int S = ASessionVersion < 703 ? 1 : 4;
    if (FNoOfTrees > 0 || FNoOfOTUs > 0)
        ClearTree();
    const qint32 T = F.ReadInt32(ThePart);
    const qint32 n = F.ReadInt32(ThePart);
    // Two per-tree arrays of T+1 bytes follow, so T is bounded by what is left.
    if (T < 0 || T > MaxTreesInPart)
        RaiseDamagedSession("the tree part's tree count is out of range");
    CheckSessionCount(F, 2 * (qint64(T) + 1), 1, "the tree part");
    // The root needs two descendants, because the height computation further down reads both
    // Root->Des1 and Root->Des2.
    if (n < 2)
        RaiseDamagedSession("the tree part's trees have fewer than two taxa");
    // Without list trees the consensus tree holds n-1 node pairs of 8 bytes.
    if (T == 0)
        CheckSessionCount(F, qint64(n) - 1, 8, "the consensus tree");
    TreeList = std::make_unique<TTreeList>();
    TreeList->ReadFromSessionFile(F, ASessionVersion);
    if (TreeList->NoOfTrees() != T)
        RaiseDamagedSession("the tree part's tree count does not match its tree list");
    // Without list trees the list has no taxon count to compare; the consensus tree is checked
    // against n instead.
    if (T > 0 && TreeList->NoOfOTUs() != n)
        RaiseDamagedSession("the tree part's taxon count does not match its tree list");
    FNoOfTrees = T;
    TreeSource = QStringLiteral("VTS");
    bool hasLengths = TreeList->isBLen();
    isSE = TreeList->isSE();
    isStats = TreeList->isStats();
    isRooted = TreeList->isRooted;
    NoAutoRoot = false;
    StatsNameText = TreeList->StatsName;
    MaxStats = TreeList->MaxStats;
    FreqName = TreeList->FreqName;
    HasValue = !TreeList->ValueName.isEmpty();
    ValueName = TreeList->ValueName;
    HasValue2 = !TreeList->Value2Name.isEmpty();
    Value2Name = TreeList->Value2Name;
    // Must come before the first use of Node, AttribList and the per-tree state arrays below,
    // since nothing later in this method sizes them. FNoOfTrees is set before it for the same
    // reason.
    InitTree(n);
    NameTaxonNodes();
    const qint32 consensus = F.ReadInt32(ThePart);
    if (consensus < 0 || consensus > 7)
        RaiseDamagedSession("the tree part's consensus flags are out of range");
    if (consensus > 0) {
        ConsensusTree =
            std::make_unique<TTreeData>(n, (consensus & 2) != 0, (consensus & 4) != 0, true);
        ConsensusTree->ReadFromFile(F, ASessionVersion);
        if (ConsensusTree->NoOfOTUs() != n)
            RaiseDamagedSession("the consensus tree's taxon count does not match the tree part");
        ConsensusHasValue = F.ReadBool(ThePart);
        ConsensusHasValue2 = F.ReadBool(ThePart);
        // With no list trees, the consensus tree is the only one to show, so its flags replace
        // those taken from the empty list.
        if (T == 0) {
            hasLengths = ConsensusTree->isBLen();
            isSE = ConsensusTree->isSE();
            isStats = ConsensusTree->isStats();
        }
    }
    const qint32 index = F.ReadInt32(ThePart);
    // Index 0 means the consensus tree and is valid only if one was read. A part with neither list
    // trees nor a consensus tree therefore fails here whatever the index is.
    if (index < 0 || index > T || (index == 0 && !ConsensusTree))
        RaiseDamagedSession("the tree part shows a tree that it does not hold");
    FTreeIndex = index;
    const QByteArray initialized = F.ReadBytes(T + 1, ThePart);
    const QByteArray ready = F.ReadBytes(T + 1, ThePart);
    for (int i = 0; i <= T; ++i) {
        TreeInitialized[size_t(i)] = quint8(initialized[i]);
        TreeDataReady[size_t(i)] = quint8(ready[i]);
    }
    FreqDecimals = F.ReadInt32(ThePart);
    ValueDecimals = F.ReadInt32(ThePart);
    Value2Decimals = F.ReadInt32(ThePart);
    BLenDecimals = F.ReadInt32(ThePart);
    CondenseValue = F.ReadInt32(ThePart);
    FConsensusValue = F.ReadInt32(ThePart);
    SetStoredBLenScale(F.ReadDouble(ThePart));
    SetStoredTreeWidth(ReadBounded(F, 0, 1 << 24));
    TopologyWidth = ReadBounded(F, 0, 1 << 24);
    SetStoredPixelsPerOTU(ReadBounded(F, 0, 2047));
    SetStoredPixelsPerGroupMember(ReadBounded(F, 0, 8191));
    Radius = F.ReadInt32(ThePart);
    StartAngle = F.ReadInt32(ThePart);
    SetStoredCenterMargin(F.ReadInt32(ThePart));
    StatsCutoff = F.ReadInt32(ThePart);
    StatsPosition = ReadEnumByte<TBranchInfoPosition>(F, bipBelowBranch);
    // x is read into a variable first because C++ leaves the evaluation order of function
    // arguments open; two reads inside one QPoint call could swap x and y.
    const qint32 mx = F.ReadInt32(ThePart);
    StatsMargin = QPoint(mx, F.ReadInt32(ThePart));
    for (int i = 0; i < 3; ++i)
        F.ReadDouble(ThePart);
    BLenCutoff = F.ReadDouble(ThePart);
    BLenPosition = ReadEnumByte<TBranchInfoPosition>(F, bipBelowBranch);
    ScaleValue = F.ReadDouble(ThePart);
    ScaleTick = F.ReadDouble(ThePart);
    TimeScaleValue = F.ReadDouble(ThePart);
    TimeScaleTick = F.ReadDouble(ThePart);
    TimeFactor = F.ReadDouble(ThePart);
    LatestTime = F.ReadDouble(ThePart);
    ScaleText = ReadPartText(F);
    ScaleUnit = ReadPartText(F);
    TimeText = ReadPartText(F);
    TimeUnit = ReadPartText(F);
    // When the consensus tree is shown, the present condensed, topology and rooting states are
    // kept aside. This has to happen before the reads below overwrite isCondensed and the topology
    // flag. The consensus value also replaces the condense value read earlier.
    if (FTreeIndex == 0) {
        SavedCondensed = GetCondensed();
        SavedTopologyOnly = StoredShowTopologyOnly();
        SavedRooted = isRooted;
        CondenseValue = FConsensusValue;
    }
    SetStoredTreeStyle(ReadEnumByte<TTreeStyle>(F, tsCircle));
    SetBranchStyle(ReadEnumByte<TBranchStyle>(F, bsStraight));
    isCondensed = F.ReadBool(ThePart);
    isLinearized = F.ReadBool(ThePart);
    SetStoredShowTopologyOnly(F.ReadBool(ThePart));
    HorzTaxonName = F.ReadBool(ThePart);
    AlignCaption = F.ReadBool(ThePart);
    AttribList[0]->ShowTaxonName = F.ReadBool(ThePart);
    AttribList[0]->ShowTaxonMarker = F.ReadBool(ThePart);
    SetStoredShowBLen(F.ReadBool(ThePart));
    ShowStats = F.ReadBool(ThePart);
    ShowScale = F.ReadBool(ThePart);
    ShowTimeScale = F.ReadBool(ThePart);
    ShowSamplingTimeScale = F.ReadBool(ThePart);
    SavedCondenseValue = F.ReadInt32(ThePart);
    qint32 A = F.ReadInt32(ThePart);
    for (int i = 0; i < 5; ++i)
        F.ReadInt32(ThePart);
    // The version stands in the middle of the part, so the fields above have the same layout in
    // every version. A newer number is refused at once, as the layout of what follows would be
    // unknown.
    const qint32 V = F.ReadInt32(ThePart);
    if (V > CurrentTreeBoxVersion)
        throw EVexaError(
            QStringLiteral(
                "The tree session was written by a newer version of the program "
                "(tree part version %1; this version reads up to %2) and cannot be opened here.")
                .arg(V)
                .arg(CurrentTreeBoxVersion));
    ReadTreeBoxVersion = V;
    const qint32 A2 = F.ReadInt32(ThePart);
    if (V >= 1)
        A = A2;
    // The byte is there in every version and must be consumed, but it sets ShowRoot only from
    // version 3 on.
    const bool showRoot = F.ReadBool(ThePart);
    if (V >= 3)
        ShowRoot = showRoot;
    F.ReadByte(ThePart);
    ReadSessionPen(F, BranchPen, S, ThePart);
    ReadSessionPen(F, BranchPen, S, ThePart);
    ReadPartFont(F, OTU_Font, S);
    // The default attribute draws the tree and is not in the part: the
    // display options keep its name font and line width equal to these.
    AttribList[0]->Font = OTU_Font;
    AttribList[0]->SetLineWidth(BranchPen.Width);
    DefaultBrush.Color = F.ReadInt32(ThePart);
    // The range is tested on the plain number, before it is cast to TBrushStyle.
    const qint32 brush = ReadSessionStyle(F, S, ThePart);
    if (brush < 0 || brush > bsDiagCross)
        RaiseDamagedSession("the tree part's brush style is out of range");
    DefaultBrush.Style = TBrushStyle(brush);
    if (A >= 2) {
        // Each record takes far more than four bytes, so A is bounded by what is left.
        CheckSessionCount(F, qint64(A) - 1, 8, "the subtree attributes");
        for (qint32 a = 1; a < A; ++a) {
            const qint32 i = F.ReadInt32(ThePart);
            if (i < 0 || i > T)
                RaiseDamagedSession("a subtree attribute names a tree that the part does not hold");
            auto attrib = std::make_unique<TNodeAttrib>();
            attrib->ReadFromFile(F, V, ASessionVersion);
            // A tree of n taxa has 2n - 1 nodes numbered from 1, so with four taxa the indexes 1
            // to 7 are accepted.
            if (attrib->NodeIndex < 1 || attrib->NodeIndex > 2 * n - 1)
                RaiseDamagedSession("a subtree attribute names a node that the tree does not have");
            EnsureAttribEntry(i).Add(std::move(attrib));
        }
    }
    if (V >= 6) {
        for (int t = 1; t <= n; ++t)
            Node[t]->GroupAttrIndex = F.ReadInt32(ThePart);
        const qint32 G = F.ReadInt32(ThePart);
        CheckSessionCount(F, G, 8, "the group attributes");
        for (qint32 g = 0; g < G; ++g) {
            auto attrib = std::make_unique<TNodeAttrib>();
            attrib->ReadFromFile(F, V, ASessionVersion);
            GroupAttrib.Add(std::move(attrib));
        }
        // The group numbers come before the group count in the file, so they can be checked only
        // now. -1 means no group; with two groups, -1, 0 and 1 are valid.
        for (int t = 1; t <= n; ++t)
            if (Node[t]->GroupAttrIndex < -1 || Node[t]->GroupAttrIndex >= G)
                RaiseDamagedSession("a taxon names a group that the tree part does not hold");
    }
    if (V >= 8) {
        UseSubtreeAttrib = F.ReadBool(ThePart);
        UseGroupAttrib = F.ReadBool(ThePart);
    }
    ReadSessionPen(F, ScalePen, S, ThePart);
    ReadPartFont(F, StatsFont, S);
    ReadPartFont(F, ScaleFont, S);
    ReadPartFont(F, CharStateFont, S);
    if (V >= 2)
        ForceLinearized = F.ReadBool(ThePart);

    // From here on the nodes carry the shown tree. The steps build on one another: path lengths,
    // cluster sizes and heights need the loaded nodes, and the width correction below needs the
    // heights.
    LoadTreeIntoNodes(FTreeIndex);
    SetStats();
    if (hasLengths) {
        ComputeLongestPaths(Root);
        // The total is built afresh over nodes 1 to 2n - 2; for four taxa these are nodes 1 to 6,
        // and node 7 is left out.
        SBL = 0.0;
        for (int i = 1; i <= 2 * n - 2; ++i)
            SBL += Node[i]->BranchLength;
    }
    SetClusterSizesAndHeights();
    ComputeNodeHeights();
    // The records read above went into the per-tree entries. Those of the shown tree have to be in
    // place before SetAttrIndex links nodes to attributes.
    RestoreTreeAttribs();
    SetAttrIndex();
    if (hasLengths) {
        MaxHeight = (isLinearized || ForceLinearized)
                        ? Root->Height
                        : std::max(Root->Des1->PathDown, Root->Des2->PathDown);
        // Parts written before widths were kept in pixels hold four times the width.
        if (V < CurrentTreeBoxVersion && BLenScale() > 0.0 &&
            std::ceil(MaxHeight * BLenScale() * 2) < StoredTreeWidth()) {
            // With a height of 0.5 and a scale of 400 the tree is 200 pixels wide. An old part
            // stores 800; twice the real width, 400, is below that, so 800 becomes 200. A stored
            // 200 fails the test and stays, which keeps a width already in pixels from being
            // quartered.
            SetStoredTreeWidth(int(std::ceil(StoredTreeWidth() * 0.25)));
            TopologyWidth = int(std::ceil(TopologyWidth * 0.25));
        }
    }
    if (V >= 13) {
        isTimes = F.ReadBool(ThePart);
        const double focusedTime = F.ReadDouble(ThePart);
        if (focusedTime > 0.0)
            SetFocusedNodeTime(focusedTime);
        const qint32 C = F.ReadInt32(ThePart);
        // A positive count is checked against the bytes left before the vector is resized; zero
        // leaves the list as it is.
        if (C >= 1) {
            CheckSessionCount(F, C, 4, "the calibrated nodes");
            CalibratedNodes.resize(size_t(C));
            for (qint32 &c : CalibratedNodes)
                c = F.ReadInt32(ThePart);
        } else if (C < 0) {
            RaiseDamagedSession("the tree part's calibrated-node count is negative");
        }
        // The number follows only a true flag, and then replaces the factor read among the scale
        // settings.
        if (F.ReadBool(ThePart))
            TimeFactor = F.ReadDouble(ThePart);
        IsClockAnalysis = F.ReadBool(ThePart);
        ShowDivergenceTimes = F.ReadBool(ThePart);
        TimesPosition = ReadEnumByte<TBranchInfoPosition>(F, bipBelowBranch);
        // Read on its own line for the same reason as the statistics margin: x must come before y.
        const qint32 tx = F.ReadInt32(ThePart);
        TimesMargin = QPoint(tx, F.ReadInt32(ThePart));
        TimeDecimals = F.ReadInt32(ThePart);
        ReadPartFont(F, TimesFont, S);
        ReadPartFont(F, BLensFont, S);
        ShowHeightErrBar = F.ReadBool(ThePart);
    }
    if (V >= 15) {
        IsGeneDups = F.ReadBool(ThePart);
        ShowGeneDupMarkers = F.ReadBool(ThePart);
        ShowSpeciationMarkers = F.ReadBool(ThePart);
        HasGeneDups = F.ReadBool(ThePart);
        HasSpeciations = F.ReadBool(ThePart);
        if (TreeList->HasSpeciesNames())
            for (int t = 1; t <= n; ++t)
                Node[t]->SpeciesName = TreeList->SpeciesName(t - 1);
        if (FTreeIndex >= 1) {
            const TTreeData &tree = *TreeOf(FTreeIndex);
            // Only inner nodes are visited. Events are indexed over all nodes from 0, data
            // coverage over inner nodes from 0: with four taxa, node 5 has event 4 and coverage 0.
            for (int v = n + 1; v <= 2 * n - 1; ++v) {
                TNode *p = Node[v];
                p->IsGeneDup = tree.IsGeneDupEvent(v - 1);
                p->IsSpeciation = tree.IsSpeciationEvent(v - 1);
                p->DataCoverage = tree.DataCoverage(v - n - 1);
                // The stored flags are only raised here, not cleared. A node marked as both counts
                // as a duplication.
                if (p->IsGeneDup)
                    HasGeneDups = true;
                else if (p->IsSpeciation)
                    HasSpeciations = true;
            }
        }
    }
    // Comes last because the layout depends on the nodes and the settings read above.
    CalcPosition();
}
