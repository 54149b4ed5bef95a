#pragma once

// Installs the canvas's kinds and answers: the layer kinds of the watermarks it draws itself
// (CanvasLayerKinds), the cover's redraw from each video frame, the selected cover's redraw when faces are
// found, and the arc text's guide query. Called once by the application's start-up, on the main thread,
// after the libraries below installed theirs; calling it again changes nothing.
void KwCanvas_Install();
