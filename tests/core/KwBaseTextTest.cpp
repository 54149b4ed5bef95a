// The base's texts: English built in, the localised texts once the core's services are installed (the
// string tables, installed from above the core), and an installed provider that lacks a key falls back to
// the built-in text.
#include "core/KwBaseText.h"
#include "core/KwCoreInstall.h"
#include "core/KwLocalize.h"
#include "core/KwStatus.h"
#include "core/KwStrFormat.h"

#include <gtest/gtest.h>

namespace {

QString Shouting(const QString& key)
{
    return key == QLatin1String("KWLIB_NUMBER_ZERO") ? QStringLiteral("ZERO!") : key;
}

QString Bracketed(const QString& key)
{
    return QStringLiteral("[") + key + QStringLiteral("]");
}

struct ProviderReset
{
    ~ProviderReset()
    {
        gBaseTextProvider.Install(nullptr);
        KwLocalizerService().Install(nullptr);
    }
};

} // namespace

TEST(KwBaseTextTest, BuiltInThenInstalledTexts)
{
    ProviderReset reset;
    EXPECT_TRUE(gBaseTextProvider.IsDefault());
    EXPECT_EQ(KwBaseText("KW-STATUS > ERROR-1"), QStringLiteral("Something Went Wrong"));
    EXPECT_EQ(KwBaseText("NO-SUCH-KEY"), QStringLiteral("NO-SUCH-KEY"));
    EXPECT_EQ(KwStrFormatNumber(0).GetQString(), QStringLiteral("zero"));

    gBaseTextProvider.Install(&Shouting);
    EXPECT_EQ(KwStrFormatNumber(0).GetQString(), QStringLiteral("ZERO!"));
    EXPECT_EQ(KwBaseText("KWLIB_NUMBER_NAN"), QStringLiteral("not a number"));

    KwCore_Install();
    EXPECT_FALSE(gBaseTextProvider.IsDefault());
    // The core reads no string tables: until they are installed a key answers itself, and the base keeps
    // its built-in texts.
    EXPECT_TRUE(KwLocalizerService().IsDefault());
    EXPECT_EQ(KwLocalize(QStringLiteral("KW-STATUS > ERROR-1")), QStringLiteral("KW-STATUS > ERROR-1"));
    EXPECT_EQ(KwStatus(-1).GetTitle(), QStringLiteral("Something Went Wrong"));
    KwLocalizerService().Install(&Bracketed);
    EXPECT_EQ(KwBaseText("KW-STATUS > ERROR-1"), QStringLiteral("[KW-STATUS > ERROR-1]"));
    EXPECT_EQ(KwStatus(-1).GetTitle(), QStringLiteral("[KW-STATUS > ERROR-1]"));
}
