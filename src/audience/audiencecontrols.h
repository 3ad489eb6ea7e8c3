#pragma once

#include "platform/desktop/modal.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace audience {

// The settings of the audience display and of the results page, shown in
// the results window: the screen and how long a finished run stays up, the
// button that opens the display, and the page switch with its folder.
class AudienceControls final : public QWidget {
    Q_OBJECT
  public:
    AudienceControls(platform::IModalRunner& modal, QWidget* parent = nullptr);

    // Fills the screen list, the one named selected: the screen the display
    // is on, or would open on.
    void ShowScreens(const QString& inUse);
    // Names the screen to select when screens come or go.
    std::function<QString(AudienceControls&)> ScreenInUse;
    void ShowHoldSeconds(int seconds);
    void ShowPage(bool on, const QString& folder);

    std::function<void(AudienceControls&, const QString& screenName)> OnScreenChosen;
    std::function<void(AudienceControls&, int seconds)> OnHoldChanged;
    std::function<void(AudienceControls&)> OnOpenDisplay;
    std::function<void(AudienceControls&, bool on, const QString& folder)> OnPageChanged;

    // Asks for the page's folder; true when one was chosen.
    bool ChooseFolderClick();

    QComboBox* cbScreen = nullptr;
    QSpinBox* seHold = nullptr;
    QPushButton* bOpenDisplay = nullptr;
    QCheckBox* cbPage = nullptr;
    QLineEdit* edPageFolder = nullptr;
    QPushButton* bPageFolder = nullptr;

  private:
    void PageSwitched(bool on);

    platform::IModalRunner& modal_;
    bool filling_ = false;
};

}  // namespace audience
