// Dialog windows drawn by the program itself: a list of controls painted in
// software into the platform dialog's 24-bit buffer, with keyboard focus, a
// default button, hover and press handling, and modal loops over the
// platform's dialog pump. They work before any renderer exists (the download
// and install windows) and after it failed (the alert boxes).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/os/osdialog.h"
#include "download/dldlgdraw.h"

enum DownloadCtlKind : uint32_t {
    DOWNLOAD_CTL_FILL,
    DOWNLOAD_CTL_FRAME,
    DOWNLOAD_CTL_FOLDER_ICON,
    DOWNLOAD_CTL_TEXT,
    DOWNLOAD_CTL_LINK,        // focused colour while focused, underlined while hot
    DOWNLOAD_CTL_ALERT_LINK,  // hot colour while hot, focus dots while focused
    DOWNLOAD_CTL_BUTTON,
    DOWNLOAD_CTL_PATTERN,
    DOWNLOAD_CTL_PICTURE,
    DOWNLOAD_CTL_SHADED,
    DOWNLOAD_CTL_BAR,
    DOWNLOAD_CTL_PERCENT,
    DOWNLOAD_CTL_SHINE,
};

// Content of a text, link or button: a built-in text index, or one of these.
inline constexpr int32_t DOWNLOAD_CTL_NO_TEXT = -1;
inline constexpr int32_t DOWNLOAD_CTL_PATH = -2;     // the path the window shows
inline constexpr int32_t DOWNLOAD_CTL_MESSAGE = -3;  // the message the window was given

// Text format flags: the low five are the platform's (centre, right,
// vertical centre, bottom, wrap).
inline constexpr uint32_t DLGFMT_WRAP = 0x10;
inline constexpr uint32_t DLGFMT_BOLD = 0x20;
inline constexpr uint32_t DLGFMT_UNDERLINE = 0x40;
inline constexpr uint32_t DLGFMT_SIZE18 = 0x80;
inline constexpr uint32_t DLGFMT_SIZE22 = 0x100;

// Built-in pictures (their pixels are made here, as BC1 blocks).
enum : uint32_t {
    DOWNLOAD_PIC_BACKGROUND,
    DOWNLOAD_PIC_LOGO,
    DOWNLOAD_PIC_FOLDER,
    DOWNLOAD_PIC_BAND,
    DOWNLOAD_PIC_BACKGROUND_LARGE,  // the full-window background of one language
    DOWNLOAD_PIC_COUNT,
};
struct DownloadPicture {
    uint32_t width, height;
    std::vector<uint8_t> blocks;  // width/4 blocks a row, 8 bytes each
};
const DownloadPicture &DownloadPictureGet(uint32_t picture);

// One row of a layout table. Colours by kind: fill, frame, bar: color;
// text: color, format; link: color, focusColor (alert links: hot colour),
// format; button: color face, focusColor label, format extra flags;
// percent bar: color frame, focusColor text; shine: color peak, focusColor
// high, format low; picture: text is the picture.
struct DownloadCtlDef {
    DownloadCtlKind kind;
    uint32_t id;
    DownloadDlgRect rect;
    uint32_t color;
    uint32_t focusColor;
    uint32_t format;
    int32_t text;
};

struct DownloadCtl {
    DownloadCtlKind kind;
    uint32_t color1, color2, color3;
    uint32_t picture;
    std::string text;              // zero-terminated narrow (UTF-8) text
    std::vector<uint32_t> values;  // bar value, percent, shine position or pattern colours
};

class CDownloadDlg : public COsDialogOwner {
public:
    CDownloadDlg() = default;
    CDownloadDlg(const CDownloadDlg &) = delete;
    CDownloadDlg &operator=(const CDownloadDlg &) = delete;
    ~CDownloadDlg() override;

    // Creates the platform window and its nine fonts; false when no window
    // could be made (no display): the controls still work, nothing is shown.
    bool Create(const char16_t *title, unsigned width, unsigned height, bool minimizeBox);
    // Destroys the controls and the window.
    void Destroy();
    // Closes the platform window, as its close box does; the record stays.
    void CloseWindow();
    bool HasWindow();

    // Appends the controls of a layout table and sets the initial focus.
    void AddLayout(const DownloadCtlDef *defs, size_t count, const char16_t *path = nullptr,
                   const char *message = nullptr);
    // The pattern and background every download window starts with.
    void AddBackdrop();
    void Add(const DownloadCtlDef &def, const char *text, const char16_t *path = nullptr);
    void RemoveAll();
    void SetFocusInitial();

    // By id; a missing id is an assertion failure.
    size_t Find(uint32_t id) const;
    void SetValue(uint32_t id, uint32_t value);
    void SetText(uint32_t id, const char *text);
    void Press(size_t index);
    void Activate(size_t index);

    // Draws every control in list order.
    void Draw(const DownloadDlgSurface &surface);
    void Repaint();

    // Platform slots.
    void OnIdle() override;
    void OnInput(const OsInputEvent &event) override;
    void OnPaint(uint8_t *pixels, unsigned width) override;
    virtual void OnDeviceArrived() {}
    virtual void OnCommand(uint32_t id) { (void)id; }

    size_t Count() const { return m_ctls.size(); }
    const DownloadCtl &Ctl(size_t i) const { return m_ctls[i]; }
    const DownloadDlgInput &Input() const { return m_in; }

    bool m_redraw = true;
    bool m_created = false;   // the platform record exists
    bool m_painting = false;
    unsigned m_width = 0, m_height = 0;
    std::vector<uint8_t> m_lastPaint;  // kept only while a test driver is set

private:
    void DrawText(const DownloadDlgSurface &s, const DownloadDlgRect &r, uint32_t format, uint32_t color,
                  const std::string &text, DownloadDlgRect *drawn = nullptr);
    std::vector<DownloadCtl> m_ctls;
    DownloadDlgInput m_in{};
    bool m_shift = false;
};

// One pump pass: blocks for a message only when asked and no test driver
// runs; false once no dialog window is left.
bool DownloadDlgPump(bool wait);
// The 10 ms pause between non-blocking passes.
void DownloadDlgSleep(uint32_t ms);

// Tests: a driver called on every idle pass of every dialog (after its
// repaint, so the kept paint is current), and the pause between passes.
using DownloadDlgDriver = void (*)(CDownloadDlg *dlg);
void DownloadDlgSetTestDriver(DownloadDlgDriver driver);
void DownloadDlgSetTestSleep(void (*sleep)(uint32_t ms));
