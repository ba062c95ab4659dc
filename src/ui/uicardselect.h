// The card carousel: a row of picture cards on a curved 3-D path that fade
// up one after another, glide when the selection moves, grow when hovered
// or selected, and scroll when the mouse rests near an edge. The kind page
// and the creation pages pick from it.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlmath.h"
#include "engine/frame/frmsg.h"
#include "engine/gr/grmodel.h"
#include "ui/neighbours/uinbctl.h"

// Messages of the control.
inline constexpr uint32_t CARD_SELECT_MSG_ADD = 70;
inline constexpr uint32_t CARD_SELECT_MSG_CLEAR = 71;
inline constexpr uint32_t CARD_SELECT_MSG_DISABLE = 72;
inline constexpr uint32_t CARD_SELECT_MSG_ENABLE = 73;
inline constexpr uint32_t CARD_SELECT_MSG_GET_SELECTED = 74;
inline constexpr uint32_t CARD_SELECT_MSG_IS_ON_PATH = 75;
inline constexpr uint32_t CARD_SELECT_MSG_RESTART_FADE = 76;
inline constexpr uint32_t CARD_SELECT_MSG_SET_SELECTED = 77;
inline constexpr uint32_t CARD_SELECT_MSG_SET_MATERIAL = 78;
inline constexpr uint32_t CARD_SELECT_MSG_SET_TEXT = 79;

// Notifications to the parent.
inline constexpr int32_t CARD_SELECT_NOTIFY_HIGHLIGHT = 6;  // {hovered, index}
inline constexpr int32_t CARD_SELECT_NOTIFY_SELECT = 7;     // {value, index}
inline constexpr int32_t CARD_SELECT_NOTIFY_DISABLED = 8;   // index

// Frame key codes of the four navigation keys.
inline constexpr uint32_t CARD_SELECT_KEY_BACK_A = 28;
inline constexpr uint32_t CARD_SELECT_KEY_BACK_B = 29;
inline constexpr uint32_t CARD_SELECT_KEY_FORWARD_A = 30;
inline constexpr uint32_t CARD_SELECT_KEY_FORWARD_B = 31;

inline constexpr uint32_t CARD_FLAG_FADE_SOUND = 0x1;
inline constexpr uint32_t CARD_FLAG_ENABLED = 0x2;
inline constexpr uint32_t CARD_FLAG_HIGHLIGHTED = 0x4;
inline constexpr uint32_t CARD_FLAG_SELECTED = 0x8;
inline constexpr uint32_t CARD_FLAG_VERTICAL_TEXT = 0x10;
inline constexpr uint32_t CARD_FLAG_VISIBLE = 0x20;

// Sounds (archive file ids).
inline constexpr uint32_t CARD_SELECT_SOUND_FADE_IN = 175326;
inline constexpr uint32_t CARD_SELECT_SOUND_HIGHLIGHT = 175324;
inline constexpr uint32_t CARD_SELECT_SOUND_SELECT = 175330;

inline constexpr float CARD_SELECT_EYE_Z = -1.3032253f;

// The create param.
struct CardSelectParams {
    float cardWidth;
    float cardHeight;
    float nearDepth;
    float farDepth;
    float textDivisor;
    uint32_t visibleCards;  // at least 2
};

// Message 70.
struct CardSelectAddMsg {
    uint32_t enabled;
    HGrMaterial material;
    float uv[4];
};
// Message 78.
struct CardSelectMaterialMsg {
    uint32_t index;
    HGrMaterial material;
};
// Message 79.
struct CardSelectTextMsg {
    uint32_t index;
    uint32_t flags;  // bit 0: the caption is turned by a quarter
    FrameId caller;
    const char16_t *text;
};

struct CardSelectCard {
    uint32_t flags = 0;
    HGrMaterial material = nullptr;
    float uv[4] = {};
    SmoothDamp scale = {0.1f, 1.0f, 1.0f, 0};
    float borderOffset = 0;
    // Where the card was last placed: axes (x, y, z) and origin.
    MathVec3 axis[3] = {};
    MathVec3 origin = {};
    // The coded caption and its decoded form (null until it arrives).
    char16_t *text = nullptr;
    char16_t *decoded = nullptr;
    // The laid-out caption, in caption pixels, and where it sits on the card.
    TArray<HGrModel> glyphs{16};
    float captionOffset[3] = {};
};

// Ray against the card pictures, in world space.
struct CardSelectRay {
    MathVec3 origin;
    MathVec3 dir;
};

class CUiCardSelect : public CUiCtlInstance {
public:
    CUiCardSelect();
    ~CUiCardSelect() override;

    void OnCreate(const FrameMsgHdr &hdr, const void *msg) override;
    void OnLayout(const void *msg) override;
    void OnLanguageChange(const void *msg) override;
    int32_t OnMessage(const FrameMsgHdr &hdr, const void *msg, void *out) override;

    void SetParams(const CardSelectParams &params);
    void BuildPath(float width, float height);
    float PositionOf(uint32_t index) const;
    void EvalPath(float t, MathVec3 *position, MathVec3 *tangent) const;
    void AddCard(const CardSelectAddMsg &msg);
    void Clear();
    void Disable(uint32_t index);
    void Enable(uint32_t index);
    void RestartFade();
    void SetSelected(uint32_t index);
    void SetText(const CardSelectTextMsg &msg);
    // A decoded caption arrives (param = card index).
    void OnText(int32_t index, const char16_t *text);
    // A new viewport: the path, the caption size and every caption.
    void Layout(float width, float height);
    void LayoutText(uint32_t index);
    void Update(float seconds);
    void OnKey(uint32_t code);
    void OnClick(float x, float y, uint32_t doubleClick);
    void OnMouseMove(float x, float y, bool over);
    void Select(uint32_t index, uint32_t value);
    void ScrollIntoView();
    CardSelectRay MouseRay(float x, float y) const;
    // Distance along the ray to the card's picture, or a negative value on a miss.
    float HitCard(uint32_t index, const CardSelectRay &ray) const;

    // Where notifications and sounds go; the frame system's and the shell's
    // by default.
    int32_t (*m_notify)(FrameId frame, int32_t code, intptr_t param1, intptr_t param2);
    void (*m_playSound)(uint32_t fileId);

    float m_inner[4] = {};
    float m_outer[4] = {};
    TArray<CardSelectCard *> m_cards{64};
    float m_viewportWidth = 0;
    float m_viewportHeight = 0;
    TArray<SmoothDamp> m_fadeIn{16};
    float m_fov = 0;
    float m_mouse[2] = {};
    bool m_mouseOver = false;
    CardSelectParams m_params = {};
    int32_t m_selected = -1;
    SmoothDamp m_scroll = {0.5f, 0, 0, 0};
    TArray<MathVec3> m_path;
    uint32_t m_fadeState = 0;
    float m_fadeTime = 0;
    float m_pathAspect = 2;
    // Caption box in pixels (width, height) and world units per caption pixel.
    float m_captionPixels[2] = {};
    float m_textScale[3] = {1, 1, 1};

private:
    void NotifyHighlight(uint32_t hovered, uint32_t index);
    void PlaceCard(uint32_t index, float t);
    int32_t FirstEnabledFrom(int32_t start, int32_t step) const;
    void ReleaseGlyphs(CardSelectCard *card);
};

int32_t UiCardSelectProc(const FrameMsgHdr *hdr, const void *msg, void *out);
