/*
 * Packs texture layers into drawing passes that fit a stage limit. Group marks in bit sets what
 * each layer of a run still needs; Plan turns those bits into stages until the pass must end, then
 * writes a closing stage with the op that combines the pass with earlier drawing. Nothing is kept
 * between calls, so a later pass is reached by planning the earlier ones again without writing
 * them. Callers therefore ask for passes in order and hand back the earlier counts unchanged.
 */
#include "engine/gr/grstage.h"

#include "base/os/exe/errdump/ederror.h"

namespace {

// Indexed by op. 3, 6, 13 and 14 map to themselves, 9 and 10 swap, as do 11 and 12, and the last
// entry is GR_TEXOPS, no reverse.
const uint32_t s_texOpReversed[GR_TEXOP_FIRST_EFFECT] = {0, 18, 17, 3, 20, 19, 6, 22, 21, 10, 9, 12, 11, 13, 14, 24};
// Ops that several layers in a row may share when their group starts with a load: 3, 4, 6 and 13.
const uint8_t s_texOpChainable[GR_TEXOP_FIRST_EFFECT] = {0, 0, 0, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0};
// Without a leading load the chain also has to combine with earlier drawing, which leaves only 3
// and 13.
const uint8_t s_texOpChainableAfterNonLoad[GR_TEXOP_FIRST_EFFECT] = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0};

bool Chainable(uint32_t op) {
    return op < GR_TEXOP_FIRST_EFFECT && s_texOpChainable[op];
}

bool ChainableAfterNonLoad(uint32_t op) {
    return op < GR_TEXOP_FIRST_EFFECT && s_texOpChainableAfterNonLoad[op];
}

// The op of a layer's argument stage, GR_TEXOPS when it has none.
uint32_t ArgOp(uint32_t flags) {
    // The first flag found wins when several are set.
    if (flags & GR_TEXFLAG_ADD_ARG)
        return 3;
    if (flags & GR_TEXFLAG_DXTL)
        return 7;
    if (flags & GR_TEXFLAG_MODULATE_ARG)
        return 13;
    if (flags & GR_TEXFLAG_MODULATE_2X_ARG)
        return 14;
    return GR_TEXOPS;
}

uint32_t LowBit(uint32_t v) {
    return v & (0u - v);
}

// Undefined for zero, so the caller must test the mask first.
uint32_t LowBitIndex(uint32_t v) {
    return uint32_t(__builtin_ctz(v));
}

// Layer bit sets of the current group: bit i is layer firstLayer + i.
struct Bits {
    uint32_t texture;
    uint32_t identity;
    uint32_t color;
    // At most one bit: the layer whose argument op cannot merge into the chain and so must be
    // applied in the first stage of a pass.
    uint32_t nonCommutativeColor;
};

struct State {
    uint32_t pass;
    uint32_t currentPass;
    uint32_t currentStage;
    // This and flag22 gather flag bits from the layers placed in the pass, repeat them on its
    // later stages and are cleared when it closes.
    uint32_t flag19;
    uint32_t firstLayer;
    uint32_t groupOp;
    uint32_t loadReversedOp;
    uint32_t flag22;
};

struct Input {
    uint32_t layerCount;
    const uint32_t *ops;
    const uint32_t *flags;
    bool strict;  // inconsistent input asserts; otherwise the plan fails
};

// A consistency check: fatal for the core's own arrays, a failed plan for
// descriptions read from files.
#define PLAN_CHECK(in, cond, msg, failed)                \
    do {                                                 \
        if (!(cond)) {                                   \
            if ((in).strict)                             \
                ErrAssert((msg), __FILE__, __LINE__);    \
            return (failed);                             \
        }                                                \
    } while (0)

// Takes layers from firstLayer while they can share one chain of stages;
// answers the count taken.
uint32_t Group(const Input &in, uint32_t firstLayer, Bits *bits, uint32_t *passBreak) {
    *bits = Bits{};
    *passBreak = 0;
    const uint32_t m = in.layerCount - firstLayer;
    // A leading load has no op to share, so the chain's op comes from the layer after it.
    const uint32_t k = CheckLoadOp(in.ops[firstLayer]) ? 1 : 0;
    const uint32_t refOp = k < m ? in.ops[firstLayer + k] : GR_TEXOPS;
    uint32_t count = 0;
    // At most 32 layers fit the bit sets; later ones start another group.
    for (uint32_t i = 0; i < m && i < 32; ++i) {
        const uint32_t layer = firstLayer + i;
        const uint32_t flags = in.flags[layer];
        const uint32_t op = in.ops[layer];
        // The first layer is exempt, or a group starting at such a layer would be empty.
        if (i > 0 && (flags & GR_TEXFLAG_NEW_PASS)) {
            *passBreak = 1;
            break;
        }
        const uint32_t argOp = ArgOp(flags);
        bool nonCommutative = false;
        // An argument op merges into the chain only if it equals the chain's op and that op is
        // chainable. Once another kind is recorded, the next one ends the group; past the first
        // layer it also needs an op that can be reversed.
        if (argOp != GR_TEXOPS && !(k < m && argOp == refOp && Chainable(argOp))) {
            nonCommutative = true;
            if (bits->nonCommutativeColor)
                break;
            if (i > 0 && GrTexOpReversed(op) == GR_TEXOPS)
                break;
        }
        // Ops 0, 4, 4 make one group of three, but 4, 4 without the load splits after the first
        // layer.
        if (i > k && !(op == refOp && Chainable(refOp) && (k != 0 || ChainableAfterNonLoad(refOp))))
            break;
        const uint32_t bit = 1u << i;
        if (!(flags & GR_TEXFLAG_TEXTURE_IDENTITY)) {
            bits->texture |= bit;
            if (argOp != GR_TEXOPS)
                bits->color |= bit;
            if (nonCommutative)
                bits->nonCommutativeColor |= bit;
        } else {
            PLAN_CHECK(in, argOp != GR_TEXOPS, "colorOp != GR_TEXOPS", 0u);
            bits->identity |= bit;
        }
        count = i + 1;
    }
    return count;
}

}  // namespace

bool CheckLoadOp(uint32_t op) {
    return op <= 2;
}

uint32_t GrTexOpReversed(uint32_t op) {
    return op < GR_TEXOP_FIRST_EFFECT ? s_texOpReversed[op] : GR_TEXOPS;
}

// This leaves 0, 3, 6, 9, 10, 13 and 14 unrestricted.
bool GrTexOpRestricted(uint32_t op) {
    return op >= GR_TEXOP_FIRST_EFFECT || GrTexOpReversed(op) >= GR_TEXOP_FIRST_EFFECT || op == 11 || op == 12;
}

namespace {

bool Plan(const Input &in, uint32_t pass, uint32_t *stageCount, DdiStageDef *stages, uint32_t *done) {
    const uint32_t layerCount = in.layerCount;
    const uint32_t *ops = in.ops;
    const uint32_t *layerFlags = in.flags;
    *done = 0;
    State state{};
    state.pass = pass;
    Bits bits{};
    uint32_t passBreak = 0;
    uint32_t count = 0;

    // Flags and the stage index advance in replayed passes too, so that these end where they did
    // before; only the write is skipped.
    auto place = [&](uint32_t colorOp, uint32_t alphaOp, uint32_t layer, int32_t texLayer) {
        const uint32_t flags = layerFlags[layer];
        state.flag19 |= flags & GR_TEXFLAG_CARRY_PASS;
        state.flag22 |= flags & GR_TEXFLAG_NEW_PASS;
        if (state.currentPass == pass) {
            DdiStageDef &s = stages[state.currentStage];
            s.colorOp = colorOp;
            s.alphaOp = alphaOp;
            s.texFlags = flags | state.flag19 | state.flag22;
            s.layer = texLayer;
            s.program = -1;
        }
        state.currentStage += 1;
    };

    for (;;) {
        count = Group(in, state.firstLayer, &bits, &passBreak);
        if (!count)
            return false;  // a group always takes its first layer; kept for safety
        // Only a group that opens a pass sets the op; one joining an open pass must not change how
        // that pass combines.
        if (state.currentStage == 0)
            state.groupOp = ops[state.firstLayer];
        state.loadReversedOp = 0;
        const bool lastGroup = state.firstLayer + count == layerCount;
        const bool groupStartsWithLoad = CheckLoadOp(ops[state.firstLayer]);

        // Ops 0 and 13 without flags and with enough room: stage 0 loads layer 0, stage 1 applies
        // layer 1 with op 13, and stage 2 closes with op 0. With a limit of 2, pass 0 is layer 0
        // and its closing stage, and pass 1 loads layer 1 and closes with op 13.
        while (bits.texture | bits.identity | bits.color | bits.nonCommutativeColor) {
            const uint32_t limit = stageCount[state.currentPass];
            const uint32_t before = state.currentStage;
            // A stage is placed only with room left for the pass's last one.
            auto room = [&] { return state.currentStage + 1 < limit; };

            // First argument stage: a layer whose argument must come before
            // its texture.
            if (state.currentStage == 0 && (bits.texture & bits.color) && room()) {
                uint32_t bit = 0;
                if (bits.nonCommutativeColor) {
                    PLAN_CHECK(in, bits.nonCommutativeColor == LowBit(bits.nonCommutativeColor),
                               "bits->nonCommutativeColor == MathLowBitValue(bits->nonCommutativeColor)", false);
                    PLAN_CHECK(in, bits.nonCommutativeColor & bits.texture, "bits->nonCommutativeColor & bits->texture",
                               false);
                    bit = bits.nonCommutativeColor;
                } else {
                    bit = LowBit(bits.texture & bits.color & ~bits.nonCommutativeColor);
                }
                if (bit) {
                    const uint32_t index = LowBitIndex(bit);
                    const uint32_t layer = state.firstLayer + index;
                    bool fits = true;
                    bool reversedUsed = false;
                    // A layer placed ahead of the load needs its op with swapped arguments. Ops 0
                    // and 9 with GR_TEXFLAG_MODULATE_ARG on layer 1: stage 0 holds layer 1 with op
                    // 13, and stage 1 applies layer 0 with op 10, the reverse of 9.
                    if (index != 0 && groupStartsWithLoad) {
                        const uint32_t reversed = GrTexOpReversed(ops[layer]);
                        PLAN_CHECK(in, reversed != GR_TEXOPS, "loadReversedOp != GR_TEXOPS", false);
                        if (reversed >= GR_TEXOP_FIRST_EFFECT && limit < 2) {
                            fits = false;
                        } else {
                            state.loadReversedOp = reversed;
                            reversedUsed = true;
                        }
                    }
                    if (fits) {
                        const uint32_t argOp = ArgOp(layerFlags[layer]);
                        // Alpha has to take the argument op too when the op that follows needs the
                        // alpha channel.
                        const bool alphaToo = (reversedUsed && GrTexOpRestricted(state.loadReversedOp)) ||
                                              GrTexOpRestricted(state.groupOp);
                        place(argOp, alphaToo ? argOp : GR_TEXOP_SELECT_CURRENT, layer, int32_t(layer));
                        bits.texture &= ~bit;
                        bits.color &= ~bit;
                        bits.nonCommutativeColor &= ~bit;
                    }
                }
            }

            // Texture stage.
            const uint32_t u = (bits.identity | bits.texture) & ~bits.nonCommutativeColor;
            if (room() && u) {
                const uint32_t bit = LowBit(u);
                const uint32_t layer = state.firstLayer + LowBitIndex(bit);
                uint32_t colorOp, alphaOp;
                if (state.currentStage == 0) {
                    // The first stage loads whatever the layer's own op is, because the closing
                    // stage applies the pass's op.
                    colorOp = 0;
                    alphaOp = GrTexOpRestricted(state.groupOp) ? 0 : GR_TEXOP_SELECT_CURRENT;
                } else {
                    // The check is on the layer's own op: a load layer after
                    // a reversed-op first stage takes that reversed op.
                    PLAN_CHECK(in, CheckLoadOp(ops[layer]) || state.currentStage != 1 ||
                                       state.loadReversedOp == GR_TEXOP_LOAD,
                               "CheckLoadOp(colorOp) || state->currentStage != 1 || state->loadReversedOp == GR_TEXOP_LOAD",
                               false);
                    // Op 0 cannot combine with the previous stage, so such a layer takes the
                    // reversed op set above.
                    colorOp = ops[layer] ? ops[layer] : state.loadReversedOp;
                    alphaOp = GR_TEXOP_SELECT_CURRENT;
                }
                const bool textured = bits.texture & bit;
                place(colorOp, alphaOp, layer, textured ? int32_t(layer) : -1);
                if (textured)
                    bits.texture &= ~bit;
                else
                    bits.identity &= ~bit;
            }

            // Argument stage of a layer whose texture is already placed.
            const uint32_t colorLeft = bits.color & ~bits.nonCommutativeColor;
            // Arguments wait until the commutative textures are placed and, while a reversed op is
            // pending, until the load layer has used it in stage 1.
            if (room() && !(bits.texture & ~bits.nonCommutativeColor) && colorLeft &&
                !(state.loadReversedOp && state.currentStage == 1)) {
                const uint32_t bit = LowBit(colorLeft);
                const uint32_t layer = state.firstLayer + LowBitIndex(bit);
                const uint32_t argOp = ArgOp(layerFlags[layer]);
                if (state.currentStage == 0) {
                    PLAN_CHECK(in, argOp != GR_TEXOPS, "layerFlags & GR_TEXFLAG_MODULATE_2X_ARG", false);
                    // In a fresh pass the argument is loaded by itself, and its op moves to the
                    // closing stage to act on what earlier passes drew.
                    state.groupOp = argOp;
                    place(0, GrTexOpRestricted(argOp) ? 0 : GR_TEXOP_SELECT_CURRENT, layer, -1);
                } else {
                    place(argOp, GR_TEXOP_SELECT_CURRENT, layer, -1);
                }
                bits.identity &= ~bit;
                bits.color &= ~bit;
                bits.nonCommutativeColor &= ~bit;
            }

            // End of the pass.
            const uint32_t rest = bits.color | bits.texture;
            const uint32_t g = state.groupOp;
            // The pass ends when only its closing stage still fits, when just a non-commutative
            // layer is left, when its op allows no further chaining, when the last group or one
            // before a break is used up, or when a placed layer carries GR_TEXFLAG_NEW_PASS. Op 4
            // closes after one round; op 13 may go on while texture or argument bits remain.
            bool close = state.currentStage + 1 >= limit ||
                         (bits.nonCommutativeColor && !(rest & ~bits.nonCommutativeColor)) ||
                         (g != 0 && ((g != 1 && g != 2 && !ChainableAfterNonLoad(g)) || (!CheckLoadOp(g) && !rest))) ||
                         (lastGroup && !rest) || (passBreak && !rest) || state.flag22;
            // Input the rules cannot place would loop for ever: end the pass.
            if (!close && state.currentStage == before)
                close = true;
            if (!close)
                continue;

            const uint32_t total = state.currentStage + 1;
            PLAN_CHECK(in, total <= limit, "state.currentStage <= stageCount[state.currentPass]", false);
            // A replayed pass must end with exactly the count answered for it earlier; another
            // value would shift the layers of the passes after it.
            PLAN_CHECK(in, state.currentPass == state.pass || total == limit,
                       "(state.currentPass == state.pass) || (state.currentStage == stageCount[state.currentPass])",
                       false);
            if (state.currentPass == pass) {
                DdiStageDef &s = stages[state.currentStage];
                s.colorOp = state.groupOp;
                s.alphaOp = GR_TEXOPS;
                s.texFlags = state.flag19 | state.flag22;
                s.layer = -1;
                s.program = -1;
                stageCount[pass] = total;
            }
            bits.identity &= ~1u;
            state.currentStage = 0;
            state.loadReversedOp = 0;
            state.flag22 = 0;
            state.flag19 = 0;
            passBreak = 0;
            // Layers carried into the next pass combine through the op their group shares, 13 in
            // the split example above.
            state.groupOp = ops[state.firstLayer + count - 1];
            *done = !rest && lastGroup;
            if (state.currentPass == pass)
                return true;
            if (*done)
                return false;
            state.currentPass += 1;
        }
        state.firstLayer += count;
        if (state.firstLayer >= layerCount) {
            // Every layer placed but the pass not closed: close it here.
            *done = 1;
            if (state.currentPass != pass)
                return false;
            DdiStageDef &s = stages[state.currentStage];
            s.colorOp = state.groupOp;
            s.alphaOp = GR_TEXOPS;
            s.texFlags = state.flag19 | state.flag22;
            s.layer = -1;
            s.program = -1;
            stageCount[pass] = state.currentStage + 1;
            return true;
        }
    }
}

}  // namespace

// On entry stages needs room for stageCount[pass] elements, the closing stage included.
bool GrStagePlan(uint32_t layerCount, const uint32_t *ops, const uint32_t *layerFlags, uint32_t pass,
                 uint32_t *stageCount, DdiStageDef *stages, uint32_t *done) {
    ASSERTMSG(layerCount, "layerCount");
    return Plan(Input{layerCount, ops, layerFlags, true}, pass, stageCount, stages, done);
}

bool GrStagePlanChecked(uint32_t layerCount, const uint32_t *ops, const uint32_t *layerFlags, uint32_t pass,
                        uint32_t *stageCount, DdiStageDef *stages, uint32_t *done) {
    *done = 0;
    // Without a layer Group would read past the arrays.
    if (!layerCount)
        return false;
    // A zero count would leave no place even for the closing stage.
    for (uint32_t i = 0; i <= pass; ++i)
        if (!stageCount[i])
            return false;
    return Plan(Input{layerCount, ops, layerFlags, false}, pass, stageCount, stages, done);
}
