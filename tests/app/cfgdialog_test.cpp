/*
 * Tests the settings dialog and the command that shows it. A fake modal runner plays the operator,
 * and a fake host logs each call the command makes to the main window. Each test fills TSettings
 * and pushes a callback that works the dialog and returns Accepted or Rejected. It then checks the
 * settings and the host's log. The cases cover the controls as built, the port list made from a
 * scan word, which controls are enabled, the lock time in seconds, the order of the steps on OK,
 * Cancel, the colour boxes with their user entry, and when the port is closed, opened and the
 * barrier freed.
 */
#include "app/cfgdialog.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <ostream>

#include <stdexcept>

using platform::FakeModalRunner;

namespace {

// COM1 and COM3 found at start: "Keine", "COM1", "COM3".
constexpr std::uint32_t kCom1And3 = 0x00030005;

// Records what the settings command does to the window, with the settings
// each step sees.
class FakeHost final : public ICfgHost {
  public:
    // Keeps a reference to the settings, so each logged step shows them as the command has changed
    // them up to that call; the settings must outlive the host.
    explicit FakeHost(const TSettings& settings) : settings_(settings) {}

    void SetLockInterval(std::uint32_t ms) override {
        log << QStringLiteral("SetLockInterval %1").arg(ms);
    }
    void ChooseKmFormat() override {
        // Logged as length/laps, so the order test can see that the new length and laps were
        // stored before this step runs.
        log << QStringLiteral("ChooseKmFormat %1/%2").arg(settings_.Length).arg(settings_.Laps);
    }
    // Each colour is logged in hex without padding: 0x0000FF reads ff and 0 reads 0.
    void ApplyDisplayColors() override {
        log << QStringLiteral("ApplyDisplayColors %1 %2 %3 %4")
                   .arg(settings_.C0, 0, 16)
                   .arg(settings_.C1, 0, 16)
                   .arg(settings_.C2, 0, 16)
                   .arg(settings_.C3, 0, 16);
    }
    bool ClockRunning() const override { return clockRunning; }
    void ShowTime(std::int32_t ms) override { log << QStringLiteral("ShowTime %1").arg(ms); }
    void ShowSpeed(std::int32_t s) override { log << QStringLiteral("ShowSpeed %1").arg(s); }
    // Records the number, so a later OpenPort logs the port it would open, and the port-choice
    // test can compare it with the stored port.
    void SetComPort(std::uint8_t port) override {
        comPort = port;
        log << QStringLiteral("SetComPort %1").arg(port);
    }
    bool PortOpen() const override { return portOpen; }
    // Clears portOpen, so a test can tell whether the command left the port closed.
    void ClosePort() override {
        portOpen = false;
        log << QStringLiteral("ClosePort");
    }
    // Logs before it may throw, so a failed open is still the last entry in the log; when it
    // throws, portOpen stays false.
    void OpenPort() override {
        log << QStringLiteral("OpenPort %1").arg(comPort);
        if (failOpen) {
            throw std::runtime_error("Unable to open com port: 2");
        }
        portOpen = true;
    }
    void FreeBarrier() override { log << QStringLiteral("FreeBarrier"); }
    void UpdateProtocolCommands() override {
        log << QStringLiteral("UpdateProtocolCommands laps=%1 speed=%2")
                   .arg(settings_.Laps)
                   .arg(settings_.Speed);
    }
    void FocusPanelLeft() override { log << QStringLiteral("FocusPanelLeft"); }

    // The entries of the port steps only.
    QStringList PortLog() const {
        // Keeps only the port steps, so the port-choice cases can compare them without the time,
        // colour and focus entries an accepted run also logs.
        QStringList out;
        for (const QString& entry : log) {
            if (entry.startsWith("SetComPort") || entry.startsWith("ClosePort") ||
                entry.startsWith("OpenPort") || entry.startsWith("FreeBarrier")) {
                out << entry;
            }
        }
        return out;
    }

    // Each logging call appends one entry, in call order; the queries ClockRunning and PortOpen
    // log nothing.
    QStringList log;
    bool clockRunning = false;
    bool portOpen = false;
    // When set, OpenPort throws the way a port that cannot be opened does.
    bool failOpen = false;
    std::uint8_t comPort = 0;

  private:
    const TSettings& settings_;
};

// The operator's pick in a drop-down list (programmatic changes send no activated).
void Pick(QComboBox* box, int index) {
    box->setCurrentIndex(index);
    // setCurrentIndex alone sends no activated signal, so it is emitted by hand to reach the
    // dialog's handling of an operator's pick.
    emit box->activated(index);
}

class CfgDialogTest : public ::testing::Test {
  protected:
    // Shows the dialog through the command; act plays the operator and
    // returns the modal result.
    void Run(std::function<int(TCfgDialog&)> act) {
        // Pushed before the command runs, so it is ready when the dialog is shown; the cast relies
        // on the shown dialog being the TCfgDialog passed in.
        modal_.Push([act](QDialog& d) { return act(static_cast<TCfgDialog&>(d)); });
        RunSettingsDialog(dialog_, modal_, settings_, host_);
    }

    FakeModalRunner modal_;
    // One dialog object serves every run in a test, so a second Run checks how the dialog is
    // refilled from the settings.
    TCfgDialog dialog_{kCom1And3, modal_};
    TSettings settings_;
    // Declared after settings_, so the reference it keeps binds to an object that is already
    // constructed.
    FakeHost host_{settings_};
};

// ---- the dialog as built ----

TEST_F(CfgDialogTest, HoldsTheControlsWithTheirCaptionsAndRanges) {
    EXPECT_EQ(dialog_.windowTitle(), QString("Einstellungen"));
    QStringList ports;
    for (int i = 0; i < dialog_.cbPort->count(); ++i) {
        ports << dialog_.cbPort->itemText(i);
    }
    EXPECT_EQ(ports, QStringList({"Keine", "COM1", "COM3"}));
    EXPECT_EQ(dialog_.cbAlg->itemText(0), QString("Ein"));
    EXPECT_EQ(dialog_.cbAlg->itemText(1), QString("Aus"));
    // Length runs from 5 to 500000; the minimum is also what a text that is no number gives.
    EXPECT_EQ(dialog_.seLen->minimum(), 5);
    EXPECT_EQ(dialog_.seLen->maximum(), 500000);
    EXPECT_EQ(dialog_.seLaps->maximum(), 100);
    EXPECT_EQ(dialog_.cbSpeed->text(), QString("Geschwindigkeit"));
    EXPECT_EQ(dialog_.seWait->maximum(), 600.0);
    EXPECT_EQ(dialog_.seWait->decimals(), 1);
    EXPECT_DOUBLE_EQ(dialog_.seWait->singleStep(), 0.1);
    EXPECT_TRUE(dialog_.seWait->alignment() & Qt::AlignLeft);
    EXPECT_EQ(dialog_.OKBtn->text(), QString("OK"));
    EXPECT_TRUE(dialog_.OKBtn->isDefault());
    EXPECT_EQ(dialog_.CancelBtn->text(), QString("Abbrechen"));
    // The four colour boxes are searched for by name inside the one group box.
    const auto* group = dialog_.findChild<QGroupBox*>();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->title(), QString("Farben"));
    for (const char* name : {"cbColor0", "cbColor1", "cbColor2", "cbColor3"}) {
        const auto* box = group->findChild<TColorBox*>(name);
        ASSERT_NE(box, nullptr) << name;
        // Each box holds 17 entries, and an empty first text means the swatches are shown without
        // names.
        EXPECT_EQ(box->count(), 17) << name;
        EXPECT_TRUE(box->itemText(0).isEmpty()) << "swatches without names";
    }
}

struct PortWordCase {
    const char* label;
    std::uint32_t word;
    QStringList entries;
};

// Shown in test listings by its label rather than as raw bytes.
void PrintTo(const PortWordCase& c, std::ostream* os) {
    *os << c.label;
}

class PortList : public ::testing::TestWithParam<PortWordCase> {};

TEST_P(PortList, ListsThePortsOfTheScanWord) {
    // For the same word the dialog lists Keine, COM1 and COM3, while this call is expected to give
    // only the port names.
    EXPECT_EQ(PortListEntries(GetParam().word), GetParam().entries);
}

INSTANTIATE_TEST_SUITE_P(
    Words, PortList,
    ::testing::Values(PortWordCase{"NoPort", 0, {}},
                      PortWordCase{"Com1And3", 0x00030005, {"COM1", "COM3"}},
                      PortWordCase{"OnlyCom16", 0x00108000, {"COM16"}},
                      PortWordCase{"BitsAboveHighestIgnored", 0x00010005, {"COM1"}},
                      PortWordCase{"HighHalfBeyondScan", 0x00FF0001, {"COM1"}}),
    [](const auto& info) { return std::string(info.param.label); });

// ---- filling, showing, port selection changes ----

struct EnablingCase {
    const char* label;
    std::uint8_t port;
    std::int32_t alg;
    int pick;  // cbPort entry the operator picks, -1 none
    bool portListEnabled;
    // The expected cbPort index; -1 means nothing is selected, as for a stored port the scan did
    // not find.
    int portIndex;
    bool algEnabled;
    // -1 expects no polarity selected, as for Alg -1 or 7 in the cases below.
    int algIndex;
};

// Shown in test listings by its label rather than as raw bytes.
void PrintTo(const EnablingCase& c, std::ostream* os) {
    *os << c.label;
}

class CfgDialogEnabling : public CfgDialogTest,
                          public ::testing::WithParamInterface<EnablingCase> {};

// The states are checked inside the callback, while the dialog shows; Rejected leaves the settings
// untouched.
TEST_P(CfgDialogEnabling, FollowsPortAndPolarity) {
    const EnablingCase& c = GetParam();
    settings_.Port = c.port;
    settings_.Alg = c.alg;
    Run([&](TCfgDialog& d) {
        if (c.pick >= 0) {
            Pick(d.cbPort, c.pick);
        }
        EXPECT_EQ(d.cbPort->isEnabled(), c.portListEnabled);
        EXPECT_EQ(d.cbPort->currentIndex(), c.portIndex);
        EXPECT_EQ(d.cbAlg->isEnabled(), c.algEnabled);
        // The lock time is expected to be enabled exactly when the polarity list is.
        EXPECT_EQ(d.seWait->isEnabled(), c.algEnabled);
        EXPECT_EQ(d.cbAlg->currentIndex(), c.algIndex);
        return QDialog::Rejected;
    });
}

// NoPort selects Keine at index 0 and disables the polarity and the lock time. Picking COM3 (index
// 2) from no port enables both. A negative Alg disables the port list itself but leaves the
// polarity list enabled with nothing selected.
INSTANTIATE_TEST_SUITE_P(
    Cases, CfgDialogEnabling,
    ::testing::Values(EnablingCase{"NoPort", 0, 0, -1, true, 0, false, 0},
                      EnablingCase{"Com3Aus", 3, 1, -1, true, 2, true, 1},
                      EnablingCase{"StoredPortNotFound", 2, 0, -1, true, -1, true, 0},
                      EnablingCase{"NegativeAlgLocksPortList", 1, -1, -1, false, 1, true, -1},
                      EnablingCase{"OtherAlgNoSelection", 1, 7, -1, true, 1, true, -1},
                      EnablingCase{"PickingKeineDisables", 1, 0, 0, true, 0, false, 0},
                      EnablingCase{"PickingPortEnables", 0, 0, 2, true, 2, true, 0}),
    [](const auto& info) { return std::string(info.param.label); });

// ---- the lock time ----

struct WaitCase {
    const char* label;
    std::uint32_t stored;
    double shown;
    std::uint32_t confirmed;
};

// Shown in test listings by its label rather than as raw bytes.
void PrintTo(const WaitCase& c, std::ostream* os) {
    *os << c.label;
}

class CfgDialogWait : public CfgDialogTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(CfgDialogWait, ShowsSecondsWithOneDecimalAndStoresMilliseconds) {
    const WaitCase& c = GetParam();
    settings_.WaitStart = c.stored;
    Run([&](TCfgDialog& d) {
        // The stored milliseconds are shown as seconds rounded to one decimal: 1234 shows 1.2 and
        // 1250 shows 1.3; anything above 600000 shows the maximum, 600.0.
        EXPECT_DOUBLE_EQ(d.seWait->value(), c.shown);
        return QDialog::Accepted;
    });
    // OK stores the shown seconds times 1000, so 1234 comes back as 1200 and 0xFFFFFFFF as 600000.
    EXPECT_EQ(settings_.WaitStart, c.confirmed);
    // The confirmed value is also handed to the host as the lock interval.
    EXPECT_TRUE(host_.log.contains(QStringLiteral("SetLockInterval %1").arg(c.confirmed)));
}

INSTANTIATE_TEST_SUITE_P(Values, CfgDialogWait,
                         ::testing::Values(WaitCase{"Rounded", 1234, 1.2, 1200},
                                           WaitCase{"Zero", 0, 0.0, 0},
                                           WaitCase{"Default", 5000, 5.0, 5000},
                                           WaitCase{"HalfTenthUp", 1250, 1.3, 1300},
                                           WaitCase{"Maximum", 600000, 600.0, 600000},
                                           WaitCase{"AboveMaximum", 700000, 600.0, 600000},
                                           WaitCase{"LargestStored", 0xFFFFFFFFu, 600.0, 600000}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(CfgDialogTest, TextsThatAreNoNumbersGiveTheMinimum) {
    Run([](TCfgDialog& d) {
        // The texts are edited directly in each spin box's line edit, bypassing setValue, as
        // typing would.
        d.seLen->findChild<QLineEdit*>()->setText("");
        d.seLaps->findChild<QLineEdit*>()->setText("x");
        d.seWait->findChild<QLineEdit*>()->setText("-");
        return QDialog::Accepted;
    });
    // Each text that is no number is confirmed as its box's minimum: length 5, laps 0 and lock
    // time 0.
    EXPECT_EQ(settings_.Length, 5);
    EXPECT_EQ(settings_.Laps, 0);
    EXPECT_EQ(settings_.WaitStart, 0u);
}

// ---- confirming and cancelling ----

TEST_F(CfgDialogTest, OkAppliesTheValuesInOrderThenFocusesTheLeftPanel) {
    // The port is left alone, so with the default settings the port steps shrink to SetComPort 0.
    Run([](TCfgDialog& d) {
        d.seLen->setValue(400);
        d.seLaps->setValue(0);
        d.cbSpeed->setChecked(false);
        d.seWait->setValue(2.5);
        d.cbColor2->SetSelected(0x0000FF);
        return QDialog::Accepted;
    });
    // Order: lock interval, then km format with the new 400/0, colours with C2 the chosen ff, time
    // and speed reset, port, protocol commands with the new laps and speed, and focus last.
    EXPECT_EQ(host_.log, QStringList({"SetLockInterval 2500", "ChooseKmFormat 400/0",
                                      "ApplyDisplayColors 0 404040 ff ff00", "ShowTime 0",
                                      "ShowSpeed 0", "SetComPort 0",
                                      "UpdateProtocolCommands laps=0 speed=0", "FocusPanelLeft"}));
    EXPECT_EQ(settings_.Length, 400);
    EXPECT_EQ(settings_.Laps, 0);
    EXPECT_EQ(settings_.Speed, 0);
    EXPECT_EQ(settings_.C2, 0x0000FFu);
}

// While the clock runs, the running time on show must not be reset; only the speed display is
// zeroed.
TEST_F(CfgDialogTest, OkDuringARunKeepsTheRunningTimeAndZeroesTheSpeed) {
    host_.clockRunning = true;
    Run([](TCfgDialog&) { return QDialog::Accepted; });
    EXPECT_FALSE(host_.log.contains("ShowTime 0"));
    EXPECT_TRUE(host_.log.contains("ShowSpeed 0"));
}

// The entries name their device and adapter; the number alone is stored.
TEST_F(CfgDialogTest, PortEntriesNameTheirAdapterAndStillStoreTheNumber) {
    // The describer is asked per port number. An empty answer leaves the plain name, as for COM1;
    // otherwise the text follows a dash.
    dialog_.DescribePorts(
        [](int n) { return n == 3 ? QStringLiteral("ttyUSB0, FT232R USB UART") : QString(); });
    EXPECT_EQ(dialog_.cbPort->itemText(1), QString("COM1"));
    EXPECT_EQ(dialog_.cbPort->itemText(2), QString("COM3 – ttyUSB0, FT232R USB UART"));
    // The selection goes by port number, not by entry text: stored 3 finds the described COM3
    // entry at index 2.
    settings_.Port = 3;
    Run([](TCfgDialog& d) {
        EXPECT_EQ(d.cbPort->currentIndex(), 2);
        Pick(d.cbPort, 1);
        return QDialog::Accepted;
    });
    // Picking index 1 stores the number 1, and picking index 2 later stores 3 again.
    EXPECT_EQ(settings_.Port, 1);
    Run([](TCfgDialog& d) {
        Pick(d.cbPort, 2);
        return QDialog::Accepted;
    });
    EXPECT_EQ(settings_.Port, 3);
}

TEST_F(CfgDialogTest, CancelChangesNothingAndTheNextShowingStartsFromTheSettings) {
    settings_.Port = 1;
    host_.portOpen = true;
    const TSettings before = settings_;
    Run([](TCfgDialog& d) {
        d.seLen->setValue(999);
        d.seLaps->setValue(9);
        d.cbSpeed->setChecked(false);
        d.seWait->setValue(1.0);
        d.cbColor0->SetSelected(0xFFFFFF);
        Pick(d.cbPort, 2);
        Pick(d.cbAlg, 1);
        return QDialog::Rejected;
    });
    // A rejected dialog runs only the focus step; the host is told nothing else.
    EXPECT_EQ(host_.log, QStringList({"FocusPanelLeft"}));
    EXPECT_EQ(settings_.Length, before.Length);
    EXPECT_EQ(settings_.Laps, before.Laps);
    EXPECT_EQ(settings_.Speed, before.Speed);
    EXPECT_EQ(settings_.WaitStart, before.WaitStart);
    EXPECT_EQ(settings_.C0, before.C0);
    EXPECT_EQ(settings_.Port, before.Port);
    EXPECT_EQ(settings_.Alg, before.Alg);

    // The second showing must refill from the settings: the port goes back to index 1 (COM1)
    // although COM3 was picked before cancelling.
    Run([&](TCfgDialog& d) {
        EXPECT_EQ(d.seLen->value(), before.Length);
        EXPECT_EQ(d.cbColor0->Selected(), before.C0);
        EXPECT_EQ(d.cbPort->currentIndex(), 1);
        EXPECT_EQ(d.cbAlg->currentIndex(), 0);
        return QDialog::Accepted;
    });
    // The port is unchanged and open, so OK only frees the barrier, without closing or reopening.
    EXPECT_EQ(host_.PortLog(), QStringList({"SetComPort 1", "FreeBarrier"}));
}

// ---- colours ----

TEST_F(CfgDialogTest, ColourThatIsNoStandardColourBecomesTheUserEntryWithoutADialog) {
    // 0x404040 matches none of the fixed colours, so the box selects its user entry and holds the
    // value; Shown proves that no colour dialog opened.
    settings_.C1 = 0x404040;
    Run([](TCfgDialog& d) {
        EXPECT_TRUE(d.cbColor1->UserEntrySelected());
        EXPECT_EQ(d.cbColor1->Selected(), 0x404040u);
        EXPECT_EQ(d.cbColor2->currentIndex(), 11);  // yellow
        return QDialog::Accepted;
    });
    EXPECT_EQ(modal_.Shown(), QStringList({"TCfgDialog"}));
    EXPECT_EQ(settings_.C1, 0x404040u);
}

struct ColourPickCase {
    const char* label;
    bool confirm;
    TColor picked;
    int index;
    TColor result;
};

// Shown in test listings by its label rather than as raw bytes.
void PrintTo(const ColourPickCase& c, std::ostream* os) {
    *os << c.label;
}

class CfgDialogColourPick : public CfgDialogTest,
                            public ::testing::WithParamInterface<ColourPickCase> {};

TEST_P(CfgDialogColourPick, UserEntryOpensTheColourDialog) {
    const ColourPickCase& c = GetParam();
    settings_.C3 = 0x123456;  // the user entry's previous colour
    QColor offered;
    Run([&](TCfgDialog& d) {
        Pick(d.cbColor3, 0);  // a fixed colour opens nothing
        // Answers the colour dialog that picking the user entry should open: it records the colour
        // offered, then sets the case's colour.
        modal_.Push([&](QDialog& colorDialog) {
            auto& cd = static_cast<QColorDialog&>(colorDialog);
            offered = cd.currentColor();
            cd.setCurrentColor(QColorFromTColor(c.picked));
            return c.confirm ? QDialog::Accepted : QDialog::Rejected;
        });
        Pick(d.cbColor3, TColorBox::kUserIndex);
        EXPECT_EQ(d.cbColor3->currentIndex(), c.index);
        return QDialog::Accepted;
    });
    EXPECT_EQ(modal_.Shown(), QStringList({"TCfgDialog", "QColorDialog"}));
    // The colour dialog opens at the user entry's previous colour, 0x123456.
    EXPECT_EQ(offered, QColorFromTColor(0x123456));
    EXPECT_EQ(settings_.C3, c.result);
}

// A confirmed 0x0000FF equals a fixed colour and selects that entry at index 9. Any other colour
// stays as the user entry. Cancel keeps the user entry with its previous 0x123456.
INSTANTIATE_TEST_SUITE_P(
    Picks, CfgDialogColourPick,
    ::testing::Values(ColourPickCase{"StandardColourSelectsFixedEntry", true, 0x0000FF, 9,
                                     0x0000FF},
                      ColourPickCase{"OtherColourBecomesUserColour", true, 0x010203,
                                     TColorBox::kUserIndex, 0x010203},
                      ColourPickCase{"CancelKeepsPreviousUserColour", false, 0x0000FF,
                                     TColorBox::kUserIndex, 0x123456}),
    [](const auto& info) { return std::string(info.param.label); });

// ---- the port choice ----

struct PortChoiceCase {
    const char* label;
    std::uint8_t port;
    std::int32_t alg;
    bool openBefore;
    int pickPort;  // -1: no pick
    int pickAlg;   // -2: no pick, -1: clear the selection
    std::uint8_t expectedPort;
    std::int32_t expectedAlg;
    // Only the port steps, as PortLog filters them from the log.
    QStringList portSteps;
    bool openAfter;
};

// Shown in test listings by its label rather than as raw bytes.
void PrintTo(const PortChoiceCase& c, std::ostream* os) {
    *os << c.label;
}

class CfgDialogPortChoice : public CfgDialogTest,
                            public ::testing::WithParamInterface<PortChoiceCase> {};

// After the picks and OK, checks the stored port and polarity, the port the host was told, the
// close, open and free steps, and whether the port ends open.
TEST_P(CfgDialogPortChoice, ReopensOnlyOnAChangedSelection) {
    const PortChoiceCase& c = GetParam();
    settings_.Port = c.port;
    settings_.Alg = c.alg;
    host_.portOpen = c.openBefore;
    Run([&](TCfgDialog& d) {
        if (c.pickPort >= 0) {
            Pick(d.cbPort, c.pickPort);
        }
        if (c.pickAlg >= 0) {
            Pick(d.cbAlg, c.pickAlg);
        } else if (c.pickAlg == -1) {
            // setCurrentIndex(-1) clears the polarity selection without sending activated.
            d.cbAlg->setCurrentIndex(-1);
        }
        return QDialog::Accepted;
    });
    EXPECT_EQ(settings_.Port, c.expectedPort);
    EXPECT_EQ(settings_.Alg, c.expectedAlg);
    EXPECT_EQ(host_.comPort, c.expectedPort);
    EXPECT_EQ(host_.PortLog(), c.portSteps);
    EXPECT_EQ(host_.portOpen, c.openAfter);
    // Focus is the last step, whatever happened to the port.
    EXPECT_EQ(host_.log.last(), QString("FocusPanelLeft"));
}

// A changed port closes an open port first, then sets, opens and frees; from closed, no close is
// logged. The same port is only set, and freed if open, even with a new polarity. Keine closes
// without opening. Stored port 2 that the scan lacks becomes 0, and Alg 7 with no polarity picked
// is stored as -1.
INSTANTIATE_TEST_SUITE_P(
    Cases, CfgDialogPortChoice,
    ::testing::Values(
        PortChoiceCase{
            "SamePortOpenIsFreed", 1, 0, true, -1, -2, 1, 0, {"SetComPort 1", "FreeBarrier"}, true},
        PortChoiceCase{
            "SamePortClosedStaysClosed", 1, 0, false, -1, -2, 1, 0, {"SetComPort 1"}, false},
        PortChoiceCase{"SamePortTakesNewPolarity",
                       3,
                       0,
                       true,
                       -1,
                       1,
                       3,
                       1,
                       {"SetComPort 3", "FreeBarrier"},
                       true},
        PortChoiceCase{"KeineClosesAndKeepsPolarity",
                       1,
                       1,
                       true,
                       0,
                       -2,
                       0,
                       1,
                       {"ClosePort", "SetComPort 0"},
                       false},
        PortChoiceCase{"Com1OpenToCom3",
                       1,
                       0,
                       true,
                       2,
                       -2,
                       3,
                       0,
                       {"ClosePort", "SetComPort 3", "OpenPort 3", "FreeBarrier"},
                       true},
        PortChoiceCase{"Com1ClosedToCom3",
                       1,
                       0,
                       false,
                       2,
                       -2,
                       3,
                       0,
                       {"SetComPort 3", "OpenPort 3", "FreeBarrier"},
                       true},
        PortChoiceCase{"KeineToCom1",
                       0,
                       0,
                       false,
                       1,
                       1,
                       1,
                       1,
                       {"SetComPort 1", "OpenPort 1", "FreeBarrier"},
                       true},
        PortChoiceCase{
            "StoredPortNotFoundGivesNoPort", 2, 1, false, -1, -2, 0, 1, {"SetComPort 0"}, false},
        PortChoiceCase{"NoPolaritySelectedStoresMinusOne",
                       1,
                       7,
                       false,
                       2,
                       -2,
                       3,
                       -1,
                       {"SetComPort 3", "OpenPort 3", "FreeBarrier"},
                       true}),
    [](const auto& info) { return std::string(info.param.label); });

// OpenPort throws after the port, polarity and laps were stored. The choice is kept, the steps
// after the open are skipped, and the exception leaves RunSettingsDialog through Run.
TEST_F(CfgDialogTest, PortThatCannotBeOpenedSkipsTheRestButKeepsTheChoice) {
    host_.failOpen = true;
    EXPECT_THROW(Run([](TCfgDialog& d) {
                     Pick(d.cbPort, 2);
                     Pick(d.cbAlg, 1);
                     d.seLaps->setValue(2);
                     return QDialog::Accepted;
                 }),
                 std::runtime_error);
    EXPECT_EQ(settings_.Port, 3);
    EXPECT_EQ(settings_.Alg, 1);
    EXPECT_EQ(settings_.Laps, 2);
    EXPECT_FALSE(host_.portOpen);
    // The failed open is the last entry, so the focus step is not reached.
    EXPECT_EQ(host_.log.last(), QString("OpenPort 3"));
}

// Alg 7 has no polarity entry, so OK stores -1. The next showing then disables the port list, and
// choosing a polarity stores it again.
TEST_F(CfgDialogTest, MinusOnePolarityLocksThePortListAtTheNextShowing) {
    settings_.Port = 1;
    settings_.Alg = 7;
    Run([](TCfgDialog&) { return QDialog::Accepted; });
    ASSERT_EQ(settings_.Alg, -1);
    Run([](TCfgDialog& d) {
        EXPECT_FALSE(d.cbPort->isEnabled());
        EXPECT_TRUE(d.cbAlg->isEnabled());
        Pick(d.cbAlg, 0);  // the way back: choosing a polarity
        return QDialog::Accepted;
    });
    EXPECT_EQ(settings_.Alg, 0);
}

}  // namespace
