#!/usr/bin/env python3
"""Reads an Excel workbook of orvik-export back with openpyxl, a real reader.

  xlsx_check.py check BOOK.xlsx --text T.txt --csv V.csv --excel-csv E.csv
                --stats-all A.csv --excel-stats S.csv --stats-hour H.csv
                --stats-day D.csv [--rows-per-sheet N] [--figures-only]
      compares the workbook with the other exports of the same recording:
      the heading with the text export, every record with the CSV (times
      are dates, values numbers equal to the CSV's) and its state with the
      state the CSV for a Russian spreadsheet (csv --excel) writes, the
      figures with stats (going on from "Итоги" in "Итоги 2", ... where a
      sheet is full) under the column names of stats --excel, the chart's
      title and data, the chart embedded in the worksheet "График", and the
      page set-up of every sheet. --figures-only reads the figures alone
      (the sheets' names and order are checked all the same).
  xlsx_check.py same A.xlsx B.xlsx [--names NAME_A NAME_B]
      the two workbooks hold the same sheets and the same cells; with
      --names, but for the recording's name on "Заголовок" (cell B1), which
      is NAME_A in the first and NAME_B in the second.
  xlsx_check.py bytes A.xlsx B.xlsx [--names NAME_A NAME_B]
      the two workbooks hold the same parts, byte for byte, but for the
      moment each was made (docProps/core.xml), and with --names the
      recording's name as above: what a workbook written under another
      locale must hold.

  xlsx_check.py readers BOOK.xlsx
      the workbook as two other spreadsheets read it: Gnumeric (ssconvert
      to its own file) keeps the chart embedded on "График" and the page
      set-up of each sheet; LibreOffice (soffice --headless, printed into a
      PDF, read with poppler's pdfinfo and pdftotext) prints the heading on
      one A4 page, the values on pages each opening with the header row,
      the figures and the chart landscape, the chart on one page.

  xlsx_check.py calc-csv EXCEL.csv PLAIN.csv
      the CSV for a Russian spreadsheet (csv --excel) as LibreOffice Calc
      imports it with the settings the manual gives (UTF-8, Russian, ";"
      alone, special numbers detected): every time a date, every value the
      number of the plain CSV, the units and states as written.

Prints every difference it finds and exits 1 when there is one.
"""

import argparse
import html
import csv
import datetime
import math
import re
import struct
import sys
import zipfile

import openpyxl

EXCEL_ROWS = 1048576
DATE_FORMAT = "dd.mm.yyyy hh:mm:ss"
TABLES = ["За всю запись", "По часам", "По суткам"]
# The header of stats --excel, read by check().
FIGURE_COLUMNS = []
# Above this size the workbook is read in openpyxl's streaming mode, which
# knows neither frozen panes nor filters (the small workbooks check those).
STREAMING_SIZE = 4 * 1024 * 1024

problems = []


def problem(text):
    if len(problems) < 40:
        print(text)
    problems.append(text)


def seconds(value):
    """A date cell to the second (Excel keeps days as a fraction)."""
    if not isinstance(value, datetime.datetime):
        return None
    return (value + datetime.timedelta(microseconds=500000)).replace(microsecond=0)


def single(value):
    """A number rounded to the nearest single-precision float."""
    return struct.unpack("<f", struct.pack("<f", value))[0]


def unescape(text):
    """A text cell as Excel reads it: _xHHHH_ is the character HHHH (openpyxl
    leaves inline texts escaped)."""
    if not isinstance(text, str):
        return text
    return re.sub(r"_x([0-9A-Fa-f]{4})_", lambda m: chr(int(m.group(1), 16)), text)


def iso(text):
    """YYYY-MM-DDTHH:MM:SS, as the CSVs write it (strptime takes ten times as
    long, which a million rows feel)."""
    if len(text) != 19 or text[4] != "-" or text[7] != "-" or text[10] != "T" or text[13] != ":" or text[16] != ":":
        raise ValueError("not a time: %r" % text)
    return datetime.datetime(int(text[0:4]), int(text[5:7]), int(text[8:10]), int(text[11:13]), int(text[14:16]),
                             int(text[17:19]))


def open_book(path):
    import os
    streaming = os.path.getsize(path) > STREAMING_SIZE
    return openpyxl.load_workbook(path, read_only=streaming), streaming


def numbered_sheets(book, first, what):
    """The sheets FIRST, "FIRST 2", "FIRST 3", ... in the workbook's order."""
    names = [n for n in book.sheetnames if n == first or re.fullmatch(re.escape(first) + r" \d+", n)]
    expected = [first] + ["%s %d" % (first, i + 1) for i in range(1, len(names))]
    if names != expected:
        problem("%s sheets %r, expected %r" % (what, names, expected))
    return names


def values_sheets(book):
    return numbered_sheets(book, "Значения", "values")


def check_heading(book, text_path, book_path, recording_name):
    sheet = book["Заголовок"]
    rows = list(sheet.iter_rows(values_only=True))
    if rows[0][:2] != ("Файл:", recording_name):
        problem("heading row 1 %r" % (rows[0][:2],))
    with open(text_path, "rb") as f:
        lines = f.read().decode("cp1251").split("\r\n")[:8]
    for i, line in enumerate(lines):
        label, field = line[:55].strip(), line[55:]
        got = tuple(unescape(v) for v in rows[i + 1][:2])
        if got != (label, field if field else None):
            problem("heading item %d: %r, the text export has %r" % (i + 1, got, (label, field)))


def excel_csv(path):
    """The rows of a CSV for a Russian spreadsheet: a byte-order mark, ";"."""
    with open(path, newline="", encoding="utf-8-sig") as f:
        return list(csv.reader(f, delimiter=";"))


def check_values(book, csv_path, excel_csv_path, rows_per_sheet, streaming):
    with open(csv_path, newline="", encoding="utf-8") as f:
        records = list(csv.reader(f))[1:]
    # The states as the CSV for a Russian spreadsheet names them: the
    # workbook uses the same words.
    states = [row[3] for row in excel_csv(excel_csv_path)[1:]]
    if len(states) != len(records):
        problem("the CSV has %d records, csv --excel %d" % (len(records), len(states)))
    unit = records[0][2] if records else None
    names = values_sheets(book)
    at = 0
    for index, name in enumerate(names):
        sheet = book[name]
        rows = sheet.iter_rows()
        header = [c.value for c in next(rows)]
        if unit is not None and header != ["Время", "Расход, " + unit, "Состояние"]:
            problem("%s: header %r" % (name, header))
        count = 0
        for row in rows:
            cells = list(row) + [None] * (3 - len(row))
            count += 1
            if at >= len(records):
                problem("%s row %d: more rows than records" % (name, count + 1))
                break
            time, value, _, _ = records[at]
            state = states[at] if at < len(states) else None
            at += 1
            t, v, s = (c.value if c is not None else None for c in cells[:3])
            if seconds(t) != iso(time) or cells[0].number_format != DATE_FORMAT:
                problem("%s row %d: time %r (%s), the CSV has %s" %
                        (name, count + 1, t, cells[0].number_format, time))
            want = float(value) if value else None
            # A cell holds 16 significant digits (libxlsxwriter's %.16G): a
            # large float's whole digits, which the CSV writes all, come back
            # as the same float, not always as the same double.
            if v != want and isinstance(v, (int, float)) and want is not None and single(v) == single(want):
                v = want
            if v != want or (v is not None and not isinstance(v, (int, float))):
                problem("%s row %d: value %r, the CSV has %r" % (name, count + 1, v, value))
            if s != state:
                problem("%s row %d: state %r, csv --excel has %r" % (name, count + 1, s, state))
        last_row = count + 1
        full = index < len(names) - 1
        if full and last_row != rows_per_sheet:
            problem("%s: %d rows before the next sheet, expected %d" % (name, last_row, rows_per_sheet))
        if last_row > rows_per_sheet:
            problem("%s: %d rows, more than %d" % (name, last_row, rows_per_sheet))
        if not streaming:
            if sheet.freeze_panes != "A2":
                problem("%s: frozen at %r" % (name, sheet.freeze_panes))
            if sheet.auto_filter.ref != "A1:C%d" % last_row:
                problem("%s: filter %r, expected A1:C%d" % (name, sheet.auto_filter.ref, last_row))
    if at != len(records):
        problem("%d records in the workbook, the CSV has %d" % (at, len(records)))
    return records


def close(a, b):
    return a == b or (isinstance(a, (int, float)) and isinstance(b, (int, float)) and
                      math.isclose(a, b, rel_tol=1e-14, abs_tol=0.0))


def figures_sheets(book):
    return numbered_sheets(book, "Итоги", "figures")


class Sheets:
    """The rows of the figures sheets, one after the other, read as they are
    needed (a table of a million rows is never held)."""

    def __init__(self, book, names, rows_per_sheet):
        self.book, self.names, self.limit = book, names, rows_per_sheet
        self.index = -1
        self.next_sheet()

    def next_sheet(self):
        self.index += 1
        self.at = 0  # rows of this sheet read so far
        self.rows = None
        self.ahead = None
        if self.index < len(self.names):
            self.rows = iter(self.book[self.names[self.index]].iter_rows(values_only=True))
            self.peek()

    def name(self):
        return self.names[self.index] if self.index < len(self.names) else "(no sheet)"

    def peek(self):
        """The next row of this sheet (None past its end)."""
        if self.ahead is None and self.rows is not None:
            self.ahead = next(self.rows, None)
            if self.ahead is None:
                self.rows = None
        return self.ahead

    def take(self):
        row = self.peek()
        self.ahead = None
        self.at += 1
        if self.at > self.limit:
            problem("%s: more than %d rows" % (self.name(), self.limit))
        return tuple(row) + (None,) * (14 - len(row)) if row is not None else (None,) * 14

    def at_end_of_sheet(self):
        """No rows left on this sheet but blank ones."""
        while self.peek() is not None and all(v is None for v in self.peek()):
            self.take()
        return self.peek() is None


def check_head(sheets, title, where):
    row = sheets.take()
    header = sheets.take()
    if row[0] != title or list(header[:14]) != FIGURE_COLUMNS:
        problem("%s row %d: %r, %r where %s %s" % (sheets.name(), sheets.at - 1, row[0], header[:3], title, where))


def check_figure_row(sheets, title, line):
    got = sheets.take()
    for col, (text, cell) in enumerate(zip(line, got)):
        if col in (0, 1, 8, 10):
            want = iso(text) if text else None
            ok = (seconds(cell) if cell is not None else None) == want
        elif col == 5:
            want, ok = text, cell == text
        else:
            want = float(text) if text else None
            ok = close(cell, want) and (cell is None or isinstance(cell, (int, float)))
        if not ok:
            problem("%s row %d (%s), %s: %r, stats has %r" %
                    (sheets.name(), sheets.at, title, FIGURE_COLUMNS[col], cell, text))


def check_figures(book, stats_paths, rows_per_sheet):
    """The three tables one under the other, a blank row between them; a
    sheet goes on in the next one only when it is full, the next one opening
    with the title and header of the table it goes on with, and a table
    begins on the next sheet only when its title, header and first row no
    longer fit."""
    # A figures sheet holds at least a title, a header and a row.
    rows_per_sheet = max(3, rows_per_sheet)
    sheets = Sheets(book, figures_sheets(book), rows_per_sheet)
    for number, (title, path) in enumerate(zip(TABLES, stats_paths)):
        with open(path, newline="", encoding="utf-8") as f:
            lines = csv.reader(f)
            next(lines)
            first = next(lines, None)
            need = 3 if first is not None else 2
            # Where the title would stand: after the blank row that ends the
            # table before (not written, and not read at a sheet's end).
            title_at = sheets.at
            if number > 0:
                title_at += 1
                if sheets.peek() is not None:
                    blank = sheets.take()
                    if any(v is not None for v in blank):
                        problem("%s row %d: %r where a blank row ends a table" % (sheets.name(), sheets.at, blank[:3]))
            if sheets.peek() is None and sheets.index < len(sheets.names) - 1:
                # The table begins on the next sheet: it did not fit here.
                if title_at + need <= rows_per_sheet:
                    problem("%s: %s begins on the next sheet, though %d rows were free" %
                            (sheets.name(), title, rows_per_sheet - title_at))
                sheets.next_sheet()
            check_head(sheets, title, "begins")
            line = first
            while line is not None:
                if sheets.peek() is None and sheets.index < len(sheets.names) - 1:
                    if sheets.at != rows_per_sheet:
                        problem("%s: %s goes on in the next sheet after %d of %d rows" %
                                (sheets.name(), title, sheets.at, rows_per_sheet))
                    sheets.next_sheet()
                    check_head(sheets, title, "goes on")
                check_figure_row(sheets, title, line)
                line = next(lines, None)
    if not sheets.at_end_of_sheet():
        problem("%s: more rows than stats has" % sheets.name())
    if sheets.index < len(sheets.names) - 1:
        problem("sheets after %s hold nothing of stats" % sheets.name())


def check_chart(book_path, book, records, stats_all):
    with zipfile.ZipFile(book_path) as z:
        charts = [n for n in z.namelist() if re.fullmatch(r"xl/charts/chart\d+\.xml", n)]
        if not records:
            if charts:
                problem("a chart without records")
            return
        if len(charts) != 1:
            problem("charts: %r" % charts)
            return
        xml = z.read(charts[0]).decode("utf-8")
        workbook_xml = z.read("xl/workbook.xml").decode("utf-8")
    unit = records[0][2]
    title = "Расход, " + unit
    if "<a:t>%s</a:t>" % title not in xml:
        problem("the chart's title is not %r" % title)
    refs = re.findall(r"<c:f>([^<]*)</c:f>", xml)
    if 'name="График"' not in workbook_xml:
        problem("no sheet График")
    decimated = len(records) > 50000 or "Значения 2" in book.sheetnames
    source = "Данные графика" if decimated else "Значения"
    if not refs or not all(r.startswith(source + "!") or r.startswith("'" + source + "'!") for r in refs):
        problem("the chart draws %r, expected from %s" % (refs, source))
    if decimated:
        sheet = book["Данные графика"]
        if sheet.sheet_state != "hidden":
            problem("Данные графика is %s" % sheet.sheet_state)
        points = [r for r in sheet.iter_rows(min_row=2, values_only=True) if r and r[1] is not None]
        if not 0 < len(points) <= 2 * 12500:
            problem("%d chart points" % len(points))
        with open(stats_all, newline="", encoding="utf-8") as f:
            whole = list(csv.reader(f))[1]
        # Every spike stays: the lowest and the highest point are those of
        # the recording, at their times.
        low = min(points, key=lambda p: p[1])
        high = max(points, key=lambda p: p[1])
        if (low[1], seconds(low[0])) != (float(whole[7]), iso(whole[8])):
            problem("chart minimum %r, stats has %r at %r" % (low, whole[7], whole[8]))
        if (high[1], seconds(high[0])) != (float(whole[9]), iso(whole[10])):
            problem("chart maximum %r, stats has %r at %r" % (high, whole[9], whole[10]))
        times = [seconds(p[0]) for p in points]
        if times != sorted(times):
            problem("chart points out of time order")


def check_chart_place(book_path, count):
    """The chart is drawn on the worksheet "График" (no chart sheet: not
    every reader keeps one), over its cells A1:M32, from its first cell."""
    if not count:
        return
    with zipfile.ZipFile(book_path) as z:
        names = z.namelist()
        if any(n.startswith("xl/chartsheets/") for n in names):
            problem("a chart sheet: %r" % [n for n in names if n.startswith("xl/chartsheets/")])
        workbook = z.read("xl/workbook.xml").decode("utf-8")
        rels = z.read("xl/_rels/workbook.xml.rels").decode("utf-8")
        sheet_id = re.search(r'<sheet name="График" sheetId="\d+" r:id="(rId\d+)"', workbook)
        target = sheet_id and re.search(r'Id="%s" Type="[^"]*/worksheet" Target="([^"]+)"' % sheet_id.group(1), rels)
        if not target:
            problem("График is no worksheet")
            return
        sheet_rels = "xl/worksheets/_rels/%s.rels" % target.group(1).split("/")[-1]
        drawing = re.search(r'Target="../drawings/(drawing\d+\.xml)"', z.read(sheet_rels).decode("utf-8"))
        if not drawing:
            problem("График has no drawing")
            return
        xml = z.read("xl/drawings/" + drawing.group(1)).decode("utf-8")
    anchors = re.findall(r"<xdr:from><xdr:col>(\d+)</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>(\d+)</xdr:row>"
                         r"<xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to><xdr:col>(\d+)</xdr:col><xdr:colOff>0"
                         r"</xdr:colOff><xdr:row>(\d+)</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to>", xml)
    if anchors != [("0", "0", "13", "32")] or xml.count("<c:chart ") != 1:
        problem("График: the chart is anchored at %r" % anchors)


def check_page_setup(book):
    """What each sheet prints as: A4; the heading on one page; the header
    row of the values on each page; the figures across a landscape page;
    the chart alone on one landscape page."""
    for name in book.sheetnames:
        sheet = book[name]
        setup, fit = sheet.page_setup, sheet.sheet_properties.pageSetUpPr
        fits = bool(fit is not None and fit.fitToPage)
        # A page count left out is 1.
        across = 1 if setup.fitToWidth is None else int(setup.fitToWidth)
        down = 1 if setup.fitToHeight is None else int(setup.fitToHeight)
        got = (str(setup.paperSize), setup.orientation, fits and across, fits and down)
        if name == "Заголовок":
            want = ("9", "portrait", 1, 1)
        elif name == "График":
            want = ("9", "landscape", 1, 1)
            if sheet.print_area not in (["$A$1:$M$32"], "$A$1:$M$32"):
                problem("График prints %r" % sheet.print_area)
            if sheet.sheet_view.showGridLines is not False:
                problem("График shows its grid")
        elif name.startswith("Итоги"):
            want = ("9", "landscape", 1, 0)
        else:
            want = ("9", "portrait", False, False)
        if got != want:
            problem("%s: paper, orientation and pages across and down %r, expected %r" % (name, got, want))
        if name.startswith("Значения") and sheet.print_title_rows != "$1:$1":
            problem("%s repeats %r on each page" % (name, sheet.print_title_rows))


def check(args):
    book, streaming = open_book(args.book)
    with open(args.excel_stats, newline="", encoding="utf-8-sig") as f:
        FIGURE_COLUMNS[:] = next(csv.reader(f, delimiter=";"))
    if args.figures_only:
        with open(args.csv, newline="", encoding="utf-8") as f:
            count = sum(1 for _ in csv.reader(f)) - 1
        records = None
    else:
        check_heading(book, args.text, args.book, args.recording_name)
        records = check_values(book, args.csv, args.excel_csv, args.rows_per_sheet, streaming)
        count = len(records)
    check_figures(book, [args.stats_all, args.stats_hour, args.stats_day], args.rows_per_sheet)
    expected_order = ["Заголовок"] + values_sheets(book) + figures_sheets(book) + ["График"]
    if count and (count > 50000 or len(values_sheets(book)) > 1):
        expected_order.append("Данные графика")
    if not count:
        expected_order.remove("График")
    if book.sheetnames != expected_order:
        problem("sheets %r, expected %r" % (book.sheetnames, expected_order))
    if not args.figures_only:
        check_chart(args.book, book, records, args.stats_all)
    check_chart_place(args.book, count)
    if not streaming:
        check_page_setup(book)
    print("checked %d records in %d values sheet(s), the figures in %d sheet(s)" %
          (count, len(values_sheets(book)), len(figures_sheets(book))))


def check_names(a, b, names):
    """The recording's names on "Заголовок", then the same in both."""
    if not names:
        return
    for book, name, which in ((a, names[0], args_first), (b, names[1], args_second)):
        got = unescape(book["Заголовок"]["B1"].value)
        if got != name:
            problem("%s: the recording is named %r, expected %r" % (which, got, name))
    a["Заголовок"]["B1"].value = b["Заголовок"]["B1"].value


args_first = "the first workbook"
args_second = "the second workbook"


def same(args):
    a, _ = open_book(args.first)
    b, _ = open_book(args.second)
    check_names(a, b, args.names)
    if a.sheetnames != b.sheetnames:
        problem("sheets %r and %r" % (a.sheetnames, b.sheetnames))
        return
    cells = 0
    for name in a.sheetnames:
        sa, sb = a[name], b[name]
        if not hasattr(sa, "iter_rows"):
            continue  # a chart sheet
        if sa.sheet_state != sb.sheet_state:
            problem("%s: %s and %s" % (name, sa.sheet_state, sb.sheet_state))
        ra = list(sa.iter_rows(values_only=True))
        rb = list(sb.iter_rows(values_only=True))
        if len(ra) != len(rb):
            problem("%s: %d and %d rows" % (name, len(ra), len(rb)))
        for i, (x, y) in enumerate(zip(ra, rb)):
            cells += len(x)
            if x != y:
                problem("%s row %d: %r and %r" % (name, i + 1, x, y))
    print("compared %d cells in %d sheets" % (cells, len(a.sheetnames)))


MADE_AT = re.compile(rb"(<dcterms:(?:created|modified)[^>]*>)[^<]*(</dcterms:)")


def same_bytes(args):
    with zipfile.ZipFile(args.first) as za, zipfile.ZipFile(args.second) as zb:
        na, nb = za.namelist(), zb.namelist()
        if na != nb:
            problem("parts %r and %r" % (na, nb))
            return
        for name in na:
            a, b = za.read(name), zb.read(name)
            if name == "docProps/core.xml":
                a, b = MADE_AT.sub(rb"\1\2", a), MADE_AT.sub(rb"\1\2", b)
            if args.names and name == "xl/worksheets/sheet1.xml":
                def cell(text):
                    return ("<t>%s</t>" % html.escape(text, quote=False)).encode("utf-8")
                if cell(args.names[0]) not in a:
                    problem("%s: no cell %r" % (name, args.names[0]))
                a = a.replace(cell(args.names[0]), cell(args.names[1]), 1)
            if a != b:
                at = next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))
                problem("%s differs at byte %d: %r and %r" % (name, at, a[max(0, at - 40):at + 40],
                                                             b[max(0, at - 40):at + 40]))
    print("compared %d parts" % len(na))


def gnumeric(book_path, work):
    """The sheets as Gnumeric reads them: name -> (print information, names,
    objects), each the XML text of that part."""
    import gzip
    import os
    import subprocess
    out = os.path.join(work, "book.gnumeric")
    subprocess.run(["ssconvert", "--export-type=Gnumeric_XmlIO:sax", book_path, out], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with gzip.open(out, "rt", encoding="utf-8") as f:
        xml = f.read()
    sheets = {}
    for part in re.findall(r"<gnm:Sheet [^>]*>.*?</gnm:Sheet>", xml, re.S):
        name = html.unescape(re.search(r"<gnm:Name>([^<]*)</gnm:Name>", part).group(1))
        sheets[name] = part
    return sheets


def check_gnumeric(book_path, work):
    sheets = gnumeric(book_path, work)
    for name, part in sheets.items():
        info = re.search(r"<gnm:PrintInformation>.*?</gnm:PrintInformation>", part, re.S)
        info = info.group(0) if info else ""
        scale = re.search(r'<gnm:Scale type="([^"]*)"(?: cols="(\d+)" rows="(\d+)")?', info)
        orientation = re.search(r"<gnm:orientation>([^<]*)<", info)
        paper = re.search(r"<gnm:paper>([^<]*)<", info)
        got = (paper and paper.group(1), orientation and orientation.group(1), scale and scale.groups())
        fit = {"Заголовок": ("size_fit", "1", "1"), "График": ("size_fit", "1", "1")}.get(name)
        if name.startswith("Итоги"):
            fit = ("size_fit", "1", "0")
        landscape = name == "График" or name.startswith("Итоги")
        want = ("iso_a4", "landscape" if landscape else "portrait", fit or ("percentage", None, None))
        if name == "Данные графика":
            continue
        if got != want:
            problem("Gnumeric, %s: paper, orientation, scale %r, expected %r" % (name, got, want))
        if name.startswith("Значения") and "<gnm:name>Print_Titles</gnm:name>\n          <gnm:value>%s!$A$1:$XFD$1<" % name \
                not in part:
            problem("Gnumeric, %s: no header row on each page" % name)
        graphs = re.findall(r'<gnm:SheetObjectGraph [^>]*ObjectBound="([^"]*)"', part)
        if name == "График" and graphs != ["A1:N33"]:
            problem("Gnumeric, График: charts over %r, expected one over A1:N33" % graphs)
        if name != "График" and graphs:
            problem("Gnumeric, %s: charts over %r" % (name, graphs))
    if "График" not in sheets:
        problem("Gnumeric has no sheet График: %r" % list(sheets))


def check_libreoffice(book_path, work):
    import os
    import subprocess
    profile = "file://" + os.path.join(work, "lo-profile")
    subprocess.run(["soffice", "--headless", "--norestore", "-env:UserInstallation=" + profile, "--convert-to", "pdf",
                    "--outdir", work, book_path], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=180)
    pdf = os.path.join(work, os.path.splitext(os.path.basename(book_path))[0] + ".pdf")
    info = subprocess.run(["pdfinfo", "-f", "1", "-l", "100000", pdf], check=True, capture_output=True,
                          text=True).stdout
    sizes = re.findall(r"Page +\d+ size: +([\d.]+) x ([\d.]+) pts \(A4\)", info)
    pages = int(re.search(r"Pages: +(\d+)", info).group(1))
    if len(sizes) != pages:
        problem("LibreOffice: %d pages, %d of them A4" % (pages, len(sizes)))
        return

    def text(page):
        return subprocess.run(["pdftotext", "-f", str(page), "-l", str(page), "-layout", pdf, "-"], check=True,
                              capture_output=True, text=True).stdout

    landscape = [float(w) > float(h) for w, h in sizes]
    # The heading: page 1, portrait, alone.
    if not text(1).lstrip().startswith("Файл:") or landscape[0] or text(2).lstrip().startswith("№"):
        problem("LibreOffice: the heading is not page 1 alone")
    # The values: from page 2 to the figures, portrait, each page opening
    # with the header row (at least two pages: the recording is long).
    figures = next((p for p in range(2, pages + 1) if text(p).lstrip().startswith("За всю запись")), None)
    if figures is None or figures < 4:
        problem("LibreOffice: the figures begin on page %r" % figures)
        return
    for page in range(2, figures):
        first = text(page).lstrip().split("\n")[0].split()
        if first[:2] != ["Время", "Расход,"] or first[-1] != "Состояние" or landscape[page - 1]:
            problem("LibreOffice: values page %d opens with %r" % (page, first))
    # Then the figures and the chart, landscape; the chart alone on the
    # last page, under its title.
    rest = landscape[figures - 1:]
    if len(rest) < 2 or not all(rest):
        problem("LibreOffice: pages from the figures on %r, expected landscape ones" % rest)
    if not text(pages).lstrip().startswith("Расход,"):
        problem("LibreOffice: the last page is no chart: %r" % text(pages)[:80])
    print("LibreOffice printed %d pages" % pages)


def calc_csv(args):
    import os
    import subprocess
    import tempfile
    with open(args.plain, newline="", encoding="utf-8") as f:
        plain = list(csv.reader(f))[1:]
    written = excel_csv(args.excel)[1:]
    with tempfile.TemporaryDirectory() as work:
        profile = "file://" + os.path.join(work, "lo-profile")
        # Field separator ";" (59), text delimiter '"' (34), UTF-8 (76),
        # from line 1, standard cells, Russian (1049), quoted fields not
        # forced to text, special numbers detected.
        subprocess.run(["soffice", "--headless", "--norestore", "-env:UserInstallation=" + profile,
                        "--infilter=CSV:59,34,76,1,,1049,false,true", "--convert-to", "xlsx", "--outdir", work,
                        args.excel], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=180)
        out = os.path.join(work, os.path.splitext(os.path.basename(args.excel))[0] + ".xlsx")
        sheet = openpyxl.load_workbook(out).active
        rows = list(sheet.iter_rows(values_only=True))
    if list(rows[0][:4]) != ["время", "значение", "единица", "состояние"]:
        problem("Calc's header %r" % (rows[0],))
    if len(rows) - 1 != len(plain):
        problem("Calc read %d rows, the CSV has %d records" % (len(rows) - 1, len(plain)))
    for number, (got, want, mine) in enumerate(zip(rows[1:], plain, written), start=2):
        got = tuple(got) + (None,) * (4 - len(got))
        value = float(want[1]) if want[1] else None
        if len(got) > 4 and any(v is not None for v in got[4:]):
            problem("row %d split into %r" % (number, got))
        if seconds(got[0]) != iso(want[0]):
            problem("row %d: time %r, the CSV has %s" % (number, got[0], want[0]))
        if not (got[1] == value or (value is not None and isinstance(got[1], (int, float)) and
                                    single(got[1]) == single(value))):
            problem("row %d: value %r, the CSV has %r" % (number, got[1], want[1]))
        if (got[2], got[3]) != (mine[2], mine[3]):
            problem("row %d: unit and state %r, csv --excel has %r" % (number, got[2:4], mine[2:4]))
    print("Calc read %d rows" % (len(rows) - 1))


def readers(args):
    import tempfile
    with tempfile.TemporaryDirectory() as work:
        check_gnumeric(args.book, work)
        check_libreoffice(args.book, work)


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="command", required=True)
    c = sub.add_parser("check")
    c.add_argument("book")
    c.add_argument("--recording-name", required=True)
    c.add_argument("--text", required=True)
    c.add_argument("--csv", required=True)
    c.add_argument("--excel-csv", required=True)
    c.add_argument("--excel-stats", required=True)
    c.add_argument("--stats-all", required=True)
    c.add_argument("--stats-hour", required=True)
    c.add_argument("--stats-day", required=True)
    c.add_argument("--rows-per-sheet", type=int, default=EXCEL_ROWS)
    c.add_argument("--figures-only", action="store_true")
    s = sub.add_parser("same")
    s.add_argument("first")
    s.add_argument("second")
    s.add_argument("--names", nargs=2)
    b = sub.add_parser("bytes")
    b.add_argument("first")
    b.add_argument("second")
    b.add_argument("--names", nargs=2)
    r = sub.add_parser("readers")
    r.add_argument("book")
    c2 = sub.add_parser("calc-csv")
    c2.add_argument("excel")
    c2.add_argument("plain")
    args = parser.parse_args()
    if args.command == "calc-csv":
        calc_csv(args)
    elif args.command == "readers":
        readers(args)
    elif args.command == "check":
        check(args)
    elif args.command == "bytes":
        same_bytes(args)
    else:
        same(args)
    if problems:
        print("%d difference(s)" % len(problems))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
