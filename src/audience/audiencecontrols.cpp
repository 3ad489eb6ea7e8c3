/*
 * Builds the two-row settings panel for the audience display and the results page, and turns the
 * operator's edits into calls of the public callbacks. The owner pushes its state in through
 * ShowScreens, ShowHoldSeconds and ShowPage, which set filling_ while they change the widgets, so
 * the change signals this fires reach no callback. Operator changes go out through OnScreenChosen,
 * OnHoldChanged, OnOpenDisplay and OnPageChanged, each only when set. The folder dialog runs
 * through the injected modal runner, and the page switch reports on only once a folder is known.
 */
#include "audience/audiencecontrols.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>

namespace audience {

AudienceControls::AudienceControls(platform::IModalRunner& modal, QWidget* parent)
    : QWidget(parent), modal_(modal) {
    setObjectName(QStringLiteral("AudienceControls"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);

    auto* screenLabel = new QLabel(QStringLiteral("Anzeige auf &Bildschirm:"), this);
    cbScreen = new QComboBox(this);
    cbScreen->setObjectName(QStringLiteral("cbScreen"));
    screenLabel->setBuddy(cbScreen);
    auto* holdLabel = new QLabel(QStringLiteral("&Ergebnis zeigen:"), this);
    seHold = new QSpinBox(this);
    seHold->setObjectName(QStringLiteral("seHold"));
    // The hold time runs from 1 to 300 seconds and starts at 15.
    seHold->setRange(1, 300);
    seHold->setValue(15);
    seHold->setSuffix(QStringLiteral(" s"));
    seHold->setToolTip(
        QStringLiteral("So lange zeigt die Anzeige nach STOPP das Ergebnis des Laufs"));
    holdLabel->setBuddy(seHold);
    bOpenDisplay = new QPushButton(QStringLiteral("Anzeige ö&ffnen"), this);
    bOpenDisplay->setObjectName(QStringLiteral("bOpenDisplay"));
    bOpenDisplay->setToolTip(QStringLiteral("Anzeige für Fahrer und Zuschauer öffnen (F8)"));
    grid->addWidget(screenLabel, 0, 0);
    grid->addWidget(cbScreen, 0, 1);
    grid->addWidget(holdLabel, 0, 2);
    grid->addWidget(seHold, 0, 3);
    grid->addWidget(bOpenDisplay, 0, 4);

    cbPage = new QCheckBox(QStringLiteral("Ergebnis&seite laufend schreiben in:"), this);
    cbPage->setObjectName(QStringLiteral("cbPage"));
    cbPage->setToolTip(
        QStringLiteral("Nach jeder Änderung wird die Seite anzeige.html in den Ordner geschrieben; "
                       "ein Browser lädt sie alle paar Sekunden neu"));
    edPageFolder = new QLineEdit(this);
    edPageFolder->setObjectName(QStringLiteral("edPageFolder"));
    // Read-only, so the folder text only ever comes from the dialog or from ShowPage.
    edPageFolder->setReadOnly(true);
    bPageFolder = new QPushButton(QStringLiteral("&Ordner…"), this);
    bPageFolder->setObjectName(QStringLiteral("bPageFolder"));
    bPageFolder->setToolTip(QStringLiteral("Ordner der Ergebnisseite wählen"));
    grid->addWidget(cbPage, 1, 0);
    grid->addWidget(edPageFolder, 1, 1, 1, 3);
    grid->addWidget(bPageFolder, 1, 4);
    // Column 1 takes all spare width, so the screen list and the folder field grow with the panel.
    grid->setColumnStretch(1, 1);

    // A television plugged in or out while the program runs is offered at once.
    const auto relist = [this] {
        // With ScreenInUse set, the owner names the screen to reselect; otherwise the name stored
        // in the current item is kept, so a rebuilt list stays on the same screen while it exists.
        ShowScreens(ScreenInUse ? ScreenInUse(*this) : cbScreen->currentData().toString());
    };
    connect(qApp, &QGuiApplication::screenAdded, this, relist);
    connect(qApp, &QGuiApplication::screenRemoved, this, relist);
    connect(cbScreen, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Index -1 is seen while the list is cleared; filling_ also covers the clear and refill in
        // ShowScreens.
        if (!filling_ && index >= 0 && OnScreenChosen) {
            OnScreenChosen(*this, cbScreen->itemData(index).toString());
        }
    });
    connect(seHold, &QSpinBox::valueChanged, this, [this](int value) {
        if (!filling_ && OnHoldChanged) {
            OnHoldChanged(*this, value);
        }
    });
    connect(bOpenDisplay, &QPushButton::clicked, this, [this] {
        if (OnOpenDisplay) {
            OnOpenDisplay(*this);
        }
    });
    connect(cbPage, &QCheckBox::toggled, this, [this](bool on) { PageSwitched(on); });
    connect(bPageFolder, &QPushButton::clicked, this, [this] {
        // A new folder is reported only while the page is on; when it is off, the folder waits in
        // the field until the switch is turned on.
        if (ChooseFolderClick() && cbPage->isChecked() && OnPageChanged) {
            // The field shows native separators; the callbacks always get the '/' form.
            OnPageChanged(*this, true, QDir::fromNativeSeparators(edPageFolder->text()));
        }
    });
}

// Rebuilds the list from Qt's screens; each item shows name and size and keeps the name as data.
// Example: screens A 1920 × 1080 and B 1280 × 720 with inUse "B" gives items "A (1920 × 1080)", "B
// (1280 × 720)" and selects index 1; an unknown name selects index 0.
void AudienceControls::ShowScreens(const QString& inUse) {
    filling_ = true;
    cbScreen->clear();
    int index = 0;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect g = screen->geometry();
        cbScreen->addItem(
            QStringLiteral("%1 (%2 × %3)").arg(screen->name()).arg(g.width()).arg(g.height()),
            screen->name());
        // If two screens share a name, the last one wins.
        if (screen->name() == inUse) {
            index = cbScreen->count() - 1;
        }
    }
    cbScreen->setCurrentIndex(index);
    filling_ = false;
}

void AudienceControls::ShowHoldSeconds(int seconds) {
    filling_ = true;
    seHold->setValue(seconds);
    filling_ = false;
}

void AudienceControls::ShowPage(bool on, const QString& folder) {
    filling_ = true;
    edPageFolder->setText(QDir::toNativeSeparators(folder));
    cbPage->setChecked(on);
    filling_ = false;
}

// The dialog starts in the folder now shown; on cancel or an empty selection the field is left as
// it was.
bool AudienceControls::ChooseFolderClick() {
    QFileDialog dialog(window(), QStringLiteral("Ordner der Ergebnisseite"),
                       QDir::fromNativeSeparators(edPageFolder->text()));
    dialog.setObjectName(QStringLiteral("PageFolderDialog"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (modal_.Exec(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return false;
    }
    edPageFolder->setText(QDir::toNativeSeparators(dialog.selectedFiles().front()));
    return true;
}

void AudienceControls::PageSwitched(bool on) {
    if (filling_) {
        return;
    }
    // Switched on without a folder: the folder is asked for first.
    if (on && edPageFolder->text().isEmpty() && !ChooseFolderClick()) {
        // Unchecking under filling_ keeps the toggled signal this fires from entering PageSwitched
        // again and reporting the page as off.
        filling_ = true;
        cbPage->setChecked(false);
        filling_ = false;
        return;
    }
    // Reached when switched off, when a folder was already there, or when the dialog just supplied
    // one.
    if (OnPageChanged) {
        OnPageChanged(*this, on, QDir::fromNativeSeparators(edPageFolder->text()));
    }
}

}  // namespace audience
