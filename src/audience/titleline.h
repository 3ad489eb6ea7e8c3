#pragma once

#include <QString>
#include <QWidget>

namespace audience {

// The event's title across the top of the display. Painted, not a label:
// a long title is shortened with an ellipsis to the width it is given and
// never asks for more, so it cannot push the display past its screen. Its
// letters follow the height of the window it is in; without a title it
// takes no room.
class TitleLine final : public QWidget {
    Q_OBJECT
  public:
    explicit TitleLine(QWidget* parent = nullptr);

    void SetText(const QString& text);
    const QString& Text() const { return text_; }
    // The text as painted at the current width.
    QString ShownText() const;
    int PixelSize() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void FollowWindowHeight();

    QString text_;
    int windowHeight_ = 0;
};

}  // namespace audience
