/*
 * Checks reading and setting of file dates, sizes, flags and extended attributes on real files.
 * Each test works in its own temporary folder, which the fixture removes afterwards, and fills it
 * through the fixture's helpers. Failures are checked twice where a status is passed: by the
 * return value and by the code left in the status.
 */
#include "core/KwFileAttr.h"
#include "core/KwDefs.h"
#include "core/KwFile.h"
#include "core/KwStatus.h"
#include "core/KwStrFormat.h"
#include "support/KwStrTestText.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

class KwFileAttrTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    KwFilePath P(const char* name) const { return KwFilePath(dir.path() + "/" + name); }
    // An ASSERT inside this helper leaves only the helper, not the test that called it, though the
    // failure is still recorded.
    void Write(const char* name, const QByteArray& bytes)
    {
        QFile file(Q(P(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(KwFileAttrTest, Dates)
{
    Write("a.txt", "a");
    const KwFilePath file = P("a.txt");
    KwStatus status;
    EXPECT_TRUE(KwFileSetDate(file, 600000000.25, 'M', &status));
    // Set after the modification date, so the checks that follow also show that changing one date
    // leaves the other alone.
    EXPECT_TRUE(KwFileSetDate(file, 500000000.0, 'a', &status));
    EXPECT_NEAR(KwFileGetDate(file, 'M'), 600000000.25, 1e-3);
    EXPECT_NEAR(KwFileGetDate(file, 'x'), 600000000.25, 1e-3); // any other letter is 'M'
    EXPECT_NEAR(KwFileGetDate(file, KW_UNSET_INT), 600000000.25, 1e-3);
    EXPECT_NEAR(KwFileGetDate(file, 'a'), 500000000.0, 1e-3);
    EXPECT_TRUE(status.IsSuccess());
    KwStr text("old");
    EXPECT_NEAR(KwFileGetDate(file, 'M', &text), 600000000.25, 1e-3);
    EXPECT_EQ(Q(text), Q(KwStrFormatDateTime(600000000.25)));
    EXPECT_FALSE(text.IsEmpty());

    // Creation dates are read where the file system keeps them, and never set.
    const double created = KwFileGetDate(file, 'C');
    // 0 stands for a file system that keeps no creation date. Otherwise it must be the real one,
    // which is later than both dates set above and so cannot be mixed up with them.
    EXPECT_TRUE(created == 0 || created > 700000000) << created;
    KwStatus untouched;
    EXPECT_FALSE(KwFileSetDate(file, 1000, 'C', &untouched));
    // A start time of 0 shows that the refused call did not even touch the status.
    EXPECT_EQ(untouched.workStartTime, 0);
    EXPECT_TRUE(untouched.IsSuccess());

    KwStatus missing;
    EXPECT_EQ(KwFileGetDate(P("none.txt"), 'M', nullptr, &missing), 0);
    EXPECT_EQ(missing.GetCode(), ENOENT);
    EXPECT_FALSE(KwFileSetDate(P("none.txt"), 1000, 'M'));
}

TEST_F(KwFileAttrTest, Sizes)
{
    Write("empty.bin", "");
    KwStatus status;
    EXPECT_EQ(KwFileGetSize(P("empty.bin"), 'F', nullptr, &status), 0);
    // -1 sets a missing file apart from an empty one, whose size is 0.
    EXPECT_EQ(KwFileGetSize(P("none.bin"), 'F', nullptr, &status), -1);
    EXPECT_EQ(status.GetCode(), ENOENT);

    ASSERT_TRUE(QDir().mkpath(Q(P("folder/sub"))));
    Write("folder/ten", QByteArray(10, 'x'));
    Write("folder/sub/twenty", QByteArray(20, 'y'));
    struct stat sub;
    ASSERT_EQ(::lstat(Q(P("folder/sub")).toUtf8().constData(), &sub), 0);
    KwStr text;
    // The sum is 10 + 20 bytes of content plus the subfolder's own entry, but not that of the
    // folder asked about. If the subfolder reports 4096, the result is 4126.
    EXPECT_EQ(KwFileGetSize(P("folder"), 'F', &text), 30 + sub.st_size);
    EXPECT_EQ(Q(text), Q(KwStrFormatDataSize(30 + sub.st_size)));
    EXPECT_EQ(KwFileGetSize(P("folder/ten"), 'f'), 10);
    EXPECT_GE(KwFileGetSize(P("folder/ten"), 'D'), 0);
    EXPECT_EQ(KwFileGetSize(P("folder/ten"), 'T'), KwFileGetSize(P("folder/ten"), 'D'));

    int fd = -1;
    ASSERT_TRUE(KwFileOpenToRead(P("folder/sub/twenty"), &fd));
    char two[2];
    ASSERT_TRUE(KwFileRead(fd, two, 2));
    EXPECT_EQ(KwFileGetSize(fd), 20);
    // Asking for the size through the descriptor must not move the read position, which is still 2
    // after the two bytes read above.
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 2);
    EXPECT_TRUE(KwFileClose(fd));
    EXPECT_EQ(KwFileGetSize(-1), -1);
}

TEST_F(KwFileAttrTest, HiddenAndBackupFlagsAreNoOps)
{
    Write("a.txt", "a");
    EXPECT_TRUE(KwFileBeInvisible(P("a.txt"), true));
    EXPECT_TRUE(KwFileBeAutoBackupped(P("a.txt"), false));
    KwStatus untouched;
    // For a missing file this flag fails without touching the status, whereas the hidden flag
    // below reports ENOENT.
    EXPECT_FALSE(KwFileBeAutoBackupped(P("none.txt"), true, &untouched));
    EXPECT_EQ(untouched.workStartTime, 0);
    KwStatus status;
    EXPECT_FALSE(KwFileBeInvisible(P("none.txt"), true, &status));
    EXPECT_EQ(status.GetCode(), ENOENT);
}

TEST_F(KwFileAttrTest, ExtendedAttributes)
{
    Write("a.jpg", "a");
    const KwFilePath file = P("a.jpg");
    // The first write doubles as a probe: on a file system without user attributes the test is
    // skipped instead of failing.
    if (!KwFileSetExAttr(file, "Tessaro+", "1")) GTEST_SKIP() << "no user extended attributes here";
    ASSERT_TRUE(KwFileSetExAttr(file, "second", "two"));
    ASSERT_TRUE(KwFileSetExAttr(file, "empty", ""));

    KwStr names[4], values[4];
    ASSERT_EQ(KwFileGetExAttrs(file, 4, names, values), 3);
    QStringList all;
    for (int i = 0; i < 3; ++i) all << Q(names[i]) + "=" + Q(values[i]);
    // Sorted because the order in which attributes are listed is not fixed.
    all.sort();
    EXPECT_EQ(all, QStringList({"Tessaro+=1", "empty=", "second=two"}));

    KwStr firstName, firstValue;
    // The limit caps both the entries written and the count returned, so 1 comes back although the
    // file has three attributes.
    EXPECT_EQ(KwFileGetExAttrs(file, 1, &firstName, &firstValue), 1);
    EXPECT_EQ(Q(firstName), Q(names[0]));
    EXPECT_EQ(Q(firstValue), Q(values[0]));
    EXPECT_EQ(KwFileGetExAttrs(file, 0, names, values), 0);

    EXPECT_TRUE(KwFileHasExAttr(file, "Tessaro+"));
    EXPECT_TRUE(KwFileHasExAttr(file, "Tessaro+", "1"));
    EXPECT_FALSE(KwFileHasExAttr(file, "Tessaro+", "2"));
    EXPECT_FALSE(KwFileHasExAttr(file, "other"));
    // An attribute with an empty value still counts as present.
    EXPECT_TRUE(KwFileHasExAttr(file, "empty", ""));

    Write("plain.jpg", "p");
    EXPECT_EQ(KwFileGetExAttrs(P("plain.jpg"), 4, names, values), 0);
    EXPECT_FALSE(KwFileHasExAttr(P("plain.jpg"), "Tessaro+"));
    EXPECT_FALSE(KwFileSetExAttr(P("none.jpg"), "Tessaro+", "1"));
}
