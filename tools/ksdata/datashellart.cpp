// The shell's art, drawn from simple shapes. Image lists cut their images
// from the top left of the art, row by row.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "ksdata/dataart.h"
#include "ksdata/datashell.h"
#include "ksdata/datashellcreateart.h"
#include "ksdata/datashellgamemiscart.h"
#include "ksdata/datashellgamewidgetart.h"

namespace {

// Paints small pictures in code and finds them by file id. DataShellDrawArt asks DataShellArtImage
// for a picture and hands it to DataArtBuild. DataShellArtImage looks the id up in the list from
// DataShellArtList, creates a clear image of the listed size and lets Background or Draw paint it;
// an id outside that list is offered in turn to the painters of the other art sets. The painters
// here work in fixed pixel positions, with colours as ARGB and alpha in the top byte, so a size in
// the table and its painter must change together. DataShellDrawListed does the same lookup for a
// caller's own table.
constexpr uint32_t CLEAR = 0x00000000;
constexpr uint32_t BLACK = 0xFF000000;
constexpr uint32_t WHITE = 0xFFFFFFFF;
constexpr uint32_t GOLD = 0xFFD8B060;
constexpr uint32_t PALE_GOLD = 0xFFF4E0A8;
constexpr uint32_t SHADOW = 0xC0000000;

// Loading backgrounds: the default picture, then one per region 1-26.
constexpr uint32_t BACKGROUNDS[] = {134761, 134767, 134771, 134773, 134769, 134763, 134775, 134765, 164522,
                                    164516, 164520, 164518, 205497, 205495, 205491, 205493, 205499, 283969,
                                    283975, 283971, 283973, 293929, 337363, 337357, 337361, 337359, 369352};
// The index in BACKGROUNDS is the region number that Background takes, so the ids must keep their
// order and not be sorted here.
constexpr uint32_t REGIONS = sizeof(BACKGROUNDS) / sizeof(BACKGROUNDS[0]);

// Each entry is file id, width and height. An id added here also needs a case in Draw, or its
// image stays fully clear.
constexpr DataArt ART[] = {
    {8957, 32, 32},      // cursor: arrow
    {8976, 16, 16},      // download icon
    {104946, 256, 128},  // skill icon overlays: frame, empty slot, elite border, two marks
    {106033, 256, 128},  // rating notice
    {122679, 16, 16},    // highlight border: highlighted
    {122681, 16, 16},    // highlight border: selected
    {122683, 16, 16},    // highlight border: both
    {122685, 64, 64},    // icon placeholder
    {134682, 32, 32},    // cursor: pointing hand
    {134688, 32, 32},    // cursor: cross
    {134690, 32, 32},    // cursor: move
    {134692, 32, 32},    // cursor: wait
    {134694, 32, 32},    // cursor: refused
    {143762, 128, 32},   // window buttons
    {144535, 256, 64},   // message-box icons
    {151338, 64, 32},    // image button
    {157942, 64, 64},    // rule icons: 1 passed, 3 failed
    {164426, 256, 64},   // bottom bar
    {164437, 128, 128},  // panel
    {192402, 16, 16},    // marker
    {205453, 16, 64},    // loading band
    {205455, 256, 128},  // loading progress band
    {277147, 64, 16},    // latency lights
};

uint32_t Channel(uint32_t argb, uint32_t shift) { return (argb >> shift) & 255; }

// Blends all four channels, alpha included, from a at t = 0 to b at t = 1. t must stay within 0 to
// 1, or a channel could leave 0-255 and spill into its neighbours. GOLD mixed half with CLEAR
// gives 0x806C5830: 255 becomes 127.5 and rounds to 128.
uint32_t Mix(uint32_t a, uint32_t b, float t) {
    uint32_t out = 0;
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        const float v = float(Channel(a, shift)) * (1 - t) + float(Channel(b, shift)) * t;
        out |= uint32_t(std::lround(v)) << shift;
    }
    return out;
}

// A colour of the region's own hue.
uint32_t RegionColour(uint32_t region, float light) {
    // Stepping by 0.618 of a full turn sets neighbouring regions far apart in hue. The three
    // channels read the cosine a third of a turn apart, each between 0.2 and 0.9 of the light.
    // Region 0 at light 0.75 gives red 172, green 72 and blue 72, so 0xFFAC4848.
    const float hue = float(region) * 0.61803398f * 6.2831853f;
    uint32_t out = 0xFF000000;
    for (uint32_t c = 0; c < 3; ++c) {
        const float v = light * (0.55f + 0.35f * std::cos(hue + float(c) * 2.0943951f));
        out |= uint32_t(std::lround(std::fmin(v, 1.0f) * 255)) << (16 - 8 * c);
    }
    return out;
}

// Replaces the image outright, so the size is fixed here and has to agree with the 128 x 128 that
// DataShellArtList gives. The sky takes 80 rows and the ground the other 48.
void Background(DataImage *image, uint32_t region) {
    *image = DataImageCreate(128, 128, BLACK);
    DataImageGradient(image, 0, 0, 128, 80, RegionColour(region, 0.25f), RegionColour(region, 0.75f));
    DataImageGradient(image, 0, 80, 128, 48, RegionColour(region, 0.35f), RegionColour(region, 0.1f));
    // Hills on the horizon.
    for (uint32_t i = 0; i < 4; ++i) {
        // The remainders scatter the hills but give the same picture on each run. For region 1 the
        // peaks stand at x = 37, 78, 119 and 32, on rows 57, 62, 67 and 52. A foot can lie up to
        // 40 columns outside the image.
        const float x = float((region * 37 + i * 41) % 128);
        DataImageTriangle(image, x - 40, 80, x, float(50 + (region * 7 + i * 5) % 20), x + 40, 80,
                          RegionColour(region + 3, 0.2f));
    }
}

// White shapes first, then smaller black ones inside them, which leaves a white rim that shows on
// dark and light ground alike. The black tail starts inside the head so that the two join.
void Arrow(DataImage *image) {
    DataImageTriangle(image, 1, 1, 1, 23, 17, 17, WHITE);
    DataImageTriangle(image, 3, 5, 3, 19, 13, 16, BLACK);
    DataImageLine(image, 8, 16, 12, 26, 4, WHITE);
    DataImageLine(image, 8, 17, 11, 24, 1.5f, BLACK);
}

void Hand(DataImage *image) {
    DataImageFillRect(image, 6, 0, 5, 16, WHITE);
    DataImageFillRect(image, 4, 12, 16, 14, WHITE);
    // The black finger runs down to row 15, past the palm's white top edge at row 12, and so opens
    // the finger into the palm. Both white shapes must be down before it.
    DataImageFillRect(image, 7, 1, 3, 15, BLACK);
    DataImageFillRect(image, 5, 13, 14, 12, BLACK);
    for (int x : {10, 14})
        DataImageFillRect(image, x, 13, 1, 8, WHITE);
}

void Cross(DataImage *image) {
    DataImageFillRect(image, 15, 4, 3, 25, WHITE);
    DataImageFillRect(image, 4, 15, 25, 3, WHITE);
    // Both white bars come before either black one; otherwise the second white bar would cut
    // through the first black line at the centre.
    DataImageFillRect(image, 16, 5, 1, 23, BLACK);
    DataImageFillRect(image, 5, 16, 23, 1, BLACK);
}

void Move(DataImage *image) {
    // The arrow heads go over the finished cross and cover the ends of its arms.
    Cross(image);
    DataImageTriangle(image, 16.5f, 1, 11, 8, 22, 8, WHITE);
    DataImageTriangle(image, 16.5f, 32, 11, 25, 22, 25, WHITE);
    DataImageTriangle(image, 1, 16.5f, 8, 11, 8, 22, WHITE);
    DataImageTriangle(image, 32, 16.5f, 25, 11, 25, 22, WHITE);
}

void Wait(DataImage *image) {
    DataImageDisc(image, 16, 16, 13, WHITE);
    DataImageDisc(image, 16, 16, 11, GOLD);
    // The hands stand at three o'clock, the longer one pointing up.
    DataImageLine(image, 16, 16, 16, 8, 2, BLACK);
    DataImageLine(image, 16, 16, 22, 16, 2, BLACK);
}

void Refused(DataImage *image) {
    DataImageDisc(image, 16, 16, 13, 0xFFC02020);
    // Cuts the disc to a ring 4 pixels wide by clearing each pixel whose centre lies within 9 of
    // the middle (81 is 9 squared). Pixel 24 of row 16 is 8.5 across and 0.5 down, 72.5 in all,
    // and is cleared; pixel 25 gives 90.5 and stays. The 32 is the row length and must equal the
    // image's width.
    for (size_t i = 0; i < image->pixels.size(); ++i) {
        const float x = float(i % 32) + 0.5f - 16, y = float(i / 32) + 0.5f - 16;
        if (x * x + y * y < 81)
            image->pixels[i] = CLEAR;
    }
    // The slash comes after the hole is cut, or the loop would wipe it out.
    DataImageLine(image, 8, 8, 24, 24, 4, 0xFFC02020);
}

// Six 21 x 21 buttons side by side: exit, restore, minimise, each plain then pushed.
void WindowButtons(DataImage *image) {
    for (uint32_t i = 0; i < 6; ++i) {
        const int x = int(i) * 21;
        // The lowest bit of i picks the pushed look and i / 2 the sign. Button 3 is the pushed
        // restore button: it starts at x = 63, and its sign moves one pixel right and down, to 69,
        // 6.
        const bool pushed = i % 2;
        DataImageGradient(image, x, 0, 21, 21, pushed ? 0xFF302010 : 0xFF605030, pushed ? 0xFF504030 : 0xFF302010);
        DataImageFrame(image, x, 0, 21, 21, 1, GOLD);
        const float o = pushed ? 1.0f : 0.0f;
        switch (i / 2) {
        case 0:
            DataImageLine(image, float(x) + 6 + o, 6 + o, float(x) + 15 + o, 15 + o, 2, PALE_GOLD);
            DataImageLine(image, float(x) + 15 + o, 6 + o, float(x) + 6 + o, 15 + o, 2, PALE_GOLD);
            break;
        case 1:
            DataImageFrame(image, x + 5 + int(o), 5 + int(o), 11, 11, 2, PALE_GOLD);
            break;
        default:
            DataImageFillRect(image, x + 5 + int(o), 13 + int(o), 11, 2, PALE_GOLD);
            break;
        }
    }
}

// Three 64 x 64 icons: information, warning, error.
void MessageIcons(DataImage *image) {
    DataImageDisc(image, 32, 32, 28, 0xFF2050A0);
    DataImageDisc(image, 32, 18, 4, WHITE);
    DataImageFillRect(image, 28, 26, 8, 24, WHITE);
    DataImageTriangle(image, 96, 4, 68, 58, 124, 58, 0xFFE0B020);
    DataImageFillRect(image, 93, 20, 6, 24, BLACK);
    DataImageDisc(image, 96, 50, 3.5f, BLACK);
    DataImageDisc(image, 160, 32, 28, 0xFFB02020);
    DataImageLine(image, 148, 20, 172, 44, 6, WHITE);
    DataImageLine(image, 172, 20, 148, 44, 6, WHITE);
}

// Three 32 x 16 images: plain, lit, disabled.
void ImageButton(DataImage *image) {
    // Two images fill the 64-pixel row, so the third wraps to the start of the second. The last
    // quarter stays clear.
    const int pos[3][2] = {{0, 0}, {32, 0}, {0, 16}};
    const uint32_t colours[3][2] = {{0xFF605030, 0xFF302010}, {0xFF907848, 0xFF504028}, {0xFF404040, 0xFF282828}};
    for (uint32_t i = 0; i < 3; ++i) {
        DataImageGradient(image, pos[i][0], pos[i][1], 32, 16, colours[i][0], colours[i][1]);
        DataImageFrame(image, pos[i][0], pos[i][1], 32, 16, 1, i == 2 ? 0xFF707070 : GOLD);
    }
}

// Nine-grid border art: a frame of the colour, clear inside.
void Border(DataImage *image, uint32_t colour) {
    DataImageFrame(image, 0, 0, 16, 16, 2, colour);
    // Sits directly inside the 2-pixel frame (16 - 2 * 2 = 12) at half strength and half alpha,
    // which softens the inner edge.
    DataImageFrame(image, 2, 2, 12, 12, 1, Mix(colour, CLEAR, 0.5f));
}

// Five 56 x 56 overlays, four to a row: the frame laid over every skill
// icon, the empty slot, the elite border and the two marks.
void SkillOverlays(DataImage *image) {
    DataImageFrame(image, 0, 0, 56, 56, 4, 0xFF5C4A30);
    // Painted over the outermost pixel of the brown frame just drawn, so the order of the two
    // matters.
    DataImageFrame(image, 0, 0, 56, 56, 1, BLACK);
    DataImageGradient(image, 56, 0, 56, 56, 0xFF282420, 0xFF14120E);
    DataImageFrame(image, 56, 0, 56, 56, 4, 0xFF5C4A30);
    DataImageFrame(image, 112, 0, 56, 56, 4, GOLD);
    DataImageFrame(image, 116, 4, 48, 48, 1, PALE_GOLD);
    // The fourth overlay starts at x = 168, and 38 to 52 puts this mark in its top right corner.
    // The fifth no longer fits in the 256 columns and wraps to x = 0, y = 56, with its mark at the
    // bottom left.
    DataImageTriangle(image, 168 + 38, 4, 168 + 52, 4, 168 + 52, 18, 0xFFD03030);
    DataImageDisc(image, 14, 56 + 42, 7, 0xFF40C040);
}

// A dark icon with a pale question mark.
void Placeholder(DataImage *image) {
    DataImageGradient(image, 0, 0, 64, 64, 0xFF302C28, 0xFF181614);
    DataImageLine(image, 24, 22, 32, 16, 4, PALE_GOLD);
    DataImageLine(image, 32, 16, 40, 22, 4, PALE_GOLD);
    DataImageLine(image, 40, 22, 32, 32, 4, PALE_GOLD);
    DataImageLine(image, 32, 32, 32, 38, 4, PALE_GOLD);
    DataImageDisc(image, 32, 46, 3, PALE_GOLD);
}

// Expects a clear image of the size listed in ART. Loading backgrounds also pass through here
// after Background has painted them; they have no case, so the default leaves them as they are.
void Draw(uint32_t fileId, DataImage *image) {
    switch (fileId) {
    case 104946:
        SkillOverlays(image);
        break;
    case 122685:
        Placeholder(image);
        break;
    case 8957:
        Arrow(image);
        break;
    case 8976:
        DataImageTriangle(image, 2, 7, 14, 7, 8, 14, 0xFF40C040);
        DataImageFillRect(image, 6, 1, 4, 7, 0xFF40C040);
        break;
    case 106033:
        DataImageGradient(image, 0, 0, 256, 128, 0xE0302418, 0xE0100C08);
        DataImageFrame(image, 0, 0, 256, 128, 3, GOLD);
        DataImageDisc(image, 48, 64, 28, 0xFF2050A0);
        DataImageFillRect(image, 96, 40, 136, 6, PALE_GOLD);
        DataImageFillRect(image, 96, 60, 136, 6, PALE_GOLD);
        DataImageFillRect(image, 96, 80, 96, 6, PALE_GOLD);
        break;
    case 122679:
        Border(image, 0xFFA0C8FF);
        break;
    case 122681:
        Border(image, GOLD);
        break;
    case 122683:
        Border(image, PALE_GOLD);
        break;
    case 134682:
        Hand(image);
        break;
    case 134688:
        Cross(image);
        break;
    case 134690:
        Move(image);
        break;
    case 134692:
        Wait(image);
        break;
    case 134694:
        Refused(image);
        break;
    case 143762:
        WindowButtons(image);
        break;
    case 144535:
        MessageIcons(image);
        break;
    case 151338:
        ImageButton(image);
        break;
    case 157942:
        // Image 1 (top right) a green tick, image 3 (bottom right) a red cross.
        DataImageLine(image, 38, 16, 45, 24, 4, 0xFF40C040);
        DataImageLine(image, 45, 24, 58, 8, 4, 0xFF40C040);
        DataImageLine(image, 40, 40, 56, 56, 4, 0xFFD03030);
        DataImageLine(image, 56, 40, 40, 56, 4, 0xFFD03030);
        break;
    case 164426:
        // Both ends share one colour and differ in alpha alone, so the bar fades in without a
        // change of tint.
        DataImageGradient(image, 0, 0, 256, 64, 0x00100C08, 0xE0100C08);
        DataImageFillRect(image, 0, 0, 256, 2, GOLD);
        break;
    case 164437:
        DataImageGradient(image, 0, 0, 128, 128, 0xF0282018, 0xF0141008);
        DataImageFrame(image, 0, 0, 128, 128, 3, GOLD);
        DataImageFrame(image, 3, 3, 122, 122, 1, SHADOW);
        break;
    case 192402:
        DataImageTriangle(image, 8, 2, 2, 8, 8, 14, GOLD);
        DataImageTriangle(image, 8, 2, 14, 8, 8, 14, PALE_GOLD);
        break;
    case 205453:
        DataImageGradient(image, 0, 0, 16, 64, 0xC0181008, 0xF0000000);
        break;
    case 205455:
        DataImageGradient(image, 0, 0, 256, 128, 0x00000000, 0xC0000000);
        DataImageFillRect(image, 0, 0, 256, 3, GOLD);
        DataImageFillRect(image, 0, 3, 256, 1, SHADOW);
        break;
    case 277147:
        DataImageDisc(image, 8, 8, 6, 0xFF30D030);
        DataImageDisc(image, 24, 8, 6, 0xFFE0C020);
        DataImageDisc(image, 40, 8, 6, 0xFFD03030);
        break;
    default:
        break;
    }
}

}  // namespace

// The list is built on the first call and kept until the program ends, so the pointer stays valid
// and callers must not free it. It holds ART and BACKGROUNDS, not the ids of the other art sets.
const DataArt *DataShellArtList(uint32_t *count) {
    static const std::vector<DataArt> s_list = [] {
        std::vector<DataArt> list(std::begin(ART), std::end(ART));
        for (uint32_t id : BACKGROUNDS)
            list.push_back({id, 128, 128});
        // The backgrounds are appended in region order, so the joined list has to be sorted to
        // come out by rising id.
        std::sort(list.begin(), list.end(), [](const DataArt &a, const DataArt &b) { return a.fileId < b.fileId; });
        return list;
    }();
    *count = uint32_t(s_list.size());
    return s_list.data();
}

bool DataShellArtImage(uint32_t fileId, DataImage *image) {
    uint32_t count = 0;
    const DataArt *list = DataShellArtList(&count);
    for (uint32_t i = 0; i < count; ++i) {
        if (list[i].fileId != fileId)
            continue;
        *image = DataImageCreate(list[i].width, list[i].height, CLEAR);
        for (uint32_t region = 0; region < REGIONS; ++region)
            if (BACKGROUNDS[region] == fileId)
                Background(image, region);
        Draw(fileId, image);
        return true;
    }
    if (DataShellCardArtImage(fileId, image))
        return true;
    if (DataShellCreateBodyArtImage(fileId, image) || DataShellCreateCardArtImage(fileId, image))
        return true;
    // The first painter that knows the id ends the search. The braced list needs one common type,
    // so a painter added here must have the same signature as the rest.
    for (const auto draw : {
             DataShellAcctArtImage,
             DataShellBarArtImage,
             DataShellGameItemUtilArtImage,
             DataShellGameItemArtImage,
             DataShellGameSkillArtImage,
             DataShellGameDollArtImage,
             DataShellGameSkCardArtImage,
             DataShellGameSkBarArtImage,
             DataShellGameSkListArtImage,
             DataShellGameEffectsArtImage,
             DataShellGameCommanderArtImage,
             DataShellGameStatusArtImage,
             DataShellGameDyestyArtImage,
             DataShellGameHintVoteArtImage,
             DataShellGameFriendNpcArtImage,
             DataShellGameMapArtImage,
             DataShellGameGoldArtImage,
             DataShellGameCraftArtImage,
             DataShellGameTraderArtImage,
             DataShellGamePtRosterArtImage,
             DataShellGamePtCmdArtImage,
             DataShellGameInvArtImage,
             DataShellGameTpListArtImage,
             DataShellGameTpWinArtImage,
             DataShellGamePtSearchArtImage,
             DataShellGameWorldMapArtImage,
             DataShellGameHudStatusArtImage,
             DataShellGameCompassDrawArtImage,
             DataShellGameCompassArtImage,
             DataShellGameFloatersArtImage,
             DataShellGameFloatTextArtImage,
             DataShellStoreCartArtImage,
             DataShellAcct2ArtImage,
             DataShellGameAttrArtImage,
             DataShellStoreArtImage,
             DataShellStoreCheckoutArtImage,
             DataShellStoreNavArtImage,
             DataShellStorePayArtImage,
             DataShellStoreShelfArtImage,
             DataShellStoreProductArtImage,
             DataShellGameBookArtImage,
             DataShellGameFeatArtImage,
             DataShellGameHudArtImage,
             DataShellSkinArtImage,
             DataShellGameSkillIconArtImage,
             DataShellCreateFrameArtImage,
             DataShellGameMiscArtImage,
             DataShellGameWidgetArtImage,
         })
        if (draw(fileId, image))
            return true;
    return false;
}

// The scale comes from the width alone and serves both axes, so the image should be square. The
// arrow is painted over what the image already holds. On a 32-pixel image the fill's tip, 61, 32,
// lands at 30.5, 16 pointing right and at 16, 1.5 pointing up.
void DataShellDrawArrow(DataImage *image, bool up, uint32_t fill, uint32_t edge, uint32_t light) {
    // Laid out pointing right on a 64-unit square; pointing up turns it a
    // quarter (x becomes the distance from the bottom, y the column).
    const float s = float(image->width) / 64;
    const auto turn = [&](float x, float y, float *ox, float *oy) {
        *ox = up ? y * s : x * s;
        *oy = up ? (64 - x) * s : y * s;
    };
    const auto triangle = [&](float x0, float y0, float x1, float y1, float x2, float y2, uint32_t colour) {
        float p[6];
        turn(x0, y0, &p[0], &p[1]);
        turn(x1, y1, &p[2], &p[3]);
        turn(x2, y2, &p[4], &p[5]);
        DataImageTriangle(image, p[0], p[1], p[2], p[3], p[4], p[5], colour);
    };
    const auto rect = [&](float x0, float y0, float x1, float y1, uint32_t colour) {
        float a[2], b[2];
        turn(x0, y0, &a[0], &a[1]);
        turn(x1, y1, &b[0], &b[1]);
        // The quarter turn swaps which corner is top left, so the corners are put in order again.
        // Pointing up at 64 pixels, the light stripe's corners become 27, 56 and 30, 16, which
        // gives a 3 x 40 bar at 27, 16.
        const float lx = std::min(a[0], b[0]), ly = std::min(a[1], b[1]);
        DataImageFillRect(image, int32_t(lx), int32_t(ly), int32_t(std::max(a[0], b[0]) - lx),
                          int32_t(std::max(a[1], b[1]) - ly), colour);
    };
    // The edge pass draws head and shaft 3 units larger, then the fill pass covers all but the
    // rim. Finishing both edge shapes first keeps an outline from showing where shaft and head
    // meet; the shaft also runs 2 units into the head to leave no gap.
    for (const float grow : {3.0f, 0.0f}) {
        const uint32_t colour = grow > 0 ? edge : fill;
        triangle(34 - grow, 8 - grow * 1.5f, 34 - grow, 56 + grow * 1.5f, 61 + grow, 32, colour);
        rect(6 - grow, 24 - grow, 36, 40 + grow, colour);
    }
    rect(8, 27, 48, 30, light);
}

// Gives draw a clear image of the listed size and returns true once it has run; draw has no way to
// report failure. For an id not in the list the image is left untouched.
bool DataShellDrawListed(const DataArt *list, uint32_t count, uint32_t fileId, DataImage *image,
                         void (*draw)(uint32_t fileId, DataImage *image)) {
    for (uint32_t i = 0; i < count; ++i) {
        if (list[i].fileId != fileId)
            continue;
        *image = DataImageCreate(list[i].width, list[i].height, 0);
        draw(fileId, image);
        return true;
    }
    return false;
}

bool DataShellDrawArt(uint32_t fileId, std::vector<uint8_t> *bytes) {
    DataImage image;
    // For an unknown id the build step is skipped and bytes stays as it was.
    return DataShellArtImage(fileId, &image) && DataArtBuild(image, bytes);
}
