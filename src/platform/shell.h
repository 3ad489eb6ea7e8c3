#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// The desktop shell's "open" verb for a document or web address.
class IShell {
  public:
    virtual ~IShell() = default;
    // Opens target (a local file path or a URL) with the desktop's handler.
    virtual bool Open(const QString& target) = 0;
};

class DesktopShell final : public IShell {
  public:
    bool Open(const QString& target) override;
};

class FakeShell final : public IShell {
  public:
    bool Open(const QString& target) override {
        opened.append(target);
        return result;
    }
    QStringList opened;
    bool result = true;
};

}  // namespace platform
