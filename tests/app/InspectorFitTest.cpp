// Pages docked in the narrow inspector at the window's minimum size, in the real window on an X server
// (ctest "app_inspector_fit_under_xvfb_*", at screen scales 1 and 1.5), reached as the user reaches them:
// the text editor opened from the sidebar's Create tab, its relief row scrolled to, the effects lab opened
// with the editor's button. Every control's text fits the room its window shows of it, and the lab's
// controls need no sideways scrolling. The window is kept in TESSARO_APP_PNG_DIR when set.
#include "AppWindowFixture.h"

#include "appkit/KwNavPage.h"
#include "editors/EditorControls.h"
#include "editors/NewWatermarkPage.h"
#include "editors/TextWatermarkPanel.h"
#include "shell/CatalystWatermarksSidebarHost.h"
#include "support/NewWatermarkKindRow.h"
#include "widgets/KwTableCell.h"
#include "widgets/KwTableView.h"

#include <QtCore/QDir>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionButton>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

#include <string>

// A namespace of its own: the unity build puts the window tests in one file.
namespace inspector_fit {

constexpr int kWait = 30000;

// What of a widget the widgets holding it leave shown, in the window's coordinates. Across only:
// the parents cut its left and right edges only (as where the user scrolls up and down to it).
QRect ShownRect(const QWidget* widget, bool acrossOnly = false)
{
    const QWidget* window = widget->window();
    QRect shown(widget->mapTo(window, QPoint(0, 0)), widget->size());
    for (const QWidget* parent = widget->parentWidget(); parent && parent != window;
         parent = parent->parentWidget()) {
        QRect room(parent->mapTo(window, QPoint(0, 0)), parent->size());
        if (acrossOnly) room = QRect(room.left(), shown.top(), room.width(), shown.height());
        shown &= room;
    }
    return shown;
}

// The room across that the control's text takes with the frame its style draws around it.
int NeededWidth(const QWidget* widget, const QString& text)
{
    const int textWidth = widget->fontMetrics().horizontalAdvance(text);
    if (const auto* push = qobject_cast<const QPushButton*>(widget)) {
        QStyleOptionButton option;
        option.initFrom(push);
        option.rect = push->rect();
        const QRect contents = push->style()->subElementRect(QStyle::SE_PushButtonContents, &option, push);
        return textWidth + (push->width() - contents.width());
    }
    return textWidth + 4;
}

std::string Name(const QWidget* widget, const QString& text)
{
    return QStringLiteral("%1 \"%2\"")
        .arg(QString::fromLatin1(widget->metaObject()->className()), text)
        .toStdString();
}

// The control's text fits across what of it is shown (whole lines of a wrapped label fit its
// height too). With acrossOnly, a control cut at the top or bottom by a scroll area's viewport is measured
// across only (the user scrolls up and down to it).
void ExpectTextFits(const QWidget* widget, bool acrossOnly = false)
{
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        text = label->text();
    else if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        text = button->text();
    if (text.trimmed().isEmpty() || !widget->isVisible()) return;
    const QRect full(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
    EXPECT_EQ(ShownRect(widget, acrossOnly), full)
        << Name(widget, text) << " is cut: " << full.width() << "x" << full.height() << " at " << full.x()
        << "," << full.y() << " shows " << ShownRect(widget, acrossOnly).width() << "x"
        << ShownRect(widget, acrossOnly).height();
    const auto* label = qobject_cast<const QLabel*>(widget);
    if (label && label->wordWrap()) {
        EXPECT_LE(label->heightForWidth(label->width()), label->height())
            << Name(widget, text) << " wraps to more lines than it has room for";
        return;
    }
    // A label's text may stand on several lines of its own.
    int needed = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        needed = std::max(needed, label ? label->fontMetrics().horizontalAdvance(line) + 2 * label->margin()
                                        : NeededWidth(widget, line));
    EXPECT_LE(needed, widget->width())
        << Name(widget, text) << " needs " << needed << " across, has " << widget->width();
}

class InspectorFit : public AppWindowFixture
{
protected:
    void SetUp() override
    {
        OpenWindow("app_inspector_fit_under_xvfb_1 and _1_5", QSize(), kWait);
        if (IsSkipped() || HasFatalFailure()) return;
        window().resize(MainPanel::kMinimumWindowSize);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window().size() == MainPanel::kMinimumWindowSize; }, kWait))
            << window().width() << "x" << window().height();
    }

    // The Create tab and a click on the text kind's row: the text editor opens in the inspector.
    TextWatermarkPanel* CreateTextWatermark()
    {
        page->CatalystSidebarShowCreateTab();
        auto* create = qobject_cast<NewWatermarkPage*>(page->GetCatalystSidebarHost()->GetCreatePage());
        EXPECT_NE(create, nullptr);
        if (!create) return nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return create->GetKindList()->isVisible(); }, kWait));
        EXPECT_TRUE(ClickNewWatermarkKindRow(create->GetKindList(), Watermark::TYPE_TEXT));
        return TopPage<TextWatermarkPanel>([](TextWatermarkPanel* editor) {
            return editor->LiveWatermark() && editor->fx3dSwitch && editor->effectsLabButton &&
                   editor->nameTextBox && editor->nameTextBox->width() > 50;
        });
    }
    void Keep(const QString& station)
    {
        const QString dir = qEnvironmentVariable("TESSARO_APP_PNG_DIR");
        if (dir.isEmpty()) return;
        QDir().mkpath(dir);
        const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1"));
        window().grab().save(QDir(dir).filePath(QStringLiteral("fit-%1-%2.png").arg(station, scale)), "PNG");
    }
    // The window at its minimum size, with the inspector at its narrowest.
    void ExpectMinimumWindow()
    {
        EXPECT_EQ(window().size(), QSize(760, 560));
        EXPECT_EQ(MainPanel::kMinimumWindowSize, QSize(760, 560));
        ASSERT_NE(Inspector(), nullptr);
        EXPECT_LE(Inspector()->width(), 300) << "the inspector is not at its narrowest";
    }
};

// One window for both, as the user goes: the text editor made from the Create tab, its relief row scrolled
// to, then the effects lab opened with the editor's button.
TEST_F(InspectorFit, ReliefRowAndDockedEffectsLabShowEveryTitleWhole)
{
    TextWatermarkPanel* editor = CreateTextWatermark();
    ASSERT_NE(editor, nullptr);
    ExpectMinimumWindow();

    // The relief row's five segments, the row scrolled into view: each segment's title shows whole
    // inside the inspector, and so does the row's title.
    {
        SCOPED_TRACE("relief row");
        KwTableView* table = editor->GetTableView();
        QWidget* row = editor->fx3dSwitch->parentWidget();
        ASSERT_NE(row, nullptr);
        // The editor lays its rows out again a moment after it takes the inspector's width (the relief
        // row's height follows the width): the rows are measured as they then stand.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->IsReloadTableScheduled(); }, kWait));
        // The scroll bar moved until the whole row shows.
        QScrollBar* bar = table->verticalScrollBar();
        const auto rowShown = [&] {
            const QRect inView(row->mapTo(table->viewport(), QPoint(0, 0)), row->size());
            return row->isVisible() && table->viewport()->rect().contains(inView);
        };
        for (int value = bar->minimum(); value <= bar->maximum() && !rowShown(); value += 8) {
            bar->setValue(value);
            QCoreApplication::processEvents();
        }
        ASSERT_TRUE(rowShown()) << "the relief row cannot be scrolled into view";
        Keep(QStringLiteral("relief-row"));
        ASSERT_EQ(editor->fx3dSwitch->Count(), 5);
        EXPECT_EQ(editor->fx3dSwitch->Segment(3)->text(), QStringLiteral("Engrave 2"));
        // Each segment whole, none over the row's title, all inside the row.
        auto* title = row->findChild<QLabel*>(QStringLiteral("rowTitle"));
        ASSERT_NE(title, nullptr);
        ExpectTextFits(title);
        EXPECT_GE(title->height(), title->fontMetrics().height());
        for (int i = 0; i < editor->fx3dSwitch->Count(); ++i) {
            QAbstractButton* segment = editor->fx3dSwitch->Segment(i);
            ExpectTextFits(segment);
            const QRect inRow(segment->mapTo(row, QPoint(0, 0)), segment->size());
            EXPECT_FALSE(inRow.intersects(title->geometry()))
                << segment->text().toStdString() << " covers the title";
            EXPECT_TRUE(row->rect().contains(inRow)) << segment->text().toStdString() << " leaves its row";
        }
    }

    // The effects lab docked over the editor: its bar's title and buttons show whole, its controls need
    // no sideways scrolling and each shows its text whole across.
    SCOPED_TRACE("effects lab");
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->effectsLabButton->isEnabled(); }, kWait));
    // The button lies below the editor's fold: the editor is scrolled to it first.
    editor->GetTableView()->ensureWidgetVisible(editor->effectsLabButton);
    QCoreApplication::processEvents();
    QTest::mouseClick(editor->effectsLabButton, Qt::LeftButton);
    KwPage* lab = TopPage<KwPage>([](KwPage* top) {
        return top->objectName() == QLatin1String("TSTextEffectsLab") && top->width() > 100;
    });
    ASSERT_NE(lab, nullptr);
    QScrollArea* controls = nullptr;
    for (QScrollArea* area : lab->findChildren<QScrollArea*>())
        if (area->isVisible()) controls = area;
    ASSERT_NE(controls, nullptr);
    // Laid out, and the first preview's status shown.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            auto* status = lab->findChild<QLabel*>(QStringLiteral("labStatus"));
            return status && status->text().startsWith(QLatin1String("Preview:"));
        },
        kWait));
    QCoreApplication::processEvents();
    Keep(QStringLiteral("effects-lab"));

    EXPECT_EQ(controls->horizontalScrollBar()->maximum(), 0)
        << "the lab's controls are " << controls->widget()->width() << " wide in a view "
        << controls->viewport()->width() << " wide";
    // The bar: the title, Close, "Save experiment" and Reset.
    QWidget* navigationBar = Inspector()->findChild<QWidget*>(QStringLiteral("navigationBar"));
    ASSERT_NE(navigationBar, nullptr);
    bool saveShown = false;
    for (QWidget* item : navigationBar->findChildren<QWidget*>()) {
        ExpectTextFits(item);
        if (auto* button = qobject_cast<QAbstractButton*>(item))
            saveShown =
                saveShown || (button->isVisible() && button->text() == QStringLiteral("Save experiment"));
    }
    EXPECT_TRUE(saveShown);
    // The page's own views, and the controls in the scroll area across.
    for (QWidget* view : lab->findChildren<QWidget*>()) {
        if (!qobject_cast<QLabel*>(view) && !qobject_cast<QAbstractButton*>(view)) continue;
        ExpectTextFits(view, controls->widget()->isAncestorOf(view));
    }
}

} // namespace inspector_fit
