// The sight build: every prop placement whose model has solids is sorted
// into a 2-D tree of midpoint splits by its extent in x and y, and the
// tree, the placements (world-to-model matrices) and the models' solids
// are written as the three stored arrays.
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "engine/map/props/prapi.h"
#include "engine/map/services/mschunk.h"
#include "engine/map/sight/stapi.h"
#include "engine/map/zones/znapi.h"
#include "engine/map/zones/znint.h"
#include "engine/model/mdlapi.h"

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Marks an offset or index not yet assigned. The writers also test it to write a shared model or
// placement only once.
constexpr uint32_t ST_UNWRITTEN = 0xFFFFFFFF;
// The finest zone level whose props block sight.
constexpr uint32_t ST_ZONE_MIN_LEVEL = 1;
constexpr uint32_t ST_LEAF_PLACEMENTS = 5;  // a sixth small one splits the leaf
// A corner computed from three planes can land slightly outside them, or outside a fourth plane
// through the same corner, by rounding; this much is forgiven.
constexpr float ST_VERTEX_SLACK = 0.01f;
// Below this determinant three planes count as having no common point, which also keeps the
// division in s_Intersect3 away from zero.
constexpr float ST_DET_MIN = 0.01f;

using Vec3 = std::array<float, 3>;

struct BuildSolid {
    uint32_t flags = 0;
    std::vector<ModelCollisionPlane> planes;
    uint32_t byteOffset = ST_UNWRITTEN;
};

// One entry per distinct model name, shared by all placements that use it, so the solids are read,
// the vertices searched and the record written once per model.
struct ModelEntry {
    const char16_t *name;
    HFile file = nullptr;
    uint32_t byteOffset = ST_UNWRITTEN;
    std::vector<BuildSolid> solids;
    // Vertices of all solids, made on first need; failed when a solid has none.
    bool verticesMade = false;
    bool verticesFailed = false;
    std::vector<Vec3> vertices;
};

// One placed model, with its model-to-world rows and its world extent in x and y. The extent
// starts inverted, so the first vertex sets both ends. The tree holds plain pointers to these
// entries, and one entry may sit in several nodes.
struct PlacementEntry {
    uint32_t index = ST_UNWRITTEN;
    ModelEntry *model;
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    float rows[3][4];
    uint32_t id;
};

// A node has both children or neither. Inner nodes can hold placements too: those too large to be
// pushed further down.
struct TreeNode {
    std::unique_ptr<TreeNode> children[2];
    uint32_t byteOffset = ST_UNWRITTEN;
    float split = 0;
    float x0, y0, x1, y1;
    std::vector<PlacementEntry *> models;
};

// Folds only A to Z, so names that differ in ASCII case share one model entry.
std::u16string s_Key(const char16_t *name) {
    std::u16string key(name);
    for (char16_t &c : key)
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
    return key;
}

Vec3 s_Cross(const float *a, const float *b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

float s_Dot(const float *a, const float *b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Cramer's rule for the point on all three planes. Since a plane is n.p + d = 0, the sum is
// negated: for x = 1, y = 2, z = 3 the d values are -1, -2, -3, the determinant is 1 and the
// result is (1, 2, 3).
bool s_Intersect3(const ModelCollisionPlane &a, const ModelCollisionPlane &b, const ModelCollisionPlane &c,
                  Vec3 *out) {
    const float *an = &a.nx, *bn = &b.nx, *cn = &c.nx;
    const Vec3 bc = s_Cross(bn, cn), ca = s_Cross(cn, an), ab = s_Cross(an, bn);
    const float det = s_Dot(an, bc.data());
    if (det > -ST_DET_MIN && det < ST_DET_MIN)
        return false;
    for (int i = 0; i < 3; ++i)
        (*out)[i] = -(a.d * bc[i] + b.d * ca[i] + c.d * ab[i]) / det;
    return true;
}

// Finds a solid's corners by intersecting every three of its planes and keeping the points that
// lie inside all of them. A box has 6 planes and so 20 triples; 12 contain an opposite pair and
// have no common point, the other 8 give the corners. The cost grows with the cube of the plane
// count, times the inside test. Repeated corners are harmless, as the vertices only feed the
// bounds.
void s_MakeVertices(ModelEntry *model) {
    model->verticesMade = true;
    for (const BuildSolid &solid : model->solids) {
        const size_t n = solid.planes.size();
        size_t found = 0;
        for (size_t i = 0; i + 2 < n; ++i)
            for (size_t j = i + 1; j + 1 < n; ++j)
                for (size_t k = j + 1; k < n; ++k) {
                    Vec3 p;
                    if (!s_Intersect3(solid.planes[i], solid.planes[j], solid.planes[k], &p))
                        continue;
                    bool inside = true;
                    // Written as a negated comparison so that a NaN coordinate counts as outside.
                    for (const ModelCollisionPlane &q : solid.planes)
                        if (!(q.nx * p[0] + q.ny * p[1] + q.nz * p[2] + q.d <= ST_VERTEX_SLACK)) {
                            inside = false;
                            break;
                        }
                    if (inside) {
                        model->vertices.push_back(p);
                        ++found;
                    }
                }
        // One solid without a corner has no extent to sort by, so the whole model is given up,
        // including corners found for its earlier solids; s_Bounds then turns away each of its
        // placements.
        if (!found) {
            model->vertices.clear();
            model->verticesFailed = true;
            return;
        }
    }
}

// Grows the extent over the model's vertices moved to world space. Only the x and y rows are used,
// because the tree does not sort by height. False means the placement stays out of the tree.
bool s_Bounds(PlacementEntry *p) {
    ModelEntry *model = p->model;
    if (!model->verticesMade)
        s_MakeVertices(model);
    if (model->verticesFailed || model->vertices.empty())
        return false;
    for (const Vec3 &v : model->vertices) {
        const float x = p->rows[0][0] * v[0] + p->rows[0][1] * v[1] + p->rows[0][2] * v[2] + p->rows[0][3];
        const float y = p->rows[1][0] * v[0] + p->rows[1][1] * v[1] + p->rows[1][2] * v[2] + p->rows[1][3];
        // fmin and fmax pass over a NaN operand, so if every vertex gives NaN the bounds stay
        // infinite and the final check rejects them.
        p->x0 = std::fmin(p->x0, x);
        p->x1 = std::fmax(p->x1, x);
        p->y0 = std::fmin(p->y0, y);
        p->y1 = std::fmax(p->y1, y);
    }
    // A placement that lands nowhere (non-finite matrix) cannot be sorted.
    return std::isfinite(p->x0) && std::isfinite(p->x1) && std::isfinite(p->y0) && std::isfinite(p->y1);
}

void s_Insert(TreeNode *node, PlacementEntry *p, uint32_t axis, uint32_t depth);

// Hands a placement to the children its extent reaches along the axis, 0 for x and 1 for y. An
// extent that only touches the split goes to one side: with the split at 0, 0..5 goes to child 1,
// -5..0 to child 0, and -1..2 to both. The axis flips with each level.
void s_PushDown(TreeNode *node, PlacementEntry *p, uint32_t axis, uint32_t depth) {
    ASSERTMSG(node->children[0] && node->children[1], "node->children[0] && node->children[1]");
    const float s = node->split;
    const float low = axis ? p->y0 : p->x0, high = axis ? p->y1 : p->x1;
    if (s <= low) {
        s_Insert(node->children[1].get(), p, axis ^ 1, depth + 1);
    } else if (s >= high) {
        s_Insert(node->children[0].get(), p, axis ^ 1, depth + 1);
    } else {
        s_Insert(node->children[0].get(), p, axis ^ 1, depth + 1);
        s_Insert(node->children[1].get(), p, axis ^ 1, depth + 1);
    }
}

// Cuts the node at its split value. Each child's own split is the midpoint of the other axis,
// since that is the axis its children will be divided along.
void s_Split(TreeNode *node, uint32_t axis, uint32_t depth) {
    const float s = node->split;
    for (auto &child : node->children)
        child = std::make_unique<TreeNode>();
    TreeNode *c0 = node->children[0].get(), *c1 = node->children[1].get();
    if (axis == 0) {
        *c0 = {{}, ST_UNWRITTEN, 0, node->x0, node->y0, s, node->y1, {}};
        *c1 = {{}, ST_UNWRITTEN, 0, s, node->y0, node->x1, node->y1, {}};
        c0->split = c1->split = (node->y0 + node->y1) / 2;
    } else {
        *c0 = {{}, ST_UNWRITTEN, 0, node->x0, node->y0, node->x1, s, {}};
        *c1 = {{}, ST_UNWRITTEN, 0, node->x0, s, node->x1, node->y1, {}};
        c0->split = c1->split = (node->x0 + node->x1) / 2;
    }
    // The list is emptied before anything moves down, so the node keeps no second reference.
    // Everything held goes to the children, even a placement too large to have been pushed down by
    // itself.
    std::vector<PlacementEntry *> held;
    held.swap(node->models);
    for (PlacementEntry *p : held)
        s_PushDown(node, p, axis, depth);
}

// Adds the placement to this node or to its children. The mutual recursion with s_PushDown ends at
// a leaf with room, at a node too small for the placement, or at the depth limit.
void s_Insert(TreeNode *node, PlacementEntry *p, uint32_t axis, uint32_t depth) {
    ASSERTMSG(node->x1 >= node->x0 && node->y1 >= node->y0, "MathRectIsValid(rect)");
    ASSERTMSG(p->x1 >= p->x0 && p->y1 >= p->y0, "MathRectIsValid(rect)");
    const float nodeArea = (node->x1 - node->x0) * (node->y1 - node->y0);
    const float area = (p->x1 - p->x0) * (p->y1 - p->y0);
    const bool split = node->children[0] != nullptr;
    // A node of no area (or at the deepest level) is not split: coinciding
    // placements of no area would split it without end.
    const bool canSplit = split || (nodeArea > 0 && depth + 1 < ST_MAX_DEPTH);
    // Only a placement of at most a quarter of the node's area goes down. In a 100 by 100 node one
    // of 50 by 50 does, while one of 60 by 50 stays here, even if that takes a leaf past its usual
    // five.
    if ((split || node->models.size() >= ST_LEAF_PLACEMENTS) && canSplit && 0.25f * nodeArea >= area) {
        if (!split)
            s_Split(node, axis, depth);
        s_PushDown(node, p, axis, depth);
        return;
    }
    node->models.push_back(p);
}

void s_PutU32(TArray<uint8_t> *buffer, uint32_t at, uint32_t value) {
    std::memcpy(buffer->Ptr() + at, &value, 4);
}

// Pre-order: a node, then the subtree of children[1], then that of children[0].
std::vector<TreeNode *> s_Order(TreeNode *root) {
    std::vector<TreeNode *> order, stack{root};
    while (!stack.empty()) {
        TreeNode *node = stack.back();
        stack.pop_back();
        order.push_back(node);
        if (node->children[0]) {
            ASSERTMSG(node->children[1], "m_ptr->children[1]");
            // The stack returns the last node pushed first, so child 0 goes in before child 1 to
            // come out after its whole subtree.
            stack.push_back(node->children[0].get());
            stack.push_back(node->children[1].get());
        }
    }
    return order;
}

// Writes each model at its first use in tree order, so a model with no placement in the tree is
// left out. The offset it stores is what the placement records refer to, which is why this runs
// before s_WritePlacements.
void s_WriteModels(const std::vector<TreeNode *> &order, TArray<uint8_t> *buffer) {
    for (TreeNode *node : order)
        for (PlacementEntry *p : node->models) {
            ModelEntry *model = p->model;
            if (model->byteOffset != ST_UNWRITTEN)
                continue;
            model->byteOffset = buffer->Count();
            ASSERTMSG(!model->solids.empty(), "model.solids.Count()");
            MsPut<uint32_t>(buffer, uint32_t(model->solids.size()));
            // Solid offsets are known only once the solids are written, so zeros hold their places
            // and are patched in the next loop. For two solids in a record at 0 the slots are at 4
            // and 8 and the first solid at 12; with 6 planes it takes 8 + 6 * 16 = 104 bytes,
            // putting the second at 116.
            const uint32_t slots = buffer->Count();
            for (size_t s = 0; s < model->solids.size(); ++s)
                MsPut<uint32_t>(buffer, 0);
            for (size_t s = 0; s < model->solids.size(); ++s) {
                const BuildSolid &solid = model->solids[s];
                s_PutU32(buffer, slots + 4 * uint32_t(s), buffer->Count());
                ASSERTMSG(!solid.planes.empty(), "solid.planes.Count()");
                MsPut<uint32_t>(buffer, solid.flags);
                MsPut<uint32_t>(buffer, uint32_t(solid.planes.size()));
                for (const ModelCollisionPlane &plane : solid.planes)
                    for (float v : {plane.nx, plane.ny, plane.nz, plane.d})
                        MsPut<float>(buffer, v);
            }
        }
}

// World to model: the inverse of the placement matrix (rows kept when it
// has none).
void s_Inverse(const float rows[3][4], float out[12]) {
    const float a = rows[0][0], b = rows[0][1], c = rows[0][2], d = rows[1][0], e = rows[1][1], f = rows[1][2],
                g = rows[2][0], h = rows[2][1], i = rows[2][2];
    const float det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    if (det <= 1e-8f) {
        for (int r = 0; r < 3; ++r)
            std::memcpy(out + 4 * r, rows[r], 16);
        return;
    }
    // The cofactors, already transposed, which divided by the determinant give the inverse of the
    // 3 by 3 part.
    const float m[9] = {e * i - f * h, c * h - b * i, b * f - c * e, f * g - d * i, a * i - c * g,
                        c * d - a * f, d * h - e * g, b * g - a * h, a * e - b * d};
    for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < 3; ++k)
            out[4 * r + k] = m[3 * r + k] / det;
        // The inverse translation is the placement's position taken through the inverted rows and
        // negated. For scale 2 at x = 10 the first row becomes 0.5, 0, 0, -5, so world x 12 maps
        // to model x 1.
        out[4 * r + 3] = -(out[4 * r] * rows[0][3] + out[4 * r + 1] * rows[1][3] + out[4 * r + 2] * rows[2][3]);
    }
}

// Numbers the placements in tree order and writes one record each. A placement that straddles
// splits is met in several nodes, but the later ones find its index set and reuse it.
void s_WritePlacements(const std::vector<TreeNode *> &order, TArray<uint8_t> *buffer) {
    for (TreeNode *node : order)
        for (PlacementEntry *p : node->models) {
            if (p->index != ST_UNWRITTEN)
                continue;
            ASSERTMSG(buffer->Count() % sizeof(StPlacement) == 0, "buffer->Count() % sizeof(StPlacement) == 0");
            p->index = buffer->Count() / uint32_t(sizeof(StPlacement));
            ASSERTMSG(p->model->byteOffset != ST_UNWRITTEN, "placement.model->byteOffset != (unsigned)-1");
            StPlacement record{};
            record.model = p->model->byteOffset;
            s_Inverse(p->rows, record.matrix);
            record.id = p->id;
            buffer->AddRange(reinterpret_cast<const uint8_t *>(&record), sizeof record);
        }
}

// Two passes, because a node precedes its children and cannot know their offsets yet. A node takes
// 16 bytes plus 4 per placement: after an empty root at 0, child 1 starts at 16, and if it is a
// leaf with two placements child 0 starts at 40. An offset of 0 can mean no child because the root
// comes first and is nobody's child; this needs a buffer that starts empty.
void s_WriteNodes(const std::vector<TreeNode *> &order, TArray<uint8_t> *buffer) {
    for (TreeNode *node : order) {
        ASSERTMSG(node->byteOffset == ST_UNWRITTEN, "node->byteOffset == (unsigned)-1");
        node->byteOffset = buffer->Count();
        MsPut<uint32_t>(buffer, 0);
        MsPut<uint32_t>(buffer, 0);
        MsPut<float>(buffer, node->split);
        MsPut<uint32_t>(buffer, uint32_t(node->models.size()));
        for (PlacementEntry *p : node->models) {
            ASSERTMSG(p->index != ST_UNWRITTEN, "node.models[i]->index != (unsigned)-1");
            MsPut<uint32_t>(buffer, p->index);
        }
    }
    for (TreeNode *node : order) {
        ASSERTMSG(node->byteOffset != ST_UNWRITTEN, "node->byteOffset != (unsigned)-1");
        for (uint32_t c = 0; c < 2; ++c)
            s_PutU32(buffer, node->byteOffset + 4 * c, node->children[c] ? node->children[c]->byteOffset : 0);
    }
}

}  // namespace

// Gathers the placements, reads the solids of their models, sorts what can be sorted into the
// tree, then writes the arrays.
void StBuild(CProps *props, CZones *zones, const MapRect &rect, TArray<uint8_t> *nodes, TArray<uint8_t> *placements,
             TArray<uint8_t> *models) {
    TreeNode root;
    root.x0 = rect.x0;
    root.y0 = rect.y0;
    root.x1 = rect.x1;
    root.y1 = rect.y1;
    // The root divides along x, which matches the axis 0 passed to s_Insert below.
    root.split = (rect.x0 + rect.x1) / 2;

    // Entries are held by pointer so that the ModelEntry addresses kept in the map and in the
    // placements survive growth of this vector.
    std::vector<std::unique_ptr<ModelEntry>> entries;
    std::unordered_map<std::u16string, ModelEntry *> byName;
    std::vector<PlacementEntry> list;
    const auto findModel = [&](const char16_t *name) {
        ModelEntry *&model = byName[s_Key(name)];
        if (!model) {
            entries.push_back(std::make_unique<ModelEntry>());
            model = entries.back().get();
            model->name = name;
            // A model that cannot be opened keeps its entry with a null file, so it is not tried
            // again; it gets no solids and its placements are skipped.
            model->file = ModelOpenCollisionFile(name, nullptr);
        }
        return model;
    };
    if (props) {
        TArray<PropsExportRecord> records;
        PropsExport(props, &records);
        list.reserve(records.Count());
        for (uint32_t i = 0; i < records.Count(); ++i) {
            const PropsExportRecord &r = records[i];
            if ((r.flags & 0x80) || !r.modelName)
                continue;
            PlacementEntry p;
            p.model = findModel(r.modelName);
            ModelPlacementMatrix(r.position, r.forward, r.up, r.scale, p.rows[0], p.rows[1], p.rows[2]);
            p.id = r.id;
            list.push_back(p);
        }
    }

    if (zones) {
        TArray<ZonePlacement> zonePlacements(256);
        ZonesCollectPlacements(zones, ST_ZONE_MIN_LEVEL, true, &zonePlacements);
        for (uint32_t i = 0; i < zonePlacements.Count(); ++i) {
            const ZonePlacement &z = zonePlacements[i];
            if (!z.modelName)
                continue;
            PlacementEntry p;
            p.model = findModel(z.modelName);
            // Ground cover turns about the up axis only: its own heading is
            // not kept for sight.
            const float position[3] = {z.position.x, z.position.y, z.position.z};
            const float forward[3] = {0.0f, 1.0f, 0.0f};
            const float up[3] = {z.up.x, z.up.y, z.up.z};
            ModelPlacementMatrix(position, forward, up, z.scale, p.rows[0], p.rows[1], p.rows[2]);
            p.id = ST_NO_ID;
            list.push_back(p);
        }
    }

    for (auto &model : entries) {
        if (!model->file)
            continue;
        TArray<uint32_t> flags, counts;
        TArray<ModelCollisionPlane> planes;
        ModelGetSolids(model->file, &flags, &counts, &planes);
        ASSERTMSG(flags.Count() == counts.Count(), "flags.Count() == planeCounts.Count()");
        // The planes of all solids lie in one run, and this is where the current solid's begin:
        // with counts 6 and 4 the first takes planes 0 to 5, the second 6 to 9.
        uint32_t at = 0;
        for (uint32_t i = 0; i < flags.Count(); ++i) {
            BuildSolid solid;
            // Keeps the two state bits and the two query class bits.
            solid.flags = flags[i] & 0xF;
            solid.planes.assign(planes.Ptr() + at, planes.Ptr() + at + counts[i]);
            at += counts[i];
            model->solids.push_back(std::move(solid));
        }
    }

    // Runs only after the list is complete, because the tree points into it and a later push_back
    // could move the entries. Extents are not clipped to the map: a placement outside it still
    // goes down on its side of each split.
    for (PlacementEntry &p : list)
        if (!p.model->solids.empty() && s_Bounds(&p))
            s_Insert(&root, &p, 0, 0);

    // The three writers share one order and must run in this sequence: placements need the model
    // offsets, and nodes need the placement indices.
    const std::vector<TreeNode *> order = s_Order(&root);
    s_WriteModels(order, models);
    s_WritePlacements(order, placements);
    s_WriteNodes(order, nodes);

    for (auto &model : entries)
        if (model->file)
            FileClose(model->file);
}
