// Figures for a protocol of 100,000 rows: append, scroll and repaint, save
// and load in both text formats, the HTML page and the clipboard text. Each
// file figure stands beside a plain byte copy of a file of the same size.
#include "platform/clipboard.h"
#include "platform/localclock.h"
#include "platform/modal.h"
#include "platform/shell.h"
#include "protocol/protocolfiles.h"
#include "protocol/protocolpage.h"
#include "protocol/protocolpanel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPrinter>
#include <QScrollBar>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

constexpr int kRows = 100000;

double Ms(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// Reads a file and writes its bytes elsewhere: the floor for any writer.
double ByteCopyMs(const QString& from, const QString& to) {
    return Ms([&] {
        QFile in(from);
        QFile out(to);
        if (in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly)) {
            out.write(in.readAll());
        }
    });
}

void Print(const char* what, double ms, double copyMs, qint64 bytes) {
    std::printf("%-34s %9.1f ms   byte copy %7.1f ms   %9lld bytes\n", what, ms, copyMs,
                static_cast<long long>(bytes));
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QTemporaryDir dir;
    platform::FakeModalRunner modal;
    platform::FakeClipboard clipboard;
    platform::FakeShell shell;
    platform::FakeLocalClock clock;
    ProtocolFileDialogs dialogs(modal, dir.path(), QStringLiteral("pistavo"));
    QPrinter printer;
    ProtocolPanel panel({modal, clipboard, shell, clock, dialogs, printer},
                        [](const QString&) { return true; });
    panel.resize(440, 600);
    panel.show();
    QApplication::processEvents();

    const double append = Ms([&] {
        for (int i = 0; i < kRows; ++i) {
            switch (i % 5) {
                case 0:
                    panel.AddProtocolRow(QStringLiteral(" Nr.:"), QString::number(i / 5),
                                         QStringLiteral("Teilnehmer %1").arg(i / 5));
                    break;
                case 1:
                    panel.AddProtocolRow(QStringLiteral("Start:"), QStringLiteral("9:05.07"), {});
                    break;
                case 2:
                    panel.AddProtocolRow(QStringLiteral("50"), QStringLiteral("003,10"),
                                         QStringLiteral("58,1"));
                    break;
                case 3:
                    panel.AddProtocolRow(QStringLiteral("Stopp:"), QStringLiteral("006,20"),
                                         QStringLiteral("058,06"));
                    break;
                default:
                    panel.AddProtocolRow(QStringLiteral("-"), {}, {});
            }
        }
        QApplication::processEvents();
    });
    std::printf("append %d rows (grid shown)        %9.1f ms\n", kRows, append);

    ProtocolGrid& grid = panel.SortGrid1();
    const double scroll = Ms([&] {
        grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
        grid.viewport()->grab();
        grid.verticalScrollBar()->setValue(kRows / 2);
        grid.viewport()->grab();
        panel.LayoutFinishedRun(kRows - 4);
        grid.viewport()->grab();
    });
    std::printf("scroll + repaint, 3 positions       %9.1f ms\n", scroll);

    const ProtocolStore& store = panel.Store();
    const QString copy = dir.filePath(QStringLiteral("copy.bin"));
    const QString tab = dir.filePath(QStringLiteral("p.txt"));
    const QString csv = dir.filePath(QStringLiteral("p.csv"));
    const QString html = dir.filePath(QStringLiteral("p.html"));

    const double saveTab = Ms([&] { WriteTextFileAtomic(tab, ProtocolTabText(store)); });
    Print("save tab text", saveTab, ByteCopyMs(tab, copy), QFile(tab).size());
    const double saveCsv = Ms([&] { WriteTextFileAtomic(csv, ProtocolSemicolonText(store)); });
    Print("save semicolon text", saveCsv, ByteCopyMs(csv, copy), QFile(csv).size());

    const double loadTab = Ms([&] { panel.LoadProtocolFile(tab); });
    Print("load tab text (into the grid)", loadTab, ByteCopyMs(tab, copy), QFile(tab).size());
    const double loadCsv = Ms([&] { panel.LoadProtocolFile(csv); });
    Print("load semicolon text (into the grid)", loadCsv, ByteCopyMs(csv, copy), QFile(csv).size());

    const double page = Ms([&] { panel.WriteProtocolPage(html); });
    Print("write HTML page", page, ByteCopyMs(html, copy), QFile(html).size());

    const double clip = Ms([&] { panel.Copy1Click(); });
    const QByteArray clipBytes = clipboard.Text().toUtf8();
    QFile clipFile(dir.filePath(QStringLiteral("clip.txt")));
    if (clipFile.open(QIODevice::WriteOnly)) {
        clipFile.write(clipBytes);
        clipFile.close();
    }
    Print("copy to clipboard", clip, ByteCopyMs(clipFile.fileName(), copy), clipBytes.size());
    return 0;
}
