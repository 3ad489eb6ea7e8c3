// A setting changed while the program runs is in the settings file soon
// after, not only at the close: a crash no longer resets the event's set-up.
// A burst of changes is written once, and never while a run is timed.
#include "windowfixture.h"

#include "app/cfgdialog.h"
#include "app/resultswiring.h"

#include <QSpinBox>

namespace {

constexpr int kGuardMs = 10000;

std::optional<std::uint32_t> Stored(platform::IRegistry& registry, const char* name) {
    const auto key = registry.OpenKey(QStringLiteral("\\Software\\pistavo"), false);
    const auto value = key ? key->ReadValue(QLatin1String(name)) : std::nullopt;
    return value ? value->AsDword() : std::nullopt;
}

struct ChangeCase {
    const char* name;
    const char* value;  // the value written
    std::function<std::uint32_t(platform::FakeModalRunner& modal, TFormMain& form)>
        change;  // the value set
};

void PrintTo(const ChangeCase& c, std::ostream* os) {
    *os << c.name;
}

class SettingsAutosave : public WindowTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(SettingsAutosave, ChangeIsInTheFileSoonAfterwards) {
    const ChangeCase& c = GetParam();
    const std::uint32_t expected = c.change(modal, *form);
    EXPECT_NE(Stored(registry, c.value), expected) << "not written on the spot";
    ASSERT_TRUE(QTest::qWaitFor([&] { return Stored(registry, c.value) == expected; }, kGuardMs));
    // Written once for the whole change, not once per step of it.
    EXPECT_EQ(registry.Writes().count(QString::fromLatin1(c.value)), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Where, SettingsAutosave,
    ::testing::Values(ChangeCase{"SettingsDialog", "WaitStart",
                                 [](platform::FakeModalRunner& modal, TFormMain& form) {
                                     modal.Push([](QDialog& dialog) {
                                         dynamic_cast<TCfgDialog&>(dialog).seWait->setValue(1.5);
                                         return QDialog::Accepted;
                                     });
                                     QTest::mouseClick(form.bCFG, Qt::LeftButton);
                                     return 1500u;
                                 }},
                      // Typed digit by digit into the display's box in the results window.
                      ChangeCase{"DisplaySeconds", "AnzeigeSekunden",
                                 [](platform::FakeModalRunner&, TFormMain& form) {
                                     form.Results().Open();
                                     auto* hold =
                                         form.Results().Window().findChild<QSpinBox*>("seHold");
                                     hold->setFocus();
                                     hold->selectAll();
                                     QTest::keyClicks(hold, QStringLiteral("45"));
                                     return 45u;
                                 }},
                      ChangeCase{"ResultsWindowMoved", "WertungWidth",
                                 [](platform::FakeModalRunner&, TFormMain& form) {
                                     form.Results().Open();
                                     QWidget& window = form.Results().Window();
                                     for (int step = 1; step <= 5; ++step) {
                                         window.resize(window.width() + 10, window.height());
                                     }
                                     return static_cast<std::uint32_t>(window.width());
                                 }}),
    [](const auto& info) { return std::string(info.param.name); });

// While a run is timed the file waits (a stalling disk must not hold up a
// STOP); it is written once the run has stopped.
TEST_F(WindowTest, SettingsWaitForTheEndOfATimedRun) {
    form->Settings.Laps = 0;
    form->UpdateProtocolCommands();
    form->Results().Open();
    auto* hold = form->Results().Window().findChild<QSpinBox*>("seHold");
    form->activateWindow();
    Key(Qt::Key_F5);
    ASSERT_TRUE(form->Clock->isActive());
    hold->setValue(33);
    // Longer than the delay: a write that did not wait would be there now.
    QTest::qWait(3 * TFormMain::kSettingsDelayMs);
    EXPECT_NE(Stored(registry, "AnzeigeSekunden"), 33u);
    Key(Qt::Key_F9);
    ASSERT_EQ(form->Run().State(), RunState::Stopped);
    ASSERT_FALSE(form->Clock->isActive());
    EXPECT_EQ(form->Settings.AnzeigeSekunden, 33);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Stored(registry, "AnzeigeSekunden") == 33u; }, kGuardMs));
}

}  // namespace
