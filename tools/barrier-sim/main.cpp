// barrier-sim: drives the CTS and DSR lines of a simulated serial port, so
// that the timer can be shown and tested without light barriers.
#include "platform/serial/barriersim.h"
#include "platform/serial/serialapi.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTextStream>

#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

namespace {

// Printed verbatim to stdout by -h or --help, after which the program ends with 0.
constexpr char kHelp[] = R"(Usage: barrier-sim [OPTIONS]

Simulates the light barriers of Velquor-Pistavo: a serial port whose CTS,
DSR, RING and carrier lines you switch by hand, from a script, or in a
repeating mode. The program reads it through a Unix socket.

Options:
  --socket PATH     socket to serve (default: $XDG_RUNTIME_DIR/pistavo-barrier-<uid>.sock).
                    An existing file there is replaced only if it is a stale
                    socket of an ended simulator.
  --script FILE     run the commands of FILE once the program has connected,
                    then end (the program then sees the port as lost).
  --pulse LINE      demonstration: a car every --period ms, the beam broken for
                    --width ms on LINE (cts or dsr), --count times (default: until
                    ended with Ctrl+C).
  --flood LINE      load test: --count changes of LINE (default 100000) as fast as
                    possible, or --rate changes per second; prints what was sent.
  --period MS       pulse period (default 5000)
  --width MS        pulse width (default 50)
  --count N         number of pulses or changes
  --rate N          flood changes per second (0 = as fast as possible)
  -h, --help        this text

Pointing the program at it:
  PISTAVO_COM1=sim:<socket> pistavo     (or build/bin/pistavo in the source tree)
  then choose "COM1" in "Einstellungen" -> "Lichtschranken:" (or store a port
  override for COM1 as the README describes). If the simulator ends, the
  program shows "Getrennt" and connects again when it is started anew.

Commands (typed, or one per line in a script; # starts a comment):
  c | d | r | k        toggle CTS | DSR | RING | carrier (RLSD)
  cts on|off           set a line (also dsr, ring, rlsd)
  pulse LINE [MS]      on, then off after MS milliseconds (default 50): a car
  repeat LINE PERIOD [WIDTH] [COUNT]
                       COUNT pulses (default 10), one every PERIOD ms
  flood LINE COUNT     COUNT changes of LINE as fast as possible
  wait MS              pause
  status               show the lines
  quit                 end
)";

// Falls back to the temp directory when XDG_RUNTIME_DIR is unset or empty. The user id in the name
// keeps users on one machine apart: uid 1000 gives a name ending in -1000.sock.
QString DefaultSocket() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString dir = runtime.isEmpty() ? QDir::tempPath() : runtime;
    return dir + QStringLiteral("/pistavo-barrier-%1.sock").arg(getuid());
}

// Expects a lower-case name, so callers lower-case first. Unknown names give 0, which callers use
// as the test for a valid line; "dcd" is accepted as another name for rlsd.
std::uint32_t LineBit(const QString& name) {
    if (name == QLatin1String("cts"))
        return platform::MS_CTS_ON;
    if (name == QLatin1String("dsr"))
        return platform::MS_DSR_ON;
    if (name == QLatin1String("ring"))
        return platform::MS_RING_ON;
    if (name == QLatin1String("rlsd") || name == QLatin1String("dcd"))
        return platform::MS_RLSD_ON;
    return 0;
}

// Each line is shown as on or off, followed by the raw value in hex, zero-padded to at least four
// digits.
QString Describe(std::uint32_t s) {
    return QStringLiteral("CTS %1  DSR %2  RING %3  RLSD %4  (0x%5)")
        .arg(s & platform::MS_CTS_ON ? "on" : "off", s & platform::MS_DSR_ON ? "on" : "off",
             s & platform::MS_RING_ON ? "on" : "off", s & platform::MS_RLSD_ON ? "on" : "off")
        .arg(s, 4, 16, QLatin1Char('0'));
}

// Blocks the whole thread, so commands and pulses run strictly one after another.
void SleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Each SetLines is one change sent to the reader, so even a width of 0 sends two changes. The bit
// is cleared from a fresh Lines(), which keeps every other line as it stands.
void Pulse(platform::BarrierSimServer& sim, std::uint32_t bit, int widthMs) {
    sim.SetLines(sim.Lines() | bit);
    SleepMs(widthMs);
    sim.SetLines(sim.Lines() & ~bit);
}

// count pulses, one every periodMs (count < 0: without end).
void Repeat(platform::BarrierSimServer& sim, std::uint32_t bit, int periodMs, int widthMs,
            long long count, QTextStream& out) {
    // Each pulse is timed from the start, not from the previous one, so pulse work and printing do
    // not add drift. With period 5000, pulses begin at 0, 5000 and 10000 ms. A pulse that overruns
    // its period makes sleep_until return at once.
    const auto start = std::chrono::steady_clock::now();
    for (long long i = 0; count < 0 || i < count; ++i) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(periodMs) * i);
        Pulse(sim, bit, widthMs);
        // Pulses are still sent when no program is connected; the line only notes it.
        out << "pulse " << (i + 1) << (sim.Connected() ? "" : "  [no program connected]")
            << Qt::endl;
    }
}

// count changes of the line; ratePerS 0 sends them as fast as possible.
void Flood(platform::BarrierSimServer& sim, std::uint32_t bit, long long count, int ratePerS,
           QTextStream& out) {
    QElapsedTimer clock;
    clock.start();
    // Counting from the server's running total means only this flood's changes are reported.
    const std::uint64_t before = sim.ChangesSent();
    const auto start = std::chrono::steady_clock::now();
    for (long long i = 0; i < count; ++i) {
        if (ratePerS > 0) {
            // Change i is sent at i/rate seconds after the start. At rate 1000, change 500 goes
            // out at 500000 µs.
            std::this_thread::sleep_until(start +
                                          std::chrono::microseconds(1000000LL * i / ratePerS));
        }
        // A reader that falls far behind would be dropped: let it catch up.
        while (sim.Backlog() > platform::BarrierSimServer::kMaxBacklog / 2 && sim.Connected()) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        // XOR flips the line, so every step is one change; an even count leaves the line as it
        // began.
        sim.SetLines(sim.Lines() ^ bit);
    }
    // The measured time, not the requested rate, gives the reported changes per second; the guard
    // avoids dividing by zero.
    const double s = clock.nsecsElapsed() / 1e9;
    const std::uint64_t sent = sim.ChangesSent() - before;
    out << "flood: " << sent << " of " << count << " changes sent in " << s << " s ("
        << (s > 0 ? static_cast<long long>(sent / s) : 0) << "/s)"
        << (sim.Connected() ? "" : "  [program dropped or not connected]") << Qt::endl;
}

// Runs one command; false for quit or end of input.
bool Run(platform::BarrierSimServer& sim, const QString& line, QTextStream& out) {
    // Lower-casing lets "CTS ON" work like "cts on", and repeated spaces are skipped.
    const QStringList w = line.trimmed().toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (w.isEmpty() || w[0].startsWith(QLatin1Char('#'))) {
        return true;
    }
    // Every change below is built from this one snapshot of the lines.
    const std::uint32_t now = sim.Lines();
    const QString& cmd = w[0];
    if (cmd == QLatin1String("quit") || cmd == QLatin1String("q")) {
        return false;
    }
    if (cmd == QLatin1String("c") || cmd == QLatin1String("d") || cmd == QLatin1String("r") ||
        cmd == QLatin1String("k")) {
        const std::uint32_t bit = cmd == QLatin1String("c")   ? platform::MS_CTS_ON
                                  : cmd == QLatin1String("d") ? platform::MS_DSR_ON
                                  : cmd == QLatin1String("r") ? platform::MS_RING_ON
                                                              : platform::MS_RLSD_ON;
        sim.SetLines(now ^ bit);
    } else if (LineBit(cmd) && w.size() == 2) {
        const bool on = w[1] == QLatin1String("on") || w[1] == QLatin1String("1");
        sim.SetLines(on ? now | LineBit(cmd) : now & ~LineBit(cmd));
    } else if (cmd == QLatin1String("pulse") && w.size() >= 2 && LineBit(w[1])) {
        // A width that is not a number becomes 0 through toInt().
        Pulse(sim, LineBit(w[1]), w.size() > 2 ? w[2].toInt() : 50);
    } else if (cmd == QLatin1String("repeat") && w.size() >= 3 && LineBit(w[1])) {
        // COUNT defaults to 10. A negative count runs without end, since Repeat treats count < 0
        // that way.
        Repeat(sim, LineBit(w[1]), w[2].toInt(), w.size() > 3 ? w[3].toInt() : 50,
               w.size() > 4 ? w[4].toLongLong() : 10, out);
    } else if (cmd == QLatin1String("flood") && w.size() == 3 && LineBit(w[1])) {
        // Flood and wait return here, so they skip the status line that follows every other
        // command.
        Flood(sim, LineBit(w[1]), w[2].toLongLong(), 0, out);
        return true;
    } else if (cmd == QLatin1String("wait") && w.size() == 2) {
        SleepMs(w[1].toInt());
        return true;
    } else if (cmd != QLatin1String("status")) {
        out << "unknown command: " << line.trimmed() << " (see barrier-sim --help)" << Qt::endl;
        return true;
    }
    out << Describe(sim.Lines()) << (sim.Connected() ? "" : "  [no program connected]") << Qt::endl;
    return true;
}

// Polls every 20 ms with no timeout, so the modes that call this wait until a program connects.
void AwaitProgram(platform::BarrierSimServer& sim, const QString& socket, QTextStream& out) {
    if (sim.Connected()) {
        return;
    }
    out << "waiting for the program to connect to sim:" << socket << " ..." << Qt::endl;
    while (!sim.Connected()) {
        SleepMs(20);
    }
    out << "program connected" << Qt::endl;
}

// Usage errors end with 2; failures at run time in main end with 1.
int Usage(const QString& problem) {
    std::fprintf(stderr, "barrier-sim: %s\nTry 'barrier-sim --help'.\n", qPrintable(problem));
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString socket = DefaultSocket();
    QString script, pulseLine, floodLine;
    int periodMs = 5000, widthMs = 50, rate = 0;
    std::optional<long long> count;
    const QStringList args = app.arguments();
    // An option that needs a value but comes last has hasValue false. It then falls to the
    // unknown-option error.
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        bool ok = true;
        if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
            std::fputs(kHelp, stdout);
            return 0;
        } else if (a == QLatin1String("--socket") && hasValue) {
            socket = args[++i];
        } else if (a == QLatin1String("--script") && hasValue) {
            script = args[++i];
        } else if (a == QLatin1String("--pulse") && hasValue && LineBit(args[i + 1].toLower())) {
            pulseLine = args[++i].toLower();
        } else if (a == QLatin1String("--flood") && hasValue && LineBit(args[i + 1].toLower())) {
            floodLine = args[++i].toLower();
        } else if (a == QLatin1String("--period") && hasValue) {
            // Period must be above 0, width 0 or more, count above 0 and rate 0 or more. Text that
            // is not a number fails through ok.
            periodMs = args[++i].toInt(&ok);
            ok = ok && periodMs > 0;
        } else if (a == QLatin1String("--width") && hasValue) {
            widthMs = args[++i].toInt(&ok);
            ok = ok && widthMs >= 0;
        } else if (a == QLatin1String("--count") && hasValue) {
            count = args[++i].toLongLong(&ok);
            ok = ok && *count > 0;
        } else if (a == QLatin1String("--rate") && hasValue) {
            rate = args[++i].toInt(&ok);
            ok = ok && rate >= 0;
        } else {
            return Usage(QStringLiteral("unknown option or missing value: ") + a);
        }
        if (!ok) {
            // By now i has moved to the value, so args[i] is the rejected number.
            return Usage(QStringLiteral("not a valid number for ") + a + QStringLiteral(": ") +
                         args[i]);
        }
    }
    // Counts how many of the three modes were chosen; more than one is a usage error.
    if (int(!script.isEmpty()) + int(!pulseLine.isEmpty()) + int(!floodLine.isEmpty()) > 1) {
        return Usage(QStringLiteral("--script, --pulse and --flood exclude each other"));
    }
    // The program may run elsewhere: name the socket by its full path.
    socket = QFileInfo(socket).absoluteFilePath();
    QTextStream out(stdout);
    // Checked before listening, so a wrong script name fails without creating a socket.
    if (!script.isEmpty() && !QFile::exists(script)) {
        out << "cannot read " << script << Qt::endl;
        return 1;
    }
    platform::BarrierSimServer sim;
    // Listen returns an error text, and an empty text means success.
    if (const QString error = sim.Listen(socket); !error.isEmpty()) {
        out << "cannot listen on " << socket << ": " << error << Qt::endl;
        return 1;
    }
    out << "simulated port at sim:" << socket << Qt::endl
        << "start the program with PISTAVO_COM1=sim:" << socket << Qt::endl;

    if (!pulseLine.isEmpty()) {
        AwaitProgram(sim, socket, out);
        // Without --count the pulses go on until the process is ended.
        Repeat(sim, LineBit(pulseLine), periodMs, widthMs, count.value_or(-1), out);
        return 0;
    }
    if (!floodLine.isEmpty()) {
        AwaitProgram(sim, socket, out);
        // Without --count the flood sends 100000 changes.
        Flood(sim, LineBit(floodLine), count.value_or(100000), rate, out);
        // Let the program read the last changes before the port goes away.
        SleepMs(500);
        return 0;
    }
    if (!script.isEmpty()) {
        QFile file(script);
        // The file can still fail to open, for example without read permission.
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            out << "cannot read " << script << Qt::endl;
            return 1;
        }
        AwaitProgram(sim, socket, out);
        QTextStream in(&file);
        // Stops at the end of the file or at quit. Returning then destroys sim, so the connected
        // program loses the port.
        while (!in.atEnd() && Run(sim, in.readLine(), out)) {
        }
        return 0;
    }
    // The interactive mode does not wait for a program: commands act at once and status notes
    // whether one is connected.
    QTextStream in(stdin);
    out << "commands: c d r k | cts on|off | pulse cts MS | repeat cts PERIOD | flood cts N | "
           "wait MS | status | quit  (--help for more)"
        << Qt::endl;
    QString line;
    // Ends at end of input (Ctrl+D) or at quit.
    while (in.readLineInto(&line) && Run(sim, line, out)) {
    }
    return 0;
}
