#pragma once

#include <QIcon>
#include <QLocale>

#include <memory>
#include <vector>

class QApplication;
class QTranslator;

// What the program gives its application object before the first window
// opens: the German texts of Qt's own dialogs and buttons, the program icon
// and the desktop entry the window belongs to. Undone when it goes.
class ApplicationSetup {
  public:
    explicit ApplicationSetup(QApplication& app, const QLocale& system = QLocale::system());
    ~ApplicationSetup();
    ApplicationSetup(const ApplicationSetup&) = delete;
    ApplicationSetup& operator=(const ApplicationSetup&) = delete;

    // The whole interface is German, so Qt's dialogs are too: in the system's
    // own German variant when it has one (de_AT, de_CH), else in de_DE.
    static QLocale DialogLocale(const QLocale& system);

    // False when Qt's German translations are not installed
    // (Debian package qt6-translations-l10n); the dialogs then stay English.
    bool TranslationsLoaded() const { return !translators_.empty(); }

  private:
    QApplication& app_;
    std::vector<std::unique_ptr<QTranslator>> translators_;
};

// The program's icon in every size it ships with.
QIcon ApplicationIcon();

// Name of the installed desktop entry (without ".desktop"); also the
// AppStream component id.
inline constexpr char kDesktopEntryId[] = "de.velquor_pistavo.Pistavo";
