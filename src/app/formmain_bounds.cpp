// The main window's bounds: stored ones applied and kept on the screen.
#include "app/formmain.h"
#include "app/journalkeeper.h"
#include "app/resultswiring.h"
#include "app/windowbounds.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace {

// The screen the stored bounds are on, else the primary one.
QScreen* ScreenFor(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
    const auto middle = [](std::int64_t start, std::int64_t extent) {
        return static_cast<int>(std::clamp<std::int64_t>(
            start + std::max<std::int64_t>(extent, 0) / 2, INT32_MIN / 2, INT32_MAX / 2));
    };
    for (const QPoint point : {QPoint(middle(left, width), middle(top, height)),
                               QPoint(middle(left, 0), middle(top, 0))}) {
        if (QScreen* screen = QGuiApplication::screenAt(point)) {
            return screen;
        }
    }
    return QGuiApplication::primaryScreen();
}

}  // namespace

// The store applies the bounds one by one as it reads them; they take
// effect together, fitted to the screen, when the window is first shown.
void TFormMain::SetWindowLeft(std::int32_t left) {
    Settings.Left = left;
    if (shownOnce_) {
        ApplyWindowBounds();
    }
}

void TFormMain::SetWindowTop(std::int32_t top) {
    Settings.Top = top;
    if (shownOnce_) {
        ApplyWindowBounds();
    }
}

void TFormMain::SetWindowWidth(std::int32_t width) {
    Settings.Width = width;
    if (shownOnce_) {
        ApplyWindowBounds();
    }
}

void TFormMain::SetWindowHeight(std::int32_t height) {
    Settings.Height = height;
    if (shownOnce_) {
        ApplyWindowBounds();
    }
}

QMargins TFormMain::FrameMargins() const {
    const QWindow* window = windowHandle();
    return window ? window->frameMargins() : QMargins();
}

void TFormMain::ApplyWindowBounds() {
    const QMargins margins = FrameMargins();
    const QSize frame(margins.left() + margins.right(), margins.top() + margins.bottom());
    const QScreen* screen = ScreenFor(Settings.Left, Settings.Top, Settings.Width, Settings.Height);
    // Stored and design sizes are outer sizes, frame included.
    setMinimumWidth(kDesignWidth - frame.width());
    const QSize minimum(kDesignWidth,
                        std::max(minimumHeight(), minimumSizeHint().height()) + frame.height());
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1 << 16, 1 << 16);
    const QRect bounds = FitWindowBounds(Settings.Left, Settings.Top, Settings.Width,
                                         Settings.Height, available, minimum);
    // The inner rectangle, placed explicitly: move() would go by a frame the
    // widget may not have caught up with yet.
    framePending_.reset();
    setGeometry(bounds.marginsRemoved(margins));
    // A window manager frames a window only after it is mapped, so at the
    // first show the frame is not known: the outer size taken as inner one
    // would make the window one frame larger (and move it by the title bar)
    // at every start. Until the frame comes these are the window's bounds.
    framePending_ = margins.isNull() ? std::optional<QRect>(bounds) : std::nullopt;
    NoteShownBounds();
}

void TFormMain::NoteShownBounds() {
    if (!isVisible() || (framePending_ && !frameless_)) {
        return;
    }
    shownBounds_ = geometry().marginsAdded(FrameMargins());
}

void TFormMain::FrameArrived(bool activated) {
    if (!framePending_) {
        return;
    }
    if (!FrameMargins().isNull()) {
        ApplyWindowBounds();
    } else if (activated && !frameless_) {
        // No frame by the first activation: most likely none will come, and
        // the window's own bounds are its outer ones. A frame that still
        // comes later is taken off the size all the same.
        frameless_ = true;
        NoteShownBounds();
    }
}

bool TFormMain::event(QEvent* event) {
    const bool handled = QMainWindow::event(event);
    switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            FrameArrived(false);
            NoteShownBounds();  // also a move or resize by the user
            break;
        case QEvent::WindowActivate:
            FrameArrived(true);
            break;
        default:
            break;
    }
    return handled;
}

void TFormMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (shownOnce_) {
        return;
    }
    shownOnce_ = true;
    ApplyWindowBounds();
    // Asked over the shown window, once the event loop runs.
    QTimer::singleShot(0, this, [this] {
        journalKeeper_->AfterShow();
        results_->AfterShow();
    });
}

QRect TFormMain::WindowBounds() const {
    if (framePending_ && !frameless_) {
        return *framePending_;  // closed before the window manager framed it
    }
    if (shownBounds_) {
        return *shownBounds_;
    }
    return geometry().marginsAdded(FrameMargins());
}
