// Software drawing and keyboard focus of the download windows: controls draw
// themselves into a 24-bit buffer (blue, green, red; rows from the top) with
// alpha blending, so the windows work before any renderer exists.
#pragma once
#include <cstdint>
#include <vector>

struct DownloadDlgSurface {
    uint8_t *bits;
    int32_t stride;  // in pixels
    int32_t width;
    int32_t height;
};

struct DownloadDlgRect {
    int32_t left, top, right, bottom;
};

// Control flags.
inline constexpr uint32_t DLGCTL_PUSH = 0x1;
inline constexpr uint32_t DLGCTL_DEFAULT = 0x4;
inline constexpr uint32_t DLGCTL_HOVER = 0x8;
inline constexpr uint32_t DLGCTL_TABSTOP = 0x10;
inline constexpr uint32_t DLGCTL_HIGHLIGHT = 0x20;
inline constexpr uint32_t DLGCTL_PRESSED = 0x40;
inline constexpr uint32_t DLGCTL_FOCUS = 0x80;
inline constexpr uint32_t DLGCTL_HOT = 0x100;

// Blends 0xAARRGGBB into one pixel by the colour's alpha.
void DownloadDlgBlend(uint8_t *pixel, uint32_t color);
void DownloadDlgFill(const DownloadDlgSurface &s, const DownloadDlgRect &r, uint32_t color);
void DownloadDlgBorder(const DownloadDlgSurface &s, const DownloadDlgRect &r, int32_t width, uint32_t color);
// Colours in turn along each row, unblended; an empty list draws nothing.
void DownloadDlgPattern(const DownloadDlgSurface &s, const DownloadDlgRect &r, const uint32_t *colors,
                        uint32_t count);
// value 0..4096 of the rectangle's width, from the left.
void DownloadDlgBar(const DownloadDlgSurface &s, const DownloadDlgRect &r, uint32_t color, uint32_t value);
// Frame and fill of a percent bar (its text is drawn by the text layer).
void DownloadDlgPercentBar(const DownloadDlgSurface &s, const DownloadDlgRect &r, uint32_t frame,
                           uint32_t percent);

// Dotted black outline: every other pixel of the edges, corners untouched.
void DownloadDlgFocusDots(const DownloadDlgSurface &s, const DownloadDlgRect &r);
// A raised or sunken face: light bands of width light on the left and top,
// dark bands of width dark (1 or 2) on the right and bottom, the outer dark
// line in shadow when dark is 2; every pixel blended by the face's alpha.
void DownloadDlgBevel(const DownloadDlgSurface &s, const DownloadDlgRect &r, uint32_t face, int32_t light,
                      int32_t dark, int32_t lightDelta, int32_t darkDelta);
// A button's face and frame (not its label): states from its flag word.
// Returns false when the rectangle is too small to draw anything.
bool DownloadDlgButtonFace(const DownloadDlgSurface &s, const DownloadDlgRect &r, uint32_t face, uint32_t flags);
// A bright diagonal band ending at position (x + y) that lightens the
// pixels whose channels all lie between low and high towards peak.
void DownloadDlgShine(const DownloadDlgSurface &s, const DownloadDlgRect &r, uint32_t position, uint32_t peak,
                      uint32_t high, uint32_t low);

// Moves the keyboard focus among controls' flag words: direction 0 keeps it,
// 1 forwards, -1 backwards; the default button shows the highlight unless a
// push button has the focus.
void DownloadDlgFocusMove(std::vector<uint32_t> *flags, int direction);

// One 8-byte BC1 block into 16 colours (0xRRGGBB, row by row); transparent
// entries have their top byte clear, opaque ones 0xFF.
void DownloadDlgExpandBc1(const uint8_t block[8], uint32_t out[16]);
// Tiles a picture of BC1 blocks (width/4 blocks a row) over the rectangle
// from its top-left corner, whole blocks only; shaded multiplies the pixels
// by the picture instead of writing it.
void DownloadDlgPicture(const DownloadDlgSurface &s, const DownloadDlgRect &r, const uint8_t *blocks,
                        uint32_t width, uint32_t height, bool shaded);

// Mouse and keyboard handling over a window's controls (parallel lists in
// drawing order). Each handler returns the command to run, 0 for none.
struct DownloadDlgInput {
    std::vector<uint32_t> flags;
    std::vector<uint32_t> ids;
    std::vector<DownloadDlgRect> rects;
    bool timer;  // the 500 ms hover timer runs
};
enum : uint32_t {
    DLGKEY_ENTER = 1,
    DLGKEY_SPACE,
    DLGKEY_TAB,
    DLGKEY_LEFT,
    DLGKEY_UP,
    DLGKEY_RIGHT,
    DLGKEY_DOWN,
};
uint32_t DownloadDlgKeyDown(DownloadDlgInput *in, uint32_t key, bool shift);
uint32_t DownloadDlgKeyUp(DownloadDlgInput *in, uint32_t key);
uint32_t DownloadDlgMouseDown(DownloadDlgInput *in, int32_t x, int32_t y);
uint32_t DownloadDlgMouseUp(DownloadDlgInput *in, int32_t x, int32_t y);
void DownloadDlgMouseMove(DownloadDlgInput *in, int32_t x, int32_t y);
void DownloadDlgTimer(DownloadDlgInput *in);
