// The sidebar with the watermark list and with the new-watermark page in the running window, in the light
// and the dark skin. The pictures go to TESSARO_EDITORS_PNG_DIR when it is set.
#include "EditorTestFixture.h"

#include "editors/WatermarkListDelegate.h"
#include "editors/WatermarkListModel.h"
#include "editors/WatermarksPage.h"

#include "model/WatermarkStore.h"
#include "shell/AppSettingsPanel.h"
#include "shell/CatalystWatermarksSidebarHost.h"
#include "support/LookTestUtil.h"

#include <QtWidgets/QListView>

namespace {

using WatermarkListLook = EditorTest;

// Fills the store with sample records, then grabs the window once per skin and judges the list by
// the luminance of a single pixel. The saved pictures are for looking at and are not compared with
// anything.
TEST_F(WatermarkListLook, TheListAndTheNewWatermarkPageInBothSkins)
{
    struct Row
    {
        int32_t type;
        const char* name;
        bool active, pinned;
    };
    const Row rows[] = {
        {Watermark::TYPE_LINES, "Rule of thirds", false, false},
        {Watermark::TYPE_CROP, "Square crop", true, false},
        {Watermark::TYPE_BORDER, "Classic frame", true, true},
        {Watermark::TYPE_QRCODE, "Shop link", false, false},
        {Watermark::TYPE_TEXT, "50% off — summer sale with a long name that does not fit", false, false},
        {Watermark::TYPE_TEXT, "© Harbour Studio", true, false},
    };
    for (const Row& row : rows) {
        Watermark* record = store->NewWatermark(row.type);
        record->name = KwStr(row.name);
        record->isSelectionLocked = row.pinned;
        // Taken before the store is changed, as the record is looked up again by id for the page.
        const double id = record->id;
        store->SetWatermarkActive(id, row.active);
        page->OnWatermarkActivated(row.active ? store->FindWatermark(id) : nullptr);
    }
    CatalystWatermarksSidebarHost* host = page->GetCatalystSidebarHost();
    auto* list = qobject_cast<WatermarksPage*>(host->GetListPage());
    ASSERT_NE(list, nullptr);
    page->OpenWatermarkListPage();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return list->isVisible() && list->GetListView()->height() > 200; }, 20000));

    // When empty, nothing is written. The results of the saves are not checked, so a folder that
    // does not exist loses the pictures without failing the test.
    const QString dir = qEnvironmentVariable("TESSARO_EDITORS_PNG_DIR");
    double listLuminance[2] = {0, 0};
    // The same number selects the skin and the slot in listLuminance.
    for (const int dark : {0, 1}) {
        AppSettingsPanel::ApplyDarkSkinMode(dark);
        const QString skin = dark ? QStringLiteral("dark") : QStringLiteral("light");
        // The light pass ends on the Create tab, so the dark one has to bring the list back before
        // it can be measured.
        page->CatalystSidebarShowListTab();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return list->isVisible() &&
                       list->GetListView()->visualRect(list->GetModel()->index(1)).isValid();
            },
            20000));
        // Lets pending style, layout and paint events run before the grab.
        QCoreApplication::processEvents();
        QImage shot = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (!dir.isEmpty()) shot.save(QStringLiteral("%1/watermark-list-%2.png").arg(dir, skin));
        // The second row, inactive, is on the page's base colour: dark in the dark skin.
        QListView* view = list->GetListView();
        const QRect inactive = view->visualRect(list->GetModel()->index(1));
        const QPoint at = view->viewport()->mapTo(window.get(), inactive.center());
        // The grab is in device pixels and the point in logical ones, so it is scaled: with a
        // window 1000 wide and a grab 2000 wide, x 150 is read at 300.
        listLuminance[dark] = Luminance(shot.pixelColor(at.x() * shot.width() / window->width(),
                                                        at.y() * shot.height() / window->height()));

        page->CatalystSidebarShowCreateTab();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !list->isVisible(); }, 20000));
        QCoreApplication::processEvents();
        if (!dir.isEmpty())
            window->grab().toImage().save(QStringLiteral("%1/new-watermark-%2.png").arg(dir, skin));
    }
    AppSettingsPanel::ApplyDarkSkinMode(-1);
    // The bounds leave room for shades to change, yet a list that stays light in both skins, say
    // at 0.9, fails the second check.
    EXPECT_GT(listLuminance[0], 0.6) << "light skin's list";
    EXPECT_LT(listLuminance[1], 0.4) << "dark skin's list";
}

} // namespace
