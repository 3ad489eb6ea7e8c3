// The results through the real main window (offscreen, fake services): the
// list follows the protocol at once, the event data are saved beside the
// protocol file and come back with it, and the questions about unsaved work
// count them.
#include "app/resultswiring.h"
#include "app/audiencewiring.h"
#include "app/windowfixture.h"
#include "audience/audiencecontrols.h"
#include "audience/audiencewindow.h"
#include "audience/fitline.h"
#include "audience/livepage.h"
#include "platform/desktop/designfonts.h"
#include "protocol/protocolpanel.h"
#include "results/resulttext.h"
#include "results/window/resultswindow.h"
#include "results/window/runsmodel.h"
#include "startlist/participantentry.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMap>
#include <QMessageBox>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>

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
    void LoadStartList(const QByteArray& text) {
        const QString list = dir.filePath("startliste.csv");
        QFile file(list);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        ChooseFile(list);
        QTest::mouseClick(form->Participant->bDB(), Qt::LeftButton);
    }
    // The protocol rows of the participant rows, "7 Max | 8 Moritz".
    QString Drivers() {
        QStringList names;
        const ProtocolStore& store = form->PanelProtokoll->Store();
        for (int r = 1; r < store.RowCount(); ++r) {
            if (store.Row(r)[0].trimmed() == "Nr.:") {
                names.append(store.Row(r)[1] + " " + store.Row(r)[2]);
            }
        }
        return names.join(" | ");
    }
    // Start number -> result of everyone classified, "27=36,00 8=31,00".
    QString Totals(const results::ResultList& list) {
        QStringList totals;
        for (const results::RankRow& row : list.overall.classified) {
            const results::ParticipantResult& p = list.participants[row.participant];
            totals.append(
                QStringLiteral("%1=%2").arg(p.startNumber).arg(results::TimeText(p.totalMs, 2)));
        }
        return totals.join(" ");
    }
    results::EventStore& Events() { return form->Results().Events(); }
    results::ResultsWindow& Window() { return form->Results().Window(); }
    void ChooseSaveFile(const QString& path, const QString& filter) {
        modal.Push([path, filter](QDialog& dialog) {
            auto& fd = dynamic_cast<QFileDialog&>(dialog);
            fd.selectNameFilter(filter);
            fd.selectFile(path);
            return int(QDialog::Accepted);
        });
    }
    void ClickInWindow(const char* name) {
        QTest::mouseClick(Window().findChild<QWidget*>(QString::fromLatin1(name)), Qt::LeftButton);
    }
    static QByteArray Contents(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The printed list as pdftotext lays it out, page by page; empty when
    // pdftotext is missing.
    QStringList PrintedPages(const QString& name) {
        const QString pdf = dir.filePath(name);
        form->Printer().setOutputFormat(QPrinter::PdfFormat);
        form->Printer().setOutputFileName(pdf);
        ClickInWindow("bResultPrint");
        EXPECT_TRUE(QFile::exists(pdf));
        if (QStandardPaths::findExecutable("pdftotext").isEmpty()) {
            return {};
        }
        QProcess text;
        text.start("pdftotext", {"-layout", pdf, "-"});
        EXPECT_TRUE(text.waitForFinished(60000));
        QStringList pages = QString::fromUtf8(text.readAllStandardOutput()).split(u'\f');
        if (!pages.isEmpty() && pages.back().trimmed().isEmpty()) {
            pages.removeLast();
        }
        return pages;
    }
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
    EXPECT_TRUE(text.contains("\r\n1.;8;;ohne Klasse;;;29,00*;29,00;;\r\n")) << text.constData();

    // The spreadsheet gets one cell per column, title and settings first;
    // place, total and gaps as numbers.
    click("bResultSheet");
    const QStringList calls = automation.Lines();
    for (const char* cell :
         {"Cells=(1, 1, \"Wertung\")", "Cells=(6, 8, \"Ergebnis\")", "Cells=(7, 1, \"1\")",
          "Cells=(7, 2, \"8\")", "Cells=(7, 8, \"29.00\")", "Cells=(8, 9, \"1.00\")",
          "Cells=(7, 7, \"29,00*\")"}) {
        EXPECT_TRUE(calls.contains(QStringLiteral("Excel.Application ") + QString::fromUtf8(cell)))
            << cell;
    }
    // The sheet is left with its first cell selected, not all of it.
    EXPECT_EQ(calls.mid(calls.size() - 3).join('\n'),
              "Excel.Application/Selection.Columns Autofit()\n"
              "Excel.Application Cells(1, 1)\n"
              "Excel.Application/Cells select()");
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

// The event's title, typed once into the results window, heads the page,
// the text, the spreadsheet, the results page and the display.
TEST_F(ResultsWiringTest, TheEventTitleHeadsEveryOutputAndTheDisplay) {
    clock.Set(QDateTime(QDate(2026, 12, 13), QTime(9, 0)));
    TimeRun(7, 30000);
    form->Results().Open();
    QCoreApplication::processEvents();
    results::ResultsWindow& window = Window();
    EXPECT_EQ(window.deEventDate->date(), QDate(2026, 12, 13)) << "today until one is given";
    EXPECT_TRUE(Events().Data().title.IsEmpty());
    window.edEventName->setFocus();
    QTest::keyClicks(window.edEventName, "Clubslalom");
    QTest::keyClick(window.edEventName, Qt::Key_Return);
    window.edEventPlace->setFocus();
    QTest::keyClicks(window.edEventPlace, "Hahnweide");
    QTest::keyClick(window.edEventPlace, Qt::Key_Return);
    window.deEventDate->setDate(QDate(2026, 12, 12));
    EXPECT_EQ(Events().Data().title,
              (results::EventTitle{"Clubslalom", QDate(2026, 12, 12), "Hahnweide"}));
    const QString line = QStringLiteral("Clubslalom · 12.12.2026 · Hahnweide");
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.LabelSettings->text().endsWith("Datum 12.12.2026"));

    ChooseSaveFile(dir.filePath("wertung"), "HTML-Seite (*.html)");
    ClickInWindow("bResultHtml");
    EXPECT_TRUE(QString::fromUtf8(Contents(dir.filePath("wertung.html")))
                    .contains("<h1>" + line + "</h1>"));
    ChooseSaveFile(dir.filePath("wertung"), "Text, Semikolon getrennt (*.csv)");
    ClickInWindow("bResultText");
    EXPECT_TRUE(Contents(dir.filePath("wertung.csv")).startsWith("Clubslalom \xB7 12.12.2026"));
    ClickInWindow("bResultSheet");
    EXPECT_TRUE(automation.Lines().contains("Excel.Application Cells=(1, 1, \"" + line + "\")"));

    audience::AudienceDisplay& display = form->Audience().Display();
    EXPECT_EQ(display.Content().eventTitle, line);
    EXPECT_TRUE(audience::LivePageHtml(display.Content()).contains("<H1>" + line + "</H1>"));
    Window().findChild<audience::AudienceControls*>()->bOpenDisplay->click();
    QCoreApplication::processEvents();
    ASSERT_TRUE(display.Window());
    audience::FitLine* shown = display.Window()->EventTitle;
    EXPECT_EQ(shown->text(), line);
    EXPECT_TRUE(shown->isVisible());

    // A title longer than the screen is shortened; the display keeps its size.
    display.Window()->resize(1280, 720);
    const int minimum = display.Window()->minimumSizeHint().width();
    const int width = display.Window()->width();
    Events().SetTitle({QString(300, u'W'), QDate(2026, 12, 12), "Hahnweide"});
    display.Recompute();
    QCoreApplication::processEvents();
    EXPECT_EQ(display.Window()->minimumSizeHint().width(), minimum);
    EXPECT_EQ(display.Window()->width(), width);
    EXPECT_TRUE(shown->ShownText().endsWith(u'…'));
    EXPECT_LE(QFontMetrics(platform::ArialFont(shown->ShownPixelSize()))
                  .horizontalAdvance(shown->ShownText()),
              shown->width());
}

// Each run in a column of its own on paper, with its pylons and gates, and
// each class on a page of its own when the operator asks for it.
TEST_F(ResultsWiringTest, PrintedListHasAColumnPerRunAndClassesMayStartPages) {
    Events().SetParticipants({{1, {"Anna Lindqvist", "Serie", {}, {}}},
                              {2, {"Ben Okafor", "Serie", {}, {}}},
                              {3, {"Cleo Brandt", "Gruppe H", {}, {}}}});
    for (int round = 0; round < 3; ++round) {
        for (int n = 1; n <= 3; ++n) {
            TimeRun(n, 50000 + 1000 * n + 100 * round);
        }
    }
    form->Results().Open();
    const auto key = [&](int participant, int run) {
        return Shown().participants[static_cast<std::size_t>(participant)].runs[run].key;
    };
    ASSERT_EQ(Shown().participants.size(), 3u);
    Events().SetRunEntry(key(0, 1), {2, 1, results::RunStatus::Auto});          // Anna L2
    Events().SetRunEntry(key(1, 2), {0, 0, results::RunStatus::Rerun});         // Ben L3
    Events().SetRunEntry(key(2, 0), {0, 0, results::RunStatus::Disqualified});  // Cleo L1

    const QStringList pages = PrintedPages("laeufe.pdf");
    if (pages.isEmpty()) {
        GTEST_SKIP() << "pdftotext absent";
    }
    const QString all = pages.join('\n');
    const QStringList lines = all.split('\n');
    const auto lineWith = [&](const QString& text) {
        for (const QString& l : lines) {
            if (l.contains(text)) {
                return l;
            }
        }
        return QString();
    };
    const QString head = lineWith("Lauf 1");
    ASSERT_FALSE(head.isEmpty()) << all.toStdString();
    // A value stands in the column whose head's middle is nearest to its own.
    const QStringList heads{"Verein", "Lauf 1", "Lauf 2", "Lauf 3", "Ergebnis"};
    const auto column = [&](const QString& row, const QString& value) {
        const qsizetype at = row.indexOf(value);
        if (at < 0) {
            return QString();
        }
        const double middle = at + value.size() / 2.0;
        QString nearest;
        double distance = 1e9;
        for (const QString& h : heads) {
            const double d = std::abs(head.indexOf(h) + h.size() / 2.0 - middle);
            if (head.contains(h) && d < distance) {
                distance = d;
                nearest = h;
            }
        }
        return nearest;
    };
    // Anna's runs under their heads: 51,00, then 51,10 + 6 s + 15 s, then 51,20.
    const QString anna = lineWith("Anna");
    EXPECT_EQ(column(anna, "51,00*"), "Lauf 1") << all.toStdString();
    EXPECT_EQ(column(anna, "72,10"), "Lauf 2");
    EXPECT_EQ(column(anna, "51,20"), "Lauf 3");
    // The penalties under the time, in the same column.
    EXPECT_EQ(column(lineWith("51,10 +2P +1T"), "51,10 +2P +1T"), "Lauf 2");
    // A state stays one word, never broken over two lines.
    EXPECT_EQ(column(lineWith("Wiederholung"), "Wiederholung"), "Lauf 3");
    EXPECT_TRUE(all.contains("disqualifiziert"));

    // Each class on a new page: the overall list alone on the first.
    Window().cbClassPerPage->click();
    EXPECT_TRUE(Events().Data().classPerPage);
    const QStringList split = PrintedPages("klassen.pdf");
    ASSERT_EQ(split.size(), 3) << split.join("\n=====\n").toStdString();
    EXPECT_TRUE(split[0].contains("Gesamt"));
    const auto startsWith = [](const QString& page, const QString& heading) {
        for (const QString& l : page.split('\n')) {
            if (!l.trimmed().isEmpty()) {
                return l.trimmed() == heading;
            }
        }
        return false;
    };
    EXPECT_TRUE(startsWith(split[1], "Gruppe H") || startsWith(split[1], "Serie"));
    EXPECT_TRUE(startsWith(split[2], "Gruppe H") || startsWith(split[2], "Serie"));
    EXPECT_FALSE(split[1].contains("Gesamt"));
}

struct SaveTypeCase {
    const char* name;
    const char* filter;
    const char* typed;  // the name typed in the dialog
    const char* saved;  // the file written
    char separator;
};

class SaveTextType : public ResultsWiringTest,
                     public ::testing::WithParamInterface<SaveTypeCase> {};

// The type chosen in "Text speichern" gives a bare name its extension, as
// the protocol's save dialog does; a typed extension is kept.
TEST_P(SaveTextType, ChosenTypeDecidesExtensionAndSeparator) {
    TimeRun(7, 30000);
    form->Results().Open();
    ChooseSaveFile(dir.filePath(GetParam().typed), GetParam().filter);
    ClickInWindow("bResultText");
    const QByteArray text = Contents(dir.filePath(GetParam().saved));
    ASSERT_FALSE(text.isEmpty()) << QDir(dir.path()).entryList().join(' ').toStdString();
    EXPECT_TRUE(text.contains(QByteArray("Platz") + GetParam().separator + "Nr."));
}

INSTANTIATE_TEST_SUITE_P(
    ResultsWiring, SaveTextType,
    ::testing::Values(SaveTypeCase{"SemicolonGetsCsv", "Text, Semikolon getrennt (*.csv)",
                                   "wertung", "wertung.csv", ';'},
                      SaveTypeCase{"TabGetsTxt", "Text, Tabulator getrennt (*.txt)", "wertung",
                                   "wertung.txt", '\t'},
                      SaveTypeCase{"TypedExtensionIsKept", "Text, Semikolon getrennt (*.csv)",
                                   "wertung.txt", "wertung.txt", ';'}),
    [](const ::testing::TestParamInfo<SaveTypeCase>& info) { return info.param.name; });

// Alt with a letter reaches one control only, with either tab in front and
// the display's controls below the outputs.
TEST_F(ResultsWiringTest, EveryAccessKeyOfTheWindowIsItsOwn) {
    Key(Qt::Key_F7);
    for (int tab = 0; tab < Window().Tabs->count(); ++tab) {
        Window().Tabs->setCurrentIndex(tab);
        QCoreApplication::processEvents();
        QMap<QChar, QStringList> keys;
        const auto note = [&](const QString& text) {
            static const QRegularExpression mnemonic("(?<!&)&([^&])");
            const auto m = mnemonic.match(text);
            if (m.hasMatch()) {
                keys[m.captured(1).front().toLower()].append(text);
            }
        };
        for (auto* button : Window().findChildren<QAbstractButton*>()) {
            if (button->isVisibleTo(&Window())) {
                note(button->text());
            }
        }
        for (auto* label : Window().findChildren<QLabel*>()) {
            if (label->buddy() && label->isVisibleTo(&Window())) {
                note(label->text());
            }
        }
        ASSERT_GT(keys.size(), 10);
        for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
            EXPECT_EQ(it->size(), 1) << "tab " << tab << ": Alt+" << QString(it.key()).toStdString()
                                     << " for " << it->join(", ").toStdString();
        }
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

// The organiser's way through the results window, by keyboard: a start
// list of three, one training round; Anna's training run is set to
// "Wiederholung" and her repeat stays training; Ben never comes and is marked
// "nicht gestartet"; Dora, a late entry, joins in the first scored round.
TEST_F(ResultsWiringTest, ARerunTrainingRunANoShowAndALateEntryByKeyboard) {
    const QString list = dir.filePath("startliste.csv");
    QFile file(list);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Nr;Name;Klasse\r\n1;Anna;A\r\n2;Ben;A\r\n3;Cleo;A\r\n4;Dora;A\r\n");
    file.close();
    ChooseFile(list);
    QTest::mouseClick(form->Participant->bDB(), Qt::LeftButton);

    Key(Qt::Key_F7);
    results::ResultsWindow& window = Window();
    window.seTraining->setValue(1);
    TimeRun(1, 20000);  // Anna's training, a cone knocked over on the track
    TimeRun(3, 31000);  // Cleo's training
    TimeRun(1, 25000);  // Anna's training again
    TimeRun(1, 30000);  // Anna's first scored run
    TimeRun(3, 29000);
    TimeRun(4, 28000);  // Dora, come late; her only run
    const auto ranking = [&] {
        QStringList rows;
        for (const QStringList& row : results::ResultRows(Shown().overall, Shown())) {
            rows.append(row[0] + row[2] + " " + row[7]);
        }
        return rows.join(" | ");
    };
    EXPECT_EQ(ranking(),
              "1.Anna 25,00 | 2.Cleo 29,00 | Dora nicht gewertet: kein gewerteter Lauf | "
              "Ben nicht gewertet: ohne Lauf")
        << "a training run repeated is scored; Dora's run counts as training";

    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const auto type = [&](Qt::Key k) { QTest::keyClick(window.windowHandle(), k); };

    // Anna's first run: "Wiederholung" from the status list.
    QTableView* runs = window.RunTable;
    runs->setFocus();
    runs->setCurrentIndex(runs->model()->index(0, results::RunsModel::Status));
    type(Qt::Key_F2);
    ASSERT_TRUE(qobject_cast<QComboBox*>(QApplication::focusWidget()));
    for (int i = 0; i < 6; ++i) {
        type(Qt::Key_Down);
    }
    type(Qt::Key_Return);
    // The participants: Ben "nicht gestartet" by its first letter, Dora
    // from round 2 on by typing the number.
    window.Tabs->setCurrentIndex(1);
    QTableWidget* people = window.ParticipantTable;
    const auto rowOf = [&](int number) {
        for (int r = 0; r < people->rowCount(); ++r) {
            if (people->item(r, 0)->text() == QString::number(number)) {
                return r;
            }
        }
        return -1;
    };
    ASSERT_EQ(people->horizontalHeaderItem(5)->text(), "Status");
    ASSERT_EQ(people->horizontalHeaderItem(6)->text(), "ab Durchgang");
    people->setFocus();
    people->setCurrentCell(rowOf(2), 5);
    type(Qt::Key_N);
    type(Qt::Key_Return);
    people->setCurrentCell(rowOf(4), 6);
    type(Qt::Key_2);
    type(Qt::Key_Return);

    const results::EventData& data = Events().Data();
    EXPECT_EQ(data.drivers.value(2).status, results::DriverStatus::NotStarted);
    EXPECT_EQ(data.drivers.value(4).firstRound, 2);
    EXPECT_EQ(people->item(rowOf(2), 5)->text(), "nicht gestartet");
    EXPECT_EQ(ranking(),
              "1.Dora 28,00 | 2.Cleo 29,00 | 3.Anna 30,00 | Ben nicht gewertet: nicht gestartet");
    // The runs table shows the round each run stands in.
    const auto round = [&](int row) {
        return runs->model()->index(row, results::RunsModel::Round).data().toString();
    };
    EXPECT_EQ(QStringList({round(0), round(2), round(3), round(5)}),
              QStringList({"", "1", "2", "2"}));

    // Disqualified for the event: below those with runs, above those who
    // never started. Saved and loaded with the protocol.
    people->setCurrentCell(rowOf(3), 5);
    type(Qt::Key_D);
    type(Qt::Key_Return);
    EXPECT_EQ(ranking(),
              "1.Dora 28,00 | 2.Anna 30,00 | Cleo nicht gewertet: disqualifiziert | "
              "Ben nicht gewertet: nicht gestartet");
    const QString saved = dir.filePath("lauf.txt");
    ChooseFile(saved);
    Click("sbSave");
    Events().ReplaceAll({});
    ChooseFile(saved);
    Click("sbLoad");
    EXPECT_EQ(Events().Data().drivers.value(3).status, results::DriverStatus::Disqualified);
    EXPECT_EQ(ranking(),
              "1.Dora 28,00 | 2.Anna 30,00 | Cleo nicht gewertet: disqualifiziert | "
              "Ben nicht gewertet: nicht gestartet");
    EXPECT_EQ(modal.Shown().filter("QMessageBox").size(), 0) << "no error on the way";
}

// Every driver of a start list is in the lists; one loaded by mistake is
// taken out again, but never a driver whose runs stand in the protocol.
TEST_F(ResultsWiringTest, ADriverWithoutARunCanBeTakenOutOfTheLists) {
    const QString list = dir.filePath("falsch.txt");
    QFile file(list);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("1 Anna\r\n2 Ben\r\n");
    file.close();
    ChooseFile(list);
    QTest::mouseClick(form->Participant->bDB(), Qt::LeftButton);
    TimeRun(1, 30000);
    Key(Qt::Key_F7);
    ASSERT_EQ(Shown().participants.size(), 2u);

    Window().Tabs->setCurrentIndex(1);
    QTableWidget* people = Window().ParticipantTable;
    const auto remove = [&](int row) {
        people->setCurrentCell(row, 1);
        QTest::mouseClick(Window().findChild<QWidget*>("bRemoveParticipant"), Qt::LeftButton);
    };
    QStringList told;
    modal.Push([&](QDialog& dialog) {
        told.append(dynamic_cast<QMessageBox&>(dialog).text());
        return int(QMessageBox::Ok);
    });
    remove(0);
    modal.Push([&](QDialog& dialog) {
        told.append(dynamic_cast<QMessageBox&>(dialog).text());
        return int(QMessageBox::Yes);
    });
    remove(1);
    EXPECT_EQ(told, QStringList({"Teilnehmer 1 hat Läufe im Protokoll und bleibt in den Listen.",
                                 "Teilnehmer 2 Ben aus den Listen entfernen?"}));
    EXPECT_FALSE(Events().Data().participants.contains(2));
    ASSERT_EQ(Shown().participants.size(), 1u);
    EXPECT_EQ(Shown().participants[0].info.name, "Anna");
    EXPECT_EQ(people->rowCount(), 1);
}

// A run booked on the wrong driver, moved in the results window by typing
// the right start number: its penalty goes with it, the protocol, the list
// and the display follow, Ctrl+Z puts it back; two runs swap drivers.
TEST_F(ResultsWiringTest, ARunMovedToAnotherDriverKeepsItsPenaltyAndComesBackWithCtrlZ) {
    LoadStartList("Nr;Name;Klasse\r\n7;Max;A\r\n8;Moritz;A\r\n27;Max Mustermann;A\r\n");
    Key(Qt::Key_F8);  // the display, as the organiser opens it
    audience::AudienceDisplay& display = form->Audience().Display();
    TimeRun(7, 30000);  // was 27's run
    TimeRun(8, 31000);
    Key(Qt::Key_F7);
    results::ResultsWindow& window = Window();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const auto type = [&](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(window.windowHandle(), k, m);
    };
    QCoreApplication::processEvents();
    QTableView* runs = window.RunTable;
    runs->setFocus();
    runs->setCurrentIndex(runs->model()->index(0, results::RunsModel::Pylons));
    type(Qt::Key_2);
    type(Qt::Key_Return);
    EXPECT_EQ(Totals(Shown()), "8=31,00 7=36,00");

    runs->setCurrentIndex(runs->model()->index(0, results::RunsModel::Number));
    type(Qt::Key_2);
    type(Qt::Key_7);
    type(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Drivers() == "27 Max Mustermann | 8 Moritz"; }))
        << Drivers().toStdString();
    EXPECT_EQ(Totals(Shown()), "8=31,00 27=36,00") << "the penalty went with the run";
    const auto displayed = [&] {
        QStringList lines;
        for (const audience::StandingsLine& line : display.Content().standings) {
            if (!line.heading && !line.rank.isEmpty()) {
                lines.append(line.number + "=" + line.result);
            }
        }
        return lines.join(" ");
    };
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return displayed().startsWith("8=") && displayed().contains("27=");
    })) << displayed().toStdString();
    EXPECT_TRUE(form->PanelProtokoll->HasUnsavedRows());

    type(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Drivers() == "7 Max | 8 Moritz"; }))
        << Drivers().toStdString();
    EXPECT_EQ(Totals(Shown()), "8=31,00 7=36,00");
    EXPECT_TRUE(window.bUndo->isEnabled()) << "the penalty is the next step back";

    // Swapped: the first run was Moritz's, the second Max's.
    runs->setCurrentIndex(runs->model()->index(0, results::RunsModel::Name));
    modal.Push([](QDialog& dialog) {
        auto* with = dialog.findChild<QComboBox*>("cbSwapWith");
        with->setCurrentIndex(with->findText("Nr. 8", Qt::MatchStartsWith));
        return int(QDialog::Accepted);
    });
    QTest::mouseClick(window.bSwapRun, Qt::LeftButton);
    EXPECT_EQ(Drivers(), "8 Moritz | 7 Max");
    EXPECT_EQ(Totals(Shown()), "7=31,00 8=36,00");
    // A name typed that the event knows takes its number too.
    runs->setFocus();
    runs->setCurrentIndex(runs->model()->index(1, results::RunsModel::Name));
    type(Qt::Key_F2);
    ASSERT_TRUE(qobject_cast<QLineEdit*>(QApplication::focusWidget()));
    qobject_cast<QLineEdit*>(QApplication::focusWidget())->clear();
    QTest::keyClicks(QApplication::focusWidget(), "max mustermann");
    type(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Drivers() == "8 Moritz | 27 Max Mustermann"; }))
        << Drivers().toStdString();
    type(Qt::Key_Z, Qt::ControlModifier);
    type(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Drivers() == "7 Max | 8 Moritz"; }))
        << Drivers().toStdString();
    EXPECT_EQ(Totals(Shown()), "8=31,00 7=36,00");
    EXPECT_EQ(modal.Shown().filter("QMessageBox").size(), 0) << "no error on the way";
}

// A protocol corrected outside the program: the entry of a run whose name
// was corrected is found again by its start time, the one whose run is gone
// is named, and nothing is dropped from the event file.
TEST_F(ResultsWiringTest, EntriesThatNoLongerMatchTheirProtocolAreNamedNotDropped) {
    LoadStartList("Nr;Name;Klasse\r\n19;Mia W;A\r\n20;Tom;A\r\n");
    TimeRun(19, 10290);
    TimeRun(20, 11000);
    form->Results().Open();
    const QString mia = Shown().participants[0].runs[0].key;
    const QString tom = Shown().participants[1].runs[0].key;
    Events().SetRunEntry(mia, {3, 0, results::RunStatus::Auto});
    Events().SetRunEntry(tom, {0, 0, results::RunStatus::Disqualified});
    const QString file = dir.filePath("lauf.txt");
    ChooseFile(file);
    Click("sbSave");

    // The name corrected and Tom's run taken out, in a text editor.
    QFile edit(file);
    ASSERT_TRUE(edit.open(QIODevice::ReadOnly));
    QByteArray text = edit.readAll();
    edit.close();
    text.replace("\tMia W\t", "\tMia Weber\t");
    const qsizetype tomRun = text.indexOf("\t20\t");
    ASSERT_GT(tomRun, 0);
    text.truncate(text.lastIndexOf("\r\n", tomRun) + 2);
    ASSERT_TRUE(edit.open(QIODevice::WriteOnly | QIODevice::Truncate));
    edit.write(text);
    edit.close();

    QString notice;
    bool askedForOtherRuns = false;
    ChooseFile(file);
    // The runs differ from those the entries were saved with: asked first,
    // and taken on a yes.
    modal.Push([&](QDialog& dialog) {
        askedForOtherRuns = dynamic_cast<QMessageBox*>(&dialog) == nullptr;
        return int(QDialog::Accepted);
    });
    modal.Push([&](QDialog& dialog) {
        notice = dynamic_cast<QMessageBox&>(dialog).text();
        return int(QMessageBox::Ok);
    });
    Click("sbLoad");
    EXPECT_TRUE(askedForOtherRuns);
    EXPECT_TRUE(notice.contains("Nr. 19 Mia W -> Nr. 19 Mia Weber")) << notice.toStdString();
    EXPECT_TRUE(notice.contains("Keinem Lauf zuzuordnen")) << notice.toStdString();
    EXPECT_TRUE(notice.contains("Nr. 20 Tom")) << notice.toStdString();
    EXPECT_TRUE(notice.contains("disqualifiziert")) << notice.toStdString();
    ASSERT_EQ(Shown().participants.size(), 2u);
    EXPECT_EQ(Shown().participants[0].totalMs, 19290) << "the pylons stayed with Mia's run";
    EXPECT_TRUE(Events().Data().runs.contains(tom)) << "kept, for the operator to place";
}

// "Who changed my time?": every entry and correction in the results window
// is in the change log with its time and the values before and after, Ctrl+Z
// takes them back one by one (and says so in the log), the log is shown
// newest first, printed, and kept with the protocol.
TEST_F(ResultsWiringTest, EntriesAndCorrectionsAreLoggedUndoneShownAndPrinted) {
    LoadStartList("Nr;Name;Klasse\r\n7;Max;A\r\n8;Moritz;A\r\n");
    TimeRun(7, 30000);
    TimeRun(8, 31000);
    Key(Qt::Key_F7);
    results::ResultsWindow& window = Window();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const auto type = [&](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(window.windowHandle(), k, m);
    };
    QCoreApplication::processEvents();
    QTableView* runs = window.RunTable;
    runs->setFocus();
    runs->setCurrentIndex(runs->model()->index(0, results::RunsModel::Pylons));
    type(Qt::Key_2);
    type(Qt::Key_Return);
    runs->setCurrentIndex(runs->model()->index(1, results::RunsModel::Status));
    type(Qt::Key_F2);
    for (int i = 0; i < 5; ++i) {
        type(Qt::Key_Down);  // "disqualifiziert"
    }
    type(Qt::Key_Return);
    runs->setCurrentIndex(runs->model()->index(0, results::RunsModel::Number));
    type(Qt::Key_9);
    type(Qt::Key_Return);
    QTest::qWait(0);
    window.Tabs->setCurrentIndex(1);
    QTableWidget* people = window.ParticipantTable;
    for (int r = 0; r < people->rowCount(); ++r) {
        if (people->item(r, 0)->text() == "8") {
            people->item(r, 2)->setText("B");  // as an edit of the cell ends
        }
    }
    const auto log = [&] {
        QStringList lines;
        for (const results::ChangeRecord& r : Events().Data().changes) {
            lines.append(r.what + " | " + r.before + " | " + r.after);
        }
        return lines;
    };
    const auto start = [&](const QString& number) {  // the run's start time of day
        const ProtocolStore& store = form->PanelProtokoll->Store();
        for (int r = 1; r + 1 < store.RowCount(); ++r) {
            if (store.Row(r)[0].trimmed() == "Nr.:" && store.Row(r)[1] == number) {
                return store.Row(r + 1)[1];
            }
        }
        return QString();
    };
    const QString max = "Nr. 7 Max, Lauf 1, Start " + start("9");
    const QString moritz = "Nr. 8 Moritz, Lauf 1, Start " + start("8");
    const QString moved = QStringLiteral("Lauf umgebucht · Lauf 1, Start ") + start("9");
    const QStringList done{"Pylonen · " + max + " | 0 | 2",
                           "Status · " + moritz + " | automatisch | disqualifiziert",
                           moved + " | Nr. 7 Max | Nr. 9 Max", "Klasse · Nr. 8 | A | B"};
    ASSERT_EQ(log(), done);
    for (const results::ChangeRecord& r : Events().Data().changes) {
        EXPECT_EQ(r.time, clock.Now());
    }

    // Back, newest first: the class, the move, the status; the pylons stay.
    window.Tabs->setCurrentIndex(0);
    runs->setFocus();
    type(Qt::Key_Z, Qt::ControlModifier);
    type(Qt::Key_Z, Qt::ControlModifier);
    type(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Events().Data().participants.value(8).className, "A");
    EXPECT_EQ(Drivers(), "7 Max | 8 Moritz");
    EXPECT_EQ(Events().Data().runs.size(), 1) << "the status is gone, the pylons stay";
    EXPECT_EQ(Totals(Shown()), "8=31,00 7=36,00");
    const QStringList undone{"Rückgängig: Klasse · Nr. 8 | B | A",
                             "Rückgängig: " + moved + " | Nr. 9 Max | Nr. 7 Max",
                             "Rückgängig: Status · " + moritz + " | disqualifiziert | automatisch"};
    EXPECT_EQ(log(), done + undone);

    window.Tabs->setCurrentIndex(2);
    ASSERT_EQ(window.ChangeLogTable->rowCount(), 7);
    EXPECT_EQ(window.ChangeLogTable->item(0, 1)->text(), "Rückgängig: Status · " + moritz);
    EXPECT_EQ(window.ChangeLogTable->item(6, 3)->text(), "2");

    const QString pdf = dir.filePath("aenderungen.pdf");
    form->Printer().setOutputFormat(QPrinter::PdfFormat);
    form->Printer().setOutputFileName(pdf);
    QTest::mouseClick(window.findChild<QWidget*>("bPrintChanges"), Qt::LeftButton);
    EXPECT_TRUE(QFile::exists(pdf));
    if (!QStandardPaths::findExecutable("pdftotext").isEmpty()) {
        QProcess text;
        text.start("pdftotext", {"-layout", pdf, "-"});
        ASSERT_TRUE(text.waitForFinished(60000));
        const QString printed = QString::fromUtf8(text.readAllStandardOutput());
        EXPECT_TRUE(printed.contains(QStringLiteral("Änderungen der Wertung")));
        EXPECT_TRUE(printed.contains("disqualifiziert"));
    }

    // Kept with the protocol and back with it.
    const QString file = dir.filePath("lauf.txt");
    ChooseFile(file);
    Click("sbSave");
    Events().ReplaceAll({});
    ChooseFile(file);
    Click("sbLoad");
    EXPECT_EQ(log(), done + undone);
    EXPECT_EQ(modal.Shown().filter("QMessageBox").size(), 0) << "no error on the way";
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
