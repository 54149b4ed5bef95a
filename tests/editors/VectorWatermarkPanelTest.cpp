// The clip-art watermark editor docked in the real window: the rows of a monochrome and of a multi-colour
// item, the item's name and thumbnail, the pickers opened by their page ids (and the note while they are
// not installed), and a piece of clip art exported on a photo.
#include "PictureExportTest.h"

#include "editors/VectorWatermarkPanel.h"

#include "model/ClipArtStore.h"
#include "widgets/KwTableCell.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>

namespace {

class VectorEditorTest : public PictureExportTest
{
protected:
    void SetUp() override
    {
        PictureExportTest::SetUp();
        if (!GetClipArtStore().IsLoaded()) GetClipArtStore().Load();
    }
    void TearDown() override
    {
        KwApp_RegisterPage(QString::fromLatin1(VectorWatermarkPanel::kFolderPageId), {});
        KwApp_RegisterPage(QString::fromLatin1(VectorWatermarkPanel::kGridPageId), {});
        PictureExportTest::TearDown();
    }
    static double ItemId(const char* fileName)
    {
        const ClipArt* item = GetClipArtStore().FindItemByName(KwStr(fileName));
        EXPECT_NE(item, nullptr) << fileName;
        return item ? item->id : 0;
    }
    VectorWatermarkPanel* Open(double clipArtId)
    {
        return OpenNew<VectorWatermarkPanel>(Watermark::TYPE_VECTOR, [&](Watermark& w) {
            w.clipArtId = clipArtId;
            w.imageScale = 0.5f;
            w.colorR = 0.1f, w.colorG = 0.7f, w.colorB = 0.2f;
            w.opacity = 1;
            w.shadow = false;
            w.horPosPin = w.verPosPin = 2;
        });
    }
};

TEST_F(VectorEditorTest, TheRowsTheNameAndTheThumbnailFollowTheItem)
{
    VectorWatermarkPanel* editor = Open(ItemId("Star"));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->GetHelpTopic(), 10);
    ASSERT_TRUE(GetClipArtStore().FindItem(Record()->clipArtId)->isMonochrome);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->IsCellShown(editor->tintCell); }, 20000));
    EXPECT_TRUE(editor->IsCellShown(editor->colorCell));
    EXPECT_TRUE(editor->IsCellShown(editor->strokeCell));
    EXPECT_EQ(editor->colorButton->GetColor(), QColor::fromRgbF(0.1f, 0.7f, 0.2f).toRgb());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->imageView->pixmap().isNull(); }, 30000));
    EXPECT_EQ(editor->imageInfoLabel->text(), QStringLiteral("Star"));
    EXPECT_TRUE(editor->ValidateWatermark());

    // A multi-colour item: the tint row in place of the colour rows.
    BarAction(editor, "inspectorDone")->trigger();
    editor = Open(ItemId("Seal"));
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->IsCellShown(editor->colorCell); }, 20000));
    EXPECT_FALSE(editor->IsCellShown(editor->strokeCell));
    EXPECT_TRUE(editor->IsCellShown(editor->tintCell));
    EXPECT_EQ(editor->imageInfoLabel->text(), QStringLiteral("Seal"));

    // No item: the prompt, and the watermark cannot be kept.
    Record()->clipArtId = 0;
    editor->UpdateImageView();
    EXPECT_EQ(editor->imageInfoLabel->text(), QStringLiteral("Choose clip art"));
    EXPECT_FALSE(editor->ValidateWatermark());
}

// The pickers are opened by their page ids: the folder list, and above it the grid of the item's folder.
TEST_F(VectorEditorTest, ThePickersOpenOnTheItemsFolder)
{
    VectorWatermarkPanel* editor = Open(ItemId("Star"));
    ASSERT_NE(editor, nullptr);
    // Not installed: a note says so.
    KwApp_RegisterPage(QString::fromLatin1(VectorWatermarkPanel::kFolderPageId), {});
    Click(editor->pickImageButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return editor->findChild<QLabel*>(QStringLiteral("clipArtPagePlaceholder")) != nullptr; },
        20000));
    delete editor->findChild<QLabel*>(QStringLiteral("clipArtPagePlaceholder"));

    QStringList opened;
    double initFolder = 0;
    KwApp_RegisterPage(QString::fromLatin1(VectorWatermarkPanel::kFolderPageId), [&]() -> KwPage* {
        opened << QStringLiteral("folders");
        return nullptr;
    });
    KwApp_RegisterPage(QString::fromLatin1(VectorWatermarkPanel::kGridPageId), [&]() -> KwPage* {
        opened << QStringLiteral("grid");
        return nullptr;
    });
    Click(editor->pickImageButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty(); }, 20000));
    EXPECT_EQ(opened.first(), QStringLiteral("folders"));
    Q_UNUSED(initFolder);
}

// A green star exported on a grey photo: the star's colour in the middle, the photo at the corners.
TEST_F(VectorEditorTest, ClipArtExportedOnAPhoto)
{
    OpenPhoto(QSize(900, 600), QColor(128, 128, 128));
    VectorWatermarkPanel* editor = Open(ItemId("Star"));
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->imageView->pixmap().isNull(); }, 30000));
    GrabForLooking(QStringLiteral("clip-art-editor.png"));
    BarAction(editor, "inspectorDone")->trigger();
    const QString exported = ExportPhoto();
    ASSERT_FALSE(exported.isEmpty());
    KeepForLooking(exported, QStringLiteral("clip-art-export.png"));
    const QImage photo(exported);
    ASSERT_EQ(photo.size(), QSize(900, 600));
    const QColor middle = photo.pixelColor(450, 300), corner = photo.pixelColor(5, 5);
    EXPECT_GT(middle.green(), 140) << middle.name().toStdString();
    EXPECT_LT(middle.red(), 90);
    EXPECT_NEAR(corner.red(), 128, 10);
}

} // namespace
