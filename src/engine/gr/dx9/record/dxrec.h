// The recording back-end: a device system that keeps every call in a log,
// holds surfaces and textures as plain memory, counts live objects (so
// tests see leaks) and injects faults.
#pragma once
#include "engine/gr/dx9/dx9api.h"

#include <string>
#include <vector>

inline constexpr uint32_t DX_REC_FAULT_DEVICE_LOST = 0x1;       // Present and TestCooperativeLevel report loss
inline constexpr uint32_t DX_REC_FAULT_CREATE = 0x2;            // CreateDevice fails
inline constexpr uint32_t DX_REC_FAULT_RESET = 0x4;             // Reset fails
inline constexpr uint32_t DX_REC_FAULT_OUT_OF_VIDEO_MEMORY = 0x8;  // resource creation fails for lack of memory
inline constexpr uint32_t DX_REC_FAULT_REFUSE_FORMAT = 0x10;    // texture creation refuses the format
inline constexpr uint32_t DX_REC_FAULT_D24S8 = 0x20;            // the D24S8 depth format is refused
inline constexpr uint32_t DX_REC_FAULT_DRIVER_ERROR = 0x40;     // SetRenderTarget, buffer creation and locks report an internal error
inline constexpr uint32_t DX_REC_FAULT_NO_BUFFERS = 0x80;       // buffer creation fails in every pool
inline constexpr uint32_t DX_REC_FAULT_OUT_OF_MEMORY = 0x100;   // buffer creation reports lack of system memory
inline constexpr uint32_t DX_REC_FAULT_REFUSE_SHADER = 0x200;   // every shader creation fails
inline constexpr uint32_t DX_REC_FAULT_DRAW_ERROR = 0x400;      // draw calls report an internal error

struct DxRecAdapter {
    D3DCAPS9 caps;
    D3DADAPTER_IDENTIFIER9 id;
    std::vector<D3DDISPLAYMODE> modes;
    D3DDISPLAYMODE desktop;
    uint32_t multiSampleTypes;  // bit n: n samples supported (bit 1: non-maskable)
    uint32_t qualityLevels;
};

// A capable hardware adapter (vs/ps 2.0, gamma, 8 clip planes, 1024 x 768
// and 800 x 600 modes).
DxRecAdapter DxRecDefaultAdapter();

// The factory for DxSetSystemFactory; it fails while `refuse` is set.
IDxSystem *DxRecCreateSystem();
void DxRecReset();
void DxRecSetAdapters(const std::vector<DxRecAdapter> &adapters);
void DxRecSetRefuseSystem(bool refuse);
void DxRecSetFaults(uint32_t faults);
// CreateDevice and Reset fail for the present parameters it refuses (null:
// every set is accepted); a display that takes only some modes.
using DxRecPresentFilter = bool (*)(const D3DPRESENT_PARAMETERS &pp);
void DxRecSetPresentFilter(DxRecPresentFilter accept);
uint32_t DxRecGetFaults();
const std::vector<std::string> &DxRecGetLog();
void DxRecClearLog();
// Index of the first log line starting with the text after position `from`, or -1.
int DxRecFind(const std::string &prefix, size_t from = 0);
// Objects made by the back-end and not yet released (system included).
int DxRecLiveObjects();
// The last present parameters given to CreateDevice or Reset.
const D3DPRESENT_PARAMETERS &DxRecGetPresentParams();
// The render states, viewport, gamma ramp and clip planes the device holds.
uint32_t DxRecGetRenderState(uint32_t state);
D3DVIEWPORT9 DxRecGetViewport();
const D3DGAMMARAMP &DxRecGetGammaRamp();
// Device formats CheckDeviceFormat refuses (as textures, and as render
// targets when `target`).
void DxRecRefuseFormat(uint32_t format, bool target);
void DxRecClearRefusedFormats();
// The texture set at a stage (null when none).
IDxBaseTexture *DxRecGetTexture(uint32_t stage);
// Fills the back buffer with one 32-bit colour (read-back tests).
void DxRecFillBackBuffer(uint32_t argb);
// Shader creation also refuses valid programs of more instructions than
// this (0: no limit beyond the version's).
void DxRecSetShaderInstructionLimit(uint32_t instructions);
// Shader objects made by the device (created, not refused), and the last
// constants set by register.
uint32_t DxRecShadersCreated();
const float *DxRecGetVertexShaderConstant(uint32_t reg);
