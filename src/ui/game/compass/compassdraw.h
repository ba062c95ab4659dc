// The compass canvas: strokes the player draws on the dial (sent to the
// game server in batches), strokes other players drew (replayed at the
// pace they were drawn), the path stroke the game gives, pings, and the
// icons of the placed hero flags. All strokes are drawn as textured strips
// of one dynamic vertex set refilled every tick.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlhash.h"
#include "engine/agent/agmove.h"
#include "engine/frame/frmsg.h"
#include "ui/game/compass/compass.h"
#include "ui/game/compass/compassflag.h"

HANDLE_DECLARE(HGrDynaset);
HANDLE_DECLARE(HGrMaterial);
HANDLE_DECLARE(HSound);

inline constexpr uint32_t COMPASS_STROKE_FVF = 265;  // position, colour, one texture pair
inline constexpr uint32_t COMPASS_STROKE_IDS = 8;    // ids kept for reuse
inline constexpr uint32_t COMPASS_SEND_MS = 250;
inline constexpr uint32_t COMPASS_POINT_MS = 25;
inline constexpr float COMPASS_STROKE_SECONDS = 5.0f;
inline constexpr float COMPASS_PING_SECONDS = 3.0f;
inline constexpr uint32_t COMPASS_PINGS = 8;
inline constexpr float COMPASS_STROKE_RADIUS = 0.375f;
// Points drawn in one update at most: their strips keep to 16-bit indices.
inline constexpr uint32_t COMPASS_STRIP_POINTS = 8000;
inline constexpr float COMPASS_WIRE_UNIT = 96.0f;  // world units per wire unit
inline constexpr float COMPASS_DIAL_WORLD = 11076.923f;  // world units per dial width
inline constexpr uint32_t COMPASS_SENDER_LOCAL = 0;
inline constexpr uint32_t COMPASS_SENDER_PATH = 0xFFFFFFFF;
inline constexpr uint32_t COMPASS_COLOUR_STROKE = 0xFFFFFFFF;
inline constexpr uint32_t COMPASS_COLOUR_PATH = 0xFFFFFF20;
inline constexpr uint32_t COMPASS_COLOUR_CLICK = 0xFFFF0000;
// Archive files of the canvas: stroke, ping and ripple art, ping and flag sounds.
inline constexpr uint32_t COMPASS_ART_STROKE = 256700;
inline constexpr uint32_t COMPASS_ART_PING = 256701;
inline constexpr uint32_t COMPASS_ART_RIPPLE = 256702;
inline constexpr uint32_t COMPASS_SOUND_PING = 256703;
inline constexpr uint32_t COMPASS_SOUND_FLAG = 256704;

// Notifications the canvas decodes (payloads from the character client).
inline constexpr uint32_t COMPASS_NOTE_STROKE = 0x1000009c;
inline constexpr uint32_t COMPASS_NOTE_PING = 0x1000009d;
inline constexpr uint32_t COMPASS_NOTE_HERO_FLAG = 0x1000009e;
inline constexpr uint32_t COMPASS_NOTE_PARTY_FLAG = 0x1000009f;
inline constexpr uint32_t COMPASS_NOTE_AGENT_PING = 0x10000113;

struct CompassStrokePoint {
    uint32_t due;  // ms; 0 = now
    float age;     // seconds
    float x, y;    // world units
};

struct CCompassStroke : THashKey8 {  // key: sender | stroke id << 32
    uint32_t Sender() const { return uint32_t(m_value); }
    uint32_t StrokeId() const { return uint32_t(m_value >> 32); }

    uint32_t colour = COMPASS_COLOUR_STROKE;
    TArray<CompassStrokePoint> points{16};
    THashLink hashLink;
    CCompassStroke *nextFree = nullptr;
};

struct CompassPing {
    float age;
    uint32_t agent;  // 0 for a point ping
    uint32_t colour;
    HGrModel markerModel;
    HGrModel rippleModel;
    float x, y;
    HSound sound;
    uint32_t followsAgent;
};

struct CompassFlagIcon {
    HGrModel model;
    float x, y;  // world units
    uint32_t image;
};

struct CompassDialPoint {
    float x, y;
};

class CCompassCanvas {
public:
    // rect: the dial rectangle (x0, y0, x1, y1) in client units.
    static CCompassCanvas *Create(FrameId frame, const float rect[4], HFrameImageList icons);
    static void Destroy(CCompassCanvas *canvas);
    void SetRect(const float rect[4]);

    // Inside the drawing circle (client point).
    bool HitTest(const float point[2]) const;
    void OnMouseDown(const float point[2]);
    void OnMouseMove(const float point[2]);
    void OnMouseUp(const float point[2]);

    // Notifications 0x1000009c, 0x1000009d, 0x1000009e, 0x1000009f and
    // 0x10000113; false for any other code. Bad payloads are logged and dropped.
    bool OnNotify(uint32_t code, const void *data, const CCompassMarkers *markers);
    // Points of another player's stroke, in wire units (x, y pairs).
    void OnRemoteStroke(uint32_t sender, uint32_t strokeId, uint32_t count, const int32_t *pairs);
    void AddPointPing(float x, float y, uint32_t colour);
    void AddAgentPing(uint32_t agent);
    // Compass message 73: world points as (x, y) pairs.
    void SetPath(uint32_t count, const float *points);
    // Hero agent 0 for the party flag.
    void OnFlagMoved(uint32_t heroAgent, const AgentPoint &point, const CCompassMarkers *markers);

    // Every tick, with the dial's centre (world units) and rotation.
    void Update(const float centre[2], const float rotation[2]);
    // Strip (layer 4); each ping's ripple and marker, each flag icon (layer 8).
    void Paint();

    // Client units relative to the dial's bottom-left, pinned onto the
    // circle of `radius` (dial units); true when it lay beyond.
    bool WorldToDial(const float world[2], float radius, float out[2]) const;
    // A client point to the world.
    void DialToWorld(const float point[2], float world[2]) const;

    CCompassStroke *FindStroke(uint32_t sender, uint32_t strokeId) const;
    uint32_t StrokeCount() const;
    uint32_t PingCount() const { return pings.Count(); }

    CompassFlagIcon icons[AI_COMMAND_FLAGS] = {};
    HGrDynaset stripSet = nullptr;
    FrameId frame = 0;
    uint32_t freeIds[COMPASS_STROKE_IDS] = {};
    uint32_t freeHead = 0, freeCount = 0;
    HFrameImageList iconList = nullptr;
    uint32_t lastPointMs = 0, lastUpdateMs = 0;
    HGrModel stripModel = nullptr;
    HGrMaterial stripMaterial = nullptr;
    HGrMaterial pingMaterial = nullptr;
    HGrMaterial rippleMaterial = nullptr;
    uint32_t drawing = 0;
    uint32_t nextId = COMPASS_STROKE_IDS;
    TArray<CompassPing> pings{7};
    uint32_t ownStrokeId = 0;
    THashTable<CCompassStroke, THashKey8> strokes{LIST_LINK_OFFSET(CCompassStroke, hashLink), 8};
    TArray<int32_t> pending{64};  // (x, y) wire units not yet sent
    uint32_t sendCountdown = COMPASS_SEND_MS;
    TArray<CompassDialPoint> m_points{32};
    TArray<float> m_intensities{64};
    TArray<uint32_t> colours{64};
    TArray<uint32_t> knotCounts{64};
    CompassDial dial;  // rectangle, centre and rotation of the last update
    CCompassStroke *freeStrokes = nullptr;  // records kept for reuse
    uint32_t vertexCount = 0, indexCount = 0;

private:
    CCompassCanvas();
    ~CCompassCanvas();
    CCompassStroke *NewStroke(uint32_t sender, uint32_t strokeId, uint32_t colour);
    void DeleteStroke(CCompassStroke *stroke);
    float DialSize() const;
    void AddPending(const float world[2]);
    void AddPing(float x, float y, uint32_t colour, uint32_t agent);
    void SendPending();
    void UpdatePings(float dt);
    void PlaceFlagIcons();
    void BuildStrips();
};

// Catmull-Rom coefficients (a, b, c, d) of the segment from p1 to p2.
void CompassSplineSegment(const CompassDialPoint &p0, const CompassDialPoint &p1, const CompassDialPoint &p2,
                          const CompassDialPoint &p3, CompassDialPoint out[4]);
// Keeps a point within `radius` of `centre`.
CompassDialPoint CompassClampToDisc(CompassDialPoint point, CompassDialPoint centre, float radius);
