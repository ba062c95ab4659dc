// Short texts over agents drawn as one model, moving as model floaters
// once their text has been decoded.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"
#include "ui/game/agenttext/atmodelfloat.h"

// The model-text notification's record.
struct AtModelTextCreate {
    uint32_t agent;
    uint32_t kind;
    const char16_t *text;  // coded
    uint32_t color;
    uint32_t textStyle;
    uint32_t unused[3];
    uint32_t source;
};

class AtModelText : public AtModelFloat {
public:
    explicit AtModelText(FrameId frame);
    ~AtModelText() override;
    void Create(const void *record) override;
    void OnTextDecoded(const FrameMsgText *text);

    uint32_t m_textColor = 0;
    TArray<char16_t> m_text{128};
    int32_t m_decoded = -1;
    uint32_t m_textStyle = 0;
};
