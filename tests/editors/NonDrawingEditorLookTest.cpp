// The hidden-text, metadata and export-options editors docked beside a photo in the running window, as
// a user finds them: their own rows shown, the drawing rows hidden, in the light and the dark skin. The
// pictures go to TESSARO_EDITORS_PNG_DIR when it is set.
#include "NonDrawingEditorTest.h"

#include "editors/ExportOpsWatermarkPage.h"
#include "editors/HiddenTextWatermarkPanel.h"
#include "editors/MetadataWatermarkPanel.h"

#include "canvas/CanvasView.h"
#include "shell/AppSettingsPanel.h"
#include "widgets/KwUIMenuSwitch.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>

namespace {

using NonDrawingEditorLook = NonDrawingEditorTest;

// One photo stays open while three editors are opened over it in turn. Each goes through the same
// helper, which waits for the page, checks that its drawing controls are missing and grabs the
// whole window in both skins.
TEST_F(NonDrawingEditorLook, EachEditorDockedInBothSkins)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString photo = folder.filePath(QStringLiteral("harbour at dusk.jpg"));
    QImage image(QSize(960, 640), QImage::Format_RGB32);
    image.fill(QColor(50, 110, 160));
    QPainter(&image).fillRect(QRect(300, 220, 360, 240), QColor(235, 200, 60));
    ASSERT_TRUE(image.save(photo, "JPEG", 90));
    page->CatalystOpenUrls({QUrl::fromLocalFile(photo)});
    // Opening a photo finishes later, in the event loop. Both conditions are needed: an image on
    // the canvas and no load still running, or the first picture could show a half-opened photo.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !page->GetCanvasView()->GetImage().isNull() && !page->IsLoadingPhoto(); }, 30000));

    // A failed ASSERT inside this lambda returns from the lambda only, so the test goes on to the
    // next editor. The name goes into each message to tell which editor failed.
    const auto shoot = [&](WatermarkPropsPanel* editor, QWidget* ownControl, const QString& name) {
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return ownControl->isVisible() && ownControl->width() > 20; }, 20000))
            << name.toStdString();
        // For these kinds the drawing controls are expected to be null pointers, not merely hidden
        // widgets.
        EXPECT_EQ(editor->angleSlider, nullptr) << name.toStdString();
        EXPECT_EQ(editor->positionLabel, nullptr) << name.toStdString();
        for (const int dark : {0, 1}) {
            AppSettingsPanel::ApplyDarkSkinMode(dark);
            // The controls are refreshed and left to settle after each skin change, so that the
            // grab does not catch the page between two skins.
            editor->UpdateControls();
            ASSERT_TRUE(QTest::qWaitFor([&] { return editor->IsSettled(); }, 20000)); // the skin applied
            const QImage shot = window->grab().toImage();
            if (const QString dir = qEnvironmentVariable("TESSARO_EDITORS_PNG_DIR"); !dir.isEmpty())
                shot.save(QStringLiteral("%1/%2-%3.png").arg(dir, name, dark ? "dark" : "light"));
        }
        // The skin is set through a static call, not on this window, so the mode is put back to -1
        // instead of staying at 1 from the last pass.
        AppSettingsPanel::ApplyDarkSkinMode(-1);
    };

    // The fields are filled before the editor opens, so its first layout already shows them.
    auto* hidden = OpenNew<HiddenTextWatermarkPanel>(Watermark::TYPE_STEGO, [](Watermark& w) {
        w.name = KwStr("Secret note");
        w.text = KwStr("Shot by Zoë for the harbour trust, 2026");
        w.hiddenTextPassword = KwStr("hunter2");
    });
    shoot(hidden, hidden->textBox, QStringLiteral("hidden-text-editor"));
    EXPECT_TRUE(hidden->characterCountWarningImage->isVisible());
    // The field shows seven characters, as many as the password has, but not the password itself:
    // it is masked, not empty.
    EXPECT_EQ(hidden->passwordTextBox->displayText().size(), 7);
    EXPECT_NE(hidden->passwordTextBox->displayText(), QStringLiteral("hunter2"));

    auto* metadata = OpenNew<MetadataWatermarkPanel>(Watermark::TYPE_METADATA, [](Watermark& w) {
        w.name = KwStr("Rights");
        w.authorTag = KwStr("Zoë Ng");
        w.copyrightTag = KwStr("© 2026 Zoë Ng");
        w.keywordsTag = KwStr("harbour\ndusk");
    });
    shoot(metadata, metadata->authorField, QStringLiteral("metadata-editor"));

    auto* options = OpenNew<ExportOpsWatermarkPage>(Watermark::TYPE_EXPORT_OPS, [](Watermark& w) {
        w.name = KwStr("Web export");
        w.exportPhotoFileType = KwStr("public.jpeg");
        w.exportPhotoQuality = 0.85f;
        w.exportStripGPSMetadata = true;
        w.exportFileNamePattern = KwStr("%FNAME-%YEAR");
    });
    shoot(options, options->photoFileTypeMenuSwitch, QStringLiteral("export-options-editor"));
}

} // namespace
