// The panel's files: saving, loading, the page and printing.
#include "protocolpanelfixture.h"

namespace {

// One save through the dialog: filter entry, typed name and resulting file; semicolon tells
// whether the saved bytes must hold a semicolon, which the one row only gets from the CSV entry's
// separator.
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
    // A file already at the target holds other bytes, so reading the protocol back proves the save
    // overwrote it; the dialog is set not to ask about overwriting, so no confirmation box
    // interrupts.
    QFile old(dir.filePath(c.file));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old file");
    old.close();
    // The queued handler plays the operator: it checks how the panel prepared the dialog (object
    // name, the three filters, the default base name, the fixture's folder) and then picks the
    // entry and the name.
    modal.Push([&](QDialog& d) {
        auto& fd = dynamic_cast<QFileDialog&>(d);
        EXPECT_EQ(fd.objectName(), "SaveDialog");
        EXPECT_EQ(fd.nameFilters(),
                  (QStringList{"Textdatei (*.txt)", "MS Excel (*.csv)", "MS Word (*.doc)"}));
        EXPECT_TRUE(fd.testOption(QFileDialog::DontConfirmOverwrite));
        EXPECT_EQ(QFileInfo(fd.selectedFiles().value(0)).completeBaseName(), "2026-05-01-09-05");
        EXPECT_EQ(QFileInfo(fd.directory().path()), QFileInfo(dir.path()));
        fd.selectNameFilter(fd.nameFilters().at(c.entry));
        fd.selectFile(dir.filePath(c.typed));
        return int(QDialog::Accepted);
    });
    // sbSaveClick runs the file dialog through the fake modal runner, so the handler above runs
    // inside this call.
    panel->sbSaveClick();
    const auto rows = ReadProtocolFile(dir.filePath(c.file));
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1u);  // the header is the grid's own, no data row
    // Index 2 is the third column, where the row's name was put.
    EXPECT_EQ(rows->at(0)[2], "Anna");
    QFile saved(dir.filePath(c.file));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll().contains(";"), c.semicolon);
}

// The chosen entry decides the format and, for a name without extension, the extension added; a
// typed extension such as .TXT or .dat is kept as typed.
INSTANTIATE_TEST_SUITE_P(
    Entries, ProtocolPanelSave,
    ::testing::Values(
        SaveCase{"TabText", 0, "results.txt", "results.txt", false},
        // The entry wins over the typed name's extension: "x.doc" under the
        // text entry is tab text, and no office is started.
        SaveCase{"CsvNameUnderTextEntry", 0, "results.csv", "results.csv", false},
        SaveCase{"DocNameUnderTextEntry", 0, "results.doc", "results.doc", false},
        SaveCase{"TxtNameUnderCsvEntry", 1, "results.TXT", "results.TXT", true},
        SaveCase{"OtherExtensionTakesTheEntry", 1, "results.dat", "results.dat", true},
        SaveCase{"SemicolonText", 1, "results.csv", "results.csv", true},
        SaveCase{"BareNameGetsTheEntrysExtension", 1, "results", "results.csv", true}),
    [](const auto& info) { return std::string(info.param.name); });

// Under the Word entry the path, with .doc added to the bare name, goes to OnSaveWord, and the
// panel writes no file itself.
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

// The target's folder does not exist, so the write fails; the box text joins the message, the path
// and the system's reason, each on its own line.
TEST_F(ProtocolPanelTest, SaveFailureIsReported) {
    const QString target = dir.filePath("missing/results.txt");
    modal.Push([&](QDialog& d) {
        dynamic_cast<QFileDialog&>(d).selectFile(target);
        return int(QDialog::Accepted);
    });
    ExpectErrorBox();
    panel->sbSaveClick();
    EXPECT_EQ(errors, QStringList{"Die Datei kann nicht geschrieben werden:\n" + target +
                                  QString::fromUtf8("\nDatei oder Verzeichnis nicht gefunden")});
}

// The loaded file gives three data rows: RowCount counts the header row too, while the grid's
// model shows only the three; Cell(0, 3) is the first column of the third data row.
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
    // Loaded rows can be deleted and saved, so both controls turn on, and OnLoaded fires once for
    // the load.
    EXPECT_TRUE(Action("mDeleteRow").isEnabled());
    EXPECT_TRUE(Button("sbSave").isEnabled());
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(panel->Grid().model()->rowCount(), 3);
}

// A path that does not exist makes LoadProtocolFile return false and show the reason; the header
// and the five rows from AddRun stay, Anna still in the third column of the first data row.
TEST_F(ProtocolPanelTest, LoadOfAnUnreadableFileKeepsTheProtocol) {
    AddRun("1", "Anna");
    ExpectErrorBox();
    EXPECT_FALSE(panel->LoadProtocolFile(dir.filePath("gone.txt")));
    EXPECT_EQ(errors,
              QStringList{"Die Datei kann nicht geöffnet werden:\n" + dir.filePath("gone.txt") +
                          "\nDatei oder Verzeichnis nicht gefunden"});
    EXPECT_EQ(panel->RowCount(), 6);
    EXPECT_EQ(panel->Store().Cell(2, 1), "Anna");
}

// The page file is written into the fixture's folder and handed to the shell to open; the name
// cell shows escaped in it.
TEST_F(ProtocolPanelTest, HtmlButtonWritesThePageAndOpensIt) {
    AddRun("1", "Tom & Jerry");
    Button("sbHTML").click();
    ASSERT_EQ(shell.opened, QStringList{dir.filePath("pistavo.html")});
    QFile page(dir.filePath("pistavo.html"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    EXPECT_TRUE(page.readAll().contains("<td>Tom &amp; Jerry</tr>"));
}

// The page goes into the documents folder or the folder of the last save,
// where others may write: a link planted as the page is replaced by it, and
// the file it named stays as it was.
TEST_F(ProtocolPanelTest, HtmlButtonReplacesAPlantedLinkInsteadOfWritingThroughIt) {
    AddRun("1", "Anna");
    const QString victim = dir.filePath("eigene.txt");
    {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("wichtig\n");
    }
    // A symbolic link now sits at the page's path, pointing at the other file.
    ASSERT_TRUE(QFile::link(victim, dir.filePath("pistavo.html")));
    Button("sbHTML").click();
    ASSERT_EQ(shell.opened, QStringList{dir.filePath("pistavo.html")});
    EXPECT_FALSE(QFileInfo(dir.filePath("pistavo.html")).isSymLink());
    QFile f(victim);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The linked file keeps its bytes, and the page path is a regular file of its own.
    EXPECT_EQ(f.readAll(), "wichtig\n");
}

// With a PDF printer the print button renders the page into out.pdf and opens nothing in the
// shell; a non-empty file shows the printing ran.
TEST_F(ProtocolPanelTest, PrintButtonPrintsOnTheGivenPrinter) {
    AddRun("1", "Anna");
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("out.pdf"));
    Button("sbPrint").click();
    EXPECT_TRUE(shell.opened.isEmpty());
    EXPECT_GT(QFileInfo(dir.filePath("out.pdf")).size(), 0);
}

// The first click succeeds and opens the page once; then a folder takes the page's name, which the
// page cannot replace.
TEST_F(ProtocolPanelTest, PageWriteFailureIsReportedAndNoOlderPageShownOrPrinted) {
    AddRun("1", "Anna");
    Button("sbHTML").click();
    ASSERT_EQ(shell.opened.size(), 1);
    // A folder of that name cannot be replaced by the page.
    QFile::remove(dir.filePath("pistavo.html"));
    QDir(dir.path()).mkpath("pistavo.html/x");
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("out.pdf"));
    // Both buttons write the page first, so both report the same write error; the shell count
    // staying at one and no PDF appearing show that neither shows nor prints the older page.
    for (const char* button : {"sbHTML", "sbPrint"}) {
        errors.clear();
        ExpectErrorBox();
        Button(button).click();
        EXPECT_EQ(errors, QStringList{"Der Schreibfehler der Datei: " +
                                      dir.filePath("pistavo.html") + "\nIst ein Verzeichnis"});
    }
    EXPECT_EQ(shell.opened.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("out.pdf")));
}

TEST_F(ProtocolPanelTest, NoProgramForThePageIsReportedWithItsFullPath) {
    AddRun("1", "Anna");
    // With result false the fake shell reports that nothing opened the page, so the message gives
    // its full path for the operator to open it by hand.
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
    // The page folder does not exist yet; the first click creates it and writes the page there.
    panel->SetPageFileName("pistavo.html");
    panel->SetPageFolder(dir.filePath("Dokumente"));
    AddRun("1", "Anna");
    Button("sbHTML").click();
    const QString documents = dir.filePath("Dokumente/pistavo.html");
    EXPECT_EQ(shell.opened, QStringList{documents});
    EXPECT_TRUE(QFileInfo::exists(documents));

    // After a save into another folder the next page goes beside that saved file instead.
    QDir(dir.path()).mkpath("rennen");
    const QString saved = dir.filePath("rennen/lauf1.txt");
    modal.Push([saved](QDialog& d) {
        dynamic_cast<QFileDialog&>(d).selectFile(saved);
        return int(QDialog::Accepted);
    });
    Button("sbSave").click();
    ASSERT_TRUE(QFileInfo::exists(saved));
    Button("sbHTML").click();
    // value(1) is the second path the shell was asked to open.
    EXPECT_EQ(shell.opened.value(1), dir.filePath("rennen/pistavo.html"));
}

// Loading over rows no file holds asks first, with "Nein" as the default.
struct LoadAskCase {
    // before prepares the panel, given the fixture's folder; asks tells whether the load must then
    // ask before replacing the rows.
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
    // The handler answers "Nein" by returning false, so wherever the question comes the load must
    // leave the rows as they were.
    panel->OnAskDefaultNo = [&](ProtocolPanel&, const QString& q) {
        askedDefaultNo << q;
        return false;
    };
    GetParam().before(*panel, dir.path());
    // The rows before the load, compared afterwards when the question was refused.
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

// Queues one accepted file dialog that picks file, for the next dialog the panel opens.
void ChooseFile(platform::FakeModalRunner& modal, const QString& file) {
    modal.Push([file](QDialog& d) {
        dynamic_cast<QFileDialog&>(d).selectFile(file);
        return int(QDialog::Accepted);
    });
}

// Rows count as unsaved only when no file holds them: freshly loaded rows do not, deleting one of
// them makes the rest unsaved, and clearing leaves nothing to lose.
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

// A failed save leaves the rows unsaved; only a written file marks them saved, and a row added
// later makes them unsaved again.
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
    // Raw file bytes; the expected rows are not written out but come from ReadProtocolFile reading
    // the same bytes.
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
    // The reader's rows are the reference the panel's load must match.
    const std::optional<std::vector<ProtocolRow>> expected = ReadProtocolFile(file);
    ASSERT_TRUE(expected.has_value());
    // AddRun first fills the panel, so the load has rows to replace.
    AddRun("1", "Anna");
    std::vector<ProtocolChange> changes;
    const platform::Subscription listening = panel->SubscribeProtocolChange(
        [&](ProtocolPanel&, const ProtocolChange& change) { changes.push_back(change); });
    ASSERT_TRUE(panel->LoadProtocolFile(file));

    const ProtocolStore& store = panel->Store();
    // When the reader gives no rows the store still holds the header and one empty data row, so
    // the count is at least two.
    const int dataRows = std::max<int>(1, static_cast<int>(expected->size()));
    ASSERT_EQ(store.RowCount(), 1 + dataRows);
    EXPECT_EQ(store.Row(0), ProtocolHeader());
    for (int r = 1; r < store.RowCount(); ++r) {
        const ProtocolRow want =
            expected->empty() ? ProtocolRow{} : (*expected)[static_cast<std::size_t>(r - 1)];
        EXPECT_EQ(store.Row(r), want) << "row " << r;
        // Each non-empty cell view must end in a NUL right after its last character, so its data
        // also reads as a terminated string; its length must equal the reader's cell.
        for (int c = 0; c < ProtocolStore::kColumns; ++c) {
            const QStringView cell = store.CellView(c, r);
            EXPECT_EQ(cell.size(), want[static_cast<std::size_t>(c)].size());
            if (!cell.isEmpty()) {
                EXPECT_EQ(cell.data()[cell.size()], QChar(0)) << "row " << r << " cell " << c;
            }
        }
    }
    // The load is announced once, as a Replace change; its rows are either in rows or, when source
    // is set, in the loaded store from row 1 on, past its header.
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].kind, ProtocolChange::Kind::Replace);
    // The rows a load names: the loaded store's, shared rather than copied.
    std::vector<ProtocolRow> named = changes[0].rows;
    if (changes[0].source) {
        const auto& loaded = changes[0].source->Rows();
        named.assign(loaded.begin() + 1, loaded.end());
    }
    EXPECT_EQ(named, *expected);
    // Rows just loaded are held by their file, so nothing counts as unsaved.
    EXPECT_FALSE(panel->HasUnsavedRows());
}

// Cases for encodings, a byte-order mark, quoting, empty lines and lone CRs, a header line, an
// empty file and an early end byte; each only requires the panel to match the reader on the same
// bytes.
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
