// A big skill list: 1,000 entries of 1,000 skills of varied attribute, title,
// campaign, cost, profession, recharge, type and activation filed into a skill
// list, then regrouped under each sort method (arg: the method). A regroup is
// the switch from another method: every group rebuilt, each new entry's name
// decoded from the string files (cached after the first pass, as in play),
// each entry sorted in by its name, and one layout pass. Beside it in the
// same run, a plain sort of the same 1,000 decoded names (goal: each regroup
// within 50 ms). The string files are the data packer's writer's.
#include "base/os/exe/exefileq.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtlstr.h"
#include "base/rtl/rtltime.h"
#include "const/constskill.h"
#include "const/testsupport/constskilltable.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frrect.h"
#include "engine/frame/testsupport/frstrings.h"
#include "engine/gr/grddirec.h"
#include "engine/gr/grdev.h"
#include "engine/text/textapi.h"
#include "pref/prapi.h"
#include "pref/print.h"
#include "ui/game/controls/gmctlsklist.h"
#include "ksdata/datastrings.h"
#include "ui/game/controls/gmctlsklistgroup.h"
#include "ui/uidefs.h"

#include "benchheadless.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr uint32_t W = 1024, H = 768;
constexpr uint32_t ENTRIES = 1000;
constexpr uint32_t FIRST_SKILL = 1000;
constexpr uint32_t FIRST_NAME = 20000;
constexpr double GOAL_MS = 50;

// A name of a few syllables, spread over the alphabet so sorting has work.
std::u16string NameOf(uint32_t i) {
    static const char *const SYLLABLES[] = {"ka", "ro", "mi", "ve", "sul", "dra", "en", "tho", "ax", "li",
                                            "gor", "pe", "qui", "zen", "bal", "or", "fi", "nu", "ys", "wa"};
    uint32_t x = i * 2654435761u;
    std::u16string name;
    for (int n = 0; n < 4; ++n, x = x * 1103515245u + 12345u)
        for (const char *c = SYLLABLES[(x >> 16) % 20]; *c; ++c)
            name += char16_t(*c);
    name[0] = char16_t(name[0] - u'a' + u'A');
    name += u' ';
    name += char16_t(u'0' + i % 10);
    return name;
}

void FillSkills(CTestSkillTable *table) {
    for (uint32_t i = 0; i < ENTRIES; ++i) {
        ConstSkill &s = table->Add(FIRST_SKILL + i, 1 + i % 10, i % 7 == 0 ? SKILLFLAG_ELITE : 0);
        const bool titled = i % 13 == 0;
        s.attribute = uint8_t(titled || i % 11 == 0 ? CHAR_ATTRIBS : i % 45);
        s.title = uint8_t(titled ? i % 20 : TITLES);
        s.chapter = i % CHAPTERS;
        s.energyCost = uint8_t(i % 3 == 0 ? 0 : i % 8);
        s.adrenaline = uint16_t(i % 3 == 0 ? (i % 9) * 25 : 0);
        s.recharge = i % 17 == 0 ? SKILL_RECHARGE_NEVER : int32_t(i % 6) * 5;
        s.type = i % 25;
        s.activation = float(i % 5) * 0.25f;
        s.nameId = FIRST_NAME + i;
    }
}

// Services the text layer until every request is answered.
void PumpTexts() {
    for (int i = 0; i < 1000 && TextGetPendingCount(); ++i) {
        TextUpdate(32);
        ExeFileTaskDrain();
    }
}

void SortMethod(uint32_t method) {
    const uint32_t words[2] = {GM_CTL_SKILL_LIST_PREF_SORT, method};
    FrameBroadcastMsg(UI_MSG_PREF_VALUE, words, nullptr);
}

class CBench : public CBenchHeadless {
public:
    CBench() : CBenchHeadless(W, H) {
        PrefInitialize();
        for (uint32_t i = 0; i < ENTRIES; ++i)
            names.push_back(NameOf(i));
        WriteStrings();
        FrameFontResetAll();
        FrameDefineFont(0, 0, 0, 0, {18, 21}, 0, nullptr, nullptr);
        FrameDefineTextStyle(0, 0, 0, 0xFF80C0FF, u"Body");
        FrameSetUiMetrics(float(W), float(H), 1.0f);
        FrameCreateRoot();
        m_table = new CTestSkillTable;
        FillSkills(m_table);
    }
    ~CBench() {
        delete m_table;
        FrameDestroyRoot();
        FrameIdFlush();
        FrameFontResetAll();
        PrefDestroy();
        ExeFileTaskDrain();
        FrameTestRemoveDir(m_dir);
    }

    std::vector<std::u16string> names;

private:
    // English string files up to the names' file: the names in theirs, the
    // group titles' files empty (their titles stay undecoded).
    void WriteStrings() {
        m_dir = FrameTestMakeDir("ksgmsklistbench");
        const uint32_t files = (FIRST_NAME + ENTRIES) / TEXT_STRINGS_PER_FILE + 1;
        for (uint32_t file = 0; file < files; ++file) {
            std::vector<const char16_t *> strings(TEXT_STRINGS_PER_FILE, nullptr);
            for (uint32_t i = 0; i < ENTRIES; ++i)
                if ((FIRST_NAME + i) / TEXT_STRINGS_PER_FILE == file)
                    strings[(FIRST_NAME + i) % TEXT_STRINGS_PER_FILE] = names[i].c_str();
            std::vector<uint8_t> bytes;
            DataStringFileBuild(strings, &bytes);
            const std::string name = "en" + std::to_string(file);
            if (FILE *f = std::fopen((m_dir + "/" + name).c_str(), "wb")) {
                std::fwrite(bytes.data(), 1, bytes.size(), f);
                std::fclose(f);
            }
            m_paths.push_back(FrameTestDirPath(m_dir, name));
        }
        std::vector<const char16_t *> paths;
        for (const std::u16string &p : m_paths)
            paths.push_back(p.c_str());
        TextSetDownloadFunc([](uint32_t) {}, TEXT_STRINGS_PER_FILE);
        TextSetFileIds(TEXT_LANGUAGE_ENGLISH, uint32_t(paths.size()), paths.data());
        TextSetLanguage(TEXT_LANGUAGE_ENGLISH);
    }

    std::string m_dir;
    std::vector<std::u16string> m_paths;
    CTestSkillTable *m_table = nullptr;
};

void BM_SkillListRegroup(benchmark::State &state) {
    const auto method = uint32_t(state.range(0));
    CBench bench;
    const FrameId list = FrameCreate(0, 0, 0, GmCtlSkillListProc, 0, nullptr);
    FrameSetRect(list, {100, 50}, {400, 650});
    SortMethod((method + 1) % GM_CTL_SKILL_LIST_SORT_METHODS);
    for (uint32_t i = 0; i < ENTRIES; ++i) {
        const GmSkillListEntry entry{FIRST_SKILL + i, i % 3};
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_ADD, &entry, nullptr);
    }
    PumpTexts();
    FrameLayoutUpdate();

    uint32_t groups = 0;
    for (auto _ : state) {
        SortMethod(method);
        PumpTexts();
        FrameLayoutUpdate();
        state.PauseTiming();
        uint32_t empty = 1;
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_IS_EMPTY, nullptr, &empty);
        const FrameId page = CtlViewGetPage(FrameGetChild(list, GM_CTL_SKILL_LIST_CHILD_VIEW));
        groups = 0;
        for (FrameId g = FrameGetRelation(page, FRAME_RELATION_FIRST_CHILD, 0); g;
             g = FrameGetRelation(page, FRAME_RELATION_NEXT_CHILD, g))
            ++groups;
        if (empty)
            state.SkipWithError("the list lost its entries");
        std::u16string name;
        const FrameId first = FrameGetRelation(page, FRAME_RELATION_LAST_CHILD, 0);
        const FrameId entry = FrameGetRelation(FrameGetChild(first, GM_CTL_SKILL_LIST_GROUP_CHILD_LIST),
                                               FRAME_RELATION_LAST_CHILD, 0);
        FrameSendMsg(entry, GM_CTL_SKILL_LIST_ENTRY_MSG_GET_NAME, nullptr, &name);
        if (name.empty())
            state.SkipWithError("the names did not arrive");
        SortMethod((method + 1) % GM_CTL_SKILL_LIST_SORT_METHODS);
        PumpTexts();
        TextFlushBuffers();
        state.ResumeTiming();
    }
    state.counters["groups"] = double(groups);
    state.counters["goal_ms"] = GOAL_MS;
    FrameDestroy(list);
    FrameIdFlush();
}
BENCHMARK(BM_SkillListRegroup)->DenseRange(0, 7)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: the same 1,000 decoded names sorted as the entries compare
// them.
void BM_SkillListNameSort(benchmark::State &state) {
    std::vector<std::u16string> names;
    for (uint32_t i = 0; i < ENTRIES; ++i)
        names.push_back(NameOf(i));
    for (auto _ : state) {
        std::vector<std::u16string> sorted = names;
        std::sort(sorted.begin(), sorted.end(),
                  [](const std::u16string &a, const std::u16string &b) { return StrCmp(a.c_str(), b.c_str()) < 0; });
        benchmark::DoNotOptimize(sorted.data());
    }
}
BENCHMARK(BM_SkillListNameSort)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
