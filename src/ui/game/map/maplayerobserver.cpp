/*
 * Shows agents on a map as coloured quads and puts a ring around the controlled one. Each Update
 * gathers them group by group into parallel arrays of ids and positions, then rewrites the dynamic
 * geometry from those arrays. Pick reads the same arrays, so the mouse is tested against the
 * positions of the last Update. A click broadcasts a selection and sets a flag that makes the next
 * focus message leave the map where it is; without the flag, that message recentres the map on the
 * followed position.
 */
#include "ui/game/map/maplayerobserver.h"

#include <algorithm>
#include <cmath>

#include "agentview/avapi.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtlstr.h"
#include "char/cli/charcliagent.h"
#include "engine/agent/agapi.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frtip.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grdyn.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "ui/game/view/gmviewselect.h"
#include "ui/uitip.h"

// Pairs an agent mask with a style. Row order matters: groups are gathered and drawn in this
// order, and once the agent limit is reached the later rows get nothing.
const MapObserverGroup MAP_OBSERVER_GROUP_TABLE[MAP_OBSERVER_GROUPS] = {
    {0xFC0008, MAP_OBSERVER_STYLE_DIM}, {0x140900, MAP_OBSERVER_STYLE_DIM}, {0x40001, MAP_OBSERVER_STYLE_DIM},
    {0x1F8D0, MAP_OBSERVER_STYLE_SECOND}, {0x1F808, 0}, {0x5F900, 0}, {0x801, 0}};

namespace {

constexpr uint32_t UI_MSG_FOCUS_AGENT = 0x10000022;
constexpr uint32_t FVF_QUAD = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORDS(1);
constexpr uint32_t TEXTURE_FLAGS = 32;
constexpr uint32_t OP_AGENT = 7;
constexpr uint32_t ARG_AGENT = 482;
constexpr uint32_t OP_RING = 4;
constexpr uint32_t ARG_RING = 2458;
constexpr uint32_t MATERIAL_FLAGS = 992;
constexpr uint32_t SORT_AGENT = 10;
constexpr uint32_t SORT_RING = 11;
constexpr uint32_t RENDER_CATEGORY = 6;
constexpr uint32_t QUAD_UV_UNIT = 1;
constexpr uint32_t RING_ARGB = 0xFFFFFF00;
// This is 31/64, so the sampled area ends just short of the texture's middle.
constexpr float V_BOTTOM = 0.484375f;
constexpr uint32_t TIP_ANCHOR = 10;
constexpr float TIP_OFFSET = 32.0f;

// Closes its own texture handle once the material is made; the caller must close the returned
// material.
HGrMaterial Material(uint32_t fileId, uint32_t op, uint32_t arg, uint32_t sort, const int32_t *texTransform) {
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    HGrTexture texture = GrTextureCreateFromFile(path, TEXTURE_FLAGS);
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &arg, nullptr, texTransform, MATERIAL_FLAGS, sort);
    if (texture)
        GrTextureClose(texture);
    return material;
}

// Maps the quad's full texture range onto a half-size part, u becoming u0 + u / 2 and v becoming v
// / 2. With u0 = 0.5 the ring samples u from 0.5 to 1.
void SetTextureTransform(HGrModel model, float u0) {
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
    const float at[3] = {u0, 0, 0}, half[3] = {0.5f, 0.5f, 1};
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, at);
    GrTransformScale(GR_TRANSFORM_TEXTURE, half);
    GrModelSetTextureTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
}

}  // namespace

CMapLayerObserver::CMapLayerObserver(CMapCamera *camera) : CMapLayer(camera) {
    quadSet = GrDynasetCreate(FVF_QUAD, 0);
    if (HGrMaterial material = Material(MAP_OBSERVER_FILE_AGENT, OP_AGENT, ARG_AGENT, SORT_AGENT, nullptr)) {
        HandleRec *geometry = HandleToRec(quadSet);
        // Without the dynamic set there is no agent model, but the material still has to be
        // closed.
        if (quadSet)
            agentsModel = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
        GrMaterialClose(material);
    }
    if (agentsModel)
        GrModelSetCategory(agentsModel, RENDER_CATEGORY);
    // Index 0 is the texture transform that SetTextureTransform fills in on the ring model.
    const int32_t texTransform = 0;
    if (HGrMaterial material = Material(MAP_OBSERVER_FILE_RING, OP_RING, ARG_RING, SORT_RING, &texTransform)) {
        ringModel = GrBuildQuadModel(-0.5f, -0.5f, 0.5f, 0.5f, 0, QUAD_UV_UNIT, material);
        GrMaterialClose(material);
    }
    if (ringModel) {
        GrModelSetCategory(ringModel, RENDER_CATEGORY);
        // Colour 0 has no alpha, so the ring stays unseen until Update finds the controlled agent.
        const uint32_t none = 0;
        GrModelSetColor(ringModel, &none);
        SetTextureTransform(ringModel, 0);
    }
    FrameRegisterMsg(camera->frameId, UI_MSG_FOCUS_AGENT);
}

CMapLayerObserver::~CMapLayerObserver() {
    if (hovered)
        FrameClearTooltip(m_camera->frameId);
    HandleCloseSafe(HandleToRec(agentsModel));
    HandleCloseSafe(HandleToRec(ringModel));
    HandleCloseSafe(HandleToRec(quadSet));
    agents.Free();
    scratch.Free();
    positions.Free();
}

void CMapLayerObserver::Update(float elapsedSeconds) {
    (void)elapsedSeconds;
    // The bounds start inverted, so the first position replaces both ends. Z stays 0 because the
    // map is flat.
    boundsMax[0] = boundsMax[1] = -INFINITY;
    boundsMin[0] = boundsMin[1] = INFINITY;
    boundsMax[2] = boundsMin[2] = 0;
    focusAgent = AvGetControlledAgent();
    ringShown = 0;
    if (ringModel) {
        const uint32_t none = 0;
        GrModelSetColor(ringModel, &none);
    }
    agents.Clear();
    positions.Clear();
    // This first pass settles the number of agents, which must be known before the vertices can be
    // locked. The limit applies to all groups together.
    for (uint32_t g = 0; g < MAP_OBSERVER_GROUPS; ++g) {
        scratch.Clear();
        AvEnumAgents(MAP_OBSERVER_GROUP_TABLE[g].mask, &scratch);
        groupCounts[g] = 0;
        for (uint32_t i = 0; i < scratch.Count() && agents.Count() < MAP_OBSERVER_AGENT_LIMIT; ++i) {
            // A view whose engine agent is gone has no position to read.
            if (!AvAgentExists(scratch[i]))
                continue;
            float world[2], map[2];
            AgentGetPositionXY(scratch[i], &world[0], &world[1]);
            m_camera->WorldToMap(map, world);
            // Positions are stored with y already negated, ready for the vertices; Pick has to
            // negate the mouse to match.
            positions.Add({map[0], -map[1]});
            agents.Add(scratch[i]);
            ++groupCounts[g];
        }
    }
    // Returning here leaves the agent and position arrays filled, so picking works even without
    // geometry.
    if (!quadSet)
        return;
    const float d = MAP_OBSERVER_HALF / m_camera->GetZoom();
    auto *vertex = static_cast<Vertex *>(GrDynasetLockVertices(quadSet, agents.Count() * 4));
    Vertex *v = vertex;
    uint32_t at = 0;
    // Walks the arrays in the order they were filled; groupCounts tells where one group's style
    // ends and the next begins.
    for (uint32_t g = 0; g < MAP_OBSERVER_GROUPS; ++g) {
        const uint32_t style = MAP_OBSERVER_GROUP_TABLE[g].style;
        const float u0 = style & MAP_OBSERVER_STYLE_SECOND ? 0.5f : 0.0f;
        for (uint32_t i = 0; i < groupCounts[g]; ++i, ++at) {
            const MathVec2 p = positions[at];
            uint32_t argb = 0;
            AvGetAgentColor(&argb, agents[at], 0);
            // Halves red, green and blue and keeps alpha; the mask removes bits shifted in from
            // the neighbouring channel. For example, 0xFF80FF40 becomes 0xFF407F20.
            if (style & MAP_OBSERVER_STYLE_DIM)
                argb = (argb & 0xFF000000) | ((argb >> 1) & 0x7F7F7F);
            *v++ = {p.x - d, p.y + d, 0, argb, u0, 0};
            *v++ = {p.x + d, p.y + d, 0, argb, u0 + 0.5f, 0};
            *v++ = {p.x - d, p.y - d, 0, argb, u0, V_BOTTOM};
            *v++ = {p.x + d, p.y - d, 0, argb, u0 + 0.5f, V_BOTTOM};
            boundsMax[0] = std::max(boundsMax[0], p.x);
            boundsMax[1] = std::max(boundsMax[1], p.y);
            boundsMin[0] = std::min(boundsMin[0], p.x);
            boundsMin[1] = std::min(boundsMin[1], p.y);
            if (agents[at] == focusAgent && ringModel) {
                GrTransformPush(GR_TRANSFORM_WORLD);
                GrTransformSetIdentity(GR_TRANSFORM_WORLD);
                const float to[3] = {p.x, p.y, 0};
                GrTransformTranslate(GR_TRANSFORM_WORLD, to);
                // An agent's quad is 2 * d wide, so the ring is one and a half times its size.
                GrTransformScaleUniform(GR_TRANSFORM_WORLD, 3 * d);
                GrModelSetTransform(ringModel, 0);
                GrTransformPop(GR_TRANSFORM_WORLD, 1);
                // The ring takes the same half of its texture as the agent's style does.
                SetTextureTransform(ringModel, u0);
                const uint32_t ring = RING_ARGB;
                GrModelSetColor(ringModel, &ring);
                ringShown = 1;
            }
        }
    }
    // Both passes must agree on the count, or the locked buffer would be partly unwritten or
    // overrun.
    ASSERTMSG(v == vertex + agents.Count() * 4, "v == vertex + targetCount * 4");
    if (agents.Count())
        GrDynasetUnlockVertices(quadSet, boundsMin, boundsMax);
    else {
        // With no agents the bounds are still infinite, so an empty box at the origin is passed
        // instead.
        const float zero[3] = {0, 0, 0};
        GrDynasetUnlockVertices(quadSet, zero, zero);
    }
    uint16_t *index = GrDynasetLockIndices(quadSet, agents.Count() * 6);
    for (uint32_t k = 0; k < agents.Count(); ++k) {
        // Indices are 16 bits wide, so the agent limit may not exceed 16384: the last quad would
        // then end at 4 * 16383 + 3 = 65535.
        const uint16_t b = uint16_t(4 * k);
        const uint16_t quad[6] = {b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 2), uint16_t(b + 1),
                                  uint16_t(b + 3)};
        std::copy(quad, quad + 6, index + 6 * k);
    }
    GrDynasetUnlockIndices(quadSet);
}

// Returns the nearest agent within half a quad's width, 0 if there is none. The area is a circle,
// so the corners of the quad do not respond.
uint32_t CMapLayerObserver::Pick(const float mouse[2]) const {
    float q[2];
    m_camera->MouseToMap(q, mouse);
    q[1] = -q[1];
    const float r = MAP_OBSERVER_HALF / m_camera->GetZoom();
    float best = r * r;
    uint32_t found = 0;
    for (uint32_t i = 0; i < positions.Count() && i < agents.Count(); ++i) {
        const float dx = positions[i].x - q[0], dy = positions[i].y - q[1];
        const float dist = dx * dx + dy * dy;
        // The agent may have vanished since the last Update, so its existence is checked again.
        if (dist < best && agents[i] && AvAgentExists(agents[i])) {
            best = dist;
            found = agents[i];
        }
    }
    return found;
}

uint32_t CMapLayerObserver::OnMouseDown(const FrameMsgMouse &mouse) {
    const float at[2] = {mouse.x, mouse.y};
    const uint32_t agent = Pick(at);
    if (!agent)
        return 0;
    // Set before the broadcast, so that a focus message raised while it runs already finds the
    // flag.
    skipRecentre = 1;
    UiMsgGameSelect select{};
    // A set mouse flag selects as a double click; otherwise the selection is marked as one without
    // interaction.
    select.selectFlags = mouse.flag ? GM_SELECT_DBL_CLICK | GM_SELECT_DUE_TO_CLICK
                                    : GM_SELECT_NO_INTERACT | GM_SELECT_DUE_TO_CLICK;
    select.id = agent;
    FrameBroadcastMsg(GM_UI_MSG_SELECT_AGENT, &select, nullptr);
    return 1;
}

void CMapLayerObserver::OnMouseMove(const FrameMsgMouse &mouse) {
    const float at[2] = {mouse.x, mouse.y};
    const uint32_t a = Pick(at);
    if (a == hovered)
        return;
    // An agent without a name is treated like empty ground, which takes down any older tooltip.
    const char16_t *name = a ? CharCliAgentGetName(a) : nullptr;
    if (name) {
        hovered = a;
        const FrameId frame = m_camera->frameId;
        FrameSetTooltip(frame, 0, UiTipProc, name, (StrLen(name) + 1) * uint32_t(sizeof(char16_t)));
        // The left edge, x = -1, maps to 0 and the top edge, y = 1, also to 0, so a mouse in the
        // top left corner gives (32, -32).
        const FramePoint offset = {(mouse.x + 1) / 2 * m_camera->width + TIP_OFFSET,
                                   (mouse.y - 1) / 2 * m_camera->height - TIP_OFFSET};
        FrameSetTooltipPlacement(frame, TIP_ANCHOR, TIP_ANCHOR, offset);
    } else if (hovered) {
        FrameClearTooltip(m_camera->frameId);
        hovered = 0;
    }
}

void CMapLayerObserver::OnNotify(uint32_t code, const void *data) {
    (void)data;
    if (code != UI_MSG_FOCUS_AGENT)
        return;
    // The flag is used up by one message, so the focus change after that moves the map again.
    if (skipRecentre) {
        skipRecentre = 0;
        return;
    }
    float followed[2];
    m_camera->GetFollowedPosition(followed);
    m_camera->SetCentre(followed, false);
}

void CMapLayerObserver::Render() {
    m_camera->ApplyProjection();
    HGrModel models[2];
    uint32_t count = 0;
    // Models that could not be made are left out. The ring follows the agents and is submitted
    // even when its colour is transparent.
    for (HGrModel model : {agentsModel, ringModel})
        if (model)
            models[count++] = model;
    if (!count)
        return;
    GrModelArraySetFrustum(count, models);
    if (GrDeviceExists())
        GrDeviceRenderModels(nullptr, count, models, 0);
}
