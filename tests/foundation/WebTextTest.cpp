// URL encoding against Python's urllib.parse.quote with "/" and ":" kept
// (tests/data/updatecheck/encoded_expected.tsv), and JSON white space removal.
#include "foundation/WebText.h"

#include <QFile>

#include <gtest/gtest.h>

TEST(WebText, EncodeUrlTextAsPythonsQuote)
{
    QFile f(VEXA_TEST_DATA_DIR "/updatecheck/encoded_expected.tsv");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    int cases = 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        // The empty piece after a final newline has no tab, so it is skipped as well.
        if (line.startsWith('#') || !line.contains('\t'))
            continue;
        const QList<QByteArray> parts = line.split('\t');
        // The first column is UTF-8 text in hex, so a tab or newline in the text cannot split the
        // line.
        const QString text = QString::fromUtf8(QByteArray::fromHex(parts[0]));
        EXPECT_EQ(EncodeUrlText(text), QString::fromLatin1(parts[1])) << parts[0].constData();
        ++cases;
    }
    // Without this count a file with no usable lines would pass.
    EXPECT_EQ(cases, 6);
}

TEST(WebText, StripJsonWhitespaceRemovesItEverywhere)
{
    // White space goes inside string values too: "b c" comes out as "bc".
    const std::pair<QString, QString> cases[] = {
        {"{ \"a\" : \"b c\",\r\n\t\"d\": [1, 2] }", "{\"a\":\"bc\",\"d\":[1,2]}"},
        {"", ""},
        {" \t\r\n", ""},
        {"no\u00A0break", "no\u00A0break"}, // only the four JSON white-space characters go
    };
    for (const auto &[text, stripped] : cases)
        EXPECT_EQ(StripJsonWhitespace(text), stripped) << qPrintable(text);
}
