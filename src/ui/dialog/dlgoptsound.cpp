/*
 * Builds the sound page and keeps three things in step: its controls, the sound manager and the
 * preferences. On creation the page makes its children, lays them out by child code and then loads
 * their values. A child's notification is clamped or inverted as needed, applied to the sound
 * manager and stored as a preference, while restoring defaults resets the manager, copies its
 * values to the preferences and loads the controls again. The table of volume rows drives
 * building, layout, loading and storing alike. The dynamic-music indicator is a separate control
 * whose image list is shared by its instances.
 */
#include "ui/dialog/dlgoptsound.h"

#include <algorithm>
#include <iterator>

#include "base/rtl/rtlfile.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlimagelist.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtip.h"
#include "engine/sound/sndmain.h"
#include "engine/text/textapi.h"
#include "pref/prapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlinstance.h"
#include "ui/uitip.h"

namespace {

using Ui::CLayout;

constexpr uint32_t TEXT_HEADER = 1410;
constexpr uint32_t TEXT_FOCUS = 50543;
constexpr uint32_t TEXT_NOTE_1 = 1414;
constexpr uint32_t TEXT_NOTE_2 = 50541;
constexpr uint32_t TEXT_QUALITY = 50542;
constexpr uint32_t TEXT_STEREO = 83476;
constexpr uint32_t TEXT_HARDWARE_3D = 38707;
constexpr uint32_t TEXT_EAX = 38708;
constexpr uint32_t TEXT_DEFAULTS = 22;
constexpr uint32_t TEXT_SPEAKERS_FIRST = 83472;  // configurations 1-4

// These codes fill the gap between the focus box (13) and the quality slider (17). They must stay
// distinct from the codes in the header, since children are found by code.
constexpr int32_t CODE_NOTE_1 = 14;
constexpr int32_t CODE_NOTE_2 = 15;
constexpr int32_t CODE_QUALITY_LABEL = 16;

constexpr uint32_t STYLE_LABEL = 0x300;
constexpr uint32_t STYLE_BOX = 0x8300;
constexpr uint32_t STYLE_BUTTON = 0x220300;
constexpr int32_t TEXT_STYLE_HEADER = 8;
constexpr int32_t VOLUME_MAX = 100;
constexpr int32_t QUALITY_MAX = 4;
constexpr float DEFAULT_MASTER = 1.0f;
constexpr float BOX_INDENT = 20;
constexpr float GAP_BEFORE_BOXES = 3;
constexpr uint32_t DYN_MUSIC_LAYER = 1;

// Preferences.
constexpr uint32_t FLAG_EAX = 54;
constexpr uint32_t FLAG_GLOBAL_FOCUS = 55;
constexpr uint32_t FLAG_HARDWARE_3D = 56;
constexpr uint32_t FLAG_OPTIMIZE_STEREO = 78;
constexpr uint32_t VALUE_SOUND_QUALITY = 19;
constexpr uint32_t VALUE_VOL_BACKGROUND = 24;
constexpr uint32_t VALUE_VOL_DIALOG = 25;
constexpr uint32_t VALUE_VOL_EFFECT = 26;
constexpr uint32_t VALUE_VOL_MUSIC = 27;
constexpr uint32_t VALUE_VOL_UI = 28;
constexpr uint32_t VALUE_VOL_MASTER = 39;

// A volume slider: its label, the sound type it sets (none for the master
// volume) and the preference that keeps it.
struct VolumeRow {
    // The child code of the slider. The label takes the code one below it, so that code must stay
    // free: the music slider is 4 and its label 3.
    int32_t slider;
    uint32_t labelText;
    int32_t type;
    uint32_t pref;
};
// Not a sound type: rows are tested for it before the type is cast to unsigned and handed to the
// sound manager.
constexpr int32_t TYPE_MASTER = -1;
// The order here is the order of the rows on the page, from top to bottom.
constexpr VolumeRow s_volumes[] = {
    {DLG_OPT_SOUND_MASTER, 78870, TYPE_MASTER, VALUE_VOL_MASTER},
    {DLG_OPT_SOUND_MUSIC, 1413, SND_TYPE_MUSIC, VALUE_VOL_MUSIC},
    {DLG_OPT_SOUND_BACKGROUND, 1411, SND_TYPE_BACKGROUND, VALUE_VOL_BACKGROUND},
    {DLG_OPT_SOUND_EFFECT, 1412, SND_TYPE_EFFECT, VALUE_VOL_EFFECT},
    {DLG_OPT_SOUND_DIALOG, 38705, SND_TYPE_DIALOG, VALUE_VOL_DIALOG},
    {DLG_OPT_SOUND_UI, 38706, SND_TYPE_UI, VALUE_VOL_UI},
};

FrameId Child(FrameId page, int32_t code) {
    return FrameGetChild(page, code);
}

void CreateText(FrameId page, uint32_t styles, int32_t code, const CodedString *text) {
    FrameCreate(page, styles, code, CtlTextProc, reinterpret_cast<uintptr_t>(text), nullptr);
}

void CreateSlider(FrameId page, int32_t code, int32_t max) {
    // The range is set at creation, before DlgOptSoundLoad gives the slider a value.
    const FrameId slider = FrameCreate(page, 0, code, UiCtlSliderProc, 0, nullptr);
    const CtlSliderRange range{0, max};
    FrameSendMsg(slider, CTL_SLIDER_MSG_SET_RANGE, &range, nullptr);
}

void CreateBox(FrameId page, uint32_t styles, int32_t code, uint32_t textId) {
    const FrameId box = FrameCreate(page, styles, code, UiCtlBtnProc, 0, nullptr);
    CtlBtnSetCodedText(box, TextEncodeId(textId));
}

void SetSlider(FrameId page, int32_t code, int32_t value) {
    CtlSendMsg71Arg(Child(page, code), uintptr_t(value));
}

void SetBox(FrameId page, int32_t code, bool enabled, bool checked) {
    const FrameId box = Child(page, code);
    FrameEnable(box, enabled);
    FrameSendMsg(box, CTLBTN_MSG_SET_CHECKED, FrameMsgFromValue(checked), nullptr);
}

// A volume as the sliders and preferences show it: 0-100, truncated.
uint32_t Percent(float volume) {
    // A volume of 0.555 gives 55, not 56.
    return uint32_t(volume * 100);
}

const CodedString *SpeakerText() {
    const int config = SndGetSpeakerConfig();
    // Configuration 3 gives 83472 + 2 = 83474, while 0 or 5 falls back to the unknown text. The
    // name is itself a coded text, nested in the line as its first parameter. The line is made
    // once, when the page is built; loading the values again does not renew it.
    const uint32_t id = config >= 1 && config <= 4 ? TEXT_SPEAKERS_FIRST + uint32_t(config - 1)
                                                   : DLG_OPT_SOUND_TEXT_SPEAKERS_UNKNOWN;
    return TextEncode(DLG_OPT_SOUND_TEXT_SPEAKERS, TEXT_PARAM_CODED1, TextEncodeId(id), TEXT_PARAM_NONE);
}

// Brings the controls in line with the current settings, both on creation and after restoring
// defaults. The master volume is read from its preference, the other settings from the sound
// manager, so a new master value must be stored before this runs.
void DlgOptSoundLoad(FrameId page) {
    // The stored master volume has no upper clamp: a stored value past the
    // slider's range shows as full.
    const uint32_t master = std::min<uint32_t>(PrefGetValue(VALUE_VOL_MASTER), VOLUME_MAX);
    SetSlider(page, DLG_OPT_SOUND_MASTER, int32_t(master));
    for (const VolumeRow &row : s_volumes)
        if (row.type != TYPE_MASTER)
            SetSlider(page, row.slider, int32_t(Percent(SndGetTypeVolume(uint32_t(row.type)))));
    // The box means the opposite of the setting: it is checked while global focus is off.
    // DlgOptSoundOnNotify inverts it back.
    SetBox(page, DLG_OPT_SOUND_FOCUS, true, !SndGetGlobalFocus());
    SetSlider(page, DLG_OPT_SOUND_QUALITY, std::clamp(SndGetQuality(), 0, QUALITY_MAX));
    const bool has3d = SndDeviceHas3dHardware();
    const bool hardware3d = SndGetHardware3d();
    // Without 3-D hardware the box is disabled and cleared, even if the setting is on.
    SetBox(page, DLG_OPT_SOUND_HARDWARE_3D, has3d, has3d && hardware3d);
    // With hardware 3-D off, this box is disabled and cleared whatever its own setting. With it
    // on, the box shows that setting, and is enabled if the device has the effects.
    SetBox(page, DLG_OPT_SOUND_EAX, hardware3d && SndDeviceHasEax(), hardware3d && SndGetEaxEnabled());
    SetBox(page, DLG_OPT_SOUND_STEREO, true, SndGetForceStereo());
}

// Column: header; each label over its slider; the focus box and notes; the
// quality; the output boxes and the speaker line; the button row.
void BuildLayout(CLayout *layout, float fontHeight) {
    layout->BeginColumn(3, 0, false);
    layout->AddFrame(DLG_OPT_SOUND_HEADER, 0, 0, true);
    for (const VolumeRow &row : s_volumes) {
        // The master row follows the header directly; the other rows are set apart by half a line.
        if (row.slider != DLG_OPT_SOUND_MASTER)
            layout->AddSpace(fontHeight / 2, 0, 0);
        layout->AddFrame(uint32_t(row.slider - 1), 0, 0, true);
        layout->AddFrame(uint32_t(row.slider), 3, 0, true);
    }
    layout->AddFrame(DLG_OPT_SOUND_FOCUS, 0, 0, true);
    layout->AddFrame(CODE_NOTE_1, 0, 0, true);
    layout->AddFrame(CODE_NOTE_2, 0, 0, true);
    layout->AddFrame(CODE_QUALITY_LABEL, 0, 0, true);
    layout->AddFrame(DLG_OPT_SOUND_QUALITY, 3, 0, true);
    layout->AddSpace(GAP_BEFORE_BOXES, 0, 0);
    layout->AddFrame(DLG_OPT_SOUND_HARDWARE_3D, 0, 0, true);
    // Indented under the hardware 3-D box, on which it depends.
    layout->AddFrame(DLG_OPT_SOUND_EAX, 0, 0, true)->SetMargins({BOX_INDENT, 0, 0, 0});
    layout->AddFrame(DLG_OPT_SOUND_STEREO, 0, 0, true);
    layout->AddFrame(DLG_OPT_SOUND_SPEAKERS, 0, 0, true);
    layout->BeginRow(3, 0, true);
    layout->AddFrame(DLG_OPT_SOUND_DEFAULTS, 0, 1, true);
    layout->AddFrame(DLG_OPT_SOUND_DYN_MUSIC, 0, 1, true);
    // The first End closes the button row, the second the column.
    layout->End();
    layout->End();
}

// The order matters: the children must exist before the layout refers to their codes and before
// DlgOptSoundLoad sends them values.
void DlgOptSoundBuild(const FrameMsgHdr *hdr) {
    CUiEngineCtl *obj = UiCtlInstanceCreate<CUiEngineCtl>(hdr);
    const FrameId page = hdr->frameId;
    CreateText(page, 0, DLG_OPT_SOUND_HEADER, TextEncodeId(TEXT_HEADER));
    FrameSetTextStyle(Child(page, DLG_OPT_SOUND_HEADER), TEXT_STYLE_HEADER);
    for (const VolumeRow &row : s_volumes) {
        CreateText(page, STYLE_LABEL, row.slider - 1, TextEncodeId(row.labelText));
        CreateSlider(page, row.slider, VOLUME_MAX);
    }
    CreateBox(page, STYLE_BOX, DLG_OPT_SOUND_FOCUS, TEXT_FOCUS);
    CreateText(page, 0, CODE_NOTE_1, TextEncodeId(TEXT_NOTE_1));
    CreateText(page, 0, CODE_NOTE_2, TextEncodeId(TEXT_NOTE_2));
    CreateText(page, STYLE_LABEL, CODE_QUALITY_LABEL, TextEncodeId(TEXT_QUALITY));
    CreateSlider(page, DLG_OPT_SOUND_QUALITY, QUALITY_MAX);
    CreateBox(page, STYLE_BOX, DLG_OPT_SOUND_HARDWARE_3D, TEXT_HARDWARE_3D);
    CreateBox(page, STYLE_BOX, DLG_OPT_SOUND_EAX, TEXT_EAX);
    CreateBox(page, STYLE_BOX, DLG_OPT_SOUND_STEREO, TEXT_STEREO);
    CreateText(page, 0, DLG_OPT_SOUND_SPEAKERS, SpeakerText());
    CreateBox(page, STYLE_BUTTON, DLG_OPT_SOUND_DEFAULTS, TEXT_DEFAULTS);
    const FrameId music = FrameCreate(page, 0, DLG_OPT_SOUND_DYN_MUSIC, UiDynMusicStatusProc, 0, u"DynMusicStatus");
    FrameSetLayer(music, DYN_MUSIC_LAYER);
    BuildLayout(&obj->m_layout, FrameGetFontHeight(page));
    DlgOptSoundLoad(page);
    UiCtlInstanceCreated(obj);
}

void RestoreDefaults(FrameId page) {
    SndResetOptions();
    PrefSetFlag(FLAG_OPTIMIZE_STEREO, SndGetForceStereo());
    PrefSetFlag(FLAG_HARDWARE_3D, SndGetHardware3d());
    PrefSetFlag(FLAG_EAX, SndGetEaxEnabled());
    PrefSetFlag(FLAG_GLOBAL_FOCUS, SndGetGlobalFocus());
    SndSetMasterVolume(DEFAULT_MASTER);
    PrefSetValue(VALUE_VOL_MASTER, VOLUME_MAX);
    for (const VolumeRow &row : s_volumes)
        if (row.type != TYPE_MASTER)
            PrefSetValue(row.pref, Percent(SndGetTypeVolume(uint32_t(row.type))));
    PrefSetValue(VALUE_SOUND_QUALITY, uint32_t(SndGetQuality()));
    // Comes last because the master slider is loaded from the preference stored above.
    DlgOptSoundLoad(page);
}

void DlgOptSoundOnNotify(FrameId page, const FrameMsgNotify *n) {
    // A box sends one code for checked and another for unchecked. Testing boxChange keeps its
    // other notifications from being taken as unchecked.
    const bool checked = n->notifyCode == CTLBTN_NOTIFY_CHECKED;
    const bool boxChange = checked || n->notifyCode == CTLBTN_NOTIFY_UNCHECKED;
    switch (n->childCode) {
    case DLG_OPT_SOUND_QUALITY:
        if (n->notifyCode == CTL_SLIDER_NOTIFY_CHANGE) {
            // Clamped while still signed: -1 becomes 0, where a direct cast to unsigned would give
            // a huge value. 7 becomes 4.
            const auto quality = uint32_t(std::clamp<intptr_t>(n->param1, 0, QUALITY_MAX));
            SndSetQuality(int(quality));
            PrefSetValue(VALUE_SOUND_QUALITY, quality);
        }
        return;
    case DLG_OPT_SOUND_FOCUS:
        if (boxChange) {
            SndSetGlobalFocus(!checked);
            PrefSetFlag(FLAG_GLOBAL_FOCUS, !checked);
        }
        return;
    case DLG_OPT_SOUND_STEREO:
        if (boxChange) {
            SndSetForceStereo(checked);
            PrefSetFlag(FLAG_OPTIMIZE_STEREO, checked);
        }
        return;
    case DLG_OPT_SOUND_HARDWARE_3D:
        if (checked) {
            // Hardware 3-D alone is not enough: the effects box stays disabled on a device without
            // them.
            FrameEnable(Child(page, DLG_OPT_SOUND_EAX), SndDeviceHasEax());
        } else if (boxChange) {
            // The effects need hardware 3-D; their own setting is kept.
            SetBox(page, DLG_OPT_SOUND_EAX, false, false);
        }
        if (boxChange) {
            SndSetHardware3d(checked);
            PrefSetFlag(FLAG_HARDWARE_3D, checked);
        }
        return;
    case DLG_OPT_SOUND_EAX:
        if (boxChange) {
            SndSetEaxEnabled(checked);
            PrefSetFlag(FLAG_EAX, checked);
        }
        return;
    case DLG_OPT_SOUND_DEFAULTS:
        if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
            RestoreDefaults(page);
        return;
    default:
        break;
    }
    // What remains are the volume sliders and children that need no handling, such as the labels.
    if (n->notifyCode != CTL_SLIDER_NOTIFY_CHANGE)
        return;
    for (const VolumeRow &row : s_volumes) {
        if (row.slider != n->childCode)
            continue;
        // A position of 37 is applied as 0.37 but stored as 37, so the preference does not go
        // through Percent and its truncation.
        const auto value = uint32_t(std::clamp<intptr_t>(n->param1, 0, VOLUME_MAX));
        if (row.type == TYPE_MASTER)
            SndSetMasterVolume(float(value) / 100);
        else
            SndSetTypeVolume(uint32_t(row.type), float(value) / 100);
        PrefSetValue(row.pref, value);
    }
}

// ---------------------------------------------------------- dynamic music

constexpr uint32_t DYN_MUSIC_MOUSE_FLAGS = 16;
constexpr uint32_t DYN_MUSIC_IMAGE_STYLE = 0x280;
constexpr uint32_t DYN_MUSIC_IMAGES = 4;
constexpr uint32_t DYN_MUSIC_ART_SIZE = 128;

// By state 1-3: the image shown and its tooltip.
struct DynMusicLook {
    uint32_t image;
    uint32_t tipText;
};
// State 1 takes the first entry, so state 2 shows image 3 with text 482.
constexpr DynMusicLook s_dynMusicLooks[] = {{1, 481}, {3, 482}, {0, 483}};

// Shared by every indicator; made on first need, freed with the class.
HFrameImageList s_dynMusicImages;

// Reads the music state once, on creation, and does not follow later changes. Whether child 0
// exists then tells the layout and measuring code if there is an image to deal with.
class CUiDynMusicStatus : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        const int32_t state = SndGetDynamicMusicState();
        // With a state outside 1-3 no child is made, and the index below stays within the table.
        if (state < 1 || state > int32_t(std::size(s_dynMusicLooks)))
            return;
        const DynMusicLook &look = s_dynMusicLooks[state - 1];
        // The first indicator that has something to show makes the list, and later ones reuse it.
        if (!s_dynMusicImages) {
            char16_t art[3];
            BuildArchiveFilePath(UI_DYN_MUSIC_ART_FILE, art);
            const auto side = uint32_t(UI_DYN_MUSIC_IMAGE_SIZE);
            s_dynMusicImages = FrameImageListCreate(GR_FORMAT_ARGB8888, 7, 0, {side, side},
                                                    {DYN_MUSIC_ART_SIZE, DYN_MUSIC_ART_SIZE}, art, DYN_MUSIC_IMAGES);
        }
        const FrameId image = FrameCreate(m_frameId, DYN_MUSIC_IMAGE_STYLE, 0, CtlImageListProc, 0, nullptr);
        CtlImageListSetImage(image, s_dynMusicImages, look.image);
        FrameSetMouseFlags(m_frameId, DYN_MUSIC_MOUSE_FLAGS, 0);
        const CodedString *tip = TextEncodeId(look.tipText);
        // The size is in bytes and includes the terminator: a coded text of 2 units gives (2 + 1)
        // * 2 = 6.
        FrameSetTooltip(m_frameId, 0, UiTipProc, tip, (StrLen(tip) + 1) * sizeof(char16_t));
    }
    void OnLayout(const FrameMsgSize *msg) override {
        const auto *size = static_cast<const FrameMsgSize *>(msg);
        if (const FrameId image = FrameGetChild(m_frameId, 0))
            FrameSetRect(image, {0, 0}, {size->width, size->height});
    }
};

}  // namespace

int32_t DlgOptSoundProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        DlgOptSoundBuild(hdr);
        return 0;
    case FRAME_MSG_DESTROY:
        // The type must match the one DlgOptSoundBuild created.
        return UiCtlInstanceDestroy<CUiEngineCtl>(hdr, msg, out);
    case FRAME_MSG_CHILD_NOTIFY:
        DlgOptSoundOnNotify(hdr->frameId, static_cast<const FrameMsgNotify *>(msg));
        return 0;
    default:
        return UiCtlInstanceDefProc(hdr, msg, out);
    }
}

int32_t UiDynMusicStatusProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // Concerns the class and not one indicator, so it is answered before the instance code is
    // reached.
    if (hdr->msgId == FRAME_MSG_CLASS_SHUTDOWN) {
        if (s_dynMusicImages)
            FrameImageListClose(s_dynMusicImages);
        // Cleared so that an indicator created later makes a new list instead of using the closed
        // one.
        s_dynMusicImages = nullptr;
        return 0;
    }
    // Runs first, so that the image's size replaces whatever the general measuring has written.
    const int32_t result = UiCtlInstanceProc<CUiDynMusicStatus>(hdr, msg, out);
    // Measured, the indicator is its image.
    if (hdr->msgId == FRAME_MSG_MEASURE && FrameGetChild(hdr->frameId, 0)) {
        // The message is const, but its size member points to the caller's floats, and the result
        // is written there.
        float *size = static_cast<const FrameMsgMeasure *>(msg)->size;
        size[0] = UI_DYN_MUSIC_IMAGE_SIZE;
        size[1] = UI_DYN_MUSIC_IMAGE_SIZE;
    }
    return result;
}
