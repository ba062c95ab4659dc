// 3-D model control: loads a model instance, animates it, lights it with one
// directional light and an ambient colour and renders it with its own camera
// when the frame's turn in the draw list comes.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"
#include "engine/model/mdlapi.h"

inline constexpr uint32_t CTL_3DMODEL_MSG_SET_EYE = 70;       // 3 floats
inline constexpr uint32_t CTL_3DMODEL_MSG_SET_LIGHT = 71;     // Ctl3dModelLight
inline constexpr uint32_t CTL_3DMODEL_MSG_NOTHING = 72;
inline constexpr uint32_t CTL_3DMODEL_MSG_SET_MODEL = 73;     // model file name
inline constexpr uint32_t CTL_3DMODEL_MSG_SET_SEQUENCE = 74;  // Ctl3dModelSequence
inline constexpr uint32_t CTL_3DMODEL_MSG_SET_TARGET = 75;    // 3 floats
inline constexpr uint32_t CTL_3DMODEL_MSG_GET_MODEL = 76;     // out: HModel

struct Ctl3dModelLight {
    uint8_t ambientColor[3];  // red, green, blue
    float ambientIntensity;
    float direction[3];
    uint8_t lightColor[3];
    float lightIntensity;
};

struct Ctl3dModelSequence {
    uint32_t value;
    uint32_t sequence;
};

int32_t Ctl3dModelProc(const FrameMsgHdr *hdr, const void *msg, void *out);
void Ctl3dModelSetEye(FrameId frameId, const float eye[3]);
void Ctl3dModelSetLight(FrameId frameId, const float direction[3], const uint8_t lightColor[3],
                        float ambientIntensity, const uint8_t ambientColor[3], float lightIntensity);
void Ctl3dModelSetModel(FrameId frameId, const char16_t *fileName);
// The instance the control shows (null before a model is set); the control
// keeps it: the caller must not close it.
HModel Ctl3dModelGetModel(FrameId frameId);
void Ctl3dModelSetSequence(FrameId frameId, uint32_t sequence, uint32_t value);
