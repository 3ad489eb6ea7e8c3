#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QTimer;

namespace platform {

// The desktop shell's "open" verb for a document or web address.
class IShell {
  public:
    // Told the target when no program on the desktop could open it.
    using FailedFn = std::function<void(const QString& target)>;

    virtual ~IShell() = default;
    // Opens target (a local file path or a URL) with the desktop's handler.
    // A failure is reported through failed (when given): at once when
    // nothing can take the target, or a moment later when the desktop's
    // opener finds no program for it.
    virtual void Open(const QString& target, FailedFn failed) = 0;
};

// xdg-open where it is installed (its exit status tells whether a program
// was found); otherwise Qt's own search for a browser.
class DesktopShell final : public IShell {
  public:
    DesktopShell();
    ~DesktopShell() override;
    void Open(const QString& target, FailedFn failed) override;

    // How long an opener may take to give up before a later failure is no
    // longer taken for one (a browser started by it may run for hours).
    static constexpr int kReportWindowMs = 15000;

  private:
    struct Opener {
        long long pid = 0;
        QString target;
        FailedFn failed;  // cleared once the report window has passed
        long long startedMs = 0;
    };
    void Poll();

    std::unique_ptr<QTimer> poll_;
    std::vector<Opener> openers_;
};

class FakeShell final : public IShell {
  public:
    void Open(const QString& target, FailedFn failed) override {
        opened.append(target);
        if (!result && failed) {
            failed(target);
        }
    }
    QStringList opened;
    bool result = true;
};

}  // namespace platform
