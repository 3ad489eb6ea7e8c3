// The results through the real main window (offscreen, fake services): the
// list follows the protocol at once, the event data are saved beside the
// protocol file and come back with it, and the questions about unsaved work
// count them.
#include "app/resultswiring.h"
#include "app/windowfixture.h"
#include "protocol/protocolpanel.h"
#include "results/window/resultswindow.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QSpinBox>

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

}  // namespace
