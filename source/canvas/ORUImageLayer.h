#pragma once

#include "ORUShadowLayer.h"

// A plain layer with the shadow effect over what its content drawer (its delegate) draws. Its contents
// picture, background and sublayers are drawn as for any layer; the effect applies to the drawer's
// content only.
class ORUImageLayer : public ORUShadowLayer<KwLayer>
{};
