// The compass's map markers: the character client's markers meant for the
// compass (flag 0x2), each drawn at its place relative to the player,
// fading in towards the dial's rim and pinned to the rim beyond range. The
// pictures share 128 x 128 texture pages of 16 pictures; each page's quads
// are rebuilt every frame into its dynamic vertex set.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlhandle.h"
#include "const/constmission.h"

HANDLE_DECLARE(HGrDynaset);
HANDLE_DECLARE(HGrModel);
HANDLE_DECLARE(HGrTexture);

struct CharMarker;

inline constexpr uint32_t COMPASS_MARKER_FLAG_ALWAYS = 0x1;
inline constexpr uint32_t COMPASS_MARKER_FLAG_COMPASS = 0x2;
inline constexpr uint32_t COMPASS_MARKER_PAGE_SLOTS = 16;
inline constexpr float COMPASS_MARKER_FADE_OUT = 0.1015625f;  // dial distance below which markers fade
inline constexpr float COMPASS_MARKER_RIM_BAND = 0.328125f;   // dial distance where the rim band starts
inline constexpr float COMPASS_MARKER_PICK_SQ = 0.002197265625f;

// Whether a marker shows on the compass; mapRect is the current map's
// rectangle in world-map texels. A block outside the explored grid counts
// as unexplored.
bool CompassMarkerIsVisible(const CharMarker &marker, const ConstRect &mapRect);
// The rectangle CompassMarkerIsVisible is given for the current mission.
ConstRect CompassMarkerGetMapRect();

class CCompassMarkers {
public:
    struct Entry {
        uint32_t markerId;  // 0 = no marker here
        uint32_t visible;
        uint32_t slot;      // COMPASS_MARKER_NO_SLOT until given
        float x, y;         // where it was last drawn (client units)
    };
    struct Vertex {
        float x, y, z;
        uint32_t argb;
        float u, v;
    };
    struct Page {
        TArray<Vertex> vertices{10};
        HGrDynaset dynaset = nullptr;
        HGrModel model = nullptr;
        HGrTexture texture = nullptr;
    };
    static constexpr uint32_t NO_SLOT = 0xFFFFFFFF;

    explicit CCompassMarkers(const float rect[4]);
    ~CCompassMarkers();
    CCompassMarkers(const CCompassMarkers &) = delete;
    CCompassMarkers &operator=(const CCompassMarkers &) = delete;

    void SetRect(const float rect[4]);
    void Paint(uint32_t frame);
    void Update(const float centre[2], const float rotation[2]);
    // 0x1000008e: visibility again for every known marker.
    void Refresh();
    // 0x1000008f.
    void OnMarkerChanged(uint32_t markerId);
    void AddMarker(const CharMarker &marker);
    void SetHovered(uint32_t markerId) { hovered = markerId; }
    uint32_t FindAt(const float point[2], float outPoint[2]) const;
    uint32_t FindNearWorldPoint(const float world[2]) const;

    float rect[4] = {};
    ConstRect mapRect{};
    TArray<Entry> entries{12};
    TArray<Page *> pages{9};
    uint32_t nextSlot = 0;
    uint32_t hovered = 0;
    float centre[2] = {};
};
