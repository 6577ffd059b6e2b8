#pragma once
// The setup dialog as Main sees it.

// Loads frmSetup, shows it modally and returns once it has been unloaded
// (its Ok button ends the process itself).
void ShowSetupModally();
