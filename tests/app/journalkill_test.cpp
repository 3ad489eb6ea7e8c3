// The program killed hard (SIGKILL) at the worst moments: the rows it had
// recorded come back at the next start, and neither the journal nor a saved
// protocol file is ever left torn.
#include "windowfixture.h"

#include "platform/serial/barriersim.h"
#include "platform/serial/linuxserial.h"
#include "platform/serial/portmap.h"
#include "protocol/protocolfiles.h"
#include "protocol/protocoljournal.h"
#include "protocol/protocolpanel.h"
#include "timing/formatting.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include <algorithm>
#include <atomic>
#include <random>

#include <cstdio>

#include <signal.h>

namespace {

// Time-outs only guard against a hung child; nothing waits for a time.
constexpr int kGuardMs = 120000;

class KilledChild {
  public:
    KilledChild(const QStringList& args, const QString& home,
                const QList<std::pair<QString, QString>>& more = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : more) {
            env.insert(name, value);
        }
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HOME", home);
        env.insert("XDG_STATE_HOME", QDir(home).filePath("state"));
        env.insert("XDG_CONFIG_HOME", QDir(home).filePath("config"));
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(PISTAVO_JOURNAL_CHILD), args);
    }
    ~KilledChild() { Kill(); }

    // The next line the child prints; empty when it ended or hung.
    QByteArray ReadLine() {
        QDeadlineTimer guard(kGuardMs);
        while (!process_.canReadLine()) {
            if (guard.hasExpired() || process_.state() == QProcess::NotRunning ||
                !process_.waitForReadyRead(1000)) {
                if (guard.hasExpired() || process_.state() == QProcess::NotRunning) {
                    return {};
                }
            }
        }
        return process_.readLine().trimmed();
    }

    // Everything the child printed that was not read yet; after Kill().
    QByteArray ReadRest() { return process_.readAll(); }

    // Sends sig and waits for the child to end; true when it ended by itself
    // with exit code 0.
    bool EndWith(int sig) {
        ::kill(static_cast<pid_t>(process_.processId()), sig);
        process_.waitForFinished(kGuardMs);
        return process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
    }

    bool Kill() {
        if (process_.state() == QProcess::NotRunning) {
            return false;
        }
        ::kill(static_cast<pid_t>(process_.processId()), SIGKILL);
        process_.waitForFinished(kGuardMs);
        return process_.exitStatus() == QProcess::CrashExit;
    }

  private:
    QProcess process_;
};

class JournalKillTest : public WindowTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        services.stateFolder = StateFolder();
    }
    QString StateFolder() const { return dir.filePath(QStringLiteral("state/pistavo")); }
};

// Start a run, take laps, stop, start the next, kill the program, start it
// again, answer "Ja": every row is back, the run that was timing closed by a
// separator row of its own, and the start number is that run's again, so the
// driver whose run was cut off goes once more.
TEST_F(JournalKillTest, RowsOfAKilledProgramComeBackOnJa) {
    std::vector<ProtocolRow> childRows;
    {
        KilledChild child({QStringLiteral("window")}, dir.path());
        for (QByteArray line = child.ReadLine(); line != "READY"; line = child.ReadLine()) {
            ASSERT_FALSE(line.isEmpty()) << "the child ended before its run was recorded";
            const QJsonArray cells = QJsonDocument::fromJson(line).array();
            childRows.push_back({cells[0].toString(), cells[1].toString(), cells[2].toString()});
        }
        ASSERT_TRUE(child.Kill());
    }
    ASSERT_GE(childRows.size(), 9u);
    EXPECT_EQ(childRows.front()[0], " Nr.:");
    EXPECT_EQ(childRows[4][0], "Stopp:");
    EXPECT_EQ(childRows[5][0], "-");

    Answer(true);
    Build();
    ASSERT_TRUE(QTest::qWaitFor([&] { return modal.Pending() == 0; }, kGuardMs));
    EXPECT_EQ(asked, QStringList{"Das Protokoll der letzten Sitzung wurde nicht gespeichert. "
                                 "Wiederherstellen?"});
    const auto& rows = form->PanelProtokoll->Store().Rows();
    childRows.push_back({QStringLiteral("-"), QString(), QString()});
    EXPECT_EQ(std::vector<ProtocolRow>(rows.begin() + 1, rows.end()), childRows);
    EXPECT_EQ(form->Participant->StartNumber(), 2);
}

// Read by the serial worker while the test sets it.
class SharedTicks final : public platform::ITickSource {
  public:
    std::uint32_t GetTickCount() const override { return now_.load(); }
    void Set(std::uint32_t now) { now_.store(now); }

  private:
    std::atomic<std::uint32_t> now_{0};
};

// The event day's worst minute: the light barrier set up and the start list
// loaded, a driver on the track, and the program killed. Started again and
// restored, the barrier is set up as before, the start list is back with
// the cut-off driver picked, and the next car is timed by the barrier.
TEST_F(JournalKillTest, SetUpAndStartListComeBackAndTheBarrierTimesTheNextCar) {
    platform::BarrierSimServer sim;
    const QString socket = dir.filePath(QStringLiteral("barrier.sock"));
    ASSERT_EQ(sim.Listen(socket), QString());
    const QString list = dir.filePath(QStringLiteral("starter.txt"));
    {
        QFile file(list);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("1 Anna Alt\r\n2 Bert Bau\r\n3 Carla Cey\r\n");
    }
    {
        KilledChild child({QStringLiteral("eventday"), list}, dir.path(),
                          {{QStringLiteral("PISTAVO_COM1"), QStringLiteral("sim:") + socket}});
        QByteArray line = child.ReadLine();
        ASSERT_TRUE(line.startsWith("WRITTEN ")) << "the child ended early: " << line.data();
        // Debounced, yet soon: well within a second on an idle machine.
        RecordProperty("settings_written_after_ms", line.mid(8).toStdString());
        ASSERT_EQ(child.ReadLine(), "READY");
        ASSERT_TRUE(child.Kill());
    }

    platform::FileRegistry settingsFile(
        dir.filePath(QStringLiteral("config/pistavo/HKEY_CURRENT_USER.reg")));
    platform::PortMap map(
        [socket](int n) { return n == 1 ? QStringLiteral("sim:") + socket : QString(); },
        dir.path());
    SharedTicks edgeTicks;
    platform::LinuxSerialApi api(map, edgeTicks);
    services.registry = &settingsFile;
    services.serial = &api;
    struct WindowFirst {
        std::unique_ptr<TFormMain>& form;
        ~WindowFirst() { form.reset(); }
    } windowFirst{form};
    Answer(true);
    Build();
    ASSERT_TRUE(QTest::qWaitFor([&] { return modal.Pending() == 0; }, kGuardMs));
    ASSERT_EQ(asked, QStringList{"Das Protokoll der letzten Sitzung wurde nicht gespeichert. "
                                 "Wiederherstellen?"});

    EXPECT_EQ(form->Settings.Port, 1);
    EXPECT_EQ(form->Settings.Laps, 0);
    EXPECT_EQ(form->Settings.WaitStart, 0u);
    ASSERT_TRUE(form->ComPort->Connected());
    EXPECT_EQ(form->Participant->Entries(),
              (QStringList{"1 Anna Alt", "2 Bert Bau", "3 Carla Cey"}));
    EXPECT_EQ(form->Participant->editStartN()->currentIndex(), 1) << "Bert's run was cut off";
    EXPECT_EQ(form->Participant->StartNumber(), 2);

    auto edge = [&](std::uint32_t tick, std::uint32_t lines) {
        edgeTicks.Set(tick);
        sim.SetLines(lines);
        return QTest::qWaitFor([&] { return form->Barrier().LastStatus() == lines; }, kGuardMs);
    };
    ASSERT_TRUE(edge(100, 0));
    Key(Qt::Key_F12);  // the barrier is locked until the operator frees it
    ASSERT_TRUE(edge(10000, 0x10));
    EXPECT_EQ(form->Run().State(), RunState::FinalLeg);
    ASSERT_TRUE(edge(10050, 0));
    ASSERT_TRUE(edge(40120, 0x10));
    EXPECT_EQ(form->Run().State(), RunState::Stopped);

    // Bert's new run, timed by the barrier, beside his cut-off one.
    const ProtocolStore& rows = form->PanelProtokoll->Store();
    int timed = 0;
    for (int r = 1; r + 2 < rows.RowCount(); ++r) {
        if (rows.Cell(0, r) == " Nr.:" && rows.Cell(1, r) == "2" && rows.Cell(2, r) == "Bert Bau" &&
            rows.Cell(0, r + 2) == "Stopp:") {
            ++timed;
            EXPECT_EQ(rows.Cell(1, r + 2), ElapsedText(30120, form->Settings.Acc));
        }
    }
    EXPECT_EQ(timed, 1);
    form->FormDestroy();
}

// Logout or shutdown (SIGTERM) ends the program like its own close: the
// settings are written, and the rows not saved stay in the journal, offered
// at the next start as after a crash (nobody was there to be asked).
TEST_F(JournalKillTest, SigtermWritesTheSettingsAndKeepsUnsavedRowsForTheNextStart) {
    {
        KilledChild child({QStringLiteral("terminate")}, dir.path());
        ASSERT_EQ(child.ReadLine(), "READY");
        ASSERT_TRUE(child.EndWith(SIGTERM)) << "ended by the signal, not in order";
        EXPECT_TRUE(child.ReadRest().contains("ENDED"));
    }
    platform::FileRegistry settingsFile(
        dir.filePath(QStringLiteral("config/pistavo/HKEY_CURRENT_USER.reg")));
    const auto key = settingsFile.OpenKey(QStringLiteral("\\Software\\pistavo"), false);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->ReadValue(QStringLiteral("Length")), platform::RegValue::Dword(250));
    EXPECT_TRUE(key->ReadValue(QStringLiteral("Left")).has_value()) << "the close's values too";

    Answer(true);
    Build();
    ASSERT_TRUE(QTest::qWaitFor([&] { return modal.Pending() == 0; }, kGuardMs));
    EXPECT_EQ(asked, QStringList{"Das Protokoll der letzten Sitzung wurde nicht gespeichert. "
                                 "Wiederherstellen?"});
    EXPECT_EQ(form->PanelProtokoll->Store().Cell(0, 1), " Nr.:");
}

ProtocolRow NumberedRow(int i) {
    return {QStringLiteral(" Nr.:"), QString::number(i), QStringLiteral("Läufer %1").arg(i)};
}

// Killed at random moments while it appends to the journal and saves the
// protocol: the journal replays to the rows it had on the disk or more, in
// order and whole, and the saved file is an earlier protocol, whole.
TEST(JournalKill, NoTornJournalOrFileAtRandomMoments) {
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    for (int round = 0; round < 6; ++round) {
        QTemporaryDir dir;
        const QString folder = dir.filePath("state/pistavo");
        const QString file = dir.filePath("lauf.txt");
        const int target = std::uniform_int_distribution<int>(1, 40)(random);
        int onDisk = 0;
        {
            KilledChild child({QStringLiteral("journal"), folder, file}, dir.path());
            while (onDisk < target) {
                const QByteArray line = child.ReadLine();
                ASSERT_FALSE(line.isEmpty()) << "the child ended early";
                onDisk = line.toInt();
            }
            ASSERT_TRUE(child.Kill());
        }

        auto orphans = OrphanJournal::Find(folder);
        ASSERT_EQ(orphans.size(), 1u);
        const JournalReplay& replay = orphans[0].Replay();
        ASSERT_TRUE(replay.valid);
        const ProtocolStore& store = replay.store;
        ASSERT_GE(store.RowCount() - 1, onDisk) << "round " << round;
        for (int r = 1; r < store.RowCount(); ++r) {
            ASSERT_EQ(store.Row(r), NumberedRow(r - 1)) << "round " << round;
        }

        const auto saved = ReadProtocolFile(file);
        if (saved) {  // the first save may not have happened yet
            // The header line of the file is not read back as a row.
            ASSERT_GE(saved->size(), 5u) << "five rows at the least";
            ASSERT_EQ(saved->size() % 5, 0u) << "a whole save, never a part";
            for (std::size_t r = 0; r < saved->size(); ++r) {
                ASSERT_EQ((*saved)[r], NumberedRow(static_cast<int>(r)));
            }
        }
        // A save the kill cut short left its temporary file; the next save
        // takes it away.
        ASSERT_TRUE(WriteProtocolFile(dir.filePath("danach.txt"), store, ProtocolFormat::Tab));
        EXPECT_EQ(QDir(dir.path()).entryList({"*.tmp"}, QDir::Files | QDir::Hidden), QStringList());
    }
}

// Killed at random moments while the window appends rows, in bursts and
// at one row a millisecond: every row the window had shown comes back. The
// child prints a row's number once the window has taken the row; what it
// printed up to the kill is the least that must be restored.
TEST(JournalKill, NoRowTheWindowShowedIsLostAtRandomMoments) {
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    struct Mode {
        const char* name;
        int most;  // rows read at the most before the kill
    };
    int lostTotal = 0;
    for (const Mode mode : {Mode{"burst", 5000}, Mode{"paced", 300}}) {
        for (int round = 0; round < 4; ++round) {
            SCOPED_TRACE(testing::Message() << mode.name << " round " << round);
            QTemporaryDir dir;
            const QString folder = dir.filePath("state/pistavo");
            const int target = std::uniform_int_distribution<int>(1, mode.most)(random);
            int shown = -1;
            {
                KilledChild child({QStringLiteral("rows"), QString::fromLatin1(mode.name)},
                                  dir.path());
                while (shown + 1 < target) {
                    const QByteArray line = child.ReadLine();
                    ASSERT_FALSE(line.isEmpty()) << "the child ended early";
                    shown = line.toInt();
                }
                ASSERT_TRUE(child.Kill());
                for (const QByteArray& line : child.ReadRest().split('\n')) {
                    if (!line.trimmed().isEmpty()) {
                        shown = std::max(shown, line.trimmed().toInt());
                    }
                }
            }
            auto orphans = OrphanJournal::Find(folder);
            ASSERT_EQ(orphans.size(), 1u);
            const JournalReplay& replay = orphans[0].Replay();
            ASSERT_TRUE(replay.valid);
            const ProtocolStore& store = replay.store;
            const int restored = replay.store.IsBlank() ? 0 : store.RowCount() - 1;
            lostTotal += std::max(0, shown + 1 - restored);
            std::printf("%s: %d rows shown, %d restored\n", mode.name, shown + 1, restored);
            EXPECT_GE(restored, shown + 1) << "rows shown but lost";
            for (int r = 1; r < store.RowCount() && r <= shown + 1; ++r) {
                ASSERT_EQ(store.Row(r), NumberedRow(r - 1));
            }
        }
    }
    RecordProperty("rows_lost", lostTotal);
}

}  // namespace
