// The program side of the results window test: started as a child process
// with its state folder in $XDG_STATE_HOME, killed hard (SIGKILL) by
// resultswindow_test.cpp once it printed "READY".
//
// It loads a start list with classes, times two runs of three participants
// with the run keys, opens the results window with F7, chooses the sum of
// two runs, enters a pylon and a DNF by keyboard, then waits to be killed.
// Exits with a code of its own when a step does not do what it should.
// Prints "FOCUS main" when opening the results window left the keyboard
// with the main window.
//
//   results_child entries   the real window with its journal times one run,
//                           then enters penalties and start-list batches
//                           without end, each in the event store; prints how
//                           many changes are committed after each one, for
//                           eventkill_test.cpp to kill it at any moment.
#include "app/fakeservices.h"
#include "app/formmain.h"
#include "app/journalkeeper.h"
#include "app/resultswiring.h"
#include "protocol/protocolpanel.h"
#include "results/window/resultswindow.h"
#include "results/window/runsmodel.h"
#include "startlist/participantentry.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <cstdio>

namespace {

void Print(const QByteArray& line) {
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int Run(QApplication& app) {
    FakeAppServices fakes;
    AppServices services = fakes.Services(QDir::home().filePath(QStringLiteral("pistavo")));
    services.stateFolder = QDir(qEnvironmentVariable("XDG_STATE_HOME")).filePath("pistavo");
    TFormMain form(services);
    form.show();
    form.activateWindow();
    if (!QTest::qWaitForWindowActive(&form)) {
        return 2;
    }
    QCoreApplication::processEvents();
    form.Settings.Laps = 0;
    form.UpdateProtocolCommands();

    const QString list = QDir::home().filePath(QStringLiteral("startliste.csv"));
    QFile file(list);
    if (!file.open(QIODevice::WriteOnly)) {
        return 3;
    }
    file.write("Nr;Name;Klasse\r\n1;Anna;A\r\n2;Ben;A\r\n3;Cleo;B\r\n");
    file.close();
    const auto loadList = [&] {
        fakes.modal.Push([&](QDialog& dialog) {
            static_cast<QFileDialog&>(dialog).selectFile(list);
            return QDialog::Accepted;
        });
        QTest::mouseClick(form.Participant->bDB(), Qt::LeftButton);
    };
    const auto key = [&](Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &form;
        QTest::keyClick(target, k, modifiers);
    };
    const auto timeRun = [&](int ms) {
        key(Qt::Key_F5);
        fakes.ticks.Advance(static_cast<std::uint32_t>(ms));
        key(Qt::Key_F9);
        key(Qt::Key_0, Qt::AltModifier);
    };
    loadList();
    timeRun(30000);  // Anna
    timeRun(31000);  // Ben
    timeRun(29000);  // Cleo
    loadList();
    timeRun(28500);
    timeRun(30500);
    timeRun(33000);

    key(Qt::Key_F7);
    results::ResultsWindow& window = form.Results().Window();
    if (!QTest::qWaitForWindowExposed(&window)) {
        return 4;
    }
    QCoreApplication::processEvents();
    if (QApplication::activeWindow() == &form) {
        Print("FOCUS main");
    }

    // From here the operator works in the results window.
    window.activateWindow();
    if (!QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; }, 20000)) {
        return 6;
    }
    // Keys go to the window as the system delivers them: to its focus widget.
    const auto type = [&](Qt::Key k) { QTest::keyClick(window.windowHandle(), k); };
    window.cbRule->setFocus();
    type(Qt::Key_Down);  // "Summe der Läufe"

    QTableView* table = window.RunTable;
    const auto cell = [&](int row, int column) { return table->model()->index(row, column); };
    table->setFocus();
    // Anna's first run: one pylon, typed.
    table->setCurrentIndex(cell(0, results::RunsModel::Pylons));
    type(Qt::Key_1);
    type(Qt::Key_Return);
    if (form.Results().Events().Data().runs.size() != 1) {
        return 9;
    }
    // Ben's second run: "nicht beendet" from the status list.
    table->setCurrentIndex(cell(4, results::RunsModel::Status));
    type(Qt::Key_F2);
    if (!qobject_cast<QComboBox*>(QApplication::focusWidget())) {
        return 5;
    }
    for (int i = 0; i < 4; ++i) {
        type(Qt::Key_Down);
    }
    type(Qt::Key_Return);
    QCoreApplication::processEvents();
    // Both entries are in the event store (and so on the disk), and no
    // error was shown on the way: only the two start-list dialogs.
    if (form.Results().Events().Data().runs.size() != 2) {
        return 7;
    }
    if (fakes.modal.Shown() != QStringList{"QFileDialog", "QFileDialog"}) {
        return 8;
    }
    Print("READY");
    return app.exec();
}

// The change with number i, as eventkill_test.cpp expects it back.
int Entries(QApplication&) {
    FakeAppServices fakes;
    AppServices services = fakes.Services(QDir::home().filePath(QStringLiteral("pistavo")));
    services.stateFolder = QDir(qEnvironmentVariable("XDG_STATE_HOME")).filePath("pistavo");
    TFormMain form(services);
    form.show();
    QCoreApplication::processEvents();
    form.PanelProtokoll->AddProtocolRow(QStringLiteral(" Nr.:"), QStringLiteral("1"),
                                        QStringLiteral("Anna"));
    form.PanelProtokoll->AddProtocolRow(QStringLiteral("Start:"), QStringLiteral("9:00.00"), {});
    form.PanelProtokoll->AddProtocolRow(QStringLiteral("Stopp:"), QStringLiteral("030,00"), {});
    form.PanelProtokoll->AddProtocolRow(QStringLiteral("-"), {}, {});
    if (!form.JournalKeeper().Journal() || !form.JournalKeeper().Journal()->Flush()) {
        return 3;
    }
    results::EventStore& events = form.Results().Events();
    for (int i = 0;; ++i) {
        if (i % 5 == 4) {  // a start list: many rows in one transaction
            QMap<int, results::ParticipantInfo> batch;
            for (int n = 0; n < 40; ++n) {
                batch.insert(i * 100 + n, {QStringLiteral("Teilnehmer %1").arg(i * 100 + n),
                                           QStringLiteral("K%1").arg(n % 4),
                                           {},
                                           {}});
            }
            events.SetParticipants(batch);
        } else {
            events.SetRunEntry(QStringLiteral("k%1").arg(i),
                               {i % 9 + 1, i % 3, results::RunStatus::Auto});
        }
        if (!fakes.modal.Shown().isEmpty()) {
            return 5;  // a write failed: the rest would prove nothing
        }
        Print(QByteArray::number(i + 1));
    }
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (QCoreApplication::arguments().value(1) == QLatin1String("entries")) {
        return Entries(app);
    }
    return Run(app);
}
