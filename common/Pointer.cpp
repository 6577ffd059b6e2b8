/*
 * Steps the shared pointer display count past 0 to hide or show the pointer.
 */
#include "common/Pointer.h"

#include "platform/cursor.h"

void HideMouse()
{
    while (platform::cursor::ShowCursor(false) >= 0) {
    }
}

void ShowMouse()
{
    while (platform::cursor::ShowCursor(true) < 0) {
    }
}
