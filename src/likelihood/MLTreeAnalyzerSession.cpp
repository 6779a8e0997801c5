// The analyzer's record in tree session files.
#include "likelihood/MLTreeAnalyzer.h"

#include "datamodel/TreeData.h"
#include "foundation/ErrorMessages.h"
#include "foundation/SessionStream.h"
#include "likelihood/MLModels.h"
#include "likelihood/MLTree.h"
#include "likelihood/ProteinModels.h"

namespace {

// Bounds of a record nobody could have written: they keep a damaged count
// from turning into a huge allocation before the end of the data is noticed.
constexpr std::int32_t MaxSessionSeqs = 1 << 20;

// Maps the model's runtime class to the number stored in session files. CreateModelOfCode is its
// inverse, so a new model needs an entry in both, and a number already in use must keep its
// meaning or older files would load as another model.
std::int32_t ModelCodeOf(const TGammaRateVariationModel &AModel)
{
    if (AModel.SeqDataType == SeqDataTypeNucleotide) {
        // JC, K2 and T92 derive from HKY: they are recognised first.
        if (dynamic_cast<const TJCModel *>(&AModel))
            return 1;
        if (dynamic_cast<const TK2Model *>(&AModel))
            return 2;
        if (dynamic_cast<const TT3Model *>(&AModel))
            return 3;
        if (dynamic_cast<const THKYModel *>(&AModel))
            return 4;
        if (dynamic_cast<const TTN93Model *>(&AModel))
            return 5;
        if (dynamic_cast<const TGTRModel *>(&AModel))
            return 6;
    } else if (AModel.SeqDataType == SeqDataTypeAminoAcid) {
        // Amino-acid codes start at 11, so 7 to 10 belong to no model and are refused on reading.
        if (dynamic_cast<const TDayhoffModel *>(&AModel))
            return 11;
        if (dynamic_cast<const TJTTModel *>(&AModel))
            return 12;
        if (dynamic_cast<const TWAGModel *>(&AModel))
            return 13;
        if (dynamic_cast<const TmtREV24Model *>(&AModel))
            return 14;
        if (dynamic_cast<const TcpREVModel *>(&AModel))
            return 15;
        if (dynamic_cast<const TrtREVModel *>(&AModel))
            return 16;
        if (dynamic_cast<const TPoissonModel *>(&AModel))
            return 17;
        if (dynamic_cast<const TLGModel *>(&AModel))
            return 18;
    }
    // Zero marks a class without a code. It is written like the others, but CreateModelOfCode has
    // no case for it, so such a record fails to load with the unknown-model message.
    return 0;
}

// Builds only an object of the right class: the constructor arguments are placeholders, and
// ReadSessionRecord fills in the real state with ReadFromFile straight afterwards. An unlisted
// code gives nullptr, which the caller must test.
std::unique_ptr<TGammaRateVariationModel> CreateModelOfCode(std::int32_t ACode)
{
    switch (ACode) {
    case 1:
        return std::make_unique<TJCModel>(0.0, false, 1);
    case 2:
        return std::make_unique<TK2Model>(0.0, false, 1);
    case 3:
        return std::make_unique<TT3Model>(0.0, false, 1);
    case 4:
        return std::make_unique<THKYModel>(0.0, false, 1);
    case 5:
        return std::make_unique<TTN93Model>(0.0, false, 1);
    case 6:
        return std::make_unique<TGTRModel>(0.0, false, 1);
    case 11:
        return std::make_unique<TDayhoffModel>(0.0, false, false, 1);
    case 12:
        return std::make_unique<TJTTModel>(0.0, false, false, 1);
    case 13:
        return std::make_unique<TWAGModel>(0.0, false, false, 1);
    case 14:
        return std::make_unique<TmtREV24Model>(0.0, false, false, 1);
    case 15:
        return std::make_unique<TcpREVModel>(0.0, false, false, 1);
    case 16:
        return std::make_unique<TrtREVModel>(0.0, false, false, 1);
    case 17:
        return std::make_unique<TPoissonModel>(0.0, false, false, 1);
    case 18:
        return std::make_unique<TLGModel>(0.0, false, false, 1);
    default:
        return nullptr;
    }
}

// The model's site statistics from the sequences without losing the
// parameters the record restored (a full SetParamsFromSeqs would put its
// starting values in their place).
void RestoreSiteStatistics(TGammaRateVariationModel &AModel, const QStringList &ASeqs)
{
    // Names and values are paired by index, so the list is taken once and used both for saving and
    // for setting back.
    const QStringList names = AModel.ParameterNames();
    std::vector<double> values;
    for (const QString &name : names)
        values.push_back(AModel.GetParameter(name));
    // A copy, not a reference: it has to outlive the call that may overwrite Freq.
    const std::vector<double> freq = AModel.Freq;
    // The starting values are thrown away, so their iterations are not run:
    // a record's iteration limit can be anything up to 2^31.
    const int maxIter = AModel.MaxIter;
    AModel.MaxIter = 0;
    AModel.SetParamsFromSeqs(ASeqs);
    AModel.MaxIter = maxIter;
    for (qsizetype i = 0; i < names.size(); ++i)
        AModel.SetParameter(names[i], values[size_t(i)]);
    // The comparison is exact, without tolerance: a stored frequency that differs only in its last
    // bit is enough to refuse the record.
    if (AModel.Freq != freq)
        throw EVexaError(QStringLiteral("The model's frequencies do not match its sequences."));
}

} // namespace

// The order and width of these writes are the file format, and ReadSessionRecord must consume them
// in the same sequence. A field added here needs a higher SessionPartVersion and a matching test
// of P in the reader.
void TMLTreeAnalyzer::WriteToSessionFile(TSessionWriter &F) const
{
    F.WriteInt32(SessionPartVersion);
    F.WriteInt32(NoOfRates);
    F.WriteInt32(SearchLevel);
    F.WriteInt32(MaxIter);
    F.WriteBool(IsGlobalClock);
    F.WriteInt32(ClockLevel);
    F.WriteInt32(ClockResult);
    F.WriteDouble(Delta);
    // The count goes first so that the reader can check it before allocating. Seven doubles follow
    // for each node, in the order the reader fills them.
    F.WriteInt32(std::int32_t(DatreeValues.Nodes.size()));
    for (const TMLDatreeValues::TNode &v : DatreeValues.Nodes)
        for (const double x : {v.Rate, v.Vh, v.Vb, v.Vr, v.Height, v.MaxH, v.MinH})
            F.WriteDouble(x);
    const int S = GetNoOfSeqs();
    const int L = GetNoOfSites();
    F.WriteInt32(S);
    F.WriteInt32(L);
    // The reader asks for L bytes per sequence. Latin-1 gives one byte per character, and anything
    // beyond L sites is cut off.
    for (const QString &seq : Seqs)
        F.WriteBytes(seq.left(L).toLatin1());
    // The code precedes the model's own data because the reader must create the right class before
    // that class can read itself.
    F.WriteInt32(ModelCodeOf(*Model));
    Model->WriteToFile(F);
    TTreeData tree(S, true, false, true);
    MLTree->GetTreeData(tree);
    tree.WriteToFile(F);
    F.WriteInt32(InitTree ? 1 : 0);
    if (InitTree) {
        // Written ahead of the tree because the reader passes this flag to the TTreeData
        // constructor.
        F.WriteBool(InitTree->isSE());
        InitTree->WriteToFile(F);
    }
    // One time per sequence when there are any (a shorter list is padded).
    F.WriteInt32(SampleTimes.empty() ? 0 : S);
    if (!SampleTimes.empty())
        for (int i = 0; i < S; ++i)
            F.WriteDouble(i < int(SampleTimes.size()) ? SampleTimes[size_t(i)] : 0.0);
    F.WriteDouble(MLTree->LogL);
    F.WriteDouble(DatreeValues.TimeFactor);
    F.WriteDouble(DatreeValues.TimeOffset);
    F.WriteDouble(DatreeValues.MaxTimeFactor);
    F.WriteDouble(DatreeValues.MinTimeFactor);
}

// Drops the old analysis, then lets ReadSessionRecord rebuild it. MLTree is released before Model
// because it was constructed on that model object. On false, LastError holds the reason.
bool TMLTreeAnalyzer::ReadFromSessionFile(TSessionReader &F, std::int32_t ASessionVersion,
                                          const std::vector<bool> &AOutgroup)
{
    LastError.clear();
    MLTree.reset();
    Seqs.clear();
    Model.reset();
    InitTree.reset();
    if (ReadSessionRecord(F, ASessionVersion, AOutgroup))
        return true;
    // Nothing half-restored stays behind.
    MLTree.reset();
    Model.reset();
    InitTree.reset();
    Seqs.clear();
    return false;
}

// Two versions steer the layout: V is that of the whole session file, P that of this record alone.
// Standard exceptions thrown while reading are turned into LastError and false here.
bool TMLTreeAnalyzer::ReadSessionRecord(TSessionReader &F, std::int32_t V,
                                        const std::vector<bool> &AOutgroup)
{
    try {
        const std::int32_t P = F.ReadInt32("the likelihood analysis");
        if (P < 1 || P > SessionPartVersion)
            RaiseDamagedSession("the likelihood analysis has a version this program does not know");
        NoOfRates = F.ReadInt32("the likelihood analysis");
        SearchLevel = F.ReadInt32("the likelihood analysis");
        MaxIter = F.ReadInt32("the likelihood analysis");
        IsGlobalClock = F.ReadBool("the likelihood analysis");
        ClockLevel = F.ReadInt32("the likelihood analysis");
        ClockResult = F.ReadInt32("the likelihood analysis");
        Delta = F.ReadDouble("the likelihood analysis");

        // Held locally until the tree is built and its upper likelihoods computed, then copied
        // into DatreeValues, so the stored values are the ones that remain.
        TMLDatreeValues datree;
        if (V >= 602) {
            const std::int32_t N = F.ReadInt32("the divergence-time nodes");
            // At 8 bytes a double, a node takes 56 bytes from part version 3 on and 32 before,
            // when Height, MaxH and MinH were not stored.
            const int perNode = P >= 3 ? 7 : 4;
            if (N < 0)
                RaiseDamagedSession("the divergence-time node count is negative");
            CheckSessionCount(F, N, 8 * perNode, "the divergence-time nodes");
            datree.Nodes.resize(size_t(N));
            for (TMLDatreeValues::TNode &v : datree.Nodes) {
                for (double *x : {&v.Rate, &v.Vh, &v.Vb, &v.Vr})
                    *x = F.ReadDouble("the divergence-time nodes");
                if (P >= 3)
                    for (double *x : {&v.Height, &v.MaxH, &v.MinH})
                        *x = F.ReadDouble("the divergence-time nodes");
            }
        }

        const std::int32_t S = F.ReadInt32("the likelihood analysis's sequences");
        const std::int32_t L = F.ReadInt32("the likelihood analysis's sequences");
        // Without sites the count of sequences is bounded by nothing the
        // record holds, and no analysis can have run.
        if (S < 2 || S > MaxSessionSeqs || L < 1)
            RaiseDamagedSession("the likelihood analysis's sequence counts are out of range");
        // One byte per site: 10 sequences of 500 sites need 5000 bytes.
        CheckSessionCount(F, S, L, "the likelihood analysis's sequences");
        for (int i = 0; i < S; ++i)
            Seqs << QString::fromLatin1(F.ReadBytes(L, "the likelihood analysis's sequences"));

        const std::int32_t code = F.ReadInt32("the likelihood analysis's model");
        Model = CreateModelOfCode(code);
        if (!Model) {
            LastError =
                QStringLiteral(
                    "The likelihood analysis uses a model this program does not know (code %1).")
                    .arg(code);
            return false;
        }
        if (!Model->ReadFromFile(F)) {
            LastError = QStringLiteral("The likelihood analysis's model record is damaged.");
            return false;
        }
        // Needs both the sequences and the parameters just read, and must run before the tree is
        // built on this model.
        RestoreSiteStatistics(*Model, Seqs);

        TTreeData tree(S, true, true, false);
        tree.ReadFromFile(F, V);
        // Outgroup marks come from the caller and are set before TMLTree is constructed from this
        // tree. Entries beyond S are ignored; a shorter list leaves the remaining taxa as read.
        for (size_t i = 0; i < AOutgroup.size() && int(i) < S; ++i)
            tree.SetIsOutgroupMember(int(i), AOutgroup[i]);
        MLTree = std::make_unique<TMLTree>(Seqs, tree, *Model);
        MLTree->NoOfThreads = std::max(1, NoOfThreads);
        MLTree->Initialize(false);
        ComputeUpperLikelihoods();
        if (V >= 602)
            DatreeValues.Nodes = datree.Nodes;

        // Any value other than 1 counts as no initial tree, and nothing more is read for it.
        if (F.ReadInt32("the likelihood analysis's initial tree") == 1) {
            const bool se = V >= 608 ? F.ReadBool("the likelihood analysis's initial tree") : false;
            auto init = std::make_unique<TTreeData>(S, true, se, false);
            init->ReadFromFile(F, V);
            InitTree = std::move(init);
        }
        if (P >= 2) {
            const std::int32_t count = F.ReadInt32("the sample times");
            if (count < 0 || (count > 0 && count != S))
                RaiseDamagedSession("the sample-time count does not match the sequences");
            SampleTimes.assign(size_t(count), 0.0);
            for (int i = 0; i < count; ++i)
                SampleTimes[size_t(i)] = F.ReadDouble("the sample times");
        } else {
            SampleTimes.clear();
        }
        // Replaces the value held since the tree was set up with the stored one. Sessions before
        // 605 have no such field, so reading it there would shift the time factors that follow.
        if (V >= 605)
            MLTree->LogL = F.ReadDouble("the log likelihood");
        DatreeValues.TimeFactor = F.ReadDouble("the time factors");
        DatreeValues.TimeOffset = F.ReadDouble("the time factors");
        DatreeValues.MaxTimeFactor = F.ReadDouble("the time factors");
        DatreeValues.MinTimeFactor = F.ReadDouble("the time factors");
        // Not stored in the record but derived: an initial tree means the user supplied one.
        IsUserTree = InitTree != nullptr;
        return true;
    } catch (const std::exception &e) {
        LastError = QString::fromUtf8(e.what());
        // An exception may carry no text; the fallback keeps a false result from arriving without
        // a message.
        if (LastError.isEmpty())
            LastError = QStringLiteral("The likelihood analysis's record is damaged.");
        return false;
    }
}
