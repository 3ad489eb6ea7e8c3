// The time panel is rewritten every 10 ms while a run goes on; this prints
// what one rewrite costs when the digits really repaint.
#include "display/timepanels.h"

#include <QApplication>
#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

struct ShownPanels {
    ShownPanels() : panels(&left) {
        left.resize(TimePanels::kWidth, 480);
        panels.ApplyDisplayColors(TSettings{});
        left.show();
        QCoreApplication::processEvents();
    }
    QWidget left;
    TimePanels panels;
};

// A running clock: 10 ms steps, so the hundredths digit changes every time
// and the tenths every tenth time.
void BM_TimePanelClockStep(benchmark::State& state) {
    ShownPanels shown;
    std::int32_t ms = 0;
    for (auto _ : state) {
        ms += 10;
        shown.panels.ShowOnPanel(DisplayPanel::Time, ms);
    }
}
BENCHMARK(BM_TimePanelClockStep);

// The same value again: nothing changes, nothing may repaint.
void BM_TimePanelUnchanged(benchmark::State& state) {
    ShownPanels shown;
    shown.panels.ShowOnPanel(DisplayPanel::Time, 12340);
    for (auto _ : state) {
        shown.panels.ShowOnPanel(DisplayPanel::Time, 12340);
    }
}
BENCHMARK(BM_TimePanelUnchanged);

// Every digit changes (and the leading ones change colour).
void BM_TimePanelAllDigits(benchmark::State& state) {
    ShownPanels shown;
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        shown.panels.ShowOnPanel(DisplayPanel::Time, flip ? 123450 : 5670);
    }
}
BENCHMARK(BM_TimePanelAllDigits);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
