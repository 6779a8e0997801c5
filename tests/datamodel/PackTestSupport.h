#pragma once

// Helpers shared by the distance- and tree-option pack tests.

#include "SessionBytes.h"

#include <QByteArray>
#include <utility>
#include <vector>

namespace packtest {

// The pack's flags in order.
template <typename TPack> auto Flags(const TPack &APack)
{
    std::vector<decltype(APack.TypeAt(0))> flags;
    for (int i = 0; i < APack.Count(); ++i)
        flags.push_back(APack.TypeAt(i));
    return flags;
}

template <typename TPack> QByteArray Written(const TPack &APack)
{
    return SessionBytes([&](TSessionWriter &AWriter) { APack.WriteToFile(AWriter); });
}

template <typename TPack> void ReadInto(TPack &APack, QByteArray ABytes)
{
    ReadSessionBytes(std::move(ABytes),
                     [&](TSessionReader &AReader) { APack.ReadFromFile(AReader); });
}

} // namespace packtest
