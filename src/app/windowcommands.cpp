/*
 * Two helpers that create a button or action owned by the given widget through Qt parenting. Each
 * callback is connected with the created object as context, so the connection ends when that
 * object is destroyed.
 */
#include "app/windowcommands.h"

#include <QAction>
#include <QIcon>
#include <QPixmap>
#include <QToolButton>
#include <QWidget>

#include <utility>

QToolButton* AddWindowButton(QWidget& panel, const QString& name, const QRect& place,
                             const char* const* picture, const QString& tip,
                             std::function<void()> onClick) {
    auto* button = new QToolButton(&panel);
    button->setObjectName(name);
    button->setGeometry(place);
    // picture is an XPM image array, the form QPixmap builds from const char* const*.
    button->setIcon(QIcon(QPixmap(picture)));
    button->setIconSize(QSize(20, 20));
    button->setToolTip(tip);
    button->setFocusPolicy(Qt::NoFocus);  // the run buttons keep the keyboard
    button->show();
    QObject::connect(button, &QToolButton::clicked, button, std::move(onClick));
    return button;
}

QAction* AddWindowKey(QWidget& window, const QString& text, const QString& name,
                      const QKeySequence& key, std::function<void()> onTrigger) {
    auto* action = new QAction(text, &window);
    action->setObjectName(name);
    action->setShortcut(key);
    // The key works only while this top-level window is active, not in other windows.
    action->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(action, &QAction::triggered, action, std::move(onTrigger));
    // Adding the action to the window is what makes its shortcut live, as it sits in no menu.
    window.addAction(action);
    return action;
}
