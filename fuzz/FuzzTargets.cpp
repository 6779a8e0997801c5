/*
 * Feeds arbitrary bytes to the program's readers and answers with a text naming the broken rule,
 * or with an empty string when the input was read soundly or refused in the proper way. The
 * functions are reached through the table at the end, by name with FindFuzzTarget or as a whole
 * with FuzzTargets, after PrepareFuzzing has moved the settings folders. Most run inside
 * Refusable, which decides what counts as a refusal; SessionPart and OpenedHeadless build on it
 * for binary session parts and for openers that use program-wide state. Readers that want a path
 * share one temporary folder whose files are overwritten by the next input, so two inputs must not
 * run at once in a process.
 */
#include "FuzzTargets.h"

#include "alignment/AlignGrid.h"
#include "alignment/TraceData.h"
#include "datafiles/ActiveDataSets.h"
#include "datafiles/DataFileInfo.h"
#include "datafiles/FastaParser.h"
#include "datafiles/FormatConvertToVexa.h"
#include "datafiles/LexDist.h"
#include "datafiles/LexSeq.h"
#include "datafiles/NexusFile.h"
#include "datafiles/OpenDataFile.h"
#include "datamodel/AnalysisInfo.h"
#include "datamodel/CalibrationData.h"
#include "datamodel/ColList.h"
#include "datamodel/DistPack.h"
#include "datamodel/GroupInfo.h"
#include "datamodel/OtuInfo.h"
#include "datamodel/Sequences.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "datamodel/TreePack.h"
#include "foundation/ErrorMessages.h"
#include "foundation/SessionStream.h"
#include "foundation/UserQuestions.h"
#include "foundation/VexaCustomIniFile.h"
#include "launch/AnalysisOptionsFile.h"
#include "launch/AnalysisPrefModel.h"
#include "likelihood/MLTree.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "treecontrol/NodeAttrib.h"
#include "treecontrol/TreeBox.h"
#include "treewindows/TreeViewModel.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <memory>

namespace {

// A path into the Qt resources, so the native readers find their keywords without an installed
// file.
const char *const KeywordsInBundle = ":/bundle/Private/Ini/Keywords.ini";

QString InputFile(const QByteArray &AInput, const char *AExtension)
{
    // In memory where the system has a memory file system: rewriting a file
    // on disk waits for its last write to reach the disk, a hundred times
    // slower than reading it.
    static QTemporaryDir folder(QDir(QStringLiteral("/dev/shm")).exists()
                                    ? QStringLiteral("/dev/shm/vexa-fuzz-XXXXXX")
                                    : QDir::tempPath() + QStringLiteral("/vexa-fuzz-XXXXXX"));
    // One name per extension, such as input.ini, truncated and written again for each input. The
    // file object closes on return, so the bytes are written out before the caller opens the path.
    const QString path = folder.filePath(QStringLiteral("input.") + QLatin1String(AExtension));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write the fuzzing input file %s", qPrintable(path));
    file.write(AInput);
    return path;
}

// Runs ARead and turns the reader's own refusals into a clean outcome.
template <typename TRead> QString Refusable(TRead ARead)
{
    // Just EVexaError counts as a refusal. Another exception passes through and so shows up as a
    // fault, which is why a reader must not report bad input with any other type.
    try {
        return ARead();
    } catch (const EVexaError &) {
        return {};
    }
}

// Takes the condition that should hold: true gives the empty string that means no problem, false
// gives the text.
QString Problem(bool ASound, const char *AWhat)
{
    return ASound ? QString() : QString::fromLatin1(AWhat);
}

QString Newick(const QByteArray &AInput)
{
    return Refusable([&] {
        TTreeList list;
        // The callback answers true to whatever the importer asks, so the import does not stop at
        // a question.
        const bool ok =
            list.ImportFromNewick(QString::fromUtf8(AInput), nullptr, false,
                                  [](const QString &, const QString &) { return true; });
        // A refusal has two duties: no half-read trees may stay in the list, and there must be a
        // message to show.
        if (!ok)
            return Problem(list.NoOfTrees() == 0 && !list.NewickImportError().isEmpty(),
                           "a refused tree text left trees or no message");
        if (list.NoOfTrees() == 0 || list.NoOfOTUs() < 1)
            return QStringLiteral("an accepted tree text gave no tree");
        // Writing each accepted tree makes the program walk it, which brings out links that the
        // import accepted but that do not form a tree.
        for (int t = 0; t < list.NoOfTrees(); ++t)
            if (list.OutputNewickTree(t, true, true, 0.0).isEmpty())
                return QStringLiteral("an accepted tree cannot be written back");
        return QString();
    });
}

QString Nexus(const QByteArray &AInput)
{
    return Refusable([&] {
        TNexusFile file(false);
        file.SetText(AInput);
        if (!file.Parse())
            return Problem(!file.ErrorMsg().isEmpty(), "a refused NEXUS text gave no message");
        return QString();
    });
}

template <typename TReader> QString Native(const QByteArray &AInput)
{
    // The order is fixed: keywords, text, header, then the data, whose size is checked against the
    // counts the reader reports.
    return Refusable([&] {
        TReader reader;
        reader.SetKeywordsFile(QString::fromLatin1(KeywordsInBundle));
        reader.OpenText(AInput);
        reader.ReadHeader();
        // The test is made at compile time, so each reader needs to have just the calls of its own
        // branch. Sequence rows must all be NSites long; a distance matrix must have one row per
        // taxon.
        if constexpr (std::is_same_v<TReader, TLexSeq>) {
            reader.ReadSeqData();
            for (int t = 0; t < reader.NTaxa(); ++t)
                if (reader.GetSequence(t).size() != reader.NSites())
                    return QStringLiteral("an accepted sequence file has rows of other lengths");
        } else {
            reader.ReadDistances();
            if (int(reader.Matrix().size()) != reader.NTaxa())
                return QStringLiteral("an accepted distance file has a matrix of another size");
        }
        return Problem(reader.NoOfOtuNames() == reader.NTaxa(),
                       "an accepted file has names and taxa apart");
    });
}

QStringList Lines(const QByteArray &AInput)
{
    return QString::fromUtf8(AInput).split(QLatin1Char('\n'));
}

QString Fasta(const QByteArray &AInput)
{
    return Refusable([&] {
        QStringList lines = Lines(AInput);
        if (!TSequenceFactory::IsFastaText(lines))
            return QString();
        QString header;
        QString sequence;
        // Hands over the record gathered so far. With no header yet there is nothing to parse, so
        // text before the first '>' is dropped. A record that fails is thrown as EVexaError, which
        // Refusable turns into a clean outcome.
        auto flush = [&] {
            if (!header.isEmpty() && !TSequenceFactory::ParseFastaRecord(header, sequence))
                throw EVexaError(QStringLiteral("refused"));
            header.clear();
            sequence.clear();
        };
        // The lines ">a", "AC", "GT", ">b", "A" give the records ACGT and A: a header line closes
        // the record before it, and sequence lines are joined.
        for (const QString &line : lines) {
            if (line.startsWith(QLatin1Char('>'))) {
                flush();
                header = line;
            } else {
                sequence += line;
            }
        }
        // No header follows the last record, so it has to be flushed here.
        flush();
        // The guess itself is not used; the call is made to run the guessing over the whole text.
        TSequenceFactory::GuessDataType(QString::fromUtf8(AInput));
        return QString();
    });
}

QString GenBank(const QByteArray &AInput)
{
    return Refusable([&] {
        const QStringList lines = Lines(AInput);
        // Text that does not look like GenBank is passed over, as it would not reach the parser in
        // this form.
        if (TSequenceFactory::IsGenBankText(lines))
            TSequenceFactory::ParseGenBank(lines);
        return QString();
    });
}

// Session parts: the first byte picks the version of the file the part is
// read as (the readers keep the layouts of older versions), the rest is the part.
std::int32_t SessionVersion(const QByteArray &AInput)
{
    static const std::int32_t versions[] = {1002, 1001, 700, 605, 604, 400, 399, 300};
    // The cast to quint8 keeps bytes of 128 and more from giving a negative index. A first byte of
    // 10 gives 10 % 8 = 2, version 700. Reordering the list or changing its length changes what
    // the kept inputs test.
    return AInput.isEmpty() ? 1001 : versions[quint8(AInput[0]) % std::size(versions)];
}

template <typename TRead> QString SessionPart(const QByteArray &AInput, TRead ARead)
{
    return Refusable([&] {
        // Drops the version byte; an empty input stays empty. The buffer reads from this array
        // through a pointer, so the array is declared first and outlives it.
        QByteArray bytes = AInput.mid(1);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        TSessionReader reader(buffer);
        return ARead(reader, SessionVersion(AInput));
    });
}

QString TreeListPart(const QByteArray &AInput)
{
    return SessionPart(AInput, [](TSessionReader &F, std::int32_t AVersion) {
        TTreeList list;
        list.ReadFromSessionFile(F, AVersion);
        // The text is thrown away: writing is a way to visit each tree that was read.
        for (int t = 0; t < list.NoOfTrees(); ++t)
            list.OutputNewickTree(t, true, false, 0.0);
        return QString();
    });
}

QString TreeDataPart(const QByteArray &AInput)
{
    return SessionPart(AInput, [](TSessionReader &F, std::int32_t AVersion) {
        TTreeData tree(4, true, true, true);
        tree.ReadFromFile(F, AVersion);
        return QString();
    });
}

// The likelihood analyzer's part of a tree session; a record read soundly
// writes again and reads back with the same log likelihood, a refused one
// leaves nothing restored.
QString MLAnalyzerPart(const QByteArray &AInput)
{
    return SessionPart(AInput, [](TSessionReader &F, std::int32_t AVersion) {
        TMLTreeAnalyzer analyzer;
        analyzer.SetNoOfThreads(1);
        // The refusal is reported by the return value here, so the analyzer can still be examined:
        // no tree, no model, and a message.
        if (!analyzer.ReadFromSessionFile(F, AVersion, {}))
            return Problem(!analyzer.GetMLTree() && !analyzer.GetModel() &&
                               !analyzer.LastError.isEmpty(),
                           "a refused record left a half-restored analyzer");
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        TSessionWriter writer(buffer);
        analyzer.WriteToSessionFile(writer);
        // Closing and opening again turns the buffer from writing to reading and puts it back at
        // its start.
        buffer.close();
        buffer.open(QIODevice::ReadOnly);
        TSessionReader reader(buffer);
        TMLTreeAnalyzer again;
        again.SetNoOfThreads(1);
        // The record is read back as version 1001, whatever version the input was read as, because
        // it has just been written by the current writer.
        if (!again.ReadFromSessionFile(reader, 1001, {}))
            return QStringLiteral("a record written again was refused: ") + again.LastError;
        const double a = analyzer.GetLogLikelihood(), b = again.GetLogLikelihood();
        // A NaN differs from itself, so the second half accepts two NaN results as equal.
        // Otherwise the two values must match exactly, without a tolerance.
        return Problem(a == b || (a != a && b != b),
                       "the log likelihood changed in a second round");
    });
}

// A tree box's part of a tree session; a part read soundly writes again, a
// refused one leaves the box empty.
QString TreeBoxPart(const QByteArray &AInput)
{
    return SessionPart(AInput, [](TSessionReader &F, std::int32_t AVersion) {
        TTreeBox box;
        // Caught here and not left to Refusable, which would end the run before the box could be
        // checked for leftovers.
        try {
            box.ReadFromFile(F, AVersion);
        } catch (const EVexaError &) {
            return Problem(box.NoOfTrees() == 0 && box.NoOfOTUs() == 0,
                           "a refused tree part left trees in the box");
        }
        // Every tree is shown once; one that cannot be shown is refused.
        for (int i = 0; i <= box.NoOfTrees(); ++i) {
            // A refusal for one index must not end the loop, so it is swallowed here and the next
            // index is tried. The box is written afterwards in whatever state the last attempt
            // left it.
            try {
                box.SetTreeIndex(i);
            } catch (const EVexaError &) {
            }
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        TSessionWriter writer(buffer);
        box.WriteToFile(writer);
        return Problem(!bytes.isEmpty(), "a tree part read soundly wrote nothing");
    });
}

// A whole tree-explorer session, opened as the explorer opens it. One read
// soundly writes again, and what it writes reopens and writes the same bytes.
QString TreeSession(const QByteArray &AInput)
{
    // Takes the bytes by value because QBuffer needs an array it may change; the copy lives as
    // long as the buffer does.
    const auto read = [](TTreeViewModel &AModel, QByteArray ABytes) {
        QBuffer buffer(&ABytes);
        buffer.open(QIODevice::ReadOnly);
        return AModel.ReadSession(buffer, QStringLiteral("input.vtsx"));
    };
    const auto written = [](TTreeViewModel &AModel) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        AModel.WriteSession(buffer);
        return bytes;
    };
    return Refusable([&] {
        TTreeViewModel model;
        // False means the file was not recognised as a session, as against a damaged session,
        // which raises EVexaError and ends in Refusable.
        if (!read(model, AInput))
            return Problem(model.OriTree().NoOfTrees() == 0,
                           "a file taken for no session left trees");
        const QByteArray first = written(model);
        TTreeViewModel again;
        // A refusal of the program's own output is a fault. It is caught here because Refusable
        // would count it as a clean outcome.
        try {
            if (!read(again, first))
                return QStringLiteral("a session written again is taken for no session");
        } catch (const EVexaError &e) {
            return QStringLiteral("a session written again was refused: ") + e.message();
        }
        // Compares the second writing with the first and not with the input, since an input in an
        // older layout may rightly be written differently.
        return Problem(written(again) == first, "a session written again reopens otherwise");
    });
}

// A subtree or group attribute record, read the way a group file is read.
QString NodeAttribRecord(const QByteArray &AInput)
{
    return SessionPart(AInput, [](TSessionReader &F, std::int32_t AVersion) {
        TNodeAttrib attrib;
        attrib.ReadFromFile(F, 10, AVersion);
        return QString();
    });
}

QString AnalysisRecordPart(const QByteArray &AInput)
{
    // Nothing is compared after the read. What this can find is a crash or an exception other than
    // EVexaError, and the same goes for the other parts that return an empty string straight after
    // reading.
    return SessionPart(AInput, [](TSessionReader &F, std::int32_t AVersion) {
        TAnalysisInfo record;
        record.ReadFromSessionFile(F, AVersion);
        return QString();
    });
}

QString TaxaPart(const QByteArray &AInput)
{
    return SessionPart(AInput, [](TSessionReader &F, std::int32_t AVersion) {
        TAllOtuInfo taxa;
        taxa.ReadFromSessionFile(F, AVersion);
        return QString();
    });
}

QString CalibrationsPart(const QByteArray &AInput)
{
    return SessionPart(AInput, [](TSessionReader &F, std::int32_t AVersion) {
        TCalibrations list;
        // The count comes from the input itself, so it can be negative or far larger than the
        // entries that follow; the list reader has to cope with both.
        const std::int32_t count = F.ReadInt32("calibration count");
        list.ReadFromFile(F, AVersion, count);
        return QString();
    });
}

QString OptionPacks(const QByteArray &AInput)
{
    return SessionPart(AInput, [](TSessionReader &F, std::int32_t) {
        TDistPack distances;
        // The tree pack follows the distance pack in the same stream, so it is read just when the
        // first one was taken. The version is not used, yet the first byte is still cut off by
        // SessionPart.
        if (distances.ReadFromFile(F)) {
            TTreePack trees;
            trees.ReadFromFile(F);
        }
        return QString();
    });
}

QString AnalysisOptions(const QByteArray &AInput)
{
    return Refusable([&] {
        const TAnalysisOptionsFile file = TAnalysisOptionsFile::Read(InputFile(AInput, "vao"));
        TAnalysisPrefModel model;
        // The model gets the same fixed set-up for each input, before Activate, so that the
        // outcome depends on the options file alone.
        model.Environment = TAnalysisPrefEnvironment{};
        model.AnalysisKind = dtdoNJTree;
        model.SetIsNucleotide(true);
        model.SetContainsCodingNuc(true);
        model.Activate();
        model.ApplyAnalysisOptions(file);
        // Accept returns a message when it refuses. Whatever options the model has taken from a
        // file must also pass when the user confirms them.
        return Problem(model.Accept().isEmpty(), "options read back were refused on OK");
    });
}

QString IniFile(const QByteArray &AInput)
{
    return Refusable([&] {
        TVexaIniFile ini(InputFile(AInput, "ini"), true);
        QStringList sections;
        ini.ReadSections(sections);
        for (const QString &section : sections) {
            QStringList values;
            ini.ReadSectionValues(section, values);
            // The key "a" is asked for as a whole number and as a fraction in each section, so an
            // input with a line such as a=1e999 reaches both number conversions.
            ini.ReadInteger(section, QStringLiteral("a"), 0);
            ini.ReadFloat(section, QStringLiteral("a"), 0.0);
        }
        return QString();
    });
}

QString CalibrationFile(const QByteArray &AInput)
{
    return Refusable([&] {
        TCalibrationReader reader(8);
        TCalibrationTimeList list;
        reader.ParseFile(InputFile(AInput, "txt"), list);
        return QString();
    });
}

QString GroupsFile(const QByteArray &AInput)
{
    return Refusable([&] {
        // A small fixed tree supplies the names a group file can refer to, one of them quoted
        // because of its space. The list is declared before the group info, which gets its
        // address, and so outlives it.
        TTreeList names;
        names.ImportFromNewick(QStringLiteral("((alpha,beta),(gamma,'delta x'));"), nullptr, false);
        TGroupInfo groups(&names);
        groups.LoadFromFile(InputFile(AInput, "txt"));
        return QString();
    });
}

QString Trace(const QByteArray &AInput)
{
    return Refusable([&] {
        TTraceData trace;
        if (!trace.LoadFromFile(InputFile(AInput, "trace")))
            return Problem(trace.NoOfBases == 0 && trace.NoOfSamples == 0,
                           "an unrecognised file left data");
        // The counts and the arrays must agree before the trace is used further: one letter and
        // one peak per base, and NoOfSamples values in each channel.
        bool sound = trace.Bases.size() == trace.NoOfBases &&
                     trace.PeakPos.size() == size_t(trace.NoOfBases);
        for (const auto &channel : trace.Trace)
            sound = sound && channel.size() == size_t(trace.NoOfSamples);
        if (!sound)
            return QStringLiteral("a trace was read with arrays of other sizes than its counts");
        // Turning the trace round first sends changed data, not the bytes just read, through the
        // SCF writer. Letters and channels must come back the same; peak positions are not
        // compared.
        trace.ReverseComplement();
        TTraceData back;
        back.LoadFromSCF(trace.ToSCF(), QString());
        return Problem(back.Bases == trace.Bases && back.Trace == trace.Trace,
                       "a trace written as SCF reads back otherwise");
    });
}

// The data-file openers run as the program runs them, with nobody to show
// their messages to and Yes to every question, so that a damaged file is
// read as far as it goes.
class THeadlessUser : public IMessageSink, public IUserQuestions
{
public:
    void ShowWarning(const QString &, int) override {}
    void ShowError(const QString &, int) override {}
    void ShowInformation(const QString &, const QString &) override {}
    TQuestionAnswer AskYesNo(const QString &) override { return TQuestionAnswer::Yes; }
    TQuestionAnswer AskYesNoCancel(const QString &) override { return TQuestionAnswer::Yes; }
    // The check box value is left as the caller set it.
    TQuestionAnswer AskWithCheckBox(const QString &, const QString &, const QString &, bool &,
                                    bool) override
    {
        return TQuestionAnswer::Yes;
    }
};

// Runs an opener with the silent user in place of the program's message sink and question handler,
// then puts back the ones that were set before.
template <typename TOpen> QString OpenedHeadless(TOpen AOpen)
{
    static THeadlessUser user;
    IMessageSink *sink = SetMessageSink(&user);
    IUserQuestions *questions = SetUserQuestions(&user);
    const QString problem = Refusable(AOpen);
    // The openers leave their data set active for the whole program, so it is closed before the
    // next input. This happens while the silent user is still in place, so messages or questions
    // raised by closing go there too.
    CloseActiveData();
    SetMessageSink(sink);
    SetUserQuestions(questions);
    return problem;
}

QString DataSession(const QByteArray &AInput)
{
    return OpenedHeadless([&] {
        ReadDataSessionFile(InputFile(AInput, "vdsx"));
        return QString();
    });
}

QString AlignmentSession(const QByteArray &AInput)
{
    return OpenedHeadless([&] {
        OpenAlignmentSessionAsData(InputFile(AInput, "vas"));
        return QString();
    });
}

QString FastaData(const QByteArray &AInput)
{
    return OpenedHeadless([&] {
        TDataFileInfo info(InputFile(AInput, "fas"));
        // The data type and the special symbols are fixed here, so the input decides nothing but
        // the sequences themselves.
        info.DataType = snNucleotide;
        info.MissingSym = '?';
        info.GapSym = '-';
        info.IdenticalSym = '.';
        ReadFastaDataFile(info, false);
        return QString();
    });
}

// The aligned FASTA parser: what it accepts is an alignment.
QString FastaAlignment(const QByteArray &AInput)
{
    return Refusable([&] {
        TDataFileInfo info(QStringLiteral("input.fas"));
        // The length of the input picks the type, odd for nucleotides and even for proteins, which
        // leaves all the bytes to the text. Adding one byte to a kept input therefore also
        // switches its type.
        info.DataType = AInput.size() % 2 ? snNucleotide : snProtein;
        info.MissingSym = '?';
        info.GapSym = '-';
        info.IdenticalSym = '.';
        TFastaParser parser(info, info.FileName);
        // A refused text must not leave part of its sequences in the parser; an accepted one must
        // have rows of equal length.
        if (!parser.ParseText(AInput))
            return Problem(parser.Count() == 0, "a text that gave no alignment kept sequences");
        for (const QByteArray &seq : parser.Sequences())
            if (seq.size() != parser.SeqLength())
                return QStringLiteral("accepted sequences differ in length");
        return Problem(parser.Count() == int(parser.Names().size()),
                       "names and sequences differ in number");
    });
}

// The converter, under the format the first byte picks; a conversion either
// gives lines with one "#" name per pair or no lines with a message.
QString ConvertForeign(const QByteArray &AInput)
{
    if (AInput.isEmpty())
        return {};
    // Picks a format from 1 to ImportFormatCount - 1; value 0 is left out. A first byte of 0 gives
    // format 1, and so does a byte of ImportFormatCount - 1. Adding a format shifts what the kept
    // inputs are read as.
    const auto format = TImportFormatType(1 + uchar(AInput[0]) % (ImportFormatCount - 1));
    const QStringList lines = QString::fromUtf8(AInput.mid(1)).split(QLatin1Char('\n'));
    TFormatConvertToVexa converter(lines, format);
    converter.SetFileName(QStringLiteral("input"));
    converter.SetQuiet(true);
    converter.SetAskInterleaved([] { return true; });
    // A null pointer means the text was refused. The result is held back until the file conversion
    // has run, so the two can be compared.
    const QStringList *output = converter.Convert();
    // Converted straight to a file (read in pieces, written as it goes, no
    // pairs kept), the same lines give the same text or the same refusal.
    // PHYLIP is left out there: without the question it guesses the layout.
    if (format != gm_PHYLIP && !AInput.contains('\r')) {
        const QString path =
            InputFile((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8(), "txt");
        const QString target = path + QStringLiteral(".vex");
        // Removes the result of an earlier input, which could otherwise be read as the result of
        // this one.
        QFile::remove(target);
        bool written = true;
        try {
            TFormatConvertToVexa::ConvertFile(path, target, format);
        } catch (const EVexaError &) {
            written = false;
        }
        // Both ways must take the text or both must refuse it; only if both took it is there a
        // file to compare.
        if (written != (output != nullptr))
            return QStringLiteral(
                "converting to a file and converting the lines disagree on taking the text");
        if (written) {
            QFile file(target);
            if (!file.open(QIODevice::ReadOnly))
                return QStringLiteral("the converted file cannot be read");
            // A copy, since the converter's own lines are checked again below and must keep their
            // title.
            QStringList expected = *output;
            expected[1] = QStringLiteral("!Title input.txt;"); // the title names the file converted
            if (file.readAll() != (expected.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8())
                return QStringLiteral(
                    "converting to a file wrote other lines than converting the lines");
        }
    }
    if (!output)
        return Problem(!converter.ErrorMessage().isEmpty(), "a refused text gave no message");
    if (output->size() < 3 || output->first() != QLatin1String("#Vexa"))
        return QStringLiteral("the output lacks the native header");
    return Problem(converter.Sequences().Count() > 0, "an accepted text gave no sequence");
}

// Clipboard text pasted into the alignment grid: whatever is pasted, one
// undo gives the alignment back as it was. The first byte picks where the
// paste goes and whether the questions are answered with Ignore.
QString GridPaste(const QByteArray &AInput)
{
    if (AInput.isEmpty())
        return {};
    // Stands in for the system clipboard, so the test needs none and the pasted text is exactly
    // the rest of the input.
    struct TClipboard : IAlignGridClipboard
    {
        QString Content;
        bool HasText() const override { return true; }
        QString Text() const override { return Content; }
        void SetText(const QString &AText) override { Content = AText; }
    } clipboard;
    struct TDialogs : IAlignGridDialogs
    {
        bool Ignore = false;
        bool WarnCancelIgnore(const QString &) override { return Ignore; }
        void ShowError(const QString &) override {}
    } dialogs;
    // The bits overlap: bit 0 is the Ignore answer, bit 1 asks for a selection, and bits 1 and up
    // also give the site and row. A byte of 42 means no Ignore, site 1 + 21 % 11 = 11, row index
    // 1, and a selection.
    const uchar mode = uchar(AInput[0]);
    dialogs.Ignore = mode & 1;
    clipboard.Content = QString::fromUtf8(AInput.mid(1));
    TAlignGrid grid;
    grid.Columns().AddColumn(QStringLiteral("Species/Abbrv"), true);
    grid.Clipboard = &clipboard;
    grid.Dialogs = &dialogs;
    TSequenceList list;
    // The rows are 9, 2 and 8 letters long, with a gap, lower case and ambiguity codes among them,
    // so pastes meet short rows and mixed content.
    for (const char *text : {"ACGT-ACGT", "AC", "acgtnnRY"}) {
        auto seq = std::make_unique<TSequence>();
        seq->SeqName = QString::fromLatin1(text).left(3);
        seq->SetSeqData(QString::fromLatin1(text));
        list.Add(std::move(seq));
    }
    grid.AssignSequences(list);
    // Writes names and sequences as one text, a line per row, so a row that was added, lost,
    // renamed or edited shows as a difference. The current cell and the selection are not part of
    // it.
    const auto state = [&] {
        QString out;
        for (int i = 0; i < grid.NoOfSeqs(); ++i)
            out += grid.GetSequence(i)->SeqName + QLatin1Char('|') + grid.SeqText(i) +
                   QLatin1Char('\n');
        return out;
    };
    const QString before = state();
    // Sites run from 1 to 11 while the longest row has 9 letters, so some pastes begin beyond the
    // end of the data.
    const int site = 1 + (mode >> 1) % 11, seq = (mode >> 5) % 3;
    grid.SetCurrentCell(grid.ColumnOfSite(site), seq + grid.FixedRows());
    // The selection spans three sites from the chosen one, down to row 3, so the paste is tried
    // onto a block as well as a single cell.
    if (mode & 2)
        grid.SetGridSelection({grid.ColumnOfSite(site), seq + 1, grid.ColumnOfSite(site + 2), 3});
    grid.PasteFromClipboard();
    // Without an undo record there is no way back, so the alignment must be untouched.
    if (grid.UndoRecords.Count() == 0)
        return Problem(state() == before, "a paste changed the alignment without an undo record");
    // A paste may change many cells but must count as one step, so a single Undo has to empty the
    // record list as well as restore the text.
    grid.Undo();
    if (grid.UndoRecords.Count() != 0)
        return QStringLiteral("one undo did not take back the whole paste");
    return Problem(state() == before, "undoing a paste did not give the alignment back");
}

} // namespace

const std::vector<TFuzzTarget> &FuzzTargets()
{
    // The names do double duty as corpus folders and test names, so a new entry needs a unique
    // name and at least one seed file; the replay test fails without one. The table is built on
    // the first call, which lets it be used while tests are still being registered.
    static const std::vector<TFuzzTarget> targets = {
        {"newick", Newick},
        {"nexus", Nexus},
        {"native_seq", Native<TLexSeq>},
        {"native_dist", Native<TLexDist>},
        {"fasta", Fasta},
        {"genbank", GenBank},
        {"tree_list_part", TreeListPart},
        {"tree_data_part", TreeDataPart},
        {"analysis_record_part", AnalysisRecordPart},
        {"taxa_part", TaxaPart},
        {"calibrations_part", CalibrationsPart},
        {"option_packs", OptionPacks},
        {"ini_file", IniFile},
        {"analysis_options", AnalysisOptions},
        {"calibration_file", CalibrationFile},
        {"groups_file", GroupsFile},
        {"trace", Trace},
        {"node_attrib_record", NodeAttribRecord},
        {"tree_box_part", TreeBoxPart},
        {"tree_session", TreeSession},
        {"ml_analyzer_part", MLAnalyzerPart},
        {"data_session", DataSession},
        {"alignment_session", AlignmentSession},
        {"fasta_data", FastaData},
        {"fasta_alignment", FastaAlignment},
        {"convert_foreign", ConvertForeign},
        {"grid_paste", GridPaste},
    };
    return targets;
}

// The pointer leads into the static table and stays valid until the program ends. An unknown name
// gives null, which the caller must check before running the target.
const TFuzzTarget *FindFuzzTarget(const QString &AName)
{
    for (const TFuzzTarget &target : FuzzTargets())
        if (AName == QLatin1String(target.Name))
            return &target;
    return nullptr;
}

// Points the settings and cache folders at a temporary one, so the user's own settings neither
// influence a run nor get changed by it. It must come before the first reader runs. The static
// flag makes later calls do nothing, which matters to the replay test, where each target calls it.
void PrepareFuzzing()
{
    static QTemporaryDir config;
    static const bool prepared = [] {
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        qputenv("XDG_CACHE_HOME", config.filePath(QStringLiteral("cache")).toLocal8Bit());
        // In test mode Qt uses fixed folders of its own and ignores the two variables set above.
        QStandardPaths::setTestModeEnabled(false);
        return true;
    }();
    (void)prepared;
}
