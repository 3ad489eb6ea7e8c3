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
//   journal_child eventday <start list>
//                          the real window with the real settings file and
//                          serial ports ($PISTAVO_COM1): loads the start
//                          list, times its first driver, sets the light
//                          barrier on COM1 (no laps, no lock time) in the
//                          settings dialog, waits until the settings file
//                          holds it, starts the next driver's run and
//                          prints "READY".
//   journal_child terminate
//                          the real window with the real settings file, its
//                          termination signals handled as the program does:
//                          times a run, sets the track length to 250 m and
//                          prints "READY"; a SIGTERM then ends it.
#include "app/cfgdialog.h"
#include "app/fakeservices.h"
#include "app/formmain.h"
#include "app/journalkeeper.h"
#include "app/startlistsession.h"
#include "app/termsignal.h"
#include "platform/serial/linuxserial.h"
#include "platform/serial/portmap.h"
#include "protocol/protocolfiles.h"
#include "protocol/protocoljournal.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QThread>
#include <QToolButton>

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

int RunEventDay(QApplication& app, const QString& startList) {
    FakeAppServices fakes;
    platform::FileRegistry registry(platform::DefaultRegistryFilePath());
    platform::PortMap map(platform::EnvironmentPortOverrides());
    platform::LinuxSerialApi serial(map, fakes.ticks);
    AppServices services = fakes.Services(QDir::home().filePath(QStringLiteral("pistavo")));
    services.registry = &registry;
    services.serial = &serial;
    services.stateFolder = DefaultJournalFolder();
    TFormMain form(services);
    form.show();
    form.activateWindow();
    if (!QTest::qWaitForWindowActive(&form)) {
        return 2;
    }
    QCoreApplication::processEvents();
    auto key = [](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    };

    form.Participant->OnStartListFileName = [startList](ParticipantEntry&) { return startList; };
    QTest::mouseClick(form.Participant->bDB(), Qt::LeftButton);
    form.PanelLeft->setFocus();
    key(Qt::Key_F5);
    fakes.ticks.Advance(31250);
    for (int lap = 0; lap < form.Settings.Laps; ++lap) {
        key(Qt::Key_F4);
    }
    key(Qt::Key_F9);
    key(Qt::Key_0, Qt::AltModifier);

    fakes.modal.Push([](QDialog& dialog) {
        auto& cfg = dynamic_cast<TCfgDialog&>(dialog);
        cfg.cbPort->setCurrentIndex(cfg.cbPort->findData(1));
        cfg.seLaps->setValue(0);
        cfg.seWait->setValue(0);
        return QDialog::Accepted;
    });
    QTest::mouseClick(form.bCFG, Qt::LeftButton);
    if (form.Settings.Port != 1 || !form.ComPort->Connected()) {
        return 3;
    }
    // Written by itself, soon after the change; nothing here closes or saves.
    platform::FileRegistry reader(platform::DefaultRegistryFilePath());
    const QString startListFile =
        StartListSession::FilePathBesideJournal(form.JournalKeeper().Journal()->FilePath());
    QElapsedTimer since;
    since.start();
    const bool written = QTest::qWaitFor(
        [&] {
            const auto k = reader.OpenKey(form.SettingsKeyPath(), false);
            const auto port = k ? k->ReadValue(QStringLiteral("Port")) : std::nullopt;
            return port && port->AsDword() == 1u && QFileInfo::exists(startListFile);
        },
        20000);
    if (!written) {
        return 4;
    }
    Print("WRITTEN " + QByteArray::number(since.elapsed()));
    key(Qt::Key_F5);  // the next driver's run is under way when the program is killed
    if (!form.JournalKeeper().Journal()->Flush()) {
        return 5;
    }
    Print("READY");
    return app.exec();
}

int RunTerminate(QApplication& app) {
    FakeAppServices fakes;
    platform::FileRegistry registry(platform::DefaultRegistryFilePath());
    AppServices services = fakes.Services(QDir::home().filePath(QStringLiteral("pistavo")));
    services.registry = &registry;
    services.stateFolder = DefaultJournalFolder();
    TFormMain form(services);
    const TerminationSignal termination([&form] { form.Terminate(); });
    if (!termination.Installed()) {
        return 2;
    }
    form.show();
    form.activateWindow();
    if (!QTest::qWaitForWindowActive(&form)) {
        return 3;
    }
    QCoreApplication::processEvents();
    form.Settings.Laps = 0;
    form.UpdateProtocolCommands();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
    fakes.ticks.Advance(25000);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F9);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_0, Qt::AltModifier);
    // Settings are locked while a run is timed: after RESET.
    fakes.modal.Push([](QDialog& dialog) {
        auto& cfg = dynamic_cast<TCfgDialog&>(dialog);
        cfg.seLen->setValue(250);
        return QDialog::Accepted;
    });
    QTest::mouseClick(form.bCFG, Qt::LeftButton);
    if (form.Settings.Length != 250 || !form.JournalKeeper().Journal()->Flush()) {
        return 4;
    }
    Print("READY");
    const int result = app.exec();
    form.FormDestroy();
    Print("ENDED");
    return result;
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
    if (args.value(1) == QLatin1String("terminate")) {
        return RunTerminate(app);
    }
    if (args.value(1) == QLatin1String("eventday") && args.size() == 3) {
        return RunEventDay(app, args[2]);
    }
    if (args.value(1) == QLatin1String("journal") && args.size() == 4) {
        return RunJournal(args[2], args[3]);
    }
    std::fprintf(stderr,
                 "usage: journal_child window | journal <folder> <file> | rows burst|paced | "
                 "eventday <start list> | terminate\n");
    return 1;
}
