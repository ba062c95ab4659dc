// Inside of the 2-D texture data, shared by textures and texture sheets.
#pragma once
#include "base/rtl/rtlfile.h"
#include "engine/gr/grtex2d.h"

#include <string>

class CIGrTexture2dData;
struct ModRecord;

struct ModLink {
    CIGrTexture2dData *data = nullptr;
    ModRecord *prev = nullptr;
    ModRecord *next = nullptr;
};

// A queued modification: in its target's queue and, with a source, also in
// the source's (on which it holds a reference).
struct ModRecord {
    ModLink source;
    ModLink target;
    uint32_t kind = 0;
    float adjust[5] = {};
    Coord2u destPos{0, 0};
    Rect2u rect{0, 0, 0, 0};
    uint32_t levelOffset = 0;
    uint32_t bltFlags = 0;
    uint32_t markChanged = 0;
    uint32_t direction = 0;
};

struct GrTextureFile {
    std::u16string name;  // the sharing key
    std::u16string path;  // what is opened
    uint32_t key;  // 1 unless requested without mip levels
    uint32_t lastPoll;
    CIGrTexture2dData *data;
    HFile file = nullptr;
    bool pending = false;
    bool inTable = false;
    // The archive lacks the file: it waits for a download.
    bool absent = false;
};

class CIGrTexture2dData final : public CIGrTextureData {
public:
    explicit CIGrTexture2dData(uint32_t flags);
    ~CIGrTexture2dData() override;

    void AddOwner(CIGrTextureView *view, bool readOnly) override;
    void ReleaseOwner(CIGrTextureView *view) override;
    void DiscardBits() override;
    CIGrTextureData *Duplicate(uint32_t flags) override;
    void Update() override;
    void Describe(Coord2u *dims, uint32_t *levels, uint32_t *flags) override;
    uint32_t GetFlags() override { return m_flags; }
    GrFormat GetFormat() override;
    uint32_t GetType() override { return DDI_TEXTURE_2D; }
    uint32_t IsReady() override;
    uint32_t PrepareModify() override;
    bool WriteImageFile(const char16_t *path) override;

    bool IsRenderTarget() const { return (m_flags & DDI_TEXTURE_RENDER_TARGET) != 0; }
    // provided: levels in bits; wanted: the count asked for (kept with
    // GR_TEXTURE_FORCE_MIP_LEVELS). With transfer the block is adopted when
    // its layout fits, else copied and freed (*rejected).
    void SetBits(ImgBits bits, GrFormat format, Coord2u dims, uint32_t provided, uint32_t wanted, bool transfer,
                 bool *rejected);
    void SetPlaceholder();
    void CopyFrom(CIGrTexture2dData *source);
    void MarkChanged();
    void MarkDirty(Rect2u rect);
    void MarkDirtyAll();
    void LeaveDirtyList();
    void ReReadDropped();
    void GetLevel(uint32_t level, void **bits, GrFormat *format, Coord2u *dims);

    void ProcessAdjust(const float args[5]);
    void ProcessBlt(CIGrTexture2dData *source, Coord2u destPos, Rect2u rect, uint32_t levelOffset, uint32_t bltFlags);
    void ProcessRemoveLevel(bool markChanged);
    void ProcessUnpack(uint32_t direction);
    void Execute(ModRecord *rec);
    void RunQueue(bool blocking);

    // False only for a missing file (the placeholder is then in place).
    bool LoadFile(GrTextureFile *rec, bool blocking, uint32_t *byteCounter);
    void FailLoad(const char16_t *message, const char16_t *path, ImgBits decoded);
    void MergeFlags(uint32_t flags);

    ImgBits m_bits = nullptr;
    Coord2u m_dims{0, 0};
    Rect2u m_dirtyRect{0, 0, 0, 0};
    GrTextureFile *m_file = nullptr;
    uint32_t m_flags;
    GrFormat m_format = GR_FORMATS;
    uint32_t m_levels = 0;
    uint32_t m_ownerCount = 0;
    CIGrTextureView *m_readOnlyTexture = nullptr;
    uint32_t m_ready = 0;
    uint32_t m_changed = 0;
    uint32_t m_valid = 1;
    ModRecord *m_modHead = nullptr;
    ModRecord *m_modTail = nullptr;
    bool m_inModList = false;
    bool m_inDirtyList = false;
    bool m_dropped = false;  // texels freed after upload; re-read from the file
};
