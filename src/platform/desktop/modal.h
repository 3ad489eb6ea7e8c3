#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>

namespace platform {

// Every modal dialog of the program (questions, file dialogs, colour and
// printer dialogs, error boxes) is run through this seam, so tests can answer
// it without a person at the keyboard.
class IModalRunner {
  public:
    virtual ~IModalRunner() = default;
    // Shows dialog modally and returns its result code (QDialog::Accepted, ...).
    virtual int Exec(QDialog& dialog) = 0;
};

// Runs the dialog; a completion list of one of its fields that is open
// when the dialog ends (Enter in a file dialog's name field accepts the
// dialog under its list) closes with it, so that no list stays on screen
// and takes the keys meant for the window below.
class ModalRunner final : public IModalRunner {
  public:
    int Exec(QDialog& dialog) override;
};

// Hides the completion lists of dialog's fields that are open.
void CloseCompletionLists(QDialog& dialog);

// Test double: answers each dialog with the next scripted handler. A handler
// may read or fill in the dialog before it returns the result code. With no
// handler left the dialog is rejected, as Escape would.
class FakeModalRunner final : public IModalRunner {
  public:
    using Handler = std::function<int(QDialog&)>;

    void Push(Handler handler) { handlers_.push_back(std::move(handler)); }
    void PushResult(int result) {
        Push([result](QDialog&) { return result; });
    }

    int Exec(QDialog& dialog) override;

    // Class names of the dialogs shown, in order (metaObject()->className()).
    const QStringList& Shown() const { return shown_; }
    int Pending() const { return static_cast<int>(handlers_.size()); }
    void Clear() {
        handlers_.clear();
        shown_.clear();
    }

  private:
    std::deque<Handler> handlers_;
    QStringList shown_;
};

}  // namespace platform
