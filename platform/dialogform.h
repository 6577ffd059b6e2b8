#pragma once
// Fixed dialog windows laid out in twips, with the keyboard rules our dialogs share.

#include "platform/screen.h"

#include <QDialog>
#include <QFont>
#include <QString>

class QKeyEvent;
class QWidget;

namespace platform::dialogform {

// Layouts are stored in the screen's twips.
using screen::kTwipsPerPixel;

// A fixed-size dialog window. Esc does nothing, and Enter acts only while a push
// button has the focus, as a click on that button; neither closes the window by itself.
// When a modal window shown over it closes, it takes the keyboard back.
// Push buttons inside are never default or auto-default: QDialog would otherwise make
// the first one the default and let Enter click it from anywhere.
class DialogForm : public QDialog {
    Q_OBJECT
public:
    // kind Qt::Window: a window of its own with a task-bar button.
    // kind Qt::Dialog: a window owned by parent, without a task-bar button.
    // Either way: title bar with icon, system menu and close box, no minimise or maximise box.
    DialogForm(QWidget* parent, Qt::WindowType kind);

    // Puts the window's outer top-left corner (its frame, where the window manager
    // draws one) at this screen point. The window manager has the last word.
    void placeAt(int leftTwips, int topTwips);

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// family at points, falling back to fallbackFamily (then to the generic face of
// hint) where family is not installed.
QFont namedFont(const QString& family, const QString& fallbackFamily, QFont::StyleHint hint, double points,
                bool bold, bool underline);

} // namespace platform::dialogform
