// The page of the options window that is still an empty frame: the graphics
// page, declared in its own header.
#pragma once
#include "ui/dialog/dlgoptgraphics.h"
