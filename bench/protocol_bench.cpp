// The protocol at scale. Appending rows to the shown grid at 10,000, 100,000
// and 1,000,000 rows; then, for 100,000 rows, saving in both formats,
// loading both back into the grid, writing the HTML page and copying to the
// system clipboard. Each of these is repeated after a warm-up and stands
// beside a plain copy of the same bytes done the same way: a copy flushed to
// the disk (temporary file, fsync, rename) beside the writers, which flush,
// and an unflushed file copy beside loading and the clipboard.
#include "benchtable.h"
#include "platform/base/localclock.h"
#include "platform/desktop/clipboard.h"
#include "platform/desktop/modal.h"
#include "platform/desktop/shell.h"
#include "protocol/protocolfiles.h"
#include "protocol/protocolpage.h"
#include "protocol/protocolpanel.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QPrinter>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <memory>

namespace {

ProtocolRow RowNumber(int i) {
    switch (i % 5) {
        case 0:
            return {QStringLiteral(" Nr.:"), QString::number(i / 5),
                    QStringLiteral("Teilnehmer %1").arg(i / 5)};
        case 1:
            return {QStringLiteral("Start:"), QStringLiteral("9:05.07"), {}};
        case 2:
            return {QStringLiteral("50"), QStringLiteral("003,10"), QStringLiteral("58,1")};
        case 3:
            return {QStringLiteral("Stopp:"), QStringLiteral("006,20"), QStringLiteral("058,06")};
        default:
            return {QStringLiteral("-"), {}, {}};
    }
}

struct Services {
    explicit Services(const QString& dir) : dialogs(modal, QStringLiteral("pistavo"), dir) {}
    platform::FakeModalRunner modal;
    platform::SystemClipboard clipboard;
    platform::FakeShell shell;
    platform::FakeLocalClock clock;
    ProtocolFileDialogs dialogs;
    QPrinter printer;
};

std::unique_ptr<ProtocolPanel> ShownPanel(Services& s) {
    auto panel = std::make_unique<ProtocolPanel>(
        ProtocolServices{s.modal, s.clipboard, s.shell, s.clock, s.dialogs, s.printer},
        [](const QString&) { return true; });
    panel->resize(440, 600);
    panel->show();
    QApplication::processEvents();
    return panel;
}

// The floors: the same bytes copied file to file, with or without the flush
// to the disk that an atomic save does.
void CopyFile(const QString& from, const QString& to, bool flushed) {
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) {
        return;
    }
    const QByteArray bytes = in.readAll();
    const QString tmp = to + QStringLiteral(".tmp");
    const QByteArray path = QFile::encodeName(flushed ? tmp : to);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        return;
    }
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n <= 0) {
            break;
        }
        done += n;
    }
    if (flushed) {
        ::fsync(fd);
    }
    ::close(fd);
    if (flushed) {
        ::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(to).constData());
        const int dir = ::open(QFile::encodeName(QFileInfo(to).absolutePath()).constData(),
                               O_RDONLY | O_DIRECTORY);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }
}

void Compare(const std::string& figure, const bench::Spread& work, const bench::Spread& copy,
             qint64 bytes, bool flushed) {
    bench::Row("protocol, 100,000 rows", figure + " (" + std::to_string(bytes / 1024) + " KiB)",
               work.Ms(), std::string(flushed ? "flushed" : "plain") + " copy " + copy.Ms(),
               bench::Ratio(work.median, copy.median), "< 5x");
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QTemporaryDir dir;
    Services services(dir.path());

    // Appending: the cost of the last 10,000 rows at each size.
    for (const int rows : {10000, 100000, 1000000}) {
        auto panel = ShownPanel(services);
        QElapsedTimer timer;
        timer.start();
        double lastMs = 0;
        for (int i = 0; i < rows; ++i) {
            if (i == rows - 10000) {
                lastMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
            }
            const ProtocolRow row = RowNumber(i);
            panel->AddProtocolRow(row[0], row[1], row[2]);
        }
        QApplication::processEvents();
        const double totalMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        const double lastUs = (totalMs - lastMs) * 1000.0 / 10000;
        bench::Row("protocol append (grid shown)",
                   "per row, last 10,000 of " + std::to_string(rows),
                   bench::Fixed(lastUs, 2) + " us", "all rows " + bench::Fixed(totalMs, 0) + " ms",
                   "", "constant");
    }

    auto panel = ShownPanel(services);
    for (int i = 0; i < 100000; ++i) {
        const ProtocolRow row = RowNumber(i);
        panel->AddProtocolRow(row[0], row[1], row[2]);
    }
    QApplication::processEvents();
    const ProtocolStore& store = panel->Store();
    const QString copy = dir.filePath(QStringLiteral("copy.bin"));
    const QString tab = dir.filePath(QStringLiteral("p.txt"));
    const QString csv = dir.filePath(QStringLiteral("p.csv"));
    const QString html = dir.filePath(QStringLiteral("p.html"));
    const QString clip = dir.filePath(QStringLiteral("clip.txt"));

    const auto saveTab = bench::TimeMs([&] { WriteTextFileAtomic(tab, ProtocolTabText(store)); });
    Compare("save tab text", saveTab, bench::TimeMs([&] { CopyFile(tab, copy, true); }),
            QFileInfo(tab).size(), true);
    const auto saveCsv =
        bench::TimeMs([&] { WriteTextFileAtomic(csv, ProtocolSemicolonText(store)); });
    Compare("save semicolon text", saveCsv, bench::TimeMs([&] { CopyFile(csv, copy, true); }),
            QFileInfo(csv).size(), true);
    const auto page = bench::TimeMs([&] { panel->WriteProtocolPage(html); });
    Compare("write HTML page", page, bench::TimeMs([&] { CopyFile(html, copy, true); }),
            QFileInfo(html).size(), true);

    const auto copyClip = bench::TimeMs([&] { panel->mCopyAllClick(); });
    {
        QFile out(clip);
        if (out.open(QIODevice::WriteOnly)) {
            out.write(QGuiApplication::clipboard()->text().toUtf8());
        }
    }
    Compare("copy to the clipboard", copyClip, bench::TimeMs([&] { CopyFile(clip, copy, false); }),
            QFileInfo(clip).size(), false);

    // Where the time of a load and a copy goes: reading and parsing the file
    // alone, and building the clipboard text alone.
    const auto readTab = bench::TimeMs([&] { ReadPackedProtocolFile(tab); });
    Compare("(read and parse tab text alone)", readTab,
            bench::TimeMs([&] { CopyFile(tab, copy, false); }), QFileInfo(tab).size(), false);
    const auto clipText = bench::TimeMs([&] { ProtocolClipboardText(store); });
    Compare("(clipboard text alone)", clipText, bench::TimeMs([&] { CopyFile(clip, copy, false); }),
            QFileInfo(clip).size(), false);

    const auto loadTab = bench::TimeMs([&] { panel->LoadProtocolFile(tab); });
    Compare("load tab text into the grid", loadTab,
            bench::TimeMs([&] { CopyFile(tab, copy, false); }), QFileInfo(tab).size(), false);
    const auto loadCsv = bench::TimeMs([&] { panel->LoadProtocolFile(csv); });
    Compare("load semicolon text into the grid", loadCsv,
            bench::TimeMs([&] { CopyFile(csv, copy, false); }), QFileInfo(csv).size(), false);
    return 0;
}
