// The results through the real main window (offscreen, fake services): the
// list follows the protocol at once, the event data are saved beside the
// protocol file and come back with it, and the questions about unsaved work
// count them.
#include "app/resultswiring.h"
#include "app/windowfixture.h"
#include "audience/audiencecontrols.h"
#include "protocol/protocolpanel.h"
#include "results/window/resultswindow.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPrinter>
#include <QProcess>
#include <QSpinBox>
#include <QStandardPaths>

#include <functional>
#include <utility>

namespace {

class ResultsWiringTest : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        form->Settings.Laps = 0;
        form->UpdateProtocolCommands();
    }
    void TimeRun(int number, int ms) {
        form->Participant->seStartN()->setValue(number);
        Key(Qt::Key_F5);
        ticks.Advance(static_cast<std::uint32_t>(ms));
        Key(Qt::Key_F9);
        Key(Qt::Key_0, Qt::AltModifier);
    }
    void ChooseFile(const QString& path) {
        modal.Push([path](QDialog& dialog) {
            dynamic_cast<QFileDialog&>(dialog).selectFile(path);
            return int(QDialog::Accepted);
        });
    }
    void Click(const char* name) {
        QTest::mouseClick(form->findChild<QWidget*>(QString::fromLatin1(name)), Qt::LeftButton);
    }
    results::EventStore& Events() { return form->Results().Events(); }
    results::ResultsWindow& Window() { return form->Results().Window(); }
    // What the window shows once the event loop had its turn.
    const results::ResultList& Shown() {
        QCoreApplication::processEvents();
        return Window().Results();
    }
};

TEST_F(ResultsWiringTest, ListFollowsStopDeletionUndoAndPenalty) {
    form->Results().Open();
    TimeRun(7, 30000);
    ASSERT_EQ(Shown().participants.size(), 1u);
    const QString key = Shown().participants[0].runs[0].key;
    Events().SetRunEntry(key, {2, 0, results::RunStatus::Auto});
    EXPECT_EQ(Shown().participants[0].totalMs, 36000);

    // The run block goes (its participant row selected alone), then comes back.
    form->PanelProtokoll->Grid().SelectRows(1, 1);
    Answer(true);
    form->PanelProtokoll->mDeleteRowClick();
    EXPECT_TRUE(Shown().participants.empty());
    form->PanelProtokoll->UndoClick();
    ASSERT_EQ(Shown().participants.size(), 1u);
    EXPECT_EQ(Shown().participants[0].totalMs, 36000) << "the penalty stayed with its run";
}

TEST_F(ResultsWiringTest, SavedBesideTheProtocolLoadedBackAndAskedAbout) {
    TimeRun(7, 30000);
    form->Results().Open();
    const QString key = Shown().participants[0].runs[0].key;
    Events().SetRunEntry(key, {1, 0, results::RunStatus::Auto});
    EXPECT_TRUE(form->PanelProtokoll->HasUnsavedChanges());

    const QString file = dir.filePath("lauf.txt");
    ChooseFile(file);
    Click("sbSave");
    EXPECT_TRUE(QFile::exists(dir.filePath("lauf.wertung")));
    EXPECT_FALSE(form->PanelProtokoll->HasUnsavedChanges());

    // A penalty entered after the save is unsaved work, rows or not.
    Events().SetRunEntry(key, {2, 0, results::RunStatus::Auto});
    EXPECT_FALSE(form->PanelProtokoll->HasUnsavedRows());
    EXPECT_TRUE(form->PanelProtokoll->HasUnsavedChanges());
    Answer(false);
    form->close();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(asked, QStringList{"Das Protokoll ist nicht gespeichert. Trotzdem beenden?"});

    // Loading the saved protocol asks first, then brings its entries back.
    asked.clear();
    ChooseFile(file);
    Answer(true);
    Click("sbLoad");
    EXPECT_EQ(asked, QStringList{"Das Protokoll ist nicht gespeichert. Trotzdem laden?"});
    EXPECT_EQ(Events().Data().runs.value(key).pylons, 1);
    EXPECT_FALSE(form->PanelProtokoll->HasUnsavedChanges());
    ASSERT_EQ(Shown().participants.size(), 1u);
    EXPECT_EQ(Shown().participants[0].totalMs, 33000);
}

TEST_F(ResultsWiringTest, ProtocolWithoutEntriesGetsNoFileBesideIt) {
    TimeRun(7, 30000);
    ChooseFile(dir.filePath("ohne.txt"));
    Click("sbSave");
    EXPECT_TRUE(QFile::exists(dir.filePath("ohne.txt")));
    EXPECT_FALSE(QFile::exists(dir.filePath("ohne.wertung")));
}

TEST_F(ResultsWiringTest, OutputsThroughTheirButtons) {
    TimeRun(7, 30000);
    TimeRun(8, 29000);
    form->Results().Open();
    QCoreApplication::processEvents();
    const auto click = [&](const char* name) {
        QTest::mouseClick(Window().findChild<QWidget*>(QString::fromLatin1(name)), Qt::LeftButton);
    };
    const auto save = [&](const QString& path, const QString& filter) {
        modal.Push([path, filter](QDialog& dialog) {
            auto& fd = dynamic_cast<QFileDialog&>(dialog);
            if (!filter.isEmpty()) {
                fd.selectNameFilter(filter);
            }
            fd.selectFile(path);
            return int(QDialog::Accepted);
        });
    };
    const auto contents = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };

    save(dir.filePath("wertung.html"), QString());
    click("bResultHtml");
    EXPECT_TRUE(contents(dir.filePath("wertung.html")).contains("<thead"));

    // The file type chosen decides the separator, whatever the name says.
    save(dir.filePath("wertung.txt"), "Text, Semikolon getrennt (*.csv)");
    click("bResultText");
    const QByteArray text = contents(dir.filePath("wertung.txt"));
    EXPECT_TRUE(text.contains("\r\n1.;8;;ohne Klasse;;;L1 29,00*;29,00;;\r\n")) << text.constData();

    // The spreadsheet gets one cell per column, title and settings first.
    click("bResultSheet");
    const QStringList calls = automation.Lines();
    for (const char* cell :
         {"Cells=(1, 1, \"Wertung\")", "Cells=(5, 8, \"Ergebnis\")", "Cells=(6, 2, \"8\")",
          "Cells=(6, 8, \"29.00\")", "Cells=(7, 9, \"+1.00\")", "Cells=(6, 7, \"L1 29,00*\")"}) {
        EXPECT_TRUE(calls.contains(QStringLiteral("Excel.Application ") + QString::fromUtf8(cell)))
            << cell;
    }
    EXPECT_EQ(modal.Shown().filter("QMessageBox").size(), 0) << "no error on the way";
}

TEST_F(ResultsWiringTest, LongListPrintsWithItsHeadOnEveryPage) {
    // 120 participants straight into the protocol, as the run controller writes them.
    for (int n = 1; n <= 120; ++n) {
        form->PanelProtokoll->AddProtocolRow(" Nr.:", QString::number(n),
                                             QStringLiteral("P%1").arg(n));
        form->PanelProtokoll->AddProtocolRow("Start:", "9:00.00", "");
        form->PanelProtokoll->AddProtocolRow("Stopp:", QStringLiteral("0%1,00").arg(20 + n), "");
        form->PanelProtokoll->AddProtocolRow("-", "", "");
    }
    form->Results().Open();
    const QString pdf = dir.filePath("lang.pdf");
    form->Printer().setOutputFormat(QPrinter::PdfFormat);
    form->Printer().setOutputFileName(pdf);
    QTest::mouseClick(Window().findChild<QWidget*>("bResultPrint"), Qt::LeftButton);
    ASSERT_TRUE(QFile::exists(pdf));
    if (QStandardPaths::findExecutable("pdftotext").isEmpty()) {
        GTEST_SKIP() << "pdftotext absent";
    }
    QProcess text;
    text.start("pdftotext", {"-layout", pdf, "-"});
    ASSERT_TRUE(text.waitForFinished(60000));
    const QStringList pages = QString::fromUtf8(text.readAllStandardOutput()).split(u'\f');
    ASSERT_GE(pages.size(), 3);
    const int count = static_cast<int>(pages.size()) - (pages.back().trimmed().isEmpty() ? 1 : 0);
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_TRUE(pages[i].contains("Platz")) << "the table head on every page";
        EXPECT_TRUE(pages[i].contains(QStringLiteral("Seite %1 von %2").arg(i + 1).arg(count)));
    }
}

// Made at its first use, not at start, and then with everything that
// belongs in it: the display's controls and the run keys.
TEST_F(ResultsWiringTest, TheWindowIsMadeWhenFirstOpenedWithAllItsParts) {
    EXPECT_EQ(form->findChild<results::ResultsWindow*>(), nullptr);
    TimeRun(7, 12340);

    Key(Qt::Key_F7);
    auto* window = form->findChild<results::ResultsWindow*>();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_NE(window->findChild<audience::AudienceControls*>(), nullptr);
    ASSERT_EQ(Shown().participants.size(), 1u) << "the run timed before";

    QTest::keyClick(window, Qt::Key_F5);
    EXPECT_FALSE(form->bSTART->isEnabled()) << "F5 in the results window starts a run";
}

TEST_F(ResultsWiringTest, F7OpensTheWindowAndItsPlaceIsKeptAcrossStarts) {
    Key(Qt::Key_F7);
    EXPECT_TRUE(Window().isVisible());
    Window().resize(760, 450);  // the offscreen screen is 800 x 600
    form->FormDestroy();        // the shut-down writes the settings
    EXPECT_EQ(form->Settings.WertungWidth, 760);
    EXPECT_EQ(form->Settings.WertungHeight, 450);

    Build();  // the next start reads them
    EXPECT_EQ(Window().size(), QSize(760, 450));
}

// The exports go into folders others may write to: a link planted under the
// chosen name is replaced by the export; the file it named stays as it was.
TEST_F(ResultsWiringTest, ExportsReplaceAPlantedLinkInsteadOfWritingThroughIt) {
    TimeRun(1, 36000);
    const QString victim = dir.filePath(QStringLiteral("eigene.txt"));
    {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("wichtig\n");
    }
    const std::pair<const char*, std::function<bool(const QString&)>> exports[] = {
        {"wertung.txt", [&](const QString& f) { return Window().WriteText(f, u'\t'); }},
        {"wertung.csv", [&](const QString& f) { return Window().WriteText(f, u';'); }},
        {"wertung.html", [&](const QString& f) { return Window().WritePage(f); }},
    };
    for (const auto& [name, write] : exports) {
        const QString file = dir.filePath(QString::fromLatin1(name));
        ASSERT_TRUE(QFile::link(victim, file)) << name;
        ASSERT_TRUE(write(file)) << name;
        EXPECT_FALSE(QFileInfo(file).isSymLink()) << name;
        EXPECT_GT(QFileInfo(file).size(), 0) << name;
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), "wichtig\n") << name;
    }
}

}  // namespace
