"""What Python's csv module reads from kova-cli's spreadsheet CSV.

Names that break a naive reader (commas, quotes, line breaks, TABs, blanks at the ends) and names
that a spreadsheet would run as formulas are made as real files; the export must give six fields
per row, each name back whole (with the apostrophe in front of a formula-like one), and the sizes
as numbers.

Usage: python3 sheet_csv_reader_test.py KOVA_CLI
"""

import csv
import io
import os
import subprocess
import sys
import tempfile
import unittest

KOVA_CLI = None

NAMES = [
    "plain.txt",
    "a,b.txt",
    '"quoted".txt',
    'say "hi"',
    "=1+1",
    "+81",
    "-2",
    "1-2",
    "@x",
    "\tlead-tab",
    "\rlead-cr",
    "tab\tinside",
    "line\nfeed",
    "cr\r\nlf",
    " lead-blank",
    "trail-blank ",
    "＝SUM(A1)",
    "－1",
    "漢字.txt",
    "ｶﾀｶﾅ.txt",
    "﨑.txt",
    "髙.txt",
    "emoji😀.txt",
]

FORMULA_STARTS = ("=", "+", "-", "@", "\t", "\r", "＝", "＋", "－", "＠")


def expected_field(name):
    return "'" + name if name.startswith(FORMULA_STARTS) else name


class SheetCsvReadByPythonCsv(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.tree = os.path.join(cls.tmp.name, "tree")
        os.mkdir(cls.tree)
        cls.sizes = {}
        for i, name in enumerate(NAMES):
            with open(os.path.join(cls.tree, name), "wb") as f:
                f.write(b"x" * i)
            cls.sizes[name] = i
        # A folder with a comma: the folder field is quoted too (it is absolute, so it begins
        # with "/" and never needs the apostrophe).
        os.mkdir(os.path.join(cls.tree, "=sub,dir"))
        with open(os.path.join(cls.tree, "=sub,dir", "in.txt"), "wb") as f:
            f.write(b"abc")

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def run_cli(self, *args):
        env = dict(os.environ, XDG_CONFIG_HOME=self.tmp.name, TZ="UTC")
        p = subprocess.run([KOVA_CLI, "-q", *args, self.tree], capture_output=True, env=env)
        self.assertEqual(p.returncode, 0, p.stderr.decode(errors="replace"))
        return p.stdout

    def rows(self, data, encoding):
        # newline="" as the csv module asks: CR and LF inside quoted fields stay.
        return list(csv.reader(io.StringIO(data.decode(encoding), newline="")))

    def check_rows(self, rows, names):
        self.assertEqual(rows[0], ["パス名", "ファイル名", "サイズ", "属性", "更新日", "更新時間"])
        body = rows[1:]
        self.assertEqual(len(body), len(NAMES) + 1)  # and in.txt
        for row in body:
            self.assertEqual(len(row), 6, row)
        by_name = {row[1]: row for row in body}
        for name in names:
            field = expected_field(name)
            self.assertIn(field, by_name, "name %r not read back whole" % name)
            row = by_name[field]
            self.assertEqual(row[0], self.tree)
            self.assertEqual(int(row[2]), self.sizes[name])
            self.assertRegex(row[4], r"^\d{4}/\d\d/\d\d$")
            self.assertRegex(row[5], r"^\d\d:\d\d:\d\d$")
        sub = by_name["in.txt"]
        self.assertEqual(sub[0], os.path.join(self.tree, "=sub,dir"))

    def test_utf8_with_byte_order_mark(self):
        data = self.run_cli("-f", "sheet", "-E", "utf-8-bom", "-H")
        self.assertTrue(data.startswith(b"\xef\xbb\xbf"))
        self.assertTrue(data.endswith(b"\r\n"))
        self.check_rows(self.rows(data, "utf-8-sig"), NAMES)

    def test_shift_jis(self):
        # The emoji has no Shift-JIS form: it becomes "?", the rest reads back.
        data = self.run_cli("-f", "sheet", "-E", "cp932", "-H")
        rows = self.rows(data, "cp932")
        self.check_rows(rows, [n for n in NAMES if "😀" not in n])
        self.assertIn("emoji?.txt", [r[1] for r in rows])

    def compare(self, old_bytes, *args):
        old = os.path.join(self.tmp.name, "old.csv")
        with open(old, "wb") as f:
            f.write(old_bytes)
        env = dict(os.environ, XDG_CONFIG_HOME=self.tmp.name, TZ="UTC")
        return subprocess.run([KOVA_CLI, "-q", "--compare", old, *args, self.tree],
                              capture_output=True, env=env)

    def test_its_own_list_read_back_has_no_difference(self):
        # Every awkward name, written in the spreadsheet form and compared with the same tree.
        p = self.compare(self.run_cli("-f", "sheet", "-E", "utf-8-bom", "-H"))
        self.assertEqual((p.returncode, p.stdout), (0, b""), p.stderr.decode(errors="replace"))

    def test_differences_in_the_spreadsheet_form(self):
        # Against an empty list every file is new: each line has thirteen fields, the kind first.
        p = self.compare(b"", "-f", "sheet", "-E", "utf-8-bom", "-H")
        self.assertEqual(p.returncode, 1, p.stderr.decode(errors="replace"))
        rows = self.rows(p.stdout, "utf-8-sig")
        self.assertEqual(rows[0][:2], ["種別", "パス名"])
        body = rows[1:]
        self.assertEqual(len(body), len(NAMES) + 1)
        for row in body:
            self.assertEqual(len(row), 13, row)
            self.assertEqual(row[0], "追加")
        names = [row[2] for row in body]
        for name in NAMES:
            self.assertIn(expected_field(name), names, "name %r not read back whole" % name)

    def test_plain_csv_is_not_this(self):
        # The unquoted CSV keeps its old form: the comma in a name gives its row seven fields.
        rows = self.rows(self.run_cli("-f", "csv", "-e", "txt"), "utf-8")
        self.assertIn(7, [len(r) for r in rows])


class SheetCsvOfNamesThatAreNotUtf8(unittest.TestCase):
    """A name may hold any bytes; the sheet says UTF-8 by its mark, so a strict reader (pandas
    reads so) must be able to read the whole file, with U+FFFD where a name's bytes are not
    UTF-8, and the warning counts those rows."""

    RAW = [b"raw\xff.txt", b"cut\xe6\x97.txt", b"\xed\xa0\x80surrogate", b"\xc0\xaflong"]

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.tree = os.path.join(cls.tmp.name, "tree")
        os.mkdir(cls.tree)
        for name in cls.RAW + [b"fine.txt"]:
            with open(os.path.join(os.fsencode(cls.tree), name), "wb"):
                pass

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def run_cli(self, *args):
        env = dict(os.environ, XDG_CONFIG_HOME=self.tmp.name, TZ="UTC")
        p = subprocess.run([KOVA_CLI, "-q", *args, self.tree], capture_output=True, env=env)
        self.assertEqual(p.returncode, 0, p.stderr.decode(errors="replace"))
        return p

    def test_sheet_reads_strictly_with_a_replacement_for_each_ill_formed_sequence(self):
        p = self.run_cli("-f", "sheet")
        self.assertTrue(p.stdout.startswith(b"\xef\xbb\xbf"))
        text = p.stdout.decode("utf-8-sig")  # strict: raises on any byte that is not UTF-8
        names = [r[1] for r in csv.reader(io.StringIO(text, newline=""))]
        expected = [n.decode("utf-8", "replace") for n in self.RAW] + ["fine.txt"]
        self.assertEqual(sorted(names), sorted(expected))
        self.assertIn("\ufffd\ufffd\ufffdsurrogate", names)  # one for each maximal subpart
        self.assertIn(b"4 line(s) hold bytes that are not valid UTF-8", p.stderr)

    def test_plain_csv_keeps_the_bytes_without_a_warning(self):
        p = self.run_cli("-f", "csv")
        for name in self.RAW:
            self.assertIn(b"," + name + b",0,", p.stdout)
        self.assertEqual(p.stderr, b"")


if __name__ == "__main__":
    KOVA_CLI = sys.argv.pop(1)
    unittest.main()
