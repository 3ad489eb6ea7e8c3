// Event files at the size of a big event (1,000 participants, 10,000 runs
// with entries) and at the size limit: reading and saving beside a
// protocol, with the peak memory of the process; then a 180 MB file, which
// is refused at once instead of holding the window.
#include "benchtable.h"

#include "results/eventfiles.h"
#include "results/eventstore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/resource.h>

namespace {

// Peak resident memory of the process so far, in MB.
double PeakMb() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return static_cast<double>(r.ru_maxrss) / 1024.0;
}

results::EventData Event(int participants, int runsEach, int nameLength) {
    results::EventData data;
    const QString padding(nameLength, QLatin1Char('x'));
    for (int p = 1; p <= participants; ++p) {
        data.participants[p] = {QStringLiteral("Teilnehmer %1 ").arg(p) + padding,
                                QStringLiteral("Klasse %1").arg(p % 12), QStringLiteral("Golf"),
                                QStringLiteral("MSC")};
        for (int r = 0; r < runsEach; ++r) {
            data.runs[QStringLiteral("%1|Teilnehmer %1|9:%2.00|0")
                          .arg(p)
                          .arg(r, 2, 10, QLatin1Char('0'))] = {r % 3, r % 2,
                                                               results::RunStatus::Auto};
        }
    }
    return data;
}

void Measure(const std::string& name, const QString& path, const results::EventData& data) {
    const bench::Spread save = bench::TimeMs(
        [&] { results::WriteEventFile(path, data, nullptr, QStringLiteral("m")); }, 3, 1);
    const double mb = static_cast<double>(QFileInfo(path).size()) / (1024.0 * 1024.0);
    bool read = false;
    const bench::Spread load =
        bench::TimeMs([&] { read = results::ReadEventFile(path).has_value(); }, 3, 1);
    bench::Row("event file, " + name, "save (min / median / max)", save.Ms());
    bench::Row("event file, " + name, "load (min / median / max)", load.Ms(),
               bench::Fixed(mb, 1) + " MB file", "", read ? "read" : "NOT READ");
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Lauf.wertung"));

    Measure("1,000 x 10 runs", path, Event(1000, 10, 0));
    {
        // One entry as the operator types it: one commit, flushed.
        auto store = results::EventStore::Open(dir.filePath(QStringLiteral("session-1.wertung")));
        int n = 0;
        const bench::Spread entry = bench::TimeMs(
            [&] {
                store->SetRunEntry(QStringLiteral("k%1").arg(n++),
                                   {1, 0, results::RunStatus::Auto});
            },
            21, 3);
        bench::Row("event file, working file", "one entry (min / median / max)", entry.Ms());
    }
    // Long names bring the file close to the limit; so do many short rows.
    Measure("near the limit, long names", path, Event(7500, 10, 1000));
    Measure("near the limit, many runs", path, Event(20000, 10, 0));
    bench::Row("event file", "peak memory so far", bench::Fixed(PeakMb(), 0) + " MB");

    QFile::resize(path, 180LL * 1024 * 1024);
    QElapsedTimer timer;
    timer.start();
    QString error;
    const bool read = results::ReadEventFile(path, &error).has_value();
    bench::Row("event file, 180 MB", "load refused",
               bench::Fixed(static_cast<double>(timer.nsecsElapsed()) / 1e6, 2) + " ms", "", "",
               read ? "READ" : error.toStdString());
    return 0;
}
