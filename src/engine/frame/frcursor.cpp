/*
 * Holds the pictures and hot spots of the system cursors and of frames with a cursor of their own,
 * picks the one shown and brings it to the screen in one of two ways. If s_swCursorModel exists,
 * Apply puts the picture on that quad and the render step draws it; otherwise a change only marks
 * the art dirty and the hardware step later hands it to the device. The first FrameCursorConstruct
 * sets up the shared state and the last FrameCursorTeardown frees it. s_activeArt points into
 * s_sysArt or at an art owned by a frame, so a frame's art must stop being active before it is
 * deleted. Mouse moves also carry the drag frame along.
 */
#include "engine/frame/frcursor.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtlstr.h"
#include "engine/frame/frint.h"
#include "engine/frame/frmodel.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrest.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

// One cursor's picture. The material is built from the texture, so the two are released together,
// while the hot spot survives ReleaseArt and carries over when MakeOwned swaps the texture.
struct FrameCursorArt {
    FrameHotSpot hotSpot{0, 0};
    HGrMaterial material = nullptr;  // made on first use
    HGrTexture texture = nullptr;
    uint32_t dirty = 0;  // the device must be handed the picture again
    // The texture is this art's own; otherwise it is shared with a file or
    // a system cursor and is never written to.
    bool owned = false;
};

namespace {

constexpr uint32_t TEXTURE_FLAGS = GR_TEXTURE_CURSOR | GR_TEXTURE_ENABLE_MODIFICATION;
// Tested once, when the first frame is constructed; without it the cursor is drawn as a model.
constexpr uint32_t CAPS_HARDWARE_CURSOR = 0x40;

FrameCursorArt s_sysArt[FRAME_CURSORS];
// Null until the first Switch and again after the last teardown.
FrameCursorArt *s_activeArt;
Frame *s_activeFrame;  // the frame whose cursor is shown, null for a system cursor
uint32_t s_defaultCursor;
// Doubles as the mode switch: non-null means the cursor is drawn here, null means the device shows
// it.
HGrModel s_swCursorModel;
bool s_viewBound;  // the software model has a view to be drawn in
// Live frames; the step from 0 to 1 builds the shared state and the step back to 0 frees it.
uint32_t s_cursorCount;
// The cursor shows while this is >= 0, so hides nest and each needs its own show.
int32_t s_showCount;
// Fractions of the root's size, not pixels; users multiply by FrameGetRootSize.
float s_mouseX, s_mouseY;
FrameId s_dragFrame;
FramePoint s_grabOffset;

// The cache keeps its own handle until the last teardown; arts take duplicates of it, so releasing
// an art leaves the cached picture usable.
struct CachedFile {
    uint32_t hash;
    std::u16string name;
    HGrTexture texture;
};
std::vector<CachedFile> s_files;

// The built-in arrow, 12 x 21 pixels with its tip at the top-left: B black
// outline, W white, anything else transparent.
const char *const ARROW[] = {
    "B",           "BB",          "BWB",          "BWWB",         "BWWWB",        "BWWWWB",       "BWWWWWB",
    "BWWWWWWB",    "BWWWWWWWB",   "BWWWWWWWWB",   "BWWWWWWWWWB",  "BWWWWWWWWWWB", "BWWWWWWBBBBB", "BWWWBWWB",
    "BWWBBWWB",    "BWB.BWWB",    "BB...BWWB",    "B....BWWB",    "......BWWB",   "......BWWB",   ".......BB",
};

// 2-bit index of a pixel: 0 black, 1 white, 3 transparent.
uint32_t ArrowIndex(uint32_t x, uint32_t y) {
    // Rows have different lengths, so a column past the end of its string is transparent and must
    // be caught before indexing.
    if (y >= sizeof(ARROW) / sizeof(ARROW[0]) || x >= std::strlen(ARROW[y]))
        return 3;
    return ARROW[y][x] == 'B' ? 0 : ARROW[y][x] == 'W' ? 1 : 3;
}

// 64 four-by-four blocks of colours 0x0000 and 0xFFFF, so that index 3 is
// transparent.
HGrTexture CreateArrow() {
    const Coord2u dims{FRAME_CURSOR_SIDE, FRAME_CURSOR_SIDE};
    ImgBits bits = GrImageAlloc(GR_FORMAT_DXT1, dims, 1, nullptr);
    auto *block = static_cast<uint8_t *>(bits[0]);
    // 32 pixels make 8 blocks a side; at 8 bytes each the picture takes 8 x 8 x 8 = 512 bytes.
    for (uint32_t by = 0; by < 8; ++by) {
        for (uint32_t bx = 0; bx < 8; ++bx, block += 8) {
            uint32_t indices = 0;
            // Two bits per pixel, the block's first pixel lowest: pixel (1, 2) goes to bit 2 x (2
            // x 4 + 1) = 18.
            for (uint32_t py = 0; py < 4; ++py) {
                for (uint32_t px = 0; px < 4; ++px)
                    indices |= ArrowIndex(bx * 4 + px, by * 4 + py) << (2 * (py * 4 + px));
            }
            // The order matters: DXT1 makes index 3 transparent only when the first colour is not
            // greater than the second. Swapped, index 3 would be an opaque blend.
            const uint16_t c0 = 0x0000, c1 = 0xFFFF;
            std::memcpy(block, &c0, 2);
            std::memcpy(block + 2, &c1, 2);
            std::memcpy(block + 4, &indices, 4);
        }
    }
    HGrTexture texture = GrTextureCreate(bits, GR_FORMAT_DXT1, dims, 1, TEXTURE_FLAGS);
    GrImageFree(bits);
    return texture;
}

// Loads a file once per name, ignoring case. The handle returned still belongs to the cache, so
// callers duplicate or copy it and do not close it.
HGrTexture FileTexture(const char16_t *filename) {
    const uint32_t hash = StrHashI(filename);
    for (const CachedFile &f : s_files) {
        // The hash rules out most entries cheaply; the name comparison settles collisions.
        if (f.hash == hash && !StrCmpI(f.name.c_str(), filename))
            return f.texture;
    }
    HGrTexture texture = GrTextureCreateFromFile(filename, TEXTURE_FLAGS);
    s_files.push_back({hash, filename, texture});
    return texture;
}

void ReleaseMaterial(FrameCursorArt *art) {
    if (art->material)
        GrMaterialClose(art->material);
    art->material = nullptr;
}

// Leaves hotSpot and dirty alone. Clearing owned means that the next MakeOwned copies again
// instead of drawing into a shared texture.
void ReleaseArt(FrameCursorArt *art) {
    ReleaseMaterial(art);
    if (art->texture)
        GrTextureClose(art->texture);
    art->texture = nullptr;
    art->owned = false;
}

HGrMaterial Material(FrameCursorArt *art) {
    // Built from the texture held at that moment and then kept, so whoever replaces the texture
    // must drop the material too, as ReleaseArt does.
    if (!art->material) {
        const uint32_t texOp = 7, layerFlags = 0;
        art->material = GrMaterialCreate(1, &art->texture, &texOp, &layerFlags, nullptr, nullptr, 0x3E0, 11);
    }
    return art->material;
}

float CursorUnits() {
    return float(FRAME_CURSOR_SIDE) * FrameGetPixelSize();
}

// Puts the centre of the hot-spot pixel at the model's origin.
void Apply(FrameCursorArt *art) {
    GrModelSetMaterial(s_swCursorModel, Material(art));
    const float s = CursorUnits();
    const float side = float(FRAME_CURSOR_SIDE);
    // 1/64 is half a pixel of a 32-pixel side. The model's y runs up while the hot spot counts
    // down from the top, hence the 1 - in y. Hot spot (3, 4) with s = 32 gives x = -(3/32 + 1/64)
    // x 32 = -3.5 and y = -(1 - 4/32 - 1/64) x 32 = -27.5.
    const float v[3] = {-(float(art->hotSpot.x) / side + 1.0f / 64) * s,
                        -(1 - float(art->hotSpot.y) / side - 1.0f / 64) * s, 0};
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, v);
    GrModelSetTransform(s_swCursorModel, 0);
}

// The root's view with the origin at the mouse.
void UpdateView() {
    Frame *root = FrameRootGet();
    FrameRect view;
    // Leaving early is no loss: s_viewBound stays as it was, and the render step tries again while
    // it is false.
    if (!s_swCursorModel || !GrDeviceExists() || !root || !FrameContentViewRect(root->rect.client, &view))
        return;
    const float rect[4] = {view.x0, view.y0, view.x1, view.y1};
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, rect, 2);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    const FrameSize size = FrameGetRootSize();
    // Moving the view's origin to the mouse lets the model's own transform depend on the hot spot
    // alone, so a mouse move need not touch it.
    const float origin[3] = {s_mouseX * size.w, s_mouseY * size.h, 0};
    GrTransformTranslate(GR_TRANSFORM_VIEW, origin);
    // Must come after the projection and view are set, as the model takes its view from them.
    GrModelSetFrustum(s_swCursorModel);
    s_viewBound = true;
}

// Starts with the arrow's material and no hot-spot offset; the caller has to follow with Switch or
// Apply to show the right art.
void CreateSoftwareModel() {
    s_viewBound = false;
    const float s = CursorUnits();
    s_swCursorModel = FrameModelQuad({0, 0, s, s}, {0, 0}, {1, 1}, Material(&s_sysArt[0]));
    UpdateView();
}

void ReleaseSoftwareModel() {
    if (s_swCursorModel)
        HandleClose(HandleToRec(s_swCursorModel));
    s_swCursorModel = nullptr;
    // A later model has to be given a view of its own before it may be drawn.
    s_viewBound = false;
}

// A changed picture or hot spot of the art shown reaches the screen.
void Refresh(FrameCursorArt *art) {
    // An art that is not shown needs nothing now, because Switch applies it or marks it dirty when
    // its turn comes.
    if (art != s_activeArt)
        return;
    if (s_swCursorModel)
        Apply(art);
    else
        art->dirty = 1;
}

// Gives an art a new picture and hot spot. A null texture is allowed and leaves the art without a
// picture, as happens in a tree built outside the interactive thread.
void SetArt(FrameCursorArt *art, HGrTexture texture, FrameHotSpot hotSpot) {
    // The art takes another handle to the picture rather than writing over
    // its old one, which may be shared with other cursors.
    HGrTexture handle = texture ? GrTextureDuplicate(texture) : nullptr;
    // The new handle is already held here, so the picture survives even if the old handle was the
    // last other one to it.
    ReleaseArt(art);
    art->texture = handle;
    art->hotSpot = hotSpot;
    art->dirty = 1;
    Refresh(art);
}

// Before the art's picture is drawn over, it gets a texture of its own.
void MakeOwned(FrameCursorArt *art) {
    if (art->owned)
        return;
    HGrTexture own = GrTextureCreateEmpty(GR_FORMAT_ARGB8888, {FRAME_CURSOR_SIDE, FRAME_CURSOR_SIDE}, 0,
                                          TEXTURE_FLAGS | GR_TEXTURE_NO_MIP_LEVELS);
    // Copy first, release after: the release drops this art's handle to the old picture.
    GrTextureCopy(own, {0, 0}, art->texture, 0);
    ReleaseArt(art);
    art->texture = own;
    art->owned = true;
}

void Switch(FrameCursorArt *art) {
    // Moving between two frames that both show the arrow ends here, so the device is not handed
    // the same picture again.
    if (art == s_activeArt)
        return;
    s_activeArt = art;
    if (s_swCursorModel)
        Apply(art);
    else
        art->dirty = 1;
}

FrameCursorArt *FrameArt(Frame *frame) {
    // Allocated on demand and owned by the frame; a null cursor means that the frame shows the
    // arrow.
    if (!frame->cursor)
        frame->cursor = new FrameCursorArt;
    return frame->cursor;
}

HGrDevice Device() {
    HGrDevice device = FrameSystemGetDevice();
    return device && GrDeviceExists() ? device : nullptr;
}

// The texture handle is lent, not duplicated: it stays the art's, and the receiver must not close
// it.
void Describe(const FrameCursorArt *art, FrameCursorInfo *info) {
    info->texture = art->texture;
    info->hotSpot = art->hotSpot;
}

}  // namespace

// ------------------------------------------------------------ module hooks

void FrameCursorConstruct(Frame *frame) {
    frame->cursor = nullptr;
    // Post-increment: only the frame that finds the count at 0 goes on to the shared setup.
    if (s_cursorCount++)
        return;
    // Graphics objects belong to the interactive thread: a frame tree built
    // elsewhere (tools, tests of other libraries) has cursors without
    // pictures, and nothing to show them on.
    if (!PropIsInteractive())
        return;
    HGrTexture arrow = CreateArrow();
    // Each art duplicates the handle, so the one returned by CreateArrow is closed after the loop.
    for (FrameCursorArt &art : s_sysArt)
        SetArt(&art, arrow, {0, 0});
    GrTextureClose(arrow);
    // Without a device the caps stay 0, which selects the software model.
    uint32_t caps = 0;
    if (HGrDevice device = Device())
        GrDeviceEnumAdapter(GrDeviceGetInterface(device), 0, 0, nullptr, &caps, nullptr);
    if (!(caps & CAPS_HARDWARE_CURSOR))
        CreateSoftwareModel();
    // Comes after the model is created so that Switch can place it; the default may have been
    // chosen before any frame existed.
    Switch(&s_sysArt[s_defaultCursor]);
}

void FrameCursorTeardown(Frame *frame) {
    // Switching first keeps s_activeArt from pointing at the art deleted below.
    if (frame == s_activeFrame) {
        Switch(&s_sysArt[s_defaultCursor]);
        s_activeFrame = nullptr;
    }
    if (FrameCursorArt *art = frame->cursor) {
        ReleaseArt(art);
        delete art;
        frame->cursor = nullptr;
    }
    if (frame->msg.frameId && frame->msg.frameId == s_dragFrame)
        s_dragFrame = 0;
    ASSERTMSG(s_cursorCount, "s_cursorCount");
    if (--s_cursorCount)
        return;
    ReleaseSoftwareModel();
    for (FrameCursorArt &art : s_sysArt) {
        ReleaseArt(&art);
        art.dirty = 0;
    }
    for (CachedFile &f : s_files)
        GrTextureClose(f.texture);
    s_files.clear();
    // Not just tidiness: the s_sysArt slots keep their addresses, so with the old pointer left
    // here the next construct's Switch would return early and never apply the art to the new
    // model.
    s_activeArt = nullptr;
    s_dragFrame = 0;
}

void FrameCursorSelect(Frame *frame) {
    // No frame means the default system cursor, but a frame without its own cursor gets the arrow,
    // whatever the default is.
    FrameCursorArt *art = !frame ? &s_sysArt[s_defaultCursor] : frame->cursor ? frame->cursor : &s_sysArt[0];
    Switch(art);
    s_activeFrame = frame;
}

void FrameCursorSetDefault(uint32_t cursor) {
    ASSERTMSG(cursor < FRAME_CURSORS, "cursor < FRAME_CURSORS");
    s_defaultCursor = cursor;
    // While a frame is selected only the index is stored, and the next FrameCursorSelect with null
    // picks it up.
    if (!s_activeFrame && s_cursorCount)
        Switch(&s_sysArt[cursor]);
}

void FrameCursorMouseMove(float x, float y) {
    // Events without a position (a leave) keep the last one.
    if (!std::isfinite(x) || !std::isfinite(y))
        return;
    s_mouseX = x;
    s_mouseY = y;
    UpdateView();
    // The drag frame keeps its grip: with the mouse at (300, 200) and a grab offset of (10, 5) it
    // moves to (290, 195).
    if (s_dragFrame && FrameIsValid(s_dragFrame)) {
        const FrameSize root = FrameGetRootSize();
        FrameMoveTo(s_dragFrame, {x * root.w - s_grabOffset.x, y * root.h - s_grabOffset.y});
    }
}

void FrameCursorRenderStep() {
    if (s_showCount < 0 || !s_swCursorModel)
        return;
    // Before the first layout the root has no rectangle to give a view.
    if (!s_viewBound)
        UpdateView();
    HGrDevice device = Device();
    if (device && s_viewBound)
        GrDeviceRenderModels(device, 1, &s_swCursorModel, 0);
}

void FrameCursorHardwareStep() {
    // Hidden cursors keep their dirty flag, so a picture changed meanwhile is handed over once the
    // count is back at 0.
    if (s_swCursorModel || s_showCount < 0 || !s_activeArt || !s_activeArt->dirty)
        return;
    HGrDevice device = Device();
    // The flag stays set without a device, and a later step tries again.
    if (!device)
        return;
    ASSERTMSG(s_activeArt->texture, "m_texture");
    const int32_t hotSpot[2] = {int32_t(s_activeArt->hotSpot.x), int32_t(s_activeArt->hotSpot.y)};
    GrDeviceSetCursor(device, s_activeArt->texture, hotSpot);
    s_activeArt->dirty = 0;
}

void FrameCursorDeviceChanged() {
    if (!s_swCursorModel)
        return;
    ReleaseSoftwareModel();
    CreateSoftwareModel();
    ASSERTMSG(s_activeArt, "s_activeArt");
    // Applied directly, because Switch would see the same art and return without touching the new
    // model.
    Apply(s_activeArt);
    UpdateView();
}

void FrameCursorReset() {
    // Allowed only with no frames left: teardown has then already cleared the arts, the model and
    // the file cache, so only plain values remain.
    ASSERTMSG(!s_cursorCount, "!s_cursorCount");
    s_defaultCursor = 0;
    s_showCount = 0;
    s_mouseX = s_mouseY = 0;
    s_activeFrame = nullptr;
    s_dragFrame = 0;
    s_grabOffset = {0, 0};
}

// ------------------------------------------------------------ public entries

void FrameSetSysCursorArt(uint32_t cursor, const char16_t *filename, FrameHotSpot hotSpot) {
    ASSERTMSG(cursor < FRAME_CURSORS, "cursor < FRAME_CURSORS");
    ASSERTMSG(filename, "filename");
    // Frames that took this system cursor earlier keep the old picture, since they hold their own
    // handle to it.
    SetArt(&s_sysArt[cursor], FileTexture(filename), hotSpot);
}

void FrameSetSysCursor(FrameId frameId, uint32_t cursor) {
    ASSERTMSG(cursor < FRAME_CURSORS, "cursor < FRAME_CURSORS");
    Frame *frame = FrameLookup(frameId);
    const bool had = frame->cursor;
    SetArt(FrameArt(frame), s_sysArt[cursor].texture, s_sysArt[cursor].hotSpot);
    // An art just created is not yet s_activeArt, so SetArt could not refresh the screen and the
    // frame must be selected again. With an earlier art SetArt has already done it.
    if (frame == s_activeFrame && !had)
        FrameCursorSelect(frame);
}

void FrameSetCursorArt(FrameId frameId, const char16_t *filename, FrameHotSpot hotSpot) {
    ASSERTMSG(filename, "filename");
    Frame *frame = FrameLookup(frameId);
    SetArt(FrameArt(frame), FileTexture(filename), hotSpot);
    FrameCursorSelect(frame);
}

void FrameSetCursorTexture(FrameId frameId, HGrTexture texture) {
    ASSERTMSG(texture, "texture");
    Frame *frame = FrameLookup(frameId);
    const bool had = frame->cursor;
    FrameCursorArt *art = FrameArt(frame);
    // The new picture is drawn over something, so a frame without a cursor starts from the current
    // arrow and its hot spot.
    if (!had)
        SetArt(art, s_sysArt[0].texture, s_sysArt[0].hotSpot);
    // Without this the copy below would paint into a texture shared with the arrow or a cached
    // file.
    MakeOwned(art);
    GrTextureCopy(art->texture, {0, 0}, texture, 1);
    art->dirty = 1;
    if (frame == s_activeFrame && !had)
        FrameCursorSelect(frame);
    else
        Refresh(art);
}

void FrameSetCursorTextureFile(FrameId frameId, const char16_t *filename) {
    ASSERTMSG(filename, "filename");
    FrameLookup(frameId);
    FrameSetCursorTexture(frameId, FileTexture(filename));
}

void FrameClearCursor(FrameId frameId) {
    Frame *frame = FrameLookup(frameId);
    if (FrameCursorArt *art = frame->cursor) {
        // Detached first, so that FrameCursorSelect falls back to the arrow and the art is no
        // longer active when it is deleted.
        frame->cursor = nullptr;
        if (frame == s_activeFrame)
            FrameCursorSelect(frame);
        ReleaseArt(art);
        delete art;
    }
}

void FrameShowCursor(int32_t show) {
    // Only crossing between -1 and 0 changes the screen; going from -2 to -1 leaves the cursor
    // hidden.
    const int32_t old = s_showCount;
    s_showCount += show ? 1 : -1;
    if (s_swCursorModel) {
        // Drawn with the frame: shown or hidden, the screen changes.
        if ((old < 0) != (s_showCount < 0))
            FrameRequestRender();
        return;
    }
    // Raising -2 to -1 marks the art as well, harmlessly, as the hardware step waits for a count
    // >= 0.
    if (show && old < 0) {
        if (s_activeArt)
            s_activeArt->dirty = 1;
    } else if (!show && old >= 0) {
        // Sent at once, because the hardware step does nothing while the cursor is hidden.
        if (HGrDevice device = Device()) {
            const int32_t none[2] = {0, 0};
            GrDeviceSetCursor(device, nullptr, none);
        }
    }
}

FrameId FrameCreateDragFrame(uint32_t styles, FrameProc proc, uintptr_t createParam, FrameSize size,
                             FramePoint grabOffset) {
    ASSERTMSG(proc && !s_dragFrame, "frameProc && !s_dragFrame");
    Frame *root = FrameRootGet();
    ASSERTMSG(root, "s_codeTable.Head()");
    const FrameId id = IFrameCreate(root, styles | FRAME_STYLE_POPUP, -2, proc, createParam, nullptr);
    Frame *frame = FrameFind(id);
    // If the new frame is already gone, no drag state has been set and the caller gets 0.
    if (!frame)
        return 0;
    // All mouse flags are cleared so that hit tests find the frame beneath, not the one that sits
    // under the mouse.
    FrameSetMouseFlags(id, 0, ~0u);
    s_dragFrame = id;
    s_grabOffset = grabOffset;
    FrameRelationSetDragFrame(frame);
    const FrameSize rootSize = FrameGetRootSize();
    // With the mouse at (100, 100), grab offset (10, 5) and size 40 x 20 the frame covers (90, 95)
    // to (130, 115).
    FrameSetRectAnchored(id, {s_mouseX * rootSize.w - grabOffset.x, s_mouseY * rootSize.h - grabOffset.y}, size,
                         FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM);
    return id;
}

void FrameCloseDragFrame() {
    const FrameId id = s_dragFrame;
    if (!id)
        return;
    // Cleared before the close, so code run by the close already sees no drag frame.
    s_dragFrame = 0;
    if (Frame *frame = FrameFind(id)) {
        FrameRelationSetDragFrame(nullptr);
        IFrameClose(frame);
    }
}

void FrameGetActiveCursor(FrameCursorInfo *info) {
    ASSERTMSG(info, "info");
    *info = FrameCursorInfo{};
    // Without an active art the picture stays null and only the fields below are filled.
    if (s_activeArt)
        Describe(s_activeArt, info);
    info->frame = s_activeFrame ? s_activeFrame->msg.frameId : 0;
    info->systemCursor = s_defaultCursor;
    info->showCount = s_showCount;
    info->softwareModel = s_swCursorModel;
}

bool FrameGetCursor(FrameId frameId, FrameCursorInfo *info) {
    ASSERTMSG(info, "info");
    *info = FrameCursorInfo{};
    const FrameCursorArt *art = FrameLookup(frameId)->cursor;
    if (!art)
        return false;
    Describe(art, info);
    info->frame = frameId;
    return true;
}

// The handle stays the system cursor's; it is null when no pictures were made.
HGrTexture FrameGetSysCursorTexture(uint32_t cursor) {
    ASSERTMSG(cursor < FRAME_CURSORS, "cursor < FRAME_CURSORS");
    return s_sysArt[cursor].texture;
}

uint32_t FrameCursorCachedFiles() {
    return uint32_t(s_files.size());
}

FrameId FrameGetDragFrame() {
    return s_dragFrame;
}
