#pragma once

#include <QFrame>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

class QLabel;
class QToolButton;

// Failures found in the background (the results page, the crash journal, the
// working event file, an export that ended while a run was timed) told
// without a box: a bar over the top rows of the protocol that never takes the
// keyboard, so F9 and the light barrier go on stopping runs. It stays until
// the operator clicks "OK". One line per cause: a cause told again while its
// line is up changes that line instead of adding another.
class NoticeBar final : public QFrame {
  public:
    // Placed across the top of host, below its child below (when given).
    NoticeBar(QWidget* host, QWidget* below);

    void Report(const QString& cause, const QString& text);
    // The operator's "OK": the lines are read.
    void Dismiss();

    QStringList Lines() const;
    // How many lines were added since the program started (a line changed
    // in place does not count); for tests and nothing else.
    int Added() const { return added_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Place();

    QWidget* host_;
    QWidget* below_;
    QLabel* text_ = nullptr;
    QToolButton* ok_ = nullptr;
    std::vector<std::pair<QString, QString>> lines_;  // cause, text
    int added_ = 0;
};
