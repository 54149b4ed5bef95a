// View content: images, texts, text around images, and image views loaded on a worker.
#include "AnimationTestFixture.h"

#include "appkit/KwActivityIndicator.h"
#include "appkit/KwApp.h"
#include "appkit/KwAppLayers.h"
#include "appkit/KwPage.h"
#include "appkit/KwProgressWheel.h"
#include "appkit/KwViewContent.h"
#include "appkit/KwViewTree.h"

#include "core/KwAttributedString.h"

#include <QtCore/QThreadPool>
#include <QtGui/QAction>
#include <QtGui/QTextFrame>
#include <QtTest/QTest>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QToolButton>

#include <atomic>

namespace {

// Each call makes an image with a cacheKey of its own, while copies of a QImage share it. That
// lets the tests tell the same image from one that merely looks alike.
QImage Filled(const QColor& color, QSize size = QSize(8, 8))
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

KwRichStr Bold(const QString& text)
{
    // Sets two attributes, a bold font and a red foreground, so that the tests can look for each
    // of them in a view.
    QFont font;
    font.setBold(true);
    return KwRichStr(text, font, Qt::red);
}

// Waits for the image view's loads: timers, the worker and the answer on the main thread.
void Settle(int ms = 400)
{
    // The first wait runs the event loop so that timers can start the loads. waitForDone() then
    // blocks until the pool is idle, but handles no events, so the last wait is needed to deliver
    // the workers' answers on the main thread.
    QTest::qWait(ms);
    QThreadPool::globalInstance()->waitForDone();
    QTest::qWait(150);
}

using KwViewContentTest = AnimationTest;

} // namespace

TEST_F(KwViewContentTest, ImagesOfEveryKindOfView)
{
    const QImage red = Filled(Qt::red);
    // These views live on the stack although window is their parent. They are declared after it
    // and are destroyed first, which takes them out of its children, so window does not delete
    // them again.
    QPushButton button(window.get());
    QLabel imageView(window.get());
    QWidget plain(window.get());
    for (QWidget* view : {static_cast<QWidget*>(&button), static_cast<QWidget*>(&imageView), &plain}) {
        EXPECT_TRUE(KwApp_SetViewImage(view, red));
        EXPECT_FALSE(KwApp_SetViewImage(view, red)); // the same image again
        // An unknown icon name answers false and leaves the present image alone, which the next
        // line confirms through its cacheKey.
        EXPECT_FALSE(KwApp_SetViewImage(view, QStringLiteral("no-such-icon-anywhere")));
        EXPECT_EQ(KwApp_GetViewImage(view).cacheKey(), red.cacheKey());
        // A null image removes the picture, and that counts as a change while one is set.
        EXPECT_TRUE(KwApp_SetViewImage(view, QImage()));
        EXPECT_TRUE(KwApp_GetViewImage(view).isNull());
    }
    EXPECT_FALSE(KwApp_SetViewImage(nullptr, red));

    // A plain view shows the picture over its own painting; a scaled picture changes the scale.
    plain.setGeometry(0, 0, 8, 8);
    // The window is shown so that grab() paints the plain view as a user would see it. The point
    // (4, 4) lies in the middle of its 8 x 8 area.
    window->show();
    KwApp_SetViewImage(&plain, red);
    EXPECT_EQ(window->grab().toImage().pixelColor(4, 4), QColor(Qt::red));
    QImage sharp = Filled(Qt::blue, QSize(16, 16));
    // At a ratio of 2 the 16 x 16 pixels cover the same 8 x 8 points, and the layer's contents
    // scale has to follow, or the picture would be shown at twice its size.
    sharp.setDevicePixelRatio(2);
    EXPECT_TRUE(KwApp_SetViewImage(&plain, sharp));
    EXPECT_EQ(KwApp_GetViewLayer(&plain)->GetContentsScale(), 2);
}

TEST_F(KwViewContentTest, TextsOfViewsItemsAndPages)
{
    // A container: an empty label, then a titled button.
    QWidget box;
    // The empty label comes first to show that the search through a container passes over views
    // without text and goes on to the button.
    new QLabel(&box);
    new QPushButton("Apply", &box);
    EXPECT_EQ(KwApp_GetViewText(&box).GetNSString(), "Apply");
    EXPECT_TRUE(KwApp_GetViewText(nullptr).IsEmpty());

    QAction item("Share");
    EXPECT_EQ(KwApp_GetViewText(&item).GetNSString(), "Share");
    EXPECT_TRUE(KwApp_SetViewText(&item, KwRichStr("Send"), 0));
    EXPECT_EQ(item.text(), "Send");

    QLineEdit entry;
    EXPECT_TRUE(KwApp_SetViewText(&entry, KwRichStr("abc"), -1));
    // The result tells whether the text changed, so the second, equal text answers false.
    EXPECT_FALSE(KwApp_SetViewText(&entry, KwRichStr("abc"), -1));

    // Attributes come back while the view shows the text; a plain text drops them.
    QPushButton button;
    EXPECT_TRUE(KwApp_SetViewText(&button, Bold("Done"), 0));
    EXPECT_EQ(button.text(), "Done");
    EXPECT_TRUE(button.font().bold());
    EXPECT_TRUE(KwApp_GetViewText(&button).GetAttributes().has_value());
    EXPECT_EQ(KwApp_GetViewText(&button).GetAttribute(KW_FOREGROUND_COLOR_ATTRIBUTE).value<QColor>(),
              QColor(Qt::red));
    // The words stay "Done" and only the attributes go, so equal words alone must not make the
    // call skip its work.
    KwApp_SetViewText(&button, KwRichStr("Done"), 0);
    // value_or() accepts both a missing set of attributes and an empty one as plain.
    EXPECT_TRUE(KwApp_GetViewText(&button).GetAttributes().value_or(KwTextAttributes()).isEmpty());

    QTextEdit text;
    KwApp_SetViewText(&text, Bold("Rich"), 0);
    EXPECT_EQ(text.toPlainText(), "Rich");
    // The first fragment of the first block: the bold font must be in the document's own character
    // format, not just in the text handed over.
    EXPECT_TRUE(text.document()->begin().begin().fragment().charFormat().font().bold());

    KwPage page;
    page.SetPageTitle("Info");
    EXPECT_EQ(KwApp_GetViewText(&page).GetNSString(), "Info");
    EXPECT_TRUE(KwApp_SetViewText(&page, KwRichStr("Photo Info"), 0));
    EXPECT_EQ(page.GetPageTitle().value_or(QString()), "Photo Info");
    // Pages follow the rule of views: setting the title they already have answers false.
    EXPECT_FALSE(KwApp_SetViewText(&page, KwRichStr("Photo Info"), 0));
}

namespace {

// A segmented control: checkable buttons of one exclusive group in a row; a width of 0 leaves the
// segment to the layout.
QWidget* Segments(QWidget* parent, const QStringList& titles, const QList<int>& widths)
{
    auto* control = new QWidget(parent);
    auto* row = new QHBoxLayout(control);
    // A QButtonGroup is exclusive by default, so checking one segment unchecks the others.
    auto* group = new QButtonGroup(control);
    // widths is indexed along with titles and needs an entry for each of them, 0 included.
    for (int i = 0; i < titles.size(); ++i) {
        auto* segment = new QToolButton(control);
        segment->setText(titles[i]);
        segment->setCheckable(true);
        if (widths[i] > 0) segment->setFixedWidth(widths[i]);
        group->addButton(segment);
        row->addWidget(segment);
    }
    return control;
}

} // namespace

TEST_F(KwViewContentTest, TextsOfSegmentedControls)
{
    // Arrow, caption, arrow: the caption, whatever is selected.
    QWidget* chooser = Segments(window.get(), {"<", "JPEG", ">"}, {32, 0, 32});
    EXPECT_EQ(KwApp_GetViewText(chooser).GetNSString(), "JPEG");
    // Otherwise the selected segment's title; the first text inside while none is selected.
    QWidget* modes = Segments(window.get(), {"Classic", "Natural", "Favorites"}, {0, 0, 0});
    EXPECT_EQ(KwApp_GetViewText(modes).GetNSString(), "Classic");
    // findChildren() lists the buttons in the order they were created, so index 2 is "Favorites".
    // The click checks it and the text follows the selection.
    modes->findChildren<QToolButton*>()[2]->click();
    EXPECT_EQ(KwApp_GetViewText(modes).GetNSString(), "Favorites");
    // With outer widths of 32 and 40 the ends no longer match, so the selected segment's title is
    // used, even though it is just an arrow.
    QWidget* uneven = Segments(window.get(), {"<", "Middle", ">"}, {32, 0, 40});
    uneven->findChildren<QToolButton*>()[0]->click();
    EXPECT_EQ(KwApp_GetViewText(uneven).GetNSString(), "<") << "not laid out as button, caption, button";
    // A tab bar is a segmented control too.
    QTabBar tabs;
    for (const char* tab : {"File", "Image", "Rights"}) tabs.addTab(QString::fromLatin1(tab));
    tabs.setCurrentIndex(1);
    EXPECT_EQ(KwApp_GetViewText(&tabs).GetNSString(), "Image");
}

TEST_F(KwViewContentTest, LabelsChangeOnlyForNewTextAndCrossFadeWhileUp)
{
    KwPage page;
    page.resize(200, 100);
    auto* label = new QLabel("Ready", &page);
    EXPECT_FALSE(KwApp_SetViewText(label, KwRichStr("Ready"), -1)); // no change, no fade
    // The predicate accepts anything, so a null result means the label has no child at all, and
    // therefore no fading copy of the old text.
    EXPECT_EQ(KwApp_FindSubView(label, [](QWidget*) { return true; }), nullptr);

    // Not up: at once.
    EXPECT_TRUE(KwApp_SetViewText(label, KwRichStr("Saving"), -1));
    EXPECT_EQ(KwApp_FindSubView(label, [](QWidget*) { return true; }), nullptr);

    // Up: the old text fades out over the new one.
    page.show();
    // Makes the page count as up, which the assertion below confirms. The pointer is global and
    // the page a local, so it is cleared again at the end of the test.
    gRootPage = &page;
    gOrientationChanged = 0;
    ASSERT_TRUE(KwApp_IsPageUp(&page));
    EXPECT_TRUE(KwApp_SetViewText(label, KwRichStr("Saved"), -1));
    // The label has the new text at once; only the child laid over it still fades.
    EXPECT_EQ(label->text(), "Saved");
    QWidget* fading = KwApp_FindSubView(label, [](QWidget*) { return true; });
    ASSERT_NE(fading, nullptr);
    clock.Advance(0.4);
    // A widget released with deleteLater() goes only when its DeferredDelete event is handled. No
    // event loop runs here, so the event is sent by hand after the 0.4 s have finished the fade.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(KwApp_FindSubView(label, [](QWidget*) { return true; }), nullptr);
    gRootPage = nullptr;
}

TEST_F(KwViewContentTest, SqueezeKeepsTextClearOfImages)
{
    QWidget box;
    auto* text = new QTextEdit(&box);
    text->setGeometry(0, 0, 300, 200);
    const auto image = [&box](const QRect& frame) {
        auto* view = new QLabel(&box);
        view->setGeometry(frame);
        KwApp_SetViewImage(view, Filled(Qt::green));
        return view;
    };
    image(QRect(250, 0, 50, 50));
    image(QRect(0, 100, 40, 40));
    image(QRect(400, 0, 50, 50)); // beside the text: no overlap
    box.show();
    EXPECT_TRUE(KwApp_SqueezeViewText(text));
    const QList<QRectF> rects = KwApp_GetTextExclusionRects(text);
    // Two of the three images count: the one at x 400 starts beyond the text's right edge at 300.
    ASSERT_EQ(rects.size(), 2);
    // A rectangle keeps its image's corner, grows 10 in width and loses 4 in height: 50 x 50
    // becomes 60 x 46, and the 40 x 40 image below becomes 50 x 36.
    EXPECT_EQ(rects[0], QRectF(250, 0, 60, 46));
    EXPECT_EQ(rects[1], QRectF(0, 100, 50, 36));
    // The image at the left edge pushes the text in by its widened rectangle, 40 + 10 = 50.
    EXPECT_EQ(text->document()->rootFrame()->frameFormat().leftMargin(), 50);
    // A view that holds no text of its own has nothing to squeeze and answers false.
    EXPECT_FALSE(KwApp_SqueezeViewText(&box));
}

TEST_F(KwViewContentTest, ImageViewShowsOnlyTheNewestLoad)
{
    auto* view = new QLabel(window.get());
    view->setGeometry(0, 0, 40, 40);
    window->show();
    // Atomic, because the sources run on a worker while the test reads the count on the main
    // thread.
    std::atomic<int> sourced{0};
    KwApp_SetupUIImageView(
        view,
        [&sourced] {
            sourced++;
            return Filled(Qt::red, QSize(400, 400));
        },
        nullptr);
    // Asked for before the event loop has run again, so it replaces the red request while that one
    // is still waiting.
    KwApp_SetupUIImageView(
        view,
        [&sourced] {
            sourced++;
            return Filled(Qt::blue, QSize(400, 400));
        },
        nullptr);
    // Long enough for the busy wheel to appear, short enough that the load has not yet delivered
    // its picture.
    QTest::qWait(20);
    EXPECT_NE(qobject_cast<KwActivityIndicator*>(KwApp_FindSubViewWithTag(view, KW_BUSY_WHEEL_TAG)), nullptr);
    Settle();
    EXPECT_EQ(sourced, 1); // the first request was retired before its source ran
    const QImage shown = view->pixmap().toImage();
    ASSERT_FALSE(shown.isNull());
    // Blue is the colour of the second request, so the newest one won.
    EXPECT_EQ(shown.pixelColor(5, 5), QColor(Qt::blue));
    EXPECT_LE(shown.width(), 40); // fitted, never larger than the view
    // Once the picture is shown, both the wheel and the tag that marks a load in progress must be
    // gone.
    EXPECT_EQ(KwApp_FindSubViewWithTag(view, KW_BUSY_WHEEL_TAG), nullptr);
    EXPECT_FALSE(KwApp_IsViewTagged(view, "SetupUIImageView", -1));

    // A view gone before its picture: nothing reaches it.
    std::vector<std::pair<bool, bool>> calls;
    auto* doomed = new QLabel(window.get());
    KwApp_SetupUIImageView(
        doomed, [] { return Filled(Qt::red); },
        [&calls](const QImage& image, bool final) {
            // Records whether the image was null and whether the call was the final one, which is
            // enough to tell a notice without a picture from a finished load.
            calls.push_back({image.isNull(), final});
        });
    QTest::qWait(20);
    delete doomed;
    Settle();
    // One call with a null image that is not final; the red picture is never reported, because its
    // view was deleted first.
    EXPECT_EQ(calls, (std::vector<std::pair<bool, bool>>{{true, false}}));
    // A null view with no source and no callback has to be ignored without a crash; there is no
    // result to check.
    KwApp_SetupUIImageView(nullptr, nullptr, nullptr);
}
