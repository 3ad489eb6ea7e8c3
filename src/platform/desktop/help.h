#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QDialog;
class QWidget;

namespace platform {

class IModalRunner;

// The help system: shows a help file at its contents page.
class IHelpViewer {
  public:
    virtual ~IHelpViewer() = default;
    // Reports a missing or unreadable file itself; false when it could not show it.
    virtual bool ShowContents(const QString& helpFile) = 0;
};

// Help files are HTML documents (whatever their extension), shown in a
// window of their own beside the program's window.
class HelpViewer final : public IHelpViewer {
  public:
    HelpViewer(IModalRunner& modal, QWidget* parent) : modal_(modal), parent_(parent) {}
    ~HelpViewer() override;  // ends the help window, which has no parent
    bool ShowContents(const QString& helpFile) override;

  private:
    IModalRunner& modal_;
    QWidget* parent_ = nullptr;
    std::unique_ptr<QDialog> window_;  // a top-level window of its own
};

class FakeHelpViewer final : public IHelpViewer {
  public:
    bool ShowContents(const QString& helpFile) override {
        shown.append(helpFile);
        return true;
    }
    QStringList shown;
};

}  // namespace platform
