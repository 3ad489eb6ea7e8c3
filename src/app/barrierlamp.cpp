/*
 * Sets the light-barrier indicators to one of three looks (port lost, locked or free) and shows or
 * hides them together.
 */
#include "barrierlamp.h"

#include "display/led.h"
#include "timing/lightbarrier.h"

#include <QAction>
#include <QLabel>

void ShowBarrierLamp(const BarrierLampControls& c, bool visible, bool lost, bool locked,
                     const QString& lostHint) {
    if (lost) {
        c.led->SetKind(TLedKind::lkYellow);
        c.caption->setText(LostBarrierCaption());
    } else {
        c.led->SetKind(locked ? TLedKind::lkRed : TLedKind::lkGreen);
        c.caption->setText(BarrierCaption(locked));
    }
    const QString hint = lost ? lostHint : QString();
    // The LED shows its F12 key as hover text unless the port is lost; the captions carry hover
    // text only while lost.
    c.led->setToolTip(lost ? lostHint : QStringLiteral("F12"));
    c.caption->setToolTip(hint);
    c.label9->setToolTip(hint);
    c.label9->setVisible(visible);
    c.led->setVisible(visible);
    c.caption->setVisible(visible);
    c.toggle->setEnabled(visible && !lost);
}
