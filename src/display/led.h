#pragma once

#include <QColor>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>

enum TLedKind { lkRed, lkGreen, lkYellow, lkCyan, lkMagenta, lkBlue, lkWhite };
enum TLedShape { lsCircle, lsRectangle };

inline constexpr int kLedSize = 16;
inline constexpr int kLedSlotCount = 7;

// A lamp picture: one colour slot per pixel, rows from the top; slot 0 is
// left undrawn so the parent's colour shows.
using TLedPixelMap = std::array<std::array<std::uint8_t, kLedSize>, kLedSize>;

const TLedPixelMap& LedPixelMap(TLedShape shape, bool lit);

// Colour of slot 1..6 for a kind; slot 0 has none and gives an invalid colour.
QColor LedSlotColor(TLedKind kind, int slot);

// A 16 x 16 pixel lamp, circular or rectangular, lit or dark, in one of seven
// colour kinds. An optional label shows one of two captions after the lamp.
class TLed : public QWidget {
    Q_OBJECT

  public:
    explicit TLed(QWidget* parent = nullptr);

    TLedKind Kind() const { return kind_; }
    void SetKind(TLedKind kind);

    TLedShape Shape() const { return shape_; }
    void SetShape(TLedShape shape);

    bool Value() const { return value_; }
    void SetValue(bool value);

    // Not owned. Should the label be destroyed first, the lamp forgets it.
    QLabel* LabelLinked() const { return label_; }
    void SetLabelLinked(QLabel* label);

    QString LabelOnText() const { return labelOnText_; }
    void SetLabelOnText(const QString& text);

    QString LabelOffText() const { return labelOffText_; }
    void SetLabelOffText(const QString& text);

    int PaintCount() const { return paintCount_; }

    std::function<void(TLed& sender)> OnChange;
    std::function<void(TLed& sender)> OnClick;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void UpdateLabel();

    TLedKind kind_ = lkRed;
    TLedShape shape_ = lsCircle;
    bool value_ = false;
    QPointer<QLabel> label_;
    QString labelOnText_;
    QString labelOffText_;
    bool pressed_ = false;
    int paintCount_ = 0;
};
