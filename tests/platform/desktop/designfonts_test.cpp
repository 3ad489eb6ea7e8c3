#include "platform/desktop/designfonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(InstalledFamilyTest, AsksForTheWindowsFamilyOrAnInstalledStandIn) {
    const QStringList installed = QFontDatabase::families();
    ASSERT_FALSE(installed.isEmpty());
    const QString present = installed.first();
    const QString absent = QStringLiteral("No Such Family 4711");
    EXPECT_EQ(platform::InstalledFamily(present, {}), present);
    EXPECT_EQ(platform::InstalledFamily(present.toUpper(), {}), present.toUpper());
    EXPECT_EQ(platform::InstalledFamily(absent, {absent + QStringLiteral(" B"), present}), present);
    EXPECT_EQ(platform::InstalledFamily(absent, {absent + QStringLiteral(" B")}), absent);
}

// Every font of the design names a family that is installed and gets that
// very face, so that resolving it never sends fontconfig looking for one.
TEST(InstalledFamilyTest, DesignFontsNameFamiliesThatAreInstalled) {
    const QStringList installed = QFontDatabase::families();
    for (const QFont& font : {platform::ArialFont(19), platform::ArialFont(27, false),
                              platform::TimesFont(64), platform::CourierFont(16)}) {
        SCOPED_TRACE(font.family().toStdString());
        if (!installed.contains(font.family(), Qt::CaseInsensitive)) {
            GTEST_SKIP() << "neither the Windows family nor its substitute is installed";
        }
        EXPECT_EQ(QFontInfo(font).family(), font.family());
    }
    EXPECT_EQ(platform::ArialFont(19).pixelSize(), 19);
    EXPECT_TRUE(platform::ArialFont(19).bold());
    EXPECT_FALSE(platform::ArialFont(19, false).bold());
    EXPECT_FALSE(platform::CourierFont(16).bold());
    EXPECT_EQ(platform::CourierFont(16).styleHint(), QFont::TypeWriter);
}

bool ImagePluginLoaded() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/imageformats/");
}

// The files are shipped, not written here: writing an image loads the plugins too.
TEST(PngIconTest, ReadsEverySizeWithoutLoadingImagePlugins) {
    const QString data = QStringLiteral(PISTAVO_TEST_DATA);
    ASSERT_FALSE(ImagePluginLoaded());

    const QIcon icon = platform::PngIcon({data + QStringLiteral("/pistavo-16.png"),
                                          data + QStringLiteral("/pistavo-32.png"),
                                          data + QStringLiteral("/missing.png")});

    EXPECT_EQ(icon.availableSizes(), (QList<QSize>{QSize(16, 16), QSize(32, 32)}));
    EXPECT_FALSE(icon.pixmap(32, 32).isNull());
    EXPECT_FALSE(ImagePluginLoaded());
}

// The large sizes are read when first asked for, not when the icon is made:
// a file removed in between leaves the small sizes only.
TEST(PngIconTest, ReadsTheLargeSizesOnlyWhenAskedFor) {
    const QString data = QStringLiteral(PISTAVO_TEST_DATA);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString large = dir.filePath(QStringLiteral("large.png"));
    ASSERT_TRUE(QFile::copy(data + QStringLiteral("/pistavo-32.png"), large));
    const QStringList small{data + QStringLiteral("/pistavo-16.png")};

    const QIcon kept = platform::PngIcon(small, {large});
    const QIcon gone = platform::PngIcon(small, {large});
    EXPECT_EQ(kept.availableSizes(), (QList<QSize>{QSize(16, 16)}));
    EXPECT_EQ(kept.pixmap(16).size(), QSize(16, 16));
    EXPECT_EQ(kept.pixmap(32).size(), QSize(32, 32));
    ASSERT_TRUE(QFile::remove(large));
    EXPECT_EQ(kept.pixmap(32).size(), QSize(32, 32)) << "read once, then kept";
    EXPECT_EQ(gone.pixmap(32).size(), QSize(16, 16));
    EXPECT_FALSE(ImagePluginLoaded());
}

}  // namespace
