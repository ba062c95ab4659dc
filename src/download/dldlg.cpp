/*
 * Runs dialog windows whose controls are painted in software, and makes the built-in pictures they
 * show. Layout rows go through Add into four parallel lists, one of drawing data and three of
 * input state, with one index per control. Platform events enter through OnInput, which updates
 * the input state, asks for a redraw and then passes any command to OnCommand; the next OnIdle
 * repaints, and OnPaint lends Draw the pixel buffer. Create must come before AddBackdrop, which
 * places its controls by the stored window size.
 */
#include "download/dldlg.h"

#include <algorithm>
#include <cstring>

#include "base/os/exe/errdump/ederror.h"
#include "base/os/exe/exeapi.h"
#include "base/os/osshell.h"
#include "base/os/ossysinfo.h"
#include "const/consttext.h"

namespace {

DownloadDlgDriver s_driver;
void (*s_sleep)(uint32_t ms) = ExeSleep;

// Nine fonts: sizes 15, 18 and 22 crossed with regular, bold, underlined.
constexpr int FONT_SIZES[3] = {15, 18, 22};

// Gives the place of a font in the order Create adds them, so the two must change together. The
// larger size wins if both size flags are set, and underline wins over bold. DLGFMT_SIZE18 with
// DLGFMT_BOLD gives 1 * 3 + 1 = 4, the bold font of size 18.
unsigned FontIndex(uint32_t format) {
    unsigned row = (format & DLGFMT_SIZE22) ? 2 : (format & DLGFMT_SIZE18) ? 1 : 0;
    unsigned style = (format & DLGFMT_UNDERLINE) ? 2 : (format & DLGFMT_BOLD) ? 1 : 0;
    return row * 3 + style;
}

// ---- built-in pictures: simple shapes encoded as BC1 blocks

struct Texel {
    uint32_t rgb;
    bool opaque;
};
using PictureProc = Texel (*)(uint32_t x, uint32_t y);

uint16_t To565(uint32_t rgb) {
    return uint16_t(((rgb >> 19) & 31) << 11 | ((rgb >> 10) & 63) << 5 | ((rgb >> 3) & 31));
}

uint32_t Luma(uint32_t rgb) {
    return ((rgb >> 16) & 0xFF) * 3 + ((rgb >> 8) & 0xFF) * 6 + (rgb & 0xFF);
}

uint32_t Distance(uint32_t a, uint32_t b) {
    uint32_t d = 0;
    for (int c = 0; c < 3; ++c) {
        int32_t e = int32_t((a >> (8 * c)) & 0xFF) - int32_t((b >> (8 * c)) & 0xFF);
        d += uint32_t(e * e);
    }
    return d;
}

// Packs 16 texels into one 8-byte BC1 block: the brightest and darkest opaque texels become the
// endpoints, then each texel takes the nearest table entry. If no texel is opaque, both endpoints
// stay 0 and each index is 3, so the block decodes as fully clear.
void EncodeBlock(const Texel texels[16], uint8_t out[8]) {
    uint32_t lo = 0xFFFFFFFFu, hi = 0, loRgb = 0, hiRgb = 0;
    bool anyClear = false, anyOpaque = false;
    for (int i = 0; i < 16; ++i) {
        if (!texels[i].opaque) {
            anyClear = true;
            continue;
        }
        anyOpaque = true;
        uint32_t l = Luma(texels[i].rgb);
        if (l < lo) {
            lo = l;
            loRgb = texels[i].rgb;
        }
        if (l >= hi) {
            hi = l;
            hiRgb = texels[i].rgb;
        }
    }
    uint16_t e0 = To565(hiRgb), e1 = To565(loRgb);
    // Four colours need e0 > e1; three colours (with a clear entry) e0 <= e1.
    bool three = anyClear || e0 == e1;
    // Brightness order need not match the numeric order that selects the mode. Pure green is
    // brighter than pure red, yet 0x07E0 is below 0xF800, so that pair must be swapped to get four
    // colours.
    if (three ? e0 > e1 : e0 < e1)
        std::swap(e0, e1);
    uint8_t endpoints[8] = {uint8_t(e0), uint8_t(e0 >> 8), uint8_t(e1), uint8_t(e1 >> 8), 0, 0, 0, 0};
    // The four entries as the decoder makes them: a block of each index in turn.
    uint32_t palette[16];
    uint32_t entries[4];
    uint8_t probe[8];
    std::memcpy(probe, endpoints, 4);
    for (uint32_t k = 0; k < 4; ++k) {
        // Repeats the index in all four 2-bit fields of a byte: 2 gives 0xAA. Asking the decoder
        // itself keeps the search below in step with its rounding.
        uint8_t bits = uint8_t(k | k << 2 | k << 4 | k << 6);
        probe[4] = probe[5] = probe[6] = probe[7] = bits;
        DownloadDlgExpandBc1(probe, palette);
        entries[k] = palette[0];
    }
    uint32_t bits = 0;
    for (int i = 0; i < 16; ++i) {
        uint32_t index = 3;
        if (texels[i].opaque || !anyOpaque) {
            uint32_t best = 0xFFFFFFFFu;
            // In three-colour mode entry 3 is the clear one, so an opaque texel must not choose
            // it. On a tie the lower index stays.
            for (uint32_t k = 0; k < (three ? 3u : 4u); ++k) {
                uint32_t d = Distance(entries[k] & 0xFFFFFF, texels[i].rgb);
                if (d < best) {
                    best = d;
                    index = k;
                }
            }
        }
        if (!texels[i].opaque && anyClear)
            index = 3;
        bits |= index << (2 * i);
    }
    std::memcpy(out, endpoints, 4);
    out[4] = uint8_t(bits);
    out[5] = uint8_t(bits >> 8);
    out[6] = uint8_t(bits >> 16);
    out[7] = uint8_t(bits >> 24);
}

uint32_t Grey(uint32_t v) {
    v = std::min(v, 255u);
    return v << 16 | v << 8 | v;
}

Texel Background(uint32_t x, uint32_t y) {
    // A dark plate, lighter towards its middle, with a thin rule below the middle.
    int32_t dx = int32_t(x) - 230, dy = int32_t(y) - 68;
    uint32_t glow = uint32_t(std::max(0, 60 - (dx * dx / 900 + dy * dy / 100)));
    uint32_t v = 0x38 + glow;
    if (y == 96 && x >= 40 && x < 420)
        v = 0x90;
    return {v << 16 | (v + 4) << 8 | (v + 10), true};
}

// Samples the small background at scaled coordinates. The last texel (511, 359) maps to (459,
// 135), still inside it.
Texel BackgroundLarge(uint32_t x, uint32_t y) {
    return Background(x * 460 / 512, y * 136 / 360);
}

Texel Logo(uint32_t x, uint32_t y) {
    // A diamond in the greys the shine brightens (0x40..0x6A once widened
    // from 5:6:5 bits, so no channel may pass 0x63).
    int32_t d = std::abs(int32_t(x) - 40) + std::abs(int32_t(y) - 32);
    if (d > 30)
        return {0, false};
    return {Grey(d > 26 ? 0x48 : 0x63 - uint32_t(d) / 2), true};
}

Texel Folder(uint32_t x, uint32_t y) {
    bool tab = y >= 2 && y < 4 && x >= 1 && x < 7;
    bool body = y >= 4 && y < 14 && x >= 1 && x < 15;
    if (!tab && !body)
        return {0, false};
    bool edge = y == 13 || x == 1 || x == 14 || y == 4;
    return {edge ? 0x9C7A20u : 0xE8C050u, true};
}

Texel Band(uint32_t, uint32_t y) {
    return {Grey(0xD0 + y * 0x2F / 83), true};
}

struct PictureDef {
    uint32_t width, height;
    PictureProc proc;
};
// Indexed by the DOWNLOAD_PIC_ values, so the rows must keep that order. Widths and heights are
// multiples of 4, since MakePicture counts whole blocks and would drop a remainder.
const PictureDef s_pictureDefs[DOWNLOAD_PIC_COUNT] = {
    {460, 136, Background}, {80, 64, Logo}, {16, 16, Folder}, {512, 84, Band}, {512, 360, BackgroundLarge},
};

DownloadPicture MakePicture(const PictureDef &def) {
    DownloadPicture pic{def.width, def.height, {}};
    pic.blocks.resize(size_t(def.width / 4) * (def.height / 4) * 8);
    uint8_t *out = pic.blocks.data();
    for (uint32_t by = 0; by < def.height / 4; ++by) {
        for (uint32_t bx = 0; bx < def.width / 4; ++bx, out += 8) {
            Texel texels[16];
            for (uint32_t i = 0; i < 16; ++i)
                texels[i] = def.proc(bx * 4 + i % 4, by * 4 + i / 4);
            EncodeBlock(texels, out);
        }
    }
    return pic;
}

std::string Utf8(const char16_t *text) {
    return text ? OsShellToUtf8(text) : std::string();
}

}  // namespace

// The first call encodes all the pictures; later calls only index the static array, so a returned
// reference stays valid while the program runs.
const DownloadPicture &DownloadPictureGet(uint32_t picture) {
    ASSERTMSG(picture < DOWNLOAD_PIC_COUNT, "picture");
    static const DownloadPicture *s_pictures = [] {
        static DownloadPicture made[DOWNLOAD_PIC_COUNT];
        for (uint32_t i = 0; i < DOWNLOAD_PIC_COUNT; ++i)
            made[i] = MakePicture(s_pictureDefs[i]);
        return made;
    }();
    return s_pictures[picture];
}

// ---- the dialog

CDownloadDlg::~CDownloadDlg() {
    Destroy();
}

// The size is stored before the window is tried, so layout code can use it even when this returns
// false. Calling it again without Destroy asserts.
bool CDownloadDlg::Create(const char16_t *title, unsigned width, unsigned height, bool minimizeBox) {
    ASSERT(!m_created);
    m_width = width;
    m_height = height;
    m_redraw = true;
    if (!OsDialogCreate(this, title, width, height, minimizeBox))
        return false;
    m_created = true;
    for (int size : FONT_SIZES) {
        OsDialogAddFont(this, -size, false, false);
        OsDialogAddFont(this, -size, true, false);
        OsDialogAddFont(this, -size, false, true);
    }
    return true;
}

// Clearing m_created lets the destructor call this again without destroying the window twice.
// After a failed Create it still removes the controls.
void CDownloadDlg::Destroy() {
    RemoveAll();
    if (m_created) {
        OsDialogDestroy(this);
        m_created = false;
    }
}

void CDownloadDlg::CloseWindow() {
    if (m_created)
        OsDialogDestroyWindowOnly(this);
}

bool CDownloadDlg::HasWindow() {
    return m_created && OsDialogGetWindow(this) != nullptr;
}

// Turns one layout row into a control. The row's color, focusColor and format land in color1 to
// color3 with a meaning that depends on the kind, and Draw reads them by the same rules. Text
// comes from the argument first, then the path, then the built-in table.
void CDownloadDlg::Add(const DownloadCtlDef &def, const char *text, const char16_t *path) {
    DownloadCtl ctl{def.kind, def.color, def.focusColor, def.format, 0, {}, {}};
    uint32_t flags = 0;
    switch (def.kind) {
        case DOWNLOAD_CTL_BUTTON:
            // A button's format column holds control flags, not a text format, so it goes into the
            // input flags; Draw gives button labels a fixed format.
            flags = def.format | DLGCTL_PUSH | DLGCTL_TABSTOP;
            ctl.color3 = 0;
            break;
        case DOWNLOAD_CTL_LINK:
            flags = DLGCTL_PUSH | DLGCTL_HOVER | DLGCTL_TABSTOP;
            break;
        case DOWNLOAD_CTL_ALERT_LINK:
            flags = DLGCTL_PUSH | DLGCTL_HOVER | DLGCTL_TABSTOP;
            ctl.color3 = def.format | DLGFMT_UNDERLINE;
            break;
        case DOWNLOAD_CTL_FOLDER_ICON:
            ctl.picture = DOWNLOAD_PIC_FOLDER;
            break;
        case DOWNLOAD_CTL_PICTURE:
        case DOWNLOAD_CTL_SHADED:
            // For these kinds the text column is the picture number, which is why the text lookup
            // below skips them.
            ctl.picture = uint32_t(def.text);
            break;
        case DOWNLOAD_CTL_PATTERN:
            // Each colour stands twice because the pattern advances one entry per pixel: two
            // pixels of one, then two of the other.
            ctl.values = {def.color, def.color, def.focusColor, def.focusColor};
            break;
        case DOWNLOAD_CTL_BAR:
        case DOWNLOAD_CTL_PERCENT:
        case DOWNLOAD_CTL_SHINE:
            ctl.values = {0};
            break;
        default:
            break;
    }
    if (def.kind != DOWNLOAD_CTL_PICTURE && def.kind != DOWNLOAD_CTL_SHADED) {
        if (text)
            ctl.text = text;
        else if (def.text == DOWNLOAD_CTL_PATH)
            ctl.text = Utf8(path);
        else if (def.text >= 0)
            ctl.text = ConstTextEmbGet(uint32_t(def.text));
    }
    // List order matters: later controls are painted over earlier ones, and the hit test prefers
    // them in the same way.
    m_ctls.push_back(std::move(ctl));
    m_in.flags.push_back(flags);
    m_in.ids.push_back(def.id);
    m_in.rects.push_back(def.rect);
    m_redraw = true;
}

void CDownloadDlg::AddLayout(const DownloadCtlDef *defs, size_t count, const char16_t *path, const char *message) {
    for (size_t i = 0; i < count; ++i)
        Add(defs[i], defs[i].text == DOWNLOAD_CTL_MESSAGE ? (message ? message : "") : nullptr, path);
    // Focus is set after the last row, because the search for the first tab stop needs the
    // complete list.
    SetFocusInitial();
}

void CDownloadDlg::AddBackdrop() {
    // Two-pixel vertical stripes, then the background centred on its area
    // and kept inside the window.
    static const DownloadDlgRect AREA = {28, 50, 488, 186};
    Add({DOWNLOAD_CTL_PATTERN, 0, {0, 0, int32_t(m_width), int32_t(m_height)}, 0xFF737373, 0xFF7D7D7D, 0,
         DOWNLOAD_CTL_NO_TEXT},
        nullptr);
    constexpr uint32_t LANGUAGE_TRADITIONAL_CHINESE = 6;
    uint32_t picture = LangGetUserDefault() == LANGUAGE_TRADITIONAL_CHINESE ? DOWNLOAD_PIC_BACKGROUND_LARGE
                                                                              : DOWNLOAD_PIC_BACKGROUND;
    const DownloadPicture &pic = DownloadPictureGet(picture);
    // The 460 by 136 picture fits the area exactly at (28, 50). The 512 by 360 one starts from (2,
    // -62), and the clamping moves it to (0, 0) in a 512 by 360 window.
    int32_t left = (AREA.left + AREA.right - int32_t(pic.width)) / 2;
    int32_t top = (AREA.top + AREA.bottom - int32_t(pic.height)) / 2;
    // The inner max keeps the upper limit at 0 or more, since std::clamp needs its limits in order
    // even when the picture is larger than the window.
    left = std::clamp(left, 0, std::max(0, int32_t(m_width) - int32_t(pic.width)));
    top = std::clamp(top, 0, std::max(0, int32_t(m_height) - int32_t(pic.height)));
    DownloadDlgRect r = {left, top, std::min(left + int32_t(pic.width), int32_t(m_width)),
                         std::min(top + int32_t(pic.height), int32_t(m_height))};
    Add({DOWNLOAD_CTL_PICTURE, 0, r, 0, 0, 0, int32_t(picture)}, nullptr);
}

// The lists shrink in step so that one index stays valid for all four. The hover wait ends as
// well, as the control it was for is gone.
void CDownloadDlg::RemoveAll() {
    while (!m_ctls.empty()) {
        m_ctls.pop_back();
        m_in.flags.pop_back();
        m_in.ids.pop_back();
        m_in.rects.pop_back();
    }
    m_in.timer = false;
    m_redraw = true;
}

void CDownloadDlg::SetFocusInitial() {
    DownloadDlgFocusMove(&m_in.flags, 0);
    m_redraw = true;
}

size_t CDownloadDlg::Find(uint32_t id) const {
    for (size_t i = 0; i < m_in.ids.size(); ++i)
        if (m_in.ids[i] == id)
            return i;
    ErrAssert("control", __FILE__, __LINE__);
    return 0;
}

// Replaces the whole value list with one entry. Its scale depends on the kind: a bar is capped at
// DOWNLOAD_PROGRESS_DONE, a percent bar at 100, and a shine takes a position in pixels, with 0
// hiding it.
void CDownloadDlg::SetValue(uint32_t id, uint32_t value) {
    m_ctls[Find(id)].values = {value};
    m_redraw = true;
}

void CDownloadDlg::SetText(uint32_t id, const char *text) {
    m_ctls[Find(id)].text = text ? text : "";
    m_redraw = true;
}

void CDownloadDlg::Press(size_t index) {
    m_in.flags[index] |= DLGCTL_PRESSED;
    m_redraw = true;
}

// Gives the command only if this control was pressed, and ends all presses. OnCommand comes last,
// after the state is settled, because an override may change the control list.
void CDownloadDlg::Activate(size_t index) {
    uint32_t id = (m_in.flags[index] & DLGCTL_PRESSED) ? m_in.ids[index] : 0;
    for (uint32_t &f : m_in.flags)
        f &= ~DLGCTL_PRESSED;
    m_redraw = true;
    if (id)
        OnCommand(id);
}

// Text goes through the platform's drawing call, not the surface, so outside OnPaint nothing is
// drawn and the box behind the drawn pointer keeps the caller's value. Only the low five format
// bits reach the platform; the others choose the font.
void CDownloadDlg::DrawText(const DownloadDlgSurface &, const DownloadDlgRect &r, uint32_t format,
                            uint32_t color, const std::string &text, DownloadDlgRect *drawn) {
    if (!m_painting || text.empty())
        return;
    std::u16string wide = OsShellFromUtf8(text.c_str());
    const unsigned font = FontIndex(format);
    const int32_t rect[4] = {r.left, r.top, r.right, r.bottom};
    if (drawn) {
        // The reported box starts at the left edge and is one line high plus 2 pixels, cut to r,
        // so it suits left-aligned, unwrapped text.
        int32_t w = int32_t(OsDialogGetTextWidth(this, font, wide.c_str()));
        *drawn = {r.left, r.top, std::min(r.left + w, r.right), std::min(r.top + OsDialogGetFontHeight(this, font) + 2,
                                                                         r.bottom)};
    }
    if (!(format & DLGFMT_WRAP)) {
        OsDialogDrawText(this, font, color & 0xFFFFFFu, rect, format & 0x1F, wide.c_str(), nullptr);
        return;
    }
    // Each line one font height lower; lines stop at the bottom.
    const int32_t step = OsDialogGetFontHeight(this, font);
    const char16_t *line = wide.c_str();
    for (int32_t top = r.top; *line && top < r.bottom && step > 0; top += step) {
        const int32_t lineRect[4] = {r.left, top, r.right, r.bottom};
        const char16_t *next = line;
        OsDialogDrawText(this, font, color & 0xFFFFFFu, lineRect, format & 0x1F, line, &next);
        // No progress means the same text would be drawn again one line lower, so the loop stops.
        if (next == line)
            break;
        line = next;
    }
}

void CDownloadDlg::Draw(const DownloadDlgSurface &s) {
    for (size_t i = 0; i < m_ctls.size(); ++i) {
        const DownloadCtl &c = m_ctls[i];
        const DownloadDlgRect &r = m_in.rects[i];
        const uint32_t flags = m_in.flags[i];
        uint32_t value = c.values.empty() ? 0 : c.values[0];
        switch (c.kind) {
            case DOWNLOAD_CTL_FILL:
                DownloadDlgFill(s, r, c.color1);
                break;
            case DOWNLOAD_CTL_FRAME:
                DownloadDlgBorder(s, r, 2, c.color1);
                break;
            case DOWNLOAD_CTL_PATTERN:
                ASSERTMSG(!c.values.empty(), "patternCount");
                DownloadDlgPattern(s, r, c.values.data(), uint32_t(c.values.size()));
                break;
            case DOWNLOAD_CTL_FOLDER_ICON:
            case DOWNLOAD_CTL_PICTURE:
            case DOWNLOAD_CTL_SHADED: {
                const DownloadPicture &pic = DownloadPictureGet(c.picture);
                DownloadDlgPicture(s, r, pic.blocks.data(), pic.width, pic.height, c.kind == DOWNLOAD_CTL_SHADED);
                break;
            }
            case DOWNLOAD_CTL_BAR:
                DownloadDlgBar(s, r, c.color1, value);
                break;
            case DOWNLOAD_CTL_PERCENT: {
                DownloadDlgPercentBar(s, r, c.color1, value);
                char label[16];
                snprintf(label, sizeof(label), "%u%%", std::min(value, 100u));
                DrawText(s, r, 0x25, c.color2, label);
                break;
            }
            case DOWNLOAD_CTL_SHINE:
                // The shine brightens pixels already in the buffer, so its control must be listed
                // after the picture it plays over.
                DownloadDlgShine(s, r, value, c.color1, c.color2, c.color3);
                break;
            case DOWNLOAD_CTL_TEXT:
                // Text rows carry their format in color2, filled from the focusColor column, not
                // in color3.
                DrawText(s, r, c.color2, c.color1, c.text);
                break;
            case DOWNLOAD_CTL_LINK: {
                uint32_t format = c.color3 | ((flags & DLGCTL_HOT) ? DLGFMT_UNDERLINE : 0);
                DrawText(s, r, format, (flags & DLGCTL_FOCUS) ? c.color2 : c.color1, c.text);
                break;
            }
            case DOWNLOAD_CTL_ALERT_LINK: {
                DownloadDlgRect drawn{};
                DrawText(s, r, c.color3, (flags & DLGCTL_HOT) ? c.color2 : c.color1, c.text, &drawn);
                // The dots need the box DrawText measured. With empty text that box stays all
                // zero, which leaves no room for a dot.
                if ((flags & DLGCTL_FOCUS) && m_painting)
                    DownloadDlgFocusDots(s, {drawn.left - 1, drawn.top, drawn.right + 1, drawn.bottom});
                break;
            }
            case DOWNLOAD_CTL_BUTTON: {
                if (!DownloadDlgButtonFace(s, r, c.color1, flags))
                    break;
                int32_t shift = (flags & DLGCTL_PRESSED) ? 1 : 0;
                DrawText(s, {r.left + shift, r.top + shift, r.right + shift, r.bottom + shift}, 0x5, c.color2, c.text);
                if ((flags & DLGCTL_FOCUS) && r.right - r.left > 8 && r.bottom - r.top > 8)
                    DownloadDlgFocusDots(s, {r.left + 4, r.top + 4, r.right - 4, r.bottom - 4});
                break;
            }
        }
    }
}

void CDownloadDlg::Repaint() {
    if (m_created)
        OsDialogRepaint(this);
}

void CDownloadDlg::OnIdle() {
    if (m_redraw) {
        // Cleared before painting, so a change made during the repaint asks for another one on the
        // next pass.
        m_redraw = false;
        Repaint();
    }
    if (s_driver)
        s_driver(this);
}

// Translates a platform event for the input functions, then brings the platform timer in line with
// the flag they leave. Unmapped key presses, device changes and unknown events return early and
// ask for no redraw.
void CDownloadDlg::OnInput(const OsInputEvent &e) {
    static const struct {
        uint32_t os, key;
    } KEYS[] = {{OS_KEY_ENTER, DLGKEY_ENTER}, {OS_KEY_PAD_ENTER, DLGKEY_ENTER}, {OS_KEY_SPACE, DLGKEY_SPACE},
                {OS_KEY_TAB, DLGKEY_TAB},     {OS_KEY_LEFT, DLGKEY_LEFT},       {OS_KEY_UP, DLGKEY_UP},
                {OS_KEY_RIGHT, DLGKEY_RIGHT}, {OS_KEY_DOWN, DLGKEY_DOWN}};
    uint32_t key = 0;
    for (const auto &k : KEYS)
        if (k.os == e.value)
            key = k.key;
    auto hotIndex = [this] {
        for (size_t i = 0; i < m_in.flags.size(); ++i)
            if (m_in.flags[i] & DLGCTL_HOT)
                return i;
        return m_in.flags.size();
    };
    const bool hadTimer = m_in.timer;
    const size_t hadHot = hotIndex();
    uint32_t command = 0;
    switch (e.type) {
        case OS_INPUT_KEY_DOWN:
            if (e.value == OS_KEY_SHIFT)
                m_shift = true;
            if (!key)
                return;
            DownloadDlgKeyDown(&m_in, key, m_shift);
            break;
        case OS_INPUT_KEY_UP:
            if (e.value == OS_KEY_SHIFT)
                m_shift = false;
            command = DownloadDlgKeyUp(&m_in, key);
            break;
        case OS_INPUT_BUTTON_DOWN:
            DownloadDlgMouseDown(&m_in, e.x, e.y);
            break;
        case OS_INPUT_BUTTON_UP:
            command = DownloadDlgMouseUp(&m_in, e.x, e.y);
            break;
        case OS_INPUT_MOUSE_MOVE:
            DownloadDlgMouseMove(&m_in, e.x, e.y);
            break;
        case OS_INPUT_TIMER:
            DownloadDlgTimer(&m_in);
            break;
        case OS_INPUT_DEVICE_CHANGE:
            if (e.value == 1)
                OnDeviceArrived();
            return;
        default:
            return;
    }
    m_redraw = true;
    // A new hot control starts the hover wait again.
    const bool restart = m_in.timer && e.type == OS_INPUT_MOUSE_MOVE && hotIndex() != hadHot;
    // Moving straight from one hover control to another leaves the timer flag true both times, so
    // comparing the flags alone would let the old wait run on.
    if (m_created && (m_in.timer != hadTimer || restart)) {
        if (m_in.timer)
            OsDialogSetTimer(this, 500);
        else
            OsDialogKillTimer(this);
    }
    if (command)
        OnCommand(command);
}

void CDownloadDlg::OnPaint(uint8_t *pixels, unsigned width) {
    m_painting = true;
    // Rows are width pixels apart in the buffer, but drawing stops at the smaller of that and the
    // dialog's width. The buffer must hold m_height rows of 3 bytes a pixel.
    Draw({pixels, int32_t(width), int32_t(std::min(width, m_width)), int32_t(m_height)});
    m_painting = false;
    if (s_driver)
        m_lastPaint.assign(pixels, pixels + size_t(width) * m_height * 3);
}

bool DownloadDlgPump(bool wait) {
    return OsPumpMessages(wait && !s_driver);
}

void DownloadDlgSleep(uint32_t ms) {
    s_sleep(ms);
}

void DownloadDlgSetTestDriver(DownloadDlgDriver driver) {
    s_driver = driver;
}

void DownloadDlgSetTestSleep(void (*sleep)(uint32_t ms)) {
    // Null restores the normal sleep, so s_sleep can be called without a test.
    s_sleep = sleep ? sleep : ExeSleep;
}
