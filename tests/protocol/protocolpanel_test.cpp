#include "protocol/protocolpanel.h"

#include "protocol/protocolfiles.h"
#include "protocol/protocoljournal.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace {

// A panel on fake services, in a temporary program folder.
class ProtocolPanelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        dialogs = std::make_unique<ProtocolFileDialogs>(modal, dir.path(), "pistavo");
        panel = std::make_unique<ProtocolPanel>(
            ProtocolServices{modal, clipboard, shell, clock, *dialogs, printer},
            [this](const QString& q) {
                asked.append(q);
                return answer;
            });
        panel->SetApplicationTitle("pistavo");
        panel->SetTemplateDocPath(dir.filePath("pistavo.doc"));
        panel->SetPageFileName(dir.filePath("pistavo.html"));
        panel->OnCommandsUpdated = [this](ProtocolPanel&) { ++updates; };
        panel->resize(500, 400);
        panel->show();
        panel->FormResize();
    }

    QToolButton& Button(const char* name) {
        auto* b = panel->findChild<QToolButton*>(name);
        EXPECT_NE(b, nullptr) << name;
        return *b;
    }
    QAction& Action(const char* name) { return *panel->findChild<QAction*>(name); }

    void AddRun(const QString& nr, const QString& name, bool closed = true) {
        panel->AddProtocolRow(" Nr.:", nr, name);
        panel->AddProtocolRow("Start:", "9:05.07", "");
        panel->AddProtocolRow("50", "003,10", "58,1");
        panel->AddProtocolRow("Stopp:", "006,20", "058,06");
        if (closed) {
            panel->AddProtocolRow("-", "", "");
        }
    }

    // Answers the next dialog as an error box and records its text.
    void ExpectErrorBox() {
        modal.Push([this](QDialog& d) {
            auto* box = qobject_cast<QMessageBox*>(&d);
            EXPECT_NE(box, nullptr);
            if (box) {
                errors.append(box->text());
                EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
            }
            return int(QMessageBox::Ok);
        });
    }

    QTemporaryDir dir;
    platform::FakeModalRunner modal;
    platform::FakeClipboard clipboard;
    platform::FakeShell shell;
    platform::FakeLocalClock clock{QDateTime(QDate(2026, 5, 1), QTime(9, 5, 7))};
    std::unique_ptr<ProtocolFileDialogs> dialogs;
    QPrinter printer;
    std::unique_ptr<ProtocolPanel> panel;
    QStringList asked;
    QStringList errors;
    bool answer = true;
    int updates = 0;
};

TEST_F(ProtocolPanelTest, ShowsCaptionButtonsAndHeader) {
    EXPECT_EQ(panel->objectName(), "PanelProtokoll");
    bool caption = false;
    for (QLabel* l : panel->findChildren<QLabel*>()) {
        caption = caption || l->text() == "         PROTOKOLL";
    }
    EXPECT_TRUE(caption);
    EXPECT_EQ(Button("sbLoad").toolTip(), "Protokoll öffnen");
    EXPECT_EQ(Button("sbCLS").toolTip(), "Protokoll  löschen");
    EXPECT_EQ(Button("sbHTML").property("tag").toInt(), 0);
    EXPECT_EQ(Button("sbPrint").property("tag").toInt(), 1);
    EXPECT_FALSE(Button("sbSave").icon().isNull());
    EXPECT_EQ(Action("mDeleteRow").text(), "Markierte Zeile entfernen");
    EXPECT_EQ(Action("mCopyAll").text(), "Alles kopieren");

    ProtocolGrid& grid = panel->Grid();
    EXPECT_EQ(grid.objectName(), "GridProtokoll");
    EXPECT_EQ(grid.model()->headerData(1, Qt::Horizontal).toString(), "Zeit");
    EXPECT_EQ(grid.model()->rowCount(), 1);
    EXPECT_EQ(grid.font().pixelSize(), 16);
    EXPECT_EQ(grid.verticalHeader()->defaultSectionSize(), 22);
    // Columns 0 and 1 right-aligned, column 2 centred, header included.
    for (int col = 0; col < 3; ++col) {
        const auto want = col == 2 ? Qt::AlignHCenter : Qt::AlignRight;
        const auto cell =
            grid.model()->index(0, col).data(Qt::TextAlignmentRole).value<Qt::Alignment>();
        const auto head = grid.model()
                              ->headerData(col, Qt::Horizontal, Qt::TextAlignmentRole)
                              .value<Qt::Alignment>();
        EXPECT_EQ(cell & Qt::AlignHorizontal_Mask, want) << col;
        EXPECT_EQ(head & Qt::AlignHorizontal_Mask, want) << col;
    }
}

TEST_F(ProtocolPanelTest, CommandsFollowRowCountAndTemplate) {
    const char* commands[] = {"sbSave", "sbPrint", "sbCLS", "sbExcel", "sbHTML", "sbWord"};
    for (const char* c : commands) {
        EXPECT_FALSE(Button(c).isEnabled()) << c;
    }
    EXPECT_TRUE(Button("sbLoad").isEnabled());
    EXPECT_FALSE(Action("mDeleteRow").isEnabled());
    EXPECT_TRUE(Action("mCopyAll").isEnabled());

    panel->AddProtocolRow(" Nr.:", "1", "Anna");
    EXPECT_EQ(panel->RowCount(), 2);  // filled the empty row
    EXPECT_FALSE(Button("sbSave").isEnabled());
    panel->AddProtocolRow("Start:", "9:05.07", "");
    EXPECT_EQ(panel->RowCount(), 3);
    for (const char* c : {"sbSave", "sbPrint", "sbCLS", "sbExcel", "sbHTML"}) {
        EXPECT_TRUE(Button(c).isEnabled()) << c;
    }
    EXPECT_FALSE(Button("sbWord").isEnabled()) << "no template document";
    EXPECT_EQ(updates, 2);

    QFile(dir.filePath("pistavo.doc")).open(QIODevice::WriteOnly);
    panel->UpdateProtocolCommands();
    EXPECT_TRUE(Button("sbWord").isEnabled());
}

// Rows of a race come fast; the template document is looked for when the
// commands are refreshed for any other reason and when the protocol first
// gets content, never for each appended row.
TEST_F(ProtocolPanelTest, TemplateIsLookedForOnRefreshNotPerRow) {
    const QString doc = dir.filePath("pistavo.doc");
    AddRun("1", "Anna");
    EXPECT_FALSE(Button("sbWord").isEnabled());

    QFile(doc).open(QIODevice::WriteOnly);
    AddRun("2", "Ben");
    EXPECT_FALSE(Button("sbWord").isEnabled()) << "appends keep the last look";
    panel->UpdateProtocolCommands();
    EXPECT_TRUE(Button("sbWord").isEnabled());

    ASSERT_TRUE(QFile::remove(doc));
    AddRun("3", "Cleo");
    EXPECT_TRUE(Button("sbWord").isEnabled()) << "appends keep the last look";
    answer = true;
    panel->sbCLSClick();
    EXPECT_FALSE(Button("sbWord").isEnabled());
    QFile(doc).open(QIODevice::WriteOnly);
    panel->AddProtocolRow(" Nr.:", "4", "Dana");
    panel->AddProtocolRow("Start:", "9:05.07", "");
    EXPECT_TRUE(Button("sbWord").isEnabled()) << "first content looks again";

    panel->SetTemplateDocPath(dir.filePath("other.doc"));
    panel->AddProtocolRow("Stopp:", "006,20", "058,06");
    EXPECT_FALSE(Button("sbWord").isEnabled()) << "a new path is looked for";
}

TEST_F(ProtocolPanelTest, ClearAsksAndEmptiesTheProtocol) {
    AddRun("1", "Anna");
    answer = false;
    panel->sbCLSClick();
    EXPECT_EQ(asked, QStringList{"Zeitenprotokoll  löschen ?"});
    EXPECT_EQ(panel->RowCount(), 6);

    answer = true;
    panel->sbCLSClick();
    EXPECT_EQ(panel->RowCount(), 2);
    EXPECT_TRUE(ProtocolStore::IsEmptyRow(panel->Store().Row(1)));
    EXPECT_FALSE(Button("sbSave").isEnabled());
    panel->AddProtocolRow(" Nr.:", "2", "Bert");
    EXPECT_EQ(panel->Store().Cell(2, 1), "Bert");
}

TEST_F(ProtocolPanelTest, DeleteTakesTheSelectedRunBlockAndUpdatesCommands) {
    AddRun("1", "Anna");
    AddRun("2", "Bert", false);
    int deleted = 0;
    panel->OnRowsDeleted = [&](ProtocolPanel&) { ++deleted; };

    panel->Grid().SelectRows(1, 1);
    answer = false;
    panel->mDeleteRowClick();
    EXPECT_EQ(panel->RowCount(), 10);
    EXPECT_EQ(deleted, 0);

    answer = true;
    panel->mDeleteRowClick();
    EXPECT_EQ(asked.last(), "Zeile löschen ?");
    EXPECT_EQ(panel->RowCount(), 5);
    EXPECT_EQ(panel->Store().Cell(2, 1), "Bert");
    EXPECT_EQ(deleted, 1);

    // The open run to its end, then the commands follow the empty protocol.
    panel->Grid().SelectRows(1, 1);
    panel->mDeleteRowClick();
    EXPECT_EQ(panel->RowCount(), 2);
    EXPECT_TRUE(ProtocolStore::IsEmptyRow(panel->Store().Row(1)));
    EXPECT_FALSE(Button("sbSave").isEnabled());
}

TEST_F(ProtocolPanelTest, OnlyTheLeftButtonMovesTheSelection) {
    AddRun("1", "Anna");
    ProtocolGrid& grid = panel->Grid();
    grid.SelectRows(2, 3);
    const QPoint row4 = grid.visualRect(grid.model()->index(3, 0)).center();
    QMouseEvent right(QEvent::MouseButtonPress, row4, grid.viewport()->mapToGlobal(row4),
                      Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(grid.viewport(), &right);
    int top = 0;
    int bottom = 0;
    ASSERT_TRUE(grid.SelectedRange(top, bottom));
    EXPECT_EQ(top, 2);
    EXPECT_EQ(bottom, 3);

    QMouseEvent left(QEvent::MouseButtonPress, row4, grid.viewport()->mapToGlobal(row4),
                     Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid.viewport(), &left);
    ASSERT_TRUE(grid.SelectedRange(top, bottom));
    EXPECT_EQ(top, 4);
    EXPECT_EQ(bottom, 4);
}

TEST_F(ProtocolPanelTest, CopyPutsTheWholeGridOnTheClipboard) {
    panel->AddProtocolRow(" Nr.:", "7", "A;B");
    Action("mCopyAll").trigger();
    EXPECT_EQ(clipboard.Text(), QString(QChar(0xA0)) + "\tZeit\tKm/h\r\n Nr.:\t7\t\"A;B\"\r\n");
}

TEST_F(ProtocolPanelTest, ColumnLayoutsOnResizeAndAtTheEndOfARun) {
    ProtocolGrid& grid = panel->Grid();
    for (int i = 0; i < 30; ++i) {
        AddRun(QString::number(i), "X");
    }
    panel->FormResize();
    const int client = grid.viewport()->width();
    EXPECT_EQ(grid.columnWidth(0), 100);
    EXPECT_EQ(grid.columnWidth(1), 100);
    EXPECT_EQ(grid.columnWidth(2), client - 227);

    panel->LayoutFinishedRun(146);
    EXPECT_EQ(grid.columnWidth(2), client - 206);
    // The run shows whole: as far up as the grid can scroll its last rows.
    EXPECT_GE(grid.visualRect(grid.model()->index(145, 0)).top(), 0);
    EXPECT_LE(grid.visualRect(grid.model()->index(149, 0)).bottom(), grid.viewport()->height());
    EXPECT_GT(grid.TopRow(), 100);
    int top = 0;
    int bottom = 0;
    ASSERT_TRUE(grid.SelectedRange(top, bottom));
    EXPECT_EQ(top, 146);
    EXPECT_EQ(bottom, 150);

    panel->LayoutFinishedRun(46);  // a run further up comes to the top
    EXPECT_EQ(grid.TopRow(), 46);
}

struct SaveCase {
    const char* name;
    int entry;          // 0-based filter entry chosen in the dialog
    const char* typed;  // file name typed by the operator
    const char* file;   // file that must hold the protocol
    bool semicolon;
};

// Shown in test listings by its name rather than as raw bytes.
void PrintTo(const SaveCase& c, std::ostream* os) {
    *os << c.name;
}

class ProtocolPanelSave : public ProtocolPanelTest,
                          public ::testing::WithParamInterface<SaveCase> {};

TEST_P(ProtocolPanelSave, EntryDecidesTheFormat) {
    const SaveCase& c = GetParam();
    panel->AddProtocolRow(" Nr.:", "7", "Anna");
    QFile old(dir.filePath(c.file));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old file");
    old.close();
    modal.Push([&](QDialog& d) {
        auto& fd = dynamic_cast<QFileDialog&>(d);
        EXPECT_EQ(fd.objectName(), "SaveDialog");
        EXPECT_EQ(fd.nameFilters(),
                  (QStringList{"Text file (*.txt)", "MS Excel (*.csv)", "MS Word (*.doc)"}));
        EXPECT_TRUE(fd.testOption(QFileDialog::DontConfirmOverwrite));
        EXPECT_EQ(QFileInfo(fd.selectedFiles().value(0)).completeBaseName(), "2026-05-01-09-05");
        EXPECT_EQ(QFileInfo(fd.directory().path()), QFileInfo(dir.path()));
        fd.selectNameFilter(fd.nameFilters().at(c.entry));
        fd.selectFile(dir.filePath(c.typed));
        return int(QDialog::Accepted);
    });
    panel->sbSaveClick();
    const auto rows = ReadProtocolFile(dir.filePath(c.file));
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1u);  // the header is the grid's own, no data row
    EXPECT_EQ(rows->at(0)[2], "Anna");
    QFile saved(dir.filePath(c.file));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll().contains(";"), c.semicolon);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, ProtocolPanelSave,
    ::testing::Values(
        SaveCase{"TabText", 0, "results.txt", "results.txt", false},
        // The name's own extension wins over the entry left selected.
        SaveCase{"CsvNameUnderTextEntry", 0, "results.csv", "results.csv", true},
        SaveCase{"TxtNameUnderCsvEntry", 1, "results.TXT", "results.TXT", false},
        SaveCase{"OtherExtensionTakesTheEntry", 1, "results.dat", "results.dat", true},
        SaveCase{"SemicolonText", 1, "results.csv", "results.csv", true},
        SaveCase{"BareNameGetsTheEntrysExtension", 1, "results", "results.csv", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProtocolPanelTest, WordEntryGoesToTheWordHandler) {
    QString word;
    panel->OnSaveWord = [&](ProtocolPanel&, const QString& f) { word = f; };
    modal.Push([&](QDialog& d) {
        auto& fd = dynamic_cast<QFileDialog&>(d);
        fd.selectNameFilter("MS Word (*.doc)");
        fd.selectFile(dir.filePath("results"));
        return int(QDialog::Accepted);
    });
    panel->sbSaveClick();
    EXPECT_EQ(word, dir.filePath("results.doc"));
    EXPECT_FALSE(QFile::exists(dir.filePath("results.doc")));
}

TEST_F(ProtocolPanelTest, SaveFailureIsReported) {
    const QString target = dir.filePath("missing/results.txt");
    modal.Push([&](QDialog& d) {
        dynamic_cast<QFileDialog&>(d).selectFile(target);
        return int(QDialog::Accepted);
    });
    ExpectErrorBox();
    panel->sbSaveClick();
    EXPECT_EQ(errors, QStringList{"Can't write to file:\n" + target +
                                  QString::fromUtf8("\nDatei oder Verzeichnis nicht gefunden")});
}

TEST_F(ProtocolPanelTest, LoadReplacesTheProtocolAndEnablesDelete) {
    AddRun("1", "Anna");
    int loaded = 0;
    panel->OnLoaded = [&](ProtocolPanel&) { ++loaded; };
    modal.Push([&](QDialog& d) {
        auto& fd = dynamic_cast<QFileDialog&>(d);
        EXPECT_EQ(fd.objectName(), "OpenDialog");
        EXPECT_EQ(fd.fileMode(), QFileDialog::ExistingFile);
        fd.selectFile(PISTAVO_TEST_DATA "/empty_line.csv");
        return int(QDialog::Accepted);
    });
    panel->sbLoadClick();
    EXPECT_EQ(panel->RowCount(), 4);
    EXPECT_EQ(panel->Store().Cell(0, 3), "c");
    EXPECT_TRUE(Action("mDeleteRow").isEnabled());
    EXPECT_TRUE(Button("sbSave").isEnabled());
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(panel->Grid().model()->rowCount(), 3);
}

TEST_F(ProtocolPanelTest, LoadOfAnUnreadableFileKeepsTheProtocol) {
    AddRun("1", "Anna");
    ExpectErrorBox();
    EXPECT_FALSE(panel->LoadProtocolFile(dir.filePath("gone.txt")));
    EXPECT_EQ(errors, QStringList{"Can't open file:\n" + dir.filePath("gone.txt") +
                                  "\nDatei oder Verzeichnis nicht gefunden"});
    EXPECT_EQ(panel->RowCount(), 6);
    EXPECT_EQ(panel->Store().Cell(2, 1), "Anna");
}

TEST_F(ProtocolPanelTest, HtmlButtonWritesThePageAndOpensIt) {
    AddRun("1", "Tom & Jerry");
    Button("sbHTML").click();
    ASSERT_EQ(shell.opened, QStringList{dir.filePath("pistavo.html")});
    QFile page(dir.filePath("pistavo.html"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    EXPECT_TRUE(page.readAll().contains("<td>Tom &amp; Jerry</tr>"));
}

TEST_F(ProtocolPanelTest, PrintButtonPrintsOnTheGivenPrinter) {
    AddRun("1", "Anna");
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("out.pdf"));
    Button("sbPrint").click();
    EXPECT_TRUE(shell.opened.isEmpty());
    EXPECT_GT(QFileInfo(dir.filePath("out.pdf")).size(), 0);
}

TEST_F(ProtocolPanelTest, PageWriteFailureIsReportedAndNoOlderPageShownOrPrinted) {
    AddRun("1", "Anna");
    Button("sbHTML").click();
    ASSERT_EQ(shell.opened.size(), 1);
    // A folder of that name cannot be replaced by the page.
    QFile::remove(dir.filePath("pistavo.html"));
    QDir(dir.path()).mkpath("pistavo.html/x");
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("out.pdf"));
    for (const char* button : {"sbHTML", "sbPrint"}) {
        errors.clear();
        ExpectErrorBox();
        Button(button).click();
        EXPECT_EQ(errors,
                  QStringList{"Der Schreibfehler der Datei: " + dir.filePath("pistavo.html")});
    }
    EXPECT_EQ(shell.opened.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("out.pdf")));
}

TEST_F(ProtocolPanelTest, NoProgramForThePageIsReportedWithItsFullPath) {
    AddRun("1", "Anna");
    shell.result = false;
    ExpectErrorBox();
    Button("sbHTML").click();
    EXPECT_EQ(errors, QStringList{"Auf diesem Rechner ist kein Programm zum Anzeigen von "
                                  "Webseiten eingerichtet.\n\nDie Protokollseite liegt unter:\n" +
                                  dir.filePath("pistavo.html")});
}

// The page follows the protocols the operator saves, and goes to the
// documents folder (created if need be) before any was saved.
TEST_F(ProtocolPanelTest, PageGoesToTheDocumentsFolderThenBesideTheLastSavedProtocol) {
    panel->SetPageFileName("pistavo.html");
    panel->SetPageFolder(dir.filePath("Dokumente"));
    AddRun("1", "Anna");
    Button("sbHTML").click();
    const QString documents = dir.filePath("Dokumente/pistavo.html");
    EXPECT_EQ(shell.opened, QStringList{documents});
    EXPECT_TRUE(QFileInfo::exists(documents));

    QDir(dir.path()).mkpath("rennen");
    const QString saved = dir.filePath("rennen/lauf1.txt");
    modal.Push([saved](QDialog& d) {
        dynamic_cast<QFileDialog&>(d).selectFile(saved);
        return int(QDialog::Accepted);
    });
    Button("sbSave").click();
    ASSERT_TRUE(QFileInfo::exists(saved));
    Button("sbHTML").click();
    EXPECT_EQ(shell.opened.value(1), dir.filePath("rennen/pistavo.html"));
}

// Undo: what a deletion or clear took comes back at its place, and the
// journal, fed with every change the panel reports, replays to the same rows.
struct UndoCase {
    const char* name;
    std::function<void(ProtocolPanel&)> act;  // with every question answered "Ja"
    int undos;
};

void PrintTo(const UndoCase& c, std::ostream* os) {
    *os << c.name;
}

class ProtocolPanelUndo : public ProtocolPanelTest, public ::testing::WithParamInterface<UndoCase> {
  protected:
    void SetUp() override {
        ProtocolPanelTest::SetUp();
        journal = JournalHeaderRecord(1);
        panel->OnProtocolChange = [this](ProtocolPanel&, const ProtocolChange& change) {
            journal += EncodeJournalRecord(change);
        };
    }
    QByteArray journal;
};

void Select(ProtocolPanel& p, int top, int bottom) {
    p.Grid().SelectRows(top, bottom);
}

TEST_P(ProtocolPanelUndo, BringsTheRowsBackAtTheirPlace) {
    AddRun("1", "Anna");
    AddRun("2", "Bert");
    panel->AddProtocolRow(" ", "", "");  // a row holding a blank is a row
    const auto before = panel->Store().AllRows();
    EXPECT_FALSE(Action("mUndo").isEnabled());

    GetParam().act(*panel);
    ASSERT_NE(panel->Store().AllRows(), before);
    EXPECT_TRUE(Action("mUndo").isEnabled());
    for (int i = 0; i < GetParam().undos; ++i) {
        Action("mUndo").trigger();
    }
    EXPECT_EQ(panel->Store().AllRows(), before);
    EXPECT_FALSE(Action("mUndo").isEnabled()) << "nothing left to undo";
    EXPECT_TRUE(Button("sbSave").isEnabled());
    EXPECT_EQ(ReplayJournal(journal).store.AllRows(), before);
    EXPECT_TRUE(panel->HasUnsavedRows());
}

INSTANTIATE_TEST_SUITE_P(Cases, ProtocolPanelUndo,
                         ::testing::Values(UndoCase{"RunBlockOfAParticipantRow",
                                                    [](ProtocolPanel& p) {
                                                        Select(p, 6, 6);
                                                        p.mDeleteRowClick();
                                                    },
                                                    1},
                                           UndoCase{"SelectedRange",
                                                    [](ProtocolPanel& p) {
                                                        Select(p, 2, 4);
                                                        p.mDeleteRowClick();
                                                    },
                                                    1},
                                           UndoCase{"EveryRow",
                                                    [](ProtocolPanel& p) {
                                                        Select(p, 1, p.RowCount() - 1);
                                                        p.mDeleteRowClick();
                                                    },
                                                    1},
                                           UndoCase{"Clear",
                                                    [](ProtocolPanel& p) { p.sbCLSClick(); }, 1},
                                           UndoCase{"SeveralSteps",
                                                    [](ProtocolPanel& p) {
                                                        Select(p, 11, 11);
                                                        p.mDeleteRowClick();
                                                        Select(p, 1, 1);
                                                        p.mDeleteRowClick();
                                                        Select(p, 2, 2);
                                                        p.mDeleteRowClick();
                                                        p.sbCLSClick();
                                                    },
                                                    4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProtocolPanelTest, UndoOfAClearPutsTheOldRowsBeforeTheRunThatFollowed) {
    AddRun("1", "Anna");
    panel->sbCLSClick();
    AddRun("2", "Bert");
    panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get()));
    QTest::keyClick(&panel->Grid(), Qt::Key_Z, Qt::ControlModifier);  // the key works too
    ASSERT_EQ(panel->RowCount(), 11);
    EXPECT_EQ(panel->Store().Cell(2, 1), "Anna");
    EXPECT_EQ(panel->Store().Cell(2, 6), "Bert");
    EXPECT_EQ(Action("mUndo").text(), "Rückgängig");
}

TEST_F(ProtocolPanelTest, ALoadEndsTheUndoHistory) {
    AddRun("1", "Anna");
    panel->sbCLSClick();
    ASSERT_TRUE(panel->LoadProtocolFile(PISTAVO_TEST_DATA "/empty_line.csv"));
    EXPECT_FALSE(Action("mUndo").isEnabled());
    panel->UndoClick();
    EXPECT_EQ(panel->Store().Cell(0, 3), "c");
}

// Loading over rows no file holds asks first, with "Nein" as the default.
struct LoadAskCase {
    const char* name;
    std::function<void(ProtocolPanel&, const QString& folder)> before;
    bool asks;
};

void PrintTo(const LoadAskCase& c, std::ostream* os) {
    *os << c.name;
}

class ProtocolPanelLoadAsks : public ProtocolPanelTest,
                              public ::testing::WithParamInterface<LoadAskCase> {};

TEST_P(ProtocolPanelLoadAsks, OnlyOverUnsavedRows) {
    QStringList askedDefaultNo;
    panel->OnAskDefaultNo = [&](ProtocolPanel&, const QString& q) {
        askedDefaultNo << q;
        return false;
    };
    GetParam().before(*panel, dir.path());
    const auto before = panel->Store().AllRows();
    modal.Push([](QDialog& d) {
        dynamic_cast<QFileDialog&>(d).selectFile(PISTAVO_TEST_DATA "/empty_line.csv");
        return int(QDialog::Accepted);
    });
    panel->sbLoadClick();
    if (GetParam().asks) {
        EXPECT_EQ(askedDefaultNo,
                  QStringList{"Das Protokoll ist nicht gespeichert. Trotzdem laden?"});
        EXPECT_EQ(panel->Store().AllRows(), before) << "\"Nein\" keeps the protocol";
    } else {
        EXPECT_TRUE(askedDefaultNo.isEmpty());
        EXPECT_EQ(panel->Store().Cell(0, 3), "c");
    }
}

void ChooseFile(platform::FakeModalRunner& modal, const QString& file) {
    modal.Push([file](QDialog& d) {
        dynamic_cast<QFileDialog&>(d).selectFile(file);
        return int(QDialog::Accepted);
    });
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProtocolPanelLoadAsks,
    ::testing::Values(LoadAskCase{"Empty", [](ProtocolPanel&, const QString&) {}, false},
                      LoadAskCase{"OneUnsavedRow",
                                  [](ProtocolPanel& p, const QString&) {
                                      p.AddProtocolRow(" Nr.:", "1", "A");
                                  },
                                  true},
                      LoadAskCase{"Loaded",
                                  [](ProtocolPanel& p, const QString&) {
                                      p.LoadProtocolFile(PISTAVO_TEST_DATA "/tab_saved.txt");
                                  },
                                  false},
                      LoadAskCase{"LoadedThenThinned",
                                  [](ProtocolPanel& p, const QString&) {
                                      p.LoadProtocolFile(PISTAVO_TEST_DATA "/line_ends.txt");
                                      p.Grid().SelectRows(1, 1);
                                      p.mDeleteRowClick();
                                  },
                                  true},
                      LoadAskCase{"Cleared",
                                  [](ProtocolPanel& p, const QString&) {
                                      p.AddProtocolRow(" Nr.:", "1", "A");
                                      p.sbCLSClick();
                                  },
                                  false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProtocolPanelTest, ASuccessfulSaveMarksTheRowsSavedAFailedOneDoesNot) {
    AddRun("1", "Anna");
    EXPECT_TRUE(panel->HasUnsavedRows());
    ChooseFile(modal, dir.filePath("missing/results.txt"));
    ExpectErrorBox();
    panel->sbSaveClick();
    EXPECT_TRUE(panel->HasUnsavedRows());
    ChooseFile(modal, dir.filePath("results.txt"));
    panel->sbSaveClick();
    EXPECT_FALSE(panel->HasUnsavedRows());
    panel->AddProtocolRow(" Nr.:", "2", "Bert");
    EXPECT_TRUE(panel->HasUnsavedRows());
}

// Loading into the grid decodes cells straight into the store's rows; it must
// give the rows the file reader gives, and tell a listener the same rows.
struct LoadCase {
    const char* name;
    QByteArray bytes;
};

void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.name;
}

class ProtocolPanelLoad : public ProtocolPanelTest,
                          public ::testing::WithParamInterface<LoadCase> {};

TEST_P(ProtocolPanelLoad, GivesTheRowsOfTheFileReader) {
    const QString file = dir.filePath("load.txt");
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(GetParam().bytes), GetParam().bytes.size());
    }
    const std::optional<std::vector<ProtocolRow>> expected = ReadProtocolFile(file);
    ASSERT_TRUE(expected.has_value());
    AddRun("1", "Anna");
    std::vector<ProtocolChange> changes;
    panel->OnProtocolChange = [&](ProtocolPanel&, const ProtocolChange& change) {
        changes.push_back(change);
    };
    ASSERT_TRUE(panel->LoadProtocolFile(file));

    const ProtocolStore& store = panel->Store();
    const int dataRows = std::max<int>(1, static_cast<int>(expected->size()));
    ASSERT_EQ(store.RowCount(), 1 + dataRows);
    EXPECT_EQ(store.Row(0), ProtocolHeader());
    for (int r = 1; r < store.RowCount(); ++r) {
        const ProtocolRow want =
            expected->empty() ? ProtocolRow{} : (*expected)[static_cast<std::size_t>(r - 1)];
        EXPECT_EQ(store.Row(r), want) << "row " << r;
        for (int c = 0; c < ProtocolStore::kColumns; ++c) {
            const QStringView cell = store.CellView(c, r);
            EXPECT_EQ(cell.size(), want[static_cast<std::size_t>(c)].size());
            if (!cell.isEmpty()) {
                EXPECT_EQ(cell.data()[cell.size()], QChar(0)) << "row " << r << " cell " << c;
            }
        }
    }
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].kind, ProtocolChange::Kind::Replace);
    EXPECT_EQ(changes[0].rows, *expected);
    EXPECT_FALSE(panel->HasUnsavedRows());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProtocolPanelLoad,
    ::testing::Values(
        LoadCase{"Windows1252", QByteArray("Zeit\x80;\x9f\xe4\xff;\x81\x8d\x8f\x90\x9d\r\n"
                                           "\xe4\xf6\xfc\xdf\t\x96\t\x85\t\r\n")},
        LoadCase{"Utf8WithMarkAndMarkCell",
                 QByteArray("\xEF\xBB\xBF"
                            "x\t\xEF\xBB\xBFy\t\xE2\x82\xAC\r\n"
                            "L\xC3\xA4ufer mit langem Namen\xE2\x80\x99s;1;2\n")},
        LoadCase{"Utf8WithoutMark", QByteArray("L\xC3\xA4ufer;\xF0\x9F\x8F\x81;ok\n")},
        LoadCase{"MarkedButInvalidUtf8", QByteArray("\xEF\xBB\xBF"
                                                    "a\xff;b\xC3;\xE2\x82\n")},
        LoadCase{"WriterQuotes", QByteArray("\"a;b\";\"c\"\"d\";e;f\r\n\"x\";y\n")},
        LoadCase{"EmptyLinesAndLoneCr", QByteArray("\n\r\na\rb;c\r\n;;z\n.skip\nlast")},
        LoadCase{"HeaderFirst", QByteArray("\xA0\tZeit\tKm/h\t\r\n1\t2\t3\t\r\n")},
        LoadCase{"OnlyTheHeader", QByteArray("\xA0\tZeit\tKm/h\t\r\n")},
        LoadCase{"EmptyFile", QByteArray()},
        LoadCase{"CtrlZEnds", QByteArray("a;b\n\x1A"
                                         "c;d\n")}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
