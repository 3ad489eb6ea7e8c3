// Saves what the X server shows of a rectangle of its desktop as a PNG, for
// screenshots of the real program under Xvfb (scripts/audience-screenshot).
//
//   screen-grab out.png x y width height
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: screen-grab out.png x y width height\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    const QRect area(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]),
                     std::atoi(argv[5]));
    QScreen* screen = QGuiApplication::screenAt(area.center());
    if (!screen) {
        std::fprintf(stderr, "screen-grab: no screen at the area's centre\n");
        return 1;
    }
    // Coordinates of a grab of the whole desktop are the screen's own.
    const QPoint at = area.topLeft() - screen->geometry().topLeft();
    const QPixmap shot = screen->grabWindow(0, at.x(), at.y(), area.width(), area.height());
    return shot.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
