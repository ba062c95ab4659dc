#include "ui/game/compass/compass.h"

#include <algorithm>
#include <cmath>

#include "engine/frame/frapi.h"

void CompassGetDialRect(float w, float h, float rect[4]) {
    const float a = std::min(h / COMPASS_DIAL_SHAPE, w);
    rect[0] = 0;
    rect[1] = h - a;
    rect[2] = h / COMPASS_DIAL_SHAPE;
    rect[3] = h;
}

float CompassDialSide(const float rect[4]) {
    return std::min(rect[2] - rect[0], rect[3] - rect[1]);
}

void CompassWorldToOffset(const float centre[2], const float world[2], float offset[2]) {
    offset[0] = (world[0] - centre[0]) * COMPASS_DIAL_SCALE;
    offset[1] = (world[1] - centre[1]) * COMPASS_DIAL_SCALE;
}

void CompassRotateOffset(const float rotation[2], const float offset[2], float out[2]) {
    const float x = offset[0] * rotation[1] - offset[1] * rotation[0];
    const float y = offset[0] * rotation[0] + offset[1] * rotation[1];
    out[0] = x;
    out[1] = y;
}

float CompassPinOffset(float offset[2], float radius) {
    const float g = std::sqrt(offset[0] * offset[0] + offset[1] * offset[1]);
    if (g > radius) {
        offset[0] = offset[0] * radius / g;
        offset[1] = offset[1] * radius / g;
    }
    return g;
}

void CompassOffsetToClient(const float rect[4], const float rotated[2], float out[2]) {
    const float d = CompassDialSide(rect);
    out[0] = (rotated[0] + 0.5f) * d;
    out[1] = (rotated[1] + 0.5f) * d + rect[1];
}

bool CompassWorldToClient(const CompassDial &dial, const float world[2], float radius, float out[2]) {
    float o[2], r[2];
    CompassWorldToOffset(dial.centre, world, o);
    const bool beyond = radius > 0 && CompassPinOffset(o, radius) > radius;
    CompassRotateOffset(dial.rotation, o, r);
    CompassOffsetToClient(dial.rect, r, out);
    return beyond;
}

void CompassMeasure(float maxW, float maxH, float size[2]) {
    if (maxH < maxW * COMPASS_DIAL_SHAPE) {
        size[0] = maxH / COMPASS_DIAL_SHAPE;
        size[1] = maxH;
    } else if (maxW < maxH / COMPASS_DIAL_SHAPE) {
        size[0] = maxW;
        size[1] = maxW * COMPASS_DIAL_SHAPE;
    } else {
        size[0] = maxW;
        size[1] = maxH;
    }
}

CCompass *CompassGet(FrameId) {
    return nullptr;
}

void CompassTick(CCompass *, float) {}

int32_t CompassProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}
