/*
 * Holds form layouts and works out the size and position of child frames from them. Forms come
 * from profile files, one section per form and one key per control, or from tables passed to
 * FrameRegisterForm. Bind matches a form's controls to the frame's existing children and stores
 * each control's index in the child; the size and place queries follow that index back. The first
 * form under a name hash is kept, so a file must load before FrameRegisterForm to replace a
 * built-in form.
 */
#include "engine/frame/frform.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/rtlstr.h"
#include "base/services/profile.h"
#include "engine/frame/frint.h"

#include <algorithm>
#include <vector>

namespace {

struct FormSpec {
    uint32_t hash;
    // The form size that the positions were laid out for; stretched, right, bottom and centred
    // controls are measured against it.
    int16_t defW, defH;
    uint16_t first, count;
};

struct ControlSpec {
    // The hash of the key name for a control from a file, the child code for a built-in one.
    uint32_t key;
    uint32_t formHash;
    uint32_t flags;
    int16_t x, y;
    uint16_t width, height, defaultW, defaultH;
};

// Shares the flags word with the anchor bits and tells Bind how to read the key.
constexpr uint32_t BUILT_IN = 0x80000000;

std::vector<FormSpec> s_forms;  // sorted by hash
// Frames store indices into this array, so entries are only appended until FrameFormReset clears
// it.
std::vector<ControlSpec> s_ctlSpecs;

std::vector<FormSpec>::iterator FindForm(uint32_t hash) {
    return std::lower_bound(s_forms.begin(), s_forms.end(), hash,
                            [](const FormSpec &f, uint32_t h) { return f.hash < h; });
}

const FormSpec *LookupForm(uint32_t hash) {
    auto it = FindForm(hash);
    return it != s_forms.end() && it->hash == hash ? &*it : nullptr;
}

void Narrow(const char16_t *text, char *out, uint32_t size) {
    uint32_t i = 0;
    for (; text && text[i] && i + 1 < size; ++i)
        out[i] = text[i] < 0x80 ? char(text[i]) : '?';
    out[i] = 0;
}

uint32_t AnchorBits(const char16_t *letters) {
    uint32_t bits = 0;
    for (const char16_t *c = letters; c && *c; ++c) {
        // Setting bit 0x20 folds ASCII capitals: 'L' is 0x4C and becomes 0x6C, 'l'.
        switch (*c | 0x20) {
        case 'b':
            bits |= FRAME_FORM_BOTTOM;
            break;
        case 'l':
            bits |= FRAME_FORM_LEFT;
            break;
        case 'r':
            bits |= FRAME_FORM_RIGHT;
            break;
        case 't':
            bits |= FRAME_FORM_TOP;
            break;
        case 's':
            bits |= FRAME_FORM_SCREEN;
            break;
        default:
            break;
        }
    }
    return bits;
}

// A value of a control: a number in any C base, 0 when missing; a value that
// is not a number is logged and reads as 0.
int32_t Value(HProfile profile, const char16_t *section, const char16_t *key, uint32_t index) {
    const char16_t *text = ProfileGetString(profile, section, key, nullptr, index);
    if (!text)
        return 0;
    // The sentinel is itself a valid number. The second read, with default 0, tells the cases
    // apart: text that is no number then gives 0, while a real -2147483648 comes back unchanged.
    const int32_t missing = int32_t(0x80000000);
    const int32_t value = ProfileGetInt(profile, section, key, missing, index);
    if (value == missing && ProfileGetInt(profile, section, key, 0, index) == 0) {
        char s[64], k[64];
        Narrow(section, s, sizeof(s));
        Narrow(key, k, sizeof(k));
        LogMsgA(2, "Frame: Value %u of control '%s' in form '%s' is not a number", index, k, s);
        return 0;
    }
    return value;
}

void LoadSection(HProfile profile, const char16_t *section) {
    char sectionA[128];
    Narrow(section, sectionA, sizeof(sectionA));
    const uint32_t hash = StrHashI(section);
    // Names are compared by hash only, so a repeated section name is dropped in the same way as a
    // real collision, and the first form stays.
    auto at = FindForm(hash);
    if (at != s_forms.end() && at->hash == hash) {
        LogMsgA(2, "Frame: Form '%s' hashes to same value as an existing form.", sectionA);
        return;
    }
    FormSpec form{hash, int16_t(Value(profile, section, u"DefSize", 0)), int16_t(Value(profile, section, u"DefSize", 1)),
                  uint16_t(s_ctlSpecs.size()), 0};
    std::vector<uint32_t> keys;
    HProfKeyEnum keyEnum = ProfileEnumKeys(profile, section);
    while (const char16_t *key = ProfileNextKey(keyEnum)) {
        if (!StrCmpI(key, u"DefSize"))
            continue;
        char keyA[128];
        Narrow(key, keyA, sizeof(keyA));
        const uint32_t keyHash = StrHashI(key);
        auto k = std::lower_bound(keys.begin(), keys.end(), keyHash);
        if (k != keys.end() && *k == keyHash) {
            LogMsgA(2, "Frame: Control key '%s' in form '%s' hashes to the same value as another key in the same section.",
                    keyA, sectionA);
            continue;
        }
        keys.insert(k, keyHash);
        ControlSpec c{};
        c.key = keyHash;
        c.formHash = hash;
        // Values 0 to 3 are x, y, width and height, 4 holds the anchor letters, and 5 and 6 are
        // the default size.
        c.flags = AnchorBits(ProfileGetString(profile, section, key, nullptr, 4));
        if (!(c.flags & FRAME_FORM_SCREEN)) {
            // A control anchored left alone, or top alone, needs no DefSize on that axis. Any
            // other is measured against it, and is kept even after the message.
            if ((c.flags & (FRAME_FORM_LEFT | FRAME_FORM_RIGHT)) != FRAME_FORM_LEFT && !form.defW)
                LogMsgA(2, "Control '%s' in form '%s' requires a non-zero 'DefSize' width value", keyA, sectionA);
            if ((c.flags & (FRAME_FORM_TOP | FRAME_FORM_BOTTOM)) != FRAME_FORM_TOP && !form.defH)
                LogMsgA(2, "Control '%s' in form '%s' requires a non-zero 'DefSize' height value", keyA, sectionA);
        }
        c.x = int16_t(Value(profile, section, key, 0));
        c.y = int16_t(Value(profile, section, key, 1));
        c.width = uint16_t(Value(profile, section, key, 2));
        c.height = uint16_t(Value(profile, section, key, 3));
        c.defaultW = uint16_t(Value(profile, section, key, 5));
        c.defaultH = uint16_t(Value(profile, section, key, 6));
        s_ctlSpecs.push_back(c);
    }
    ProfileClose(keyEnum);
    form.count = uint16_t(s_ctlSpecs.size() - form.first);
    s_forms.insert(FindForm(hash), form);
}

// Returns null and leaves form untouched for a frame without a control. The form is found by hash,
// because its place in s_forms shifts as forms are added.
const ControlSpec *Control(const Frame *frame, const FormSpec **form) {
    if (frame->formControl < 0)
        return nullptr;
    ASSERTMSG(uint32_t(frame->formControl) < s_ctlSpecs.size(), "m_ctlSpec < s_ctlSpecs.Count()");
    const ControlSpec *c = &s_ctlSpecs[uint32_t(frame->formControl)];
    *form = LookupForm(c->formHash);
    ASSERTMSG(*form, "dlgSpec");
    return c;
}

// The reference size of a control: the screen or the parent's client area.
void Reference(const ControlSpec *c, FrameSize parent, int32_t *rw, int32_t *rh) {
    const FrameSize size = (c->flags & FRAME_FORM_SCREEN) ? FrameGetRootSize() : parent;
    *rw = int32_t(MathRoundUnsigned(std::max(size.w, 0.0f)));
    *rh = int32_t(MathRoundUnsigned(std::max(size.h, 0.0f)));
}

// Only children that exist now are bound, so they must be created first. A control with no
// matching child is passed over.
void Bind(Frame *frame, const FormSpec &form) {
    frame->formHash = form.hash;
    const FrameId parentId = frame->msg.frameId;
    for (uint32_t i = form.first; i < uint32_t(form.first) + form.count; ++i) {
        const ControlSpec &c = s_ctlSpecs[i];
        FrameId childId = 0;
        if (c.flags & BUILT_IN) {
            childId = FrameGetChild(parentId, int32_t(c.key));
        } else {
            for (Frame *child = FrameRelationQuery(frame, FRAME_RELATION_FIRST_CHILD, nullptr, nullptr); child;
                 child = FrameRelationQuery(frame, FRAME_RELATION_NEXT_CHILD, child, nullptr)) {
                if (child->relation.nameHash == c.key) {
                    childId = child->msg.frameId;
                    break;
                }
            }
        }
        if (Frame *child = childId ? FrameFind(childId) : nullptr) {
            child->formControl = int32_t(i);
            FrameLayoutQueue(child, false);
        }
    }
}

bool ReadableName(const char16_t *name) {
    if (!name || !*name)
        return false;
    for (const char16_t *c = name; *c; ++c) {
        // Rejects control characters, surrogates and U+FFFD, the replacement character. This also
        // bars characters above U+FFFF, which need surrogate pairs.
        if (*c < 0x20 || (*c >= 0xD800 && *c <= 0xDFFF) || *c == 0xFFFD)
            return false;
    }
    return true;
}

// Form files come from the archive: a file whose section or key names are
// not text is damaged and loads nothing.
bool Readable(HProfile profile) {
    bool ok = true;
    HProfSectionEnum sections = ProfileEnumSections(profile);
    while (const char16_t *section = ProfileNextSection(sections)) {
        ok = ok && ReadableName(section);
        HProfKeyEnum keys = ProfileEnumKeys(profile, section);
        while (const char16_t *key = ProfileNextKey(keys))
            ok = ok && ReadableName(key);
        ProfileClose(keys);
    }
    ProfileClose(sections);
    return ok;
}

}  // namespace

void FrameLoadFormFile(const char16_t *path) {
    ASSERTMSG(path, "filename");
    HProfile profile = ProfileCreate();
    const bool loaded = ProfileAddFile(profile, path) && Readable(profile);
    HProfSectionEnum sections = loaded ? ProfileEnumSections(profile) : nullptr;
    // Fetching the first section early lets one test cover a failed load, an unreadable name and a
    // file without sections; the loop below starts from it.
    const char16_t *section = sections ? ProfileNextSection(sections) : nullptr;
    // A file that reads as no form at all is as good as unreadable.
    if (!section) {
        char name[260];
        uint32_t stream = 0;
        if (const uint32_t id = ExtractArchiveFileId(path, &stream))
            StrPrintfA(name, sizeof(name), "%#08x", id);
        else
            Narrow(path, name, sizeof(name));
        LogMsgA(2, "Frame: Failed to load form file %s", name);
    }
    for (; section; section = ProfileNextSection(sections))
        LoadSection(profile, section);
    if (sections)
        ProfileClose(sections);
    ProfileClose(profile);
}

void FrameRegisterForm(FrameId frameId, const char16_t *formName, const int32_t defSize[2], uint32_t count,
                       const FrameFormControl *controls) {
    ASSERTMSG(formName, "formName");
    ASSERTMSG(count, "formControlCount");
    ASSERTMSG(controls, "formControls");
    const uint32_t hash = StrHashI(formName);
    // A form already known under this name is used as it is, and the passed controls are ignored.
    // If it came from a file, Bind matches children by name hash instead of child code.
    if (!LookupForm(hash)) {
        FormSpec form{hash, int16_t(defSize ? defSize[0] : 0), int16_t(defSize ? defSize[1] : 0),
                      uint16_t(s_ctlSpecs.size()), uint16_t(count)};
        for (uint32_t i = 0; i < count; ++i) {
            const FrameFormControl &in = controls[i];
            s_ctlSpecs.push_back({uint32_t(in.childCode), hash, in.anchors | BUILT_IN, int16_t(in.x), int16_t(in.y),
                                  uint16_t(in.width), uint16_t(in.height), uint16_t(in.defaultWidth),
                                  uint16_t(in.defaultHeight)});
        }
        s_forms.insert(FindForm(hash), form);
    }
    FrameSetForm(frameId, formName);
}

void FrameSetForm(FrameId frameId, const char16_t *formName) {
    ASSERTMSG(formName, "formName");
    Frame *frame = FrameLookupParent(frameId);
    // An unknown name leaves the frame and its children as they were, with no message.
    if (const FormSpec *form = LookupForm(StrHashI(formName)))
        Bind(frame, *form);
}

void FrameFormReset() {
    s_forms.clear();
    s_ctlSpecs.clear();
}

// ------------------------------------------------------ rectangle queries

bool FrameFormControlSize(const Frame *frame, FrameSize parent, uint32_t *w, uint32_t *h) {
    *w = *h = 0;
    const FormSpec *form = nullptr;
    const ControlSpec *c = Control(frame, &form);
    if (!c)
        return false;
    int32_t rw, rh;
    Reference(c, parent, &rw, &rh);
    int32_t width = c->width, height = c->height;
    // Anchored to both sides, the width grows with the parent: 100 in a form 400 wide becomes 200
    // in a parent of 500. A parent of 250 would give -50, which is held at 1. A width of 0 is
    // returned as 0 whatever the anchors.
    if (width && (c->flags & (FRAME_FORM_LEFT | FRAME_FORM_RIGHT)) == (FRAME_FORM_LEFT | FRAME_FORM_RIGHT))
        width = std::max(1, width + rw - form->defW);
    if (height && (c->flags & (FRAME_FORM_TOP | FRAME_FORM_BOTTOM)) == (FRAME_FORM_TOP | FRAME_FORM_BOTTOM))
        height = std::max(1, height + rh - form->defH);
    *w = uint32_t(width);
    *h = uint32_t(height);
    return true;
}

bool FrameFormControlPlace(const Frame *frame, FrameSize parent, float ownW, float ownH, FrameSize *place) {
    *place = {0, 0};
    const FormSpec *form = nullptr;
    const ControlSpec *c = Control(frame, &form);
    if (!c)
        return false;
    int32_t rw, rh;
    Reference(c, parent, &rw, &rh);
    const int32_t ow = int32_t(MathRoundUnsigned(std::max(ownW, 0.0f)));
    const int32_t oh = int32_t(MathRoundUnsigned(std::max(ownH, 0.0f)));
    const int32_t fw = form->defW, fh = form->defH;
    int32_t x, y;
    const uint32_t horizontal = c->flags & (FRAME_FORM_LEFT | FRAME_FORM_RIGHT);
    // Left keeps x, also when both sides are anchored. Right alone keeps the gap to the right
    // edge: x 290 and width 100 in a form of 400 leave 10, so an 80 wide control in a parent of
    // 500 goes to 290 + 100 + 500 - 400 - 80 = 410. With neither, the offset between the centres
    // is kept: 50 + 250 + 290 - 200 - 40 = 350.
    if (horizontal & FRAME_FORM_LEFT)
        x = c->x;
    else if (horizontal == FRAME_FORM_RIGHT)
        x = c->x + c->width + rw - fw - ow;
    else
        x = c->width / 2 + rw / 2 + c->x - fw / 2 - ow / 2;
    // The same rule with top for left and height for width. Each half is divided on its own, so
    // regrouping the terms could shift odd sizes by one: 3 / 2 + 3 / 2 is 2, not 3.
    const uint32_t vertical = c->flags & (FRAME_FORM_TOP | FRAME_FORM_BOTTOM);
    if (vertical & FRAME_FORM_TOP)
        y = c->y;
    else if (vertical == FRAME_FORM_BOTTOM)
        y = c->y + c->height + rh - fh - oh;
    else
        y = rh / 2 + c->height / 2 + c->y - fh / 2 - oh / 2;
    if (c->flags & FRAME_FORM_SCREEN) {
        // Relative to the parent again: its client top-left, y downward.
        const Frame *p = FrameRelationGetParent(frame);
        const FrameSize root = FrameGetRootSize();
        if (p) {
            x -= int32_t(MathRoundFloat(p->rect.client.x0));
            // Frame coordinates run upward, so the parent's distance from the top of the screen is
            // root.h - y1: with 600 and 500, y is reduced by 100.
            y -= int32_t(MathRoundFloat(root.h - p->rect.client.y1));
        }
    }
    *place = {float(x), float(y)};
    return true;
}

void FrameFormControlDefaultSize(const Frame *frame, uint32_t *w, uint32_t *h) {
    const FormSpec *form = nullptr;
    const ControlSpec *c = Control(frame, &form);
    *w = c ? c->defaultW : 0;
    *h = c ? c->defaultH : 0;
}

FrameSize FrameFormDefSize(const Frame *frame) {
    // 0xFFFFFFFF marks a frame with no form. Bind stores the form hash on the frame itself and the
    // control index on its children.
    if (frame->formHash == 0xFFFFFFFF)
        return {0, 0};
    const FormSpec *form = LookupForm(frame->formHash);
    ASSERTMSG(form, "dlgSpec");
    return {float(form->defW), float(form->defH)};
}
