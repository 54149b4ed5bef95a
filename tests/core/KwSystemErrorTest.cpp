// System errors in a user's words: the reasons of the common codes, the folder a message names, and a
// failed file operation whose status tells its reason instead of a number.
#include "core/KwSystemError.h"
#include "core/KwFile.h"
#include "core/KwStatus.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

TEST(KwSystemError, TheCommonCodesInWords)
{
    const struct
    {
        int code;
        const char* words;
    } cases[] = {
        {ENOSPC, "the disk is full"},
        {EROFS, "the folder is read-only"},
        {EACCES, "permission denied"},
        {EDQUOT, "your disk quota is used up"},
        {ENOENT, "the file or folder does not exist"},
        {ENOTDIR, "a part of the path is not a folder"},
        {ENAMETOOLONG, "the name is too long"},
        {KW_ERR_MALFORMED, "the data is damaged"},
        {KW_ERR_CANCELLED, "the operation was cancelled"},
    };
    for (const auto& c : cases) EXPECT_EQ(KwSystemErrorReason(c.code), QString::fromUtf8(c.words)) << c.code;
    // No code, no reason; a code without words of its own gets the C library's, in lower case.
    EXPECT_TRUE(KwSystemErrorReason(0).isEmpty());
    EXPECT_TRUE(KwSystemErrorReason(KW_ERR_FAILED).isEmpty());
    EXPECT_EQ(KwSystemErrorReason(ENOEXEC), QStringLiteral("exec format error"));
    EXPECT_FALSE(KwSystemErrorReason(4321).isEmpty());

    // A sentence, with the folder that holds the file, or the folder itself.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    EXPECT_EQ(KwSystemErrorMessage(ENOSPC), QStringLiteral("The disk is full."));
    EXPECT_EQ(KwSystemErrorMessage(EROFS, folder.filePath("50% off.jpg")),
              QStringLiteral("The folder is read-only (folder “%1”).").arg(folder.path()));
    EXPECT_EQ(KwSystemErrorMessage(EACCES, folder.path()),
              QStringLiteral("Permission denied (folder “%1”).").arg(folder.path()));
    EXPECT_TRUE(KwSystemErrorMessage(0, folder.path()).isEmpty());
}

// A save that the system refuses: the status's message is the reason and the folder, not "error 20".
TEST(KwSystemError, AFailedSaveSaysWhyAndWhere)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile plain(folder.filePath("not a folder"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    KwStatus status;
    const QByteArray bytes("pixels");
    EXPECT_FALSE(KwFileSave(KwFilePath(folder.filePath("not a folder/photo.jpg")), bytes.constData(),
                            bytes.size(), &status));
    ASSERT_TRUE(status.IsFailure());
    EXPECT_EQ(status.GetCode(), ENOTDIR);
    const QString message = status.GetMessage();
    EXPECT_TRUE(message.startsWith(QStringLiteral("A part of the path is not a folder (folder “%1”).")
                                       .arg(folder.filePath("not a folder"))))
        << message.toStdString();
    EXPECT_FALSE(message.contains(QLatin1String("couldn't be completed")));

    // Codes of other sources keep the generic text with their domain.
    const KwStatus other(-1012, KW_DOMAIN_URL);
    EXPECT_TRUE(other.GetMessage().contains(QString(KW_DOMAIN_URL)));
}
