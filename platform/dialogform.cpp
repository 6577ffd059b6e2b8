#include "platform/dialogform.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QStringList>

namespace platform::dialogform {
namespace {

// The face of every control that names none: a plain sans serif at 8.25 points.
QFont defaultDialogFont()
{
    return namedFont(QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans"), QFont::SansSerif, 8.25,
                     false, false);
}

} // namespace

DialogForm::DialogForm(QWidget* parent, Qt::WindowType kind)
    : QDialog(parent, kind | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint)
{
    setFont(defaultDialogFont());
}

void DialogForm::placeAt(int leftTwips, int topTwips)
{
    // A window's move() places its frame, not its client area.
    move(screen::toPixels(leftTwips), screen::toPixels(topTwips));
}

bool DialogForm::event(QEvent* event)
{
    // A closed show window leaves the keyboard with no one (it had grabbed it); without
    // this the dialog's access keys would do nothing until it is clicked.
    if (event->type() == QEvent::WindowUnblocked && isVisible())
        activateWindow();
    return QDialog::event(event);
}

void DialogForm::showEvent(QShowEvent* event)
{
    // Buttons made after construction (or by a form file) default to auto-default in a dialog.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    QDialog::showEvent(event);
}

void DialogForm::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // A focused push button passes Enter on to us; other controls take it as nothing.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget()); button && button->isEnabled())
            button->click();
        return;
    }
    // Not QDialog's handler: it would close the window on Esc.
    event->ignore();
}

QFont namedFont(const QString& family, const QString& fallbackFamily, QFont::StyleHint hint, double points,
                bool bold, bool underline)
{
    QFont font;
    font.setFamilies(QStringList{family, fallbackFamily});
    font.setStyleHint(hint);
    font.setPointSizeF(points);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setItalic(false);
    font.setUnderline(underline);
    return font;
}

} // namespace platform::dialogform
