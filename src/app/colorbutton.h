#pragma once

#include "timing/settings.h"

#include <QPushButton>

#include <functional>
#include <optional>

// A push button with a settable face colour that can act on the mouse press
// (as START, STOP and RESET do) instead of the release. It paints its face
// itself: styles lighten and shade a palette's button colour, and the run
// buttons must show their colours exactly.
class TColorButton final : public QPushButton {
    Q_OBJECT

  public:
    explicit TColorButton(const QString& caption, QWidget* parent = nullptr);

    // Face colour; an empty value is the system's button face.
    void SetFace(std::optional<TColor> face);
    std::optional<TColor> Face() const { return face_; }
    void SetTextColor(TColor color);

    // Called when the left mouse button goes down on the button.
    std::function<void(TColorButton& sender)> OnMouseDown;

    // The face as painted: the set colour, else the system's button face.
    QColor FaceColor() const;
    // Caption colour of a disabled button: dark enough to read on any face.
    static QColor DisabledTextColor(const QColor& face);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void UpdatePalette();

    std::optional<TColor> face_;
    std::optional<TColor> text_;
};
