// The window as a user meets it on a real X server (run by ctest under xvfb-run at 100 % and 150 %
// scaling): in the light and the dark skin, at its first size and at its minimum, the main window with
// photos in its tray, the canvas's context menu and an alert are grabbed from the screen. Body text must
// stand out from its background (a contrast ratio of at least 4.5), no control may be narrower than its
// icon, badges stay inside the bar, and menu entries are shown whole. The pictures go to
// TESSARO_SHELL_PNG_DIR when it is set.
#include "ShellTestUtil.h"

#include "shell/AppDelegate.h"
#include "shell/AppMain.h"
#include "shell/AppSettingsPanel.h"
#include "shell/CatalystPhotoTray.h"
#include "shell/MainPanel.h"
#include "shell/MainWindow.h"

#include "appkit/KwAlert.h"
#include "appkit/KwAnimationClock.h"
#include "canvas/CanvasView.h"
#include "core/KwLocalize.h"
#include "media/KwMediaAssets.h"
#include "widgets/KwUIBadge.h"

#include "support/LookTestUtil.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QTabBar>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The whole screen, once two grabs in a row agree (the window has finished painting). Meanwhile the
// animations run on a clock of the test's that moves two seconds before each grab, so a fade or a slide
// has ended when the screen is grabbed however slowly the machine draws (two grabs taken mid-fade on a
// loaded machine could agree).
// A widget's visible part on the screen picture, in the picture's pixels.
QRect OnScreen(const QWidget* widget, const QImage& shot, QRect local = QRect())
{
    if (local.isNull()) local = widget->visibleRegion().boundingRect();
    const double dpr = shot.devicePixelRatio() > 0 ? shot.devicePixelRatio() : 1.0;
    const QPoint origin = widget->mapToGlobal(local.topLeft());
    const QRectF logical(origin, local.size());
    return QRectF(logical.x() * dpr, logical.y() * dpr, logical.width() * dpr, logical.height() * dpr)
        .toAlignedRect()
        .intersected(shot.rect());
}

bool Shows(const QWidget* widget)
{
    return widget->isVisible() && !widget->visibleRegion().isEmpty() && widget->width() > 4 &&
           widget->height() > 4;
}

// Every visible text of a window, with where it stands (in the widget's own coordinates).
struct TextSpot
{
    const QWidget* widget;
    QRect rect;
    QString text;
};

QList<TextSpot> TextsOf(QWidget* window)
{
    QList<TextSpot> spots;
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.prepend(window);
    for (QWidget* w : widgets) {
        if (!Shows(w) || !w->isEnabled()) continue;
        // The version in the bar's corner is a faint footnote by design, not body text.
        if (w->objectName() == QLatin1String("versionInfoLabel")) continue;
        const QRect inner = w->rect().adjusted(3, 3, -3, -3);
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (!label->text().trimmed().isEmpty() && label->pixmap().isNull())
                spots.append({w, inner, label->text()});
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            if (!button->text().trimmed().isEmpty()) spots.append({w, inner, button->text()});
        } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < tabs->count(); ++i)
                spots.append({w, tabs->tabRect(i).adjusted(3, 3, -3, -3), tabs->tabText(i)});
        } else if (auto* items = qobject_cast<QAbstractItemView*>(w); items && items->model()) {
            for (int row = 0; row < items->model()->rowCount(); ++row) {
                const QRect cell = items->visualRect(items->model()->index(row, 0));
                if (cell.isValid() && items->viewport()->rect().contains(cell))
                    spots.append({items->viewport(), cell.adjusted(3, 2, -3, -2),
                                  items->model()->index(row, 0).data().toString()});
            }
        }
    }
    return spots;
}

QString Describe(const QWidget* widget)
{
    return QStringLiteral("%1 %2").arg(QString::fromLatin1(widget->metaObject()->className()),
                                       widget->objectName());
}

// Where every text of a window stands on the screen and what it says: a picture is checked against the
// texts as they were when it was taken, so a label shown by a timer in between is not measured on a picture
// taken before it appeared.
QStringList TextLayout(QWidget* window)
{
    QStringList layout;
    if (!window) return layout;
    for (const TextSpot& spot : TextsOf(window)) {
        const QRect rect(spot.widget->mapToGlobal(spot.rect.topLeft()), spot.rect.size());
        layout.append(QStringLiteral("%1 %2,%3 %4x%5 %6")
                          .arg(Describe(spot.widget))
                          .arg(rect.x())
                          .arg(rect.y())
                          .arg(rect.width())
                          .arg(rect.height())
                          .arg(spot.text));
    }
    return layout;
}

// The screen once it has stopped changing: two pictures in a row alike, with the window's texts unchanged
// between them (animations are stepped to their end through the replaceable clock).
QImage StableScreen(QWidget* window = nullptr)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    KwAnimationClock animations;
    animations.Install();
    QImage last;
    QStringList lastLayout;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000) {
        animations.Advance(2);
        QTest::qWait(60);
        QImage shot = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
        QStringList layout = TextLayout(window);
        if (!last.isNull() && shot == last && layout == lastLayout) return shot;
        last = std::move(shot);
        lastLayout = std::move(layout);
    }
    return last;
}

class WindowLook : public ::testing::Test
{
protected:
    void Save(const QImage& shot, const QRect& crop, const QString& name)
    {
        const QString dir = qEnvironmentVariable("TESSARO_SHELL_PNG_DIR");
        if (dir.isEmpty()) return;
        const QString scale = QString::number(QGuiApplication::primaryScreen()->devicePixelRatio() * 100);
        shot.copy(crop).save(QStringLiteral("%1/look-%2-%3.png").arg(dir, name, scale));
    }
    // Text against its background, and controls against their icons, in one window.
    void CheckWindow(QWidget* window, const QImage& shot, const QString& where)
    {
        for (const TextSpot& spot : TextsOf(window)) {
            const QRect rect = OnScreen(spot.widget, shot, spot.rect);
            if (rect.width() < 4 || rect.height() < 4) continue;
            const TextContrast c = MeasureTextContrast(shot, rect);
            EXPECT_GE(c.ratio, 4.5) << where.toStdString() << ": \"" << spot.text.toStdString() << "\" in "
                                    << Describe(spot.widget).toStdString() << " is "
                                    << c.text.name().toStdString() << " on " << c.back.name().toStdString();
        }
        QList<QAbstractButton*> buttons = window->findChildren<QAbstractButton*>();
        for (QAbstractButton* button : buttons) {
            if (!Shows(button) || button->icon().isNull()) continue;
            EXPECT_GE(button->width(), button->iconSize().width())
                << where.toStdString() << ": " << Describe(button).toStdString() << " is " << button->width()
                << " wide for an icon of " << button->iconSize().width();
            EXPECT_GE(button->height(), button->iconSize().height())
                << where.toStdString() << ": " << Describe(button).toStdString();
        }
    }
};

TEST_F(WindowLook, TextIsReadableAndControlsKeepTheirSizeInBothSkinsAndSizes)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs a real X server (ctest runs it under xvfb-run)";
    TessaroNameApplication();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QList<QUrl> photos;
    for (int i = 0; i < 12; ++i) {
        const QString path = folder.filePath(QStringLiteral("holiday %1.jpg").arg(i + 1));
        QImage image(480, 320, QImage::Format_RGB32);
        image.fill(QColor(40 + i * 10, 110, 170));
        QPainter(&image).fillRect(QRect(160, 100, 160, 120), QColor(235, 200, 60));
        ASSERT_TRUE(image.save(path, "JPEG", 90));
        photos.append(QUrl::fromLocalFile(path));
    }

    // As the program starts: the delegate, the window with its main page, shown at its first size.
    AppDelegate delegate;
    MainWindow window;
    delegate.window = &window;
    InstallLibrariesAsTheProgramDoes();
    delegate.DidFinishLaunching({QStringLiteral("tessaro")});
    MainPanel* page = window.LoadMainPage();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    page->UpdateUI();
    // The first size fits the screen's available area.
    const QRect available = window.screen()->availableGeometry();
    EXPECT_TRUE(available.contains(window.frameGeometry()))
        << window.frameGeometry().width() << "x" << window.frameGeometry().height() << " on "
        << available.width() << "x" << available.height();
    const QSize first = window.size();

    page->CatalystOpenUrls(photos);
    CanvasView* canvas = page->GetCanvasView();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return page->GetPickedMediaAssets() && page->GetPickedMediaAssets()->GetNumberOfAssets() == 12 &&
                   !canvas->GetImage().isNull() && !page->IsLoadingPhoto();
        },
        30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->GetPhotoTray()->GetThumbnailCount() > 0; }, 10000));

    for (const int dark : {0, 1}) {
        AppSettingsPanel::ApplyDarkSkinMode(dark);
        const QString skin = dark ? QStringLiteral("dark") : QStringLiteral("light");
        for (const bool minimum : {false, true}) {
            window.resize(minimum ? QSize(1, 1) : first);
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return window.size() == (minimum ? window.minimumSize() : first); }, 5000));
            if (minimum) {
                EXPECT_EQ(window.minimumSize().height(), MainPanel::kMinimumWindowSize.height());
            }
            page->UpdateUI();
            const QString where =
                QStringLiteral("%1 %2x%3").arg(skin).arg(window.width()).arg(window.height());
            const QString size = minimum ? QStringLiteral("minimum") : QStringLiteral("first");

            // The main window with its photos in the tray, the pointer over the bar's first button.
            QAbstractButton* hovered = page->GetCustomBottomBarButton(QStringLiteral("Import Photo (Video)"));
            ASSERT_TRUE(hovered);
            QTest::mouseMove(hovered);
            ASSERT_TRUE(QTest::qWaitFor([&] { return hovered->underMouse(); }, 5000));
            QImage shot = StableScreen(&window);
            const QRect frame = OnScreen(&window, shot, window.rect());
            Save(shot, frame, QStringLiteral("window-%1-%2").arg(skin, size));
            CheckWindow(&window, shot, where);
            // The hovered button keeps its white icon readable on its highlight.
            const TextContrast icon = MeasureTextContrast(shot, OnScreen(hovered, shot, hovered->rect()));
            EXPECT_GE(icon.ratio, 3.0)
                << where.toStdString() << ": hovered icon " << icon.text.name().toStdString() << " on "
                << icon.back.name().toStdString();
            EXPECT_LT(RelativeLuminance(icon.back), 0.5)
                << where.toStdString() << ": hover highlight " << icon.back.name().toStdString();
            // The badges stay inside the bar and show their count whole (the export badge counts 12).
            const QRect bar =
                OnScreen(page->GetCatalystBottomChrome(), shot, page->GetCatalystBottomChrome()->rect());
            for (KwUIBadge* badge : page->findChildren<KwUIBadge*>())
                if (Shows(badge)) {
                    EXPECT_TRUE(bar.contains(OnScreen(badge, shot, badge->rect())))
                        << where.toStdString() << ": " << Describe(badge).toStdString();
                    EXPECT_GE(badge->height(), badge->fontMetrics().height())
                        << where.toStdString() << ": " << Describe(badge).toStdString() << " "
                        << badge->width() << "x" << badge->height();
                }

            // The canvas's context menu, its entries whole.
            QMenu* menu = page->MakeCatalystCanvasContextMenu();
            menu->popup(canvas->mapToGlobal(canvas->rect().center() - QPoint(120, 80)));
            ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
            shot = StableScreen();
            Save(shot, frame.united(OnScreen(menu, shot, menu->rect())),
                 QStringLiteral("menu-%1-%2").arg(skin, size));
            for (QAction* action : menu->actions()) {
                const QRect item = menu->actionGeometry(action);
                const TextContrast c =
                    MeasureTextContrast(shot, OnScreen(menu, shot, item.adjusted(3, 3, -3, -3)));
                // Entries that cannot be chosen now are dimmed on purpose.
                if (action->isEnabled()) {
                    EXPECT_GE(c.ratio, 4.5)
                        << where.toStdString() << ": menu entry " << action->text().toStdString() << " is "
                        << c.text.name().toStdString() << " on " << c.back.name().toStdString();
                }
                EXPECT_GE(item.width(), menu->fontMetrics().horizontalAdvance(action->text()) + 24)
                    << action->text().toStdString();
            }
            menu->close();
            delete menu;

            // An alert over the window.
            KwAlertPage* alert = KwApp_PresentAlertPage(
                KwAlertSpec::FromTitles(
                    QStringLiteral("Export Failed"),
                    QStringLiteral("The photo could not be written to the export folder."),
                    {KwLocalize(QStringLiteral("COMMON_STR_OK"))}),
                {});
            ASSERT_TRUE(alert);
            const QPointer<QWidget> alertWindow = alert->window();
            ASSERT_TRUE(QTest::qWaitFor([&] { return alertWindow && alertWindow->isVisible(); }, 5000));
            shot = StableScreen(alertWindow);
            Save(shot, frame.united(OnScreen(alertWindow, shot, alertWindow->rect())),
                 QStringLiteral("alert-%1-%2").arg(skin, size));
            CheckWindow(alertWindow, shot, where + QStringLiteral(" alert"));
            alert->Pick(0);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !alertWindow || !alertWindow->isVisible(); }, 5000));
        }
    }
    AppSettingsPanel::ApplyDarkSkinMode(-1);
}

// Window choices go to the application's own folder of the settings folder.
TEST(WindowSettings, LiveUnderTheApplicationsConfigFolder)
{
    TessaroNameApplication();
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    ASSERT_FALSE(config.isEmpty());
    EXPECT_EQ(QSettings().fileName(), QDir(config).filePath(QStringLiteral("tessaro/tessaro.conf")));
    EXPECT_EQ(QSettings().format(), QSettings::NativeFormat);
}

// A window opening small grows to its opening size, but no larger than the screen leaves room for.
TEST(WindowSettings, TheFirstSizeFitsTheScreen)
{
    const QSize frame(8, 40);
    EXPECT_EQ(MainPanel::FirstWindowSize(QSize(640, 480), QSize(2560, 1400), frame), MainPanel::kOpeningSize);
    // 150 % on a 1600 by 1000 screen with a panel: 1066 by 640 points are left.
    EXPECT_EQ(MainPanel::FirstWindowSize(QSize(640, 480), QSize(1066, 640), frame), QSize(1058, 600));
    // Never below the minimum, and a window already large keeps its size.
    EXPECT_EQ(MainPanel::FirstWindowSize(QSize(640, 480), QSize(700, 500), frame),
              MainPanel::kMinimumWindowSize);
    EXPECT_EQ(MainPanel::FirstWindowSize(QSize(1200, 800), QSize(1066, 640), frame), QSize(1200, 800));
}

} // namespace
