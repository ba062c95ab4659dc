#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "base/services/profile.h"
#include "base/rtl/rtlfile.h"
#include "main/neighbours/nbworld.h"

// The download start-up stand-in keeps archive files in Ks.dat in the
// current folder, across restarts.
TEST(NbArchive, ProfilesPersistInKsDat) {
    char pattern[] = "/tmp/ksnbXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    ASSERT_EQ(chdir(pattern), 0);
    NbReset();

    char16_t path[3];
    BuildArchiveFilePath(3, path);
    ASSERT_TRUE(DownloadStartup());
    EXPECT_TRUE(DownloadArchiveIsOpen());
    HProfile p = ProfileCreate();
    EXPECT_FALSE(ProfileAddFile(p, path));  // a new archive has no file 3
    ProfileSetString(p, u"Prefs", u"Key", u"value", 0);
    EXPECT_TRUE(ProfileSave(p, path));
    ProfileClose(p);
    DownloadShutdown();
    EXPECT_FALSE(DownloadArchiveIsOpen());

    ASSERT_TRUE(DownloadStartup());
    p = ProfileCreate();
    ASSERT_TRUE(ProfileAddFile(p, path));
    EXPECT_EQ(std::u16string(ProfileGetString(p, u"prefs", u"key", u"", 0)), u"value");
    ProfileClose(p);
    DownloadShutdown();

    // Garbage in place of the archive is replaced by a new one.
    FILE *junk = fopen("Ks.dat", "wb");
    ASSERT_NE(junk, nullptr);
    fputs("not an archive", junk);
    fclose(junk);
    ASSERT_TRUE(DownloadStartup());
    p = ProfileCreate();
    EXPECT_FALSE(ProfileAddFile(p, path));
    ProfileClose(p);
    DownloadShutdown();

    NbGetSettings().downloadStartup = false;
    EXPECT_FALSE(DownloadStartup());
    NbReset();
    unlink("Ks.dat");
    ASSERT_EQ(chdir(previous), 0);
    rmdir(pattern);
}
