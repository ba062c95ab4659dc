// A monster character view over the composite builder's test fixture: model
// files written by the model writers, a monster class of the character
// client and its agent, items of the item client, and the stand-ins'
// records cleared.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "agentview/avchar.h"
#include "agentview/avmanager.h"
#include "agentview/avcharheld.h"
#include "agentview/avcharlook.h"
#include "agentview/avcharmove.h"
#include "agentview/avghost.h"
#include "agentview/avstreak.h"
#include "char/cli/charcliagent.h"
#include "composite/cpsapi.h"
#include "composite/testsupport/cpstestclass.h"

class AvLookTest : public CpsClassTest {
protected:
    static constexpr uint32_t MODEL_FILE = 0x7400;
    static constexpr uint32_t FORM_FILE = 0x7401;
    static constexpr uint32_t ITEM_FILE = 0x7402;
    static constexpr uint32_t CLASS = 6;
    static constexpr uint32_t FORM_CLASS = 7;
    static constexpr uint32_t AGENT = 20;

    void SetUp() override {
        CpsClassTest::SetUp();
        PutModel(MODEL_FILE, 72);
        PutModel(FORM_FILE, 150);
        PutModel(ITEM_FILE, 10);
        Monster(FORM_CLASS, FORM_FILE, 0);
    }
    void TearDown() override {
        delete m_view;
        m_view = nullptr;
        GhostShutdown();
        StreakShutdown();
        CharDataShutdown();
        AnimDataShutdown();
        CpsClassTest::TearDown();
    }
    // `word`: hue bytes and the scale percent in the top byte.
    static void Monster(uint32_t index, uint32_t modelFile, uint32_t word) {
        const std::array<uint32_t, 5> values{modelFile, 0, word, 0, 0};
        CharCliMonsterSet(index, values.data(), 1, 1, u"Beast");
    }
    // The agent enters the character client, which makes its view; the
    // tests keep their own views outside the manager.
    void Enter(uint32_t agent, uint32_t charClass) {
        m_chars->Enter(agent, charClass);
        if (CCharView *made = CharViewFind(agent))
            ManagerDestroyView(made);
    }
    CCharView *Make(uint32_t word = 0) {
        Monster(CLASS, MODEL_FILE, word);
        Enter(AGENT, CHAR_CLASS_MONSTER_BASE + CLASS);
        m_view = new CCharView(AGENT, AV_VIEW_CHAR, CHAR_CLASS_MONSTER_BASE + CLASS, 1, 0);
        return m_view;
    }
    uint32_t Slot(uint32_t slot) const { return CompositeGetSlotItem(m_view->m_composite, slot); }
    // An attachment of link type, key 0 and a file reference {lo, hi}.
    static std::string Attached(uint32_t linkType, uint32_t lo, uint32_t hi) {
        return Attachment(linkType, 0, lo + hi * 0xFF00u - 0xFF00FFu);
    }
    static std::string Attachment(uint32_t linkType, uint32_t key, uint32_t fileId) {
        char line[64];
        snprintf(line, sizeof(line), "%u/%u/0x%x", linkType, key, fileId);
        return line;
    }
    // The view's attachments in order, not those fading out.
    std::vector<std::string> Attachments() const {
        std::vector<std::string> out;
        for (auto *o = m_view->m_linkObjects.Head(); o; o = m_view->m_linkObjects.Next(o))
            if (!o->removing)
                out.push_back(Attachment(o->linkType, o->key, o->fileId));
        return out;
    }
    // Whether an animation was (re)played since the last call.
    static bool TakeNewAnimation(CCharView *v) {
        const bool played = (v->m_charFlags & CHAR_FLAG_NEW_ANIM) != 0;
        v->m_charFlags &= ~CHAR_FLAG_NEW_ANIM;
        return played;
    }

    CCharView *m_view = nullptr;
};
