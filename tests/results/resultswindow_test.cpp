// The results window as the operator meets it: three participants in two
// classes timed with the run keys, a pylon and a DNF entered by keyboard in
// the results window, the program killed hard, started again and restored;
// the penalties are back, the ranking is as entered, and the printed list
// reads back from its PDF with its columns. Run by ctest on a private Xvfb
// display (PISTAVO_TEST_DESKTOP=xvfb), else on the offscreen platform.
#include "results/window/resultswindow.h"
#include "app/fakeservices.h"
#include "app/fdlgyesno.h"
#include "app/formmain.h"
#include "app/resultswiring.h"
#include "results/resulttext.h"
#include "support/xvfbserver.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Time-outs only guard against a hung child; nothing waits for a time.
constexpr int kGuardMs = 120000;

class ResultsChild {
  public:
    explicit ResultsChild(const QString& home) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        env.insert("XDG_STATE_HOME", QDir(home).filePath("state"));
        env.insert("XDG_CONFIG_HOME", QDir(home).filePath("config"));
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(PISTAVO_RESULTS_CHILD), {});
    }
    ~ResultsChild() { Kill(); }

    QByteArray ReadLine() {
        QDeadlineTimer guard(kGuardMs);
        while (!process_.canReadLine()) {
            if (guard.hasExpired() || process_.state() == QProcess::NotRunning) {
                return {};
            }
            process_.waitForReadyRead(1000);
        }
        return process_.readLine().trimmed();
    }

    int ExitCode() {
        process_.waitForFinished(kGuardMs);
        return process_.exitCode();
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

QString RankingOf(const results::RankedList& list, const results::ResultList& all) {
    QStringList parts;
    for (const QStringList& row : results::ResultRows(list, all)) {
        parts.append(row[0] + row[2] + " " + row[7]);
    }
    return parts.join(" | ");
}

TEST(ResultsWindow, TimedEnteredKilledRestoredAndPrinted) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    {
        ResultsChild child(home.path());
        QStringList lines;
        for (QByteArray line = child.ReadLine(); line != "READY"; line = child.ReadLine()) {
            ASSERT_FALSE(line.isEmpty()) << "the child ended early, code " << child.ExitCode();
            lines.append(QString::fromUtf8(line));
        }
        // The offscreen platform activates every window it shows; a real X
        // server honours "show without activating".
        if (qEnvironmentVariable("QT_QPA_PLATFORM") == "xcb") {
            EXPECT_EQ(lines, QStringList{"FOCUS main"})
                << "F7 must leave the keyboard with the run keys";
        }
        ASSERT_TRUE(child.Kill());
    }

    FakeAppServices fakes;
    AppServices services = fakes.Services(QDir(home.path()).filePath("pistavo"));
    services.stateFolder = QDir(home.path()).filePath("state/pistavo");
    QStringList asked;
    fakes.modal.Push([&](QDialog& dialog) {
        if (auto* q = dynamic_cast<TFDlgYesNo*>(&dialog)) {
            asked.append(q->LabelQuestion->text());
        }
        return QDialog::Accepted;
    });
    auto form = std::make_unique<TFormMain>(services);
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fakes.modal.Pending() == 0; }, kGuardMs));
    EXPECT_EQ(asked, QStringList{"Das Protokoll der letzten Sitzung wurde nicht gespeichert. "
                                 "Wiederherstellen?"});

    // The penalties and statuses are back with the rows.
    const results::EventData& data = form->Results().Events().Data();
    EXPECT_EQ(data.settings.rule, results::ScoringRule::SumOfN);
    ASSERT_EQ(data.runs.size(), 2);
    EXPECT_EQ(data.participants.value(3).className, "B");

    results::ResultsWindow& window = form->Results().Window();
    QTest::keyClick(form.get(), Qt::Key_F7);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.Recompute();
    const results::ResultList& list = window.Results();
    EXPECT_EQ(RankingOf(list.overall, list),
              "1.Anna 61,50 | 2.Cleo 62,00 | Ben nicht gewertet: Lauf 2 nicht beendet");
    ASSERT_EQ(list.classes.size(), 2u);
    EXPECT_EQ(RankingOf(list.classes[0], list),
              "1.Anna 61,50 | Ben nicht gewertet: Lauf 2 nicht beendet");
    EXPECT_EQ(RankingOf(list.classes[1], list), "1.Cleo 62,00");
    EXPECT_TRUE(window.LabelSettings->text().contains("Summe der Läufe (2)"));
    // The list shown beside the runs: the overall one first.
    EXPECT_EQ(window.RankTable->model()->index(1, 2).data().toString(), "Cleo");
    EXPECT_EQ(window.RankTable->model()->index(1, 5).data().toString(), "+0,50");

    // Printed to a PDF through the print button, read back with its layout.
    const QString pdf = QDir(home.path()).filePath("wertung.pdf");
    form->Printer().setOutputFormat(QPrinter::PdfFormat);
    form->Printer().setOutputFileName(pdf);
    QTest::mouseClick(window.findChild<QPushButton*>("bResultPrint"), Qt::LeftButton);
    ASSERT_TRUE(QFile::exists(pdf));
    if (QStandardPaths::findExecutable("pdftotext").isEmpty()) {
        GTEST_SKIP() << "pdftotext absent";
    }
    QProcess text;
    text.start("pdftotext", {"-layout", pdf, "-"});
    ASSERT_TRUE(text.waitForFinished(60000));
    const QStringList printed = QString::fromUtf8(text.readAllStandardOutput()).split('\n');
    const auto lineWith = [&](const QStringList& words) -> QString {
        for (const QString& line : printed) {
            qsizetype at = 0;
            bool inOrder = true;
            for (const QString& w : words) {
                at = line.indexOf(w, at);
                if (at < 0) {
                    inOrder = false;
                    break;
                }
                at += w.size();
            }
            if (inOrder) {
                return line;
            }
        }
        return {};
    };
    EXPECT_FALSE(lineWith({"Wertung: Summe der Läufe (2)", "Pylone 3 s", "Tor 15 s"}).isEmpty())
        << printed.join('\n').toStdString();
    EXPECT_FALSE(lineWith({"Platz", "Nr.", "Name", "Klasse", "Ergebnis"}).isEmpty());
    const QString anna = lineWith({"1.", "1", "Anna", "A", "61,50"});
    const QString cleo = lineWith({"2.", "3", "Cleo", "B", "62,00", "+0,50"});
    EXPECT_FALSE(anna.isEmpty()) << printed.join('\n').toStdString();
    EXPECT_FALSE(cleo.isEmpty());
    // Columns line up: the names start in the same column of the page.
    EXPECT_EQ(anna.indexOf("Anna"), cleo.indexOf("Cleo"));
    // A long cell wraps inside its column; its first line stands in the row.
    EXPECT_FALSE(lineWith({"2", "Ben", "A", "nicht gewertet:"}).isEmpty())
        << printed.join('\n').toStdString();
}

}  // namespace
