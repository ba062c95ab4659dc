/*
 * Shows the skills of a skill pack in a list, two to a row under one header per profession. A fill
 * message looks up the store id in a fixed table, empties the list, adds headers and blank rows
 * under running item codes, and requests each listed skill's name. Names arrive singly under a
 * packed key; once a group's last one is in, the group is sorted and the rows get their entries.
 * The refresh finds rows by counting items again, so it must count as the fill did. Rows poll for
 * their icon files and share one overlay image list.
 */
#include "ui/store/storeskilllist.h"

#include <algorithm>
#include <cstring>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlarray.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "const/constids.h"
#include "const/constskill.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtext.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "engine/text/textapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlinstance.h"
#include "ui/store/storeart.h"
#include "ui/store/storegcapi.h"
#include "ui/uiicon.h"
#include "ui/uiservices.h"

namespace {

constexpr int LOG_WARNING = 2;

constexpr uint32_t TEXT_TITLE = 353;
constexpr uint32_t TITLE_COLOUR = 0xFFFFEAB8;
constexpr int32_t TITLE_TEXT_STYLE = 8;
constexpr uint32_t TITLE_FONT_FLAGS = 16;
constexpr uint32_t VIEW_STYLES = 0x20300;
constexpr uint32_t ITEM_STYLES = 0x300;
constexpr uint32_t ART_HEADER_ICON = 200559;
constexpr uint32_t ART_OVERLAYS = 104946;
constexpr uint32_t OVERLAY_IMAGES = 5;
constexpr uint32_t OVERLAY_FRAME = 0;
constexpr uint32_t OVERLAY_ELITE = 2;
constexpr uint32_t SKILL_FLAG_ELITE = 4;
// A skill with either bit set is left out: AddSkills neither lists nor counts it.
constexpr uint32_t SKILL_FLAGS_UNLISTED = 0x80000 | 0x2000000;
constexpr uint32_t NAME_COLOUR = 0xFFF0F0F0;
constexpr uint32_t NAME_COLOUR_ELITE = 0xFFE6B932;
constexpr float ICON_SIDE = 32;
constexpr float HEADER_ICON_SIDE = 16;

// Indexed by profession number, so an entry's position matters: the group header for profession p
// shows entry p.
constexpr uint32_t s_storeProfessionTexts[STORE_SKILL_PROFESSIONS] = {57818, 2041, 2042, 2043, 2044, 2045,
                                                                      2046,  2047, 2048, 31548, 31549};

// The packs: chapter listed, last profession, and whether each group starts
// with the profession's basic skills.
struct SkillPack {
    uint32_t storeId;
    // Also the first index into the panel's tables, which ListGroup uses unchecked, so it must
    // stay below STORE_SKILL_CHAPTERS.
    uint32_t chapter;
    // Inclusive: 6 gives the seven groups 0 to 6. It must stay below STORE_SKILL_PROFESSIONS,
    // again because ListGroup does not check it.
    uint32_t lastProfession;
    bool withCore;
};
// No store id appears twice, and RefreshRows leans on that: it walks chapters and professions
// upwards, which is sure to match the order of Fill while a fill covers a single chapter. Id 27
// lists chapter 1 for professions 0 to 6 together with the basic skills; id 50 lists the same
// groups without them.
constexpr SkillPack s_skillPacks[] = {
    {27, 1, 6, true},   {28, 2, 8, true},   {29, 3, 10, true},  {49, 0, 6, false},
    {50, 1, 6, false},  {51, 2, 8, false},  {52, 3, 10, false}, {53, 4, 10, false},
};

// ---------------------------------------------------------- panel

class CStoreSkillList : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override;
    void OnDestroy() override;
    void OnLayout(const FrameMsgSize *msg) override;
    void OnTextDecoded(const FrameMsgText *msg) override;

    void Fill(uint32_t storeId, StoreSkillCounts *out);

private:
    FrameId View() const { return FrameGetChild(m_frameId, STORE_SKILL_CHILD_VIEW); }
    uint32_t ListGroup(uint32_t chapter, uint32_t profession, bool withCore, uint32_t *core);
    uint32_t AddSkills(uint32_t findChapter, uint32_t chapter, uint32_t profession);
    void RefreshRows(uint32_t chapter, uint32_t profession);
    void FreeEntries();

    // Headers and rows draw their item codes from this one counter, so a code is also the item's
    // place in the order of adding.
    uint32_t m_nextCode = 0;
    // Marks the groups that have a header, even those without skills. RefreshRows needs the mark
    // because an empty group still uses up one item code.
    uint32_t m_listed[STORE_SKILL_CHAPTERS][STORE_SKILL_PROFESSIONS] = {};
    // AddSkills appends in lookup order; a group is sorted in place when its last name arrives.
    TArray<StoreSkillEntry> m_entries[STORE_SKILL_CHAPTERS][STORE_SKILL_PROFESSIONS];
};

void CStoreSkillList::OnCreate(const void *) {
    const FrameId title = FrameCreate(m_frameId, 0, STORE_SKILL_CHILD_TITLE, CtlTextProc, 0, nullptr);
    CtlTextSetCodedText(title, TextEncodeId(TEXT_TITLE));
    const uint32_t colour = TITLE_COLOUR;
    FrameSendMsg(title, CTLTEXT_MSG_SET_COLOR, &colour, nullptr);
    CtlSendMsg75Arg(title, TITLE_FONT_FLAGS);
    FrameSetTextStyle(title, TITLE_TEXT_STYLE);
    const CtlViewChild page{ITEM_STYLES, CtlFrameListProc, 0};
    FrameCreate(m_frameId, VIEW_STYLES, STORE_SKILL_CHILD_VIEW, UiCtlViewProc, reinterpret_cast<uintptr_t>(&page),
                nullptr);
    for (auto &chapter : m_entries)
        for (auto &group : chapter)
            group.SetChunk(1);
}

// Entries and marks are cleared together, since RefreshRows derives the item codes from both and a
// leftover of either would shift its count.
void CStoreSkillList::FreeEntries() {
    for (auto &chapter : m_entries)
        for (auto &group : chapter)
            group.Free();
    std::memset(m_listed, 0, sizeof(m_listed));
}

void CStoreSkillList::OnDestroy() {
    FreeEntries();
}

// Each placement takes its share of the margins, so the calls run from the top down: the title, a
// gap of half a font height, then the view in what is left.
void CStoreSkillList::OnLayout(const FrameMsgSize *msg) {
    const float h = FrameGetFontHeight(m_frameId) * 0.5f;
    FrameRect margins{0, 0, msg->width, msg->height};
    FrameMarginsPlace(FrameGetChild(m_frameId, STORE_SKILL_CHILD_TITLE), 0x114, &margins, nullptr);
    FrameMarginsShrink(h, FrameMarginsParams::TOP, &margins);
    FrameMarginsPlace(View(), 0x60, &margins, nullptr);
}

// Clearing comes before the lookup, so an id without a pack leaves an empty list and reports 0 for
// both counts. A null out is allowed.
void CStoreSkillList::Fill(uint32_t storeId, StoreSkillCounts *out) {
    StoreSkillCounts counts{0, 0};
    if (const FrameId view = View())
        CtlSendMsg70(view);
    // RefreshRows counts from 0, so the codes of a new fill must start there too.
    m_nextCode = 0;
    FreeEntries();
    for (const SkillPack &pack : s_skillPacks) {
        if (pack.storeId != storeId)
            continue;
        // The return value counts the pack's own chapter, while ListGroup adds the basic skills to
        // counts.core itself; that keeps the two totals apart.
        for (uint32_t p = 0; p <= pack.lastProfession; ++p)
            counts.pack += ListGroup(pack.chapter, p, pack.withCore, &counts.core);
    }
    if (out)
        *out = counts;
}

// findChapter says where to search, chapter says which group receives the finds. They differ for
// basic skills: AddSkills(0, 1, 2) searches chapter 0 but files its finds under chapter 1, so they
// share rows with the pack's own skills. Skipped skills are not part of the returned count.
uint32_t CStoreSkillList::AddSkills(uint32_t findChapter, uint32_t chapter, uint32_t profession) {
    TArray<StoreSkillEntry> &group = m_entries[chapter][profession];
    uint32_t cursor = 0, skill = 0, added = 0;
    while (CharCliSkillNextOf(findChapter, profession, &cursor, &skill)) {
        // The name key has 16 bits for the skill id. A larger id would spill into the profession
        // bits, and its name would be looked for in the wrong group.
        if (skill >= 0xFFFF) {
            LogMsgA(LOG_WARNING, "Store: skill %u does not fit the skill panel's key", skill);
            continue;
        }
        if (ConstSkillGet(skill).flags & SKILL_FLAGS_UNLISTED)
            continue;
        StoreSkillEntry e{};
        e.chapter = chapter;
        e.profession = profession;
        e.skillId = skill;
        group.Add(e);
        ++added;
    }
    return added;
}

// Takes one code for the header and one for each row. The rows are created blank and get their
// skills later, from RefreshRows.
uint32_t CStoreSkillList::ListGroup(uint32_t chapter, uint32_t profession, bool withCore, uint32_t *core) {
    const FrameId view = View();
    const int32_t headerCode = int32_t(m_nextCode++);
    CtlFrameListAddItem(view, ITEM_STYLES, headerCode, StoreSkillListHeaderProc, profession);
    m_listed[chapter][profession] = 1;
    if (withCore)
        *core += AddSkills(0, chapter, profession);
    const uint32_t own = AddSkills(chapter, chapter, profession);
    const TArray<StoreSkillEntry> &group = m_entries[chapter][profession];
    // Rounding up gives an odd last skill a row of its own: five skills make (5 + 1) / 2 = 3 rows,
    // and an empty group makes none.
    for (uint32_t i = 0; i < (group.Count() + 1) / 2; ++i)
        CtlFrameListAddItem(view, ITEM_STYLES, int32_t(m_nextCode++), StoreSkillRowProc, 0);
    // The names are requested once the group's entries and rows are in place, so a name finds both
    // however soon it comes back.
    for (uint32_t i = 0; i < group.Count(); ++i) {
        const StoreSkillEntry &e = group[i];
        // The key returns as the param of the decoded text. Chapter 1, profession 2, skill 30
        // gives 0x0102001E.
        FrameDecodeText(m_frameId, TextEncodeId(ConstSkillGet(e.skillId).nameId),
                        int32_t(StoreSkillKey(e.chapter, e.profession, e.skillId)));
    }
    // The header is hidden, not removed, so it keeps its code and the count in RefreshRows still
    // holds. A pack with basic skills shows its headers even over empty groups.
    if (!withCore && !group.Count())
        CtlFrameListShowItem(view, headerCode, 0);
    return own;
}

// Stores one name and refreshes the rows when the group has no blank name left. The key is taken
// apart as StoreSkillKey built it: 0x0102001E yields chapter 1, profession 2 and skill 0x1E, which
// is 30.
void CStoreSkillList::OnTextDecoded(const FrameMsgText *msg) {
    const auto key = uint32_t(msg->param);
    const uint32_t chapter = key >> 24, profession = (key >> 16) & 0xFF, skill = key & 0xFFFF;
    // The chapter and profession fields are eight bits wide and can hold up to 255, far more than
    // the 6 by 11 table, so they are checked before they index it.
    if (chapter >= STORE_SKILL_CHAPTERS || profession >= STORE_SKILL_PROFESSIONS) {
        LogMsgA(LOG_WARNING, "Store: skill name key %08x names no group", key);
        return;
    }
    TArray<StoreSkillEntry> &group = m_entries[chapter][profession];
    bool found = false, complete = true;
    for (uint32_t i = 0; i < group.Count(); ++i) {
        StoreSkillEntry &e = group[i];
        if (e.skillId == skill && !found) {
            StrCopy(e.name, msg->text ? msg->text : u"", STORE_SKILL_NAME_CHARS);
            found = true;
        }
    }
    if (!found)
        return;  // a name of an earlier fill
    // A blank name counts as not yet decoded, so a single one holds back the refresh for its
    // group.
    for (uint32_t i = 0; i < group.Count(); ++i)
        complete = complete && group[i].name[0];
    if (complete)
        RefreshRows(chapter, profession);
}

// Groups do not store their item codes, so the walk starts at 0 and counts one for each listed
// header and one for each row. If the first group has five skills, its header is 0, its rows are 1
// to 3 and the next header is 4. Just the finished group is sorted; the other listed groups send
// their entries as they stand.
void CStoreSkillList::RefreshRows(uint32_t doneChapter, uint32_t doneProfession) {
    const FrameId view = View();
    int32_t code = 0;
    for (uint32_t c = 0; c < STORE_SKILL_CHAPTERS; ++c) {
        for (uint32_t p = 0; p < STORE_SKILL_PROFESSIONS; ++p) {
            if (!m_listed[c][p])
                continue;
            ++code;  // the group's header
            TArray<StoreSkillEntry> &group = m_entries[c][p];
            // The sort runs over the whole group, so basic skills and the pack's own end up mixed
            // by name. Equal names keep their lookup order.
            if (c == doneChapter && p == doneProfession && group.Count() > 1)
                std::stable_sort(group.Ptr(), group.Term(), [](const StoreSkillEntry &a, const StoreSkillEntry &b) {
                    return StrCmp(a.name, b.name) < 0;
                });
            for (uint32_t i = 0; i < group.Count(); i += 2, ++code) {
                // Zeroed first, so an odd last skill leaves skillId 0 in the second half, which
                // the row treats as empty.
                StoreSkillEntry pair[2]{};
                pair[0] = group[i];
                if (i + 1 < group.Count())
                    pair[1] = group[i + 1];
                if (const FrameId row = CtlFrameListGetItemFrameId(view, code))
                    FrameSendMsg(row, STORE_SKILL_ROW_MSG_SET, pair, nullptr);
            }
        }
    }
}

// ---------------------------------------------------------- header

class CStoreSkillListHeader : public CUiCtlInstance {
public:
    // The create message points to the profession number, passed as a pointer-sized value. A
    // number outside the text table leaves the header without text and logs a warning.
    void OnCreate(const void *msg) override {
        const uint32_t profession = uint32_t(*static_cast<const uintptr_t *>(msg));
        const FrameId text = FrameCreate(m_frameId, 0, 0, CtlTextProc, 0, nullptr);
        FrameSetTextStyle(text, TITLE_TEXT_STYLE);
        if (profession < STORE_SKILL_PROFESSIONS)
            CtlTextSetCodedText(text, TextEncodeId(s_storeProfessionTexts[profession]));
        else
            LogMsgA(LOG_WARNING, "Store: no profession %u for a skill group header", profession);
        const FrameId icon = FrameCreate(m_frameId, 0, 1, CtlImgProc, 0, nullptr);
        char16_t path[3];
        if (HGrMaterial material = StoreCreateArtMaterial(UiArtPath(ART_HEADER_ICON, path))) {
            CtlImgSetImage(icon, material, {HEADER_ICON_SIDE, HEADER_ICON_SIDE}, {1, 1}, {0, 0});
            GrMaterialClose(material);
        }
    }
    void OnLayout(const FrameMsgSize *msg) override {
        const float font = FrameGetFontHeight(m_frameId), h = font * 0.5f;
        FrameRect margins{0, 0, msg->width, msg->height};
        FrameMarginsShrink(font, FrameMarginsParams::TOP, &margins);
        FrameMarginsPlace(FrameGetChild(m_frameId, 0), 0x112, &margins, nullptr);
        FrameMarginsShrink(h, FrameMarginsParams::LEFT | FrameMarginsParams::RIGHT, &margins);
        FrameMarginsPlaceSized(FrameGetChild(m_frameId, 1), 0x30, &margins, HEADER_ICON_SIDE, HEADER_ICON_SIDE);
    }
    // Asks for the full width offered. The height is the taller of text and icon plus three font
    // heights: with a font height of 12 and text 14 high, that is 16 + 36 = 52.
    void OnMeasure(const FrameMsgMeasure *msg) override {
        const float font = FrameGetFontHeight(m_frameId);
        const FrameSize text = FrameGetPreferredSize(FrameGetChild(m_frameId, 0), msg->maxWidth, msg->maxHeight);
        msg->size[0] = msg->maxWidth;
        msg->size[1] = std::max(text.h, HEADER_ICON_SIDE) + 3 * font;
    }
};

// ---------------------------------------------------------- row

HFrameImageList s_overlaysSkills;

// Two halves, each with a skill id (0 when empty), an icon and a text child of the same index. Set
// stores the skills, OnTick waits for their icon files, and OnRebuildContent composes and draws
// the icons that are ready.
class CStoreSkillRow : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        for (uint32_t i = 0; i < 2; ++i) {
            // Each half gets an image list of its own because its picture is composed with the
            // overlays of that one skill. OnDestroy closes both lists.
            m_icons[i] = UiIconCreateImageList(1, 0);
            m_iconIndex[i] = FrameImageListAllocIndex(m_icons[i]);
            FrameCreate(m_frameId, 0, int32_t(i), CtlTextProc, 0, nullptr);
        }
        FrameRegisterMsg(m_frameId, FRAME_MSG_TICK);
    }
    void OnDestroy() override {
        for (HFrameImageList &list : m_icons) {
            if (list)
                FrameImageListClose(list);
            list = nullptr;
        }
    }
    // Polls for icon files that were not there when Set ran. The ready mark ends the polling for
    // that half, so the redraw is requested once per skill.
    void OnTick(const FrameMsgTick *) override {
        for (uint32_t i = 0; i < 2; ++i) {
            if (m_skillId[i] && !m_iconReady[i] && StoreFileIsReady(UiSkillGetIconFile(m_skillId[i]))) {
                m_iconReady[i] = 1;
                FrameInvalidate(m_frameId);
            }
        }
    }
    void OnRebuildContent(const FrameMsgPaint *msg) override {
        const float h = FrameGetFontHeight(m_frameId) * 0.5f;
        for (uint32_t i = 0; i < 2; ++i) {
            if (!m_skillId[i] || !m_iconReady[i])
                continue;
            char16_t path[3];
            if (HGrTexture texture = GrTextureCreateFromFile(UiArtPath(UiSkillGetIconFile(m_skillId[i]), path), 48)) {
                FrameImageListSetImage(m_icons[i], m_iconIndex[i], texture, {4, 4}, 0, 0);
                GrTextureClose(texture);
            }
            // The overlays are copied after the skill's picture, into the same image index. The
            // elite overlay is added for flagged skills alone.
            if (s_overlaysSkills) {
                FrameImageListCopyImage(m_icons[i], m_iconIndex[i], s_overlaysSkills, OVERLAY_FRAME, 2);
                if (ConstSkillGet(m_skillId[i]).flags & SKILL_FLAG_ELITE)
                    FrameImageListCopyImage(m_icons[i], m_iconIndex[i], s_overlaysSkills, OVERLAY_ELITE, 3);
            }
            // The halves start at 0 and at half the width: in a row 400 wide, the icons sit at x 0
            // and x 200.
            const float x = msg->width * float(i) * 0.5f;
            const FrameRect square{x, h, x + ICON_SIDE, h + ICON_SIDE};
            FrameContentAddImage(m_frameId, &square, m_icons[i], m_iconIndex[i], 1, nullptr);
        }
    }
    void OnLayout(const FrameMsgSize *msg) override {
        const float h = FrameGetFontHeight(m_frameId) * 0.5f;
        const FrameRect r{0, 0, msg->width, msg->height};
        const float mid = r.x0 + (r.x1 - r.x0) * 0.5f;
        for (uint32_t i = 0; i < 2; ++i) {
            if (!m_skillId[i])
                continue;
            // The text starts past the icon. With a font height of 16 and a row 400 wide, the
            // second text begins at 200 + 8 + 32 = 240. An empty half is skipped, as Set has
            // blanked its text.
            FrameRect margins = i == 0 ? FrameRect{r.x0, r.y0, mid, r.y1} : FrameRect{mid, r.y0, r.x1, r.y1};
            FrameMarginsShrink(h, FrameMarginsParams::BOTTOM, &margins);
            FrameMarginsShrink(h + ICON_SIDE, FrameMarginsParams::LEFT, &margins);
            FrameMarginsPlace(FrameGetChild(m_frameId, int32_t(i)), 6, &margins, nullptr);
        }
    }
    // Names are measured in the width that OnLayout leaves them: 400 wide with a font height of 16
    // gives 200 - 8 - 32 = 160. The row is at least h + ICON_SIDE high, here 40, and a name 40
    // high raises it to 48.
    void OnMeasure(const FrameMsgMeasure *msg) override {
        const float h = FrameGetFontHeight(m_frameId) * 0.5f;
        const float half = std::max(0.0f, msg->maxWidth * 0.5f - h - ICON_SIDE);
        float height = h + ICON_SIDE;
        for (uint32_t i = 0; i < 2; ++i) {
            if (m_skillId[i])
                height = std::max(height, FrameGetPreferredSize(FrameGetChild(m_frameId, int32_t(i)), half,
                                                                msg->maxHeight)
                                                  .h +
                                              h);
        }
        msg->size[0] = msg->maxWidth;
        msg->size[1] = height;
    }

    // An id at or above SKILLS becomes 0, so the other methods can use the stored ids for table
    // lookups without checking them again. The layout is invalidated as well as the content, since
    // a longer name can need a higher row.
    void Set(const StoreSkillEntry *pair) {
        for (uint32_t i = 0; i < 2; ++i) {
            const uint32_t skill = pair[i].skillId < SKILLS ? pair[i].skillId : 0;
            m_skillId[i] = skill;
            m_iconReady[i] = skill && StoreFileIsReady(UiSkillGetIconFile(skill)) ? 1 : 0;
            const FrameId text = FrameGetChild(m_frameId, int32_t(i));
            if (skill) {
                char16_t name[STORE_SKILL_NAME_CHARS];
                StrCopy(name, pair[i].name, STORE_SKILL_NAME_CHARS);
                CtlTextSetText(text, name);
                const uint32_t colour = (ConstSkillGet(skill).flags & SKILL_FLAG_ELITE) ? NAME_COLOUR_ELITE : NAME_COLOUR;
                FrameSendMsg(text, CTLTEXT_MSG_SET_COLOR, &colour, nullptr);
            } else {
                CtlTextSetText(text, u"");
            }
        }
        FrameInvalidate(m_frameId);
        FrameInvalidateLayout(m_frameId);
    }
    StoreSkillRowView View() const { return {{m_skillId[0], m_skillId[1]}}; }

private:
    uint32_t m_skillId[2] = {};
    uint32_t m_iconReady[2] = {};
    HFrameImageList m_icons[2] = {};
    uint32_t m_iconIndex[2] = {};
};

}  // namespace

// The store id travels in the message pointer itself, so msg is converted here and not
// dereferenced. A fill that comes while the frame has no instance is dropped, and out stays as it
// was.
int32_t StoreSkillListProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == STORE_SKILL_MSG_FILL) {
        if (hdr->param && *hdr->param)
            UiCtlInstancePtr<CStoreSkillList>(hdr)->Fill(uint32_t(reinterpret_cast<uintptr_t>(msg)),
                                                         static_cast<StoreSkillCounts *>(out));
        return 0;
    }
    return UiCtlInstanceProc<CStoreSkillList>(hdr, msg, out);
}

int32_t StoreSkillListHeaderProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return UiCtlInstanceProc<CStoreSkillListHeader>(hdr, msg, out);
}

// The class messages create and close the overlay list that the rows share. They are handled ahead
// of the instance procedure and do not touch the frame's instance slot.
int32_t StoreSkillRowProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT: {
        // One overlay list for every row; a second would leak the first.
        ASSERTMSG(!s_overlaysSkills, "!s_overlaysSkills");
        char16_t path[3];
        s_overlaysSkills = FrameImageListCreate(GR_FORMAT_ARGB8888, 7, 18, {56, 56}, {256, 128},
                                                UiArtPath(ART_OVERLAYS, path), OVERLAY_IMAGES);
        return 0;
    }
    case FRAME_MSG_CLASS_SHUTDOWN:
        if (s_overlaysSkills)
            FrameImageListClose(s_overlaysSkills);
        s_overlaysSkills = nullptr;
        return 0;
    case STORE_SKILL_ROW_MSG_SET:
        if (msg && hdr->param && *hdr->param)
            UiCtlInstancePtr<CStoreSkillRow>(hdr)->Set(static_cast<const StoreSkillEntry *>(msg));
        return 0;
    // Answers 1 even when nothing was written, so the 1 tells that the message was handled, not
    // that the view was filled.
    case STORE_SKILL_ROW_MSG_GET:
        if (out && hdr->param && *hdr->param)
            *static_cast<StoreSkillRowView *>(out) = UiCtlInstancePtr<CStoreSkillRow>(hdr)->View();
        return 1;
    default:
        return UiCtlInstanceProc<CStoreSkillRow>(hdr, msg, out);
    }
}

// The class check comes before the message is sent, because another kind of frame, such as a group
// header, could give the same message number a different meaning.
bool StoreSkillRowGetView(FrameId row, StoreSkillRowView *view) {
    if (!row || !FrameIsValid(row) || !FrameHasClass(row, StoreSkillRowProc))
        return false;
    return FrameSendMsg(row, STORE_SKILL_ROW_MSG_GET, nullptr, view) == 1;
}
