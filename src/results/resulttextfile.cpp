#include "results/resulttextfile.h"

#include "platform/base/textcodec.h"
#include "results/resulttext.h"

namespace results {

std::vector<const RankedList*> ListsInOrder(const ResultList& list) {
    std::vector<const RankedList*> lists{&list.overall};
    for (const RankedList& c : list.classes) {
        lists.push_back(&c);
    }
    return lists;
}

namespace {

QString Cell(const QString& text, QChar sep) {
    if (text.contains(sep) || text.contains(u'"') || text.contains(u'\n') || text.contains(u'\r')) {
        QString quoted = text;
        quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        return u'"' + quoted + u'"';
    }
    return text;
}

QString Line(const QStringList& cells, QChar sep) {
    QStringList out;
    out.reserve(cells.size());
    for (const QString& c : cells) {
        out.append(Cell(c, sep));
    }
    return out.join(sep) + QStringLiteral("\r\n");
}

}  // namespace

QString ResultText(const ResultList& list, const EventSettings& settings, const QDate& date,
                   QChar sep) {
    QString text = Line({QStringLiteral("Wertung")}, sep) +
                   Line({SettingsLine(settings, date)}, sep) + QStringLiteral("\r\n");
    for (const RankedList* ranked : ListsInOrder(list)) {
        text += Line({ranked->title}, sep);
        text += Line(ResultColumns(), sep);
        for (const QStringList& row : ResultRows(*ranked, list)) {
            text += Line(row, sep);
        }
        text += QStringLiteral("\r\n");
    }
    return text;
}

QByteArray ResultTextBytes(const ResultList& list, const EventSettings& settings, const QDate& date,
                           QChar sep) {
    return platform::EncodeFileText(ResultText(list, settings, date, sep));
}

}  // namespace results
