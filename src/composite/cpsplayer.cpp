// The composite of a player body: a skeleton and eight base components chosen
// from the appearance word, composite items that replace or overlay them,
// all combined into one model whose blit textures are painted from the
// components. Changes only mark what must be redone; the rebuild runs in the
// work pass.
#include "composite/cpsbase.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "char/chardata.h"
#include "composite/data/cpsdata.h"
#include "const/constcolorchar.h"
#include "const/constitempvp.h"
#include "const/programmer/constchar.h"
#include "const/programmer/constcolor.h"
#include "const/programmer/constcostume.h"
#include "const/tool/constcomposite.h"
#include "engine/gr/grtex2d.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace {

// The middle of each profession's scale range; ScaleOf spreads it by SCALE_SPREAD to both sides.
constexpr float s_scaleBase[CHAR_PROFESSIONS] = {1.0f, 1.05f, 1.0f, 0.95f, 1.03f, 1.05f,
                                                 1.05f, 1.0f, 1.03f, 1.0f, 1.0f};
constexpr float SCALE_SPREAD = 0.08f, SCALE_SEX1 = 0.06f;
constexpr uint32_t RACE_ROWS = 3;
constexpr uint32_t SEXES = 2;

constexpr uint32_t TYPE_BODY_FIRST = 3, TYPE_BODY_LAST = 6;
// Base part types of components 3, 4, 5 and 6.
constexpr uint32_t s_bodyType[4] = {3, 5, 6, 4};

constexpr uint16_t MASK_ALL = 0xFFFF;
constexpr uint16_t MASK_HEAD = 0x7;  // components 0-2
constexpr uint16_t MASK_FACE = 0x1;
constexpr uint32_t COSTUME_FULL_BODY = 2801;
// These are matched against the file id of the costume head slot, while s_hatsHidingFace below is
// matched against the result of ConstCostumeFindHat. The two lists hold different kinds of number
// and cannot be merged.
constexpr uint32_t s_faceHats[] = {2784, 2795, 2804, 3548, 3668};
constexpr uint32_t COSTUME_BODY_HIDES_HEAD = 15;
constexpr uint32_t s_hatsHidingFace[] = {10, 12, 13, 16, 17};

constexpr uint32_t MODEL_FLAGS = MODEL_CREATE_MTL_FLAG_800;
constexpr uint32_t MODEL_FLAGS_ALT = MODEL_CREATE_MTL_FLAG_800 | MODEL_CREATE_FORCE_LOD0;
constexpr uint32_t ITEM_MODEL_RESOLUTION = 1;
constexpr uint32_t ITEM_MODEL_FLAGS = 1;  // no skin and cape blits

bool IsFaceHat(uint32_t fileId) {
    for (uint32_t id : s_faceHats)
        if (id == fileId)
            return true;
    return false;
}

uint32_t Slot(uint32_t slot, uint32_t appearance) {
    return CharDataAppearanceSlotDecode(slot, appearance);
}

// Reads the size slot as a signed four-bit number: 0 to 7 stay as they are, 8 becomes -8 and 15
// becomes -1.
int32_t HeightOf(uint32_t appearance) {
    const uint32_t v = Slot(CHAR_APPEARANCE_SIZE, appearance);
    return v >= 8 ? int32_t(v) - 16 : int32_t(v);
}

// Id 0 means empty and is not looked up, so the helpers below can pass on the 0 of a failed
// search.
const CompositeDataEntry *Entry(uint32_t id) {
    return id ? CompositeDataGetEntry(id) : nullptr;
}

uint32_t EntryClass(const CompositeDataEntry *entry) {
    return entry->word >> COMPOSITE_WORD_CLASS_SHIFT;
}

uint32_t EntryProfession(const CompositeDataEntry *entry) {
    return (entry->word >> COMPOSITE_WORD_PROFESSION_SHIFT) & COMPOSITE_WORD_PROFESSION_MASK;
}

// Component of an item class; undefined for classes the table does not hold.
uint32_t ComponentOf(const CompositeDataEntry *entry) {
    const uint32_t cls = EntryClass(entry);
    // The class is checked against the table size before the lookup, because it comes out of the
    // data file's word.
    return cls < COMPOSITE_COMPONENT_TYPES ? ConstCompositeGetComponentSlot(cls) : COMPOSITE_COMPONENT_UNDEFINED;
}

uint32_t GeometrySlot(uint32_t sex) {
    return sex ? COMPOSITE_SLOT_GEOMETRY_SEX1 : COMPOSITE_SLOT_GEOMETRY_SEX0;
}

// Gives 0 both for an unknown id and for an entry without a file for this sex, so callers have one
// value to test.
uint32_t Geometry(uint32_t id, uint32_t sex) {
    const CompositeDataEntry *entry = Entry(id);
    return entry ? entry->file[GeometrySlot(sex)] : 0;
}

// An empty list gives 0, which Geometry turns into 0 again; the two can be nested without a check
// between them.
uint32_t FirstOf(uint32_t type, uint32_t race, uint32_t profession) {
    uint32_t count = 0;
    const uint16_t *ids = CompositeDataGetList(type, race, profession, &count);
    return count ? ids[0] : 0;
}

uint32_t SkeletonType(uint32_t createFlags) {
    return (createFlags & COMPOSITE_CREATE_ALT_SKELETON) ? COMPOSITE_TYPE_SKELETON_ALT : COMPOSITE_TYPE_SKELETON;
}

// Validation of one (race row, sex, profession).
bool Validate(uint32_t createFlags, uint32_t race, uint32_t sex, uint32_t profession, bool log) {
    const char *missing = nullptr;
    uint32_t count = 0;
    // The range test has to come first: the lookups in the later branches use race and profession
    // as they are, and the starting values are taken from the appearance word unchecked.
    if (profession >= CHAR_PROFESSIONS || race >= CHAR_COLOR_RACES) {
        missing = "Missing skeleton";
    } else if (!Geometry(FirstOf(SkeletonType(createFlags), race, profession), sex)) {
        missing = "Missing skeleton";
    } else if (!CompositeDataGetList(sex ? COMPOSITE_TYPE_FACE_SEX1 : COMPOSITE_TYPE_FACE_SEX0, race, profession,
                                     &count)) {
        missing = "Missing face";
    } else if (!CompositeDataGetList(sex ? COMPOSITE_TYPE_HAIR_SEX1 : COMPOSITE_TYPE_HAIR_SEX0, race, profession,
                                     &count)) {
        missing = "Missing hair";
    } else if (!ConstColorSkinGet(race, sex, profession, &count) || !count) {
        missing = "Missing skin color";
    } else if (!ConstColorHairGet(race, sex, profession, &count) || !count) {
        missing = "Missing hair color";
    } else {
        // Each body type needs an id and a geometry file for this sex, as Create takes the first
        // id of each of these lists without testing it again.
        for (uint32_t type = TYPE_BODY_FIRST; type <= TYPE_BODY_LAST && !missing; ++type) {
            const uint32_t first = FirstOf(type, race, profession);
            if (!first)
                missing = "Missing base composite";
            else if (!Geometry(first, sex))
                missing = "Missing base geometry";
        }
    }
    if (missing && log)
        LogMsgA(2, "Composite: %s [race %u, sex %u, profession %u]", missing, race, sex, profession);
    return !missing;
}

// The candidates in search order: the starting value, then the following
// ones modulo n (a start outside 0..n-1 is tried once).
std::vector<uint32_t> SearchOrder(uint32_t start, uint32_t n) {
    std::vector<uint32_t> order{start};
    // A start of 1 with n = 3 gives 1, 2, 0. A start of 5 gives 5, 0, 1, 2: k has to run up to n
    // itself so that a start out of range is still followed by all n valid values.
    for (uint32_t k = 1; k <= n; ++k) {
        const uint32_t v = (start + k) % n;
        if (v != start && std::find(order.begin(), order.end(), v) == order.end())
            order.push_back(v);
    }
    return order;
}

// Counts of the three chapters' choices of an appearance part; none for no profession.
uint32_t ChoiceCount(uint32_t part, uint32_t chapter, uint32_t profession, uint32_t sex) {
    return profession ? ConstCharGetAppearanceChoiceCount(part, chapter, profession, sex) : 0;
}

// An appearance index as (row, index within the row); the composite's own
// row when no chapter's list holds it.
void SplitIndex(uint32_t part, uint32_t value, uint32_t profession, uint32_t sex, uint32_t ownRace, uint32_t *row,
                uint32_t *index) {
    // Profession 0 has no chapter lists and goes straight to the composite's own row, with the
    // value kept whole as the index.
    if (profession && ConstCharAppearanceToChapter(part, value, profession, row, index, sex))
        return;
    *row = ownRace;
    *index = value;
}

uint16_t Bit(uint32_t component) {
    return uint16_t(1u << component);
}

}  // namespace

// ---------------------------------------------------------------------------
// Choices from the appearance word. The word comes from the server: a row
// whose list is empty falls back to the composite's own (validated) row.

struct CompositeChoice {
    uint32_t id;
    ConstColorRecord color;
};

static uint32_t PickId(uint32_t type, uint32_t row, uint32_t ownRace, uint32_t profession, uint32_t index) {
    uint32_t count = 0;
    const uint16_t *ids = CompositeDataGetList(type, row, profession, &count);
    if (!count)
        ids = CompositeDataGetList(type, ownRace, profession, &count);
    ASSERTMSG(count, "count");
    // The index may be larger than the list, so it wraps: index 8 in a list of 6 takes entry 2.
    // The assert above keeps the divisor from being 0.
    return ids[index % count];
}

static ConstColorRecord PickColor(bool hair, uint32_t row, uint32_t ownRace, uint32_t sex, uint32_t profession,
                                  uint32_t index) {
    // A row outside the colour tables gives null and a count of 0, the same as an empty row, so
    // the test below sends both to the composite's own row.
    auto get = [&](uint32_t r, uint32_t *count) {
        *count = 0;
        if (r >= CHAR_COLOR_RACES)
            return static_cast<const ConstColorRecord *>(nullptr);
        return hair ? ConstColorHairGet(r, sex, profession, count) : ConstColorSkinGet(r, sex, profession, count);
    };
    uint32_t count = 0;
    const ConstColorRecord *records = get(row, &count);
    if (!records || !count)
        records = get(ownRace, &count);
    ASSERTMSG(records && count, "count");
    return records[index % count];
}

// The face value counts through the chapters' lists laid end to end. With counts of 7, 7 and 6 a
// value of 9 passes the first list and becomes index 2 of row 1. A value beyond all lists, or
// profession 0 with its counts of 0, keeps the own race row and the full value, which PickId
// wraps.
static uint32_t ChooseFace(const CICompositePlayer *p, uint32_t appearance) {
    uint32_t v = Slot(CHAR_APPEARANCE_FACE, appearance);
    uint32_t row = p->m_race;
    uint32_t begin = 0;
    for (uint32_t chapter = 0; chapter < CHAR_APPEARANCE_CHAPTERS; ++chapter) {
        const uint32_t c = ChoiceCount(CHAR_APPEARANCE_FACE, chapter, p->m_profession, p->m_sex);
        if (v < begin + c) {
            row = chapter;
            v -= begin;
            break;
        }
        begin += c;
    }
    return PickId(p->m_sex ? COMPOSITE_TYPE_FACE_SEX1 : COMPOSITE_TYPE_FACE_SEX0, row, p->m_race, p->m_profession,
                  v);
}

static ConstColorRecord ChooseHairColor(const CICompositePlayer *p, uint32_t appearance) {
    uint32_t row, index;
    SplitIndex(CHAR_APPEARANCE_HAIR_COLOR, Slot(CHAR_APPEARANCE_HAIR_COLOR, appearance), p->m_profession, p->m_sex,
               p->m_race, &row, &index);
    return PickColor(true, row, p->m_race, p->m_sex, p->m_profession, index);
}

static uint32_t ChooseHairStyle(const CICompositePlayer *p, uint32_t appearance) {
    uint32_t row, index;
    SplitIndex(CHAR_APPEARANCE_HAIR_STYLE, Slot(CHAR_APPEARANCE_HAIR_STYLE, appearance), p->m_profession, p->m_sex,
               p->m_race, &row, &index);
    return PickId(p->m_sex ? COMPOSITE_TYPE_HAIR_SEX1 : COMPOSITE_TYPE_HAIR_SEX0, row, p->m_race, p->m_profession,
                  index);
}

static ConstColorRecord ChooseSkinColor(const CICompositePlayer *p, uint32_t appearance) {
    uint32_t row, index;
    SplitIndex(CHAR_APPEARANCE_SKIN_COLOR, Slot(CHAR_APPEARANCE_SKIN_COLOR, appearance), p->m_profession, p->m_sex,
               p->m_race, &row, &index);
    return PickColor(false, row, p->m_race, p->m_sex, p->m_profession, index);
}

// Spreads the sixteen heights evenly over the profession's range. For profession 0 and sex 0 the
// range is 0.92 to 1.08: height -8 gives 0.92, height 7 gives 1.08 and height 0 gives 0.92 + 8 *
// 0.16 / 15, about 1.005. Sex 1 moves both ends down by 0.06.
static float ScaleOf(uint32_t profession, uint32_t sex, uint32_t appearance) {
    ASSERTMSG(profession < CHAR_PROFESSIONS, "profession < arrsize(s_scaleBase)");
    float low = s_scaleBase[profession] - SCALE_SPREAD;
    float high = s_scaleBase[profession] + SCALE_SPREAD;
    if (sex == 1) {
        low -= SCALE_SEX1;
        high -= SCALE_SEX1;
    }
    return low + float(HeightOf(appearance) + 8) * (high - low) / 15.0f;
}

// ---------------------------------------------------------------------------

// Components that receive substitute textures wait in the pending mask for
// their full-resolution files.
static void SetComponent(CICompositePlayer *p, CompositeComponent *components, uint32_t component, uint32_t id) {
    // The bit is shared by the base and the item record of a component, so it is only set here.
    // Update clears it when neither record waits any longer.
    bool pending = false;
    CompositeComponentSet(&components[component], id, p->m_sex, p->m_resolution, &pending);
    if (pending)
        p->m_pending |= Bit(component);
}

static void SetBaseComponent(CICompositePlayer *p, uint32_t component, uint32_t id) {
    SetComponent(p, p->m_componentBase, component, id);
}

// Marks both geometry and texture, so the next update brings the base part back in mesh and paint.
// It does not queue the composite; the callers do that after their last drop.
static void DropItemComponent(CICompositePlayer *p, uint32_t component) {
    CompositeComponentRelease(&p->m_componentItem[component]);
    p->m_geometryChanged |= Bit(component);
    p->m_textureChanged |= Bit(component);
}

// Finds a combination that has all assets, makes the skeleton model and fills the base components.
// The parts are not combined here; that is left to the first Update.
CICompositePlayer *CICompositePlayer::Create(uint32_t createFlags, uint32_t resolution, uint32_t appearance,
                                             const float position[3], float *scale) {
    const uint32_t race0 = Slot(CHAR_APPEARANCE_RACE, appearance);
    const uint32_t sex0 = Slot(CHAR_APPEARANCE_SEX, appearance);
    const uint32_t profession0 = Slot(CHAR_APPEARANCE_PROFESSION, appearance);

    // The first (race, sex, profession) that has every asset: race rows vary
    // fastest, then the sex, then the profession.
    bool found = false, first = true;
    uint32_t race = race0, sex = sex0, profession = profession0;
    for (uint32_t p : SearchOrder(profession0, CHAR_PROFESSIONS)) {
        for (uint32_t s : SearchOrder(sex0, SEXES)) {
            for (uint32_t r : SearchOrder(race0, RACE_ROWS)) {
                // Only the very first combination, the one the word asked for, logs what it lacks.
                // The substitutes are tried silently.
                if (Validate(createFlags, r, s, p, first)) {
                    race = r, sex = s, profession = p;
                    found = true;
                    break;
                }
                first = false;
            }
            if (found)
                break;
        }
        if (found)
            break;
    }
    if (!found) {
        // The data file may be missing or damaged: the caller shows no composite.
        LogMsgA(2, "Failed to find any composite assets");
        return nullptr;
    }
    if (race != race0 || sex != sex0 || profession != profession0)
        LogMsgA(1, "Composite: %s [race %u, sex %u, profession %u]", "Substituting", race, sex, profession);

    // The object is made after the search, so a failed search has nothing to free.
    auto *p = new CICompositePlayer;
    // This array has no initialiser in the class, and 255 must stand in it before
    // GetItemClassFlags may be asked.
    std::memset(p->m_componentClassIndex, COMPOSITE_CLASS_INDEX_NONE, sizeof(p->m_componentClassIndex));
    p->m_createFlags = createFlags;
    p->m_resolution = resolution;
    // The word is kept as it came, even when race, sex or profession were substituted.
    // SetAppearance compares word with word, so the same word sent again does not look like a
    // change of race.
    p->m_appearance = appearance;
    p->m_race = race;
    p->m_sex = sex;
    p->m_profession = profession;

    // Cannot be 0 here, since Validate accepted the same lookup for this race, sex and profession.
    const uint32_t skeleton = Geometry(FirstOf(SkeletonType(createFlags), race, profession), sex);
    p->m_model = CompositeCreatePlayerModel(
        skeleton, resolution, position, (createFlags & COMPOSITE_CREATE_MODEL_FLAGS) ? MODEL_FLAGS_ALT : MODEL_FLAGS);

    const float s = ScaleOf(profession, sex, appearance);
    ModelSetScale(p->m_model, s);
    if (scale)
        *scale = s;

    // The base body.
    const ConstColorRecord hairColor = ChooseHairColor(p, appearance);
    const ConstColorRecord skinColor = ChooseSkinColor(p, appearance);
    // The face takes the hair colour as its first colour and the skin colour as its second. The
    // hair in component 2 takes the hair colour alone, and the body parts take the skin colour
    // alone.
    SetBaseComponent(p, 0, ChooseFace(p, appearance));
    CompositeComponentSetFirstColor(&p->m_componentBase[0], hairColor);
    CompositeComponentSetSecondColor(&p->m_componentBase[0], skinColor);
    SetBaseComponent(p, 2, ChooseHairStyle(p, appearance));
    CompositeComponentSetFirstColor(&p->m_componentBase[2], hairColor);
    // Fills components 3 to 6. Component 1 gets no base part here, and component 7 stays empty
    // until SetEmblem.
    for (uint32_t i = 0; i < 4; ++i) {
        SetBaseComponent(p, 3 + i, FirstOf(s_bodyType[i], race, profession));
        CompositeComponentSetSecondColor(&p->m_componentBase[3 + i], skinColor);
    }
    // Both change masks start with all bits set, so the first update combines and paints every
    // component.
    p->Queue();
    return p;
}

CICompositePlayer::~CICompositePlayer() {
    for (uint32_t i = 0; i < COMPOSITE_COMPONENT_COUNT; ++i) {
        CompositeComponentRelease(&m_componentBase[i]);
        CompositeComponentRelease(&m_componentItem[i]);
    }
}

uint32_t CICompositePlayer::GetProfession() {
    return m_profession;
}

bool CICompositePlayer::AcceptLinkModel(HModel model) {
    // Any model may be linked unless the create flag asks for geometry; then a model without any
    // is refused.
    return !(m_createFlags & COMPOSITE_CREATE_LINKS_NEED_GEOMETRY) || ModelHasGeometry(model);
}

// Applies a new word to the living composite. False means that race, sex or profession differ,
// which needs a new composite; at that point neither the composite nor *scale has been touched.
bool CICompositePlayer::SetAppearance(uint32_t appearance, float *scale) {
    uint32_t changed = 0;
    // Collects one bit for each slot that differs, so that the steps below redo just the parts
    // these slots feed.
    for (uint32_t slot = 0; slot <= CHAR_APPEARANCE_SKIN_COLOR; ++slot)
        if (Slot(slot, appearance) != Slot(slot, m_appearance))
            changed |= 1u << slot;
    const float s = ScaleOf(m_profession, m_sex, appearance);
    if (!changed) {
        if (scale)
            *scale = s;
        return true;
    }
    if (changed & (1u << CHAR_APPEARANCE_PROFESSION | 1u << CHAR_APPEARANCE_RACE | 1u << CHAR_APPEARANCE_SEX))
        return false;
    if (changed & (1u << CHAR_APPEARANCE_SIZE))
        ModelSetScale(m_model, s);
    if (scale)
        *scale = s;

    const ConstColorRecord hairColor = ChooseHairColor(this, appearance);
    const ConstColorRecord skinColor = ChooseSkinColor(this, appearance);
    if (changed & (1u << CHAR_APPEARANCE_SKIN_COLOR)) {
        // These are the components that carry the skin colour. The loop recolours the records
        // already there, without choosing new parts, and every component is then marked for
        // painting.
        for (uint32_t c : {0u, 3u, 4u, 5u, 6u})
            if (m_componentBase[c].m_id)
                CompositeComponentSetSecondColor(&m_componentBase[c], skinColor);
        m_textureChanged = MASK_ALL;
    }
    // Component 0 depends on three slots because it carries the hair and the skin colour besides
    // its own shape. The geometry is marked only for a new face, so a mere change of colour does
    // not combine the model again.
    if (changed & (1u << CHAR_APPEARANCE_FACE | 1u << CHAR_APPEARANCE_HAIR_COLOR | 1u << CHAR_APPEARANCE_SKIN_COLOR)) {
        SetBaseComponent(this, 0, ChooseFace(this, appearance));
        CompositeComponentSetFirstColor(&m_componentBase[0], hairColor);
        CompositeComponentSetSecondColor(&m_componentBase[0], skinColor);
        m_textureChanged |= Bit(0);
        if (changed & (1u << CHAR_APPEARANCE_FACE))
            m_geometryChanged |= Bit(0);
    }
    if (changed & (1u << CHAR_APPEARANCE_HAIR_COLOR | 1u << CHAR_APPEARANCE_HAIR_STYLE)) {
        SetBaseComponent(this, 2, ChooseHairStyle(this, appearance));
        CompositeComponentSetFirstColor(&m_componentBase[2], hairColor);
        m_textureChanged |= Bit(2);
        // As with the face, a new hair colour repaints and a new style also changes the mesh.
        if (changed & (1u << CHAR_APPEARANCE_HAIR_STYLE))
            m_geometryChanged |= Bit(2);
    }
    Queue();
    // Stored last, because the comparison at the top needs the old word; the choices above get the
    // new one as an argument.
    m_appearance = appearance;
    return true;
}

void CICompositePlayer::SetPartMasks(uint32_t setBase, uint32_t clearBase, uint32_t setItem, uint32_t clearItem) {
    // Cleared first, then set: a caller replaces a mask with (set, all bits).
    const uint16_t base = uint16_t((m_baseMask & ~clearBase) | setBase);
    const uint16_t item = uint16_t((m_itemMask & ~clearItem) | setItem);
    // The exclusive or leaves the components whose visibility flipped, 0x7 in that case. Only
    // these are marked, and a call that alters nothing queues no work.
    const uint16_t changed = uint16_t((base ^ m_baseMask) | (item ^ m_itemMask));
    m_baseMask = base;
    m_itemMask = item;
    if (!changed)
        return;
    m_geometryChanged |= changed;
    m_textureChanged |= changed;
    Queue();
}

// Checks an item and then puts it into its component. Every refusal comes before the first change,
// so a refused item leaves the component as it was.
void CICompositePlayer::ValidateComposite(uint32_t compositeId, uint32_t dyeColor, uint32_t dyeFlags,
                                          uint32_t dyeByte) {
    const CompositeDataEntry *entry = Entry(compositeId);
    if (!entry) {
        // Item data names a composite the data file does not hold.
        LogMsgA(2, "Composite item %u is not in the composite data", compositeId);
        return;
    }
    if (EntryProfession(entry) != m_profession) {
        LogMsgA(2, "Composite item %u is not compatible with character profession %u", compositeId, m_profession);
        return;
    }
    if (entry->word & COMPOSITE_WORD_DEV) {
        LogMsgA(2, "Composite::ValidateComposite(): Composite item %u marked with DEV flag used in LIVE build",
                compositeId);
        return;
    }
    const uint32_t component = ComponentOf(entry);
    if (component == COMPOSITE_COMPONENT_UNDEFINED) {
        LogMsgA(2, "CICompositePlayer::SetItem(): Undefined component for composite item %u.", compositeId);
        return;
    }
    CompositeComponent *item = &m_componentItem[component];
    // The same id again, as on a refreshed item, skips the reload and the geometry mark, and just
    // the colours and the paint are redone.
    if (item->m_id != compositeId) {
        SetComponent(this, m_componentItem, component, compositeId);
        m_geometryChanged |= Bit(component);
    }
    if (!ConstItemColorIsIdentity(dyeColor, dyeFlags)) {
        ConstColorShift dye;
        ConstItemColorUnpack(dyeColor, dyeFlags, dyeByte, &dye);
        CompositeComponentSetDye(item, dye);
    } else {
        // A dye taken off the same item leaves its own colours.
        delete item->firstColor;
        delete item->secondColor;
        item->firstColor = item->secondColor = nullptr;
    }
    // The costume lookups count professions from 0, so profession 0 must be kept out; 0 - 1 would
    // wrap to a huge index.
    if (m_profession >= 1 && m_profession < CHAR_PROFESSIONS) {
        const uint32_t body = ConstCostumeFindBody(compositeId, m_profession - 1);
        // The masks are only cleared here, for base and item alike. The bits come back through the
        // costume slot handlers or another SetPartMasks call.
        if (body == COSTUME_BODY_HIDES_HEAD)
            SetPartMasks(0, MASK_HEAD, 0, MASK_HEAD);
        const uint32_t hat = ConstCostumeFindHat(compositeId, m_profession - 1);
        for (uint32_t h : s_hatsHidingFace)
            if (hat == h)
                SetPartMasks(0, MASK_FACE, 0, MASK_FACE);
    }
    m_textureChanged |= Bit(component);
    Queue();
}

// Costume masks: the full-body costume hides components 0-2, a face-hiding
// hat hides component 0.
static void ApplyCostumeMasks(CICompositePlayer *p) {
    // The full-body costume wins over any hat: components 0 to 2 are hidden and the hat is not
    // looked at.
    if (p->m_slotItemData[COMPOSITE_SLOT_COSTUME_BODY].fileId == COSTUME_FULL_BODY) {
        p->SetPartMasks(0, MASK_HEAD, 0, MASK_HEAD);
        return;
    }
    // The three head components are shown again first, which undoes an earlier costume, and then a
    // face hat takes component 0 away. From 0xFFF8 the masks go to 0xFFFF and then to 0xFFFE.
    p->SetPartMasks(MASK_HEAD, 0, MASK_HEAD, 0);
    if (IsFaceHat(p->m_slotItemData[COMPOSITE_SLOT_COSTUME_HEAD].fileId))
        p->SetPartMasks(0, MASK_FACE, 0, MASK_FACE);
}

void CICompositePlayer::OnSlotSet(uint32_t equipSlot) {
    if (equipSlot == COMPOSITE_SLOT_COSTUME_HEAD) {
        DropItemComponent(this, 1);
        DropItemComponent(this, 2);
        ApplyCostumeMasks(this);
        // Needed besides the masks: ApplyCostumeMasks queues only when a mask changes, and the two
        // dropped components have to be redone in any case. The body slot below drops nothing and
        // can do without.
        Queue();
        return;
    }
    if (equipSlot == COMPOSITE_SLOT_COSTUME_BODY) {
        ApplyCostumeMasks(this);
        return;
    }
    const ItemCliData &data = m_slotItemData[equipSlot];
    if (!data.fileId)
        return;  // item data naming no file shows nothing
    // Composite items become part of the body model; the other items go to the base class.
    if (data.flags & ITEM_FLAG_COMPOSITE)
        ValidateComposite(data.fileId, data.dyeColor, data.flags, data.type2);
    else
        CCompositeBase::OnSlotSet(equipSlot);
}

void CICompositePlayer::OnSlotRefresh(uint32_t equipSlot) {
    // The costume slots carry costume keys, not composite ids; their masks
    // do not change with a dye.
    if (equipSlot == COMPOSITE_SLOT_COSTUME_BODY || equipSlot == COMPOSITE_SLOT_COSTUME_HEAD)
        return;
    const ItemCliData &data = m_slotItemData[equipSlot];
    // ValidateComposite finds the id already in place and so redoes the dye without a reload.
    if (data.fileId && (data.flags & ITEM_FLAG_COMPOSITE))
        ValidateComposite(data.fileId, data.dyeColor, data.flags, data.type2);
    else
        CCompositeBase::OnSlotRefresh(equipSlot);
}

// Has to run while m_slotItemData still holds the item being taken off, since its file id and
// flags decide what is undone.
void CICompositePlayer::OnSlotRemove(uint32_t equipSlot) {
    const uint32_t body = m_slotItemData[COMPOSITE_SLOT_COSTUME_BODY].fileId;
    const uint32_t hat = m_slotItemData[COMPOSITE_SLOT_COSTUME_HEAD].fileId;
    if (equipSlot == COMPOSITE_SLOT_COSTUME_BODY) {
        if (body == COSTUME_FULL_BODY)
            SetPartMasks(MASK_HEAD, 0, MASK_HEAD, 0);
        // The hat is still worn when the body costume goes. Showing components 0 to 2 would
        // uncover the face, so it is hidden again.
        if (IsFaceHat(hat))
            SetPartMasks(0, MASK_FACE, 0, MASK_FACE);
        return;
    }
    if (equipSlot == COMPOSITE_SLOT_COSTUME_HEAD) {
        if (IsFaceHat(hat))
            SetPartMasks(MASK_FACE, 0, MASK_FACE, 0);
        // The reverse case: the hat goes but a full-body costume stays, and it keeps components 0
        // to 2 hidden.
        if (body == COSTUME_FULL_BODY)
            SetPartMasks(0, MASK_HEAD, 0, MASK_HEAD);
        return;
    }
    const ItemCliData &data = m_slotItemData[equipSlot];
    if (!data.fileId)
        return;
    if (!(data.flags & ITEM_FLAG_COMPOSITE)) {
        CCompositeBase::OnSlotRemove(equipSlot);
        return;
    }
    const CompositeDataEntry *entry = Entry(data.fileId);
    const uint32_t component = entry ? ComponentOf(entry) : COMPOSITE_COMPONENT_UNDEFINED;
    if (component == COMPOSITE_COMPONENT_UNDEFINED) {
        LogMsgA(2, "CICompositePlayer::RemoveItem(): Undefined component for composite item %u.", data.fileId);
        return;
    }
    DropItemComponent(this, component);
    // Item components 1 and 2 go together, as they do when a costume head is put on; the one not
    // named by the item is dropped as well.
    if (component == 1)
        DropItemComponent(this, 2);
    else if (component == 2)
        DropItemComponent(this, 1);
    Queue();
}

// For a composite item the flags are those the last combine returned for its part. They are
// current only after Update has run; before that, or when the item gave no geometry, the answer is
// 0.
uint32_t CICompositePlayer::GetItemClassFlags(uint32_t equipSlot) {
    ASSERTMSG(equipSlot < COMPOSITE_EQUIP_SLOTS, "equipSlot < ITEM_EQUIP_SLOTS");
    const ItemCliData &data = m_slotItemData[equipSlot];
    if (!data.fileId)
        return 0;
    if (!(data.flags & ITEM_FLAG_COMPOSITE))
        return CCompositeBase::GetItemClassFlags(equipSlot);
    const CompositeDataEntry *entry = Entry(data.fileId);
    const uint32_t component = entry ? ComponentOf(entry) : COMPOSITE_COMPONENT_UNDEFINED;
    if (component == COMPOSITE_COMPONENT_UNDEFINED) {
        LogMsgA(2, "CICompositePlayer::GetItemClassFlags(): Undefined component for composite item %u.",
                data.fileId);
        return 0;
    }
    const uint8_t index = m_componentClassIndex[component];
    return index == COMPOSITE_CLASS_INDEX_NONE ? 0 : m_combineResults[index];
}

// Runs in the work pass: it swaps in textures that have arrived, lists the visible parts, paints
// the changed components and combines the meshes. The result is true when no component waits for a
// file any more.
bool CICompositePlayer::Update() {
    // Components 0 to 2 are painted as a group: a change in one of them, say 0x2, becomes 0x7.
    if (m_textureChanged & MASK_HEAD)
        m_textureChanged |= MASK_HEAD;
    const bool relinked = Relink();
    ASSERT(relinked);

    for (uint32_t i = 0; i < COMPOSITE_COMPONENT_COUNT; ++i) {
        if (!(m_pending & Bit(i)))
            continue;
        bool basePending = false, itemPending = false;
        CompositeComponentCheckSubstitutes(&m_componentBase[i], &basePending);
        CompositeComponentCheckSubstitutes(&m_componentItem[i], &itemPending);
        // Both records must be done, as they share the bit. Geometry and texture are then marked,
        // so the substitutes are replaced in this same pass.
        if (!basePending && !itemPending) {
            m_pending &= ~uint32_t(Bit(i));
            m_geometryChanged |= Bit(i);
            m_textureChanged |= Bit(i);
        }
    }
    // Nothing to rebuild, but a component may still be waiting; false then says that work is left.
    if (!m_geometryChanged && !m_textureChanged)
        return m_pending == 0;

    std::memset(m_componentClassIndex, COMPOSITE_CLASS_INDEX_NONE, sizeof(m_componentClassIndex));
    // Eight components with at most a base and an item part each make 16 entries, just the size of
    // this array.
    uint32_t geometry[COMPOSITE_COMBINE_MAX];
    uint32_t count = 0;
    for (uint32_t i = 0; i < COMPOSITE_COMPONENT_COUNT; ++i) {
        const CompositeComponent *base = &m_componentBase[i];
        const CompositeComponent *item = &m_componentItem[i];
        const bool baseShown = (m_baseMask & Bit(i)) && base->m_id;
        const bool itemShown = (m_itemMask & Bit(i)) && item->m_id;
        bool itemOverlay = false;
        // Asked before the base part is handled, because the item decides whether the base mesh is
        // listed at all.
        const uint32_t itemGeometry = itemShown ? CompositeComponentGetGeometry(item, &itemOverlay) : 0;
        if (baseShown) {
            bool overlay = false;
            const uint32_t baseGeometry = CompositeComponentGetGeometry(base, &overlay);
            // The base mesh gives way only to an item that has a mesh of its own and is no
            // overlay. An overlay is listed besides the base, and an item without geometry changes
            // nothing but the paint.
            if (baseGeometry && !(itemGeometry && !itemOverlay))
                geometry[count++] = baseGeometry;
            // The base is painted even when its mesh is replaced, and always before the item, so
            // the item's paint lands on top.
            if (m_textureChanged & Bit(i))
                CompositeComponentBlit(base, m_model, m_profession, m_sex, i, m_resolution);
        }
        if (itemShown) {
            if (itemGeometry) {
                // Remembers the item's place in the list, which is also its place in
                // m_combineResults. If component 0 lists one base mesh and component 3 a base with
                // an overlay item, the item of component 3 gets index 2.
                m_componentClassIndex[i] = uint8_t(count);
                geometry[count++] = itemGeometry;
            }
            if (m_textureChanged & Bit(i))
                CompositeComponentBlit(item, m_model, m_profession, m_sex, i, m_resolution);
        }
    }
    // A change of paint alone skips the combine, and the results of the last one stay valid for
    // GetItemClassFlags.
    if (count && m_geometryChanged)
        ModelSetCompositePartIds(m_model, count, geometry, m_combineResults);
    m_geometryChanged = 0;
    m_textureChanged = 0;
    return m_pending == 0;
}

// Paints the cape texture of the model and puts the emblem part into base component 7. Without an
// emblem entry or a cape texture it logs and returns with the composite unchanged.
void CICompositePlayer::SetEmblem(const CompositeTabard *tabard, uint32_t teamColorId) {
    const uint32_t emblem = FirstOf(COMPOSITE_TYPE_EMBLEM, m_race, m_profession);
    if (!emblem) {
        LogMsgA(2, "Composite: no emblems found for profession %u", m_profession);
        return;
    }
    HGrTexture texture = nullptr;
    ModelGetBlitTexture(m_model, COMPOSITE_BLIT_CAPE, &texture, nullptr);
    if (!texture) {
        LogMsgA(2, "Composite: emblem texture not found in model for profession %u", m_profession);
        return;
    }
    // Neither a cape nor a team: the plain cape the model file carries.
    if (tabard || teamColorId)
        CompositeBuildTabardTexture(texture, m_resolution, tabard, teamColorId);
    else
        ModelResetBlitTexture(m_model, COMPOSITE_BLIT_CAPE);
    // The handle from ModelGetBlitTexture is ours to close on every path that got one; the texture
    // stays with the model.
    GrTextureClose(texture);
    if (teamColorId) {
        // The colour bytes become floats from 0 to 1, and the last value is fixed at 0. 0xFF336699
        // gives 0.2, 0.4, 0.6 and 0; the top byte is not used.
        const uint32_t argb = ConstColorGetTeamColor(teamColorId);
        const float rgba[4] = {float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f,
                               float(argb & 0xFF) / 255.0f, 0.0f};
        uint32_t words[4];
        // The effect vector takes raw words, so the bits of each float are copied; a numeric
        // conversion would cut 0.4 down to 0.
        for (uint32_t i = 0; i < 4; ++i)
            words[i] = std::bit_cast<uint32_t>(rgba[i]);
        ModelSetEffectVector(m_model, 3, words);
    }
    // The same emblem keeps its component and mesh. The paint is marked either way, because the
    // cape texture has just been rewritten.
    if (m_componentBase[7].m_id != emblem) {
        SetBaseComponent(this, 7, emblem);
        m_geometryChanged |= Bit(7);
    }
    m_textureChanged |= Bit(7);
    Queue();
}

void CICompositePlayer::ClearEmblem() {
    CompositeComponentRelease(&m_componentBase[7]);
    m_geometryChanged |= Bit(7);
    m_textureChanged |= Bit(7);
    Queue();
}

// Empties the item components alone. Slot data and part masks stay as they are, and everything is
// marked so that the base body shows again.
void CICompositePlayer::ClearItemParts() {
    for (CompositeComponent &item : m_componentItem)
        CompositeComponentRelease(&item);
    m_geometryChanged = MASK_ALL;
    m_textureChanged = MASK_ALL;
    Queue();
}

// Prefers the entry's own item model and then takes the geometry for the composite's sex. Unlike
// CreateItemModel it does not try the other sex; it logs and gives 0.
uint32_t CICompositePlayer::GetCompositeGeometry(uint32_t compositeId, const CICompositePlayer *composite) {
    const CompositeDataEntry *entry = Entry(compositeId);
    if (!entry || EntryClass(entry) < COMPOSITE_CLASS_FIRST_ITEM) {
        LogMsgA(2, "CICompositePlayer::GetCompositeGeometry(): Composite id %u is not an item.", compositeId);
        return 0;
    }
    if (entry->file[COMPOSITE_SLOT_ITEM_MODEL])
        return entry->file[COMPOSITE_SLOT_ITEM_MODEL];
    if (const uint32_t geometry = entry->file[GeometrySlot(composite ? composite->m_sex : 0)])
        return geometry;
    LogMsgA(2, "CICompositePlayer::GetCompositeGeometry(): Composite id %u does not have a geometry file.",
            compositeId);
    return 0;
}

static HModel PlaceholderModel() {
    // An empty path gives the placeholder model, so a caller has something to show for an item
    // that cannot be built.
    const float origin[3] = {0, 0, 0};
    return ModelCreate(u"", origin);
}

// Makes a free-standing model of a composite item. An entry with its own model file is loaded
// directly; otherwise the item's part is combined with a fitting skeleton, dyed and painted here
// at once, without the work pass.
HModel CICompositePlayer::CreateItemModel(const CICompositePlayer *composite, uint32_t itemId,
                                          const float position[3]) {
    ASSERTMSG(itemId, "itemId");
    if (!itemId)
        return nullptr;
    const ItemCliData data = CompositeReadItemData(itemId);
    if (!data.fileId)
        return PlaceholderModel();
    ASSERTMSG(data.flags & ITEM_FLAG_COMPOSITE, "data.flags & ITEM_FLAG_COMPOSITE");
    const uint32_t id = data.fileId;
    const CompositeDataEntry *entry = Entry(id);
    if (!entry || EntryClass(entry) < COMPOSITE_CLASS_FIRST_ITEM) {
        LogMsgA(2, "CICompositePlayer::CreateItemModel(): Composite id %u is not an item.", id);
        return PlaceholderModel();
    }
    const float origin[3] = {0, 0, 0};
    char16_t path[COMPOSITE_PATH_CHARS];
    if (entry->file[COMPOSITE_SLOT_ITEM_MODEL]) {
        CompositeBuildFilePath(entry->file[COMPOSITE_SLOT_ITEM_MODEL], path);
        return ModelCreate(path, origin);
    }
    uint32_t sex = composite ? composite->m_sex : 0;
    uint32_t geometry = entry->file[GeometrySlot(sex)];
    // An item made for one sex only is shown in that form. The flipped value is kept, so the
    // skeleton, textures and blits below match the geometry.
    if (!geometry) {
        sex ^= 1;
        geometry = entry->file[GeometrySlot(sex)];
    }
    if (!geometry) {
        LogMsgA(2, "CICompositePlayer::CreateItemModel(): No geometry defined for composite id %u.", id);
        return PlaceholderModel();
    }
    const uint32_t profession = EntryProfession(entry);
    const uint32_t component = ComponentOf(entry);
    uint32_t skeleton = 0;
    if (profession < CHAR_PROFESSIONS) {
        // Chapters count from 1 and race rows from 0, so chapter 2 reads row 1; chapter 0 falls to
        // row 0 instead of wrapping.
        const uint32_t chapter = ConstCharGetProfessionChapter(profession);
        skeleton = Geometry(FirstOf(COMPOSITE_TYPE_SKELETON, chapter ? chapter - 1 : 0, profession), sex);
    }
    if (!skeleton) {
        LogMsgA(2, "Composite: Failed to find skeleton for composite item %u", id);
        return PlaceholderModel();
    }
    HModel model = CompositeCreatePlayerModel(skeleton, ITEM_MODEL_RESOLUTION, position, ITEM_MODEL_FLAGS);
    ModelSetCompositePartIds(model, 1, &geometry, nullptr);
    // Without a component there is no telling where to paint, so the combined model is returned
    // unpainted.
    if (component == COMPOSITE_COMPONENT_UNDEFINED) {
        LogMsgA(2, "CICompositePlayer::CreateItemModel(): Undefined component for composite item %u.", id);
        return model;
    }
    CompositeComponent part = {};
    // No pending flag is passed: this record ends with the function, and no later pass could act
    // on it.
    CompositeComponentSet(&part, id, sex, ITEM_MODEL_RESOLUTION, nullptr);
    if (!ConstItemColorIsIdentity(data.dyeColor, data.flags)) {
        ConstColorShift dye;
        ConstItemColorUnpack(data.dyeColor, data.flags, data.type2, &dye);
        CompositeComponentSetDye(&part, dye);
    }
    CompositeComponentBlit(&part, model, profession, sex, component, ITEM_MODEL_RESOLUTION);
    // The record is local and has no destructor to do this, so its textures and colours are
    // released here, after the blit has used them.
    CompositeComponentRelease(&part);
    return model;
}
