#include "startlist/participantentry.h"

#include "platform/desktop/modal.h"
#include "startlist/startlist.h"
#include "timing/runcontroller.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <vector>

namespace {

QString DataFile(const char* name) {
    return QStringLiteral(PISTAVO_TEST_DATA "/") + QLatin1String(name);
}

// PanelButtons with the participant controls and a stand-in for START.
class ParticipantEntryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        panel.resize(288, 300);
        start = new QPushButton(QStringLiteral("START"), &panel);
        start->setObjectName(QStringLiteral("bSTART"));
        start->setGeometry(2, 71, 136, 30);
        entry = new ParticipantEntry(panel, modal);  // owned by panel
        entry->SetStartButton(start);
        entry->OnStartListFileName = [this](ParticipantEntry&) { return nextFile; };
        entry->OnRunShortcuts = [this](ParticipantEntry&, const RunShortcutKeys& keys) {
            shortcuts.push_back(keys);
        };
        box = entry->editStartN();
        number = entry->seStartN();
    }

    void Load(const QString& path) {
        nextFile = path;
        entry->bDBClick();
    }

    // A real window with keyboard focus, so focus changes reach the box.
    void ShowActive() {
        panel.show();
        QApplication::setActiveWindow(&panel);
        QApplication::processEvents();
    }

    platform::FakeModalRunner modal;
    QWidget panel;
    QPushButton* start = nullptr;
    ParticipantEntry* entry = nullptr;
    QComboBox* box = nullptr;
    QSpinBox* number = nullptr;
    QString nextFile;
    std::vector<RunShortcutKeys> shortcuts;
};

TEST_F(ParticipantEntryTest, ControlsSitAboveTheRunButtonsInTheirDesignState) {
    auto* bDB = panel.findChild<QToolButton*>(QStringLiteral("bDB"));
    ASSERT_NE(bDB, nullptr);
    ASSERT_EQ(panel.findChild<QComboBox*>(QStringLiteral("editStartN")), box);
    ASSERT_EQ(panel.findChild<QSpinBox*>(QStringLiteral("seStartN")), number);
    EXPECT_FALSE(bDB->icon().isNull());
    EXPECT_EQ(bDB->toolTip(), QStringLiteral("Startliste öffnen"));
    EXPECT_EQ(number->toolTip(), QStringLiteral("Nummer"));
    EXPECT_EQ(number->minimum(), 1);
    EXPECT_EQ(number->maximum(), 65535);
    EXPECT_EQ(number->value(), 1);
    EXPECT_EQ(number->findChild<QLineEdit*>()->maxLength(), 7);
    EXPECT_EQ(box->font().pixelSize(), 19);
    EXPECT_TRUE(box->font().bold());
    EXPECT_EQ(box->maxVisibleItems(), 10);
    EXPECT_EQ(entry->Style(), NameBoxStyle::FreeText);
    EXPECT_EQ(entry->NameBoxText(), QString());

    QStringList captions;
    for (const QWidget* w : std::vector<const QWidget*>{bDB, box, number}) {
        EXPECT_GE(w->x(), 0);
        EXPECT_LE(w->geometry().right(), 287) << w->objectName().toStdString();
        EXPECT_LT(w->geometry().bottom(), 71) << w->objectName().toStdString();
    }
    for (const QLabel* label : panel.findChildren<QLabel*>()) {
        captions << label->text();
        EXPECT_LT(label->geometry().bottom(), 71);
    }
    EXPECT_TRUE(captions.contains(QStringLiteral("Name:")));
    EXPECT_TRUE(captions.contains(QStringLiteral("Nr:")));
}

TEST_F(ParticipantEntryTest, LoadSwitchesToListWithFirstEntryPicked) {
    Load(DataFile("crlf.txt"));
    EXPECT_EQ(entry->Style(), NameBoxStyle::List);
    EXPECT_EQ(box->count(), 3);
    EXPECT_EQ(box->currentIndex(), 0);
    EXPECT_EQ(entry->NameBoxText(), QStringLiteral("17\tTeam Rot"));  // whole line, for START
    EXPECT_EQ(entry->StartNumber(), 17);
    EXPECT_TRUE(modal.Shown().isEmpty());
}

TEST_F(ParticipantEntryTest, CancelledChoiceChangesNothing) {
    box->setEditText(QStringLiteral("Anna"));
    Load(QString());
    EXPECT_EQ(entry->Style(), NameBoxStyle::FreeText);
    EXPECT_EQ(entry->NameBoxText(), QStringLiteral("Anna"));
    EXPECT_EQ(box->count(), 0);
}

TEST_F(ParticipantEntryTest, EmptyFileEmptiesListAndKeepsStyleAndTypedText) {
    box->addItem(QStringLiteral("5 Alt"));
    box->setEditText(QStringLiteral("Anna"));
    Load(DataFile("empty.txt"));
    EXPECT_EQ(box->count(), 0);
    EXPECT_EQ(entry->Style(), NameBoxStyle::FreeText);
    EXPECT_EQ(entry->NameBoxText(), QStringLiteral("Anna"));

    Load(DataFile("crlf.txt"));
    Load(DataFile("empty.txt"));
    EXPECT_EQ(box->count(), 0);
    EXPECT_EQ(entry->Style(), NameBoxStyle::List);
    EXPECT_EQ(entry->NameBoxText(), QString());
}

TEST_F(ParticipantEntryTest, UnreadableFileIsReportedAndListKept) {
    Load(DataFile("crlf.txt"));
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("startliste.txt"));
    QString shownText;
    modal.Push([&](QDialog& dialog) {
        if (auto* message = qobject_cast<QMessageBox*>(&dialog)) {
            shownText = message->text();
        }
        return int(QMessageBox::Ok);
    });

    Load(missing);

    ASSERT_EQ(modal.Shown(), QStringList{QStringLiteral("QMessageBox")});
    EXPECT_TRUE(shownText.contains(missing)) << shownText.toStdString();
    EXPECT_EQ(entry->Style(), NameBoxStyle::List);
    EXPECT_EQ(box->count(), 3);
    EXPECT_EQ(entry->NameBoxText(), QStringLiteral("17\tTeam Rot"));
    EXPECT_EQ(entry->StartNumber(), 17);
}

TEST_F(ParticipantEntryTest, PickingEntriesSetsTheirNumbers) {
    QString notice;
    modal.Push([&](QDialog& dialog) {
        EXPECT_EQ(dialog.objectName(), QStringLiteral("StartListNotice"));
        notice = qobject_cast<QMessageBox*>(&dialog)->text();
        return int(QMessageBox::Ok);
    });
    Load(DataFile("numbers.txt"));  // -5, 0, 70000, "Team Rot"
    // Numbers out of range are loaded as they were, and the operator is told.
    EXPECT_TRUE(notice.contains(QStringLiteral("Zeile 1: Die Startnummer -5 liegt nicht")))
        << notice.toStdString();
    EXPECT_TRUE(notice.contains(QStringLiteral("Zeile 3: Die Startnummer 70000 liegt nicht")))
        << notice.toStdString();
    EXPECT_FALSE(notice.contains(QStringLiteral("Zeile 2")));  // 0 only leaves the number
    EXPECT_EQ(entry->StartNumber(), 1);
    number->setValue(9);

    QTest::keyClick(box, Qt::Key_Down);  // "0 Null"
    EXPECT_EQ(box->currentIndex(), 1);
    EXPECT_EQ(entry->StartNumber(), 9);
    QTest::keyClick(box, Qt::Key_Down);  // "70000 Gross"
    EXPECT_EQ(entry->StartNumber(), 65535);
    number->setValue(4);
    QTest::keyClick(box, Qt::Key_Down);  // "Team Rot": no number
    EXPECT_EQ(entry->StartNumber(), 4);
    EXPECT_EQ(entry->NameBoxText(), QStringLiteral("Team Rot"));

    // Picking the same entry again takes its number again.
    QTest::keyClick(box, Qt::Key_Up);
    number->setValue(3);
    box->activated(box->currentIndex());
    EXPECT_EQ(entry->StartNumber(), 65535);
}

TEST_F(ParticipantEntryTest, ResetWalksThroughListAndCountsOnPastItsEnd) {
    Load(DataFile("crlf.txt"));  // 17 Team Rot, 18 Team Blau, Team Gelb

    entry->NextParticipant();
    EXPECT_EQ(entry->NameBoxText(), QStringLiteral("18 Team Blau"));
    EXPECT_EQ(entry->StartNumber(), 18);
    entry->NextParticipant();
    EXPECT_EQ(entry->NameBoxText(), QStringLiteral("Team Gelb"));
    EXPECT_EQ(entry->StartNumber(), 18);
    entry->NextParticipant();  // past the last entry
    EXPECT_EQ(box->currentIndex(), -1);
    EXPECT_EQ(entry->NameBoxText(), QString());
    EXPECT_EQ(entry->StartNumber(), 18);
    entry->NextParticipant();
    EXPECT_EQ(entry->StartNumber(), 19);
    EXPECT_EQ(entry->Style(), NameBoxStyle::List);
}

TEST_F(ParticipantEntryTest, ResetWithoutListCountsOnAndEmptiesTheBox) {
    number->setValue(7);
    box->setEditText(QStringLiteral("Anna"));
    entry->NextParticipant();
    EXPECT_EQ(entry->StartNumber(), 8);
    EXPECT_EQ(entry->NameBoxText(), QString());

    number->setValue(65535);
    entry->NextParticipant();
    EXPECT_EQ(entry->StartNumber(), 65535);
}

TEST_F(ParticipantEntryTest, LetterOrDigitInListStartsAFreeTextNameWithThatKey) {
    ShowActive();
    Load(DataFile("crlf.txt"));
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Down);  // 18 Team Blau

    QTest::keyClick(box, Qt::Key_Minus, Qt::NoModifier);
    EXPECT_EQ(entry->Style(), NameBoxStyle::List);

    // The key that leaves the list is the first letter of the new name.
    QTest::keyClicks(box, QStringLiteral("M"));
    EXPECT_EQ(entry->Style(), NameBoxStyle::FreeText);
    EXPECT_EQ(entry->NameBoxText(), QStringLiteral("M"));
    EXPECT_EQ(box->count(), 3);
    EXPECT_EQ(entry->StartNumber(), 18);
    EXPECT_EQ(QApplication::focusWidget(), box);

    // The operator types on in the box; the new name is no list entry, so
    // RESET counts on.
    QTest::keyClicks(box, QStringLiteral("ax"));
    EXPECT_EQ(entry->NameBoxText(), QStringLiteral("Max"));
    entry->NextParticipant();
    EXPECT_EQ(entry->StartNumber(), 19);
}

// A late entry typed over a loaded list, key by key: the start number and
// the whole name reach START; the first key is not lost.
TEST_F(ParticipantEntryTest, LateEntryTypedOverTheListKeepsNumberAndWholeName) {
    ShowActive();
    Load(DataFile("crlf.txt"));  // 17 Team Rot picked
    box->setFocus();
    QTest::keyClicks(box, QStringLiteral("27 Max Mustermann"));
    EXPECT_EQ(entry->Style(), NameBoxStyle::FreeText);
    EXPECT_EQ(entry->StartNumber(), 27);
    EXPECT_EQ(entry->NameBoxText(), QStringLiteral("Max Mustermann"));
    EXPECT_EQ(ParticipantName(entry->RunNameText()), QStringLiteral("Max Mustermann"));
}

struct TypedCase {
    const char* name;
    const char* typed;
    int number;          // start number afterwards; 5 before
    const char* box;     // text of the box afterwards
    const char* booked;  // the name START books
};

class TypedNameTest : public ParticipantEntryTest,
                      public ::testing::WithParamInterface<TypedCase> {};

// In free-text style a whole number and a blank (or TAB) in front become
// the start number; every other blank belongs to the name.
TEST_P(TypedNameTest, NumberInFrontIsSplitOffAndTheNameStaysWhole) {
    const TypedCase& c = GetParam();
    ShowActive();
    number->setValue(5);
    box->setFocus();
    QTest::keyClicks(box, QString::fromUtf8(c.typed));
    EXPECT_EQ(entry->StartNumber(), c.number);
    EXPECT_EQ(entry->NameBoxText(), QString::fromUtf8(c.box));
    EXPECT_EQ(ParticipantName(entry->RunNameText()), QString::fromUtf8(c.booked));
}

INSTANTIATE_TEST_SUITE_P(
    Typed, TypedNameTest,
    ::testing::Values(
        TypedCase{"NumberAndName", "27 Max Mustermann", 27, "Max Mustermann", "Max Mustermann"},
        TypedCase{"NameWithBlanks", "Max von Mustermann", 5, "Max von Mustermann",
                  "Max von Mustermann"},
        TypedCase{"NumberAndBlankOnly", "12 ", 12, "", ""},
        TypedCase{"NumberInsideTheName", "Team 7 Blau", 5, "Team 7 Blau", "Team 7 Blau"},
        TypedCase{"ZeroKeepsTheNumber", "0 Anna Lena", 5, "Anna Lena", "Anna Lena"},
        TypedCase{"NegativeIsBroughtToOne", "-5 Anna", 1, "Anna", "Anna"},
        TypedCase{"LargeIsBroughtTo65535", "70000 Gross", 65535, "Gross", "Gross"},
        TypedCase{"TrailingBlankIsNotBooked", "Joerg Weiss ", 5, "Joerg Weiss ", "Joerg Weiss"},
        TypedCase{"NumberAloneStaysForLeaving", "23", 5, "23", "23"}),
    [](const ::testing::TestParamInfo<TypedCase>& info) { return info.param.name; });

// A driver added in the results window can be picked at once; the start
// list's own entries, the picked entry and a typed name stay as they were.
TEST_F(ParticipantEntryTest, ParticipantsAddedElsewhereCanBePicked) {
    Load(DataFile("crlf.txt"));  // 17 Team Rot, 18 Team Blau, Team Gelb
    int changes = 0;
    entry->OnEntriesChanged = [&](ParticipantEntry&) { ++changes; };
    entry->AddParticipants(
        {{17, QStringLiteral("Anders")}, {31, QString()}, {30, QStringLiteral("Max Mustermann")}});
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(entry->Entries(),
              (QStringList{"17\tTeam Rot", "18 Team Blau", "Team Gelb", "30\tMax Mustermann"}));
    EXPECT_EQ(box->currentIndex(), 0);
    EXPECT_EQ(entry->StartNumber(), 17);

    // Its name corrected there follows; nothing new, nothing told.
    entry->AddParticipants({{30, QStringLiteral("Max Mustermann-Lüdenscheid")}});
    entry->AddParticipants({{30, QStringLiteral("Max Mustermann-Lüdenscheid")}});
    EXPECT_EQ(changes, 2);
    box->setCurrentIndex(3);
    box->activated(3);
    EXPECT_EQ(entry->StartNumber(), 30);
    EXPECT_EQ(ParticipantName(entry->RunNameText()), QStringLiteral("Max Mustermann-Lüdenscheid"));

    // Into an empty box in free-text style: the typed name stays.
    ParticipantEntry* fresh = new ParticipantEntry(panel, modal);
    fresh->editStartN()->setEditText(QStringLiteral("Anna"));
    fresh->AddParticipants({{4, QStringLiteral("Bert")}});
    EXPECT_EQ(fresh->NameBoxText(), QStringLiteral("Anna"));
    EXPECT_EQ(fresh->editStartN()->currentIndex(), -1);
    EXPECT_EQ(fresh->Entries(), QStringList{"4\tBert"});
}

struct ResumeCase {
    const char* name;
    bool list;  // crlf.txt loaded: 17 Team Rot, 18 Team Blau, Team Gelb
    std::vector<std::pair<int, const char*>> runs;  // of the restored session
    bool cutOff;                                    // its last run was cut off
    int index;                                      // entry picked afterwards; -1 none
    int startNumber;
    const char* booked;
};

class ResumeTest : public ParticipantEntryTest, public ::testing::WithParamInterface<ResumeCase> {};

// After a restore the box stands where the last run leaves off.
TEST_P(ResumeTest, ContinuesWhereTheLastRunLeftOff) {
    const ResumeCase& c = GetParam();
    if (c.list) {
        Load(DataFile("crlf.txt"));
    }
    QList<std::pair<int, QString>> runs;
    for (const auto& [n, name] : c.runs) {
        runs.append({n, QString::fromUtf8(name)});
    }
    entry->ResumeAfter(runs, c.cutOff);
    EXPECT_EQ(box->currentIndex(), c.index);
    EXPECT_EQ(entry->StartNumber(), c.startNumber);
    EXPECT_EQ(ParticipantName(entry->RunNameText()), QString::fromUtf8(c.booked));
}

INSTANTIATE_TEST_SUITE_P(
    Restore, ResumeTest,
    ::testing::Values(
        ResumeCase{"CutOffDriverOfTheListAgain", true, {{17, "Team Rot"}}, true, 0, 17, "Team Rot"},
        ResumeCase{
            "FinishedDriverTheNextOfTheList", true, {{17, "Team Rot"}}, false, 1, 18, "Team Blau"},
        ResumeCase{"FinishedLastOfTheListRunsThrough",
                   true,
                   {{17, "Team Rot"}, {18, "Team Blau"}, {18, "Gelb"}},
                   false,
                   -1,
                   18,
                   ""},
        ResumeCase{"CutOffLateEntryAgain",
                   true,
                   {{17, "Team Rot"}, {27, "Max Mustermann"}},
                   true,
                   -1,
                   27,
                   "Max Mustermann"},
        ResumeCase{"FinishedLateEntryTheListGoesOn",
                   true,
                   {{17, "Team Rot"}, {27, "Max Mustermann"}},
                   false,
                   1,
                   18,
                   "Team Blau"},
        ResumeCase{"CutOffWithoutListAgain",
                   false,
                   {{27, "Max Mustermann"}},
                   true,
                   -1,
                   27,
                   "Max Mustermann"},
        ResumeCase{"FinishedWithoutListCountsOn",
                   false,
                   {{30, "Anna"}, {27, "Max Mustermann"}},
                   false,
                   -1,
                   31,
                   ""}),
    [](const ::testing::TestParamInfo<ResumeCase>& info) { return info.param.name; });

// Run through the list, the box says so, and why it matters: START would
// take the last number once more. A new number ends the warning.
TEST_F(ParticipantEntryTest, RunThroughListIsShownUntilANewNumber) {
    Load(DataFile("crlf.txt"));
    int told = 0;
    entry->OnHintChanged = [&](ParticipantEntry&) { ++told; };
    entry->NextParticipant();
    entry->NextParticipant();
    EXPECT_EQ(entry->ListEndHint(), QString());
    entry->NextParticipant();  // past the last entry
    EXPECT_GT(told, 0);
    EXPECT_TRUE(entry->ListEndHint().contains(QStringLiteral("Nr. 18")))
        << entry->ListEndHint().toStdString();
    EXPECT_FALSE(entry->ListEndHint().contains(QLatin1Char('\n')));

    number->setValue(19);
    EXPECT_EQ(entry->ListEndHint(), QString());
    number->setValue(18);

    // The face says it too: it differs from the face of a box with no list.
    const QImage endFace = box->grab().toImage();
    box->clear();
    EXPECT_NE(endFace, box->grab().toImage());
}

TEST_F(ParticipantEntryTest, PickingInFreeTextKeepsTheNameOnlyUntilTypedOver) {
    ShowActive();
    Load(DataFile("crlf.txt"));
    box->setFocus();
    QTest::keyClick(box, Qt::Key_X);  // free text, entries kept
    QTest::keyClick(box, Qt::Key_Down);
    EXPECT_EQ(box->currentIndex(), 0);
    EXPECT_EQ(entry->StartNumber(), 17);
    // The name is split off once; it is not split again as if typed.
    EXPECT_EQ(entry->NameBoxText(), QStringLiteral("Team Rot"));

    // A picked entry leads RESET through the list ...
    entry->NextParticipant();
    EXPECT_EQ(entry->StartNumber(), 18);
    // ... a typed name does not.
    QTest::keyClicks(box, QStringLiteral("s"));
    entry->NextParticipant();
    EXPECT_EQ(entry->StartNumber(), 19);
    EXPECT_EQ(entry->NameBoxText(), QString());
}

TEST_F(ParticipantEntryTest, TypingSplitsTheNumberOffOnlyInFront) {
    ShowActive();
    box->setFocus();
    QTest::keyClicks(box, QStringLiteral("12 "));
    EXPECT_EQ(entry->StartNumber(), 12);
    EXPECT_EQ(entry->NameBoxText(), QString());

    QTest::keyClicks(box, QStringLiteral("Team Blau"));
    EXPECT_EQ(entry->NameBoxText(), QStringLiteral("Team Blau"));
    EXPECT_EQ(entry->StartNumber(), 12);
}

TEST_F(ParticipantEntryTest, PastedLineBreaksBecomeSpaces) {
    ShowActive();
    box->setFocus();
    QGuiApplication::clipboard()->setText(QStringLiteral("Max\r\nMuster\n"));
    box->lineEdit()->paste();
    EXPECT_EQ(entry->NameBoxText(), QStringLiteral("Max Muster"));
}

// A name of megabytes, pasted, would be laid out and drawn again at every
// change while the window waits; the box keeps the first kMaxNameChars.
TEST_F(ParticipantEntryTest, PastedHugeNameIsCut) {
    ShowActive();
    box->setFocus();
    QGuiApplication::clipboard()->setText(QString(10 * 1024 * 1024, u'x'));
    box->lineEdit()->paste();
    EXPECT_EQ(entry->NameBoxText(), QString(kMaxNameChars, u'x'));

    // Also in the free text after the list.
    Load(DataFile("crlf.txt"));
    QTest::keyClick(box, Qt::Key_A);
    ASSERT_EQ(entry->Style(), NameBoxStyle::FreeText);
    box->lineEdit()->paste();
    EXPECT_EQ(entry->NameBoxText().size(), kMaxNameChars);
}

TEST_F(ParticipantEntryTest, EnterMovesFocusToStartOnlyWhileEnabled) {
    ShowActive();
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), start);

    start->setEnabled(false);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Enter);
    EXPECT_EQ(QApplication::focusWidget(), box);
}

TEST_F(ParticipantEntryTest, RunShortcutsAreOffInTheBoxAndLettersAfterIt) {
    ShowActive();
    EXPECT_EQ(entry->RunShortcuts().start, QKeySequence(Qt::Key_F5));
    EXPECT_EQ(entry->RunShortcuts().reset, QKeySequence(Qt::ALT | Qt::Key_0));

    box->setFocus();
    ASSERT_EQ(shortcuts.size(), 1u);
    EXPECT_TRUE(shortcuts.back().start.isEmpty());
    EXPECT_TRUE(shortcuts.back().lap.isEmpty());
    EXPECT_TRUE(shortcuts.back().stop.isEmpty());
    EXPECT_TRUE(shortcuts.back().reset.isEmpty());

    number->setFocus();
    ASSERT_EQ(shortcuts.size(), 2u);
    EXPECT_EQ(shortcuts.back().start, QKeySequence(Qt::Key_S));
    EXPECT_EQ(shortcuts.back().lap, QKeySequence(Qt::Key_L));
    EXPECT_EQ(shortcuts.back().stop, QKeySequence(Qt::Key_P));
    EXPECT_EQ(shortcuts.back().reset, QKeySequence(Qt::Key_R));

    // Entered and left again: off, then the letters, never the function keys.
    box->setFocus();
    start->setFocus();
    ASSERT_EQ(shortcuts.size(), 4u);
    EXPECT_TRUE(shortcuts[2].start.isEmpty());
    EXPECT_EQ(shortcuts[3].start, QKeySequence(Qt::Key_S));
}

TEST_F(ParticipantEntryTest, LeavingWithAWholeNumberTakesItAsStartNumber) {
    ShowActive();
    box->setFocus();
    QTest::keyClicks(box, QStringLiteral("23"));
    start->setFocus();
    EXPECT_EQ(entry->StartNumber(), 23);
    EXPECT_EQ(entry->NameBoxText(), QStringLiteral("23"));

    box->setFocus();
    box->setEditText(QStringLiteral("Anna"));
    start->setFocus();
    EXPECT_EQ(entry->StartNumber(), 23);
}

TEST_F(ParticipantEntryTest, RunDisablesBothControls) {
    entry->SetParticipantEnabled(false);
    EXPECT_FALSE(box->isEnabled());
    EXPECT_FALSE(number->isEnabled());
    entry->SetParticipantEnabled(true);
    EXPECT_TRUE(box->isEnabled());
    EXPECT_TRUE(number->isEnabled());
}

// What a person sees: list entries and the box's face show the name part
// only, never the start number.
TEST_F(ParticipantEntryTest, ListShowsNamesWithoutNumbers) {
    Load(DataFile("crlf.txt"));
    box->clear();
    box->addItems({QStringLiteral("17\tTeam Rot"), QStringLiteral("99 Team Rot"),
                   QStringLiteral("Team Rot")});

    const auto drawn = [&](int index, bool selected) {
        QImage image(200, ParticipantEntry::kEntryHeight, QImage::Format_RGB32);
        QPainter painter(&image);
        entry->editStartNDrawItem(painter, image.rect(), index, selected);
        return image;
    };
    EXPECT_EQ(drawn(0, false), drawn(1, false));
    EXPECT_NE(drawn(0, false), drawn(2, false));
    EXPECT_NE(drawn(0, false), drawn(0, true));
    EXPECT_EQ(drawn(0, true).pixelColor(0, 0), box->palette().color(QPalette::Highlight));

    // Nothing drawn in the first two columns: the text starts 2 pixels in.
    const QImage first = drawn(0, false);
    const QRgb base = first.pixel(0, 0);
    for (int y = 0; y < first.height(); ++y) {
        EXPECT_EQ(first.pixel(0, y), base);
        EXPECT_EQ(first.pixel(1, y), base);
    }

    box->setCurrentIndex(0);
    const QImage face0 = box->grab().toImage();
    box->setCurrentIndex(1);
    const QImage face1 = box->grab().toImage();
    box->setCurrentIndex(2);
    const QImage face2 = box->grab().toImage();
    EXPECT_EQ(face0, face1);
    EXPECT_NE(face0, face2);
}

}  // namespace
