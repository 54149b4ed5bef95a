#include "appkit/KwPopupMenu.h"

#include <gtest/gtest.h>

#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QTextEdit>

#include <memory>

namespace {

void Wait(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

TEST(KwPopupMenu, ItemsHaveTheirOwnSelectorsAndRunTheirBlocks)
{
    int runs = 0;
    std::unique_ptr<KwMenuItem> a(KwApp_CreateMenuItem(nullptr, KwStr("Copy 2 the Text!"), [&] { ++runs; }));
    std::unique_ptr<KwMenuItem> b(KwApp_CreateMenuItem(nullptr, KwStr("Copy 2 the Text!"), {}));
    EXPECT_TRUE(a->GetCustomSelector().startsWith(QStringLiteral("KwUIMenu_copythetext_")));
    EXPECT_TRUE(a->GetCustomSelector().endsWith(QLatin1Char(':')));
    EXPECT_NE(a->GetCustomSelector(), b->GetCustomSelector());
    EXPECT_EQ(a->text(), QStringLiteral("Copy 2 the Text!"));
    a->trigger();
    b->trigger(); // no block: nothing happens
    EXPECT_EQ(runs, 1);

    std::unique_ptr<KwMenuItem> untitled(KwApp_CreateMenuItem(nullptr, KwStr(), {}));
    EXPECT_TRUE(untitled->GetCustomSelector().startsWith(QStringLiteral("KwUIMenu__")));

    // A disabled item is not offered and does nothing; enabling it brings it back as it was.
    const QString selector = a->GetCustomSelector();
    a->SetEnabled(false);
    EXPECT_FALSE(a->isVisible());
    a->trigger();
    EXPECT_EQ(runs, 1);
    a->SetEnabled(true);
    EXPECT_TRUE(a->isVisible() && a->isEnabled());
    EXPECT_EQ(a->GetCustomSelector(), selector);
    a->trigger();
    EXPECT_EQ(runs, 2);
}

TEST(KwPopupMenu, ShowsAtTheTextEntryOnTheSecondAttempt)
{
    QWidget window;
    window.resize(300, 200);
    auto* text = new QTextEdit(&window);
    text->setGeometry(10, 10, 200, 100);
    text->setPlainText(QStringLiteral("Hello menu"));
    auto* label = new QLabel(QStringLiteral("Not a text entry"), &window);
    label->setGeometry(10, 120, 200, 30);
    window.show();

    QMenu* menu = KwApp_GetEditMenu();
    menu->clear();
    std::unique_ptr<KwMenuItem> item(KwApp_CreateMenuItem(&window, KwStr("Paste Watermark"), {}));
    std::unique_ptr<KwMenuItem> hidden(KwApp_CreateMenuItem(&window, KwStr("Hidden"), {}));
    hidden->SetEnabled(false);
    menu->addAction(item.get());
    menu->addAction(hidden.get());

    // A view that cannot be a text entry: nothing is shown.
    label->setFocusPolicy(Qt::StrongFocus);
    EXPECT_FALSE(KwApp_ShowPopupMenu(label));
    EXPECT_FALSE(menu->isVisible());

    // No text entry was active: the entry takes the focus now and the menu comes 0.27 s later.
    label->clearFocus();
    EXPECT_TRUE(KwApp_ShowPopupMenu(text));
    EXPECT_EQ(window.focusWidget(), text);
    EXPECT_FALSE(menu->isVisible());
    Wait(400);
    EXPECT_TRUE(menu->isVisible());
    // Asked again while it is up: yes.
    EXPECT_TRUE(KwApp_ShowPopupMenu(text));

    const QImage image = menu->grab().toImage();
    ASSERT_FALSE(image.isNull());
    if (const char* dir = getenv("TESSARO_LOOK_DIR")) image.save(QString::fromUtf8(dir) + "/popup-menu.png");
    menu->hide();
    menu->clear();
}
