/*
 * Paints a push button's face, bevel, caption and focus frame itself from two optional colours,
 * the face and the text. UpdatePalette also copies them into the palette, so code that reads the
 * palette sees the same colours. A left press calls OnMouseDown after the base class has marked
 * the button down. Enter and keypad Enter go through click() and so emit clicked, not OnMouseDown.
 */
#include "colorbutton.h"

#include "display/colors.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

TColorButton::TColorButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
    setCursor(Qt::PointingHandCursor);
    // Off, so that a dialog's Enter is not routed to this button just because it has focus;
    // keyPressEvent handles Enter itself.
    setAutoDefault(false);
}

void TColorButton::SetFace(std::optional<TColor> face) {
    // Repaints only on a real change, because UpdatePalette ends in update().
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
    // An empty face takes the button colour of a fresh default palette rather than the widget's
    // own, so clearing the face undoes an earlier colour.
    const QColor face = face_ ? QColorFromTColor(*face_) : base.color(QPalette::Button);
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Button, face);
        // Without a text colour, ButtonText stays whatever the palette already had.
        if (text_) {
            pal.setColor(group, QPalette::ButtonText, QColorFromTColor(*text_));
        }
    }
    setPalette(pal);
    update();
}

QColor TColorButton::FaceColor() const {
    return face_ ? QColorFromTColor(*face_) : QPalette().color(QPalette::Button);
}

QColor TColorButton::DisabledTextColor(const QColor& face) {
    // Grey text as on a classic disabled button, on light faces; on dark
    // faces a light grey, so that it never disappears into the face.
    return face.lightness() >= 128 ? QColor(96, 96, 96) : QColor(176, 176, 176);
}

void TColorButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect r = rect();
    const QColor face = FaceColor();
    painter.fillRect(r, face);

    // A two-line bevel, raised, or sunken while held down.
    const bool down = isDown();
    // Down swaps white and black: a raised bevel is white top and left, black bottom and right,
    // and a pressed one is the reverse.
    const QColor light = down ? QColor(0, 0, 0) : QColor(255, 255, 255);
    const QColor dark = down ? QColor(255, 255, 255) : QColor(0, 0, 0);
    const QColor shadow(128, 128, 128);
    painter.setPen(light);
    // The top edge stops one pixel short, so the right-hand dark line owns the corner.
    painter.drawLine(r.topLeft(), r.topRight() - QPoint(1, 0));
    painter.drawLine(r.topLeft(), r.bottomLeft() - QPoint(0, 1));
    painter.setPen(dark);
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(r.topRight(), r.bottomRight());
    painter.setPen(shadow);
    // The grey inner line sits inside the dark edges: at the bottom and right when raised, at the
    // top and left when pressed.
    if (down) {
        painter.drawLine(r.topLeft() + QPoint(1, 1), r.topRight() + QPoint(-2, 1));
        painter.drawLine(r.topLeft() + QPoint(1, 1), r.bottomLeft() + QPoint(1, -2));
    } else {
        painter.drawLine(r.bottomLeft() + QPoint(1, -1), r.bottomRight() + QPoint(-1, -1));
        painter.drawLine(r.topRight() + QPoint(-1, 1), r.bottomRight() + QPoint(-1, -1));
    }

    // The caption gets a 2 px inset and moves 1 px right and down while pressed, so it appears to
    // sink with the face.
    const QRect textRect = r.adjusted(2, 2, -2, -2).translated(down ? QPoint(1, 1) : QPoint());
    const int flags = Qt::AlignCenter | Qt::TextShowMnemonic;
    painter.setFont(font());
    if (isEnabled()) {
        painter.setPen(text_ ? QColorFromTColor(*text_) : palette().color(QPalette::ButtonText));
        painter.drawText(textRect, flags, text());
    } else {
        // Engraved, as a disabled caption is drawn on the desktop.
        painter.setPen(QColor(255, 255, 255));
        painter.drawText(textRect.translated(1, 1), flags, text());
        // Example: a light face of lightness 200 gives (96, 96, 96) over the white copy; a black
        // face gives (176, 176, 176).
        painter.setPen(DisabledTextColor(face));
        painter.drawText(textRect, flags, text());
    }
    if (hasFocus()) {
        // The dotted focus frame uses the pen left by the caption, so it matches the caption
        // colour.
        QPen dots(painter.pen().color(), 1, Qt::DotLine);
        painter.setPen(dots);
        painter.drawRect(r.adjusted(4, 4, -5, -5));
    }
}

void TColorButton::mousePressEvent(QMouseEvent* event) {
    // The base handler runs first, so the button is already down when OnMouseDown acts on it.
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
        // click() emits clicked, so Enter does what a mouse click does, but OnMouseDown is not
        // called.
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}
