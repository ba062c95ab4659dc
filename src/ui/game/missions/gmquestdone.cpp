/*
 * Celebrates a completed quest, mission or medal with an animated model drawn through its own
 * camera, a notes panel, a rewards panel and lines posted to a comm channel. A notification enters
 * at GmQuestCompleteProc; Celebrate turns its record into one common reward form, chooses the
 * model, and has the overlay instance replace what it was showing. The model and the panels each
 * run on their own timer, and a repeating check destroys the overlay once none of them is left.
 * The functions that choose models and build the reward text need no instance.
 */
#include "ui/game/missions/gmquestdone.h"

#include <vector>

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtllog.h"
#include "char/cli/charcliintlist.h"
#include "char/cli/charcliprogress.h"
#include "comm/commcli.h"
#include "const/constmission.h"
#include "const/programmer/constchar.h"
#include "engine/controls/ctltextml.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlapi.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"
#include "party/cli/pycliparty.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictltip.h"
#include "ui/game/missions/gmcinematic.h"

namespace {

constexpr uint32_t NORMALISED_MOUSE_STYLE = 0x40;
constexpr uint32_t NOTES_STYLES = 0x80100;
constexpr uint32_t REWARDS_STYLES = 0x100;
constexpr float CHECK_SECONDS = 1.0f;
// Frame y grows upwards, so the notes hang this far below the top inset and the rewards stand this
// far above the bottom one.
constexpr float NOTES_BELOW_TOP = 70, REWARDS_ABOVE_BOTTOM = 60;
// Offered as the available size when a panel is asked for its preferred one, so that the offer
// does not limit it.
constexpr float UNBOUNDED = 100000.0f;
// 1.3089970 is 75 degrees in radians.
constexpr float FIELD_OF_VIEW = 1.3089970f, FAR_PLANE = 1000;
constexpr uint32_t WHITE = 0xFFFFFFFF;
constexpr float LIGHT_DIRECTION[3] = {1, -1, 1};
// Up is minus z, so the eye stands 35 units above the origin and 250 away from it along y.
constexpr float EYE[3] = {0, 250, -35}, ORIGIN[3] = {0, 0, 0}, UP[3] = {0, 0, -1};
constexpr uint32_t MODEL_CREATE_FLAGS = 0x12, MODEL_SEQUENCE_FLAGS = 4;
constexpr float AMBIENT_INTENSITY = 0.5f;
// Longest celebration played; a celebration lasts a few seconds.
constexpr float MODEL_MAX_SECONDS = 60.0f;
// Words of a medal record; the overlay reads the first four.
constexpr uint32_t MEDAL_RECORD_WORDS = 8;

constexpr uint32_t SEQUENCE_QUEST = 0x35E6AE29;
constexpr uint32_t SEQUENCE_LOCATION = 0xD08981E2;
constexpr uint32_t FILE_QUEST = 301094, FILE_QUEST_POSTED = 301107, FILE_PARTY = 293044;
constexpr uint32_t FILE_MEDAL_WORLD_2 = 175190, FILE_MEDAL_WORLDS_4_5 = 229493,
                   FILE_MISSION = GM_QUEST_DONE_FILE_MISSION;
constexpr uint32_t SEQUENCE_MEDAL_1_PARTY = 0xEED59343, SEQUENCE_MEDAL_1 = 0x31E4DA33;
constexpr uint32_t SEQUENCE_MEDAL_2 = 0x36375250, SEQUENCE_MEDAL_3 = 0x3000A470;
// SEQUENCE_BOTH has the same value as medal 2's sequence; it is chosen only together with
// FILE_PARTY.
constexpr uint32_t SEQUENCE_BOTH = 0x36375250, SEQUENCE_PRIMARY = GM_QUEST_DONE_MISSION_SEQUENCES[0],
                   SEQUENCE_SECONDARY = GM_QUEST_DONE_MISSION_SEQUENCES[1];
// The AFTER sequences are for a flag gained when the other one was already held before this
// completion.
constexpr uint32_t SEQUENCE_PRIMARY_AFTER = GM_QUEST_DONE_MISSION_SEQUENCES[2],
                   SEQUENCE_SECONDARY_AFTER = GM_QUEST_DONE_MISSION_SEQUENCES[3];

// The medal's name as nested coded text.
const char16_t *ConstCharGetMissionMedalText(uint32_t kind) {
    return TextEncodeId(ConstCharGetMissionMedalNameId(kind));
}

// The current mission's world, or false outside a known mission.
bool CurrentWorld(uint32_t *world, uint32_t *nameId) {
    const uint32_t mission = MissionCliGetMissionId();
    // On failure the outputs are left as they were, so callers set them to 0 first.
    if (mission >= MISSIONS)
        return false;
    const ConstMission &record = ConstMissionGetClientData(mission);
    *world = record.world;
    *nameId = record.nameId;
    return true;
}

// The rewards of a notification, checked: a simple reward stands alone,
// the others are medals 1..3.
std::vector<GmQuestCompleteReward> CheckRewards(const GmQuestCompleteReward *rewards, uint32_t rewardCount) {
    std::vector<GmQuestCompleteReward> kept;
    if (!rewardCount || !rewards)
        return kept;
    // The first entry alone decides which form the list has. A list that starts with anything else
    // goes through the medal range check entry by entry.
    const bool isSimpleReward = rewards[0].kind == GM_QUEST_DONE_REWARD_SIMPLE;
    if (isSimpleReward) {
        if (rewardCount > 1)
            LogMsgA(2, "Completion: a simple reward came with %u others; only it is shown", rewardCount - 1);
        kept.push_back(rewards[0]);
        return kept;
    }
    for (uint32_t i = 0; i < rewardCount; ++i) {
        // The kind later selects a medal name, so one out of range is dropped here, while the rest
        // keep their order.
        if (rewards[i].kind >= 1 && rewards[i].kind < CHAR_MISSION_MEDALS)
            kept.push_back(rewards[i]);
        else
            LogMsgA(2, "Completion: reward %u of kind %u skipped", i, rewards[i].kind);
    }
    return kept;
}

class CGmQuestComplete : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        FrameSetMouseFlags(id, 0, ~0u);
        // The loop relies on the notification ids being consecutive from QUEST to LOCATION. A new
        // one outside that range would need its own registration.
        for (uint32_t msg = GM_QUEST_DONE_MSG_QUEST; msg <= GM_QUEST_DONE_MSG_LOCATION; ++msg)
            FrameRegisterMsg(id, msg);
        // The first check comes a second after creation, which leaves time for a notification to
        // arrive. An overlay that has shown nothing by then destroys itself.
        FrameSetTimer(id, GM_QUEST_DONE_TIMER_CHECK, CHECK_SECONDS);
    }
    // The model and the light are handles held by this instance, not child frames, so they have to
    // be closed explicitly.
    void OnDestroy() override { GmQuestCompleteCloseModel(); }
    void OnCustomRender(const FrameMsgRender *render) override {
        if (!m_model)
            return;
        // The overlay's camera is its own: the projection, view and world
        // matrices of the frames drawn after it are kept.
        GrTransformPush(GR_TRANSFORM_PROJECTION);
        GrTransformPush(GR_TRANSFORM_VIEW);
        FrameSetProjection(ThisFrame(), FIELD_OF_VIEW, FAR_PLANE, 0);
        // Starting from the identity keeps whatever the view held before out of the overlay's
        // camera.
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, EYE, ORIGIN, UP);
        // Without a device the matrices and the model update still run, so the animation keeps its
        // time; only the device calls are skipped.
        const bool device = GrDeviceExists();
        const uint32_t black = 0;
        // Only depth is cleared: the picture already drawn stays, and the model is not hidden by
        // the depth of the scene behind it.
        if (device)
            GrDeviceClear(nullptr, DDI_CLEAR_DEPTH, &black);
        // The light is on only during this render, so that it does not shine on models drawn by
        // others.
        if (m_light)
            GrLightEnable(m_light);
        // The list borrows the model's graphics models: it is emptied, never
        // closed, and kept to spare an allocation each frame.
        m_grModels.Clear();
        ModelPushView();
        float viewPos[3], viewDir[3];
        // The view position and direction are derived from the matrices just set, so this has to
        // follow the projection and the look-at.
        GrTransformScreenToWorld(viewPos, 0, 0, false);
        GrTransformScreenToWorldDir(viewDir, 0, 0);
        ModelSetView(viewPos[0], viewPos[1], viewPos[2], viewDir[0], viewDir[1], viewDir[2]);
        // The update composes the model's placement on the world stack.
        GrTransformPush(GR_TRANSFORM_WORLD);
        // Advances the animation by the frame's elapsed time and collects in m_grModels what is to
        // be drawn.
        ModelUpdate(m_model, render->elapsed, &m_grModels, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        ModelPopView();
        if (m_grModels.Count()) {
            GrModelArraySetFrustum(m_grModels.Count(), m_grModels.Ptr());
            if (device) {
                // The fog is pushed and set to zero so that the scene's fog does not veil the
                // model, and popped again after the draw.
                GrDevicePushFog(nullptr);
                GrDeviceSetFog(nullptr, &black, 0, 0);
                GrDeviceSetHaze(nullptr, 0, 0);
                GrDeviceRenderModels(nullptr, m_grModels.Count(), m_grModels.Ptr(), 0);
                GrDevicePopFog(nullptr);
            }
        }
        // Emptied again after the draw, so no borrowed handle stays in the list once the model is
        // closed.
        m_grModels.Clear();
        if (m_light)
            GrLightDisable(m_light);
        // These pops match the two pushes at the top. A return added in between would leave the
        // overlay's camera to the frames drawn later.
        GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
        GrTransformPop(GR_TRANSFORM_VIEW, 1);
    }
    void OnLayout(const FrameMsgSize *size) override {
        FrameRect insets{0, 0, 0, 0};
        GmCinematicGetBarInsets(&insets);
        const FrameId id = ThisFrame();
        if (const FrameId notes = FrameGetChild(id, GM_QUEST_DONE_CHILD_NOTES)) {
            const FrameSize s = FrameGetPreferredSize(notes, UNBOUNDED, UNBOUNDED);
            // The position is the panel's lower left corner. For a 200 by 40 panel in an 800 by
            // 600 overlay with a top inset of 50, x is 400 - 100 = 300 and y is 600 - 50 - 70 - 40
            // = 440, which puts its top edge at 480.
            FrameSetRect(notes, {size->width / 2 - s.w / 2, size->height - insets.y1 - NOTES_BELOW_TOP - s.h}, s);
        }
        if (const FrameId rewards = FrameGetChild(id, GM_QUEST_DONE_CHILD_REWARDS)) {
            const FrameSize s = FrameGetPreferredSize(rewards, UNBOUNDED, UNBOUNDED);
            // Here the bottom edge is fixed, so a taller rewards panel grows upwards.
            FrameSetRect(rewards, {size->width / 2 - s.w / 2, insets.y0 + REWARDS_ABOVE_BOTTOM}, s);
        }
    }
    void OnTimer(const FrameMsgTimer *timer) override {
        const FrameId id = ThisFrame();
        switch (timer->code) {
        case GM_QUEST_DONE_TIMER_MODEL:
            GmQuestCompleteCloseModel();
            break;
        case GM_QUEST_DONE_TIMER_NOTES:
        case GM_QUEST_DONE_TIMER_REWARDS: {
            const int32_t child =
                timer->code == GM_QUEST_DONE_TIMER_NOTES ? GM_QUEST_DONE_CHILD_NOTES : GM_QUEST_DONE_CHILD_REWARDS;
            // The panel is destroyed by the end of its fade, not at once, so until then it still
            // counts as a child for the check below.
            if (const FrameId panel = FrameGetChild(id, child))
                FrameFade(panel, 1, 0, GM_QUEST_DONE_FADE_SECONDS, FRAME_FADE_DESTROY);
            break;
        }
        case GM_QUEST_DONE_TIMER_CHECK:
            // The overlay goes only when the model and both panels are gone; otherwise the check
            // is set for another second. No member is used after the destroy.
            if (!m_model && !FrameGetChild(id, GM_QUEST_DONE_CHILD_NOTES) &&
                !FrameGetChild(id, GM_QUEST_DONE_CHILD_REWARDS))
                FrameDestroy(id);
            else
                FrameSetTimer(id, GM_QUEST_DONE_TIMER_CHECK, CHECK_SECONDS);
            break;
        default:
            break;
        }
    }

    // Replaces the model being played. Every failure ends with neither a model nor its timer, so a
    // model that is kept always has a timer to end it. A missing light is no failure.
    void GmQuestCompleteStartModel(uint32_t file, uint32_t sequence) {
        GmQuestCompleteCloseModel();
        char16_t path[3];
        BuildArchiveFilePath(file, path);
        m_model = ModelCreateEx(path, ORIGIN, MODEL_CREATE_FLAGS, nullptr);
        if (!m_model) {
            LogMsgA(2, "Completion: model file %u does not open", file);
            return;
        }
        ModelSetSequence(m_model, sequence, MODEL_SEQUENCE_FLAGS);
        const uint32_t color = WHITE;
        m_light = GrLightCreate(0, &color, 1.0f);
        if (m_light) {
            GrLightSetDirection(m_light, LIGHT_DIRECTION, false);
            GrLightSetAmbient(m_light, &color, AMBIENT_INTENSITY);
            // Kept off until OnCustomRender switches it on for its own draw.
            GrLightDisable(m_light);
        } else {
            LogMsgA(2, "Completion: no light for model file %u; it plays unlit", file);
        }
        // A model without the named sequence has nothing to play (the file
        // comes from the archive, so this is logged, not asserted).
        uint32_t count = 0, first = 0;
        ModelFindSequences(m_model, sequence, &count, &first);
        ModelSequenceInfo info{};
        // The index is meaningful only when at least one sequence was found, so the info is read
        // only then.
        if (count)
            ModelGetSequenceInfo(m_model, first, &info);
        if (!count) {
            LogMsgA(2, "Completion: model file %u has no sequence 0x%X", file, sequence);
            GmQuestCompleteCloseModel();
            return;
        }
        float seconds = info.seconds;
        // Written as a negation so that NaN is refused along with negative lengths: any comparison
        // with NaN is false. A length of zero passes.
        if (!(seconds >= 0)) {
            LogMsgA(2, "Completion: model file %u gives sequence 0x%X a length of %g s", file, sequence,
                    double(seconds));
            GmQuestCompleteCloseModel();
            return;
        }
        // The length is the file's: one that would keep the model over the
        // screen (and the overlay open) for good is cut short.
        if (!(seconds <= MODEL_MAX_SECONDS)) {
            LogMsgA(2, "Completion: model file %u gives sequence 0x%X a length of %g s; it plays %g s", file,
                    sequence, double(seconds), double(MODEL_MAX_SECONDS));
            // An infinite length ends up here too; a sequence of 90 s is closed after 60.
            seconds = MODEL_MAX_SECONDS;
        }
        FrameSetTimer(ThisFrame(), GM_QUEST_DONE_TIMER_MODEL, seconds);
    }
    // Can be called in any state. The timer is killed first so that an old deadline cannot close
    // the next model, and the handles are cleared so that a second call closes nothing twice.
    void GmQuestCompleteCloseModel() {
        FrameKillTimer(ThisFrame(), GM_QUEST_DONE_TIMER_MODEL);
        if (m_model)
            HandleClose(HandleToRec(m_model));
        m_model = nullptr;
        if (m_light)
            HandleClose(HandleToRec(m_light));
        m_light = nullptr;
    }
    void GmQuestCompleteShowNotes(const char16_t *notes) {
        const FrameId id = ThisFrame();
        // The old panel's deadline must go with it, or it would fade the new panel too early.
        FrameKillTimer(id, GM_QUEST_DONE_TIMER_NOTES);
        // A loop, because a panel that is still fading out keeps its child code and more than one
        // may be there.
        while (const FrameId old = FrameGetChild(id, GM_QUEST_DONE_CHILD_NOTES))
            FrameDestroy(old);
        if (!notes)
            return;
        // Notes that fail this check leave no panel at all, since the old one is already
        // destroyed.
        if (!TextValidateCoded(notes)) {
            LogMsgA(2, "Completion: notes that are not coded text are left out");
            return;
        }
        // The panel is created from a pointer into this copy, not into the caller's record. The
        // string is overwritten only after the panel made from its former content is gone.
        m_notes = notes;
        if (!ShowPanel(GM_QUEST_DONE_CHILD_NOTES, NOTES_STYLES, m_notes.c_str(), GM_QUEST_DONE_TIMER_NOTES))
            return;
        CommPostCodedText(GM_QUEST_DONE_CHANNEL, m_notes.c_str());
    }
    void GmQuestCompleteShowRewards(const GmQuestCompleteReward *rewards, uint32_t count, bool post) {
        const FrameId id = ThisFrame();
        FrameKillTimer(id, GM_QUEST_DONE_TIMER_REWARDS);
        while (const FrameId old = FrameGetChild(id, GM_QUEST_DONE_CHILD_REWARDS))
            FrameDestroy(old);
        // Everything below works on the checked list. If nothing is left of it, the old panel is
        // gone and no new one appears.
        const std::vector<GmQuestCompleteReward> kept = CheckRewards(rewards, count);
        if (kept.empty())
            return;
        m_codedRewardsBlurb = GmQuestCompleteRewardsText(kept.data(), uint32_t(kept.size()));
        const char16_t *codedRewardsBlurb = m_codedRewardsBlurb.c_str();
        if (!ShowPanel(GM_QUEST_DONE_CHILD_REWARDS, REWARDS_STYLES, codedRewardsBlurb, GM_QUEST_DONE_TIMER_REWARDS))
            return;
        // A caller that passes false gets the panel without any line in the channel.
        if (!post)
            return;
        // A simple reward posts the very text of the panel; medals get one line each below, which
        // also names the mission.
        if (kept[0].kind == GM_QUEST_DONE_REWARD_SIMPLE) {
            CommPostCodedText(GM_QUEST_DONE_CHANNEL, codedRewardsBlurb);
            return;
        }
        uint32_t world = 0, nameId = 0;
        CurrentWorld(&world, &nameId);
        for (const GmQuestCompleteReward &r : kept) {
            CommPostCodedText(GM_QUEST_DONE_CHANNEL,
                              TextEncode(GM_QUEST_DONE_TEXT_MEDAL_CHAT, TEXT_PARAM_NUM1, r.amounts[0],
                                         TEXT_PARAM_NUM1 + 1, r.amounts[1], TEXT_PARAM_NUM1 + 2, r.amounts[2],
                                         TEXT_PARAM_CODED1, ConstCharGetMissionMedalText(r.kind), TEXT_PARAM_CODED1 + 1,
                                         TextEncodeId(nameId), TEXT_PARAM_NONE));
        }
    }
    HModel Model() const { return m_model; }

private:
    bool ShowPanel(int32_t code, uint32_t styles, const char16_t *coded, int32_t timer) {
        const FrameId id = ThisFrame();
        // The coded text goes in as a bare pointer, which is why both callers hold it in a member
        // string.
        const FrameId panel = FrameCreate(id, styles, code, CtlTextMlProc, reinterpret_cast<uintptr_t>(coded), nullptr);
        if (!panel)
            return false;
        FrameSetMouseFlags(panel, 0, ~0u);
        FramePushClass(panel, UiCtlTipProc, 0);
        FrameFade(panel, 0, 1, GM_QUEST_DONE_FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
        // The timer belongs to the overlay, not to the panel, so destroying a panel does not stop
        // it and the callers kill it themselves. It starts together with the fade-in, so that time
        // is part of the panel's life.
        FrameSetTimer(id, timer, GM_QUEST_DONE_PANEL_SECONDS);
        return true;
    }

    HModel m_model = nullptr;
    HGrLight m_light = nullptr;
    TArray<HGrModel> m_grModels;
    std::u16string m_notes, m_codedRewardsBlurb;
};

std::vector<GmQuestCompleteReward> SimpleRewards(const UiRewardList *list) {
    std::vector<GmQuestCompleteReward> out;
    // The pointer is tested in the loop condition, so a count without entries gives an empty list
    // and the log line below instead of a read through null.
    for (uint32_t i = 0; list->entries && i < list->count; ++i) {
        const UiRewardEntry &e = list->entries[i];
        out.push_back({e.kind, {e.first, e.second, e.third}});
    }
    if (list->count && !list->entries)
        LogMsgA(2, "Completion: %u rewards without their records", list->count);
    return out;
}

// A mission completed without a medal: the model by the completion flags,
// then the flag lines and the rewards.
void GmQuestCompleteMissionNonMedal(CGmQuestComplete *self, const UiRewardList *list,
                                    const std::vector<GmQuestCompleteReward> &rewards) {
    // flagsA holds what was achieved before this completion and flagsB what it added; the choice
    // of model needs both.
    const uint32_t completionFlagsPrevious = list->flagsA, completionFlagsGained = list->flagsB;
    uint32_t world = 0, nameId = 0, file = 0, sequence = 0;
    // Outside a known mission a model already playing is left alone, whereas a known mission for
    // which no model fits closes it.
    if (!CurrentWorld(&world, &nameId))
        LogMsgA(2, "Completion: a mission outside a known mission");
    else if (GmQuestCompleteMissionModel(completionFlagsPrevious, completionFlagsGained, world, PartyCliHasFlag10(),
                                         &file, &sequence))
        self->GmQuestCompleteStartModel(file, sequence);
    else
        self->GmQuestCompleteCloseModel();
    // This notification has no notes; the null removes a panel left over from an earlier one.
    self->GmQuestCompleteShowNotes(nullptr);
    // Gaining both flags at once posts both lines, primary first, ahead of the reward lines.
    if (completionFlagsGained & COMPLETION_FLAG_PRIMARY)
        CommPostCodedText(GM_QUEST_DONE_CHANNEL, TextEncodeId(GM_QUEST_DONE_TEXT_PRIMARY));
    if (completionFlagsGained & COMPLETION_FLAG_SECONDARY)
        CommPostCodedText(GM_QUEST_DONE_CHANNEL, TextEncodeId(GM_QUEST_DONE_TEXT_SECONDARY));
    self->GmQuestCompleteShowRewards(rewards.data(), uint32_t(rewards.size()), true);
}

void Celebrate(CGmQuestComplete *self, uint32_t code, const void *msg) {
    if (!msg) {
        LogMsgA(2, "Completion: notification 0x%X without its record", code);
        return;
    }
    // Only the medal notification carries a UiRecordList; the others carry a UiRewardList. The
    // cast has to follow the message id, as nothing in the record is checked to tell them apart.
    if (code == GM_QUEST_DONE_MSG_MEDAL) {
        const auto *list = static_cast<const UiRecordList *>(msg);
        uint32_t world = 0, nameId = 0, file = 0, sequence = 0;
        if (!CurrentWorld(&world, &nameId))
            LogMsgA(2, "Completion: a medal outside a known mission");
        else if (GmQuestCompleteMedalModel(uint32_t(list->a), world, PartyCliHasFlag10(), &file, &sequence))
            self->GmQuestCompleteStartModel(file, sequence);
        else
            self->GmQuestCompleteCloseModel();
        self->GmQuestCompleteShowNotes(list->data);
        std::vector<GmQuestCompleteReward> rewards;
        for (uintptr_t i = 0; list->records && i < list->count; ++i) {
            // The records are one flat array of words: record 2 starts at word 16. Word 0 is the
            // medal and words 1 to 3 are its amounts; the other four are skipped.
            const uint32_t *w = list->records + i * MEDAL_RECORD_WORDS;
            rewards.push_back({w[0], {w[1], w[2], w[3]}});
        }
        if (list->count && !list->records)
            LogMsgA(2, "Completion: %u medal rewards without their records", uint32_t(list->count));
        self->GmQuestCompleteShowRewards(rewards.data(), uint32_t(rewards.size()), true);
        return;
    }
    const auto *list = static_cast<const UiRewardList *>(msg);
    const std::vector<GmQuestCompleteReward> rewards = SimpleRewards(list);
    if (code == GM_QUEST_DONE_MSG_MISSION) {
        GmQuestCompleteMissionNonMedal(self, list, rewards);
        return;
    }
    // Three notifications are left at this point, and the location one takes the last file and a
    // sequence of its own.
    const uint32_t file = code == GM_QUEST_DONE_MSG_QUEST            ? FILE_QUEST
                          : code == GM_QUEST_DONE_MSG_QUEST_POSTED ? FILE_QUEST_POSTED
                                                                   : FILE_PARTY;
    self->GmQuestCompleteStartModel(file, code == GM_QUEST_DONE_MSG_LOCATION ? SEQUENCE_LOCATION : SEQUENCE_QUEST);
    self->GmQuestCompleteShowNotes(nullptr);
    // The plain quest notification shows its rewards without posting them; the posted quest and
    // the location do both.
    self->GmQuestCompleteShowRewards(rewards.data(), uint32_t(rewards.size()), code != GM_QUEST_DONE_MSG_QUEST);
}

}  // namespace

// Chooses the file by flag and world and the sequence by medal. The outputs are written only when
// it returns true.
bool GmQuestCompleteMedalModel(uint32_t medal, uint32_t world, bool flag10, uint32_t *file, uint32_t *sequence) {
    if (medal == CHAR_MISSION_MEDAL_NONE || medal >= CHAR_MISSION_MEDALS) {
        LogMsgA(2, "Completion: medal %u out of range", medal);
        return false;
    }
    // Medals are accepted in worlds 2, 4 and 5 only, even when the flag makes the file independent
    // of the world.
    const bool world2 = world == 2, world45 = world == 4 || world == 5;
    if (!world2 && !world45) {
        LogMsgA(2, "Completion: a medal in world %u", world);
        return false;
    }
    *file = flag10 ? FILE_PARTY : world2 ? FILE_MEDAL_WORLD_2 : FILE_MEDAL_WORLDS_4_5;
    // Only medal 1 has a different sequence in the party file. Medal 1 in world 4 gives file
    // 229493 with 0x31E4DA33, but with the flag set file 293044 with 0xEED59343.
    const uint32_t first = flag10 ? SEQUENCE_MEDAL_1_PARTY : SEQUENCE_MEDAL_1;
    *sequence = medal == 1 ? first : medal == 2 ? SEQUENCE_MEDAL_2 : SEQUENCE_MEDAL_3;
    return true;
}

bool GmQuestCompleteMissionModel(uint32_t previous, uint32_t gained, uint32_t world, bool flag10, uint32_t *file,
                                 uint32_t *sequence) {
    const uint32_t both = COMPLETION_FLAG_PRIMARY | COMPLETION_FLAG_SECONDARY;
    // Other bits in gained are ignored. At least one of the two flags must be new, whatever was
    // held before.
    if (!(gained & both)) {
        LogMsgA(2, "Completion: a mission completed without a gained flag (0x%X)", gained);
        return false;
    }
    // Leaves worlds 0 and 1, the ones without medals.
    if (world > 1) {
        LogMsgA(2, "Completion: a mission without medal in world %u", world);
        return false;
    }
    if (flag10) {
        *file = FILE_PARTY;
        // The party file shows the total held after this completion: primary from before plus
        // secondary now plays the sequence for both.
        const uint32_t held = (previous | gained) & both;
        *sequence = held == both                      ? SEQUENCE_BOTH
                    : held == COMPLETION_FLAG_PRIMARY ? SEQUENCE_PRIMARY
                                                      : SEQUENCE_SECONDARY;
        return true;
    }
    *file = FILE_MISSION;
    // Primary is tested first, so gaining both flags at once with nothing held before plays
    // SEQUENCE_PRIMARY. Gaining secondary with primary already held plays
    // SEQUENCE_SECONDARY_AFTER.
    if (gained & COMPLETION_FLAG_PRIMARY)
        *sequence = (previous & COMPLETION_FLAG_SECONDARY) ? SEQUENCE_PRIMARY_AFTER : SEQUENCE_PRIMARY;
    else
        *sequence = (previous & COMPLETION_FLAG_PRIMARY) ? SEQUENCE_SECONDARY_AFTER : SEQUENCE_SECONDARY;
    return true;
}

std::u16string GmQuestCompleteRewardsText(const GmQuestCompleteReward *rewards, uint32_t count) {
    // The check is repeated because this function can also be called directly with an unchecked
    // list.
    const std::vector<GmQuestCompleteReward> kept = CheckRewards(rewards, count);
    if (kept.empty())
        return {};
    if (kept[0].kind == GM_QUEST_DONE_REWARD_SIMPLE) {
        const uint32_t a = kept[0].amounts[0], b = kept[0].amounts[1], c = kept[0].amounts[2];
        // The first amount decides alone: when it is zero the text says there is no reward,
        // whatever the other two hold.
        if (!a)
            return TextEncodeId(GM_QUEST_DONE_TEXT_NO_REWARD);
        // The second and third amounts are optional, and each combination has its own text with
        // its numbers closed up. Amounts 500, 0 and 3 pass over the first two cases and use the AC
        // text, with 500 as the first number and 3 as the second.
        if (b && c)
            return TextEncode(GM_QUEST_DONE_TEXT_ABC, TEXT_PARAM_NUM1, a, TEXT_PARAM_NUM1 + 1, b, TEXT_PARAM_NUM1 + 2,
                              c, TEXT_PARAM_NONE);
        if (b)
            return TextEncode(GM_QUEST_DONE_TEXT_AB, TEXT_PARAM_NUM1, a, TEXT_PARAM_NUM1 + 1, b, TEXT_PARAM_NONE);
        if (c)
            return TextEncode(GM_QUEST_DONE_TEXT_AC, TEXT_PARAM_NUM1, a, TEXT_PARAM_NUM1 + 1, c, TEXT_PARAM_NONE);
        return TextEncode(GM_QUEST_DONE_TEXT_A, TEXT_PARAM_NUM1, a, TEXT_PARAM_NONE);
    }
    std::u16string text = TextEncodeId(GM_QUEST_DONE_TEXT_MEDALS);
    for (const GmQuestCompleteReward &r : kept) {
        // The break goes before each medal, which separates the first from the heading and leaves
        // none at the end.
        text = TextConcatId(text.c_str(), GM_QUEST_DONE_TEXT_BREAK);
        const char16_t *medal = ConstCharGetMissionMedalText(r.kind);
        text = TextConcat(text.c_str(), GM_QUEST_DONE_TEXT_MEDAL, TEXT_PARAM_NUM1, r.amounts[0], TEXT_PARAM_NUM1 + 1,
                          r.amounts[1], TEXT_PARAM_NUM1 + 2, r.amounts[2], TEXT_PARAM_CODED1, medal, TEXT_PARAM_NONE);
    }
    return text;
}

int32_t GmQuestCompleteProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->styles |= NORMALISED_MOUSE_STYLE;
        return 0;
    case GM_QUEST_DONE_MSG_QUEST:
    case GM_QUEST_DONE_MSG_QUEST_POSTED:
    case GM_QUEST_DONE_MSG_MEDAL:
    case GM_QUEST_DONE_MSG_MISSION:
    case GM_QUEST_DONE_MSG_LOCATION:
        // The notifications are handled here instead of by the instance's virtual methods, and the
        // record pointer may be null: Celebrate checks it.
        Celebrate(UiCtlInstancePtr<CGmQuestComplete>(hdr), hdr->msgId, msg);
        return 0;
    case GM_QUEST_DONE_MSG_GET_MODEL:
        *static_cast<HModel *>(out) = UiCtlInstancePtr<CGmQuestComplete>(hdr)->Model();
        return 0;
    default:
        // The remaining messages, such as creation, layout, timers and rendering, go through the
        // shared instance code to the On methods of the class.
        return UiCtlInstanceProc<CGmQuestComplete>(hdr, msg, out);
    }
}

HModel GmQuestCompleteGetModel(FrameId overlay) {
    // Stays null if the overlay does not answer. The handle returned is still the overlay's: the
    // caller must not close it, and the overlay closes it when the model timer fires or another
    // notification replaces it.
    HModel model = nullptr;
    FrameSendMsg(overlay, GM_QUEST_DONE_MSG_GET_MODEL, nullptr, &model);
    return model;
}
