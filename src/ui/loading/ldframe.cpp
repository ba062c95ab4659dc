/*
 * Runs the loading screen as a frame procedure: LdFrameProc turns frame messages into Create,
 * Layout, Tick and Destroy, which share the static variables below. Create caps the frame rate,
 * starts the download requests and builds the child frames. Pictures are opened first and placed
 * later, because their sizes are known once their files have been read; Tick asks through PlaceArt
 * until then. Tick also keeps a millisecond clock, by which both the text refresh and the stall
 * check measure, and copies the download status into the children. The fade message stops those
 * updates, and Destroy gives back the textures, the tracker and the frame-rate limit.
 */
#include "ui/loading/ldframe.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "agentview/avapi.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/os/exe/exelookup.h"
#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "const/constids.h"
#include "const/constmission.h"
#include "download/dlapi.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frform.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex2d.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"
#include "ui/controls/uictlprogress.h"

namespace {

// Set at the end of BuildContent. Without it Tick touches no texts and a fade request starts no
// FrameFade.
constexpr uint32_t FLAG_CONTENT = 0x1;
// Set by LD_MSG_FADE_OUT and cleared by the next Create. While it is set, Tick does no more than
// place art.
constexpr uint32_t FLAG_FADING = 0x2;

constexpr uint32_t SERVER_IP_COLOR = 0xFF7F7F7F;
constexpr int32_t SERVER_IP_TEXT_STYLE = 2;
constexpr int32_t MISSION_TEXT_STYLE = 8;
constexpr uint32_t MISSION_TEXT_COLOR = 0xFFFFFFFF;
constexpr uint32_t STATE_FONT_FLAGS = 8;
constexpr uint32_t PROGRESS_SKIN = 1;

constexpr uint32_t STYLE_BAND_IMAGE = 0x100;
constexpr uint32_t STYLE_PROGRESS = 0x2100;
constexpr uint32_t STYLE_MISSION = 0x24000;
constexpr uint32_t STYLE_STATE = 0x80100;
constexpr uint32_t STYLE_FILES_LEFT = 0x8100;
constexpr uint32_t STYLE_BACKGROUND = 0x2080;
constexpr uint32_t STYLE_BAND = 0x80;

// The band frame: a model 128 units high along the frame's top edge, made
// of the art's left end, its middle stretched, and its right end. Both band
// pictures are blended by their alpha over the background.
constexpr float BAND_HEIGHT = 128;
constexpr float BAND_END_WIDTH = 384;
constexpr uint32_t BAND_LAYER = CTL_LAYER_IMAGE;
// The band art's ends take three eighths of its width each, around a
// middle quarter.
constexpr uint32_t BAND_ART_END_EIGHTHS = 3;
constexpr uint32_t TEXOP_BLEND_ALPHA = 7;
constexpr uint32_t ART_TEXTURE_FLAGS = 48;  // as the frame system loads art

constexpr uint32_t VIEW_TEXTURE_MAX = 1024;

// Background art by the mission's region word.
constexpr uint32_t s_regionArt[] = {
    134761, 134767, 134771, 134773, 134769, 134763, 134775, 134765, 164522, 164516, 164520, 164518, 205497, 205495,
    205491, 205493, 205499, 283969, 283975, 283971, 283973, 293929, 337363, 337357, 337361, 337359, 369352,
};

// Live screens. The statics here hold the state of a single screen, so Create asserts that this
// was zero and Destroy that it returns to zero.
uint32_t s_count;
FrameId s_frame;
uint32_t s_mission;
uint32_t s_savedMaxFps;
// False when no device existed at creation; Destroy then leaves the frame-rate limits alone, as
// s_savedMaxFps holds nothing to put back.
bool s_metricSaved;
uint32_t s_flags;
// The changeCode of the status last written to the children, not a percentage. Tick compares it to
// skip updates that would change nothing.
uint32_t s_lastProgress;
uint32_t s_lastUpdateMs;
// Tick time since the screen was made, in ms: the throttle's clock.
uint32_t s_clockMs;
float s_clockCarry;
// The download state last seen, when it last changed, and whether the
// screen gave up waiting.
// Neither the rate (it decays while nothing arrives) nor the bytes count:
// the bytes of files the file client refuses and asks for again go on
// growing, while the progress stops at the share of the files taken in.
struct StallState {
    // The progress here is the second value DownloadGetStatus hands out, not the percentage shown
    // by the bar.
    uint32_t phase, progress;
    int32_t filesLeft;
    bool operator!=(const StallState &o) const {
        return phase != o.phase || progress != o.progress || filesLeft != o.filesLeft;
    }
};
StallState s_stallState;
// Value of s_clockMs when s_stallState last changed; the length of the wait is the difference
// between the two.
uint32_t s_stallSinceMs;
// Latched by CheckStall so that the log line and the notice to the parent come once per screen.
// Create clears it.
bool s_stalled;
// The art whose sizes place the band and the region picture, held while
// the screen lives; the sizes once the files have been read.
HGrTexture s_bandTexture;
// Set at the first successful size query, even if the art is then rejected for its shape, so that
// the rejection is logged once and not on each tick.
bool s_bandPlaced;
FramePixelSize s_bandArtDims;  // 0 x 0 while the band is not drawn
// Null when the background is a rendered map view; PlaceArt then has no region picture to wait
// for.
HGrTexture s_regionTexture;
bool s_regionShown;

// A region beyond the table falls back to entry 0, the same picture MissionRegion leads to for a
// mission out of range.
uint32_t RegionArt(uint32_t region) {
    return region < std::size(s_regionArt) ? s_regionArt[region] : s_regionArt[0];
}

// Writes both modes, so the limit also holds after a switch between window and full screen.
void SetMaxFps(uint32_t value) {
    GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_MAX_FPS, value);
    GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_MAX_FPS, value);
}

// ------------------------------------------------------------ band frame

void AddBand(FrameId frameId, const FrameRect &client) {
    const float w = client.x1 - client.x0;
    // A frame narrower than 768 gives each end half its width. At 800 the ends are 384 and the
    // middle 32; at 700 the ends are 350 and the middle has no width.
    const float end = w < 2 * BAND_END_WIDTH ? w / 2 : BAND_END_WIDTH;
    // The frame's top edge is y1, so the band hangs down from it and the space below stays free.
    const float y0 = client.y1 - BAND_HEIGHT, y1 = client.y1;
    char16_t path[3];
    BuildArchiveFilePath(LD_ART_BAND_FRAME, path);
    const FramePixelSize dims = s_bandArtDims;
    // The middle takes what the rounded-down ends leave, so the three source strips cover the
    // whole art without gap or overlap. For 512 texels the ends are 512 * 3 / 8 = 192 each and the
    // middle is 512 - 384 = 128.
    const uint32_t endSrc = dims.x * BAND_ART_END_EIGHTHS / 8, middleSrc = dims.x - 2 * endSrc;
    const FrameRect left{client.x0, y0, client.x0 + end, y1};
    const FrameRect middle{client.x0 + end, y0, client.x1 - end, y1};
    const FrameRect right{client.x1 - end, y0, client.x1, y1};
    FrameContentAddArt(frameId, &left, path, dims, {0, 0}, {endSrc, dims.y}, TEXOP_BLEND_ALPHA, 0, BAND_LAYER,
                       nullptr);
    // On a narrow frame the two ends already meet and the middle would be a quad of no width, so
    // it is left out.
    if (middle.x1 > middle.x0)
        FrameContentAddArt(frameId, &middle, path, dims, {endSrc, 0}, {middleSrc, dims.y}, TEXOP_BLEND_ALPHA, 0,
                           BAND_LAYER, nullptr);
    FrameContentAddArt(frameId, &right, path, dims, {endSrc + middleSrc, 0}, {endSrc, dims.y}, TEXOP_BLEND_ALPHA, 0,
                       BAND_LAYER, nullptr);
}

// Adds the band's quads when the paint message asks for the image layer and the art's size is
// known. Before that the frame paints nothing of its own; PlaceArt invalidates it once
// s_bandArtDims is set, which brings the next paint.
int32_t BandProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_PAINT) {
        const auto *paint = static_cast<const FrameMsgPaint *>(msg);
        if ((paint->layers & (1u << BAND_LAYER)) && s_bandArtDims.x)
            AddBand(hdr->frameId, paint->client);
    }
    return FrameDefProc(hdr, msg, out);
}

// Gives a texture handle whose size may not be known yet; PlaceArt polls it with GrTextureGetDims.
// The caller owns the handle and has to close it.
HGrTexture OpenArt(uint32_t fileId) {
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    return GrTextureCreateFromFile(path, ART_TEXTURE_FLAGS);
}

// ------------------------------------------------------------ background

// Textures have sides of powers of two: the next one up, at most 1024.
uint32_t TextureSide(uint32_t pixels) {
    // Starting at 1 keeps the result a valid side even for 0. For example 48 gives 64, 800 gives
    // 1024, and 1920 stops at 1024, so a large screen is scaled down.
    uint32_t side = 1;
    while (side < pixels && side < VIEW_TEXTURE_MAX)
        side *= 2;
    return side;
}

// The rendered view of the loaded map, read back from the back buffer and
// scaled into a texture of at most 1024 x 1024. The map draws its view from
// its start point between hiding and showing the agent interface; until the
// map renders, the view is the cleared back buffer.
HGrMaterial RenderMapView(FrameSize *natural) {
    // The mapLoaded flag passed to Create must agree with the map's real state, or a rendered
    // background stops here.
    ASSERTMSG(MapIsLoaded(), "MapIsLoaded()");
    // At least one pixel each way, so that neither the read-back buffer nor the scaling below
    // works with an empty size.
    const uint32_t w = std::max(1u, GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH));
    const uint32_t h = std::max(1u, GrDeviceGetMetric(nullptr, GR_METRIC_HEIGHT));
    AvHideInterface();
    const uint32_t black = 0xFF000000;
    // Clears colour and depth to opaque black, so whatever the map leaves uncovered is black and
    // not a remnant of the previous frame.
    GrDeviceClear(nullptr, DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, &black);
    AvShowInterface();
    std::vector<uint32_t> screen(size_t(w) * h);
    const uint32_t size[2] = {w, h};
    GrDeviceReadBack(nullptr, GR_FORMAT_ARGB8888, size, screen.data());

    // Each side is rounded by itself, so the texture may have other proportions than the screen:
    // 800 x 600 becomes 1024 x 1024. The natural size returned at the end keeps the screen's own
    // proportions.
    const Coord2u dims{TextureSide(w), TextureSide(h)};
    ImgBits bits = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
    auto *texels = static_cast<uint32_t *>(bits[0]);
    for (uint32_t y = 0; y < dims.y; ++y) {
        // Picks the nearest source row at or below the exact position. With 48 rows scaled to 64,
        // row 63 reads 63 * 48 / 64 = 47, the last one, so the index stays below h. The 64-bit
        // product cannot overflow.
        const uint32_t sy = uint32_t(uint64_t(y) * h / dims.y);
        for (uint32_t x = 0; x < dims.x; ++x)
            texels[size_t(y) * dims.x + x] = screen[size_t(sy) * w + uint64_t(x) * w / dims.x];
    }
    HGrTexture texture = GrTextureCreate(bits, GR_FORMAT_ARGB8888, dims, 1, 48);
    GrImageFree(bits);
    const uint32_t op = 7, layerFlags = 0x12;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr, 0x3E0, 0);
    // The local texture handle is closed once the material has been made from it. The material
    // passes to the caller, which closes it through SetBackground.
    GrTextureClose(texture);
    *natural = {float(w), float(h)};
    return material;
}

uint32_t MissionRegion() {
    // The mission number is checked before the table lookup, since Create logs a number out of
    // range but carries on with it.
    return s_mission < MISSIONS ? ConstMissionGetClientData(s_mission).loadingArt : 0;
}

// Takes the material over.
void SetBackground(FrameId image, HGrMaterial material, FrameSize natural, FrameTexPoint extent,
                   FrameTexPoint origin) {
    // A material that fails validation is reported and still set, so the screen is built either
    // way.
    if (!GrDeviceValidateMaterial(nullptr, material))
        LogMsgA(2, "Loading screen: the background of mission %u does not validate on the device", s_mission);
    CtlImgSetImage(image, material, natural, extent, origin);
    GrMaterialClose(material);
}

void BuildBackground(FrameId frameId, uint32_t mapLoaded) {
    // Any earlier background child is destroyed first, because the new one takes the same child
    // code.
    if (const FrameId old = FrameGetChild(frameId, LD_CHILD_BACKGROUND))
        FrameDestroy(old);
    const FrameId image = FrameCreate(frameId, STYLE_BACKGROUND, LD_CHILD_BACKGROUND, CtlImgProc, 0, nullptr);
    // Layer -1 lies below the texts and the bar on layer 1, so the picture stays behind them.
    FrameSetLayer(image, -1);
    // AvHideInterface and the like must not take the background away with the interface.
    FrameSetUiHideable(image, 0);

    if (s_regionTexture)
        GrTextureClose(s_regionTexture);
    s_regionTexture = nullptr;
    s_regionShown = false;
    // A rendered view needs three things: a mission other than the one reserved for region art, a
    // loaded map, and a device that can read back its picture. If one is missing, the region
    // picture is opened instead.
    if (s_mission != LD_MISSION_REGION_ART_ONLY && mapLoaded &&
        (GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & LD_CAPS_READ_BACK)) {
        FrameSize natural{};
        HGrMaterial material = RenderMapView(&natural);
        SetBackground(image, material, natural, {1, 1}, {0, 0});
    } else {
        // The region picture is shown once its size is known.
        s_regionTexture = OpenArt(RegionArt(MissionRegion()));
    }
}

void ShowRegionArt(FrameId frameId, const Coord2u &dims) {
    const FrameId image = FrameGetChild(frameId, LD_CHILD_BACKGROUND);
    // PlaceArt may find the picture ready when there is no background child; then there is nothing
    // to set.
    if (!image)
        return;
    char16_t path[3];
    BuildArchiveFilePath(RegionArt(MissionRegion()), path);
    // Half a texel in from every edge, so the edges do not wrap.
    const FrameTexPoint texel{1 / float(dims.x), 1 / float(dims.y)};
    // Shrinking the extent by one texel and moving the origin by half of one samples from the
    // first texel's centre to the last one's. For a width of 512 that is 0.5 / 512 to 511.5 / 512.
    SetBackground(image, FrameModelArtMaterial(path, 0, 0), {float(dims.x), float(dims.y)},
                  {1 - texel.u, 1 - texel.v}, {texel.u / 2, texel.v / 2});
}

// The pictures wait for their files: each is placed by its size once read.
void PlaceArt(FrameId frameId) {
    Coord2u dims;
    // The size query fails until the file has been read, so this is simply tried again on the next
    // tick.
    if (s_regionTexture && !s_regionShown && GrTextureGetDims(s_regionTexture, &dims)) {
        // Set first, so the material is built once and not on each later tick.
        s_regionShown = true;
        ShowRegionArt(frameId, dims);
    }
    if (s_bandTexture && !s_bandPlaced && GrTextureGetDims(s_bandTexture, &dims)) {
        s_bandPlaced = true;
        // Art is cut from pictures at least as wide as high.
        if (dims.x < dims.y) {
            LogMsgA(2, "Loading screen: band art of %u x %u is higher than wide, not drawn", dims.x, dims.y);
            return;
        }
        s_bandArtDims = {dims.x, dims.y};
        // The band may already have been painted empty, and without this it would not be asked to
        // paint again.
        if (const FrameId band = FrameGetChild(frameId, LD_CHILD_BAND))
            FrameInvalidate(band);
    }
}

// ------------------------------------------------------------ content

FrameId MakeText(FrameId frameId, uint32_t styles, int32_t code, const char16_t *name, int32_t layer) {
    const FrameId text = FrameCreate(frameId, styles, code, CtlTextProc, 0, name);
    FrameSetLayer(text, layer);
    return text;
}

void BuildContent(FrameId frameId) {
    const FrameId mission = MakeText(frameId, STYLE_MISSION, LD_CHILD_MISSION, u"Mission", 1);
    FrameSetTextStyle(mission, MISSION_TEXT_STYLE);
    FrameSendMsg(mission, CTLTEXT_MSG_SET_COLOR, &MISSION_TEXT_COLOR, nullptr);
    // A mission out of range has no entry to take a name from, so its text child stays empty.
    if (s_mission < MISSIONS)
        CtlTextSetCodedText(mission, TextEncodeId(ConstMissionGetClientData(s_mission).nameId));

    const FrameId bar = FrameCreate(frameId, STYLE_PROGRESS, LD_CHILD_PROGRESS, UiCtlProgressActionProc, 0, nullptr);
    FrameSetLayer(bar, 1);
    FrameSendMsg(bar, UI_CTL_PROGRESS_ACTION_MSG_SKIN, FrameMsgFromValue(PROGRESS_SKIN), nullptr);

    const struct {
        int32_t code;
        uint32_t styles;
    } texts[] = {{LD_CHILD_STATE, STYLE_STATE}, {LD_CHILD_FILES_LEFT, STYLE_FILES_LEFT}};
    for (const auto &t : texts) {
        const FrameId text = MakeText(frameId, t.styles, t.code, nullptr, 1);
        FrameSendMsg(text, CTLTEXT_MSG_SET_FONT_FLAGS, FrameMsgFromValue(STATE_FONT_FLAGS), nullptr);
        // Both texts begin with the connecting text, since Tick writes them only after the
        // download status has changed.
        CtlTextSetCodedText(text, TextEncodeId(LD_TEXT_CONNECTING));
    }

    // The size is reset before the art is opened again, so that BandProc draws nothing with the
    // dimensions of an earlier screen's art.
    s_bandArtDims = {0, 0};
    s_bandPlaced = false;
    if (s_bandTexture)
        GrTextureClose(s_bandTexture);
    s_bandTexture = OpenArt(LD_ART_BAND_FRAME);
    FrameCreate(frameId, STYLE_BAND, LD_CHILD_BAND, BandProc, 0, nullptr);

    const FrameId band = FrameCreate(frameId, STYLE_BAND_IMAGE, LD_CHILD_BAND_IMAGE, CtlImgProc, 0, nullptr);
    char16_t path[3];
    BuildArchiveFilePath(LD_ART_BAND, path);
    HGrMaterial material = FrameModelArtMaterial(path, TEXOP_BLEND_ALPHA, 0);
    CtlImgSetImage(band, material, {0, 0}, {1, 1}, {0, 0});
    // This function's own handle on the material ends here, after the image child has been given
    // it.
    GrMaterialClose(material);

    FrameSetForm(frameId, u"Loading");
    s_flags |= FLAG_CONTENT;
    // Art that is already in memory can be placed at once, without waiting for the first tick.
    PlaceArt(frameId);
}

void Create(FrameId frameId, const LdFrameCreate *create) {
    ASSERTMSG(create, "create");
    ASSERTMSG(!s_count++, "!count++");
    s_frame = frameId;
    s_flags = 0;
    s_clockMs = s_lastUpdateMs = 0;
    s_clockCarry = 0;
    // Phase ~0u stands for no state seen yet, so the first CheckStall records the real state and
    // starts the wait from there.
    s_stallState = StallState{~0u, 0, 0};
    s_stallSinceMs = 0;
    s_stalled = false;
    FrameSetMouseFlags(frameId, 0, ~0u);
    s_metricSaved = GrDeviceExists();
    if (s_metricSaved) {
        s_savedMaxFps = GrDeviceGetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_MAX_FPS);
        SetMaxFps(LD_MAX_FPS);
    }

    // Hidden from the start; ShowServerAddress fills and shows it once the mission client holds an
    // address.
    const FrameId ip = MakeText(frameId, FRAME_STYLE_HIDDEN, LD_CHILD_SERVER_IP, u"ServerIp", 2);
    FrameSendMsg(ip, CTLTEXT_MSG_SET_COLOR, &SERVER_IP_COLOR, nullptr);
    FrameSetTextStyle(ip, SERVER_IP_TEXT_STYLE);

    // Must be stored before BuildBackground and BuildContent, which read it for the picture and
    // the name.
    s_mission = create->mission;
    if (s_mission >= MISSIONS)
        LogMsgA(2, "Loading screen: mission %u out of range, region picture 0 shown", s_mission);
    BuildBackground(frameId, create->mapLoaded);
    FrameRegisterMsg(frameId, FRAME_MSG_TICK);
    // Requests left over from before are dropped first; the other way round, the manifest asked
    // for on the next line would be cancelled as well.
    DownloadCancelAll();
    DownloadRequestManifest1();
    s_lastProgress = 0;
    // Our tracker follows every outstanding request, the map's file set
    // among them.
    DownloadTrackBegin(false, true);
    BuildContent(frameId);
}

// Undoes Create. The texture handles are set to null after closing because the next screen's
// BuildBackground and BuildContent close whatever handle they find.
void Destroy(FrameId frameId) {
    if (s_metricSaved)
        SetMaxFps(s_savedMaxFps);
    s_metricSaved = false;
    DownloadTrackEnd();
    for (HGrTexture *art : {&s_bandTexture, &s_regionTexture}) {
        if (*art)
            GrTextureClose(*art);
        *art = nullptr;
    }
    FrameUnregisterMsg(frameId, FRAME_MSG_TICK);
    s_frame = 0;
    ASSERTMSG(!--s_count, "!--count");
}

// ------------------------------------------------------------ tick

void ShowServerAddress(FrameId frameId) {
    // Once the address is visible the remaining ticks return here, so it is formatted a single
    // time per screen.
    const FrameId ip = FrameGetChild(frameId, LD_CHILD_SERVER_IP);
    if (!ip || FrameIsShown(ip))
        return;
    ExeAddr address;
    static_assert(sizeof(address) == sizeof(MissionCliContextGet()->transfer.server));
    // The address is copied out as bytes, with the assertion above holding the two sizes equal. A
    // family of 0 means that no address has been stored yet.
    std::memcpy(&address, MissionCliContextGet()->transfer.server, sizeof(address));
    if (!address.family)
        return;
    char16_t text[32];
    ExeAddrToString(address, text, 32, 0);
    CtlTextSetText(ip, text);
    FrameShow(ip, 1);
}

const char16_t *StateText(const DownloadStatus &status) {
    switch (status.phase) {
    case DOWNLOAD_PHASE_DOWNLOADING: {
        // Sizes are cut down to whole KB, while the rate is rounded to the nearest: 511 bytes per
        // second gives 0, 512 gives 1 and 2000 gives 2.
        const uint32_t kb = status.bytes >> 10;
        const uint32_t rate = (status.speed + 512) >> 10;
        if (kb < 1000)
            return TextEncode(LD_TEXT_KB, TEXT_PARAM_NUM1, kb, TEXT_PARAM_NUM1 + 1, rate, TEXT_PARAM_NONE);
        // Here a MB counts 1000 KB, and the tenth is cut off, not rounded. 1,048,576 bytes are
        // 1024 KB and read 1.0; 1590 KB read 1.5.
        return TextEncode(LD_TEXT_MB, TEXT_PARAM_NUM1, kb / 1000, TEXT_PARAM_NUM1 + 1, (kb / 100) % 10,
                          TEXT_PARAM_NUM1 + 2, rate, TEXT_PARAM_NONE);
    }
    case DOWNLOAD_PHASE_DECOMPRESSING:
        return TextEncodeId(LD_TEXT_DECOMPRESSING);
    case DOWNLOAD_PHASE_DONE:
        return TextEncodeId(LD_TEXT_DONE);
    case DOWNLOAD_PHASE_FAILED:
        return TextEncodeId(LD_TEXT_FAILED);
    default:
        return TextEncodeId(LD_TEXT_CONNECTING);
    }
}

// Every wait of the loading screen is on a server: the file servers for the
// map's files, then the game server for the map and the player. A state that
// does not change for LD_STALL_MS ends the wait.
void CheckStall(FrameId frameId, const DownloadStatus &status, uint32_t progress) {
    if (s_stalled)
        return;
    const StallState now{status.phase, progress, status.filesLeft};
    // Any change of phase, progress or files left restarts the wait in full, so a slow download
    // that keeps taking in files is not given up.
    if (now != s_stallState) {
        s_stallState = now;
        s_stallSinceMs = s_clockMs;
        return;
    }
    // The unsigned difference stays right even when the millisecond clock wraps around.
    if (s_clockMs - s_stallSinceMs < LD_STALL_MS)
        return;
    s_stalled = true;
    // With the files in, the remaining wait is for the game server, and that decides both the log
    // line and the value sent to the parent.
    const bool downloaded = status.phase == DOWNLOAD_PHASE_DONE;
    if (downloaded)
        LogMsgA(2, "Loading: the game server sent no map or player within %u s of the files being in; leaving",
                LD_STALL_MS / 1000);
    else
        LogMsgA(2, "Loading: the map's files made no progress for %u s (download phase %u, %u%%); leaving",
                LD_STALL_MS / 1000, status.phase, status.percent);
    FrameNotifyParent(frameId, LD_NOTIFY_STALLED, downloaded ? LD_STALLED_GAME_SERVER : LD_STALLED_DOWNLOAD, 0);
}

void Tick(FrameId frameId, const FrameMsgTick *tick) {
    // Runs before the fade check, so a picture whose file arrives late still appears while the
    // screen fades.
    PlaceArt(frameId);
    if (s_flags & FLAG_FADING)
        return;
    if (!(s_flags & FLAG_CONTENT)) {
        DownloadPump();
        return;
    }
    // Whole milliseconds go to the clock and the fraction waits for the next tick. Ticks of 16.6
    // ms add 16 and carry 0.6, then add 17 and carry 0.2, so short ticks lose no time. A negative
    // tick counts as none.
    const float ms = std::max(0.0f, tick->raw) * 1000 + s_clockCarry;
    s_clockMs += uint32_t(ms);
    s_clockCarry = ms - float(uint32_t(ms));

    ShowServerAddress(frameId);
    DownloadStatus status;
    uint32_t progress = 0;
    DownloadGetStatus(&status, &progress);
    // Comes before the throttle below, because a stall is the very case in which changeCode stands
    // still.
    CheckStall(frameId, status, progress);
    // When nothing has changed, s_lastUpdateMs stays as it is. The first change after a quiet
    // spell is therefore shown on the next tick, without a further 100 ms of waiting.
    if (s_clockMs - s_lastUpdateMs < LD_UPDATE_MS || status.changeCode == s_lastProgress)
        return;
    s_lastUpdateMs = s_clockMs;
    s_lastProgress = status.changeCode;
    FrameSendMsg(FrameGetChild(frameId, LD_CHILD_PROGRESS), CTL_PROGRESS_MSG_SET_CURRENT,
                 FrameMsgFromValue(int32_t(status.percent)), nullptr);
    CtlTextSetCodedText(FrameGetChild(frameId, LD_CHILD_STATE), StateText(status));
    // A count of -1 means the number of files left is unknown, and the text becomes LD_TEXT_NONE
    // instead of a number.
    CtlTextSetCodedText(FrameGetChild(frameId, LD_CHILD_FILES_LEFT),
                        status.filesLeft == -1
                            ? TextEncodeId(LD_TEXT_NONE)
                            : TextEncode(LD_TEXT_FILES_LEFT, TEXT_PARAM_NUM1, uint32_t(status.filesLeft),
                                         TEXT_PARAM_NONE));
}

// ------------------------------------------------------------ layout

void Layout(FrameId frameId, const FrameMsgSize *size) {
    const float w = size->width, h = size->height;
    const FrameId bar = FrameGetChild(frameId, LD_CHILD_PROGRESS);
    const FrameId state = FrameGetChild(frameId, LD_CHILD_STATE);
    const FrameId files = FrameGetChild(frameId, LD_CHILD_FILES_LEFT);
    if (bar) {
        const FrameSize pref = FrameGetPreferredSize(bar, 0.8f * w, h);
        // The bar takes at most 80% of the width and is centred: in a frame of 800 x 600 a bar of
        // 640 starts at x 80 and y 12.5.
        const FrameSize barSize{std::min(pref.w, 0.8f * w), pref.h};
        const FramePoint at{(w - barSize.w) / 2, h / 48};
        FrameSetRect(bar, at, barSize);
        const float textY = at.y + barSize.h + 4;
        float stateRight = at.x;
        if (state) {
            const FrameSize s = FrameGetPreferredSize(state, barSize.w, h);
            FrameSetRect(state, {at.x, textY}, s);
            stateRight = at.x + s.w;
        }
        if (files) {
            const FrameSize s = FrameGetPreferredSize(files, barSize.w, h);
            const float left = at.x + barSize.w - s.w;
            FrameSetRect(files, {left, textY}, s);
            // The files-left text is right-aligned with the bar and hidden when it would run into
            // the state text. With a bar from 80 to 720 and a state text ending at 580, a width of
            // 100 starts at 620 and shows; a width of 200 starts at 520 and is hidden.
            FrameShow(files, left >= stateRight);
        }
    }
    if (const FrameId band = FrameGetChild(frameId, LD_CHILD_BAND_IMAGE))
        FrameSetRect(band, {0, 0}, {w, LD_BAND_HEIGHT_FRACTION * h});
}

}  // namespace

int32_t LdFrameProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        // The message points to the creation parameter, which is itself the address of an
        // LdFrameCreate. The struct is read during Create and no pointer to it is kept, so it may
        // live on the creator's stack.
        Create(id, reinterpret_cast<const LdFrameCreate *>(*static_cast<const uintptr_t *>(msg)));
        break;
    case FRAME_MSG_DESTROY:
        Destroy(id);
        break;
    case FRAME_MSG_TICK:
        Tick(id, static_cast<const FrameMsgTick *>(msg));
        break;
    case FRAME_MSG_SIZE:
        Layout(id, static_cast<const FrameMsgSize *>(msg));
        break;
    case LD_MSG_FADE_OUT:
        // The fade takes the opacity from 1 to 0 and leaves the frame in existence, so destroying
        // it remains the parent's task. Unlike the other messages handled here, this one does not
        // go on to FrameDefProc.
        s_flags |= FLAG_FADING;
        if (s_flags & FLAG_CONTENT)
            FrameFade(id, 1, 0, LD_FADE_SECONDS, 0);
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
