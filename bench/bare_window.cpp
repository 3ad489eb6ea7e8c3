// The floor for the program's own window: a bare Qt Widgets main window,
// built and started the way the program is (same build, same style), with
// one label in it. Used by startup_bench for start-up time and memory.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QStyleFactory>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("bare window"));
    window.setCentralWidget(new QLabel(QStringLiteral("bare window"), &window));
    window.resize(732, 549);
    window.show();
    return app.exec();
}
