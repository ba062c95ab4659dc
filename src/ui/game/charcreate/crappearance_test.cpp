/*
 * Runs the appearance group with its real pickers and doll cells on generated composite data and
 * checks layout, folding, selection, keys, refills and fades. The fixture builds a character
 * context, creates the group on it and pushes a recording class on top of each cell, so a test can
 * count the appearance words handed out as well as read the state of the dolls. Tests act through
 * the context, frame messages or simulated input, then advance timers by hand, since fades and
 * refills progress only as far as those steps take them. The log of words is shared by the whole
 * program, so it is cleared before each test body.
 */
#include "ui/game/charcreate/crappearance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/rtlprop.h"
#include "base/rtl/rtlrand.h"
#include "base/rtl/rtltime.h"
#include "char/chardata.h"
#include "composite/data/cpsdata.h"
#include "composite/write/cpsworldwrite.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frint.h"
#include "engine/frame/frkey.h"
#include "engine/text/textapi.h"
#include "pref/prapi.h"
#include "ui/game/charcreate/crappearancepick.h"
#include "ui/game/charcreate/crcontext.h"
#include "ui/game/agents/gmdoll.h"

namespace {

// Six choices fill one row of four cells and half of the next, so columns 0 and 1 have two rows
// while 2 and 3 have one; the key cases depend on that.
constexpr uint32_t CHOICES = 6;  // faces and hair styles of every race, sex and profession
constexpr float W = 1000, H = 700;

// Gives 1 for each argument; SetUp installs it for both colour flag lookups and TearDown takes it
// out again.
uint32_t MarkAll(uint32_t) {
    return 1;
}

// "<frame> <word>" for every appearance word a doll cell was given, heard by
// a class pushed on top of the cell.
std::vector<std::string> s_wordsGiven;

// The message pointer is itself the appearance word, not an address, so it is printed as a number:
// word 5 for frame 12 is logged as "12 5". The message is then passed on, because the doll below
// must still receive it.
int32_t WordRecorderProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == DOLL_MSG_SET_APPEARANCE)
        s_wordsGiven.push_back(std::to_string(hdr->frameId) + " " + std::to_string(uintptr_t(msg)));
    return FrameDefProc(hdr, msg, out);
}

// A cell without a doll gives 0.
uint32_t DollWord(FrameId cell) {
    const GmDoll *doll = GmDollGet(cell);
    return doll ? doll->appearance : 0;
}

// A cell without a doll gives -1, which lies outside the 0 to 1 range of the fades and so cannot
// pass for a folded cell.
float DollOpacity(FrameId cell) {
    const GmDoll *doll = GmDollGet(cell);
    return doll ? doll->opacity : -1;
}

// Composite data from the world writer with CHOICES faces and hair styles.
void LoadWorld(uint32_t choices) {
    // The writer returns several files in memory; only the one whose id is the world's data file
    // is parsed as composite data.
    std::vector<CpsWorldFile> files;
    CpsWorldOptions options;
    options.choices = choices;
    options.fullTextures = options.lowTextures = false;
    const CpsWorld world = CpsWorldWrite(options, &files);
    for (const CpsWorldFile &f : files)
        if (f.fileId == world.dataFileId) {
            ASSERT_TRUE(CompositeDataParseBytes(f.bytes.data(), uint32_t(f.bytes.size())));
        }
}

// Owns the context and the group built on it. The group is given a raw pointer to the context, so
// the context has to outlive the group.
class CrAppearanceTest : public CtlTest {
protected:
    // The order matters: the composite data and the context's sex, chapter and state are in place
    // before the group is created from them, and the recorders go on last because they need the
    // finished cells.
    void SetUp() override {
        CtlTest::SetUp();
        // Kept so that TearDown can put it back before destroying the test's own property context.
        m_previous = PropContextGet();
        m_prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_prop);
        // A fixed clock and, below, a fixed random seed make each run start from the same state.
        TimeSetContext(0x01DC000000000000ull, 1000);
        PrefInitialize();
        RandomSeed(3, 4);
        CrContextTestSetColorFlags(MarkAll, MarkAll);
        LoadWorld(CHOICES);
        context = std::make_unique<CrContext>(FrameId(0));
        context->SetRoleplay();
        context->SetChapter(1);
        context->SetSex(0);
        context->SetState(3);
        group = Make(CrAppearanceGroupProc, 0, {0, 0, W, H}, reinterpret_cast<uintptr_t>(context.get()));
        Update();
        for (int32_t p = 0; p < 4; ++p)
            for (uint32_t i = 0; i < CR_PICK_CELLS; ++i)
                FramePushClass(CellOf(Picker(p), i), WordRecorderProc, 0);
        // Drops anything logged during setup, so a test counts only the words its own actions
        // cause.
        s_wordsGiven.clear();
    }
    void TearDown() override {
        // The frames go first, while the context and the composite data they were built on still
        // exist.
        FrameDestroy(group);
        context.reset();
        CrContextTestSetColorFlags(nullptr, nullptr);
        CompositeDataFree();
        TextFlushBuffers();
        // The test's context must stop being the current one before it is destroyed.
        PropContextSet(m_previous);
        PropContextDestroy(m_prop);
        CtlTest::TearDown();
    }
    FrameId Picker(int32_t child) const { return FrameGetChild(group, child); }
    static FrameId CellOf(FrameId picker, uint32_t i) {
        return FrameGetChild(picker, CR_PICK_CHILD_FIRST_CELL + int32_t(i));
    }
    // Runs every timer for the given seconds in small steps, and the cells'
    // ticks, then lays out.
    void Run(float seconds) {
        // Steps of a sixtieth of a second until at least the given time has passed. Timers and
        // tick messages are driven separately, and both are needed: refills and fades move with
        // the timers, while the cells also listen to ticks. Layout is brought up to date only
        // once, at the end.
        for (float t = 0; t < seconds; t += 1.0f / 60) {
            FrameTimersAdvance(1.0f / 60);
            const FrameMsgTick tick{1.0f / 60, 1.0f / 60};
            FrameBroadcastSystemMsg(FRAME_MSG_TICK, &tick, nullptr);
        }
        Update();
    }
    // Counts over all the cell slots of the picker, not just the first CHOICES, so a surplus cell
    // left visible would show up in the result.
    static uint32_t Shown(FrameId picker) {
        uint32_t n = 0;
        for (uint32_t i = 0; i < CR_PICK_CELLS; ++i)
            n += FrameIsShown(CellOf(picker, i)) ? 1 : 0;
        return n;
    }
    // Appearance words the doll cells of a picker were given since the last clear.
    static const std::vector<std::string> &WordsGiven() { return s_wordsGiven; }

    std::unique_ptr<CrContext> context;
    FrameId group = 0;

private:
    PropContext *m_previous = nullptr;
    PropContext *m_prop = nullptr;
};

TEST_F(CrAppearanceTest, FourPickersBesideTheCharacterWithTheHairStyleOpen) {
    const char16_t *names[] = {u"HairStyle", u"HairColor", u"FaceType", u"SkinColor"};
    const float height = 2 * CR_PICK_PITCH + CR_PICK_EXTRA_HEIGHT;  // six choices: two rows
    // Ties each name to its child id, and with it the order of the picker table.
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(FrameGetChildByName(group, names[i]), Picker(i)) << i;
    const FrameRect client = FrameGetClientRect(group);
    const FrameRect hairStyle = FrameGetFrameRect(Picker(CR_APPEARANCE_CHILD_HAIR_STYLE));
    const FrameRect hairColor = FrameGetFrameRect(Picker(CR_APPEARANCE_CHILD_HAIR_COLOR));
    const FrameRect face = FrameGetFrameRect(Picker(CR_APPEARANCE_CHILD_FACE));
    const FrameRect skin = FrameGetFrameRect(Picker(CR_APPEARANCE_CHILD_SKIN_COLOR));
    // The group sits 20 from the sides and 36 from the top edge, with 40 between two pickers of a
    // column; y1 is the upper edge here, so the second picker ends 40 below the first one's y0.
    EXPECT_FLOAT_EQ(hairStyle.x0 - client.x0, 20);
    EXPECT_FLOAT_EQ(client.y1 - hairStyle.y1, 36);
    EXPECT_FLOAT_EQ(hairStyle.x1 - hairStyle.x0, 308);
    EXPECT_FLOAT_EQ(hairStyle.y1 - hairStyle.y0, height);
    EXPECT_FLOAT_EQ(hairStyle.y0 - hairColor.y1, 40);
    EXPECT_FLOAT_EQ(client.x1 - face.x1, 20);
    EXPECT_FLOAT_EQ(client.y1 - face.y1, 36);
    EXPECT_FLOAT_EQ(face.y1 - face.y0, height);
    EXPECT_FLOAT_EQ(face.y0 - skin.y1, 40);

    // Only the open picker shows its cells, and only as many as there are choices.
    Run(0.6f);
    // After 0.6 s the opening fade must be over: the open picker shows its six cells at full
    // opacity, and the folded one keeps only a dimmed background.
    EXPECT_EQ(Shown(Picker(CR_APPEARANCE_CHILD_HAIR_STYLE)), CHOICES);
    EXPECT_EQ(Shown(Picker(CR_APPEARANCE_CHILD_FACE)), 0u);
    EXPECT_NEAR(FrameGetOpacity(FrameGetChild(Picker(CR_APPEARANCE_CHILD_FACE), CR_PICK_CHILD_BACKGROUND)),
                CR_PICK_FOLDED_OPACITY, 1e-3f);
    EXPECT_NEAR(DollOpacity(CellOf(Picker(CR_APPEARANCE_CHILD_HAIR_STYLE), 5)), 1, 1e-3f);
}

TEST_F(CrAppearanceTest, ThePickerUnderTheMouseOpensAndTheOthersFold) {
    const FrameId hairStyle = Picker(CR_APPEARANCE_CHILD_HAIR_STYLE), face = Picker(CR_APPEARANCE_CHILD_FACE);
    Run(0.6f);
    // Hovering the face picker's label (a descendant) opens it.
    const FrameMsgMouseOverChanged over{FrameGetChild(face, CR_PICK_CHILD_LABEL), 0};
    // Sent as a system broadcast, which reaches the group because it registered for this message
    // when it was created.
    FrameBroadcastSystemMsg(FRAME_MSG_MOUSE_OVER_CHANGED, &over, nullptr);
    Run(0.6f);
    EXPECT_EQ(Shown(face), CHOICES);
    EXPECT_NEAR(DollOpacity(CellOf(face, 0)), 1, 1e-3f);
    EXPECT_NEAR(DollOpacity(CellOf(hairStyle, 0)), 0, 1e-3f);
    EXPECT_NEAR(FrameGetOpacity(FrameGetChild(hairStyle, CR_PICK_CHILD_BACKGROUND)), CR_PICK_FOLDED_OPACITY, 1e-3f);
    // Opening a picker also gives it the keyboard focus, which the arrow keys need.
    EXPECT_EQ(FrameGetFocus(), face);
    // A frame outside every picker changes nothing.
    const FrameMsgMouseOverChanged outside{group, face};
    // The group itself is no picker and lies inside none, so the search finds nothing and the face
    // picker stays open.
    FrameBroadcastSystemMsg(FRAME_MSG_MOUSE_OVER_CHANGED, &outside, nullptr);
    Run(0.6f);
    EXPECT_NEAR(DollOpacity(CellOf(face, 0)), 1, 1e-3f);
}

TEST_F(CrAppearanceTest, CellsSitOnTheGridAndTheSelectedOneIsRaised) {
    const FrameId picker = Picker(CR_APPEARANCE_CHILD_HAIR_STYLE);
    // Selects by property value; the checks below rely on value 5 being shown by cell 5 in this
    // data.
    context->SetAppearanceProperty(CHAR_APPEARANCE_HAIR_STYLE, 5);
    Run(1.0f);
    const FrameRect p = FrameGetClientRect(picker);
    const float h = p.y1 - p.y0;
    for (uint32_t i = 0; i < CHOICES; ++i) {
        const FrameRect r = FrameGetFrameRect(CellOf(picker, i));
        // Four cells to a row, 73 apart, with rows counted down from the upper edge. Cell 5 is
        // column 1 of row 1: x = 73 + 8 = 81 and y = h - 146 - 23, which is 4 for a picker 173
        // high.
        const float x = float(i % 4) * 73 + 8, y = h - float(i / 4 + 1) * 73 - 23;
        // The selected cell is larger and moved by the offset on both axes, so it grows around its
        // place in the grid instead of to one side.
        const float offset = i == 5 ? CR_CELL_OFFSET_RAISED : 0, side = i == 5 ? CR_CELL_SIZE_RAISED : CR_CELL_SIZE;
        EXPECT_NEAR(r.x0 - p.x0, x - offset, 0.05f) << i;
        EXPECT_NEAR(r.y0 - p.y0, y - offset, 0.05f) << i;
        EXPECT_NEAR(r.x1 - r.x0, side, 0.05f) << i;
    }
    // The selection frame starts from the unraised place of cell 5, so its x is 81 - 8.1 = 72.9.
    const FrameRect sel = FrameGetFrameRect(FrameGetChild(picker, CR_PICK_CHILD_SELECTION));
    EXPECT_NEAR(sel.x0 - p.x0, 73 + 8 - 8.1f, 1e-3f);
    EXPECT_NEAR(sel.y0 - p.y0, h - 2 * 73 - 23 - 7.1f, 1e-3f);
    EXPECT_NEAR(sel.x1 - sel.x0, 85.1f, 1e-3f);
    // Hovering an unselected cell raises it; leaving lowers it again.
    SetMouseOver(CellOf(picker, 1), true);
    Run(1.0f);
    // A raised cell is 78.2 wide and a resting one 68; a full second lets the size settle before
    // it is measured.
    EXPECT_NEAR(FrameGetFrameRect(CellOf(picker, 1)).x1 - FrameGetFrameRect(CellOf(picker, 1)).x0, 78.2f, 0.05f);
    SetMouseOver(CellOf(picker, 1), false);
    Run(1.0f);
    EXPECT_NEAR(FrameGetFrameRect(CellOf(picker, 1)).x1 - FrameGetFrameRect(CellOf(picker, 1)).x0, 68, 0.05f);
}

TEST_F(CrAppearanceTest, ArrowKeysWrapWithinTheGrid) {
    // Left and right step through the indices and wrap at the ends, so 5 of 6 goes right to 0. Up
    // and down stay in the column and wrap there: down from 1 of 6 gives 5, and down from 5 gives
    // 1. Column 2 of six choices holds only index 2, so both keys leave it in place. With 16
    // choices, up from 1 lands on 13, the last row.
    struct Case {
        uint32_t key, from, count, to;
    } cases[] = {
        {CR_PICK_KEY_DOWN, 1, 6, 5},  {CR_PICK_KEY_DOWN, 2, 6, 2},  {CR_PICK_KEY_DOWN, 5, 6, 1},
        {CR_PICK_KEY_LEFT, 0, 6, 5},  {CR_PICK_KEY_LEFT, 3, 6, 2},  {CR_PICK_KEY_RIGHT, 5, 6, 0},
        {CR_PICK_KEY_RIGHT, 2, 6, 3}, {CR_PICK_KEY_UP, 0, 6, 4},    {CR_PICK_KEY_UP, 1, 6, 5},
        {CR_PICK_KEY_UP, 2, 6, 2},    {CR_PICK_KEY_UP, 3, 6, 3},    {CR_PICK_KEY_UP, 5, 6, 1},
        {CR_PICK_KEY_UP, 1, 16, 13},  {CR_PICK_KEY_DOWN, 14, 16, 2}, {CR_PICK_KEY_LEFT, 0, 1, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CrAppearanceKeyStep(c.key, c.from, c.count), c.to) << c.key << ' ' << c.from << ' ' << c.count;

    // Through the open picker: the key sets the property and moves the selection.
    const FrameId picker = Picker(CR_APPEARANCE_CHILD_HAIR_STYLE);
    // The open picker has exactly these four keys registered, one entry each.
    EXPECT_EQ(Keys(picker), (std::vector<std::string>{std::to_string(picker) + ":28:4", std::to_string(picker) + ":29:4",
                                                     std::to_string(picker) + ":30:4",
                                                     std::to_string(picker) + ":31:4"}));
    context->SetAppearanceProperty(CHAR_APPEARANCE_HAIR_STYLE, 2);
    Key(picker, FRAME_MSG_KEY_DOWN, CR_PICK_KEY_UP);  // no second-row cell below index 2: stays
    const uint32_t race = CharCliAppearanceSlotDecode(CHAR_APPEARANCE_RACE, context->GetAppearance());
    // Reads the context afresh at each call and turns the stored value back into a cell index,
    // since keys move by index while the context holds values.
    const auto index = [&] {
        return CrAppearanceValueToIndex(CHAR_APPEARANCE_HAIR_STYLE,
                                        context->GetAppearanceProperty(CHAR_APPEARANCE_HAIR_STYLE), race, 0,
                                        context->GetProfession());
    };
    EXPECT_EQ(index(), 2u);
    Key(picker, FRAME_MSG_KEY_DOWN, CR_PICK_KEY_RIGHT);
    EXPECT_EQ(index(), 3u);
    // A folded picker ignores keys.
    FrameSendMsg(picker, CR_PICK_MSG_OPEN, FrameMsgFromValue(0), nullptr);
    // The property must still be at index 3, showing that folding stops key handling and not just
    // the display.
    Key(picker, FRAME_MSG_KEY_DOWN, CR_PICK_KEY_RIGHT);
    EXPECT_EQ(index(), 3u);
}

TEST_F(CrAppearanceTest, ClickingACellChoosesItsValue) {
    const FrameId picker = Picker(CR_APPEARANCE_CHILD_HAIR_STYLE);
    // Pressing the button is enough to choose; no release is sent.
    Mouse(CellOf(picker, 4), FRAME_MSG_MOUSE_DOWN, 0, {1, 1}, CellOf(picker, 4), 1);
    // The same cell can stand for different values by race, sex and profession, so the expected
    // value is worked out from the current ones.
    const uint32_t race = CharCliAppearanceSlotDecode(CHAR_APPEARANCE_RACE, context->GetAppearance());
    EXPECT_EQ(context->GetAppearanceProperty(CHAR_APPEARANCE_HAIR_STYLE),
              CrAppearanceIndexToValue(CHAR_APPEARANCE_HAIR_STYLE, 4, race, 0, context->GetProfession()));
    // Each cell shows the current word with its own choice and every body-scale bit set.
    const uint32_t word = DollWord(CellOf(picker, 1));
    // Cell 1 is not the chosen one, so its word must differ from the context's in hair style and
    // still carry the context's face. Decoding a word of all ones gives the largest value the size
    // slot can hold.
    EXPECT_EQ(word, CrAppearanceCellWord(*context, CHAR_APPEARANCE_HAIR_STYLE, 1));
    EXPECT_EQ(CharCliAppearanceSlotDecode(CHAR_APPEARANCE_SIZE, word),
              CharCliAppearanceSlotDecode(CHAR_APPEARANCE_SIZE, ~0u));
    EXPECT_EQ(CharCliAppearanceSlotDecode(CHAR_APPEARANCE_FACE, word),
              context->GetAppearanceProperty(CHAR_APPEARANCE_FACE));
}

TEST_F(CrAppearanceTest, AnotherPropertyRefillsTheOpenPickerOneCellATickButTheBodyScaleDoesNot) {
    const FrameId picker = Picker(CR_APPEARANCE_CHILD_HAIR_STYLE);
    // Cells show their dolls with every body-scale bit set whatever the character's size, so this
    // change leaves their words as they were. Half a second would be long enough for a refill to
    // be noticed.
    context->SetAppearanceProperty(CHAR_APPEARANCE_SIZE, 3);
    Run(0.5f);
    EXPECT_TRUE(WordsGiven().empty());

    // Hair style cells include the character's face in their words, so a new face makes all six
    // out of date.
    context->SetAppearanceProperty(CHAR_APPEARANCE_FACE, 1);
    // The first cell at once, then one every 1/32 s.
    EXPECT_EQ(WordsGiven().size(), 1u);
    FrameTimersAdvance(CR_PICK_FILL_SECONDS);
    EXPECT_EQ(WordsGiven().size(), 2u);
    // Ten more steps are more than the four cells left need, so the count staying at six also
    // shows that the refill ends by itself. Folded pickers add nothing to it.
    for (int i = 0; i < 10; ++i)
        FrameTimersAdvance(CR_PICK_FILL_SECONDS);
    EXPECT_EQ(WordsGiven().size(), CHOICES);
    for (uint32_t i = 0; i < CHOICES; ++i)
        EXPECT_EQ(DollWord(CellOf(picker, i)), CrAppearanceCellWord(*context, CHAR_APPEARANCE_HAIR_STYLE, i));
    // A folded picker refills when it opens.
    const FrameId face = Picker(CR_APPEARANCE_CHILD_FACE);
    s_wordsGiven.clear();
    context->SetAppearanceProperty(CHAR_APPEARANCE_HAIR_STYLE, 2);
    const FrameId first = CellOf(face, 0);
    // The log mixes the cells of all four pickers, so only lines of the face picker's first cell
    // are counted. The space after the id keeps frame 12 from matching a line of frame 123.
    const auto faceWords = [&] {
        size_t n = 0;
        for (const std::string &line : WordsGiven())
            n += line.rfind(std::to_string(first) + " ", 0) == 0 ? 1 : 0;
        return n;
    };
    // Still folded, the face picker has passed nothing on; opening it hands the first cell its
    // word at once, without a timer step.
    EXPECT_EQ(faceWords(), 0u);
    FrameSendMsg(face, CR_PICK_MSG_OPEN, FrameMsgFromValue(1), nullptr);
    EXPECT_EQ(faceWords(), 1u);
}

TEST_F(CrAppearanceTest, ASexChangeUpdatesEveryCellAtOnceAndNoChoicesLeaveOnlyLabelAndBackground) {
    const FrameId picker = Picker(CR_APPEARANCE_CHILD_HAIR_STYLE);
    // No timer is advanced before the count, so all six words must have been given inside SetSex,
    // unlike the one-by-one refill after a face change.
    context->SetSex(1);
    EXPECT_EQ(WordsGiven().size(), CHOICES);
    EXPECT_EQ(CharCliAppearanceSlotDecode(CHAR_APPEARANCE_SEX, DollWord(CellOf(picker, 3))), 1u);

    // Data with fewer choices: the surplus cells go and the picker shrinks.
    CompositeDataFree();
    LoadWorld(3);
    // Swapping the composite data tells the pickers nothing, so the refresh message makes them
    // count their choices again.
    FrameBroadcastMsg(CR_MSG_APPEARANCE_REFRESH, nullptr, nullptr);
    Update();
    EXPECT_EQ(Shown(picker), 3u);
    // Three choices need one row: 73 for the row plus 27 of fixed height.
    EXPECT_FLOAT_EQ(FrameGetFrameRect(picker).y1 - FrameGetFrameRect(picker).y0, 73 + 27);
    // No data at all: only the label and the background.
    CompositeDataFree();
    // Changing the sex is what makes the pickers look at the data again here; with no choices the
    // row height drops out and 27 remains.
    context->SetSex(0);
    Update();
    EXPECT_EQ(Shown(picker), 0u);
    EXPECT_FLOAT_EQ(FrameGetFrameRect(picker).y1 - FrameGetFrameRect(picker).y0, 27);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(picker, CR_PICK_CHILD_LABEL)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(picker, CR_PICK_CHILD_BACKGROUND)));
}

TEST_F(CrAppearanceTest, ANewFadeContinuesFromTheOpacityReached) {
    const FrameId cell = CellOf(Picker(CR_APPEARANCE_CHILD_FACE), 0);
    // From 0 to 1 in half a second, so the 15 steps below bring it to about 0.5.
    const CrAppearanceFade in{0, 1, 0.5f};
    FrameSendMsg(cell, CR_CELL_MSG_FADE, &in, nullptr);
    for (int i = 0; i < 15; ++i)  // a quarter second
        FrameTimersAdvance(1.0f / 60);
    const float reached = DollOpacity(cell);
    EXPECT_NEAR(reached, 0.5f, 0.05f);
    const CrAppearanceFade out{1, 0, 0.5f};
    FrameSendMsg(cell, CR_CELL_MSG_FADE, &out, nullptr);
    FrameTimersAdvance(1.0f / 60);
    // The new fade names 1 as its start but must go on from the 0.5 reached. One step of 1/60 s in
    // a fade of 0.5 s takes off 2/60, about 0.033; starting over from 1 would give about 0.967 and
    // fail.
    EXPECT_NEAR(DollOpacity(cell), reached - 2.0f / 60, 0.01f);
    // The frame and the doll inside it fade together.
    EXPECT_NEAR(FrameGetOpacity(cell), DollOpacity(cell), 1e-4f);
    Run(0.6f);
    EXPECT_NEAR(DollOpacity(cell), 0, 1e-4f);
}

TEST_F(CrAppearanceTest, CellsAreMadeAsDollsWithThePickersPreset) {
    // The face picker's preset is camera mode 4: asked for snapped before
    // the cell's model has any geometry, zoomed towards, not turned by the
    // mouse, and every composite part but the four lowest hidden.
    const FrameId cell = CellOf(Picker(CR_APPEARANCE_CHILD_FACE), 0);
    // Read straight after setup with no ticks run, so the camera request is still waiting in the
    // pending fields.
    const GmDoll *doll = GmDollGet(cell);
    ASSERT_NE(doll, nullptr);
    EXPECT_EQ(doll->appearance, CrAppearanceCellWord(*context, CHAR_APPEARANCE_FACE, 0));
    EXPECT_EQ(doll->pendingMode, 4u);
    EXPECT_EQ(doll->pendingSnap, 1u);
    EXPECT_EQ(doll->zoomMode, 4u);
    EXPECT_EQ(doll->rotateEnabled, 0u);
    EXPECT_EQ(doll->partMask, 0xFFFFFFF0u);
    // Cells are named from 1, so cell 15 is "Face16", and the hair style picker uses the same
    // names as the face picker.
    EXPECT_EQ(FrameGetChildByName(Picker(0), u"Face16"), CellOf(Picker(0), 15));
}

}  // namespace
