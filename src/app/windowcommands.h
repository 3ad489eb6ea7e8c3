#pragma once

#include <QKeySequence>
#include <QRect>
#include <QString>

#include <functional>

class QAction;
class QToolButton;
class QWidget;

// A tool button of the command panel that opens a window of its own: its
// picture, its tip, and no keyboard focus, so that the run buttons keep it.
QToolButton* AddWindowButton(QWidget& panel, const QString& name, const QRect& place,
                             const char* const* picture, const QString& tip,
                             std::function<void()> onClick);

// A command of the main window on a key of its own, working while the main
// window is the active one.
QAction* AddWindowKey(QWidget& window, const QString& text, const QString& name,
                      const QKeySequence& key, std::function<void()> onTrigger);
