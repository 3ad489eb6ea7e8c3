// barrier-sim: drives the CTS and DSR lines of a simulated serial port, so
// that the timer can be shown and tested without light barriers.
//
//   barrier-sim [--socket PATH] [--script FILE]
//
// Map a port to it, e.g. PISTAVO_COM1=sim:/run/user/1000/pistavo-barrier.sock
// (or the port override in the settings store), then type commands:
//   c / d          toggle CTS / DSR
//   r / k          toggle RING / carrier (RLSD)
//   cts on|off     set a line (also dsr, ring, rlsd)
//   pulse cts MS   on, then off after MS milliseconds (a car in the beam)
//   wait MS        pause (scripts)
//   status         show the lines
//   quit
#include "platform/barriersim.h"
#include "platform/serialapi.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTextStream>

#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

QString DefaultSocket() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString dir = runtime.isEmpty() ? QDir::tempPath() : runtime;
    return dir + QStringLiteral("/pistavo-barrier-%1.sock").arg(getuid());
}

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

QString Describe(std::uint32_t s) {
    return QStringLiteral("CTS %1  DSR %2  RING %3  RLSD %4  (0x%5)")
        .arg(s & platform::MS_CTS_ON ? "on" : "off", s & platform::MS_DSR_ON ? "on" : "off",
             s & platform::MS_RING_ON ? "on" : "off", s & platform::MS_RLSD_ON ? "on" : "off")
        .arg(s, 4, 16, QLatin1Char('0'));
}

// Runs one command; false for quit or end of input.
bool Run(platform::BarrierSimServer& sim, const QString& line, QTextStream& out) {
    const QStringList w = line.trimmed().toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (w.isEmpty() || w[0].startsWith(QLatin1Char('#'))) {
        return true;
    }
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
        const int ms = w.size() > 2 ? w[2].toInt() : 50;
        sim.SetLines(now | LineBit(w[1]));
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        sim.SetLines(sim.Lines() & ~LineBit(w[1]));
    } else if (cmd == QLatin1String("wait") && w.size() == 2) {
        std::this_thread::sleep_for(std::chrono::milliseconds(w[1].toInt()));
        return true;
    } else if (cmd != QLatin1String("status")) {
        out << "unknown command: " << line.trimmed() << Qt::endl;
        return true;
    }
    out << Describe(sim.Lines()) << (sim.Connected() ? "" : "  [no program connected]") << Qt::endl;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString socket = DefaultSocket();
    QString script;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--socket") && i + 1 < args.size()) {
            socket = args[++i];
        } else if (args[i] == QLatin1String("--script") && i + 1 < args.size()) {
            script = args[++i];
        } else {
            std::fprintf(stderr, "usage: barrier-sim [--socket PATH] [--script FILE]\n");
            return 2;
        }
    }
    QTextStream out(stdout);
    platform::BarrierSimServer sim;
    if (const QString error = sim.Listen(socket); !error.isEmpty()) {
        out << "cannot listen on " << socket << ": " << error << Qt::endl;
        return 1;
    }
    out << "simulated port at sim:" << socket << Qt::endl
        << "e.g. PISTAVO_COM1=sim:" << socket << Qt::endl;

    if (!script.isEmpty()) {
        QFile file(script);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            out << "cannot read " << script << Qt::endl;
            return 1;
        }
        // Give the program a moment to connect before the first change.
        while (!sim.Connected()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        QTextStream in(&file);
        while (!in.atEnd() && Run(sim, in.readLine(), out)) {
        }
        return 0;
    }
    QTextStream in(stdin);
    out << "commands: c d r k | cts on|off | pulse cts MS | wait MS | status | quit" << Qt::endl;
    QString line;
    while (in.readLineInto(&line) && Run(sim, line, out)) {
    }
    return 0;
}
