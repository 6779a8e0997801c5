/*
 * Saves data sets as session files, opens them again through OpenDataFile and compares what
 * arrives in the globals D_InputSeqData, D_InputDistData and the explorer states. Intact sessions
 * are also saved a second time and compared byte for byte, which catches items that no single
 * check names. For older and damaged files the tests patch the bytes of a small two-taxon session
 * at known offsets, so a change to the file layout means changing those offsets as well. W
 * collects the messages, captions and explorer calls that opening causes.
 */
#include "OpenDataTestSupport.h"

#include "NullProgressView.h"

#include "../datamodel/SeqDataBuilder.h"
#include "datafiles/OpenDataFile.h"
#include "datamodel/DomainInfo.h"
#include "datamodel/LongintList.h"
#include "foundation/VexaConsts.h"

#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// A function with a return value cannot use ASSERT, so a file that fails to open is reported by
// EXPECT and read as no bytes.
QByteArray ReadAll(const QString &AFile)
{
    QFile f(AFile);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// Gives the four bytes of a number as the session file stores it, lowest byte first: 40 becomes 28
// 00 00 00 in hex. The tests use it both to patch numbers and to search for them.
QByteArray Int32(std::int32_t AValue)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(AValue, bytes.data());
    return bytes;
}

// A coding data set with every item a session keeps set to something other
// than its default.
std::unique_ptr<TD_InputSeqData> RichSeqData(TVS_SeqDataExplorer &AState)
{
    // The data set built below is given a pointer to AState, which is why callers declare the
    // state before the data set and so destroy it after.
    AState.HighlightColor = 0x00112233;
    AState.DispGroupNames = true;
    AState.ColorCells = true;
    AState.StatsInCsv = true;
    AState.SpareFlag2 = true;
    AState.SetHighlightParsimInfo(true);
    AState.FontDescription = "DejaVu Sans,11,-1,5,700,1,0,1,0,0";
    AState.MotifSearchText = "ATG";
    AState.TaxonSearchText = QString::fromUtf8("Mü");
    AState.CurRow = 2;
    AState.CurCol = 5;
    // The names and groups hold commas, a quote and an umlaut, which would break a comma-separated
    // list saved without quoting or in the wrong encoding. The group "Outgroup" makes the second
    // taxon an outgroup, and the last argument leaves the third one unused. The two domains, 0 to
    // 5 and 6 to 11, cover the 12 sites without overlap.
    auto d = TSeqDataBuilder(TSeqDataBuilder::Coding)
                 .Taxon("a,b", "ATGAAACCCTTT", "G1")
                 .Taxon(QString::fromUtf8("Mus müller"), "ATGAAGCCGTTA", "Outgroup")
                 .Taxon("Q\"t", "ATGCCCCCT-TC", "G,2", false)
                 .Domain("first", 0, 5, true, 0, "gene1")
                 .Domain("second", 6, 11, false)
                 .Build(&AState);
    d->OtuInfos->Otu(1)->IsHidden = true;
    d->CodeTableName = "Vertebrate Mitochondrial";
    d->DomainMarks->SetSiteLabel(4, QChar('x'));
    d->DomainMarks->SetSiteLabel(7, QChar('+'));
    // The first sequence has CCC at sites 6 to 8, counted from 0, so this gives one search result.
    // The one added by hand makes two, and its matched text "CC?" differs from the motif so that a
    // mix-up of the fields would show.
    EXPECT_TRUE(d->MatchMotifAt("CCC", 0, 6, 0, true));
    d->AddSearchResult(
        std::make_unique<TSearchResult>(TSearchResult{3, 2, 6, "CCC", "CC?", "CCC"}));
    // Comes last so that the attributes and counts that get saved are worked out from the finished
    // data set.
    d->UpdateSiteAttributes();
    return d;
}

// The session of a two-taxon nucleotide data set, which ASaved keeps.
QByteArray TwoTaxaSession(TVS_SeqDataExplorer &AState, std::unique_ptr<TD_InputSeqData> &ASaved)
{
    // The data set goes to the caller, who needs it to compare its counts with those read back.
    // With four sites for each taxon the residues lie in the file as ACGTACGA.
    ASaved = TSeqDataBuilder(TSeqDataBuilder::Nucleotide)
                 .Taxon("a", "ACGT")
                 .Taxon("b", "ACGA")
                 .Build(&AState);
    // The directory is deleted on return, so the session is handed back as bytes and not as a
    // path.
    QTemporaryDir dir;
    const QString file = dir.filePath("two.vdsx");
    EXPECT_TRUE(ASaved->SaveSession(file, "T", "D"));
    return ReadAll(file);
}

} // namespace

TEST_F(OpenDataTest, SequenceSessionReadsBackEveryItem)
{
    TVS_SeqDataExplorer state;
    auto saved = RichSeqData(state);
    const QString file = Dir.filePath("rich.vdsx");
    ASSERT_TRUE(saved->SaveSession(file, "Title", QString::fromUtf8("Déscription")));
    // Read before opening, to have the original bytes for the comparison at the end.
    const QByteArray written = ReadAll(file);

    ASSERT_TRUE(OpenDataFile(file)) << W.Messages.join('|').toStdString();
    ASSERT_TRUE(D_InputSeqData);
    const TD_InputSeqData &d = *D_InputSeqData;
    EXPECT_EQ(OpenNames(), QStringList({"a,b", QString::fromUtf8("Mus müller"), "Q\"t"}));
    EXPECT_EQ(d.OtuInfos->Otu(2)->GroupName, "G,2");
    EXPECT_TRUE(d.OtuInfos->Otu(1)->IsOutgroup);
    EXPECT_FALSE(d.OtuInfos->Otu(2)->IsUsed);
    EXPECT_TRUE(d.OtuInfos->Otu(1)->IsHidden);
    EXPECT_EQ(OpenSequence(2), "ATGCCCCCT-TC");
    EXPECT_TRUE(d.IsNuc && d.IsCoding);
    EXPECT_EQ(d.NoOfSites, 12);
    EXPECT_EQ(d.CodeTableName, "Vertebrate Mitochondrial");
    // The name alone would not show that the table itself was set again to match it.
    EXPECT_EQ(d.GetCodeTable(), saved->GetCodeTable());
    EXPECT_EQ(d.AllDomainInfo->NoOfDomains(), 2);
    EXPECT_EQ(d.DomainMarks->Items(3)->GeneName, "gene1");
    EXPECT_EQ(d.DomainMarks->SiteLabel(7), QChar('+'));
    EXPECT_EQ(d.AttrCounts, saved->AttrCounts);
    EXPECT_EQ(d.SiteAttrs.size(), saved->SiteAttrs.size());
    ASSERT_EQ(d.NoOfSearchResults(), 2);
    EXPECT_EQ(d.GetSearchResult(1)->MatchedText, "CC?");
    const TVS_SeqDataExplorer &vs = *VS_SeqDataExplorer;
    EXPECT_EQ(vs.HighlightColor, 0x00112233u);
    EXPECT_TRUE(vs.HighlightParsimInfo());
    // The highlight settings are kept apart: turning on one must not bring back another.
    EXPECT_FALSE(vs.HighlightConserved());
    EXPECT_TRUE(vs.DispGroupNames && vs.ColorCells && vs.StatsInCsv && vs.SpareFlag2);
    EXPECT_EQ(vs.TaxonSearchText, QString::fromUtf8("Mü"));
    EXPECT_EQ(vs.CurRow, 2);
    // The font is kept as text. In "DejaVu Sans,11,-1,5,700,..." the second field is the size and
    // the fifth the weight, and 700 is bold.
    EXPECT_EQ(ParseSessionFont(vs.FontDescription).Size, 11);
    EXPECT_TRUE(ParseSessionFont(vs.FontDescription).Bold);
    EXPECT_EQ(W.ActiveInfo.last(),
              file + QString::fromUtf8("|Title|Déscription|") + QString::number(snNucleotide));
    ASSERT_EQ(W.ExplorerCaptions.size(), 1);
    EXPECT_TRUE(W.SeqExplorer->Calls.contains("coding actions"));

    // Saved again, the data set gives the same file byte for byte.
    const QString again = Dir.filePath("again.vdsx");
    // RichSeqData avoids default values, so an item lost in reading would be written back
    // differently and show up here.
    ASSERT_TRUE(D_InputSeqData->SaveSession(again, "Title", QString::fromUtf8("Déscription")));
    EXPECT_EQ(ReadAll(again), written);
}

// Reading a sequence session ends by applying the view to the explorer and
// saying that the session is restored, in that order.
TEST_F(OpenDataTest, ASequenceSessionSaysWhenItAppliesTheViewAndWhenItIsDone)
{
    // Writes down each status change together with the number of explorers open at that moment.
    // Captions is a reference to the live list, so its size is taken when the event happens and
    // not when the view is made.
    struct TView : TNullProgressView
    {
        TRuntimeProgress &Progress;
        QStringList &Steps;
        const QStringList &Captions;
        TView(TRuntimeProgress &AProgress, QStringList &ASteps, const QStringList &ACaptions)
            : Progress(AProgress), Steps(ASteps), Captions(ACaptions)
        {
        }
        void StatusRowChanged(int, bool) override
        {
            Steps << Progress.RunStatusInfo(QStringLiteral("Status")) + " / explorers " +
                         QString::number(Captions.size());
        }
    };
    QStringList steps;
    // The factory is a global setting, while the lambda refers to the local steps.
    SetRuntimeProgressViewFactory([&](TRuntimeProgress &AProgress, QObject *) {
        return std::unique_ptr<IRuntimeProgressView>(
            new TView(AProgress, steps, W.ExplorerCaptions));
    });
    // Resets the factory even when an ASSERT leaves the test early. It is declared after steps and
    // so is destroyed first, before the list that the factory refers to is gone.
    struct TFactoryScope
    {
        ~TFactoryScope() { SetRuntimeProgressViewFactory({}); }
    } scope;
    TVS_SeqDataExplorer state;
    std::unique_ptr<TD_InputSeqData> saved;
    const QString file = WriteFile("two.vdsx", TwoTaxaSession(state, saved));
    ASSERT_TRUE(OpenDataFile(file)) << W.Messages.join('|').toStdString();
    // Makes sure that the start index in the next check is not negative. Steps before the last two
    // are left open, so the reader may report more of them.
    ASSERT_GE(steps.size(), 2);
    // The count goes from 0 to 1 between the two messages, so the explorer appears after the first
    // and before the second.
    EXPECT_EQ(steps.mid(steps.size() - 2),
              QStringList({"Applying visual preferences / explorers 0",
                           "Done restoring saved session / explorers 1"}));
}

TEST_F(OpenDataTest, TranslatedProteinAndPlainSessionsRoundTrip)
{
    // Variant 0 is a coding data set translated before saving, variant 1 was protein from the
    // start.
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant);
        TVS_SeqDataExplorer state;
        std::unique_ptr<TD_InputSeqData> saved;
        if (variant == 0) {
            saved = RichSeqData(state);
            ASSERT_TRUE(saved->Translate());
        } else {
            saved = TSeqDataBuilder(TSeqDataBuilder::Protein)
                        .Taxon("p", "MKVL")
                        .Taxon("q", "MKIL")
                        .Build(&state);
        }
        const QString file = Dir.filePath(QStringLiteral("v%1.vdsx").arg(variant));
        ASSERT_TRUE(saved->SaveSession(file, "T", "D"));
        ASSERT_TRUE(OpenDataFile(file)) << W.Messages.join('|').toStdString();
        // Translation changes the number of sites, so the comparison is with the saved data set
        // and not with the 12 sites it was built from.
        EXPECT_EQ(D_InputSeqData->NoOfSites, saved->NoOfSites);
        // Only the first variant may come back as translated, although both are shown as protein.
        EXPECT_EQ(VS_SeqDataExplorer->IsTranslated, variant == 0);
        const QString again = Dir.filePath("again.vdsx");
        ASSERT_TRUE(D_InputSeqData->SaveSession(again, "T", "D"));
        EXPECT_EQ(ReadAll(again), ReadAll(file));
    }
}

TEST_F(OpenDataTest, DistanceSessionReadsBackEveryItem)
{
    TVS_DistDataExplorer state;
    state.ShowOnlySelected = false;
    state.DispGroupNames = true;
    state.Precision = 6;
    state.IntegerPartWidth = 3;
    state.FontDescription = "DejaVu Sans,9,-1,5,400,0,0,0,0,0";
    TD_InputDistdata saved(&state);
    saved.OtuInfos = std::make_unique<TAllOtuInfo>();
    const int n = 3;
    saved.OtuInfos->SetNoOfOtus(n);
    // The large negative number marks a missing distance, as IsMissingDistance confirms after
    // reading. The matrix is symmetric, with the missing pair being taxa 1 and 2.
    const double d[3][3] = {{0, 0.25, 0.5}, {0.25, 0, -214748364.0}, {0.5, -214748364.0, 0}};
    for (int i = 0; i < n; ++i) {
        auto o = std::make_unique<TOtuInfo>();
        o->Id = i;
        o->Name = QStringLiteral("t%1").arg(i);
        o->GroupName = i == 2 ? "g,2" : "";
        o->SpeciesName = "sp";
        o->IsUsed = i != 1;
        // The list takes over the taxon here, and only then is row i allocated and filled with its
        // n values.
        saved.OtuInfos->SetOtu(i, std::move(o));
        std::copy(d[i], d[i] + n, saved.OtuInfos->AllocateDistRow(i));
    }
    // Called once the taxa and their rows are complete.
    saved.Initialize();
    const QString file = Dir.filePath("dist.vdsx");
    saved.SaveSession(file, "Dist", "three taxa");

    ASSERT_TRUE(OpenDataFile(file)) << W.Messages.join('|').toStdString();
    ASSERT_TRUE(D_InputDistData);
    EXPECT_EQ(D_InputDistData->NoOfTaxa, 3);
    EXPECT_DOUBLE_EQ(D_InputDistData->GetDistance(2, 0), 0.5);
    EXPECT_TRUE(IsMissingDistance(D_InputDistData->GetDistance(1, 2)));
    EXPECT_EQ(D_InputDistData->OtuInfos->Otu(2)->GroupName, "g,2");
    EXPECT_FALSE(D_InputDistData->OtuInfos->Otu(1)->IsUsed);
    // The missing pair must not count towards the maximum; the largest real distance is 0.5.
    EXPECT_DOUBLE_EQ(D_InputDistData->MaxDistance, 0.5);
    EXPECT_EQ(VS_DistDataExplorer->Precision, 6);
    EXPECT_TRUE(VS_DistDataExplorer->DispGroupNames);
    EXPECT_EQ(W.ActiveInfo.last(), file + "|Dist|three taxa|" + QString::number(snDistance));
    EXPECT_EQ(W.ExplorerCaptions.last(), "VX: Distance Data Explorer (dist.vdsx)");

    const QString again = Dir.filePath("again.vdsx");
    D_InputDistData->SaveSession(again, "Dist", "three taxa");
    EXPECT_EQ(ReadAll(again), ReadAll(file));
}

TEST_F(OpenDataTest, OlderSessionsAndSiteCounterCounts)
{
    TVS_SeqDataExplorer state;
    std::unique_ptr<TD_InputSeqData> saved;
    const QByteArray bytes = TwoTaxaSession(state, saved);
    // Offset of the counter count: header, title, description, the reserved
    // block, four flags, the two name lists and three site counts.
    const int names = qFromLittleEndian<std::int32_t>(bytes.constData() + 16 + 5 + 5 + 4 + 4);
    const int groupsAt = 16 + 5 + 5 + 8 + 4 + names;
    const int groups = qFromLittleEndian<std::int32_t>(bytes.constData() + groupsAt);
    // With the names "a,b" (3 bytes) and the groups "," (1 byte), groupsAt is 41 and countAt is 41
    // + 4 + 1 + 12 = 58.
    const int countAt = groupsAt + 4 + groups + 12;
    // Proves the computed offset before anything is patched there; a changed layout stops the test
    // here.
    ASSERT_EQ(qFromLittleEndian<std::int32_t>(bytes.constData() + countAt), NoOfAttrCounts);

    QByteArray forty = bytes;
    // The count is raised to 40 and four values are put in behind the existing 36. The reader has
    // to step over the surplus, or everything after it would be read from the wrong place.
    forty.replace(countAt, 4, Int32(40));
    forty.insert(countAt + 4 + 4 * NoOfAttrCounts, Int32(7) + Int32(7) + Int32(7) + Int32(7));
    ASSERT_TRUE(OpenDataFile(WriteFile("forty.vdsx", forty))) << W.Messages.join('|').toStdString();
    EXPECT_EQ(D_InputSeqData->AttrCounts, saved->AttrCounts);

    QByteArray thirty = bytes;
    thirty.replace(countAt, 4, Int32(30));
    // Drops the last six of the 36 values, to match the count of 30 written above.
    thirty.remove(countAt + 4 + 4 * 30, 4 * 6);
    // Checks that the values cut out really were counters 30 to 35 and no neighbouring item.
    for (int k = 30; k < NoOfAttrCounts; ++k)
        ASSERT_EQ(qFromLittleEndian<std::int32_t>(bytes.constData() + countAt + 4 + 4 * k),
                  saved->AttrCounts[k]);
    ASSERT_TRUE(OpenDataFile(WriteFile("thirty.vdsx", thirty)))
        << W.Messages.join('|').toStdString();
    // Counters that the file does not hold come out as 0, not as values left from the file opened
    // before.
    for (int k = 0; k < NoOfAttrCounts; ++k)
        EXPECT_EQ(D_InputSeqData->AttrCounts[k], k < 30 ? saved->AttrCounts[k] : 0) << k;

    // Version 1000 has no platform field and gets a warning, except in the session self-tests.
    QByteArray old = bytes;
    // The version is at offset 4 and the platform at offset 8, so removing those four bytes moves
    // the session type up behind the version.
    old.replace(4, 4, Int32(1000));
    old.remove(8, 4);
    W.Messages.clear();
    ASSERT_TRUE(OpenDataFile(WriteFile("old.vdsx", old)));
    ASSERT_EQ(W.Messages.size(), 1);
    EXPECT_TRUE(W.Messages[0].startsWith(
        "This Vexa Session file was created with an older version of Vexa"));
    IsSessionTest = true;
    W.Messages.clear();
    ASSERT_TRUE(OpenDataFile(WriteFile("old2.vdsx", old)));
    EXPECT_TRUE(W.Messages.isEmpty());
}

TEST_F(OpenDataTest, DamagedSessionsLeaveTheOpenDataAsItWas)
{
    TVS_SeqDataExplorer state;
    std::unique_ptr<TD_InputSeqData> saved;
    const QByteArray bytes = TwoTaxaSession(state, saved);
    // There must be something to lose: this file gives the open data set and the one explorer
    // caption that the failed openings below have to leave alone.
    ASSERT_TRUE(OpenDataFile(
        WriteFile("good.vex", "#vexa\n!Title g;\n!Format DataType=DNA;\n#A AC\n#B AG\n")));
    TD_InputSeqData *before = D_InputSeqData;

    // Overwrites bytes in a copy and keeps the length, so the offsets stay valid and one case does
    // not affect the next.
    auto with = [&bytes](int AAt, const QByteArray &AReplacement) {
        QByteArray b = bytes;
        b.replace(AAt, AReplacement.size(), AReplacement);
        return b;
    };
    // The display order of the two taxa: their count, then 0 and 1.
    const int displayOrder = int(bytes.indexOf(Int32(2) + Int32(0) + Int32(1)));
    // A search without a match gives -1, and patching from there would damage some other place;
    // the two checks below guard the same way.
    ASSERT_GT(displayOrder, 0);
    // The residues of the two taxa, one after the other.
    const int residues = int(bytes.indexOf("ACGTACGA"));
    ASSERT_GT(residues, 0);
    // The taxa names "a,b", the group names "," and the three site counts
    // follow each other; the site attribute counts come next.
    const int names = int(bytes.indexOf(Int32(3) + "a,b"));
    ASSERT_GT(names, 0);
    // The names take 4 + 3 bytes, the groups 4 + 1 and the three site counts 12. A file cut 3
    // bytes after that point has 3 bytes left where 2 taxa of 4 sites need 8.
    const int afterSiteCounts = names + 7 + 5 + 12;
    // The messages are matched as beginnings, so a row may stop before the part that varies.
    // Offset 0 is the signature, 8 the platform, 12 the session type, 26 the size of the reserved
    // block, and the last four bytes are the end mark. For the residues, offset 7 is 4 + 3, hence
    // taxon 2 at site 4, since messages count from 1.
    const std::pair<QByteArray, QString> cases[] = {
        {with(0, "#BAD"),
         "The file selected is a VEXA session file, but appears to have been not fully saved when "
         "it was created"},
        {with(0, "VDS#"),
         "The file selected does not appear to be a Vexa Session File, it may be corrupt"},
        {QByteArray("#V"),
         "The file selected does not appear to be a Vexa Session File, it may be corrupt"},
        {with(8, Int32(1)),
         "Incompatible session file. The file was generated by a Windows 32-bit system but this is "
         "a Windows 64-bit system"},
        {with(12, Int32(3)),
         "Can not identify Type of Vexa Session, please upgrade to the newest version of Vexa to "
         "open this file"},
        {with(int(bytes.size()) - 4, "#VD!"),
         "Data integrity marker at the end of the file was not found"},
        {bytes.left(bytes.size() - 4),
         "Data integrity marker at the end of the file was not found"},
        // A file cut short says so, wherever it ends.
        {bytes.left(bytes.size() / 2),
         "The data session file is damaged: the site attribute counts claims"},
        {bytes.left(afterSiteCounts + 3),
         "The data session file is damaged: it holds 2 taxa of 4 sites, but the file ends "
         "before their sequences do: it was cut short (3 of 8 bytes are there)."},
        {with(16 + 5 + 5, Int32(1 << 30)),
         "The data session file is damaged: the reserved block claims"},
        // The highest index a file can hold is named as it is, not overflowed.
        {with(displayOrder + 8, Int32(INT32_MAX)),
         "The data session file is damaged: the display order names taxon 2147483648."},
        // Flipped bits in the residues: no character that is not a nucleotide opens as one.
        {with(residues + 1, "!"),
         "The data session file is damaged: taxon 1 (a) has \"!\" at site 2, which is not a "
         "valid nucleotide."},
        {with(residues + 7, "4"),
         "The data session file is damaged: taxon 2 (b) has \"4\" at site 4, which is not a "
         "valid nucleotide."},
        {with(residues + 4, "i"),
         "The data session file is damaged: taxon 2 (b) has \"i\" at site 1, which is not a "
         "valid nucleotide."},
        {with(residues, "\xc1"),
         "The data session file is damaged: taxon 1 (a) has the byte 0xc1 at site 1, which is "
         "not a valid nucleotide."},
    };
    for (const auto &[content, message] : cases) {
        SCOPED_TRACE(message.toStdString());
        // Emptied in each round so that the check for exactly one message covers this file alone.
        W.Messages.clear();
        const QString file = WriteFile("bad.vdsx", content);
        EXPECT_FALSE(OpenDataFile(file));
        ASSERT_EQ(W.Messages.size(), 1);
        EXPECT_TRUE(W.Messages[0].startsWith("Unable to open Vexa Session file : " + message))
            << W.Messages[0].toStdString();
        EXPECT_TRUE(W.Messages[0].contains(file));
        // The same pointer, no explorer closed and still one caption show that a file is refused
        // before the open data is touched.
        EXPECT_EQ(D_InputSeqData, before);
        EXPECT_EQ(W.ExplorersClosed, 0);
        EXPECT_EQ(W.ExplorerCaptions.size(), 1);
    }
}
