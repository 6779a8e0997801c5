/*
 * Keeps one table output for the whole program as a pointer it does not own, so an installed
 * object must outlive its use; the previous one is returned so that a caller can put it back.
 */
#include "results/present/TableResultOutput.h"

#include "foundation/ErrorMessages.h"

namespace {
ITableResultOutput *InstalledOutput = nullptr;
}

ITableResultOutput *SetTableResultOutput(ITableResultOutput *AOutput)
{
    ITableResultOutput *previous = InstalledOutput;
    InstalledOutput = AOutput;
    return previous;
}

ITableResultOutput &TableResultOutput()
{
    if (!InstalledOutput)
        throw EVexaError(
            QStringLiteral("No output window is available to ask where the result should go."));
    return *InstalledOutput;
}
