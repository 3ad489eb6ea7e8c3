#pragma once

#include <QGroupBox>
#include <QStringList>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace results {

// The web server's block in the results window: the switch, the port, the
// address to listen on (empty = every network) and what phones type in.
class WebControls final : public QGroupBox {
    Q_OBJECT
  public:
    explicit WebControls(QWidget* parent = nullptr);

    void ShowValues(bool on, int port, const QString& address);
    // The addresses phones reach the server at, or the reason it is off.
    void ShowListening(const QStringList& urls);
    void ShowStopped(const QString& reason);

    // The switch or a value changed; the port and address apply on the
    // next switching on (or at once while it is on).
    std::function<void(WebControls&, bool on, int port, const QString& address)> OnChanged;

    QCheckBox* cbWeb = nullptr;
    QSpinBox* seWebPort = nullptr;
    QLineEdit* edWebAddress = nullptr;
    QLabel* lbWebAddress = nullptr;

  private:
    void Changed();
    bool filling_ = false;
};

}  // namespace results
