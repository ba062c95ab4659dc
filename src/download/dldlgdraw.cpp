#include "download/dldlgdraw.h"

#include <algorithm>

#include "download/dlapi.h"

namespace {

// The rectangle limited to the surface, so untrusted sizes never write outside it.
DownloadDlgRect Clip(const DownloadDlgSurface &s, const DownloadDlgRect &r) {
    return {std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, s.width), std::min(r.bottom, s.height)};
}

uint8_t *Pixel(const DownloadDlgSurface &s, int32_t x, int32_t y) {
    return s.bits + (int64_t(y) * s.stride + x) * 3;
}

void Put(uint8_t *pixel, uint32_t color) {
    pixel[0] = uint8_t(color);
    pixel[1] = uint8_t(color >> 8);
    pixel[2] = uint8_t(color >> 16);
}

}  // namespace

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
    DownloadDlgFill(s, {r.left, r.top, r.left + int32_t((width * value) >> 12), r.bottom}, color);
}

void DownloadDlgPercentBar(const DownloadDlgSurface &s, const DownloadDlgRect &r, uint32_t frame,
                           uint32_t percent) {
    percent = std::min(percent, 100u);
    DownloadDlgBorder(s, r, 2, frame);
    const int64_t inner = int64_t(r.right - r.left) - 4;
    if (inner <= 0)
        return;
    int32_t right = r.left + 2 + int32_t((percent * inner + 50) / 100);
    right = std::min(right, r.right - 2);
    if (right > r.left + 2 && r.bottom - 2 > r.top + 2)
        DownloadDlgFill(s, {r.left + 2, r.top + 2, right, r.bottom - 2}, frame);
}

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
    if (defaultButton != none)
        f[defaultButton] |= DLGCTL_HIGHLIGHT;
}
