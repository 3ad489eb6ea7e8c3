#include "colorbutton.h"

#include "display/colors.h"

#include <QKeyEvent>
#include <QMouseEvent>

TColorButton::TColorButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
    setCursor(Qt::PointingHandCursor);
    setAutoDefault(false);
}

void TColorButton::SetFace(std::optional<TColor> face) {
    if (face_ != face) {
        face_ = face;
        UpdatePalette();
    }
}

void TColorButton::SetTextColor(TColor color) {
    if (text_ != color) {
        text_ = color;
        UpdatePalette();
    }
}

void TColorButton::UpdatePalette() {
    QPalette pal = palette();
    const QPalette base = QPalette();
    const QColor face = face_ ? QColorFromTColor(*face_) : base.color(QPalette::Button);
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Button, face);
        if (text_) {
            pal.setColor(group, QPalette::ButtonText, QColorFromTColor(*text_));
        }
    }
    setPalette(pal);
    update();
}

void TColorButton::mousePressEvent(QMouseEvent* event) {
    QPushButton::mousePressEvent(event);
    // The handler usually disables the button; the release then makes no click.
    if (event->button() == Qt::LeftButton && OnMouseDown) {
        OnMouseDown(*this);
    }
}

void TColorButton::keyPressEvent(QKeyEvent* event) {
    // A focused button is also activated by Enter, as everywhere on the desktop.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && isEnabled() &&
        event->modifiers() == Qt::NoModifier) {
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}
