// Data of the game's controls: the bars' art (the action, stat and fill
// bars' fill images, their borders, flashes and option overlays, and the
// rate arrows) and the group header's form.
#include "ksdata/dataart.h"
#include "ksdata/dataform.h"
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
    // The small controls.
    {108147, 32, 16},   // bullets: filled, hollow (13 x 13)
    {143760, 32, 8},    // divider bar
    {151817, 32, 32},   // hint frame
    {151818, 32, 16},   // hint close box: plain, lit
    {151819, 32, 32},   // hint frame, warning
    {151820, 32, 16},   // hint close box of the other frames
    {193142, 32, 32},   // expand arrows: four 16 x 16 states
    {294789, 32, 8},    // wide divider bar
    {329728, 32, 8},    // divider bar, other cut
    {344369, 32, 32},   // hint frame, third kind
};

constexpr uint32_t FILL_COLOURS[] = {0xFFC03020, 0xFF2060D0, 0xFF30A040, 0xFFD0A020, 0xFF9040C0,
                                     0xFF20A0A0, 0xFFC06020, 0xFF808080, 0xFFE0E0E0, 0xFFB0B0B0};

// A fill image: one colour up to the end column; the columns after it,
// which stand for the bar's empty part, darken what lies under the bar.
void Fill(DataImage *image, uint32_t width, uint32_t colour, uint32_t endColumn) {
    DataImageFillRect(image, 0, 0, int32_t(endColumn), 16, colour);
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
    } else if (fileId == 108147) {
        DataImageDisc(image, 6.5f, 6.5f, 5, GOLD);
        DataImageDisc(image, 19.5f, 6.5f, 5, GOLD);
        DataImageDisc(image, 19.5f, 6.5f, 3, CLEAR);
    } else if (fileId == 143760 || fileId == 294789 || fileId == 329728) {
        DataImageFillRect(image, 0, 3, 32, 2, GOLD);
    } else if (fileId == 151817 || fileId == 151819 || fileId == 344369) {
        DataImageFillRect(image, 0, 0, 32, 32, 0xE0181410);
        Frame(image, 32, fileId == 151819 ? 0xFFD03030 : GOLD);
    } else if (fileId == 151818 || fileId == 151820) {
        for (int i = 0; i < 2; ++i) {
            const uint32_t colour = i ? 0xFFFFFFFF : 0xFFB0B0B0;
            DataImageLine(image, float(16 * i + 4), 4, float(16 * i + 12), 12, 2, colour);
            DataImageLine(image, float(16 * i + 12), 4, float(16 * i + 4), 12, 2, colour);
        }
    } else if (fileId == 193142) {
        // Row by row: disabled closed, enabled closed, disabled open, enabled open.
        const uint32_t colours[4] = {0xFF707070, GOLD, 0xFF707070, GOLD};
        for (int i = 0; i < 4; ++i) {
            const float x = float(16 * (i % 2)), y = float(16 * (i / 2));
            if (i < 2)
                DataImageTriangle(image, x + 5, y + 3, x + 5, y + 13, x + 12, y + 8, colours[i]);
            else
                DataImageTriangle(image, x + 3, y + 5, x + 13, y + 5, x + 8, y + 12, colours[i]);
        }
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
    return DataShellDrawListed(ART, uint32_t(sizeof(ART) / sizeof(ART[0])), fileId, image, Draw);
}

void DataShellGameCtlForms(std::vector<DataForm> *forms) {
    // The group header: the expand arrow at the left, the name beside it.
    forms->push_back({u"UiCtlGroupHeader",
                      u"200,20",
                      {DataFormControlMake(u"CheckOpen", 2, 2, 16, 16, u"LT"),
                       DataFormControlMake(u"TxtName", 22, 0, 178, 20, u"LRT")}});
}
