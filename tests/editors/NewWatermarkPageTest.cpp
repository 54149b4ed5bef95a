// The new-watermark page in the sidebar's Create tab of the running window: a row for each kind, and a
// click on a row opens that kind's editor, which makes the new record.
#include "EditorTestFixture.h"

#include "editors/NewWatermarkPage.h"

#include "model/WatermarkKind.h"
#include "model/WatermarkStore.h"
#include "shell/CatalystPageCalls.h"
#include "shell/CatalystWatermarksSidebarHost.h"
#include "support/NewWatermarkKindRow.h"

#include <QtWidgets/QListWidget>
#include <QtWidgets/QTabBar>

namespace {

// A stand-in editor of a kind whose own editor is written elsewhere: it only notes that it was opened in
// the creating state.
class FakeNewKindPage : public KwPage
{
public:
    FakeNewKindPage()
    {
        SetPageTitle(QString());
        ++made;
        sawCreating = gMainPanel && gMainPanel->creatingNewWatermark && gMainPanel->editedWatermarkId == 0;
    }
    static inline int made = 0;
    static inline bool sawCreating = false;
};

class NewWatermark : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        create = qobject_cast<NewWatermarkPage*>(page->GetCatalystSidebarHost()->GetCreatePage());
        ASSERT_NE(create, nullptr) << "the sidebar's Create tab holds the new-watermark page";
        QTest::mouseClick(page->GetCatalystSidebarHost()->GetTabBar(), Qt::LeftButton, {},
                          page->GetCatalystSidebarHost()->GetTabBar()->tabRect(0).center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return create->GetKindList()->isVisible(); }, 20000));
    }
    void ClickKind(int32_t type)
    {
        if (!ClickNewWatermarkKindRow(create->GetKindList(), type))
            ADD_FAILURE() << "no row for kind " << type;
    }

    NewWatermarkPage* create = nullptr;
};

TEST_F(NewWatermark, EveryKindHasARowInKindOrder)
{
    QListWidget* kinds = create->GetKindList();
    ASSERT_EQ(kinds->count(), int(GetWatermarkKinds().size()));
    ASSERT_EQ(kinds->count(), 14);
    for (int row = 0; row < kinds->count(); ++row) {
        EXPECT_EQ(kinds->item(row)->data(Qt::UserRole).toInt(), row + 1);
        EXPECT_FALSE(kinds->item(row)->text().isEmpty()) << row;
    }
    EXPECT_EQ(kinds->item(0)->text(), "Text");
    EXPECT_EQ(kinds->item(13)->text(), "Cover");
}

// A click on a kind opens its editor docked in the inspector; the editor makes the record, which is
// active, edited and listed first.
TEST_F(NewWatermark, AClickOpensTheKindsEditorWhichMakesTheRecord)
{
    page->editedWatermarkId = 12345;
    for (int32_t type : {Watermark::TYPE_TEXT, Watermark::TYPE_BORDER, Watermark::TYPE_COVER}) {
        const int before = store->watermarks.numberOfItems;
        ClickKind(type);
        WatermarkPropsPanel* editor = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                editor = qobject_cast<WatermarkPropsPanel*>(Inspector()->GetTopPage());
                return editor && editor->LiveWatermark() && editor->LiveWatermark()->type == type;
            },
            20000))
            << type;
        ASSERT_EQ(store->watermarks.numberOfItems, before + 1) << type;
        const Watermark& made = store->watermarks.items[0];
        EXPECT_EQ(made.type, type);
        EXPECT_TRUE(made.selected);
        EXPECT_EQ(page->editedWatermarkId, made.id);
        // Back to the Create tab for the next kind.
        page->CatalystSidebarShowCreateTab();
        ASSERT_TRUE(QTest::qWaitFor([&] { return create->GetKindList()->isVisible(); }, 20000));
    }
}

// A kind whose editor page is registered by another library is opened by its page id, in the creating
// state with no edited watermark.
class NewWatermarkWithFakeEditor : public NewWatermark
{
protected:
    void RegisterKindPages() override
    {
        KwEditors_RegisterKindPage(Watermark::TYPE_QRCODE, [] { return new FakeNewKindPage; });
    }
};

TEST_F(NewWatermarkWithFakeEditor, TheKindsPageIsOpenedByItsPageId)
{
    FakeNewKindPage::made = 0;
    FakeNewKindPage::sawCreating = false;
    page->editedWatermarkId = 777;
    ClickKind(Watermark::TYPE_QRCODE);
    ASSERT_TRUE(QTest::qWaitFor([&] { return FakeNewKindPage::made == 1; }, 20000));
    EXPECT_TRUE(FakeNewKindPage::sawCreating);
    EXPECT_EQ(CatalystPageName(Inspector()->GetTopPage()),
              WatermarkPropsPanel::EditorPageOfKind(Watermark::TYPE_QRCODE));
}

} // namespace
