// A compiled cinematic script and its playback: statements by section, the
// actors and positions they name by token, the timeline of camera keys and
// events, and the sounds the script started.
#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "char/cli/charclirelay.h"
#include "engine/sound/sndmain.h"

inline constexpr uint32_t CINE_STATEMENTS = 95;
inline constexpr uint32_t CINE_SOUND_CATEGORIES = 4;
inline constexpr uint32_t CINE_SOUND_TYPES = SND_NUM_TYPES;
inline constexpr float CINE_DEFAULT_FOV = 1.308997f;  // 75 degrees
// Most events the repeats of one script may schedule: each is inserted by a
// scan of the pending events, and nested repeats multiply.
inline constexpr uint32_t CINE_REPEAT_EVENTS_MAX = 8192;

inline constexpr uint32_t CINE_FLAG_CAPTURED = 0x1;
inline constexpr uint32_t CINE_FLAG_LOOK_AT_MOVING = 0x2;
inline constexpr uint32_t CINE_FLAG_VOLUMES = 0x4;
inline constexpr uint32_t CINE_FLAG_BEGUN = 0x8;
inline constexpr uint32_t CINE_FLAG_END = 0x10;

inline constexpr uint32_t CINE_KEY_MOVE = 0x20;
inline constexpr uint32_t CINE_KEY_FOLLOW = 0x40;
inline constexpr uint32_t CINE_KEY_NO_BLEND = 0x10;
inline constexpr uint32_t CINE_KEY_RESOLVED = 0x80;

inline constexpr uint32_t UI_MSG_CAMERA_EFFECT = 0x10000071;
inline constexpr uint32_t UI_MSG_CINEMATIC_CAPTION = 0x10000076;
inline constexpr uint32_t UI_MSG_CINEMATIC_TITLE = 0x10000077;
inline constexpr uint32_t UI_MSG_CINEMATIC_FADE = 0x1000007B;
inline constexpr uint32_t UI_MSG_CINEMATIC_SCREEN_FADE = 0x1000007C;

struct CineStatement {
    uint32_t code;
    uint32_t group;
    uint32_t section;
    float time;  // seconds
    uint32_t a[4];  // A1..A4: integers, or float bits where the field is a float
};

struct CineAngle {
    float distance, yaw, pitch;
    uint32_t mode;
};

struct CineCamera {
    float height;
    CineAngle angle, capturedAngle;
    float fov, capturedFov;
    float lookAt[3], capturedLookAt[3];
};

struct CineKey {
    float time;
    uint32_t code;
    uint32_t flags;
    uint32_t mode;
    float v[3];  // distance, yaw, pitch; field of view; look-at point
    uint32_t token, actor;
};

struct CineEvent {
    float time;
    uint32_t code, group;
    uint32_t a[3];
};

struct CineActor {
    uint32_t agent;
    uint32_t nameOffset;
};

struct CineScript {
    float time = 0;
    uint32_t flags = 0;
    CineCamera camera{};
    std::vector<std::pair<uint32_t, uint32_t>> sections;  // first statement, count
    std::vector<CineStatement> statements;
    std::u16string strings;
    std::map<uint32_t, CineActor> actors;
    std::vector<uint32_t> actorOrder;
    std::map<uint32_t, std::vector<float>> positions;
    std::deque<CineKey> keys[3];  // position, field of view, look-at; front: the key in effect
    bool inEffect[3] = {};
    std::deque<CineEvent> events;
    std::vector<HSound> sounds;
    std::vector<uint32_t> attached;
    float savedVolumes[CINE_SOUND_TYPES] = {};
    std::u16string rememberedCaption;
};

// Compiles script bytes; null (logged) for data that is not a well-formed
// script: a statement without a descriptor, one cut short, sections out of
// order, no data, or repeats that would schedule more than
// CINE_REPEAT_EVENTS_MAX events.
CineScript *CineScriptCreate(const uint8_t *data, uint32_t bytes);
// An empty script (a cinematic without script data).
CineScript *CineScriptCreateEmpty();
void CineScriptDestroy(CineScript *script);
void CineScriptBegin(CineScript *script);
void CineScriptStartSection(CineScript *script, uint32_t section);
void CineScriptAddActor(CineScript *script, uint32_t token, uint32_t agent, const char16_t *name);
void CineScriptAdvance(CineScript *script, float seconds);
void CineScriptSkip(CineScript *script);
// Restores the sound volumes changed by the script.
void CineScriptEndSounds(CineScript *script);
// Fills the camera from the game camera's view.
void CineScriptCapture(CineScript *script, CineAngle *angle, float *fov, float lookAt[3]);
