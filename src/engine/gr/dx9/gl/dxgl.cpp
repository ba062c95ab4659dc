#include "engine/gr/dx9/gl/dxgl.h"

IDxSystem *DxGlCreateSystem() {
    return nullptr;
}

const char *DxGlGetError() {
    return "not built";
}
