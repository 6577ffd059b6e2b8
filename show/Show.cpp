#include "show/Show.h"

#include "show/frmSaver.h"

void ShowSaverModally()
{
    // A fresh window for every show: nothing of an earlier one carries over.
    frmSaver saver;
    saver.ShowModal();
}
