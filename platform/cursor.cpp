#include "platform/cursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace platform::cursor {
namespace {
int g_count = 0;
bool g_blank = false;

// An application-wide override cursor covers every window, also those made later.
void apply()
{
    const bool wantBlank = g_count < 0;
    if (wantBlank == g_blank || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    if (wantBlank)
        QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
    else
        QGuiApplication::restoreOverrideCursor();
    g_blank = wantBlank;
}
} // namespace

int ShowCursor(bool show)
{
    g_count += show ? 1 : -1;
    apply();
    return g_count;
}

int displayCount()
{
    return g_count;
}

} // namespace platform::cursor
