/*
 * Gives each marker a cell in a shared texture page and draws all pages as one model. AddMarker
 * copies the picture into its cell and, when visibility changes, drops the page's geoset; the next
 * Update rebuilds missing geosets, and the whole model once a page was added, for Render to
 * submit. A view change drops every geoset in the same way, since quad size depends on zoom. Cells
 * are handed out in order and never reused, so a slot fixes page and cell for the layer's
 * lifetime. Mouse input goes through Pick, which tests the markers' positions, not the built
 * geometry.
 */
#include "ui/game/map/maplayermarkers.h"

#include "agentview/avselect.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtlstr.h"
#include "char/cli/charclicmd.h"
#include "char/cli/charclimarker.h"
#include "const/programmer/constcolor.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frtip.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "mission/cli/mscliapi.h"
#include "ui/uitip.h"

namespace {

constexpr uint32_t UI_MSG_EXPLORED = 0x1000008e;
constexpr uint32_t UI_MSG_MARKER = 0x1000008f;
constexpr uint32_t FVF_PAGE = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORDS(1);
constexpr uint32_t TEXTURE_FLAGS_PAGE = 112;
constexpr uint32_t TEXTURE_FLAGS_HIGHLIGHT = 32;
constexpr uint32_t OP_MODULATE = 7;
constexpr uint32_t OP_HIGHLIGHT = 4;
constexpr uint32_t ARG_PAGE = 66;
constexpr uint32_t MATERIAL_FLAGS = 992;
constexpr uint32_t QUAD_UV_UNIT = 1;
constexpr uint32_t ARGB_SHOWN = 0xFFFFFFFF;
// The same white with alpha 0, so a hidden marker keeps its quad and its cell.
constexpr uint32_t ARGB_HIDDEN = 0x00FFFFFF;
constexpr uint32_t TIP_ANCHOR = 10;
constexpr float TIP_OFFSET = 32.0f;

HGrTexture OpenArt(uint32_t fileId, uint32_t flags) {
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    return GrTextureCreateFromFile(path, flags);
}

void MarkerToMap(const CMapCamera *camera, const CharMarker &marker, float out[2]) {
    const float world[2] = {marker.markerPos.x, marker.markerPos.y};
    camera->WorldToMap(out, world);
}

}  // namespace

CMapLayerMarkers::CMapLayerMarkers(CMapCamera *camera) : CMapLayer(camera) {
    HGrTexture texture = OpenArt(MARKER_FILE_HIGHLIGHT, TEXTURE_FLAGS_HIGHLIGHT);
    const uint32_t op = OP_HIGHLIGHT;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, MATERIAL_FLAGS, 0);
    if (texture)
        GrTextureClose(texture);
    if (material) {
        // The quad is one unit wide and centred on the origin, so the scale set in Update is
        // directly its size in map units.
        highlightModel = GrBuildQuadModel(-0.5f, -0.5f, 0.5f, 0.5f, 0, QUAD_UV_UNIT, material);
        GrMaterialClose(material);
    }
    if (highlightModel)
        GrModelSetCategory(highlightModel, MARKER_RENDER_CATEGORY);
    uint32_t index = 0;
    CharMarker marker;
    // Picks up the markers known before the layer existed; the message registered below brings
    // later ones.
    while (CharCliMarkerEnum(&index, &marker))
        AddMarker(marker.markerId);
    FrameRegisterMsg(camera->frameId, UI_MSG_MARKER);
}

CMapLayerMarkers::~CMapLayerMarkers() {
    // The tooltip is set on the frame, not on this layer, so it has to be taken down here.
    if (hovered)
        FrameClearTooltip(m_camera->frameId);
    HandleCloseSafe(HandleToRec(highlightModel));
    HandleCloseSafe(HandleToRec(pagesModel));
    // The pages hold their own handles besides the ones given to pagesModel, so both sets are
    // released.
    for (uint32_t i = 0; i < pages.Count(); ++i) {
        HandleCloseSafe(HandleToRec(pages[i].geoset));
        if (pages[i].material)
            GrMaterialClose(pages[i].material);
        if (pages[i].texture)
            GrTextureClose(pages[i].texture);
    }
    pages.Free();
    entries.Free();
}

void CMapLayerMarkers::AddMarker(uint32_t markerId) {
    // Ids index the entries; the client knows none beyond its table.
    if (!markerId || markerId >= CHAR_MARKER_LIMIT)
        return;
    // The table is indexed by id and grows to fit it: id 7 in an empty table makes 8 entries. New
    // ones are zeroed because markerId 0 marks them as unused.
    if (entries.Count() <= markerId) {
        const uint32_t old = entries.Count();
        entries.SetCount(markerId + 1);
        for (uint32_t i = old; i < entries.Count(); ++i)
            entries[i] = {0, 0, 0};
    }
    // Taken after the growth above, since resizing the array may move its storage.
    Entry &entry = entries[markerId];
    CharMarker marker;
    if (!CharCliMarkerGet(markerId, &marker)) {
        // The client has dropped this marker. An entry that already owns a cell keeps it and turns
        // transparent at the next rebuild, so a returning marker gets the same cell back.
        if (entry.markerId) {
            entry.shown = 0;
            Page &page = pages[entry.slot / MARKER_PAGE_IMAGE_COUNT];
            HandleCloseSafe(HandleToRec(page.geoset));
            page.geoset = nullptr;
        }
        return;
    }
    float p[2];
    MarkerToMap(m_camera, marker, p);
    const uint32_t shown = (marker.markerValue6 & MARKER_FLAG_ALWAYS_SHOWN) || MapIsInstanceMode() ||
                           MapIsBlockExplored({p[0], p[1]});
    bool changed = false;
    if (!entry.markerId) {
        // Slots 0, 16, 32 and so on open a new page. The model then needs one more submodel, which
        // a geoset swap cannot supply, hence modelDirty.
        if (nextSlot % MARKER_PAGE_IMAGE_COUNT == 0) {
            Page page{};
            page.texture = GrTextureCreateEmpty(0, {MARKER_PAGE_TEXELS, MARKER_PAGE_TEXELS}, 0, TEXTURE_FLAGS_PAGE);
            const uint32_t op = OP_MODULATE, arg = ARG_PAGE;
            page.material = GrMaterialCreate(1, &page.texture, &op, &arg, nullptr, nullptr, MATERIAL_FLAGS, 0);
            pages.Add(page);
            modelDirty = 1;
        }
        // A marker takes its slot even while hidden, so revealing it later changes nothing but the
        // quad's colour.
        entry = {markerId, nextSlot++, shown};
        changed = true;
    } else if (entry.shown != shown) {
        entry.shown = shown;
        changed = true;
    }
    // A null geoset is the signal Update looks for; nothing is rebuilt here, so several changes to
    // one page cost one rebuild.
    if (changed) {
        Page &page = pages[entry.slot / MARKER_PAGE_IMAGE_COUNT];
        HandleCloseSafe(HandleToRec(page.geoset));
        page.geoset = nullptr;
    }
    // Picture 0 names no file: the cell stays blank.
    HGrTexture picture = marker.markerValue7 ? OpenArt(marker.markerValue7, TEXTURE_FLAGS_PAGE) : nullptr;
    if (!picture)
        return;
    if (marker.markerValue5) {
        // The team colour is applied to the single picture before the copy, which leaves the
        // page's other cells as they are.
        const ConstTeamColorInfo &c = ConstColorGetTeamColorInfo(marker.markerValue5);
        GrTextureAdjust(picture, c.shift[0], c.shift[1], c.shift[2], c.shift[3], c.shift[4]);
    }
    // Cells run left to right, four to a row: slot 22 is cell 6 of page 1, in column 2 and row 1,
    // at texel (64, 32).
    const uint32_t cell = entry.slot % MARKER_PAGE_IMAGE_COUNT;
    const Page &page = pages[entry.slot / MARKER_PAGE_IMAGE_COUNT];
    if (page.texture)
        GrTextureCopy(page.texture, {cell % 4 * MARKER_IMAGE_TEXELS, cell / 4 * MARKER_IMAGE_TEXELS}, picture, 0);
    GrTextureClose(picture);
}

// Adds one quad for each entry that has a slot on the page, in order of id and not of cell. Hidden
// markers are included, so a page with any slot in use never comes out empty.
void CMapLayerMarkers::BuildPageVertices(uint32_t page, TArray<Vertex> *out) const {
    out->Clear();
    // Half the picture's size in map units, which keeps it 32 units wide on screen: at zoom 2 this
    // is 8, making a quad 16 map units wide.
    const float h = float(MARKER_IMAGE_TEXELS) / (2 * m_camera->GetZoom());
    constexpr float CELL = float(MARKER_IMAGE_TEXELS) / float(MARKER_PAGE_TEXELS);
    for (uint32_t id = 0; id < entries.Count(); ++id) {
        const Entry &e = entries[id];
        if (!e.markerId || e.slot / MARKER_PAGE_IMAGE_COUNT != page)
            continue;
        // Checked before four more vertices go in: at most 60 may be present, so the sixteenth
        // quad ends at 64.
        ASSERTMSG(out->Count() <= 4 * (MARKER_PAGE_IMAGE_COUNT - 1),
                  "vertices->Count() <= (4 * (MARKER_PAGE_IMAGE_COUNT - 1))");
        // Stays at the map origin when the client no longer knows the marker, so the entry still
        // yields its four vertices.
        float q[2] = {0, 0};
        CharMarker marker;
        if (CharCliMarkerGet(e.markerId, &marker))
            MarkerToMap(m_camera, marker, q);
        const uint32_t cell = e.slot % MARKER_PAGE_IMAGE_COUNT;
        // One cell spans 32 / 128 = 0.25 of the page, so cell 6 starts at (0.5, 0.25).
        const float u0 = float(cell % 4) * CELL, v0 = float(cell / 4) * CELL;
        const uint32_t argb = e.shown ? ARGB_SHOWN : ARGB_HIDDEN;
        // Corners go top left, top right, bottom left, bottom right, the order Update's indices
        // rely on. Map y is negated because it grows downward.
        out->Add({q[0] - h, -q[1] + h, 0, argb, u0, v0});
        out->Add({q[0] + h, -q[1] + h, 0, argb, u0 + CELL, v0});
        out->Add({q[0] - h, -q[1] - h, 0, argb, u0, v0 + CELL});
        out->Add({q[0] + h, -q[1] - h, 0, argb, u0 + CELL, v0 + CELL});
    }
}

void CMapLayerMarkers::Update(float elapsedSeconds) {
    (void)elapsedSeconds;
    TArray<Vertex> vertices{64};
    TArray<uint16_t> indices{96};
    for (uint32_t i = pages.Count(); i-- > 0;) {
        Page &page = pages[i];
        if (page.geoset)
            continue;
        BuildPageVertices(i, &vertices);
        // Holds because AddMarker opens a page just when it gives out that page's first slot, and
        // entries are not taken back.
        ASSERTMSG(vertices.Count(), "vertices->Count()");
        ASSERTMSG(vertices.Count() % 4 == 0, "0 == (vertices->Count() % 4)");
        indices.Clear();
        // Two triangles share the edge between corners 1 and 2; quad 1 gets indices 4, 5, 6, 6, 5,
        // 7.
        for (uint16_t k = 0; k < vertices.Count() / 4; ++k) {
            const uint16_t b = uint16_t(4 * k);
            for (uint16_t add : {0, 1, 2, 2, 1, 3})
                indices.Add(uint16_t(b + add));
        }
        page.geoset = GrGeosetCreate(vertices.Count(), FVF_PAGE, vertices.Ptr(), indices.Count(), indices.Ptr(), 0);
        // A standing model takes the new geoset in place. When modelDirty is set this would be
        // wasted, as the model is rebuilt from all pages below.
        if (pagesModel && !modelDirty)
            GrModelSetSubmodelGeoset(pagesModel, i, HandleToRec(page.geoset));
    }
    // Has to follow the loop above, which guarantees every page a fresh attempt at its geoset.
    // Page i becomes submodel i, the numbering the in-place swap depends on.
    if (modelDirty && pages.Count()) {
        HandleCloseSafe(HandleToRec(pagesModel));
        TArray<HandleRec *> geometry{21};
        TArray<HGrMaterial> materials{21};
        for (uint32_t i = 0; i < pages.Count(); ++i) {
            ASSERTMSG(pages[i].geoset, "page->geoset");
            ASSERTMSG(pages[i].material, "page->material");
            geometry.Add(HandleToRec(pages[i].geoset));
            materials.Add(pages[i].material);
        }
        pagesModel = GrModelCreate(pages.Count(), geometry.Ptr(), materials.Ptr(), nullptr, nullptr);
        if (pagesModel) {
            GrTransformPush(GR_TRANSFORM_WORLD);
            // The vertices are already in map units, so the model needs no transform of its own.
            GrTransformSetIdentity(GR_TRANSFORM_WORLD);
            GrModelSetTransform(pagesModel, 0);
            GrTransformPop(GR_TRANSFORM_WORLD, 1);
            GrModelSetCategory(pagesModel, MARKER_RENDER_CATEGORY);
        }
        modelDirty = 0;
    }
    highlightShown = 0;
    CharMarker marker;
    if (const uint32_t focus = AvGetFocusMarker(); focus && highlightModel && CharCliMarkerGet(focus, &marker)) {
        float q[2];
        MarkerToMap(m_camera, marker, q);
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        const float at[3] = {q[0], -q[1], 0};
        GrTransformTranslate(GR_TRANSFORM_WORLD, at);
        // Equals the full width of a marker's quad, so the highlight matches the picture at any
        // zoom. Scaling after the translation keeps it centred on the marker.
        GrTransformScaleUniform(GR_TRANSFORM_WORLD, float(MARKER_IMAGE_TEXELS) / m_camera->GetZoom());
        GrModelSetTransform(highlightModel, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        highlightShown = 1;
    }
}

// Finds the nearest shown marker within 13 screen units. At zoom 2 that is 6.5 map units, compared
// squared as 42.25. The strict comparison misses a marker exactly on the radius, and of two
// equally near ones the lower id wins.
uint32_t CMapLayerMarkers::Pick(const float mouse[2]) const {
    float p[2];
    m_camera->MouseToMap(p, mouse);
    const float r = MARKER_PICK_RADIUS / m_camera->GetZoom();
    float best = r * r;
    uint32_t found = 0;
    for (uint32_t id = 0; id < entries.Count(); ++id) {
        const Entry &e = entries[id];
        CharMarker marker;
        if (!e.markerId || !e.shown || !CharCliMarkerGet(e.markerId, &marker))
            continue;
        float q[2];
        MarkerToMap(m_camera, marker, q);
        const float dx = q[0] - p[0], dy = q[1] - p[1];
        const float d = dx * dx + dy * dy;
        if (d < best) {
            best = d;
            found = e.markerId;
        }
    }
    return found;
}

uint32_t CMapLayerMarkers::OnMouseDown(const FrameMsgMouse &mouse) {
    const float at[2] = {mouse.x, mouse.y};
    const uint32_t markerId = Pick(at);
    if (!markerId)
        return 0;
    // Just an observer's click sends the request, but a hit returns 1 for everyone.
    if (MissionCliIsObserver())
        CharCliSend74(markerId);
    return 1;
}

void CMapLayerMarkers::OnMouseMove(const FrameMsgMouse &mouse) {
    const float at[2] = {mouse.x, mouse.y};
    const uint32_t m = Pick(at);
    if (m == hovered)
        return;
    CharMarker marker;
    // A marker without text counts as no hover: an older tooltip is cleared and hovered returns to
    // 0.
    if (m && CharCliMarkerGet(m, &marker) && marker.markerText) {
        hovered = m;
        const FrameId frame = m_camera->frameId;
        // The size is in bytes and includes the terminator, so five characters make 12.
        FrameSetTooltip(frame, 0, UiTipProc, marker.markerText,
                        (StrLen(marker.markerText) + 1) * uint32_t(sizeof(char16_t)));
        // Mouse coordinates run from -1 to 1 with y upward. In an 800 x 600 frame the middle
        // becomes (400, -300), and the offset moves the tip on to (432, -332).
        const FramePoint offset = {(mouse.x + 1) / 2 * m_camera->width + TIP_OFFSET,
                                   (mouse.y - 1) / 2 * m_camera->height - TIP_OFFSET};
        FrameSetTooltipPlacement(frame, TIP_ANCHOR, TIP_ANCHOR, offset);
    } else if (hovered) {
        FrameClearTooltip(m_camera->frameId);
        hovered = 0;
    }
}

void CMapLayerMarkers::OnNotify(uint32_t code, const void *data) {
    if (code == UI_MSG_EXPLORED) {
        uint32_t index = 0;
        CharMarker marker;
        // Newly explored ground may reveal any marker, so each known one is judged again.
        while (CharCliMarkerEnum(&index, &marker))
            AddMarker(marker.markerId);
    } else if (code == UI_MSG_MARKER) {
        // The pointer value itself is the marker id and must not be dereferenced.
        AddMarker(uint32_t(reinterpret_cast<uintptr_t>(data)));
    }
}

// The model is kept; the next Update builds the geosets for the new zoom and swaps them in.
void CMapLayerMarkers::OnViewChanged() {
    for (uint32_t i = 0; i < pages.Count(); ++i) {
        HandleCloseSafe(HandleToRec(pages[i].geoset));
        pages[i].geoset = nullptr;
    }
}

void CMapLayerMarkers::Render() {
    // Focus is asked for again because it may have ended since the Update that placed the
    // highlight.
    const bool focus = highlightShown && AvGetFocusMarker();
    if (!pagesModel && !focus)
        return;
    m_camera->ApplyProjection();
    HGrModel models[2];
    uint32_t count = 0;
    if (focus) {
        GrModelSetFrustum(highlightModel);
        models[count++] = highlightModel;
    }
    if (pagesModel) {
        GrModelSetFrustum(pagesModel);
        models[count++] = pagesModel;
    }
    if (GrDeviceExists())
        GrDeviceRenderModels(nullptr, count, models, 0);
}
