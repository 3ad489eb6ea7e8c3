#pragma once

// Shared helpers of the fuzz targets: a failed property prints what differs
// and aborts, so libFuzzer keeps the input as a crash.

#include <QString>

#include <cstdio>
#include <cstdlib>

namespace fuzzcheck {

inline QString Shown(const QString& text) {
    QString out;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x20 && u < 0x7F && u != u'\\') {
            out += c;
        } else {
            out += QStringLiteral("\\u%1").arg(static_cast<unsigned>(u), 4, 16, QLatin1Char('0'));
        }
    }
    return out;
}

[[noreturn]] inline void Fail(const char* what, const QString& expected, const QString& got) {
    std::fprintf(stderr, "%s\n  expected: %s\n  got:      %s\n", what,
                 qPrintable(Shown(expected)), qPrintable(Shown(got)));
    std::abort();
}

}  // namespace fuzzcheck
