#include "ui/store/storeart.h"

bool StoreFileRequest(uint32_t, bool) { return false; }
bool StoreFileIsReady(uint32_t) { return false; }
void StoreFilePrefetchRange(const ConstStoreCategory &) {}
void StoreFilePrefetch(const ConstStoreCategory &) {}
void StoreFileFreeAll() {}
uint32_t StoreFileGetCount() { return 0; }
HGrMaterial StoreCreateArtMaterial(const char16_t *) { return {}; }
void StorePlayClickSound() {}
