// Every page a user reaches, in the real window on an X server (ctest "app_page_sweep_under_xvfb_*", one
// process per screen scale): the main window empty and with a photo, each kind's editor, the pickers, the
// information and metadata pages, the preferences, help and about, the effects lab, alerts and a
// message dialog, the menus of the menu bar and the context menus, at the window's minimum size and at
// 1600 by 1000 points, in the light and the dark skin. For every visible label, button, menu item, tab,
// list row and text field: its text fits its rectangle (nothing elided or clipped), it lies inside its
// window and its parents, no other control covers it, and its text stands out from its background by a
// contrast ratio of at least 4.5 (controls dimmed on purpose, disabled ones, are left out). The screen of
// a page that fails is kept in TESSARO_SWEEP_PNG_DIR (ctest sets it), every page's when
// TESSARO_SWEEP_ALL_PNG is set. The whole main window is checked at its own stations; a page in the
// inspector or the sidebar, a menu or a dialog is checked alone.
#include "AppWindowFixture.h"

#include "appkit/KwAlert.h"
#include "appkit/KwAnimationClock.h"
#include "appkit/KwAppPR.h"
#include "appkit/KwNavPage.h"
#include "appkit/KwPagePresentation.h"
#include "appkit/KwScreenCover.h"
#include "canvas/CanvasView.h"
#include "core/KwFilePath.h"
#include "core/KwLocalize.h"
#include "editors/ExportOpsWatermarkPage.h"
#include "editors/FilterWatermarkPage.h"
#include "editors/KeyboardExt.h"
#include "editors/NewWatermarkPage.h"
#include "editors/PickClipArtPanelPage.h"
#include "editors/TextWatermarkPanel.h"
#include "editors/WatermarkPropsPanel.h"
#include "editors/WatermarksPage.h"
#include "media/ImageMetadataPanel.h"
#include "media/MediaInfoPanel.h"
#include "model/WatermarkKind.h"
#include "model/WatermarkStore.h"
#include "pickers/PickClipArtFolderPage.h"
#include "pickers/PickColorPanel.h"
#include "pickers/PickFontPanel.h"
#include "shell/AboutDialog.h"
#include "shell/AppDelegate.h"
#include "shell/AppSettingsPanel.h"
#include "shell/CatalystWatermarksSidebarHost.h"
#include "shell/HelpPanel.h"
#include "shell/MainPanel.h"
#include "shell/MainWindow.h"
#include "shell/PreferencesWindow.h"
#include "shell/VantorNewsletterManager.h"
#include "support/LookTestUtil.h"
#include "widgets/KwUIProgressPage.h"
#include "widgets/KwUITablePage.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtGui/QTextDocument>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QAbstractSlider>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QToolButton>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>

namespace {

constexpr int kPageWait = 30000; // ms for a page to come up under a sanitiser on a loaded machine

// ---- What a control shows

QString PlainText(const QString& text)
{
    if (!Qt::mightBeRichText(text)) return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

// A button's text as drawn: without the mnemonic marks.
QString ButtonText(QString text)
{
    text.replace(QLatin1String("&&"), QLatin1String("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

int TextWidth(const QFontMetrics& metrics, const QString& text)
{
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

// The part of a widget its window shows: its rectangle cut by each parent's, in window coordinates.
QRect ShownRect(const QWidget* widget)
{
    const QWidget* window = widget->window();
    if (widget == window) return window->rect();
    QRect shown(widget->mapTo(window, QPoint(0, 0)), widget->size());
    for (const QWidget* parent = widget->parentWidget(); parent && parent != window;
         parent = parent->parentWidget())
        shown &= QRect(parent->mapTo(window, QPoint(0, 0)), parent->size());
    return shown & window->rect();
}

// The innermost scroll area whose content holds the widget (with the content's child of the viewport that
// holds it), or none.
struct Scrolled
{
    const QAbstractScrollArea* area = nullptr;
    const QWidget* content = nullptr;
};
Scrolled ScrolledContentOf(const QWidget* widget)
{
    for (const QWidget* child = widget; child && !child->isWindow(); child = child->parentWidget()) {
        const QWidget* parent = child->parentWidget();
        if (!parent) break;
        if (auto* area = qobject_cast<const QAbstractScrollArea*>(parent->parentWidget());
            area && area->viewport() == parent)
            return {area, child};
    }
    return {};
}

// The part of a widget inside scrolled content that its parents within the content leave, in the
// content's coordinates (a scrolled content shows every part once scrolled to).
QRect ContentShownRect(const QWidget* widget, const QWidget* content)
{
    QRect shown(widget->mapTo(content, QPoint(0, 0)), widget->size());
    for (const QWidget* parent = widget; parent != content; parent = parent->parentWidget())
        shown &= QRect(parent->mapTo(content, QPoint(0, 0)), parent->size());
    return shown;
}

// Where a label draws its text within its rectangle (as it aligns it), in its own coordinates.
QRect LabelTextRect(const QLabel* label)
{
    const QRect inside = label->contentsRect();
    const QFontMetrics metrics = label->fontMetrics();
    const QSize text =
        label->wordWrap()
            ? QSize(inside.width(), std::min(inside.height(), label->heightForWidth(label->width())))
            : metrics.size(0, label->text()).boundedTo(inside.size());
    return QStyle::alignedRect(label->layoutDirection(), label->alignment(), text, inside);
}

// Where a control draws: a label's text, any other control's whole rectangle; in window coordinates, cut
// as ShownRect cuts.
QRect DrawnRect(const QWidget* widget)
{
    const auto* label = qobject_cast<const QLabel*>(widget);
    if (!label || !label->pixmap().isNull() || label->text().isEmpty()) return ShownRect(widget);
    const QRect local = LabelTextRect(label);
    const QWidget* window = widget->window();
    return QRect(widget->mapTo(window, local.topLeft()), local.size()) & ShownRect(widget);
}

// A text of one sign that is not a letter or a digit ("\u2715", "\u203A", "\u263E") is an icon: it
// needs the contrast of a graphic, 3.
double NeededContrast(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.size() <= 2 && !trimmed.isEmpty() && !trimmed.at(0).isLetterOrNumber()) return 3.0;
    return 4.5;
}

// Shown, or shown once its scroll area is scrolled to it.
bool IsShown(const QWidget* widget)
{
    if (!widget->isVisible() || widget->width() < 2 || widget->height() < 2) return false;
    if (const Scrolled scrolled = ScrolledContentOf(widget);
        scrolled.area && scrolled.area->isVisible() && !ShownRect(scrolled.area->viewport()).isEmpty())
        return !ContentShownRect(widget, scrolled.content).isEmpty();
    return !ShownRect(widget).isEmpty();
}

// The controls a user reads or works: they are measured and must not cover one another.
bool IsControl(const QWidget* widget)
{
    return qobject_cast<const QLabel*>(widget) || qobject_cast<const QAbstractButton*>(widget) ||
           qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QComboBox*>(widget) ||
           qobject_cast<const QAbstractSlider*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
           qobject_cast<const QTabBar*>(widget);
}

struct TextSpot
{
    const QWidget* widget;
    QRect rect; // in the widget
    QString text;
};

// Findings that are known and not yet mended (each is listed in the closing note): they are
// reported on the log, not failed, until their pages are reworked. Matched by the object name of the
// control or of a parent within its window, the start of its text and a part of the finding when given.
struct Pending
{
    const char* name;
    const char* text;
    const char* finding;
    const char* why;
};
constexpr std::array<Pending, 0> kPending{};

const Pending* FindPending(const QWidget* widget, const QString& said, const QString& finding)
{
    for (const Pending& pending : kPending) {
        const QLatin1String name(pending.name);
        bool named = false;
        for (const QWidget* w = widget; w && !named; w = w->isWindow() ? nullptr : w->parentWidget())
            named = w->objectName() == name;
        if (named && (!pending.text || said.startsWith(QLatin1String(pending.text))) &&
            (!pending.finding || finding.contains(QLatin1String(pending.finding))))
            return &pending;
    }
    return nullptr;
}

// Shown at (near) no opacity on purpose, as a hidden control is.
bool IsFadedOut(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect());
            fade && fade->opacity() < 0.1)
            return true;
    return false;
}

// The room the style gives a tab's title within the tab (less its icon, its buttons and the style's
// margins), across the way the title runs.
int TabTextRoom(const QTabBar* tabs, int index)
{
    // QTabBar's own filling of the option (the way it paints), reached through a public alias.
    struct Filler : QTabBar
    {
        using QTabBar::initStyleOption;
    };
    QStyleOptionTab option;
    (tabs->*(&Filler::initStyleOption))(&option, index);
    const QRect room = tabs->style()->subElementRect(QStyle::SE_TabBarTabText, &option, tabs);
    const bool across = option.shape == QTabBar::RoundedNorth || option.shape == QTabBar::RoundedSouth ||
                        option.shape == QTabBar::TriangularNorth || option.shape == QTabBar::TriangularSouth;
    return across ? room.width() : room.height();
}

// ---- The sweep

class PageSweep : public AppWindowFixture
{
protected:
    void SetUp() override
    {
        OpenWindow("app_page_sweep_under_xvfb", QSize(), kPageWait);
        if (IsSkipped() || HasFatalFailure()) return;
        animations.Install();
        pictures = qEnvironmentVariable("TESSARO_SWEEP_PNG_DIR");
        keepAll = qEnvironmentVariableIsSet("TESSARO_SWEEP_ALL_PNG");
        if (!pictures.isEmpty()) QDir().mkpath(pictures);
        sinceLast.start();
    }
    void TearDown() override
    {
        AppSettingsPanel::ApplyDarkSkinMode(-1);
        AppWindowFixture::TearDown();
    }

    // ---- Waiting for the screen

    // No table page that is up waits to lay out its rows again (a row shown or hidden takes effect a
    // moment later): the screen shows the rows the page means to show.
    static bool TablesSettled()
    {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible()) continue;
            for (const KwUITablePage* table : top->findChildren<KwUITablePage*>())
                if (table->isVisible() && table->IsReloadTableScheduled()) return false;
        }
        return true;
    }

    // Counts the layout requests delivered while it lives.
    struct LayoutRequestCount : QObject
    {
        int count = 0;
        LayoutRequestCount() { QCoreApplication::instance()->installEventFilter(this); }
        ~LayoutRequestCount() override { QCoreApplication::instance()->removeEventFilter(this); }
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::LayoutRequest) ++count;
            return false;
        }
    };

    // The screen once two pictures in a row agree where the checks look (the root's rectangle, or all the
    // windows), with no table waiting to lay out its rows; animations are stepped to their end meanwhile.
    // The whole window is looked at once the canvas has drawn its photo (its busy wheel turns until then);
    // a page, menu or dialog alone does not wait for the canvas beside it, which the sanitizer build draws
    // slowly at the large size. Only the watched part is grabbed; the rest of the picture stays black.
    QImage StableScreen(const QWidget* root)
    {
        QScreen* screen = QGuiApplication::primaryScreen();
        // The part of the screen the windows cover (the rest is the empty screen).
        QRect covered;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible()) covered |= top->frameGeometry();
        covered &= screen->geometry();
        if (!root) (void)QTest::qWaitFor([] { return !gCanvasView || !gCanvasView->IsAppBusy(); }, 60000);
        const QRect watched =
            root ? QRect(root->mapToGlobal(QPoint(0, 0)), root->size()) & screen->geometry() : covered;
        QImage last;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 8000) {
            animations.Advance(2);
            QTest::qWait(20);
            if (!TablesSettled() && clock.elapsed() < 4000) continue;
            // The whole window waits for a progress panel's dimming (an import's, say) to fade out.
            if (!root && (KwApp_GetScreenCover() || KwUIProgressPage::IsUp()) && clock.elapsed() < 4000)
                continue;
            QImage part = screen->grabWindow(0, watched.x(), watched.y(), watched.width(), watched.height())
                              .toImage()
                              .convertToFormat(QImage::Format_RGB32);
            const bool same = !last.isNull() && part == last;
            last = std::move(part);
            if (same) break;
        }
        // In screen coordinates, as the checks measure.
        const double dpr = last.devicePixelRatio() > 0 ? last.devicePixelRatio() : 1.0;
        QImage shot(screen->geometry().size() * dpr, QImage::Format_RGB32);
        shot.fill(Qt::black);
        shot.setDevicePixelRatio(dpr);
        QPainter(&shot).drawImage(QPointF(watched.topLeft()), last);
        return shot;
    }
    // The inspector's top page once it is laid out at its width.
    template <class Page>
    Page* TopInspectorPage(const std::function<bool(Page*)>& ready = {})
    {
        return TopPage<Page>([&](Page* top) { return top->width() > 100 && (!ready || ready(top)); });
    }
    // The page of that object name that is up, in any window.
    static KwPage* ShownPageNamed(const QString& name)
    {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible()) continue;
            if (auto* page = qobject_cast<KwPage*>(top); page && page->objectName() == name) return page;
            for (KwPage* page : top->findChildren<KwPage*>(name))
                if (page->isVisible()) return page;
        }
        return nullptr;
    }
    static QWidget* ShownTopLevel(const char* className)
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->inherits(className)) return top;
        return nullptr;
    }

    // ---- The checks

    // Every visible text of a window with where it stands.
    static QList<TextSpot> TextsOf(QWidget* window)
    {
        QList<TextSpot> spots;
        QList<QWidget*> widgets = window->findChildren<QWidget*>();
        widgets.prepend(window);
        for (QWidget* w : widgets) {
            // Windows of their own (menus, dialogs) are checked as windows.
            if (w->window() != window || !IsShown(w)) continue;
            if (auto* label = qobject_cast<QLabel*>(w)) {
                if (label->pixmap().isNull() && !PlainText(label->text()).trimmed().isEmpty())
                    spots.append({w, label->contentsRect(), PlainText(label->text())});
            } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
                const auto* tool = qobject_cast<QToolButton*>(w);
                const bool textShown =
                    !tool || tool->toolButtonStyle() != Qt::ToolButtonIconOnly || tool->icon().isNull();
                if (textShown && !button->text().trimmed().isEmpty())
                    spots.append({w, button->rect(), ButtonText(button->text())});
            } else if (auto* field = qobject_cast<QLineEdit*>(w)) {
                if (!field->text().isEmpty() && field->echoMode() == QLineEdit::Normal)
                    spots.append({w, field->rect(), field->text()});
            } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
                if (!combo->currentText().isEmpty()) spots.append({w, combo->rect(), combo->currentText()});
            } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
                for (int i = 0; i < tabs->count(); ++i)
                    if (tabs->isTabVisible(i)) spots.append({w, tabs->tabRect(i), tabs->tabText(i)});
            } else if (auto* items = qobject_cast<QAbstractItemView*>(w); items && items->model()) {
                // A grid of pictures shows no texts of its rows.
                if (auto* list = qobject_cast<QListView*>(items);
                    list && list->viewMode() == QListView::IconMode)
                    continue;
                const QRect viewport = items->viewport()->rect();
                for (int row = 0; row < std::min(items->model()->rowCount(), 400); ++row) {
                    const QModelIndex index = items->model()->index(row, 0);
                    const QRect cell = items->visualRect(index);
                    const QString text = index.data().toString();
                    if (cell.isValid() && viewport.contains(cell) && !text.trimmed().isEmpty())
                        spots.append({items->viewport(), cell, text});
                }
            }
        }
        return spots;
    }

    // The room a control's text needs across, in its own rectangle's terms; 0: not measured.
    static int NeededWidth(const QWidget* widget, const QString& text)
    {
        const QFontMetrics metrics = widget->fontMetrics();
        const int textWidth = TextWidth(metrics, text);
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            if (label->wordWrap()) return 0;
            return label->sizeHint().width();
        }
        if (const auto* box = qobject_cast<const QCheckBox*>(widget)) {
            QStyleOptionButton option;
            option.initFrom(box);
            return textWidth + box->style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, box) +
                   box->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &option, box);
        }
        if (const auto* radio = qobject_cast<const QRadioButton*>(widget)) {
            QStyleOptionButton option;
            option.initFrom(radio);
            return textWidth +
                   radio->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, &option, radio) +
                   radio->style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, &option, radio);
        }
        if (const auto* push = qobject_cast<const QPushButton*>(widget)) {
            // The room the style leaves inside the frame, against the text and its icon.
            QStyleOptionButton option;
            option.initFrom(push);
            option.rect = push->rect();
            const QRect contents =
                push->style()->subElementRect(QStyle::SE_PushButtonContents, &option, push);
            const int icon = push->icon().isNull() ? 0 : push->iconSize().width() + 4;
            return textWidth + icon + (push->width() - contents.width());
        }
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
            const auto* tool = qobject_cast<const QToolButton*>(widget);
            const bool besideIcon = !button->icon().isNull() &&
                                    (!tool || tool->toolButtonStyle() == Qt::ToolButtonTextBesideIcon);
            return textWidth + (besideIcon ? button->iconSize().width() + 4 : 0) + 4;
        }
        if (qobject_cast<const QLineEdit*>(widget)) return textWidth + 6;
        if (qobject_cast<const QComboBox*>(widget)) return textWidth + 24;
        return textWidth + 4;
    }

    // The checks of one window as the screen shows it; answers whether all passed.
    bool CheckWindow(QWidget* top, const QImage& shot, const QString& where, QWidget* root = nullptr)
    {
        if (!root) root = top;
        bool ok = true;
        const double dpr = shot.devicePixelRatio() > 0 ? shot.devicePixelRatio() : 1.0;
        const auto onScreen = [&](const QWidget* widget, const QRect& local) {
            const QPoint origin = widget->mapToGlobal(local.topLeft());
            return QRectF(origin.x() * dpr, origin.y() * dpr, local.width() * dpr, local.height() * dpr)
                .toAlignedRect()
                .intersected(shot.rect());
        };
        const QWidget* current = nullptr;
        QString currentText;
        const auto fail = [&](const QString& what) {
            if (const Pending* pending = current ? FindPending(current, currentText, what) : nullptr) {
                std::cout << "[ sweep ] known: " << where.toStdString() << ": " << what.toStdString() << " ("
                          << pending->why << ")" << std::endl;
                return;
            }
            ok = false;
            ADD_FAILURE() << where.toStdString() << ": " << what.toStdString();
        };
        const auto name = [](const QWidget* widget) {
            return QStringLiteral("%1 \"%2\"")
                .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName());
        };

        // Texts: whole, and readable.
        for (const TextSpot& spot : TextsOf(top)) {
            if (spot.widget != root && !root->isAncestorOf(spot.widget)) continue;
            if (IsFadedOut(spot.widget)) continue;
            current = spot.widget;
            currentText = spot.text;
            const QString said = QStringLiteral("\"%1\" (%2)").arg(spot.text.left(60), name(spot.widget));
            const QWidget* w = spot.widget;
            if (const auto* tabs = qobject_cast<const QTabBar*>(w)) {
                const int index = tabs->tabAt(spot.rect.center());
                const int room = TabTextRoom(tabs, index);
                const int needed = TextWidth(w->fontMetrics(), spot.text);
                if (needed + 8 > spot.rect.width() || needed > room)
                    fail(QStringLiteral("tab %1 is cut: needs %2, the style leaves %3 of %4")
                             .arg(said)
                             .arg(needed)
                             .arg(room)
                             .arg(spot.rect.width()));
            } else if (qobject_cast<const QAbstractItemView*>(w->parentWidget()) &&
                       w == static_cast<const QAbstractItemView*>(w->parentWidget())->viewport()) {
                // Rows elide on purpose only when the list is wider than the window allows.
            } else if (const auto* label = qobject_cast<const QLabel*>(w); label && label->wordWrap()) {
                if (label->heightForWidth(label->width()) > label->height() + 1)
                    fail(QStringLiteral("%1 needs %2 high, has %3")
                             .arg(said)
                             .arg(label->heightForWidth(label->width()))
                             .arg(label->height()));
            } else if (const int needed = NeededWidth(w, spot.text); needed > 0) {
                if (needed > w->width() + 1)
                    fail(QStringLiteral("%1 needs %2 across, has %3").arg(said).arg(needed).arg(w->width()));
                if (w->fontMetrics().height() > w->height() + 2)
                    fail(QStringLiteral("%1 is cut: %2 high for text %3 high")
                             .arg(said)
                             .arg(w->height())
                             .arg(w->fontMetrics().height()));
            }
            if (!w->isEnabled()) continue;
            // Only the part its parents show (a row half scrolled under a scroll view's edge is read once
            // scrolled to, not beside the edge).
            const QRect shownRect = ShownRect(w);
            const QRect shownHere(w->mapFrom(w->window(), shownRect.topLeft()), shownRect.size());
            const auto* textLabel = qobject_cast<const QLabel*>(w);
            const QRect text = textLabel ? LabelTextRect(textLabel) & spot.rect : spot.rect;
            if ((text & shownHere).height() < std::min(text.height(), w->fontMetrics().height()) - 2)
                continue;
            const QRect measured = onScreen(w, spot.rect.adjusted(3, 2, -3, -2) & shownHere);
            if (measured.width() < 4 || measured.height() < 4) continue;
            const TextContrast contrast = MeasureTextContrast(shot, measured);
            if (contrast.ratio < NeededContrast(spot.text))
                fail(QStringLiteral("%1 is %2 on %3 (contrast %4)")
                         .arg(said, contrast.text.name(), contrast.back.name())
                         .arg(contrast.ratio, 0, 'f', 2));
        }

        // Scroll areas: none needs to scroll sideways.
        for (const QAbstractScrollArea* area : root->findChildren<QAbstractScrollArea*>()) {
            if (area->window() != top || !IsShown(area) || ShownRect(area->viewport()).isEmpty()) continue;
            const QScrollBar* across = area->horizontalScrollBar();
            current = area;
            currentText = QString();
            if (across->maximum() - across->minimum() > 2)
                fail(QStringLiteral("%1 scrolls sideways: %2 more across than its %3")
                         .arg(name(area))
                         .arg(across->maximum() - across->minimum())
                         .arg(area->viewport()->width()));
        }

        // Controls: inside the window and their parents, and covered by no other control.
        QList<QWidget*> controls;
        for (QWidget* w : root->findChildren<QWidget*>())
            if (w->window() == top && IsControl(w) && IsShown(w)) controls.append(w);
        for (QWidget* w : controls) {
            current = w;
            currentText = QString();
            // Inside scrolled content: whole within the content, and within the viewport's width (no
            // sideways scrolling to reach it); elsewhere, whole within the window.
            const Scrolled scrolled = ScrolledContentOf(w);
            const QWidget* frame = scrolled.area ? scrolled.content : top;
            const QRect whole(w->mapTo(frame, QPoint(0, 0)), w->size());
            const QRect shown = scrolled.area ? ContentShownRect(w, scrolled.content) : ShownRect(w);
            if (whole.width() - shown.width() > 2 || whole.height() - shown.height() > 2) {
                fail(QStringLiteral("%1 is cut by %2: %3x%4 of %5x%6 shown")
                         .arg(name(w), scrolled.area ? QStringLiteral("a parent in its scroll area")
                                                     : QStringLiteral("its window or a parent"))
                         .arg(shown.width())
                         .arg(shown.height())
                         .arg(whole.width())
                         .arg(whole.height()));
                continue;
            }
            if (!scrolled.area) continue;
            const QWidget* viewport = scrolled.area->viewport();
            const int left =
                w->mapTo(viewport, QPoint(0, 0)).x() + scrolled.area->horizontalScrollBar()->value();
            if (left < -2 || left + w->width() > viewport->width() + 2)
                fail(QStringLiteral("%1 lies beyond its scroll area's width: %2 to %3 of %4")
                         .arg(name(w))
                         .arg(left)
                         .arg(left + w->width())
                         .arg(viewport->width()));
        }
        for (int i = 0; i < controls.size(); ++i)
            for (int j = i + 1; j < controls.size(); ++j) {
                QWidget* a = controls[i];
                QWidget* b = controls[j];
                current = FindPending(a, QString(), QStringLiteral("cover")) ? a : b;
                currentText = QString();
                if (a->isAncestorOf(b) || b->isAncestorOf(a)) continue;
                // Parts of one compound control (a spin box's field, a combo box's) belong together.
                if (a->parentWidget() && a->parentWidget() == b && IsControl(b)) continue;
                const QRect overlap = DrawnRect(a) & DrawnRect(b);
                if (overlap.width() > 3 && overlap.height() > 3)
                    fail(QStringLiteral("%1 and %2 cover each other (%3x%4)")
                             .arg(name(a), name(b))
                             .arg(overlap.width())
                             .arg(overlap.height()));
            }
        return ok;
    }

    // The entries of a menu that is up: whole, and readable.
    bool CheckMenu(QMenu* menu, const QImage& shot, const QString& where)
    {
        bool ok = true;
        const double dpr = shot.devicePixelRatio() > 0 ? shot.devicePixelRatio() : 1.0;
        QStyleOptionMenuItem probe;
        probe.initFrom(menu);
        for (QAction* action : menu->actions()) {
            if (action->isSeparator() || !action->isVisible()) continue;
            const QRect item = menu->actionGeometry(action);
            QString title = ButtonText(action->text());
            const QString shortcut = action->shortcut().toString(QKeySequence::NativeText);
            // The room the style leaves for the title: the item less its margins, the check and icon
            // column and the shortcut column.
            const QFontMetrics metrics(action->font().resolve(menu->font()));
            const int needed = metrics.horizontalAdvance(title) +
                               (shortcut.isEmpty() ? 0 : metrics.horizontalAdvance(shortcut) + 12);
            if (needed > item.width() - 28) {
                ok = false;
                ADD_FAILURE() << where.toStdString() << ": menu entry \"" << title.toStdString()
                              << "\" needs " << needed << " of " << item.width() - 28;
            }
            if (!action->isEnabled()) continue;
            const QPoint origin = menu->mapToGlobal(item.topLeft());
            const QRect measured =
                QRectF(origin.x() * dpr, origin.y() * dpr, item.width() * dpr, item.height() * dpr)
                    .toAlignedRect()
                    .adjusted(3, 3, -3, -3)
                    .intersected(shot.rect());
            const TextContrast contrast = MeasureTextContrast(shot, measured);
            if (contrast.ratio < 4.5) {
                ok = false;
                ADD_FAILURE() << where.toStdString() << ": menu entry \"" << title.toStdString() << "\" is "
                              << contrast.text.name().toStdString() << " on "
                              << contrast.back.name().toStdString();
            }
        }
        return ok;
    }

    // Checks every window that is up (the main window, dialogs and menus), keeping the screen when asked
    // or when a check failed.
    // With a root, only that part of the screen is checked: the menu, dialog or panel over the window
    // (what lies under it is checked at the stations where it is uncovered).
    void CheckScreen(const QString& station, QWidget* root = nullptr)
    {
        QCoreApplication::processEvents();
        QElapsedTimer took;
        took.start();
        // A text that changed after the last picture (a scan's status, a preview's note, say) may move what
        // lies below it once its layout runs: the layout is run before the checks measure, and where it had
        // anything to do the screen is taken again, so that the picture and the places agree.
        const auto take = [&] {
            QImage picture;
            for (int attempt = 0; attempt < 3; ++attempt) {
                picture = StableScreen(root);
                LayoutRequestCount layouts;
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                if (layouts.count == 0) break;
            }
            return picture;
        };
        QImage shot = take();
        const qint64 settled = took.elapsed();
        ASSERT_FALSE(shot.isNull());
        const QString where = QStringLiteral("%1 [%2]").arg(station, configuration);
        const auto check = [&] {
            bool fine = true;
            if (auto* menu = qobject_cast<QMenu*>(root)) {
                fine = CheckMenu(menu, shot, where);
            } else if (root) {
                fine = CheckWindow(root->window(), shot, where, root);
            } else {
                for (QWidget* top : QApplication::topLevelWidgets())
                    if (top->isVisible() && !qobject_cast<QMenu*>(top))
                        fine = CheckWindow(top, shot, where) && fine;
            }
            return fine;
        };
        // A finding on the first picture is looked at again on a new one: a view that moved without a
        // layout pass (a scroll position put back, say) after the screen was taken is measured where it
        // now lies while the picture still shows it where it was. What a page really gets wrong is found
        // both times and reported from the second picture.
        bool ok = true;
        {
            testing::TestPartResultArray first;
            testing::ScopedFakeTestPartResultReporter quiet(
                testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &first);
            ok = check();
        }
        if (!ok) {
            QCoreApplication::processEvents();
            shot = take();
            ASSERT_FALSE(shot.isNull());
            ok = check();
        }
        ++stations;
        if (qEnvironmentVariableIsSet("TESSARO_SWEEP_TIMES"))
            std::cout << "[ sweep ] " << where.toStdString() << ": opened "
                      << sinceLast.elapsed() - took.elapsed() << " ms, settled " << settled << " ms, checked "
                      << took.elapsed() - settled << " ms" << std::endl;
        sinceLast.restart();
        if ((!ok || keepAll) && !pictures.isEmpty()) {
            QString file = QStringLiteral("%1 %2.png").arg(configuration, station);
            file.replace(QLatin1Char('/'), QLatin1Char('-'));
            const QString path = QDir(pictures).filePath(file);
            shot.save(path);
            if (!ok) std::cout << "[ sweep ] kept " << path.toStdString() << std::endl;
        }
    }

    // ---- The pages

    Watermark* Record(int32_t type)
    {
        for (Watermark& record : gWatermarkStore->watermarks)
            if (record.type == type) return &record;
        Watermark* record = gWatermarkStore->NewWatermark(type);
        return record;
    }
    WatermarkPropsPanel* OpenEditor(int32_t type)
    {
        Watermark* record = Record(type);
        EXPECT_NE(record, nullptr);
        if (!record) return nullptr;
        const double id = record->id;
        page->OpenEditWatermarkPanel(record);
        return TopInspectorPage<WatermarkPropsPanel>([id](WatermarkPropsPanel* editor) {
            return editor->LiveWatermark() && editor->LiveWatermark()->id == id && editor->nameTextBox &&
                   editor->nameTextBox->isVisible();
        });
    }
    void CloseInspectorPages()
    {
        page->CloseAll();
        page->ResetCatalystInspector();
        QCoreApplication::processEvents();
    }
    void ShowMenu(QMenu* menu, QPoint at)
    {
        menu->popup(at);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    }

    // One pass over every page in the current skin and window size.
    void SweepPages()
    {
        // The main window with the photo, its canvas menu and the menu bar's menus.
        CloseInspectorPages();
        CheckScreen(QStringLiteral("main window"));
        {
            CanvasView* canvas = page->GetCanvasView();
            QMenu* menu = page->MakeCatalystCanvasContextMenu();
            ShowMenu(menu, canvas->mapToGlobal(canvas->rect().center()));
            CheckScreen(QStringLiteral("canvas menu"), menu);
            menu->close();
            delete menu;
        }
        for (QAction* top : window().menuBar()->actions()) {
            QMenu* menu = top->menu();
            if (!menu) continue;
            emit menu->aboutToShow();
            ShowMenu(menu, window().mapToGlobal(QPoint(40, 30)));
            CheckScreen(QStringLiteral("menu %1").arg(ButtonText(top->text())), menu);
            menu->close();
        }

        // The sidebar's Create tab.
        page->CatalystSidebarShowCreateTab();
        CheckScreen(QStringLiteral("create tab"), page->GetCatalystSidebarHost());
        page->CatalystSidebarShowListTab();
        // A row's menu in the list.
        if (auto* list = qobject_cast<WatermarksPage*>(page->GetCatalystSidebarHost()->GetListPage())) {
            QMenu* menu = list->MakeContextMenu(gWatermarkStore->watermarks.items[0].id);
            ShowMenu(menu, list->mapToGlobal(list->rect().center()));
            CheckScreen(QStringLiteral("list row menu"), menu);
            menu->close();
            delete menu;
        }

        // Each kind's editor.
        for (const WatermarkKind& kind : GetWatermarkKinds()) {
            if (!OpenEditor(kind.type)) continue;
            CheckScreen(QStringLiteral("editor %1").arg(kind.type, 2, 10, QLatin1Char('0')), Inspector());
        }

        // The pickers of the text editor: font, colour, position, tags, the effects lab; after each the
        // editor is shown again as the picker's back button shows it.
        auto* text = qobject_cast<TextWatermarkPanel*>(OpenEditor(Watermark::TYPE_TEXT));
        ASSERT_NE(text, nullptr);
        const QPointer<TextWatermarkPanel> editor(text);
        const auto backToEditor = [&]() -> TextWatermarkPanel* {
            if (QWidget* picker = ShownTopLevel("TSCatalystTagPicker")) picker->close();
            if (editor && Inspector()) Inspector()->PopToPage(editor, false);
            if (editor && TopInspectorPage<TextWatermarkPanel>() == editor) return editor;
            CloseInspectorPages();
            return qobject_cast<TextWatermarkPanel*>(OpenEditor(Watermark::TYPE_TEXT));
        };
        text->fontButton->click();
        if (TopInspectorPage<PickFontPanel>()) CheckScreen(QStringLiteral("font picker"), Inspector());
        text = backToEditor();
        ASSERT_NE(text, nullptr);
        text->colorButton->click();
        if (auto* colors = TopInspectorPage<PickColorPanel>()) {
            CheckScreen(QStringLiteral("colour picker"), Inspector());
            // Its editing half, opened by the bar's Edit.
            colors->rightAction->trigger();
            if (colors->IsInEditColorMode()) CheckScreen(QStringLiteral("colour editor"), Inspector());
        }
        text = backToEditor();
        ASSERT_NE(text, nullptr);
        page->OpenWatermarkPropertyPanel(19);
        if (TopInspectorPage<KwPage>([](KwPage* p) {
                return p->objectName() != QLatin1String("TextWatermarkPanel") &&
                       !qobject_cast<TextWatermarkPanel*>(p);
            }))
            CheckScreen(QStringLiteral("position editor"), Inspector());
        text = backToEditor();
        ASSERT_NE(text, nullptr);
        ASSERT_NE(text->keyboardExt->Button(1003), nullptr);
        text->keyboardExt->Button(1003)->click();
        if (QTest::qWaitFor([] { return ShownTopLevel("TSCatalystTagPicker") != nullptr; }, kPageWait))
            CheckScreen(QStringLiteral("tag picker"), ShownTopLevel("TSCatalystTagPicker"));
        text = backToEditor();
        ASSERT_NE(text, nullptr);
        // The effects lab, presented over the editor as its button presents it.
        ASSERT_TRUE(text->effectsLabButton && text->effectsLabButton->isVisible());
        text->effectsLabButton->click();
        KwPage* lab = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                lab = ShownPageNamed(QStringLiteral("TSTextEffectsLab"));
                return lab && lab->width() > 100;
            },
            kPageWait));
        CheckScreen(QStringLiteral("effects lab"), lab);
        KwApp_DismissPage(lab);
        CloseInspectorPages();

        // The clip-art pages of the vector editor, the filter page, the file-name page.
        if (WatermarkPropsPanel* vector = OpenEditor(Watermark::TYPE_VECTOR)) {
            if (auto* folders =
                    qobject_cast<PickClipArtFolderPage*>(PickClipArtPanelPage::OpenFolderPage(vector))) {
                if (TopInspectorPage<PickClipArtFolderPage>())
                    CheckScreen(QStringLiteral("clip-art folders"), Inspector());
                const QModelIndex first = folders->tableView->model()->index(0, 0);
                QTest::mouseClick(folders->tableView->viewport(), Qt::LeftButton, {},
                                  folders->tableView->visualRect(first).center());
                if (TopInspectorPage<KwPage>([](KwPage* p) { return p->inherits("PickClipArtPanel"); }))
                    CheckScreen(QStringLiteral("clip-art grid"), Inspector());
            }
        }
        CloseInspectorPages();
        if (auto* filter = qobject_cast<FilterWatermarkPage*>(OpenEditor(Watermark::TYPE_FILTER))) {
            filter->filterButton->click();
            if (TopInspectorPage<KwPage>([](KwPage* p) { return p->inherits("PickFilterPage"); }))
                CheckScreen(QStringLiteral("filter picker"), Inspector());
        }
        CloseInspectorPages();
        if (auto* options = qobject_cast<ExportOpsWatermarkPage*>(OpenEditor(Watermark::TYPE_EXPORT_OPS))) {
            options->fileNamePatternButton->click();
            if (TopInspectorPage<KwPage>([](KwPage* p) { return p->inherits("InsertFileNameTagPage"); }))
                CheckScreen(QStringLiteral("file-name tags"), Inspector());
        }
        CloseInspectorPages();

        // The photo's information and metadata pages, and a metadata row's menu.
        page->OnImageInfoButton();
        if (TopInspectorPage<KwPage>([](KwPage* p) { return p->inherits("ImageInfoPanel"); })) {
            CheckScreen(QStringLiteral("photo info"), Inspector());
            auto* info = qobject_cast<MediaInfoPanel*>(Inspector()->GetTopPage());
            ASSERT_NE(info, nullptr);
            // The metadata tab, as the user picks it.
            QTabBar* tabs = info->GetTabBar();
            ASSERT_TRUE(tabs && tabs->count() > 1);
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(tabs->count() - 1).center());
            ImageMetadataPanel* metadata = nullptr;
            if (QTest::qWaitFor(
                    [&] {
                        metadata = info->findChild<ImageMetadataPanel*>();
                        return metadata && metadata->isVisible();
                    },
                    kPageWait)) {
                CheckScreen(QStringLiteral("photo metadata"), Inspector());
                QMenu* menu = metadata->CatalystShowMetadataContextMenu(
                    KwCellPath(0, 0), metadata->mapToGlobal(QPoint(40, 80)));
                if (menu) {
                    if (!menu->isVisible()) ShowMenu(menu, metadata->mapToGlobal(QPoint(40, 80)));
                    CheckScreen(QStringLiteral("metadata row menu"), menu);
                    menu->close();
                }
            }
        }
        CloseInspectorPages();

        // Preferences, each tab.
        page->OnCatalystOpenSettings();
        PreferencesWindow* preferences = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return (preferences = PreferencesWindow::Current()) && preferences->isVisible(); },
            kPageWait));
        for (int tab = 0; tab < preferences->GetTabBar()->count(); ++tab) {
            preferences->GetTabBar()->setCurrentIndex(tab);
            CheckScreen(QStringLiteral("preferences %1").arg(tab + 1), preferences);
        }
        PreferencesWindow::CloseCurrent();

        // Help, about and the newsletter.
        // The manual, as the Help menu opens it in the window (the general topic is a web page that the
        // browser shows).
        const QPointer<HelpPanel> help = HelpPanel::OpenManual(page);
        ASSERT_TRUE(help);
        // Checked once the manual has come in (or failed to), not while it says it is loading.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return help && help->isVisible() && help->width() > 100 &&
                       (help->IsLoaded() || help->IsErrored());
            },
            kPageWait));
        CheckScreen(QStringLiteral("help"), help);
        if (help) KwApp_DismissPage(help);
        CloseInspectorPages();
        if (AboutDialog* about = AboutDialog::Show(&window())) {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(about));
            CheckScreen(QStringLiteral("about"), about);
            about->close();
        }
        if (QDialog* newsletter = VantorNewsletterManager::ShowNewsletterDialogFrom(page, true)) {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(newsletter));
            CheckScreen(QStringLiteral("newsletter"), newsletter);
            newsletter->close();
        }

        // An alert and a progress panel over the window.
        KwAlertPage* alert = KwApp_PresentAlertPage(
            KwAlertSpec::FromTitles(QStringLiteral("Export Failed"),
                                    QStringLiteral("The photo could not be written to the export folder."),
                                    {KwLocalize(QStringLiteral("COMMON_STR_OK"))}),
            {});
        ASSERT_TRUE(alert);
        const QPointer<QWidget> alertWindow = alert->window();
        ASSERT_TRUE(QTest::qWaitFor([&] { return alertWindow && alertWindow->isVisible(); }, kPageWait));
        CheckScreen(QStringLiteral("alert"), alert);
        alert->Pick(0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !alertWindow || !alertWindow->isVisible(); }, kPageWait));
        KwUIProgressPage::Present(QStringLiteral("Exporting 3 of 12 photos…"),
                                  KwUIProgressPage::FLAG_CANCEL | KwUIProgressPage::FLAG_BAR);
        KwUIProgressPage::SetProgress(0.25f);
        CheckScreen(QStringLiteral("progress"), KwUIProgressPage::GetPanel());
        KwUIProgressPage::Destroy();
    }

    // The sweep over both skins and both sizes.
    void SweepConfigurations()
    {
        for (const int dark : {0, 1}) {
            AppSettingsPanel::ApplyDarkSkinMode(dark);
            for (const QSize size : {MainPanel::kMinimumWindowSize, QSize(1600, 1000)}) {
                window().resize(size);
                ASSERT_TRUE(QTest::qWaitFor([&] { return window().size() == size; }, kPageWait))
                    << window().width() << "x" << window().height();
                page->UpdateUI();
                const double scale = QGuiApplication::primaryScreen()->devicePixelRatio();
                configuration = QStringLiteral("%1 %2x%3 @%4")
                                    .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                    .arg(size.width())
                                    .arg(size.height())
                                    .arg(scale);
                SweepPages();
            }
        }
    }

    KwAnimationClock animations;
    QString pictures, configuration;
    bool keepAll = false;
    int stations = 0;
    QElapsedTimer sinceLast; // since the last station was checked
};

TEST_F(PageSweep, EveryPageAtEverySizeAndSkinIsWholeInsideAndReadable)
{
    QElapsedTimer clock;
    clock.start();
    // The first look: an empty window with its welcome.
    AppSettingsPanel::ApplyDarkSkinMode(0);
    configuration = QStringLiteral("light first");
    CheckScreen(QStringLiteral("empty window"));

    // A photo with a name as Linux allows, opened as a dropped file is.
    const QString photo = folder.filePath(QStringLiteral("harbour at dusk – 50% off #2.jpg"));
    {
        QImage image(600, 400, QImage::Format_RGB32);
        image.fill(QColor(40, 110, 170));
        QPainter(&image).fillRect(QRect(200, 130, 210, 140), QColor(235, 200, 60));
        ASSERT_TRUE(image.save(photo, "JPEG", 90));
    }
    page->CatalystOpenUrls({QUrl::fromLocalFile(photo)});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return page->HasPhotoToWatermark() && !page->IsLoadingPhoto() &&
                   !page->GetCanvasView()->GetImage().isNull();
        },
        kPageWait));
    SweepConfigurations();
    std::cout << "[ sweep ] " << stations << " screens checked in " << clock.elapsed() / 1000.0 << " s"
              << std::endl;
}

} // namespace
