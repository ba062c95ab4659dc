// A small composite world written by the project's own writers: one skeleton
// file, a part geometry file per part and sex (a strip of quads sampling a
// blit slot), part textures as full-resolution file F and low-resolution file
// F + 1, and the composite data file naming them for race rows 0-2 and every
// profession 0-10. The tests' fixtures put it into their archive; the data
// packer puts it into the client's.
//
// Texture sizes follow the layout constants: texture 0 and its mask
// (texture 1) cover the bounding box of a component's regions in blit id 1
// (CPS_WORLD_ARMOR_DIMS), texture 2 and its mask (texture 3) those of blit
// id 0 (CPS_WORLD_SKIN_DIMS). Texels are constant over 4 x 4 blocks with
// colours exact in 5-6-5, so blits into block-compressed textures keep them.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/gr/img/imgfmt.h"

inline constexpr uint32_t CPS_WORLD_ROWS = 3;
// The profession of every item entry but the one of another profession.
inline constexpr uint32_t CPS_WORLD_PROFESSION = 1;
inline constexpr uint32_t CPS_WORLD_OTHER_PROFESSION = 2;
inline constexpr uint32_t CPS_WORLD_ARMOR_DIMS[2] = {32, 64};  // full resolution; half at F + 1
inline constexpr uint32_t CPS_WORLD_SKIN_DIMS[2] = {32, 32};
inline constexpr uint32_t CPS_WORLD_CHOICES = 2;  // faces and hair styles of each sex, by default
inline constexpr uint32_t CPS_WORLD_MAX_CHOICES = 16;
// Starting armour of every profession 1-10: head, chest, legs, hands, feet.
inline constexpr uint32_t CPS_WORLD_PROFESSIONS = 11;
inline constexpr uint32_t CPS_WORLD_STARTING_PIECES = 5;
// Emblem and cape textures of the guild constants are not part of the world.
// The composite skeleton's sequences, sorted by id as they are searched:
// the rest pose an instance plays until told otherwise (first by its low
// id; a figure stands still in it), then the unarmed sequence ids of
// the idle, walk, run and first attack animation keys, so that the
// character animation lookup finds each of them for any weapon class.
inline constexpr uint32_t CPS_WORLD_SEQ_REST = 1;
inline constexpr uint32_t CPS_WORLD_SEQ_IDLE = 0x8985FC38;
inline constexpr uint32_t CPS_WORLD_SEQ_WALK = 0xC2420D5A;
inline constexpr uint32_t CPS_WORLD_SEQ_RUN = 0xC242C138;
inline constexpr uint32_t CPS_WORLD_SEQ_ATTACK = 0x80318B6A;
// Their seconds on the skeleton's clock follow this order (idle from 0).
inline constexpr uint32_t CPS_WORLD_SEQUENCES[5] = {CPS_WORLD_SEQ_IDLE, CPS_WORLD_SEQ_WALK, CPS_WORLD_SEQ_RUN,
                                                    CPS_WORLD_SEQ_ATTACK, CPS_WORLD_SEQ_REST};
// A figure's skeleton has more: the unarmed sequences of the first skill
// cast, the first hit reaction and dying (which the dead pose holds at its
// end), turning on the spot either way, rising from the dead, the combat
// stance and an idle fidget; and the first attack of the classes of the
// held items (the sword's, the bow's, the staff's), found before the
// unarmed one when the character holds them.
inline constexpr uint32_t CPS_WORLD_SEQ_CAST = 0x8F498748;
inline constexpr uint32_t CPS_WORLD_SEQ_HIT = 0x80824F56;
inline constexpr uint32_t CPS_WORLD_SEQ_DEATH = 0x32FC5EAF;
inline constexpr uint32_t CPS_WORLD_SEQ_TURN_LEFT = 0xD0EB63A4;
inline constexpr uint32_t CPS_WORLD_SEQ_TURN_RIGHT = 0x372E7A83;
inline constexpr uint32_t CPS_WORLD_SEQ_RISE = 0x88528AF0;
inline constexpr uint32_t CPS_WORLD_SEQ_COMBAT_IDLE = 0xD2AA1679;
inline constexpr uint32_t CPS_WORLD_SEQ_FIDGET = 0x8985E67A;
inline constexpr uint32_t CPS_WORLD_SEQ_ATTACK_SWORD = 0x80318B6B;
inline constexpr uint32_t CPS_WORLD_SEQ_ATTACK_BOW = 0x80318B58;
inline constexpr uint32_t CPS_WORLD_SEQ_ATTACK_STAFF = 0x80318B57;
inline constexpr uint32_t CPS_WORLD_FIGURE_SEQUENCES[11] = {
    CPS_WORLD_SEQ_CAST,         CPS_WORLD_SEQ_HIT,          CPS_WORLD_SEQ_DEATH,        CPS_WORLD_SEQ_TURN_LEFT,
    CPS_WORLD_SEQ_TURN_RIGHT,   CPS_WORLD_SEQ_RISE,         CPS_WORLD_SEQ_COMBAT_IDLE,  CPS_WORLD_SEQ_FIDGET,
    CPS_WORLD_SEQ_ATTACK_SWORD, CPS_WORLD_SEQ_ATTACK_BOW,   CPS_WORLD_SEQ_ATTACK_STAFF};

// A figure's bones (CpsWorldOptions::figure), parents before children; the
// figure's right side is at negative x. Part vertices are skinned to them,
// one bone each, and every sequence moves them.
enum : uint32_t {
    CPS_WORLD_BONE_ROOT,
    CPS_WORLD_BONE_PELVIS,
    CPS_WORLD_BONE_SPINE,
    CPS_WORLD_BONE_HEAD,
    CPS_WORLD_BONE_UPPER_ARM_L,
    CPS_WORLD_BONE_LOWER_ARM_L,
    CPS_WORLD_BONE_HAND_L,
    CPS_WORLD_BONE_UPPER_ARM_R,
    CPS_WORLD_BONE_LOWER_ARM_R,
    CPS_WORLD_BONE_HAND_R,
    CPS_WORLD_BONE_UPPER_LEG_L,
    CPS_WORLD_BONE_LOWER_LEG_L,
    CPS_WORLD_BONE_FOOT_L,
    CPS_WORLD_BONE_UPPER_LEG_R,
    CPS_WORLD_BONE_LOWER_LEG_R,
    CPS_WORLD_BONE_FOOT_R,
    CPS_WORLD_BONES
};
// The composite's link points 0 and 1: on a figure they hang on the hands,
// so that held items (linked there by item type) move with them.
inline constexpr uint32_t CPS_WORLD_POINT_LEFT_HAND = 0x0932B878;
inline constexpr uint32_t CPS_WORLD_POINT_RIGHT_HAND = 0x5F19EA9B;

// Held items of a figure world: plain model files, each linked at the hand
// its item type names, the starting weapon of one profession.
struct CpsWorldHeldItem {
    uint32_t fileId = 0;
    uint8_t itemType = 0;
    uint32_t profession = 0;
};
inline constexpr uint32_t CPS_WORLD_HELD_SWORD = 0;  // right hand
inline constexpr uint32_t CPS_WORLD_HELD_BOW = 1;    // left hand
inline constexpr uint32_t CPS_WORLD_HELD_STAFF = 2;  // right hand
inline constexpr uint32_t CPS_WORLD_HELD_ITEMS = 3;
// The paint of the sword's blade, as its texture holds it.
inline constexpr uint32_t CPS_WORLD_BLADE_COLOUR = 0xFFD8E4F0;

// Creatures of a figure world, the looks of its monsters: each a plain
// model file of its own (a skinned body lathed like the figure's parts, a
// skeleton of its own bones with the idle, walk, run, attack, hit and dying
// sequences under the figure's ids, the head's action point and a bounding
// cylinder) and one painted texture. A four-legged wolf (its legs in
// diagonal pairs at a walk, a bite as its attack, falling onto its side as
// it dies) and a small eight-legged spider (alternating fours, rearing up
// to strike, flipping over with its legs curled).
inline constexpr uint32_t CPS_WORLD_CREATURE_WOLF = 0;
inline constexpr uint32_t CPS_WORLD_CREATURE_SPIDER = 1;
inline constexpr uint32_t CPS_WORLD_CREATURES = 2;
inline constexpr uint32_t CPS_WORLD_POINT_HEAD = 0x00009A20;
struct CpsWorldCreature {
    uint32_t fileId = 0;       // the model
    uint32_t textureFile = 0;  // its texture
    uint32_t bones = 0;
    float height = 0;          // of the bounding cylinder, feet at 0
};

// One archive stream of the world: models are expanded files (stream 2),
// the rest stream 0.
struct CpsWorldFile {
    uint32_t fileId = 0;
    uint32_t stream = 0;
    std::vector<uint8_t> bytes;
};

// The files of one composite id.
struct CpsWorldPart {
    uint32_t id = 0;             // composite id
    uint32_t type = 0;           // part type (class) of the entry word
    uint32_t geometry[2] = {};   // per sex: model file id, 0 none
    uint32_t texture[2][4] = {}; // per sex: texture file ids F (F + 1 the half-resolution file), 0 none
};

struct CpsWorld {
    uint32_t dataFileId = 0;     // the composite data file written
    uint32_t skeletonFile = 0;   // skeleton model file of part type 1 (both sexes)
    uint32_t skeletonAltFile = 0;// of part type 2
    CpsWorldPart skeleton;       // type 1
    CpsWorldPart skeletonAlt;    // type 2
    uint32_t choices = 0;        // faces and hair styles written per sex
    CpsWorldPart face[2][CPS_WORLD_MAX_CHOICES];  // [sex][choice]: types 11 (sex 0) and 10 (sex 1); textures 0 and 2
    CpsWorldPart hair[2][CPS_WORLD_MAX_CHOICES];  // [sex][choice]: types 13 (sex 0) and 12 (sex 1); textures 0 and mask 1
    CpsWorldPart body[4];        // types 3, 4, 5, 6 (components 3, 6, 4, 5); textures 0, 2 and mask 3
    CpsWorldPart emblem;         // type 9 (component 7); texture 0
    // Items: the entry's class is the part type (14 or more), the profession
    // CPS_WORLD_PROFESSION unless said otherwise.
    CpsWorldPart itemDyed;       // class 15 (component 3): textures 0-3, both colours of a dye
    CpsWorldPart itemOverlay;    // class 16 (component 4): overlay bit, texture 0
    CpsWorldPart itemNoGeometry; // class 14 (component 6): texture 0, no geometry
    CpsWorldPart itemDev;        // class 18 (component 5): DEV bit
    CpsWorldPart itemOtherProfession;  // class 15, profession CPS_WORLD_OTHER_PROFESSION
    CpsWorldPart itemModel;      // class 17 (component 2): file slot 10 names itemModelFile
    CpsWorldPart itemNoFirstTexture;   // class 18 (component 5): textures 0 and 3, no texture 1
    uint32_t itemModelFile = 0;  // a plain model file (its own skeleton and one quad)
    // With CpsWorldOptions::startingItems: [profession][piece] for
    // professions 1-10 (row 0 stays empty), written after every part above.
    CpsWorldPart starting[CPS_WORLD_PROFESSIONS][CPS_WORLD_STARTING_PIECES];
    // With CpsWorldOptions::figure: the held items (CPS_WORLD_HELD_*) and
    // the creatures (CPS_WORLD_CREATURE_*).
    CpsWorldHeldItem held[CPS_WORLD_HELD_ITEMS];
    CpsWorldCreature creatures[CPS_WORLD_CREATURES];
    // Every part above, in the order written.
    std::vector<const CpsWorldPart *> Parts() const;
};

struct CpsWorldOptions {
    uint32_t dataFileId = 13290;
    bool fullTextures = true;    // files F
    bool lowTextures = true;     // files F + 1
    // How the part textures above are stored: a block-compressed format
    // (DXT1 to DXT5) keeps their level 0 exact, each 4 x 4 block one colour
    // exact in 5-6-5 with one alpha, at an eighth or a quarter of the bytes.
    GrFormat textureFormat = GR_FORMAT_ARGB8888;
    bool sharedSkeleton = true;  // type 2 uses the type 1 skeleton file (no second file written)
    uint32_t choices = CPS_WORLD_CHOICES;  // faces and hair styles per sex, 1 to CPS_WORLD_MAX_CHOICES
    bool startingItems = false;  // the starting armour of every profession
    // Parts make a small humanoid the height of the skeleton's cylinder (the
    // packed data, which the game view shows at full size): each the body
    // part its type dresses (head and face, hair, torso, arms, legs, feet),
    // lathed from rings and drawing a painted texture of its own, rather
    // than lying side by side at its feet (the tests' layout); the
    // skeleton's action points then sit on the figure (the head's at its
    // head, link points 0 and 1 at its hands). The skeleton has the bones
    // CPS_WORLD_BONE_*, every part is skinned to them, and the sequences
    // move them: idle breathes and sways, walk and run swing legs and arms
    // (a foot lands at each step mark), attack swings the right arm, cast
    // raises both, hit flinches, dying falls forward; the held items are
    // written too.
    bool figure = false;
    // Sounds the composite's skeleton lists by model sound key (footsteps,
    // swings, impacts), each an archive file name; with any, the walk and
    // run sequences also mark each foot's step.
    std::vector<std::pair<uint32_t, std::u16string>> sounds;
    // Sounds every held item lists by model sound key (the swing the agent
    // view plays from the weapon in hand), each an archive file name.
    std::vector<std::pair<uint32_t, std::u16string>> heldSounds;
    // Sounds every creature lists by model sound key (its cries when hurt,
    // the impact of its bite), each an archive file name.
    std::vector<std::pair<uint32_t, std::u16string>> creatureSounds;
};

// The world's files, appended to `files`, and what they hold.
CpsWorld CpsWorldWrite(const CpsWorldOptions &options, std::vector<CpsWorldFile> *files);
// Held item k (CPS_WORLD_HELD_*) as a figure world writes it: its files do
// not depend on the other options, so a server names it without writing.
CpsWorldHeldItem CpsWorldHeldItemOf(uint32_t k);
// Creature k (CPS_WORLD_CREATURE_*) as a figure world writes it, named
// without writing.
CpsWorldCreature CpsWorldCreatureOf(uint32_t k);
// The held item a profession starts with in a figure world, or null.
const CpsWorldHeldItem *CpsWorldStartingWeapon(const CpsWorld &world, uint32_t profession);

// The texel (ARGB) of texture file `fileId` at level-0 texel (x, y); mask
// files (texture 1 and 3) carry alpha 0, 0x80 or 0xFF per block, the others
// alpha 0xFF.
uint32_t CpsWorldTexel(uint32_t fileId, uint32_t x, uint32_t y);
bool CpsWorldIsMaskFile(uint32_t fileId);
// Dims of texture slot t (0-3) at resolution 0 or 1.
void CpsWorldTextureDims(uint32_t t, uint32_t resolution, uint32_t dims[2]);
// A texture file of the given size with a full mip chain, level l holding
// texel(x << l, y << l), stored in `format`; empty when it cannot be written.
std::vector<uint8_t> CpsWorldImageFile(uint32_t width, uint32_t height,
                                       const std::function<uint32_t(uint32_t x, uint32_t y)> &texel,
                                       GrFormat format = GR_FORMAT_ARGB8888);
// A part's full-resolution or half-resolution texture files for one sex.
void CpsWorldPartTextures(const CpsWorldPart &part, uint32_t sex, bool full, bool low,
                          std::vector<CpsWorldFile> *files, GrFormat format = GR_FORMAT_ARGB8888);
