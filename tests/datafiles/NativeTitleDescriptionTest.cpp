// A sequence list's title and description, written in the native format,
// must come back from the native reader, whatever characters they hold.
#include "NativeTestSupport.h"

#include "datamodel/Sequences.h"

#include <gtest/gtest.h>

namespace {

// Each case goes through a full round trip: ToNativeFormat writes a small two-taxon list with the
// text as title and description, and TLexSeq then reads it back. The text need not return
// unchanged. Semicolons, exclamation marks, hash signs and NULs are dropped, while quotes,
// brackets, equals signs and line breaks stay.
TEST(NativeTitleDescription, WrittenTextReadsBack)
{
    struct Case
    {
        const char *name;
        QString text;     // used as title and as description
        QString readBack; // what the reader gives for the title
    };
    const std::vector<Case> cases = {
        {"plain", "Cytochrome b, 12 taxa", "Cytochrome b, 12 taxa"},
        {"quotes, brackets and equals kept", "\"a\" [b] {c} d=e 'f'", "\"a\" [b] {c} d=e 'f'"},
        {"non-ASCII letters", QString::fromUtf8("Gen\xc3\xa9tica \xce\xb1"),
         QString::fromUtf8("Gen\xc3\xa9tica \xce\xb1")},
        {"semicolon", "first part; second part", "first part second part"},
        {"reserved marks", "sample #3 !important", "sample 3 important"},
        {"only reserved marks", ";!#;", ""},
        {"line breaks inside", "line one\nline two", "line one\nline two"},
        {"NUL inside", QString("ab") + QChar(0) + QString("cd"), "abcd"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TSequenceList list;
        list.IsNuc = list.IsCoding = true;
        list.Title = c.text;
        for (const char *name : {"a", "b"}) {
            auto seq = std::make_unique<TSequence>();
            seq->SeqName = QString::fromLatin1(name);
            seq->SetSeqData(QStringLiteral("ACGT"));
            list.Add(std::move(seq));
        }
        TLexSeq r;
        r.SetKeywordsFile(QString::fromLatin1(ShippedKeywordsPath()));
        r.OpenStrings(list.ToNativeFormat(c.text, '-', '.', '?'));
        try {
            r.ReadHeader();
            r.ReadSeqData();
        } catch (const EVexaError &E) {
            // The written text is added to the failure, because a refusal can only be understood
            // from what the reader was given. The loop then moves on to the next case.
            ADD_FAILURE()
                << "refused: " << E.message().toStdString() << "\n"
                << list.ToNativeFormat(c.text, '-', '.', '?').join(QLatin1Char('\n')).toStdString();
            continue;
        }
        EXPECT_EQ(r.Title(), c.readBack);
        // The description comes back behind a "- " prefix. Trimming matters when no text survives:
        // for ";!#;" the expected description is just "-".
        EXPECT_EQ(r.Description(), (QStringLiteral("- ") + c.readBack).trimmed());
        // The taxon count and the first sequence show that the title text did not spill into the
        // data after it.
        ASSERT_EQ(r.NTaxa(), 2);
        EXPECT_EQ(r.GetSequence(1), "ACGT");
    }
}

} // namespace
