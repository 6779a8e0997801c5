#!/usr/bin/python3
"""Reads a workbook with an independent reader and prints what it holds as JSON.

    read_workbook.py FILE

The reader is chosen by the extension: openpyxl for .xlsx, odfpy for .ods,
xlrd for .xls. Output: {"sheets": [{"name", "cells", "merges", "fills"}]} with
cells keyed "row,col" (0-based), numbers as numbers and texts as strings;
merges as [top, left, bottom, right] (0-based, inclusive); fills as "RRGGBB"
background colours of solidly filled cells. Exit code 3 when the reader's
module is not installed.
"""
import json
import sys


def read_xlsx(path):
    try:
        import openpyxl
    except ImportError:
        sys.exit(3)
    book = openpyxl.load_workbook(path)
    sheets = []
    for ws in book.worksheets:
        cells, fills = {}, {}
        for row in ws.iter_rows():
            for c in row:
                key = "%d,%d" % (c.row - 1, c.column - 1)
                if c.value is not None and c.value != "":
                    cells[key] = c.value
                if c.fill is not None and c.fill.fill_type == "solid":
                    rgb = c.fill.fgColor.rgb
                    if isinstance(rgb, str):
                        fills[key] = rgb[-6:].upper()
        merges = [[m.min_row - 1, m.min_col - 1, m.max_row - 1, m.max_col - 1]
                  for m in ws.merged_cells.ranges]
        sheets.append({"name": ws.title, "cells": cells, "merges": merges, "fills": fills})
    return sheets


def read_xls(path):
    try:
        import xlrd
    except ImportError:
        sys.exit(3)
    book = xlrd.open_workbook(path, formatting_info=True)
    sheets = []
    for sh in book.sheets():
        cells, fills = {}, {}
        for r in range(sh.nrows):
            for c in range(sh.ncols):
                cell = sh.cell(r, c)
                key = "%d,%d" % (r, c)
                if cell.ctype == xlrd.XL_CELL_NUMBER:
                    cells[key] = cell.value
                elif cell.ctype == xlrd.XL_CELL_TEXT and cell.value != "":
                    cells[key] = cell.value
                xf = book.xf_list[cell.xf_index]
                if xf.background.fill_pattern == 1:
                    rgb = book.colour_map.get(xf.background.pattern_colour_index)
                    if rgb:
                        fills[key] = "%02X%02X%02X" % rgb
        merges = [[rlo, clo, rhi - 1, chi - 1] for (rlo, rhi, clo, chi) in sh.merged_cells]
        sheets.append({"name": sh.name, "cells": cells, "merges": merges, "fills": fills})
    return sheets


def read_ods(path):
    try:
        from odf.opendocument import load
        from odf import table, text, style
        from odf.namespaces import TABLENS, OFFICENS, STYLENS, FONS
    except ImportError:
        sys.exit(3)
    doc = load(path)
    backgrounds = {}
    for st in doc.automaticstyles.getElementsByType(style.Style):
        for props in st.getElementsByType(style.TableCellProperties):
            bg = props.attributes.get((FONS, "background-color"))
            if bg and bg.startswith("#"):
                backgrounds[st.attributes.get((STYLENS, "name"))] = bg[1:].upper()

    def cell_text(cell):
        parts = []
        for p in cell.getElementsByType(text.P):
            parts.append("".join(str(n) for n in p.childNodes))
        return "\n".join(parts)

    sheets = []
    for t in doc.spreadsheet.getElementsByType(table.Table):
        cells, merges, fills = {}, [], {}
        r = 0
        for row in t.getElementsByType(table.TableRow):
            rows_rep = int(row.attributes.get((TABLENS, "number-rows-repeated"), "1"))
            c = 0
            for cell in row.childNodes:
                if cell.qname[1] not in ("table-cell", "covered-table-cell"):
                    continue
                rep = int(cell.attributes.get((TABLENS, "number-columns-repeated"), "1"))
                if cell.qname[1] == "table-cell":
                    key = "%d,%d" % (r, c)
                    vtype = cell.attributes.get((OFFICENS, "value-type"))
                    if vtype == "float":
                        cells[key] = float(cell.attributes.get((OFFICENS, "value")))
                    elif vtype == "string":
                        s = cell_text(cell)
                        if s != "":
                            cells[key] = s
                    span_c = int(cell.attributes.get((TABLENS, "number-columns-spanned"), "1"))
                    span_r = int(cell.attributes.get((TABLENS, "number-rows-spanned"), "1"))
                    if span_c > 1 or span_r > 1:
                        merges.append([r, c, r + span_r - 1, c + span_c - 1])
                    st = cell.attributes.get((TABLENS, "style-name"))
                    if st in backgrounds:
                        fills[key] = backgrounds[st]
                c += rep
            r += rows_rep
        sheets.append({"name": t.attributes.get((TABLENS, "name")), "cells": cells,
                       "merges": merges, "fills": fills})
    return sheets


def main():
    path = sys.argv[1]
    low = path.lower()
    if low.endswith(".xlsx"):
        sheets = read_xlsx(path)
    elif low.endswith(".xls"):
        sheets = read_xls(path)
    elif low.endswith(".ods"):
        sheets = read_ods(path)
    else:
        sys.exit(2)
    json.dump({"sheets": sheets}, sys.stdout, sort_keys=True)


if __name__ == "__main__":
    main()
