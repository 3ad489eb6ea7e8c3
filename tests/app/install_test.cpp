// The installed program: 'cmake --install' into a fresh prefix puts the
// program, its data, menu entry, icons and metainfo in their places, the
// desktop's own validators accept them, and the program finds its help file
// and office bridge in share/pistavo (the build tree's beside itself).
#include "app/programpaths.h"
#include "platform/base/systempaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// exitCode stays -1 for a run that timed out or ended abnormally, so a zero means the tool really
// ran and succeeded.
struct ToolRun {
    int exitCode = -1;
    QString output;
};

// Output from both channels is merged, so a failure message includes what the tool wrote to
// stderr. After 120 s the process is killed and reaped, and the result reports that the tool did
// not finish.
ToolRun RunTool(const QString& program, const QStringList& args,
                const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return {-1, QStringLiteral("did not finish: ") + program};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAll())};
}

// Each nonempty line is split at its first '='. The rest of the line, including any further '=',
// is the value, so "help=/a=b" gives help → "/a=b". A repeated key keeps the last value seen.
QMap<QString, QString> ProbeFrom(const QString& probe) {
    const ToolRun run = RunTool(probe, {});
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    QMap<QString, QString> found;
    for (const QString& line : run.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        found.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
    }
    return found;
}

class InstalledProgram : public ::testing::Test {
  protected:
    // The install runs once for the whole suite into a fresh prefix. The state is static because
    // SetUpTestSuite is static.
    static void SetUpTestSuite() {
        prefix_ = new QTemporaryDir();
        ASSERT_TRUE(prefix_->isValid());
        const ToolRun run =
            RunTool(QStringLiteral(PISTAVO_CMAKE), {"--install", PISTAVO_BUILD_DIR, "--prefix",
                                                    prefix_->path(), "--component", "pistavo"});
        // The outcome is stored instead of failing here, so every test reports the failure itself
        // in SetUp, along with the install log.
        installed_ = run.exitCode == 0;
        installLog_ = new QString(run.output);
    }
    static void TearDownTestSuite() {
        delete prefix_;
        delete installLog_;
    }
    void SetUp() override { ASSERT_TRUE(installed_) << installLog_->toStdString(); }

    // Paths are resolved against the install prefix, so every check looks only inside this
    // install.
    static QString Path(const QString& relative) { return prefix_->filePath(relative); }

    static QTemporaryDir* prefix_;
    static QString* installLog_;
    static bool installed_;
};

QTemporaryDir* InstalledProgram::prefix_ = nullptr;
QString* InstalledProgram::installLog_ = nullptr;
bool InstalledProgram::installed_ = false;

TEST_F(InstalledProgram, FilesLandInTheUsualPlaces) {
    EXPECT_TRUE(QFileInfo(Path("bin/pistavo")).isExecutable());
    for (const char* file :
         {"share/pistavo/pistavo.hlp", "share/pistavo/anzeige.png", "share/pistavo/unobridge.py",
          "share/pistavo/unooffice.py", "share/applications/de.velquor_pistavo.Pistavo.desktop",
          "share/metainfo/de.velquor_pistavo.Pistavo.metainfo.xml",
          "share/icons/hicolor/scalable/apps/pistavo.svg", "share/man/man1/pistavo.1",
          "share/man/man1/barrier-sim.1"}) {
        EXPECT_TRUE(QFileInfo(Path(file)).isFile()) << file;
    }
    // Each fixed-size PNG must actually be as large as the folder it is installed in.
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QString icon =
            Path(QStringLiteral("share/icons/hicolor/%1x%1/apps/pistavo.png").arg(size));
        EXPECT_EQ(QImage(icon).size(), QSize(size, size)) << icon.toStdString();
    }
    // Of the tools only the barrier simulator comes along, with its own help.
    EXPECT_EQ(QDir(Path("bin")).entryList(QDir::Files, QDir::Name),
              (QStringList{"barrier-sim", "pistavo"}));
    // The simulator must answer --help with exit code 0 and print its usage.
    const ToolRun help = RunTool(Path("bin/barrier-sim"), {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.output.startsWith("Usage: barrier-sim")) << help.output.toStdString();
}

// The installed help tells what the program does now: the questions before
// unsaved rows are lost, the recovery after a crash, Ctrl+Z, the print
// preview, the office exports and where the Word template is looked for.
TEST_F(InstalledProgram, HelpTellsOfSafetyUndoPreviewAndOfficeExports) {
    QFile file(Path("share/pistavo/pistavo.hlp"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // simplified() collapses line breaks and runs of spaces, so phrases wrapped across lines in
    // the file still match.
    const QString help = QString::fromUtf8(file.readAll()).simplified();
    for (const char* text :
         {"Das Protokoll ist nicht gespeichert. Trotzdem beenden?",
          "Das Protokoll der letzten Sitzung wurde nicht gespeichert. Wiederherstellen?", "Strg+Z",
          "Rückgängig", "Druckvorschau", "Datei in MS Excel", "Datei in MS Word", "Zeitenprotokoll",
          "$XDG_DATA_HOME/pistavo/pistavo.doc"}) {
        EXPECT_TRUE(help.contains(QString::fromUtf8(text))) << text;
    }
    // This old statement about quitting must no longer appear in the help.
    EXPECT_FALSE(
        help.contains(QStringLiteral("Beim Beenden wird das Protokoll nicht gespeichert")));
}

TEST_F(InstalledProgram, DesktopEntryAndMetainfoPassTheValidators) {
    const ToolRun entry = RunTool("desktop-file-validate",
                                  {Path("share/applications/de.velquor_pistavo.Pistavo.desktop")});
    EXPECT_EQ(entry.exitCode, 0) << entry.output.toStdString();
    // An empty output means the validator found not even a warning.
    EXPECT_TRUE(entry.output.trimmed().isEmpty()) << entry.output.toStdString();
    const ToolRun metainfo = RunTool(
        "appstreamcli",
        {"validate", "--no-net", Path("share/metainfo/de.velquor_pistavo.Pistavo.metainfo.xml")});
    EXPECT_EQ(metainfo.exitCode, 0) << metainfo.output.toStdString();
}

TEST_F(InstalledProgram, MenuEntryStartsTheInstalledProgramByItsPath) {
    QFile entry(Path("share/applications/de.velquor_pistavo.Pistavo.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(entry.readAll()).split(QLatin1Char('\n'));
    // The Exec line starts the program by its quoted absolute path in the prefix, not by a search
    // of PATH.
    EXPECT_TRUE(lines.contains("Exec=\"" + Path("bin/pistavo") + "\""))
        << lines.join('|').toStdString();
    EXPECT_TRUE(lines.contains("Icon=pistavo"));
    EXPECT_TRUE(lines.contains("Name=Velquor-Pistavo"));
}

TEST_F(InstalledProgram, FindsItsFilesInSharePistavo) {
    const QString probe = Path("bin/pathsprobe");
    // Copied into the installed bin folder, the probe resolves paths just as the installed program
    // would. It is removed again after the run.
    ASSERT_TRUE(QFile::copy(QStringLiteral(PISTAVO_PATHS_PROBE), probe));
    const auto found = ProbeFrom(probe);
    QFile::remove(probe);
    // The probe reports canonical paths, so the expectation is canonicalised too, in case the
    // temporary prefix lies behind a symlink.
    const QString data = QFileInfo(Path("share/pistavo")).canonicalFilePath();
    EXPECT_EQ(found.value("help"), data + "/pistavo.hlp");
    EXPECT_EQ(found.value("template"), data + "/pistavo.doc");
    EXPECT_EQ(found.value("bridge"), data + "/unobridge.py");
    EXPECT_TRUE(QFile::exists(found.value("help")));
    EXPECT_TRUE(QFile::exists(found.value("template"))) << "no default Word template installed";
    EXPECT_TRUE(QFile::exists(found.value("bridge")));
}

TEST_F(InstalledProgram, StartsAndKeepsRunning) {
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform needs no display, and a private XDG_CONFIG_HOME keeps the user's own
    // settings out of the run.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(Path("bin/pistavo"), {});
    ASSERT_TRUE(program.waitForStarted());
    // If the program is still running after three seconds, it counts as started; the test then
    // kills it.
    EXPECT_FALSE(program.waitForFinished(3000))
        << "ended early: " << program.readAll().toStdString();
    program.kill();
    program.waitForFinished();
}

TEST(BuildTreeProgram, FindsItsFilesBesideItself) {
    // From the build tree the data files are expected in the probe's own folder.
    const auto found = ProbeFrom(QStringLiteral(PISTAVO_PATHS_PROBE));
    const QString bin = QFileInfo(QStringLiteral(PISTAVO_PATHS_PROBE)).absolutePath();
    EXPECT_EQ(found.value("help"), bin + "/pistavo.hlp");
    EXPECT_EQ(found.value("template"), bin + "/pistavo.doc");
    EXPECT_EQ(found.value("bridge"), bin + "/unobridge.py");
    EXPECT_TRUE(QFile::exists(found.value("help")));
    EXPECT_TRUE(QFile::exists(found.value("template")));
    EXPECT_TRUE(QFile::exists(found.value("bridge")));
}

TEST(ProgramDataDirectory, SharePistavoOnlyWhenItExists) {
    QTemporaryDir prefix;
    ASSERT_TRUE(QDir(prefix.path()).mkpath("bin"));
    // With only bin present, the data directory is bin itself. Once share/pistavo exists beside
    // bin, it takes that folder instead.
    EXPECT_EQ(platform::ProgramDataDirectory(prefix.filePath("bin")), prefix.filePath("bin"));
    ASSERT_TRUE(QDir(prefix.path()).mkpath("share/pistavo"));
    EXPECT_EQ(platform::ProgramDataDirectory(prefix.filePath("bin")),
              prefix.filePath("share/pistavo"));
    // Named after the program file there as well.
    EXPECT_EQ(ProgramPathsFor(prefix.filePath("bin/Zeitnahme")).helpFile,
              prefix.filePath("share/pistavo/Zeitnahme.hlp"));
}

}  // namespace
