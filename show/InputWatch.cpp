#include "show/InputWatch.h"

#include "common/Songs.h"
#include "show/frmSaver.h"

bool FirstMove = false;
float LastX = 0;
float LastY = 0;

namespace {

// Stops the song and unloads the show window.
void EndShow()
{
    CloseSong();
    if (frmSaver* saver = frmSaver::loaded())
        saver->Unload();
}

} // namespace

void CheckInput(float x, float y)
{
    // The same pair again is no news, whatever reported it.
    if (x == LastX && y == LastY)
        return;
    LastX = x;
    LastY = y;
    // The window appearing under the pointer can report a movement; the first one is free.
    // Only x tells a key or press from a movement.
    if (FirstMove && x != -1) {
        FirstMove = false;
        return;
    }
    EndShow();
}
