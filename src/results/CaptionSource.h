#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

class TAnalysisInfo;
class TDistPack;
class TTreePack;

// An object whose published properties a caption template names as
// "{Class.Prop}". The record and the option packs have adapters below; the
// engines of later subsystems (the likelihood analyzer, the matrix explorer's
// data) implement it themselves, so the caption engine never reads them.
class ICaptionSource
{
public:
    virtual ~ICaptionSource() = default;
    // The object's own class name, matched exactly against the template's.
    virtual QString CaptionClassName() const = 0;
    // The value of published property AName (ASCII case ignored), or nothing
    // when the object publishes no such property.
    virtual std::optional<QVariant> CaptionProperty(const QString &AName) const = 0;
    // For a property that is an enumeration: its value names in ordinal
    // order. Empty for every other property.
    virtual QStringList CaptionEnumValues(const QString &AName) const;
};

// The adapters of the data model's objects, observing the object they are
// made for; it must outlive them.
std::unique_ptr<ICaptionSource> CaptionSourceOf(const TAnalysisInfo &ARecord);
std::unique_ptr<ICaptionSource> CaptionSourceOf(const TDistPack &APack);
std::unique_ptr<ICaptionSource> CaptionSourceOf(const TTreePack &APack);

// The text a property value gives in a caption: "True"/"False" for Booleans,
// the plain number text with "." for numbers, lists joined by ", ", strings
// as they are.
QString CaptionPropertyText(const QVariant &AValue);
