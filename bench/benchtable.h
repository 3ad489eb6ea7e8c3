#pragma once

// Shared by every benchmark: figures are printed as rows of one Markdown
// table, which bench/run-benchmarks gathers from all benchmark programs.
// A row: | benchmark | figure | result | compared with | ratio | target |

#include <QElapsedTimer>
#include <QFile>
#include <QString>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace bench {

inline void Row(const std::string& benchmark, const std::string& figure, const std::string& result,
                const std::string& reference = "", const std::string& ratio = "",
                const std::string& target = "") {
    std::printf("| %s | %s | %s | %s | %s | %s |\n", benchmark.c_str(), figure.c_str(),
                result.c_str(), reference.c_str(), ratio.c_str(), target.c_str());
    std::fflush(stdout);
}

inline std::string Fixed(double value, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

inline std::string Ratio(double value, double reference) {
    return reference > 0 ? Fixed(value / reference, 2) + "x" : "-";
}

// Repeated figures of one piece of work.
struct Spread {
    double min = 0;
    double median = 0;
    double max = 0;

    std::string Ms() const {
        return Fixed(min, 1) + " / " + Fixed(median, 1) + " / " + Fixed(max, 1) + " ms";
    }
};

inline Spread SpreadOf(std::vector<double> values) {
    Spread s;
    if (values.empty()) {
        return s;
    }
    std::sort(values.begin(), values.end());
    s.min = values.front();
    s.max = values.back();
    const std::size_t n = values.size();
    s.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return s;
}

// Milliseconds of wall time of work, run warmUp times unmeasured first and
// then repeats times measured.
inline Spread TimeMs(const std::function<void()>& work, int repeats = 7, int warmUp = 2) {
    for (int i = 0; i < warmUp; ++i) {
        work();
    }
    std::vector<double> ms;
    for (int i = 0; i < repeats; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    return SpreadOf(ms);
}

// Process figures that do not depend on how busy the machine is.
struct ProcessUsage {
    double cpuSeconds = 0;       // user + system, all threads
    long voluntarySwitches = 0;  // the process gave up the CPU to wait: wake-ups
    long writeCalls = 0;         // write system calls (requests to the X server among them)

    static ProcessUsage Now() {
        ProcessUsage u;
        rusage r{};
        getrusage(RUSAGE_SELF, &r);
        u.cpuSeconds = static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
                       static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
        u.voluntarySwitches = r.ru_nvcsw;
        QFile io(QStringLiteral("/proc/self/io"));
        if (io.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : io.readAll().split('\n')) {
                if (line.startsWith("syscw:")) {
                    u.writeCalls = line.mid(6).trimmed().toLong();
                }
            }
        }
        return u;
    }
};

// CPU seconds (user + system) of another process, from /proc; 0 if unknown.
inline double ProcessCpuSeconds(long pid) {
    if (pid <= 0) {
        return 0;
    }
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QByteArray text = stat.readAll();
    // Fields after the command name, which ends at the last ')'.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) {
        return 0;
    }
    const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    return (fields[11].toDouble() + fields[12].toDouble()) / ticks;
}

// Resident memory of a process in MiB (VmRSS), 0 if unknown.
inline double ResidentMiB(long pid = 0) {
    QFile status(pid > 0 ? QStringLiteral("/proc/%1/status").arg(pid)
                         : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
    return 0;
}

}  // namespace bench
