// Typed handles: objects that cross module lines are handed out as the
// address of a record in one process-wide table naming the object, its type,
// a four-character access tag and optional close and duplicate procedures.
// Objects are reference counted; a lookup names the tag it expects.
#pragma once
#include <atomic>
#include <cstdint>

class CHandleObject {
public:
    CHandleObject() = default;
    // Fails when references remain.
    virtual ~CHandleObject();
    CHandleObject(const CHandleObject &) = delete;
    CHandleObject &operator=(const CHandleObject &) = delete;

    std::atomic<int32_t> m_refCount{0};
};

struct HandleRec;
using HandleCloseProc = void (*)(HandleRec *rec);
using HandleDuplicateProc = void (*)(HandleRec *oldRec, HandleRec *newRec);

struct HandleRec {
    CHandleObject *object;  // null while free
    union {
        const char *typeName;  // e.g. "HFile"
        HandleRec *nextFree;   // while free
    };
    uint32_t accessKey;  // 0 = unchecked, 0xFFFFFFFF while free
    HandleCloseProc closeProc;
    HandleDuplicateProc duplicateProc;
};

inline constexpr uint32_t HANDLE_KEY_FREE = 0xFFFFFFFF;
inline constexpr uint32_t HANDLE_CHUNK_RECORDS = 256;

// Four-character tag, first character in the high byte: HandleKey("file") is
// 0x66696C65, HandleKey("cmd") 0x00636D64.
template <size_t N>
constexpr uint32_t HandleKey(const char (&tag)[N]) {
    uint32_t key = 0;
    for (size_t i = 0; i + 1 < N; ++i)
        key = (key << 8) | uint8_t(tag[i]);
    return key;
}

// Access tags of the system's handle kinds, in one place so that two owners
// never pick the same tag by accident. Kinds with tag 0 accept any lookup:
// HProfile, HProfKeyEnum, HProfSectionEnum, HRiff, HFrameImageList, HStreak, HShadow.
inline constexpr uint32_t HANDLE_KEY_FILE = HandleKey("file");          // HFile, HArchive
inline constexpr uint32_t HANDLE_KEY_CMD = HandleKey("cmd");            // HCmdParser
inline constexpr uint32_t HANDLE_KEY_CRYPT = HandleKey("cryp");         // HCryptKey
inline constexpr uint32_t HANDLE_KEY_GRDEVICE = HandleKey("grdv");      // HGrDevice
inline constexpr uint32_t HANDLE_KEY_GRPERFGRAPH = HandleKey("grpg");   // HGrPerfGraph
// HGrGeoset, HGrCloth, HGrDynaset, HGrCloud, HGrLightning, HGrStreak
inline constexpr uint32_t HANDLE_KEY_GRGEOMETRY = HandleKey("grgm");
inline constexpr uint32_t HANDLE_KEY_GRMATERIAL = HandleKey("grmt");    // HGrMaterial
inline constexpr uint32_t HANDLE_KEY_GRMATPROGRAM = HandleKey("grmp");  // HGrMaterialProgram
inline constexpr uint32_t HANDLE_KEY_GRMODEL = HandleKey("grmd");       // HGrModel
inline constexpr uint32_t HANDLE_KEY_GRTEXTURE = HandleKey("grtx");     // HGrTexture, HGrTextureCube
inline constexpr uint32_t HANDLE_KEY_GRTEXSHEET = HandleKey("grts");    // HGrTextureSheet
inline constexpr uint32_t HANDLE_KEY_GRFONT = HandleKey("grfo");        // HGrFont
inline constexpr uint32_t HANDLE_KEY_GRLIGHT = HandleKey("grlt");       // HGrLight
inline constexpr uint32_t HANDLE_KEY_GRLIGHTZONE = HandleKey("grlz");   // HGrLightZone
inline constexpr uint32_t HANDLE_KEY_MAPOVERLAY = HandleKey("ovrl");    // HMapOverlay
inline constexpr uint32_t HANDLE_KEY_MODEL = HandleKey("mdl ");         // HModel
inline constexpr uint32_t HANDLE_KEY_SOUND = HandleKey("asnd");         // HSound
inline constexpr uint32_t HANDLE_KEY_MUSIC = HandleKey("amus");         // HMusic
inline constexpr uint32_t HANDLE_KEY_SNDSCRIPTCTX = HandleKey("sctx");  // HSndScriptContext
inline constexpr uint32_t HANDLE_KEY_SNDSCRIPTCODE = HandleKey("scod"); // HSndScriptCode
inline constexpr uint32_t HANDLE_KEY_DECODETASK = HandleKey("sdec");    // HDecodeTask
inline constexpr uint32_t HANDLE_KEY_COMPOSITE = HandleKey("comp");     // HCompositePlayer

// A distinct pointer type per handle kind; the value is the record's address.
#define HANDLE_DECLARE(name) \
    struct name##__;         \
    using name = name##__ *

template <class H>
inline HandleRec *HandleToRec(H handle) {
    return reinterpret_cast<HandleRec *>(handle);
}
template <class H>
inline H HandleFromRec(HandleRec *rec) {
    return reinterpret_cast<H>(rec);
}

// Takes a reference on object and returns a new record.
HandleRec *HandleCreate(CHandleObject *object, const char *typeName, uint32_t accessKey,
                        HandleCloseProc closeProc, HandleDuplicateProc duplicateProc);
// Null for a null handle. A record with key 0 accepts any key; otherwise the
// requested key (0 included) must match or the call fails an assertion.
CHandleObject *HandleGetObject(HandleRec *handle, uint32_t accessKey);
// A second handle on the same object; the duplicate procedure then runs.
HandleRec *HandleDuplicate(HandleRec *handle);
// Drops the handle's reference (the object dies with its last one).
void HandleClose(HandleRec *handle);
// As HandleClose, but a null handle is ignored.
void HandleCloseSafe(HandleRec *handle);

template <class T, class H>
inline T *HandleGetObjectT(H handle, uint32_t accessKey) {
    return static_cast<T *>(HandleGetObject(HandleToRec(handle), accessKey));
}

// Table figures for diagnostics and tests.
uint32_t HandleGetAllocCount();
uint32_t HandleGetChunkCount();
