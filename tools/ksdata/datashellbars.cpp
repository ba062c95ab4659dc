// Art of the game's bars: the action, stat and fill bars' fill images, their
// borders, flashes and option overlays, and the rate arrows.
#include "ksdata/dataart.h"
#include "ksdata/datashell.h"

namespace {

constexpr uint32_t CLEAR = 0x00000000;
constexpr uint32_t GOLD = 0xFFD8B060;

constexpr DataArt ART[] = {
    {31522, 32, 16},    // rate arrows: falling, rising
    {198581, 16, 16},   // fill bar base
    {198582, 16, 16},   // fill bar marker
    {198583, 16, 16},   // fill bar border
    {205419, 256, 16},  // action fills 0-3
    {205420, 256, 16},  {205421, 256, 16}, {205422, 256, 16},
    {205423, 32, 32},   // action flash, kind 0
    {205424, 32, 32},   // action border
    {205425, 32, 32},   // action flash, kind 1
    {205426, 16, 16},   // stat fills 0-8
    {205427, 16, 16},   {205428, 16, 16}, {205429, 16, 16}, {205430, 16, 16}, {205431, 16, 16},
    {205432, 16, 16},   {205433, 16, 16}, {205434, 16, 16},
    {205435, 16, 16},   // stat team fill (tinted)
    {205436, 16, 16},   // stat fill 9
    {205437, 32, 32},   // stat frame, large
    {205438, 16, 16},   // stat frame
    {205439, 16, 16},   // stat option overlays
    {205440, 16, 16},   {205441, 16, 16},
};

constexpr uint32_t FILL_COLOURS[] = {0xFFC03020, 0xFF2060D0, 0xFF30A040, 0xFFD0A020, 0xFF9040C0,
                                     0xFF20A0A0, 0xFFC06020, 0xFF808080, 0xFFE0E0E0, 0xFFB0B0B0};

// A fill image: a lit band whose end columns stand for the bar's empty part.
void Fill(DataImage *image, uint32_t width, uint32_t colour, uint32_t endColumn) {
    DataImageGradient(image, 0, 0, int32_t(endColumn), 16, colour, 0xFF000000 | ((colour >> 1) & 0x7F7F7F));
    DataImageFillRect(image, int32_t(endColumn), 0, int32_t(width - endColumn), 16, 0x40000000);
}

void Frame(DataImage *image, uint32_t size, uint32_t colour) {
    DataImageFrame(image, 0, 0, int32_t(size), int32_t(size), 2, colour);
}

void Draw(uint32_t fileId, DataImage *image) {
    if (fileId >= 205419 && fileId <= 205422) {
        Fill(image, 256, FILL_COLOURS[fileId - 205419], 183);
    } else if ((fileId >= 205426 && fileId <= 205436) || fileId == 198581 || fileId == 198582) {
        const uint32_t colour = fileId >= 205426 ? FILL_COLOURS[(fileId - 205426) % 10] : 0xFFFFFFFF;
        Fill(image, 16, colour, 5);
    } else if (fileId == 31522) {
        DataImageTriangle(image, 1, 4, 9, 4, 5, 12, 0xFFD03030);
        DataImageTriangle(image, 11, 12, 19, 12, 15, 4, 0xFF40C040);
    } else if (fileId == 205437 || fileId == 205423 || fileId == 205424 || fileId == 205425) {
        Frame(image, 32, fileId == 205424 || fileId == 205437 ? GOLD : 0xFFFFFFFF);
    } else {
        Frame(image, 16, fileId == 198583 || fileId == 205438 ? GOLD : 0xFFF0F0F0);
    }
}

}  // namespace

const DataArt *DataShellBarArtList(uint32_t *count) {
    *count = uint32_t(sizeof(ART) / sizeof(ART[0]));
    return ART;
}

bool DataShellBarArtImage(uint32_t fileId, DataImage *image) {
    for (const DataArt &art : ART) {
        if (art.fileId != fileId)
            continue;
        *image = DataImageCreate(art.width, art.height, CLEAR);
        Draw(fileId, image);
        return true;
    }
    return false;
}
