// The template list over 1,000 skill templates in one folder: a refresh
// (the store forgets the type, reads the folder again, and the list is
// filled and sorted in natural order) and one layout pass, which makes the
// rows in view. Beside it in the
// same run, a plain natural sort of the same 1,000 names; the run script
// prints the ratio. The template files are the store's own writer's.
#include "account/accttemplate.h"
#include "account/cli/acctclitemplate.h"
#include "base/os/install/testsupport/intestroot.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "engine/controls/ctltextselectable.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grddirec.h"
#include "engine/gr/grdev.h"
#include "engine/text/textapi.h"
#include "ui/controls/uictlrows.h"
#include "ui/game/templates/templateslist.h"

#include "benchheadless.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr uint32_t W = 1024, H = 768;
constexpr uint32_t TEMPLATES = 1000;

// Names with numbers in them, so the natural order has digit runs to compare.
std::u16string NameOf(uint32_t i) {
    static const char *const WORDS[] = {"fire", "frost", "mend", "blade", "ward", "storm", "echo", "thorn"};
    const uint32_t x = i * 2654435761u;
    std::u16string name;
    for (const char *c = WORDS[(x >> 8) % 8]; *c; ++c)
        name += char16_t(*c);
    name += u' ';
    for (char c : std::to_string((x >> 12) % 997))
        name += char16_t(c);
    name += u' ';
    for (char c : std::to_string(i))
        name += char16_t(c);
    return name;
}

class CBench : public CBenchHeadless {
public:
    CBench() : CBenchHeadless(W, H) {
        FrameFontResetAll();
        FrameDefineFont(0, 0, 0, 0, {18, 21}, 0, nullptr, nullptr);
        FrameDefineTextStyle(0, 0, 0, 0xFF80C0FF, u"Body");
        FrameSetUiMetrics(float(W), float(H), 1.0f);
        FrameCreateRoot();
        AccountTemplateDataSkill data{};
        data.profPrimary = 1;
        for (uint32_t i = 0; i < TEMPLATES; ++i) {
            names.push_back(NameOf(i));
            uint32_t error = 0;
            AccountCliTemplateSaveSkill(ACCOUNT_TEMPLATE_STORE_LOCAL, names.back().c_str(), data, &error);
        }
    }
    ~CBench() {
        FrameDestroyRoot();
        FrameIdFlush();
        FrameFontResetAll();
    }

    std::vector<std::u16string> names;

private:
    InTestRoot m_root;
};

void BM_TemplateListRefresh(benchmark::State &state) {
    CBench bench;
    const FrameId list = FrameCreate(0, 0, 0, TemplatesListProc, 0, nullptr);
    FrameSetRect(list, {100, 50}, {400, 650});
    FrameSendMsg(list, TEMPLATES_LIST_MSG_SET_TYPE, FrameMsgFromValue(0), nullptr);
    FrameLayoutUpdate();
    uint32_t items = 0;
    for (auto _ : state) {
        FrameSendMsg(list, TEMPLATES_LIST_MSG_REFRESH, nullptr, nullptr);
        FrameLayoutUpdate();
        state.PauseTiming();
        const FrameId page = CtlViewGetPage(FrameGetChild(list, TEMPLATES_LIST_CHILD_VIEW));
        const CUiCtlRows *rows = UiCtlRowsGet(page);
        items = rows ? uint32_t(rows->ShownCount()) : 0;
        if (items != TEMPLATES)
            state.SkipWithError("the list lost templates");
        TextFlushBuffers();
        state.ResumeTiming();
    }
    state.counters["items"] = double(items);
    FrameDestroy(list);
    FrameIdFlush();
}
BENCHMARK(BM_TemplateListRefresh)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: the same 1,000 names in natural order, as the list compares them.
void BM_TemplateNameSort(benchmark::State &state) {
    std::vector<std::u16string> names;
    for (uint32_t i = 0; i < TEMPLATES; ++i)
        names.push_back(NameOf(i));
    for (auto _ : state) {
        std::vector<std::u16string> sorted = names;
        std::sort(sorted.begin(), sorted.end(), [](const std::u16string &a, const std::u16string &b) {
            return CtlTextSelectableCompareStrings(a.c_str(), b.c_str()) < 0;
        });
        benchmark::DoNotOptimize(sorted.data());
    }
}
BENCHMARK(BM_TemplateNameSort)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
