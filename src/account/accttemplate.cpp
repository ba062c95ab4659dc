/*
 * Turns skill and equipment records into texts of six bits per character and back. Writing goes
 * through WriteCode, which puts a kind and version header before the body packed by the caller's
 * lambda, then spells the bytes as characters. Reading goes through ReadCode, which picks the body
 * reader from the header and the kind the caller accepts. Field widths travel in the code itself,
 * so a body's writer and reader must keep the same field order and width arithmetic.
 */
#include "account/accttemplate.h"

#include <cstring>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlmath.h"
#include "base/services/bitio.h"
#include "const/constattrib.h"
#include "const/constids.h"
#include "const/constitempvp.h"
#include "const/constskill.h"

namespace {
// A character's index here is its 6-bit value; CharValue holds the same mapping in reverse, so the
// two must change together.
constexpr char s_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Values of a code's first four bits. Only 14 and 15 are followed by a version; anything else is
// read as the older layout.
constexpr uint32_t HEADER_OLD_EQUIP = 1;
constexpr uint32_t HEADER_SKILL = 14;
constexpr uint32_t HEADER_EQUIP = 15;
constexpr uint32_t VERSION = 0;
constexpr uint32_t PROFESSION_LAST = 10;
constexpr uint32_t ATTRIB_POINTS_MAX = 12;

// 6-bit value of a code character, or -1 for one outside the alphabet. Wide
// characters are not narrowed: one above 0x7F would otherwise alias a letter.
int CharValue(char16_t c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Takes bits lowest first within each byte and pads the last character with zeros. The single byte
// 0x0E gives 'O' (14, its low six bits), then 'A' for the two bits left.
void BytesToText(const TArray<uint8_t> &bytes, TArray<char16_t> *code) {
    code->SetCount(0);
    uint32_t bits = bytes.Count() * 8;
    for (uint32_t at = 0; at < bits; at += 6) {
        uint32_t value = 0;
        for (uint32_t b = 0; b < 6 && at + b < bits; ++b)
            value |= uint32_t((bytes.Ptr()[(at + b) / 8] >> ((at + b) % 8)) & 1) << b;
        code->Add(char16_t(s_alphabet[value]));
    }
    code->Add(u'\0');
}

// The code's characters up to the first one outside the alphabet, as bytes.
void TextToBytes(const char16_t *code, TArray<uint8_t> *bytes) {
    CBitWriter writer;
    BitWriterInit(&writer);
    BitWriterAttach(&writer, bytes);
    for (; *code; ++code) {
        int value = CharValue(*code);
        // Not an error in itself: the code is refused later if its body needs more bits than were
        // collected.
        if (value < 0)
            break;
        BitWriterWrite(&writer, 6, uint32_t(value));
    }
    BitWriterFlush(&writer);
}

// Position of the highest set bit of v | 1.
uint32_t HighBit(uint32_t v) {
    return MathHighBitPos(v);
}

// A bad field only clears valid and reading goes on, so on false the record holds unchecked values
// the caller must discard.
bool ReadSkillBody(CBitReader *reader, AccountTemplateDataSkill *data) {
    bool valid = true;
    // The 2-bit width code stands for 4, 6, 8 or 10 bits per profession.
    uint32_t profBits = 2 * BitReaderRead(reader, 2) + 4;
    data->profPrimary = BitReaderRead(reader, profBits);
    data->profSecondary = BitReaderRead(reader, profBits);
    data->attribCount = BitReaderRead(reader, 4);
    uint32_t attribBits = BitReaderRead(reader, 4) + 4;
    // A secondary profession of 0 means none; a primary is required.
    if (data->profPrimary < 1 || data->profPrimary > PROFESSION_LAST || data->profSecondary > PROFESSION_LAST)
        valid = false;
    if (data->attribCount >= ACCOUNT_TEMPLATE_ATTRIBS)
        valid = false;
    // The 4-bit count can reach 15, so the loop is capped at the 12 entries the arrays hold, even
    // though such a code is already refused.
    uint32_t attribs = data->attribCount < ACCOUNT_TEMPLATE_ATTRIBS ? data->attribCount : ACCOUNT_TEMPLATE_ATTRIBS;
    for (uint32_t index = 0; index < attribs; ++index) {
        // Ids of up to 19 bits are read whole; only ids inside the table are looked up.
        uint32_t attrib = BitReaderRead(reader, attribBits);
        uint32_t points = BitReaderRead(reader, 4);
        data->attrib[index] = attrib;
        data->attribValue[index] = points;
        if (points > ATTRIB_POINTS_MAX || attrib >= CHAR_ATTRIBS) {
            valid = false;
            continue;
        }
        uint32_t profession = ConstAttribGetProfession(attrib);
        if (profession == CHAR_PROFESSION_NONE ||
            (profession != data->profPrimary && profession != data->profSecondary))
            valid = false;
        else if (ConstAttribIsPrimary(attrib) && profession != data->profPrimary)
            valid = false;
    }
    uint32_t skillBits = BitReaderRead(reader, 4) + 8;
    for (uint32_t &skill : data->skill) {
        skill = BitReaderRead(reader, skillBits);
        if (!skill)
            continue;
        if (skill >= SKILLS) {
            valid = false;
            continue;
        }
        const ConstSkill &record = ConstSkillGet(skill);
        // A skill without a profession fits any code; others must match the primary or secondary.
        if (record.category != SKILL_CATEGORY_OWNABLE)
            valid = false;
        else if (record.profession && record.profession != data->profPrimary &&
                 record.profession != data->profSecondary)
            valid = false;
    }
    return valid && !reader->overrun;
}

// The loops need no cap: a 3-bit count reaches at most 7 and a 2-bit unlock count at most 3, the
// sizes of the two arrays.
bool ReadEquipBody(CBitReader *reader, AccountTemplateDataEquip *data) {
    bool valid = true;
    uint32_t itemBits = BitReaderRead(reader, 4);
    uint32_t unlockBits = BitReaderRead(reader, 4);
    data->count = BitReaderRead(reader, 3);
    for (uint32_t index = 0; index < data->count; ++index) {
        AccountTemplatePiece &piece = data->piece[index];
        piece.slot = BitReaderRead(reader, 3);
        piece.pvpItemIndex = BitReaderRead(reader, itemBits);
        piece.unlockCount = BitReaderRead(reader, 2);
        piece.color = BitReaderRead(reader, 4);
        for (uint32_t u = 0; u < piece.unlockCount; ++u) {
            piece.unlock[u] = BitReaderRead(reader, unlockBits);
            if (piece.unlock[u] >= ITEM_PVP_UNLOCK_COUNT)
                valid = false;
        }
        if (piece.pvpItemIndex >= ITEM_PVP_ITEM_COUNT || piece.color > 13 || piece.color == 1)
            valid = false;
    }
    return valid && !reader->overrun;
}

enum Accept { ACCEPT_SKILL, ACCEPT_EQUIP, ACCEPT_ANY };

// Reads the header and the body it names; *type gets the kind read.
bool ReadCode(const char16_t *code, Accept accept, AccountTemplateDataSkill *skill, AccountTemplateDataEquip *equip,
              uint32_t *type) {
    TArray<uint8_t> bytes;
    TextToBytes(code, &bytes);
    CBitReader reader;
    BitReaderInit(&reader);
    BitReaderAttachArray(&reader, &bytes);
    uint32_t header = BitReaderRead(&reader, 4);
    bool isEquip;
    if (header == HEADER_SKILL || header == HEADER_EQUIP) {
        if (BitReaderRead(&reader, 4) != VERSION)
            return false;
        isEquip = header == HEADER_EQUIP;
        // Refused before any body is read, so the record for the other kind is never touched.
        if ((accept == ACCEPT_SKILL && isEquip) || (accept == ACCEPT_EQUIP && !isEquip))
            return false;
    } else if (accept == ACCEPT_ANY) {
        isEquip = header == HEADER_OLD_EQUIP;
    } else {
        // The header value is ignored here, so the same older text may read as either kind,
        // depending on which reader is called.
        isEquip = accept == ACCEPT_EQUIP;
    }
    *type = isEquip ? ACCOUNT_TEMPLATE_TYPE_EQUIP : ACCOUNT_TEMPLATE_TYPE_SKILL;
    // The kind is stored only on this path; the early returns leave *type unset.
    return isEquip ? ReadEquipBody(&reader, equip) : ReadSkillBody(&reader, skill);
}

// Writes a code: its header, the format version, then the body.
template <typename WriteBody>
void WriteCode(uint32_t header, TArray<char16_t> *code, WriteBody writeBody) {
    ASSERT(code);
    TArray<uint8_t> bytes;
    CBitWriter writer;
    BitWriterInit(&writer);
    BitWriterAttach(&writer, &bytes);
    BitWriterWrite(&writer, 4, header);
    BitWriterWrite(&writer, 4, VERSION);
    writeBody(&writer);
    BitWriterFlush(&writer);
    BytesToText(bytes, code);
}
}  // namespace

// Each group of fields gets a width fitted to its largest value, stored ahead of the values as the
// excess over a base: 4 bits for professions and attributes, 8 for skills.
void AccountTemplateSkillToCode(const AccountTemplateDataSkill &data, TArray<char16_t> *code) {
    WriteCode(HEADER_SKILL, code, [&](CBitWriter *writer) {
        ASSERTMSG(data.profPrimary <= PROFESSION_LAST && data.profSecondary <= PROFESSION_LAST,
                  "profession < CHAR_PROFESSIONS");
        uint32_t high = HighBit(data.profPrimary > data.profSecondary ? data.profPrimary : data.profSecondary);
        // Professions up to 10 have their highest bit at position 3 at most, so the code is 0 and
        // both take 4 bits.
        uint32_t profCode = high + 1 <= 4 ? 0 : (high - 2) / 2;
        ASSERTMSG(profCode < 4, "bitCountEncoding < 4");
        BitWriterWrite(writer, 2, profCode);
        BitWriterWrite(writer, 2 * profCode + 4, data.profPrimary);
        BitWriterWrite(writer, 2 * profCode + 4, data.profSecondary);

        ASSERTMSG(data.attribCount < ACCOUNT_TEMPLATE_ATTRIBS, "data.attribCount < arrsize(data.attrib)");
        BitWriterWrite(writer, 4, data.attribCount);
        uint32_t maxAttrib = 0;
        for (uint32_t index = 0; index < data.attribCount; ++index) {
            ASSERTMSG(data.attrib[index] < CHAR_ATTRIBS, "data.attrib[index] < CHAR_ATTRIBS");
            ASSERTMSG(data.attribValue[index] <= ATTRIB_POINTS_MAX, "data.attribValue[index] <= 12");
            if (data.attrib[index] > maxAttrib)
                maxAttrib = data.attrib[index];
        }
        high = HighBit(maxAttrib);
        // A largest id of 22 has its highest bit at 4, giving code 1 and 5 bits per id; no
        // attributes give code 0.
        uint32_t attribCode = high >= 4 ? high - 3 : 0;
        BitWriterWrite(writer, 4, attribCode);
        for (uint32_t index = 0; index < data.attribCount; ++index) {
            BitWriterWrite(writer, attribCode + 4, data.attrib[index]);
            BitWriterWrite(writer, 4, data.attribValue[index]);
        }

        uint32_t maxSkill = 0;
        for (uint32_t skill : data.skill) {
            ASSERTMSG(skill < SKILLS, "data.skill[index] < SKILLS");
            if (skill > maxSkill)
                maxSkill = skill;
        }
        high = HighBit(maxSkill);
        // A largest id of 300 has its highest bit at 8, giving code 1 and 9 bits per skill.
        uint32_t skillCode = high >= 8 ? high - 7 : 0;
        BitWriterWrite(writer, 4, skillCode);
        for (uint32_t skill : data.skill)
            BitWriterWrite(writer, skillCode + 8, skill);
    });
}

void AccountTemplateEquipToCode(const AccountTemplateDataEquip &data, TArray<char16_t> *code) {
    WriteCode(HEADER_EQUIP, code, [&](CBitWriter *writer) {
        // The widths come from the table sizes, not the data, and hold the count plus 1, so each
        // valid index fits. A count of 500 would give 501, highest bit 8, so 9 bits.
        uint32_t itemBits = HighBit(ITEM_PVP_ITEM_COUNT + 1) + 1;
        uint32_t unlockBits = HighBit(ITEM_PVP_UNLOCK_COUNT + 1) + 1;
        ASSERT(itemBits < 16 && unlockBits < 16);
        ASSERT(data.count <= ACCOUNT_TEMPLATE_PIECES);
        BitWriterWrite(writer, 4, itemBits);
        BitWriterWrite(writer, 4, unlockBits);
        BitWriterWrite(writer, 3, data.count);
        for (uint32_t index = 0; index < data.count; ++index) {
            const AccountTemplatePiece &piece = data.piece[index];
            ASSERT(piece.pvpItemIndex < ITEM_PVP_ITEM_COUNT && piece.unlockCount <= ACCOUNT_TEMPLATE_UNLOCKS);
            ASSERT(piece.color <= 13 && piece.color != 1);
            BitWriterWrite(writer, 3, piece.slot);
            BitWriterWrite(writer, itemBits, piece.pvpItemIndex);
            BitWriterWrite(writer, 2, piece.unlockCount);
            BitWriterWrite(writer, 4, piece.color);
            for (uint32_t u = 0; u < piece.unlockCount; ++u) {
                ASSERT(piece.unlock[u] < ITEM_PVP_UNLOCK_COUNT);
                BitWriterWrite(writer, unlockBits, piece.unlock[u]);
            }
        }
    });
}

bool AccountTemplateSkillFromCode(const char16_t *code, AccountTemplateDataSkill *skillData, uint32_t *error) {
    ASSERTMSG(code, "code");
    ASSERTMSG(skillData, "skillData");
    ASSERTMSG(error, "error");
    // Entries past attribCount are not filled by the reader and stay zero, so records with equal
    // contents compare equal byte by byte.
    std::memset(skillData, 0, sizeof(*skillData));
    // Can stay uninitialized, because ACCEPT_SKILL never lets the equipment body run.
    AccountTemplateDataEquip unused;
    uint32_t type;
    if (!ReadCode(code, ACCEPT_SKILL, skillData, &unused, &type)) {
        std::memset(skillData, 0, sizeof(*skillData));
        *error = ACCOUNT_TEMPLATE_ERROR_INVALID;
        return false;
    }
    *error = ACCOUNT_TEMPLATE_ERROR_NONE;
    return true;
}

bool AccountTemplateEquipFromCode(const char16_t *code, AccountTemplateDataEquip *equipData, uint32_t *error) {
    ASSERTMSG(code, "code");
    ASSERTMSG(equipData, "equipData");
    ASSERTMSG(error, "error");
    // Clears the pieces past count and the unlocks past each unlockCount, which the body reader
    // leaves alone.
    std::memset(equipData, 0, sizeof(*equipData));
    AccountTemplateDataSkill unused;
    uint32_t type;
    if (!ReadCode(code, ACCEPT_EQUIP, &unused, equipData, &type)) {
        std::memset(equipData, 0, sizeof(*equipData));
        *error = ACCOUNT_TEMPLATE_ERROR_INVALID;
        return false;
    }
    *error = ACCOUNT_TEMPLATE_ERROR_NONE;
    return true;
}

// Decodes the whole body into scratch records, so a good header alone is not enough. An older code
// is tried as one kind only: equipment for header 1, skills for any other.
uint32_t AccountTemplateCodeGetType(const char16_t *templateCode) {
    ASSERTMSG(templateCode, "templateCode");
    AccountTemplateDataSkill skill{};
    AccountTemplateDataEquip equip{};
    uint32_t type;
    if (!ReadCode(templateCode, ACCEPT_ANY, &skill, &equip, &type))
        return ACCOUNT_TEMPLATE_TYPES;
    return type;
}

// Attributes count even with 0 points. The record need not come from a reader: the attribute count
// is capped and ids outside the tables are passed over.
bool AccountTemplateSkillUsesSecondary(const AccountTemplateDataSkill &data) {
    if (!data.profSecondary)
        return false;
    uint32_t attribs = data.attribCount < ACCOUNT_TEMPLATE_ATTRIBS ? data.attribCount : ACCOUNT_TEMPLATE_ATTRIBS;
    for (uint32_t index = 0; index < attribs; ++index) {
        if (data.attrib[index] < CHAR_ATTRIBS && ConstAttribGetProfession(data.attrib[index]) == data.profSecondary)
            return true;
    }
    for (uint32_t skill : data.skill) {
        if (skill && skill < SKILLS && ConstSkillGet(skill).profession == data.profSecondary)
            return true;
    }
    return false;
}

// Nothing left in the record depends on the profession dropped here, so a record that was readable
// as a code stays so.
void AccountTemplateSkillTrimSecondary(AccountTemplateDataSkill *data) {
    ASSERTMSG(data, "data");
    if (!AccountTemplateSkillUsesSecondary(*data))
        data->profSecondary = 0;
}
