// The base's texts: English built in, the string tables once the core's services are installed, and an
// installed provider that lacks a key falls back to the built-in text.
#include "core/KwBaseText.h"
#include "core/KwCoreInstall.h"
#include "core/KwStatus.h"
#include "core/KwStrFormat.h"
#include "core/KwStringTable.h"

#include <gtest/gtest.h>

namespace {

QString Shouting(const QString& key)
{
    return key == QLatin1String("KWLIB_NUMBER_ZERO") ? QStringLiteral("ZERO!") : key;
}

struct ProviderReset
{
    ~ProviderReset() { gBaseTextProvider.Install(nullptr); }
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
    EXPECT_EQ(KwBaseText("KW-STATUS > ERROR-1"), KwLocalize("KW-STATUS > ERROR-1"));
    EXPECT_EQ(KwStatus(-1).GetTitle(), KwLocalize("KW-STATUS > ERROR-1"));
}
