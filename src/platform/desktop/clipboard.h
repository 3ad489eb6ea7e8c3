/*
 * Declares the plain-text clipboard seam: SystemClipboard forwards to the desktop clipboard, while
 * FakeClipboard keeps the last text set in memory so tests can read it back.
 */
#pragma once

#include <QString>

namespace platform {

// Plain-text clipboard.
class IClipboard {
  public:
    virtual ~IClipboard() = default;
    virtual void SetText(const QString& text) = 0;
    virtual QString Text() const = 0;
};

class SystemClipboard final : public IClipboard {
  public:
    void SetText(const QString& text) override;
    QString Text() const override;
};

class FakeClipboard final : public IClipboard {
  public:
    void SetText(const QString& text) override { text_ = text; }
    QString Text() const override { return text_; }

  private:
    // Empty until the first SetText; each call replaces it.
    QString text_;
};

}  // namespace platform
