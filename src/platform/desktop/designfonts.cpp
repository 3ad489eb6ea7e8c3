#include "platform/desktop/designfonts.h"

#include <QFontDatabase>
#include <QImage>
#include <QImageReader>
#include <QPixmap>

namespace platform {

QString InstalledFamily(const QString& windowsFamily, const QStringList& substitutes) {
    // The plain list of installed families: QFontDatabase::hasFamily would
    // resolve fontconfig's aliases first and call "Arial" present wherever
    // Liberation Sans stands in for it.
    const QStringList installed = QFontDatabase::families();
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
    font.setStyleHint(QFont::TypeWriter);
    return font;
}

QIcon PngIcon(const QStringList& files) {
    QIcon icon;
    for (const QString& file : files) {
        // Qt asks every plugin whether it reads "png" before using its own
        // reader, unless told not to guess.
        QImageReader reader(file, "png");
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        if (!image.isNull()) {
            icon.addPixmap(QPixmap::fromImage(image));
        }
    }
    return icon;
}

}  // namespace platform
