/*
 * Describes the messages of the character protocol as field words and turns received records into
 * argument lists for handlers. Two lists, one per direction, are expanded several times into word
 * arrays, check entries, an id index and the channel's definition tables, so these cannot drift
 * apart. A received record goes through Recv to CharCliMsgUnpack, which checks its fields, unpacks
 * them in order and reshapes the messages that need another form; the handler stored for its id is
 * then called. Handlers must be set for a message to have an effect, and the pointers they get
 * lead into the record or the scratch space of the arguments, so they last only for the call.
 */
#include "char/cli/charclimsg.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <iterator>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmem.h"
#include "char/chardata.h"
#include "char/cli/charclictx.h"
#include "const/consthero.h"
#include "const/constids.h"
#include "engine/agent/agmsg.h"
#include "net/cli/gcapi.h"
#include "net/msg/msgcheck.h"
#include "net/msg/msgconn.h"

namespace {

// Receive definitions: id, the checks of its fields (one letter per field
// word: '-' none, 's' skill, 'k' hot key, 'e' equipment slot, 'p' player,
// 'm' monster index, 'c' monster class word, 'h' hero, 't' attribute, 'r'
// profession, 'q' quest, 'x' statistic; every 0x10 word is an agent), then
// the field words. A check on a count word applies to every element of its
// block, on a word after 0xC to that field of every element.
#define CHAR_RECV_LIST(X)                                                                                     \
    X(49, "", 0x2017, 0x404, 0x404, 0x404, 0x404, 0x404, 0x404)                                              \
    X(50, "", 0x2017)                                                                                         \
    X(51, "", 0x404, 0x404, 0x404, 0x404, 0x404, 0x404)                                                       \
    X(52, "", 0x4017)                                                                                         \
    X(53, "", 0x204, 0x10)                                                                                    \
    X(54, "", 0x10, 0x404, 0x404)                                                                             \
    X(55, "", 0x10, 0x404)                                                                                    \
    X(56, "", 0x10, 0x104, 0x104)                                                                             \
    X(57, "", 0x10, 0x104)                                                                                    \
    X(58, "", 0x10, 0x104)                                                                                    \
    X(59, "", 0x10, 0x302b, 0x6)                                                                              \
    X(60, "-t", 0x10, 0x104, 0x104, 0x104)                                                                    \
    X(61, "", 0x817, 0x8017, 0x104, 0x404)                                                                    \
    X(62, "", 0x10)                                                                                           \
    X(63, "", 0x10, 0x10, 0x204, 0x404, 0x404)                                                                \
    X(64, "", 0x10, 0x404)                                                                                    \
    X(65, "", 0x10, 0x10, 0x204, 0x404, 0x404)                                                                \
    X(66, "", 0x10, 0x204, 0x404, 0x404, 0x404)                                                               \
    X(67, "", 0x10, 0x404, 0x404, 0x404)                                                                      \
    X(68, "", 0x10, 0x404)                                                                                    \
    X(69, "", 0x404, 0x404)                                                                                   \
    X(70, "", 0x404, 0x404, 0x10)                                                                             \
    X(71, "", 0x404, 0x404, 0x12, 0x204)                                                                      \
    X(72, "", 0x10, 0x104)                                                                                    \
    X(73, "q", 0x404, 0x12, 0x204, 0x204, 0x404, 0x817, 0x817, 0x817, 0x204)                                  \
    X(74, "q", 0x404)                                                                                         \
    X(75, "", 0x402b, 0x6)                                                                                    \
    X(76, "q", 0x404, 0x8017, 0x8017)                                                                         \
    X(77, "q", 0x404, 0x12, 0x204, 0x204)                                                                     \
    X(78, "", 0x404, 0x404, 0x404)                                                                            \
    X(80, "q", 0x404, 0x404, 0x817, 0x817, 0x817, 0x204)                                                      \
    X(81, "q", 0x404, 0x12, 0x204, 0x204)                                                                     \
    X(82, "q", 0x404)                                                                                         \
    X(83, "q", 0x404, 0x12, 0x204, 0x204)                                                                     \
    X(84, "q", 0x404, 0x8017)                                                                                 \
    X(86, "m-----r", 0x404, 0x404, 0x404, 0x404, 0x404, 0x404, 0x104, 0x104, 0x817)                           \
    X(87, "m", 0x404, 0x82b, 0x6)                                                                             \
    X(88, "p", 0x404, 0x2017)                                                                                 \
    X(89, "p--r", 0x404, 0x10, 0x404, 0x104, 0x404, 0x404, 0x2017)                                            \
    X(90, "p", 0x404)                                                                                         \
    X(91, "", 0x404)                                                                                          \
    X(92, "", 0x10, 0x10, 0x404)                                                                              \
    X(93, "", 0x7a17)                                                                                         \
    X(94, "", 0x204, 0x104)                                                                                   \
    X(95, "", 0x10, 0x104, 0x817)                                                                             \
    X(96, "", 0x104, 0x2017, 0x617)                                                                           \
    X(97, "", 0x204, 0x104)                                                                                   \
    X(98, "", 0x10, 0x404)                                                                                    \
    X(99, "", 0x10, 0x10)                                                                                     \
    X(100, "-k", 0x10, 0x104, 0x104)                                                                          \
    X(101, "", 0x10, 0x104)                                                                                   \
    X(102, "", 0x10, 0x12, 0x204)                                                                             \
    X(103, "", 0x12, 0x204)                                                                                   \
    X(104, "-s", 0x10, 0x204, 0x404)                                                                          \
    X(105, "", 0x10)                                                                                          \
    X(106, "", 0x404)                                                                                         \
    X(107, "", 0x104, 0x404)                                                                                  \
    X(108, "", 0x404, 0x404, 0x404)                                                                           \
    X(109, "", 0x10, 0x404, 0x404)                                                                            \
    X(110, "", 0x10, 0x404, 0x404, 0x404, 0x404, 0x404, 0x404, 0x404, 0x404, 0x404)                           \
    X(111, "-e", 0x10, 0x404, 0x404)                                                                          \
    X(112, "", 0x104)                                                                                         \
    X(113, "", 0x10)                                                                                          \
    X(114, "h", 0x204, 0x10, 0x404, 0x404)                                                                    \
    X(115, "h", 0x204, 0x104, 0x104, 0x104, 0x404, 0x404, 0x104, 0x104)                                       \
    X(116, "h", 0x204, 0x104, 0x104, 0x104, 0x404, 0x404, 0x104, 0x104, 0x404, 0x404, 0x404, 0x404, 0x404,    \
      0x404, 0x404, 0x404, 0x404, 0x404, 0x404, 0x2017)                                                       \
    X(117, "", 0x10)                                                                                          \
    X(118, "h", 0x204)                                                                                        \
    X(119, "h", 0x204)                                                                                        \
    X(120, "--h", 0x104, 0x200c, 0x204, 0x104, 0x404, 0x404, 0x104)                                           \
    X(121, "h", 0x204, 0x404)                                                                                 \
    X(122, "", 0x404, 0x817, 0x404, 0x404, 0x404)                                                             \
    X(123, "", 0x404)                                                                                         \
    X(124, "", 0x404)                                                                                         \
    X(125, "", 0x404)                                                                                         \
    X(126, "", 0x104, 0x8017, 0x404, 0x404)                                                                   \
    X(128, "", 0x7a17)                                                                                        \
    X(129, "", 0x10)                                                                                          \
    X(130, "-s", 0x10, 0x204)                                                                                 \
    X(131, "", 0x10, 0x104, 0x404)                                                                            \
    X(132, "", 0x102b, 0x6)                                                                                   \
    X(133, "", 0x104)                                                                                         \
    X(134, "", 0x104)                                                                                         \
    X(135, "", 0x104, 0x404, 0x404, 0x404, 0x404, 0x404, 0x404, 0x404, 0x204, 0x204, 0x204, 0x204, 0x204,     \
      0x104, 0x104, 0x104, 0x104, 0x104)                                                                      \
    X(136, "", 0x104)                                                                                         \
    X(137, "", 0x104, 0x3, 0x12)                                                                              \
    X(138, "", 0x402b, 0x6)                                                                                   \
    X(139, "", 0x404, 0x404, 0x404)                                                                           \
    X(140, "", 0x404, 0x404)                                                                                  \
    X(141, "", 0x404, 0x12, 0x204, 0x104, 0x404, 0x404, 0x817)                                                \
    X(143, "", 0x404)                                                                                         \
    X(144, "", 0x404, 0x104)                                                                                  \
    X(145, "", 0x404, 0x404)                                                                                  \
    X(146, "", 0x204, 0x404, 0x102b, 0x6)                                                                     \
    X(147, "", 0x404, 0x404)                                                                                  \
    X(148, "", 0x10, 0x404)                                                                                   \
    X(149, "", 0x202b, 0x6, 0x202b, 0x6, 0x202b, 0x6, 0x202b, 0x6, 0x202b, 0x6)                               \
    X(150, "", 0x204, 0x404)                                                                                  \
    X(151, "", 0x404, 0x404, 0x404, 0x404, 0x404)                                                             \
    X(152, "", 0x104, 0x8017)                                                                                 \
    X(153, "", 0x104, 0x404, 0x404, 0x404)                                                                    \
    X(154, "", 0x204, 0x104)                                                                                  \
    X(155, "", 0x10, 0x404)                                                                                   \
    X(156, "", 0x10, 0x2017)                                                                                  \
    X(157, "", 0x10, 0x404)                                                                                   \
    X(158, "", 0x10, 0x404, 0x404)                                                                            \
    X(159, "", 0x10, 0x2017, 0x104, 0x7a17)                                                                   \
    X(160, "", 0x404, 0x10, 0x404)                                                                            \
    X(161, "", 0x404, 0x10, 0x10, 0x404)                                                                      \
    X(162, "", 0x12, 0x204, 0x10, 0x204, 0x104, 0x104)                                                        \
    X(163, "", 0x404, 0x10, 0x404)                                                                            \
    X(164, "", 0x404, 0x10, 0x10, 0x404)                                                                      \
    X(165, "", 0x10, 0x12, 0x204, 0x404, 0x404, 0x404, 0x104)                                                 \
    X(166, "", 0x10, 0x7a17)                                                                                  \
    X(167, "-rr", 0x10, 0x104, 0x104)                                                                         \
    X(168, "", 0x10, 0x404, 0x404)                                                                            \
    X(169, "", 0x12, 0x204, 0x404)                                                                            \
    X(170, "", 0x10, 0x404)                                                                                   \
    X(171, "--c", 0x10, 0x404, 0x404)                                                                         \
    X(172, "")                                                                                                \
    X(173, "", 0x10, 0x104)                                                                                   \
    X(174, "", 0x404, 0x104)                                                                                  \
    X(175, "-m", 0x10, 0x404)                                                                                 \
    X(176, "", 0x2017)                                                                                        \
    X(177, "", 0x204, 0x104)                                                                                  \
    X(178, "", 0x204, 0x204)                                                                                  \
    X(179, "", 0x10, 0x10, 0x2017, 0x404, 0x404, 0x404)                                                       \
    X(180, "", 0x10)                                                                                          \
    X(181, "", 0x10, 0x2017)                                                                                  \
    X(182, "", 0x1000b, 0x6)                                                                                  \
    X(183, "", 0x10, 0x404)                                                                                   \
    X(184, "-rr", 0x10, 0x104, 0x104, 0x104)                                                                  \
    X(185, "")                                                                                                \
    X(186, "", 0x8017, 0x404)                                                                                 \
    X(187, "")                                                                                                \
    X(188, "", 0x404, 0x404, 0x8017)                                                                          \
    X(189, "", 0x404)                                                                                         \
    X(190, "", 0x404, 0x8017)                                                                                 \
    X(191, "", 0x10)                                                                                          \
    X(192, "", 0x402b, 0x6)                                                                                   \
    X(193, "", 0x404, 0x404, 0x404, 0x8017, 0x8017)                                                           \
    X(194, "", 0x404, 0x404)                                                                                  \
    X(195, "", 0x404, 0x404)                                                                                  \
    X(196, "", 0x104, 0x404)                                                                                  \
    X(197, "", 0x10)                                                                                          \
    X(198, "", 0x104, 0x7a17)                                                                                 \
    X(199, "", 0x104, 0x404)                                                                                  \
    X(200, "", 0x104, 0x404, 0x102b, 0x6)                                                                     \
    X(201, "", 0x104, 0x404, 0x404)                                                                           \
    X(202, "", 0x104, 0x104)                                                                                  \
    X(203, "", 0x104, 0x404)                                                                                  \
    X(204, "", 0x104)                                                                                         \
    X(205, "", 0x104)                                                                                         \
    X(206, "", 0x104, 0x404, 0x104, 0x104)                                                                    \
    X(207, "", 0x404, 0x404)                                                                                  \
    X(208, "", 0x10, 0x404)                                                                                   \
    X(209, "", 0x10)                                                                                          \
    X(210, "-s", 0x10, 0x204, 0x404, 0x404)                                                                   \
    X(211, "-s", 0x10, 0x204, 0x404)                                                                          \
    X(212, "", 0x802b, 0x6)                                                                                   \
    X(213, "")                                                                                                \
    X(214, "")                                                                                                \
    X(215, "ss", 0x204, 0x204, 0x404)                                                                         \
    X(216, "", 0x82b, 0x6)                                                                                    \
    X(217, "", 0x42b, 0x6)                                                                                    \
    X(218, "-ks", 0x10, 0x104, 0x204, 0x404)                                                                  \
    X(219, "-s", 0x10, 0x82b, 0x6, 0x82b, 0x6, 0x104)                                                         \
    X(220, "", 0x802b, 0x6)                                                                                   \
    X(221, "s", 0x204, 0x404)                                                                                 \
    X(222, "s", 0x204, 0x404)                                                                                 \
    X(223, "s", 0x204)                                                                                        \
    X(224, "", 0x10, 0x404)                                                                                   \
    X(225, "", 0x104, 0x102b, 0x6)                                                                            \
    X(226, "", 0x104)                                                                                         \
    X(227, "-s", 0x10, 0x204, 0x404)                                                                          \
    X(228, "-s", 0x10, 0x204, 0x404)                                                                          \
    X(229, "-s", 0x10, 0x204, 0x404)                                                                          \
    X(230, "-s", 0x10, 0x204, 0x404, 0x404)                                                                   \
    X(231, "-s", 0x10, 0x204, 0x404)                                                                          \
    X(232, "-s", 0x10, 0x204, 0x404)                                                                          \
    X(233, "-s", 0x10, 0x204, 0x404, 0x404, 0x404)                                                            \
    X(234, "", 0x404, 0x404, 0x404, 0x404, 0x404, 0x404, 0x404, 0x404, 0x404, 0x404, 0x404, 0x404, 0x404,     \
      0x404, 0x404)                                                                                           \
    X(235, "", 0x404)                                                                                         \
    X(236, "", 0x404)                                                                                         \
    X(237, "", 0x404)                                                                                         \
    X(238, "", 0x404)                                                                                         \
    X(239, "x", 0x404, 0x404)                                                                                 \
    X(240, "", 0x404, 0x404)                                                                                  \
    X(241, "", 0x10, 0x404)                                                                                   \
    X(242, "", 0x10, 0x404)                                                                                   \
    X(243, "", 0x404)                                                                                         \
    X(244, "", 0x404, 0x404, 0x404, 0x817)                                                                    \
    X(245, "p", 0x204, 0x404)                                                                                 \
    X(246, "", 0x404, 0x404)                                                                                  \
    X(247, "", 0x404, 0x404, 0x404, 0x404, 0x404, 0x404, 0x404, 0x404, 0x404, 0x817, 0x817)                   \
    X(248, "", 0x404, 0x404)                                                                                  \
    X(249, "", 0x10)                                                                                          \
    X(250, "", 0x102b, 0x6)                                                                                   \
    X(251, "", 0x202b, 0x6)                                                                                   \
    X(252, "", 0x204, 0x404, 0x404)                                                                           \
    X(253, "", 0x404, 0x404)                                                                                  \
    X(254, "", 0x2017, 0x104)

// The item lists of the transaction messages 83 and 84: counted words and
// their counted byte counts.
constexpr uint32_t TRANSACT_ITEMS = (CHAR_MAX_TRANSACT_ITEM_COUNT << 8) | 0x2b;
// The limit sits above the low byte. With a limit of 16, 16 << 8 is 0x1000, which makes 0x102b for
// the items and 0x100b for their counts.
constexpr uint32_t TRANSACT_COUNTS = (CHAR_MAX_TRANSACT_ITEM_COUNT << 8) | 0x0b;
// Ties the layout of messages 83 and 84 to a limit of 16 items. Changing
// CHAR_MAX_TRANSACT_ITEM_COUNT would change the records themselves, so it has to fail here rather
// than pass unnoticed.
static_assert(TRANSACT_ITEMS == 0x102b && TRANSACT_COUNTS == 0x100b);

// Send definitions: the id, then the field words. They carry no check letters because CheckValue
// is applied to received records alone. The order here is the order of g_charSendDefs, and the
// number of rows has to agree with CHAR_MSG_SEND_COUNT.
#define CHAR_SEND_LIST(X)                                                                                     \
    X(14, 0x10, 0x404, 0x404)                                                                                 \
    X(16, 0x10, 0x404, 0x404)                                                                                 \
    X(17, 0x10, 0x102b, 0x6, 0x102b, 0x6)                                                                     \
    X(18, 0x404)                                                                                              \
    X(19, 0x404)                                                                                              \
    X(20)                                                                                                     \
    X(22, 0x404, 0x104)                                                                                       \
    X(23, 0x10, 0x404)                                                                                        \
    X(24, 0x10, 0x10)                                                                                         \
    X(25, 0x10)                                                                                               \
    X(26, 0x404)                                                                                              \
    X(27, 0x10, 0x404)                                                                                        \
    X(29, 0x10, 0x12, 0x404)                                                                                  \
    X(30, 0x12, 0x404)                                                                                        \
    X(31, 0x10, 0x404, 0x404, 0x10)                                                                           \
    X(32, 0x10, 0x404, 0x404)                                                                                 \
    X(33, 0x204)                                                                                              \
    X(34, 0x204)                                                                                              \
    X(35, 0x104)                                                                                              \
    X(36, 0x10, 0x404)                                                                                        \
    X(37, 0x10, 0x404)                                                                                        \
    X(38, 0x104, 0x10)                                                                                        \
    X(43, 0x10, 0x404)                                                                                        \
    X(44, 0x10, 0x404, 0x404)                                                                                 \
    X(45, 0x10, 0x104)                                                                                        \
    X(46, 0x10, 0x404, 0x404, 0x104)                                                                          \
    X(47)                                                                                                     \
    X(48, 0x404)                                                                                              \
    X(49, 0x404)                                                                                              \
    X(50, 0x404, 0x102b, 0x6)                                                                                 \
    X(51, 0x404, 0x104)                                                                                       \
    X(52, 0x404, 0x404)                                                                                       \
    X(53)                                                                                                     \
    X(54, 0x404)                                                                                              \
    X(55, 0x404)                                                                                              \
    X(56, 0x10, 0x404)                                                                                        \
    X(57, 0x104)                                                                                              \
    X(58, 0x10)                                                                                               \
    X(59, 0x404, 0x104, 0x42b, 0x6)                                                                           \
    X(60, 0x404, 0x104, 0x404)                                                                                \
    X(61, 0x404, 0x2017, 0x617)                                                                               \
    X(62, 0x404, 0x42b, 0x6)                                                                                  \
    X(63, 0x404, 0x104, 0x104, 0x104, 0x104, 0x104, 0x204, 0x104)                                             \
    X(64, 0x10, 0x104)                                                                                        \
    X(65, 0x404, 0x42b, 0x6)                                                                                  \
    X(66, 0x404)                                                                                              \
    X(67, 0x404)                                                                                              \
    X(68, 0x12, 0x404, 0x12, 0x404)                                                                           \
    X(69, 0x12, 0x404)                                                                                        \
    X(70, 0x10, 0x104)                                                                                        \
    X(71, 0x404, 0x404)                                                                                       \
    X(72, 0x10, 0x104)                                                                                        \
    X(73, 0x10)                                                                                               \
    X(74, 0x104)                                                                                              \
    X(75, 0x404)                                                                                              \
    X(76, 0x1000b, 0x6)                                                                                       \
    X(77, 0x404, 0x404, 0x10, 0x104)                                                                          \
    X(78, 0x12, 0x404)                                                                                        \
    X(79, 0x12, 0x404)                                                                                        \
    X(80, 0x10)                                                                                               \
    X(81, 0x104, 0x404, 0x102b, 0x6, 0x404, 0x102b, 0x6)                                                      \
    X(82, 0x104)                                                                                              \
    X(83, 0x104, 0x104, 0x404, TRANSACT_ITEMS, 0x6, 0x404, TRANSACT_ITEMS, 0x6)                               \
    X(84, 0x104, 0x404, TRANSACT_ITEMS, 0x6, TRANSACT_COUNTS, 0x6, 0x404, TRANSACT_ITEMS, 0x6, TRANSACT_COUNTS, 0x6) \
    X(85, 0x104, 0x7a17)                                                                                      \
    X(86, 0x104, 0x204, 0x104)                                                                                \
    X(87, 0x10, 0x104, 0x204, 0x104)                                                                          \
    X(88, 0x10, 0x104)                                                                                        \
    X(89, 0x10, 0x404)                                                                                        \
    X(90, 0x404)                                                                                              \
    X(91, 0x404, 0x404, 0x104, 0x104, 0x104, 0x104, 0x104)                                                    \
    X(92, 0x404)                                                                                              \
    X(93, 0x204, 0x404)                                                                                       \
    X(94, 0x404, 0x404)                                                                                       \
    X(95, 0x404)                                                                                              \
    X(96)                                                                                                     \
    X(97)                                                                                                     \
    X(98, 0x404)                                                                                              \
    X(99, 0x10, 0x404, 0x404, 0x404)                                                                          \
    X(100, 0x10, 0x82b, 0x6)                                                                                  \
    X(101, 0x10, 0x404, 0x404, 0x404, 0x404)                                                                  \
    X(102, 0x10, 0x404, 0x404, 0x404)                                                                         \
    X(103, 0x104, 0x104)                                                                                      \
    X(104, 0x2017)                                                                                            \
    X(105, 0x2017, 0x104)                                                                                     \
    X(200, 0x2017, 0x104)

// Builds one array per message with the id as word 0, so the fields start at index 1. __VA_OPT__
// drops the comma for a message without fields: 172 becomes {172}, and 157 becomes {157, 0x10,
// 0x404}.
#define CHAR_RECV_WORDS(id, checks, ...) const uint32_t s_recv##id[] = {id __VA_OPT__(, ) __VA_ARGS__};
#define CHAR_SEND_WORDS(id, ...) const uint32_t s_send##id[] = {id __VA_OPT__(, ) __VA_ARGS__};
// Each id gives its name to an array, so listing an id twice in the same list does not compile.
CHAR_RECV_LIST(CHAR_RECV_WORDS)
CHAR_SEND_LIST(CHAR_SEND_WORDS)

using RecvInfo = MsgCheckedDef;

// The size includes the id word: message 157 has two fields and a count of 3. Loops over the
// fields therefore run from 1 to below count.
#define CHAR_RECV_INFO(id, checks, ...) {s_recv##id, uint32_t(std::size(s_recv##id)), checks},
// The entries stand in list order and not at their ids, since the ids begin at 49 and leave out
// 79, 85, 127 and 142. s_recvIndex leads from an id to its entry.
const RecvInfo s_recvInfo[] = {CHAR_RECV_LIST(CHAR_RECV_INFO)};
// A row added to or taken from CHAR_RECV_LIST must be matched in CHAR_MSG_RECV_COUNT, which also
// sizes g_charRecvDefs and is the count given to the channel.
static_assert(std::size(s_recvInfo) == CHAR_MSG_RECV_COUNT);

// Per received id: its entry in s_recvInfo + 1 (0: not defined).
struct RecvIndex {
    // A byte is enough for the 202 messages listed; the cast in the constructor would cut the
    // index once there were more than 255. Ids that the list does not name keep the 0 set here.
    uint8_t entry[CHAR_MSG_RECV_LAST + 1] = {};
    // Numbers the rows in list order, starting from 1 so that 0 can mean undefined. 49 gets 1, 78
    // gets 30 and 80 gets 31, while 79 stays 0. This matches the order of s_recvInfo only because
    // both expand the same list.
    constexpr RecvIndex() {
        uint32_t n = 0;
#define CHAR_RECV_INDEX(id, checks, ...) entry[id] = uint8_t(++n);
        CHAR_RECV_LIST(CHAR_RECV_INDEX)
#undef CHAR_RECV_INDEX
    }
};
// Being constexpr, the index is complete before any code runs, so it does not depend on the order
// in which static objects are set up.
constexpr RecvIndex s_recvIndex;

// Indexed by the id that HandlerId returns. A null slot means the message is still checked and
// unpacked but then has no effect. The slots of ids that HandlerId redirects stay null, because
// CharCliMsgSetHandler refuses them.
CharMsgHandler s_handlers[CHAR_MSG_RECV_LAST + 1];
// Keeps CharCliMsgRegister from registering the channel twice.
bool s_registered = false;

// The id whose handler a received form reaches.
uint32_t HandlerId(uint32_t id) {
    // These pairs reach one handler, so both forms must arrive with the same argument layout. 216
    // and 132, 228 and 227, and 250 and 217 agree as they are unpacked; 115, 160 and 163 are
    // brought into line by Reshape. The arguments keep the received id, so a handler can still
    // tell the two forms apart.
    switch (id) {
    case 115:
        return 116;
    case 160:
        return 161;
    case 163:
        return 164;
    case 216:
        return 132;
    case 228:
        return 227;
    case 250:
        return 217;
    default:
        return id;
    }
}

// The result is false in every case, which lets CheckValue write its test and the log line as one
// expression: the right side of || runs only when the value is out of range.
bool Drop(uint32_t id, const char *what, uint32_t value) {
    LogMsgA(2, "Character message %u dropped: %s %u out of range", id, what, value);
    return false;
}

// One checked value; false (with the log line) when out of range.
bool CheckValue(uint32_t id, char kind, uint32_t v) {
    // Most kinds are index checks with an exclusive limit: 0 passes, and the limit itself is
    // refused. The values are unsigned, so a negative number sent by the server appears as a very
    // large one and is refused as well.
    switch (kind) {
    // This letter does not occur in the check strings of the list; KindOf supplies it for agent
    // fields. Agent 0 passes.
    case 'a':
        return v < AGENT_MAX_ID || Drop(id, "agent", v);
    case 's':
        return v < SKILLS || Drop(id, "skill", v);
    case 'k':
        return v < CHAR_SKILL_HOTKEYS || Drop(id, "hot key", v);
    // Slots 0 to 8 are accepted.
    case 'e':
        return v < 9 || Drop(id, "equipment slot", v);
    case 'p':
        return v < CHAR_PLAYER_ID_LIMIT || Drop(id, "player", v);
    case 'm':
        return v < CHAR_MONSTER_LIMIT || Drop(id, "monster", v);
    case 'c':
        // The class word has two parts: the bits under the mask must be exactly the monster base,
        // and the remaining bits must be a monster index below the limit. A player's class word
        // therefore fails on the first half, whatever its index.
        return ((v & CHAR_CLASS_BASE_MASK) == CHAR_CLASS_MONSTER_BASE &&
                (v & ~CHAR_CLASS_BASE_MASK) < CHAR_MONSTER_LIMIT) ||
               Drop(id, "class word", v);
    case 'h':
        return v < CHAR_HEROES || Drop(id, "hero", v);
    case 't':
        return v < CHAR_ATTRIBS || Drop(id, "attribute", v);
    // The comparison is inclusive, unlike the other limits, because CHAR_PROFESSION_NONE is itself
    // an accepted value.
    case 'r':
        return v <= CHAR_PROFESSION_NONE || Drop(id, "profession", v);
    case 'q':
        return v < CHAR_MSG_QUEST_LIMIT || Drop(id, "quest", v);
    case 'x':
        return v < CHAR_STATS || Drop(id, "statistic", v);
    // Fields marked '-' end here, and so would any letter without a case above, unchecked. A new
    // letter in the list needs its own case.
    default:
        return true;
    }
}

// Every 0x10 word is an agent.
char KindOf(const MsgCheckedDef &info, uint32_t field) {
    // The agent rule takes precedence over the check string, so the string only has to hold a
    // place for an agent field. In message 104, "-s" skips the agent and puts the skill check on
    // the second field. The comparison is with the whole word, so 0x12, a point, is not taken for
    // an agent.
    return info.cmds[field] == 0x10 ? 'a' : MsgCheckKind(info, field);
}

// The fields, then the attribute ids of message 59 (the first third of its
// block).
bool CheckFields(const RecvInfo &info, const uint8_t *record) {
    // Word 0 of a definition is the message id, which is used for the log line and for the special
    // case below.
    const uint32_t id = info.cmds[0];
    // Walks the fields with KindOf choosing the check and CheckValue applying it. One bad value
    // drops the whole message, so a handler is not called with part of its arguments checked.
    if (!MsgCheckFields(info, record, KindOf, CheckValue))
        return false;
    // A letter on the count word would check the entire block as attributes, but only its first
    // third holds attribute ids, so this message is checked by hand. The block starts at byte 12,
    // after the id, the agent and the count.
    if (id == 59) {
        const uint8_t *block = record + 12;
        // The count is in words and covers three arrays of equal length. 12 words give n = 4, so
        // words 0 to 3 are checked. Reshape divides the same count in the same way, and the two
        // have to agree.
        uint32_t n = MsgReadU32(record + 8) / 3;
        for (uint32_t e = 0; e < n; ++e) {
            if (!CheckValue(id, 't', MsgReadU32(block + 4 * e)))
                return false;
        }
    }
    return true;
}

// For these ids the count argument is the size of the block in bytes instead of its number of
// elements: three words arrive as 12. All five blocks of message 149 are treated this way. A
// handler moved to or from this list has to change how it reads its count.
bool ByteCounts(uint32_t id) {
    return id == 75 || id == 149 || id == 212 || id == 251;
}

// Adds one argument. The array has a fixed size, so a message with more fields than
// CHAR_MSG_MAX_ARGS is stopped by the assertion; a long definition, like the 20 fields of message
// 116, needs that much room even if Reshape shortens it afterwards.
void Push(CharMsgArgs *out, uintptr_t value) {
    ASSERT(out->count < CHAR_MSG_MAX_ARGS);
    out->word[out->count++] = value;
}

// The arguments in field order, before the forms that differ.
void UnpackFields(const RecvInfo &info, const uint8_t *record, CharMsgArgs *out) {
    const uint32_t id = info.cmds[0];
    // The id takes the first four bytes and is not an argument.
    const uint8_t *p = record + 4;
    // pendingVar carries the size of a block from its count field to its data field; points
    // numbers the points already placed in the scratch space, so that a message with several would
    // not overwrite the first.
    uint32_t pendingVar = 0, points = 0;
    // Starts at 1 because word 0 is the id.
    for (uint32_t f = 1; f < info.count; ++f) {
        uint32_t word = info.cmds[f];
        switch (MSG_FIELD_TYPE_GET(word)) {
        case MSG_FIELD_DWORD2:
            // A coordinate pair followed by a 0x204 field is one position with its plane and
            // becomes a single argument, a pointer to an AgentPoint. Message 141 thus sends eight
            // values but yields six arguments: the marker, the point, three numbers and the
            // string.
            if (word == 0x12 && f + 1 < info.count && info.cmds[f + 1] == 0x204) {
                // The point lives in the scratch space of this same CharMsgArgs. Copying the
                // struct would leave the argument words of the copy pointing at the original's
                // scratch, so it should be passed by reference.
                AgentPoint &pt = out->scratch.points[points++];
                // The coordinates are moved as bits, since they are floats on the wire; assigning
                // the integers would convert their bit patterns into numbers.
                uint32_t x = MsgReadU32(p), y = MsgReadU32(p + 4);
                memcpy(&pt.x, &x, 4);
                memcpy(&pt.y, &y, 4);
                pt.plane = MsgReadU32(p + 8);
                pt.reserved = 0;
                Push(out, MemWordOf(&pt));
                // The pair and the plane take 12 bytes together. This branch steps over both
                // fields itself, and the continue skips the common advance below, which would
                // otherwise move p a second time.
                p += 12;
                ++f;
                continue;
            }
            // A pair with no plane after it stays two separate arguments. Message 137 ends with
            // one: after its first value and the three words of its triple come these two, six
            // arguments in all.
            Push(out, MsgReadU32(p));
            Push(out, MsgReadU32(p + 4));
            break;
        case MSG_FIELD_DWORD3:
            for (int k = 0; k < 3; ++k)
                Push(out, MsgReadU32(p + 4 * k));
            break;
        case MSG_FIELD_STRING:
        case MSG_FIELD_VAR_DATA:
            // The argument points into the record and nothing is copied. A handler that wants to
            // keep the text or the block after it returns has to make its own copy.
            Push(out, MemWordOf(p));
            break;
        // The count is an argument of its own, placed directly before the data pointer; several
        // cases of Reshape rely on the two being neighbours.
        case MSG_FIELD_VAR_COUNT: {
            uint32_t n = MsgReadU32(p);
            Push(out, ByteCounts(id) ? n << MSG_FIELD_INDEX_GET(word) : n);
            // Remembers the declared limit in bytes and not the received count, because the space
            // a block takes in the record follows from the definition. 0x82b allows 8 words, so
            // its block takes 32 bytes even when three words arrived.
            pendingVar = MSG_FIELD_COUNT_GET(word) << MSG_FIELD_INDEX_GET(word);
            break;
        }
        case MSG_FIELD_STRUCT:
            // Stops in front of the entries of message 120. Only its first value has been pushed
            // by now; Reshape reads the entry count and the entries from the record itself.
            return;  // message 120, unpacked by its own form
        default:
            // Narrow fields such as 0x104 and 0x204 also occupy four bytes in the record, so one
            // 32-bit read serves every single-value field.
            Push(out, MsgReadU32(p));
            break;
        }
        // Moves to the next field. pendingVar matters for a data field, whose own word does not
        // say how large it is.
        p += MsgFieldSlotBytes(word, pendingVar);
        // The size belongs to one block only; the next count field sets it again.
        if (MSG_FIELD_TYPE_GET(word) == MSG_FIELD_VAR_DATA)
            pendingVar = 0;
    }
}

// Replaces the whole argument list. The values in the braces are evaluated before the call, so a
// caller may build them from the old arguments although the count is reset here and the words are
// then overwritten.
void Set(CharMsgArgs *out, std::initializer_list<uintptr_t> words) {
    out->count = 0;
    for (uintptr_t w : words)
        Push(out, w);
}

// Reads the low half as a signed number: 0x0001FFFE gives -2, where a plain mask would give 65534.
int32_t Low16(uint32_t v) {
    return int16_t(uint16_t(v & 0xFFFF));
}
// Reads the upper half in the same way: 0x0001FFFE gives 1 and 0xFFFF0005 gives -1.
int32_t High16(uint32_t v) {
    return int16_t(uint16_t(v >> 16));
}

// The forms that differ from plain field order.
void Reshape(const uint8_t *record, CharMsgArgs *out) {
    // Starts from the arguments that UnpackFields produced, so the indexes below are field
    // positions, with each count and each block counted separately. Changing a definition in the
    // list can therefore shift the indexes used here. What has to be built anew goes into the
    // scratch space, which lives as long as the arguments.
    auto &s = out->scratch;
    // Reads the argument as it is at the time of the call; after Set or a direct assignment it
    // returns the new word.
    auto w = [out](uint32_t i) { return out->word[i]; };
    switch (out->id) {
    // Splits the block into its three arrays. With 12 words n is 4, and the arrays begin at words
    // 0, 4 and 8. The handler gets the agent, n and three pointers; the first array holds the
    // attribute ids that CheckFields has tested.
    case 59: {
        uint32_t n = uint32_t(w(1)) / 3;
        const uint32_t *block = reinterpret_cast<const uint32_t *>(w(2));
        Set(out, {w(0), n, MemWordOf(block), MemWordOf(block + n), MemWordOf(block + 2 * n)});
        break;
    }
    case 87:
    case 200: {
        // The block is the last argument and its count the one before, in both messages, although
        // 200 has one more field in front. The copy is held to 8 or 16 words, the limits declared
        // as 0x82b and 0x102b.
        uint32_t last = out->count - 1;
        uint32_t n = std::min(uint32_t(w(last - 1)), out->id == 87 ? 8u : 16u);
        memcpy(s.words, reinterpret_cast<const void *>(w(last)), n * 4);
        // From here the pointer leads to the copy in the scratch space. Words past the count are
        // not written, so the handler has to go by the count.
        out->word[last] = MemWordOf(s.words);
        break;
    }
    // Builds a block of eight words out of single fields. Words 0 to 2 and word 7 are 0, word 3 is
    // the appearance, word 4 the fifth field, word 5 a value decoded from the appearance, and word
    // 6 the profession checked by 'r'. The handler gets the player, the agent, the block and the
    // string.
    case 89: {
        uint32_t appearance = uint32_t(w(2));
        uint32_t block[8] = {0, 0, 0, appearance, uint32_t(w(4)), CharDataAppearanceSlotDecode(3, appearance),
                             uint32_t(w(3)), 0};
        memcpy(s.words, block, sizeof(block));
        // Seven arguments become four. The sixth field, w(5), is not handed on.
        Set(out, {w(0), w(1), MemWordOf(s.words), w(6)});
        break;
    }
    // Extends the eight values of this form to the twelve arguments of message 116, whose handler
    // receives both. The four added are a 0, two groups of five zero words and a 0 where 116 has
    // its string, so that handler has to accept a null string pointer.
    case 115: {
        // Ten words cover both groups: 0 to 4 for the first and 5 to 9 for the second.
        memset(s.words, 0, 10 * 4);
        Push(out, 0);
        Push(out, MemWordOf(s.words));
        Push(out, MemWordOf(s.words + 5));
        Push(out, 0);
        break;
    }
    case 116: {
        // The string is the twentieth field. It is read now, before the list is cut to nine and
        // refilled, and goes back in as the last argument.
        uintptr_t name = w(19);
        // The two groups of five words follow the ninth value in the record.
        const uint8_t *groups = record + 4 + 9 * 4;
        // Keeps the first nine values and puts two pointers in place of the ten single words after
        // them. Those words lie next to each other in the record, at bytes 40 and 60, so they can
        // be read as arrays without a copy. The result is 9 + 2 + 1 = 12 arguments.
        out->count = 9;
        Push(out, MemWordOf(groups));
        Push(out, MemWordOf(groups + 20));
        Push(out, name);
        break;
    }
    case 120: {
        // The entry count is at byte 8, after the id and the first value, and the entries start at
        // byte 12. It is cut to CHAR_MSG_HERO_ENTRIES, so that the loop stays inside the scratch
        // array.
        uint32_t n = std::min(MsgReadU32(record + 8), CHAR_MSG_HERO_ENTRIES);
        const uint8_t *e = record + 12;
        // Clears the entries first, because the loop writes only words 0, 2, 3, 5, 6 and 8; the
        // handler reads 0 in the others.
        memset(s.heroes, 0, n * CHAR_MSG_HERO_ENTRY_WORDS * 4);
        // The two strides differ: an entry takes five words, 20 bytes, in the record, but
        // CHAR_MSG_HERO_ENTRY_WORDS words in the scratch array.
        for (uint32_t k = 0; k < n; ++k, e += 20) {
            uint32_t *entry = s.heroes + k * CHAR_MSG_HERO_ENTRY_WORDS;
            entry[0] = MsgReadU32(e);
            entry[2] = 20;
            entry[3] = MsgReadU32(e + 4);
            entry[5] = MsgReadU32(e + 8);
            entry[6] = MsgReadU32(e + 12);
            // The last field is reduced to a yes or no and stored as 2 or 0, so 1 and 7 both give
            // 2.
            entry[8] = MsgReadU32(e + 16) ? 2 : 0;
        }
        Set(out, {w(0), n, MemWordOf(s.heroes)});
        break;
    }
    case 135: {
        // After three single values come three groups of five fields. All take four bytes each,
        // although they are declared as 0x404, 0x204 and 0x104, so the groups begin 20 bytes
        // apart, at bytes 16, 36 and 56. The 18 arguments become three values and three pointers,
        // and all three groups are read as 32-bit words.
        const uint8_t *groups = record + 4 + 3 * 4;
        Set(out, {w(0), w(1), w(2), MemWordOf(groups), MemWordOf(groups + 20), MemWordOf(groups + 40)});
        break;
    }
    case 146: {
        // Limited to the 16 words declared for the block, which makes at most 32 numbers in the
        // scratch space.
        uint32_t n = std::min(uint32_t(w(2)), 16u);
        const uint32_t *knots = reinterpret_cast<const uint32_t *>(w(3));
        for (uint32_t k = 0; k < n; ++k) {
            // A word packs two signed halves, the low one first: 0xFFFF0005 becomes 5 and -1. The
            // count argument is left alone and still counts packed words, that is pairs and not
            // numbers.
            s.pairs[2 * k] = Low16(knots[k]);
            s.pairs[2 * k + 1] = High16(knots[k]);
        }
        out->word[3] = MemWordOf(s.pairs);
        break;
    }
    case 147: {
        // The first field holds two signed 16-bit numbers, which become two arguments; the second
        // field moves to third place.
        uint32_t packed = uint32_t(w(0));
        // Going through uint32_t keeps a negative number within 32 bits. Where uintptr_t is wider,
        // -1 would otherwise fill the entire word, while here it arrives as 0xFFFFFFFF like any
        // other field.
        Set(out, {uintptr_t(uint32_t(Low16(packed))), uintptr_t(uint32_t(High16(packed))), w(1)});
        break;
    }
    case 160:
    case 163:
        // Messages 161 and 164 have a second agent in third place. These shorter forms lack it, so
        // a 0 is put there and the shared handler finds the last value at the same index.
        Set(out, {w(0), w(1), 0, w(2)});
        break;
    case 219: {
        // Each block keeps its own count; the rest of each copy reads 0.
        uint32_t skills = std::min(uint32_t(w(1)), 8u), copies = std::min(uint32_t(w(3)), 8u);
        // Two blocks of eight words side by side, cleared first: skills in words 0 to 7, copies in
        // 8 to 15. With three skills and two copies, words 3 to 7 and 10 to 15 stay 0. The record
        // is not written to.
        memset(s.words, 0, 16 * 4);
        memcpy(s.words, reinterpret_cast<const void *>(w(2)), skills * 4);
        memcpy(s.words + 8, reinterpret_cast<const void *>(w(4)), copies * 4);
        // The order differs from the record: both pointers come together, then the closing field,
        // and the second count goes last.
        Set(out, {w(0), skills, MemWordOf(s.words), MemWordOf(s.words + 8), w(5), copies});
        break;
    }
    case 225:
        // Only the value 2 counts as set; 0, 1 and all others become 0.
        out->word[0] = w(0) == 2 ? 1 : 0;
        break;
    default:
        break;
    }
}

int Recv(const void *record, void *) {
    // The arguments and their scratch space live on this stack frame, so the pointers in them end
    // with this call, and a handler has to copy what it wants to keep.
    CharMsgArgs args;
    // A message that fails a check has already been logged and ends here. It still returns 1, the
    // same as a handled one, so the caller cannot tell the two apart.
    if (!CharCliMsgUnpack(record, &args))
        return 1;
    // The lookup uses the shared id, while args.id keeps the received one. No handler is a normal
    // case: the message is simply passed over.
    CharMsgHandler handler = s_handlers[HandlerId(args.id)];
    if (handler)
        handler(args);
    return 1;
}

// Every received message gets the same callback. Recv finds out from the id at the start of the
// record which definition applies.
#define CHAR_RECV_DEF(id, checks, ...) {s_recv##id, uint32_t(std::size(s_recv##id)), Recv},
#define CHAR_SEND_DEF(id, ...) {s_send##id, uint32_t(std::size(s_send##id))},

}  // namespace

// Expanded from the list that also fills s_recvInfo, so the layout given to the channel is the one
// that UnpackFields walks. These two tables stand outside the unnamed namespace and so can be used
// from other files.
const MsgRecvDef g_charRecvDefs[CHAR_MSG_RECV_COUNT] = {CHAR_RECV_LIST(CHAR_RECV_DEF)};
const MsgSendDef g_charSendDefs[CHAR_MSG_SEND_COUNT] = {CHAR_SEND_LIST(CHAR_SEND_DEF)};

// Stores the handler for an id and replaces an earlier one; null takes it away. It does not
// register the channel, which CharCliMsgRegister does separately, so neither has to come first for
// the table itself.
void CharCliMsgSetHandler(uint32_t id, CharMsgHandler handler) {
    // The range test has to come first, because it guards the index into the entry table.
    ASSERTMSG(id <= CHAR_MSG_RECV_LAST && s_recvIndex.entry[id], "character receive id");
    // A handler set for a redirected id would not be reached: Recv looks up 116 for message 115.
    // Such a handler belongs on the id that HandlerId returns.
    ASSERTMSG(HandlerId(id) == id, "HandlerId(id) == id");
    s_handlers[id] = handler;
}

void CharCliMsgClearHandlers() {
    // Clears the handlers only. The channel stays registered, and messages arriving afterwards are
    // still checked and logged but have no effect until handlers are set again.
    memset(s_handlers, 0, sizeof(s_handlers));
}

void CharCliMsgRegister() {
    // Further calls do nothing until CharCliMsgForgetRegistration clears the flag, so several
    // callers may ask for the registration.
    if (s_registered)
        return;
    s_registered = true;
    MsgChannelRegister(CHAR_MSG_PROTOCOL, 0, g_charSendDefs, CHAR_MSG_SEND_COUNT, g_charRecvDefs,
                       CHAR_MSG_RECV_COUNT);
}

void CharCliMsgForgetRegistration() {
    // Touches only the flag and tells the channel nothing; the next CharCliMsgRegister passes the
    // tables to it again.
    s_registered = false;
}

// The steps depend on their order: the checks run on the raw record before any value is used,
// UnpackFields fills the plain list, and Reshape then works on that list. When a check fails, the
// result is false and out holds the id and no arguments.
bool CharCliMsgUnpack(const void *record, CharMsgArgs *out) {
    const uint8_t *bytes = static_cast<const uint8_t *>(record);
    uint32_t id = MsgReadU32(bytes);
    // An id without a definition is a fault of the caller, not a bad value, so it is asserted and
    // not logged. The line below relies on it: the stored number is one too high, and a 0 would
    // lead to the place before the first entry.
    ASSERTMSG(id <= CHAR_MSG_RECV_LAST && s_recvIndex.entry[id], "character receive id");
    const RecvInfo &info = s_recvInfo[s_recvIndex.entry[id] - 1];
    out->id = id;
    out->count = 0;
    if (!CheckFields(info, bytes))
        return false;
    UnpackFields(info, bytes, out);
    Reshape(bytes, out);
    return true;
}

int CharCliMsgDispatch(const void *record, void *param) {
    // Takes the same path as a record that comes from the channel, for callers that already hold
    // one. Recv does not use param, and the result is 1 here too, even for a dropped message.
    return Recv(record, param);
}

bool CharCliMsgSend(const uintptr_t *dwords, uint32_t count) {
    // Nothing is compared with CHAR_SEND_LIST at this point; the words go on as given, and the
    // result is that of GcSendDwords.
    return GcSendDwords(dwords, count);
}
