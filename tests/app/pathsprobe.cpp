// Prints where the program "pistavo" in this executable's folder finds the
// files it ships with, through the program's own look-up. The install test
// runs it from an installed bin/ folder and from the build tree.
#include "app/programpaths.h"
#include "platform/office/unoautomation.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const ProgramPaths paths =
        ProgramPathsFor(QDir(QCoreApplication::applicationDirPath()).filePath("pistavo"));
    QTextStream out(stdout);
    out << "help=" << paths.helpFile << '\n'
        << "template=" << paths.templateDocPath << '\n'
        << "bridge=" << platform::UnoAutomation::DefaultBridgeScript() << '\n';
    return 0;
}
