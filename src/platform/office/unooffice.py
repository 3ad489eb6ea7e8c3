"""LibreOffice as the office bridge (unobridge.py) reaches it through UNO.

The connection over a local pipe, starting and ending the office, and opening,
showing, closing and saving documents. Errors carry a code that says what the
user can do about them (see unobridge.py for the codes' meaning).
"""

import os
import signal
import subprocess
import time

uno = None  # imported on first use, so a missing python3-uno is an answer, not a crash


class AutomationError(Exception):
    def __init__(self, message, code=""):
        super().__init__(message)
        self.code = code


def load_uno():
    global uno
    if uno is None:
        try:
            import uno as uno_module  # noqa: PLC0415
        except ImportError as e:
            raise AutomationError(
                "Python module 'uno' missing (Debian package python3-uno): %s" % e, "no-uno")
        uno = uno_module
    return uno


def prop(name, value):
    p = load_uno().createUnoStruct("com.sun.star.beans.PropertyValue")
    p.Name = name
    p.Value = value
    return p


def file_url(path):
    return load_uno().systemPathToFileUrl(os.path.abspath(path))


def lost_connection(e):
    text = "%s %s" % (type(e).__name__, getattr(e, "Message", "") or e)
    return "DisposedException" in text or "disposed" in text


def find_program(name):
    if os.sep in name:
        return name if os.access(name, os.X_OK) else None
    for d in os.environ.get("PATH", "").split(os.pathsep) + ["/usr/bin"]:
        candidate = os.path.join(d, name)
        if os.path.isfile(candidate) and os.access(candidate, os.X_OK):
            return candidate
    return None


class Office:
    """The connection to LibreOffice, made on demand and remade when lost."""

    def __init__(self, opts):
        self.opts = opts
        self.desktop = None
        # The soffice this bridge started, if any: a child of the bridge
        # leading a process group of its own, which the timer ends with the
        # bridge should the office hang.
        self.process = None

    def unourl(self):
        return "uno:pipe,name=%s;urp;StarOffice.ComponentContext" % self.opts.pipe

    def alive(self):
        if self.desktop is None:
            return False
        try:
            self.desktop.getComponents()
            return True
        except Exception:
            self.desktop = None
            return False

    def try_connect(self):
        u = load_uno()
        local = u.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext(
            "com.sun.star.bridge.UnoUrlResolver", local)
        try:
            ctx = resolver.resolve(self.unourl())
        except Exception:
            return False
        self.desktop = ctx.ServiceManager.createInstanceWithContext(
            "com.sun.star.frame.Desktop", ctx)
        return True

    def attach(self):
        if self.alive() or self.try_connect():
            return self.desktop
        raise AutomationError("Operation unavailable: no office is running on pipe '%s'"
                              % self.opts.pipe)

    def start(self):
        if self.alive() or self.try_connect():
            return self.desktop
        soffice = find_program(self.opts.soffice)
        if not soffice:
            raise AutomationError("LibreOffice is not installed (soffice not found)",
                                  "no-office")
        args = [soffice, "--accept=%s" % self.unourl()[4:], "--norestore", "--nologo",
                "--nodefault", "--nolockcheck"]
        if self.opts.headless:
            args += ["--headless", "--invisible"]
        if self.opts.profile:
            args.append("-env:UserInstallation=" + file_url(self.opts.profile))
        self.process = subprocess.Popen(args, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        start_new_session=True)
        deadline = time.monotonic() + self.opts.start_timeout
        while time.monotonic() < deadline:
            if self.try_connect():
                return self.desktop
            code = self.process.poll() if self.process is not None else None
            if code is not None:
                self.process = None
                if code != 0:
                    raise AutomationError("LibreOffice could not be started (exit code %d)"
                                          % code, "not-started")
                # soffice handed its arguments to an office already running
                # under the same profile (the user's own) and ended; that
                # office listens now, and it is not ours to end.
            time.sleep(0.2)
        # An office that never answers is of no use to anyone: it is ended,
        # not left running (or stopped) behind the user's back.
        self.kill()
        raise AutomationError("LibreOffice did not answer within %d s" % self.opts.start_timeout,
                              "no-answer")

    def shows_documents(self):
        if not self.alive():
            return False
        try:
            return self.desktop.getComponents().createEnumeration().hasMoreElements()
        except Exception:
            return False

    def finish(self):
        """At the bridge's end: the office this bridge started ends unless it
        shows the user a document (a hidden office nobody could end)."""
        if self.process is None:
            return
        if self.opts.close_office_on_exit or not self.shows_documents():
            self.shutdown()

    def shutdown(self):
        if self.alive():
            try:
                self.desktop.terminate()
            except Exception:
                pass  # the office drops the connection while it ends
        self.desktop = None
        if self.process is not None:
            try:
                self.process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.kill()
            self.process = None

    def kill(self):
        """Ends the office this bridge started at once."""
        if self.process is None:
            return
        # The start program and the office it runs share a group.
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except OSError:
            pass
        self.process.wait()
        self.process = None

    # -------------------------------------------------------- documents

    def load(self, url, hidden):
        if self.opts.headless:
            hidden = True  # a headless office has no windows (Calc even crashes)
        desktop = self.start()
        try:
            doc = desktop.loadComponentFromURL(url, "_blank", 0, (prop("Hidden", hidden),))
        except Exception as e:
            if lost_connection(e):
                raise
            doc = None
            detail = getattr(e, "Message", "") or str(e)
        else:
            detail = ""
        if doc is None:
            # A new document of a kind the office cannot make: that part of
            # LibreOffice is not installed.
            code = "no-application" if url.startswith("private:factory/") else ""
            raise AutomationError(("Cannot open %s: %s" % (url, detail)).rstrip(": "), code)
        return doc

    def show(self, doc, maximized=None, minimized=None):
        """Shows the document's window; the window state is the window system's."""
        if self.opts.headless:
            return
        try:
            window = doc.getCurrentController().getFrame().getContainerWindow()
            window.setVisible(True)
            if maximized is not None:
                window.IsMaximized = maximized
            if minimized is not None:
                window.IsMinimized = minimized
        except Exception:
            pass  # no window (headless office)


def close_document(doc):
    try:
        doc.close(True)
    except Exception:
        try:
            doc.dispose()
        except Exception:
            pass


# Save filters by file extension.
WRITER_FILTERS = {
    ".doc": "MS Word 97", ".docx": "MS Word 2007 XML", ".odt": "writer8",
    ".rtf": "Rich Text Format", ".txt": "Text", ".html": "HTML (StarWriter)",
    ".htm": "HTML (StarWriter)", ".pdf": "writer_pdf_Export",
}
CALC_FILTERS = {
    ".xls": "MS Excel 97", ".xlsx": "Calc MS Excel 2007 XML", ".ods": "calc8",
    ".csv": "Text - txt - csv (StarCalc)", ".html": "HTML (StarCalc)",
    ".pdf": "calc_pdf_Export",
}
# CSV: comma, double quote, UTF-8, text cells quoted, cells as shown.
CSV_OPTIONS = "44,34,76,1,,0,true,true,true"


def store(doc, path, filters, default_ext):
    root, ext = os.path.splitext(path)
    if not ext:
        ext = default_ext
        path = root + ext
    filt = filters.get(ext.lower())
    if filt is None:
        raise AutomationError("No file format for '%s'" % ext, "not-saved")
    props = [prop("FilterName", filt), prop("Overwrite", True)]
    if filt.startswith("Text - txt - csv"):
        props.append(prop("FilterOptions", CSV_OPTIONS))
    try:
        doc.storeAsURL(file_url(path), tuple(props))
    except Exception as e:
        if lost_connection(e):
            raise
        raise AutomationError("Cannot save %s: %s" % (path, getattr(e, "Message", e)),
                              "not-saved")


def documents_folder():
    try:
        out = subprocess.run(["xdg-user-dir", "DOCUMENTS"], capture_output=True, text=True,
                             timeout=5).stdout.strip()
        if out and os.path.isdir(out):
            return out
    except Exception:
        pass
    home = os.path.expanduser("~")
    docs = os.path.join(home, "Documents")
    return docs if os.path.isdir(docs) else home
