// Nested rows and columns of a frame's children, described once and then
// measured and applied from the frame's own size and measure handlers. The
// frame system knows nothing of it: placement goes through margins placement.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"
#include "engine/frame/frmsg.h"

namespace Ui {

class CLayout {
public:
    static constexpr uint32_t BOTTOM = 0x1;
    static constexpr uint32_t CENTER = 0x2;
    static constexpr uint32_t LEFT = 0x4;
    static constexpr uint32_t RIGHT = 0x8;
    static constexpr uint32_t TOP = 0x10;
    static constexpr uint32_t FILL_H = 0x20;
    static constexpr uint32_t FILL_V = 0x40;
    static constexpr uint32_t CONSUME_H = 0x80;
    static constexpr uint32_t CONSUME_V = 0x100;
    static constexpr uint32_t HORIZONTAL_MASK = 0x2e;
    static constexpr uint32_t VERTICAL_MASK = 0x53;

    // dimsType of SizeNode::SetDims.
    static constexpr int32_t DIMS_MAX = 0;
    static constexpr int32_t DIMS_MIN = 1;
    static constexpr int32_t DIMS_EXACT = 2;

    struct SizeNode final {
        virtual void SetDims(FrameSize dims, int32_t dimsType);
        virtual void SetMargins(const FrameRect &margins);
        virtual void SetKeepSpace(bool keep);

        union {
            uint32_t code;  // frame node
            float gap;      // space node
        };
        FrameSize dims;
        uint8_t dimsFlags;
        FrameRect margins;  // left, bottom, right, top
        uint32_t marginFlags;
        int32_t nodeType;
    };

    CLayout();
    virtual ~CLayout();
    CLayout(const CLayout &) = delete;
    CLayout &operator=(const CLayout &) = delete;

    void SetFrame(FrameId frameId);
    void Clear();
    SizeNode *BeginColumn(int32_t hPlace, int32_t vPlace, bool consume);
    SizeNode *BeginRow(int32_t hPlace, int32_t vPlace, bool consume);
    SizeNode *AddFrame(uint32_t childCode, int32_t hPlace, int32_t vPlace, bool consume);
    void AddSpace(float gap, int32_t hPlace, int32_t vPlace);
    void End();
    FrameSize Measure(FrameSize maxDims);
    void Apply(FrameRect *rect);
    // The laid-out frame's answers to FRAME_MSG_SIZE and FRAME_MSG_MEASURE; a
    // layout that measures nothing keeps the default size.
    int32_t OnSize(const void *msg);
    int32_t OnMeasure(const FrameMsgHdr *hdr, const void *msg, void *out);

protected:
    virtual uint32_t FilterSpaceFlags(uint32_t flags);

private:
    SizeNode *AddNode(int32_t nodeType, uint32_t flags);
    bool IsActive(const SizeNode *node) const;
    FrameSize MeasureNode(uint32_t *index, FrameSize maxDims, uint32_t mask);
    void ApplyNode(uint32_t *index, FrameRect *rect, uint32_t mask);

    FrameId m_frameId = 0;
    TArray<SizeNode *> m_nodes{64};
};

}  // namespace Ui
