// The program killed hard (SIGKILL) while the operator enters penalties and
// loads start lists: at the next start, with "Ja" to the question, every
// change the event store had committed is back, and nothing is left behind
// in the state folder but this session's own files.
#include "app/resultswiring.h"
#include "app/windowfixture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <random>

#include <cstdio>

#include <signal.h>

namespace {

// Time-outs only guard against a hung child; nothing waits for a time.
constexpr int kGuardMs = 120000;

class EntriesChild {
  public:
    explicit EntriesChild(const QString& home) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HOME", home);
        env.insert("XDG_STATE_HOME", QDir(home).filePath("state"));
        env.insert("XDG_CONFIG_HOME", QDir(home).filePath("config"));
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(PISTAVO_RESULTS_CHILD), {QStringLiteral("entries")});
    }
    ~EntriesChild() { Kill(); }

    // The number of committed changes in the next line; -1 when it ended.
    int ReadCount() {
        QDeadlineTimer guard(kGuardMs);
        while (!process_.canReadLine()) {
            if (guard.hasExpired() || process_.state() == QProcess::NotRunning) {
                return -1;
            }
            process_.waitForReadyRead(1000);
        }
        return process_.readLine().trimmed().toInt();
    }

    // Killed after delayUs, so the kill falls anywhere in a change, also
    // inside its commit; then the highest count it had printed before.
    int KillAndCount(int count, int delayUs) {
        QThread::usleep(static_cast<unsigned long>(delayUs));
        if (!Kill()) {
            return -1;
        }
        for (const QByteArray& line : process_.readAll().split('\n')) {
            if (!line.trimmed().isEmpty()) {
                count = std::max(count, line.trimmed().toInt());
            }
        }
        return count;
    }

  private:
    bool Kill() {
        if (process_.state() == QProcess::NotRunning) {
            return false;
        }
        ::kill(static_cast<pid_t>(process_.processId()), SIGKILL);
        process_.waitForFinished(kGuardMs);
        return process_.exitStatus() == QProcess::CrashExit;
    }

    QProcess process_;
};

class EventKillTest : public WindowTest {
  protected:
    void SetUp() override {}  // each round builds its own window
};

// The changes 0..committed-1 as the child made them; what is missing.
QStringList MissingChanges(const results::EventData& data, int committed) {
    QStringList missing;
    for (int i = 0; i < committed; ++i) {
        if (i % 5 == 4) {
            for (int n = 0; n < 40; ++n) {
                if (data.participants.value(i * 100 + n).name !=
                    QStringLiteral("Teilnehmer %1").arg(i * 100 + n)) {
                    missing << QStringLiteral("participant %1").arg(i * 100 + n);
                }
            }
        } else if (data.runs.value(QStringLiteral("k%1").arg(i)) !=
                   results::RunEntry{i % 9 + 1, i % 3, results::RunStatus::Auto}) {
            missing << QStringLiteral("k%1").arg(i);
        }
    }
    return missing;
}

TEST_F(EventKillTest, EveryCommittedChangeIsBackAfterAKillAtAnyMoment) {
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    constexpr int kRounds = 24;
    int survived = 0;
    int hotJournals = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        QTemporaryDir home;
        const QString stateFolder = QDir(home.path()).filePath("state/pistavo");
        const int target = std::uniform_int_distribution<int>(1, 60)(random);
        int committed = 0;
        {
            EntriesChild child(home.path());
            while (committed < target) {
                committed = child.ReadCount();
                ASSERT_GE(committed, 0) << "the child ended early";
            }
            committed =
                child.KillAndCount(committed, std::uniform_int_distribution<int>(0, 4000)(random));
            ASSERT_GE(committed, target) << "the child was not killed";
        }
        const bool hot = !QDir(stateFolder).entryList({"*.wertung-journal"}, QDir::Files).isEmpty();
        hotJournals += hot ? 1 : 0;

        // The next start, as the operator meets it.
        services.stateFolder = stateFolder;
        modal.Clear();
        asked.clear();
        Answer(true);
        Build();
        ASSERT_TRUE(QTest::qWaitFor([&] { return modal.Pending() == 0; }, kGuardMs));
        QCoreApplication::processEvents();
        const QStringList missing = MissingChanges(form->Results().Events().Data(), committed);
        const bool whole = missing.isEmpty() && modal.Shown() == QStringList{"TFDlgYesNo"};
        survived += whole ? 1 : 0;
        std::printf("%d changes committed%s: %s\n", committed, hot ? " (journal left)" : "",
                    whole ? "all back"
                          : qPrintable(QStringLiteral("%1 missing, dialogs %2")
                                           .arg(missing.size())
                                           .arg(modal.Shown().join(u','))));
        EXPECT_TRUE(missing.isEmpty()) << missing.mid(0, 5).join(u' ').toStdString();
        EXPECT_EQ(modal.Shown(), QStringList{"TFDlgYesNo"}) << "only the question, no error";
        // The killed session's files are gone, its journal's rollback with them.
        const QString mine = QFileInfo(form->Results().Events().FilePath()).fileName();
        QStringList left = QDir(stateFolder).entryList({"*.wertung*"}, QDir::Files);
        left.removeAll(mine);
        EXPECT_EQ(left.join(u' ').toStdString(), "");
        form.reset();
    }
    std::printf("%d of %d kills survived whole, %d left a rollback journal\n", survived, kRounds,
                hotJournals);
    RecordProperty("kills_survived", survived);
}

}  // namespace
