// The program side of the kill tests: started as a child process and killed
// hard (SIGKILL) by tests/app/journalkill_test.cpp.
//
//   journal_child window   the real window, with the real journal in
//                          $XDG_STATE_HOME/pistavo, times a run and starts
//                          the next; prints its rows as JSON lines and
//                          "READY" once they are in the journal, then waits.
//   journal_child journal <folder> <file>
//                          appends rows to a journal and saves the protocol
//                          to file now and then, without end; prints the
//                          number of rows on the disk after each flush.
//   journal_child rows burst|paced
//                          the real window appends rows to its protocol
//                          without end, in bursts of a thousand or one a
//                          millisecond; prints each row's number once
//                          the window has taken it, that is, shown it.
#include "app/fakeservices.h"
#include "app/formmain.h"
#include "app/journalkeeper.h"
#include "protocol/protocolfiles.h"
#include "protocol/protocoljournal.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QThread>

#include <csignal>
#include <cstdio>

namespace {

void Print(const QByteArray& line) {
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int RunWindow(QApplication& app) {
    FakeAppServices fakes;
    AppServices services = fakes.Services(QDir::home().filePath(QStringLiteral("pistavo")));
    services.stateFolder = DefaultJournalFolder();
    TFormMain form(services);
    form.show();
    form.activateWindow();
    if (!QTest::qWaitForWindowActive(&form)) {
        return 2;
    }
    QCoreApplication::processEvents();  // the start-up question (none: no journal yet)
    form.Settings.Laps = 2;
    form.UpdateProtocolCommands();
    auto key = [&form](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &form;
        QTest::keyClick(target, key, modifiers);
    };
    key(Qt::Key_F5);
    fakes.ticks.Advance(1500);
    key(Qt::Key_F4);
    fakes.ticks.Advance(1520);
    key(Qt::Key_F4);
    fakes.ticks.Advance(990);
    key(Qt::Key_F9);
    key(Qt::Key_0, Qt::AltModifier);
    // The next run is under way when the program is killed.
    key(Qt::Key_F5);
    fakes.ticks.Advance(1234);
    key(Qt::Key_F4);
    if (!form.JournalKeeper().Journal() || !form.JournalKeeper().Journal()->Flush()) {
        return 3;
    }
    const auto& rows = form.PanelProtokoll->Store().AllRows();
    for (std::size_t r = 1; r < rows.size(); ++r) {
        Print(QJsonDocument(QJsonArray{rows[r][0], rows[r][1], rows[r][2]})
                  .toJson(QJsonDocument::Compact));
    }
    Print("READY");
    return app.exec();
}

ProtocolRow NumberedRow(int i) {
    return {QStringLiteral(" Nr.:"), QString::number(i), QStringLiteral("Läufer %1").arg(i)};
}

int RunJournal(const QString& folder, const QString& file) {
    auto journal = ProtocolJournal::Open(folder);
    if (!journal) {
        return 2;
    }
    ProtocolStore store;
    for (int i = 0;; ++i) {
        journal->Record(ProtocolChange::Appended(NumberedRow(i)));
        store.Append(NumberedRow(i));
        if (i % 5 == 4) {
            if (!WriteTextFileAtomic(file, ProtocolTabText(store))) {
                return 3;
            }
            journal->Record(ProtocolChange::SavedMark());
        }
        if (i % 2 == 1) {
            if (!journal->Flush()) {
                return 4;
            }
            Print(QByteArray::number(i + 1));
        }
    }
}

int RunRows(QApplication& app, bool burst) {
    FakeAppServices fakes;
    AppServices services = fakes.Services(QDir::home().filePath(QStringLiteral("pistavo")));
    services.stateFolder = DefaultJournalFolder();
    TFormMain form(services);
    form.show();
    QCoreApplication::processEvents();
    if (!form.JournalKeeper().Journal()) {
        return 3;
    }
    QByteArray out;
    for (int i = 0;; ++i) {
        const ProtocolRow row = NumberedRow(i);
        form.PanelProtokoll->AddProtocolRow(row[0], row[1], row[2]);
        out = QByteArray::number(i);
        Print(out);
        if (!burst) {
            QThread::usleep(1000);
            app.processEvents();
        } else if (i % 1000 == 999) {
            app.processEvents();
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.value(1) == QLatin1String("window")) {
        return RunWindow(app);
    }
    if (args.value(1) == QLatin1String("rows") && args.size() == 3) {
        return RunRows(app, args[2] == QLatin1String("burst"));
    }
    if (args.value(1) == QLatin1String("journal") && args.size() == 4) {
        return RunJournal(args[2], args[3]);
    }
    std::fprintf(stderr,
                 "usage: journal_child window | journal <folder> <file> | rows burst|paced\n");
    return 1;
}
