// Start-up and shut-down of the real window: settings through the store, the
// stored port, the settings dialog during a run, and a light-barrier run on a
// simulated port.
#include "windowfixture.h"

#include "platform/serial/barriersim.h"
#include "platform/serial/linuxserial.h"
#include "platform/serial/portmap.h"
#include "protocol/protocolpanel.h"
#include "serial/serialtestsupport.h"
#include "timing/formatting.h"

#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QMessageBox>
#include <QSpinBox>

#include <atomic>

#include <sys/stat.h>

namespace {

// Key path that the helpers below read and write.
constexpr const char* kKey = "\\Software\\pistavo";

class StartupTest : public WindowTest {
  protected:
    // Build is left to each test, so that values can be stored before the window reads them.
    void SetUp() override {}  // each test stores what it needs first

    // Opens the key with create set, so the first Store also creates the key.
    void Store(const QString& name, std::uint32_t value) {
        registry.OpenKey(QString::fromLatin1(kKey), true)
            ->WriteValue(name, platform::RegValue::Dword(value));
    }
    // Returns nullopt when the key or the value is missing, or when the value is not a dword.
    std::optional<std::uint32_t> Stored(const QString& name) {
        auto key = registry.OpenKey(QString::fromLatin1(kKey), false);
        if (!key) {
            return std::nullopt;
        }
        auto value = key->ReadValue(name);
        return value ? value->AsDword() : std::nullopt;
    }
};

// On a first start Laps is 5 and the lock interval is 5000 ms; with the default port nothing is
// connected and the lamp stays hidden.
TEST_F(StartupTest, FirstStartUsesDefaultsAndShutDownWritesEighteenValues) {
    Build();
    EXPECT_EQ(form->Settings.Laps, 5);
    EXPECT_EQ(form->TimerGesperrt->Interval(), 5000u);
    EXPECT_FALSE(form->ComPort->Connected());
    EXPECT_FALSE(form->LedSignal->isVisible());
    form->FormDestroy();
    // Stored returns only dwords, so the two sound paths are checked through the key directly
    // below.
    for (const char* name : {"Port", "Alg", "Left", "Top", "Width", "Height", "Acc", "C0", "C1",
                             "C2", "C3", "C4", "Length", "Laps", "Speed", "WaitStart"}) {
        EXPECT_TRUE(Stored(QString::fromLatin1(name)).has_value()) << name;
    }
    auto opened = registry.OpenKey(QString::fromLatin1(kKey), false);
    EXPECT_TRUE(opened->ReadValue(QStringLiteral("Sound1")).has_value());
    EXPECT_TRUE(opened->ReadValue(QStringLiteral("Sound2")).has_value());
}

TEST_F(StartupTest, SettingsSurviveARestart) {
    Build();
    TSettings& s = form->Settings;
    s.Alg = 1;
    s.Acc = 1;
    s.Sound1 = QStringLiteral("/x/a.wav");
    s.Sound2 = QStringLiteral("/x/b.wav");
    s.C0 = 0x000080;
    s.C1 = 0x101010;
    s.C2 = 0x00FF00;
    s.C3 = 0xFF0000;
    s.C4 = 0x123456;
    s.Length = 1500;
    s.Laps = 3;
    s.Speed = 0;
    form->TimerGesperrt->SetInterval(2500);  // the store writes the timer's interval
    form->resize(760, 560);                  // within the test screen of 800 x 600
    form->FormDestroy();
    // The window is destroyed before the second Build, so the restart reads only what the
    // shut-down wrote.
    form.reset();

    Build();
    const TSettings& r = form->Settings;
    EXPECT_EQ(r.Alg, 1);
    EXPECT_EQ(r.Acc, 1);
    EXPECT_EQ(r.Sound1, "/x/a.wav");
    EXPECT_EQ(r.Sound2, "/x/b.wav");
    EXPECT_EQ(r.C0, 0x000080u);
    EXPECT_EQ(r.C4, 0x123456u);
    EXPECT_EQ(r.Length, 1500);
    EXPECT_EQ(r.Laps, 3);
    EXPECT_EQ(r.Speed, 0);
    EXPECT_EQ(r.WaitStart, 2500u);
    EXPECT_EQ(form->TimerGesperrt->Interval(), 2500u);
    EXPECT_EQ(form->width(), 760);
    EXPECT_EQ(form->height(), 560);
    // Speed 0 keeps the speed display hidden after the restart.
    EXPECT_FALSE(form->PanelTimerOwner->SpeedShown());
}

// A settings file edited by hand: what reads is applied, and the user is told
// once, after the start-up sequence, which lines did not read.
TEST_F(StartupTest, UnreadableSettingsLinesAreToldOnceAtStart) {
    // For this test the fixture's registry is replaced by a FileRegistry on a hand-written file.
    const QString file = dir.filePath(QStringLiteral("cfg/HKEY_CURRENT_USER.reg"));
    QDir().mkpath(dir.filePath(QStringLiteral("cfg")));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file's sixth line, Left, does not read as a dword, and its ninth holds an unquoted
    // value; the notice lists both as "(Zeilen 6, 9)". Port and Alg come before the bad line and
    // still read.
    f.write(
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\pistavo]\r\n"
        "\"Port\"=dword:00000000\r\n\"Alg\"=dword:00000001\r\n\"Left\"=dword:zz90\r\n"
        "\r\n[HKEY_CURRENT_USER\\Software\\pistavo\\Ports]\r\n\"COM3\"=/dev/ttyUSB0\r\n");
    f.close();
    platform::FileRegistry fileRegistry(file);
    services.registry = &fileRegistry;
    QStringList notices;
    // Each message box is recorded with its objectName, so the check can tell the settings notice
    // apart from any other message.
    modal.Push([&](QDialog& dialog) {
        if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
            notices << box->objectName() + QLatin1Char(':') + box->text();
        }
        return int(QDialog::Accepted);
    });
    Build();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].startsWith(QStringLiteral("SettingsNotice:")))
        << notices[0].toStdString();
    EXPECT_TRUE(notices[0].contains(file)) << notices[0].toStdString();
    EXPECT_TRUE(notices[0].contains(QStringLiteral("(Zeilen 6, 9)"))) << notices[0].toStdString();
    EXPECT_EQ(form->Settings.Alg, 1);
    EXPECT_EQ(modal.Shown().size(), 1);
    form->FormDestroy();
    form.reset();
    // The registry pointer is set back to the fixture's before fileRegistry goes out of scope.
    services.registry = &registry;
}

// A typo early in the real settings file costs only that value: the values
// after it still read, the shut-down writes a readable line in its place
// (the dated copy keeps the original), and the next starts read the file
// cleanly, without the notice and without further copies.
TEST_F(StartupTest, ATypoCostsOnlyItsValueAndIsMendedByTheShutDown) {
    QDir().mkpath(dir.filePath(QStringLiteral("cfg")));
    const QString file = dir.filePath(QStringLiteral("cfg/HKEY_CURRENT_USER.reg"));
    QByteArray original = [] {
        QFile f(QStringLiteral(PISTAVO_TEST_DATA "/all_values.reg"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    ASSERT_TRUE(original.contains("\"Port\"=dword:00000003"));
    // Only Port's line is broken; every other value of all_values.reg stays as it was.
    original.replace("\"Port\"=dword:00000003", "\"Port\"=dword:0000000x");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(original);
    }
    const auto copies = [&] {
        return QDir(dir.filePath(QStringLiteral("cfg")))
            .entryList({QStringLiteral("HKEY_CURRENT_USER-*.reg")}, QDir::Files);
    };
    // Three starts on the same file: the first shows the notice and makes the dated copy, its
    // shut-down rewrites Port, and the later starts find nothing to report and make no further
    // copy.
    for (int start = 1; start <= 3; ++start) {
        platform::FileRegistry fileRegistry(file);
        services.registry = &fileRegistry;
        modal.Clear();
        modal.Push([](QDialog&) { return int(QDialog::Accepted); });
        Build();
        EXPECT_EQ(modal.Shown().size(), start == 1 ? 1 : 0) << "start " << start;
        // Port stays at its default of 0, while every value after it still reads from the file.
        EXPECT_EQ(form->Settings.Port, 0) << start;
        EXPECT_EQ(form->Settings.Alg, 1) << start;
        EXPECT_EQ(form->Settings.Acc, 1) << start;
        EXPECT_EQ(form->Settings.C0, 0x80u) << start;
        EXPECT_EQ(form->Settings.Length, 400) << start;
        EXPECT_EQ(form->Settings.Laps, 3) << start;
        EXPECT_EQ(form->TimerGesperrt->Interval(), 2500u) << start;
        form->FormDestroy();
        form.reset();
        // Reset before this loop pass's fileRegistry is destroyed, so the fixture never keeps a
        // pointer to a destroyed registry.
        services.registry = &registry;
        ASSERT_EQ(copies().size(), 1) << start;
    }
    QFile copy(dir.filePath(QStringLiteral("cfg/") + copies()[0]));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    // The copy holds the file exactly as it was before the first shut-down, typo included.
    EXPECT_EQ(copy.readAll(), original);
}

// A line the program keeps but cannot mend (not one of its values) is told
// at the first start only. The notice says only what will happen: a dated copy before the first
// change, or, once a copy holds the lines, where that copy is.
TEST_F(StartupTest, AnUnreadableLineThatStaysIsToldOnceAndTheCopyAsItIs) {
    QDir().mkpath(dir.filePath(QStringLiteral("cfg")));
    const QString file = dir.filePath(QStringLiteral("cfg/HKEY_CURRENT_USER.reg"));
    const auto write = [&](const QByteArray& bytes) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    const auto copies = [&] {
        return QDir(dir.filePath(QStringLiteral("cfg")))
            .entryList({QStringLiteral("HKEY_CURRENT_USER-*.reg")}, QDir::Files);
    };
    // One full start and shut-down on the file; returns the text of the message box shown, or an
    // empty string when none was shown.
    const auto start = [&]() -> QString {
        platform::FileRegistry fileRegistry(file);
        services.registry = &fileRegistry;
        modal.Clear();
        QString notice;
        modal.Push([&](QDialog& dialog) {
            if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
                notice = box->text();
            }
            return int(QDialog::Accepted);
        });
        Build();
        form->FormDestroy();
        form.reset();
        services.registry = &registry;
        return notice;
    };
    // The file's sixth line is free text, not a value the program could write back in readable
    // form.
    write(
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\pistavo]\r\n"
        "\"Port\"=dword:00000000\r\n\"Alg\"=dword:00000001\r\n"
        "Notiz vom Vereinsabend\r\n");

    QString notice = start();
    EXPECT_TRUE(notice.contains(QStringLiteral("(Zeile 6)"))) << notice.toStdString();
    EXPECT_TRUE(notice.contains(QStringLiteral("legt das Programm eine Kopie")))
        << notice.toStdString();
    ASSERT_EQ(copies().size(), 1) << "made before the close changed the file";

    // Later starts show no message and add no second copy.
    EXPECT_EQ(start(), QString()) << "told already";
    EXPECT_EQ(start(), QString());
    EXPECT_EQ(copies().size(), 1);
}

// A settings file that is a named pipe: the start neither blocks nor reads
// it and says so in German; the shut-down reports that it cannot save and
// leaves the pipe as it is.
TEST_F(StartupTest, ASettingsFileThatIsAPipeNeitherBlocksNorIsReplaced) {
    QDir().mkpath(dir.filePath(QStringLiteral("cfg")));
    const QString file = dir.filePath(QStringLiteral("cfg/HKEY_CURRENT_USER.reg"));
    // mkfifo turns the settings path into a named pipe; opening it for reading with no writer
    // would block, and the start must avoid that.
    ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    platform::FileRegistry fileRegistry(file);
    services.registry = &fileRegistry;
    QStringList texts;
    const auto record = [&](QDialog& dialog) {
        if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
            texts << box->text();
        }
        return int(QDialog::Accepted);
    };
    modal.Push(record);
    Build();
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts[0].contains(QStringLiteral("kann nicht gelesen werden")))
        << texts[0].toStdString();
    EXPECT_TRUE(texts[0].contains(QString::fromUtf8("keine gewöhnliche Datei")))
        << texts[0].toStdString();
    // Nothing was read, so Laps keeps its default of 5.
    EXPECT_EQ(form->Settings.Laps, 5);  // the default
    // A second handler, for the message the shut-down shows when it cannot save.
    modal.Push(record);
    form->FormDestroy();
    form.reset();
    services.registry = &registry;
    ASSERT_EQ(texts.size(), 2);
    EXPECT_TRUE(texts[1].contains(QString::fromUtf8("keine gewöhnliche Datei")))
        << texts[1].toStdString();
    struct stat st {};
    // lstat looks at the path itself, so a pipe replaced by a regular file would fail this check.
    ASSERT_EQ(::lstat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// No message, but the lamp says why nothing triggers, and the port is
// taken as soon as it appears.
TEST_F(StartupTest, AStoredPortThatCannotOpenStaysSilentShowsGetrenntAndIsTakenWhenItAppears) {
    // The fake serial layer has no COM3, so opening the stored port fails.
    Store(QStringLiteral("Port"), 3);
    Build();
    EXPECT_TRUE(modal.Shown().isEmpty());
    EXPECT_FALSE(form->ComPort->Connected());
    EXPECT_EQ(form->Settings.Port, 3) << "kept, so the next start tries again";
    EXPECT_TRUE(form->LabelBarrier->isVisible());
    EXPECT_EQ(form->LabelGesperrt->text(), "Getrennt");
    EXPECT_EQ(form->LedSignal->Kind(), TLedKind::lkYellow);
    EXPECT_EQ(form->LedSignal->toolTip(),
              "COM3 (kein Gerät zugeordnet) lässt sich nicht öffnen: Gerät nicht vorhanden – "
              "neuer Versuch jede Sekunde");
    EXPECT_FALSE(form->mBarrierLock->isEnabled());
    // F12 cannot free a barrier that is not connected.
    Key(Qt::Key_F12);
    EXPECT_EQ(form->LabelGesperrt->text(), "Getrennt");

    // With no watched folders and a 20 ms interval, the retry becomes plain polling, fast enough
    // for PumpUntil.
    form->ComPort->Reconnection().SetWatchedFolders({});
    form->ComPort->Reconnection().SetIntervalMs(20);
    // Adding COM3 lets the next retry open it; the reconnection shows no message either.
    serial.AddPort(QStringLiteral("COM3"));
    ASSERT_TRUE(PumpUntil([&] { return form->ComPort->Connected(); }));
    EXPECT_TRUE(modal.Shown().isEmpty());
    EXPECT_EQ(form->LabelGesperrt->text(), "Gesperrt");
    EXPECT_EQ(form->LedSignal->Kind(), TLedKind::lkRed);
    EXPECT_EQ(form->LedSignal->toolTip(), "F12");
    EXPECT_TRUE(form->mBarrierLock->isEnabled());
    form->FormDestroy();
}

TEST_F(StartupTest, ChoosingKeineForALostPortEndsTheTryingAndHidesTheLamp) {
    Store(QStringLiteral("Port"), 3);
    Build();
    ASSERT_TRUE(form->ComPort->Lost());
    // Index 0 of the port box is the "Keine" entry; accepting it must stop the retries and hide
    // the lamp.
    modal.Push([](QDialog& dialog) {
        dynamic_cast<TCfgDialog&>(dialog).cbPort->setCurrentIndex(0);  // "Keine"
        return QDialog::Accepted;
    });
    Key(Qt::Key_E, Qt::AltModifier);
    EXPECT_EQ(form->Settings.Port, 0);
    EXPECT_FALSE(form->ComPort->Lost());
    EXPECT_FALSE(form->ComPort->Reconnection().Active());
    EXPECT_FALSE(form->LedSignal->isVisible());
}

// The adapter goes away during a run: the lamp shows it at once, F12 cannot
// free a barrier that is gone, the keys go on working, and when the adapter
// is back the barrier is free again as it was.
TEST_F(StartupTest, ABarrierLostDuringARunIsShownAndComesBackAsItWas) {
    serial.AddPort(QStringLiteral("COM1"));
    Store(QStringLiteral("Port"), 1);
    Build();
    form->ComPort->Reconnection().SetWatchedFolders({});
    // An hour between retries keeps the port lost while the checks below run.
    form->ComPort->Reconnection().SetIntervalMs(3600 * 1000);
    form->Settings.WaitStart = 0;  // START leaves the barrier free
    Key(Qt::Key_F12);
    ASSERT_EQ(form->LabelGesperrt->text(), "Frei");

    // From here every reopen fails, and the worker's next wait reports the device as gone, which
    // is what marks the port as lost.
    serial.FailAlways(platform::FakeSerialApi::Op::CreateFile, platform::winerr::kFileNotFound);
    serial.PushWaitFailure(QStringLiteral("COM1"), platform::winerr::kDeviceNotConnected);
    ASSERT_TRUE(PumpUntil([&] { return form->LabelGesperrt->text() == "Getrennt"; }));
    EXPECT_TRUE(form->LedSignal->isVisible());
    EXPECT_EQ(form->LedSignal->Kind(), TLedKind::lkYellow);
    EXPECT_EQ(form->LedSignal->toolTip(), "Verbindung zu COM1 verloren – wird neu verbunden");
    EXPECT_FALSE(form->mBarrierLock->isEnabled());
    // Clicking the lamp while the port is lost changes nothing.
    form->LedSignal->OnClick(*form->LedSignal);
    EXPECT_EQ(form->LabelGesperrt->text(), "Getrennt");
    Key(Qt::Key_F5);
    EXPECT_EQ(form->Run().State(), RunState::Lapping) << "the keys go on working";

    // Error 0 lifts the forced CreateFile failure; with a 20 ms interval the next retry
    // reconnects.
    serial.FailAlways(platform::FakeSerialApi::Op::CreateFile, 0);
    form->ComPort->Reconnection().SetIntervalMs(20);
    ASSERT_TRUE(PumpUntil([&] { return form->ComPort->Connected(); }));
    // The barrier comes back free, as it was before the loss.
    EXPECT_EQ(form->LabelGesperrt->text(), "Frei");
    EXPECT_EQ(form->LedSignal->Kind(), TLedKind::lkGreen);
    EXPECT_TRUE(form->mBarrierLock->isEnabled());
    EXPECT_TRUE(modal.Shown().isEmpty());
    form->FormDestroy();
}

TEST_F(StartupTest, AStoredPortOpensAndF12FreesTheBarrier) {
    serial.AddPort(QStringLiteral("COM1"));
    Store(QStringLiteral("Port"), 1);
    Build();
    EXPECT_EQ(form->PortWord(), 0x00010001u);
    EXPECT_TRUE(form->ComPort->Connected());
    EXPECT_TRUE(form->LedSignal->isVisible());
    EXPECT_TRUE(form->mBarrierLock->isEnabled());
    EXPECT_EQ(form->LedSignal->Kind(), TLedKind::lkRed);
    EXPECT_EQ(form->LabelGesperrt->text(), "Gesperrt");
    Key(Qt::Key_F12);
    EXPECT_EQ(form->LedSignal->Kind(), TLedKind::lkGreen);
    EXPECT_EQ(form->LabelGesperrt->text(), "Frei");
    form->FormDestroy();
    // FormDestroy closes the port.
    EXPECT_FALSE(form->ComPort->Connected());
}

TEST_F(StartupTest, SettingsDialogDuringARunKeepsTheTimeAndAppliesOnOk) {
    Store(QStringLiteral("Port"), 0);
    Build();
    Key(Qt::Key_F5);
    // 3000 ms of run time, made visible by ClockTimer.
    ticks.Advance(3000);
    form->ClockTimer();
    double shownWait = -1;
    modal.Push([&](QDialog& dialog) {
        auto& cfg = dynamic_cast<TCfgDialog&>(dialog);
        shownWait = cfg.seWait->value();
        cfg.seLaps->setValue(0);
        cfg.seWait->setValue(1.2);
        return QDialog::Accepted;
    });
    Key(Qt::Key_E, Qt::AltModifier);  // Alt+E works during a run
    // The dialog shows WaitStart in seconds: the default 5000 ms appears as 5.0, and the 1.2
    // entered comes back as 1200 ms.
    EXPECT_DOUBLE_EQ(shownWait, 5.0);
    EXPECT_EQ(form->Settings.Laps, 0);
    EXPECT_EQ(form->Settings.WaitStart, 1200u);
    EXPECT_EQ(form->TimerGesperrt->Interval(), 1200u);
    // With Laps 0 the LAP button is hidden and STOP moves to another place.
    EXPECT_FALSE(form->bLAP->isVisible());
    EXPECT_EQ(form->bSTOP->pos(), QPoint(80, 119));
    EXPECT_EQ(form->PanelTimerOwner->Digit(DisplayPanel::Time, 2).Value(), 3)
        << "the running time stays";
    // Focus returns to PanelLeft after the dialog.
    EXPECT_EQ(QApplication::focusWidget(), form->PanelLeft);
}

TEST_F(StartupTest, CancelledSettingsDialogChangesNothing) {
    Build();
    modal.Push([](QDialog& dialog) {
        dynamic_cast<TCfgDialog&>(dialog).seLen->setValue(999);
        return QDialog::Rejected;
    });
    QTest::mouseClick(form->bCFG, Qt::LeftButton);
    // The 999 from the rejected dialog is not taken; Length keeps its default of 100.
    EXPECT_EQ(form->Settings.Length, 100);
    EXPECT_EQ(QApplication::focusWidget(), form->PanelLeft);
}

// Read by the serial worker while the test sets it.
class SharedTicks final : public platform::ITickSource {
  public:
    // Atomic because the serial worker thread reads the tick while the test thread sets it.
    std::uint32_t GetTickCount() const override { return now_.load(); }
    void Set(std::uint32_t now) { now_.store(now); }

  private:
    std::atomic<std::uint32_t> now_{0};
};

TEST_F(StartupTest, LightBarriersOnASimulatedPortRunARaceWithTheEdgeTimes) {
    // The simulator listens on a local socket in the test folder; Listen returns an empty string
    // when it succeeds.
    platform::BarrierSimServer sim;
    const QString socket = dir.filePath(QStringLiteral("barrier.sock"));
    ASSERT_EQ(sim.Listen(socket), QString());
    // Port 1 maps to the simulator's socket, and any other number maps to nothing.
    platform::PortMap map(
        [socket](int n) { return n == 1 ? QStringLiteral("sim:") + socket : QString(); },
        dir.path());
    SharedTicks edgeTicks;
    // The real Linux serial layer, timed by edgeTicks, takes the place of the fixture's fake.
    platform::LinuxSerialApi api(map, edgeTicks);
    services.serial = &api;
    // The window must go before the port layer it uses, also when a check fails.
    struct WindowFirst {
        std::unique_ptr<TFormMain>& form;
        // windowFirst is declared after api and sim, so it is destroyed before them and resets the
        // window first, also when an ASSERT returns early.
        ~WindowFirst() { form.reset(); }
    } windowFirst{form};
    Store(QStringLiteral("Port"), 1);
    Store(QStringLiteral("Alg"), 0);
    Store(QStringLiteral("Laps"), 1);
    Store(QStringLiteral("WaitStart"), 0);  // no lock after START and LAP
    // Only the values up to the first missing one are read: store the rest.
    for (const char* name : {"Left", "Top", "Width", "Height", "Acc"}) {
        // Acc gets 2 and the four window bounds get 600.
        Store(QString::fromLatin1(name), QString::fromLatin1(name) == "Acc" ? 2 : 600);
    }
    // Empty sound paths, stored as strings so that the reading does not stop at them.
    registry.OpenKey(QString::fromLatin1(kKey), true)
        ->WriteValue(QStringLiteral("Sound1"), platform::RegValue::String(QString()));
    registry.OpenKey(QString::fromLatin1(kKey), true)
        ->WriteValue(QStringLiteral("Sound2"), platform::RegValue::String(QString()));
    for (const char* name : {"C0", "C1", "C2", "C3", "C4"}) {
        Store(QString::fromLatin1(name), 0);
    }
    Store(QStringLiteral("Length"), 100);
    Store(QStringLiteral("Speed"), 1);
    Build();
    ASSERT_EQ(form->Settings.Port, 1);
    ASSERT_EQ(form->PortWord(), 0x00010001u);
    ASSERT_TRUE(form->ComPort->Connected());
    ASSERT_EQ(form->Settings.WaitStart, 0u);
    ticks.Set(777777);  // keyboard time: must not appear in the rows

    // Sets the tick the next edge is stamped with, changes the simulated lines, then waits until
    // the barrier has seen exactly that line state.
    auto edge = [&](std::uint32_t tick, std::uint32_t lines) {
        edgeTicks.Set(tick);
        sim.SetLines(lines);
        return PumpUntil([&] { return form->Barrier().LastStatus() == lines; });
    };
    ASSERT_TRUE(edge(100, 0x10));  // locked since start: nothing happens
    EXPECT_EQ(form->Run().State(), RunState::Ready);
    ASSERT_TRUE(edge(200, 0));
    Key(Qt::Key_F12);  // the operator frees the barrier
    // After F12, a 0x10 edge at tick 10000 starts the run.
    ASSERT_TRUE(edge(10000, 0x10));
    EXPECT_EQ(form->Run().State(), RunState::Lapping);
    ASSERT_TRUE(edge(10050, 0));
    // A 0x20 edge at 14000 counts the one lap.
    ASSERT_TRUE(edge(14000, 0x20));
    EXPECT_EQ(form->Run().LapCount(), 1);
    ASSERT_TRUE(edge(14050, 0));
    // The next 0x10 edge, at 20000, stops the run.
    ASSERT_TRUE(edge(20000, 0x10));
    EXPECT_EQ(form->Run().State(), RunState::Stopped);

    const ProtocolStore& rows = form->PanelProtokoll->Store();
    // Lap time 14000 - 10000 = 4000 ms and total 20000 - 10000 = 10000 ms, both taken from the
    // edge ticks; the keyboard's 777777 appears nowhere in the rows.
    EXPECT_EQ(rows.Cell(1, 3), ElapsedText(4000, 2));
    EXPECT_EQ(rows.Cell(0, 4), "Stopp:");
    EXPECT_EQ(rows.Cell(1, 4), ElapsedText(10000, 2));
    EXPECT_EQ(form->LabelGesperrt->text(), "Gesperrt") << "STOP locks the barrier";
    form->FormDestroy();
}

}  // namespace
