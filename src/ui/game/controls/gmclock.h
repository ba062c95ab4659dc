// The recharge clock drawn over a square icon: a translucent dark fan over
// the part of the icon whose time has not yet run, shrinking clockwise from
// twelve o'clock as time passes. Not a frame: it owns a dynamic vertex set
// and hands its user one model (the user scales it and closes it).
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"
#include "engine/gr/grdyn.h"

HANDLE_DECLARE(HGrModel);

inline constexpr uint32_t GM_CLOCK_FVF = 0x109;  // position, diffuse, one texture coordinate set
inline constexpr uint32_t GM_CLOCK_COLOR = 0xA0000000;
inline constexpr uint32_t GM_CLOCK_MATERIAL_FLAGS = 0x3E0;
inline constexpr uint32_t GM_CLOCK_CATEGORY = 6;
// Sides of the square: 0 x = x0, 1 y = y0, 2 x = x1, 3 y = y1 (the top).
inline constexpr uint32_t GM_CLOCK_SIDES = 4;

struct GmClockVertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};

class CGmClock {
public:
    explicit CGmClock(float seconds);
    ~CGmClock();
    CGmClock(const CGmClock &) = delete;
    CGmClock &operator=(const CGmClock &) = delete;

    // The model over rect (model units); the caller owns it.
    HGrModel CreateModel(const FrameRect &rect);
    void Set(float elapsedSeconds, float seconds);
    // False once the sweep is complete.
    bool Advance(float deltaSeconds);

    // Where the sweep hand meets one side; t is the tangent of the angle
    // (+-1 gives the corners).
    static FramePoint GetSidePoint(const FrameRect &rect, uint32_t side, float t);
    // Live clocks (tests).
    static uint32_t GetCount();

    float GetElapsed() const { return m_elapsedSeconds; }
    float GetSeconds() const { return m_seconds; }
    HGrDynaset GetDynaset() const { return m_dynaset; }

private:
    void Rebuild();

    HGrDynaset m_dynaset = nullptr;
    float m_elapsedSeconds = 0;
    FrameRect m_rect{};
    float m_seconds;
};
