#pragma once

#include "foundation/VexaStrings.h"
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstddef>
#include <optional>

// A read-only property an option pack publishes by name to scripts and
// reports. A pack keeps a constant table of them, in the order the names are
// listed, e.g.
//   const TPublishedProperty<TDistPack> DistProperties[] = {
//       {"IsValid", [](const TDistPack &p) { return QVariant(p.IsValid()); }}, ...};
template <typename TOwner> struct TPublishedProperty
{
    const char *Name; // Latin-1
    QVariant (*Get)(const TOwner &);
};

// The table's names, in table order.
template <typename TOwner, std::size_t N>
QStringList PublishedNames(const TPublishedProperty<TOwner> (&ATable)[N])
{
    QStringList names;
    names.reserve(qsizetype(N));
    for (const TPublishedProperty<TOwner> &p : ATable)
        names << QString::fromLatin1(p.Name);
    return names;
}

// The value of the property named AName (ASCII case ignored) on AOwner, or
// nothing when the table has no such name.
template <typename TOwner, std::size_t N>
std::optional<QVariant> PublishedValue(const TPublishedProperty<TOwner> (&ATable)[N],
                                       const TOwner &AOwner, const QString &AName)
{
    for (const TPublishedProperty<TOwner> &p : ATable)
        if (SameTextAscii(AName, QString::fromLatin1(p.Name)))
            return p.Get(AOwner);
    return std::nullopt;
}
