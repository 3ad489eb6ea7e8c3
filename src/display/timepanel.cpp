#include "timepanel.h"

#include <QPaintEvent>
#include <QPainter>

#include <utility>

namespace {

constexpr std::array<int, 5> kDigitLefts = {8, 56, 104, 184, 232};
constexpr int kDigitTop = 3;
constexpr int kDigitWidth = 45;
constexpr int kDigitHeight = 89;

const QColor kDesignDim(64, 64, 64);

}  // namespace

PanelSplit SplitPanelValue(std::int32_t thousandths) {
    const std::int32_t h = thousandths / 10;
    const std::int32_t hundredths = h % 100;
    const std::int32_t whole = h / 100;
    PanelSplit split;
    split.digits = {whole / 100, (whole / 10) % 10, whole % 10, hundredths / 10, hundredths % 10};
    split.firstLit = whole > 99;
    split.secondLit = whole > 9;
    return split;
}

TimePanel::TimePanel(QWidget* owner, const QString& name, const QRect& geometry,
                     const QString& digitPrefix, const QColor& lit)
    : QFrame(owner), lit_(lit) {
    setObjectName(name);
    setFrameShape(QFrame::NoFrame);
    setGeometry(geometry);
    // Every pixel comes from paintEvent, so nothing behind the panel is drawn
    // first, not even on a partial repaint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, background_);
    setPalette(palette);

    for (int i = 0; i < 5; ++i) {
        const auto index = static_cast<std::size_t>(i);
        const QRect place(kDigitLefts[index], kDigitTop, kDigitWidth, kDigitHeight);
        auto* digit =
            new PanelDigit(this, digitPrefix + QString::number(i), place,
                           [this](PanelDigit&, const QRect& area) { DigitChanged(area); });
        digit->SetColor(Qt::black);
        digit->SetColorOff(Qt::black);
        // Hundreds and tens are mostly leading zeros, so they start dim.
        digit->SetColorOn(i < 2 ? kDesignDim : lit);
        digit->SetValueBinary(125);
        digits_[index] = digit;
        digitArea_ += place;
    }
}

PanelDigit& TimePanel::Digit(int index) const {
    return *digits_.at(static_cast<std::size_t>(index));
}

PanelCaption& TimePanel::AddCaption(const QString& name, const QString& text, const QRect& geometry,
                                    const QFont& font, Qt::Alignment alignment) {
    auto* caption = new PanelCaption(this, name, text, geometry, font, alignment, lit_);
    captions_.append(caption);
    update(geometry);
    return *caption;
}

void TimePanel::ShowSplit(const PanelSplit& split, const DigitColors& colors) {
    BeginChanges();
    digits_[0]->SetColorOn(QColorFromTColor(split.firstLit ? colors.lit : colors.dim));
    digits_[1]->SetColorOn(QColorFromTColor(split.secondLit ? colors.lit : colors.dim));
    for (std::size_t i = 0; i < digits_.size(); ++i) {
        digits_[i]->SetValue(split.digits[i]);
    }
    EndChanges();
}

void TimePanel::ApplyColors(const QColor& background, const QColor& lit) {
    BeginChanges();
    if (background != background_) {
        background_ = background;
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, background_);
        setPalette(palette);
        pending_ += rect();
    }
    if (lit != lit_) {
        lit_ = lit;
        for (PanelCaption* caption : captions_) {
            caption->SetColor(lit_);
            pending_ += caption->InkRect();
        }
    }
    for (PanelDigit* digit : digits_) {
        digit->SetColorOn(lit);
        digit->SetColorOff(background);
        digit->SetColor(background);
    }
    EndChanges();
}

void TimePanel::DigitChanged(const QRect& area) {
    if (changing_ > 0) {
        pending_ += area;
    } else {
        // A change on its own shows at once, as a digit widget's would.
        repaint(area);
    }
}

void TimePanel::EndChanges() {
    if (--changing_ > 0) {
        return;
    }
    const QRegion changed = std::exchange(pending_, QRegion());
    // One repaint, one image to the window system, however many digits changed.
    if (!changed.isEmpty()) {
        repaint(changed);
    }
}

void TimePanel::paintEvent(QPaintEvent* event) {
    ++paintCount_;
    const QRegion& region = event->region();
    const QRect bounds = region.boundingRect();
    QPainter painter(this);
    // The painter is clipped to the event's region; only what lies in it is
    // drawn. A clock step stays inside the digits, with no background to fill.
    bool inOneDigit = false;
    for (const PanelDigit* digit : digits_) {
        inOneDigit = inOneDigit || digit->Geometry().contains(bounds);
    }
    if (!inOneDigit) {
        for (const QRect& part : region - digitArea_) {
            painter.fillRect(part, background_);
        }
    }
    const qreal ratio = devicePixelRatioF();
    for (PanelDigit* digit : digits_) {
        if (bounds.intersects(digit->Geometry()) && region.intersects(digit->Geometry())) {
            digit->CountPaint();
            painter.drawImage(digit->Geometry().topLeft(), digit->Picture(ratio));
        }
    }
    // Over the digits, as the labels lay over them.
    for (const PanelCaption* caption : captions_) {
        if (bounds.intersects(caption->InkRect()) && region.intersects(caption->InkRect())) {
            caption->Paint(painter);
        }
    }
}
