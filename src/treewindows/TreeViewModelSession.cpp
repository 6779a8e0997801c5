// The explorer's frame of the tree session file: what each tree box, the
// analysis record, the likelihood analyzer and the RelTime computer write is
// theirs; this writes them in order with the matrix, the outgroup, the taxon
// markers, the arrangement and the parsimony site data between them.

#include "treewindows/TreeViewModel.h"

#include "datamodel/AnalysisInfo.h"
#include "datamodel/DistPack.h"
#include "datamodel/TreeList.h"
#include "datamodel/TreePack.h"
#include "divtime/ReltimeComputer.h"
#include "foundation/ErrorMessages.h"
#include "foundation/SessionChecks.h"
#include "foundation/SessionStream.h"
#include "foundation/VexaVersion.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "treesearch/ComputeParsimInfo.h"

#include <QIODevice>
#include <cstring>

namespace {

// Written without the terminating zero, so a session starts with exactly these four bytes;
// ReadSession returns false when they differ.
constexpr char Magic[] = "#VTS";
// Largest taxon count ReadSessionFields accepts before it uses the count for loops and
// allocations.
constexpr int MaxTaxa = 10000000;

QString OldSessionMessage(std::int32_t AVersion)
{
    const QString g = SessionVersionToProductName(2, AVersion);
    return QStringLiteral("This session file was created with ") + g +
           QStringLiteral(" and cannot be opened by this version of Vexa. ") +
           QStringLiteral("Please use ") + g +
           QStringLiteral(" to open this session file. You can then export the tree to a .nwk file "
                          "which can be "
                          "opened in this version of Vexa. ") +
           g + QStringLiteral(" can be downloaded from ") + WebSiteUrl();
}

} // namespace

// Writes fields without names or tags, so ReadSessionFields must take them in exactly this order
// and under the same conditions. A field added, moved or made conditional here needs the matching
// change there, tied to the session version if older files are still to be read.
void TTreeViewModel::WriteSession(QIODevice &ADevice)
{
    if (FOriTree->NoOfTrees() == 0 && !FOriTree->isConsensus())
        throw EVexaError(QStringLiteral("There is no tree to save in a session."));
    TSessionWriter F(ADevice);
    F.WriteBytes(QByteArray(Magic, 4));
    F.WriteInt32(SessionVersion);
    F.WriteInt32(SessionPlatformCode);
    const bool boot = HasBootTree && (FBootTree->NoOfTrees() > 0 || FBootTree->isConsensus());
    const int n = FOriTree->NoOfOTUs();
    // The matrix counts only when it has a row for every taxon and there is at least one pair to
    // store.
    const bool matrix = FDistMatrix && int(FDistMatrix->size()) >= n && n > 1;
    const bool outgroup = FOriTree->HasOutgroup();
    // One bit per optional block: a bootstrap tree and an outgroup without a matrix give 1 + 4 =
    // 5. The reader uses these bits to know which blocks follow.
    F.WriteInt32((boot ? 1 : 0) | (matrix ? 2 : 0) | (outgroup ? 4 : 0));
    FOriTree->WriteToFile(F);
    if (boot)
        FBootTree->WriteToFile(F);
    if (matrix) {
        const TDoubleMatrix &D = *FDistMatrix;
        // Stores the lower triangle row by row, without the diagonal: 4 taxa give 6 values. Rows
        // that are too short are filled with 0.0, so the number of values depends on n alone.
        for (int i = 1; i < n; ++i)
            for (int j = 0; j < i; ++j)
                F.WriteDouble(size_t(j) < D[size_t(i)].size() ? D[size_t(i)][size_t(j)] : 0.0);
    }
    if (outgroup) {
        std::vector<std::int32_t> members;
        // Taxa are numbered from 1 here, and the reader rejects 0. The count goes first so that it
        // knows how many follow.
        for (int i = 1; i <= n; ++i)
            if (FOriTree->GetIsOutgroupMember(i))
                members.push_back(i);
        F.WriteInt32(std::int32_t(members.size()));
        for (std::int32_t i : members)
            F.WriteInt32(i);
    }
    for (int i = 1; i <= n; ++i) {
        const TNodeMarker marker = FOriTree->GetTaxonMarker(i);
        F.WriteByte(std::uint8_t(marker.Shape));
        F.WriteInt32(marker.Color);
    }
    // A negative index, for a shown tree that is not one of the boxes, is stored as 0.
    F.WriteInt32(std::max(0, IndexOfTree(FTree)));
    const bool timed = (HasTimedTree || TimesComputed) && FTimedTree->NoOfTrees() > 0;
    F.WriteInt32(timed ? 1 : 0);
    if (timed)
        FTimedTree->WriteToFile(F);
    F.WriteInt32(OriTreeIndex);
    F.WriteInt32(BootTreeIndex);
    // Bit 1 is midpoint rooting, 2 the balanced order and 4 the input order. Balanced wins over
    // input order, so the two are not stored together: midpoint with balanced gives 3.
    std::int32_t arrangement = RootOnMidpointChecked ? 1 : 0;
    if (BalancedTreeChecked)
        arrangement |= 2;
    else if (InputOrderTreeChecked)
        arrangement |= 4;
    // The format holds this value four times; the reader uses the first and skips the other three.
    for (int copy = 0; copy < 4; ++copy)
        F.WriteInt32(arrangement);
    // Has to come after the shown tree's index and the dated tree, because the number of rows in
    // this block is the taxon count of FTree, which the reader must have restored by then.
    WriteParsimonyBlock(F);

    F.WriteInt32(FAnalysisInfo ? 1 : 0);
    if (FAnalysisInfo) {
        TAnalysisInfo &info = *FAnalysisInfo;
        info.WriteToSessionFile(F, SessionVersion);
        F.WriteInt32(info.MyTreePack ? 1 : 0);
        if (info.MyTreePack)
            info.MyTreePack->WriteToFile(F);
        F.WriteInt32(info.MyDistPack ? 1 : 0);
        if (info.MyDistPack)
            info.MyDistPack->WriteToFile(F);
        // The tree file's name in eight bytes, padded with zeros.
        QByteArray treeFile =
            info.MyTreePack ? info.MyTreePack->TreeFile().toLatin1().left(8) : QByteArray();
        // The name was cut to 8 bytes above, so the padding length cannot go below zero: a name of
        // 5 bytes gets 3 zeros, one of 8 gets none.
        treeFile.append(QByteArray(8 - treeFile.size(), '\0'));
        F.WriteBytes(treeFile);
        // Stored apart from the pack and after the file name, under the same condition the reader
        // tests.
        if (info.MyDistPack)
            F.WriteDouble(info.MyDistPack->GammaParameter());
    }
    F.WriteInt32(FMLAnalyzer ? 1 : 0);
    if (FMLAnalyzer)
        FMLAnalyzer->WriteToSessionFile(F);
    // Written without a flag, so the reader decides by the session version whether this block is
    // there.
    FReltimeComputer->WriteToFile(F);
}

// Starts with a kind: 0 for no data, 1 for site data, 2 for a bootstrap tree with least-squares
// lengths. Kind 1 is followed by the number of sites, the number of states and one row per taxon.
void TTreeViewModel::WriteParsimonyBlock(TSessionWriter &F)
{
    if (!FParsimInfo || !FParsimSeqsView) {
        // Kind 2 brings back the least-squares lengths of a distance result's
        // bootstrap tree; a likelihood result's box gets its own procedure again.
        F.WriteInt32(FBootTree->BLenFunc && !FMLAnalyzer ? 2 : 0);
        return;
    }
    const int s = std::max(0, FParsimInfo->NoOfSites);
    const bool nuc = FParsimInfo->IsNuc();
    const int m = FTree ? FTree->NoOfOTUs() : FOriTree->NoOfOTUs();
    const std::vector<QByteArray> &seqs = *FParsimSeqsView;
    // Extra rows are allowed and left out; the first m are written, the number the reader expects.
    if (int(seqs.size()) < m)
        throw EVexaError(QStringLiteral("The parsimony site data hold fewer taxa than the tree."));
    F.WriteInt32(1);
    F.WriteInt32(s);
    F.WriteInt32(nuc ? 4 : 20);
    // A nucleotide site takes one byte and any other takes four, so 100 sites need rows of 100 or
    // 400 bytes.
    const qsizetype bytes = qsizetype(s) * (nuc ? 1 : 4);
    for (int t = 0; t < m; ++t) {
        const QByteArray &row = seqs[size_t(t)];
        if (row.size() < bytes)
            throw EVexaError(
                QStringLiteral("The parsimony site data of taxon %1 are shorter than the sites.")
                    .arg(t + 1));
        if (nuc) {
            F.WriteBytes(row.left(bytes));
        } else {
            // Each four-byte value is copied out with memcpy, as a byte array's contents may not
            // be read through an integer pointer, and goes through the writer as a number.
            for (int k = 0; k < s; ++k) {
                std::int32_t v;
                memcpy(&v, row.constData() + 4 * k, 4);
                F.WriteInt32(v);
            }
        }
    }
}

// Returns false only when the device does not start with the session mark, so that the caller can
// tell another kind of file from a damaged session, which throws. Fewer than 4 bytes count as no
// session, without reading any.
bool TTreeViewModel::ReadSession(QIODevice &ADevice, const QString &AFileName)
{
    TSessionReader F(ADevice);
    if (F.Remaining() < 4 || F.ReadBytes(4, "the file type") != QByteArray(Magic, 4))
        return false;
    const std::int32_t version = F.ReadInt32("the session version");
    // Both limits are tested before anything whose layout depends on the version is read.
    if (version < OldestReadableVersion)
        throw EVexaError(OldSessionMessage(version));
    if (version > SessionVersion)
        throw EVexaError(
            QStringLiteral(
                "This session file was written by a newer version of Vexa (session version ") +
            QString::number(version) + QStringLiteral("); this version reads sessions up to ") +
            QString::number(SessionVersion) +
            QStringLiteral(". Please open it with a newer Vexa."));
    // Earlier sessions have no platform code; reading one from them would shift every field after
    // it.
    if (version > 1000) {
        QString message;
        if (!CheckSessionPlatform(F.ReadInt32("the platform"), message))
            throw EVexaError(message);
    }
    // Field errors are thrown again with the device position and size added, which shows how far
    // reading got. The help context is kept.
    try {
        ReadSessionFields(F, version, AFileName);
    } catch (const EVexaError &e) {
        throw EVexaError(e.message() + QStringLiteral(" (at byte ") +
                             QString::number(ADevice.pos()) + QStringLiteral(" of ") +
                             QString::number(ADevice.size()) + QStringLiteral(")"),
                         e.helpContext());
    }
    return true;
}

// Mirrors WriteSession field by field. Members are set while reading, so after an exception the
// model is only partly filled and must not be used as a loaded session.
void TTreeViewModel::ReadSessionFields(TSessionReader &F, std::int32_t version,
                                       const QString &AFileName)
{
    const std::int32_t flags = F.ReadInt32("the content flags");
    // The three known bits add up to 7, so a negative or larger number means a damaged file or a
    // wrong position in it.
    if (flags < 0 || flags > 7)
        throw EVexaError(
            QStringLiteral("The session file is damaged: its content flags read %1.").arg(flags));
    FOriTree->ReadFromFile(F, version);
    HasBootTree = (flags & 1) != 0;
    if (HasBootTree)
        FBootTree->ReadFromFile(F, version);
    // In a clock session the original tree is itself the timed one, so linearizing it is switched
    // off.
    ClockSession = FOriTree->IsClockAnalysis;
    HasTimedTree = ClockSession;
    CanLinearize = !ClockSession;
    const int n = FOriTree->NoOfOTUs();
    if (n < 2 || n > MaxTaxa)
        throw EVexaError(
            QStringLiteral("The session file is damaged: its tree has %1 taxa.").arg(n));
    if (flags & 2) {
        // Checked before the square matrix is allocated, so a short file fails without claiming
        // that memory. The product is taken in 64 bits: 100000 taxa give about 10 billion for n *
        // (n - 1), too much for an int.
        if (F.Remaining() < qint64(n) * (n - 1) / 2 * 8)
            throw EVexaError(
                QStringLiteral("The session file is truncated in the distance matrix."));
        auto D = std::make_shared<TDoubleMatrix>(NewSquareMatrix(n));
        // The file has the lower triangle; each value is mirrored so that the matrix can be read
        // in either order of the pair.
        for (int i = 1; i < n; ++i)
            for (int j = 0; j < i; ++j) {
                const double v = F.ReadDouble("the distance matrix");
                (*D)[size_t(i)][size_t(j)] = v;
                (*D)[size_t(j)][size_t(i)] = v;
            }
        // The model and the tree boxes are handed the same shared matrix, not separate ones.
        FDistMatrix = D;
        FOriTree->SetDistanceMatrix(D);
        if (HasBootTree)
            FBootTree->SetDistanceMatrix(D);
    }
    if (flags & 4) {
        const std::int32_t c = F.ReadInt32("the outgroup");
        if (c < 0 || c > n)
            throw EVexaError(
                QStringLiteral("The session file is damaged: it names %1 outgroup taxa of %2.")
                    .arg(c)
                    .arg(n));
        for (int k = 0; k < c; ++k) {
            const std::int32_t i = F.ReadInt32("the outgroup");
            if (i < 1 || i > n)
                throw EVexaError(
                    QStringLiteral(
                        "The session file is damaged: outgroup taxon %1 is not among the %2 taxa.")
                        .arg(i)
                        .arg(n));
            FOriTree->SetIsOutgroupMember(i, true);
        }
        // The file holds one outgroup list, that of the original tree. The bootstrap tree gets a
        // copy, limited to the taxa it has.
        if (HasBootTree)
            for (int i = 1; i <= std::min(n, FBootTree->NoOfOTUs()); ++i)
                FBootTree->SetIsOutgroupMember(i, FOriTree->GetIsOutgroupMember(i));
    }
    for (int i = 1; i <= n; ++i) {
        TNodeMarker marker;
        const std::uint8_t shape = F.ReadByte("the taxon markers");
        // Tested while still a plain number, before the cast could make an enum value with no
        // marker shape behind it.
        if (shape > msFilledDiamond)
            throw EVexaError(
                QStringLiteral("The session file is damaged: taxon %1 has marker shape %2.")
                    .arg(i)
                    .arg(shape));
        marker.Shape = TNodeMarkerShape(shape);
        marker.Color = F.ReadInt32("the taxon markers");
        FOriTree->SetTaxonMarker(i, marker);
        if (HasBootTree)
            FBootTree->SetTaxonMarker(i, marker);
    }
    const std::int32_t shown = F.ReadInt32("the shown tree");
    // An index outside 0 to 2 is not an error; FTree then stays as it was.
    if (shown >= 0 && shown <= 2)
        FTree = TreeByIndex(shown);
    const std::int32_t timed = F.ReadInt32("the dated tree");
    if (timed != 0 && timed != 1)
        throw EVexaError(
            QStringLiteral("The session file is damaged: its dated-tree flag reads %1.")
                .arg(timed));
    // A dated tree marks the model as timed even outside a clock session. Its outgroup and markers
    // come from the original tree, whose values were read above.
    if (timed == 1) {
        FTimedTree->ReadFromFile(F, version);
        HasTimedTree = true;
        const int m = std::min(n, FTimedTree->NoOfOTUs());
        for (int i = 1; i <= m; ++i) {
            if (FOriTree->HasOutgroup())
                FTimedTree->SetIsOutgroupMember(i, FOriTree->GetIsOutgroupMember(i));
            FTimedTree->SetTaxonMarker(i, FOriTree->GetTaxonMarker(i));
        }
    }
    // Falls back to the original tree when the chosen box is empty. This waits until the dated
    // tree has been read, since the index may point to a box that is filled only there.
    if (FTree && FTree->NoOfOTUs() == 0)
        FTree = FOriTree.get();
    OriTreeIndex = F.ReadInt32("the tree numbers");
    BootTreeIndex = F.ReadInt32("the tree numbers");
    const std::int32_t arrangement = F.ReadInt32("the arrangement");
    for (int copy = 0; copy < 3; ++copy)
        (void)F.ReadInt32("the arrangement");
    RootOnMidpointChecked = (arrangement & 1) != 0;
    BalancedTreeChecked = (arrangement & 2) != 0;
    // If both order bits are set, as in 6, balanced wins, as it does when writing.
    InputOrderTreeChecked = !BalancedTreeChecked && (arrangement & 4) != 0;
    ReadParsimonyBlock(F);

    const std::int32_t hasRecord = F.ReadInt32("the analysis record flag");
    if (hasRecord != 0 && hasRecord != 1)
        throw EVexaError(QStringLiteral("The session file is damaged: its analysis flag reads %1.")
                             .arg(hasRecord));
    // Any earlier record is dropped first, so a session without one does not keep it. The new
    // record is built apart and moved in once all its parts are read.
    FAnalysisInfo.reset();
    if (hasRecord == 1) {
        auto info = std::make_unique<TAnalysisInfo>();
        info->DataFilename = AFileName;
        // The record keeps a copy of the trees shown, as when the result first came in.
        auto trees = std::make_unique<TTreeList>();
        FOriTree->GetTreeList(*trees);
        info->SetMyOriTreeList(std::move(trees));
        if (!info->ReadFromSessionFile(F, version))
            throw EVexaError(QStringLiteral("The session file is damaged in the analysis record."));
        if (F.ReadInt32("the tree options flag") > 0) {
            info->MyTreePack = std::make_unique<TTreePack>();
            if (!info->MyTreePack->ReadFromFile(F))
                throw EVexaError(
                    QStringLiteral("The session file is damaged in the tree options."));
        }
        if (F.ReadInt32("the distance options flag") > 0) {
            info->MyDistPack = std::make_unique<TDistPack>();
            if (!info->MyDistPack->ReadFromFile(F))
                throw EVexaError(
                    QStringLiteral("The session file is damaged in the distance options."));
        }
        // These eight bytes are present even without tree options, so they are read in either
        // case. A name of full length has no zero and is kept whole.
        QByteArray treeFile = F.ReadBytes(8, "the tree file name");
        const qsizetype end = treeFile.indexOf('\0');
        if (end >= 0)
            treeFile.truncate(end);
        if (info->MyTreePack)
            info->MyTreePack->SetTreeFile(QString::fromLatin1(treeFile));
        if (info->MyDistPack)
            info->MyDistPack->SetGammaParameter(F.ReadDouble("the gamma parameter"));
        FAnalysisInfo = std::move(info);
        if (FTree)
            HasSpeciesInfo = FTree->HasSpeciesNames();
        if (ClockSession)
            CanLinearize = false;
    }
    const std::int32_t hasML = F.ReadInt32("the likelihood result flag");
    if (hasML != 0 && hasML != 1)
        throw EVexaError(
            QStringLiteral("The session file is damaged: its likelihood flag reads %1.")
                .arg(hasML));
    if (hasML == 1) {
        if (!FMLAnalyzer)
            FMLAnalyzer = std::make_unique<TMLTreeAnalyzer>();
        // The analyzer's list counts taxa from 0 while the tree box counts from 1, hence i - 1. It
        // needs the outgroup flags restored above.
        std::vector<bool> outgroup(size_t(n), false);
        for (int i = 1; i <= n; ++i)
            outgroup[size_t(i - 1)] = FOriTree->GetIsOutgroupMember(i);
        if (!FMLAnalyzer->ReadFromSessionFile(F, version, outgroup))
            throw EVexaError(
                FMLAnalyzer->LastError.isEmpty()
                    ? QStringLiteral("The session file is damaged in the likelihood result.")
                    : FMLAnalyzer->LastError);
        if (FOriTree->TreeIndex() >= 1)
            FOriTree->SetValue(FOriTree->TreeIndex(), FMLAnalyzer->GetLogLikelihood());
        // HeightFunc is cleared after the callbacks are set up, so a clock session keeps the
        // heights stored in its tree whatever the setup installs.
        SetupMLCallbacks();
        if (ClockSession)
            FOriTree->HeightFunc = nullptr;
    }
    // Sessions before 702 end without this block.
    if (version >= 702)
        FReltimeComputer->ReadFromFile(F);
    // Reached only when every block was read, so these marks stand for a complete load.
    FromSession = true;
    TreesAssigned = true;
    SessionFileName = AFileName;
}

// Reads what WriteParsimonyBlock wrote. FTree must already be settled, as its taxon count gives
// the number of rows, which the block itself does not hold.
void TTreeViewModel::ReadParsimonyBlock(TSessionReader &F)
{
    const std::int32_t kind = F.ReadInt32("the parsimony block");
    if (kind == 2) {
        SetBootLeastSquaresBLens();
        return;
    }
    if (kind != 1) {
        if (kind != 0)
            throw EVexaError(
                QStringLiteral("The session file is damaged: its parsimony block kind reads %1.")
                    .arg(kind));
        return;
    }
    InitTreeDisplayStates({});
    const std::int32_t s = F.ReadInt32("the parsimony sites");
    const std::int32_t states = F.ReadInt32("the parsimony sites");
    const bool nuc = states == 4;
    const int m = FTree ? FTree->NoOfOTUs() : FOriTree->NoOfOTUs();
    // The size is worked out in 64 bits and held against what is left in the file before any row
    // is allocated: 1000 sites of 20 states for 50 taxa need 4000 * 50 = 200000 bytes.
    const qint64 bytes = qint64(s) * (nuc ? 1 : 4);
    if (s < 0 || (states != 4 && states != 20) || bytes * m > F.Remaining())
        throw EVexaError(
            QStringLiteral(
                "The session file is damaged in the parsimony site data (%1 sites of %2 states).")
                .arg(s)
                .arg(states));
    std::vector<QByteArray> seqs;
    seqs.reserve(size_t(m));
    for (int t = 0; t < m; ++t) {
        if (nuc) {
            seqs.push_back(F.ReadBytes(bytes, "the parsimony site data"));
        } else {
            QByteArray row(bytes, '\0');
            for (int k = 0; k < s; ++k) {
                const std::int32_t v = F.ReadInt32("the parsimony site data");
                memcpy(row.data() + 4 * k, &v, 4);
            }
            seqs.push_back(row);
        }
    }
    // Sites count from 0, so 100 sites end at 99, and none gives -1.
    FOriTree->SetMaxSiteIndex(s - 1);
    auto parsim = std::make_unique<TComputeParsimInfo>();
    parsim->SetIsNuc(nuc);
    parsim->NoOfSites = s;
    // The site count and data type are set before ownership passes to the model, and the callbacks
    // are installed once the data are in place.
    SetParsimInfo(std::move(parsim), std::move(seqs));
    SetupParsimonyCallbacks();
}
