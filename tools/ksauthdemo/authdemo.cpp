#include "ksauthdemo/authdemo.h"

#include "char/chardata.h"
#include "net/msg/testsupport/msgtestpeer.h"
#include "ui/char/charsummary.h"

// The appearances use race rows 0-2, faces and hair styles 0-1 of the
// composite world the data packer writes into the client's archive (every
// profession has its lists there), so that the stage dresses them from the
// packed data.
const AuthDemoCharacter AUTH_DEMO_CHARACTERS[] = {
    {u"Tamsin Vale", 1, 1, 1, 2, 0, 0, 0, 1, 20, 1, 0, 154},
    {u"Oren Ashgrove", 4, 0, 2, 0, 1, 3, 1, 0, 12, 1, 0, 55},
    {u"Kestrel Dunmore", 7, 0, 3, 1, 0, -2, 0, 0, 20, 1, 1, 0},
    {u"Brisa Thornwood", 10, 1, 4, 0, 2, 1, 1, 1, 7, 2, 0, 220},
    {u"Mira Fenlow", 13, 1, 1, 3, 1, -1, 0, 0, 1, 1, 0, 0},
};
const uint32_t AUTH_DEMO_CHARACTER_COUNT = sizeof(AUTH_DEMO_CHARACTERS) / sizeof(AUTH_DEMO_CHARACTERS[0]);

uint32_t AuthDemoAppearance(const AuthDemoCharacter &c) {
    return CharDataAppearanceSlotEncode(CHAR_APPEARANCE_PROFESSION, c.profession) |
           CharDataAppearanceSlotEncode(CHAR_APPEARANCE_SEX, c.sex) |
           CharDataAppearanceSlotEncode(CHAR_APPEARANCE_RACE, c.race) |
           CharDataAppearanceSlotEncode(CHAR_APPEARANCE_SIZE, uint32_t(c.size)) |
           CharDataAppearanceSlotEncode(CHAR_APPEARANCE_FACE, c.face) |
           CharDataAppearanceSlotEncode(CHAR_APPEARANCE_HAIR_STYLE, c.hairStyle);
}

std::vector<uint8_t> AuthDemoSummary(const AuthDemoCharacter &c) {
    CharSummaryState state = {};
    state.isPvp = c.isPvp;
    state.storeLocation = c.map != 0;
    state.map = c.map;
    state.locationCode = CHAR_SUMMARY_LOCATION_NONE;
    const uint32_t noGuildHall[4] = {};
    state.guildHallId = noGuildHall;
    state.appearance = AuthDemoAppearance(c);
    state.chapter = c.chapter;
    state.level = c.level;
    state.profSecondary = c.profSecondary;
    CharSummary summary;
    CharSummaryUpdate(&summary, state);
    std::vector<uint8_t> out;
    CharSummaryWrite(summary, &out);
    return out;
}

bool AuthDemoStart(AuthDemo *demo) {
    demo->login = std::make_unique<GcLoginTestServer>();
    demo->game = std::make_unique<GcGameTestServer>();
    demo->relay = std::make_unique<GcLoopbackRelay>(GcLoopbackIp(AUTH_DEMO_GAME_HOST), demo->login->Port(),
                                                    demo->game->Port());
    if (!demo->relay->Ok()) {
        AuthDemoStop(demo);
        return false;
    }
    GcTestAccount account;
    account.name = AUTH_DEMO_EMAIL;
    account.password = AUTH_DEMO_PASSWORD;
    for (uint32_t i = 0; i < AUTH_DEMO_CHARACTER_COUNT; ++i) {
        const AuthDemoCharacter &c = AUTH_DEMO_CHARACTERS[i];
        // Status 0: playable (any other word is an error code the select page shows).
        GcTestCharacter ch{c.name, {c.id}, AuthDemoSummary(c), 0};
        account.characters.push_back(ch);
    }
    account.territory = 4;  // no licence agreement to accept
    demo->login->AddAccount(account);
    demo->login->SetServerValue(4);
    // The port of the address is not used: the client connects at its login port.
    const ExeAddr game = GcLoopbackAddr(AUTH_DEMO_GAME_HOST, 1);
    demo->login->SetGameAddress(game);
    // A travel (play) is sent to the game server on the map it asked for.
    for (const uint32_t travel : {37u, 41u}) {
        demo->login->OnMessage(travel, [game](const GcLoginTestServer::Message &m) {
            GcRecordCursor c(m.record);
            c.U32();
            const uint32_t trans = c.U32(), gameType = c.U32(), mission = c.U32();
            return std::vector<GcRecord>{
                MsgRecordBuilder(9).U32(trans).U32(gameType).U32(mission).Bytes(&game, sizeof(game)).U32(0).Get()};
        });
    }
    return true;
}

void AuthDemoStop(AuthDemo *demo) {
    demo->relay.reset();
    demo->login.reset();
    demo->game.reset();
}
