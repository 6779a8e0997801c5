/*
 * Switches the export format and brings the flags of the single formats into line with it, leaving
 * at most one of them on.
 */
#include "datamodel/SeqExportOptions.h"

void TSeqExportOptions::SetExportFormat(TExportFormat AFormat)
{
    if (AFormat == ExportFormat)
        return;
    ExportFormat = AFormat;
    IsNexusPaup4 = AFormat == efNexusPaup4;
    IsNexusPaup3 = AFormat == efNexusPaup3;
    IsVexa = AFormat == efVexa;
    IsFasta = AFormat == efFasta;
    IsPhylip = AFormat == efPhylip;
    IsXls = AFormat == efXls;
    IsXlsx = AFormat == efXlsx;
    IsOds = AFormat == efOds;
    IsCsv = AFormat == efCsv;
}
