// The colour page as the user reaches it: an editor opens it for one colour of its watermark, the user
// clicks swatches, types codes, drags sliders, samples the photo with the eyedropper, and Cancels or
// finishes. The record, the canvas and the store file follow.
#include "pickers/PickColorPanel.h"
#include "pickers/KwPickersInstall.h"

#include "editors/EditorTestFixture.h"

#include "appkit/KwUIMagnifyingGlass.h"
#include "canvas/CanvasView.h"
#include "core/KwLocalize.h"
#include "editors/ColorPropertyType.h"
#include "pickers/ColorFavorites.h"
#include "pickers/ColorPopupMenuTarget.h"
#include "pickers/ColorPropertyFields.h"
#include "pickers/PickerPictures.h"
#include "shell/AppSettingsPanel.h"
#include "support/LookTestUtil.h"

#include <QtCore/QMimeData>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>

#include <cmath>

namespace {

namespace T = ColorPropertyType;

// Drives the colour page with simulated clicks, typing and drags, then compares the watermark
// record in memory with what the store file holds. A test normally calls MakeText to create a
// saved record with its editor open, then OpenColorPage, works the controls, and checks with
// ExpectColor and FileFields. OpenColorPage needs that editor, so the order matters. The page
// pointer, the store pointer, the override cursor and the favourites file are shared between
// tests, so the fixture clears or restores them around each one.
class PickColorPageTest : public EditorTest
{
protected:
    void SetUp() override
    {
        // Removed before the base set-up so that no favourites from an earlier run are loaded; the
        // favourites test counts on slot 0 being the first free one.
        QFile::remove(ColorFavorites::FilePath().GetQString());
        EditorTest::SetUp();
        KwApp_RegisterPage(QString::fromLatin1(T::kPageId), {});
        KwPickers_Install();
    }
    void TearDown() override
    {
        // The page goes first, while the window and store of the base fixture still exist. A test
        // may have closed or deleted the page already, hence the check.
        if (gPickColorPanel) KwApp_DismissPage(gPickColorPanel);
        QCoreApplication::processEvents();
        EditorTest::TearDown();
        // Removed last, because the page writes its favourites when it hides and would otherwise
        // leave a file behind.
        QFile::remove(ColorFavorites::FilePath().GetQString());
        while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
    }

    // A text watermark with its editor open, as the list's edit command leaves it.
    double MakeText()
    {
        Watermark* record = store->NewWatermark(Watermark::TYPE_TEXT);
        record->name = KwStr("Colour test");
        record->text = KwStr("Tessaro");
        // In 8-bit steps this start colour is 26, 51, 77: 0.1 × 255 = 25.5 rounds up to 26, 0.2 ×
        // 255 = 51, and 0.3 × 255 = 76.5 rounds up to 77. Tests that cancel or revert expect these
        // numbers.
        record->colorR = 0.1f, record->colorG = 0.2f, record->colorB = 0.3f;
        const double id = record->id;
        store->GotModified(id);
        WaitForSave();
        EXPECT_NE(OpenEditor(id), nullptr);
        return id;
    }
    // The editor's colour row asks the main page for the colour page of the type.
    PickColorPanel* OpenColorPage(int32_t type)
    {
        page->OpenWatermarkPropertyPanel(type);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                // Being visible is not enough: the page must be on top and its swatches laid out,
                // or a click aimed at a swatch's centre could miss it.
                return gPickColorPanel && gPickColorPanel->isVisible() && Inspector() &&
                       Inspector()->GetTopPage() == gPickColorPanel && gPickColorPanel->GetSwatchesLaidOut();
            },
            20000));
        // The wait above only records a failure and carries on, so this can be null after a
        // timeout; callers assert on it before use.
        return gPickColorPanel.data();
    }
    void WaitClosed()
    {
        // An ASSERT in a helper returns from the helper only; the calling test runs on after a
        // timeout.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !gPickColorPanel || !gPickColorPanel->isVisible(); }, 20000));
        WaitForSave();
    }
    // The record as the store file holds it.
    ColorPropertyFields FileFields(double id)
    {
        WaitForSave();
        // Loading the file needs a second WatermarkStore, so the live pointer is kept here. It is
        // put back only after the inner block has destroyed that store, which undoes whatever its
        // constructor or destructor did to the global.
        WatermarkStore* live = gWatermarkStore;
        ColorPropertyFields fields;
        {
            WatermarkStore file;
            file.Load();
            const Watermark* record = file.FindWatermark(id);
            EXPECT_NE(record, nullptr);
            // If the record is not in the file, the failure is recorded and default fields are
            // returned, so the caller's comparison still runs without a null access.
            if (record) fields = ColorPropertyFields::Of(*record);
        }
        gWatermarkStore = live;
        return fields;
    }
    static void Click(QWidget* widget)
    {
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }
    static void ExpectColor(const Watermark* record, int r, int g, int b)
    {
        // Components are stored as fractions from 0 to 1, so each is scaled and rounded to the
        // nearest 8-bit step; differences under half a step do not count.
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(std::lround(record->colorR * 255), r);
        EXPECT_EQ(std::lround(record->colorG * 255), g);
        EXPECT_EQ(std::lround(record->colorB * 255), b);
    }
};

TEST_F(PickColorPageTest, ASwatchClickWritesTheRecordSavesAndCloses)
{
    const double id = MakeText();
    PickColorPanel* colour = OpenColorPage(T::TextColor);
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->GetPageTitle().value_or(QString()), KwLocalize("WATERMARK > TEXT-COLOR"));
    // Without a photo the photo palette offers nothing.
    colour->paletteModeSwitch->Segment(1)->click();
    EXPECT_EQ(colour->favoritesHintLabel->text(), KwLocalize("COLOR-PICKER > HINT_NO_PHOTO"));
    for (int i = 0; i < PickColorPanel::kSwatches; ++i)
        EXPECT_FALSE(colour->GetPaletteButton(i)->isEnabled()) << i;
    colour->paletteModeSwitch->Segment(0)->click();
    // Edit mode has not been entered, so this single click both picks the colour and closes the
    // page. Tests that need several picks trigger rightAction first.
    Click(colour->GetPaletteButton(11));
    WaitClosed();
    ExpectColor(store->FindWatermark(id), 80, 249, 0);
    EXPECT_TRUE(FileFields(id) == ColorPropertyFields::Of(*store->FindWatermark(id)));
    EXPECT_EQ(Inspector()->GetTopPage()->inherits("WatermarkPropsPanel"), true);
}

TEST_F(PickColorPageTest, TypedCodesAndSlidersReachTheRecord)
{
    const double id = MakeText();
    PickColorPanel* colour = OpenColorPage(T::TextColor);
    ASSERT_NE(colour, nullptr);
    colour->rightAction->trigger(); // Edit
    ASSERT_TRUE(QTest::qWaitFor([&] { return colour->manualRGBView->isVisible(); }, 20000));
    // The rows run in order on one page. "#0F8" doubles each digit to 00 FF 88, which is 0, 255,
    // 136; "00ff80" needs neither the hash nor capitals. "12G" gives the same result as 012,
    // doubled to 00 11 22, which is 0, 17, 34. "#xyz" has no hex digit and must leave the colour
    // of the row before, so the last two rows belong together.
    const struct
    {
        const char* typed;
        int r, g, b;
    } cases[] = {{"#0F8", 0, 255, 136}, {"00ff80", 0, 255, 128}, {"12G", 0, 17, 34}, {"#xyz", 0, 17, 34}};
    for (const auto& c : cases) {
        TypeInto(colour->hexCodeTextField, QString::fromLatin1(c.typed));
        PressReturn(colour->hexCodeTextField);
        ExpectColor(store->FindWatermark(id), c.r, c.g, c.b);
    }
    // A red box typed into applies after its pause.
    TypeInto(colour->manualTextBoxes[0], QStringLiteral("200"));
    // No Return is pressed here, so the value arrives only after the box's delay and has to be
    // polled for.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return std::lround(store->FindWatermark(id)->colorR * 255) == 200; }, 20000));
    // The blue slider dragged with the mouse.
    DragSlider(colour->manualSliders[2], 1.0);
    // The drag aims at the end of the slider but need not land on its last step, so anything above
    // 0.95, that is 243 of 255 or more, will do.
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->FindWatermark(id)->colorB > 0.95f; }, 20000));
    EXPECT_EQ(colour->hexCodeTextField->text(), ColorMath::HexText(colour->GetCurrentRGB()));
    // In the HSL model the sliders show the HSL form while the record keeps red, green and blue.
    colour->colorModelSwitch->Segment(1)->click();
    TypeInto(colour->hexCodeTextField, QStringLiteral("#FF0000"));
    PressReturn(colour->hexCodeTextField);
    ExpectColor(store->FindWatermark(id), 255, 0, 0);
    EXPECT_EQ(colour->manualSliders[1]->value(), 255) << "saturation 1";
    // The slider shows the fraction scaled to 255 with the remainder cut off: 0.5 × 255 = 127.5
    // becomes 127.
    EXPECT_EQ(colour->manualSliders[2]->value(), 127) << "lightness 0.5";
}

TEST_F(PickColorPageTest, CancelRestoresEveryFieldAndTheFileMatchesMemory)
{
    const double id = MakeText();
    Watermark* record = store->FindWatermark(id);
    // Both colours edited below start with their effect off. The comparison of ColorPropertyFields
    // covers shadow and opacity2 as well as the colour, so Cancel has to bring these back too.
    record->shadow = false;
    record->shadowK = 0; // the editor keeps the strength at 0 while the shadow is off
    record->opacity2 = 0;
    store->GotModified(id);
    for (const int32_t type : {T::ShadowColor, T::TextBackground}) {
        PickColorPanel* colour = OpenColorPage(type);
        ASSERT_NE(colour, nullptr);
        // The record as the page found it (the editor below has synchronised its rows by now).
        const ColorPropertyFields before = ColorPropertyFields::Of(*store->FindWatermark(id));
        ASSERT_FALSE(before.shadow);
        ASSERT_EQ(before.opacity2, 0);
        colour->rightAction->trigger(); // Edit: picks stay on the page
        Click(colour->GetPaletteButton(3));
        // A second pick on top of the first: Cancel must return to the state at opening, not just
        // one pick back.
        Click(colour->editRandomButton);
        const ColorPropertyFields picked = ColorPropertyFields::Of(*store->FindWatermark(id));
        EXPECT_FALSE(picked == before) << type;
        EXPECT_TRUE(FileFields(id) == picked) << "picks are saved as they go";
        // The picks are already in the file by now, so Cancel has to save again after restoring
        // the record; putting back memory alone would leave the two different.
        colour->cancelAction->trigger();
        WaitClosed();
        const ColorPropertyFields after = ColorPropertyFields::Of(*store->FindWatermark(id));
        EXPECT_TRUE(after == before) << type;
        EXPECT_TRUE(FileFields(id) == before)
            << "the file no longer holds the cancelled colour, type " << type;
    }
}

TEST_F(PickColorPageTest, TheSystemPickerWritesLiveAndItsCancelPutsTheColourBack)
{
    const double id = MakeText();
    // Set before the page is opened, since the page brings up the system picker by itself without
    // a further click.
    AppSettingsPanel::ChangeAppSettings([](AppSettings& s) { s.useAppleColorPicker = true; });
    // The rejected round has to come first. It leaves the record at 26, 51, 77; after an accepted
    // round, Cancel would rightly return to 10, 200, 30 and the check for the start colour would
    // fail.
    for (const bool keep : {false, true}) {
        PickColorPanel* colour = OpenColorPage(T::TextColor);
        ASSERT_NE(colour, nullptr);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return colour->picker14 && colour->picker14->isVisible(); }, 20000));
        colour->picker14->setCurrentColor(QColor(10, 200, 30));
        // Checked before the dialog is accepted or rejected, which shows that the record follows
        // the picker while it is still open.
        ExpectColor(store->FindWatermark(id), 10, 200, 30);
        if (keep)
            colour->picker14->accept();
        else
            colour->picker14->reject();
        WaitClosed();
        if (keep)
            ExpectColor(store->FindWatermark(id), 10, 200, 30);
        else
            ExpectColor(store->FindWatermark(id), 26, 51, 77);
        EXPECT_TRUE(FileFields(id) == ColorPropertyFields::Of(*store->FindWatermark(id)));
    }
    AppSettingsPanel::ChangeAppSettings([](AppSettings& s) { s.useAppleColorPicker = false; });
}

TEST_F(PickColorPageTest, CopyPasteAndRevertOfTheSampleSwatch)
{
    const double id = MakeText();
    PickColorPanel* colour = OpenColorPage(T::TextColor);
    ASSERT_NE(colour, nullptr);
    colour->rightAction->trigger();
    auto* data = new QMimeData;
    data->setColorData(QColor(51, 102, 153));
    // The clipboard takes ownership of the data object, so the test must not delete it.
    QGuiApplication::clipboard()->setMimeData(data);
    Click(colour->manualColorBox);
    QMenu* menu = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (menu = colour->manualColorBox->findChild<QMenu*>()) && menu->isVisible(); }, 20000));
    QAction* paste = menu->findChild<QAction*>(QStringLiteral("pasteColor"));
    ASSERT_NE(paste, nullptr);
    EXPECT_EQ(menu->findChild<QAction*>(QStringLiteral("revertColor")), nullptr) << "nothing to revert yet";
    paste->trigger();
    // Triggering an action from code does not close its popup as a real click would, so the menu
    // is closed by hand.
    menu->close();
    ExpectColor(store->FindWatermark(id), 51, 102, 153);
    EXPECT_TRUE(FileFields(id) == ColorPropertyFields::Of(*store->FindWatermark(id)));
    // With false the call only asks whether there is something to revert; with true it reverts.
    // After the revert the question is answered with no.
    ASSERT_TRUE(colour->popupMenuTarget->OnRevertColor(false));
    ASSERT_TRUE(colour->popupMenuTarget->OnRevertColor(true));
    ExpectColor(store->FindWatermark(id), 26, 51, 77);
    EXPECT_FALSE(colour->popupMenuTarget->OnRevertColor(false));
    // Emptied first, so that the colour read back can only come from the copy and not from the
    // earlier paste data.
    QGuiApplication::clipboard()->clear();
    colour->popupMenuTarget->OnCopyColor(true);
    // Compared as 8-bit rgb() values, because QColor's own equality works on 16-bit components,
    // and a colour made from fractions such as 0.1 can differ there.
    EXPECT_EQ(qvariant_cast<QColor>(QGuiApplication::clipboard()->mimeData()->colorData()).rgb(),
              QColor(26, 51, 77).rgb());
}

TEST_F(PickColorPageTest, FavouritesAreAddedAndKeptInTheFile)
{
    MakeText();
    PickColorPanel* colour = OpenColorPage(T::TextColor);
    ASSERT_NE(colour, nullptr);
    colour->rightAction->trigger();
    TypeInto(colour->hexCodeTextField, QStringLiteral("#0A141E"));
    PressReturn(colour->hexCodeTextField);
    Click(colour->editFavoriteButton);
    // The colour is already in slot 0, so the second click must leave slot 1 free.
    Click(colour->editFavoriteButton);
    // A separate object that reads the file, so the checks see what was written and not the page's
    // own copy.
    ColorFavorites file;
    file.Load();
    EXPECT_EQ(file.favoriteSlots[0], (ColorFavorites::Slot{10, 20, 30, true})) << "written at once";
    EXPECT_FALSE(file.favoriteSlots[1].inUse) << "no duplicate";
    colour->paletteModeSwitch->Segment(2)->click();
    EXPECT_TRUE(colour->GetPaletteButton(0)->isEnabled());
    EXPECT_EQ(colour->favoritesHintLabel->text(), KwLocalize("COLOR-PICKER > HINT1"));
    // In favourites editing a tap on the slot holding the colour empties it.
    Click(colour->GetPaletteButton(0));
    EXPECT_FALSE(colour->GetFavorites().favoriteSlots[0].inUse);
    // Cancel puts back the watermark's colour but not the favourites: the slot emptied above stays
    // empty, and the file learns of it when the page hides.
    colour->cancelAction->trigger();
    WaitClosed();
    file.Load();
    EXPECT_FALSE(file.favoriteSlots[0].inUse) << "written when the page hides";
}

TEST_F(PickColorPageTest, TheEyedropperTakesTheCanvasColourAndGivesThePointerBack)
{
    QTemporaryDir folder;
    // The name holds a space and a percent sign, so the path must survive being turned into a URL
    // and back.
    const QString photo = folder.filePath(QStringLiteral("50% off.png"));
    QImage picture(QSize(900, 600), QImage::Format_RGB32);
    // One flat colour, so the expected pick does not depend on the exact pixel under the pointer.
    picture.fill(QColor(200, 30, 40));
    ASSERT_TRUE(picture.save(photo));
    page->CatalystOpenUrls({QUrl::fromLocalFile(photo)});
    CanvasView* canvas = page->GetCanvasView();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !canvas->GetImage().isNull() && !page->IsLoadingPhoto(); }, 30000));
    const double id = MakeText();
    PickColorPanel* colour = OpenColorPage(T::TextColor);
    ASSERT_NE(colour, nullptr);
    // Pressed twice: the mode ends and the pointer is the normal one again.
    Click(colour->editEyeDropperButton);
    EXPECT_TRUE(GetCanvasEyeDropper().IsInEyeDropperMode());
    EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
    Click(colour->editEyeDropperButton);
    EXPECT_FALSE(GetCanvasEyeDropper().IsInEyeDropperMode());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // A press, a drag and a release on the canvas pick what lies under the pointer.
    Click(colour->editEyeDropperButton);
    ASSERT_TRUE(canvas->isVisible());
    // Near the photo's top-left corner, away from the watermark.
    const QPoint at = (canvas->GetImageRect().topLeft() + QPointF(40, 40)).toPoint();
    QTest::mousePress(canvas, Qt::LeftButton, {}, at);
    // The loupe does not have to be up as soon as the button goes down, so the test waits for it
    // before moving.
    ASSERT_TRUE(QTest::qWaitFor([] { return KwUIMagnifyingGlass::IsAnyUp(); }, 20000));
    QTest::mouseMove(canvas, at + QPoint(20, 10));
    // Read before the release, because the release ends eyedropper mode. This is the colour the
    // record must then hold.
    const QColor under = KwUIMagnifyingGlass::Shared()->GetPickedColor();
    ASSERT_TRUE(under.isValid());
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, at + QPoint(20, 10));
    EXPECT_FALSE(GetCanvasEyeDropper().IsInEyeDropperMode());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    ExpectColor(store->FindWatermark(id), under.red(), under.green(), under.blue());
    // The check above ties the record to the loupe; this one ties the loupe to the photo, allowing
    // 192 to 208 for red.
    EXPECT_NEAR(under.red(), 200, 8);
    EXPECT_NEAR(under.green(), 30, 8);
    EXPECT_TRUE(FileFields(id) == ColorPropertyFields::Of(*store->FindWatermark(id)));

    // The page destroyed in the middle of a drag gives the pointer back.
    Click(colour->editEyeDropperButton);
    QTest::mousePress(canvas, Qt::LeftButton, {}, at);
    // From here on the local pointer dangles, so the remaining checks use only the canvas and
    // application state.
    delete colour;
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(GetCanvasEyeDropper().IsInEyeDropperMode());
    // The canvas still receives the release of a drag whose page is gone, and it must cope with
    // that.
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, at);
}

} // namespace

namespace {

TEST_F(PickColorPageTest, ThePageInBothSkinsAndTheLoupeOverAPhoto)
{
    QTemporaryDir folder;
    const QString photo = folder.filePath(QStringLiteral("harbour at dusk.png"));
    QImage picture(QSize(960, 640), QImage::Format_RGB32);
    picture.fill(QColor(50, 110, 160));
    {
        // The painter lives in its own block so that it has finished with the image before the
        // image is saved.
        QPainter painter(&picture);
        painter.fillRect(QRect(300, 220, 360, 240), QColor(230, 170, 60));
        for (int x = 0; x < 960; x += 40) painter.fillRect(QRect(x, 560, 20, 80), QColor(30, 40, 50));
    }
    ASSERT_TRUE(picture.save(photo));
    page->CatalystOpenUrls({QUrl::fromLocalFile(photo)});
    CanvasView* canvas = page->GetCanvasView();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !canvas->GetImage().isNull() && !page->IsLoadingPhoto(); }, 30000));
    MakeText();
    PickColorPanel* colour = OpenColorPage(T::TextColor);
    ASSERT_NE(colour, nullptr);
    colour->rightAction->trigger();
    for (const int dark : {0, 1}) {
        AppSettingsPanel::ApplyDarkSkinMode(dark);
        QTest::qWait(400);
        // The whole page, scrolled or not.
        const QImage shot = colour->content()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        Keep(shot, dark ? QStringLiteral("colour-page-dark") : QStringLiteral("colour-page-light"));
        // A point near the right edge and almost at the bottom, used as a sample of the page
        // background. The two limits leave a gap, so a mid-grey background fails in either skin.
        const QColor paper = shot.pixelColor(shot.width() - 4, int(shot.height() * 0.98));
        if (dark)
            EXPECT_LT(Luminance(paper), 0.35);
        else
            EXPECT_GT(Luminance(paper), 0.6);
        // The classic swatches show their colours.
        const PickColorButton* first = colour->GetPaletteButton(0);
        const QPoint centre =
            first->mapTo(colour->content(), first->rect().center()) * shot.devicePixelRatio();
        EXPECT_EQ(shot.pixelColor(centre), QColor(250, 0, 96));
    }
    AppSettingsPanel::ApplyDarkSkinMode(-1);

    // The photo palette offers the photo's colours.
    colour->paletteModeSwitch->Segment(1)->click();
    bool blue = false;
    for (int i = 0; i < PickColorPanel::kSwatches; ++i) {
        const QColor c = colour->GetPaletteButton(i)->GetColor();
        // Disabled swatches do not count, and each channel may be off by up to 11, so a palette
        // entry close to the photo's background 50, 110, 160 is enough.
        blue = blue || (colour->GetPaletteButton(i)->isEnabled() && std::abs(c.red() - 50) < 12 &&
                        std::abs(c.green() - 110) < 12 && std::abs(c.blue() - 160) < 12);
    }
    EXPECT_TRUE(blue);
    // In edit mode a pick stays on the page and reaches the record.
    PickColorButton* first = colour->GetPaletteButton(0);
    ASSERT_TRUE(first->isEnabled());
    Click(first);
    const QColor chosen = first->GetColor();
    EXPECT_EQ(std::lround(store->FindWatermark(gPickColorPanel->GetWatermarkId())->colorR * 255),
              chosen.red());
    colour->paletteModeSwitch->Segment(0)->click();

    Click(colour->editEyeDropperButton);
    const QRectF image = canvas->GetImageRect();
    // On the 960 by 640 photo this is about 307, 230, just inside the corner of the amber
    // rectangle that starts at 300, 220, so the loupe has an edge to show.
    const QPoint at = (image.topLeft() + QPointF(image.width() * 0.32, image.height() * 0.36)).toPoint();
    QTest::mousePress(canvas, Qt::LeftButton, {}, at);
    ASSERT_TRUE(QTest::qWaitFor([] { return KwUIMagnifyingGlass::IsAnyUp(); }, 20000));
    QTest::mouseMove(canvas, at + QPoint(3, 3));
    // Gives the loupe time to draw at its new place before the window is captured.
    QTest::qWait(400);
    Keep(window->grab().toImage(), QStringLiteral("loupe-over-photo"));
    EXPECT_TRUE(KwUIMagnifyingGlass::Shared()->GetPickedColor().isValid());
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, at + QPoint(3, 3));
}

} // namespace
