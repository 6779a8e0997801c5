// Subtree and group attributes: their rules, copies and binary record.
#include "treecontrol/NodeAttrib.h"
#include "ErrorMessageOf.h"
#include "SessionBytes.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A record laid out by hand: the marker (when AVersion is given with it),
// the fields up to the image, the picture block and the closing flags, with
// styles AStyleWidth bytes wide.
struct HandRecord
{
    // When false, the record opens with the node index itself, so the reader has to rely on the
    // version its caller passes in.
    bool Marked = true;
    qint32 Version = 11;
    // 4 writes each pen, font and brush style as a 32-bit integer; any other value writes it as
    // one byte. This must match the session number given to the reader: 702 goes with one byte,
    // 703 and later with four.
    int StyleWidth = 4;
    QByteArray Picture;
    // Follows the picture bytes and tells the reader how to take them. In these tests 1 marks a
    // JPEG kept in its own bytes, 0 is decoded as a bitmap, and 2 stands for a kind the reader
    // does not know.
    qint32 PictureKind = 0;
    bool WithKind = true;
};

// Writes the fields in the order the reader must consume them, and leaves out those newer than
// R.Version. With the defaults the result is 149 bytes long. It is written without
// TNodeAttrib::WriteToFile, so a mistake made alike in writing and reading cannot cancel itself
// out here.
QByteArray Encode(const HandRecord &R)
{
    return SessionBytes([&](TSessionWriter &F) {
        auto style = [&](qint32 v) {
            if (R.StyleWidth == 4)
                F.WriteInt32(v);
            else
                F.WriteByte(quint8(v));
        };
        // The version is stored negated, -11 for version 11, which sets it apart from the node
        // index that comes first in an unmarked record.
        if (R.Marked)
            F.WriteInt32(-R.Version);
        F.WriteInt32(7); // node index
        // Records before version 6 hold a plain integer where the name later went. Reading one
        // must step over it and leave Name alone.
        if (R.Version >= 6)
            F.WriteString("grp");
        else
            F.WriteInt32(0);
        F.WriteString("Caption");
        for (int i = 0; i < 4; ++i)
            F.WriteInt32(0);
        F.WriteByte(boBranchOnly);
        F.WriteByte(0); // ShowCaption
        if (R.Version >= 7)
            F.WriteByte(0);
        if (R.Version >= 5)
            F.WriteByte(0);
        if (R.Version >= 6)
            F.WriteByte(brsLine);
        if (R.Version >= 9)
            F.WriteByte(1);
        // The two pens differ by one in colour and width, 0x112233 with 3 and 0x112234 with 4, so
        // a reader that swaps them or reads one twice is caught by ExpectHandFields.
        for (int pen = 0; pen < 2; ++pen) {
            F.WriteInt32(0x112233 + pen);
            F.WriteInt32(3 + pen);
            style(psDot);
        }
        for (int font = 0; font < 2; ++font) {
            F.WriteString("DejaVu Serif");
            F.WriteInt32(0x0000FF);
            F.WriteInt32(12);
            style(fsItalic);
        }
        F.WriteInt32(0x00FF00);
        style(bsCross);
        F.WriteByte(msOpenDiamond);
        F.WriteInt32(0x808080);
        // A count of zero ends the picture block: neither bytes nor a kind follow, and the closing
        // flags come next.
        F.WriteInt32(qint32(R.Picture.size()));
        if (!R.Picture.isEmpty()) {
            F.WriteBytes(R.Picture);
            if (R.WithKind)
                F.WriteInt32(R.PictureKind);
        }
        if (R.Version >= 5) {
            F.WriteByte(0);
            F.WriteByte(0);
        }
        if (R.Version >= 10)
            F.WriteByte(1);
        if (R.Version >= 11)
            F.WriteByte(1);
    });
}

// Holds for each version Encode is used with, since it checks only fields that a version 4 record
// has too. The font size is written as 12 and comes back as a height of -16, which is 12 * 96 / 72
// with the sign turned.
void ExpectHandFields(const TNodeAttrib &A)
{
    EXPECT_EQ(A.NodeIndex, 7);
    EXPECT_EQ(A.Caption, QStringLiteral("Caption"));
    EXPECT_EQ(A.BranchOption, boBranchOnly);
    EXPECT_FALSE(A.ShowCaption);
    EXPECT_EQ(A.LinePen, (TTreePen{0x112233, 3, psDot}));
    EXPECT_EQ(A.BracketPen, (TTreePen{0x112234, 4, psDot}));
    EXPECT_EQ(A.Font.Name, QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(A.Font.Height, -16);
    EXPECT_EQ(A.Font.Style, fsItalic);
    EXPECT_EQ(A.CaptionFont.Color, 0x0000FF);
    EXPECT_EQ(A.Brush, (TTreeBrush{0x00FF00, bsCross}));
    EXPECT_EQ(A.Marker, (TNodeMarker{msOpenDiamond, 0x808080}));
}

// Reads into a copy of AStart, so a caller can preset fields and see which of them the record
// leaves untouched. Finding nothing left over proves that the reader took the same layout as the
// writer; a field read too narrow or skipped would leave bytes behind.
TNodeAttrib ReadBack(const QByteArray &ABytes, qint32 AVersion, qint32 ASession,
                     TNodeAttrib AStart = {})
{
    ReadSessionBytes(ABytes, [&](TSessionReader &F) {
        EXPECT_TRUE(AStart.ReadFromFile(F, AVersion, ASession));
        EXPECT_EQ(F.Remaining(), 0);
    });
    return AStart;
}

// AFormat alone decides the encoding. The result of save is not looked at, so an image format that
// is not available shows up as an empty array, which the caller has to check for.
QByteArray PngOrBmp(const QImage &AImage, const char *AFormat)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    AImage.save(&buffer, AFormat);
    return bytes;
}

} // namespace

// Gives the stored fields values other than their defaults, so that a field lost on the way shows
// up as a default. The loop then names versions 4, 10 and 11 for the same bytes: the marker inside
// the record has to win over the caller's number.
TEST(NodeAttrib, RecordRoundTripWhateverVersionTheCallerNames)
{
    TNodeAttrib A;
    A.NodeIndex = 12;
    A.Name = QStringLiteral("Primates");
    A.Caption = QStringLiteral("Apes and monkeys");
    A.Compressed = true;
    A.Marker = TNodeMarker{msFilledUpTriangle, 0x0000FF};
    A.ApplyToTaxonMarkers = true;
    A.OverwriteDownstream = true;
    // Comes before the other pen and brush settings because it reaches beyond the line pen: it
    // also sets the brush colour, as the rules test below shows.
    A.SetLineColor(0x123456);
    A.LinePen.Width = 3;
    A.LinePen.Style = psDashDot;
    A.BracketPen = TTreePen{0x654321, 2, psDash};
    A.Font.Style = fsBold | fsUnderline;
    A.CaptionFont.Name = QStringLiteral("DejaVu Serif");
    A.Brush.Style = bsFDiagonal;
    A.ShowTaxonName = false;
    A.ShowTaxonMarker = false;
    A.ShowNodeMarker = false;
    A.ShowCaption = false;
    A.ShowBracket = false;
    A.BranchOption = boNoBranch;
    A.BracketStyle = brsNone;
    // This field and the two picture settings after it are moved off their defaults on purpose.
    // Only then does finding the defaults in B prove that the record does not carry them.
    A.ShowSpeciesName = true;
    A.ShowImage = false;
    A.ImagePosition = gaTop;
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    A.Image = image;
    const QByteArray bytes = SessionBytes([&](TSessionWriter &F) { A.WriteToFile(F); });
    for (qint32 version : {4, 10, 11}) {
        const TNodeAttrib B = ReadBack(bytes, version, 1001);
        EXPECT_EQ(B.NodeIndex, 12);
        EXPECT_EQ(B.Name, A.Name);
        EXPECT_EQ(B.Caption, A.Caption);
        EXPECT_TRUE(B.Compressed);
        EXPECT_EQ(B.Marker, A.Marker);
        EXPECT_TRUE(B.ApplyToTaxonMarkers);
        EXPECT_TRUE(B.OverwriteDownstream);
        EXPECT_EQ(B.LinePen, A.LinePen);
        EXPECT_EQ(B.BracketPen, A.BracketPen);
        EXPECT_EQ(B.Font, A.Font);
        EXPECT_EQ(B.CaptionFont.Name, A.CaptionFont.Name);
        EXPECT_EQ(B.CaptionFont.Height, A.CaptionFont.Height);
        EXPECT_EQ(B.Brush, A.Brush);
        EXPECT_FALSE(B.ShowTaxonName);
        EXPECT_FALSE(B.ShowTaxonMarker);
        EXPECT_FALSE(B.ShowNodeMarker);
        EXPECT_FALSE(B.ShowCaption);
        EXPECT_FALSE(B.ShowBracket);
        EXPECT_EQ(B.BranchOption, boNoBranch);
        EXPECT_EQ(B.BracketStyle, brsNone);
        // Not stored: the defaults come back.
        EXPECT_FALSE(B.ShowSpeciesName);
        EXPECT_TRUE(B.ShowImage);
        EXPECT_EQ(B.ImagePosition, gaRight);
        // Must stop the test on failure, because the pixel read next would lie outside an empty or
        // smaller image.
        ASSERT_EQ(B.Image.size(), QSize(3, 2));
        EXPECT_EQ(B.Image.pixel(1, 1), image.pixel(1, 1));
        EXPECT_FALSE(B.ImageIsJpeg);
    }
}

// JPEG is lossy, so encoding the decoded image again would change it with each save. Looking for
// the original byte run inside the new record shows that the stored bytes are written back as they
// came, while Image holds the decoded 4 by 4 picture.
TEST(NodeAttrib, JpegPicturesKeepTheirOwnBytes)
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    const QByteArray jpeg = PngOrBmp(image, "JPEG");
    ASSERT_FALSE(jpeg.isEmpty());
    HandRecord r;
    r.Picture = jpeg;
    r.PictureKind = 1;
    const TNodeAttrib A = ReadBack(Encode(r), 11, 1001);
    EXPECT_TRUE(A.ImageIsJpeg);
    EXPECT_EQ(A.JpegImage, jpeg);
    EXPECT_EQ(A.Image.size(), QSize(4, 4));
    const QByteArray again = SessionBytes([&](TSessionWriter &F) { A.WriteToFile(F); });
    EXPECT_TRUE(again.contains(jpeg));
}

// Shows that version and session number act separately: the version decides which fields exist,
// the session how wide the styles are. The third row combines both, a record marked 11 read by a
// caller naming 4, with four-byte styles because the session is 703.
TEST(NodeAttrib, OlderRecordsTable)
{
    struct Case
    {
        const char *What;
        HandRecord Record;
        qint32 CallerVersion, Session;
    };
    HandRecord v4;
    v4.Marked = false;
    v4.Version = 4;
    HandRecord oneByte;
    oneByte.StyleWidth = 1;
    // The three bytes cannot be decoded, yet reading must succeed. The reader still has to consume
    // them and the kind, or the closing flags would be read from the wrong place and ReadBack
    // would find bytes left over.
    HandRecord unknownPicture;
    unknownPicture.Picture = QByteArray("xyz");
    unknownPicture.PictureKind = 2;
    const Case cases[] = {
        {"unmarked version 4", v4, 4, 1001},
        {"one-byte styles before 703", oneByte, 11, 702},
        {"four-byte styles from 703", HandRecord{}, 4, 703},
        {"a picture of an unknown kind is skipped", unknownPicture, 11, 1001},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        // These presets are the opposite of what a new TNodeAttrib holds, so a field that survives
        // a version 4 read can be told from one that was reset to its default.
        TNodeAttrib start;
        start.ShowNodeMarker = false;
        start.ShowBracket = false;
        start.BracketStyle = brsNone;
        start.ShowTaxonName = false;
        start.OverwriteDownstream = true;
        const TNodeAttrib A = ReadBack(Encode(c.Record), c.CallerVersion, c.Session, start);
        ExpectHandFields(A);
        EXPECT_FALSE(A.HasImage());
        if (c.Record.Version == 4) {
            // Fields a version 4 record does not hold keep what they had.
            EXPECT_FALSE(A.ShowNodeMarker);
            EXPECT_FALSE(A.ShowBracket);
            EXPECT_EQ(A.BracketStyle, brsNone);
            EXPECT_FALSE(A.Compressed);
            EXPECT_FALSE(A.ShowTaxonName);
            EXPECT_TRUE(A.OverwriteDownstream);
            EXPECT_TRUE(A.Name.isEmpty());
        } else {
            EXPECT_EQ(A.Name, QStringLiteral("grp"));
            EXPECT_EQ(A.BracketStyle, brsLine);
            EXPECT_TRUE(A.Compressed);
        }
    }
}

// Covers three ways to fail: too few bytes, a length beyond the limit, and a picture that does not
// decode. Each must raise an error with its own wording instead of returning half-read attributes.
TEST(NodeAttrib, DamagedRecordsAreRefused)
{
    // The cuts hit different places in the 149 bytes: 3 ends inside the marker, 20 one letter into
    // the caption, and the last one drops only the final flag.
    const QByteArray good = Encode(HandRecord{});
    // Cut short anywhere.
    for (int cut : {3, 20, int(good.size()) - 1}) {
        const QString message = ErrorMessageOf([&] {
            ReadSessionBytes(good.left(cut), [](TSessionReader &F) {
                TNodeAttrib A;
                A.ReadFromFile(F, 11, 1001);
            });
        });
        EXPECT_TRUE(message.contains(QStringLiteral("damaged")))
            << cut << " " << message.toStdString();
    }
    // A text longer than the record allows.
    QByteArray longName = SessionBytes([](TSessionWriter &F) {
        F.WriteInt32(-11);
        F.WriteInt32(1);
        F.WriteInt32(5000);
    });
    // The 5000 bytes really are there, so the refusal must come from the limit of 4095 and not
    // from the data running out.
    longName.append(QByteArray(5000, 'x'));
    EXPECT_TRUE(ErrorMessageOf([&] {
                    ReadSessionBytes(longName, [](TSessionReader &F) {
                        TNodeAttrib A;
                        A.ReadFromFile(F, 11, 1001);
                    });
                }).contains(QStringLiteral("4095")));
    // A picture that is not one.
    HandRecord bad;
    // PictureKind stays 0, so the reader tries to decode these bytes as a bitmap, unlike kind 2,
    // which it skips without looking.
    bad.Picture = QByteArray("not a bitmap");
    EXPECT_TRUE(ErrorMessageOf([&] {
                    ReadBack(Encode(bad), 11, 1001);
                }).contains(QStringLiteral("picture")));
}

TEST(NodeAttrib, NoPictureIsOneZero)
{
    TNodeAttrib A;
    // The check below takes the last 13 bytes, marker style 1, marker colour 4, count 4 and flags
    // 4. It drops the flags, then the first five bytes, and is left with the count.
    const QByteArray bytes = SessionBytes([&](TSessionWriter &F) { A.WriteToFile(F); });
    // The record ends with the marker, a zero picture count and four flags.
    EXPECT_EQ(bytes.right(4 + 4 + 4 + 1).left(4 + 1 + 4).mid(5), QByteArray(4, '\0'));
    // Both records have the same fixed part, so their sizes differ only by the texts: 149 - 3 - 7
    // - 24 + 5 + 7 = 127 bytes. A new field in the record must be added to Encode as well, or this
    // no longer adds up.
    EXPECT_EQ(bytes.size(), Encode(HandRecord{}).size() - 3 /* "grp" */ - 7 /* caption */ -
                                2 * 12 /* font names */ + 5 /* "Arial" */ + 7 /* "default" */);
}

// The steps build on each other. ShowCaption is still off when Compressed is set, so the caption
// turning visible shows that ShowCaption no longer counts and ShowTaxonName has taken over.
TEST(NodeAttrib, RulesOfCaptionsCopiesAndLists)
{
    TNodeAttrib A;
    EXPECT_FALSE(A.CaptionVisible()) << "an empty caption is never visible";
    A.Caption = QStringLiteral("Group");
    EXPECT_TRUE(A.CaptionVisible());
    A.ShowCaption = false;
    EXPECT_FALSE(A.CaptionVisible());
    A.Compressed = true;
    EXPECT_TRUE(A.CaptionVisible()) << "a compressed cluster follows ShowTaxonName";
    A.ShowTaxonName = false;
    EXPECT_FALSE(A.CaptionVisible());

    A.SetLineColor(0x0000FF);
    EXPECT_EQ(A.Brush.Color, 0x0000FF);
    // The bold font is a copy: the second check makes sure that asking for it leaves the style of
    // Font itself unchanged.
    EXPECT_EQ(A.GetBoldFont().Style & fsBold, fsBold);
    EXPECT_EQ(A.Font.Style & fsBold, 0);

    // Assign copies the content but not the identity, so the target keeps its own Name.
    // AssignGraphAttrib copies less: pens and display flags come over, the caption does not.
    TNodeAttrib group;
    group.Name = QStringLiteral("outgroup");
    group.Assign(A);
    EXPECT_EQ(group.Name, QStringLiteral("outgroup"));
    EXPECT_EQ(group.Caption, A.Caption);
    TNodeAttrib graphic;
    graphic.AssignGraphAttrib(A);
    EXPECT_TRUE(graphic.Caption.isEmpty());
    EXPECT_EQ(graphic.LinePen, A.LinePen);
    EXPECT_FALSE(graphic.ShowTaxonName);

    TNodeAttribList list;
    auto item = std::make_unique<TNodeAttrib>();
    item->Name = QStringLiteral("outgroup");
    item->NodeIndex = 4;
    item->BranchOption = boFullBranch;
    // The list takes ownership, and item is null from here on.
    list.Add(std::move(item));
    EXPECT_EQ(list.IndexOfName(QStringLiteral("outgroup")), 0);
    // Names are matched with regard to case, so a different first letter is not found.
    EXPECT_EQ(list.IndexOfName(QStringLiteral("Outgroup")), -1);
    EXPECT_EQ(list.DebugStrings(),
              QStringList{QStringLiteral(
                  "NodeIndex: 4\r\nCompressed: False\r\nOverwriteDownstream: False\r\n"
                  "Name: outgroup\r\nFBranchOption: boFullBranch \r\nFBracketStyle: brsSquare")});
    list.DeleteAll();
    EXPECT_EQ(list.Count(), 0);
}

// Order matters: the bitmap is loaded over a JPEG to show that the JPEG flag and bytes are dropped
// with it. Otherwise a later save could write the old picture.
TEST(NodeAttrib, PicturesFromFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage image(5, 3, QImage::Format_RGB32);
    image.fill(Qt::green);
    const QString bmp = dir.filePath(QStringLiteral("p.bmp"));
    const QString jpg = dir.filePath(QStringLiteral("p.jpg"));
    ASSERT_TRUE(image.save(bmp, "BMP"));
    ASSERT_TRUE(image.save(jpg, "JPEG"));
    TNodeAttrib A;
    A.LoadImageFromFile(jpg);
    EXPECT_TRUE(A.ImageIsJpeg);
    EXPECT_FALSE(A.JpegImage.isEmpty());
    A.LoadBitmapFromFile(bmp);
    EXPECT_FALSE(A.ImageIsJpeg);
    EXPECT_TRUE(A.JpegImage.isEmpty());
    EXPECT_EQ(A.Image.size(), QSize(5, 3));
    // Empties the attributes first, so that the last check can tell whether one of the two failed
    // loads left a picture behind.
    A.ClearImage();
    EXPECT_FALSE(A.HasImage());
    EXPECT_TRUE(ErrorMessageOf([&] {
                    A.LoadImageFromFile(bmp);
                }).contains(QStringLiteral("not a readable JPEG")));
    EXPECT_TRUE(ErrorMessageOf([&] {
                    A.LoadBitmapFromFile(dir.filePath(QStringLiteral("none.bmp")));
                }).contains(QStringLiteral("Unable to open")));
    EXPECT_FALSE(A.HasImage()) << "a failed load leaves the picture as it was";
}
