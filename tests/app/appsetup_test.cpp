// The program's start-up code gives Qt's own dialogs German texts, whatever
// the system's language, and the program its icon.
#include "app/appsetup.h"
#include "app/windowsystem.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyle>

#include <gtest/gtest.h>

namespace {

QString Plain(QString text) {
    return text.remove(QLatin1Char('&'));
}

class QtDialogsSpeakGerman : public ::testing::TestWithParam<const char*> {};

TEST_P(QtDialogsSpeakGerman, UnderTheStartUpCode) {
    const ApplicationSetup setup(*qApp, QLocale(QString::fromLatin1(GetParam())));
    ASSERT_TRUE(setup.TranslationsLoaded()) << "qt6-translations-l10n is not installed";
    EXPECT_EQ(ApplicationSetup::DialogLocale(QLocale(QString::fromLatin1(GetParam()))).language(),
              QLocale::German);

    QMessageBox box(QMessageBox::Question, QStringLiteral("Frage"), QStringLiteral("?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_EQ(Plain(box.button(QMessageBox::Yes)->text()), "Ja");
    EXPECT_EQ(Plain(box.button(QMessageBox::No)->text()), "Nein");
    EXPECT_EQ(Plain(box.button(QMessageBox::Cancel)->text()), "Abbrechen");

    // The widget-based file dialog, as the program shows it.
    QFileDialog files;
    files.setOption(QFileDialog::DontUseNativeDialog);
    QStringList labels;
    for (const QLabel* label : files.findChildren<QLabel*>()) {
        labels << Plain(label->text());
    }
    EXPECT_TRUE(labels.contains("Suchen in:")) << labels.join('|').toStdString();

    QColorDialog colours;
    colours.setOption(QColorDialog::DontUseNativeDialog);
    labels.clear();
    for (const QLabel* label : colours.findChildren<QLabel*>()) {
        labels << Plain(label->text());
    }
    EXPECT_TRUE(labels.contains("Grundfarben")) << labels.join('|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(SystemLocales, QtDialogsSpeakGerman,
                         ::testing::Values("en_US", "C", "fr_FR", "de_DE", "de_AT", "de_CH"),
                         [](const auto& info) { return std::string(info.param); });

TEST(ApplicationSetup, GermanSystemVariantIsKept) {
    EXPECT_EQ(ApplicationSetup::DialogLocale(QLocale("de_CH")).territory(), QLocale::Switzerland);
    EXPECT_EQ(ApplicationSetup::DialogLocale(QLocale("en_GB")).territory(), QLocale::Germany);
}

TEST(ApplicationSetup, TranslationsGoWithTheSetup) {
    {
        const ApplicationSetup setup(*qApp, QLocale("en_US"));
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Abbrechen");
    }
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel");
}

TEST(ApplicationSetup, WindowsGetTheProgramIcon) {
    const ApplicationSetup setup(*qApp, QLocale("de_DE"));
    const QIcon icon = QApplication::windowIcon();
    ASSERT_FALSE(icon.isNull());
    for (int size : {16, 32, 48, 256}) {
        EXPECT_EQ(icon.pixmap(size).size(), QSize(size, size)) << size;
    }
    // The small size is drawn for itself, not left empty.
    const QImage small = icon.pixmap(16).toImage();
    EXPECT_GT(small.pixelColor(8, 9).alpha(), 0);
    EXPECT_EQ(QGuiApplication::desktopFileName(), QString::fromLatin1(kDesktopEntryId));
}

bool ImagePluginLoaded() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/imageformats/");
}

// Every image plugin loaded at start-up costs the first window time; the
// program's icon and a menu bar under the program's style load none. Each
// test runs in a process of its own under ctest; run together, an earlier
// test may have loaded them.
TEST(ApplicationSetup, StartUpLoadsNoImagePlugin) {
    if (ImagePluginLoaded()) {
        GTEST_SKIP() << "an earlier test in this process loaded the image plugins";
    }
    // As the program starts: its style for the whole application.
    QApplication::setStyle(CreateProgramStyle());
    const auto* proxy = qobject_cast<QProxyStyle*>(QApplication::style());
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->baseStyle()->name().toLower(), QStringLiteral("fusion"));
    {
        const ApplicationSetup setup(*qApp, QLocale("de_DE"));
        QWidget window;
        auto* bar = new QMenuBar(&window);
        bar->addMenu(QStringLiteral("HideMenu"));
        window.show();
        QApplication::processEvents();
    }
    EXPECT_FALSE(QApplication::style()
                     ->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton)
                     .pixmap(16)
                     .isNull());
    EXPECT_FALSE(ImagePluginLoaded());
}

}  // namespace
