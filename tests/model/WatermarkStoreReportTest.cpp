/*
 * Pins the text that GetDebugInfo builds from the active id list, then checks that DecodeVeilprint
 * fails and empties its output for existing and missing files alike. The report follows the order
 * of activeWatermarkIds and looks the records up by id.
 */
#include "support/StoreTestFixture.h"

#include "core/KwLocalize.h"

TEST_F(StoreTest, TheReportDescribesTheActiveWatermarks)
{
    EXPECT_EQ(store->GetDebugInfo(), QString());

    Watermark* logo = store->NewWatermark(Watermark::TYPE_GRAPHIC);
    logo->name = "Logo";
    logo->imageFileName = "image.png";
    logo->opacity = 0.5f;
    logo->angle = 12;
    logo->tile = true;
    const double logoId = logo->id;
    Watermark* sample = store->NewWatermark(Watermark::TYPE_STEGO);
    sample->name = "Secret";
    sample->isDefault = true;
    sample->text = "hidden";
    sample->hiddenTextPassword = "never shown";
    sample->opacity = 1;
    const double sampleId = sample->id;
    // No record has this id. It still takes its place in the count, so the report goes from #1/3
    // to #3/3 without a line for #2.
    const double missing = 99;
    store->activeWatermarkIds.NewItem(0, &logoId);
    store->activeWatermarkIds.NewItem(1, &missing);
    store->activeWatermarkIds.NewItem(2, &sampleId);

    // Values at their plain setting leave no line: the second record has an opacity of 1, and no
    // opacity line follows it.
    const QString expected =
        QStringLiteral("\n* Watermark #1/3: Logo (3:%1)\n...image = \"image.png\"\n"
                       "...opacity = 0.50\n...angle = 12.00\n...tile = true\n"
                       "* Watermark #3/3: Secret (8:%2)\n...default = true\n...text = \"hidden\"")
            .arg(KwLocalize("WATERMARK > DEFAULT-NAME > BITMAP"),
                 KwLocalize("WATERMARK > DEFAULT-NAME > VEIL-PRINT"));
    EXPECT_EQ(store->GetDebugInfo(), expected);
    EXPECT_FALSE(store->GetDebugInfo().contains("never shown"));
}

TEST(WatermarkStoreVeilprint, NoHiddenTextIsEverRead)
{
    const KwFilePath jpeg = KwFilePath::GetTempPath("photo.JPG");
    const KwFilePath png = KwFilePath::GetTempPath("photo.png");
    for (const KwFilePath& path : {jpeg, png}) ASSERT_TRUE(KwFileSave(path, "x", 1));
    struct Case
    {
        KwFilePath file;
        const char* password;
    } cases[] = {{jpeg, ""}, {jpeg, "ab"}, {png, "secret"}, {KwFilePath::GetTempPath("missing.jpg"), ""}};
    for (const Case& c : cases) {
        // Filled beforehand, so the check on text[0] proves that a failed call clears the buffer.
        char text[16] = "leftover";
        EXPECT_FALSE(WatermarkStore::DecodeVeilprint(c.file, c.password, text, sizeof text));
        EXPECT_EQ(text[0], 0);
    }
    EXPECT_EQ(QString(WatermarkServices::kHiddenTextDefaultPassword).size(), 19);
}
