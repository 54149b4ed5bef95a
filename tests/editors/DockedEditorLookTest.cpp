// The editor of an active watermark docked beside the canvas in the running window, on a real X server
// (ctest runs it under xvfb-run), in the light and the dark skin. The pictures go to
// TESSARO_EDITORS_PNG_DIR when it is set.
#include "EditorTestFixture.h"

#include "canvas/CanvasView.h"
#include "media/KwMediaAssets.h"
#include "model/WatermarkStore.h"
#include "shell/AppSettingsPanel.h"
#include "support/LookTestUtil.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>

namespace {

using DockedEditorLook = EditorTest;

// The most frequent colour of the picture's area.
QColor Background(const QImage& shot, const QRect& area)
{
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); y += 2)
        for (int x = area.left(); x <= area.right(); x += 2) ++counts[shot.pixel(x, y)];
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    return QColor(best);
}

// A JPEG of one colour with a patch of another, as a camera photo stands in the tests.
bool SavePhoto(const QString& path, QSize size, QColor fill, QRect patch, QColor patchColour, int quality)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(fill);
    QPainter(&image).fillRect(patch, patchColour);
    return image.save(path, "JPEG", quality);
}

TEST_F(DockedEditorLook, TheEditorOfAnActiveWatermarkInBothSkins)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs a real X server (ctest runs it under xvfb-run)";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString photo = folder.filePath(QStringLiteral("harbour at dusk.jpg"));
    ASSERT_TRUE(SavePhoto(photo, QSize(960, 640), QColor(50, 110, 160), QRect(300, 220, 360, 240),
                          QColor(235, 200, 60), 90));
    page->CatalystOpenUrls({QUrl::fromLocalFile(photo)});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !page->GetCanvasView()->GetImage().isNull() && !page->IsLoadingPhoto(); }, 30000));

    Watermark* record = store->NewWatermark(Watermark::TYPE_TEXT);
    record->name = KwStr("Harbour credit");
    record->text = KwStr("© Tessaro+ 2026");
    record->angle = -12.5f;
    record->opacity = 0.8f;
    record->shadow = true;
    record->shadowK = 0.4f;
    record->hFlip = true;
    record->horPosPin = 1;
    record->verPosPin = 1;
    const double id = record->id;
    ASSERT_TRUE(record->selected) << "a new record is active";
    WatermarkPropsPanel* editor = OpenEditor(id);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(page->IsCatalystInspectorVisible());

    QImage shots[2];
    for (const int dark : {0, 1}) {
        AppSettingsPanel::ApplyDarkSkinMode(dark);
        editor->UpdateControls();
        ASSERT_TRUE(QTest::qWaitFor([&] { return editor->IsSettled(); }, 20000)); // the redraws and the skin
        QImage shot = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QString skin = dark ? QStringLiteral("dark") : QStringLiteral("light");
        if (const QString dir = qEnvironmentVariable("TESSARO_EDITORS_PNG_DIR"); !dir.isEmpty())
            shot.save(QStringLiteral("%1/docked-editor-%2.png").arg(dir, skin));
        const qreal ratio = shot.devicePixelRatio();
        const QRect docked(QPoint(editor->mapTo(window.get(), QPoint()) * ratio), editor->size() * ratio);
        ASSERT_TRUE(shot.rect().contains(docked)) << skin.toStdString();
        shots[dark] = shot.copy(docked);
        // The rows show the record: the name, the angle, the opacity in percent, the position.
        EXPECT_EQ(editor->nameTextBox->text(), "Harbour credit");
        EXPECT_EQ(editor->angleTexter->text(), "-12.5");
        EXPECT_EQ(editor->opacityTexter->text(), "80");
        EXPECT_EQ(editor->positionLabel->text(), "Right-Bottom");
        EXPECT_TRUE(editor->hFlipSwitch->isChecked());
        EXPECT_TRUE(editor->angleSlider->isVisible());
    }
    const double light = Luminance(Background(shots[0], shots[0].rect()));
    const double dark = Luminance(Background(shots[1], shots[1].rect()));
    EXPECT_GT(light, 0.6) << "light skin's docked editor";
    EXPECT_LT(dark, 0.35) << "dark skin's docked editor";
    AppSettingsPanel::ApplyDarkSkinMode(-1);
}

} // namespace

namespace {

// The palette button beside a colour swatch offers the current photo's colours, and the chosen one goes
// to the row's colour.
TEST_F(DockedEditorLook, ThePhotoPaletteBesideAColourSwatch)
{
    const double id = store->NewWatermark(Watermark::TYPE_TEXT)->id;
    WatermarkPropsPanel* editor = OpenEditor(id);
    ASSERT_NE(editor, nullptr);
    QColor chosen;
    const auto action = [&](const QColor& color) { chosen = color; };
    // No photo: no button.
    QToolButton* button = editor->LayoutCatalystPhotoPaletteBeside(editor->shadowColorButton, action);
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->isVisible());

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString photo = folder.filePath(QStringLiteral("red & grey.jpg"));
    ASSERT_TRUE(SavePhoto(photo, QSize(600, 400), QColor(60, 60, 60), QRect(0, 0, 200, 400),
                          QColor(210, 30, 30), 95));
    page->CatalystOpenUrls({QUrl::fromLocalFile(photo)});
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return page->HasPhotoToWatermark() && !page->IsLoadingPhoto(); }, 30000));
    EXPECT_EQ(editor->LayoutCatalystPhotoPaletteBeside(editor->shadowColorButton, action), button);
    ASSERT_TRUE(button->isVisible());
    EXPECT_EQ(button->width(), 18);
    QTest::mouseClick(button, Qt::LeftButton);
    QWidget* popover = nullptr;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (popover = QApplication::activePopupWidget()) != nullptr; }, 20000));
    auto* first = popover->findChild<QToolButton*>(QStringLiteral("photoPaletteColor0"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->accessibleName(), "Use photo color 1");
    QTest::mouseClick(first, Qt::LeftButton);
    ASSERT_TRUE(chosen.isValid());
    EXPECT_LT(chosen.red(), 90) << "the most frequent colour, the grey, comes first";
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == nullptr; }, 20000));
}

} // namespace
