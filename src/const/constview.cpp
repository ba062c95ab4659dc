/*
 * Holds constant tables for the screens and hands out entries by index. Most tables are filled at
 * compile time by small builders that derive ids from a base plus the position, so the order of
 * entries is part of the data. The getters for glows, markers, effects, auras and licences assert
 * their range, while the country and state getters return null past the end, which lets a caller
 * walk them until null.
 */
#include "const/constview.h"

#include <array>

#include "base/os/exe/errdump/ederror.h"

namespace {
// ---- Data: every table here is a placeholder set, generated in one place
// each, until the game's data replaces it; only the sizes and the extra
// manifest file are the game's.
constexpr std::array<ConstGlow, CONST_GLOWS> BuildGlows() {
    std::array<ConstGlow, CONST_GLOWS> g{};
    // With 11 glows i * 20 reaches at most 200, so both ramps fit a byte: the last entry holds 200
    // and 55.
    for (uint32_t i = 0; i < CONST_GLOWS; ++i)
        g[i] = {{uint8_t(i * 20), uint8_t(255 - i * 20), 128, 255, 1, 0, 0, 0}};
    return g;
}
constexpr std::array<ConstGlow, CONST_GLOWS> s_glow = BuildGlows();

constexpr ConstNpcBang s_npcBang[CONST_NPC_BANGS] = {
    {750000, {750100, 750200}}, {750001, {750101, 750201}}, {750002, {750102, 750202}},
    {750003, {750103, 750203}}, {750004, {750104, 750204}}, {750005, {750105, 750205}},
    {750006, {750106, 750206}}, {750007, {750107, 750207}},
};

constexpr std::array<ConstEffect, CONST_EFFECTS> BuildEffects() {
    std::array<ConstEffect, CONST_EFFECTS> e{};
    // Effect 0 gets model file 0, while effect 1 gets 760001. The alternative model stays 0, so
    // none is set.
    for (uint32_t i = 0; i < CONST_EFFECTS; ++i)
        e[i] = {i, i ? 760000 + i : 0, 0, 0};
    return e;
}
constexpr std::array<ConstEffect, CONST_EFFECTS> s_effect = BuildEffects();

constexpr std::array<ConstAura, CONST_AURAS> BuildAuras() {
    std::array<ConstAura, CONST_AURAS> a{};
    for (uint32_t i = 0; i < CONST_AURAS; ++i)
        a[i] = {{i, 770000 + i, 0}};
    return a;
}
constexpr std::array<ConstAura, CONST_AURAS> s_aura = BuildAuras();

// Each size must equal the template argument of the matching s_manifest table below, because
// ConstManifestGet reports this number as the length of that array.
constexpr uint32_t MANIFEST_SIZES[CONST_MANIFESTS] = {4711, 3659, 109};
template <uint32_t N>
constexpr std::array<uint32_t, N> Manifest(uint32_t base) {
    std::array<uint32_t, N> ids{};
    for (uint32_t i = 0; i < N; ++i)
        ids[i] = base + i;
    return ids;
}
// The bases lie 10000 apart, more than the longest list, so ids do not collide: this one ends at
// 804710.
constexpr auto s_manifest0 = Manifest<4711>(800000);
constexpr auto s_manifest1 = Manifest<3659>(810000);
constexpr auto s_manifest2 = Manifest<109>(820000);

// Rows must stand in territory order, with the first field equal to the row number; ConstEulaGet
// checks this.
constexpr ConstEula s_eula[CONST_TERRITORIES] = {
    {0, 17, {144741, 144741, 151419, 144741, 144741, 156337, 144741, 144741, 144741, 144741, 144741}},
    {1, 1, {350944, 350944, 350944, 350944, 350944, 350944, 350944, 350944, 350944, 350944, 350944}},
    {2, 23, {144742, 144742, 144743, 144744, 144745, 144746, 144742, 144742, 144742, 276452, 331960}},
    {3, 10, {156332, 156332, 156332, 156332, 156332, 156332, 156332, 156332, 156332, 156332, 156332}},
    {4, 0, {144741, 144741, 144741, 144741, 144741, 144741, 144741, 144741, 144741, 144741, 144741}},
    {5, 0, {144741, 144741, 144741, 144741, 144741, 144741, 144741, 144741, 144741, 144741, 144741}},
    {6, 0, {144741, 144741, 144741, 144741, 144741, 144741, 144741, 144741, 144741, 144741, 144741}},
};

// Two letters and the closing zero, so code can be returned as a C string.
struct Named {
    char code[3];
    uint32_t nameId;
};
// Codes count up in base 26: entry 27 is 27 / 26 = 1 and 27 % 26 = 1, "BB". Two letters allow 676
// entries. The last country name id is 89100 + 195 = 89295, clear of the states at 89400.
template <uint32_t N>
constexpr std::array<Named, N> Names(uint32_t base) {
    std::array<Named, N> n{};
    for (uint32_t i = 0; i < N; ++i)
        n[i] = {{char('A' + i / 26), char('A' + i % 26), 0}, base + i};
    return n;
}
constexpr auto s_country = Names<CONST_COUNTRIES>(89100);
constexpr auto s_state = Names<CONST_STATES>(89400);
}  // namespace

const ConstGlow &ConstGlowGet(uint32_t index) {
    ASSERTMSG(index < CONST_GLOWS, "index < arrsize(s_glow)");
    return s_glow[index];
}

const ConstNpcBang &ConstNpcBangGet(uint32_t index) {
    ASSERTMSG(index < CONST_NPC_BANGS, "index < arrsize(s_npcBang)");
    return s_npcBang[index];
}

const ConstEffect &ConstEffectGet(uint32_t index) {
    ASSERTMSG(index < CONST_EFFECTS, "index < arrsize(s_effect)");
    return s_effect[index];
}

const ConstAura &ConstAuraGet(uint32_t index) {
    ASSERTMSG(index < CONST_AURAS, "index < arrsize(s_aura)");
    return s_aura[index];
}

// count is written only for a valid manifest, so the caller must not read it after a null result.
const uint32_t *ConstManifestGet(uint32_t manifest, uint32_t *count) {
    switch (manifest) {
        case 0: *count = MANIFEST_SIZES[0]; return s_manifest0.data();
        case 1: *count = MANIFEST_SIZES[1]; return s_manifest1.data();
        case 2: *count = MANIFEST_SIZES[2]; return s_manifest2.data();
        default: ASSERTMSG(false, "No valid case for switch variable 'manifest'"); return nullptr;
    }
}

uint32_t ConstManifestGetExtraFileId() {
    return CONST_MANIFEST_EXTRA_FILE;
}

const ConstEula &ConstEulaGet(uint32_t territory) {
    ASSERTMSG(territory < CONST_TERRITORIES, "index < arrsize(s_eula)");
    // Catches a row that was inserted or moved out of order, which would otherwise give one
    // territory another's licence.
    ASSERTMSG(s_eula[territory].territory == territory, "s_eula[index].territory == index");
    return s_eula[territory];
}

const char *ConstCountryGetCode(uint32_t index) {
    return index < CONST_COUNTRIES ? s_country[index].code : nullptr;
}

// The range is tested first, so only ids from the table reach TextEncodeId.
const CodedString *ConstCountryGetName(uint32_t index) {
    return index < CONST_COUNTRIES ? TextEncodeId(s_country[index].nameId) : nullptr;
}

const char *ConstStateGetCode(uint32_t index) {
    return index < CONST_STATES ? s_state[index].code : nullptr;
}

const CodedString *ConstStateGetName(uint32_t index) {
    return index < CONST_STATES ? TextEncodeId(s_state[index].nameId) : nullptr;
}
