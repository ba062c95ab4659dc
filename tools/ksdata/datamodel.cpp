// The model system's data: the effect table the interface loads at start-up.
// Each effect the client turns on adds one coloured layer to layered
// materials (binary materials keep their look: the table names no AMAT file).
// Also the interface's own models: the cipher book, a page-sized plane with
// its folding sequence.
#include "ksdata/datashell.h"

#include "engine/model/mdlametwrite.h"
#include "engine/model/mdlapi.h"
#include "engine/model/mdlfile.h"
#include "engine/model/write/mdlwriteexp.h"
#include "ksdata/datastage.h"
#include "ui/game/book/bookcipher.h"

namespace {

// File code 1 is the additive texture operation.
constexpr uint32_t ADD = 1;

struct DataEffect {
    uint32_t id;
    uint32_t color;  // ARGB added to the lit surface
};

// Ascending ids, as the table is searched.
const DataEffect s_effects[] = {
    {3, 0xFF3A1410},   // a targeted agent
    {4, 0xFF303030},   // the character picked on the character screen
    {5, 0xFF404040},   // the agent under the mouse
    {8, 0xFF10283A},   // an agent of the player's party
    {10, 0xFF143A14},  // an agent the player may talk to
};

}  // namespace

void DataModelFiles(std::vector<DataFile> *files) {
    AmetwFile f;
    f.flags = 1;  // file-id keys
    for (const DataEffect &e : s_effects) {
        AmetwEffect effect;
        effect.id = e.id;
        effect.layers.push_back({ADD, 0, uint32_t(f.colors.size()), 0, 0});
        f.colors.push_back(e.color);
        f.effects.push_back(std::move(effect));
    }
    files->push_back({MODEL_EFFECT_FILE_ID, AmetwWrite(f)});

    // Facing the control's eye on the y axis, about as large as its view.
    const float o[3] = {-16, 0, -20}, u[3] = {32, 0, 0}, v[3] = {0, 0, 40};
    MdlExpSkeleton book;
    book.sequences = {MdlExpSequence{0, 1, 0, 1000}, MdlExpSequence{0, BK_CIPHER_SEQUENCE, 1000, 2000}};
    files->push_back({BK_CIPHER_MODEL_FILE,
                      MdlWriteModelFile(DataStagePlane(o, u, v, 1), book, {DataArchivePath(DATA_SHELL_BOOK_ALBUM_ART)}),
                      MDL_STREAM_EXPANDED});
}
