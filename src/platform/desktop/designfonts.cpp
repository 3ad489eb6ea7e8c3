/*
 * Chooses an installed font family once for each design family and builds fonts by pixel size from
 * it, and builds icons from PNG files using only Qt's PNG reader. The icon taking two lists wraps
 * the small icon in an engine that reads the large files at most once, on the first request for a
 * size larger than the largest small picture. Before that request, paint, pixmap and size queries
 * are served from the small pictures alone.
 */
#include "platform/desktop/designfonts.h"

#include <QFontDatabase>
#include <QIconEngine>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>

#include <optional>
#include <utility>

namespace platform {

QString InstalledFamily(const QString& windowsFamily, const QStringList& substitutes) {
    // The plain list of installed families: QFontDatabase::hasFamily would
    // resolve fontconfig's aliases first and call "Arial" present wherever
    // Liberation Sans stands in for it.
    const QStringList installed = QFontDatabase::families();
    // The match ignores case, but the name returned is the spelling asked for, not the installed
    // one.
    if (installed.contains(windowsFamily, Qt::CaseInsensitive)) {
        return windowsFamily;
    }
    for (const QString& substitute : substitutes) {
        if (installed.contains(substitute, Qt::CaseInsensitive)) {
            return substitute;
        }
    }
    return windowsFamily;
}

namespace {

QFont DesignFont(const QString& family, int pixelSize, bool bold) {
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

}  // namespace

QFont ArialFont(int pixelSize, bool bold) {
    // The search runs once, on the first call; later calls reuse the stored family.
    static const QString family =
        InstalledFamily(QStringLiteral("Arial"), {QStringLiteral("Liberation Sans")});
    return DesignFont(family, pixelSize, bold);
}

QFont TimesFont(int pixelSize, bool bold) {
    static const QString family =
        InstalledFamily(QStringLiteral("Times New Roman"), {QStringLiteral("Liberation Serif")});
    return DesignFont(family, pixelSize, bold);
}

QFont CourierFont(int pixelSize) {
    static const QString family =
        InstalledFamily(QStringLiteral("Courier"),
                        {QStringLiteral("Courier New"), QStringLiteral("Liberation Mono")});
    QFont font = DesignFont(family, pixelSize, false);
    // The TypeWriter hint lets Qt fall back to a fixed-pitch face when the chosen family does not
    // resolve.
    font.setStyleHint(QFont::TypeWriter);
    return font;
}

namespace {

QImage ReadPng(const QString& file) {
    // Qt asks every plugin whether it reads "png" before using its own
    // reader, unless told not to guess.
    QImageReader reader(file, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

void AddPngs(QIcon& icon, const QStringList& files) {
    for (const QString& file : files) {
        const QImage image = ReadPng(file);
        // A missing or unreadable file gives a null image and is skipped without a report, so the
        // icon can hold fewer sizes than there are files.
        if (!image.isNull()) {
            icon.addPixmap(QPixmap::fromImage(image));
        }
    }
}

// Offers the small pictures and reads the large ones the first time a
// picture above the small ones' size is wanted.
class LargeOnDemandIconEngine final : public QIconEngine {
  public:
    LargeOnDemandIconEngine(QIcon small, QStringList largeFiles)
        : small_(std::move(small)), largeFiles_(std::move(largeFiles)) {
        // Width and height grow independently: small sizes 16x16 and 32x24 give 32x24.
        for (const QSize& size : small_.availableSizes()) {
            largestSmall_ = largestSmall_.expandedTo(size);
        }
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        For(rect.size()).paint(painter, rect, Qt::AlignCenter, mode, state);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return For(size).pixmap(size, mode, state);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        // The choice is made in device pixels: a 32x32 request at scale 2 asks For 64x64, so it
        // can load the large files.
        return For(size * scale).pixmap(size, scale, mode, state);
    }

    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return For(size).actualSize(size, mode, state);
    }

    // Only the small sizes are listed, so asking which sizes exist never reads the large files.
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return small_.availableSizes(mode, state);
    }

    bool isNull() override { return small_.isNull() && largeFiles_.isEmpty(); }

    QString key() const override { return QStringLiteral("LargeOnDemandIconEngine"); }

    // The clone gets whatever all_ holds at that moment, so a clone made before the first large
    // request reads the large files again on its own.
    QIconEngine* clone() const override { return new LargeOnDemandIconEngine(*this); }

  private:
    const QIcon& For(const QSize& size) {
        // A size is large when either side exceeds the largest small one: with small pictures up
        // to 48x48, a request for 64x32 counts as large.
        const bool large =
            size.width() > largestSmall_.width() || size.height() > largestSmall_.height();
        if (!large || largeFiles_.isEmpty()) {
            return small_;
        }
        // Built once, holding the small pictures plus the large ones, so QIcon can pick the
        // nearest among all sizes.
        if (!all_) {
            all_ = small_;
            AddPngs(*all_, largeFiles_);
        }
        return *all_;
    }

    QIcon small_;
    QStringList largeFiles_;
    QSize largestSmall_;
    std::optional<QIcon> all_;
};

}  // namespace

QIcon PngIcon(const QStringList& files) {
    QIcon icon;
    AddPngs(icon, files);
    return icon;
}

QIcon PngIcon(const QStringList& smallFiles, const QStringList& largeFiles) {
    // QIcon takes ownership of the engine.
    return QIcon(new LargeOnDemandIconEngine(PngIcon(smallFiles), largeFiles));
}

}  // namespace platform
