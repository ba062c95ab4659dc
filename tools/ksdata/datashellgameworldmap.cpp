// Data of the world map screen and its location popup: the popup's three
// forms, the location tags' image-list art (each list's grid at a sixteenth
// of its size, every picture one colour, by DataShellWorldMapTagColour),
// the zoom cursors, the tag cursor, the tabard border, plain pictures for the
// map view (the pattern a faint grid, the marker an arrow) and the English
// texts.
#include <algorithm>
#include <iterator>

#include "ksdata/dataart.h"
#include "ksdata/dataform.h"
#include "ksdata/datashell.h"

namespace {

constexpr auto Control = DataFormControlMake;

// Art files of the tag image lists: art size / 16 and the image grid.
struct TagArt {
    uint32_t fileId;
    uint32_t width, height;
    uint32_t columns, rows;
};
constexpr TagArt TAG_ART[] = {
    {55410, 8, 4, 2, 1},    {79517, 8, 8, 4, 4},    {79518, 8, 8, 4, 4},    {164508, 16, 8, 2, 1},
    {164510, 8, 4, 2, 1},   {164512, 16, 8, 2, 1},  {175139, 16, 8, 2, 1},  {175141, 8, 8, 1, 1},
    {175143, 8, 8, 1, 1},   {175145, 8, 8, 1, 1},   {175147, 8, 4, 2, 1},   {175149, 8, 4, 2, 1},
    {175151, 8, 4, 2, 1},   {175153, 8, 4, 2, 1},   {175155, 16, 8, 2, 1},  {175157, 16, 8, 2, 1},
    {175159, 8, 8, 1, 1},   {175161, 8, 8, 1, 1},   {175163, 8, 8, 1, 1},   {175165, 8, 8, 1, 1},
    {175167, 16, 8, 2, 1},  {175169, 8, 4, 2, 1},   {175171, 16, 8, 2, 1},  {205483, 16, 8, 2, 1},
    {205485, 16, 8, 2, 1},  {205487, 16, 8, 2, 1},  {205489, 16, 8, 2, 1},  {229446, 16, 8, 2, 1},
    {229448, 16, 8, 2, 1},  {229452, 8, 8, 1, 1},   {229454, 8, 8, 1, 1},   {229456, 8, 8, 1, 1},
    {229458, 16, 8, 2, 1},  {229462, 16, 8, 2, 1},  {229464, 16, 8, 2, 1},  {229468, 8, 8, 1, 1},
    {229470, 8, 8, 1, 1},   {229472, 8, 8, 1, 1},   {265592, 8, 8, 1, 1},   {265594, 8, 8, 1, 1},
    {265596, 16, 8, 2, 1},  {275558, 16, 8, 2, 1},  {284001, 16, 8, 1, 2},  {284003, 16, 8, 2, 1},
    {284005, 8, 8, 1, 1},   {284007, 8, 8, 1, 1},   {284009, 8, 8, 1, 1},   {284011, 8, 8, 1, 1},
    {284013, 16, 8, 2, 1},  {329775, 8, 4, 2, 1},   {329776, 8, 4, 2, 1},   {329777, 8, 4, 2, 1},
    {329778, 8, 4, 2, 1},   {329779, 8, 4, 2, 1},   {337393, 8, 4, 2, 1},
};

constexpr uint32_t FILE_CURSOR_ZOOM_IN = 52793;
constexpr uint32_t FILE_CURSOR_ZOOM_OUT = 52795;
constexpr uint32_t FILE_TAG_CURSOR = 36880;
constexpr uint32_t FILE_TABARD_BORDER = 175175;

constexpr uint32_t FILE_PATTERN = 72168;
constexpr uint32_t PATTERN_LINE = 0xFF141414;

// The map view's clouds (clear), pattern and trail.
constexpr uint32_t VIEW_FILES[] = {78881, 78880, 72304, 72168, 66630};

// The marker the map turns to point the way: an arrow along +u (the map's
// east at angle 0), gold edged in dark brown, on a clear ground.
constexpr uint32_t FILE_MARKER = 111829;
constexpr uint32_t MARKER_EDGE = 0xFF2A1C0C;
constexpr uint32_t MARKER_FILL = 0xFFF0C040;
constexpr uint32_t MARKER_LIGHT = 0xFFFFF0B0;

void Marker(DataImage *image) {
    DataShellDrawArrow(image, false, MARKER_FILL, MARKER_EDGE, MARKER_LIGHT);
}

constexpr DataArt ART[] = {
    {66630, 32, 32},  {72168, 32, 32},  {72304, 32, 32},  {78880, 32, 32},  {78881, 32, 32},  {111829, 64, 64},
    {FILE_TAG_CURSOR, 32, 32},   {FILE_CURSOR_ZOOM_IN, 32, 32}, {FILE_CURSOR_ZOOM_OUT, 32, 32},
    {55410, 8, 4},    {79517, 8, 8},    {79518, 8, 8},    {164508, 16, 8},  {164510, 8, 4},   {164512, 16, 8},
    {175139, 16, 8},  {175141, 8, 8},   {175143, 8, 8},   {175145, 8, 8},   {175147, 8, 4},   {175149, 8, 4},
    {175151, 8, 4},   {175153, 8, 4},   {175155, 16, 8},  {175157, 16, 8},  {175159, 8, 8},   {175161, 8, 8},
    {175163, 8, 8},   {175165, 8, 8},   {175167, 16, 8},  {175169, 8, 4},   {175171, 16, 8},  {FILE_TABARD_BORDER, 32, 32},
    {205483, 16, 8},  {205485, 16, 8},  {205487, 16, 8},  {205489, 16, 8},  {229446, 16, 8},  {229448, 16, 8},
    {229452, 8, 8},   {229454, 8, 8},   {229456, 8, 8},   {229458, 16, 8},  {229462, 16, 8},  {229464, 16, 8},
    {229468, 8, 8},   {229470, 8, 8},   {229472, 8, 8},   {265592, 8, 8},   {265594, 8, 8},   {265596, 16, 8},
    {275558, 16, 8},  {284001, 16, 8},  {284003, 16, 8},  {284005, 8, 8},   {284007, 8, 8},   {284009, 8, 8},
    {284011, 8, 8},   {284013, 16, 8},  {329775, 8, 4},   {329776, 8, 4},   {329777, 8, 4},   {329778, 8, 4},
    {329779, 8, 4},   {337393, 8, 4},
};

constexpr DataText TEXTS[] = {
    {510, u"%str1% [%str2%]"},
    {512, u"Guild Hall"},
    {687, u"Travel"},
    {688, u"World Map: %str1%"},
    {689, u"World Map"},
    {692, u"Held by %str1%."},
    {693, u"No guild holds this place."},
    {694, u"Allied with %str2% (%num1%)."},
    {697, u"Ports"},
    {698, u" - click to zoom, drag to pan"},
    // The names of the sample world's two places (maps 55 and 121), which
    // the select page's "Last seen" and the world map show.
    {98055, u"Harrowmere Outpost"},
    {98121, u"Saltmarsh Landing"},
};

void Draw(uint32_t fileId, DataImage *image) {
    if (fileId == FILE_MARKER) {
        Marker(image);
        return;
    }
    // The map view darkens the map by the pattern: black leaves it, the
    // faint lines on the tile's edges lay a grid over the close view.
    if (fileId == FILE_PATTERN) {
        DataImageFillRect(image, 0, 0, int32_t(image->width), int32_t(image->height), 0xFF000000);
        DataImageFillRect(image, 0, 0, int32_t(image->width), 1, PATTERN_LINE);
        DataImageFillRect(image, 0, 0, 1, int32_t(image->height), PATTERN_LINE);
        return;
    }
    for (uint32_t view : VIEW_FILES)
        if (view == fileId) {
            const bool cloud = fileId == 78881 || fileId == 78880 || fileId == 72304;
            DataImageFillRect(image, 0, 0, int32_t(image->width), int32_t(image->height),
                              cloud ? 0 : DataShellWorldMapTagColour(fileId, 0));
            return;
        }
    for (const TagArt &art : TAG_ART) {
        if (art.fileId != fileId)
            continue;
        const uint32_t w = art.width / art.columns, h = art.height / art.rows;
        for (uint32_t row = 0; row < art.rows; ++row)
            for (uint32_t column = 0; column < art.columns; ++column)
                DataImageFillRect(image, int32_t(column * w), int32_t(row * h), int32_t(w), int32_t(h),
                                  DataShellWorldMapTagColour(fileId, row * art.columns + column));
        return;
    }
    DataImageFillRect(image, 0, 0, int32_t(image->width), int32_t(image->height),
                      DataShellWorldMapTagColour(fileId, 0));
}

DataForm InfoForm(const char16_t *name, bool district, bool ports) {
    DataForm form{name, ports ? u"320,360" : u"320,260", {}};
    form.controls = {
        Control(u"TxtTitle", 8, 8, 304, 20, u"LRT"),
        Control(u"BorderThumb", 8, 32, 104, 80, u"LT"),
        Control(u"ImgThumb", 10, 34, 100, 76, u"LT"),
        Control(u"TabardAlliance", 256, 32, 56, 80, u"RT"),
        Control(u"TxtDesc", 120, 32, 132, 120, u"LRT"),
        Control(u"BtnTravel", 8, ports ? 328 : 228, 148, 24, u"LB"),
        Control(u"BtnCancel", 164, ports ? 328 : 228, 148, 24, u"RB"),
    };
    if (district)
        form.controls.push_back(Control(u"District", 8, 160, 304, 22, u"LRT"));
    if (ports) {
        form.controls.push_back(Control(u"GapPorts", 8, 190, 304, 6, u"LRT"));
        form.controls.push_back(Control(u"TxtPorts", 8, 200, 304, 18, u"LRT"));
        form.controls.push_back(Control(u"ListPorts", 8, 220, 304, 100, u"LRTB"));
    }
    return form;
}

}  // namespace

uint32_t DataShellWorldMapTagColour(uint32_t fileId, uint32_t image) {
    // Well apart per file; the second picture of a list (hovered) brighter in blue.
    const uint32_t r = 0x40 + (fileId % 6) * 0x20, g = 0x40 + (fileId / 6 % 6) * 0x20;
    const uint32_t b = 0x20 + (image % 8) * 0x1C;
    return 0xFF000000 | r << 16 | g << 8 | b;
}

void DataShellGameWorldMapForms(std::vector<DataForm> *forms) {
    forms->push_back(InfoForm(u"GmMapInfo", true, false));
    forms->push_back(InfoForm(u"GmMapInfo-GuildHall", false, false));
    forms->push_back(InfoForm(u"GmMapInfo-UsingPortList", true, true));
}

const DataArt *DataShellGameWorldMapArtList(uint32_t *count) {
    *count = uint32_t(std::size(ART));
    return ART;
}

bool DataShellGameWorldMapArtImage(uint32_t fileId, DataImage *image) {
    return DataShellDrawListed(ART, uint32_t(std::size(ART)), fileId, image, Draw);
}

const DataText *DataShellGameWorldMapTexts(uint32_t *count) {
    static_assert(std::is_sorted(std::begin(TEXTS), std::end(TEXTS),
                                 [](const DataText &a, const DataText &b) { return a.id < b.id; }));
    *count = uint32_t(std::size(TEXTS));
    return TEXTS;
}
