/*
 * PrepareWindowSystem only sets an environment variable and must run before QApplication is built;
 * CreateProgramStyle returns a new Fusion-based proxy style that draws two toolbar extension icons
 * itself.
 */
#include "app/windowsystem.h"

#include <QByteArray>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QtGlobal>

void PrepareWindowSystem() {
    // A value the user set, even one turning shared memory back on, is left unchanged.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) {
        qputenv("QT_XCB_NO_MITSHM", QByteArray("1"));
    }
}

namespace {

class ProgramStyle : public QProxyStyle {
  public:
    // QProxyStyle takes ownership of the Fusion style it wraps.
    ProgramStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option,
                       const QWidget* widget) const override {
        if (icon == SP_ToolBarHorizontalExtensionButton) {
            // The arrow comes from the style's own drawPrimitive, painted onto a transparent 16x16
            // pixmap.
            return Arrow(PE_IndicatorArrowRight);
        }
        if (icon == SP_ToolBarVerticalExtensionButton) {
            return Arrow(PE_IndicatorArrowDown);
        }
        return QProxyStyle::standardIcon(icon, option, widget);
    }

  private:
    QIcon Arrow(PrimitiveElement arrow) const {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        QStyleOption option;
        option.rect = pixmap.rect();
        // Enabled state, so the arrow is painted in its normal rather than greyed colour.
        option.state = State_Enabled;
        drawPrimitive(arrow, &option, &painter);
        return QIcon(pixmap);
    }
};

}  // namespace

QStyle* CreateProgramStyle() {
    return new ProgramStyle();
}
