/*
 * Creates handle-based model objects that hold a name and, in the usual case, one solid-coloured
 * quad, and logs the create, update and sequence calls as text lines. The other calls turn an
 * HModel back into its object through the handle table, so the handle must still be open when it
 * is passed in. The log and the live count are file-wide and independent: clearing the log leaves
 * the count alone.
 */
#include "engine/controls/neighbours/ctlnbmodel.h"

#include <cstdio>

#include "engine/frame/frmodel.h"
#include "engine/gr/grmaterial.h"

namespace {

std::vector<std::string> s_records;
uint32_t s_live;

class CNbModel : public CHandleObject {
public:
    ~CNbModel() override {
        if (graphics)
            HandleClose(HandleToRec(graphics));
        --s_live;
    }
    std::string name;
    HGrModel graphics = nullptr;
};

std::string Narrow(const char16_t *text) {
    std::string out;
    for (; text && *text; ++text)
        out += char(*text);
    return out;
}

void Record(const char *format, const std::string &name, double a, double b) {
    char line[160];
    // %g keeps six significant digits, so 1234567 is logged as 1.23457e+06, and a line over 159
    // characters is cut.
    std::snprintf(line, sizeof(line), format, name.c_str(), a, b);
    s_records.emplace_back(line);
}

CNbModel *FromHandle(HModel model) {
    return static_cast<CNbModel *>(HandleGetObject(HandleToRec(model), HANDLE_KEY_MODEL));
}

}  // namespace

HModel CtlNbModelCreateEx(const char16_t *fileName, const float position[3], uint32_t flags, const void *) {
    auto *model = new CNbModel;
    ++s_live;
    model->name = Narrow(fileName);
    // rfind from position 0 can match only at the start, so "emptyhall" gets no quad and
    // "hallempty" does.
    if (model->name.rfind("empty", 0) != 0) {
        const uint32_t argb = 0xff406080;
        HGrMaterial material = GrMaterialCreateSolid(&argb, 0x3E0, 0);
        model->graphics = FrameModelQuad({-1, -1, 1, 1}, {0, 0}, {1, 1}, material);
        GrMaterialClose(material);
    }
    char line[160];
    std::snprintf(line, sizeof(line), "ModelCreateEx(%s,%g,%g,%g,%u)", model->name.c_str(), double(position[0]),
                  double(position[1]), double(position[2]), flags);
    s_records.emplace_back(line);
    return HandleFromRec<HModel>(HandleCreate(model, "HModel", HANDLE_KEY_MODEL, nullptr, nullptr));
}

void CtlNbModelUpdate(HModel model, float seconds, TArray<HGrModel> *models, uint32_t flags) {
    CNbModel *ptr = FromHandle(model);
    if (ptr->graphics)
        models->Add(ptr->graphics);
    Record("ModelUpdate(%s,%g,%g)", ptr->name, double(seconds), double(flags));
}

void CtlNbModelSetSequence(HModel model, uint32_t sequence, uint32_t value) {
    Record("ModelSetSequence(%s,%g,%g)", FromHandle(model)->name, double(sequence), double(value));
}

std::vector<std::string> CtlNbModelRecords() {
    return s_records;
}

void CtlNbModelReset() {
    s_records.clear();
}

uint32_t CtlNbModelLiveCount() {
    return s_live;
}
