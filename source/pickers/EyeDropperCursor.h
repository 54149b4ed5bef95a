#pragma once

// The eyedropper's pointer: pushed on the application's override-cursor stack at most once, and popped
// on every way out of the mode (the button, the end or cancel of a canvas press, the page hiding or being
// destroyed). Made once from the image "ColorEyeDropper" with the hot spot at (2, 28); a crosshair when
// the image is missing. Main thread.
namespace EyeDropperCursor {

void Push();
void Pop();
bool IsPushed();

} // namespace EyeDropperCursor
