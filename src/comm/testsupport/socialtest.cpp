/*
 * Records UI notifications through a frame whose proc looks each message up in s_listened and
 * appends the matches to s_heard. Both are file-wide and are cleared by constructor and
 * destructor, so two SocialTestFrames must not live at once.
 */
#include "comm/testsupport/socialtest.h"

#include <cstring>
#include <map>

#include "engine/frame/frint.h"

namespace {

std::map<uint32_t, uint32_t> s_listened;
std::vector<SocialNotice> s_heard;

int32_t Recorder(const FrameMsgHdr *hdr, const void *msg, void *out) {
    auto it = s_listened.find(hdr->msgId);
    if (it != s_listened.end()) {
        // A message without data gives a notice with no words. Otherwise the data must be at least
        // as long as the registered count: 2 words read 8 bytes.
        SocialNotice notice{hdr->msgId, std::vector<uint32_t>(msg ? it->second : 0)};
        if (!notice.words.empty())
            memcpy(notice.words.data(), msg, notice.words.size() * 4);
        s_heard.push_back(std::move(notice));
    }
    return FrameDefProc(hdr, msg, out);
}

}  // namespace

SocialTestFrame::SocialTestFrame(const std::vector<std::pair<uint32_t, uint32_t>> &notices) {
    s_listened.clear();
    s_heard.clear();
    if (!FrameRootGet()) {
        FrameCreateRoot();
        m_ownsRoot = true;
    }
    m_frame = FrameCreate(0, 0, 0, Recorder, 0, nullptr);
    for (const auto &notice : notices) {
        s_listened[notice.first] = notice.second;
        FrameRegisterMsg(m_frame, notice.first);
    }
}

SocialTestFrame::~SocialTestFrame() {
    FrameDestroy(m_frame);
    if (m_ownsRoot) {
        FrameDestroyRoot();
        FrameIdFlush();
    }
    s_listened.clear();
    s_heard.clear();
}

std::vector<SocialNotice> SocialTestFrame::Take() {
    std::vector<SocialNotice> heard;
    heard.swap(s_heard);
    return heard;
}
