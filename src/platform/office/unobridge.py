#!/usr/bin/python3
"""Office automation bridge of the race timer.

Carries out the timer's late-bound automation calls ("Excel.Application",
"Word.Basic") in LibreOffice through UNO. The timer runs this program with the
system's Python (python3-uno) and speaks one JSON object per line with it:

  request  {"op": "create" | "active", "server": "Excel.Application"}
           {"op": "call" | "put", "obj": 1, "name": "Cells",
            "args": [{"name": "", "value": 1}, ...]}
           {"op": "release", "obj": 1}
           {"op": "shutdown"}            ends the office (tests)
  answer   {"ok": true, "obj": 2 | null}
           {"ok": false, "error": "text", "code": "no-office" | ...}

The error code says what went wrong as far as the user can act on it:
no-uno, no-office, no-application (Calc or Writer missing), not-started,
no-answer, lost (the office ended), file-missing, not-saved, or "" (any
other refusal). Argument values are JSON strings, integers or booleans.

LibreOffice is reached through a local pipe (never a TCP socket); when none
answers, "create" starts soffice listening on that pipe (unooffice.py). An
office this bridge started stays open when the bridge ends only while it shows
the user a document, like the office applications do, and never with
--close-office-on-exit; a user's own office is never ended.
"""

import argparse
import json
import os
import re
import sys
import traceback

# The channel is our stdout; anything else printed goes to stderr.
CHANNEL = os.fdopen(os.dup(sys.stdout.fileno()), "w", encoding="utf-8", newline="\n")
os.dup2(sys.stderr.fileno(), sys.stdout.fileno())

from unooffice import (CALC_FILTERS, WRITER_FILTERS, AutomationError, Office, close_document,
                       documents_folder, file_url, load_uno, lost_connection, store)


# ------------------------------------------------------- automation objects


def lower(name):
    return name.lower()


class AutoObject:
    """Dispatch by name, case-insensitive as in late-bound automation."""

    def call(self, name, pos, named):
        method = getattr(self, "m_" + lower(name), None)
        if method is None:
            raise AutomationError("Unknown name: %s" % name)
        return method(*pos, **named)

    def put(self, name, pos, named):
        method = getattr(self, "p_" + lower(name), None)
        if method is None:
            raise AutomationError("Unknown property: %s" % name)
        return method(*pos, **named)

    def release(self):
        pass


NUMBER = re.compile(r"^-?(0|[1-9][0-9]*)(\.[0-9]+)?$")
# A time of day as the protocol writes it: hour, minute and second, "9:05.07".
TIME_OF_DAY = re.compile(r"^([01]?[0-9]|2[0-3]):([0-5][0-9])\.([0-5][0-9])$")
# Shows such a time as the protocol does: hour unpadded, then ":" and ".".
TIME_OF_DAY_FORMAT = 'H:MM"."SS'
# The longest text a spreadsheet cell holds.
CELL_LIMIT = 32767


class ExcelApp(AutoObject):
    """The spreadsheet application: workbooks are Calc documents."""

    def __init__(self, office):
        self.office = office
        self.visible = False
        self.active = None  # the workbook "Workbooks"/"add" made last
        self.selection = None

    def desktop(self):
        return self.office.start()

    def active_doc(self):
        doc = self.active
        if doc is not None:
            try:
                doc.getSheets()
                return doc
            except Exception:
                self.active = None  # closed by the user
        current = self.desktop().getCurrentComponent()
        if current is not None and hasattr(current, "getSheets"):
            self.active = current
            return current
        raise AutomationError("No active workbook")

    def active_sheet(self):
        doc = self.active_doc()
        try:
            return doc.getCurrentController().getActiveSheet()
        except Exception:
            return doc.getSheets().getByIndex(0)

    def p_visible(self, value):
        self.visible = bool(value)
        if self.visible and self.active is not None:
            self.office.show(self.active)

    def m_workbooks(self):
        return Workbooks(self)

    def m_activeworkbook(self):
        return Workbook(self.active_doc())

    def p_cells(self, row, column, value):
        cell = self.active_sheet().getCellByPosition(column - 1, row - 1)
        text = str(value)
        # Read as a typed value is: the blanks that right-align the
        # protocol's times and speeds do not make a number text. A plain
        # decimal number becomes a number, a time of day a time shown as in
        # the protocol; anything else stays text (no formulas from cells).
        typed = text.strip(" \t")
        time = TIME_OF_DAY.match(typed)
        if NUMBER.match(typed):
            cell.setValue(float(typed))
        elif time:
            hours, minutes, seconds = (int(part) for part in time.groups())
            cell.setValue((hours * 3600 + minutes * 60 + seconds) / 86400.0)
            cell.NumberFormat = self.time_format()
        else:
            # A text UNO cannot carry (an unpaired surrogate) or one longer
            # than a cell holds would fail the whole export.
            cell.setString(cell_text(text))

    def time_format(self):
        formats = self.active_doc().getNumberFormats()
        locale = load_uno().createUnoStruct("com.sun.star.lang.Locale")
        key = formats.queryKey(TIME_OF_DAY_FORMAT, locale, False)
        if key == -1:
            key = formats.addNew(TIME_OF_DAY_FORMAT, locale)
        return key

    def m_cells(self, row=None, column=None):
        sheet = self.active_sheet()
        if row is None:
            return Range(self, sheet, None)
        return Range(self, sheet, sheet.getCellByPosition(column - 1, row - 1))

    def m_selection(self):
        if self.selection is None:
            raise AutomationError("Nothing selected")
        return self.selection


def cell_text(text):
    """text as a cell can hold it: unpaired surrogates replaced, at most
    CELL_LIMIT characters (the timer shortens longer cells and says so)."""
    text = text.encode("utf-16", "surrogatepass").decode("utf-16", "replace")
    return text[:CELL_LIMIT]


class Workbooks(AutoObject):
    def __init__(self, app):
        self.app = app

    def m_add(self):
        doc = self.app.office.load("private:factory/scalc", not self.app.visible)
        self.app.active = doc
        self.app.selection = None
        if self.app.visible:
            self.app.office.show(doc)
        return Workbook(doc)


class Workbook(AutoObject):
    def __init__(self, doc):
        self.doc = doc

    def m_saveas(self, filename):
        store(self.doc, filename, CALC_FILTERS, ".ods")

    def m_close(self, savechanges=False):
        close_document(self.doc)


class Range(AutoObject):
    """A cell range; area None stands for all cells of the sheet."""

    def __init__(self, app, sheet, area):
        self.app = app
        self.sheet = sheet
        self.area = area

    def used(self):
        if self.area is not None:
            return self.area
        # All cells: the used area is what column widths depend on.
        cursor = self.sheet.createCursor()
        cursor.gotoStartOfUsedArea(False)
        cursor.gotoEndOfUsedArea(True)
        return cursor

    def m_select(self):
        try:
            self.app.active_doc().getCurrentController().select(
                self.sheet if self.area is None else self.area)
        except Exception:
            pass  # no view (hidden workbook); the selection is kept below
        self.app.selection = self

    def m_columns(self):
        return Columns(self.used().getColumns())

    def p_value(self, value):
        self.used().setString(str(value))


class Columns(AutoObject):
    def __init__(self, columns):
        self.columns = columns

    def m_autofit(self):
        self.columns.OptimalWidth = True


class WordBasic(AutoObject):
    """The word processor's WordBasic object: one Writer document at a time."""

    def __init__(self, office, documents):
        self.office = office
        self.documents = documents
        self.doc = None
        self.cursor = None
        self.minimized = False
        self.maximized = False
        self.hidden = False

    def need_doc(self):
        if self.doc is None:
            raise AutomationError("No document open")
        return self.doc

    def m_appmaximize(self, *state):
        self.maximized, self.minimized = True, False
        if self.doc is not None and not self.hidden:
            self.office.show(self.doc, maximized=True)

    def m_appminimize(self, *state):
        self.maximized, self.minimized = False, True
        if self.doc is not None and not self.hidden:
            self.office.show(self.doc, minimized=True)

    def m_fileopen(self, name, *rest, **named):
        self.office.start()
        if not os.path.isfile(name):
            raise AutomationError("File not found: %s" % name, "file-missing")
        try:
            doc = self.office.load(file_url(name), self.hide())
        except AutomationError as e:
            # Without Writer no word-processor document opens at all.
            self.office.load("private:factory/swriter", True).close(True)
            raise AutomationError(str(e), "file-missing")
        self.take(doc, name, "file-missing")

    def m_filenew(self, *rest, **named):
        self.take(self.office.load("private:factory/swriter", self.hide()), "new document")

    def hide(self):
        # Minimised work never needs a window at all; a headless office has none.
        self.hidden = self.minimized or self.office.opts.headless
        return self.hidden

    def take(self, doc, name, code=""):
        if not hasattr(doc, "getText"):
            close_document(doc)
            raise AutomationError("Not a text document: %s" % name, code)
        if self.doc is not None:
            self.release()
        self.doc = doc
        self.cursor = doc.getText().createTextCursor()
        self.cursor.gotoStart(False)
        if not self.hidden:
            self.office.show(doc, maximized=True if self.maximized else None)

    def m_insert(self, text):
        doc = self.need_doc()
        doc.getText().insertString(self.cursor, text, False)
        self.cursor.collapseToEnd()

    def m_lineup(self, count=1, select=0):
        # Lines are taken as paragraphs: the first step goes to the start of
        # the paragraph, each further step to the previous one.
        self.need_doc()
        expand = bool(select)
        if not self.cursor.isStartOfParagraph():
            self.cursor.gotoStartOfParagraph(expand)
            count -= 1
        while count > 0 and self.cursor.gotoPreviousParagraph(expand):
            count -= 1

    def m_texttotable(self, ConvertFrom=1, NumColumns=0, **ignored):
        doc = self.need_doc()
        separators = {0: None, 1: "\t", 2: ","}
        if ConvertFrom not in separators:
            raise AutomationError("ConvertFrom %s not supported" % ConvertFrom)
        sep = separators[ConvertFrom]
        selected = self.cursor.getString()
        if not selected:
            raise AutomationError("No text selected")
        paragraphs = re.split(r"\r\n|\r|\n", selected)
        if paragraphs and paragraphs[-1] == "":
            paragraphs.pop()
        rows_of_cells = []
        for paragraph in paragraphs:
            cells = [paragraph] if sep is None else paragraph.split(sep)
            if sep is not None and len(cells) > 1 and cells[-1] == "":
                cells.pop()  # a separator ends the last cell, it opens none
            rows_of_cells.append(cells)
        if sep is None:
            rows_of_cells = [[p for row in rows_of_cells for p in row]]
        columns = int(NumColumns) if NumColumns else max(len(r) for r in rows_of_cells)
        if columns < 1:
            raise AutomationError("NumColumns must be positive")
        # One table row per NumColumns cells; LibreOffice itself would make
        # one row per paragraph.
        rows = []
        for cells in rows_of_cells:
            for i in range(0, max(len(cells), 1), columns):
                chunk = cells[i:i + columns]
                rows.append(chunk + [""] * (columns - len(chunk)))
        self.cursor.setString("")
        table = doc.createInstance("com.sun.star.text.TextTable")
        table.initialize(len(rows), columns)
        text = self.cursor.getText()
        text.insertTextContent(self.cursor, table, False)
        for r, row in enumerate(rows):
            for c, value in enumerate(row):
                table.getCellByPosition(c, r).setString(value)
        # A table that ends the document is lost in the .doc format.
        if not self.paragraph_follows(doc):
            text.insertControlCharacter(doc.getText().getEnd(), 0, False)

    @staticmethod
    def paragraph_follows(doc):
        elements = doc.getText().createEnumeration()
        last = None
        while elements.hasMoreElements():
            last = elements.nextElement()
        return last is not None and not last.supportsService("com.sun.star.text.TextTable")

    def m_filesaveas(self, name, *rest, **named):
        doc = self.need_doc()
        path = name if os.path.isabs(name) else os.path.join(self.documents, name)
        store(doc, path, WRITER_FILTERS, ".doc")

    def m_fileclose(self, *rest):
        self.m_appclose()

    def m_appclose(self, *rest):
        if self.doc is not None:
            close_document(self.doc)
        self.doc = None
        self.cursor = None

    def release(self):
        # A hidden document nobody can see or reach again is closed; a shown
        # one stays with the user.
        if self.doc is not None and self.hidden:
            close_document(self.doc)
        self.doc = None


# ----------------------------------------------------------------- server


class Bridge:
    def __init__(self, opts):
        self.opts = opts
        self.office = Office(opts)
        self.objects = {}
        self.next_id = 1
        self.documents = opts.documents or documents_folder()
        self.excel = None

    def keep(self, obj):
        if obj is None:
            return None
        handle = self.next_id
        self.next_id += 1
        self.objects[handle] = obj
        return handle

    def new_object(self, server, attach):
        key = server.lower()
        if key == "excel.application":
            if attach:
                self.office.attach()
            else:
                self.office.start()
            # One application: attaching again finds its active workbook.
            if self.excel is None:
                self.excel = ExcelApp(self.office)
            return self.excel
        if key == "word.basic":
            if attach:
                self.office.attach()
            else:
                self.office.start()
            return WordBasic(self.office, self.documents)
        raise AutomationError("Invalid class string: %s" % server)

    def handle(self, request):
        op = request.get("op")
        if op in ("create", "active"):
            return self.keep(self.new_object(str(request.get("server", "")), op == "active"))
        if op in ("call", "put"):
            obj = self.objects.get(request.get("obj"))
            if obj is None:
                raise AutomationError("Object released")
            pos, named = [], {}
            for arg in request.get("args", []):
                if arg.get("name"):
                    named[arg["name"]] = arg.get("value")
                else:
                    pos.append(arg.get("value"))
            try:
                if op == "put":
                    obj.put(request.get("name", ""), pos, named)
                    return None
                result = obj.call(request.get("name", ""), pos, named)
            except TypeError as e:
                raise AutomationError("Wrong arguments for %s: %s" % (request.get("name"), e))
            return self.keep(result if isinstance(result, AutoObject) else None)
        if op == "release":
            obj = self.objects.pop(request.get("obj"), None)
            if obj is not None:
                obj.release()
            return None
        if op == "shutdown":
            self.release_all()
            self.office.shutdown()
            return None
        raise AutomationError("Unknown request: %s" % op)

    def release_all(self):
        for obj in list(self.objects.values()):
            try:
                obj.release()
            except Exception:
                pass
        self.objects.clear()

    def run(self):
        for line in sys.stdin:
            line = line.strip()
            if not line:
                continue
            try:
                request = json.loads(line)
                try:
                    answer = {"ok": True, "obj": self.handle(request)}
                except Exception as e:
                    # A fresh office restarts once while it sets up its
                    # profile, dropping the first connection: connect again.
                    if not lost_connection(e) or request.get("op") == "shutdown":
                        raise
                    self.office.desktop = None
                    answer = {"ok": True, "obj": self.handle(request)}
            except AutomationError as e:
                answer = {"ok": False, "error": str(e), "code": e.code}
            except Exception as e:
                traceback.print_exc(file=sys.stderr)
                message = getattr(e, "Message", "") or str(e) or type(e).__name__
                answer = {"ok": False, "error": message,
                          "code": "lost" if lost_connection(e) else ""}
            CHANNEL.write(json.dumps(answer) + "\n")
            CHANNEL.flush()
        # The timer went away.
        self.release_all()
        self.office.finish()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--pipe", default="pistavo_office")
    parser.add_argument("--soffice", default="soffice")
    parser.add_argument("--profile", default="")
    parser.add_argument("--documents", default="")
    parser.add_argument("--headless", action="store_true")
    parser.add_argument("--start-timeout", type=int, default=60)
    parser.add_argument("--close-office-on-exit", action="store_true")
    Bridge(parser.parse_args()).run()


if __name__ == "__main__":
    main()
