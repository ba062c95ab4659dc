/*
 * Keeps a sparse table of placed player figures and feeds the near ones to the render pass.
 * Setting a placement only fills in a record; creating a figure closes the old composite and
 * model, builds new ones at the stored position, dresses them and requests the item files. So the
 * placement has to arrive before the create call that should use it. Removing closes the handles
 * but leaves the record, and shutdown closes the handles and frees the records.
 */
#include "agentview/avmannequin.h"

#include <vector>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlarray.h"
#include "base/rtl/rtllog.h"
#include "composite/cpsapi.h"
#include "download/dlapi.h"
#include "engine/model/mdlapi.h"

namespace {

constexpr uint32_t DOWNLOAD_FLAGS = DOWNLOAD_FLAG_HIGH_PRIORITY;
constexpr uint32_t COMPOSITE_RES_FULL = 0;

std::vector<AvMannequin *> s_mannequins;

// Nulling each handle makes a second close do nothing, and a null model is what keeps a removed
// figure out of MannequinCollect.
void s_Close(AvMannequin *m) {
    if (m->composite) {
        HandleClose(HandleToRec(m->composite));
        m->composite = nullptr;
    }
    if (m->model) {
        HandleClose(HandleToRec(m->model));
        m->model = nullptr;
    }
}

bool s_IndexOk(uint32_t index, const char *entry) {
    if (index < AV_MANNEQUINS)
        return true;
    LogMsgA(2, "%s: mannequin index %u out of range", entry, index);
    return false;
}

}  // namespace

AvMannequin *MannequinGet(uint32_t index) {
    ASSERTMSG(index < AV_MANNEQUINS, "index < 64");
    if (s_mannequins.size() <= index)
        s_mannequins.resize(index + 1, nullptr);
    // Each record is its own heap object, so a pointer handed out earlier stays valid when a
    // higher index makes the vector move its elements.
    if (!s_mannequins[index])
        s_mannequins[index] = new AvMannequin;
    return s_mannequins[index];
}

AvMannequin *MannequinFind(uint32_t index) {
    return index < s_mannequins.size() ? s_mannequins[index] : nullptr;
}

uint32_t MannequinGetTableCount() {
    return uint32_t(s_mannequins.size());
}

void AvMannequinSetPlacement(uint32_t index, const float position[3], float facingX, float facingY) {
    if (!s_IndexOk(index, "AvMannequinSetPlacement"))
        return;
    AvMannequin *m = MannequinGet(index);
    for (int i = 0; i < 3; ++i)
        m->position[i] = position[i];
    m->facing[0] = facingX;
    m->facing[1] = facingY;
}

void AvMannequinCreate(uint32_t index, uint32_t appearance, uint32_t itemCount, const uint32_t *itemIds,
                       const uint32_t *wordsA, const uint32_t *wordsB) {
    if (!s_IndexOk(index, "AvMannequinCreate"))
        return;
    AvMannequin *m = MannequinGet(index);
    s_Close(m);
    m->composite = CompositeCreatePlayer(COMPOSITE_CREATE_MODEL_FLAGS, COMPOSITE_RES_FULL, appearance, m->position,
                                         &m->model, nullptr);
    // A null composite would mean the controlled player to the builder,
    // and an item id of 0 from the server names no item.
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < itemCount; ++i) {
        if (!itemIds[i]) {
            LogMsgA(2, "AvMannequinCreate: mannequin %u item %u has no id", index, i);
            continue;
        }
        ids.push_back(itemIds[i]);
        // The id is already listed above, so its files are requested even when the composite could
        // not be made.
        if (m->composite)
            CompositeSetItem(m->composite, itemIds[i], wordsA[i], wordsB[i]);
    }
    std::vector<uint32_t> files;
    CompositeGetFiles(uint32_t(ids.size()), ids.data(), &files);
    DownloadRequestFiles(uint32_t(files.size()), files.data(), DOWNLOAD_FLAGS);
    if (!m->model)
        return;
    const float forward[3] = {m->facing[0], m->facing[1], 0};
    ModelSetPosition(m->model, m->position, forward);
    ModelSetSequence(m->model, MANNEQUIN_SEQUENCE, 0);
    ModelSetScale(m->model, MANNEQUIN_SCALE);
}

void AvMannequinRemove(uint32_t index) {
    if (!s_IndexOk(index, "AvMannequinRemove"))
        return;
    if (AvMannequin *m = MannequinFind(index))
        s_Close(m);
}

void MannequinCollect(const MathVec3 &eye, float, TArray<HGrModel> *models) {
    constexpr float range = MANNEQUIN_DRAW_DISTANCE * MANNEQUIN_DRAW_DISTANCE;
    for (AvMannequin *m : s_mannequins) {
        if (!m || !m->model)
            continue;
        // Compares squares, so no root is needed: an offset of (3000, 0, 3999) gives 24,992,001,
        // under 25,000,000, and is drawn, while exactly 5000 away is not.
        const float dx = m->position[0] - eye.x, dy = m->position[1] - eye.y, dz = m->position[2] - eye.z;
        if (dx * dx + dy * dy + dz * dz < range)
            ModelUpdate(m->model, 0, models, 0);
    }
}

void MannequinShutdown() {
    // Iterates by reference so that the null lands in the table, not in a copy.
    for (AvMannequin *&m : s_mannequins) {
        if (!m)
            continue;
        s_Close(m);
        ASSERTMSG(!m->composite, "!m_composite");
        ASSERTMSG(!m->model, "!m_model");
        delete m;
        m = nullptr;
    }
    s_mannequins.clear();
    s_mannequins.shrink_to_fit();
}
