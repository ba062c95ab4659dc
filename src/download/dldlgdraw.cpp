/*
 * Paints the dialog's shapes and pictures straight into a 24-bit pixel buffer, and turns key and
 * mouse events into changes of the control flags. The drawing functions keep no state: they blend
 * over, replace or brighten what is already there, so the order of calls decides the result. The
 * input functions share one DownloadDlgInput, whose flags, ids and rects hold one entry per
 * control. A press only sets a flag; the control's id comes back as a command when the key or
 * button is released.
 */
#include "download/dldlgdraw.h"

#include <algorithm>

#include "download/dlapi.h"

namespace {

// The rectangle limited to the surface, so untrusted sizes never write outside it.
DownloadDlgRect Clip(const DownloadDlgSurface &s, const DownloadDlgRect &r) {
    // A rectangle wholly outside comes back with its end at or before its start, and the callers'
    // loops then do nothing.
    return {std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, s.width), std::min(r.bottom, s.height)};
}

// The stride counts pixels, not bytes. No bounds are checked here, so the caller must have limited
// x and y.
uint8_t *Pixel(const DownloadDlgSurface &s, int32_t x, int32_t y) {
    return s.bits + (int64_t(y) * s.stride + x) * 3;
}

void Put(uint8_t *pixel, uint32_t color) {
    pixel[0] = uint8_t(color);
    pixel[1] = uint8_t(color >> 8);
    pixel[2] = uint8_t(color >> 16);
}

}  // namespace

// The colour's top byte is its weight: 255 replaces the pixel, 0 leaves it. Adding 128 helps the
// rounding: 200 at weight 128 over 100 gives 38428 / 255 = 150.
void DownloadDlgBlend(uint8_t *pixel, uint32_t color) {
    const uint32_t a = color >> 24;
    for (int c = 0; c < 3; ++c) {
        uint32_t from = (color >> (8 * c)) & 0xFF;
        pixel[c] = uint8_t((from * a + pixel[c] * (255 - a) + 128) / 255);
    }
}

void DownloadDlgFill(const DownloadDlgSurface &s, const DownloadDlgRect &r, uint32_t color) {
    DownloadDlgRect c = Clip(s, r);
    for (int32_t y = c.top; y < c.bottom; ++y)
        for (int32_t x = c.left; x < c.right; ++x)
            DownloadDlgBlend(Pixel(s, x, y), color);
}

// The four strips must not overlap, or a translucent colour would be blended twice at the corners.
// With height 3 and w = 2 the top strip takes rows 0 and 1, and the bottom one only row 2.
void DownloadDlgBorder(const DownloadDlgSurface &s, const DownloadDlgRect &r, int32_t w, uint32_t color) {
    const int32_t innerTop = std::min(r.top + w, r.bottom);
    const int32_t innerBottom = std::max(r.bottom - w, innerTop);
    DownloadDlgFill(s, {r.left, r.top, r.right, innerTop}, color);
    DownloadDlgFill(s, {r.left, innerBottom, r.right, r.bottom}, color);
    const int32_t leftEnd = std::min(r.left + w, r.right);
    DownloadDlgFill(s, {r.left, innerTop, leftEnd, innerBottom}, color);
    DownloadDlgFill(s, {std::max(r.right - w, leftEnd), innerTop, r.right, innerBottom}, color);
}

void DownloadDlgPattern(const DownloadDlgSurface &s, const DownloadDlgRect &r, const uint32_t *colors,
                        uint32_t count) {
    if (count < 1)
        return;
    DownloadDlgRect c = Clip(s, r);
    for (int32_t y = c.top; y < c.bottom; ++y)
        for (int32_t x = c.left; x < c.right; ++x)
            Put(Pixel(s, x, y), colors[uint32_t(x - r.left) % count]);
}

void DownloadDlgBar(const DownloadDlgSurface &s, const DownloadDlgRect &r, uint32_t color, uint32_t value) {
    value = std::min(value, DOWNLOAD_PROGRESS_DONE);
    const int64_t width = r.right - r.left;
    if (width <= 0)
        return;
    // The shift makes 4096 the full width: a 200-pixel bar at value 1024 fills 50 pixels.
    DownloadDlgFill(s, {r.left, r.top, r.left + int32_t((width * value) >> 12), r.bottom}, color);
}

void DownloadDlgPercentBar(const DownloadDlgSurface &s, const DownloadDlgRect &r, uint32_t frame,
                           uint32_t percent) {
    percent = std::min(percent, 100u);
    DownloadDlgBorder(s, r, 2, frame);
    const int64_t inner = int64_t(r.right - r.left) - 4;
    if (inner <= 0)
        return;
    // Rounds to the nearest pixel inside the 2-pixel frame: a width of 54 leaves 50, and 25
    // percent gives (1250 + 50) / 100 = 13.
    int32_t right = r.left + 2 + int32_t((percent * inner + 50) / 100);
    right = std::min(right, r.right - 2);
    if (right > r.left + 2 && r.bottom - 2 > r.top + 2)
        DownloadDlgFill(s, {r.left + 2, r.top + 2, right, r.bottom - 2}, frame);
}

// Marks every second pixel of the outline and leaves out the corners: a width of 8 gets dots at 1,
// 3 and 5. Positions count from r itself, so clipping does not shift the pattern.
void DownloadDlgFocusDots(const DownloadDlgSurface &s, const DownloadDlgRect &r) {
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    const DownloadDlgRect c = Clip(s, r);
    auto dot = [&](int32_t x, int32_t y) {
        if (x >= c.left && x < c.right && y >= c.top && y < c.bottom)
            DownloadDlgBlend(Pixel(s, x, y), 0xFF000000u);
    };
    for (int32_t x = 1; x <= w - 2; x += 2) {
        dot(r.left + x, r.top);
        if (h > 1)
            dot(r.left + x, r.bottom - 1);
    }
    for (int32_t y = 1; y <= h - 2; y += 2) {
        dot(r.left, r.top + y);
        if (w > 1)
            dot(r.right - 1, r.top + y);
    }
}

namespace {

uint32_t Shift(uint32_t color, int32_t delta) {
    uint32_t out = color & 0xFF000000u;
    for (int c = 0; c < 3; ++c) {
        int32_t v = int32_t((color >> (8 * c)) & 0xFF) + delta;
        out |= uint32_t(std::clamp(v, 0, 255)) << (8 * c);
    }
    return out;
}

// The mask drops the bit that each shifted channel pushes into the top of the one below.
uint32_t Halve(uint32_t color) {
    return (color & 0xFF000000u) | ((color >> 1) & 0x7F7F7Fu);
}

}  // namespace

// The light band at the left and top is a pixels wide, the dark one at the right and bottom b
// pixels. A dark band of 2 is split into a dark inner line and an outer line at half that
// brightness.
void DownloadDlgBevel(const DownloadDlgSurface &s, const DownloadDlgRect &r, uint32_t face, int32_t a, int32_t b,
                      int32_t lightDelta, int32_t darkDelta) {
    const uint32_t light = Shift(face, lightDelta), dark = Shift(face, darkDelta), shadow = Halve(dark);
    const int32_t W = r.right - r.left, H = r.bottom - r.top;
    auto fill = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t color) {
        DownloadDlgFill(s, {r.left + x0, r.top + y0, r.left + x1, r.top + y1}, color);
    };
    fill(0, 0, a, H - b + 1, light);            // left band, down to row H - b
    fill(a, 0, W - b, a, light);                // top band
    fill(a, a, W - b, H - b, face);             // face
    if (b == 2) {
        fill(a, H - 2, W - b, H - 1, dark);
        fill(a, H - 1, W - b, H, shadow);
        fill(W - 2, a - 1, W - 1, H - 1, dark);  // right band's inner column
        fill(W - 1, a - 1, W, H, shadow);        // outer column
        fill(W - 2, H - 1, W - 1, H, shadow);    // the band's part of the last row
    } else {
        fill(a, H - b, W - b, H, dark);
        fill(W - b, a - 1, W, H, dark);
    }
}

// Returns false, with nothing drawn, if a side is below 2 pixels. A face channel of 0xC0 gives a
// raised button light 0xFF, dark 0x80 and shadow 0x40; when pressed, the light edge is 0x80 too.
// The pressed band shrinks to 1 beside the 1-pixel highlight outline, so the total stays 2.
bool DownloadDlgButtonFace(const DownloadDlgSurface &s, const DownloadDlgRect &r, uint32_t face, uint32_t flags) {
    if (r.right - r.left < 2 || r.bottom - r.top < 2)
        return false;
    const bool highlight = flags & DLGCTL_HIGHLIGHT;
    DownloadDlgRect inner = r;
    if (highlight) {
        DownloadDlgBorder(s, r, 1, 0xFF000000u);
        inner = {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    }
    if (flags & DLGCTL_PRESSED) {
        const int32_t band = highlight ? 1 : 2;
        DownloadDlgBevel(s, inner, face, band, band, -64, -64);
    } else {
        DownloadDlgBevel(s, inner, face, 1, 2, 64, -64);
    }
    return true;
}

// Brightens a diagonal band, measured as x + y from the corner of r. The gain peaks at position -
// 64 and falls to 0 on both sides: for position 200, offset 136 gets all of peak - high and offset
// 167 gets 32/63 of it. Pixels change in place, so the picture below must be redrawn for each
// frame.
void DownloadDlgShine(const DownloadDlgSurface &s, const DownloadDlgRect &r, uint32_t position, uint32_t peak,
                      uint32_t high, uint32_t low) {
    if (!position)
        return;
    const DownloadDlgRect c = Clip(s, r);
    const int64_t pos = position;
    for (int32_t y = c.top; y < c.bottom; ++y) {
        for (int32_t x = c.left; x < c.right; ++x) {
            const int64_t d = int64_t(x - r.left) + (y - r.top);
            if (d <= pos - 128 || d >= pos)
                continue;
            const int64_t h = std::min<int64_t>(d + 64 - pos < 0 ? pos - d - 64 : d + 64 - pos, 63);
            uint8_t *p = Pixel(s, x, y);
            bool inside = true;
            for (int ch = 0; ch < 3; ++ch) {
                uint32_t lo = (low >> (8 * ch)) & 0xFF, hi = (high >> (8 * ch)) & 0xFF;
                inside &= p[ch] >= lo && p[ch] <= hi;
            }
            if (!inside)
                continue;
            for (int ch = 0; ch < 3; ++ch) {
                int32_t grow = (int32_t((peak >> (8 * ch)) & 0xFF) - int32_t((high >> (8 * ch)) & 0xFF)) *
                               int32_t(63 - h) / 63;
                p[ch] = uint8_t(std::clamp(p[ch] + grow, 0, 255));
            }
        }
    }
}

// Moves the focus in one pass that also clears the old marks. Direction 0 keeps the focused
// control or takes the first tab stop; the others step and wrap. With tab stops at 1, 3 and 5,
// going forward from 5 finds no successor and falls back to 1.
void DownloadDlgFocusMove(std::vector<uint32_t> *flags, int direction) {
    std::vector<uint32_t> &f = *flags;
    const size_t none = f.size();
    size_t defaultButton = none, firstTab = none, lastTab = none, chosen = none, previousTab = none;
    bool takeNext = false;
    for (size_t i = 0; i < f.size(); ++i) {
        const bool tab = f[i] & DLGCTL_TABSTOP;
        if (defaultButton == none && (f[i] & DLGCTL_DEFAULT))
            defaultButton = i;
        if (tab && firstTab == none)
            firstTab = i;
        // Tested before takeNext can be set for this control, so the focused one is never its own
        // successor.
        if (takeNext && tab && chosen == none) {
            chosen = i;
            takeNext = false;
        }
        if ((f[i] & DLGCTL_FOCUS) && chosen == none) {
            if (direction == 0)
                chosen = i;
            else if (direction > 0)
                takeNext = true;
            else if (previousTab != none)
                chosen = previousTab;
        }
        if (tab) {
            lastTab = i;
            previousTab = i;
        }
        f[i] &= ~(DLGCTL_FOCUS | DLGCTL_HIGHLIGHT);
    }
    if (chosen == none)
        chosen = direction < 0 ? lastTab : firstTab;
    if (chosen != none) {
        f[chosen] |= DLGCTL_FOCUS;
        if (f[chosen] & DLGCTL_PUSH) {
            f[chosen] |= DLGCTL_HIGHLIGHT;
            return;
        }
    }
    // Without a focused push control the highlight returns to the first default button, which
    // Enter then presses.
    if (defaultButton != none)
        f[defaultButton] |= DLGCTL_HIGHLIGHT;
}

namespace {

// Copies the high bits into the low ones, so that 31 and 63 both widen to exactly 255.
uint32_t Widen565(uint16_t c) {
    uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    return 0xFF000000u | ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}

uint32_t Mix(uint32_t a, uint32_t b, uint32_t wa, uint32_t wb, uint32_t div) {
    uint32_t out = 0xFF000000u;
    for (int c = 0; c < 3; ++c) {
        uint32_t ca = (a >> (8 * c)) & 0xFF, cb = (b >> (8 * c)) & 0xFF;
        out |= ((ca * wa + cb * wb) / div) << (8 * c);
    }
    return out;
}

}  // namespace

void DownloadDlgExpandBc1(const uint8_t block[8], uint32_t out[16]) {
    const uint16_t e0 = uint16_t(block[0] | block[1] << 8), e1 = uint16_t(block[2] | block[3] << 8);
    uint32_t table[4];
    table[0] = Widen565(e0);
    table[1] = Widen565(e1);
    // The numeric order of the endpoints selects the mode: a larger first one gives two mixes at
    // thirds, otherwise there is one midpoint and a clear entry 3.
    if (e0 > e1) {
        table[2] = Mix(table[0], table[1], 2, 1, 3);
        table[3] = Mix(table[0], table[1], 1, 2, 3);
    } else {
        table[2] = Mix(table[0], table[1], 1, 1, 2);
        table[3] = 0;
    }
    const uint32_t bits = uint32_t(block[4]) | uint32_t(block[5]) << 8 | uint32_t(block[6]) << 16 |
                          uint32_t(block[7]) << 24;
    for (int i = 0; i < 16; ++i)
        out[i] = table[(bits >> (2 * i)) & 3];
}

// Repeats the picture over r in whole 4 by 4 blocks, so a remainder of 1 to 3 pixels at the right
// or bottom stays unpainted. Shaded mode multiplies the pixel by the texel: 200 under a texel of
// 208 becomes 163.
void DownloadDlgPicture(const DownloadDlgSurface &s, const DownloadDlgRect &r, const uint8_t *blocks,
                        uint32_t width, uint32_t height, bool shaded) {
    const uint32_t across = width / 4, down = height / 4;
    if (!across || !down)
        return;
    for (int32_t by = r.top; by + 4 <= r.bottom; by += 4) {
        for (int32_t bx = r.left; bx + 4 <= r.right; bx += 4) {
            uint32_t row = uint32_t((by - r.top) / 4) % down, col = uint32_t((bx - r.left) / 4) % across;
            uint32_t texels[16];
            DownloadDlgExpandBc1(blocks + (size_t(row) * across + col) * 8, texels);
            for (int i = 0; i < 16; ++i) {
                int32_t x = bx + i % 4, y = by + i / 4;
                if (!(texels[i] >> 24) || x < 0 || y < 0 || x >= s.width || y >= s.height)
                    continue;
                uint8_t *p = Pixel(s, x, y);
                for (int c = 0; c < 3; ++c) {
                    uint32_t t = (texels[i] >> (8 * c)) & 0xFF;
                    p[c] = uint8_t(shaded ? (p[c] * t + 128) / 255 : t);
                }
            }
        }
    }
}

namespace {

constexpr size_t NONE = size_t(-1);

// Searches from the back so that the control painted last wins. The right and bottom edges lie
// outside.
size_t Hit(const DownloadDlgInput &in, int32_t x, int32_t y) {
    for (size_t i = in.rects.size(); i-- > 0;) {
        const DownloadDlgRect &r = in.rects[i];
        if (r.left <= x && x < r.right && r.top <= y && y < r.bottom)
            return i;
    }
    return NONE;
}

size_t FindFlags(const DownloadDlgInput &in, uint32_t bits) {
    for (size_t i = 0; i < in.flags.size(); ++i)
        if ((in.flags[i] & bits) == bits)
            return i;
    return NONE;
}

void Press(DownloadDlgInput *in, size_t i) {
    if (i != NONE)
        in->flags[i] |= DLGCTL_PRESSED;
}

// A control gives its command only if it was the one pressed, so releasing the mouse elsewhere
// cancels. Id 0 gives no command.
uint32_t Activate(DownloadDlgInput *in, size_t i) {
    uint32_t command = 0;
    if (i != NONE && (in->flags[i] & DLGCTL_PRESSED) && in->ids[i])
        command = in->ids[i];
    for (uint32_t &f : in->flags)
        f &= ~DLGCTL_PRESSED;
    return command;
}

}  // namespace

// Enter presses the focused push control or else the highlighted one; Space accepts only the
// focused one. The remaining keys move the focus, but not while something is pressed, so the
// release still meets the same state.
uint32_t DownloadDlgKeyDown(DownloadDlgInput *in, uint32_t key, bool shift) {
    in->timer = false;
    if (key == DLGKEY_ENTER) {
        size_t i = FindFlags(*in, DLGCTL_FOCUS | DLGCTL_PUSH);
        Press(in, i != NONE ? i : FindFlags(*in, DLGCTL_HIGHLIGHT | DLGCTL_PUSH));
    } else if (key == DLGKEY_SPACE) {
        Press(in, FindFlags(*in, DLGCTL_FOCUS | DLGCTL_PUSH));
    } else if (FindFlags(*in, DLGCTL_PRESSED) == NONE) {
        bool back = (key == DLGKEY_TAB && shift) || key == DLGKEY_LEFT || key == DLGKEY_UP;
        DownloadDlgFocusMove(&in->flags, back ? -1 : 1);
    }
    return 0;
}

uint32_t DownloadDlgKeyUp(DownloadDlgInput *in, uint32_t key) {
    if (key != DLGKEY_ENTER && key != DLGKEY_SPACE)
        return 0;
    size_t i = FindFlags(*in, DLGCTL_PRESSED | DLGCTL_PUSH);
    return i == NONE ? 0 : Activate(in, i);
}

uint32_t DownloadDlgMouseDown(DownloadDlgInput *in, int32_t x, int32_t y) {
    in->timer = false;
    Press(in, Hit(*in, x, y));
    return 0;
}

uint32_t DownloadDlgMouseUp(DownloadDlgInput *in, int32_t x, int32_t y) { return Activate(in, Hit(*in, x, y)); }

void DownloadDlgMouseMove(DownloadDlgInput *in, int32_t x, int32_t y) {
    size_t hot = Hit(*in, x, y);
    if (hot != NONE && !(in->flags[hot] & DLGCTL_HOVER))
        hot = NONE;
    size_t old = FindFlags(*in, DLGCTL_HOT);
    if (hot == old)
        return;
    if (old != NONE)
        in->flags[old] &= ~DLGCTL_HOT;
    if (hot != NONE)
        in->flags[hot] |= DLGCTL_HOT;
    // Reached only when the hot control changed, so moving within one control does not disturb a
    // running wait.
    in->timer = hot != NONE;
}

// After the hover wait the focus follows the pointer. The highlight stays where it was, but Enter
// looks for a focused push control first and so acts on the hot one.
void DownloadDlgTimer(DownloadDlgInput *in) {
    size_t hot = FindFlags(*in, DLGCTL_HOT);
    size_t focus = FindFlags(*in, DLGCTL_FOCUS);
    if (hot == NONE || hot == focus)
        return;
    if (focus != NONE)
        in->flags[focus] &= ~DLGCTL_FOCUS;
    in->flags[hot] |= DLGCTL_FOCUS;
}
