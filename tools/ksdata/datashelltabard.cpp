// The guild tabard control's textures: the plain cape the composite library
// draws a tabard from (shape 0, one colour, block-compressed as the cape
// blits want) and the overlay the control lays over it with its overlay
// style (a dark rim, clear inside).
#include "composite/write/cpsworldwrite.h"
#include "const/programmer/constaccount.h"
#include "ksdata/datashell.h"
#include "ui/uitabard.h"

namespace {

constexpr uint32_t CAPE_SIDE = 256;
constexpr uint32_t OVERLAY_W = 64, OVERLAY_H = 128, OVERLAY_RIM = 4;
constexpr uint32_t OVERLAY_RIM_ARGB = 0xFF202020;

}  // namespace

uint32_t DataShellTabardCapeTexel() {
    return 0xFF9C9C9C;
}

void DataShellTabardFiles(std::vector<DataFile> *files) {
    files->push_back({ConstGuildGetTabardShape(0),
                      CpsWorldImageFile(
                          CAPE_SIDE, CAPE_SIDE, [](uint32_t, uint32_t) { return DataShellTabardCapeTexel(); },
                          GR_FORMAT_DXT5)});
    files->push_back({UI_TABARD_OVERLAY_FILE, CpsWorldImageFile(OVERLAY_W, OVERLAY_H, [](uint32_t x, uint32_t y) {
                          const bool rim = x < OVERLAY_RIM || y < OVERLAY_RIM || x >= OVERLAY_W - OVERLAY_RIM ||
                                           y >= OVERLAY_H - OVERLAY_RIM;
                          return rim ? OVERLAY_RIM_ARGB : 0u;
                      })});
}
