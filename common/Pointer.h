#pragma once
// Hiding and showing the mouse pointer for the show.

// Lowers the display count until a call leaves it below 0 (at least one call).
void HideMouse();

// Raises the display count until a call leaves it at 0 or more (at least one call).
void ShowMouse();
