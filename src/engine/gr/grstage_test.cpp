/*
 * Checks how GrStagePlan spreads texture layers over passes and stage records, and what
 * CheckLoadOp and GrTexOpRestricted answer for an op. The table test gives its cases to PlanAll,
 * which plans pass after pass on one shared counts array until a pass reports done. The other plan
 * tests call GrStagePlan directly for a later pass on its own, a pass past the last and a limit of
 * one stage. In the expected records, layer -1 marks the record that closes a pass.
 */
#include "engine/gr/grstage.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Rec {
    uint32_t colorOp, alphaOp, flags;
    int32_t layer;
    bool operator==(const Rec &o) const {
        return colorOp == o.colorOp && alphaOp == o.alphaOp && flags == o.flags && layer == o.layer;
    }
};

// GoogleTest prints mismatched records through this. Without the switch back to decimal a layer of
// -1 would show as ffffffff.
std::ostream &operator<<(std::ostream &os, const Rec &r) {
    return os << "(" << r.colorOp << ", " << r.alphaOp << ", 0x" << std::hex << r.flags << std::dec << ", "
              << r.layer << ")";
}

// ops and flags run in parallel, one entry per layer; only the length of ops is passed on. limit
// must not exceed 8, the size of the stages array in PlanAll.
struct Case {
    const char *name;
    std::vector<uint32_t> ops;
    std::vector<uint32_t> flags;
    uint32_t limit;
    std::vector<std::vector<Rec>> passes;  // the last one reports done
};

// Plans every pass in turn as the material code does, carrying the counts.
std::vector<std::vector<Rec>> PlanAll(const Case &c) {
    std::vector<std::vector<Rec>> out;
    uint32_t counts[8];
    for (uint32_t pass = 0; pass < 8; ++pass) {
        // The slot goes in holding the stage limit and comes back holding the number of records
        // used. Earlier slots keep their results, which later passes build on.
        counts[pass] = c.limit;
        DdiStageDef stages[8];
        uint32_t done = 0;
        // A refusal before done counts as a failure, as does running through all eight passes.
        if (!GrStagePlan(uint32_t(c.ops.size()), c.ops.data(), c.flags.data(), pass, counts, stages, &done))
            break;
        std::vector<Rec> recs;
        for (uint32_t s = 0; s < counts[pass]; ++s) {
            EXPECT_EQ(stages[s].program, -1);
            recs.push_back(Rec{stages[s].colorOp, stages[s].alphaOp, stages[s].texFlags, stages[s].layer});
        }
        out.push_back(recs);
        if (done)
            return out;
    }
    ADD_FAILURE() << c.name << ": no pass reported done";
    return out;
}

TEST(GrStagePlan, PlansTheLayerExamples) {
    // With a limit of 2, {0, 3} takes two passes: pass 0 holds layer 0 and a closing record, and
    // pass 1 loads layer 1 with op 0 and moves that layer's own op 3 into the closing record. With
    // a limit of 8 both layers fit in one pass and op 3 stays on layer 1.
    const Case cases[] = {
        {"single load", {0}, {0}, 8, {{{0, 16, 0, 0}, {0, 24, 0, -1}}}},
        {"load then add", {0, 3}, {0, 0}, 8, {{{0, 16, 0, 0}, {3, 16, 0, 1}, {0, 24, 0, -1}}}},
        {"load then two adds", {0, 3, 3}, {0, 0, 0}, 8,
         {{{0, 16, 0, 0}, {3, 16, 0, 1}, {3, 16, 0, 2}, {0, 24, 0, -1}}}},
        {"more stages than the device has", {0, 3}, {0, 0}, 2,
         {{{0, 16, 0, 0}, {0, 24, 0, -1}}, {{0, 16, 0, 1}, {3, 24, 0, -1}}}},
        {"three layers on a two-stage device", {0, 3, 3}, {0, 0, 0}, 2,
         {{{0, 16, 0, 0}, {0, 24, 0, -1}}, {{0, 16, 0, 1}, {3, 24, 0, -1}}, {{0, 16, 0, 2}, {3, 24, 0, -1}}}},
        {"argument before the texture", {0}, {GR_TEXFLAG_ADD_ARG}, 8, {{{3, 16, 0x1, 0}, {0, 24, 0, -1}}}},
        {"non-load first op", {9, 3}, {0, 0}, 8, {{{0, 16, 0, 0}, {9, 24, 0, -1}}, {{0, 16, 0, 1}, {3, 24, 0, -1}}}},
        {"new-pass layer", {0, 3}, {0, GR_TEXFLAG_NEW_PASS}, 8,
         {{{0, 16, 0, 0}, {0, 24, 0, -1}}, {{0, 16, 0x400000, 1}, {3, 24, 0x400000, -1}}}},
        {"carried flag reaches the later stages", {0, 3}, {GR_TEXFLAG_CARRY_PASS, 0}, 8,
         {{{0, 16, 0x80000, 0}, {3, 16, 0x80000, 1}, {0, 24, 0x80000, -1}}}},
        {"blend by alpha loads alpha too", {7}, {0}, 8, {{{0, 0, 0, 0}, {7, 24, 0, -1}}}},
        {"premultiplied blend loads alpha too", {11}, {0}, 8, {{{0, 0, 0, 0}, {11, 24, 0, -1}}}},
        // A load under two modulated layers (the paper doll's scrolling
        // backdrop): the load's texture stage takes the reversed op.
        {"load under two modulated layers", {0, 4, 4}, {0x600, 0xE1A, 0xE1A}, 8,
         {{{13, 13, 0xE1A, 1}, {20, 16, 0x600, 0}, {0, 24, 0, -1}}, {{13, 13, 0xE1A, 2}, {4, 24, 0, -1}}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PlanAll(c), c.passes) << c.name;
}

TEST(GrStagePlan, LaterPassMatchesWithStoredCounts) {
    const uint32_t ops[2] = {0, 3}, flags[2] = {0, 0};
    uint32_t counts[2] = {2, 2};
    DdiStageDef stages[2];
    // Starts as 1 so that the check for 0 shows the call wrote it.
    uint32_t done = 1;
    ASSERT_TRUE(GrStagePlan(2, ops, flags, 0, counts, stages, &done));
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(counts[0], 2u);
    // Pass 1 straight away, from pass 0's stored count.
    uint32_t again[2] = {2, 2};
    ASSERT_TRUE(GrStagePlan(2, ops, flags, 1, again, stages, &done));
    EXPECT_EQ(done, 1u);
    EXPECT_EQ((Rec{stages[1].colorOp, stages[1].alphaOp, stages[1].texFlags, stages[1].layer}), (Rec{3, 24, 0, -1}));
    // A pass past the last answers false and writes nothing.
    uint32_t past[3] = {2, 2, 2};
    EXPECT_FALSE(GrStagePlan(2, ops, flags, 2, past, stages, &done));
    EXPECT_EQ(past[2], 2u);
}

TEST(GrStagePlan, OneStageLimitNeverOverrunsTheRecords) {
    // Each pass has room for its last record only: nothing is placed and no
    // record past the limit is written.
    const uint32_t ops[2] = {0, 5}, flags[2] = {GR_TEXFLAG_ADD_ARG, 0};
    uint32_t counts[1] = {1};
    DdiStageDef stages[2];
    // A marker just past the limit of one, which must survive the call.
    stages[1].colorOp = 99;
    uint32_t done = 0;
    ASSERT_TRUE(GrStagePlan(2, ops, flags, 0, counts, stages, &done));
    EXPECT_EQ(counts[0], 1u);
    EXPECT_EQ(stages[0].alphaOp, GR_TEXOPS);
    EXPECT_EQ(stages[1].colorOp, 99u);
}

TEST(GrStagePlan, Predicates) {
    for (uint32_t op = 0; op < GR_TEXOP_FIRST_EFFECT; ++op) {
        EXPECT_EQ(CheckLoadOp(op), op <= 2) << op;
        const bool restricted = op == 1 || op == 2 || op == 4 || op == 5 || op == 7 || op == 8 || op == 11 ||
                                op == 12 || op == 15;
        EXPECT_EQ(GrTexOpRestricted(op), restricted) << op;
    }
    EXPECT_TRUE(GrTexOpRestricted(16));
}

}  // namespace
