/*
 * Runs the crash dialog's controls and paints them in a window. Input handling is kept apart from
 * the window: ErrDialogUiInput changes the ErrDialogUi state and returns an effect, and
 * CErrDialogWindow turns that effect into resizing, timers, message boxes and repaints. Painting
 * reads the same state and the same rectangle table that clicks are tested against, so what is
 * seen and what can be clicked agree. ErrDialogRunWindow joins the two and closes the mail when
 * the dialog ends.
 */
#include "base/os/exe/errdump/eddialog.h"

#include "base/os/exe/exetime.h"
#include "base/os/osdialog.h"
#include "base/os/osinput.h"
#include "base/os/osshell.h"

#include <cstring>
#include <string>

// The dialog's layout, in pixels (twice its dialog units).
static const int32_t kRects[ERR_CTL_COUNT][4] = {
    {20, 6, 818, 54},      // explanation
    {20, 60, 818, 92},     // privacy note
    {20, 98, 152, 126},    // show details
    {424, 98, 664, 126},   // send / cancel send
    {678, 98, 818, 126},   // don't send
    {424, 128, 794, 148},  // include reply address
    {20, 146, 818, 162},   // notes label
    {20, 168, 818, 234},   // notes
    {20, 242, 818, 494},   // report text
};
// The report box starts at row 242 and ends at 494, so it lies almost wholly below this height
// until the details are opened.
static const unsigned kWidth = 840, kHeight = 244;

// The table's rows follow the order of ErrDialogControl, so a new control needs its row at the
// same place. ERR_CTL_COUNT itself is not a valid argument.
const int32_t *ErrDialogControlRect(ErrDialogControl control) {
    return kRects[control];
}

// Left and top edges belong to the control, right and bottom do not: the send button takes x from
// 424 to 663.
static bool Inside(ErrDialogControl c, int32_t x, int32_t y) {
    return x >= kRects[c][0] && x < kRects[c][2] && y >= kRects[c][1] && y < kRects[c][3];
}

void ErrDialogUiInit(ErrDialogUi *ui, const char *programName, const char *title, const char *sourceFile,
                     unsigned line, unsigned capacity, char *text) {
    // Also drops a mail handle without closing it, so a record used before must go through
    // ErrDialogDestroy first. The emptied sendButton makes the window show the plain send text
    // until a countdown exists.
    memset(ui, 0, sizeof(*ui));
    ui->record.programName = programName;
    ui->record.title = title;
    ui->record.sourceFile = sourceFile;
    ui->record.line = line;
    ui->record.capacity = capacity;
    ui->record.text = text;
    ui->notesEnabled = true;
    ui->checkVisible = true;
    ui->checkEnabled = true;
    ui->dontSendVisible = true;
    ui->sendVisible = true;
    ui->detailsButtonVisible = true;
    ui->record.includeReplyAddress = true;  // checked at start
}

static void StartSend(ErrDialogUi *ui, uint32_t now) {
    // Checked before anything is changed, so a repeated call leaves the mailed notes and the
    // controls as they are.
    if (ui->record.attempts >= 1)
        return;
    ui->checkVisible = false;
    ui->dontSendVisible = false;
    ui->checkEnabled = false;
    // Typing does not end the string. The array has one unit more than the 512 that can be typed,
    // so there is room for the zero.
    ui->notes[ui->notesLength] = 0;
    std::string utf8 = OsShellToUtf8(ui->notes);
    // 512 characters of three UTF-8 bytes make 1536, which leaves no room for the terminator, so
    // the text is cut to 1535 bytes.
    if (utf8.size() >= sizeof(ui->record.notes))
        utf8.resize(sizeof(ui->record.notes) - 1);
    memcpy(ui->record.notes, utf8.c_str(), utf8.size() + 1);
    // From here the notes on screen stay the same as those in the mail.
    ui->notesEnabled = false;
    ErrDialogStartSend(&ui->record, now);
}

// Changes the state and reports what the window has to do, without calling the window itself; this
// lets the dialog be driven by plain events. The time comes from the caller and must be on the
// same clock for the send and its timer events.
ErrDialogUiEffect ErrDialogUiInput(ErrDialogUi *ui, const OsInputEvent &e, uint32_t now) {
    switch (e.type) {
    case OS_INPUT_CHAR:
        if (ui->notesEnabled && ui->notesLength < ERR_DIALOG_NOTES_CHARS) {
            ui->notes[ui->notesLength++] = char16_t(e.value);
            return ERR_UI_REPAINT;
        }
        return ERR_UI_NONE;
    case OS_INPUT_KEY_DOWN:
        // Works in every state, even during a send; ErrDialogRunWindow then closes the mail.
        if (e.value == OS_KEY_ESCAPE) {
            ui->ended = true;
            return ERR_UI_CLOSE;
        }
        if (!ui->notesEnabled)
            return ERR_UI_NONE;
        if (e.value == OS_KEY_BACKSPACE && ui->notesLength) {
            --ui->notesLength;
            // Takes a line break away as a pair. From "nn\r\n" the length goes from 4 to 3, the LF
            // at index 3 follows a CR at index 2, and the length becomes 2. The length test keeps
            // index -1 from being read.
            if (ui->notesLength && ui->notes[ui->notesLength] == u'\n' && ui->notes[ui->notesLength - 1] == u'\r')
                --ui->notesLength;
            return ERR_UI_REPAINT;
        }
        // A line break is CR LF, as the mail wants it.
        if ((e.value == OS_KEY_ENTER || e.value == OS_KEY_PAD_ENTER) && ui->notesLength + 2 <= ERR_DIALOG_NOTES_CHARS) {
            ui->notes[ui->notesLength++] = u'\r';
            ui->notes[ui->notesLength++] = u'\n';
            return ERR_UI_REPAINT;
        }
        return ERR_UI_NONE;
    case OS_INPUT_BUTTON_UP:
        if (e.value != OS_BUTTON_LEFT)
            return ERR_UI_NONE;
        if (ui->sendVisible && Inside(ERR_CTL_SEND, e.x, e.y)) {
            // During a send the same button is the cancel button, so a click ends the dialog
            // instead of starting a mail.
            if (ui->record.mail && ui->record.timerRunning) {
                ui->ended = true;
                return ERR_UI_CLOSE;
            }
            StartSend(ui, now);
            // The repaint is also what makes the window start its 50 ms timer, without which the
            // send would not be followed.
            return ERR_UI_REPAINT;
        }
        if (ui->dontSendVisible && Inside(ERR_CTL_DONT_SEND, e.x, e.y)) {
            ui->ended = true;
            return ERR_UI_CLOSE;
        }
        if (ui->detailsButtonVisible && Inside(ERR_CTL_DETAILS_BTN, e.x, e.y)) {
            ui->detailsButtonVisible = false;
            ui->detailsShown = true;
            return ERR_UI_EXPAND;
        }
        if (ui->checkVisible && ui->checkEnabled && Inside(ERR_CTL_CHECK, e.x, e.y)) {
            ui->record.includeReplyAddress = !ui->record.includeReplyAddress;
            return ERR_UI_REPAINT;
        }
        return ERR_UI_NONE;
    case OS_INPUT_TIMER:
        // Ticks that come with no send under way must not reach ErrDialogTimer, which asks for the
        // state of a mail.
        if (!ui->record.timerRunning)
            return ERR_UI_NONE;
        switch (ErrDialogTimer(&ui->record, now)) {
        case ERR_DIALOG_SENT:
            ui->sendVisible = false;
            ui->ended = true;
            return ERR_UI_SHOW_SENT;
        // ended stays false, so the dialog remains for reading and can be left with Escape. The
        // send button goes, as no attempt is left.
        case ERR_DIALOG_FAILED:
            ui->sendVisible = false;
            return ERR_UI_SHOW_FAILED;
        default:
            return ERR_UI_REPAINT;
        }
    default:
        return ERR_UI_NONE;
    }
}

// ---- the window --------------------------------------------------------------------

namespace {

// Drops each '&', so "Sho&w details >>" is drawn as "Show details >>".
std::u16string Plain(const char *text) {
    std::u16string out = OsShellFromUtf8(text);
    std::erase(out, u'&');
    return out;
}

// Joins the dialog state to a window. It borrows the ErrDialogUi, which must outlive it.
class CErrDialogWindow : public COsDialogOwner {
public:
    explicit CErrDialogWindow(ErrDialogUi *ui) : m_ui(ui) {}
    void OnIdle() override {}
    void OnInput(const OsInputEvent &e) override {
        ErrDialogUiEffect effect = ErrDialogUiInput(m_ui, e, ExeTimeGetMs());
        switch (effect) {
        case ERR_UI_EXPAND:
            // Grows the window to 494 + 10 = 504 rows, so the whole report box can be seen.
            OsDialogResize(this, kWidth, uint32_t(kRects[ERR_CTL_DETAILS][3]) + 10);
            break;
        case ERR_UI_SHOW_SENT:
        case ERR_UI_SHOW_FAILED:
            // Stopped before the message box, so that no tick arrives while the box is open. The
            // repaint then takes the send button away.
            OsDialogKillTimer(this);
            OsDialogRepaint(this);
            OsShellMessageBox(m_ui->record.programName, ErrGetDialogText(effect == ERR_UI_SHOW_SENT ? 6 : 7),
                              OS_MB_OK);
            break;
        case ERR_UI_REPAINT:
            // Each tick during a send ends here too; m_timer keeps the timer from being set anew
            // each time.
            if (m_ui->record.timerRunning && !m_timer) {
                OsDialogSetTimer(this, 50);
                m_timer = true;
            }
            OsDialogRepaint(this);
            break;
        // A close needs no work here: ended is set, and the loop in ErrDialogRunWindow stops on
        // it.
        default:
            break;
        }
    }
    void OnPaint(uint8_t *pixels, unsigned width) override {
        m_pixels = pixels;
        m_width = width;
        unsigned w = 0;
        // The height is asked for at each paint, because opening the details changes it and Fill
        // clips to it.
        OsDialogGetSize(this, &w, &m_height);
        Wrapped(ERR_CTL_TEXT, Plain(ErrGetDialogText(2)));
        Wrapped(ERR_CTL_PRIVACY, Plain(ErrGetDialogText(3)));
        if (m_ui->detailsButtonVisible)
            Button(ERR_CTL_DETAILS_BTN, Plain(ErrGetDialogText(9)));
        if (m_ui->sendVisible)
            Button(ERR_CTL_SEND, m_ui->record.sendButton[0] ? OsShellFromUtf8(m_ui->record.sendButton)
                                                           : Plain(ErrGetDialogText(0)));
        if (m_ui->dontSendVisible)
            Button(ERR_CTL_DONT_SEND, Plain(ErrGetDialogText(1)));
        if (m_ui->checkVisible) {
            const int32_t *r = kRects[ERR_CTL_CHECK];
            // A 14 pixel square at {424, 131, 438, 145}; the tick is a dark 8 pixel square in its
            // middle.
            const int32_t box[4] = {r[0], r[1] + 3, r[0] + 14, r[1] + 17};
            Frame(box, 0xFF);
            if (m_ui->record.includeReplyAddress)
                Fill({box[0] + 3, box[1] + 3, box[2] - 3, box[3] - 3}, 0x20);
            const int32_t label[4] = {r[0] + 20, r[1], r[2], r[3]};
            OsDialogDrawText(this, 0, 0, label, OS_DRAW_VCENTER, Plain(ErrGetDialogText(5)).c_str(), nullptr);
        }
        OsDialogDrawText(this, 0, 0, kRects[ERR_CTL_NOTES_LABEL], 0, Plain(ErrGetDialogText(4)).c_str(), nullptr);
        Frame(kRects[ERR_CTL_NOTES], m_ui->notesEnabled ? 0xFF : 0xE8);
        // Typing and Backspace move only the length, so the text must be ended here before it is
        // read as a string.
        m_ui->notes[m_ui->notesLength] = 0;
        Wrapped(ERR_CTL_NOTES, std::u16string(m_ui->notes), 4);
        if (m_ui->detailsShown) {
            Frame(kRects[ERR_CTL_DETAILS], 0xFF);
            Wrapped(ERR_CTL_DETAILS, OsShellFromUtf8(m_ui->record.text), 4);
        }
    }

private:
    // Clipped to the buffer: the details box lies below the first height.
    void Fill(const int32_t (&r)[4], uint8_t grey) {
        // With a height of 244, a box over rows 242 to 493 would fill just 242 and 243. Without
        // the limit the writes would run past the pixel buffer.
        int32_t right = r[2] < int32_t(m_width) ? r[2] : int32_t(m_width);
        int32_t bottom = r[3] < int32_t(m_height) ? r[3] : int32_t(m_height);
        for (int32_t y = r[1] < 0 ? 0 : r[1]; y < bottom; ++y)
            for (int32_t x = r[0] < 0 ? 0 : r[0]; x < right; ++x) {
                // Pixels are three bytes each, in rows of m_width without padding.
                uint8_t *p = m_pixels + (size_t(y) * m_width + size_t(x)) * 3;
                p[0] = p[1] = p[2] = grey;
            }
    }
    void Frame(const int32_t *r, uint8_t fill) {
        // The whole rectangle is darkened first and then all but its outer pixel is covered, which
        // leaves a border one pixel wide.
        Fill({r[0], r[1], r[2], r[3]}, 0x70);
        Fill({r[0] + 1, r[1] + 1, r[2] - 1, r[3] - 1}, fill);
    }
    void Button(ErrDialogControl c, const std::u16string &text) {
        Frame(kRects[c], 0xE0);
        OsDialogDrawText(this, 0, 0, kRects[c], OS_DRAW_CENTER | OS_DRAW_VCENTER, text.c_str(), nullptr);
    }
    // Lines wrapped to the control, as many as fit.
    void Wrapped(ErrDialogControl c, const std::u16string &text, int inset = 0) {
        const int32_t *r = kRects[c];
        int lineHeight = OsDialogGetFontHeight(this, 0) + 3;
        const char16_t *p = text.c_str();
        // A line is drawn only if its full height fits. With a line height of 16, the notes box
        // from 168 to 234 and an inset of 4 take lines at 172, 188 and 204; one at 220 would end
        // at 236.
        for (int32_t y = r[1] + inset; *p && y + lineHeight <= r[3]; y += lineHeight) {
            const int32_t line[4] = {r[0] + inset, y, r[2] - inset, y + lineHeight};
            const char16_t *next = p;
            OsDialogDrawText(this, 0, 0, line, OS_DRAW_WRAP, p, &next);
            // No progress means that not even one character was taken; going on would draw the
            // same text on each line left.
            if (next == p)
                break;
            p = next;
        }
    }
    ErrDialogUi *m_ui;
    // Set by OnPaint for the drawing helpers, which must not be called outside it.
    uint8_t *m_pixels = nullptr;
    unsigned m_width = 0;
    unsigned m_height = 0;
    bool m_timer = false;
};

}  // namespace

// Shows the dialog in a window of its own; false when no window can be made.
bool ErrDialogRunWindow(ErrDialogUi *ui) {
    CErrDialogWindow window(ui);
    // Nothing in ui has changed yet, so the caller can still fall back to its message box.
    if (!OsDialogCreate(&window, OsShellFromUtf8(ui->record.programName).c_str(), kWidth, kHeight, true))
        return false;
    // The painting code draws with font 0, so the font is added before the first repaint is asked
    // for.
    OsDialogAddFont(&window, 13, false, false);
    OsDialogRepaint(&window);
    // Ends as well when the window itself is gone, in which case ended may still be false.
    while (!ui->ended && OsDialogGetWindow(&window))
        OsPumpMessages(true);
    OsDialogDestroy(&window);
    // Closes the mail on each way out of the loop, a cancelled send included.
    ErrDialogDestroy(&ui->record);
    return true;
}
