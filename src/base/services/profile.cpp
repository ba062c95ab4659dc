/*
 * Holds INI-style text as sections, keys and value lists, and parses files only when something is
 * asked. ProfileAddFile merely queues an open file; queries, setters, the creation of an
 * enumerator and the writer first go through Prepare, which parses the queue into the tree, and
 * then work on the tree alone. Each level owns its children and copies its text, while an
 * enumerator holds a reference that keeps the profile alive after its handle is closed. QuoteValue
 * and Parser::Parse are a pair and must change together.
 */
#include "base/services/profile.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/exe/exereplace.h"
#include "base/os/ospath.h"
#include "base/os/ostext.h"
#include "base/os/osmem.h"
#include "base/rtl/rtlhash.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "base/rtl/rtlfile.h"

#include <string>

namespace {

constexpr char16_t MARK = 0xFEFF;
constexpr uint32_t SAVE_RESERVE_CHARS = 65536;
constexpr uint32_t INT_TEXT_CHARS = 4096;

// The result is terminated even for zero characters, and its owner frees it with MemFree. The
// source needs no terminator, so the parser can pass its raw token.
char16_t *CopyText(const char16_t *text, uint32_t chars) {
    char16_t *copy = static_cast<char16_t *>(MEMALLOC((chars + 1) * sizeof(char16_t)));
    for (uint32_t i = 0; i < chars; ++i)
        copy[i] = text[i];
    copy[chars] = 0;
    return copy;
}

struct ProfKey : THashKeyStrI {
    THashLink link;
    TArray<char16_t *> values{64};

    explicit ProfKey(const char16_t *name, uint32_t chars) { m_str = CopyText(name, chars); }
    ~ProfKey() {
        for (uint32_t i = 0; i < values.Count(); ++i)
            MemFree(values[i]);
        MemFree(const_cast<char16_t *>(m_str));
    }
    // Setting index 2 on an empty list adds three nulls and then replaces the last. The old text
    // is freed, so a pointer handed out earlier for this position ends here.
    void SetValue(uint32_t index, const char16_t *text, uint32_t chars) {
        while (values.Count() <= index)
            values.Add(nullptr);
        MemFree(values[index]);
        values[index] = CopyText(text, chars);
    }
};

struct ProfSection : THashKeyStrI {
    THashLink link;
    THashTable<ProfKey, THashKeyStrI> keys{LIST_LINK_OFFSET(ProfKey, link)};

    explicit ProfSection(const char16_t *name, uint32_t chars) { m_str = CopyText(name, chars); }
    ~ProfSection() {
        while (ProfKey *key = keys.Head()) {
            keys.Remove(key);
            delete key;
        }
        HashDestroy(&keys);
        MemFree(const_cast<char16_t *>(m_str));
    }
    ProfKey *FindOrAddKey(const char16_t *name, uint32_t chars) {
        // The probe carries no length, so the name is copied to get a terminator.
        char16_t *lookup = CopyText(name, chars);
        THashKeyStrI probe;
        probe.m_str = lookup;
        ProfKey *key = keys.Find(probe);
        MemFree(lookup);
        if (!key) {
            // Only a new key takes the name, so the first spelling is the one enumerated and
            // saved.
            key = new ProfKey(name, chars);
            keys.Add(key);
        }
        return key;
    }
};

class CProfile : public CHandleObject {
public:
    THashTable<ProfSection, THashKeyStrI> sections{LIST_LINK_OFFSET(ProfSection, link)};
    TArray<HFile> pending{64};

    ~CProfile() override {
        for (uint32_t i = 0; i < pending.Count(); ++i)
            FileClose(pending[i]);
        while (ProfSection *section = sections.Head()) {
            sections.Remove(section);
            delete section;
        }
        HashDestroy(&sections);
    }

    ProfSection *FindSection(const char16_t *name) const {
        THashKeyStrI probe;
        probe.m_str = name;
        return sections.Find(probe);
    }
    ProfSection *FindOrAddSection(const char16_t *name, uint32_t chars) {
        char16_t *lookup = CopyText(name, chars);
        ProfSection *section = FindSection(lookup);
        MemFree(lookup);
        if (!section) {
            section = new ProfSection(name, chars);
            sections.Add(section);
        }
        return section;
    }
};

// Drops the reference an enumerator took. fetch_sub returns the count before the drop, so 1 means
// this was the last.
void Release(CProfile *profile) {
    if (profile->m_refCount.fetch_sub(1) == 1)
        delete profile;
}

// Walks the sections, with next naming the one to return next. The bare pointer stays good because
// sections are removed only when the profile dies, and this object holds a reference to it.
class CSectionEnum : public CHandleObject {
public:
    CProfile *profile;
    ProfSection *next;
    ~CSectionEnum() override { Release(profile); }
};

// For a missing section both section and next are null; ProfileNextKey tests next first and so
// does not follow section.
class CKeyEnum : public CHandleObject {
public:
    CProfile *profile;
    ProfSection *section;
    ProfKey *next;
    ~CKeyEnum() override { Release(profile); }
};

bool IsSpace(char16_t ch) {
    return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n';
}

// A value as the parser reads it back: quoted when it holds a comma, a
// quote, a ';', a line break or whitespace at either end; inside the quotes a
// quote is doubled and a CR before LF gets a second CR (one CR is dropped as
// a line end).
std::u16string QuoteValue(const char16_t *value) {
    uint32_t chars = StrLen(value);
    bool quote = chars && (IsSpace(value[0]) || IsSpace(value[chars - 1]));
    for (uint32_t i = 0; i < chars && !quote; ++i)
        quote = value[i] == ',' || value[i] == '"' || value[i] == ';' || value[i] == '\r' || value[i] == '\n';
    if (!quote)
        return value;
    std::u16string out = u"\"";
    for (uint32_t i = 0; i < chars; ++i) {
        // At the last character value[i + 1] is the terminator. Inside the outer quotes, say "hi"
        // becomes say ""hi"", and CR LF becomes CR CR LF.
        if (value[i] == '"' || (value[i] == '\r' && value[i + 1] == '\n'))
            out += value[i];
        out += value[i];
    }
    return out + u"\"";
}

// ------------------------------------------------------------------ parser

enum ParseState { STATE_MARK, STATE_BETWEEN, STATE_COMMENT, STATE_SECTION, STATE_KEY, STATE_VALUE };

struct Parser {
    CProfile *profile;
    ProfSection *section = nullptr;
    ProfKey *key = nullptr;
    TArray<char16_t> token{64};
    uint32_t valueIndex = 0;
    bool quoted = false;
    uint32_t quotedEnd = 0;  // whitespace up to here was quoted and stays

    // Drops trailing whitespace, but not what came from inside quotes. For "a " followed by a
    // space and a comma, the token has 3 characters and quotedEnd is 2, so just the last one goes.
    // The reset keeps the old limit from reaching into the next token.
    void TrimToken() {
        while (token.Count() > quotedEnd && IsSpace(token[token.Count() - 1]))
            token.Reduce(token.Count() - 1);
        quotedEnd = 0;
    }
    void StoreKey() {
        TrimToken();
        // They land in a section with an empty name, which ProfileFormat writes as [] and the
        // parser reads back as the same section.
        if (!section)  // keys before any section
            section = profile->FindOrAddSection(u"", 0);
        key = section->FindOrAddKey(token.Ptr(), token.Count());
        token.Clear();
    }
    void StoreValue() {
        TrimToken();
        key->SetValue(valueIndex, token.Ptr(), token.Count());
        token.Clear();
    }
    void Parse(const char16_t *text, uint32_t chars);
};

// Goes through the text once and ends at chars or at the first NUL. prev is the character before
// ch; after a doubled quote it is the second of the two.
void Parser::Parse(const char16_t *text, uint32_t chars) {
    ParseState state = STATE_MARK;
    char16_t prev = 0;
    uint32_t i = 0;
    for (; i < chars && text[i]; prev = text[i], ++i) {
        const char16_t ch = text[i];
        const bool lineEnd = ch == '\r' || ch == '\n';
        // A ';' inside a word is text: "a;b" is one value, while "a ;b" is "a" and a comment. The
        // mark counts as well, so a file may open with a comment.
        const bool commentStart = ch == ';' && (prev == MARK || IsSpace(prev));
        switch (state) {
        case STATE_MARK:
            if (ch != MARK) {
                LogMsgA(2, "Profile: Invalid unicode file");
                return;
            }
            state = STATE_BETWEEN;
            break;
        case STATE_BETWEEN:
            if (commentStart) {
                state = STATE_COMMENT;
            } else if (ch == '[') {
                token.Clear();
                state = STATE_SECTION;
            } else if (!IsSpace(ch)) {
                token.Clear();
                token.Add(ch);
                state = STATE_KEY;
            }
            break;
        case STATE_COMMENT:
            if (lineEnd)
                state = STATE_BETWEEN;
            break;
        case STATE_SECTION:
            // The name is taken as it stands, spaces included. A line end closes the header too,
            // so "[B" names section B, and after ']' a key may follow on the same line.
            if (ch == ']' || lineEnd) {
                section = profile->FindOrAddSection(token.Ptr(), token.Count());
                token.Clear();
                state = STATE_BETWEEN;
            } else {
                token.Add(ch);
            }
            break;
        case STATE_KEY:
            if (commentStart || lineEnd || ch == '=') {
                // A name without '=' is still added; it gets no value here, but it is enumerated
                // and saved.
                StoreKey();
                if (ch == '=') {
                    // A repeated key starts again at position 0 and replaces only the positions it
                    // reaches: "1,2,3" followed by ",8" leaves an empty value, 8 and 3.
                    valueIndex = 0;
                    quoted = false;
                    state = STATE_VALUE;
                } else {
                    state = commentStart ? STATE_COMMENT : STATE_BETWEEN;
                }
            } else {
                token.Add(ch);
            }
            break;
        case STATE_VALUE:
            // Inside quotes a doubled quote is one quote character, and a CR
            // is dropped only as the first half of a CR LF line end.
            if (ch == '"' && quoted && i + 1 < chars && text[i + 1] == '"') {
                token.Add(ch);
                quotedEnd = token.Count();
                ++i;
            } else if (ch == '"') {
                // Quotes may open and close in the middle of a value. After a closing quote,
                // ";tail" is still text, since the ';' follows a quote and not whitespace.
                quoted = !quoted;
            } else if (quoted) {
                // Commas, ';' and line breaks are plain text here. CR CR LF, as QuoteValue writes
                // it, loses only the second CR and comes back as CR LF.
                if (ch != '\r' || i + 1 >= chars || text[i + 1] != '\n')
                    token.Add(ch);
                quotedEnd = token.Count();
            } else if (commentStart || lineEnd) {
                // An empty last value is not stored, so "v," sets one value, and a bare "k="
                // leaves earlier values as they were.
                if (token.Count())
                    StoreValue();
                state = commentStart ? STATE_COMMENT : STATE_BETWEEN;
            } else if (ch == ',') {
                // Stored even when empty, which keeps later positions right: in "a,,c" the c is at
                // 2.
                StoreValue();
                ++valueIndex;
            } else if (IsSpace(ch)) {
                // Leading whitespace is dropped. Later whitespace is kept for now, because only
                // what follows shows whether it is trailing.
                if (token.Count())
                    token.Add(ch);
            } else {
                token.Add(ch);
            }
            break;
        }
    }
    // The text may end without a line break, which leaves the last key open. An unfinished section
    // header is not stored.
    if (state == STATE_KEY) {
        StoreKey();
    } else if (state == STATE_VALUE) {
        TrimToken();
        if (token.Count())
            StoreValue();
    }
}

CProfile *GetProfile(HProfile profile) {
    ASSERTMSG(profile, "profile");
    CProfile *object = HandleGetObjectT<CProfile>(profile, 0);
    ASSERTMSG(object, "prof");
    return object;
}

// Parses every pending file in the order added, then forgets them.
CProfile *Prepare(HProfile profile) {
    CProfile *object = GetProfile(profile);
    if (!object->pending.Count())
        return object;
    for (uint32_t i = 0; i < object->pending.Count(); ++i) {
        HFile file = object->pending[i];
        uint32_t bytes = 0;
        const char16_t *text = FileLockText(file, &bytes);
        Parser parser;
        // Each file gets a new parser, so the last section of one file does not take in the first
        // keys of the next.
        parser.profile = object;
        parser.Parse(text, bytes / 2);
        FileUnlock(file, text);
        FileClose(file);
    }
    // Without this the destructor would close the files again, and the next query would parse them
    // again.
    object->pending.Clear();
    return object;
}

const char16_t *FindValue(CProfile *object, const char16_t *section, const char16_t *key, uint32_t index) {
    ASSERTMSG(section, "sectionStr");
    ASSERTMSG(key, "keyStr");
    ProfSection *sec = object->FindSection(section);
    if (!sec)
        return nullptr;
    THashKeyStrI probe;
    probe.m_str = key;
    ProfKey *k = sec->keys.Find(probe);
    if (!k || index >= k->values.Count())
        return nullptr;
    const char16_t *value = k->values[index];
    return value && value[0] ? value : nullptr;
}

// Logs a value that is no number or has trailing characters; false when no
// character was converted.
bool CheckNumber(const char16_t *section, const char16_t *key, const char16_t *value, const char16_t *end,
                 const char *kind) {
    // end is where the conversion stopped. "abc" stops at its start and fails; "12abc" has its
    // rest logged but still counts as 12.
    if (end == value) {
        LogMsgA(2, "The profile string [%S]:%S:'%S' is not a valid %s.", section, key, value, kind);
        return false;
    }
    while (*end && IsSpace(*end))
        ++end;
    if (*end)
        LogMsgA(1, "The profile string [%S]:%S:'%S' contains trailing non-whitespace characters.", section, key,
                value);
    return true;
}

}  // namespace

HProfile ProfileCreate() {
    return HandleFromRec<HProfile>(HandleCreate(new CProfile, "HProfile", 0, nullptr, nullptr));
}

bool ProfileAddFile(HProfile profile, const char16_t *path) {
    CProfile *object = GetProfile(profile);
    // Opening at once reports a missing file here, while a bad text shows up only in the query
    // that parses it. The file stays open until then.
    HFile file = FileOpen(path, FILE_OPEN_READ, nullptr);
    if (!file)
        return false;
    object->pending.Add(file);
    return true;
}

const char16_t *ProfileGetString(HProfile profile, const char16_t *section, const char16_t *key,
                                 const char16_t *def, uint32_t index) {
    // Stored text belongs to the profile. It lasts until that position is set again or the profile
    // is destroyed, so a caller that needs it longer must copy it.
    const char16_t *value = FindValue(Prepare(profile), section, key, index);
    return value ? value : def;
}

int32_t ProfileGetInt(HProfile profile, const char16_t *section, const char16_t *key, int32_t def,
                      uint32_t index) {
    const char16_t *value = FindValue(Prepare(profile), section, key, index);
    if (!value)
        return def;
    const char16_t *end = nullptr;
    int32_t result = StrToInt(value, &end, 0);
    return CheckNumber(section, key, value, end, "integer") ? result : def;
}

uint32_t ProfileGetUnsigned(HProfile profile, const char16_t *section, const char16_t *key, uint32_t def,
                            uint32_t index) {
    const char16_t *value = FindValue(Prepare(profile), section, key, index);
    if (!value)
        return def;
    const char16_t *end = nullptr;
    uint32_t result = StrToUnsigned(value, &end, 0);
    return CheckNumber(section, key, value, end, "unsigned integer") ? result : def;
}

float ProfileGetFloat(HProfile profile, const char16_t *section, const char16_t *key, float def,
                      uint32_t index) {
    const char16_t *value = FindValue(Prepare(profile), section, key, index);
    if (!value)
        return def;
    // Numbers are ASCII: narrow the text for the conversion, keeping positions.
    uint32_t chars = StrLen(value);
    // One byte per UTF-16 unit, with '?' for what is not ASCII, so offsets in both texts agree.
    // wideEnd is worked out before narrow is freed, since end points into it.
    char *narrow = static_cast<char *>(MEMALLOC(chars + 1));
    for (uint32_t i = 0; i <= chars; ++i)
        narrow[i] = value[i] < 0x80 ? char(value[i]) : '?';
    const char *end = nullptr;
    float result = StrToFloat(narrow, &end);
    const char16_t *wideEnd = value + (end - narrow);
    MemFree(narrow);
    return CheckNumber(section, key, value, wideEnd, "float") ? result : def;
}

void ProfileSetString(HProfile profile, const char16_t *section, const char16_t *key, const char16_t *value,
                      uint32_t index) {
    // Pending files are parsed before the change; parsed later, they could overwrite the value set
    // here.
    CProfile *object = Prepare(profile);
    ASSERTMSG(section, "sectionStr");
    ASSERTMSG(key, "keyStr");
    ASSERTMSG(value, "valuestr");
    ProfSection *sec = object->FindOrAddSection(section, StrLen(section));
    ProfKey *k = sec->FindOrAddKey(key, StrLen(key));
    k->SetValue(index, value, StrLen(value));
}

void ProfileSetInt(HProfile profile, const char16_t *section, const char16_t *key, uint32_t value,
                   uint32_t index) {
    char16_t text[INT_TEXT_CHARS];
    // A negative argument arrives as a large number: -1 is stored as 4294967295, which
    // ProfileGetUnsigned reads back.
    StrPrintf(text, INT_TEXT_CHARS, u"%u", value);
    ProfileSetString(profile, section, key, text, index);
}

HProfSectionEnum ProfileEnumSections(HProfile profile) {
    CProfile *object = Prepare(profile);
    auto *enumerator = new CSectionEnum;
    // The enumerator's destructor gives this reference back, so the two handles can be closed in
    // either order.
    object->m_refCount.fetch_add(1);
    enumerator->profile = object;
    enumerator->next = object->sections.Head();
    return HandleFromRec<HProfSectionEnum>(HandleCreate(enumerator, "HProfSectionEnum", 0, nullptr, nullptr));
}

const char16_t *ProfileNextSection(HProfSectionEnum enumerator) {
    ASSERTMSG(enumerator, "enumerator");
    auto *object = HandleGetObjectT<CSectionEnum>(enumerator, 0);
    ASSERTMSG(object, "enumerator");
    ProfSection *section = object->next;
    if (!section)
        return nullptr;
    object->next = object->profile->sections.Next(section);
    return section->m_str;
}

HProfKeyEnum ProfileEnumKeys(HProfile profile, const char16_t *section) {
    CProfile *object = Prepare(profile);
    ASSERTMSG(section, "sectionStr");
    auto *enumerator = new CKeyEnum;
    object->m_refCount.fetch_add(1);
    enumerator->profile = object;
    enumerator->section = object->FindSection(section);
    enumerator->next = enumerator->section ? enumerator->section->keys.Head() : nullptr;
    return HandleFromRec<HProfKeyEnum>(HandleCreate(enumerator, "HProfKeyEnum", 0, nullptr, nullptr));
}

const char16_t *ProfileNextKey(HProfKeyEnum enumerator) {
    ASSERTMSG(enumerator, "enumerator");
    auto *object = HandleGetObjectT<CKeyEnum>(enumerator, 0);
    ASSERTMSG(object, "enumerator");
    ProfKey *key = object->next;
    if (!key)
        return nullptr;
    object->next = object->section->keys.Next(key);
    return key->m_str;
}

void ProfileFormat(HProfile profile, TArray<uint8_t> *bytes) {
    CProfile *object = Prepare(profile);
    TArray<char16_t> text{1024};
    text.Reserve(SAVE_RESERVE_CHARS);
    text.Add(MARK);
    text.Add(0);  // StrPrintfAppend keeps one terminator at the end
    for (ProfSection *sec = object->sections.Head(); sec; sec = object->sections.Next(sec)) {
        StrPrintfAppend(&text, u"[%s]%s", sec->m_str, u"\r\n");
        for (ProfKey *key = sec->keys.Head(); key; key = sec->keys.Next(key)) {
            StrPrintfAppend(&text, u"%s=", key->m_str);
            for (uint32_t i = 0; i < key->values.Count(); ++i) {
                // Null entries are written as empty text so that positions survive: a key set only
                // at 2 gives "k=,,v".
                const char16_t *value = key->values[i] ? key->values[i] : u"";
                StrPrintfAppend(&text, i ? u",%s" : u"%s", QuoteValue(value).c_str());
            }
            StrPrintfAppend(&text, u"\r\n");
        }
        StrPrintfAppend(&text, u"\r\n");
    }
    const uint32_t chars = text.Count() - 1;  // without the terminator
    bytes->SetCount(chars * 2);
    // The bytes are split by hand, low one first, so the file is little-endian on any machine and
    // the mark comes out as FF FE.
    for (uint32_t i = 0; i < chars; ++i) {
        (*bytes)[2 * i] = uint8_t(text[i]);
        (*bytes)[2 * i + 1] = uint8_t(text[i] >> 8);
    }
}

bool ProfileSave(HProfile profile, const char16_t *path) {
    TArray<uint8_t> bytes{1024};
    // Formatting must come before opening: it parses and closes the pending files, and the target,
    // which may be one of them, is truncated below.
    ProfileFormat(profile, &bytes);
    // Archive files commit whole. A file on disk is written beside the old
    // one and renamed over it, so a crash mid-save leaves the old profile.
    if (ExtractArchiveFileId(path, nullptr)) {
        HFile file = FileOpen(path, FILE_OPEN_WRITE | FILE_OPEN_TRUNCATE, nullptr);
        if (!file)
            return false;
        bool ok = FileWrite(file, bytes.Ptr(), bytes.Count());
        FileClose(file);
        return ok;
    }
    char16_t full[MAX_PATH];
    char native[4 * MAX_PATH];
    if (!PathFromString(full, path, MAX_PATH) || !OsPathToNative(native, full, sizeof(native)))
        return false;
    if (!ExeFileReplace(native, bytes.Ptr(), bytes.Count(), 0644)) {
        LogMsgA(2, "Profile: failed to write '%s'", native);
        return false;
    }
    return true;
}
