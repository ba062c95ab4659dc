// The skill dialogs' fixture: the frame system with fonts, the packed game
// forms, a controlled character, a loopback wire to the game server that
// keeps what the character and item clients send, and a parent the dialogs
// are made in. Header-only, like the other game screen fixtures.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/rtl/rtllog.h"
#include "base/rtl/testsupport/rtltestlog.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "const/constids.h"
#include "const/constskill.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frform.h"
#include "engine/frame/frrect.h"
#include "engine/frame/testsupport/frformwrite.h"
#include "item/cli/itclimsg.h"
#include "ksdata/datashell.h"
#include "ui/game/controls/gmctlskimage.h"
#include "ui/game/controls/gmctlsklist.h"
#include "ui/game/controls/gmctlsklistentry.h"

class GmTestSkDlg : public CtlTest {
protected:
    static constexpr uint32_t PLAYER = 3, ME = 7;

    void SetUp() override {
        CtlTest::SetUp();
        world = std::make_unique<CharCliTestWorld>();
        world->SetMakesViews(false);
        m_log = LogQueueCreate(0);
        ItemCliMsgRegister();
        std::vector<DataForm> forms;
        DataShellGameForms(&forms);
        m_formPath = FrameTestFormPath("gmtestskdlg");
        ASSERT_TRUE(DataFormWrite(m_formPath, forms));
        FrameLoadFormFile(m_formPath.c_str());
        wire = std::make_unique<CharTestWire>(
            std::initializer_list<std::pair<const MsgRecvDef *, uint32_t>>{{g_itemRecvDefs, ITEM_MSG_RECV_COUNT}},
            std::initializer_list<std::pair<const MsgSendDef *, uint32_t>>{{g_itemSendDefs, ITEM_MSG_SEND_COUNT}});
        world->EnterControlled(ME, PLAYER);
        GmCtlSkillImageCacheAcquire();
        FrameSetRect(parent, {0, 0}, {1024, 768});
        Log();
    }
    void TearDown() override {
        if (dialog && FrameIsValid(dialog))
            FrameDestroy(dialog);
        GmCtlSkillImageCacheRelease();
        LogQueueDestroy(m_log);
        wire.reset();
        world.reset();
        FrameFormReset();
        std::remove(std::string(m_formPath.begin(), m_formPath.end()).c_str());
        CtlTest::TearDown();
    }

    // A skill of the test's table, filed by its attribute (no title) as
    // the skill lists want.
    ConstSkill &Skill(uint32_t skill) {
        ConstSkill &s = world->Skill(skill);
        s.title = TITLES;
        return s;
    }

    FrameId Child(int32_t code) const { return FrameGetChild(dialog, code); }
    // A child's notification as the dialog hears it (the frame system's own
    // codes below 6 included).
    void Click(int32_t child, int32_t code) {
        const FrameMsgNotify n{Child(child), child, code, 0, 0};
        Send(dialog, FRAME_MSG_CHILD_NOTIFY, &n);
    }
    std::vector<std::string> Log() { return RtlTestLogTake(m_log); }

    // What reached the server so far, each message as its words (id first).
    std::vector<std::vector<uint32_t>> Sent() {
        std::vector<std::vector<uint32_t>> all;
        for (const CharTestWire::Message &m : wire->Received()) {
            std::vector<uint32_t> words(m.record.size() / 4);
            std::memcpy(words.data(), m.record.data(), words.size() * 4);
            all.push_back(words);
        }
        return all;
    }

    std::unique_ptr<CharCliTestWorld> world;
    std::unique_ptr<CharTestWire> wire;
    HLogQueue m_log = nullptr;
    std::u16string m_formPath;
    FrameId dialog = 0;
};

// Stands in for a skill list's own class: pushed onto a dialog's list, it
// keeps the entries the dialog adds and answers the list messages from
// them, so a dialog's talk with its list is seen message by message.
class GmTestSkListSpy {
public:
    explicit GmTestSkListSpy(FrameId list) {
        s_spy = this;
        FramePushClass(list, Proc, 0);
    }
    ~GmTestSkListSpy() { s_spy = nullptr; }

    // The entries as {skill, flags} pairs, in the order added.
    std::vector<std::pair<uint32_t, uint32_t>> Pairs() const {
        std::vector<std::pair<uint32_t, uint32_t>> pairs;
        for (const GmSkillListEntry &e : entries)
            pairs.emplace_back(e.skillId, e.flags);
        return pairs;
    }

    // The entry of the skill becomes the selection ({0, 0} for none).
    void Select(uint32_t skill) {
        selection = {0, 0};
        for (const GmSkillListEntry &e : entries)
            if (e.skillId == skill)
                selection = e;
    }

    std::vector<GmSkillListEntry> entries;
    GmSkillListEntry selection{0, 0};
    std::vector<uint32_t> msgs;  // message ids in order

private:
    static int32_t Proc(const FrameMsgHdr *hdr, const void *msg, void *out) {
        GmTestSkListSpy *spy = s_spy;
        if (!spy || hdr->msgId < GM_CTL_SKILL_LIST_MSG_CLEAR || hdr->msgId > GM_CTL_SKILL_LIST_MSG_CAPTION)
            return FrameDefProc(hdr, msg, out);
        spy->msgs.push_back(hdr->msgId);
        const auto value = uint32_t(reinterpret_cast<uintptr_t>(msg));
        switch (hdr->msgId) {
        case GM_CTL_SKILL_LIST_MSG_CLEAR:
            spy->entries.clear();
            spy->selection = {0, 0};
            break;
        case GM_CTL_SKILL_LIST_MSG_ADD:
            spy->entries.push_back(*static_cast<const GmSkillListEntry *>(msg));
            break;
        case GM_CTL_SKILL_LIST_MSG_REMOVE:
            for (auto e = spy->entries.begin(); e != spy->entries.end(); ++e) {
                if (e->skillId == value) {
                    spy->entries.erase(e);
                    break;
                }
            }
            if (spy->selection.skillId == value)
                spy->selection = {0, 0};
            break;
        case GM_CTL_SKILL_LIST_MSG_GET_SELECTION:
            *static_cast<GmSkillListEntry *>(out) = spy->selection;
            break;
        case GM_CTL_SKILL_LIST_MSG_COPY_COUNT: {
            uint32_t n = 0;
            for (const GmSkillListEntry &e : spy->entries)
                n += e.skillId == value;
            *static_cast<uint32_t *>(out) = n;
            break;
        }
        case GM_CTL_SKILL_LIST_MSG_SELECT:
            spy->Select(value);
            break;
        default:
            break;
        }
        return 0;
    }

    static inline GmTestSkListSpy *s_spy = nullptr;
};
