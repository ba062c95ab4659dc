# Seconds of each test program run whole in one process under the sanitizers
# (the ASan build, 8 cores, eight programs at once on a quiet machine): the
# ThreadSanitizer build takes the same table. `scripts/measure-tests -w`
# measures them and writes this file. A program is split only when it alone
# would outlast a processor's share of all of them, into shards of that share
# (at least KS_TEST_SHARD_SECONDS). Each shard pays the program's start (up to
# four seconds of CPU), so shards are kept long.
set(KS_TEST_SHARD_SECONDS 80)
# A program's long tests that run alone, one process each, and the fuzz
# targets' smoke runs: seconds measured under ASan (the road's expedition
# groups: two at a time on the shared machine at a load of about 17; the
# smoke runs: a fresh clone's test command on 8 cores). They order the
# start, longest first; a smoke run longer than a shard runs in parts. KS_TEST_ALONE_<program> lists each test's name,
# its gtest filter and its seconds; a test of the program that no filter
# names runs in its shards.
set(KS_TEST_ALONE_ksroad_tests
    expedition-wares "Group/RoadExpedition.*/wares" 78
    expedition-crafts "Group/RoadExpedition.*/crafts" 76
    expedition-skills "Group/RoadExpedition.*/skills" 62
    expedition-services "Group/RoadExpedition.*/services" 58
    expedition-outpost "Group/RoadExpedition.*/outpost" 55
    expedition-registrar "Group/RoadExpedition.*/registrar" 47
    expedition-mission "Group/RoadExpedition.*/mission" 29
    expedition-arena "Group/RoadExpedition.*/arena" 28)
set(KS_TEST_SECONDS_SMOKE_DEFAULT 10)
set(KS_TEST_SECONDS_ksgame_fuzz_smoke 273)
set(KS_TEST_SECONDS_ksterrain_fuzz_smoke 64)
set(KS_TEST_SECONDS_ksmap_fuzz_smoke 60)
set(KS_TEST_SECONDS_ksacct_fuzz_smoke 55)
set(KS_TEST_SECONDS_ksclient_fuzz_smoke 52)
set(KS_TEST_SECONDS_ksmodel_fuzz_smoke 45)
set(KS_TEST_SECONDS_kspanels_fuzz_smoke 37)
set(KS_TEST_SECONDS_ksgameworld_fuzz_smoke 34)
set(KS_TEST_SECONDS_ksui_fuzz_smoke 24)
set(KS_TEST_SECONDS_ksgamesvc_fuzz_smoke 20)
set(KS_TEST_SECONDS_ksgr_fuzz_smoke 18)
set(KS_TEST_SECONDS_DEFAULT 120)
set(KS_TEST_SECONDS_ksacct_tests 112)
set(KS_TEST_SECONDS_ksagentview_tests 53)
set(KS_TEST_SECONDS_ksauthdemo_tests 50)
set(KS_TEST_SECONDS_ksbase_tests 35)
set(KS_TEST_SECONDS_ksclient_tests 85)
set(KS_TEST_SECONDS_kscomposite_tests 16)
set(KS_TEST_SECONDS_kscpswrite_tests 14)
set(KS_TEST_SECONDS_ksdatawrite_tests 58)
set(KS_TEST_SECONDS_ksgame_tests 53)
set(KS_TEST_SECONDS_ksgamectl_tests 47)
set(KS_TEST_SECONDS_ksgamesvc_tests 62)
set(KS_TEST_SECONDS_ksgameui_tests 144)
set(KS_TEST_SECONDS_ksgameworld_tests 69)
set(KS_TEST_SECONDS_ksgr_tests 40)
set(KS_TEST_SECONDS_ksimg_tests 5)
set(KS_TEST_SECONDS_ksmap_tests 81)
set(KS_TEST_SECONDS_ksmodel_tests 52)
set(KS_TEST_SECONDS_kspanels_tests 57)
set(KS_TEST_SECONDS_ksroad_tests 66)
set(KS_TEST_SECONDS_ksroadhostile_tests 61)
set(KS_TEST_SECONDS_ksshell_tests 135)
set(KS_TEST_SECONDS_kssono_tests 16)
set(KS_TEST_SECONDS_kssound_tests 12)
set(KS_TEST_SECONDS_ksterrain_tests 150)
set(KS_TEST_SECONDS_ksui_tests 39)
set(KS_TEST_SECONDS_ksworld_tests 14)
