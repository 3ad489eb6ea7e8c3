#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace platform {
class IModalRunner;
}

// The program's one yes/no question dialog, created once and reused.
class TFDlgYesNo final : public QDialog {
    Q_OBJECT

  public:
    // title: the application title, shown as the caption.
    TFDlgYesNo(const QString& title, QWidget* mainWindow);

    // Shows question modally through modal; true when answered "Ja".
    // defaultYes false makes "Nein" the button that Enter presses, for
    // questions whose "Ja" cannot be undone.
    bool Ask(platform::IModalRunner& modal, const QString& question, bool defaultYes = true);

    QLabel* Label1 = nullptr;
    QLabel* Icon = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QPushButton* DefaultButton() const { return defaultYes_ ? OKBtn : CancelBtn; }
    bool defaultYes_ = true;
};

// Question mark in a speech bubble, 32 x 32 on a transparent background.
QPixmap QuestionIconPixmap();
