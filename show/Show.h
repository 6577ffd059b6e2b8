#pragma once
// The show as its openers see it.

// Loads frmSaver, shows it modally and returns once it has been unloaded.
void ShowSaverModally();
