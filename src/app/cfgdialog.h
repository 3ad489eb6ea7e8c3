#pragma once

#include "app/colorbox.h"
#include "platform/desktop/modal.h"
#include "timing/settings.h"

#include <QDialog>
#include <QStringList>

#include <cstdint>
#include <functional>

class QCheckBox;
class QColorDialog;
class QComboBox;
class QDoubleSpinBox;
class QPushButton;
class QSpinBox;

// Port entries of the settings dialog from the port presence word of the
// start-up scan: "COMn" for each bit n-1 set, n up to the highest port
// number in the high half.
QStringList PortListEntries(std::uint32_t portWord);

// The settings dialog "Einstellungen". Created once, after the start-up port
// scan, and reused; RunSettingsDialog fills, shows and applies it.
class TCfgDialog : public QDialog {
    Q_OBJECT

  public:
    // portWord: the port presence word of the start-up scan (ProbePorts).
    // modal runs the colour dialog.
    TCfgDialog(std::uint32_t portWord, platform::IModalRunner& modal, QWidget* parent = nullptr);

    // Copies settings into the controls and remembers the port selection.
    void Fill(const TSettings& settings);
    // The port list may be changed only while alg is 0 or greater.
    void FormShow(std::int32_t alg);
    // Enables the polarity and the lock time while a port is selected.
    void cbPortChange();
    // The user-defined entry of a colour list opens the colour dialog.
    void cbColor1Change(TColorBox& sender, int index);

    int RememberedPortIndex() const { return rememberedPort_; }
    // The port of the selected entry; 0 for "Keine" or no selection.
    std::uint8_t SelectedPort() const;
    // Shows beside each "COMn" what describe(n) says about it (device and
    // adapter), so that the user picks the right adapter; the number alone
    // is what is stored.
    void DescribePorts(const std::function<QString(int n)>& describe);
    // Control values as they go back into the settings; a text that is not a
    // number gives the box's minimum (the lock time: 0).
    std::int32_t LengthValue() const;
    std::int32_t LapsValue() const;
    std::uint32_t WaitStartMs() const;

    QComboBox* cbPort = nullptr;
    QComboBox* cbAlg = nullptr;
    QSpinBox* seLen = nullptr;
    QSpinBox* seLaps = nullptr;
    QCheckBox* cbSpeed = nullptr;
    QDoubleSpinBox* seWait = nullptr;
    TColorBox* cbColor0 = nullptr;
    TColorBox* cbColor1 = nullptr;
    TColorBox* cbColor2 = nullptr;
    TColorBox* cbColor3 = nullptr;
    QColorDialog* ColorDialog = nullptr;
    // Sound and voice at the track ("Töne", "Ansage").
    QCheckBox* cbToene = nullptr;
    QCheckBox* cbAnsage = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

  private:
    QWidget* MakeTrackBox();

    platform::IModalRunner& modal_;
    int rememberedPort_ = 0;
};

// What the settings command changes on the main window.
class ICfgHost {
  public:
    virtual ~ICfgHost() = default;
    virtual void SetLockInterval(std::uint32_t ms) = 0;  // TimerGesperrt
    virtual void ChooseKmFormat() = 0;
    virtual void ApplyDisplayColors() = 0;
    virtual bool ClockRunning() const = 0;
    virtual void ShowTime(std::int32_t ms) = 0;      // time panel
    virtual void ShowSpeed(std::int32_t s) = 0;      // speed panel
    virtual void SetComPort(std::uint8_t port) = 0;  // ComPort's Port
    virtual bool PortOpen() const = 0;
    virtual void ClosePort() = 0;  // only called while the port is open
    // Opens ComPort on its Port; throws (std::exception) when it cannot.
    virtual void OpenPort() = 0;
    virtual void FreeBarrier() = 0;  // LED green, "Frei"
    virtual void UpdateProtocolCommands() = 0;
    virtual void FocusPanelLeft() = 0;
};

// The settings command (bCFGClick): fills the dialog from settings, shows it
// through modal and on "OK" writes the values back and brings the display,
// the serial port and the layout up to date; then the focus goes to the
// left panel. An exception from OpenPort escapes and skips the rest: the
// caller shows it in the standard error box.
void RunSettingsDialog(TCfgDialog& dialog, platform::IModalRunner& modal, TSettings& settings,
                       ICfgHost& host);
