"""Reads back the cells of a sheet that LibreOffice Calc saved as .xlsx, with the standard library
only: per row the number of columns, each cell's kind (text, number, date, time, formula) and text.

Usage: spreadsheet_cells.py XLSX NAMES FOLDER [--expect sheet|sheet-detect|html|xlsx]

NAMES lists the file names of the export (one a line, \\t \\n \\\\ escaped), FOLDER the surveyed
folder, shown as FOLDER. With --expect the sheet must hold the heading row and one row of six
columns per name and no formula anywhere; and each name must read back as its file has it:
`sheet` allows the apostrophe that guards a formula-like name, `html` a TAB read as a blank;
`xlsx` (the workbook) wants every name exactly.
`sheet-detect` (an import that turns number-like texts into numbers and dates) only lists the
names read otherwise. The exit status is 1 when an expectation fails.
"""

import datetime
import json
import re
import sys
import xml.etree.ElementTree as ET
import zipfile

M = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
FORMULA_STARTS = ("=", "+", "-", "@", "\t", "\r", "＝", "＋", "－", "＠")


def column_number(ref):
    n = 0
    for ch in re.match(r"[A-Z]+", ref).group(0):
        n = n * 26 + ord(ch) - 64
    return n


def text_of(node):
    return "".join(t.text or "" for t in node.iter(M + "t"))


def read_rows(path):
    """[(row number, {column number: (kind, text, formula)})]"""
    z = zipfile.ZipFile(path)
    names = z.namelist()
    shared = []
    if "xl/sharedStrings.xml" in names:
        shared = [text_of(si) for si in ET.fromstring(z.read("xl/sharedStrings.xml")).findall(M + "si")]
    styles = ET.fromstring(z.read("xl/styles.xml"))
    codes = {int(n.get("numFmtId")): n.get("formatCode") for n in styles.iter(M + "numFmt")}
    xfs = [int(x.get("numFmtId", 0)) for x in styles.find(M + "cellXfs").findall(M + "xf")]
    sheet = ET.fromstring(z.read("xl/worksheets/sheet1.xml"))
    rows = []
    for row in sheet.iter(M + "row"):
        cells = {}
        for c in row.findall(M + "c"):
            t = c.get("t", "n")
            f = c.find(M + "f")
            v = c.find(M + "v")
            raw = v.text if v is not None else ""
            if t == "s":
                kind, text = "text", shared[int(raw)]
            elif t == "inlineStr":
                kind, text = "text", text_of(c.find(M + "is"))
            elif t in ("str", "e", "b"):
                kind, text = {"str": "text", "e": "error", "b": "boolean"}[t], raw
            elif raw == "" and f is None:
                continue  # a formatted cell with nothing in it
            else:
                fmt_id = xfs[int(c.get("s", 0))]
                code = codes.get(fmt_id, "")
                kind, text = number_kind(raw, fmt_id, code)
            if kind == "text" and not text and f is None:
                continue
            cells[column_number(c.get("r"))] = (kind, text, f.text if f is not None else None)
        rows.append((int(row.get("r")), cells))
    return rows


def number_kind(raw, fmt_id, code):
    if raw == "":
        return "number", ""
    value = float(raw)
    plain = re.sub(r'"[^"]*"|\[[^\]]*\]|\\.', "", code).lower()
    is_date = 14 <= fmt_id <= 22 or any(ch in plain for ch in "ymd")
    is_time = 18 <= fmt_id <= 21 or ("h" in plain or "s" in plain)
    base = datetime.datetime(1899, 12, 30) + datetime.timedelta(days=value)
    if is_date and not (0 <= value < 1 and is_time):
        return "date", base.strftime("%Y/%m/%d") + (base.strftime(" %H:%M:%S") if value % 1 else "")
    if is_time:
        return "time", base.strftime("%H:%M:%S")
    return "number", raw[:-2] if raw.endswith(".0") else raw


def shown(text):
    return json.dumps(text, ensure_ascii=False)


def unescape(line):
    return re.sub(r"\\(.)", lambda m: {"t": "\t", "n": "\n", "\\": "\\"}[m.group(1)], line)


def main(argv):
    path, names_file, folder = argv[1], argv[2], argv[3]
    expect = argv[5] if len(argv) > 5 and argv[4] == "--expect" else None
    names = [unescape(l) for l in open(names_file, encoding="utf-8").read().split("\n") if l]
    rows = read_rows(path)
    problems = []
    for number, cells in rows:
        width = max(cells) if cells else 0
        parts = []
        for col in range(1, width + 1):
            kind, text, formula = cells.get(col, ("text", "", None))
            text = text.replace(folder, "FOLDER")
            if formula is not None:
                parts.append("%s: formula =%s -> %s %s" % (chr(64 + col), shown(formula), kind, shown(text)))
                problems.append("row %d column %s holds a formula" % (number, chr(64 + col)))
            elif kind == "text":
                parts.append("%s: %s" % (chr(64 + col), shown(text)))
            else:
                parts.append("%s: %s %s" % (chr(64 + col), kind, text))
        print("row %d, %d columns | %s" % (number, width, " | ".join(parts)))
        if expect and width != 6:
            problems.append("row %d has %d columns" % (number, width))
    if expect:
        if len(rows) != len(names) + 1:
            problems.append("%d rows for %d names and the heading" % (len(rows), len(names)))
        read_names = [cells.get(2, ("", "", None))[1] for _, cells in rows[1:]]
        for name in names:
            wanted = name
            if expect.startswith("sheet") and name.startswith(FORMULA_STARTS):
                wanted = ("'" + name, name)
            elif expect == "html":
                wanted = name.replace("\t", " ")
            wanted = wanted if isinstance(wanted, tuple) else (wanted,)
            if not any(w in read_names for w in wanted):
                if expect == "sheet-detect":
                    print("NOTE: name %s not read back as text" % shown(name))
                else:
                    problems.append("name %s not read back" % shown(name))
        for p in problems:
            print("PROBLEM: " + p)
        print("%s: %s" % (expect, "as expected" if not problems else "%d problem(s)" % len(problems)))
    return 1 if expect and problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
