/*
 * Writes a RelTime tree as a NEXUS document: a taxa block, a translate table from numbers to
 * labels, and one rooted tree with a bracketed comment on its branches. One of the two Init calls
 * supplies the nodes and names and decides between relative and absolute times; BuildNexus then
 * assembles the lines. Optional callbacks and flags add times, intervals, errors and coverage to
 * the internal nodes.
 */
#include "divtime/NexusWriter.h"

#include "divtime/ReltimeInternals.h"
#include "foundation/VexaFormat.h"

#include <cmath>

QString NexusNumber(double AValue)
{
    return FloatToStrExponent(AValue, 15, 3);
}

namespace {

// A taxon label as NEXUS readers take it: blanks become "_", and a label
// holding punctuation is quoted so that it cannot break the tree text.
QString NexusLabel(QString AName)
{
    // Blanks are replaced before the quoting test, so they never cause quotes: "Homo sapiens"
    // becomes Homo_sapiens, while "A(1)" is put in single quotes.
    for (QChar &c : AName)
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') ||
            c == QLatin1Char('\n'))
            c = QLatin1Char('_');
    static const QString punctuation = QStringLiteral("()[]{}/\\,;:=*'\"`<>");
    // An empty label is quoted too, as it would otherwise leave no token at all.
    bool quote = AName.isEmpty();
    for (QChar c : AName)
        if (punctuation.contains(c))
            quote = true;
    if (!quote)
        return AName;
    // Inner apostrophes are doubled before the outer pair is added, or the outer ones would be
    // doubled as well.
    AName.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + AName + QLatin1Char('\'');
}

} // namespace

void TNexusWriter::Init(const TRelDatreeNode *ARoot, const TRelDatreeNodeArray &ANodes,
                        const QStringList &ANames, int ANoOfOTUs)
{
    // The nodes are only observed and must live until the text is built; the names are copied.
    // Resetting the factor and the flag lets a writer go from times back to relative times.
    Root = ARoot;
    Nodes = &ANodes;
    Names = ANames;
    NoOfOTUs = ANoOfOTUs;
    TimeFactor = 1.0;
    IsTimes = false;
}

void TNexusWriter::InitWithTimeFactor(const TRelDatreeNode *ARoot,
                                      const TRelDatreeNodeArray &ANodes, double ATimeFactor,
                                      const QStringList &ANames, int ANoOfOTUs)
{
    // Has to come first, because Init resets the two fields set below.
    Init(ARoot, ANodes, ANames, ANoOfOTUs);
    TimeFactor = ATimeFactor;
    IsTimes = true;
}

std::unique_ptr<QStringList> TNexusWriter::BuildNexus()
{
    Output.clear();
    // Rewrites Names in place. A second build would quote a quoted label again, so call Init
    // before each build.
    for (QString &name : Names)
        name = NexusLabel(name);
    Output << QStringLiteral("#NEXUS") << QString();
    Output << QStringLiteral("Begin Taxa;")
           << QStringLiteral("\tDimensions ntax=") + QString::number(NoOfOTUs) + QLatin1Char(';')
           << QStringLiteral("\tTaxLabels");
    for (const QString &name : Names)
        Output << QStringLiteral("\t\t") + name;
    Output << QStringLiteral("\t\t;") << QStringLiteral("End;") << QString();
    Output << QStringLiteral("Begin Trees;") << QStringLiteral("\tTranslate");
    // These numbers must agree with the index + 1 that TreeText writes, so Names has to be in the
    // order of the taxon indices.
    for (int i = 0; i < Names.size(); ++i)
        Output << QStringLiteral("\t\t") + QString::number(i + 1) + QLatin1Char(' ') + Names[i] +
                      (i + 1 < Names.size() ? QStringLiteral(",") : QString());
    Output << QStringLiteral("\t\t;");
    Output << QStringLiteral("tree TREE1 = [&R] ") + TreeText() + QLatin1Char(';');
    Output << QStringLiteral("End;");
    return std::make_unique<QStringList>(Output);
}

QString TNexusWriter::BranchLength(const TRelDatreeNode &V, const TRelDatreeNode &C) const
{
    // A dated tip sits above 0, so its own height is taken off as well; a
    // taxon's length is never rounded to 0.
    double span = V.height() - C.height();
    if (!C.IsOtu() && std::fabs(span) <= RelTimeZero)
        span = 0.0;
    // The factor's sign is ignored: heights 0.5 and 0.2 with a factor of -10 give a length of 3.
    return NexusNumber(span * std::fabs(TimeFactor));
}

QString TNexusWriter::Comment(const TRelDatreeNode &C) const
{
    QString s = QStringLiteral("[&rate=") + NexusNumber(C.rate()) +
                QStringLiteral(",branch_length=") + NexusNumber(C.blen());
    if (!C.IsOtu()) {
        // The relative height is written unscaled even for absolute times; those come from
        // DivTimeFunc.
        s += QStringLiteral(",reltime=") + NexusNumber(C.height());
        if (WriteReltimeStdErr)
            s += QStringLiteral(",reltime_stderr=") + NexusNumber(std::sqrt(C.Vh()));
        if (IsTimes && DivTimeFunc)
            s += QStringLiteral(",divtime=") + NexusNumber(DivTimeFunc(C.index));
        // Both bounds are needed, so an interval is never half written.
        if (FirstCIFunc && SecondCIFunc)
            s += (IsTimes ? QStringLiteral(",divtime_95%_CI={")
                          : QStringLiteral(",reltime_95%_CI={")) +
                 NexusNumber(FirstCIFunc(C.index)) + QLatin1Char(',') +
                 NexusNumber(SecondCIFunc(C.index)) + QLatin1Char('}');
        // Halves go to the even number: a coverage of 0.125 is written as 12%.
        if (WriteDataCoverage)
            s += QStringLiteral(",data_coverage=") +
                 QString::number(RoundHalfToEven(C.DataCoverage() * 100.0)) + QLatin1Char('%');
    }
    return s + QLatin1Char(']');
}

QString TNexusWriter::TreeText() const
{
    QString text;
    AppendNewickForm(
        Root, text, [](const TRelDatreeNode &N) { return QString::number(N.index + 1); },
        [this](const TRelDatreeNode &V, const TRelDatreeNode &C) {
            // The comment goes between the node and the colon, ahead of the branch length.
            return Comment(C) + QLatin1Char(':') + BranchLength(V, C);
        });
    return text;
}
