// The tree explorer's HTML option pages in the browser engine answer as the
// explorer's own option dialog does for the same presets.
#include "treewindows/TreeOptionPages.h"
#include "../treewindows/TreeViewTestSupport.h"
#include "OptionsPageTestSupport.h"
#include "app/WebDialogFiles.h"
#include "datamodel/TreeList.h"
#include "foundation/DisplayStyles.h"
#include "treewindows/TreeDisplayActions.h"
#include "treewindows/TreeExports.h"
#include "treewindows/ui/TreeOptionsDialog.h"

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include "../foundation/ScopedConfigFolder.h"
#include "RecordingMessageSink.h"

#include <gtest/gtest.h>

#include <functional>

using namespace twtest;

namespace {

// One row of the comparison table: a page, and a function that brings a fresh model into some
// state and returns the preset text. The HTML page and the dialog are both opened with that same
// text, so a difference in their answers comes from the page or the dialog and not from the tree.
struct TTreePageCase
{
    // Printed with a failure so that the row can be found; it takes no part in the comparison.
    const char *Name;
    TTreeOptionPage Page;
    std::function<QString(TTreeViewModel &)> Preset;
};

// Gives the model its current tree. The presets below change M.Tree() afterwards, since the
// pointer is dereferenced without a check and needs a displayed list behind it.
void ShowSix(TTreeViewModel &M)
{
    M.DisplayTreeList(ListOf(QLatin1String(SixTaxa)));
    M.Tree()->UpdateTreeSize();
}

// Shows the six taxa in the given style and returns the tree page's preset. Some callers want the
// styled model and drop the returned text.
QString Styled(TTreeViewModel &M, TTreeStyle AStyle)
{
    ShowSix(M);
    // EXPECT rather than ASSERT, because the fatal macros return without a value and cannot stand
    // in a function that returns a QString.
    EXPECT_TRUE(ApplyTreeStyleAction(M, AStyle, std::nullopt));
    return TreePagePreset(*M.Tree());
}

// An interior cluster with settings of its own, most of them away from the
// defaults, so that every field of the page carries something.
QString SubtreeWithOwnCluster(TTreeViewModel &M, const QString &ACaption)
{
    ShowSix(M);
    TTreeBox &T = *M.Tree();
    // Taxa are numbered from 1 and interior nodes follow them, so with six taxa i runs from 7 to
    // 11. Zero means nothing found yet, and the loop ends at the first interior node that is not
    // the root.
    int node = 0;
    for (int i = T.NoOfOTUs() + 1; i < 2 * T.NoOfOTUs() && !node; ++i)
        if (T.Node[i] != T.Root)
            node = i;
    TNodeAttrib A;
    // Read before it is changed, so that the fields not set below keep what the tree gave for this
    // node.
    T.GetSubtreeAttrib(A, node);
    A.Caption = ACaption;
    A.Compressed = true;
    // Colours carry red in the lowest byte, as the conversion in the labels test shows: 0x3366CC
    // is red CC, green 66, blue 33.
    A.Marker = {msFilledSquare, 0x3366CC};
    A.BranchOption = boHalfBranch;
    A.SetLineColor(0x00AA00);
    A.SetLineWidth(3);
    A.SetLineStyle(psDot);
    A.BracketStyle = brsLine;
    A.SetBracketLineWidth(2);
    A.ShowTaxonName = false;
    A.SetFillStyle(bsCross);
    A.ImagePosition = gaTop;
    A.OverwriteDownstream = true;
    // A is a local copy, so nothing set above reaches the tree until it is written back here.
    T.SetSubtreeAttrib(A, node);
    T.AlignCaption = true;
    // SubtreePagePreset takes no node, so the focus decides which cluster is described. The
    // picture test also reads the node back from FocusedIndex.
    T.FocusOnNode(node);
    return SubtreePagePreset(T, QDir::tempPath());
}

// Needs no tree: the preset follows from the export options alone, which is why the rows that use
// it ignore their model.
QString Newick(const TNewickExportOptions &AAvailable)
{
    return NewickExportPagePreset(AAvailable);
}

} // namespace

// Runs each row through the real HTML page and through the dialog, with no change made by a user,
// and expects the same list of answers from both.
TEST(TreeOptionPages, AnswerAsTheirDialogForTheSamePresets)
{
    ASSERT_TRUE(EmbeddedBrowserPrepared);
    ScopedConfigFolder config;
    // Collects message boxes; the test ends by checking that none was shown along the way.
    RecordingMessageSink sink;
    ASSERT_TRUE(TWebDialogFilesManager().CheckWebDialogFiles());
    TNewickExportOptions everything;
    // BranchLengths is not in this chain and keeps its default, as it does in lengthsOnly; the
    // value named nothing is the one that clears it.
    everything.BootstrapVals = everything.NodeLabels = everything.GeneDuplications =
        everything.Speciations = everything.RelativeTimes = everything.DivergenceTimes = true;
    TNewickExportOptions lengthsOnly;
    TNewickExportOptions nothing;
    nothing.BranchLengths = false;
    // The functions are stored here and run later, one model each, so a row may leave its model in
    // any state. The Newick rows capture the options by value.
    const TTreePageCase cases[] = {
        {"rectangular tree", TTreeOptionPage::Tree,
         [](TTreeViewModel &M) { return Styled(M, tsTraditional); }},
        {"circle tree", TTreeOptionPage::Tree,
         [](TTreeViewModel &M) { return Styled(M, tsCircle); }},
        {"radiation tree", TTreeOptionPage::Tree,
         [](TTreeViewModel &M) { return Styled(M, tsRadiation); }},
        {"topology only", TTreeOptionPage::Tree,
         [](TTreeViewModel &M) {
             ShowSix(M);
             M.Tree()->SetShowTopologyOnly(true);
             return TreePagePreset(*M.Tree());
         }},
        {"branches of a plain tree", TTreeOptionPage::Branches,
         [](TTreeViewModel &M) {
             ShowSix(M);
             return BranchesPagePreset(*M.Tree());
         }},
        {"branches with statistics", TTreeOptionPage::Branches,
         [](TTreeViewModel &M) {
             // The statistics rows work on the tree computed from distances, reached through
             // OriTree(), and not on the six-taxon list that the other rows display.
             TakeDistanceResult(M, true);
             M.OriTree().isStats = true;
             M.OriTree().UpdateTreeSize();
             return BranchesPagePreset(M.OriTree());
         }},
        {"branches of a radiation tree", TTreeOptionPage::Branches,
         [](TTreeViewModel &M) {
             // The returned tree page preset is dropped; the call is made for the radiation style
             // it leaves on the model.
             Styled(M, tsRadiation);
             return BranchesPagePreset(*M.Tree());
         }},
        {"distance scale", TTreeOptionPage::Scale,
         [](TTreeViewModel &M) {
             ShowSix(M);
             return ScalePagePreset(*M.Tree(), {});
         }},
        {"time scale", TTreeOptionPage::Scale,
         [](TTreeViewModel &M) {
             ShowSix(M);
             M.Tree()->TimeScaleValue = 10;
             M.Tree()->TimeText = QStringLiteral("5");
             M.Tree()->TimeScaleTick = 1;
             // Quotes and a closing script tag in the unit check that the preset text survives
             // being placed inside the page's script.
             M.Tree()->TimeUnit = QStringLiteral("My \"a\" </script>");
             return ScalePagePreset(*M.Tree(), {false, true, true});
         }},
        {"labels of a plain tree", TTreeOptionPage::Labels,
         [](TTreeViewModel &M) {
             ShowSix(M);
             return LabelsPagePreset(*M.Tree());
         }},
        {"labels with markers and no names", TTreeOptionPage::Labels,
         [](TTreeViewModel &M) {
             ShowSix(M);
             TTreeBox &T = *M.Tree();
             T.SetShowOTUName(false);
             T.SetShowOTUMarker(true);
             // Just taxa 2 and 6 are given a marker, so the page has to cope with a list in which
             // the other taxa have had none set.
             T.SetTaxonMarker(2, {msFilledDiamond, 0x0000FF});
             T.SetTaxonMarker(6, {msOpenCircle, 0x123456});
             return LabelsPagePreset(T);
         }},
        {"subtree of a taxon", TTreeOptionPage::Subtree,
         [](TTreeViewModel &M) {
             ShowSix(M);
             // Node 1 lies in the taxon range 1 to 6, so the page is opened for a single taxon and
             // not for a cluster.
             M.Tree()->FocusOnNode(1);
             return SubtreePagePreset(*M.Tree(), QDir::tempPath());
         }},
        {"compressed cluster of its own", TTreeOptionPage::Subtree,
         [](TTreeViewModel &M) { return SubtreeWithOwnCluster(M, QStringLiteral("Apes")); }},
        {"cluster inside an attributed one", TTreeOptionPage::Subtree,
         [](TTreeViewModel &M) {
             ShowSix(M);
             TTreeBox &T = *M.Tree();
             // Looks for an interior node whose parent is itself below the root, so that the
             // parent can carry attributes. The root has no parent, hence the null test before the
             // comparison. The tree must be nested deeply enough, otherwise inner stays 0.
             int inner = 0;
             for (int i = T.NoOfOTUs() + 1; i < 2 * T.NoOfOTUs() && !inner; ++i)
                 if (T.Node[i]->Anc && T.Node[i]->Anc != T.Root)
                     inner = i;
             TNodeAttrib outer;
             T.GetSubtreeAttrib(outer, T.Node[inner]->Anc->Index);
             outer.Caption = QStringLiteral("outer");
             outer.SetLineWidth(4);
             outer.ShowBracket = false;
             outer.BracketStyle = brsLine;
             // Written to the parent, while the focus goes to the inner node: the page is opened
             // for a cluster that lies within an attributed one but was given no settings here.
             T.SetSubtreeAttrib(outer, T.Node[inner]->Anc->Index);
             T.FocusOnNode(inner);
             return SubtreePagePreset(T, QDir::tempPath());
         }},
        {"bootstrap consensus cut-off", TTreeOptionPage::Cutoff,
         [](TTreeViewModel &M) {
             TakeDistanceResult(M, true);
             // Makes the consensus tree the current one before its preset is read. The condensed
             // row below passes the original tree directly and gives false where this row gives
             // true.
             M.SetCurrentTree(&M.BootTree());
             return CutoffPagePreset(M.BootTree(), {true});
         }},
        {"condensed cut-off", TTreeOptionPage::Cutoff,
         [](TTreeViewModel &M) {
             TakeDistanceResult(M, true);
             M.OriTree().isStats = true;
             return CutoffPagePreset(M.OriTree(), {false});
         }},
        {"newick with everything", TTreeOptionPage::NewickExport,
         [=](TTreeViewModel &) { return Newick(everything); }},
        {"newick with branch lengths", TTreeOptionPage::NewickExport,
         [=](TTreeViewModel &) { return Newick(lengthsOnly); }},
        {"newick with nothing", TTreeOptionPage::NewickExport,
         [=](TTreeViewModel &) { return Newick(nothing); }},
    };
    for (const TTreePageCase &c : cases) {
        ASSERT_TRUE(HasHtmlOptionPage(c.Page)) << c.Name;
        // A new model for each row, so that styles, focus and attributes of one row cannot leak
        // into the next.
        TTreeViewModel model;
        const QString preset = c.Preset(model);
        // The dialog is a temporary that lives until the end of this statement; its reply is taken
        // straight from the preset, without anyone touching a control.
        const QStringList dialogAnswer = TTreeOptionsDialog(c.Page, preset).Reply();
        const auto answer = AnswerOptionsPage(TreeOptionPageRequest(c.Page, preset));
        // An empty answer means that the page gave none, and the collected page errors then say
        // why. Being fatal, the check also guards the dereferences below.
        ASSERT_TRUE(answer) << c.Name << " " << OptionsPageErrors().toStdString();
        EXPECT_EQ(*answer, dialogAnswer)
            << c.Name << "\npage:   " << answer->join('|').toStdString()
            << "\ndialog: " << dialogAnswer.join('|').toStdString();
        // Agreement with the dialog is not enough: the number of answers must also match the
        // page's field table.
        EXPECT_EQ(answer->size(), qsizetype(PageFields(c.Page).size())) << c.Name;
        // One dialog window serves all the pages in turn, so its title has to follow the page
        // answered last.
        EXPECT_EQ(SharedHtmlOptionsDialog()->windowTitle(), OptionPageInfo(c.Page).Caption);
    }
    EXPECT_TRUE(sink.shown.isEmpty()) << sink.shown.join('\n').toStdString();
    DestroySharedHtmlOptionsDialog();
}

// A script plays the user and types a bad number. The page must then give no answer at all and
// report the exact range that was broken.
TEST(TreeOptionPages, RefuseNumbersOutsideTheirRange)
{
    ASSERT_TRUE(EmbeddedBrowserPrepared);
    ScopedConfigFolder config;
    RecordingMessageSink sink;
    ASSERT_TRUE(TWebDialogFilesManager().CheckWebDialogFiles());
    TTreeViewModel model;
    const QString preset = Styled(model, tsTraditional);
    // 79 is one below the lowest width, 361 is one above the largest angle, and 1.5 lies between 1
    // and 2047 but is not whole. The second row edits a circle field while the tree is
    // rectangular, so fields of another style are checked too.
    const struct
    {
        const char *UserScript, *Error;
    } cases[] = {
        {"$('#tree_options_rect_width').val('79')",
         "Please enter a whole number from 80 to 32767."},
        {"$('#tree_options_circle_start_angle').val('361')",
         "Please enter a whole number from 0 to 360."},
        {"$('#tree_options_rect_taxon_separation').val('1.5')",
         "Please enter a whole number from 1 to 2047."},
    };
    for (const auto &c : cases) {
        // The page is requested anew from the same preset for each row, so a bad value typed in
        // one row is not carried into the next.
        const auto answer = AnswerOptionsPage(TreeOptionPageRequest(TTreeOptionPage::Tree, preset),
                                              QLatin1String(c.UserScript), 1500);
        EXPECT_FALSE(answer) << c.UserScript;
        EXPECT_EQ(OptionsPageErrors(), QLatin1String(c.Error)) << c.UserScript;
    }
    DestroySharedHtmlOptionsDialog();
}

// Taxon names that could end a string, a line, an attribute or the script
// reach the explorer as they stand, and the page's marker list gives the
// same markers as the dialog's.
TEST(TreeOptionPages, LabelsPageKeepsAwkwardTaxonNamesAndMarkers)
{
    ASSERT_TRUE(EmbeddedBrowserPrepared);
    ScopedConfigFolder config;
    RecordingMessageSink sink;
    ASSERT_TRUE(TWebDialogFilesManager().CheckWebDialogFiles());
    // The fifth name imitates the marker list's own syntax, so a reader that simply splits at
    // commas would pick up its shape and colour in place of the real ones. U+2028 counts as a line
    // end in older JavaScript string literals.
    const QString names[] = {
        QStringLiteral("say \"hi\""),
        QStringLiteral("two\nlines"),
        QStringLiteral("</script><script>alert(1)</script>"),
        QStringLiteral("para\u2028graph"),
        QStringLiteral("x, shape=msFilledSquare, color=#00FF00"),
        QStringLiteral("it's &amp; <b>"),
    };
    // Parallel to names: entry i - 1 belongs to taxon i. Taxon 2 has no marker, and colours such
    // as 0x804020 differ in every byte, so swapped red and blue would show.
    const TNodeMarker markers[] = {{msFilledCircle, 0x0000FF}, {msNone, 0},
                                   {msOpenDiamond, 0x00FF00},  {msFilledUpTriangle, 0xFF0000},
                                   {msOpenSquare, 0x804020},   {msFilledDiamond, 0x010203}};
    // Used for the model that supplies the preset and again for the models that receive the
    // replies, so that the names are the same on both sides.
    auto prepare = [&](TTreeViewModel &M) {
        ShowSix(M);
        TTreeBox &T = *M.Tree();
        for (int i = 1; i <= 6; ++i) {
            T.SetOTUName(i, names[i - 1]);
            T.SetTaxonMarker(i, markers[i - 1]);
        }
    };
    TTreeViewModel model;
    prepare(model);
    TTreeBox &T = *model.Tree();
    QString expected;
    for (int i = 1; i <= 6; ++i) {
        // Fatal, because the expected text below is built from the array and would prove nothing
        // if the tree had altered a name on the way in.
        ASSERT_EQ(T.GetOTUName(i), names[i - 1]);
        // The first line of the list has bare commas and the later ones a comma and a space, so
        // the first reads name=say "hi",shape= and the second continues with ", shape=".
        const QString comma = i == 1 ? QStringLiteral(",") : QStringLiteral(", ");
        expected +=
            QStringLiteral("name=") + names[i - 1] + comma + QStringLiteral("shape=") +
            MarkerShapeToString(markers[i - 1].Shape) + comma + QStringLiteral("color=") +
            ColorToHtmlHex(QColor(markers[i - 1].Color & 0xFF, (markers[i - 1].Color >> 8) & 0xFF,
                                  (markers[i - 1].Color >> 16) & 0xFF)) +
            QStringLiteral("\r\n");
    }
    const QString preset = LabelsPagePreset(T);
    const QStringList dialogAnswer = TTreeOptionsDialog(TTreeOptionPage::Labels, preset).Reply();
    const auto answer = AnswerOptionsPage(TreeOptionPageRequest(TTreeOptionPage::Labels, preset));
    ASSERT_TRUE(answer) << OptionsPageErrors().toStdString();
    ASSERT_EQ(answer->size(), 6);
    // Answer 4 is the whole marker list as one text, with each line ended by a carriage return and
    // a line feed, the last one included.
    EXPECT_EQ((*answer)[4], expected);
    EXPECT_EQ(*answer, dialogAnswer);

    const TNodeMarker blank{msNone, 0};
    // Applies both replies, each to a model of its own. The markers are blanked first, so those
    // found afterwards can have come from the reply and not from prepare.
    for (const QStringList &reply : {*answer, dialogAnswer}) {
        TTreeViewModel other;
        prepare(other);
        for (int i = 1; i <= 6; ++i)
            other.Tree()->SetTaxonMarker(i, blank);
        LabelOptionsReply(other, reply);
        for (int i = 1; i <= 6; ++i) {
            EXPECT_EQ(other.Tree()->GetTaxonMarker(i).Shape, markers[i - 1].Shape) << "taxon " << i;
            EXPECT_EQ(other.Tree()->GetTaxonMarker(i).Color, markers[i - 1].Color) << "taxon " << i;
        }
    }
    EXPECT_TRUE(sink.shown.isEmpty()) << sink.shown.join('\n').toStdString();
    DestroySharedHtmlOptionsDialog();
}

// A caption that could end a string, a line, an attribute or the script comes
// back from the subtree page as it stands.
TEST(TreeOptionPages, SubtreePageKeepsAwkwardCaptions)
{
    ASSERT_TRUE(EmbeddedBrowserPrepared);
    ScopedConfigFolder config;
    RecordingMessageSink sink;
    ASSERT_TRUE(TWebDialogFilesManager().CheckWebDialogFiles());
    const QString captions[] = {
        QStringLiteral("say \"hi\""),
        QStringLiteral("two\nlines"),
        QStringLiteral("</script><script>alert(1)</script>"),
        QStringLiteral("para\u2028graph"),
    };
    for (const QString &caption : captions) {
        // Each caption gets a new model, with the same cluster settings around it.
        TTreeViewModel model;
        const QString preset = SubtreeWithOwnCluster(model, caption);
        const QStringList dialogAnswer =
            TTreeOptionsDialog(TTreeOptionPage::Subtree, preset).Reply();
        const auto answer =
            AnswerOptionsPage(TreeOptionPageRequest(TTreeOptionPage::Subtree, preset));
        ASSERT_TRUE(answer) << OptionsPageErrors().toStdString();
        ASSERT_EQ(answer->size(), qsizetype(PageFields(TTreeOptionPage::Subtree).size()));
        // Compared with the caption itself as well as with the dialog, since two answers damaged
        // in the same way would still be equal.
        EXPECT_EQ((*answer)[2], caption);
        EXPECT_EQ(*answer, dialogAnswer) << "\npage:   " << answer->join('|').toStdString()
                                         << "\ndialog: " << dialogAnswer.join('|').toStdString();
    }
    EXPECT_TRUE(sink.shown.isEmpty()) << sink.shown.join('\n').toStdString();
    DestroySharedHtmlOptionsDialog();
}

// A picture the user picks on the subtree page reaches the cluster.
TEST(TreeOptionPages, SubtreePagePictureReachesTheCluster)
{
    ASSERT_TRUE(EmbeddedBrowserPrepared);
    ScopedConfigFolder config;
    RecordingMessageSink sink;
    ASSERT_TRUE(TWebDialogFilesManager().CheckWebDialogFiles());
    // The sides differ, so a picture with width and height swapped would fail the size check at
    // the end.
    QImage picture(3, 2, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    // The buffer writes into png, which holds the complete PNG file once save has run.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    const QString base64 = QString::fromLatin1(png.toBase64());
    // A script may not put a path into a file input, so it builds the file from base64 and assigns
    // it through a DataTransfer. Assigning files fires no event, so the change event is sent by
    // hand.
    const QString choose =
        QStringLiteral(
            "var b = atob('%1'), a = new Uint8Array(b.length);"
            "for (var i = 0; i < b.length; ++i) a[i] = b.charCodeAt(i);"
            "var t = new DataTransfer(); t.items.add(new File([a], 'clade.png', {type: "
            "'image/png'}));"
            "var f = document.getElementById('subtree_options_image_file'); f.files = t.files;"
            "f.dispatchEvent(new Event('change', {bubbles: true}));")
            .arg(base64);
    // True once the page has put a value into the image path, which happens some time after the
    // change event. It is passed along so that the page is not answered before the picture is
    // there.
    const QString ready = QStringLiteral("!!$('#subtree_options_image_path').attr('value')");

    QTemporaryDir temp;
    TTreeViewModel model;
    // The returned preset is dropped: it names the common temporary folder, while the one used
    // below is made with this test's own.
    SubtreeWithOwnCluster(model, QStringLiteral("Apes"));
    TTreeBox &T = *model.Tree();
    // Taken before the reply is applied, so that the final check looks at this cluster whatever
    // happens to the focus.
    const int node = T.FocusedIndex;
    const auto answer = AnswerOptionsPage(
        TreeOptionPageRequest(TTreeOptionPage::Subtree, SubtreePagePreset(T, temp.path())), choose,
        20000, ready);
    ASSERT_TRUE(answer) << OptionsPageErrors().toStdString();
    // The picture comes back as the same base64 text that the script fed in, so the page has not
    // encoded it again.
    EXPECT_EQ((*answer)[26], base64);
    EXPECT_EQ((*answer)[22], QStringLiteral("true"));
    SubtreeOptionsReply(model, *answer, temp.path());
    // A fresh object, filled from the tree, so the checks see what was stored in the cluster and
    // not what the page answered.
    TNodeAttrib A;
    ASSERT_TRUE(T.GetSubtreeAttrib(A, node));
    EXPECT_TRUE(A.HasImage());
    EXPECT_TRUE(A.ShowImage);
    EXPECT_EQ(A.Image.size(), QSize(3, 2));
    // The folder was empty before this test, so the file found here was written during it,
    // although the picture went in as a PNG.
    EXPECT_TRUE(QFileInfo::exists(temp.filePath(QStringLiteral("temp_image.bmp"))));
    EXPECT_TRUE(sink.shown.isEmpty()) << sink.shown.join('\n').toStdString();
    DestroySharedHtmlOptionsDialog();
}
