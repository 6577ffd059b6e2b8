/*
 * Runs the setup form modally; the form object lives only until it closes.
 */
#include "dialogs/Dialogs.h"

#include "dialogs/frmSetup.h"

void ShowSetupModally()
{
    frmSetup form;
    form.exec();
}
