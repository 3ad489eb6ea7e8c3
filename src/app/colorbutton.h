#pragma once

#include "timing/settings.h"

#include <QPushButton>

#include <functional>
#include <optional>

// A push button with a settable face colour that can act on the mouse press
// (as START, STOP and RESET do) instead of the release.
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

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void UpdatePalette();

    std::optional<TColor> face_;
    std::optional<TColor> text_;
};
