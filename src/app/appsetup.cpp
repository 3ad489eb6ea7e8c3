#include "appsetup.h"

#include "platform/desktop/designfonts.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <initializer_list>

static void InitDesktopResources() {
    Q_INIT_RESOURCE(desktop);
}

namespace {

// Qt modules whose dialogs and buttons the program shows: file, colour,
// printer and message dialogs all live in qtbase.
constexpr const char* kQtCatalogues[] = {"qtbase"};

}  // namespace

QLocale ApplicationSetup::DialogLocale(const QLocale& system) {
    if (system.language() == QLocale::German) {
        return system;
    }
    return QLocale(QLocale::German, QLocale::Germany);
}

ApplicationSetup::ApplicationSetup(QApplication& app, const QLocale& system) : app_(app) {
    const QLocale locale = DialogLocale(system);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* catalogue : kQtCatalogues) {
        auto translator = std::make_unique<QTranslator>();
        // Tries "qtbase_de_CH", then "qtbase_de".
        if (translator->load(locale, QString::fromLatin1(catalogue), QStringLiteral("_"), folder)) {
            app_.installTranslator(translator.get());
            translators_.push_back(std::move(translator));
        }
    }
    QApplication::setWindowIcon(ApplicationIcon());
    // Lets the desktop (Wayland in particular) match the window to its menu
    // entry and icon.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopEntryId));
}

ApplicationSetup::~ApplicationSetup() {
    for (const auto& translator : translators_) {
        app_.removeTranslator(translator.get());
    }
}

QIcon ApplicationIcon() {
    InitDesktopResources();
    const auto files = [](std::initializer_list<int> sizes) {
        QStringList names;
        for (int size : sizes) {
            names.append(QStringLiteral(":/desktop/pistavo-%1.png").arg(size));
        }
        return names;
    };
    // The window system gets the small sizes with every window; the large
    // ones are read only if something asks for them.
    return platform::PngIcon(files({16, 24, 32, 48, 64}), files({128, 256}));
}
