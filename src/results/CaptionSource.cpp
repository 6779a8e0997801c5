/*
 * Lets caption templates read data-model objects by property name. One adapter template serves the
 * record and both option packs: it forwards lookups to the object's own PublishedProperty and
 * takes enumeration names from a function chosen by the matching CaptionSourceOf overload.
 * CaptionPropertyText then turns a property value into caption text.
 */
#include "results/CaptionSource.h"

#include "datamodel/AnalysisInfo.h"
#include "datamodel/DistPack.h"
#include "datamodel/TreePack.h"
#include "foundation/ProcessTypes.h"
#include "foundation/VexaFormat.h"
#include "foundation/VexaStrings.h"

// The default for sources without enumerations; others override it.
QStringList ICaptionSource::CaptionEnumValues(const QString &) const
{
    return {};
}

QString CaptionPropertyText(const QVariant &AValue)
{
    // Booleans need their own case because QVariant would write "true" in lower case. Integers and
    // strings take the default branch, where a type that has no text form gives an empty string.
    switch (AValue.typeId()) {
    case QMetaType::Bool:
        return AValue.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float:
        return FloatToStr(AValue.toDouble());
    case QMetaType::QStringList:
        return AValue.toStringList().join(QStringLiteral(", "));
    default:
        return AValue.toString();
    }
}

namespace {

// A name's position in the list is its ordinal, so the enumeration must run from 0 to ACount - 1
// without gaps. TEnum is deduced from the name function.
template <typename TEnum> QStringList EnumNames(int ACount, QString (*AName)(TEnum))
{
    QStringList names;
    for (int i = 0; i < ACount; ++i)
        names << AName(TEnum(i));
    return names;
}

// Ignores ASCII case, as property lookup does, so a template's spelling cannot find a property yet
// miss its value names.
bool IsOneOf(const QString &AName, std::initializer_list<const char *> ANames)
{
    for (const char *n : ANames)
        if (SameTextAscii(AName, QString::fromLatin1(n)))
            return true;
    return false;
}

// A data-model object through its own table of published properties. AEnums
// names the value names of the properties that are enumerations.
template <typename TObject> class TPublishedCaptionSource : public ICaptionSource
{
public:
    using TEnumValues = QStringList (*)(const QString &AName);
    TPublishedCaptionSource(const TObject &AObject, const char *AClassName, TEnumValues AEnums)
        : FObject(AObject), FClassName(QString::fromLatin1(AClassName)), FEnums(AEnums)
    {
    }
    QString CaptionClassName() const override { return FClassName; }
    std::optional<QVariant> CaptionProperty(const QString &AName) const override
    {
        return FObject.PublishedProperty(AName);
    }
    QStringList CaptionEnumValues(const QString &AName) const override { return FEnums(AName); }

private:
    // A reference, not a copy: properties are read live, so changes made to the object after the
    // adapter was created show in the caption.
    const TObject &FObject;
    QString FClassName;
    TEnumValues FEnums;
};

QStringList RecordEnumValues(const QString &AName)
{
    if (SameTextAscii(AName, QStringLiteral("InitialUsrOperation")))
        return EnumNames(DistTreeDlgOptionCount, &DistTreeDlgOptionName);
    return {};
}

QStringList DistPackEnumValues(const QString &AName)
{
    // These seven properties share one enumeration, so they all get the same name list.
    if (IsOneOf(AName, {"BasicAnalysisType", "ComputationType", "DistModel", "DistCorrection",
                        "DistComponent", "SelectionTestType", "VarType"}))
        return EnumNames(DistTypeCount, &DistTypeName);
    return {};
}

QStringList TreePackEnumValues(const QString &AName)
{
    if (SameTextAscii(AName, QStringLiteral("TestType")))
        return EnumNames(TreeTypeCount, &TreeTypeName);
    return {};
}

} // namespace

// The literal is the class name a template must write, as in
// "{TAnalysisInfo.InitialUsrOperation}".
std::unique_ptr<ICaptionSource> CaptionSourceOf(const TAnalysisInfo &ARecord)
{
    return std::make_unique<TPublishedCaptionSource<TAnalysisInfo>>(ARecord, "TAnalysisInfo",
                                                                    &RecordEnumValues);
}

std::unique_ptr<ICaptionSource> CaptionSourceOf(const TDistPack &APack)
{
    return std::make_unique<TPublishedCaptionSource<TDistPack>>(APack, "TDistPack",
                                                                &DistPackEnumValues);
}

std::unique_ptr<ICaptionSource> CaptionSourceOf(const TTreePack &APack)
{
    return std::make_unique<TPublishedCaptionSource<TTreePack>>(APack, "TTreePack",
                                                                &TreePackEnumValues);
}
