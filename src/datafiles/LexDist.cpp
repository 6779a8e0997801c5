/*
 * Reads a distance file in two steps that must run in order: ReadHeader collects the format
 * settings through OnFormatPair, then ReadDistances reads the taxa and the matrix they announce.
 * The taxon list fixes the matrix size, so it is read completely before the first value. Both
 * layouts end up in the same lower triangle, which lets GetDistance serve either index order. The
 * two reading steps share the tokenizer's current token: the one that ends the taxon list is also
 * the first value.
 */
#include "datafiles/LexDist.h"

#include "foundation/ProgramFlags.h"
#include "foundation/VexaStrings.h"

#include <QSet>

#include <algorithm>

bool TLexDist::ReadHeader()
{
    // A command other than the three header commands ends the header; its
    // name is dropped and the body starts with what follows it.
    ReadHeaderCommands();
    return true;
}

bool TLexDist::ReadDistances()
{
    // Supplies the default layout when no format statement named one; a layout already set is left
    // alone.
    OnFormatEnd();
    ReadBody();
    FinishProgress();
    return true;
}

void TLexDist::OnFormatPair(const QString &AKeyword, const QString &AValue)
{
    const QString keyword = AsciiLowerCase(AKeyword);
    const QString value = AsciiLowerCase(AValue);
    FInfo << keyword + QLatin1Char('=') + value;
    if (keyword == QLatin1String("datatype")) {
        if (value != QLatin1String("distance"))
            Error(QStringLiteral("Invalid Property"));
        FDataType = snDistance;
    } else if (keyword == QLatin1String("ntaxa")) {
        // Text that is not a number gives 0, which ReadTaxa takes as no declared count, so the
        // comparison is skipped.
        FNTaxa = value.toInt();
    } else if (keyword == QLatin1String("dataformat")) {
        if (value == QLatin1String("lowerleft"))
            FDataFormat = snLowerMatrix;
        else if (value == QLatin1String("upperright"))
            FDataFormat = snUpperMatrix;
        else if (value == QLatin1String("column"))
            FDataFormat = snColumn;
        else
            Error(QStringLiteral("Invalid Property"));
    } else {
        Error(QStringLiteral("Invalid statement in format"));
    }
}

void TLexDist::OnFormatEnd()
{
    if (FDataFormat == snNoToken)
        FDataFormat = snLowerMatrix;
}

void TLexDist::ReadBody()
{
    // The column layout passes the keyword list but holds no values this
    // reader understands; reading it would give a matrix of zeros.
    if (FDataFormat == snColumn)
        Error(QStringLiteral(
            "The column layout of distance data cannot be read; write the matrix as lowerleft "
            "or upperright"));
    if (FDataFormat != snLowerMatrix && FDataFormat != snUpperMatrix)
        Error(QStringLiteral("Invalid Property"));
    ReadTaxa();
    ReadValues();
    // Runs last because names, groups and matrix must all be complete before they are exchanged
    // together.
    if (IsSarvikMode)
        ExchangeFirstAndLastTaxa();
}

void TLexDist::ReadTaxa()
{
    QSet<QString> seen;
    for (;;) {
        NextToken();
        if (FToken == '!')
            Error(QStringLiteral("Command statements are not allowed in the distance data files."));
        if (FToken == '#') {
            ReadOtuName();
            // Labels are compared in lower case, so Human and HUMAN count as duplicates, while
            // FOtuNames keeps the spelling of the file.
            const QString key = AsciiLowerCase(FOtuName);
            if (seen.contains(key))
                Error(QStringLiteral("VEXA has detected duplicate taxa labels."));
            seen.insert(key);
            FOtuNames << FOtuName;
            FGroupNames << FGroupName;
            continue;
        }
        if (SkipCommentToken())
            continue;
        // Puts back the token that is neither a taxon nor a comment, so that the first NextToken
        // in ReadValues returns it as the first distance.
        FTokenPending = true;
        break;
    }
    if (FToken == EndOfInput)
        Error(QStringLiteral("Unexpected end of file while reading taxa names."));
    const int count = static_cast<int>(FOtuNames.size());
    if (FNTaxa > 0 && count != FNTaxa)
        Error(QStringLiteral(
            "Number of declared taxa (in !Format section) doens't match the number VEXA read.  "
            "Check for invalid characters in taxa names; Taxa which are missing or added but not "
            "declared in the !Format section."));
    if (count < 3)
        throw EVexaError(QStringLiteral(
            "Pairwise distance for at least 3 taxa should be included in the file."));
    FMatrix = NewDistMatrix(count, false);
}

void TLexDist::ReadValues()
{
    const int n = static_cast<int>(FOtuNames.size());
    const bool upper = FDataFormat == snUpperMatrix;
    // The diagonal is not in the file. With four taxa, lowerleft has rows 1 to 3 holding 1, 2 and
    // 3 values; upperright has rows 0 to 2 holding 3, 2 and 1.
    const int firstRow = upper ? 0 : 1;
    const int lastRow = upper ? n - 2 : n - 1;
    NextToken(); // the token that ended the taxon list
    for (int row = firstRow; row <= lastRow; ++row) {
        const int firstCol = upper ? row + 1 : 0;
        const int lastCol = upper ? n - 1 : row - 1;
        for (int col = firstCol; col <= lastCol; ++col) {
            // A question mark keeps this default; a negative number is turned back into it below.
            double value = MissingDistance;
            if (FToken == SymbolToken && !TokenSymbolIs("?")) {
                if (!TokenIsNumber())
                    Error(QStringLiteral("Expecting a distance value, but found :") +
                          TokenString());
                value = TokenFloat();
            }
            FTokenPending = false;
            if (value < 0)
                value = MissingDistance;
            // In the upper layout col is greater than row, so swapping the indexes puts the value
            // into the lower triangle.
            if (upper)
                FMatrix[col][row] = value;
            else
                FMatrix[row][col] = value;
            // No token is requested after the last value, so a file may end right behind it
            // without raising the end-of-file error.
            const bool last = row == lastRow && col == lastCol;
            if (last)
                break; // values left over are not read
            NextTokenSkippingComments();
            if (FToken != EndOfInput)
                continue;
            // Names the pair that should have come next, counted from 1: if the file ends after
            // row 2, column 0 of a lower matrix, the message says 3,2.
            if (col < lastCol)
                Error(QStringLiteral(
                          "End of file seen prematurely while reading the distance pair ") +
                      QString::number(row + 1) + QLatin1Char(',') + QString::number(col + 2));
            Error(QStringLiteral("End of file seen prematurely at the distance pair ") +
                  QString::number(row + 2) + QLatin1Char(',') + QString::number(lastCol + 2));
        }
    }
    FNTaxa = n;
}

double TLexDist::GetDistance(int AI, int AJ) const
{
    const int n = static_cast<int>(FMatrix.size());
    if (AI < 0 || AJ < 0 || AI >= n || AJ >= n)
        throw EVexaError(QStringLiteral("List Index Error"));
    if (AI == AJ)
        return 0.0;
    // Only the lower triangle is filled, so the larger index must be the row: GetDistance(0, 2)
    // and GetDistance(2, 0) both read row 2, column 0.
    return FMatrix[std::max(AI, AJ)][std::min(AI, AJ)];
}

void TLexDist::ExchangeFirstAndLastTaxa()
{
    const int n = static_cast<int>(FMatrix.size());
    if (n < 2)
        return;
    // Names, groups and matrix share one index, so exchanging only some of them would assign
    // distances to the wrong taxon.
    FOtuNames.swapItemsAt(0, n - 1);
    FGroupNames.swapItemsAt(0, n - 1);
    SwapTaxaInLowerMatrix(FMatrix, n, 0, n - 1);
}
