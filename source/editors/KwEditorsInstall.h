#pragma once

#include "appkit/KwPagePresentation.h"

#include <cstdint>

// The editors' one install, called by the application's start-up after the shell's, on the main thread:
// registers the editor pages by their page ids ("TextWatermarkPanel" ... "CensorWatermarkPage"). A kind
// whose own editor page is not registered yet gets the base editor page, which edits what every kind
// shares. Calling it again changes nothing.
void KwEditors_Install();

// Registers the editor page of a kind under the kind's page id.
void KwEditors_RegisterKindPage(int32_t type, KwPageFactory factory);
