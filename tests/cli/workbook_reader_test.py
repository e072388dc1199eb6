"""What openpyxl, the workbook reader of Python, reads from kova-cli's workbook (-f xlsx).

Names that a spreadsheet would take for numbers, dates, times, booleans, percentages or formulas,
names with separators, quotes, line breaks and controls, wide characters and a name that is not
UTF-8 are made as real files. Each must come back as a text cell holding the name whole (openpyxl
shows the format's _xHHHH_ escapes as they are, so those names read escaped), the size as a
number, the date and time as date and time cells of the file's local time; no cell is a formula.

Usage: python3 workbook_reader_test.py KOVA_CLI
"""

import datetime
import io
import os
import pty
import subprocess
import sys
import tempfile
import unittest
import zipfile

import openpyxl

KOVA_CLI = None

# The name as a file has it (bytes where it is not UTF-8), and the text a reader gets back.
NAMES = [
    (n, n)
    for n in [
        "a,b.txt", '"quoted.txt', "=1+1", "＝1+1", "@x", "+12", "-5", "0012", "1e5", "1.50",
        "12345678901234567890", "1-2", "01-02-03", "3:45", "TRUE", "(1)", "5%",
        "tab\there", "\tlead-tab", "lf\nhere", " lead-blank", "trail-blank ",
        "漢字", "ｶﾀｶﾅ", "﨑", "髙", "😀",
    ]
] + [
    (b"not-utf8-\xff\xfe.txt", "not-utf8-\ufffd\ufffd.txt"),
    ("ctrl\x01x", "ctrl_x0001_x"),
    ("cr\rx", "cr_x000D_x"),
    ("nonchar\ufffe", "nonchar_xFFFE_"),
    ("_x0041_", "_x005F_x0041_"),
]
# Rows whose texts were changed or escaped, which kova-cli counts in its warning.
CHANGED = 5
STAMP = datetime.datetime(2024, 5, 6, 7, 8, 9)  # in UTC, the zone kova-cli is run in


class WorkbookReadByOpenpyxl(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.tree = os.path.join(cls.tmp.name, "tree")
        os.mkdir(cls.tree)
        cls.sizes = {}
        when = STAMP.replace(tzinfo=datetime.timezone.utc).timestamp()
        for i, (name, shown) in enumerate(NAMES):
            path = os.path.join(os.fsencode(cls.tree), os.fsencode(name))
            with open(path, "wb") as f:
                f.write(b"x" * (i + 1))
            os.utime(path, (when, when))
            cls.sizes[shown] = i + 1
        os.chmod(os.path.join(cls.tree, "0012"), 0o444)  # R

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def run_cli(self, *args, **kw):
        env = dict(os.environ, XDG_CONFIG_HOME=self.tmp.name, TZ="UTC")
        return subprocess.run([KOVA_CLI, "-q", *args, self.tree], env=env, **kw)

    def workbook(self):
        out = os.path.join(self.tmp.name, "list.xlsx")
        p = self.run_cli("-H", "-f", "xlsx", "-o", out, capture_output=True)
        self.assertEqual(p.returncode, 0, p.stderr.decode(errors="replace"))
        self.assertIn(b"%d row(s)" % CHANGED, p.stderr)
        return out

    def test_every_cell_has_its_type_and_every_name_is_whole(self):
        path = self.workbook()
        book = openpyxl.load_workbook(path)
        self.assertEqual(book.sheetnames, ["Sheet1"])
        sheet = book.active
        rows = list(sheet.iter_rows())
        self.assertEqual(len(rows), len(NAMES) + 1)
        heading = [c.value for c in rows[0]]
        self.assertEqual(heading, ["パス名", "ファイル名", "サイズ", "属性", "更新日", "更新時間"])
        self.assertTrue(all(c.font.b for c in rows[0]))
        self.assertEqual(sheet.freeze_panes, "A2")
        self.assertEqual(sheet.auto_filter.ref, "A1:F%d" % (len(NAMES) + 1))

        seen = {}
        for row in rows[1:]:
            folder, name, size, attributes, date, time = row
            for c in row:
                self.assertNotEqual(c.data_type, "f", c.coordinate)
            self.assertEqual((folder.data_type, folder.value), ("s", self.tree))
            self.assertEqual(name.data_type, "s", name.coordinate)
            self.assertIsInstance(size.value, int, size.coordinate)
            self.assertEqual(size.number_format, "0")
            self.assertIsInstance(date.value, datetime.datetime, date.coordinate)
            self.assertEqual(date.number_format, "yyyy/mm/dd")
            self.assertEqual(date.value, STAMP.replace(hour=0, minute=0, second=0))
            self.assertIsInstance(time.value, datetime.time, time.coordinate)
            self.assertEqual(time.number_format, "hh:mm:ss")
            self.assertEqual(time.value, STAMP.time())
            seen[name.value] = (size.value, attributes.value)
        for _, shown in NAMES:
            self.assertIn(shown, seen, "name %r not read back whole" % shown)
            self.assertEqual(seen[shown][0], self.sizes[shown], shown)
        self.assertEqual(seen["0012"][1], "R")
        self.assertIsNone(seen["a,b.txt"][1])

        self.assertEqual(book.properties.title, self.tree)
        self.assertIn("ザンテル", book.properties.description)
        # No formula in the parts themselves either.
        with zipfile.ZipFile(path) as z:
            for part in z.namelist():
                if part.startswith("xl/worksheets/"):
                    data = z.read(part)
                    self.assertNotIn(b"<f>", data)
                    self.assertNotIn(b"<f ", data)

    def test_standard_output_when_it_is_not_a_terminal(self):
        p = self.run_cli("-f", "xlsx", capture_output=True)
        self.assertEqual(p.returncode, 0, p.stderr.decode(errors="replace"))
        sheet = openpyxl.load_workbook(io.BytesIO(p.stdout)).active
        self.assertEqual(sheet.max_row, len(NAMES))  # no heading row
        self.assertIsNone(sheet.freeze_panes)

    def test_a_terminal_is_refused(self):
        # As standard output, and named by -o.
        for extra in [[], ["-o", "/dev/stdout"]]:
            leader, follower = pty.openpty()
            try:
                p = self.run_cli("-f", "xlsx", *extra, stdout=follower, stderr=subprocess.PIPE)
            finally:
                os.close(follower)
            os.set_blocking(leader, False)
            try:
                written = os.read(leader, 4096)
            except (BlockingIOError, OSError):
                written = b""
            os.close(leader)
            self.assertEqual(p.returncode, 2, extra)
            self.assertIn(b"terminal", p.stderr)
            self.assertEqual(written, b"", extra)


if __name__ == "__main__":
    KOVA_CLI = sys.argv.pop(1)
    unittest.main()
