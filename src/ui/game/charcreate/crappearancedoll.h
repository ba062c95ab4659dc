// The creation doll: keeps the creation character on the pre-game stage
// dressed like the creation context, holds back each item until its model
// files are in the archive (asking the download system for them) and lists
// the slots still downloading. Create parameter: the CrContext.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr int32_t CR_DOLL_CHILD_DOWNLOAD = 0;

int32_t CrDollProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// 1 when the file's data is in the archive; the first ask requests it.
// Readiness is kept for the process; close drops the open handle once ready.
uint32_t CrFileIsReady(uint32_t fileId, uint32_t close);
// 1 when every model file of the item is ready; 0 while the creation
// frame's play transaction runs.
uint32_t CrItemFilesReady(uint32_t itemId);
