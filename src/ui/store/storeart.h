// The store's pictures: archive files a fresh installation may not hold yet.
// The first request asks the download system for a file; one cache record
// per file id lives until the store window goes (StoreFileFreeAll), and
// STORE_MSG_FILE_READY tells the store's frames once when a file becomes
// readable. Also the two small art helpers every store page uses.
#pragma once
#include <cstdint>

#include "const/conststore.h"
#include "engine/gr/grmaterial.h"

inline constexpr uint32_t STORE_SOUND_CLICK = 175330;

// False for file id 0 or while the file is not loaded. closeWhenReady: the
// file is closed once it is known ready.
bool StoreFileRequest(uint32_t fileId, bool closeWhenReady);
bool StoreFileIsReady(uint32_t fileId);
// Asks for the pictures of a category's products offered in the current
// region; files opened here stay open until StoreFileFreeAll. Cheap enough
// for every frame: each missing file is asked for once.
void StoreFilePrefetchRange(const ConstStoreCategory &range);
void StoreFilePrefetch(const ConstStoreCategory &range);
void StoreFileFreeAll();
// Number of cache records (tests).
uint32_t StoreFileGetCount();

// A one-layer material of an art file; the caller releases it.
HGrMaterial StoreCreateArtMaterial(const char16_t *artPath);
void StorePlayClickSound();
