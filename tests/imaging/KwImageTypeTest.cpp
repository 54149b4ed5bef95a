/*
 * Writes small files whose content comes from TestFileTypeBox and checks the type string the core
 * reports for each. The hook gFileTypeHeadReader is first put back to its default,
 * KwImaging_Install then fills it, and only after that are the files typed, so the install step is
 * tested along with the brands.
 */
#include "core/KwFileType.h"
#include "core/KwStatus.h"
#include "imaging/KwImagingInstall.h"
#include "support/TestFileTypeBox.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <string>

namespace {

std::string Type(const KwFilePath& path, KwStatus* status)
{
    return KwFileGetType(path, nullptr, status).GetQString().toStdString();
}

} // namespace

// The core types HEIF files by their brands once the imaging library is installed.
TEST(KwImageTypeTest, HeifFilesAreTypedByTheirBrandsOnceInstalled)
{
    QTemporaryDir dir;
    // The QFile closes as the lambda returns, so the bytes are on disk before the caller asks for
    // the type.
    const auto write = [&](const char* name, const QByteArray& bytes) {
        QFile file(dir.path() + "/" + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return KwFilePath(file.fileName());
    };
    // The major brand decides: heic with mif1 gives public.heic, while mif1 with heic gives
    // public.heif.
    const struct
    {
        const char* brand;
        const char* compatible;
        const char* type;
    } cases[] = {
        {"heic", "mif1", "public.heic"}, {"heix", "mif1", "public.heic"}, {"hevc", "msf1", "public.heic"},
        {"mif1", "heic", "public.heif"}, {"msf1", "hevc", "public.heif"},
    };
    // A reader left by an earlier test in the same process would otherwise let the last check pass
    // without the install.
    gFileTypeHeadReader.Install(nullptr);
    EXPECT_TRUE(gFileTypeHeadReader.IsDefault());
    KwImaging_Install();
    for (const auto& c : cases) {
        KwStatus status;
        // A name such as heic.dat has an extension that says nothing of HEIF, so the expected type
        // has to come from the content.
        const KwFilePath path =
            write((QByteArray(c.brand) + ".dat").constData(), TestFileTypeBox(c.brand, c.compatible));
        EXPECT_EQ(Type(path, &status), c.type) << c.brand;
        EXPECT_TRUE(status.IsSuccess());
    }
    EXPECT_FALSE(gFileTypeHeadReader.IsDefault());
}
