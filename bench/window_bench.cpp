// The real main window with fake services (real tick count) in whatever
// window system QT_QPA_PLATFORM names; run under Xvfb with "xcb" to see the
// costs a real X server adds. Prints, for the idle window and for a run that
// is timing, the process's CPU time, its wake-ups, its write calls and the
// digits' repaints per second; beside them, from the same run and under the
// same X server, the figures of minimal_clock (a minimal Qt program that
// repaints one digit-sized widget every 10 ms), the floor of any 10 ms
// display; then the same run with the audience display "Anzeige" covering
// the screen beside the main window, whose clock must cost less than the
// main window's; then the resident memory with no rows and with a protocol of
// 100,000 rows loaded through the Open button, the session's journal
// listening, as in the program.
//
//   window_bench [seconds per phase, default 20] [clock: skip the memory figures]
//   PISTAVO_XSERVER_PID: the X server's pid, to add its CPU time.
#include "app/audiencewiring.h"
#include "app/fakeservices.h"
#include "app/formmain.h"
#include "app/windowsystem.h"
#include "benchtable.h"
#include "platform/base/tickcount.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QProcess>
#include <QScreen>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <memory>
#include <optional>

namespace {

void Wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

int DigitPaints(TFormMain& form) {
    int paints = 0;
    for (DisplayPanel panel : {DisplayPanel::Time, DisplayPanel::Speed}) {
        for (int i = 0; i < 5; ++i) {
            paints += form.PanelTimerOwner->Digit(panel, i).PaintCount();
        }
    }
    return paints;
}

// Paints of the panels, each of which may draw several digits.
int PanelPaints(TFormMain& form) {
    return form.PanelTimerOwner->Panel(DisplayPanel::Time).PaintCount() +
           form.PanelTimerOwner->Panel(DisplayPanel::Speed).PaintCount();
}

struct Phase {
    double cpuPercent = 0;
    double serverPercent = 0;
    double wakeUpsPerSecond = 0;
    double writesPerSecond = 0;
    double repaintsPerSecond = 0;
    double panelPaintsPerSecond = 0;
    double ticksPerSecond = 0;
};

Phase Add(const Phase& a, const Phase& b) {
    return {a.cpuPercent + b.cpuPercent,
            a.serverPercent + b.serverPercent,
            a.wakeUpsPerSecond + b.wakeUpsPerSecond,
            a.writesPerSecond + b.writesPerSecond,
            a.repaintsPerSecond + b.repaintsPerSecond,
            a.panelPaintsPerSecond + b.panelPaintsPerSecond,
            a.ticksPerSecond + b.ticksPerSecond};
}

Phase Half(const Phase& a) {
    return {a.cpuPercent / 2,      a.serverPercent / 2,     a.wakeUpsPerSecond / 2,
            a.writesPerSecond / 2, a.repaintsPerSecond / 2, a.panelPaintsPerSecond / 2,
            a.ticksPerSecond / 2};
}

Phase Measure(TFormMain& form, int seconds, long serverPid, const int& ticks) {
    const int ticks0 = ticks;
    const int paints0 = DigitPaints(form);
    const int panelPaints0 = PanelPaints(form);
    const double server0 = bench::ProcessCpuSeconds(serverPid);
    const auto before = bench::ProcessUsage::Now();
    QElapsedTimer wall;
    wall.start();
    Wait(seconds * 1000);
    const auto after = bench::ProcessUsage::Now();
    const double s = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    Phase p;
    p.cpuPercent = 100.0 * (after.cpuSeconds - before.cpuSeconds) / s;
    p.serverPercent = 100.0 * (bench::ProcessCpuSeconds(serverPid) - server0) / s;
    p.wakeUpsPerSecond =
        static_cast<double>(after.voluntarySwitches - before.voluntarySwitches) / s;
    p.writesPerSecond = static_cast<double>(after.writeCalls - before.writeCalls) / s;
    p.repaintsPerSecond = (DigitPaints(form) - paints0) / s;
    p.panelPaintsPerSecond = (PanelPaints(form) - panelPaints0) / s;
    p.ticksPerSecond = (ticks - ticks0) / s;
    return p;
}

// The same figures of minimal_clock, run beside the idle window for the same
// time; empty if it could not be run.
std::optional<Phase> MinimalClock(int seconds) {
    QProcess minimal;
    minimal.start(QCoreApplication::applicationDirPath() + QStringLiteral("/minimal_clock"),
                  {QString::number(seconds)});
    if (!minimal.waitForStarted()) {
        return std::nullopt;
    }
    // Its own measurement takes 1.5 s to settle plus the phase; the event
    // loop keeps running meanwhile, as in the other phases.
    QEventLoop loop;
    QObject::connect(&minimal, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot((seconds + 30) * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    Phase p;
    int found = 0;
    for (const QByteArray& field : minimal.readAllStandardOutput().trimmed().split(' ')) {
        const QList<QByteArray> pair = field.split('=');
        if (pair.size() != 2) {
            continue;
        }
        const double value = pair[1].toDouble();
        found += 1;
        if (pair[0] == "cpu") {
            p.cpuPercent = value;
        } else if (pair[0] == "wakeups") {
            p.wakeUpsPerSecond = value;
        } else if (pair[0] == "writes") {
            p.writesPerSecond = value;
        } else if (pair[0] == "repaints") {
            p.repaintsPerSecond = value;
            p.panelPaintsPerSecond = value;
            p.ticksPerSecond = value;
        } else if (pair[0] == "server") {
            p.serverPercent = value;
        } else {
            found -= 1;
        }
    }
    if (found != 5) {
        return std::nullopt;
    }
    return p;
}

// 100,000 rows in runs of five: participant, start, lap, stop, separator.
QByteArray ProtocolFile(int rows) {
    QByteArray out = "\xA0\tZeit\tKm/h\t\r\n";
    for (int i = 0; i < rows; ++i) {
        switch (i % 5) {
            case 0:
                out += " Nr.:\t" + QByteArray::number(i / 5) + "\tTeilnehmer " +
                       QByteArray::number(i / 5) + "\t\r\n";
                break;
            case 1:
                out += "Start:\t9:05.07\t \t\r\n";
                break;
            case 2:
                out += "50\t003,10\t58,1\t\r\n";
                break;
            case 3:
                out += "Stopp:\t006,20\t058,06\t\r\n";
                break;
            default:
                out += "-\t \t \t\r\n";
        }
    }
    return out;
}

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

// The peak from here on: the window's start-up is not the load's.
void ResetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) {
        clear.write("5");
    }
}

}  // namespace

int main(int argc, char** argv) {
    // As the program starts; BENCH_MITSHM=1 measures with shared memory.
    if (!qEnvironmentVariableIsSet("BENCH_MITSHM")) {
        PrepareWindowSystem();
    }
    QApplication app(argc, argv);
    QApplication::setStyle(CreateProgramStyle());
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const long serverPid = qEnvironmentVariableIntValue("PISTAVO_XSERVER_PID");
    const std::string platform = QGuiApplication::platformName().toStdString();

    QTemporaryDir dir;
    FakeAppServices fakes;
    platform::SystemTickSource realTicks;
    AppServices services = fakes.Services(dir.filePath(QStringLiteral("pistavo")));
    services.ticks = &realTicks;                                   // the clock must really run
    services.stateFolder = dir.filePath(QStringLiteral("state"));  // the journal
    auto form = std::make_unique<TFormMain>(services);
    int ticks = 0;
    QObject::connect(form->Clock, &QTimer::timeout, [&ticks] { ++ticks; });
    form->show();
    Wait(1500);
    const double idleMiB = bench::ResidentMiB();

    const Phase idle = Measure(*form, seconds, serverPid, ticks);
    // The floor of any 10 ms display: a timer of the same kind that does nothing.
    Phase emptyTimer;
    {
        QTimer timer;
        timer.setInterval(10);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [] {});
        timer.start();
        emptyTimer = Measure(*form, seconds, serverPid, ticks);
    }
    // The floor and the program's clock, each for the same time, twice in
    // turn, so that a change in the machine's load falls on both alike.
    Phase minimal;
    Phase running;
    bool minimalRan = true;
    const int half = std::max(1, seconds / 2);
    for (int round = 0; round < 2; ++round) {
        const std::optional<Phase> m = MinimalClock(half);
        minimalRan = minimalRan && m.has_value();
        if (m) {
            minimal = Add(minimal, *m);
        }
        form->mStartClick();
        Wait(500);
        running = Add(running, Measure(*form, half, serverPid, ticks));
        form->mStopClick();
        form->mResetClick();
        Wait(500);
    }
    minimal = Half(minimal);
    running = Half(running);

    // The same run with the audience display covering this screen.
    fakes.modal.PushResult(QDialog::Accepted);  // "Reset ?" should a run still be open
    form->bRESETClick();
    form->Settings.Laps = 0;
    AudienceWiring& audience = form->Audience();
    audience.Open();
    // The whole screen, also where no window manager makes it full-screen.
    audience::AudienceWindow& display = *audience.Display().Window();
    display.setGeometry(display.screen()->geometry());
    audience.Display().ToggleFullScreen();
    Wait(1500);
    form->mStartClick();
    Wait(500);
    const audience::ClockText& clockText = *display.Clock;
    const int clockPaints0 = clockText.PaintCount();
    const Phase withDisplay = Measure(*form, seconds, serverPid, ticks);
    const double clockPaints =
        (clockText.PaintCount() - clockPaints0) / static_cast<double>(seconds);
    form->mStopClick();

    const std::string b = "display clock (" + platform + ", " + std::to_string(seconds) + " s)";
    const std::string floor =
        minimalRan ? "minimal 10 ms digit " + bench::Fixed(minimal.cpuPercent, 2) + " %"
                   : "minimal 10 ms digit: not run";
    bench::Row(b, "program CPU, run timing", bench::Fixed(running.cpuPercent, 2) + " % of a core",
               floor, minimalRan ? bench::Ratio(running.cpuPercent, minimal.cpuPercent) : "-",
               "< 1 % and <= 1.1x");
    if (serverPid > 0) {
        bench::Row(
            b, "X server CPU, run timing", bench::Fixed(running.serverPercent, 2) + " % of a core",
            minimalRan ? "minimal 10 ms digit " + bench::Fixed(minimal.serverPercent, 2) + " %"
                       : "idle window " + bench::Fixed(idle.serverPercent, 2) + " %",
            minimalRan ? bench::Ratio(running.serverPercent, minimal.serverPercent) : "-");
    }
    bench::Row(b, "program CPU, idle window", bench::Fixed(idle.cpuPercent, 2) + " % of a core");
    bench::Row(b, "program CPU, empty 10 ms timer",
               bench::Fixed(emptyTimer.cpuPercent, 2) + " % of a core", "", "", "floor of a timer");
    const double perTick = running.ticksPerSecond > 0 ? 1.0 / running.ticksPerSecond : 0;
    const double minimalPerTick = minimal.ticksPerSecond > 0 ? 1.0 / minimal.ticksPerSecond : 0;
    bench::Row(b, "CPU per clock tick", bench::Fixed(running.cpuPercent * perTick * 1e4, 0) + " us",
               "minimal " + bench::Fixed(minimal.cpuPercent * minimalPerTick * 1e4, 0) + " us",
               bench::Fixed(running.ticksPerSecond, 1) + " ticks/s");
    bench::Row(b, "digit repaints per second", bench::Fixed(running.repaintsPerSecond, 1),
               "minimal " + bench::Fixed(minimal.repaintsPerSecond, 1));
    // A step that changes tenths and hundredths paints both in one paint.
    bench::Row(b, "panel paints per second", bench::Fixed(running.panelPaintsPerSecond, 1),
               "minimal " + bench::Fixed(minimal.panelPaintsPerSecond, 1));
    // Each clock's cost above the floor of an empty 10 ms timer: the main
    // window's digits alone, then what the display's clock adds to them.
    const double mainClock = running.cpuPercent - emptyTimer.cpuPercent;
    const double displayClock = withDisplay.cpuPercent - running.cpuPercent;
    const double perTickUs = perTick * 1e4;
    bench::Row(b,
               "audience display clock, CPU per tick (full screen " +
                   std::to_string(display.width()) + "x" + std::to_string(display.height()) + ")",
               bench::Fixed(displayClock * perTickUs, 0) + " us",
               "main window's clock " + bench::Fixed(mainClock * perTickUs, 0) + " us",
               bench::Ratio(displayClock, mainClock), "< 1x");
    if (serverPid > 0) {
        // What each clock makes the X server do: the main window's against
        // its idle state, the display's on top of the main window's.
        const double mainServer = running.serverPercent - idle.serverPercent;
        const double displayServer = withDisplay.serverPercent - running.serverPercent;
        bench::Row(b, "audience display clock, X server CPU",
                   bench::Fixed(displayServer, 2) + " % of a core",
                   "main window's clock " + bench::Fixed(mainServer, 2) + " %",
                   bench::Ratio(displayServer, mainServer), "< 1x");
    }
    bench::Row(b, "audience clock repaints per second", bench::Fixed(clockPaints, 1),
               "main digits " + bench::Fixed(running.repaintsPerSecond, 1));
    bench::Row(b, "wake-ups per second", bench::Fixed(running.wakeUpsPerSecond, 1),
               "minimal " + bench::Fixed(minimal.wakeUpsPerSecond, 1) + ", idle " +
                   bench::Fixed(idle.wakeUpsPerSecond, 1));
    bench::Row(b, "write calls (X requests) per second", bench::Fixed(running.writesPerSecond, 1),
               "minimal " + bench::Fixed(minimal.writesPerSecond, 1) + ", idle " +
                   bench::Fixed(idle.writesPerSecond, 1));

    if (argc > 2 && std::string(argv[2]) == "clock") {
        return 0;  // the display clock only, e.g. under a profiler
    }
    // Memory: the window as built, then with a large protocol in the grid.
    QFile file(dir.filePath(QStringLiteral("p.txt")));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(ProtocolFile(100000));
        file.close();
    }
    // Through the Open button: the open dialog (answered by the fake modal
    // runner) names the file.
    fakes.modal.Push([&file](QDialog& dialog) {
        if (auto* chooser = qobject_cast<QFileDialog*>(&dialog)) {
            chooser->selectFile(file.fileName());
        }
        return int(QDialog::Accepted);
    });
    // The rows of the run timed above are not saved: "Trotzdem laden?" - Ja.
    fakes.modal.PushResult(QDialog::Accepted);
    ResetPeak();
    if (auto* open = form->PanelProtokoll->findChild<QToolButton*>(QStringLiteral("sbLoad"))) {
        open->click();
    }
    Wait(1500);
    const double rowsMiB = bench::ResidentMiB();
    const double peakMiB = PeakMiB();
    bench::Row("memory (" + platform + ")", "resident, 100,000 rows loaded through the Open button",
               bench::Fixed(rowsMiB, 1) + " MiB",
               std::to_string(form->PanelProtokoll->RowCount() - 1) + " rows; window idle " +
                   bench::Fixed(idleMiB, 1) + " MiB, peak during the load " +
                   bench::Fixed(peakMiB, 1) + " MiB",
               bench::Fixed((rowsMiB - idleMiB) * 1048576.0 / 100000, 0) + " B/row", "< 60 MiB");
    return 0;
}
