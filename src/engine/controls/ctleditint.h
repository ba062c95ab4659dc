// The edit's instance records, shared by the one-line and multi-line kinds.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/controls/ctldef.h"
#include "engine/controls/ctledit.h"
#include "engine/frame/frmsg.h"

struct CtlEditRange {
    uint32_t first;
    uint32_t term;
    uint32_t attribute;
};

struct CtlEditSpan {
    uint32_t first;
    uint32_t term;
    int32_t kind;  // rectangle kind
    float inset;   // left and right
};

// What the paint draws with: the display text and where caret, selection
// and the indices scrolling keeps in sight lie.
struct CtlEditVisual {
    std::u16string_view text;
    uint32_t primary;
    uint32_t secondary;
    uint32_t cursor;
    uint32_t selection;
    uint32_t selectionLayer;  // the caret's while the selection blinks with it
    bool showCaret;
};

class CtlEdit {
public:
    explicit CtlEdit(FrameId frameId);
    virtual ~CtlEdit();
    CtlEdit(const CtlEdit &) = delete;
    CtlEdit &operator=(const CtlEdit &) = delete;

    // A point in client coordinates sets the cursor index.
    virtual int32_t HitTest(FramePoint point);
    virtual void SetText(const char16_t *text);
    virtual void Paint(const FrameMsgPaint *paint);
    // False when a handler destroyed the edit.
    bool PaintBackground(const FrameMsgPaint *paint);
    virtual void Created();
    // False when a handler destroyed the edit.
    virtual bool KeyDown(const FrameMsgKey *key);
    virtual void MouseDown(const FrameMsgMouse *mouse);
    virtual void MouseWheel(const FrameMsgMouse *) {}
    virtual void ChildNotify(const FrameMsgNotify *) {}

    // ---- shared by both kinds
    uint32_t Length() const { return uint32_t(m_text.size()); }
    uint32_t Count() const { return Length() + 1; }
    uint32_t Styles() const;
    bool HasStyle(uint32_t mask) const { return (Styles() & mask) != 0; }
    bool IsFocusEdit() const;
    bool HintShown() const;
    const char16_t *HintText() const;
    std::u16string_view DisplayText() const;
    CtlEditVisual Visual() const;
    uint32_t SelMin() const { return m_cursor < m_selection ? m_cursor : m_selection; }
    uint32_t SelMax() const { return m_cursor < m_selection ? m_selection : m_cursor; }
    uint32_t RoomLeft() const;
    // Index i moved back off the second half of a surrogate pair.
    uint32_t Snap(uint32_t index) const;
    uint32_t PrevIndex(uint32_t index) const;
    uint32_t NextIndex(uint32_t index) const;
    uint32_t WordStart(uint32_t index) const;
    uint32_t WordEnd(uint32_t index) const;
    char16_t Filter(char16_t ch, char16_t prev, char16_t next) const;
    void DeleteRange(uint32_t a, uint32_t b);
    void DeleteSelection() { DeleteRange(SelMin(), SelMax()); }
    // Inserts at the cursor, replacing the selection; false without room.
    bool Insert(const char16_t *chars, uint32_t count);
    // Whether the text was filtered or cut.
    bool Refilter(bool incremental, bool notifyServices);
    void Changed();
    bool NotifyParent(int32_t code);  // false when the edit died
    void PassSelection();
    void PassText();
    bool TypeChar(char16_t ch);       // true when something was inserted
    bool Copy();
    bool Paste();
    void CompleteComposition();
    void CloseIme(bool notify);
    void PlaceImeWindows(const FrameRect *frame);
    void ShowCapsWarning(bool show);
    float MeasureWidth(std::u16string_view text, uint32_t count, float height) const;
    // Runs of equal non-zero marks, then the composition clauses, clipped to
    // the display text.
    std::vector<CtlEditSpan> Highlights(uint32_t displayLength) const;
    void ImeMessage(uint32_t msgId, const void *msg);
    void Focus(bool gained);
    void MouseMove(const FrameMsgMouse *mouse);
    float IndicatorWidth() const;
    bool KeyDownCommon(const FrameMsgKey *key, bool *moved);

    FrameId m_frameId;
    uint32_t m_cursor = 0;
    uint32_t m_selection = 0;
    std::vector<CtlEditRange> m_composition;
    int32_t m_composing = 0;
    bool m_imeActive = false;
    int32_t m_blinkSelection = 0;
    int32_t m_imeOpen = 0;
    int32_t m_imeState = 0;
    float m_caretX = 0;
    float m_caretY = 0;
    float m_scrollX = 0;
    uint32_t m_maxCount = 65535;
    int32_t m_readOnly = 0;
    std::u16string m_text;
    CtlText m_hint;
    std::vector<uint32_t> m_marks;
    FramePoint m_press{0, 0};
    // The first half of a typed surrogate pair, held until its second half
    // arrives so that the pair goes in (or is refused) whole.
    char16_t m_pendingHigh = 0;
    bool m_hintRegistered = false;
    mutable std::u16string m_stars;  // what a password edit shows
};

// The multi-line kind.
CtlEdit *CtlEditMultiLineCreate(FrameId frameId);

// Window operations on the input method (through the graphics device).
inline constexpr uint32_t CTL_IME_OP_OFF = 0;
inline constexpr uint32_t CTL_IME_OP_ON = 1;
inline constexpr uint32_t CTL_IME_OP_CLOSE_CANDIDATES = 2;
inline constexpr uint32_t CTL_IME_OP_SELECT = 3;
inline constexpr uint32_t CTL_IME_OP_SELECT_PAGE = 4;
inline constexpr uint32_t CTL_IME_OP_CANCEL = 5;
inline constexpr uint32_t CTL_IME_OP_COMPLETE = 6;
void CtlImeWindowOp(uint32_t op, uint32_t a = 0, uint32_t b = 0);

inline bool CtlEditIsWhite(char16_t ch) {
    return (ch >= 9 && ch <= 13) || ch == 32;
}
inline bool CtlEditIsHigh(char16_t ch) {
    return ch >= 0xD800 && ch < 0xDC00;
}
inline bool CtlEditIsLow(char16_t ch) {
    return ch >= 0xDC00 && ch < 0xE000;
}
