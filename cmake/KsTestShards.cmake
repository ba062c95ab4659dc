# Seconds of each test program run whole in one process under the sanitizers
# (the ASan build, 8 cores with other work; the ThreadSanitizer build takes the
# same table): `scripts/measure-tests -w` measures them and writes this file.
# Until then the figures are four times the slowest shard of an earlier run. A program gets
# one shard for each KS_TEST_SHARD_SECONDS of it, at least two.
set(KS_TEST_SHARD_SECONDS 40)
set(KS_TEST_SECONDS_DEFAULT 120)
set(KS_TEST_SECONDS_ksacct_tests 180)
set(KS_TEST_SECONDS_ksgameui_tests 400)
set(KS_TEST_SECONDS_ksgameworld_tests 200)
set(KS_TEST_SECONDS_ksgr_tests 180)
set(KS_TEST_SECONDS_ksmap_tests 160)
set(KS_TEST_SECONDS_ksshell_tests 480)
set(KS_TEST_SECONDS_ksterrain_tests 160)
