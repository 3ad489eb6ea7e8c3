/*
 * Paints one line of title text, shortened with an ellipsis to its width, with a font size that
 * follows the enclosing window's height. Window resizes and new text both run FollowWindowHeight,
 * which records the height and fixes the widget's own height from sizeHint. Painting and elision
 * read the same PixelSize.
 */
#include "audience/titleline.h"

#include "audience/showlogic.h"
#include "platform/desktop/designfonts.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

namespace audience {

TitleLine::TitleLine(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("EventTitle"));
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setVisible(false);
    if (parent) {
        // The window, not the parent, is watched, because the window's resizes decide the font
        // size.
        parent->window()->installEventFilter(this);
    }
}

void TitleLine::SetText(const QString& text) {
    if (text == text_) {
        return;
    }
    text_ = text;
    FollowWindowHeight();
    setVisible(!text_.isEmpty());
    update();
}

int TitleLine::PixelSize() const {
    // Before the first FollowWindowHeight the recorded height is 0, so the live window height is
    // used instead.
    return TextPixelSize(windowHeight_ > 0 ? windowHeight_ : window()->height());
}

QString TitleLine::ShownText() const {
    const QFontMetrics metrics(platform::ArialFont(PixelSize()));
    return metrics.elidedText(text_, Qt::ElideRight, width());
}

QSize TitleLine::sizeHint() const {
    // The height is a quarter more than the pixel size: a pixel size of 40 gives a height of 50.
    return {0, PixelSize() * 5 / 4};
}

QSize TitleLine::minimumSizeHint() const {
    return sizeHint();
}

void TitleLine::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(platform::ArialFont(PixelSize()));
    p.setPen(QColor(0xC0, 0xC0, 0xC0));
    p.drawText(rect(), Qt::AlignHCenter | Qt::AlignVCenter, ShownText());
}

bool TitleLine::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && watched == window()) {
        FollowWindowHeight();
    }
    return QWidget::eventFilter(watched, event);
}

void TitleLine::FollowWindowHeight() {
    if (window()->height() != windowHeight_) {
        windowHeight_ = window()->height();
        setFixedHeight(sizeHint().height());
    }
}

}  // namespace audience
