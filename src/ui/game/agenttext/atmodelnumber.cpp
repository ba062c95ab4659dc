/*
 * Shows a signed number over an agent as a row of textured quads, with an optional skill icon in
 * the same model or a text label in a child frame. Create copies the record, BuildModel turns the
 * value into glyphs and geometry, and Start from the base class sets the motion going. The number
 * materials and the icon list are shared by all numbers, so AtModelNumberInitialize has to run
 * before the first one is made. Messages other than create pass down to the model floater's
 * procedure.
 */
#include "ui/game/agenttext/atmodelnumber.h"

#include <algorithm>
#include <cstdlib>

#include "agentview/avapi.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex2d.h"
#include "ui/uiicon.h"

namespace {

constexpr uint32_t TEXTURE_FLAGS = 0x20;
constexpr uint32_t TEXTURE_OP = 7;
constexpr uint32_t TEXTURE_ARG = 18;
constexpr uint32_t MATERIAL_FLAGS = 0x3E0;
constexpr uint32_t MATERIAL_SORT = 11;
constexpr uint32_t LABEL_STYLES = 0x184200;
constexpr uintptr_t LABEL_FONT_FLAGS = 16;
constexpr float START_Y = -20;
constexpr float LABEL_Y = -20;
constexpr uint32_t ICON_LIST_HINT = 16;

// The layout must match the vertex format given to GrGeosetCreate: a position of three floats,
// then one pair of texture coordinates.
struct Vertex {
    float x, y, z;
    float u, v;
};

AtGlyphRect s_glyphs[FLOATER_CHARACTERS];
bool s_glyphsBuilt = false;
HGrMaterial s_materials[AT_NUMBER_MATERIALS] = {};
HFrameImageList s_iconList = nullptr;

// Source 0 and agents that no longer exist count as not friendly.
bool SourceIsFriendly(uint32_t source) {
    return source && AvAgentExists(source) && AvCharGetAllegiance(source) != AT_ALLEGIANCE_FOE;
}

// The texture is a grid of 4 x 4 cells read row by row. Glyph 6 is column 2 of row 1: left 0.5,
// top 0.25, right 0.75, bottom 0.5.
void BuildGlyphTable() {
    for (uint32_t i = 0; i < FLOATER_CHARACTERS; ++i) {
        const float left = 0.25f * float(i % 4), top = 0.25f * float(i / 4);
        s_glyphs[i] = {left, top, left + 0.25f, top + 0.25f};
    }
    s_glyphsBuilt = true;
}

HGrMaterial LoadMaterial(uint32_t file) {
    char16_t path[3];
    BuildArchiveFilePath(file, path);
    HGrTexture texture = GrTextureCreateFromFile(path, TEXTURE_FLAGS);
    if (!texture) {
        LogMsgA(1, "Floater: number texture %u cannot be loaded", file);
        return nullptr;
    }
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &TEXTURE_OP, &TEXTURE_ARG, nullptr, nullptr, MATERIAL_FLAGS, MATERIAL_SORT);
    // Gives up this function's own handle; the material goes on using the texture.
    GrTextureClose(texture);
    return material;
}

// The corners run lower left, lower right, upper left, upper right, and the two triangles share
// the edge from 1 to 2. The base shifts the indices to this glyph's vertices: for the third glyph
// it is 8, giving 8, 9, 10, 10, 9, 11.
void AddQuad(Vertex *v, uint16_t *idx, uint16_t base, float x0, float x1, const AtGlyphRect &t) {
    v[0] = {x0, 0, 0, t.left, t.bottom};
    v[1] = {x1, 0, 0, t.right, t.bottom};
    v[2] = {x0, AT_GLYPH_SIZE, 0, t.left, t.top};
    v[3] = {x1, AT_GLYPH_SIZE, 0, t.right, t.top};
    const uint16_t order[6] = {0, 1, 2, 2, 1, 3};
    for (int i = 0; i < 6; ++i)
        idx[i] = uint16_t(base + order[i]);
}

}  // namespace

uint32_t AtModelNumberGetGlyphs(int32_t value, uint8_t glyphs[AT_NUMBER_MAX_GLYPHS]) {
    // Zero is the single glyph 0 without a sign; the digit loop below would produce no digit for
    // it.
    if (value == 0) {
        glyphs[0] = 0;
        return 1;
    }
    uint8_t digits[AT_NUMBER_MAX_GLYPHS];
    uint32_t n = 0;
    // Digits come out lowest first and are reversed below: -75 gives 5, 7 and ends as minus, 7, 5
    // with a count of 3. The 64-bit type lets the lowest int32_t be negated, and the limit keeps
    // one place for the sign.
    for (int64_t m = std::llabs(int64_t(value)); m && n < AT_NUMBER_MAX_GLYPHS - 1; m /= 10)
        digits[n++] = uint8_t(m % 10);
    glyphs[0] = value < 0 ? AT_GLYPH_MINUS : AT_GLYPH_PLUS;
    for (uint32_t i = 0; i < n; ++i)
        glyphs[1 + i] = digits[n - 1 - i];
    return n + 1;
}

const AtGlyphRect &AtModelNumberGetGlyphRect(uint32_t glyph) {
    if (!s_glyphsBuilt)
        BuildGlyphTable();
    ASSERTMSG(glyph < FLOATER_CHARACTERS, "floaterIndex < FLOATER_CHARACTERS");
    return s_glyphs[glyph];
}

// For kind 0 the sign decides first, and the source matters just for values of 0 and below: -75
// from source 0 gives 3. For the other kinds value and source play no part.
uint32_t AtModelNumberChooseMaterial(uint32_t kind, int32_t value, uint32_t source) {
    if (kind == 0)
        return value > 0 ? 0 : SourceIsFriendly(source) ? 4 : 3;
    return kind == 2 ? 1 : 2;
}

HGrMaterial AtModelNumberGetMaterial(uint32_t index) {
    return index < AT_NUMBER_MATERIALS ? s_materials[index] : nullptr;
}

AtModelNumber::AtModelNumber(FrameId frame) : AtModelFloat(frame) {}

AtModelNumber::~AtModelNumber() {
    // ~0u means that no image was taken. The list is tested too, because AtModelNumberShutdown
    // sets it to null while a floater may still exist.
    if (m_skillImage != ~0u && s_iconList)
        FrameImageListFreeIndex(s_iconList, m_skillImage);
}

// Replaces the rising text's Create altogether, so no text child is made. The order counts:
// BuildModel reads the copied fields, the label is centred on the width that BuildModel sets, and
// Start needs the final size.
void AtModelNumber::Create(const void *record) {
    const auto *create = static_cast<const AtModelNumberCreate *>(record);
    m_offset[1] = START_Y;
    m_width = m_height = 0;
    m_elapsed = 0;
    if (!create) {
        // Nothing to show: without a model the floater never moves.
        LogMsgA(1, "Floater: number without its record");
        Hide();
        return;
    }
    m_agent = create->agent;
    m_skill = create->skill;
    m_labelMode = create->labelMode;
    m_source = create->source;
    m_kind = create->kind;
    m_value = create->value;
    m_spline = m_value > 0 ? AT_SPLINE_NUMBER_UP : AT_SPLINE_NUMBER_DOWN;
    BuildModel();
    if (m_skill && m_labelMode == AT_NUMBER_LABEL_TEXT) {
        const FrameId label = FrameCreate(m_frame, LABEL_STYLES, AT_NUMBER_CHILD_LABEL, CtlTextProc, 0, nullptr);
        if (label) {
            const uint32_t color = SourceIsFriendly(m_source) ? AT_NUMBER_LABEL_FRIEND : AT_NUMBER_LABEL_FOE;
            FrameSendMsg(label, CTLTEXT_MSG_SET_COLOR, &color, nullptr);
            if (create->label && *create->label)
                CtlTextSetCodedText(label, create->label);
            FrameSendMsg(label, CTLTEXT_MSG_SET_FONT_FLAGS, FrameMsgFromValue(int32_t(LABEL_FONT_FLAGS)), nullptr);
            FrameSetTextStyle(label, int32_t(create->labelStyle));
            const FrameSize t = FrameGetPreferredSize(label, 0, 0);
            // Centres the label on the digits: for a label of 100 over a width of 60, x is -20 and
            // both middles lie at 30. This has to happen before m_width grows to the label's
            // width.
            FrameSetRect(label, {-(t.w - m_width) / 2, LABEL_Y}, t);
            m_width = std::max(m_width, t.w);
            m_height += t.h;
        }
    }
    Start();
}

float AtModelNumber::ModelCentreX() const {
    return m_width * m_baseScale / 2;
}

void AtModelNumber::BuildModel() {
    // Runs once per object: a second run would overwrite the image index, and the first image
    // would never be given back.
    ASSERTMSG(m_skillImage == ~0u, "m_skillImage == (unsigned)-1");
    m_material = AtModelNumberChooseMaterial(m_kind, m_value, m_source);
    uint8_t glyphs[AT_NUMBER_MAX_GLYPHS];
    const uint32_t n = AtModelNumberGetGlyphs(m_value, glyphs);
    m_glyphCount = n;
    m_width = AT_GLYPH_ADVANCE * float(n);
    m_height = AT_NUMBER_HEIGHT;
    // Puts the middle of the row at x = 0. With three glyphs the quads start at -1.5, -0.5 and 0.5
    // advances.
    const float left = -AT_GLYPH_ADVANCE / 2 * float(n);
    Vertex vertices[AT_NUMBER_MAX_GLYPHS * 4];
    uint16_t indices[AT_NUMBER_MAX_GLYPHS * 6];
    for (uint32_t k = 0; k < n; ++k) {
        const float x0 = left + AT_GLYPH_ADVANCE * float(k);
        AddQuad(vertices + 4 * k, indices + 6 * k, uint16_t(4 * k), x0, x0 + AT_GLYPH_SIZE,
                AtModelNumberGetGlyphRect(glyphs[k]));
    }
    // Geometry and materials are paired by index: 0 for the digits, 1 for the icon when there is
    // one.
    HandleRec *geometry[2] = {};
    HGrMaterial materials[2] = {s_materials[m_material], nullptr};
    HGrGeoset digits = GrGeosetCreate(4 * n, GR_FVF_POSITION | GR_FVF_TEXCOORDS(1), vertices, 6 * n, indices, 0);
    if (!digits) {
        LogMsgA(1, "Floater: no geometry for a number");
        return;
    }
    geometry[0] = HandleToRec(digits);
    uint32_t count = 1;
    HGrMaterial icon = nullptr;
    if (m_skill && m_labelMode == AT_NUMBER_LABEL_ICON && s_iconList) {
        m_skillImage = FrameImageListAllocIndex(s_iconList);
        UiIconSetSkillImage(s_iconList, m_skillImage, m_skill, 0);
        FrameTexPoint size{}, pos{};
        icon = FrameImageListGetMaterial(s_iconList, m_skillImage, &size, &pos);
        // m_width + left is the right end of the digit row, 1.5 advances for three glyphs, and the
        // icon starts one gap beyond it.
        const float x0 = m_width + left + AT_NUMBER_ICON_GAP;
        const Vertex v[4] = {{x0, 0, 0, pos.u, pos.v + size.v},
                             {x0 + AT_GLYPH_SIZE, 0, 0, pos.u + size.u, pos.v + size.v},
                             {x0, AT_GLYPH_SIZE, 0, pos.u, pos.v},
                             {x0 + AT_GLYPH_SIZE, AT_GLYPH_SIZE, 0, pos.u + size.u, pos.v}};
        const uint16_t quad[6] = {0, 2, 1, 1, 2, 3};
        if (HGrGeoset geoset = GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_TEXCOORDS(1), v, 6, quad, 0)) {
            geometry[1] = HandleToRec(geoset);
            materials[1] = icon;
            count = 2;
        }
        m_width += AT_NUMBER_ICON_WIDTH;
    }
    m_model = GrModelCreate(count, geometry, materials, nullptr, nullptr);
    // The model keeps what it needs, so the local handles are closed. The digit material is not,
    // as it belongs to the shared table.
    for (uint32_t i = 0; i < count; ++i)
        HandleClose(geometry[i]);
    if (icon)
        GrMaterialClose(icon);
}

void AtModelNumberInitialize() {
    AtModelFloatInitialize();
    if (!s_glyphsBuilt)
        BuildGlyphTable();
    // A first material that is already loaded marks the module as set up, so a repeated call loads
    // nothing again.
    if (s_materials[0])
        return;
    s_iconList = UiIconCreateImageList(ICON_LIST_HINT, UI_ICON_LIST_SKILLS);
    for (uint32_t i = 0; i < AT_NUMBER_MATERIALS; ++i)
        s_materials[i] = LoadMaterial(AT_NUMBER_TEXTURE_FILES[i]);
}

void AtModelNumberShutdown() {
    for (HGrMaterial &material : s_materials) {
        if (material)
            GrMaterialClose(material);
        // Set to null so that a later AtModelNumberInitialize loads the materials afresh and
        // floaters built meanwhile do not use a closed one.
        material = nullptr;
    }
    if (s_iconList)
        FrameImageListClose(s_iconList);
    s_iconList = nullptr;
}

// Create is caught here so that the object is an AtModelNumber. Painting is then handled by
// AtModelFloatProc, while update and measure reach the object's virtual methods through
// AtFloatProc.
int32_t AtModelNumberProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_CREATE)
        return AtFloatProcWith(hdr, msg, out, [](FrameId frame) -> AtFloat * { return new AtModelNumber(frame); });
    return AtModelFloatProc(hdr, msg, out);
}
