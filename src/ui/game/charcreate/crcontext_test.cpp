/*
 * Checks how the character creation context paces its requests to the server and which changes it
 * broadcasts to the interface. A test makes a context through the fixture, moves a simulated clock
 * with At, plays the server's part by calling handlers such as OnItemAdded and
 * OnProfessionChanged, and compares what TakeSent finds on a test wire with expected message ids
 * and words. The clock and the read position on the wire live in the fixture and only move
 * forward, so times within a test must rise. The last tests check the appearance and dye colour
 * functions directly.
 */
#include "ui/game/charcreate/crcontext.h"
#include "ui/game/charcreate/testsupport/crtestserver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "base/rtl/rtlprop.h"
#include "base/rtl/rtlrand.h"
#include "base/rtl/rtltime.h"
#include "char/chardata.h"
#include "char/cli/charclimsg.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "composite/data/cpsdata.h"
#include "composite/write/cpsdatawrite.h"
#include "const/programmer/constchar.h"
#include "download/dlapi.h"
#include "engine/frame/testsupport/frfixture.h"
#include "engine/sound/sndmain.h"
#include "item/cli/itclimsg.h"
#include "pref/prapi.h"

namespace {

constexpr uint32_t T0 = 100000;  // the clock when a context is made, after the last
constexpr uint32_t HELM = 21, BOOTS = 22;

// A sent message as {id, words after the id}.
struct Sent {
    uint32_t id;
    std::vector<uint32_t> words;
    bool operator==(const Sent &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Sent &s) {
    os << s.id << " {";
    for (uint32_t w : s.words)
        os << ' ' << w;
    return os << " }";
}

// Stands in for a colour table that marks every colour as offered to new characters; the argument
// is ignored.
uint32_t MarkAll(uint32_t) {
    return 1;
}

// Gives each test its own prop context, clock, random seed and test connection. Members that a
// test's lambdas reach through a CrContextTest pointer must stay public, since C++ refuses
// protected access from a derived class through a base pointer.
class CrContextTest : public FrameTest {
public:
    void SetUp() override {
        FrameTest::SetUp();
        DownloadTestSetFileClient(nullptr);
        ItemCliMsgRegister();
        // The prop context found here is kept so that TearDown can make it current again before
        // destroying the test's own, and no destroyed one is ever current.
        m_previous = PropContextGet();
        m_prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_prop);
        TimeSetContext(0x01DC000000000000ull, 1);
        PrefInitialize();
        RandomSeed(1, 2);
        wire = std::make_unique<CharTestWire>(
            std::initializer_list<std::pair<const MsgRecvDef *, uint32_t>>{{g_itemRecvDefs, ITEM_MSG_RECV_COUNT}},
            std::initializer_list<std::pair<const MsgSendDef *, uint32_t>>{{g_itemSendDefs, ITEM_MSG_SEND_COUNT}});
    }
    void TearDown() override {
        context.reset();
        wire.reset();
        // The colour hooks outlive the context, so a test that set MarkAll must not leave it for
        // the next one.
        CrContextTestSetColorFlags(nullptr, nullptr);
        CompositeDataFree();
        PropContextSet(m_previous);
        PropContextDestroy(m_prop);
        FrameTest::TearDown();
    }
    // Makes a new context T0 ms after the latest time reached, so events of an earlier context in
    // the same test lie far behind. Times given to At afterwards count from this moment. Messages
    // sent while it is made are dropped, so a test sees only those it causes itself.
    CrContext &Make(bool pvp = false) {
        m_base = m_now + T0;
        At(0);
        context = std::make_unique<CrContext>(FrameId(0));
        pvp ? context->SetPvp() : context->SetRoleplay();
        TakeSent();
        return *context;
    }
    // The clock ms after the making of the current context; it only goes on.
    void At(uint32_t ms) {
        // The difference below is unsigned, so a step back would wrap to a huge advance; the
        // assertion stops it.
        ASSERT_GE(m_base + ms, m_now);
        TimeAdvanceContext(m_base + ms - m_now);
        m_now = m_base + ms;
    }
    // The messages the client sent since the last call.
    std::vector<Sent> TakeSent() {
        std::vector<Sent> out;
        // Received holds the messages of the whole connection, so they are decoded anew on each
        // call and m_seen marks how many were there the last time.
        for (const CharTestWire::Message &m : wire->Received()) {
            Sent s{m.id, {}};
            // The first four bytes of a record are skipped and the rest is read as 32-bit words; a
            // tail shorter than four bytes is left out. A 12-byte record gives two words.
            for (size_t at = 4; at + 4 <= m.record.size(); at += 4) {
                uint32_t w;
                memcpy(&w, m.record.data() + at, 4);
                s.words.push_back(w);
            }
            out.push_back(s);
        }
        std::vector<Sent> fresh(out.begin() + std::min(out.size(), m_seen), out.end());
        m_seen = out.size();
        return fresh;
    }
    // Puts an item into an equipment slot of the player's inventory.
    void Equip(uint32_t item, uint32_t equipSlot) {
        ASSERT_TRUE(CrTestEquip(*wire, &m_inventory, item, 500, equipSlot));
    }
    // A profession request is followed by one dye message for each slot that has an equipment
    // slot, in rising slot order, with the colour the context holds now. The expected list must
    // therefore be built before the test changes a colour again.
    static std::vector<Sent> ProfessionRequest(uint32_t campaign, uint32_t profession, const CrContext &c) {
        std::vector<Sent> out{{103, {campaign, profession}}};
        for (uint32_t slot = 0; slot < EQUIPMENT_SLOTS; ++slot)
            if (c.SlotGetEquipSlot(slot) != CR_EQUIP_SLOT_NONE)
                out.push_back({139, {c.SlotGetEquipSlot(slot), c.SlotGetColor(slot)}});
        return out;
    }

    std::unique_ptr<CharTestWire> wire;
    std::unique_ptr<CrContext> context;

private:
    PropContext *m_previous = nullptr;
    PropContext *m_prop = nullptr;
    size_t m_seen = 0;
    uint32_t m_base = 0, m_now = 0;
    bool m_inventory = false;
};

TEST_F(CrContextTest, AFreshContextStartsInTheChapterStateWithOneColourAndProfessionOne) {
    FrameTestRecorder state({CR_MSG_STATE_CHANGED}, 4);
    CrContext &c = Make(true);
    EXPECT_EQ(state.notices.size(), 1u);
    EXPECT_EQ(c.GetState(), 0u);
    EXPECT_TRUE(c.IsPvp());
    EXPECT_EQ(c.GetProfession(), 1u);
    EXPECT_EQ(c.GetChapter(), 0u);
    EXPECT_FALSE(c.IsReady());
    const uint32_t color = c.SlotGetColor(0);
    EXPECT_TRUE(color >= 2 && color <= 9) << color;
    for (uint32_t slot = 0; slot < EQUIPMENT_SLOTS; ++slot) {
        EXPECT_EQ(c.SlotGetColor(slot), color);
        EXPECT_FALSE(c.SlotIsBusy(slot));
    }
    // Roleplay again: the state is already 0.
    c.SetRoleplay();
    EXPECT_FALSE(c.IsPvp());
    EXPECT_EQ(state.notices.size(), 1u);
    // Nothing reached the server.
    EXPECT_TRUE(TakeSent().empty());
}

// Slot 0 is equipment slot 4, the first word of the dye message. The change at 100 comes less than
// 500 ms after the request at 0 and waits; the change at 300 restarts the wait, so the request
// leaves at 300 + 500 = 800 with colour 12, and colour 11 is never sent.
TEST_F(CrContextTest, TwoColourChangesWithinTheQuietTimeSendOneRequestAfterTheLastChange) {
    CrContext &c = Make();
    // A first change after a long quiet leaves at once.
    c.SetSlotColor(0, 10);
    EXPECT_EQ(TakeSent(), (std::vector<Sent>{{139, {4, 10}}}));
    EXPECT_TRUE(c.SlotIsBusy(0));
    At(50);
    c.OnItemAdded(HELM);  // the answer (an item the client does not know)
    At(100);
    c.SetSlotColor(0, 11);
    At(300);
    c.SetSlotColor(0, 12);
    EXPECT_TRUE(c.SlotIsBusy(0));
    for (uint32_t ms : {301u, 500u, 799u}) {
        At(ms);
        c.Tick();
    }
    EXPECT_TRUE(TakeSent().empty());
    At(800);
    c.Tick();
    c.Tick();
    EXPECT_EQ(TakeSent(), (std::vector<Sent>{{139, {4, 12}}}));
}

// Slots 4, 1 and 3 dye equipment slots 5, 2 and 6. The first leaves at 0 and the two others wait,
// slot 1 ahead of slot 3. The second request leaves at 600, so the third can leave at 600 + 500 =
// 1100 at the earliest.
TEST_F(CrContextTest, PendingDyesLeaveOnePerTickLowestSlotFirstAndNeverWhileARequestIsOpen) {
    CrContext &c = Make();
    c.SetSlotColor(4, 10);  // leaves at once: feet
    c.SetSlotColor(1, 10);
    c.SetSlotColor(3, 10);
    c.SetSlotColor(7, 10);  // no equipment slot: nothing to dye
    EXPECT_EQ(TakeSent(), (std::vector<Sent>{{139, {5, 10}}}));
    At(600);
    c.Tick();
    EXPECT_TRUE(TakeSent().empty());  // still open
    // A removed item closes the open request just as an added one does, and so does item 0 below.
    c.OnItemRemoved(BOOTS);
    c.Tick();
    EXPECT_EQ(TakeSent(), (std::vector<Sent>{{139, {2, 10}}}));
    c.OnItemAdded(0);
    At(1099);
    c.Tick();  // less than 500 ms after the last request
    EXPECT_TRUE(TakeSent().empty());
    At(1100);
    c.Tick();
    EXPECT_EQ(TakeSent(), (std::vector<Sent>{{139, {6, 10}}}));
    EXPECT_FALSE(c.SlotIsBusy(7));
    EXPECT_EQ(c.SlotGetColor(7), 10u);
}

TEST_F(CrContextTest, AChapterChangeWhileARequestIsOpenWaitsForTheAnswerAndFiftyMilliseconds) {
    // Each case: when the answer comes, the ticks after it, the tick that
    // sends (all in ms after the postponement at 10).
    struct Case {
        // These times go to At, so they count from the making of the context: the change postponed
        // at 10 may leave at 10 + 50 = 60. In the first case the answer comes early, at 20, and
        // the ticks at 30 and 59 send nothing. In the second the 50 ms are over by the tick at 70,
        // but the request stays open until 80.
        uint32_t answer;
        std::vector<uint32_t> ticks;
        uint32_t sends;
    } cases[] = {
        {20, {30, 59}, 60},  // answered early: the 50 ms rule holds it back
        {80, {70}, 80},      // answered late: the first tick after it sends
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.answer);
        CrContext &c = Make();
        At(0);
        c.SetChapter(3);
        EXPECT_EQ(TakeSent(), ProfessionRequest(3, 1, c));
        At(10);
        c.SetChapter(2);
        EXPECT_EQ(c.GetChapter(), 2u);
        // Ticks before the answer run here and the others in the loop below, since the clock
        // cannot go back.
        for (uint32_t ms : k.ticks) {
            if (ms >= k.answer)
                break;
            At(ms);
            c.Tick();
        }
        At(k.answer);
        c.OnProfessionChanged(1);
        for (uint32_t ms : k.ticks) {
            if (ms < k.answer)
                continue;
            At(ms);
            c.Tick();
        }
        EXPECT_TRUE(TakeSent().empty());
        At(k.sends);
        c.Tick();
        EXPECT_EQ(TakeSent(), ProfessionRequest(2, 1, c));
        // The old context is destroyed before Make builds the next one; the assignment in Make
        // alone would build the new one while the old still lives.
        context.reset();
    }
}

TEST_F(CrContextTest, AChapterKeepsOnlyProfessionsOfItsOwnOrFallsBackToProfessionOne) {
    struct Case {
        // Professions 3 and 6 stay allowed, yet a chapter choice asks for profession 1 instead of
        // keeping them. Profession 7 is kept in chapter 2 and 9 in chapter 3, while 8 in chapter 3
        // and 10 in chapter 2 fall back to 1 and are not allowed there.
        uint32_t profession, chapter, requested;
    } cases[] = {
        {3, 2, 1}, {6, 3, 1}, {7, 2, 7}, {8, 3, 1}, {9, 3, 9}, {10, 2, 1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << k.profession << " in chapter " << k.chapter);
        CrContext &c = Make();
        c.OnProfessionChanged(k.profession);
        c.SetChapter(k.chapter);
        EXPECT_EQ(c.GetRace(), k.chapter - 1);
        EXPECT_EQ(CharDataAppearanceSlotDecode(CHAR_APPEARANCE_RACE, c.GetAppearance()), k.chapter - 1);
        EXPECT_EQ(TakeSent(), ProfessionRequest(k.chapter, k.requested, c));
        EXPECT_EQ(c.IsProfessionAllowed(k.profession), k.profession <= 6 || k.profession == k.requested);
        context.reset();
    }
    // A PvP character asks for campaign 0.
    CrContext &pvp = Make(true);
    pvp.SetChapter(3);
    EXPECT_EQ(TakeSent(), ProfessionRequest(0, 1, pvp));
}

TEST_F(CrContextTest, ProfessionChoicesAreThrottledAndConfirmationsBroadcast) {
    FrameTestRecorder heard({CR_MSG_PROFESSION_CHANGED, CR_MSG_APPEARANCE_CHANGED}, 4);
    CrContext &c = Make();
    c.ScheduleProfession(4);
    EXPECT_EQ(TakeSent(), ProfessionRequest(0, 4, c));
    c.OnProfessionChanged(4);
    At(20);
    // The wait runs from these choices at 20: nothing leaves at 69, and one request for profession
    // 2 leaves at 20 + 50 = 70.
    c.ScheduleProfession(5);  // within 50 ms of the last request
    c.ScheduleProfession(2);  // the later choice wins
    At(69);
    c.Tick();
    EXPECT_TRUE(TakeSent().empty());
    At(70);
    c.Tick();
    EXPECT_EQ(TakeSent(), ProfessionRequest(0, 2, c));
    EXPECT_EQ(c.GetProfession(), 4u);  // until the server confirms
    // Only the one confirmation has broadcast so far, as a pair in this order: first the
    // profession, then the appearance property that changed with it.
    ASSERT_EQ(heard.notices.size(), 2u);
    EXPECT_EQ(heard.notices[0].msgId, CR_MSG_PROFESSION_CHANGED);
    EXPECT_EQ(heard.notices[1].msgId, CR_MSG_APPEARANCE_CHANGED);
    EXPECT_EQ(heard.notices[1].bytes[0], CHAR_APPEARANCE_PROFESSION);
    // The profession state plays the profession's music.
    c.SetState(1);
    EXPECT_EQ(uint32_t(SndGetVariable(SND_VAR_MUSIC_PARAM)), 0x4362D1C8u);
    c.OnProfessionChanged(2);
    EXPECT_EQ(uint32_t(SndGetVariable(SND_VAR_MUSIC_PARAM)), 0xBFC032E8u);
    // A profession the tables do not know only answers the request.
    c.OnProfessionChanged(11);
    EXPECT_EQ(c.GetProfession(), 2u);
}

TEST_F(CrContextTest, SexChangesStayOnTheClientAndSwitchTheAppearanceWord) {
    FrameTestRecorder sex({CR_MSG_SEX_CHANGED}, 4);
    CrContext &c = Make();
    const uint32_t first = c.GetSex();
    c.SetSex(first);
    EXPECT_TRUE(sex.notices.empty());
    c.SetSex(1 - first);
    c.SetSex(first);
    EXPECT_EQ(sex.notices.size(), 2u);
    c.SetAppearanceProperty(CHAR_APPEARANCE_SIZE, 3);
    EXPECT_EQ(c.GetAppearanceProperty(CHAR_APPEARANCE_SIZE), 3u);
    // There is an appearance word for each sex; after the switch GetAppearance returns the other
    // one.
    c.SetSex(1 - first);
    EXPECT_EQ(c.GetAppearance(), c.GetAppearanceFor(1 - first));
    EXPECT_TRUE(TakeSent().empty());
}

TEST_F(CrContextTest, APvpCharacterDyesOnlySlotsThatHoldAnItem) {
    FrameTestRecorder items({CR_MSG_SLOT_ITEM_CHANGED}, 4);
    CrContext &c = Make(true);
    // Slot 1 holds no item, so a PvP character has nothing to dye there, and the colour leaves no
    // waiting request behind.
    c.SetSlotColor(1, 10);
    EXPECT_TRUE(TakeSent().empty());
    EXPECT_FALSE(c.SlotIsBusy(1));
    Equip(HELM, 4);
    Equip(BOOTS, 5);
    c.OnItemAdded(HELM);
    c.OnItemAdded(BOOTS);
    EXPECT_EQ(c.SlotGetItem(0), HELM);
    EXPECT_EQ(c.SlotGetItem(4), BOOTS);
    EXPECT_EQ(c.SlotGetEquippedItem(0), HELM);
    EXPECT_EQ(c.SlotGetEquippedItem(1), 0u);
    EXPECT_EQ(c.SlotGetEquippedItem(7), 0u);
    ASSERT_EQ(items.notices.size(), 2u);
    EXPECT_EQ(items.notices[1].bytes[0], 4u);
    c.SetSlotColor(0, 11);
    EXPECT_EQ(TakeSent(), (std::vector<Sent>{{139, {4, 11}}}));
    c.OnItemRemoved(HELM);
    EXPECT_EQ(c.SlotGetItem(0), 0u);
    EXPECT_EQ(items.notices.size(), 3u);
    // At 1000 the 500 ms since the last request are long over, so the missing item is what holds
    // the dye back.
    At(1000);
    c.SetSlotColor(0, 12);  // the helm is gone
    c.Tick();
    EXPECT_TRUE(TakeSent().empty());
}

TEST_F(CrContextTest, ReadinessFlipsAreBroadcastAlsoWhenARequestHasToWait) {
    FrameTestRecorder ready({CR_MSG_READY_CHANGED}, 4);
    CrContext &c = Make();
    c.SetNameValid(1);
    EXPECT_TRUE(c.IsReady());
    // Each step: what happens, ready afterwards, broadcasts so far.
    struct Step {
        const char *what;
        void (*act)(CrContextTest *, CrContext &);
        bool ready;
        size_t broadcasts;
    } steps[] = {
        {"dye sent", [](CrContextTest *, CrContext &k) { k.SetSlotColor(0, 10); }, false, 2},
        {"answered", [](CrContextTest *, CrContext &k) { k.OnItemAdded(HELM); }, true, 3},
        {"dye waits", [](CrContextTest *, CrContext &k) { k.SetSlotColor(0, 11); }, false, 4},
        {"dye leaves",
         [](CrContextTest *t, CrContext &k) {
             // The waiting change was made at 0, right after a request sent at 0, so it may leave
             // at 500. A waiting dye and an open request both count as not ready, so this step
             // broadcasts nothing new.
             t->At(500);
             k.Tick();
         },
         false, 4},
        {"answered", [](CrContextTest *, CrContext &k) { k.OnItemRemoved(HELM); }, true, 5},
        {"name cleared", [](CrContextTest *, CrContext &k) { k.SetNameValid(0); }, false, 6},
        {"profession sent", [](CrContextTest *, CrContext &k) { k.SetChapter(1); }, false, 6},
        {"name valid", [](CrContextTest *, CrContext &k) { k.SetNameValid(1); }, false, 6},
        {"answered", [](CrContextTest *, CrContext &k) { k.OnProfessionChanged(1); }, true, 7},
        {"chapter cleared", [](CrContextTest *, CrContext &k) { k.SetChapter(0); }, true, 7},
    };
    // The notices so far are dropped and counted in base instead, so the first step expects 1 + 1
    // = 2.
    ready.notices.clear();
    size_t base = 1;  // the valid name's
    for (const Step &s : steps) {
        s.act(this, c);
        EXPECT_EQ(bool(c.IsReady()), s.ready) << s.what;
        EXPECT_EQ(ready.notices.size() + base, s.broadcasts) << s.what;
    }
    // After the create request no request leaves.
    c.SetCreatePending();
    At(5000);
    c.SetSlotColor(2, 13);
    c.ScheduleProfession(3);
    c.Tick();
    EXPECT_FALSE(c.IsReady());
    TakeSent();
    At(9000);
    c.Tick();
    EXPECT_TRUE(TakeSent().empty());
}

TEST_F(CrContextTest, ARequestThatCannotLeaveDoesNotHoldTheCreateButtonBack) {
    CrContext &c = Make();
    c.SetNameValid(1);
    // The recorder is made after the name became valid, so that broadcast is not counted and the
    // list must stay empty.
    FrameTestRecorder ready({CR_MSG_READY_CHANGED}, 4);
    wire.reset();  // no game connection
    c.SetSlotColor(0, 10);
    c.SetChapter(2);
    At(1000);
    c.Tick();
    EXPECT_TRUE(c.IsReady());
    EXPECT_FALSE(c.SlotIsBusy(0));
    EXPECT_TRUE(ready.notices.empty());
}

TEST_F(CrContextTest, FlagsAndAppearancePropertiesAreBroadcastOnlyOnChange) {
    FrameTestRecorder heard({CR_MSG_FLAGS_CHANGED, CR_MSG_APPEARANCE_CHANGED, CR_MSG_CHAPTER_CHANGED}, 4);
    CrContext &c = Make();
    c.SetFlags(CR_FLAG_SHOW_HELM);
    c.SetFlags(CR_FLAG_SHOW_HELM);
    EXPECT_EQ(c.GetFlags(CR_FLAG_SHOW_HELM | CR_FLAG_PVP), CR_FLAG_SHOW_HELM);
    c.ClearFlags(CR_FLAG_SHOW_HELM);
    c.ClearFlags(CR_FLAG_SHOW_HELM);
    c.SetAppearanceProperty(CHAR_APPEARANCE_SIZE, uint32_t(-3));
    // The comparison must use the four stored bits: 16 - 3 = 13 is already there, while comparing
    // the full word would announce a change that is none.
    c.SetAppearanceProperty(CHAR_APPEARANCE_SIZE, uint32_t(-3));
    EXPECT_EQ(c.GetAppearanceProperty(CHAR_APPEARANCE_SIZE), 13u);  // -3 in four bits
    c.SetChapter(0);
    c.SetChapter(0);  // always announced
    std::vector<uint32_t> ids;
    for (const FrameTestNotice &n : heard.notices)
        ids.push_back(n.msgId);
    EXPECT_EQ(ids, (std::vector<uint32_t>{CR_MSG_FLAGS_CHANGED, CR_MSG_FLAGS_CHANGED, CR_MSG_APPEARANCE_CHANGED,
                                          CR_MSG_CHAPTER_CHANGED, CR_MSG_CHAPTER_CHANGED}));
    EXPECT_EQ(heard.notices[2].bytes[0], CHAR_APPEARANCE_SIZE);
    EXPECT_TRUE(TakeSent().empty());
}

// Composite data with two faces and three hair styles for every race and
// profession of sex 0, none for sex 1.
void LoadFacesAndHair() {
    CCpsDataWriter w(3);
    // All choices share this one part, because the tests look only at how many choices there are.
    const uint16_t part = uint16_t(w.AddEntry(3u << COMPOSITE_WORD_CLASS_SHIFT));
    for (uint32_t race = 0; race < 3; ++race)
        for (uint32_t profession = 1; profession < 11; ++profession) {
            w.SetList(race, profession, COMPOSITE_TYPE_FACE_SEX0, {part, part});
            w.SetList(race, profession, COMPOSITE_TYPE_HAIR_SEX0, {part, part, part});
        }
    const CpsBytes bytes = w.Bytes();
    ASSERT_TRUE(CompositeDataParseBytes(bytes.data(), uint32_t(bytes.size())));
}

TEST_F(CrContextTest, ARandomAppearanceNeedsAFaceAHairStyleAndColoursMarkedForNewCharacters) {
    LoadFacesAndHair();
    // The game's colour tables mark no colour yet: no word.
    EXPECT_EQ(CrRandomAppearance(0, 1, 0), 0u);
    CrContextTestSetColorFlags(MarkAll, nullptr);
    EXPECT_EQ(CrRandomAppearance(0, 1, 0), 0u);
    CrContextTestSetColorFlags(MarkAll, MarkAll);
    EXPECT_EQ(CrRandomAppearance(1, 3, 1), 0u);  // sex 1 has no faces
    for (uint32_t race = 0; race < 3; ++race) {
        const uint32_t word = CrRandomAppearance(race, 7, 0);
        // A word of 0 means that none could be made. Profession 7 sets bits of its own, so even
        // race 0 with sex 0 cannot give 0 by chance.
        ASSERT_NE(word, 0u) << race;
        EXPECT_EQ(CharDataAppearanceSlotDecode(CHAR_APPEARANCE_RACE, word), race);
        EXPECT_EQ(CharDataAppearanceSlotDecode(CHAR_APPEARANCE_PROFESSION, word), 7u);
        EXPECT_EQ(CharDataAppearanceSlotDecode(CHAR_APPEARANCE_SEX, word), 0u);
        // The face and hair style are values of choices the data offers.
        auto isChoice = [&](uint32_t property, uint32_t count) {
            const uint32_t value = CharDataAppearanceSlotDecode(property, word);
            // The word holds stored values, which can differ from choice indexes by race, so each
            // index is converted before comparing.
            for (uint32_t i = 0; i < count; ++i)
                if (CrAppearanceIndexToValue(property, i, race, 0, 7) == value)
                    return true;
            return false;
        };
        EXPECT_TRUE(isChoice(CHAR_APPEARANCE_FACE, 2)) << race;
        EXPECT_TRUE(isChoice(CHAR_APPEARANCE_HAIR_STYLE, 3)) << race;
    }
    EXPECT_EQ(CrAppearanceChoiceCount(2, 0, 7, CHAR_APPEARANCE_FACE), 2u);
    EXPECT_EQ(CrAppearanceChoiceCount(2, 0, 7, CHAR_APPEARANCE_HAIR_STYLE), 3u);
    EXPECT_EQ(CrAppearanceChoiceCount(2, 1, 7, CHAR_APPEARANCE_FACE), 0u);
    EXPECT_EQ(CrAppearanceChoiceCount(2, 0, 7, CHAR_APPEARANCE_SIZE), 0u);
    // A context made now has a word for every race and profession.
    CrContext &c = Make();
    c.SetSex(0);
    EXPECT_NE(c.GetAppearance(), 0u);
    EXPECT_EQ(c.GetAppearanceFor(1), 0u);
}

TEST_F(CrContextTest, ChoiceIndexesAndStoredValuesMapBothWays) {
    const uint32_t properties[] = {CHAR_APPEARANCE_FACE, CHAR_APPEARANCE_HAIR_COLOR, CHAR_APPEARANCE_HAIR_STYLE,
                                   CHAR_APPEARANCE_SKIN_COLOR};
    for (uint32_t property : properties)
        for (uint32_t race = 0; race < 3; ++race)
            for (uint32_t sex = 0; sex < 2; ++sex) {
                const uint32_t count = ConstCharGetAppearanceChoiceCount(property, race, 9, sex);
                for (uint32_t i = 0; i < count; ++i) {
                    const uint32_t value = CrAppearanceIndexToValue(property, i, race, sex, 9);
                    EXPECT_EQ(CrAppearanceValueToIndex(property, value, race, sex, 9), i)
                        << property << ' ' << race << ' ' << sex << ' ' << i;
                }
            }
    // Faces of the later races follow those of the earlier ones.
    const uint32_t faces0 = ConstCharGetAppearanceChoiceCount(CHAR_APPEARANCE_FACE, 0, 9, 1);
    const uint32_t faces1 = ConstCharGetAppearanceChoiceCount(CHAR_APPEARANCE_FACE, 1, 9, 1);
    // The first face of race 2 is stored after all faces of races 0 and 1: with 5 and 6 of them,
    // index 0 would be value 11.
    EXPECT_EQ(CrAppearanceIndexToValue(CHAR_APPEARANCE_FACE, 0, 2, 1, 9), faces0 + faces1);
    // An index past the tables maps to itself rather than reading past them.
    EXPECT_EQ(CrAppearanceIndexToValue(CHAR_APPEARANCE_HAIR_COLOR, 200, 1, 0, 9), 200u);
    EXPECT_EQ(CrAppearanceIndexToValue(CHAR_APPEARANCE_SIZE, 5, 2, 0, 9), 5u);
}

TEST_F(CrContextTest, TheRandomDyeColourIsOneOfTheCreationColours) {
    const uint32_t offered[] = {9, 2, 3, 4, 5, 6, 7, 8};
    std::vector<bool> seen(14);
    // Were the eight colours equally likely, 200 draws would miss a given one with a chance of
    // (7/8)^200, about 2.5e-12.
    for (int i = 0; i < 200; ++i) {
        const uint32_t color = CrRandomDyeColor();
        ASSERT_NE(std::find(std::begin(offered), std::end(offered), color), std::end(offered)) << color;
        seen[color] = true;
    }
    for (uint32_t color : offered)
        EXPECT_TRUE(seen[color]) << color;
}

}  // namespace
