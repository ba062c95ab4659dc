// The map window's layer of the character client's map markers. Marker
// pictures share 128 x 128 texture pages of 16 pictures, drawn with one
// model of one submodel per page; a marker shows once the block around it
// is explored (or always, when it says so). Hovering shows its text, an
// observer's click asks the server to focus it, and the marker the camera
// focuses is highlighted.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"
#include "ui/game/map/maplayer.h"

HANDLE_DECLARE(HGrModel);
HANDLE_DECLARE(HGrGeoset);
HANDLE_DECLARE(HGrMaterial);
HANDLE_DECLARE(HGrTexture);

inline constexpr uint32_t MARKER_PAGE_IMAGE_COUNT = 16;
inline constexpr uint32_t MARKER_PAGE_TEXELS = 128;
inline constexpr uint32_t MARKER_IMAGE_TEXELS = 32;
inline constexpr uint32_t MARKER_FLAG_ALWAYS_SHOWN = 0x1;
inline constexpr uint32_t MARKER_FILE_HIGHLIGHT = 191421;
inline constexpr float MARKER_PICK_RADIUS = 13.0f;  // on-screen units
inline constexpr uint32_t MARKER_RENDER_CATEGORY = 6;

class CMapLayerMarkers : public CMapLayer {
public:
    struct Entry {
        uint32_t markerId;  // 0 = not in use
        uint32_t slot;
        uint32_t shown;
    };
    struct Page {
        HGrGeoset geoset;  // null: must be rebuilt
        HGrMaterial material;
        HGrTexture texture;
    };
    // Page vertex (format 265: position, colour, one texture-coordinate pair).
    struct Vertex {
        float x, y, z;
        uint32_t argb;
        float u, v;
    };

    explicit CMapLayerMarkers(CMapCamera *camera);
    ~CMapLayerMarkers() override;

    void Update(float elapsedSeconds) override;
    uint32_t OnMouseDown(const FrameMsgMouse &mouse) override;
    void OnMouseMove(const FrameMsgMouse &mouse) override;
    void OnNotify(uint32_t code, const void *data) override;
    void OnViewChanged() override;
    void Render() override;

    // Adds, updates or hides the marker of the id as the character client knows it.
    void AddMarker(uint32_t markerId);
    // The shown marker under a normalised mouse position; 0 = none.
    uint32_t Pick(const float mouse[2]) const;
    // The vertices a page's geoset is built from (tests read them).
    void BuildPageVertices(uint32_t page, TArray<Vertex> *out) const;

    TArray<Entry> entries{21};
    HGrModel pagesModel = nullptr;
    uint32_t modelDirty = 0;
    uint32_t nextSlot = 0;
    TArray<Page> pages{21};
    HGrModel highlightModel = nullptr;
    uint32_t hovered = 0;
    // The camera-focus marker was found at the last update; a focus marker
    // the character client no longer knows gets no highlight.
    uint32_t highlightShown = 0;
};
