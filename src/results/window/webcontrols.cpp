/*
 * Builds the group box with an on/off switch, a port box limited to 1..65535 and starting at 8080,
 * an address field and a selectable label. User changes to the three inputs pass through Changed
 * to OnChanged with the current values and the address trimmed. ShowValues fills the inputs with
 * filling_ set, so filling them from code does not report a change, and ShowListening and
 * ShowStopped only change the label.
 */
#include "results/window/webcontrols.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

namespace results {

WebControls::WebControls(QWidget* parent)
    : QGroupBox(QStringLiteral("Ergebnisse im Netz"), parent) {
    setObjectName(QStringLiteral("gbWeb"));
    cbWeb = new QCheckBox(QStringLiteral("Webserver für Handys an"), this);
    cbWeb->setObjectName(QStringLiteral("cbWeb"));
    seWebPort = new QSpinBox(this);
    seWebPort->setObjectName(QStringLiteral("seWebPort"));
    seWebPort->setRange(1, 65535);
    seWebPort->setValue(8080);
    edWebAddress = new QLineEdit(this);
    edWebAddress->setObjectName(QStringLiteral("edWebAddress"));
    edWebAddress->setPlaceholderText(QStringLiteral("alle Netzwerke"));
    lbWebAddress = new QLabel(QStringLiteral("aus"), this);
    lbWebAddress->setObjectName(QStringLiteral("lbWebAddress"));
    lbWebAddress->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lbWebAddress->setWordWrap(true);

    auto* form = new QFormLayout(this);
    form->addRow(cbWeb);
    form->addRow(QStringLiteral("Port:"), seWebPort);
    form->addRow(QStringLiteral("Adresse:"), edWebAddress);
    form->addRow(QStringLiteral("Im Browser:"), lbWebAddress);

    connect(cbWeb, &QCheckBox::toggled, this, [this] { Changed(); });
    // The port and the address report when editing finishes, not on every keystroke.
    connect(seWebPort, &QSpinBox::editingFinished, this, [this] { Changed(); });
    connect(edWebAddress, &QLineEdit::editingFinished, this, [this] { Changed(); });
}

void WebControls::ShowValues(bool on, int port, const QString& address) {
    filling_ = true;
    cbWeb->setChecked(on);
    seWebPort->setValue(port);
    edWebAddress->setText(address);
    filling_ = false;
}

void WebControls::ShowListening(const QStringList& urls) {
    lbWebAddress->setText(urls.join(QLatin1Char('\n')));
}

void WebControls::ShowStopped(const QString& reason) {
    // An empty reason shows "aus".
    lbWebAddress->setText(reason.isEmpty() ? QStringLiteral("aus") : reason);
}

void WebControls::Changed() {
    if (!filling_ && OnChanged) {
        OnChanged(*this, cbWeb->isChecked(), seWebPort->value(), edWebAddress->text().trimmed());
    }
}

}  // namespace results
