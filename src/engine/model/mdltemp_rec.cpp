// Temporary forms of the instance side and the material sets that the file
// records need to link and to be tested: an instance here only holds the two
// records of its file.
#include "base/os/exe/errdump/ederror.h"
#include "engine/model/mdlint.h"

CModel::~CModel() {
    if (m_geom)
        ModelFileRelease(m_geom, 0);
    if (m_skel)
        ModelFileRelease(m_skel, 0);
}

HModel ModelCreate(const char16_t *fileName, const float position[3]) {
    ASSERT(fileName && position);
    auto *m = new CModel;
    MdlLoadFile(fileName, &m->m_geom, &m->m_skel, nullptr);
    ModelFileAddInstance(m->m_geom);
    ModelFileAddInstance(m->m_skel);
    for (int i = 0; i < 3; ++i)
        m->m_position[i] = position[i];
    return HandleFromRec<HModel>(HandleCreate(m, "HModel", MODEL_ACCESS_KEY, nullptr, nullptr));
}

CModel *ModelFromHandle(HModel model, const char *file, int line) {
    auto *m = HandleGetObjectT<CModel>(model, MODEL_ACCESS_KEY);
    if (!m)
        ErrAssert("iModel", file, line);
    return m;
}

void ModelSetKeepUnusedFiles(uint32_t) {}

void ModelMtlsDestroy(CModelMtls *mtls) {
    delete mtls;
}
