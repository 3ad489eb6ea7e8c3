/*
 * Builds the settings dialog and moves values between it and TSettings. RunSettingsDialog drives
 * it: Fill loads the settings, FormShow may lock the port choice, and the modal runner shows the
 * dialog. On OK the values are read back and the host is told, in order, of the lock interval,
 * distance format, colors, time and speed, the port and last the protocol commands. The port list
 * comes from a word whose low half marks present ports and whose high half says how many to scan.
 */
#include "cfgdialog.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Upper bound in seconds of the lock-time box and of what WaitStartMs returns.
constexpr double kMaxWaitSeconds = 600.0;

QLabel* Caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

// Parses the box's current text in its own locale. Text that does not parse gives the minimum, and
// a number out of range is clamped, so 600000 typed into seLen gives 500000.
std::int32_t WholeValue(const QSpinBox& box) {
    bool ok = false;
    const int value = box.locale().toInt(box.cleanText(), &ok);
    return ok ? std::clamp(value, box.minimum(), box.maximum()) : box.minimum();
}

}  // namespace

// Example: portWord 0x00030005 scans 3 ports, and bits 0 and 2 are set, so the list is COM1, COM3.
// A high half of 0 gives an empty list.
QStringList PortListEntries(std::uint32_t portWord) {
    QStringList entries;
    // Only 16 ports are scanned; a larger number in the high half has no bits.
    const std::uint32_t highest = std::min<std::uint32_t>(portWord >> 16, 16);
    for (std::uint32_t n = 1; n <= highest; ++n) {
        if (portWord & (1u << (n - 1))) {
            entries << QStringLiteral("COM%1").arg(n);
        }
    }
    return entries;
}

TCfgDialog::TCfgDialog(std::uint32_t portWord, platform::IModalRunner& modal, QWidget* parent)
    : QDialog(parent), modal_(modal) {
    setObjectName(QStringLiteral("CfgDialog"));
    setWindowTitle(QStringLiteral("Einstellungen"));

    cbPort = new QComboBox(this);
    cbPort->setObjectName(QStringLiteral("cbPort"));
    cbPort->addItem(QStringLiteral("Keine"));
    for (const QString& entry : PortListEntries(portWord)) {
        // "COM12".mid(3) gives 12. The number is kept as item data, so relabeling by DescribePorts
        // does not lose it.
        cbPort->addItem(entry, entry.mid(3).toInt());  // the number stays with its entry
    }
    cbPort->setCurrentIndex(0);

    cbAlg = new QComboBox(this);
    cbAlg->setObjectName(QStringLiteral("cbAlg"));
    cbAlg->addItems({QStringLiteral("Ein"), QStringLiteral("Aus")});
    // Enabled only while a port other than "Keine" is chosen, as Fill and cbPortChange set it;
    // seWait follows it.
    cbAlg->setEnabled(false);

    seLen = new QSpinBox(this);
    seLen->setObjectName(QStringLiteral("seLen"));
    seLen->setRange(5, 500000);
    seLen->setValue(100);

    seLaps = new QSpinBox(this);
    seLaps->setObjectName(QStringLiteral("seLaps"));
    seLaps->setRange(0, 100);
    seLaps->setValue(5);

    cbSpeed = new QCheckBox(QStringLiteral("Geschwindigkeit"), this);
    cbSpeed->setObjectName(QStringLiteral("cbSpeed"));
    cbSpeed->setChecked(true);

    seWait = new QDoubleSpinBox(this);
    seWait->setObjectName(QStringLiteral("seWait"));
    seWait->setDecimals(1);
    seWait->setRange(0.0, kMaxWaitSeconds);
    seWait->setSingleStep(0.1);
    seWait->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    seWait->setEnabled(false);

    // Text out of range is corrected to the nearest bound instead of being reverted.
    for (QAbstractSpinBox* box :
         {static_cast<QAbstractSpinBox*>(seLen), static_cast<QAbstractSpinBox*>(seLaps),
          static_cast<QAbstractSpinBox*>(seWait)}) {
        box->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    }

    auto* left = new QGridLayout;
    left->addWidget(Caption(QStringLiteral("Lichtschranken:"), this), 0, 0);
    left->addWidget(cbPort, 0, 1);
    left->addWidget(Caption(QStringLiteral("Algorithmus:"), this), 1, 0);
    left->addWidget(cbAlg, 1, 1);
    left->addWidget(Caption(QStringLiteral("Distanz (m):"), this), 2, 0);
    left->addWidget(seLen, 2, 1);
    left->addWidget(Caption(QStringLiteral("Runden/LAPs:"), this), 3, 0);
    left->addWidget(seLaps, 3, 1);
    left->addWidget(cbSpeed, 4, 1);
    left->addWidget(Caption(QStringLiteral("STOPP/LAP-Sperrzeit:"), this), 5, 0);
    left->addWidget(seWait, 5, 1);
    left->addWidget(new QLabel(QStringLiteral("Sek."), this), 5, 2);
    left->setRowStretch(6, 1);

    auto* colors = new QGroupBox(QStringLiteral("Farben"), this);
    colors->setObjectName(QStringLiteral("GroupBoxFarben"));
    auto* colorGrid = new QGridLayout(colors);
    const QString colorCaptions[] = {QStringLiteral("Display:"), QStringLiteral("Ziffern:"),
                                     QStringLiteral("ZiffernA:"), QStringLiteral("ZiffernB:")};
    TColorBox** boxes[] = {&cbColor0, &cbColor1, &cbColor2, &cbColor3};
    // The four boxes map in order to C0 to C3 in Fill and RunSettingsDialog.
    for (int i = 0; i < 4; ++i) {
        TColorBox* box = new TColorBox(colors);
        box->setObjectName(QStringLiteral("cbColor%1").arg(i));
        *boxes[i] = box;
        colorGrid->addWidget(Caption(colorCaptions[i], colors), i, 0);
        colorGrid->addWidget(box, i, 1);
        // Only the operator's picks reach here, never SetSelected.
        connect(box, &QComboBox::activated, this,
                [this, box](int index) { cbColor1Change(*box, index); });
    }
    colorGrid->setRowStretch(4, 1);

    ColorDialog = new QColorDialog(this);
    ColorDialog->setObjectName(QStringLiteral("ColorDialog"));

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Abbrechen"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);  // Escape does the same

    connect(cbPort, &QComboBox::activated, this, [this](int) { cbPortChange(); });

    auto* fields = new QHBoxLayout;
    fields->addLayout(left);
    fields->addWidget(colors);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    buttons->addStretch(1);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(fields);
    // The track box creates cbToene and cbAnsage, which Fill and RunSettingsDialog read and set.
    outer->addWidget(MakeTrackBox());
    outer->addLayout(buttons);
    outer->setSizeConstraint(QLayout::SetFixedSize);  // fixed dialog border
}

void TCfgDialog::Fill(const TSettings& settings) {
    cbColor0->SetSelected(settings.C0);
    cbColor1->SetSelected(settings.C1);
    cbColor2->SetSelected(settings.C2);
    cbColor3->SetSelected(settings.C3);

    // findData returns -1 for a port not in the list, and that index is also the one remembered
    // below.
    if (settings.Port > 0) {
        // No selection when the port was not found at start-up.
        cbPort->setCurrentIndex(cbPort->findData(int(settings.Port)));
    } else {
        cbPort->setCurrentIndex(0);
    }
    cbAlg->setEnabled(settings.Port > 0);
    seWait->setEnabled(cbAlg->isEnabled());
    // Any value other than 0 or 1 leaves the algorithm box blank.
    cbAlg->setCurrentIndex(settings.Alg == 0 || settings.Alg == 1 ? settings.Alg : -1);
    // On OK, ApplyPortChoice compares the index with this one to decide whether the port is closed
    // and reopened.
    rememberedPort_ = cbPort->currentIndex();

    seLen->setValue(settings.Length);  // the boxes bring a value into their range
    seLaps->setValue(settings.Laps);
    cbSpeed->setChecked(settings.Speed != 0);
    cbToene->setChecked(settings.Toene != 0);
    cbAnsage->setChecked(settings.Ansage != 0);
    // Stored in milliseconds and shown in seconds, so 2500 shows as 2.5.
    seWait->setValue(settings.WaitStart / 1000.0);
}

void TCfgDialog::FormShow(std::int32_t alg) {
    // A negative algorithm locks the port choice for this showing.
    cbPort->setEnabled(alg >= 0);
}

QWidget* TCfgDialog::MakeTrackBox() {
    auto* box = new QGroupBox(QStringLiteral("An der Strecke"), this);
    box->setObjectName(QStringLiteral("GroupBoxStrecke"));
    cbToene = new QCheckBox(QStringLiteral("Töne bei START und STOPP"), box);
    cbToene->setObjectName(QStringLiteral("cbToene"));
    cbAnsage = new QCheckBox(QStringLiteral("Ansage nach STOPP (Startnummer, Zeit, Platz)"), box);
    cbAnsage->setObjectName(QStringLiteral("cbAnsage"));
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(cbToene);
    layout->addWidget(cbAnsage);
    return box;
}

void TCfgDialog::cbPortChange() {
    cbAlg->setEnabled(cbPort->currentIndex() > 0);
    seWait->setEnabled(cbAlg->isEnabled());
}

void TCfgDialog::cbColor1Change(TColorBox& sender, int index) {
    // Only the entry for a custom color opens the color dialog; a preset entry is taken as it is.
    if (index != TColorBox::kUserIndex) {
        return;
    }
    // The dialog starts from the box's custom color, and only an accepted dialog changes the
    // selection.
    ColorDialog->setCurrentColor(QColorFromTColor(sender.UserColor()));
    if (modal_.Exec(*ColorDialog) == QDialog::Accepted) {
        sender.SetSelected(TColorFromQColor(ColorDialog->currentColor()));
    }
}

std::uint8_t TCfgDialog::SelectedPort() const {
    // Index 0 is "Keine" and -1 is no selection; both give port 0, as does item data that is not a
    // number.
    if (cbPort->currentIndex() <= 0) {
        return 0;
    }
    bool ok = false;
    const int n = cbPort->currentData().toInt(&ok);
    return ok ? static_cast<std::uint8_t>(n) : 0;
}

// Each entry from index 1 gets "COM3 – text" when describe returns text, else plain "COM3". An
// empty function counts as no text, and a second call relabels from the stored numbers.
void TCfgDialog::DescribePorts(const std::function<QString(int n)>& describe) {
    for (int i = 1; i < cbPort->count(); ++i) {
        const int n = cbPort->itemData(i).toInt();
        const QString about = describe ? describe(n) : QString();
        cbPort->setItemText(i, about.isEmpty() ? QStringLiteral("COM%1").arg(n)
                                               : QStringLiteral("COM%1 – %2").arg(n).arg(about));
    }
}

std::int32_t TCfgDialog::LengthValue() const {
    return WholeValue(*seLen);
}

std::int32_t TCfgDialog::LapsValue() const {
    return WholeValue(*seLaps);
}

std::uint32_t TCfgDialog::WaitStartMs() const {
    bool ok = false;
    const double seconds = seWait->locale().toDouble(seWait->cleanText(), &ok);
    // Text that does not parse, or that is not finite, gives 0 ms.
    if (!ok || !std::isfinite(seconds)) {
        return 0;
    }
    // Example: "2,5" in a German locale gives 2500 ms, and 700 is clamped to 600 and gives 600000.
    return static_cast<std::uint32_t>(
        std::llround(std::clamp(seconds, 0.0, kMaxWaitSeconds) * 1000.0));
}

namespace {

// The port choice after "OK": reopen only when the selection changed.
void ApplyPortChoice(const TCfgDialog& dialog, TSettings& settings, ICfgHost& host) {
    const int selected = dialog.cbPort->currentIndex();
    const bool changed = selected != dialog.RememberedPortIndex();
    // The port is closed only when the choice changed; an unchanged choice keeps it open.
    if (changed && host.PortOpen()) {
        host.ClosePort();
    }
    // Index -1 (no selection) also takes this branch, and SelectedPort then returns 0.
    if (selected != 0) {
        settings.Port = dialog.SelectedPort();
        host.SetComPort(settings.Port);
        settings.Alg = dialog.cbAlg->currentIndex();
        if (changed) {
            host.OpenPort();  // a failure escapes: the rest of the command is skipped
        }
    } else {
        settings.Port = 0;  // "Keine": the polarity stays
        host.SetComPort(settings.Port);
    }
    // Whatever was done above, an open port ends with the barrier freed.
    if (host.PortOpen()) {
        host.FreeBarrier();
    }
}

}  // namespace

void RunSettingsDialog(TCfgDialog& dialog, platform::IModalRunner& modal, TSettings& settings,
                       ICfgHost& host) {
    // Fill comes before FormShow and Exec so the dialog opens on the current settings.
    dialog.Fill(settings);
    dialog.FormShow(settings.Alg);
    if (modal.Exec(dialog) == QDialog::Accepted) {
        settings.Speed = dialog.cbSpeed->isChecked() ? 1 : 0;
        settings.Toene = dialog.cbToene->isChecked() ? 1 : 0;
        settings.Ansage = dialog.cbAnsage->isChecked() ? 1 : 0;
        settings.WaitStart = dialog.WaitStartMs();
        // The host gets the lock interval in the same milliseconds that are stored.
        host.SetLockInterval(settings.WaitStart);
        settings.Length = dialog.LengthValue();
        settings.Laps = dialog.LapsValue();
        // Called after Length and Laps are stored.
        host.ChooseKmFormat();
        settings.C0 = dialog.cbColor0->Selected();
        settings.C1 = dialog.cbColor1->Selected();
        settings.C2 = dialog.cbColor2->Selected();
        settings.C3 = dialog.cbColor3->Selected();
        // Called after all four colors are stored.
        host.ApplyDisplayColors();
        if (!host.ClockRunning()) {
            host.ShowTime(0);  // a running run keeps its time
        }
        // The speed readout is cleared whether or not the clock runs.
        host.ShowSpeed(0);
        // The port comes second to last; if reopening throws, UpdateProtocolCommands is skipped.
        ApplyPortChoice(dialog, settings, host);
        host.UpdateProtocolCommands();
    }
    // Runs after OK and after Cancel alike.
    host.FocusPanelLeft();
}
