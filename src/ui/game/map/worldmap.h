// The world map screen: a whole world through the map view, a location tag
// per mission and outpost, the player's icon, the active quest's travel
// markers and the screen's buttons. It zooms between an overview of the
// world and a close view at one map unit per UI unit, pans by dragging,
// opens a location's info popup, sends travel requests and shows the local
// map panel for missions outside the world picture. Created by the game
// view with the world as create parameter. UI thread only.
//
// Frame units: origin bottom-left, y up. Map units: y down.
#pragma once
#include <cstdint>

#include "base/rtl/rtlmath.h"
#include "engine/frame/frmsg.h"
#include "ui/game/map/mapview.h"

inline constexpr int32_t WORLD_MAP_CHILD_CLOSE = 0;
inline constexpr int32_t WORLD_MAP_CHILD_OWN_PLACE = 1;
inline constexpr int32_t WORLD_MAP_CHILD_PANEL_BUTTON = 2;
inline constexpr int32_t WORLD_MAP_CHILD_DIALOG = 3;
inline constexpr int32_t WORLD_MAP_CHILD_PLAYER = 4;
inline constexpr int32_t WORLD_MAP_CHILD_INFO = 5;
inline constexpr int32_t WORLD_MAP_CHILD_PANEL = 6;
inline constexpr int32_t WORLD_MAP_CHILD_TITLE = 7;
inline constexpr int32_t WORLD_MAP_CHILD_TAG_FIRST = 8;  // + mission id

enum : uint32_t {
    WORLD_MAP_STATE_DRAG = 0,
    WORLD_MAP_STATE_CLOSE = 2,
    WORLD_MAP_STATE_OVERVIEW = 3,
    WORLD_MAP_STATE_ZOOM_IN = 4,
    WORLD_MAP_STATE_ZOOM_OUT = 5,
    WORLD_MAP_STATE_NEW = 6,
};

// Class message: non-zero turns mouse input on, zero off.
inline constexpr uint32_t WORLD_MAP_MSG_INPUT = 70;
inline constexpr int32_t WORLD_MAP_NOTIFY_CLOSE = 6;
inline constexpr int32_t WORLD_MAP_TIMER_CLOSE = 0;
inline constexpr int32_t WORLD_MAP_TIMER_ZOOM_OUT = 1;
inline constexpr float WORLD_MAP_LARGE = 2048.0f;
inline constexpr float WORLD_MAP_ZOOM_OUT_DELAY = 0.2f;
inline constexpr float WORLD_MAP_ZOOM_SECONDS = 0.4f;
inline constexpr float WORLD_MAP_CLOSE_DELAY = 0.5f;
inline constexpr float WORLD_MAP_DRAG_SQ = 9.0f;
inline constexpr uint32_t WORLD_MAP_FILE_PLAYER = 23867;
inline constexpr uint32_t WORLD_MAP_FILE_CURSOR_ZOOM_IN = 52793;
inline constexpr uint32_t WORLD_MAP_FILE_CURSOR_ZOOM_OUT = 52795;
inline constexpr uint32_t WORLD_MAP_FILE_CURSOR_DRAG = 89821;
inline constexpr uint32_t WORLD_MAP_PREF_PANEL = 70;
inline constexpr uint32_t WORLD_MAP_TEXT_CLOSE = 40;
inline constexpr uint32_t WORLD_MAP_TEXT_OWN_PLACE = 512;
inline constexpr uint32_t WORLD_MAP_TEXT_PANEL = 699;
inline constexpr uint32_t WORLD_MAP_TEXT_TITLE = 688;
inline constexpr uint32_t WORLD_MAP_TEXT_TITLE_OBSERVER = 689;
inline constexpr uint32_t WORLD_MAP_TEXT_TITLE_TAIL = 698;
inline constexpr uint32_t WORLD_MAP_NO_TEXT = 100298;

struct CWorldMapView {
    SmoothDamp2 smoothing = {0.25f, {0, 0}, {0, 0}, {0, 0}};
    float size[2] = {1, 1};
    float amount = 0;
    float visible[4] = {};
    uint32_t visibleValid = 0;
    uint32_t extent[2] = {};
    uint32_t worldRect[4] = {};
};

class CWorldMap {
public:
    CWorldMap(FrameId frame, uint32_t world);
    ~CWorldMap();
    CWorldMap(const CWorldMap &) = delete;
    CWorldMap &operator=(const CWorldMap &) = delete;

    void Create();
    const float *GetVisible();
    void ClampCentre(bool immediate);
    void FrameToMap(float out[2], const float frame[2]);
    void MapToFrame(float out[2], const float map[2]);
    void GetFollowedPosition(float out[2]);
    void Tick(float seconds);
    void OnPress(const FrameMsgMouse &mouse);
    void OnMove(const FrameMsgMouse &mouse);
    void OnRelease(const FrameMsgMouse &mouse);
    void OnKey(const FrameMsgKey &key);
    void OnTimer(int32_t code);
    void OnLayout(float w, float h);
    void OnNotify(const FrameMsgNotify &n);
    void OnNotification(uint32_t msgId, const void *data);
    void Render();
    void RebuildTags(bool limited);
    void PlaceTags();
    void UpdateTags();
    void FadeTags(float from, float to, float seconds);
    void UpdatePlayerIcon();
    void Travel(uint32_t mission, const uint32_t values[3]);
    void SetQuestMarkers(uint32_t quest, uint32_t questMission, MathVec2 marker);
    void StartDrag();
    void ZoomOut();
    void OpenInfo(uint32_t mission);
    void TogglePanel();
    void OpenPanel();
    void PlacePanel();
    void PanelRect(float out[4]);
    bool OverviewLook() const;
    bool TagsEnabled() const;
    void ViewChanged();
    void SetCursor(uint32_t fileId);

    FrameId frameId;
    uint32_t world;
    uint32_t largeWorld = 1;
    float pressPoint[2];
    CWorldMapView view;
    float lastMouse[2];
    CMapView mapView;
    uint32_t offMap = 0;
    uint32_t state = WORLD_MAP_STATE_NEW;
    float progress = 1.0f;
    uint32_t missionRect[4] = {};
    uint32_t phase = 3;
    uint32_t explicitPosition = 0;
    uint32_t markerQuest = 0;
    uint32_t markersSet = 0;
};

int32_t WorldMapProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The screen object of a world map frame; null for other frames.
CWorldMap *WorldMapGet(FrameId frame);
// The last known player position in map units, shared by all screens.
void WorldMapResetLastPosition();
