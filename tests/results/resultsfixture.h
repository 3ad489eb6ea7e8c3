/*
 * Builds protocol tables in the run controller's row layout and turns them into ProtocolRun values
 * through ExtractRuns, plus a one-line ranking summary and QString printing for failures. A
 * ProtocolRows starts with a heading row, and each Run call appends one block. Runs then reads the
 * rows as they stand, so rows() edits made beforehand are seen.
 */
#pragma once

#include "results/runs.h"
#include "results/scoring.h"

#include <QString>
#include <QStringList>

#include <ostream>

#include <array>
#include <vector>

// A protocol written the way the run controller writes it, for tests that
// need runs, penalties and ranks without a window.
class ProtocolRows {
  public:
    using Row = std::array<QString, 3>;

    // The heading row comes first, so the first run block starts at row 1.
    ProtocolRows() { rows_.push_back({QStringLiteral("\u00a0"), "Zeit", "Km/h"}); }

    // One run block; an empty stop text leaves the run unfinished.
    ProtocolRows& Run(int number, const QString& name, const QString& start, const QString& stop,
                      bool separator = true) {
        // A block is a number row, a start row, an optional split and stop pair, and the closing
        // "-" row.
        rows_.push_back({QStringLiteral(" Nr.:"), QString::number(number), name});
        rows_.push_back({QStringLiteral("Start:"), start, QString()});
        // Without a stop row the block holds only the number and start rows.
        if (!stop.isEmpty()) {
            rows_.push_back(
                {QStringLiteral("100 m"), QStringLiteral("005,00"), QStringLiteral("72,0")});
            rows_.push_back({QStringLiteral("Stopp:"), stop, QStringLiteral("  72,00")});
        }
        // Passing false leaves out the "-" row that closes the block.
        if (separator) {
            rows_.push_back({QStringLiteral("-"), QString(), QString()});
        }
        return *this;
    }

    // Tests can change or remove rows before calling Runs.
    std::vector<Row>& rows() { return rows_; }

    std::vector<results::ProtocolRun> Runs() const {
        // The accessor takes column then row and returns views into rows_, so rows_ must stay
        // unchanged while ExtractRuns reads.
        return results::ExtractRuns(static_cast<int>(rows_.size()), [this](int col, int row) {
            return QStringView(rows_[row][col]);
        });
    }

  private:
    std::vector<Row> rows_;
};

// A ranked list in one line: "1.#2=60,00 | 2.#1=60,00 +0,00/+0,00 | -#3 (reason)".
inline QString Summary(const results::RankedList& list, const results::ResultList& all) {
    QStringList parts;
    for (std::size_t i = 0; i < list.classified.size(); ++i) {
        const results::RankRow& row = list.classified[i];
        const results::ParticipantResult& p = all.participants[row.participant];
        QString text =
            QStringLiteral("%1.#%2=%3")
                .arg(row.rank)
                .arg(p.startNumber)
                .arg(QString::number(p.totalMs / 1000) + u',' +
                     QStringLiteral("%1").arg(p.totalMs % 1000 / 10, 2, 10, QLatin1Char('0')));
        // The leader gets no gaps. Later rows get both gaps with two decimals and a decimal comma.
        if (i > 0) {
            text += QStringLiteral(" +%1/+%2")
                        .arg(row.gapToLeaderMs / 1000.0, 0, 'f', 2)
                        .arg(row.gapToAheadMs / 1000.0, 0, 'f', 2)
                        .replace(u'.', u',');
        }
        parts.append(text);
    }
    for (int index : list.unclassified) {
        parts.append(QStringLiteral("-#%1 (%2)")
                         .arg(all.participants[index].startNumber)
                         .arg(all.participants[index].reason));
    }
    return parts.join(QStringLiteral(" | "));
}

// Readable failures for texts.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE
