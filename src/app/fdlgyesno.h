#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace platform {
class IModalRunner;
}

// Which button a question opens with focused; Enter answers it.
enum class YesNoDefault { Yes, No };

// The program's one yes/no question dialog, created once and reused.
class TFDlgYesNo final : public QDialog {
    Q_OBJECT

  public:
    // title: the application title, shown as the caption.
    TFDlgYesNo(const QString& title, QWidget* mainWindow);

    // Shows question modally through modal; true when answered "Ja". A
    // question that would throw something away opens with "Nein" focused.
    bool Ask(platform::IModalRunner& modal, const QString& question,
             YesNoDefault defaultButton = YesNoDefault::Yes);
    YesNoDefault DefaultButton() const { return default_; }

    QLabel* LabelQuestion = nullptr;
    QLabel* Icon = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QPushButton* DefaultPushButton() const;
    void FitQuestion();

    YesNoDefault default_ = YesNoDefault::Yes;
};

// Question mark in a speech bubble, 32 x 32 on a transparent background.
QPixmap QuestionIconPixmap();
