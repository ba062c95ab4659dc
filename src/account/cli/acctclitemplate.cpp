/*
 * Keeps a list of the template files on disk and reads, writes, renames and deletes them. A load
 * scans one type's folder tree into Folder and Template records that hold only names; the first
 * request for a template's data decodes its file into the record, and later requests use that
 * copy. Saving and deleting touch the file first and the record only once that has worked, then
 * broadcast the template's id. The records hang off the current account context, so nearly every
 * call needs one to exist. Names use backslashes between folders in memory and become slashes only
 * when a file path is built.
 */
#include "account/cli/acctclitemplate.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "account/cli/acctclictx.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/os/install/ininstall.h"
#include "base/os/osshell.h"
#include "base/rtl/rtllog.h"
#include "engine/frame/frapi.h"

namespace fs = std::filesystem;

namespace {

const char *const s_directory[ACCOUNT_TEMPLATE_TYPES] = {"Templates/Skills", "Templates/Equipment"};
// A template code is far shorter; a bigger file is not a template.
constexpr uintmax_t MAX_FILE_BYTES = 4096;

// `path` is relative to the type's base folder, cleaned, with backslashes between levels.
struct Folder {
    uint32_t id;
    std::u16string path;
    uint32_t type;
};

// `name` is the path below the type's base folder without ".txt", so it carries the folders too.
// Only the member matching `type`, `skill` or `equip`, is meaningful, and only once `loaded` is
// set.
struct Template {
    uint32_t id;
    std::u16string name;
    uint32_t store;
    uint32_t type;
    bool loaded;
    AccountTemplateDataSkill skill;
    AccountTemplateDataEquip equip;
};

// Ids from 1; the most recently freed id is reused first.
template <typename T>
struct IdManager {
    // Slot 0 stays null, so id 0 can mean "none" and fails Validate.
    std::vector<T *> records{nullptr};
    std::vector<uint32_t> freed;

    // Takes ownership of the record and writes the id into it. With ids 1 to 3 in use, freeing 2
    // and then 1 makes the next three calls return 1, 2 and 4.
    uint32_t Add(T *record) {
        uint32_t id;
        if (!freed.empty()) {
            id = freed.back();
            freed.pop_back();
        } else {
            id = uint32_t(records.size());
            records.push_back(nullptr);
        }
        records[id] = record;
        record->id = id;
        return id;
    }
    // The id must be live: freeing it twice would list it twice in `freed`, and two records would
    // later be given the same id.
    void Free(uint32_t id) {
        delete records[id];
        records[id] = nullptr;
        freed.push_back(id);
    }
    bool Validate(uint32_t id) const { return id < records.size() && records[id]; }
};

}  // namespace

struct AccountCliTemplates {
    // Per type: 0 not loaded, 1 scan in progress, 2 list ready.
    uint32_t m_state[ACCOUNT_TEMPLATE_TYPES] = {};
    IdManager<Folder> m_templateDirIdManager;
    IdManager<Template> m_templateIdManager;
};

namespace {

AccountCliTemplates &Manager() {
    return *AccountCliContextGet()->templates;
}

// Folds ASCII letters only; other characters, accented letters included, must match exactly.
char16_t Fold(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

// The name as SameName compares it.
std::u16string FoldName(const std::u16string &name) {
    std::u16string out = name;
    for (char16_t &c : out)
        c = Fold(c);
    return out;
}

// Must agree with FoldName, because the load finds duplicates through folded names while Lookup
// uses this comparison.
bool SameName(const std::u16string &a, const std::u16string &b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Fold(a[i]) != Fold(b[i]))
            return false;
    }
    return true;
}

// Gives the first match only; an empty part matches at 0.
size_t FindFolded(const std::u16string &text, const std::u16string &part) {
    if (part.size() > text.size())
        return std::u16string::npos;
    for (size_t i = 0; i + part.size() <= text.size(); ++i) {
        size_t k = 0;
        while (k < part.size() && Fold(text[i + k]) == Fold(part[k]))
            ++k;
        if (k == part.size())
            return i;
    }
    return std::u16string::npos;
}

// Contains the filter, and nothing deeper than one level after it.
bool Matches(const std::u16string &path, const char16_t *filter) {
    // With the filter "A\", the path "A\B" matches, while "A\B\C" has another backslash after the
    // filter and does not. The filter "A" rejects "A\B" for the same reason, so listing a folder's
    // contents needs the trailing backslash. A null or empty filter accepts top-level names only.
    std::u16string f = filter ? filter : u"";
    size_t at = FindFolded(path, f);
    return at != std::u16string::npos && path.find(u'\\', at + f.size()) == std::u16string::npos;
}

// Empty when the user data path cannot be had; the load then finds no files.
fs::path BaseFolder(uint32_t type) {
    char16_t user[ACCOUNT_TEMPLATE_PATH_CHARS];
    if (!InstallGetUserDataPath(user, ACCOUNT_TEMPLATE_PATH_CHARS))
        return {};
    return fs::path(OsShellToUtf8(user)) / s_directory[type];
}

std::string ToFs(const std::u16string &name) {
    std::string s = OsShellToUtf8(name.c_str());
    for (char &c : s) {
        if (c == '\\')
            c = '/';
    }
    return s;
}

fs::path FileOf(uint32_t type, const std::u16string &name) {
    return BaseFolder(type) / (ToFs(name) + ".txt");
}

std::u16string Clean(const char16_t *name) {
    char16_t out[ACCOUNT_TEMPLATE_PATH_CHARS];
    AccountCliTemplateCleanName(name, out);
    return out;
}

// Works on the text of the two paths without touching the disk, so `path` must have been built
// from `base`, as the directory walk does.
std::u16string Relative(const fs::path &path, const fs::path &base) {
    std::string rel = path.lexically_relative(base).generic_string();
    for (char &c : rel) {
        if (c == '/')
            c = '\\';
    }
    return OsShellFromUtf8(rel.c_str());
}

Template *Lookup(const std::u16string &name, uint32_t store, uint32_t type) {
    for (Template *t : Manager().m_templateIdManager.records) {
        if (t && t->store == store && t->type == type && SameName(t->name, name))
            return t;
    }
    return nullptr;
}

// The reference stays good while other templates are added, since the list holds pointers, but it
// dangles once this id is removed.
Template &Get(uint32_t templateId) {
    AccountCliTemplates &m = Manager();
    ASSERTMSG(m.m_templateIdManager.Validate(templateId), "m_templateIdManager.Validate(templateId)");
    return *m.m_templateIdManager.records[templateId];
}

// The record is gone before the notice goes out, so a listener can use the id only to drop its own
// entry, not to ask for the name or data.
void RemoveTemplate(uint32_t id) {
    Manager().m_templateIdManager.Free(id);
    FrameBroadcastMsg(UI_MSG_TEMPLATE_REMOVED, reinterpret_cast<const void *>(uintptr_t(id)), nullptr);
}

// Works on the given manager rather than the current context's. The fresh value assigned at the
// end also empties the free lists, so ids start from 1 again.
void ResetAll(AccountCliTemplates *m) {
    for (uint32_t id = 1; id < m->m_templateIdManager.records.size(); ++id) {
        if (m->m_templateIdManager.records[id]) {
            delete m->m_templateIdManager.records[id];
            FrameBroadcastMsg(UI_MSG_TEMPLATE_REMOVED, reinterpret_cast<const void *>(uintptr_t(id)), nullptr);
        }
    }
    for (Folder *f : m->m_templateDirIdManager.records)
        delete f;
    *m = AccountCliTemplates{};
}

void SetError(uint32_t *error, uint32_t value) {
    if (error)
        *error = value;
}

// Reads and decodes a template's file into its cache.
bool Read(Template &t, uint32_t *error) {
    ASSERTMSG(t.store == ACCOUNT_TEMPLATE_STORE_LOCAL, "ACCOUNT_TEMPLATE_STORE_LOCAL == record->store");
    fs::path file = FileOf(t.type, t.name);
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        SetError(error, ACCOUNT_TEMPLATE_ERROR_FILE);
        return false;
    }
    std::string bytes;
    char buffer[512];
    ssize_t got;
    // Stops soon after the limit is passed, so a file that has grown since the scan is not read
    // whole. Exactly 4096 bytes still pass; anything longer leaves more than that in `bytes` and
    // is rejected below.
    while ((got = read(fd, buffer, sizeof(buffer))) > 0 && bytes.size() <= MAX_FILE_BYTES)
        bytes.append(buffer, size_t(got));
    close(fd);
    if (got < 0) {
        SetError(error, ACCOUNT_TEMPLATE_ERROR_FILE);
        return false;
    }
    std::u16string code;
    bool plain = bytes.size() <= MAX_FILE_BYTES;
    for (unsigned char c : bytes) {
        // Only printable ASCII is accepted, so even a line break at the end of the file makes it
        // invalid.
        plain = plain && c >= 0x20 && c < 0x7F;
        code.push_back(char16_t(c));
    }
    uint32_t result = ACCOUNT_TEMPLATE_ERROR_INVALID;
    bool ok = plain && (t.type == ACCOUNT_TEMPLATE_TYPE_SKILL
                            ? AccountTemplateSkillFromCode(code.c_str(), &t.skill, &result)
                            : AccountTemplateEquipFromCode(code.c_str(), &t.equip, &result));
    // Whatever a failed decode left behind is cleared. `loaded` stays false, so the next request
    // reads the file again, and the caller sees the invalid error whichever step failed.
    if (!ok) {
        t.skill = {};
        t.equip = {};
        LogMsgA(2, "Template file %s is damaged; skipped", file.c_str());
        SetError(error, ACCOUNT_TEMPLATE_ERROR_INVALID);
        return false;
    }
    t.loaded = true;
    SetError(error, ACCOUNT_TEMPLATE_ERROR_NONE);
    return true;
}

// Writes the whole file beside its place and renames it in, so a reader or
// a crash sees the old file or the new one. Without `replace`, an existing
// file is kept (the link fails).
bool WriteFile(const fs::path &file, const std::string &text, bool replace) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (ec)
        return false;
    fs::path temp = file;
    // The scan picks up only ".txt" files, so a leftover "name.txt.part" is never listed as a
    // template.
    temp += ".part";
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // A short write counts as failure. The data is flushed before the rename, so that the final
    // name does not come to point at contents that have not reached the disk.
    bool ok = write(fd, text.data(), text.size()) == ssize_t(text.size()) && fdatasync(fd) == 0;
    // close comes first in the expression so that it runs even when the write failed.
    ok = close(fd) == 0 && ok;
    if (ok)
        ok = replace ? rename(temp.c_str(), file.c_str()) == 0 : link(temp.c_str(), file.c_str()) == 0;
    // After a successful rename the temporary name no longer exists. A link leaves it as a second
    // name for the same file, so it has to be removed.
    if (!ok || !replace)
        unlink(temp.c_str());
    return ok;
}

// Exactly one of `skill` and `equip` is non-null, and it must match `type`. An empty name or a
// failed write returns before the list is touched, so the records change only after the file is in
// place.
bool Save(uint32_t store, const char16_t *name, uint32_t type, const AccountTemplateDataSkill *skill,
          const AccountTemplateDataEquip *equip, bool replace, uint32_t *error) {
    ASSERTMSG(store < ACCOUNT_TEMPLATE_STORES, "store < ACCOUNT_TEMPLATE_STORES");
    std::u16string clean = Clean(name);
    if (clean.empty()) {
        SetError(error, ACCOUNT_TEMPLATE_ERROR_EMPTY_NAME);
        return false;
    }
    TArray<char16_t> code;
    if (skill)
        AccountTemplateSkillToCode(*skill, &code);
    else
        AccountTemplateEquipToCode(*equip, &code);
    std::string text;
    // The last element of the code is left out of the file: a Count of 5 writes 4 characters.
    // Writing the test as i + 1 keeps a Count of 0 from wrapping around.
    for (uint32_t i = 0; i + 1 < code.Count(); ++i)
        text.push_back(char(code.Ptr()[i]));
    if (!WriteFile(FileOf(type, clean), text, replace)) {
        SetError(error, ACCOUNT_TEMPLATE_ERROR_FILE);
        return false;
    }
    // A template already listed under this name keeps its id and is announced as changed;
    // otherwise a new record is added.
    Template *t = Lookup(clean, store, type);
    bool added = !t;
    if (added) {
        t = new Template{};
        t->name = clean;
        t->store = store;
        t->type = type;
        Manager().m_templateIdManager.Add(t);
    }
    if (skill)
        t->skill = *skill;
    else
        t->equip = *equip;
    // The record now holds what was written, so the next request need not read the file.
    t->loaded = true;
    FrameBroadcastMsg(added ? UI_MSG_TEMPLATE_ADDED : UI_MSG_TEMPLATE_CHANGED,
                      reinterpret_cast<const void *>(uintptr_t(t->id)), nullptr);
    SetError(error, ACCOUNT_TEMPLATE_ERROR_NONE);
    return true;
}

// The type indexes both s_directory and m_state, so it is checked before either is used.
void CheckType(uint32_t type) {
    ASSERTMSG(type < ACCOUNT_TEMPLATE_TYPES, "type < ACCOUNT_TEMPLATE_TYPES");
}

}  // namespace

AccountCliTemplates *AccountCliTemplatesCreate() {
    return new AccountCliTemplates;
}

void AccountCliTemplatesDestroy(AccountCliTemplates *templates) {
    if (!templates)
        return;
    ResetAll(templates);
    delete templates;
}

// For example, " ..\My: Build? " loses its first four characters, then the colon and the question
// mark, then the trailing space, and comes out as "My Build". Backslashes further in are kept, as
// they separate folders. A null name gives an empty result.
void AccountCliTemplateCleanName(const char16_t *name, char16_t out[ACCOUNT_TEMPLATE_PATH_CHARS]) {
    uint32_t n = 0;
    const char16_t *p = name ? name : u"";
    // Leading separators too: a path that starts with one would name a file
    // outside the template folders.
    while (*p && (*p <= 32 || *p == u'.' || *p == u'\\'))
        ++p;
    static const char16_t s_dropped[] = u"\".*:/<>|?";
    // One place is kept for the terminator, so at most 259 characters are written and the rest of
    // a longer name is cut off.
    for (; *p && n + 1 < ACCOUNT_TEMPLATE_PATH_CHARS; ++p) {
        bool drop = *p < 32;
        for (const char16_t *d = s_dropped; *d && !drop; ++d)
            drop = *p == *d;
        if (!drop)
            out[n++] = *p;
    }
    while (n && out[n - 1] <= 32)
        --n;
    out[n] = 0;
}

void AccountCliTemplateLoad(uint32_t type) {
    CheckType(type);
    AccountCliTemplates &m = Manager();
    // A type that is loaded or being scanned is left alone; seeing new files on disk takes an
    // unload first.
    if (m.m_state[type] != 0)
        return;
    m.m_state[type] = 1;
    fs::path base = BaseFolder(type);
    std::error_code ec;
    std::vector<fs::path> folders, files;
    // A missing base folder is not an error: the list ends up empty and still becomes ready. A
    // walk that fails partway keeps what it has found so far.
    if (!base.empty() && fs::is_directory(base, ec)) {
        for (fs::recursive_directory_iterator it(base, fs::directory_options::skip_permission_denied, ec), end;
             !ec && it != end; it.increment(ec)) {
            if (it->is_directory(ec))
                folders.push_back(it->path());
            else if (it->path().extension() == ".txt")
                files.push_back(it->path());
        }
    }
    // Directory iteration has no defined order; sorting makes the order in which records are
    // added, and which of two equal names wins, repeatable.
    std::sort(folders.begin(), folders.end());
    std::sort(files.begin(), files.end());
    for (const fs::path &dir : folders) {
        std::u16string rel = Clean(Relative(dir, base).c_str());
        // A folder whose name cleans to nothing counts as known and so gets no record.
        bool known = rel.empty();
        for (Folder *f : m.m_templateDirIdManager.records)
            known = known || (f && f->type == type && SameName(f->path, rel));
        if (!known)
            m.m_templateDirIdManager.Add(new Folder{0, rel, type});
    }
    // The names already listed, so that a folder of many files is read in
    // one pass rather than one search of the list per file.
    std::unordered_set<std::u16string> listed;
    // Saving does not require a load, so templates may already be listed here; their files must
    // not get a second record.
    for (const Template *t : m.m_templateIdManager.records)
        if (t && t->store == ACCOUNT_TEMPLATE_STORE_LOCAL && t->type == type)
            listed.insert(FoldName(t->name));
    for (const fs::path &file : files) {
        // An oversized file, or one whose size cannot be read, is logged and gets no record. The
        // contents are not checked until the data is asked for.
        uintmax_t bytes = fs::file_size(file, ec);
        if (ec || bytes > MAX_FILE_BYTES) {
            LogMsgA(2, "Template file %s is damaged; skipped", file.c_str());
            continue;
        }
        fs::path stem = file;
        // The extension has to go before cleaning, which drops dots: "a.txt" would otherwise
        // become "atxt".
        stem.replace_extension();
        std::u16string name = Clean(Relative(stem, base).c_str());
        // insert reports false for a name already present, so of "Abc.txt" and "abc.txt" only
        // "Abc", which sorts first, is listed.
        if (name.empty() || !listed.insert(FoldName(name)).second)
            continue;
        // Zero initialisation leaves `store` at ACCOUNT_TEMPLATE_STORE_LOCAL and `loaded` false,
        // so the first request for data reads the file.
        Template *t = new Template{};
        t->name = name;
        t->type = type;
        m.m_templateIdManager.Add(t);
    }
    // Set before the broadcast so that a listener asking AccountCliTemplateIsReady gets true.
    m.m_state[type] = 2;
    FrameBroadcastMsg(UI_MSG_TEMPLATE_LIST_READY, reinterpret_cast<const void *>(uintptr_t(type)), nullptr);
}

bool AccountCliTemplateIsReady(uint32_t type) {
    ASSERTMSG(type < ACCOUNT_TEMPLATE_TYPES, "type < arrsize(m_state)");
    return Manager().m_state[type] == 2;
}

// Drops the records of one type and leaves the files alone. Templates are announced one by one,
// folders are not, and the state returns to 0 so that a later load scans again.
void AccountCliTemplateUnload(uint32_t type) {
    CheckType(type);
    AccountCliTemplates &m = Manager();
    for (uint32_t id = 1; id < m.m_templateDirIdManager.records.size(); ++id) {
        Folder *f = m.m_templateDirIdManager.records[id];
        if (f && f->type == type)
            m.m_templateDirIdManager.Free(id);
    }
    for (uint32_t id = 1; id < m.m_templateIdManager.records.size(); ++id) {
        Template *t = m.m_templateIdManager.records[id];
        if (t && t->type == type && t->store == ACCOUNT_TEMPLATE_STORE_LOCAL)
            RemoveTemplate(id);
    }
    m.m_state[type] = 0;
}

// Start with *dirId at 0 and pass back the id received; the end is reported by false with *dirId
// set to 0. The id passed in must still be live, so the folder just returned must not be freed
// before the next call.
bool AccountCliTemplateDirNext(uint32_t type, const char16_t *filterPath, uint32_t *dirId) {
    CheckType(type);
    auto &ids = Manager().m_templateDirIdManager;
    if (*dirId) {
        ASSERTMSG(ids.Validate(*dirId), "m_templateDirIdManager.Validate(*dirId)");
        ASSERTMSG(ids.records[*dirId]->type == type, "record->type == type");
    }
    for (uint32_t id = *dirId + 1; id < ids.records.size(); ++id) {
        Folder *f = ids.records[id];
        if (f && f->type == type && Matches(f->path, filterPath)) {
            *dirId = id;
            return true;
        }
    }
    *dirId = 0;
    return false;
}

// Walks like AccountCliTemplateDirNext, with the filter applied to the name including its folders.
// Deleting the template just returned invalidates the id needed to continue, so fetch the next one
// first.
bool AccountCliTemplateNextInFolder(uint32_t type, const char16_t *filterPath, uint32_t *templateId) {
    CheckType(type);
    auto &ids = Manager().m_templateIdManager;
    if (*templateId) {
        ASSERTMSG(ids.Validate(*templateId), "m_templateIdManager.Validate(*templateId)");
        ASSERTMSG(ids.records[*templateId]->type == type, "record->type == type");
    }
    for (uint32_t id = *templateId + 1; id < ids.records.size(); ++id) {
        Template *t = ids.records[id];
        if (t && t->type == type && t->store == ACCOUNT_TEMPLATE_STORE_LOCAL && Matches(t->name, filterPath)) {
            *templateId = id;
            return true;
        }
    }
    *templateId = 0;
    return false;
}

// The text belongs to the folder record and is valid until that type is unloaded.
const char16_t *AccountCliTemplateDirGetPath(uint32_t dirId) {
    auto &ids = Manager().m_templateDirIdManager;
    ASSERTMSG(ids.Validate(dirId), "m_templateDirIdManager.Validate(dirId)");
    return ids.records[dirId]->path.c_str();
}

const char16_t *AccountCliTemplateGetName(uint32_t templateId) {
    const std::u16string &name = Get(templateId).name;
    // Only the part after the last backslash is returned, so "A\B" gives "B". The pointer leads
    // into the record and lasts as long as the template does.
    size_t slash = name.rfind(u'\\');
    return name.c_str() + (slash == std::u16string::npos ? 0 : slash + 1);
}

uint32_t AccountCliTemplateGetType(uint32_t templateId) {
    return Get(templateId).type;
}

uint32_t AccountCliTemplateGetStore(uint32_t templateId) {
    return Get(templateId).store;
}

void AccountCliTemplateGetFolder(uint32_t type, uint32_t, char16_t path[ACCOUNT_TEMPLATE_PATH_CHARS]) {
    CheckType(type);
    OsShellCopy16(path, ACCOUNT_TEMPLATE_PATH_CHARS, OsShellFromUtf8(BaseFolder(type).c_str()).c_str());
}

// `data` is cleared before the file is tried, so a failure leaves it empty rather than stale. The
// type must match, because the record's other member holds nothing useful.
bool AccountCliTemplateGetSkill(uint32_t templateId, AccountTemplateDataSkill *data, uint32_t *error) {
    Template &t = Get(templateId);
    ASSERTMSG(t.type == ACCOUNT_TEMPLATE_TYPE_SKILL, "ACCOUNT_TEMPLATE_TYPE_SKILL == recordBase->type");
    *data = {};
    if (!t.loaded && !Read(t, error))
        return false;
    *data = t.skill;
    SetError(error, ACCOUNT_TEMPLATE_ERROR_NONE);
    return true;
}

bool AccountCliTemplateGetEquip(uint32_t templateId, AccountTemplateDataEquip *data, uint32_t *error) {
    Template &t = Get(templateId);
    ASSERTMSG(t.type == ACCOUNT_TEMPLATE_TYPE_EQUIP, "recordBase->type == ACCOUNT_TEMPLATE_TYPE_EQUIP");
    *data = {};
    if (!t.loaded && !Read(t, error))
        return false;
    *data = t.equip;
    SetError(error, ACCOUNT_TEMPLATE_ERROR_NONE);
    return true;
}

// An existing file of this name is overwritten, unlike in a rename.
bool AccountCliTemplateSaveSkill(uint32_t store, const char16_t *name, const AccountTemplateDataSkill &data,
                                 uint32_t *error) {
    return Save(store, name, ACCOUNT_TEMPLATE_TYPE_SKILL, &data, nullptr, true, error);
}

bool AccountCliTemplateSaveEquip(uint32_t store, const char16_t *name, const AccountTemplateDataEquip &data,
                                 uint32_t *error) {
    return Save(store, name, ACCOUNT_TEMPLATE_TYPE_EQUIP, nullptr, &data, true, error);
}

// Saves the data under the new name and then deletes the old template, so an interruption between
// the two leaves both files rather than none. The renamed template is a new record: listeners see
// an addition followed by a removal, and the old id is no longer valid. If the final delete fails,
// both templates remain and the call returns false.
bool AccountCliTemplateRename(uint32_t templateId, const char16_t *newName, uint32_t *error) {
    ASSERTMSG(newName, "newName");
    ASSERTMSG(templateId, "templateId");
    Template &t = Get(templateId);
    if (!t.loaded && !Read(t, error))
        return false;
    // A name differing only in letter case would find this same record.
    if (SameName(Clean(newName), t.name)) {
        SetError(error, ACCOUNT_TEMPLATE_ERROR_FILE);
        return false;
    }
    AccountTemplateDataSkill skill = t.skill;
    AccountTemplateDataEquip equip = t.equip;
    bool isSkill = t.type == ACCOUNT_TEMPLATE_TYPE_SKILL;
    uint32_t result = ACCOUNT_TEMPLATE_ERROR_INVALID;
    // Without replace, a file already at the new name makes the save fail and the old template is
    // untouched. `result` carries the outcome even when the caller passed no error pointer.
    Save(t.store, newName, t.type, isSkill ? &skill : nullptr, isSkill ? nullptr : &equip, false, &result);
    SetError(error, result);
    if (result != ACCOUNT_TEMPLATE_ERROR_NONE)
        return false;
    return AccountCliTemplateDelete(templateId, error);
}

bool AccountCliTemplateDelete(uint32_t templateId, uint32_t *error) {
    Template &t = Get(templateId);
    ASSERTMSG(t.store == ACCOUNT_TEMPLATE_STORE_LOCAL, "ACCOUNT_TEMPLATE_STORE_LOCAL == record->store");
    std::error_code ec;
    // remove also returns false when the file no longer exists, so in that case too the record
    // stays and the file error is reported.
    if (!fs::remove(FileOf(t.type, t.name), ec)) {
        SetError(error, ACCOUNT_TEMPLATE_ERROR_FILE);
        return false;
    }
    // Frees the record `t` refers to, so `t` must not be used after this.
    RemoveTemplate(templateId);
    SetError(error, ACCOUNT_TEMPLATE_ERROR_NONE);
    return true;
}
