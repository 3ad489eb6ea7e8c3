// The panel itself: its controls, commands, rows, layout and undo.
#include "protocolpanelfixture.h"

namespace {

// Checks the fixed look of a fresh panel: object names, the caption label, button tooltips and tag
// properties, menu texts, and the grid's header, font, row height and alignment.
TEST_F(ProtocolPanelTest, ShowsCaptionButtonsAndHeader) {
    EXPECT_EQ(panel->objectName(), "PanelProtokoll");
    bool caption = false;
    for (QLabel* l : panel->findChildren<QLabel*>()) {
        // The caption must match exactly, leading spaces included. It is enough for any one label
        // to match.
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
    // A fresh panel's model shows one row. It is the empty row that the first AddProtocolRow fills
    // instead of appending after it.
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
        // Masking with AlignHorizontal_Mask drops the vertical flags, so only the horizontal part
        // is compared. Streaming col names the column in a failure.
        EXPECT_EQ(cell & Qt::AlignHorizontal_Mask, want) << col;
        EXPECT_EQ(head & Qt::AlignHorizontal_Mask, want) << col;
    }
}

// With only the empty row, every output command is off while loading and copying stay on. The
// commands switch on once two rows are written. Word also needs the template file to exist.
TEST_F(ProtocolPanelTest, CommandsFollowRowCountAndTemplate) {
    const char* commands[] = {"sbSave", "sbPrint", "sbCLS", "sbExcel", "sbHTML", "sbWord"};
    for (const char* c : commands) {
        EXPECT_FALSE(Button(c).isEnabled()) << c;
    }
    EXPECT_TRUE(Button("sbLoad").isEnabled());
    EXPECT_FALSE(Action("mDeleteRow").isEnabled());
    EXPECT_TRUE(Action("mCopyAll").isEnabled());

    // RowCount counts the header as row 0, so one written row gives 2. One row is still too little
    // to enable saving.
    panel->AddProtocolRow(" Nr.:", "1", "Anna");
    EXPECT_EQ(panel->RowCount(), 2);  // filled the empty row
    EXPECT_FALSE(Button("sbSave").isEnabled());
    panel->AddProtocolRow("Start:", "9:05.07", "");
    EXPECT_EQ(panel->RowCount(), 3);
    for (const char* c : {"sbSave", "sbPrint", "sbCLS", "sbExcel", "sbHTML"}) {
        EXPECT_TRUE(Button(c).isEnabled()) << c;
    }
    EXPECT_FALSE(Button("sbWord").isEnabled()) << "no template document";
    // updates counts the OnCommandsUpdated calls from the fixture's SetUp onward; by this point it
    // has reached 2.
    EXPECT_EQ(updates, 2);

    // An empty file at the template path is enough. It is only noticed when the commands are
    // refreshed explicitly.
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
    // The file now exists, but appending a whole run does not look for it again.
    AddRun("2", "Ben");
    EXPECT_FALSE(Button("sbWord").isEnabled()) << "appends keep the last look";
    panel->UpdateProtocolCommands();
    EXPECT_TRUE(Button("sbWord").isEnabled());

    ASSERT_TRUE(QFile::remove(doc));
    AddRun("3", "Cleo");
    EXPECT_TRUE(Button("sbWord").isEnabled()) << "appends keep the last look";
    answer = true;
    // Clearing, answered yes, refreshes the commands and looks for the file again, so the removal
    // is now seen.
    panel->sbCLSClick();
    EXPECT_FALSE(Button("sbWord").isEnabled());
    QFile(doc).open(QIODevice::WriteOnly);
    // The file is back. Of the two rows below, the second is the first content that enables the
    // commands, and the template is looked for with it.
    panel->AddProtocolRow(" Nr.:", "4", "Dana");
    panel->AddProtocolRow("Start:", "9:05.07", "");
    EXPECT_TRUE(Button("sbWord").isEnabled()) << "first content looks again";

    // After a path change, the very next appended row looks for the new path, which does not
    // exist.
    panel->SetTemplateDocPath(dir.filePath("other.doc"));
    panel->AddProtocolRow("Stopp:", "006,20", "058,06");
    EXPECT_FALSE(Button("sbWord").isEnabled()) << "a new path is looked for";
}

// A closed run is five rows, so with the header RowCount is 6. A "no" answer keeps every row after
// exactly one question.
TEST_F(ProtocolPanelTest, ClearAsksAndEmptiesTheProtocol) {
    AddRun("1", "Anna");
    answer = false;
    panel->sbCLSClick();
    EXPECT_EQ(asked, QStringList{"Zeitenprotokoll  löschen ?"});
    EXPECT_EQ(panel->RowCount(), 6);

    answer = true;
    // "Yes" leaves the header and one empty row. The next AddProtocolRow writes into that row;
    // Cell takes the column first, then the row.
    panel->sbCLSClick();
    EXPECT_EQ(panel->RowCount(), 2);
    EXPECT_TRUE(ProtocolStore::IsEmptyRow(panel->Store().Row(1)));
    EXPECT_FALSE(Button("sbSave").isEnabled());
    panel->AddProtocolRow(" Nr.:", "2", "Bert");
    EXPECT_EQ(panel->Store().Cell(2, 1), "Bert");
}

// Anna's closed run fills rows 1 to 5. Bert's open run, which has no "-" row, fills rows 6 to 9,
// so RowCount is 10.
TEST_F(ProtocolPanelTest, DeleteTakesTheSelectedRunBlockAndUpdatesCommands) {
    AddRun("1", "Anna");
    AddRun("2", "Bert", false);
    int deleted = 0;
    panel->OnRowsDeleted = [&](ProtocolPanel&) { ++deleted; };

    // Row 1 is Anna's participant row. Deleting it takes her whole block, but only once the
    // question is answered yes.
    panel->Grid().SelectRows(1, 1);
    answer = false;
    panel->mDeleteRowClick();
    EXPECT_EQ(panel->RowCount(), 10);
    EXPECT_EQ(deleted, 0);

    answer = true;
    panel->mDeleteRowClick();
    EXPECT_EQ(asked.last(), "Zeile löschen ?");
    // Rows 1 to 5 are gone, Bert's four rows move up to rows 1 to 4, and OnRowsDeleted fires once.
    EXPECT_EQ(panel->RowCount(), 5);
    EXPECT_EQ(panel->Store().Cell(2, 1), "Bert");
    EXPECT_EQ(deleted, 1);

    // The open run to its end, then the commands follow the empty protocol.
    panel->Grid().SelectRows(1, 1);
    panel->mDeleteRowClick();
    // Only the header and an empty row remain, the same state that an accepted clear leaves.
    EXPECT_EQ(panel->RowCount(), 2);
    EXPECT_TRUE(ProtocolStore::IsEmptyRow(panel->Store().Row(1)));
    EXPECT_FALSE(Button("sbSave").isEnabled());
}

// The grid model has no header row, so its row 3 is protocol row 4. SelectRows and SelectedRange
// use the protocol numbering.
TEST_F(ProtocolPanelTest, OnlyTheLeftButtonMovesTheSelection) {
    AddRun("1", "Anna");
    ProtocolGrid& grid = panel->Grid();
    grid.SelectRows(2, 3);
    const QPoint row4 = grid.visualRect(grid.model()->index(3, 0)).center();
    QMouseEvent right(QEvent::MouseButtonPress, row4, grid.viewport()->mapToGlobal(row4),
                      Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    // A right-button press on row 4 keeps the existing selection of rows 2 to 3.
    QApplication::sendEvent(grid.viewport(), &right);
    int top = 0;
    int bottom = 0;
    ASSERT_TRUE(grid.SelectedRange(top, bottom));
    EXPECT_EQ(top, 2);
    EXPECT_EQ(bottom, 3);

    QMouseEvent left(QEvent::MouseButtonPress, row4, grid.viewport()->mapToGlobal(row4),
                     Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // A left-button press selects only the clicked row, which is reported as 4 to 4.
    QApplication::sendEvent(grid.viewport(), &left);
    ASSERT_TRUE(grid.SelectedRange(top, bottom));
    EXPECT_EQ(top, 4);
    EXPECT_EQ(bottom, 4);
}

// Only one row is written, so the copy holds the header line and that one row, with no empty row
// after it.
TEST_F(ProtocolPanelTest, CopyPutsTheWholeGridOnTheClipboard) {
    panel->AddProtocolRow(" Nr.:", "7", "A;B");
    Action("mCopyAll").trigger();
    // The empty header cell becomes a no-break space (U+00A0). Cells are tab-separated, lines end
    // in CR LF, and the cell holding a semicolon is quoted.
    EXPECT_EQ(clipboard.Text(), QString(QChar(0xA0)) + "\tZeit\tKm/h\r\n Nr.:\t7\t\"A;B\"\r\n");
}

// Thirty closed runs of five rows fill rows 1 to 150. The last run starts at 29 × 5 + 1 = 146.
TEST_F(ProtocolPanelTest, ColumnLayoutsOnResizeAndAtTheEndOfARun) {
    ProtocolGrid& grid = panel->Grid();
    for (int i = 0; i < 30; ++i) {
        AddRun(QString::number(i), "X");
    }
    panel->FormResize();
    const int client = grid.viewport()->width();
    // After FormResize, columns 0 and 1 are 100 wide and column 2 takes the viewport width less
    // 227.
    EXPECT_EQ(grid.columnWidth(0), 100);
    EXPECT_EQ(grid.columnWidth(1), 100);
    EXPECT_EQ(grid.columnWidth(2), client - 227);

    // Finishing the run at 146 widens column 2 by 21, selects the run's rows 146 to 150 and
    // scrolls so that all five are visible.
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

    // Row 46 starts the tenth run (9 × 5 + 1). With enough rows below it, it is scrolled up to
    // become the top row.
    panel->LayoutFinishedRun(46);  // a run further up comes to the top
    EXPECT_EQ(grid.TopRow(), 46);
}

// Undo: what a deletion or clear took comes back at its place, and the
// journal, fed with every change the panel reports, replays to the same rows.
struct UndoCase {
    // Names the case, both in PrintTo output and as the test name suffix.
    const char* name;
    std::function<void(ProtocolPanel&)> act;  // with every question answered "Ja"
    // How many times mUndo must be triggered to take back everything act did.
    int undos;
};

// Lets gtest print a case by its name in failure messages.
void PrintTo(const UndoCase& c, std::ostream* os) {
    *os << c.name;
}

// Records every ProtocolChange the panel reports into a journal byte array, so a test can check
// that replaying the journal rebuilds the same rows.
class ProtocolPanelUndo : public ProtocolPanelTest, public ::testing::WithParamInterface<UndoCase> {
  protected:
    void SetUp() override {
        ProtocolPanelTest::SetUp();
        // The journal starts with a header record, and each reported change is appended in encoded
        // form in the order it is reported.
        journal = JournalHeaderRecord(1);
        listening =
            panel->SubscribeProtocolChange([this](ProtocolPanel&, const ProtocolChange& change) {
                journal += EncodeJournalRecord(change);
            });
    }
    QByteArray journal;
    // Held by the fixture so the subscription stays in place for the whole test.
    platform::Subscription listening;
};

// Rows are numbered as in the protocol, with the header as row 0.
void Select(ProtocolPanel& p, int top, int bottom) {
    p.Grid().SelectRows(top, bottom);
}

// Two closed runs fill rows 1 to 10 and the blank row makes row 11. Each case changes these rows,
// and its undos steps must restore them exactly.
TEST_P(ProtocolPanelUndo, BringsTheRowsBackAtTheirPlace) {
    AddRun("1", "Anna");
    AddRun("2", "Bert");
    panel->AddProtocolRow(" ", "", "");  // a row holding a blank is a row
    const auto before = panel->Store().AllRows();
    // Appending rows leaves nothing to undo.
    EXPECT_FALSE(Action("mUndo").isEnabled());

    GetParam().act(*panel);
    ASSERT_NE(panel->Store().AllRows(), before);
    EXPECT_TRUE(Action("mUndo").isEnabled());
    for (int i = 0; i < GetParam().undos; ++i) {
        Action("mUndo").trigger();
    }
    EXPECT_EQ(panel->Store().AllRows(), before);
    EXPECT_FALSE(Action("mUndo").isEnabled()) << "nothing left to undo";
    // The restored rows count as content again: saving is enabled and the rows are reported as
    // unsaved.
    EXPECT_TRUE(Button("sbSave").isEnabled());
    // The journal holds the appends, the change and each undo. Replaying it from the header record
    // must give the same rows.
    EXPECT_EQ(ReplayJournal(journal).store.AllRows(), before);
    EXPECT_TRUE(panel->HasUnsavedRows());
}

INSTANTIATE_TEST_SUITE_P(Cases, ProtocolPanelUndo,
                         ::testing::Values(UndoCase{"RunBlockOfAParticipantRow",
                                                    [](ProtocolPanel& p) {
                                                        // Row 6 is Bert's participant row, so his block,
                                                        // rows 6 to 10, is removed.
                                                        Select(p, 6, 6);
                                                        p.mDeleteRowClick();
                                                    },
                                                    1},
                                           UndoCase{"SelectedRange",
                                                    [](ProtocolPanel& p) {
                                                        // Rows 2 to 4 lie inside Anna's run and none of them
                                                        // is a participant row.
                                                        Select(p, 2, 4);
                                                        p.mDeleteRowClick();
                                                    },
                                                    1},
                                           UndoCase{"EveryRow",
                                                    [](ProtocolPanel& p) {
                                                        // Every row below the header is selected.
                                                        Select(p, 1, p.RowCount() - 1);
                                                        p.mDeleteRowClick();
                                                    },
                                                    1},
                                           UndoCase{"Clear",
                                                    [](ProtocolPanel& p) { p.sbCLSClick(); }, 1},
                                           UndoCase{"SeveralSteps",
                                                    [](ProtocolPanel& p) {
                                                        // Row 11 is the blank row. Deleting row 1 then takes
                                                        // Anna's block, which moves Bert's rows to 1 to 5,
                                                        // so row 2 becomes his Start row. The clear follows,
                                                        // giving four steps and four undos.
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

// After the clear, Bert's run fills rows 1 to 5. Undoing the clear puts Anna's five rows back at
// rows 1 to 5, ahead of Bert's, which move to rows 6 to 10.
TEST_F(ProtocolPanelTest, UndoOfAClearPutsTheOldRowsBeforeTheRunThatFollowed) {
    AddRun("1", "Anna");
    panel->sbCLSClick();
    AddRun("2", "Bert");
    panel->activateWindow();
    // The Ctrl+Z key press only reaches the shortcut once the panel's window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get()));
    QTest::keyClick(&panel->Grid(), Qt::Key_Z, Qt::ControlModifier);  // the key works too
    ASSERT_EQ(panel->RowCount(), 11);
    EXPECT_EQ(panel->Store().Cell(2, 1), "Anna");
    EXPECT_EQ(panel->Store().Cell(2, 6), "Bert");
    EXPECT_EQ(Action("mUndo").text(), "Rückgängig");
}

// A file load after a clear leaves nothing to undo, and UndoClick then changes nothing: the loaded
// cell in column 0, row 3 is still there.
TEST_F(ProtocolPanelTest, ALoadEndsTheUndoHistory) {
    AddRun("1", "Anna");
    panel->sbCLSClick();
    ASSERT_TRUE(panel->LoadProtocolFile(PISTAVO_TEST_DATA "/empty_line.csv"));
    EXPECT_FALSE(Action("mUndo").isEnabled());
    panel->UndoClick();
    EXPECT_EQ(panel->Store().Cell(0, 3), "c");
}

// A run booked on another driver: its participant row rewritten in place.
// The journal replays to the same rows; cut off after the first of its two
// records, it still holds every time (both participant rows), and the
// protocol's own undo history is untouched.
TEST_F(ProtocolPanelUndo, RewrittenRowsReachTheJournalNeverLosingARow) {
    AddRun("1", "Anna");
    AddRun("2", "Bert");
    Select(*panel, 1, 1);
    panel->mDeleteRowClick();  // one undo step before the rewrite
    // After the deletion, Bert's run occupies rows 1 to 5, with his participant row at row 1.
    const int bert = 1;
    ASSERT_EQ(panel->Store().Cell(1, bert), "2");
    const QByteArray before = journal;
    ASSERT_TRUE(panel->RewriteRows({{bert, {" Nr.:", "27", "Max Mustermann"}}}));
    EXPECT_EQ(panel->Store().Row(bert), (ProtocolRow{" Nr.:", "27", "Max Mustermann"}));
    EXPECT_EQ(ReplayJournal(journal).store.AllRows(), panel->Store().AllRows());

    const ProtocolRow moved{" Nr.:", "27", "Max Mustermann"};
    const QByteArray inserted = EncodeJournalRecord(ProtocolChange::Inserted(bert, {moved}));
    // The rewrite reaches the journal as two records. First the new row is inserted at row 1,
    // which pushes Bert's old row to row 2, and then row 2 is deleted.
    ASSERT_EQ(journal, before + inserted + EncodeJournalRecord(ProtocolChange::Deleted(2, 2)));
    // Replaying only up to the insertion gives one row more than the panel holds, with the new row
    // at 1 and Bert's old row at 2. So no row is lost when the second record is missing.
    const ProtocolStore cut = ReplayJournal(before + inserted).store;
    ASSERT_EQ(cut.RowCount(), panel->RowCount() + 1);
    EXPECT_EQ(cut.Cell(2, bert), "Max Mustermann");
    EXPECT_EQ(cut.Cell(2, bert + 1), "Bert");

    // Row 0 is the header and RowCount is one past the last row, so both rewrites are refused.
    EXPECT_FALSE(panel->RewriteRows({{0, {" Nr.:", "1", "X"}}})) << "the header is no data row";
    EXPECT_FALSE(panel->RewriteRows({{panel->RowCount(), {" Nr.:", "1", "X"}}}));
    // Undo brings Anna's block back at rows 1 to 5, which moves the rewritten row to row 6. The
    // rewrite itself is not an undo step.
    panel->UndoClick();  // the deletion comes back, the rewrite stays
    EXPECT_EQ(panel->Store().Cell(2, 1), "Anna");
    EXPECT_EQ(panel->Store().Cell(2, 6), "Max Mustermann");
}

}  // namespace
