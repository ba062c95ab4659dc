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
#include "ui/controls/uictlinstance.h"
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

// Art (archive file ids).
inline constexpr uint32_t CARD_SELECT_BORDER_ART = 164397;
inline constexpr uint32_t CARD_SELECT_GLOW_ART = 164307;

// Where the parts of a card sit in front of its plane, and the border's width.
inline constexpr float CARD_SELECT_PICTURE_DEPTH = -0.005f;
inline constexpr float CARD_SELECT_BORDER_DEPTH = -0.015f;
inline constexpr float CARD_SELECT_BORDER_WIDTH = 0.0234375f;
// The glow's corner groups sit this far inside the card's corners.
inline constexpr float CARD_SELECT_GLOW_INSET = 0.18036f;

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
    // A copy of the shared glow model (four corner groups).
    HGrModel glow = nullptr;
    uint32_t flags = 0;
    // The picture quad over the card rectangle; none until a material is given.
    HGrModel picture = nullptr;
    HGrMaterial material = nullptr;
    float uv[4] = {};
    float rect[4] = {};
    SmoothDamp scale = {0.1f, 1.0f, 1.0f, 0};
    float borderOffset = 0;
    // Two strips of the scrolling border, each with its own material.
    HGrModel border = nullptr;
    // Where the card was last placed: axes (x, y, z) and origin.
    MathVec3 axis[3] = {};
    MathVec3 origin = {};
    // The coded caption and its decoded form (null until it arrives).
    char16_t *text = nullptr;
    char16_t *decoded = nullptr;
    // The laid-out caption, in caption pixels, and where it sits on the card.
    TArray<HGrModel> glyphs{16};
    // How far each glyph model sits below the caption's top: the characters
    // of a caption stacked one under the other, 0 otherwise.
    TArray<float> glyphDrop{16};
    float captionOffset[3] = {};
};

// One strip of a card border: an outer ring on the rectangle and an inner
// ring shrunk by the width, ten vertices and 24 indices.
struct CardSelectBorderVertex {
    float x, y, z;
    float u, v;
};
struct CardSelectBorderStrip {
    CardSelectBorderVertex vertices[10];
    uint16_t indices[24];
};
void CardSelectBuildBorder(const float rect[4], float depth, float width, float v0, float v1,
                           CardSelectBorderStrip *strip);

// The glow's 32 x 32 ARGB spot: grey floor(200 (1 - r)^2) by the distance r
// from the centre (texel positions normalised to -1..1), opaque.
void CardSelectGlowTexels(uint32_t texels[32 * 32]);

// Ray against the card pictures, in world space.
struct CardSelectRay {
    MathVec3 origin;
    MathVec3 dir;
};

class CUiCardSelect : public CUiCtlInstance {
public:
    CUiCardSelect();
    ~CUiCardSelect();

    void OnCreate(const void *msg) override;
    void OnLayout(const FrameMsgSize *msg) override;
    void OnLanguageChange(const FrameMsgLanguage *msg) override;
    void OnKeyDown(const FrameMsgKey *msg) override;
    void OnMouseDown(const FrameMsgMouse *msg) override;
    void OnMouseMove(const FrameMsgMouse *msg) override;
    void OnTextDecoded(const FrameMsgText *msg) override;
    void OnRender(const FrameMsgRenderBegin *msg) override;
    void OnCustomRender(const FrameMsgRender *msg) override;
    // The carousel's own messages (70 up); non-zero when answered.
    int32_t OnClassMsg(const FrameMsgHdr &hdr, const void *msg, void *out);

    void CardSelectOnLanguage();
    void CardSelectSetParams(const CardSelectParams &params);
    void CardSelectBuildPath(float width, float height);
    float CardSelectPositionOf(uint32_t index) const;
    void CardSelectEvalPath(float t, MathVec3 *position, MathVec3 *tangent) const;
    void CardSelectAddCard(const CardSelectAddMsg &msg);
    void CardSelectClear();
    // Message 78: the picture's material.
    void SetMaterial(uint32_t index, HGrMaterial material);
    void Disable(uint32_t index);
    void Enable(uint32_t index);
    void RestartFade();
    void SetSelected(uint32_t index);
    void SetText(const CardSelectTextMsg &msg);
    // A decoded caption arrives (param = card index).
    void CardSelectOnText(int32_t index, const char16_t *text);
    // A new viewport: the path, the caption size and every caption.
    void CardSelectLayout(float width, float height);
    void CardSelectLayoutText(uint32_t index);
    void CardSelectUpdate(float seconds);
    void CardSelectOnKey(uint32_t code);
    void CardSelectOnClick(float x, float y, uint32_t doubleClick);
    void CardSelectOnMouseMove(float x, float y, bool over);
    void CardSelectSelect(uint32_t index, uint32_t value);
    void CardSelectScrollIntoView();
    CardSelectRay MouseRay(float x, float y) const;
    // Distance along the ray to the card's picture, or a negative value on a miss.
    float HitCard(uint32_t index, const CardSelectRay &ray) const;
    // The carousel's own camera on the current transform stacks.
    void CardSelectSetProjection() const;
    // The models of the cards on show, in drawing order.
    void CardSelectCollect();
    // The custom render: the cards over whatever the frame drew below them.
    void CardSelectRender();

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
    TArray<HGrModel> m_render{64};

private:
    void NotifyHighlight(uint32_t hovered, uint32_t index);
    void PlaceCard(uint32_t index, float t);
    // Loads the placed frame of a card onto the world stack.
    void LoadCardFrame(const CardSelectCard *card) const;
    void CardSelectPlaceCard(CardSelectCard *card);
    int32_t FirstEnabledFrom(int32_t start, int32_t step) const;
    void ReleaseGlyphs(CardSelectCard *card);
};

CardSelectCard *CardSelectCardCreate(const float inner[4], HGrMaterial material, const float uv[4]);
void CardSelectCardDestroy(CardSelectCard *card);
// The shared glow model of every card; built with the first card, released with the last.
HGrModel CardSelectGlowMaterial();
// Live cards of every carousel (the shared glow lives while one does).
uint32_t CardSelectGetCardCount();

int32_t UiCardSelectProc(const FrameMsgHdr *hdr, const void *msg, void *out);
