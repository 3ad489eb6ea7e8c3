/*
 * Shows a yellow strip of notices over the host, placed just under an optional widget, and it
 * never takes the focus. Each cause keeps one line: a new report of a known cause replaces its
 * text in place, and a new cause is appended. The event filter on host and below places the bar
 * again on every move or resize. The OK button clears all lines and hides the bar.
 */
#include "app/noticebar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include <algorithm>

NoticeBar::NoticeBar(QWidget* host, QWidget* below) : QFrame(host), host_(host), below_(below) {
    setObjectName(QStringLiteral("NoticeBar"));
    setFocusPolicy(Qt::NoFocus);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(0xFF, 0xF1, 0xA8));
    colours.setColor(QPalette::WindowText, Qt::black);
    setPalette(colours);

    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("NoticeText"));
    text_->setWordWrap(true);
    text_->setFocusPolicy(Qt::NoFocus);
    text_->setTextFormat(Qt::PlainText);
    text_->setTextInteractionFlags(Qt::NoTextInteraction);
    ok_ = new QToolButton(this);
    ok_->setObjectName(QStringLiteral("NoticeOk"));
    ok_->setText(QStringLiteral("OK"));
    ok_->setToolTip(QStringLiteral("Gelesen: Hinweis schließen"));
    // A click only: Enter and Space stay with the run commands.
    ok_->setFocusPolicy(Qt::NoFocus);
    connect(ok_, &QToolButton::clicked, this, [this] { Dismiss(); });

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 4, 4);
    row->addWidget(text_, 1);
    row->addWidget(ok_, 0, Qt::AlignTop);

    host_->installEventFilter(this);
    if (below_) {
        below_->installEventFilter(this);
    }
    hide();
}

void NoticeBar::Report(const QString& cause, const QString& text) {
    const auto line =
        std::find_if(lines_.begin(), lines_.end(), [&](const auto& l) { return l.first == cause; });
    if (line != lines_.end()) {
        line->second = text;
    } else {
        lines_.emplace_back(cause, text);
        ++added_;
    }
    QStringList texts = Lines();
    text_->setText(texts.join(QStringLiteral("\n\n")));
    Place();
    // Shown without activation: the window keeps the keyboard as it is.
    show();
    raise();
}

void NoticeBar::Dismiss() {
    lines_.clear();
    text_->clear();
    hide();
}

QStringList NoticeBar::Lines() const {
    QStringList texts;
    for (const auto& [cause, text] : lines_) {
        texts.append(text);
    }
    return texts;
}

bool NoticeBar::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == host_ || watched == below_) &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        Place();
    }
    return QFrame::eventFilter(watched, event);
}

void NoticeBar::Place() {
    // The top sits just below the widget's bottom edge, or at 0 without one. The height is the
    // bar's height for the full width, or its size hint, capped at the room left under the top.
    // For example, with a host 400 high, below ending at 39 and a bar wanting 60: top is 40 and
    // height is min(60, 360) = 60.
    const int top = below_ ? below_->geometry().bottom() + 1 : 0;
    const int width = host_->width();
    const int height =
        std::min(heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height(),
                 std::max(0, host_->height() - top));
    setGeometry(0, top, width, height);
}
