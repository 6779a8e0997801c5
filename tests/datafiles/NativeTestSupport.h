#pragma once

#include "datafiles/MLexDist.h"
#include "datafiles/MLexSeq.h"

#include <QByteArray>
#include <ostream>
#include <QString>
#include <memory>

// The keyword list as the bundle ships it.
inline const char *ShippedKeywordsPath() { return ":/bundle/Private/Ini/Keywords.ini"; }

// What reading one native text ended in: the reader, or the message of the
// EVexaError it raised (with the line of a parser error, 0 for others).
template <typename TReader>
struct TNativeOutcome
{
    std::unique_ptr<TReader> Reader = std::make_unique<TReader>();
    bool Ok = false;
    QString Message;
    int Line = 0;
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

// Readable QString values in failure reports.
inline void PrintTo(const QString &AText, std::ostream *AOut) { *AOut << '"' << AText.toStdString() << '"'; }
