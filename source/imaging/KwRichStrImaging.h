#pragma once

// Installs the imaging library's services for the inline icons of rich text (gRichStrImageServices of
// core/KwRichStr.h): icons are fitted through KwBitmap::NewFitImage, tested with
// KwBitmap::IsMonochrome and tinted with KwBitmap::NewTintedImage. Called once at start-up, on the
// main thread, before rich texts with icons are made; part of KwImaging_Install (KwImagingInstall.h).
void KwImaging_InstallRichStrServices();
