// The protocol at scale. Appending rows to the shown grid at 10,000, 100,000
// and 1,000,000 rows; then, for 100,000 rows, saving in both formats,
// loading both back into the grid, writing the HTML page and copying to the
// system clipboard. Each of these is repeated after a warm-up and stands
// beside a plain copy of the same bytes done the same way: a copy flushed to
// the disk (temporary file, fsync, rename) beside the writers, which flush,
// and an unflushed file copy beside loading and the clipboard. As in the
// program, the session's journal listens to every change: appends are
// written to it on the window's thread, a load goes to its worker. A load is
// timed as the window sees it and until the journal has it on the disk.
//
//   protocol_bench          the figures above
//   protocol_bench limits   a load at the loader's limits (about 200 MB,
//                           2,000,000 lines): time and peak memory of the
//                           load, of its journal and of the next start's replay
//   protocol_bench load     the loads of 100,000 rows alone, repeated, for a
//                           profiler: instruction counts of LoadOnce (e.g.
//                           valgrind --tool=callgrind --toggle-collect=*LoadOnce*),
//                           and of SaveOnce, three saves in each format
#include "benchtable.h"
#include "platform/base/localclock.h"
#include "platform/desktop/clipboard.h"
#include "platform/desktop/modal.h"
#include "platform/desktop/shell.h"
#include "protocol/protocolfiles.h"
#include "protocol/protocoljournal.h"
#include "protocol/protocolpage.h"
#include "protocol/protocolpanel.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QPrinter>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/resource.h>
#include <time.h>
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

std::unique_ptr<ProtocolPanel> ShownPanel(Services& s, ProtocolJournal* journal) {
    auto panel = std::make_unique<ProtocolPanel>(
        ProtocolServices{s.modal, s.clipboard, s.shell, s.clock, s.dialogs, s.printer},
        [](const QString&) { return true; });
    if (journal) {
        // Kept with the panel: the connection and its subscription go with it.
        auto recording = std::make_shared<platform::Subscription>(panel->SubscribeProtocolChange(
            [journal](ProtocolPanel&, const ProtocolChange& change) { journal->Record(change); }));
        QObject::connect(panel.get(), &QObject::destroyed, [recording] {});
    }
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

// Peak resident memory since the last reset, in MiB.
double PeakMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
        }
    }
    return 0;
}

void ResetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) {
        clear.write("5");
    }
}

int Limits(const QTemporaryDir& dir, Services& services) {
    // 2,000,000 lines of about 100 bytes: both of the loader's limits.
    const QString big = dir.filePath(QStringLiteral("big.txt"));
    {
        QFile out(big);
        if (!out.open(QIODevice::WriteOnly)) {
            return 1;
        }
        const QByteArray pad(70, 'x');
        QByteArray chunk;
        for (int i = 0; i < 2000000; ++i) {
            chunk += " Nr.:\t" + QByteArray::number(i) + "\tTeilnehmer " + pad + "\t\r\n";
            if (chunk.size() > (1 << 20)) {
                out.write(chunk);
                chunk.clear();
            }
        }
        out.write(chunk);
    }
    const double fileMiB = static_cast<double>(QFileInfo(big).size()) / 1048576.0;
    const QString folder = dir.filePath(QStringLiteral("state-limits"));
    auto journal = ProtocolJournal::Open(folder);
    auto panel = ShownPanel(services, journal.get());
    QApplication::processEvents();
    const double before = bench::ResidentMiB();
    ResetPeak();
    QElapsedTimer timer;
    timer.start();
    panel->LoadProtocolFile(big);
    const double windowMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    journal->Flush();
    const double journalMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    const double loadPeak = PeakMiB();
    const std::string figure = "(" + bench::Fixed(fileMiB, 0) + " MiB, 2,000,000 lines)";
    bench::Row("protocol at the loader's limits", "load into the grid " + figure,
               bench::Fixed(windowMs, 0) + " ms",
               "journal on disk after " + bench::Fixed(journalMs, 0) + " ms");
    bench::Row(
        "protocol at the loader's limits", "peak resident during load and journal",
        bench::Fixed(loadPeak, 0) + " MiB",
        "before " + bench::Fixed(before, 0) + " MiB, file " + bench::Fixed(fileMiB, 0) + " MiB");
    const QString path = journal->FilePath();
    const double journalMiB = static_cast<double>(QFileInfo(path).size()) / 1048576.0;
    panel.reset();
    journal.reset();  // left open: as after a crash
    QApplication::processEvents();
    const double idle = bench::ResidentMiB();
    ResetPeak();
    timer.restart();
    auto orphans = OrphanJournal::Find(folder);
    const double replayMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    const int rows = orphans.empty() ? 0 : orphans.front().Replay().store.RowCount() - 1;
    bench::Row("protocol at the loader's limits",
               "replay at the next start (journal " + bench::Fixed(journalMiB, 0) + " MiB)",
               bench::Fixed(replayMs, 0) + " ms, peak " + bench::Fixed(PeakMiB(), 0) + " MiB",
               "before " + bench::Fixed(idle, 0) + " MiB, " + std::to_string(rows) + " rows");
    return 0;
}

// One load as the window sees it, the journal flushed after it and outside
// of it. Kept out of line so that a profiler can count it alone.
[[gnu::noinline]] void LoadOnce(ProtocolPanel& panel, const QString& file) {
    panel.LoadProtocolFile(file);
    QApplication::processEvents();
}

[[gnu::noinline]] void SaveOnce(const ProtocolStore& store, const QString& file,
                                ProtocolFormat format) {
    WriteProtocolFile(file, store, format);
}

int LoadsAlone(const QTemporaryDir& dir, Services& services) {
    auto journal = ProtocolJournal::Open(dir.filePath(QStringLiteral("state-loads")));
    auto panel = ShownPanel(services, journal.get());
    std::vector<ProtocolRow> rows;
    for (int i = 0; i < 100000; ++i) {
        rows.push_back(RowNumber(i));
    }
    ProtocolStore store;
    store.ReplaceDataRows(std::move(rows));
    const QString tab = dir.filePath(QStringLiteral("p.txt"));
    const QString csv = dir.filePath(QStringLiteral("p.csv"));
    WriteProtocolFile(tab, store, ProtocolFormat::Tab);
    WriteProtocolFile(csv, store, ProtocolFormat::Semicolon);
    for (int i = 0; i < 3; ++i) {
        SaveOnce(store, tab, ProtocolFormat::Tab);
        SaveOnce(store, csv, ProtocolFormat::Semicolon);
    }
    const int repeats = qEnvironmentVariableIntValue("BENCH_LOADS") > 0
                            ? qEnvironmentVariableIntValue("BENCH_LOADS")
                            : 5;
    // The window thread's own CPU time and page faults: what a busy machine
    // adds while the thread waits for a core is left out.
    const auto threadMs = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
    };
    const auto threadFaults = [] {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        return usage.ru_minflt + usage.ru_majflt;
    };
    const auto threadSystemMs = [] {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        return static_cast<double>(usage.ru_stime.tv_sec) * 1e3 +
               static_cast<double>(usage.ru_stime.tv_usec) / 1e3;
    };
    for (const auto& [file, name] :
         {std::pair{tab, "tab text"}, std::pair{csv, "semicolon text"}}) {
        std::vector<double> ms;
        std::vector<double> cpu;
        std::vector<double> faults;
        std::vector<double> system;
        for (int i = 0; i < repeats; ++i) {
            QElapsedTimer timer;
            const double cpuBefore = threadMs();
            const long faultsBefore = threadFaults();
            const double systemBefore = threadSystemMs();
            timer.start();
            LoadOnce(*panel, file);
            ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
            cpu.push_back(threadMs() - cpuBefore);
            faults.push_back(static_cast<double>(threadFaults() - faultsBefore));
            system.push_back(threadSystemMs() - systemBefore);
            journal->Flush();
        }
        const bench::Spread f = bench::SpreadOf(faults);
        bench::Row("protocol, 100,000 rows",
                   std::string("load ") + name + ", journal flushed apart",
                   bench::SpreadOf(ms).Ms(),
                   "window thread CPU " + bench::SpreadOf(cpu).Ms() + ", of it in the system " +
                       bench::SpreadOf(system).Ms(),
                   "page faults " + bench::Fixed(f.min, 0) + " / " + bench::Fixed(f.median, 0) +
                       " / " + bench::Fixed(f.max, 0));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QTemporaryDir dir;
    Services services(dir.path());
    if (argc > 1 && std::string(argv[1]) == "limits") {
        return Limits(dir, services);
    }
    if (argc > 1 && std::string(argv[1]) == "load") {
        return LoadsAlone(dir, services);
    }
    // The session's journal, as the program keeps it.
    auto journal = ProtocolJournal::Open(dir.filePath(QStringLiteral("state")));

    // Appending: the cost of the last 10,000 rows at each size.
    for (const int rows : {10000, 100000, 1000000}) {
        auto panel = ShownPanel(services, journal.get());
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

    auto panel = ShownPanel(services, journal.get());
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

    // The writers as the program saves, pages and copies, here and again on
    // a disk where a flush is cheap (tmpfs), where the encoding shows most.
    const auto writers = [&](const QString& folder, const std::string& where) {
        const QString copy = folder + QStringLiteral("/copy.bin");
        const QString tab = folder + QStringLiteral("/p.txt");
        const QString csv = folder + QStringLiteral("/p.csv");
        const QString html = folder + QStringLiteral("/p.html");
        const QString clip = folder + QStringLiteral("/clip.txt");
        const auto saveTab =
            bench::TimeMs([&] { WriteProtocolFile(tab, store, ProtocolFormat::Tab); });
        Compare("save tab text" + where, saveTab, bench::TimeMs([&] { CopyFile(tab, copy, true); }),
                QFileInfo(tab).size(), true);
        const auto saveCsv =
            bench::TimeMs([&] { WriteProtocolFile(csv, store, ProtocolFormat::Semicolon); });
        Compare("save semicolon text" + where, saveCsv,
                bench::TimeMs([&] { CopyFile(csv, copy, true); }), QFileInfo(csv).size(), true);
        const auto page = bench::TimeMs([&] { panel->WriteProtocolPage(html); });
        Compare("write HTML page" + where, page, bench::TimeMs([&] { CopyFile(html, copy, true); }),
                QFileInfo(html).size(), true);
        const auto copyClip = bench::TimeMs([&] { panel->mCopyAllClick(); });
        {
            QFile out(clip);
            if (out.open(QIODevice::WriteOnly)) {
                out.write(QGuiApplication::clipboard()->text().toUtf8());
            }
        }
        Compare("copy to the clipboard" + where, copyClip,
                bench::TimeMs([&] { CopyFile(clip, copy, false); }), QFileInfo(clip).size(), false);
    };
    writers(dir.path(), "");
    QTemporaryDir cheap(QStringLiteral("/dev/shm/protocol_bench-XXXXXX"));
    if (cheap.isValid()) {
        writers(cheap.path(), ", tmpfs");
    }

    // Where the time of a load and a copy goes: reading and parsing the file
    // alone, and building the clipboard text alone.
    const auto readTab = bench::TimeMs([&] { ReadPackedProtocolFile(tab); });
    Compare("(read and parse tab text alone)", readTab,
            bench::TimeMs([&] { CopyFile(tab, copy, false); }), QFileInfo(tab).size(), false);
    const auto clipText = bench::TimeMs([&] { ProtocolClipboardText(store); });
    Compare("(clipboard text alone)", clipText, bench::TimeMs([&] { CopyFile(clip, copy, false); }),
            QFileInfo(clip).size(), false);

    // Loads as the window sees them, then until the journal has the rows on
    // the disk; the journal's file is cut back between runs.
    const auto load = [&](const QString& file, const std::string& name) {
        const auto window = bench::TimeMs([&] {
            panel->LoadProtocolFile(file);
            QApplication::processEvents();
            journal->Flush();
        });
        const auto plain = bench::TimeMs([&] { CopyFile(file, copy, false); });
        const auto windowOnly = bench::TimeMs([&] {
            panel->LoadProtocolFile(file);
            QApplication::processEvents();
        });
        Compare("load " + name + " into the grid, journal listening", windowOnly, plain,
                QFileInfo(file).size(), false);
        Compare("load " + name + " and the journal's flush", window, plain, QFileInfo(file).size(),
                false);
    };
    load(tab, "tab text");
    load(csv, "semicolon text");
    return 0;
}
