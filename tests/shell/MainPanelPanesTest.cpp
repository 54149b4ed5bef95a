#include "shell/CatalystBottomBarState.h"
#include "shell/CatalystCanvasChrome.h"
#include "shell/CatalystPaneMetrics.h"
#include "shell/CatalystPaneSplitter.h"
#include "shell/CatalystPhotoTray.h"
#include "shell/CatalystWatermarksSidebarHost.h"
#include "shell/MainPanel.h"
#include "shell/MainWindow.h"
#include "shell/WatermarkEditorPage.h"

#include "support/InterfaceGlobals.h"
#include "support/StoreTestFixture.h"
#include "support/TestClip.h"

#include "appkit/KwDoneButtonPage.h"
#include "appkit/KwNavPage.h"
#include "appkit/KwPagePresentation.h"
#include "appkit/KwViewAnimation.h"
#include "canvas/CanvasEyeDropper.h"
#include "canvas/CanvasView.h"
#include "core/KwSettings.h"
#include "imaging/KwCoreLocation.h"
#include "media/ImageInfoPanel.h"
#include "media/KwMediaAssetType.h"
#include "media/KwMediaInstall.h"
#include "media/VideoInfoPanel.h"
#include "media/VideoMetadataPanel.h"
#include "shell/ShellMediaInfoHost.h"
#include "shell/ShellWatermarkServices.h"
#include "widgets/KwUIBadge.h"

#include <QtCore/QDir>
#include <QtCore/QMimeData>
#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtGui/QAction>
#include <QtGui/QDropEvent>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QSplitterHandle>
#include <QtWidgets/QTabBar>

#include <gtest/gtest.h>

#include <cmath>

namespace M = CatalystPaneMetrics;
namespace C = CatalystCanvasChrome;

// A docked editor: it answers LiveWatermark and commits through OnDoneButton.
class FakeEditorPage : public KwPage, public WatermarkEditorPage, public KwDoneButtonPage
{
    Q_OBJECT
public:
    FakeEditorPage() { SetPageTitle(QStringLiteral("Editor")); }
    Watermark* LiveWatermark() override { return live; }
    void OnDoneButton() override { ++commits; }
    Watermark* live = nullptr;
    int commits = 0;
};

namespace {

TEST(CatalystPaneMetrics, WidthsAndBarSizes)
{
    EXPECT_EQ(M::BottomBarHeight(0), 26);
    EXPECT_EQ(M::BottomBarHeight(1), 30);
    EXPECT_EQ(M::BottomBarHeight(2), 38);
    EXPECT_EQ(M::BottomBarHeight(7), 30);
    EXPECT_EQ(M::BottomBarSymbolSize(0), 13);
    EXPECT_EQ(M::BottomBarSymbolSize(2), 18);
    EXPECT_EQ(M::BottomBarSymbolSize(-1), 15);

    EXPECT_EQ(M::ClampSidebarWidth(100), 220);
    EXPECT_EQ(M::ClampSidebarWidth(900), 560);
    EXPECT_EQ(M::ClampSidebarWidth(300), 300);
    EXPECT_EQ(M::ClampSidebarWidth(NAN), 296);

    // Stored inspector widths: rejected ones come back as 420 and are written back.
    struct Row
    {
        bool stored;
        double value, width;
        bool rewrite;
    };
    const Row rows[] = {{false, 0, 420, false}, {true, 360, 420, true},  {true, 360.4, 420, true},
                        {true, 100, 420, true}, {true, 700, 420, true},  {true, 650, 420, true},
                        {true, NAN, 420, true}, {true, 620, 600, false}, {true, 300, 300, false},
                        {true, 280, 280, false}};
    for (const Row& row : rows) {
        bool rewrite = !row.rewrite;
        EXPECT_EQ(M::InspectorWidthFromStored(row.stored, row.value, &rewrite), row.width) << row.value;
        EXPECT_EQ(rewrite, row.rewrite) << row.value;
    }

    // Laid out: 200 stay for the canvas, never below 280.
    EXPECT_EQ(M::InspectorLaidOutWidth(420, 1100, 296), 420);
    EXPECT_EQ(M::InspectorLaidOutWidth(420, 760, 296), 280);
    EXPECT_EQ(M::InspectorLaidOutWidth(600, 1000, 0), 600);
    EXPECT_EQ(M::InspectorLaidOutWidth(600, 700, 0), 500);
    // Dragging to the left widens up to 600 or the room left, never below 280.
    EXPECT_EQ(M::InspectorDragWidth(420, -1000, 1400, 296), 600);
    EXPECT_EQ(M::InspectorDragWidth(420, -1000, 1000, 296), 504);
    EXPECT_EQ(M::InspectorDragWidth(420, 1000, 1400, 296), 280);
    EXPECT_EQ(M::InspectorDragWidth(420, -1000, 700, 296), 280);
}

TEST(CatalystPaneMetrics, BottomRowAndFooter)
{
    // Inspector 209: the footer at the right edge holds Settings and Help only (the tray keeps its own
    // controls), and the stack is shortened by just that much.
    M::BottomChrome narrow = M::LayOutBottomChrome(1400, 824, 30, 296, 11, 209, 11);
    EXPECT_EQ(narrow.row, QRectF(307, 794, 1400 - 307 - 220, 30));
    EXPECT_EQ(M::FooterButtonsWidth(30), 2 * 28 + 3 * 8);
    EXPECT_EQ(narrow.footer, QRectF(1400 - 80, 794, 80, 30));
    EXPECT_EQ(narrow.leftInset, 130);
    EXPECT_EQ(narrow.stack, QRectF(130, 0, narrow.row.width() - 130 - 80, 30));
    EXPECT_EQ(narrow.settings, QRectF(8, 1, 28, 28));
    EXPECT_EQ(narrow.help, QRectF(44, 1, 28, 28));
    // Inspector 210: the footer takes the inspector and its divider; the stack keeps its length.
    M::BottomChrome wide = M::LayOutBottomChrome(1400, 824, 30, 296, 11, 210, 11);
    EXPECT_EQ(wide.footer, QRectF(1400 - 221, 794, 221, 30));
    EXPECT_EQ(wide.stack, QRectF(130, 0, wide.row.width() - 130, 30));
    EXPECT_TRUE(wide.narrowFooter);
    // A row narrower than 620 hides the version label and gives the stack the whole bar.
    M::BottomChrome small = M::LayOutBottomChrome(900, 600, 26, 296, 11, 0, 0);
    EXPECT_LT(small.row.width(), 620);
    EXPECT_EQ(small.leftInset, 0);
    EXPECT_TRUE(M::VersionLabelFrame(small.leftInset, 26, 80, 14).isEmpty());
    EXPECT_EQ(M::VersionLabelFrame(130, 30, 200, 14), QRectF(12, 8, 122, 14));
    // Settings and Help sit side by side at the footer's right, icons no larger than the limit.
    EXPECT_EQ(wide.help.left(), wide.settings.right() + 4);
    EXPECT_LE(narrow.help.right(), narrow.footer.width());
    // The canvas column keeps room for the eight buttons at their size, and for the footer beside them.
    EXPECT_EQ(M::BarButtonMinWidth(15), 27);
    EXPECT_EQ(M::CanvasColumnMinWidth(30, 15, false), 8 * 27);
    EXPECT_EQ(M::CanvasColumnMinWidth(30, 15, true), 8 * 27 + 80);
    // Without sidebar or inspector the row spans the page.
    EXPECT_EQ(M::LayOutBottomChrome(1000, 500, 38, 0, 11, 0, 11).row, QRectF(0, 462, 1000, 38));
}

TEST(CatalystBottomBarState, EnablingAndBadges)
{
    using S = CatalystBottomBarState;
    const int64_t jpeg = KwMediaAssetType(KW_MEDIA_JPEG).ToInt64();
    const int64_t mismatch = KwMediaAssetType(KW_MEDIA_JPEG, KW_MEDIA_FLAG_MISMATCH).ToInt64();
    const int64_t unknown = KwMediaAssetType(KW_MEDIA_UNKNOWN).ToInt64();
    struct Row
    {
        S::Input in;
        int remaining;
        bool edit, exportOn, copy, folder, info, listBadge, exportBadge, warning;
    };
    const Row rows[] = {
        // Items 3 of 3: one remains.
        {{3, 2, 1, true, false, jpeg}, 1, true, true, true, false, true, true, true, false},
        // An empty set: nothing to export, no badge.
        {{0, -1, 0, false, false, 0}, 0, false, false, false, false, false, false, false, false},
        {{5, 0, 2, true, true, jpeg}, 5, true, true, true, true, true, true, true, false},
        // Past the end: nothing remains.
        {{2, 2, 0, false, false, jpeg}, 0, false, false, false, false, false, false, false, false},
        // Type warnings: an extension that disagrees, an unknown type; none without a remaining item.
        {{1, 0, 0, true, false, mismatch}, 1, false, true, true, false, true, false, true, true},
        {{1, 0, 0, true, false, unknown}, 1, false, true, true, false, true, false, true, true},
        {{1, 1, 0, false, false, mismatch}, 0, false, false, false, false, false, false, false, false},
        {{1, 0, 0, false, false, KwMediaAssetType(0, KW_MEDIA_FLAG_MISMATCH).ToInt64()},
         1,
         false,
         true,
         false,
         false,
         true,
         false,
         true,
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.in.itemCount << "/" << row.in.currentIndex);
        const S s = S::Compute(row.in);
        EXPECT_EQ(s.remaining, row.remaining);
        EXPECT_EQ(s.editEnabled, row.edit);
        EXPECT_EQ(s.exportEnabled, row.exportOn);
        EXPECT_EQ(s.copyEnabled, row.copy);
        EXPECT_EQ(s.folderEnabled, row.folder);
        EXPECT_EQ(s.infoEnabled, row.info);
        EXPECT_EQ(s.watermarksBadgeShown, row.listBadge);
        EXPECT_EQ(s.exportBadgeShown, row.exportBadge);
        EXPECT_EQ(s.exportBadgeValue, row.remaining);
        EXPECT_EQ(s.warningBadgeShown, row.warning);
    }
    EXPECT_EQ(S::ButtonAlpha(false), 0.4);
    EXPECT_EQ(S::ButtonAlpha(true), 1.0);
}

TEST(CatalystCanvasChrome, BannerPinAndMark)
{
    // An empty first line: the second is the title and the banner has one line's height.
    const C::BannerLines lines = C::MakeBannerLines(QString(), QStringLiteral("Only line"));
    EXPECT_EQ(lines.title, "Only line");
    EXPECT_TRUE(lines.message.isEmpty());
    const C::BannerGeometry one = C::LayOutBanner(60, 0, 6, 20, 28, 16);
    EXPECT_EQ(one.width, 100); // never narrower than 100
    EXPECT_EQ(one.height, 4 + 6 + 1.5 + 20);
    const C::BannerGeometry two = C::LayOutBanner(120, 900, 6, 20, 28, 16);
    EXPECT_EQ(two.width, 310); // never wider than 310
    EXPECT_EQ(two.height, 4 + 28 + 16);
    EXPECT_EQ(two.title, QRectF(12, 7.5, 286, 20));

    const QRectF image(10, 20, 200, 100);
    EXPECT_EQ(C::PinCentre(image, 1, 3), QPointF(210, 20)); // right and top
    EXPECT_EQ(C::PinCentre(image, 3, 1), QPointF(10, 120)); // left and bottom
    EXPECT_EQ(C::PinCentre(image, 2, 2), QPointF(110, 70));
    EXPECT_EQ(C::PinCentre(image, 0, 9), QPointF(0, 0));
    EXPECT_EQ(C::PinFrame(QPointF(210, 20)), QRectF(199.5, 9.5, 21, 21));
    EXPECT_EQ(C::FilterMarkCentre(image, 0, 0), QPointF(10, 120)); // the photo's bottom-left corner
    EXPECT_EQ(C::FilterMarkCentre(image, 0.5f, 1), QPointF(110, 20));

    // The info label: a pill centred over the canvas, within its width less 16 (at least 120).
    const QRectF label = C::InfoLabelFrame(QSizeF(1000, 20), QRectF(300, 0, 500, 400));
    EXPECT_EQ(label, QRectF(308, 6, 484, 24));
    EXPECT_EQ(C::InfoLabelFrame(QSizeF(50, 20), QRectF(300, 100, 500, 400)), QRectF(519, 72, 62, 24));
}

// A main page over a store, in a window of 1200 by 800.
class PanesTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        for (const char* key :
             {ShellSettingsTable::kSidebarVisible.key, ShellSettingsTable::kSidebarWidth.key,
              ShellSettingsTable::kInspectorWidth.key})
            EXPECT_TRUE(KwFileDeleteSetting(key));
        Restart();
    }
    void TearDown() override
    {
        for (const QString& name : registered) KwApp_RegisterPage(name, {});
        window.reset();
        gMainPanel = nullptr;
        for (const char* key :
             {ShellSettingsTable::kSidebarVisible.key, ShellSettingsTable::kSidebarWidth.key,
              ShellSettingsTable::kInspectorWidth.key})
            EXPECT_TRUE(KwFileDeleteSetting(key));
        StoreTest::TearDown();
    }
    // A new window and main page, as after a restart.
    void Restart()
    {
        window.reset();
        gMainPanel = nullptr;
        window = std::make_unique<MainWindow>();
        page = window->LoadMainPage();
        gMainPanel = page;
        window->resize(1200, 800);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        page->UpdateUI();
        QCoreApplication::processEvents();
    }
    // Drags the divider before pane index by dx points.
    void DragDivider(int index, int dx)
    {
        QSplitterHandle* handle = page->GetCatalystPaneSplitter()->handle(index);
        ASSERT_TRUE(handle && handle->isVisible());
        const QPoint start(handle->width() / 2, handle->height() / 2);
        const QPointF global = handle->mapToGlobal(QPointF(start));
        QTest::mousePress(handle, Qt::LeftButton, {}, start);
        for (int step = 1; step <= 4; ++step) {
            const QPointF to = global + QPointF(dx * step / 4, 0);
            QMouseEvent move(QEvent::MouseMove, handle->mapFromGlobal(to), to, Qt::NoButton, Qt::LeftButton,
                             {});
            QApplication::sendEvent(handle, &move);
        }
        QMouseEvent release(QEvent::MouseButtonRelease, handle->mapFromGlobal(global + QPointF(dx, 0)),
                            global + QPointF(dx, 0), Qt::LeftButton, Qt::NoButton, {});
        QApplication::sendEvent(handle, &release);
        QCoreApplication::processEvents();
    }
    template <class Page>
    Page* Register(const QString& name)
    {
        registered.append(name);
        KwApp_RegisterPage(name, [name] {
            auto* made = new Page;
            made->setObjectName(name);
            return made;
        });
        return nullptr;
    }
    // A photo of one colour, named as Linux allows, opened as a dropped file is.
    void OpenPhoto(const QTemporaryDir& folder, const QString& name, QSize size)
    {
        const QString photo = folder.filePath(name);
        QImage pixels(size, QImage::Format_RGB32);
        pixels.fill(Qt::darkCyan);
        ASSERT_TRUE(pixels.save(photo));
        page->CatalystOpenUrls({QUrl::fromLocalFile(photo)});
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return page->HasPhotoToWatermark() && !page->IsLoadingPhoto(); }, 20000));
    }

    std::unique_ptr<MainWindow> window;
    MainPanel* page = nullptr;
    QStringList registered;
};

TEST_F(PanesTest, FirstStartShowsTheSidebarAndHidesTheInspector)
{
    EXPECT_TRUE(page->IsCatalystSidebarVisible());
    EXPECT_EQ(page->GetCatalystSidebarWidth(), 296);
    EXPECT_FALSE(page->IsCatalystInspectorVisible());
    EXPECT_EQ(page->GetCatalystInspectorWidth(), 420);
    const QList<int> sizes = page->GetCatalystPaneSplitter()->sizes();
    EXPECT_EQ(sizes.value(0), 296);
    EXPECT_EQ(sizes.value(2), 0);
    // The bottom row spans the canvas column, right above the tray.
    const QRect row = page->GetCatalystBottomChrome()->geometry();
    EXPECT_EQ(row.left(), 296 + 11);
    EXPECT_EQ(row.height(), 30);
    EXPECT_EQ(row.bottom() + 1, page->GetCatalystPaneSplitter()->geometry().bottom() + 1);
    EXPECT_EQ(page->GetCatalystBottomFooter()->geometry().right() + 1, page->width());
    // Every bar button says what it does.
    for (const char* name : {"Import Photo (Video)", "Delete Photos", "Photo (Video) Info", "Watermarks",
                             "Edit Watermark", "Export Options", "Copy Watermarked Photo",
                             "Show Export Folder in File Manager", "Settings", "Help"}) {
        QAbstractButton* button = page->GetCustomBottomBarButton(QString::fromUtf8(name));
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(button->toolTip(), QString::fromUtf8(name));
        EXPECT_TRUE(button->isVisible()) << name;
    }
}

TEST_F(PanesTest, DividerWidthsAndSidebarVisibilityPersistAcrossARestart)
{
    DragDivider(1, 60);
    EXPECT_EQ(page->GetCatalystSidebarWidth(), 356);
    EXPECT_EQ(KwFileLoadNumSetting(ShellSettingsTable::kSidebarWidth.key, 0), 356);
    // Far right stops at 560.
    DragDivider(1, 900);
    EXPECT_EQ(page->GetCatalystSidebarWidth(), 560);
    EXPECT_EQ(KwFileLoadNumSetting(ShellSettingsTable::kSidebarWidth.key, 0), 560);
    DragDivider(1, -100);
    EXPECT_EQ(page->GetCatalystSidebarWidth(), 460);

    // The inspector's divider: dragging to the left widens it.
    page->SetCatalystInspectorVisible(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(page->GetCatalystPaneSplitter()->sizes().value(2), 420);
    DragDivider(2, -50);
    EXPECT_EQ(page->GetCatalystInspectorWidth(), 470);
    EXPECT_EQ(KwFileLoadNumSetting(ShellSettingsTable::kInspectorWidth.key, 0), 470);
    page->SetCatalystSidebarVisible(false);

    Restart();
    EXPECT_FALSE(page->IsCatalystSidebarVisible());
    EXPECT_EQ(page->GetCatalystSidebarWidth(), 460);
    EXPECT_EQ(page->GetCatalystInspectorWidth(), 470);
    page->SetCatalystSidebarVisible(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(page->GetCatalystPaneSplitter()->sizes().value(0), 460);

    // A rejected stored inspector width is reset to 420 and written back.
    (void)KwFileSaveNumSetting(ShellSettingsTable::kInspectorWidth.key,
                               360); // false also when the value was already stored
    (void)KwFileSaveNumSetting(ShellSettingsTable::kSidebarWidth.key,
                               100); // false also when the value was already stored
    Restart();
    EXPECT_EQ(page->GetCatalystInspectorWidth(), 420);
    EXPECT_EQ(KwFileLoadNumSetting(ShellSettingsTable::kInspectorWidth.key, 0), 420);
    EXPECT_EQ(page->GetCatalystSidebarWidth(), 220);
}

TEST_F(PanesTest, EnablingAndBadgesFollowTheStore)
{
    // The new records show on the canvas, the last one selected: its editor is there.
    Register<FakeEditorPage>(QStringLiteral("TextWatermarkPanel"));
    QAbstractButton* edit = page->GetCustomBottomBarButton(QStringLiteral("Edit Watermark"));
    QAbstractButton* exportButton = page->GetCustomBottomBarButton(QStringLiteral("Export Options"));
    QAbstractButton* folder =
        page->GetCustomBottomBarButton(QStringLiteral("Show Export Folder in File Manager"));
    for (Watermark& record : store->watermarks) record.selected = false;
    page->UpdateCanvasToolbar();
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_EQ(edit->property("catalystAlpha").toDouble(), 0.4);
    EXPECT_FALSE(page->GetWatermarksBadge()->isVisible());
    EXPECT_FALSE(exportButton->isEnabled());
    EXPECT_FALSE(page->GetExportBadge()->isVisible());
    EXPECT_FALSE(folder->isEnabled());

    // The bar follows the store's signals: no refresh is asked for.
    store->NewWatermark(Watermark::TYPE_TEXT);
    store->NewWatermark(Watermark::TYPE_TEXT);
    EXPECT_TRUE(edit->isEnabled());
    EXPECT_EQ(edit->property("catalystAlpha").toDouble(), 1.0);
    EXPECT_TRUE(page->GetWatermarksBadge()->isVisible());
    EXPECT_EQ(page->GetWatermarksBadge()->GetText(), "2");
    page->catalystLastOutputFolderUrl = QUrl::fromLocalFile(QDir::tempPath());
    page->UpdateCanvasToolbar();
    EXPECT_TRUE(folder->isEnabled());
    // The badge sits on the button's upper right.
    const QRect badge = page->GetWatermarksBadge()->geometry();
    QAbstractButton* list = page->GetCustomBottomBarButton(QStringLiteral("Watermarks"));
    EXPECT_NEAR(badge.center().x(), 0.58 * list->width(), 1.5);
    EXPECT_NEAR(badge.center().y(), 0.3 * list->height(), 1.5);
}

// The tabs: Create starts a new watermark, List ends it.
TEST_F(PanesTest, TheSidebarTabsStartAndEndANewWatermark)
{
    QTabBar* tabs = page->GetCatalystSidebarHost()->GetTabBar();
    tabs->setCurrentIndex(0);
    EXPECT_TRUE(page->creatingNewWatermark);
    tabs->setCurrentIndex(1);
    EXPECT_FALSE(page->creatingNewWatermark);
}

TEST_F(PanesTest, DockedPagesDoneAndClose)
{
    Register<FakeEditorPage>(QStringLiteral("TextWatermarkPanel"));
    Register<FakeEditorPage>(QStringLiteral("BorderWatermarkPanel"));
    Register<KwPage>(QStringLiteral("PickColorPanel"));
    Register<KwPage>(QStringLiteral("SomeOtherPage"));
    KwNavPage* nav = page->CatalystInspectorNav();
    KwPage* placeholder = page->GetCatalystInspectorPlaceholder();

    // Routing: the list pages stay left, editors and pickers dock, other pages only over a docked page.
    EXPECT_FALSE(page->CatalystShouldRouteToInspector(QStringLiteral("NewWatermarkPage")));
    EXPECT_TRUE(page->CatalystShouldRouteToInspector(QStringLiteral("PickColorPanel")));
    EXPECT_FALSE(page->CatalystShouldRouteToInspector(QStringLiteral("SomeOtherPage")));

    const double id = store->NewWatermark(Watermark::TYPE_TEXT)->id;
    page->OpenEditWatermarkPanel(store->FindWatermark(id));
    auto* editor = qobject_cast<FakeEditorPage*>(nav->GetTopPage());
    ASSERT_NE(editor, nullptr);
    editor->live = store->FindWatermark(id);
    EXPECT_TRUE(page->IsCatalystInspectorVisible());
    EXPECT_EQ(nav->GetPages(), (QList<KwPage*>{placeholder, editor}));
    EXPECT_TRUE(nav->GetBar()->isVisible());
    EXPECT_TRUE(page->CatalystShouldRouteToInspector(QStringLiteral("SomeOtherPage")));
    EXPECT_EQ(page->CatalystInspectorLiveWatermark(), store->FindWatermark(id));
    ASSERT_EQ(editor->GetLeftBarItems().size(), 1);
    EXPECT_EQ(editor->GetLeftBarItems()[0]->text(), "Close");
    ASSERT_GE(editor->GetRightBarItems().size(), 2);
    EXPECT_EQ(editor->GetRightBarItems()[0]->text(), "Save");
    EXPECT_EQ(editor->GetRightBarItems().last()->property("kwTag").toInt(), 7296); // light/dark

    // Save commits and the editor stays.
    editor->GetRightBarItems()[0]->trigger();
    EXPECT_EQ(editor->commits, 1);
    EXPECT_EQ(nav->GetTopPage(), editor);

    // A picker is pushed onto the editor; its Done goes back one level.
    page->OpenWatermarkPropertyPanel(3);
    KwPage* picker = nav->GetTopPage();
    ASSERT_NE(picker, editor);
    EXPECT_EQ(picker->objectName(), "PickColorPanel");
    EXPECT_EQ(nav->GetDepth(), 3);
    ASSERT_FALSE(picker->GetRightBarItems().isEmpty());
    EXPECT_EQ(picker->GetRightBarItems()[0]->text(), "Done");
    picker->GetRightBarItems()[0]->trigger();
    EXPECT_EQ(nav->GetTopPage(), editor);
    EXPECT_EQ(nav->GetDepth(), 2);
    EXPECT_EQ(editor->commits, 1);

    // Another editor replaces the stack above the placeholder.
    const double border = store->NewWatermark(Watermark::TYPE_BORDER)->id;
    page->OpenEditWatermarkPanel(store->FindWatermark(border));
    auto* second = qobject_cast<FakeEditorPage*>(nav->GetTopPage());
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, editor);
    EXPECT_EQ(nav->GetPages(), (QList<KwPage*>{placeholder, second}));

    // Close commits, empties and hides the inspector.
    second->GetLeftBarItems()[0]->trigger();
    EXPECT_EQ(second->commits, 1);
    EXPECT_EQ(nav->GetPages(), QList<KwPage*>{placeholder});
    EXPECT_FALSE(page->IsCatalystInspectorVisible());
    EXPECT_EQ(page->editedWatermarkId, 0);
    EXPECT_EQ(page->CatalystInspectorLiveWatermark(), nullptr);
    EXPECT_FALSE(page->CatalystShouldRouteToInspector(QStringLiteral("SomeOtherPage")));
}

TEST_F(PanesTest, TheBannerAndThePin)
{
    page->PresentInfoBanner(QString(), QStringLiteral("A single line"), 0);
    QWidget* banner = page->GetInfoBanner();
    EXPECT_TRUE(banner->isVisible());
    EXPECT_GE(banner->width(), 100);
    EXPECT_LE(banner->width(), 310);
    EXPECT_LT(banner->y(), 0); // above the edge until it slides in
    ASSERT_TRUE(QTest::qWaitFor([&] { return banner->y() == 28; }, 20000)) << banner->y();
    page->ResetInfoBanner();
    EXPECT_FALSE(banner->isVisible());
    // A banner (as the colour page's favourite gives it) stays its 5.31 s on the interface's clock: a
    // check that comes before that time leaves it up and looks again, and once the time is up it goes.
    InterfaceGlobals globals;
    globals.UseManualClock();
    page->PresentInfoBanner(QStringLiteral("Added to your favorite colors"), QString(), 0.1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return banner->y() == 28; }, 20000)) << banner->y();
    InterfaceGlobals::AdvanceClock(5.2);
    // Its own check, 5.41 s after it came in, is early on this clock: the banner stays.
    EXPECT_FALSE(QTest::qWaitFor([&] { return !banner->isVisible() || banner->y() != 28; }, 6500));
    InterfaceGlobals::AdvanceClock(0.2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !banner->isVisible(); }, 5000));

    // The pin: none on an empty canvas; on a photo, a tiled text watermark has none, a locked one shows
    // the red lock.
    page->GetCanvasView()->show();
    Watermark* text = store->NewWatermark(Watermark::TYPE_TEXT);
    page->editedWatermarkId = text->id;
    text->isPositionLocked = true;
    page->UpdatePinIcon(false);
    EXPECT_FALSE(page->GetPinIcon()->isVisible());
    text->isPositionLocked = false;
    QTemporaryDir folder;
    ASSERT_NO_FATAL_FAILURE(OpenPhoto(folder, QStringLiteral("pin 50% off.png"), QSize(320, 240)));
    text = store->FindWatermark(page->editedWatermarkId);
    ASSERT_NE(text, nullptr);
    text->tile = true;
    page->UpdatePinIcon(false);
    EXPECT_FALSE(page->GetPinIcon()->isVisible());
    text->tile = false;
    text->isPositionLocked = true;
    page->UpdatePinIcon(false);
    EXPECT_EQ(page->GetPinIcon()->property("catalystPinKind").toInt(), 2);
    EXPECT_TRUE(page->GetPinIcon()->isVisible());
    {
        // Picking colours hides the pin.
        struct PickingColours : CanvasEyeDropper
        {
            bool IsInEyeDropperMode() override { return true; }
        } picking;
        CanvasEyeDropper_Install(&picking);
        page->UpdatePinIcon(false);
        CanvasEyeDropper_Install(nullptr);
        EXPECT_FALSE(page->GetPinIcon()->isVisible());
    }
    Watermark* border = store->NewWatermark(Watermark::TYPE_BORDER);
    page->editedWatermarkId = border->id;
    page->UpdatePinIcon(false);
    EXPECT_FALSE(page->GetPinIcon()->isVisible());
}

// With nothing to watermark the canvas shows only the welcome: the active watermarks and the pin of the
// edited one come with a photo, and go again with Remove All.
TEST_F(PanesTest, AnEmptyCanvasShowsOnlyTheWelcome)
{
    for (Watermark& record : store->watermarks) record.selected = false;
    Watermark* text = store->NewWatermark(Watermark::TYPE_TEXT);
    text->text = KwStr("RED");
    text->colorR = 1;
    text->colorG = text->colorB = 0;
    text->textFontSize = 0.3f;
    text->selected = true;
    page->editedWatermarkId = text->id;
    page->GetCanvasView()->SyncWatermarks(true);
    page->UpdateUI();
    QWidget* area = page->GetCanvasView()->parentWidget();
    const auto redPixels = [&] {
        QCoreApplication::processEvents();
        const QImage shot = area->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int count = 0;
        for (int y = 0; y < shot.height(); y += 2)
            for (int x = 0; x < shot.width(); x += 2) {
                const QRgb p = shot.pixel(x, y);
                if (qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60) ++count;
            }
        return count;
    };
    EXPECT_EQ(redPixels(), 0) << "the watermark drawn over the welcome";
    EXPECT_FALSE(page->GetPinIcon()->isVisible());

    QTemporaryDir folder;
    ASSERT_NO_FATAL_FAILURE(OpenPhoto(folder, QStringLiteral("empty canvas 50% off.png"), QSize(480, 320)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return redPixels() > 20; }, 20000)) << "the watermark on the photo";
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->GetPinIcon()->isVisible(); }, 20000));

    QPushButton* removeAll = nullptr;
    for (QPushButton* button : page->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Remove All") && button->isVisible()) removeAll = button;
    ASSERT_NE(removeAll, nullptr);
    QTest::mouseClick(removeAll, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->HasMediaToWatermark(); }, 20000));
    EXPECT_FALSE(page->GetPinIcon()->isVisible()) << "a lone pin left on the empty canvas";
    EXPECT_EQ(redPixels(), 0);
}

// The window as a person sees it: the three panes, the bottom row and the tray, with an editor docked.
// TESSARO_SHELL_PNG_DIR keeps the picture.
TEST_F(PanesTest, TheWindowShowsItsPanes)
{
    Register<FakeEditorPage>(QStringLiteral("TextWatermarkPanel"));
    window->resize(1400, 900);
    const double id = store->NewWatermark(Watermark::TYPE_TEXT)->id;
    page->OpenEditWatermarkPanel(store->FindWatermark(id));
    // The inspector has come in and laid out at the window's new size.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return page->CatalystInspectorNav()->isVisible() &&
                   page->GetCatalystPaneSplitter()->sizes().value(2) == 420 &&
                   !KwViewAnimation::DoesViewAnimate(window.get(), nullptr);
        },
        20000));
    QCoreApplication::processEvents();
    const QImage shot = window->grab().toImage();
    if (const QByteArray dir = qgetenv("TESSARO_SHELL_PNG_DIR"); !dir.isEmpty())
        shot.save(QString::fromLocal8Bit(dir) + QStringLiteral("/main-window-panes.png"));
    const QList<int> sizes = page->GetCatalystPaneSplitter()->sizes();
    ASSERT_EQ(sizes.size(), 3);
    EXPECT_EQ(sizes[0], 296);
    EXPECT_EQ(sizes[2], 420);
    EXPECT_GT(sizes[1], 500);
    // The row is tinted, the panes are not.
    const QRect row = page->GetCatalystBottomChrome()->geometry();
    const QPoint rowProbe = page->mapTo(window.get(), row.center() - QPoint(row.width() / 2 - 4, 0));
    const QColor tint = shot.pixelColor(rowProbe * shot.devicePixelRatio());
    EXPECT_GT(tint.blue(), tint.red() + 60) << tint.name().toStdString();
    EXPECT_TRUE(page->GetCatalystSidebarHost()->isVisible());
    EXPECT_TRUE(page->CatalystInspectorNav()->isVisible());
    EXPECT_TRUE(page->GetPhotoTray()->isVisible());
}

// The information pages of the inspector, over items dropped into the window.
class InspectorItemTest : public PanesTest
{
protected:
    void SetUp() override
    {
        PanesTest::SetUp();
        gMediaInfoHost = &host;
        InstallWatermarkItemServices(&items); // the current item, as the program installs it
        KwMedia_Install();                    // the information pages by name
        ASSERT_TRUE(folder.isValid());
    }
    void TearDown() override
    {
        gMediaInfoHost = nullptr;
        InstallWatermarkItemServices(nullptr);
        KwCoreLocation::InstallService(nullptr);
        VideoInfoPanel::ResetPreviewFrame();
        PanesTest::TearDown();
    }
    QString Clip(const QString& name, QColor colour,
                 std::vector<std::pair<std::string, std::string>> tags = {})
    {
        TestClipOptions options;
        options.tags = std::move(tags);
        options.frames = 30;
        options.picture = QImage(64, 48, QImage::Format_RGB32);
        options.picture.fill(colour);
        const QString path = folder.filePath(name);
        std::string error;
        EXPECT_TRUE(MakeTestClip(path, options, &error)) << error;
        return path;
    }
    QString Photo(const QString& name, QColor colour)
    {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = folder.filePath(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }
    // Drops the files onto the window as a drag does (they are taken in the order of their names) and
    // waits until the first is shown.
    void Drop(const QStringList& paths)
    {
        QList<QUrl> urls;
        for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(page, &enter);
        QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(page, &drop);
        ASSERT_TRUE(WaitShown(QFileInfo(paths.first()).fileName()));
    }
    bool WaitShown(const QString& name)
    {
        return QTest::qWaitFor(
            [&] {
                return page->GetImageFileName() == name && !page->catalystAwaitingPhotoImportCompletion &&
                       !page->IsLoadingPhoto();
            },
            30000);
    }
    void Select(int item, const QString& name)
    {
        page->CatalystSelectPhotoTrayItem(item);
        ASSERT_TRUE(WaitShown(name));
    }
    // The "Photo (Video) Info" button of the bar, as the user clicks it; the docked page.
    KwPage* OpenInfo()
    {
        QAbstractButton* info = page->GetCustomBottomBarButton(QStringLiteral("Photo (Video) Info"));
        EXPECT_TRUE(info && QTest::qWaitFor([&] { return info->isEnabled(); }, 20000));
        if (!info) return nullptr;
        QTest::mouseClick(info, Qt::LeftButton, {}, info->rect().center());
        KwNavPage* nav = page->CatalystInspectorNav();
        EXPECT_TRUE(QTest::qWaitFor([&] { return IsInfo(nav->GetTopPage()); }, 20000));
        return nav->GetTopPage();
    }
    static bool IsInfo(KwPage* page) { return qobject_cast<MediaInfoPanel*>(page) != nullptr; }
    // The picture the canvas shows of the current video: its preview still.
    QColor PreviewColour()
    {
        const QImage preview(page->GetPreviewImageFilePath());
        return preview.isNull() ? QColor() : preview.pixelColor(preview.rect().center());
    }
    // Moves the preview slider of the docked video page to the time, as a drag does, and waits for the
    // frame the grab shows.
    void Scrub(VideoInfoPanel* info, int milliseconds)
    {
        info->SelectTab(1);
        QSlider* slider = info->GetPreviewTimeSlider();
        ASSERT_TRUE(QTest::qWaitFor([&] { return slider->maximum() > milliseconds; }, 20000));
        const QString preview = page->GetPreviewImageFilePath();
        QFile(preview).setFileTime(QDateTime::currentDateTime().addDays(-1),
                                   QFileDevice::FileModificationTime);
        const QDateTime before = QFileInfo(preview).lastModified();
        emit slider->sliderPressed();
        slider->setValue(milliseconds);
        emit slider->sliderReleased();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(preview).lastModified() != before; }, 20000))
            << "the grabbed frame is shown";
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page->IsLoadingPhoto(); }, 20000));
    }
    ShellMediaInfoHost host;
    ShellWatermarkItemServices items;
    QTemporaryDir folder;
};

static bool IsBlue(QColor colour)
{
    return colour.isValid() && colour.blue() > 150 && colour.red() < 100 && colour.green() < 100;
}

// Scrubbing a video shows that video's frames, whatever item comes first in the set; the next video starts
// at its beginning.
TEST_F(InspectorItemTest, ThePreviewSliderShowsTheCurrentVideosFrames)
{
    const QString red = Photo("1 red.png", Qt::red);
    const QString green = Clip("2 green clip.mp4", Qt::green);
    const QString blue = Clip("3 blue clip.mp4", Qt::blue);
    Drop({red, green, blue});

    Select(2, "3 blue clip.mp4");
    auto* info = qobject_cast<VideoInfoPanel*>(OpenInfo());
    ASSERT_NE(info, nullptr);
    Scrub(info, 1500);
    EXPECT_TRUE(IsBlue(PreviewColour())) << PreviewColour().name().toStdString();
    EXPECT_NEAR(VideoInfoPanel::GetPreviewFrameTime(), 1.5, 0.01);

    // Another video starts at its beginning, and scrubbing it shows its own frames.
    Select(1, "2 green clip.mp4");
    EXPECT_EQ(VideoInfoPanel::GetPreviewFrameTime(), 0);
    info = qobject_cast<VideoInfoPanel*>(page->CatalystInspectorNav()->GetTopPage());
    ASSERT_NE(info, nullptr);
    info->SelectTab(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return info->GetPreviewTimeSlider()->maximum() > 0; }, 20000));
    EXPECT_EQ(info->GetPreviewTimeSlider()->value(), 0);
    Scrub(info, 1000);
    const QColor shown = PreviewColour();
    EXPECT_TRUE(shown.green() > 150 && shown.red() < 100 && shown.blue() < 100) << shown.name().toStdString();
}

// After every change of item the inspector shows that item's information page, never a page of the item
// before (its metadata list included), and none once no item is left.
TEST_F(InspectorItemTest, TheInspectorShowsTheCurrentItemsPagesOrNone)
{
    const QString video =
        Clip("a clip #1.mp4", Qt::blue, {{"title", "Harbour"}, {"comment", "From the pier"}});
    const QString photo = Photo("b 50% off.jpg", Qt::red);
    Drop({video, photo});
    KwNavPage* nav = page->CatalystInspectorNav();
    auto* info = qobject_cast<VideoInfoPanel*>(OpenInfo());
    ASSERT_NE(info, nullptr);
    QAction* metadata = info->findChild<QAction*>(QStringLiteral("infoMetadata"));
    ASSERT_NE(metadata, nullptr);
    metadata->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<VideoMetadataPanel*>(nav->GetTopPage()); }, 20000));

    Select(1, "b 50% off.jpg");
    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<ImageInfoPanel*>(nav->GetTopPage()); }, 20000));
    auto* photoInfo = qobject_cast<ImageInfoPanel*>(nav->GetTopPage());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return photoInfo->GetFieldNamed(QStringLiteral("fileNameField"))->text() == "b 50% off.jpg"; },
        20000));
    for (KwPage* docked : nav->GetPages())
        EXPECT_FALSE(qobject_cast<VideoMetadataPanel*>(docked) || qobject_cast<VideoInfoPanel*>(docked))
            << docked->metaObject()->className();

    // Back to the video: its own page, on the current item's facts.
    Select(0, "a clip #1.mp4");
    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<VideoInfoPanel*>(nav->GetTopPage()); }, 20000));

    // No item left: no information page.
    page->CatalystRemovePhotoTrayItemAtIndex(1);
    page->CatalystRemovePhotoTrayItemAtIndex(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->GetPickedMediaAssets() == nullptr; }, 20000));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            for (KwPage* docked : nav->GetPages())
                if (IsInfo(docked) || qobject_cast<VideoMetadataPanel*>(docked)) return false;
            return true;
        },
        20000));
}

} // namespace

#include "MainPanelPanesTest.moc"
