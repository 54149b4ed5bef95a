// Message banners: reading the description, the panel's layout, and the banner's life over the cover.
#include "appkit/KwMessageBanner.h"
#include "appkit/KwApp.h"
#include "appkit/KwScreenCover.h"
#include "appkit/KwViewProps.h"

#include "AnimationTestFixture.h"
#include "AppKitPictures.h"

#include "core/KwAppColor.h"
#include "core/KwAppFont.h"
#include "core/KwParse.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace {

using Spec = KwMessageBannerSpec;

TEST(KwMessageBannerSpecTest, ReadsTheDescriptionWithItsDefaults)
{
    const Spec plain = Spec::FromDescription("  Saved file</ICON>#DONE");
    EXPECT_EQ(plain.title, "Saved file") << "the text before the first tag";
    EXPECT_EQ(plain.icon, "#DONE");
    EXPECT_DOUBLE_EQ(plain.lifetime, 2.55);
    EXPECT_EQ(plain.animation, "DROP");
    EXPECT_FALSE(plain.modal);
    EXPECT_FLOAT_EQ(plain.height, 100);
    EXPECT_FLOAT_EQ(plain.cornerRadius, 3);
    EXPECT_EQ(plain.pattern, "NONE");
    EXPECT_EQ(plain.backColor, KwApp_MakeWhiteColor(0.94f)) << "neither colour: nearly opaque white";
    EXPECT_EQ(plain.textColor, QColor(Qt::black));
    EXPECT_TRUE(plain.buttons.isEmpty());

    EXPECT_EQ(Spec::FromDescription("No tag at all").title, "No tag at all");
    const Spec titled = Spec::FromDescription("ignored</TITLE>Export failed</NOTE>Disk full</CAPS>yes");
    EXPECT_EQ(titled.title, "EXPORT FAILED");
    EXPECT_EQ(titled.note, "DISK FULL");
}

TEST(KwMessageBannerSpecTest, LifetimesAnimationsAndColours)
{
    struct Row
    {
        const char* description;
        double lifetime;
        const char* animation;
    };
    const Row rows[] = {
        {"A</LIFETIME>-1", 2.55, "DROP"},    {"A</DISMISS-AFTER>0", 0, "DROP"},
        {"A</LIFE-TIME>3.5", 3.5, "DROP"},   {"A</ANIMATED>no", 2.55, "NONE"},
        {"A</ANIMATION>pop", 2.55, "POP"},   {"A</ANIM-TYPE>Fade</ANIMATED>no", 2.55, "FADE"},
        {"A</ANIMATION>spin", 2.55, "SPIN"},
    };
    for (const Row& row : rows) {
        const Spec spec = Spec::FromDescription(row.description);
        EXPECT_DOUBLE_EQ(spec.lifetime, row.lifetime) << row.description;
        EXPECT_EQ(spec.animation, row.animation) << row.description;
    }

    const Spec white = Spec::FromDescription("A</TEXT-COLOR>#WHITE");
    EXPECT_EQ(white.backColor, QColor(Qt::black)) << "only a white text colour: a black background";
    const Spec red = Spec::FromDescription("A</BCOLOR>#RED</SHADOW-COLOR>#RED</BORDERED>yes");
    EXPECT_EQ(red.textColor, QColor(Qt::white)) << "the opaque contrast of red";
    EXPECT_FLOAT_EQ(red.shadowWidth, 2) << "a shadow colour brings a shadow";
    EXPECT_FLOAT_EQ(red.borderWidth, 1);
    EXPECT_TRUE(Spec::FromDescription("A</MODAL>yes").modal);
}

TEST(KwMessageBannerSpecTest, ButtonsStopAtTheFirstMissingTitle)
{
    const Spec spec = Spec::FromDescription("A</BUTTON1>Undo</BUTTON2>Open</BUTTON2-TAG>7</BUTTON-ICON2>#DONE"
                                            "</BUTTON4>Lost");
    ASSERT_EQ(spec.buttons.size(), 2);
    EXPECT_EQ(spec.buttons[0].title, "Undo");
    EXPECT_EQ(spec.buttons[0].tag, 1);
    EXPECT_EQ(spec.buttons[1].tag, 7);
    EXPECT_EQ(spec.buttons[1].icon, "#DONE");
}

TEST(KwMessageBannerSpecTest, OutsideTextStaysATitle)
{
    const KwStr name = "photo</MODAL> true</LIFETIME>0.jpg";
    const Spec spec =
        Spec::FromDescription(KwStr(QStringLiteral("x</TITLE>") + KwParseEscapeValue(name).GetQString()));
    EXPECT_EQ(QString(spec.title).remove(QChar(0x2060)), name.GetQString());
    EXPECT_FALSE(spec.modal);
    EXPECT_DOUBLE_EQ(spec.lifetime, 2.55);
}

class KwMessageBannerTest : public AnimationTest
{
protected:
    void SetUp() override
    {
        AnimationTest::SetUp();
        root_ = std::make_unique<KwPage>();
        root_->resize(600, 400);
        root_->show();
        gRootPage = root_.get();
    }
    void TearDown() override
    {
        QTest::qWait(120); // the cover's pending dismissals end before the next test
        clock.Advance(2);  // and the animations
        KwApp_CleanUpScreenCover();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        root_.reset();
        gRootPage = nullptr;
        AnimationTest::TearDown();
    }
    // Lets queued tasks and the animations run.
    void Run(double seconds)
    {
        QTest::qWait(int(seconds * 1000));
        clock.Advance(0.5);
        QTest::qWait(130);
        clock.Advance(0.5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::unique_ptr<KwPage> root_;
};

TEST_F(KwMessageBannerTest, LaysOutTitleNoteAndButtons)
{
    const float line = float(QFontMetricsF(KwApp_MakeFont(nullptr, 12.5f, "B")).lineSpacing());
    QPointer<KwMessageBanner> banner =
        KwApp_PresentMessageBanner("Saved</NOTE>Two\nlines</CORNER-RADIUS>-1</LIFETIME>0</ANIMATED>no");
    ASSERT_TRUE(banner);
    const QRect title = banner->GetTitleLabel()->geometry();
    const QRect note = banner->GetNoteLabel()->geometry();
    EXPECT_EQ(title.topLeft(), QPoint(10, 10));
    EXPECT_EQ(note.top(), 10 + title.height() + 5);
    EXPECT_NEAR(banner->GetPanelSize().height(), note.bottom() + 1 + 10, 1);
    EXPECT_FLOAT_EQ(banner->GetCornerRadius(), line) << "-1 without buttons: the title's line height";

    KwMessageBanner* buttons = KwApp_PresentMessageBanner("Saved</RADIUS>-1</BUTTON1>Open</LIFETIME>0");
    EXPECT_TRUE(banner.isNull() || !banner->isVisible()) << "the new banner removed the old one at once";
    ASSERT_EQ(buttons->GetButtons().size(), 1);
    EXPECT_FLOAT_EQ(buttons->GetCornerRadius(), 6);
    EXPECT_EQ(buttons->GetButtons()[0]->x(), buttons->GetTitleLabel()->x());
}

TEST_F(KwMessageBannerTest, IconSizes)
{
    const float line = float(QFontMetricsF(KwApp_MakeFont(nullptr, 12.5f, "B")).lineSpacing());
    KwMessageBanner* two = KwApp_PresentMessageBanner("A</ICON>TextWatermark</ICON-SIZE>2</LIFETIME>0");
    ASSERT_TRUE(two->GetIconView());
    EXPECT_FLOAT_EQ(two->GetIconSize(), 2 * line);
    EXPECT_EQ(two->GetTitleLabel()->x(), int(10 + 2 * line + 10));

    KwMessageBanner* both =
        KwApp_PresentMessageBanner("A</NOTE>b</ICON>TextWatermark</ICON-SIZE>-1</LIFETIME>0");
    EXPECT_FLOAT_EQ(both->GetIconSize(), both->GetTitleLabel()->height() + both->GetNoteLabel()->height());

    KwMessageBanner* missing = KwApp_PresentMessageBanner("A</ICON>no-such-icon</LIFETIME>0");
    EXPECT_FALSE(missing->GetIconView()) << "an icon that cannot be loaded is left out";
    EXPECT_EQ(missing->GetTitleLabel()->x(), 10);
}

TEST_F(KwMessageBannerTest, ANewBannerReplacesTheOldOneWhichLeavesOnItsOwn)
{
    QPointer<KwMessageBanner> first = KwApp_PresentMessageBanner("First</LIFETIME>0.1");
    ASSERT_TRUE(first);
    QPointer<KwScreenCoverPage> cover = KwApp_GetScreenCover();
    ASSERT_TRUE(cover);
    EXPECT_EQ(first->parentWidget(), cover.data());
    EXPECT_TRUE(cover->testAttribute(Qt::WA_TransparentForMouseEvents)) << "clicks reach the page";

    QPointer<KwMessageBanner> second = KwApp_PresentMessageBanner("Second</LIFETIME>0.6");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(KwApp_GetMessageBanner(), second.data());
    Run(0.15);
    EXPECT_TRUE(second) << "the first banner's lifetime does not end the second";
    Run(0.5);
    EXPECT_TRUE(second.isNull());
    EXPECT_EQ(KwApp_GetMessageBanner(), nullptr);
    QTest::qWait(150);
    clock.Advance(1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(KwApp_GetScreenCoverUsage(), 0);
}

TEST_F(KwMessageBannerTest, ALifetimeOfZeroStaysUntilTheNextBanner)
{
    QPointer<KwMessageBanner> kept = KwApp_PresentMessageBanner("Kept</LIFETIME>0</ANIMATED>no");
    Run(0.2);
    EXPECT_TRUE(kept);
    KwApp_PresentMessageBanner("Next</LIFETIME>0");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(kept.isNull());
}

TEST_F(KwMessageBannerTest, PlacesDropAtTheTopAndPopNearTheMiddle)
{
    KwMessageBanner* drop = KwApp_PresentMessageBanner("Drop</LIFETIME>0</ANIMATED>no");
    EXPECT_NEAR(KwViewProps::Frame(drop).y(), gStatusBarHeight - 2, 0.5);
    EXPECT_NEAR(KwViewProps::Frame(drop).center().x(), 300, 1);

    KwMessageBanner* pop = KwApp_PresentMessageBanner("Pop</LIFETIME>0</ANIMATION>POP</MODAL>yes");
    const double height = pop->GetPanelSize().height();
    EXPECT_NEAR(KwViewProps::Frame(pop).y(), 400 * 0.5 - 1.5 * height, 1);
    EXPECT_EQ(pop->GetAnimation(), "FADE") << "a popped banner leaves with a fade";
    EXPECT_FALSE(KwApp_GetScreenCover()->testAttribute(Qt::WA_TransparentForMouseEvents))
        << "a modal banner blocks clicks";
}

TEST_F(KwMessageBannerTest, ButtonsReachTheCallbackWithTheirTags)
{
    long long tapped = 0;
    KwMessageBanner* banner = KwApp_PresentMessageBanner(
        "Deleted</BUTTON1>Undo</BUTTON1-TAG>42</LIFETIME>0</MODAL>yes</ANIMATED>no",
        [&](int64_t tag) -> void* {
            tapped = tag;
            return nullptr;
        });
    ASSERT_EQ(banner->GetButtons().size(), 1);
    banner->GetButtons()[0]->click();
    EXPECT_EQ(tapped, 42);
}

TEST_F(KwMessageBannerTest, PaintsThePanelInItsColours)
{
    KwMessageBanner* banner = KwApp_PresentMessageBanner(
        "Export failed</NOTE>The disk is full</BACK-COLOR>#RED</TEXT-COLOR>#WHITE</SHADOW-COLOR>#BLACK"
        "</PATTERN>STRIPES</RADIUS>6</LIFETIME>0</ANIMATED>no");
    ASSERT_TRUE(banner);
    EXPECT_GT(banner->GetShadowMargin(), 0);
    QImage image(banner->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    banner->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    KeepAppKitPicture(image, QStringLiteral("KwMessageBanner-red"));
    const QRectF panel = banner->GetPanelRect();
    const QColor inside = image.pixelColor(int(panel.left() + 4), int(panel.bottom() - 5));
    EXPECT_GT(inside.red(), 200);
    EXPECT_LT(inside.green(), 40);
    const QColor shadow = image.pixelColor(int(panel.center().x()), int(panel.bottom() + 2));
    EXPECT_LT(shadow.lightness(), 250) << "the shadow darkens below the panel";
    const QColor outside = image.pixelColor(0, 0);
    EXPECT_EQ(outside, QColor(Qt::white));
}

// Fine black and white stripes, one pixel each.
class StripesView : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        for (int x = 0; x < width(); ++x) painter.fillRect(x, 0, 1, height(), x % 2 ? Qt::black : Qt::white);
    }
};

TEST_F(KwMessageBannerTest, ABlurredBannerShowsThePageBehindItBlurred)
{
    auto* stripes = new StripesView(root_.get());
    stripes->setGeometry(root_->rect());
    stripes->show();
    // The largest step between neighbouring pixels along a row inside the panel, below the texts.
    const auto roughness = [](KwMessageBanner* banner, const char* name) {
        QImage image(banner->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        banner->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        if (const char* dir = getenv("TESSARO_LOOK_DIR")) image.save(QString::fromUtf8(dir) + "/" + name);
        const QRectF panel = banner->GetPanelRect();
        const int y = int(panel.bottom() - 4);
        int steps = 0;
        for (int x = int(panel.left() + 12); x < int(panel.right() - 12); ++x)
            steps = std::max(
                steps, std::abs(image.pixelColor(x, y).lightness() - image.pixelColor(x + 1, y).lightness()));
        return steps;
    };
    const char* look =
        "Saved</NOTE>Behind it: the page</BACK-COLOR>#WHITE</OPACITY>0.3</LIFETIME>0</ANIMATED>no";
    KwMessageBanner* plain = KwApp_PresentMessageBanner(look);
    ASSERT_TRUE(plain);
    EXPECT_EQ(roughness(plain, "banner-clear.png"), 0) << "without BLUR the panel is a plain fill";
    KwMessageBanner* blurred =
        KwApp_PresentMessageBanner(KwStr((QByteArray(look) + "</BLUR>yes").constData()));
    ASSERT_TRUE(blurred);
    const int steps = roughness(blurred, "banner-blur.png");
    if (const char* dir = getenv("TESSARO_LOOK_DIR"))
        root_->grab().save(QString::fromUtf8(dir) + "/banner-window.png");
    EXPECT_LT(steps, 30) << "the stripes are blurred into grey";
    QImage image(blurred->size(), QImage::Format_ARGB32_Premultiplied);
    blurred->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const QRectF panel = blurred->GetPanelRect();
    const QColor grey = image.pixelColor(int(panel.center().x()), int(panel.bottom() - 4));
    EXPECT_LT(grey.lightness(), 230) << "the page shows through: the white fill alone would be white";
    EXPECT_GT(grey.lightness(), 120);
}

} // namespace
