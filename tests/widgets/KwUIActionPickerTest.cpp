// Action picker: the grid and list layouts, outside clicks with and without the flag, disabled actions,
// the chosen action running after the picker has gone, one picker at a time, and the drawing in both skins.
#include "widgets/KwUIActionPicker.h"

#include <gtest/gtest.h>

#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>

#include "WaitFor.h"
#include "appkit/KwPagePresentation.h"
#include "appkit/KwSkin.h"
#include "core/KwDefs.h"
#include "support/FakeSoundPlayer.h"

namespace {

// Each test gets its own visible root page, registered in gRootPage, and pickers are presented
// over it. The current picker is global state that would outlive a test, so both ends of the
// fixture take care of it and of the page pointer.
class KwUIActionPickerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root_ = std::make_unique<KwPage>();
        root_->SetPageTitle(QStringLiteral("Root"));
        root_->resize(420, 520);
        root_->show();
        gRootPage = root_.get();
    }
    // Order matters. The picker goes first, while the page it was presented over still exists, and
    // the posted deletions are delivered by hand because no event loop returns here to do it. The
    // second delivery takes the deletions posted while the page itself was being destroyed, so
    // that nothing leaks into the next test.
    void TearDown() override
    {
        KwUIActionPicker::DestroyCurrent();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        root_.reset();
        gRootPage = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Titles count from 1 but disabled is an index from 0: with disabled = 1 it is "Action 2" that
    // cannot be chosen, and the default -1 matches no index. The closures keep the performed
    // pointer, so the vector must outlive every picker built from the list.
    static KwUIActionList Actions(int count, std::vector<QString>* performed, int disabled = -1)
    {
        KwUIActionList actions;
        for (int i = 0; i < count; ++i) {
            const QString title = QStringLiteral("Action %1").arg(i + 1);
            actions.append(KwUIAction::Create(title, QString(), i != disabled,
                                              [performed, title] { performed->push_back(title); }));
        }
        return actions;
    }

    // Waits for a real width as well as visibility, because the tests read geometry and click by
    // coordinates straight afterwards. The check is an EXPECT since a fatal gtest assertion cannot
    // be used in a function that returns a value.
    KwUIActionPicker* Present(const KwUIActionList& actions, uint32_t flags, const QString& title = QString())
    {
        KwUIActionPicker* picker = KwUIActionPicker::Create(actions, title, flags);
        KwApp_PresentPage(picker, root_.get());
        EXPECT_TRUE(WaitFor([&] { return picker->isVisible() && picker->width() > 100; }));
        QTest::qWait(20);
        return picker;
    }

    std::unique_ptr<KwPage> root_;
    FakeSoundPlayer sounds_;
};

TEST(KwUIActionPickerLayout, GridColumnsPitchAndContent)
{
    // The expected numbers fit a margin of 3 on each side: (320 - 6) / 4 = 78.5 for the pitch, and
    // 3 + (78.5 - 61) / 2 = 11.75 centres the first 61 wide cell in its column. At width 60 the
    // pitch is 54, less than a cell, so firstX goes negative: 3 + (54 - 61) / 2 = -0.5. Nine
    // actions in four columns need three rows of 104, and the 24 remains even with no action.
    struct Case
    {
        double width;
        int count;
        int columns;
        double pitch, firstX, contentHeight;
    } cases[] = {
        {320, 9, 4, 78.5, 11.75, 3 * 104 + 24},
        {320, 8, 4, 78.5, 11.75, 2 * 104 + 24},
        {60, 2, 1, 54, -0.5, 2 * 104 + 24}, // narrower than a cell: still one column
        {320, 0, 4, 78.5, 11.75, 24},
    };
    for (const Case& c : cases) {
        const auto grid = KwUIActionPicker::LayoutGridFor(c.width, 240, false, c.count, 61, 90);
        EXPECT_EQ(grid.columns, c.columns) << c.width;
        EXPECT_DOUBLE_EQ(grid.pitch, c.pitch) << c.width;
        EXPECT_DOUBLE_EQ(grid.firstX, c.firstX) << c.width;
        EXPECT_DOUBLE_EQ(grid.contentSize.height(), c.contentHeight) << c.width << " " << c.count;
        ASSERT_EQ(grid.frames.size(), c.count);
    }
    // The title shortens the scroll area from 240 to 207 but does not move the cells: their frames
    // are relative to the scrolled content, so the first row still begins at 12.
    const auto grid = KwUIActionPicker::LayoutGridFor(320, 240, true, 9, 61, 90);
    EXPECT_EQ(grid.scrollFrame, QRectF(0, 33, 320, 207)) << "a title takes the top 33 points";
    EXPECT_EQ(grid.frames[0], QRectF(11.75, 12, 61, 90));
    EXPECT_EQ(grid.frames[3], QRectF(11.75 + 3 * 78.5, 12, 61, 90));
    EXPECT_EQ(grid.frames[4], QRectF(11.75, 12 + 104, 61, 90)) << "the fifth starts the second row";
}

TEST(KwUIActionPickerLayout, ListGrowsUpwardsAndShowsWholeRows)
{
    // Rows are 32 high. Five need 160, which is 60 more than the 100 at hand, and the third
    // argument caps that growth; two need 64, giving -36. The trim is what is left over after
    // whole rows: 150 - 4 * 32 = 22.
    EXPECT_DOUBLE_EQ(KwUIActionPicker::ListGrowth(5, 100, 1000), 60);
    EXPECT_DOUBLE_EQ(KwUIActionPicker::ListGrowth(5, 100, 25), 25) << "never past the top of the window";
    EXPECT_DOUBLE_EQ(KwUIActionPicker::ListGrowth(2, 100, 1000), -36) << "a short list shrinks the sheet";
    EXPECT_DOUBLE_EQ(KwUIActionPicker::ListTrim(150), 22) << "128: four whole rows";
    EXPECT_DOUBLE_EQ(KwUIActionPicker::ListTrim(128), 0);
}

TEST_F(KwUIActionPickerTest, ListPickerShowsItsRowsInTheSheet)
{
    std::vector<QString> performed;
    KwUIActionPicker* picker = Present(Actions(5, &performed), KwUIActionPicker::LayoutList);
    EXPECT_EQ(picker->GetLayout(), 0x4u);
    EXPECT_EQ(picker->GetScrollView()->height(), 5 * 32);
    const auto& buttons = picker->GetActionButtons();
    ASSERT_EQ(buttons.size(), 5);
    EXPECT_EQ(buttons[4]->geometry(), QRect(0, 128, picker->GetScrollView()->width(), 32));
    // QRect::bottom() is the last row inside the rectangle, one less than y + height, hence the
    // extra 1 beside the gap of 8.
    EXPECT_EQ(picker->GetMainView()->geometry().bottom() + 8 + 1, picker->GetCancelButton()->y());
}

TEST_F(KwUIActionPickerTest, OutsideClickCancelsUnlessTheFlagSaysOtherwise)
{
    std::vector<QString> performed;
    for (uint32_t flags : {0x2u, 0x2u | KwUIActionPicker::FlagNoOutsideCancel}) {
        KwUIActionPicker* picker = Present(Actions(3, &performed), flags);
        // The picker may be deleted while the test waits for it to close, so its visibility is
        // read only through this pointer, which turns null on deletion. Either outcome, deleted or
        // merely hidden, counts as gone.
        QPointer<KwUIActionPicker> guard(picker);
        // Inside the sheet nothing happens.
        QTest::mouseClick(picker->GetRootView(), Qt::LeftButton, {},
                          picker->GetMainView()->geometry().center());
        // A fixed wait, because the check is that nothing happens and there is no condition to
        // wait for.
        QTest::qWait(50);
        EXPECT_TRUE(KwUIActionPicker::IsCurrentUp());
        QTest::mouseClick(picker->GetRootView(), Qt::LeftButton, {}, QPoint(5, 5));
        if (flags & KwUIActionPicker::FlagNoOutsideCancel) {
            QTest::qWait(100);
            EXPECT_TRUE(KwUIActionPicker::IsCurrentUp()) << "the flag keeps it open";
            // The flag blocks only the outside click. The Cancel button must still close the
            // picker, and both passes of the loop then share the checks below.
            QTest::mouseClick(picker->GetCancelButton(), Qt::LeftButton);
        }
        ASSERT_TRUE(WaitFor([&] { return !KwUIActionPicker::GetCurrent(); }));
        ASSERT_TRUE(WaitFor([&] { return !guard || !guard->isVisible(); }));
        EXPECT_TRUE(performed.empty());
    }
}

TEST_F(KwUIActionPickerTest, ChosenActionRunsAfterThePickerHasGone)
{
    std::vector<QString> performed;
    KwUIActionPicker* picker = Present(Actions(4, &performed, 1), 0x2);
    KwUIActionButton* disabled = picker->GetActionButtons()[1];
    EXPECT_FLOAT_EQ(disabled->GetAlpha(), 0.35f);
    EXPECT_FALSE(disabled->isEnabled());
    QTest::mouseClick(disabled, Qt::LeftButton);
    QTest::qWait(50);
    EXPECT_TRUE(KwUIActionPicker::IsCurrentUp()) << "a disabled action does not react";
    bool upWhenPerformed = true;
    // Replaced after the buttons were made, so the test also relies on the picker looking up
    // perform when it runs the action and not on a copy taken earlier.
    picker->GetActions()[2]->perform = [&] {
        performed.push_back("Action 3");
        upWhenPerformed = KwUIActionPicker::IsCurrentUp();
    };
    QTest::mouseClick(picker->GetActionButtons()[2], Qt::LeftButton);
    EXPECT_TRUE(performed.empty()) << "not before the picker has gone";
    ASSERT_TRUE(WaitFor([&] { return performed.size() == 1; }));
    EXPECT_EQ(performed[0], "Action 3");
    EXPECT_FALSE(upWhenPerformed);
    EXPECT_FALSE(KwUIActionPicker::GetCurrent());
}

TEST_F(KwUIActionPickerTest, SecondPickerDestroysTheFirst)
{
    std::vector<QString> performed;
    KwUIActionPicker* first = KwUIActionPicker::Create(Actions(2, &performed));
    QPointer<KwUIActionPicker> guard(first);
    EXPECT_EQ(first->GetLayout(), 0x2u) << "no flags: the grid";
    KwUIActionPicker* second = KwUIActionPicker::Create(Actions(3, &performed), QStringLiteral("Share"));
    EXPECT_EQ(KwUIActionPicker::GetCurrent(), second);
    // Creating the second picker may leave the first alive until its deferred deletion is
    // delivered, but its views must be gone at once.
    EXPECT_TRUE(!guard || !guard->AreViewsCreated());
    EXPECT_TRUE(second->GetFlags() & KwUIActionPicker::FlagHasTitle);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(guard);
    // Neither picker was presented, so the test deletes this one itself; the destructor has to
    // clear the current pointer.
    delete second;
    EXPECT_FALSE(KwUIActionPicker::GetCurrent());
}

TEST_F(KwUIActionPickerTest, DrawsTheSheetInBothSkins)
{
    std::vector<QString> performed;
    QImage icon(40, 40, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the icon is handed to the actions, as an image
        // should not be used elsewhere while it is still being painted on.
        QPainter painter(&icon);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(230, 120, 20));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRectF(4, 4, 32, 32));
    }
    for (uint32_t layout : {0x2u, 0x4u}) {
        for (int dark = 0; dark < 2; ++dark) {
            KwApp_SetDarkSkinMode(dark, false);
            QPalette palette = root_->palette();
            palette.setColor(QPalette::Window, dark ? QColor(60, 60, 70) : QColor(200, 205, 215));
            root_->setPalette(palette);
            root_->setAutoFillBackground(true);
            KwUIActionList actions = Actions(6, &performed, 4);
            for (auto& action : actions) action->image = icon;
            KwUIActionPicker* picker = Present(actions, layout, QStringLiteral("Send the photo"));
            const QImage image = root_->grab().toImage();
            // Pictures are written only when the variable names a folder, which must already exist
            // because QImage::save does not create it. The four names run from
            // action-picker-grid-light.png to action-picker-list-dark.png.
            if (const QString folder = qEnvironmentVariable("TESSARO_TEST_PNG_DIR"); !folder.isEmpty())
                image.save(folder + QStringLiteral("/action-picker-%1-%2.png")
                                        .arg(layout == 0x2 ? "grid" : "list", dark ? "dark" : "light"));
            const QColor paper = KwApp_MakeColor("#UI-PAPER-1", float(KW_UNSET));
            // The point is in widget units while pixelColor counts device pixels, so the probe
            // assumes a device pixel ratio of 1.
            const QPoint inSheet = picker->GetMainView()->geometry().topLeft() + QPoint(30, 20);
            EXPECT_EQ(image.pixelColor(inSheet), paper) << "the sheet is the skin's paper";
            KwUIActionPicker::DestroyCurrent();
            // The pointer is used after DestroyCurrent, so no events may be processed between the
            // two calls: a deferred deletion could run and leave it dangling.
            KwApp_DismissPage(picker);
            QTest::qWait(50);
        }
    }
    // The loop ends with the dark value 1 in force; this replaces it so that later tests do not
    // inherit it.
    KwApp_SetDarkSkinMode(-1, false);
}

} // namespace
