/*
 * Walks one receive definition and its values side by side and appends each field in packed form,
 * without the padding to full room that CharTestEncode adds. Values are taken in field order, and
 * a counted block is held from its count field until the data field that writes it.
 */
#include "char/cli/testsupport/charclitestraw.h"

#include <cstdlib>

namespace {

void Put(std::vector<uint8_t> *out, uint32_t value, uint32_t bytes) {
    for (uint32_t i = 0; i < bytes; ++i)
        out->push_back(uint8_t(value >> (8 * i)));
}

}  // namespace

std::vector<uint8_t> CharTestRawRecv(const MsgRecvDef *defs, uint32_t count, uint32_t id,
                                     std::initializer_list<CharTestValue> values) {
    const MsgRecvDef *def = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        if (defs[i].cmds[0] == id)
            def = &defs[i];
    }
    if (!def)
        abort();  // a seed naming a message the tables do not have
    std::vector<uint8_t> out;
    Put(&out, id, 2);
    const CharTestValue *v = values.begin();
    static const CharTestValue s_zero(0u);
    auto next = [&]() -> const CharTestValue & { return v < values.end() ? *v++ : s_zero; };
    uint32_t shift = 2;
    // Points at an empty block until a count field is met; after that it refers into the caller's
    // values, which live through the call.
    const std::vector<uint32_t> *block = &s_zero.block;
    for (uint32_t f = 1; f < def->count; ++f) {
        uint32_t word = def->cmds[f];
        uint32_t n = MSG_FIELD_COUNT_GET(word);
        switch (MSG_FIELD_TYPE_GET(word)) {
        case MSG_FIELD_DWORD:
        case MSG_FIELD_DWORD_ALT:
            Put(&out, next().value, 4);
            break;
        case MSG_FIELD_DWORD2:
        case MSG_FIELD_DWORD3:
            for (uint32_t k = 0; k < (MSG_FIELD_TYPE_GET(word) == MSG_FIELD_DWORD2 ? 2u : 3u); ++k)
                Put(&out, next().value, 4);
            break;
        case MSG_FIELD_INTEGER:
        case MSG_FIELD_INTEGER_ALT:
            Put(&out, next().value, n);
            break;
        case MSG_FIELD_DATA:
        case MSG_FIELD_DATA_ALT: {
            const std::vector<uint32_t> &bytes = next().block;
            for (uint32_t i = 0; i < n; ++i)
                out.push_back(i < bytes.size() ? uint8_t(bytes[i]) : 0);
            break;
        }
        case MSG_FIELD_STRING: {
            const CharTestValue &t = next();
            // The length counts characters and there is no terminator: "ab" becomes 02 00 61 00 62
            // 00. It is not limited to the field's room.
            Put(&out, uint32_t(t.text.size()), 2);
            for (char16_t c : t.text)
                Put(&out, c, 2);
            break;
        }
        case MSG_FIELD_VAR_COUNT:
            block = &next().block;
            shift = MSG_FIELD_INDEX_GET(word);
            Put(&out, uint32_t(block->size()), 2);
            break;
        case MSG_FIELD_VAR_DATA:
        case MSG_FIELD_VAR_DATA_ALT:
            for (uint32_t e : *block)
                Put(&out, e, 1u << shift);
            break;
        case MSG_FIELD_STRUCT:
            // The empty array's count is a single zero byte, and the remaining definition words
            // describe its elements, so the message ends here.
            out.push_back(0);
            return out;
        default:
            // A field type without a layout here stops the process, since skipping it would
            // misalign every later field.
            abort();
        }
    }
    return out;
}
