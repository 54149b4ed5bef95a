// Walks, searches and replacement of views.
#include "appkit/KwViewTree.h"

#include "appkit/KwPage.h"
#include "appkit/KwViewProps.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace {

// root
//   a (tag 1)
//     deep (tag 2)
//   b (label)
//     c (tag 2)
struct Tree
{
    // The tree is built by parenting alone. root is a member held by value, so its destructor
    // deletes the other four views. The order of creation is the sibling order, and the searches
    // below rely on a coming before b. b starts without a tag so that a test can give it one
    // later.
    Tree()
    {
        a = new QWidget(&root);
        deep = new QWidget(a);
        b = new QLabel(&root);
        c = new QWidget(b);
        KwViewProps::SetTag(a, 1);
        KwViewProps::SetTag(deep, 2);
        KwViewProps::SetTag(c, 2);
    }
    QWidget root;
    QWidget *a, *deep, *b, *c;
};

} // namespace

TEST(KwViewTree, WalksAndSearches)
{
    Tree tree;
    EXPECT_EQ(KwApp_EachSubView(nullptr, [](QWidget*) { return true; }), 0);
    // The count includes the starting view: root, a, deep, b and c make 5.
    EXPECT_EQ(KwApp_EachSubView(&tree.root, [](QWidget*) { return true; }), 5);
    // A block that answers false for root ends the walk there, with root already counted.
    EXPECT_EQ(KwApp_EachSubView(&tree.root, [](QWidget*) { return false; }), 1);
    // An empty function is accepted: the starting view is still counted, but nothing below it is.
    EXPECT_EQ(KwApp_EachSubView(&tree.root, {}), 1);
    // A block may remove views on the way.
    EXPECT_EQ(KwApp_EachSubView(&tree.root,
                                [&](QWidget* view) {
                                    // deep is deleted while its parent is being visited, before
                                    // the walk gets to it, so root, a, b and c remain and the
                                    // count is 4.
                                    if (view == tree.a) delete tree.deep;
                                    return true;
                                }),
              4);

    // A second tree is needed because tree.deep now points to a deleted view.
    Tree fresh;
    EXPECT_EQ(KwApp_FindSubView(&fresh.root, [](QWidget* v) { return KwViewProps::Tag(v) == 2; }),
              fresh.deep);
    // The block search looks only below the view it is given, so root is not found even though the
    // block accepts it. The search by class further down differs in this.
    EXPECT_EQ(KwApp_FindSubView(&fresh.root, [&](QWidget* v) { return v == &fresh.root; }), nullptr);
    // Tags: a deeper view of an earlier branch comes first (level by level within each branch).
    EXPECT_EQ(KwApp_FindSubViewWithTag(&fresh.root, 2), fresh.deep);
    EXPECT_EQ(KwApp_FindSubViewWithTag(fresh.b, 2), fresh.c);
    // With b tagged as well, three views carry tag 2. b beats deep, although a's branch comes
    // earlier, because the direct subviews are compared before any branch is entered.
    KwViewProps::SetTag(fresh.b, 2);
    EXPECT_EQ(KwApp_FindSubViewWithTag(&fresh.root, 2), fresh.b); // a direct subview wins
    EXPECT_EQ(KwApp_FindSubViewWithTag(&fresh.root, 9), nullptr);

    EXPECT_EQ(KwApp_FindSubViewOfClass<QLabel>(&fresh.root), fresh.b);
    EXPECT_EQ(KwApp_FindSubViewOfClass<QWidget>(&fresh.root), &fresh.root); // the view itself
    // The optional block narrows the class match. Each view here is a QWidget, so the block alone
    // decides and the search goes on down to c.
    EXPECT_EQ(KwApp_FindSubViewOfClass<QWidget>(&fresh.root, [&](QWidget* v) { return v == fresh.c; }),
              fresh.c);
    EXPECT_EQ(KwApp_FindSubViewOfClass<QPushButton>(&fresh.root), nullptr);

    // The supposed ancestor is the first argument and the view the second. Indirect ancestors
    // count, as c sits in b and b in root, but a view is not its own parent.
    EXPECT_TRUE(KwApp_DoesViewParent(&fresh.root, fresh.c));
    EXPECT_FALSE(KwApp_DoesViewParent(fresh.c, fresh.c));
    EXPECT_FALSE(KwApp_DoesViewParent(fresh.a, fresh.c));
    EXPECT_TRUE(KwApp_IsViewParentedByAny(fresh.c, QLabel::staticMetaObject));
    // b is a QLabel itself, but only the views above it are asked, and root is a plain QWidget.
    EXPECT_FALSE(KwApp_IsViewParentedByAny(fresh.b, QLabel::staticMetaObject));

    KwApp_EmptyUIView(&fresh.root);
    EXPECT_TRUE(KwApp_GetSubViews(&fresh.root).isEmpty());
}

TEST(KwViewTree, TheItemViewAndCellThatHoldAView)
{
    QListWidget list;
    list.addItem(QStringLiteral("Photo"));
    auto* row = new QWidget;
    auto* button = new QPushButton(QStringLiteral("Share"), row);
    // setItemWidget puts row under the list's viewport and hands it to the list, so the way up
    // from button is row, viewport, list. The cell is the item widget, not the viewport.
    list.setItemWidget(list.item(0), row);
    EXPECT_EQ(KwApp_GetParentTableCell(button), row);
    EXPECT_EQ(KwApp_GetParentTableView(button), &list);
    // A list counts as its own table view, yet it lies in no cell, so the two lookups differ for
    // the same argument.
    EXPECT_EQ(KwApp_GetParentTableView(&list), &list);
    EXPECT_EQ(KwApp_GetParentTableCell(&list), nullptr);
    EXPECT_EQ(KwApp_GetParentTableCell(nullptr), nullptr);
}

TEST(KwViewTree, ParentedByTheOwningPage)
{
    KwPage page;
    QWidget* inner = new QWidget(&page);
    EXPECT_TRUE(KwApp_IsViewParentedByAny(inner, KwPage::staticMetaObject));
    EXPECT_EQ(KwApp_GetParentPage(inner), &page);
    // The page owning a view is itself, when the view is the page.
    EXPECT_TRUE(KwApp_IsViewParentedByAny(&page, KwPage::staticMetaObject));
}

TEST(KwViewTree, UpgradeTakesThePlaceAndLookOfTheOldView)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* first = new QLabel("first");
    auto* placeholder = new QPushButton("Go");
    auto* last = new QLabel("last");
    layout->addWidget(first);
    layout->addWidget(placeholder);
    layout->addWidget(last);
    // setChecked has no effect on a button that is not checkable, so this has to come first.
    placeholder->setCheckable(true);
    placeholder->setChecked(true);
    placeholder->setToolTip("tip");
    KwViewProps::SetTag(placeholder, 7);
    auto* kept = new QWidget(placeholder);
    // The guards turn null when their widgets are deleted, which is how the end of the test can
    // check for deletion without touching dead pointers.
    QPointer<QWidget> keptGuard(kept), oldGuard(placeholder);

    bool blockSawIt = false;
    // The block gets the new box after the text was carried over, so it already reads "Go" there.
    QCheckBox* upgraded =
        KwApp_UpgradeView<QCheckBox>(placeholder, [&](QCheckBox* box) { blockSawIt = box->text() == "Go"; });
    ASSERT_TRUE(upgraded);
    EXPECT_TRUE(blockSawIt);
    EXPECT_EQ(layout->indexOf(upgraded), 1);
    EXPECT_EQ(layout->indexOf(placeholder), -1);
    EXPECT_TRUE(upgraded->isChecked());
    EXPECT_EQ(upgraded->toolTip(), "tip");
    EXPECT_EQ(KwViewProps::Tag(upgraded), 7);
    EXPECT_EQ(KwApp_FindSubViewWithTag(&window, 7), upgraded);
    // The old view's subviews stay with it and go when it goes.
    EXPECT_EQ(kept->parentWidget(), oldGuard.data());
    // No event loop runs in this test, so the old view's pending deletion has to be dispatched by
    // hand. Until then the old view is alive and still owns kept.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(oldGuard.isNull());
    EXPECT_TRUE(keptGuard.isNull());

    // Without a layout the new view sits just above the old one among its siblings.
    QWidget plain;
    auto* below = new QWidget(&plain);
    auto* old = new QWidget(&plain);
    auto* above = new QWidget(&plain);
    old->setGeometry(5, 6, 70, 80);
    QWidget* made = KwApp_UpgradeView<QLabel>(old);
    // Subviews are listed from the bottom of the stack to the top, and old has already left the
    // list when the upgrade returns.
    EXPECT_EQ(KwApp_GetSubViews(&plain), (QList<QWidget*>{below, made, above}));
    EXPECT_EQ(made->geometry(), QRect(5, 6, 70, 80));
}
