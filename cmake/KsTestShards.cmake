# CPU seconds of each test program run whole in one process under the
# sanitizers (the ASan build; the ThreadSanitizer build runs fewer programs),
# measured with scripts/measure-tests. A program gets one shard for each
# KS_TEST_SHARD_SECONDS of it, at least two.
set(KS_TEST_SHARD_SECONDS 40)
set(KS_TEST_SECONDS_DEFAULT 40)
