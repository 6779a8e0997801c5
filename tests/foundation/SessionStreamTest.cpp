/*
 * Pins down the session byte format from both sides: exact bytes for a few written values, a round
 * trip through writer and reader, and malformed input that must raise EVexaError. Values carry no
 * type tags, so reads must follow the order of the writes. The name passed to each read serves
 * only to word the error.
 */
#include "foundation/SessionStream.h"

#include "SessionBytes.h"
#include "foundation/ErrorMessages.h"

#include <QBuffer>
#include <gtest/gtest.h>

TEST(SessionStream, WritesLittleEndianWithoutPadding)
{
    const QByteArray bytes = SessionBytes([](TSessionWriter &w) {
        w.WriteInt32(-2);
        w.WriteDouble(1.0);
        w.WriteBool(true);
        w.WriteString("ab");
    });
    // -2 is fffffffe in two's complement, so its low byte fe comes first; the string is a
    // four-byte length, 2, then its bytes with no terminator.
    EXPECT_EQ(bytes.toHex(), QByteArray("feffffff"
                                        "000000000000f03f"
                                        "01"
                                        "02000000"
                                        "6162"));
}

TEST(SessionStream, ReadsBackWhatWasWritten)
{
    QByteArray bytes = SessionBytes([](TSessionWriter &w) {
        w.WriteInt32(123456789);
        w.WriteDouble(-0.25);
        w.WriteBool(false);
        w.WriteByte(200);
        w.WriteString("name");
    });
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TSessionReader r(buffer);
    // The last 4 + 4 are the string's length field and the four bytes of "name".
    EXPECT_EQ(r.Remaining(), 4 + 8 + 1 + 1 + 4 + 4);
    EXPECT_EQ(r.ReadInt32("x"), 123456789);
    EXPECT_EQ(r.ReadDouble("x"), -0.25);
    EXPECT_FALSE(r.ReadBool("x"));
    EXPECT_EQ(r.ReadByte("x"), 200);
    EXPECT_EQ(r.ReadString("x", 100), QByteArray("name"));
    EXPECT_EQ(r.Remaining(), 0);
}

TEST(SessionStream, RefusesToReadPastTheEndOrTrustBadLengths)
{
    struct Case
    {
        const char *hex;
        std::function<void(TSessionReader &)> read;
        const char *messagePart;
    };
    // Each numeric input is one byte short. The length 5 fails once because three bytes follow,
    // and once, with seven following, because the caller's limit is 4.
    const Case cases[] = {
        {"010203", [](TSessionReader &r) { r.ReadInt32("the options"); },
         "ends inside the options"},
        {"01020304050607", [](TSessionReader &r) { r.ReadDouble("the options"); }, "ends inside"},
        {"", [](TSessionReader &r) { r.ReadByte("the options"); }, "ends inside"},
        {"02", [](TSessionReader &r) { r.ReadBool("the options"); }, "yes/no value"},
        {"05000000616263", [](TSessionReader &r) { r.ReadString("the title", 100); },
         "claims 5 bytes"},
        {"ffffffff", [](TSessionReader &r) { r.ReadString("the title", 100); }, "claims -1 bytes"},
        {"0500000061626364656667", [](TSessionReader &r) { r.ReadString("the title", 4); },
         "claims 5 bytes"},
    };
    for (const Case &c : cases) {
        QByteArray bytes = QByteArray::fromHex(c.hex);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        TSessionReader reader(buffer);
        try {
            c.read(reader);
            ADD_FAILURE() << "no error for " << c.hex;
        } catch (const EVexaError &e) {
            EXPECT_TRUE(e.message().contains(c.messagePart)) << e.message().toStdString();
        }
    }
}
