// Pages of the options window that are still empty frames: the graphics,
// sound and key-binding pages, declared in their own headers.
#pragma once
#include "ui/dialog/dlgkey.h"
#include "ui/dialog/dlgoptgraphics.h"
#include "ui/dialog/dlgoptsound.h"
