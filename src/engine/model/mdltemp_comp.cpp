// Stand-in for the part merge until it is built: parts are admitted by
// signature and the first admitted part's geometry is read again from its
// file into the destination. The skeleton copy is not rewritten.
#include "engine/model/mdlint.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"

namespace {

// If the file or its stream does not open, dest stays as it was.
void ReadPart(CModelGeometry *dest, const CModelGeometry *part) {
    HFile file = MdlOpenExpanded(part->m_fileName.c_str(), FILE_OPEN_READ);
    if (!file)
        return;
    uint32_t bytes = 0;
    const void *data = FileLock(file, &bytes);
    HRiff riff = RiffOpen(RIFF_OPEN_INPLACE, bytes, data);
    if (riff) {
        MdlNameListLoadChunk(&dest->m_baseTexNames, riff, MDL_CHUNK_BASE_TEX_NAMES);
        MdlNameListLoadChunk(&dest->m_amatNames, riff, MDL_CHUNK_AMAT_NAMES);
        uint32_t size = 0;
        const auto *chunk = static_cast<const uint8_t *>(RiffChunkLock(riff, MDL_CHUNK_GEOMETRY, &size));
        // The flags dest already has are kept aside and or-ed back below, so they survive whatever
        // the load or the emptying does to the field.
        const uint32_t flags = dest->m_geometryFlags;
        // The size is tested before the version word is read. A chunk that is too short, has
        // another version or makes the loader return nonzero leaves dest emptied, while an absent
        // chunk leaves its geometry alone.
        if (chunk && (size < 4 || MdlRead32(chunk) != MDL_CHUNK_VERSION || MdlLoadGeometryChunk(dest, chunk, chunk + size)))
            MdlGeometryEmpty(dest);
        dest->m_geometryFlags |= flags;
        if (chunk)
            RiffChunkUnlock(riff, MDL_CHUNK_GEOMETRY);
        HandleClose(HandleToRec(riff));
    }
    // The stream was opened in place over the locked bytes, so it has to be closed before they are
    // unlocked.
    FileUnlock(file, data);
    FileClose(file);
}

}  // namespace

void ModelCombine(CModelGeometry *dest, CModelSkeleton *skel, uint32_t partCount, CModelGeometry *const *parts,
                  const HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS], uint32_t *partResults) {
    (void)blitTexs;
    ASSERT(dest && skel && parts && partResults);
    const CModelGeometry *first = nullptr;
    for (uint32_t i = 0; i < partCount; ++i) {
        const CModelGeometry *p = parts[i];
        // Both signatures must match the skeleton's; a refused part reports 0 in its result.
        const bool admitted = p->m_modelSignature == skel->m_modelSignature && p->m_visSignature == skel->m_visSignature;
        partResults[i] = admitted ? p->m_classFlags : 0;
        if (admitted && !first)
            first = p;
    }
    if (first)
        ReadPart(dest, first);
}
