// The guild window's alliance, invitation and status pages: their forms and
// English texts. Rows are one or two lines with the selection highlight
// under all; button rows sit at the bottom right.
#include <algorithm>
#include <iterator>

#include "ksdata/datashell.h"

namespace {

// Builds the layouts of the guild pages and holds the texts that go with them. One function
// appends the forms to the caller's list, the other hands out the static text table with its
// count. Container forms and the forms sized to fill them are separate entries tied only by
// matching measurements, so a change to one size has to be carried over by hand. Variants of a
// form have a suffix after a hyphen in their name and keep the base form's outer size.
constexpr auto Control = DataFormControlMake;

// The number in a placeholder names the argument, not its place in the sentence: the invitation
// questions 523 to 525 and the shortfall texts 28231 to 28233 take the sum as %str1% and the guild
// as %str2%, though the questions show the guild first. Entries stay in ascending id order.
constexpr DataText TEXTS[] = {
    {18, u"Edit"},
    {504, u"Alliance Leader"},
    {505, u"Alliance Members"},
    {506, u"Invited Guilds"},
    {507, u"Remove Guild"},
    {508, u"Travel"},
    {509, u"Cancel Invitation"},
    {514, u"Type the name of a guild to invite it to your alliance."},
    {517, u"Alliance Invitations"},
    {518, u"Travel to Hall"},
    {519, u"%num1% hours left"},
    {520, u"%num1% minutes left"},
    {522, u"Invited by %str1% on %str2%"},
    {523, u"Invite %str2% to your alliance for %str1%?"},
    {524, u"Invite %str2% as a guest for %str1%?"},
    {525, u"Invite %str2% to your guild for %str1%?"},
    {528, u"Accept"},
    {529, u"Decline"},
    {530, u"Guest Invitations"},
    {565, u"Leave Alliance"},
    {566, u"Joined %str1%"},
    {577, u"Guild History"},
    {578, u"Editing the message of the day"},
    {579, u"Written by %str1%"},
    {580, u"Message of the Day"},
    {597, u"Leave the alliance?"},
    {612, u"Remove %str1% from the alliance?"},
    {1850, u"Cancel the alliance invitation of %str1%?"},
    {27727, u"Guild Invitations"},
    {28231, u"You need %str1% more to invite %str2% to your alliance."},
    {28232, u"You need %str1% more to invite %str2% as a guest."},
    {28233, u"You need %str1% more to invite %str2% to your guild."},
    {31279, u"%str1%: %str2%"},
    {31678, u"Invited %str1%"},
    {33162, u"Your guild needs a faction before it can invite other guilds."},
    {33164, u"Only the alliance leader's guild leader can invite guilds."},
    {33165, u"Your guild must reach level 20 to invite other guilds."},
    {34456, u"Faction %num1%"},
};

}  // namespace

// Appends to the list and leaves entries already in it alone; the pointer is used unchecked, so it
// must not be null.
void DataShellGameGuild2Forms(std::vector<DataForm> *forms) {
    // The two areas have the sizes of the forms GuildMotd (400 x 200) and GuildHistory (400 x
    // 232); with the gap of 8 between them they add up to the height of 440.
    forms->push_back({u"GuildStatus",
                      u"400,440",
                      {
                          Control(u"MOTD", 0, 0, 400, 200, u"LRT"),
                          Control(u"History", 0, 208, 400, 232, u"LRTB"),
                      }});
    // The three buttons are 120 wide and 4 apart, the last ending at 272 + 120 = 392, which leaves
    // the same margin of 8 as at the left of the text. The message ends at 160, 6 above them.
    forms->push_back({u"GuildMotd",
                      u"400,200",
                      {
                          Control(u"TxtTitle", 8, 8, 384, 20, u"LRT"),
                          Control(u"TxtAuthor", 8, 30, 384, 16, u"LRT"),
                          Control(u"EditMessage", 8, 50, 384, 110, u"LRTB"),
                          Control(u"BtnEdit", 24, 166, 120, 26, u"RB"),
                          Control(u"BtnCancel", 148, 166, 120, 26, u"RB"),
                          Control(u"BtnSubmit", 272, 166, 120, 26, u"RB"),
                      }});
    // The list ends at 32 + 192 = 224, keeping a margin of 8 at the bottom as at the sides.
    forms->push_back({u"GuildHistory",
                      u"400,232",
                      {
                          Control(u"TxtTitle", 8, 8, 384, 20, u"LRT"),
                          Control(u"ListEvents", 8, 32, 384, 192, u"LRTB"),
                      }});
    // Select comes first and spans the whole row, since the highlight belongs under the texts. On
    // the second line the inviter ends at 264, 4 before the time.
    const DataFormControl invitationRow[] = {
        Control(u"Select", 0, 0, 360, 40, u"LRTB"),
        Control(u"TxtGuild", 4, 2, 352, 18, u"LRT"),
        Control(u"TxtInviter", 4, 20, 260, 16, u"LRT"),
        Control(u"TxtTime", 268, 20, 88, 16, u"RT"),
    };
    // The two pointers act as a range, so the form gets its own copies of the four controls and
    // the local array may go.
    forms->push_back({u"GuildInvitation", u"360,40", {std::begin(invitationRow), std::end(invitationRow)}});
    // As wide as a GuildInvitation row, 360; the list takes all the height below the header, 22 +
    // 178 = 200.
    forms->push_back({u"GuildInvitationList",
                      u"360,200",
                      {
                          Control(u"TxtHeader", 0, 0, 360, 20, u"LRT"),
                          Control(u"ListInvites", 0, 22, 360, 178, u"LRTB"),
                      }});
    // The list gives up 32 of its height to make room for the button: it ends at 168 and the
    // button starts at 172.
    forms->push_back({u"GuildInvitationList-Accept",
                      u"360,200",
                      {
                          Control(u"TxtHeader", 0, 0, 360, 20, u"LRT"),
                          Control(u"ListInvites", 0, 22, 360, 146, u"LRTB"),
                          Control(u"BtnAccept", 240, 172, 120, 26, u"RB"),
                      }});
    // Decline takes the corner that Accept has in the form with one button, and Accept moves left
    // by 124, a button's width plus the gap of 4.
    forms->push_back({u"GuildInvitationList-AcceptDecline",
                      u"360,200",
                      {
                          Control(u"TxtHeader", 0, 0, 360, 20, u"LRT"),
                          Control(u"ListInvites", 0, 22, 360, 146, u"LRTB"),
                          Control(u"BtnAccept", 116, 172, 120, 26, u"RB"),
                          Control(u"BtnDecline", 240, 172, 120, 26, u"RB"),
                      }});
    forms->push_back({u"GuildInviteEdit",
                      u"300,24",
                      {
                          Control(u"BtnInvite", 0, 0, 24, 24, u"LT"),
                          Control(u"EditInvite", 28, 0, 180, 24, u"LRT"),
                          Control(u"Gold", 212, 0, 88, 24, u"RT"),
                      }});
    // Without the gold field the edit box takes over its space and the gap: 180 + 4 + 88 = 272.
    forms->push_back({u"GuildInviteEdit-NoGold",
                      u"300,24",
                      {
                          Control(u"BtnInvite", 0, 0, 24, 24, u"LT"),
                          Control(u"EditInvite", 28, 0, 272, 24, u"LRT"),
                      }});
    // The texts start at 24, clear of the tabard's 20, and both lines end at 356. The title line
    // is shortened to 232 to leave room for the faction.
    forms->push_back({u"GuildAllianceMember",
                      u"360,40",
                      {
                          Control(u"Selection", 0, 0, 360, 40, u"LRTB"),
                          Control(u"Tabard", 0, 0, 20, 40, u"LT"),
                          Control(u"TxtTitle", 24, 2, 232, 20, u"LRT"),
                          Control(u"TxtFaction", 260, 2, 96, 18, u"RT"),
                          Control(u"TxtJoinDate", 24, 22, 332, 16, u"LRT"),
                      }});
    // Tabard fills the page and is listed before the list that lies over it. The list stops at
    // 404, leaving a strip of 36 at the bottom.
    forms->push_back({u"GuildAlliance",
                      u"400,440",
                      {
                          Control(u"Tabard", 0, 0, 400, 440, u"LRTB"),
                          Control(u"List", 0, 0, 400, 404, u"LRTB"),
                      }});
    // The same 404 of height is shared out here: members to 260, a gap of 4, then invitations from
    // 264 to 404, so the strip at the bottom stays as it was.
    forms->push_back({u"GuildAlliance-IncomingInvites",
                      u"400,440",
                      {
                          Control(u"Tabard", 0, 0, 400, 440, u"LRTB"),
                          Control(u"List", 0, 0, 400, 260, u"LRTB"),
                          Control(u"InviteList", 0, 264, 400, 140, u"LRB"),
                      }});
}

const DataText *DataShellGameGuild2Texts(uint32_t *count) {
    // Runs at compile time, so a misplaced row fails the build even if nothing calls this
    // function. Two rows with the same id pass, as neither is less than the other.
    static_assert(std::is_sorted(std::begin(TEXTS), std::end(TEXTS),
                                 [](const DataText &a, const DataText &b) { return a.id < b.id; }));
    *count = uint32_t(std::size(TEXTS));
    return TEXTS;
}
