// The game screen's panels name some game-client calls differently from the
// client libraries that provide them; these forward each name to its call.
// One section per panel group keeps additions apart.
#pragma once
#include <cstdint>

// ---- Guild window ----


// ---- Attributes window ----


// ---- Observer, tournaments ----


// ---- PvP items, score chart ----


// ---- Books, credits, feats ----

