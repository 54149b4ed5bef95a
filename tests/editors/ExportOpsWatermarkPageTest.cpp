// The export-options editor docked in the window: the type menus against the stored identifiers, the
// quality shown as the preferences show it, the reset buttons, the metadata switches (the location
// switch comes back as it was after "remove all"), the album field and the file-name pattern page.
#include "NonDrawingEditorTest.h"

#include "editors/ExportOpsWatermarkPage.h"
#include "editors/InsertFileNameTagPage.h"

#include "core/KwCommonWords.h"
#include "core/KwFileType.h"
#include "shell/AppSettingsPanel.h"
#include "shell/PreferencesWindow.h"
#include "widgets/KwTableCell.h"
#include "widgets/KwUIMenuSwitch.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace {

// The tests drive the real controls and compare them with Record(), the stored record behind the
// open editor. A change is awaited with qWaitFor, which runs the event loop and gives up after
// 20000 ms, so a plain EXPECT belongs after the wait for the state it depends on.
class ExportOpsEditorTest : public NonDrawingEditorTest
{
protected:
    // The fill callback sets up the record that the editor is to show; without one the test starts
    // from the defaults of a new export-options record.
    ExportOpsWatermarkPage* Open(const std::function<void(Watermark&)>& fill = {})
    {
        return OpenNew<ExportOpsWatermarkPage>(Watermark::TYPE_EXPORT_OPS, fill);
    }
    static KwTableCell* CellOf(QWidget* control)
    {
        for (QWidget* w = control; w; w = w->parentWidget())
            if (auto* cell = qobject_cast<KwTableCell*>(w)) return cell;
        return nullptr;
    }
    // Steps the menu forwards with its right arrow.
    static void StepMenu(KwUIMenuSwitch* menu)
    {
        // Segment 2 is the right arrow. The click goes to its middle, rounded to whole pixels in
        // the menu's own coordinates, as mouseClick expects.
        const QPoint at = menu->SegmentRect(2).center().toPoint();
        QTest::mouseClick(menu, Qt::LeftButton, {}, at);
    }
};

// Each case opens an editor on a record with given type identifiers, then checks the menus, the
// quality controls, the reset buttons and what the refresh left in the record.
TEST_F(ExportOpsEditorTest, TheMenusShowTheStoredTypes)
{
    struct Case
    {
        // Identifier put into the record before the editor shows it, as opposed to photoStored,
        // which is expected afterwards.
        const char* photoType;
        int photoIndex;
        // True for JPEG and HEIC, false for PNG, GIF and the default entry, which take no quality
        // here.
        bool qualityEnabled;
        const char* photoStored; // after the refresh
        const char* videoType;
        int videoIndex;
        const char* videoStored;
    };
    // Together the rows reach photo entries 0 to 4 and video entries 0 to 3. In the last row "foo"
    // matches no entry, so the menu shows entry 0 and the record's photo type becomes empty.
    const Case cases[] = {
        {kUTTypePNG, 3, false, kUTTypePNG, kUTTypeQuickTimeMovie, 1, kUTTypeQuickTimeMovie},
        {kUTTypeJPEG, 2, true, kUTTypeJPEG, AVFileTypeAppleM4V, 2, AVFileTypeAppleM4V},
        {AVFileTypeHEIC, 1, true, AVFileTypeHEIC, kUTTypeMPEG4, 3, kUTTypeMPEG4},
        {kUTTypeGIF, 4, false, kUTTypeGIF, "", 0, ""},
        // Types the menus do not offer show the default and are replaced by it.
        {"foo", 0, false, "", "public.avi", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.photoType);
        ExportOpsWatermarkPage* editor = Open([&](Watermark& w) {
            w.exportPhotoFileType = KwStr(c.photoType);
            w.exportVideoFileType = KwStr(c.videoType);
        });
        ASSERT_NE(editor, nullptr);
        // The checks below are read once without waiting, so they count on the refresh that
        // selects the photo entry having updated the other controls and the record too.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return editor->photoFileTypeMenuSwitch->GetSelectedMenuItemIndex() == c.photoIndex; },
            20000));
        EXPECT_EQ(editor->videoFileTypeMenuSwitch->GetSelectedMenuItemIndex(), c.videoIndex);
        EXPECT_EQ(editor->photoQualitySlider->isEnabled(), c.qualityEnabled);
        EXPECT_EQ(editor->photoQualityTexter->isEnabled(), c.qualityEnabled);
        EXPECT_EQ(Record()->exportPhotoFileType.GetQString(), QString::fromLatin1(c.photoStored));
        EXPECT_EQ(Record()->exportVideoFileType.GetQString(), QString::fromLatin1(c.videoStored));
        // Entry 0 is the default and leaves nothing to reset. An unknown type such as "foo" ends
        // there as well, so its button is hidden too.
        EXPECT_EQ(editor->photoTypeResetButton->isVisible(), c.photoIndex != 0);
        EXPECT_EQ(editor->videoFileTypeResetButton->isVisible(), c.videoIndex != 0);
    }
    // AVI is not offered: every video item stores a type the export writes.
    ExportOpsWatermarkPage* editor = Open();
    ASSERT_NE(editor, nullptr);
    // Four entries are the default plus the three video types of the table; the loop below relies
    // on this count for its range.
    EXPECT_EQ(editor->videoFileTypeMenuSwitch->GetNumberOfMenuItems(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(editor->videoFileTypeMenuSwitch->GetMenuItemTitle(i), QStringLiteral("AVI"));
}

TEST_F(ExportOpsEditorTest, ChoosingATypeThroughTheMenuAndResettingIt)
{
    ExportOpsWatermarkPage* editor = Open();
    ASSERT_NE(editor, nullptr);
    // A new record starts at entry 0, so three steps pass through HEIC (1), JPEG (2) and PNG (3).
    // Each step waits for the record before the next click, so a skipped or doubled step shows up
    // where it happens.
    StepMenu(editor->photoFileTypeMenuSwitch);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Record()->exportPhotoFileType == AVFileTypeHEIC; }, 20000));
    StepMenu(editor->photoFileTypeMenuSwitch);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Record()->exportPhotoFileType == kUTTypeJPEG; }, 20000));
    EXPECT_TRUE(editor->photoQualitySlider->isEnabled());
    StepMenu(editor->photoFileTypeMenuSwitch);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Record()->exportPhotoFileType == kUTTypePNG; }, 20000));
    EXPECT_FALSE(editor->photoQualitySlider->isEnabled());
    // Resetting empties the identifier instead of storing a concrete type; the empty string is
    // what selects entry 0.
    Click(editor->photoTypeResetButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Record()->exportPhotoFileType.IsEmpty(); }, 20000));
    EXPECT_EQ(editor->photoFileTypeMenuSwitch->GetSelectedMenuItemIndex(), 0);
    EXPECT_FALSE(editor->photoTypeResetButton->isVisible());

    StepMenu(editor->videoFileTypeMenuSwitch);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Record()->exportVideoFileType == kUTTypeQuickTimeMovie; }, 20000));
    Click(editor->videoFileTypeResetButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Record()->exportVideoFileType.IsEmpty(); }, 20000));
}

// The quality row names and shows the quality as the preferences name and show theirs: "JPEG Quality",
// in percent of the best.
TEST_F(ExportOpsEditorTest, QualityIsShownAsThePreferencesShowItAndResets)
{
    // 0.924 is also the value the reset button restores, so the button is expected to be hidden at
    // first. Shown in percent it reads 0.924 * 100 = 92.4.
    ExportOpsWatermarkPage* editor = Open([](Watermark& w) {
        w.exportPhotoFileType = KwStr(kUTTypeJPEG);
        w.exportPhotoQuality = 0.924f;
    });
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return editor->photoQualityTexter->text() == QStringLiteral("92.4"); }, 20000))
        << editor->photoQualityTexter->text().toStdString();
    EXPECT_FALSE(editor->photoQualityResetButton->isVisible());
    QStringList rowTitles;
    // Collects the text of all labels below the page, so the check does not depend on where the
    // quality row sits.
    for (const QLabel* label : editor->findChildren<QLabel*>()) rowTitles << label->text();
    EXPECT_TRUE(rowTitles.contains(QStringLiteral("JPEG Quality"))) << rowTitles.join(", ").toStdString();
    {
        // The window is never shown, so its labels must exist once it is constructed. The block
        // destroys it before typing into the editor starts.
        PreferencesWindow preferences;
        QStringList titles;
        for (const QLabel* label : preferences.findChildren<QLabel*>()) titles << label->text();
        EXPECT_TRUE(titles.contains(QStringLiteral("JPEG Quality")));
        // The same value reads the same in both.
        EXPECT_EQ(PreferencesWindow::TextForValue(PreferencesWindow::Number::JpegQuality, 0.924f),
                  editor->photoQualityTexter->text());
    }
    // Typed: 80 % is a quality of 0.8.
    TypeIntoField(editor->photoQualityTexter, QStringLiteral("80"));
    // Return commits the typed text; 80 / 100 gives 0.8, compared with a small tolerance because
    // it is a float.
    PressReturn(editor->photoQualityTexter);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return std::fabs(Record()->exportPhotoQuality - 0.8f) < 1e-5f; }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->photoQualityResetButton->isVisible(); }, 20000));
    EXPECT_NEAR(editor->photoQualitySlider->Value(), 0.8f, 1e-3f);
    Click(editor->photoQualityResetButton);
    // An exact comparison is meant here: the reset must restore the very float 0.924f, not a value
    // rounded for display.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Record()->exportPhotoQuality == 0.924f; }, 20000));
    EXPECT_FALSE(editor->photoQualityResetButton->isVisible());
}

// Stripping everything overwrites the location flag with true, so the editor has to remember the
// earlier value to give it back. With the flag off it goes false, true, false; with it on it stays
// true throughout.
TEST_F(ExportOpsEditorTest, RemovingAllMetadataKeepsTheLocationSwitchAsItWas)
{
    for (const bool gpsBefore : {true, false}) {
        SCOPED_TRACE(gpsBefore);
        ExportOpsWatermarkPage* editor = Open();
        ASSERT_NE(editor, nullptr);
        // The location switch starts off in a new record, so it needs a click just for the case
        // that begins with it on.
        if (gpsBefore) {
            Click(editor->stripGPSMetadataSwitch);
            ASSERT_TRUE(QTest::qWaitFor([&] { return Record()->exportStripGPSMetadata; }, 20000));
        }
        Click(editor->stripAllMetadataSwitch);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Record()->exportStripAllMetadata; }, 20000));
        // Everything goes, the location too: the switch shows it and takes no touches.
        EXPECT_TRUE(Record()->exportStripGPSMetadata);
        EXPECT_TRUE(editor->stripGPSMetadataSwitch->isChecked());
        EXPECT_FALSE(editor->stripGPSMetadataSwitch->isEnabled());
        // A click on the disabled switch must leave the record alone; there is no change to wait
        // for, so the flag is read at once.
        Click(editor->stripGPSMetadataSwitch);
        EXPECT_TRUE(Record()->exportStripGPSMetadata);

        Click(editor->stripAllMetadataSwitch);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Record()->exportStripAllMetadata; }, 20000));
        EXPECT_EQ(Record()->exportStripGPSMetadata, gpsBefore);
        EXPECT_EQ(editor->stripGPSMetadataSwitch->isChecked(), gpsBefore);
        EXPECT_TRUE(editor->stripGPSMetadataSwitch->isEnabled());
    }
    // A record that had everything stripped when the editor opened keeps the location stripped.
    ExportOpsWatermarkPage* editor = Open([](Watermark& w) {
        // With both flags stored there is no earlier location value to recover, so the stored one
        // counts as the state before.
        w.exportStripAllMetadata = true;
        w.exportStripGPSMetadata = true;
    });
    ASSERT_NE(editor, nullptr);
    Click(editor->stripAllMetadataSwitch);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Record()->exportStripAllMetadata; }, 20000));
    EXPECT_TRUE(Record()->exportStripGPSMetadata);
}

TEST_F(ExportOpsEditorTest, DatesAndAlbum)
{
    // The two dates start with opposite values, so switches bound to the wrong field would be
    // noticed; each is then flipped through its own switch.
    ExportOpsWatermarkPage* editor = Open([](Watermark& w) {
        w.exportKeepCreatedDate = true;
        w.exportKeepModifiedDate = false;
    });
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->keepCreatedDateSwitch->isChecked(); }, 20000));
    EXPECT_FALSE(editor->keepModifiedDateSwitch->isChecked());
    Click(editor->keepModifiedDateSwitch);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Record()->exportKeepModifiedDate; }, 20000));
    Click(editor->keepCreatedDateSwitch);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Record()->exportKeepCreatedDate; }, 20000));

    // An empty album shows the export-folder setting (or the not-available word) and no reset button.
    const QString folder = AppSettingsPanel::GetExportFolderName0();
    EXPECT_EQ(editor->saveToAlbumTexter->placeholderText(), folder.isEmpty() ? COMMON_STR_NA : folder);
    EXPECT_FALSE(editor->saveToAlbumResetButton->isVisible());
    // The name holds spaces and a percent sign, which must reach the record unchanged and not be
    // taken as a format or a pattern tag.
    TypeIntoField(editor->saveToAlbumTexter, QStringLiteral("Trips 50% off"));
    PressReturn(editor->saveToAlbumTexter);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Record()->exportCustomAlbumName == "Trips 50% off"; }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->saveToAlbumResetButton->isVisible(); }, 20000));
    Click(editor->saveToAlbumResetButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Record()->exportCustomAlbumName.IsEmpty(); }, 20000));
    EXPECT_TRUE(editor->saveToAlbumTexter->text().isEmpty());
}

// Follows one choice from the button to the pattern page, into the record, back to the editor and
// through a save.
TEST_F(ExportOpsEditorTest, ThePatternPagePutsItsChoiceIntoTheRecordOnly)
{
    ExportOpsWatermarkPage* editor = Open();
    ASSERT_NE(editor, nullptr);
    Click(editor->fileNamePatternButton);
    // Set inside the wait below: the cast yields null until the pattern page is on top, so the
    // pointer may be used once that assertion has passed.
    InsertFileNameTagPage* patterns = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            patterns = qobject_cast<InsertFileNameTagPage*>(Inspector()->GetTopPage());
            return patterns && patterns->isVisible();
        },
        20000));
    // The row is looked up by its object name, which is the pattern text itself.
    KwTableCell* row = patterns->findChild<KwTableCell*>(QStringLiteral("%FNAME-%YEAR"));
    ASSERT_NE(row, nullptr);
    Click(row);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Record()->exportFileNamePattern == "%FNAME-%YEAR"; }, 20000));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Inspector()->GetTopPage() == editor && editor->isVisible(); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return editor->fileNamePatternButton->text() == QStringLiteral("%FNAME-%YEAR"); }, 20000));
    // Kept while the program runs, never written to the store file.
    QAction* done = BarAction(editor, "inspectorDone");
    ASSERT_NE(done, nullptr);
    // Done keeps the edit before the save, so the file is checked while the record still holds the
    // pattern. WaitForSave must come before StoreText is read.
    done->trigger();
    store->Save();
    WaitForSave();
    EXPECT_FALSE(StoreText().contains("%FNAME-%YEAR"));
    // The key is checked as well as the value, so an entry written with an empty or different
    // pattern would fail too.
    EXPECT_FALSE(StoreText().contains("exportFileNamePattern"));
}

} // namespace
