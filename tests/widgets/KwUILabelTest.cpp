// Labels: the text to copy, the copy menu, vertical placement; pinch zoom; the touch-through container.
#include "widgets/KwUILabel.h"

#include "appkit/KwAppPageFacts.h"
#include "appkit/KwPopupMenu.h"
#include "core/KwCommonWords.h"
#include "support/FakePageFacts.h"

#include <gtest/gtest.h>

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>

#include "WaitFor.h"
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QTextEdit>

namespace {

// Keeps the reported texts in order, so a test can check both what was copied and how many times
// the label reported it.
class Recorder : public KwUILabel::Delegate
{
public:
    void OnTextCopied(const QString& text) override { copied.append(text); }
    QStringList copied;
};

// Gives each test a shown window holding one fake table cell. The installed page facts decide
// which labels count as lying in that cell, so no real table is needed.
class KwUILabelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window_ = std::make_unique<QWidget>();
        window_->resize(320, 200);
        cell_ = new QWidget(window_.get());
        cell_->setGeometry(0, 0, 320, 44);
        window_->show();
        FakePageFacts facts;
        // Looks one level up only: a direct child of cell_ is in the cell, a label placed straight
        // in the window is in none. The lambda captures the fixture, so it has to be replaced
        // before the fixture goes.
        facts.parentTableCell = [this](const QWidget* view) -> QWidget* {
            return view && view->parentWidget() == cell_ ? cell_.data() : nullptr;
        };
        FakePageFacts::Install(facts);
    }
    void TearDown() override
    {
        // The edit menu is shared between tests. Actions left in it would spoil a later check of
        // its size.
        KwApp_GetEditMenu()->hide();
        KwApp_GetEditMenu()->clear();
        // Drops the lambda that points to this fixture before the window and the cell are deleted.
        KwAppPageFacts::InstallDefaults();
        window_.reset();
    }
    // The parent owns the label, so tests never delete it. The frame is relative to that parent,
    // the cell or the window.
    KwUILabel* Label(QWidget* parent, const QString& text, QRect frame)
    {
        auto* label = new KwUILabel(text, parent);
        label->setGeometry(frame);
        label->show();
        return label;
    }
    std::unique_ptr<QWidget> window_;
    // Owned by window_. The QPointer turns null when the window is deleted, so it never dangles.
    QPointer<QWidget> cell_;
};

TEST_F(KwUILabelTest, NeighboursOnOneLineOfACellCopyTogether)
{
    // The tops are at 10 and 12, two points apart, which still counts as one line. Either label
    // then yields the same pair with the caption first, whichever was asked.
    KwUILabel* caption = Label(cell_, "Size", QRect(10, 10, 80, 20));
    KwUILabel* value = Label(cell_, "12 MB", QRect(200, 12, 100, 20));
    EXPECT_EQ(caption->GetTextToCopy(), "Size: 12 MB");
    EXPECT_EQ(value->GetTextToCopy(), "Size: 12 MB");
    // The tops are now at 10 and 23. The caption falls back to its own text, with no colon.
    value->move(200, 23);
    EXPECT_EQ(caption->GetTextToCopy(), "Size") << "13 points lower is another line";
    // Its parent is the window, so the cell lookup returns null and no neighbour is searched for.
    KwUILabel* alone = Label(window_.get(), "Alone", QRect(10, 100, 80, 20));
    EXPECT_EQ(alone->GetTextToCopy(), "Alone");
    KwUILabel* empty = Label(window_.get(), QString(), QRect(10, 150, 80, 20));
    // Checks for a null string, which is stricter than an empty one.
    EXPECT_TRUE(empty->GetTextToCopy().isNull());
    EXPECT_TRUE(empty->GetPopUpMenuItems().isEmpty());
}

TEST_F(KwUILabelTest, TapOpensTheMenuAndCopyFillsTheClipboard)
{
    KwUILabel* label = Label(window_.get(), "Nikon Z6", QRect(10, 100, 120, 20));
    KwUILabel* empty = Label(window_.get(), QString(), QRect(10, 150, 80, 20));
    Recorder recorder;
    label->SetDelegate(&recorder);
    // Prepared, then touchable.
    EXPECT_TRUE(
        WaitFor([&] { return label->GetTouchMode() == KwUILabel::TouchTap && empty->GetTouchMode() != 0; }));
    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(30, 10));
    EXPECT_TRUE(label->IsPopupMenuShown());
    EXPECT_TRUE(label->IsFlashing());
    ASSERT_EQ(KwApp_GetEditMenu()->actions().size(), 2);
    EXPECT_EQ(KwApp_GetEditMenu()->actions()[0]->text(), COMMON_STR_COPY);

    // One touch on the empty label does two things: it closes the menu of the other label and
    // opens none of its own.
    QTest::mouseClick(empty, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(empty->ShowPopUpMenu(QPoint(5, 5))) << "nothing to copy";
    EXPECT_FALSE(label->IsPopupMenuShown()) << "a second touch closes the menu";

    // Opens the menu from code this time, then triggers its first action, which is the copy entry
    // checked above.
    EXPECT_TRUE(label->ShowPopUpMenu(QPoint(30, 10)));
    KwApp_GetEditMenu()->actions()[0]->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Nikon Z6");
    // Exactly one entry: opening the menu earlier and closing it without a choice reported
    // nothing.
    EXPECT_EQ(recorder.copied, QStringList{"Nikon Z6"});
    EXPECT_FALSE(label->IsPopupMenuShown());
}

TEST_F(KwUILabelTest, LabelsInASelectingTableAnswerALongPress)
{
    QTableWidget table(1, 1);
    table.resize(300, 100);
    auto* cellWidget = new QWidget;
    table.setCellWidget(0, 0, cellWidget);
    FakePageFacts facts;
    // Replaces the lookup from SetUp, which knows only cell_. It holds a bare pointer to a widget
    // the table owns, so it is good only while the table lives.
    facts.parentTableCell = [cellWidget](const QWidget* view) -> QWidget* {
        return view && view->parentWidget() == cellWidget ? cellWidget : nullptr;
    };
    FakePageFacts::Install(facts);
    auto* label = new KwUILabel(QStringLiteral("ISO 400"), cellWidget);
    table.show();
    EXPECT_TRUE(WaitFor([&] { return label->GetTouchMode() == KwUILabel::TouchLongPress; }));
}

TEST_F(KwUILabelTest, TopAlignmentDrawsTheTextAtTheTopEdge)
{
    // The label is 60 high, far more than one line of text needs, so top and middle placement give
    // clearly different rows.
    KwUILabel* label = Label(window_.get(), "Top", QRect(0, 0, 100, 60));
    // Black on white lets a plain grey threshold tell text from background.
    label->setStyleSheet("color: black; background: white;");
    label->setAutoFillBackground(true);
    label->SetVerticalAlignment(KwUILabel::AlignTop);
    const QImage top = label->grab().toImage();
    label->SetVerticalAlignment(KwUILabel::AlignMiddle);
    const QImage middle = label->grab().toImage();
    // Scans from the top and returns the first row with a pixel darker than mid-grey, or -1 when
    // nothing was drawn.
    const auto firstInkRow = [](const QImage& image) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 128) return y;
        return -1;
    };
    // Without this check an empty picture would pass the next one, since -1 is also less than 8.
    ASSERT_GE(firstInkRow(top), 0);
    EXPECT_LT(firstInkRow(top), 8);
    EXPECT_GT(firstInkRow(middle), firstInkRow(top) + 10);
}

TEST(KwTextViewPinchZoomTest, FontStaysWithinTheLimits)
{
    QTextEdit view;
    QFont font = view.font();
    // 42 is the upper limit and 8, used further down, the lower one. Each is tested by pinching
    // outwards from it.
    font.setPointSizeF(42);
    view.setFont(font);
    KwApp_PinchTextView(&view, 1);
    EXPECT_EQ(view.font().pointSizeF(), 42) << "zooming is off";
    KwApp_SetTextViewZoomEnabled(&view, true);
    KwApp_PinchTextView(&view, 3);
    EXPECT_EQ(view.font().pointSizeF(), 42);
    KwApp_PinchTextView(&view, 0);
    EXPECT_EQ(view.font().pointSizeF(), 41) << "a zero velocity shrinks";
    font.setPointSizeF(8);
    view.setFont(font);
    KwApp_PinchTextView(&view, -2);
    EXPECT_EQ(view.font().pointSizeF(), 8);

    view.resize(200, 100);
    view.show();
    // An angle delta of 120 is one notch of a usual mouse wheel. With Ctrl held it adds one point,
    // from 8 to 9.
    QWheelEvent wheel(QPointF(50, 50), view.viewport()->mapToGlobal(QPointF(50, 50)), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    // A scroll area gets its wheel events through the viewport, so the event goes there and not to
    // the view.
    QCoreApplication::sendEvent(view.viewport(), &wheel);
    EXPECT_EQ(view.font().pointSizeF(), 9);
}

TEST(KwUITouchThroughViewTest, ClicksPassWhereNoTouchableChildLies)
{
    QWidget window;
    window.resize(300, 200);
    auto* behind = new QWidget(&window);
    behind->setGeometry(window.rect());
    // Created after its sibling, so it is stacked above it and covers the whole window. Without
    // the touch-through rule it would take every click.
    auto* overlay = new KwUITouchThroughView(&window);
    overlay->setGeometry(window.rect());
    auto* button = new QPushButton(QStringLiteral("OK"), overlay);
    button->setGeometry(10, 10, 80, 30);
    auto* hiddenButton = new QPushButton(QStringLiteral("Hidden"), overlay);
    hiddenButton->setGeometry(100, 10, 80, 30);
    hiddenButton->hide();
    window.show();

    // The button spans x 10 to 90 and y 10 to 40, so (20, 20) is on it, while (150, 100) is on no
    // child.
    EXPECT_TRUE(overlay->PointInside(QPoint(20, 20)));
    EXPECT_FALSE(overlay->PointInside(QPoint(150, 100)));
    EXPECT_FALSE(overlay->PointInside(QPoint(110, 20))) << "a hidden child lets the click through";
    // The same points asked through Qt's own lookup, which must agree with PointInside.
    EXPECT_EQ(window.childAt(20, 20), button);
    EXPECT_EQ(window.childAt(150, 100), behind);
    EXPECT_EQ(window.childAt(110, 20), behind);
    // The area follows the children as they change: the point that just hit the button now reaches
    // the widget behind.
    button->hide();
    EXPECT_EQ(window.childAt(20, 20), behind);
}

} // namespace
