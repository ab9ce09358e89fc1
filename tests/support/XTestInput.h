// Pointer and keyboard input made with XTest on $DISPLAY, as a user would make it.
// Each call returns once the server has processed the input. Uses a connection of
// its own, not the framework's.
#pragma once

namespace zeltest {

void movePointer(int x, int y);
void pressButton(int button);   // 1 left, 2 middle, 3 right
void releaseButton(int button);
void clickButton(int button);
void pressKey(unsigned long keysym); // e.g. XK_Shift_L
void releaseKey(unsigned long keysym);

// The pointer's position on the root window as the server reports it.
void pointerPosition(int* x, int* y);

} // namespace zeltest
