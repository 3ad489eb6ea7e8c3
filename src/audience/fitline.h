#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

// One line of the audience display that always fits its place: a text that
// is too wide first gets a smaller font (down to three quarters of its
// size), then the parts that may be shortened (names, classes) lose their
// end to an ellipsis; numbers and times are never cut. Whatever it shows,
// the line never asks for more room than it has, so a long name cannot push
// the window past its screen.
namespace audience {

struct LinePart {
    QString text;
    bool shortens = false;  // may end in "…" when the line is too narrow
};

struct FittedLine {
    int pixelSize = 0;
    std::vector<QString> texts;  // the parts as shown
    int width = 0;               // of all parts together, in pixels

    QString Text() const;
};

// The font of a pixel size (the display's bold sans serif).
using FontOfSize = std::function<QFont(int pixelSize)>;

// The parts fitted into width x height, at pixelSize when they fit. A part
// that shortens never gets less than the ellipsis; when the parts that keep
// their text do not fit even at the smallest size, the font goes on
// shrinking until they do.
FittedLine FitParts(const std::vector<LinePart>& parts, int width, int height, int pixelSize,
                    const FontOfSize& font);

// The smallest size a line shrinks to before its names are shortened.
int ShrinkFloor(int pixelSize);
// The largest size in [low, high] for which fits(size) holds; low - 1 when
// none does. Text grows with its size, so a binary search finds it.
int LargestFittingSize(int low, int high, const std::function<bool(int size)>& fits);
// The room each of several shortening texts gets out of room: a text that
// needs less than an equal share keeps all of it, the rest share what is left.
std::vector<int> ShareOut(const std::vector<int>& needs, int room);

class FitLine final : public QWidget {
    Q_OBJECT
  public:
    explicit FitLine(QWidget* parent = nullptr);

    // One part; shortens or keeps its text whole.
    void SetText(const QString& text, bool shortens = true);
    void SetParts(std::vector<LinePart> parts);
    void clear() { SetParts({}); }
    void SetLook(int pixelSize, const QColor& color);
    void SetAlignment(Qt::Alignment alignment);

    // The whole text, as it would show with room enough.
    QString text() const;
    // What is painted now, and where.
    QString ShownText() const { return fitted_.Text(); }
    int ShownPixelSize() const { return fitted_.pixelSize; }
    QRect TextRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void Refit();

    std::vector<LinePart> parts_;
    int pixelSize_ = 24;
    QColor color_ = Qt::white;
    Qt::Alignment alignment_ = Qt::AlignLeft;
    FittedLine fitted_;
};

}  // namespace audience
