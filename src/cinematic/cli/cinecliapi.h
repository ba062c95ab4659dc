// The cut-scene client: the server's compiled cinematic scripts received in
// pieces, started, run by sections and ended, the game camera while one
// runs, and the skip vote. Its context lives in property slot 12.
#pragma once
#include <cstdint>

#include "net/msg/msgchannel.h"

inline constexpr uint32_t UI_MSG_CAMERA_GET_VIEW = 0x1000006E;
inline constexpr uint32_t UI_MSG_CINEMATIC_SKIP_VOTES = 0x10000074;
inline constexpr uint32_t UI_MSG_CINEMATIC_START = 0x10000075;
inline constexpr uint32_t UI_MSG_CINEMATIC_END = 0x10000079;
inline constexpr uint32_t UI_MSG_CINEMATIC_NO_SKIP = 0x1000007A;

// UI_MSG_CAMERA_GET_VIEW: the game camera fills the three.
struct CinematicCameraView {
    float *position;  // 3 floats
    float *fov;
    float *target;  // 3 floats
};

inline constexpr uint32_t CINEMATIC_MSG_RECV_COUNT = 8;
inline constexpr uint32_t CINEMATIC_MSG_SEND_COUNT = 1;
inline constexpr uint32_t KS_AGENTDEF_CINEMATIC = 5;
inline constexpr uint32_t CINEMATIC_UPDATE_END = 0x1;
inline constexpr uint32_t CINEMATIC_UPDATE_LOOK_AT_MOVING = 0x2;

extern const MsgRecvDef g_cinematicRecvDefs[CINEMATIC_MSG_RECV_COUNT];
extern const MsgSendDef g_cinematicSendDefs[CINEMATIC_MSG_SEND_COUNT];
// Adds the cut-scene tables to the game server's channel once.
void CinematicCliMsgRegister();
void CinematicCliMsgForgetRegistration();
// The map's cinematic agent, 0 when none.
uint32_t CinematicCliGetAgent();

bool CinematicCliIsActive();
void CinematicCliUpdate(float elapsed, float position[3], float lookAt[3], float *fov, uint32_t *flags);
// Drops a running script without the end notification (map change).
void CinematicCliReset();
void CinematicCliSkip();
// The skip request the cut-scene effects' skip button sends.
inline void CinematicCliRequestSkip() {
    CinematicCliSkip();
}
