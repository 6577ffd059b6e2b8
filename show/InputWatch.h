#pragma once
// The input watch: any key with a character, a mouse press, or a mouse movement after
// the first one ends the show. Its state lives as long as the process.

// True from each load of the show window until the first movement has been absorbed.
extern bool FirstMove;
// The last input that was not ignored, in twips; (-1, -1) for a key or a press.
extern float LastX;
extern float LastY;

// Judges one input: a position in twips, or (-1, -1) for a key or a button press.
void CheckInput(float x, float y);
