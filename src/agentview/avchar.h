// The character view: the agent view of every player, hero, henchman,
// monster and other character, and the one agent-less world view that takes
// the actions and effects naming no agent. It owns the character's model or
// composite, follows its water state, fades, names and colours it, and
// animates it each frame.
#pragma once
#include <cstdint>

#include "agentview/avcharanim.h"
#include "agentview/avcharattach.h"
#include "agentview/avcharbar.h"
#include "agentview/avchardata.h"
#include "agentview/avrecords.h"
#include "agentview/avtrigger.h"
#include "agentview/avview.h"
#include "agentview/avshadow.h"
#include "base/rtl/rtlarray.h"
#include "base/rtl/rtllist.h"
#include "char/cli/charclichar.h"  // the status word's dead bit

HANDLE_DECLARE(HComposite);
HANDLE_DECLARE(HSound);

inline constexpr int32_t SEQ_INDEX_UNDEFINED = -1;
inline constexpr uint8_t CHAR_ALLEGIANCE_HOSTILE = 3;
inline constexpr uint8_t CHAR_HELD_NONE = 46;

// Character state word (m_charFlags).
inline constexpr uint32_t CHAR_FLAG_COMBAT = 0x1;
inline constexpr uint32_t CHAR_FLAG_MARKER = 0x2;
inline constexpr uint32_t CHAR_FLAG_OWN = 0x4;
inline constexpr uint32_t CHAR_FLAG_DEAD = 0x8;
inline constexpr uint32_t CHAR_FLAG_EMOTE_MODEL = 0x40;
inline constexpr uint32_t CHAR_FLAG_DANCE_PARTNER = 0x80;
inline constexpr uint32_t CHAR_FLAG_BODY_VARIANT = 0x200;
inline constexpr uint32_t CHAR_FLAG_TEAM_TINT = 0x400;
inline constexpr uint32_t CHAR_FLAG_GLOW = 0x800;
inline constexpr uint32_t CHAR_FLAG_TEAM_HIDDEN = 0x1000;
inline constexpr uint32_t CHAR_FLAG_DAMAGE_FLASH = 0x2000;
inline constexpr uint32_t CHAR_FLAG_IN_WATER = 0x4000;
inline constexpr uint32_t CHAR_FLAG_DEEP_WATER = 0x8000;
inline constexpr uint32_t CHAR_FLAG_DEATH_PENDING = 0x10000;
inline constexpr uint32_t CHAR_FLAG_PARTY = 0x20000;
inline constexpr uint32_t CHAR_FLAG_SEATED = 0x40000;
inline constexpr uint32_t CHAR_FLAG_RESTART_SEQ = 0x100000;
inline constexpr uint32_t CHAR_FLAG_NEW_ANIM = 0x200000;
inline constexpr uint32_t CHAR_FLAG_CONTROLLED = 0x400000;

inline constexpr float CHAR_DEEP_WATER_DEPTH = 24.0f;
// The animate step never advances a model by more than this at once (a frame
// after a long suspend would otherwise jump every sequence far ahead).
inline constexpr float CHAR_ANIMATE_STEP_MAX = 1.0f;
inline constexpr uint32_t CHAR_WATER_SEQ_MOVE = 0x58EF8DB8;
inline constexpr uint32_t CHAR_WATER_SEQ_IDLE = 0xC45A93E0;
inline constexpr uint32_t CHAR_LIPSYNC_KEY = 0x339EC012;

struct CharLoopSound {
    HSound sound = nullptr;
    TLink link;
};

// Water bits of the state word for a position z against the map's water
// level (z grows downwards): at the level is not in water, exactly 24 below
// is not yet deep.
uint32_t CharWaterBits(float z, float waterLevel);
// The scaled step of the animate step; a time out of range is logged and
// clamped to 0..CHAR_ANIMATE_STEP_MAX.
float CharAnimateStep(float speed, float seconds);

class CCharView : public CAgentView {
public:
    CCharView(uint32_t agentId, uint32_t kind, uint32_t charClass, uint8_t allegiance, uint32_t playerId);
    ~CCharView() override;

    void GetHighlightInfo(bool isTarget, AvHighlightInfo *out) override;
    void GetNameTag(AvNameTag *tag, AvNameTag *hoverTip) override;
    void Update(float seconds) override;
    void FlushActions() override;
    bool HitTestRay(const MathVec3 &origin, const MathVec3 &direction, float *distance) override;
    bool AddRenderModels(bool culled, float seconds, TArray<HGrModel> *models) override;
    bool MatchesFilter(uint32_t mask, float *weight) override;
    void ProcessTrigger(IAgentView::CTrigger *trigger) override;

    const char16_t *GetNameText();
    uint32_t GetNameColour(bool alternate);
    void SetFade(float target, uint32_t milliseconds);
    void SetControlled(bool on);
    void SetTeamColourShown(bool show);
    void RefreshPartyMember();

    bool IsDead() const { return (m_charFlags & CHAR_FLAG_DEAD) != 0; }
    bool IsPlayer() const { return m_playerId != 0; }
    bool IsControlled() const { return (m_charFlags & CHAR_FLAG_CONTROLLED) != 0; }
    // The lower of the visible health record's two values.
    float GetHealthFraction() const;
    // Class record flag word (0 for the world view).
    uint32_t GetClassFlags() const;

    // Steps of Update, each usable alone.
    void UpdateWater(float waterLevel);
    void UpdateOwnFade(float seconds);
    void UpdateHealthBar();

    TList<IAgentView::ActionChar> m_actionQueue;
    TList<IAgentView::ActionChar> m_actionSidelineQueue;
    uint32_t m_animation = CHAR_ANIM_NONE;
    float m_animSpeed = 1.0f;
    CCharAnimData *m_animData = nullptr;
    CCharAnimData *m_formAnimData = nullptr;
    float m_attackInterval = 0;
    float m_attackModifier = 1.0f;
    uint32_t m_charClass;
    uint32_t m_formModelId = 0;
    HComposite m_composite = nullptr;
    HComposite m_formComposite = nullptr;
    IAgentView::CCharData *m_data = nullptr;
    IAgentView::CCharData m_dataVisible;
    TList<IAgentView::EffectChar> m_effectQueue;
    float m_fade = 1.0f;
    float m_fadeRate = 0;
    float m_fadeTarget = 1.0f;
    uint32_t m_animState = 0;
    uint32_t m_charFlags = 0;
    CharHealthBar m_healthBar;
    TList<IAgentView::LinkObject> m_linkObjects;
    HSound m_lipSyncSound = nullptr;
    uint32_t m_playerId;
    float m_seqDuration = 0;
    uint32_t m_seqId = 0;
    int32_t m_seqIndex = SEQ_INDEX_UNDEFINED;
    HShadow m_shadow = nullptr;
    TList<CharLoopSound> m_loopSounds;
    // Sounds their owner attached to follow the character; never closed here.
    TArray<HSound> m_attachedSounds;
    HSound m_voiceSound = nullptr;
    TList<IAgentView::CTrigger> m_triggerList;
    uint8_t m_marker = 0;
    uint8_t m_allegiance;
    uint8_t m_hitSoundClass = 0;
    uint8_t m_streakClass = 0;
    uint16_t m_skillId = 0;
    uint8_t m_weaponClass = 0;
    uint8_t m_heldType[2] = {CHAR_HELD_NONE, CHAR_HELD_NONE};
    uint32_t m_heldItem[2] = {};  // item ids reach 20 bits

private:
    void StepShadowAndModel(bool culled, float seconds, float step, TArray<HGrModel> *models);
};

// Module start and stop of the character views, and the render preparation
// of each render pass (the target pointer's bob).
void CharViewStartup();
void CharViewShutdown();
void CharViewRenderPrepare(float seconds);
// The agent-less view of agent id 0 (null while the module is stopped).
CCharView *CharViewGetWorld();
// The character view of an agent; null when it has none (and for agent 0).
CCharView *CharViewFind(uint32_t agentId);
// The same, with agent 0 naming the world view.
CCharView *CharViewFindOrWorld(uint32_t agentId);
float CharViewGetPointerBob();
// +infinity: no override of the next cast's duration.
float CharViewGetCastDurationOverride();
void CharViewSetCastDurationOverride(float seconds);
