// Failures found in the background while a run is timed (the results page,
// the crash journal, the working event file, an office export, the protocol
// page) through the real window: each is told in the notice bar, no box
// comes up, the keyboard stays where it was, and F9 or a barrier edge stops
// the run at its own tick. A failure that goes on is told once, also after
// the operator has read it.
#include "app/audiencewiring.h"
#include "app/journalkeeper.h"
#include "app/noticebar.h"
#include "app/resultswiring.h"
#include "serial/serialtestsupport.h"
#include "timing/formatting.h"
#include "windowfixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QToolButton>

#include <csignal>
#include <functional>
#include <ostream>

#include <sys/resource.h>

namespace {

class BackgroundFailureTest;

struct FailureCase {
    const char* name;
    const char* told;  // how the notice line begins
    // Before START (may be empty), and during the run: makes the failure
    // show. again (may be empty) makes it happen once more after the line
    // was read; a cause that has not cleared is not told again.
    std::function<void(BackgroundFailureTest&)> before;
    std::function<void(BackgroundFailureTest&)> provoke;
    std::function<void(BackgroundFailureTest&)> again;
};

// Shown in test listings by its name rather than as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

enum class Stopper { F9, Barrier };

class BackgroundFailureTest
    : public WindowTest,
      public ::testing::WithParamInterface<std::tuple<FailureCase, Stopper>> {
  public:
    void SetUp() override {
        services.stateFolder = dir.filePath(QStringLiteral("state"));
        serial.AddPort(QStringLiteral("COM1"));
        auto key = registry.OpenKey(QStringLiteral("\\Software\\pistavo"), true);
        key->WriteValue(QStringLiteral("Port"), platform::RegValue::Dword(1));
        key->WriteValue(QStringLiteral("Alg"), platform::RegValue::Dword(0));
        Build();
        ASSERT_TRUE(form->ComPort->Connected());
        form->Settings.Laps = 0;       // STOP follows START
        form->Settings.WaitStart = 0;  // START leaves the barrier free
        Key(Qt::Key_F12);
        ASSERT_FALSE(form->Barrier().Locked());
    }
    void TearDown() override {
        if (limited_) {
            setrlimit(RLIMIT_FSIZE, &oldLimit_);
            std::signal(SIGXFSZ, oldHandler_);
        }
        // Nothing left read-only for the temporary folder's removal.
        QFile::setPermissions(
            PageFolder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // What the cases reach.
    TFormMain& Form() { return *form; }
    QString Path(const QString& name) { return dir.filePath(name); }
    const QString& StateFolder() { return services.stateFolder; }
    platform::RecordingAutomation& Automation() { return automation; }
    platform::FakeShell& Shell() { return shell; }
    QString PageFolder() { return dir.filePath(QStringLiteral("seite")); }
    audience::AudienceDisplay& Display() { return form->Audience().Display(); }
    // What the page writer has left to report, reported.
    void PageWritten() {
        Display().Writer().Flush();
        QCoreApplication::processEvents();
    }
    // A full disk: files may not grow beyond their size now.
    void LimitFileSizes(qint64 bytes) {
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &oldLimit_), 0);
        rlimit small = oldLimit_;
        small.rlim_cur = static_cast<rlim_t>(bytes);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        limited_ = true;
    }
    QStringList Told(const char* beginning) {
        return form->Notices->Lines().filter(QRegularExpression(
            QStringLiteral("^") + QRegularExpression::escape(QString::fromUtf8(beginning))));
    }
    QString StopTime() {
        const ProtocolStore& rows = form->PanelProtokoll->Store();
        for (int row = rows.RowCount() - 1; row > 0; --row) {
            if (rows.Cell(0, row) == QStringLiteral("Stopp:")) {
                return rows.Cell(1, row);
            }
        }
        return {};
    }

  private:
    rlimit oldLimit_{};
    void (*oldHandler_)(int) = SIG_DFL;
    bool limited_ = false;
};

TEST_P(BackgroundFailureTest, IsToldWithoutABoxAndTheRunStopsOnTime) {
    const auto& [c, stopper] = GetParam();
    if (c.before) {
        c.before(*this);
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
    }
    const std::uint32_t start = ticks.GetTickCount();
    Key(Qt::Key_F5);
    ASSERT_TRUE(form->Run().ClockRunning());
    QWidget* const focus = QApplication::focusWidget();
    ticks.Advance(1000);
    form->ClockTimer();
    c.provoke(*this);
    ASSERT_TRUE(PumpUntil([&] { return !Told(c.told).isEmpty(); }))
        << form->Notices->Lines().join('|').toStdString();
    EXPECT_TRUE(form->Notices->isVisible());
    EXPECT_EQ(modal.Shown(), QStringList()) << "no box while the run is timed";
    EXPECT_EQ(QApplication::focusWidget(), focus);
    EXPECT_EQ(QApplication::activeWindow(), form.get());

    // 7.35 s after START, by the key or by the barrier.
    if (stopper == Stopper::F9) {
        ticks.Advance(6350);
        Key(Qt::Key_F9);
    } else {
        serial.SetLines(QStringLiteral("COM1"), 0x10, start + 7350);
        ASSERT_TRUE(PumpUntil([&] { return form->Run().State() == RunState::Stopped; }));
        serial.SetLines(QStringLiteral("COM1"), 0, start + 7400);
    }
    EXPECT_EQ(form->Run().State(), RunState::Stopped);
    EXPECT_EQ(StopTime(), ElapsedText(7350, 2));

    // Read; the failure goes on, and is not told again.
    form->Notices->findChild<QToolButton*>(QStringLiteral("NoticeOk"))->click();
    EXPECT_FALSE(form->Notices->isVisible());
    if (c.again) {
        c.again(*this);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_TRUE(Told(c.told).isEmpty()) << form->Notices->Lines().join('|').toStdString();
        EXPECT_EQ(form->Notices->Added(), 1) << form->Notices->Lines().join('|').toStdString();
    }
    EXPECT_EQ(modal.Shown(), QStringList());
}

const FailureCase kCases[] = {
    {"PageFolderGone", "Die Ergebnisseite kann nicht geschrieben werden",
     [](BackgroundFailureTest& t) {
         ASSERT_TRUE(QDir().mkpath(t.PageFolder()));
         t.Display().SetPage(true, t.PageFolder());
         t.PageWritten();
     },
     [](BackgroundFailureTest& t) {
         ASSERT_TRUE(QDir(t.PageFolder()).removeRecursively());
         t.Display().Recompute();
     },
     [](BackgroundFailureTest& t) {
         t.Display().Recompute();
         t.PageWritten();
     }},
    {"PageFolderReadOnly", "Die Ergebnisseite kann nicht geschrieben werden",
     [](BackgroundFailureTest& t) {
         ASSERT_TRUE(QDir().mkpath(t.PageFolder()));
         QFile::setPermissions(t.PageFolder(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
         if (QFileInfo(t.PageFolder()).isWritable()) {
             GTEST_SKIP() << "folder permissions do not bind this user (root)";
         }
     },
     [](BackgroundFailureTest& t) { t.Display().SetPage(true, t.PageFolder()); },
     [](BackgroundFailureTest& t) {
         t.Display().Recompute();
         t.PageWritten();
     }},
    {"PageFolderLinkedToASystemFolder", "Die Ergebnisseite kann nicht geschrieben werden",
     // Where nothing can be written anyway, so a refusal that did not
     // work shows as another reason and leaves nothing behind.
     [](BackgroundFailureTest& t) { ASSERT_TRUE(QFile::link("/proc", t.PageFolder())); },
     [](BackgroundFailureTest& t) {
         t.Display().SetPage(true, t.PageFolder());
         ASSERT_TRUE(PumpUntil([&] { return !t.Form().Notices->Lines().isEmpty(); }));
         EXPECT_TRUE(t.Form().Notices->Lines().join('|').contains(
             QStringLiteral("Verknüpfung in den Systemordner /proc")))
             << t.Form().Notices->Lines().join('|').toStdString();
     },
     [](BackgroundFailureTest& t) {
         t.Display().Recompute();
         t.PageWritten();
     }},
    {"JournalDiskFull", "Die Sicherung des Protokolls kann nicht geschrieben werden",
     [](BackgroundFailureTest& t) {
         ProtocolJournal& journal = *t.Form().JournalKeeper().Journal();
         ASSERT_TRUE(journal.Flush());
         t.LimitFileSizes(QFileInfo(journal.FilePath()).size() + 10);
     },
     [](BackgroundFailureTest&) {},  // START's rows do not fit
     [](BackgroundFailureTest& t) {
         t.Form().PanelProtokoll->AddProtocolRow(QStringLiteral("-"), {}, {});
         t.Form().JournalKeeper().Journal()->Flush();
     }},
    {"WorkingEventFileGone", "Die Wertungsdaten können nicht gesichert werden", nullptr,
     [](BackgroundFailureTest& t) {
         ASSERT_TRUE(QDir(t.StateFolder()).removeRecursively());
         t.Form().Results().Events().SetParticipants(
             {{1, {QStringLiteral("Anna"), QStringLiteral("A"), {}, {}}}});
     },
     [](BackgroundFailureTest& t) {
         t.Form().Results().Events().SetParticipants(
             {{2, {QStringLiteral("Bert"), QStringLiteral("A"), {}, {}}}});
     }},
    {"OfficeHandOver", "LibreOffice Calc ist nicht installiert",
     [](BackgroundFailureTest& t) {
         t.Automation().unavailable.insert(QStringLiteral("Excel.Application"));
     },
     [](BackgroundFailureTest& t) { t.Form().sbExcelClick(); }, nullptr},
    {"ProtocolPage", "Der Schreibfehler der Datei",
     [](BackgroundFailureTest& t) {
         // A folder of the page's name cannot be replaced by it.
         ASSERT_TRUE(QDir().mkpath(t.Path(QStringLiteral("pistavo.html/x"))));
     },
     [](BackgroundFailureTest& t) {
         t.Form().PanelProtokoll->findChild<QToolButton*>(QStringLiteral("sbHTML"))->click();
         EXPECT_EQ(t.Shell().opened, QStringList());
     },
     nullptr},
};

INSTANTIATE_TEST_SUITE_P(Cases, BackgroundFailureTest,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::Values(Stopper::F9, Stopper::Barrier)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == Stopper::F9 ? "_F9" : "_Barrier");
                         });

}  // namespace
