// The chapter page of character creation (state 0): a carousel of the three
// chapters; the chosen chapter decides the body's race and which professions
// the next page offers. Create parameter: the CrContext. Activating a card
// notifies the parent 6 (next state).
#pragma once
#include <cstdint>

#include "engine/gr/grmaterial.h"
#include "ui/controls/uictlinstance.h"
#include "ui/neighbours/uinbctl.h"

class CrContext;

inline constexpr int32_t CR_PAGE_CHILD_CAROUSEL = 0;
// The creation frame moves to the next state on this notification.
inline constexpr int32_t CR_PAGE_NOTIFY_NEXT = 6;

inline constexpr uint32_t CR_CHAPTERS = 3;
struct CrChapterCard {
    uint32_t pictureFile;
};
extern const CrChapterCard CR_CHAPTER_CARDS[CR_CHAPTERS];

class CCrChapterPage : public CUiCtlInstance {
public:
    static int32_t Proc(const FrameMsgHdr *hdr, const void *msg, void *out);

    ~CCrChapterPage();
    void OnCreate(const void *msg) override;
    void OnNotify(const FrameMsgNotify *msg) override;
    void OnShow(const void *msg) override;

    CrContext *m_context = nullptr;
    // The card pictures; the carousel holds its own references.
    HGrMaterial m_materials[CR_CHAPTERS] = {};

private:
    void BuildCarousel();
};

// A card picture: one layer of the art file, as the creation pages draw them.
HGrMaterial CrPageCardMaterial(uint32_t fileId, uint32_t textureFlags, uint32_t materialFlags);
