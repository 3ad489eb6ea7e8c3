// The result list at the scale of a big event: 1,000 participants with 10
// runs each (about 70,000 protocol rows, as the run controller writes them),
// every tenth run with a penalty or a status. Recomputes the whole list from
// the protocol store, as the results window does after every change; then
// the same in the shown results window, with its tables and ranked view.
#include "benchtable.h"

#include "app/fakeservices.h"
#include "protocol/protocolstore.h"
#include "results/runs.h"
#include "results/scoring.h"
#include "results/window/resultswindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPrinter>

namespace {

constexpr int kParticipants = 1000;
constexpr int kRuns = 10;

void Fill(ProtocolStore& store, results::EventData& event) {
    event.settings.rule = results::ScoringRule::BestNOfM;
    event.settings.n = 2;
    event.settings.m = 4;
    event.settings.trainingRuns = 1;
    for (int p = 1; p <= kParticipants; ++p) {
        event.participants[p] = {QStringLiteral("Teilnehmer %1").arg(p),
                                 QStringLiteral("Klasse %1").arg(p % 12),
                                 {},
                                 {}};
    }
    int second = 0;
    for (int round = 0; round < kRuns; ++round) {
        for (int p = 1; p <= kParticipants; ++p) {
            const QString start = QStringLiteral("%1:%2.%3")
                                      .arg(8 + second / 3600)
                                      .arg(second / 60 % 60, 2, 10, QLatin1Char('0'))
                                      .arg(second % 60, 2, 10, QLatin1Char('0'));
            second += 7;
            store.Append({QStringLiteral(" Nr.:"), QString::number(p), event.participants[p].name});
            store.Append({QStringLiteral("Start:"), start, {}});
            for (int lap = 1; lap <= 3; ++lap) {
                store.Append({QStringLiteral("%1 m").arg(lap * 25), QStringLiteral("010,00"),
                              QStringLiteral("45,0")});
            }
            const int ms = 40000 + (p * 7919 + round * 104729) % 20000;
            store.Append({QStringLiteral("Stopp:"),
                          QStringLiteral("%1,%2")
                              .arg(ms / 1000, 3, 10, QLatin1Char('0'))
                              .arg(ms % 1000 / 10, 2, 10, QLatin1Char('0')),
                          QStringLiteral("  45,00")});
            store.Append({QStringLiteral("-"), {}, {}});
        }
    }
    // Entries on every tenth run, found by identity as the window does.
    const auto runs = results::ExtractRuns(
        store.RowCount(), [&](int col, int row) { return store.CellView(col, row); });
    for (std::size_t i = 0; i < runs.size(); i += 10) {
        event.runs[runs[i].key] = {
            static_cast<int>(i % 3), static_cast<int>(i % 2),
            i % 70 == 0 ? results::RunStatus::NotFinished : results::RunStatus::Auto};
    }
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ProtocolStore store;
    results::EventData event;
    Fill(store, event);
    const std::string scale = "result list, " + std::to_string(kParticipants) + " x " +
                              std::to_string(kRuns) + " runs (" +
                              std::to_string(store.RowCount() - 1) + " rows)";

    std::size_t ranked = 0;
    const bench::Spread compute = bench::TimeMs(
        [&] {
            const auto runs = results::ExtractRuns(
                store.RowCount(), [&](int col, int row) { return store.CellView(col, row); });
            ranked = results::ComputeResults(runs, event).overall.classified.size();
        },
        15, 2);
    bench::Row(scale, "recompute min / median / max (" + std::to_string(ranked) + " ranked)",
               compute.Ms(), "", "", "< 50 ms");

    // The window after a change: runs table, participants, ranked view.
    FakeAppServices fakes;
    QPrinter printer;
    auto events = results::EventStore::Open(QString());
    events->ReplaceAll(event);
    results::ResultsWindow window(
        results::ResultsServices{fakes.modal, fakes.clock, PrinterSource(printer), fakes.automation,
                                 QString(), QStringLiteral("pistavo")},
        store, *events);
    window.show();
    QApplication::processEvents();
    const bench::Spread shown = bench::TimeMs([&] { window.Recompute(); }, 5, 1);
    bench::Row(scale, "results window refresh min / median / max", shown.Ms(), "", "", "");
    return 0;
}
