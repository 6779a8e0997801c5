#pragma once

#include "QtPrinters.h"

#include "datafiles/LexDist.h"
#include "datafiles/LexSeq.h"

#include <QByteArray>
#include <QString>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <random>
#include <vector>

// The keyword list as the bundle ships it.
inline const char *ShippedKeywordsPath()
{
    return ":/bundle/Private/Ini/Keywords.ini";
}

// What reading one native text ended in: the reader, or the message of the
// EVexaError it raised (with the line and column of a parser error, 0 for
// others).
template <typename TReader> struct TNativeOutcome
{
    std::unique_ptr<TReader> Reader = std::make_unique<TReader>();
    bool Ok = false;
    QString Message;
    int Line = 0;
    int Column = 0;
};

template <typename TReader, typename TSetup>
TNativeOutcome<TReader> ReadNativeText(const QByteArray &AText, TSetup ASetup)
{
    TNativeOutcome<TReader> outcome;
    try {
        outcome.Reader->SetKeywordsFile(QString::fromLatin1(ShippedKeywordsPath()));
        outcome.Reader->OpenText(AText);
        ASetup(*outcome.Reader);
        outcome.Reader->ReadHeader();
        if constexpr (std::is_same_v<TReader, TLexSeq>)
            outcome.Reader->ReadSeqData();
        else
            outcome.Reader->ReadDistances();
        outcome.Ok = true;
    } catch (const EParserError &e) {
        outcome.Message = e.message();
        outcome.Line = e.Line();
        outcome.Column = e.Column();
    } catch (const EVexaError &e) {
        outcome.Message = e.message();
    }
    return outcome;
}

inline TNativeOutcome<TLexSeq> ReadSeqText(const QByteArray &AText)
{
    return ReadNativeText<TLexSeq>(AText, [](TLexSeq &) {});
}

inline TNativeOutcome<TLexDist> ReadDistText(const QByteArray &AText)
{
    return ReadNativeText<TLexDist>(AText, [](TLexDist &) {});
}

// A text that a reader must refuse, with the whole message it gives.
struct TRefusedCase
{
    const char *Name;
    QByteArray Text;
    QString Message;
};
inline void PrintTo(const TRefusedCase &ACase, std::ostream *AOut)
{
    *AOut << ACase.Name;
}

// Readable QString values in failure reports.

// A copy of ASource with one to four random edits: a byte replaced by or
// inserted from AAlphabet, a few bytes removed, or the text cut short.
inline QByteArray DamagedCopy(const QByteArray &ASource, const QByteArray &AAlphabet,
                              std::mt19937 &ARandom)
{
    QByteArray text = ASource;
    const int edits = 1 + static_cast<int>(ARandom() % 4);
    for (int e = 0; e < edits && !text.isEmpty(); ++e) {
        const int at = static_cast<int>(ARandom() % text.size());
        const char byte = AAlphabet[static_cast<int>(ARandom() % AAlphabet.size())];
        switch (ARandom() % 4) {
        case 0:
            text[at] = byte;
            break;
        case 1:
            text.remove(at, 1 + static_cast<int>(ARandom() % 5));
            break;
        case 2:
            text.insert(at, byte);
            break;
        default:
            text.truncate(at);
            break;
        }
    }
    return text;
}

// Reads ARounds damaged copies of every source with AReader, which returns
// the outcome of reading one text. Each copy must either read, and then pass
// AIsSound, or be refused with a message; anything else fails the test.
template <typename TReaderClass, typename TRead, typename TSound>
void ExpectDamagedCopiesReadOrRefused(const std::vector<QByteArray> &ASources,
                                      const QByteArray &AAlphabet, unsigned ASeed, int ARounds,
                                      TRead ARead, TSound AIsSound)
{
    std::mt19937 random(ASeed);
    int accepted = 0;
    int refused = 0;
    for (const QByteArray &source : ASources)
        for (int round = 0; round < ARounds; ++round) {
            const QByteArray text = DamagedCopy(source, AAlphabet, random);
            bool clean = false;
            try {
                const TNativeOutcome<TReaderClass> outcome = ARead(text);
                if (outcome.Ok) {
                    ++accepted;
                    clean = AIsSound(*outcome.Reader);
                } else {
                    ++refused;
                    clean = !outcome.Message.isEmpty();
                }
            } catch (...) {
                clean = false;
            }
            ASSERT_TRUE(clean) << "damaged text:\n" << text.toStdString();
        }
    EXPECT_GT(accepted, 0);
    EXPECT_GT(refused, 0);
}
