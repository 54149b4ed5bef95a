/*
 * Checks how colour names become colours, how the light or dark appearance is chosen and stored,
 * and how pages and views are skinned. A name is looked up in the colour table's variant for the
 * current appearance, and hexadecimal forms and a fallback come after it. Changing the appearance
 * drops cached colours, re-skins open pages through their hooks and replaces the application
 * palette, which the rendering tests confirm from painted pixels. The appearance, the stored
 * "dark-skin-ui" setting and the page facts are global, so the fixture resets them around each
 * test, and tests that expect exact table colours fix the appearance first.
 */
#include "appkit/KwSkin.h"
#include "appkit/KwAppLayers.h"
#include "appkit/KwAppPageFacts.h"
#include "appkit/KwSkinColorTable.h"
#include "appkit/KwViewDecoration.h"
#include "appkit/KwViewProps.h"
#include "core/KwAppColor.h"
#include "core/KwDefs.h"
#include "core/KwSettings.h"
#include "support/FakePageFacts.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Passed as alpha to mean that none is given, so the colour keeps its own.
constexpr float kUnset = float(KW_UNSET);

// The colour as 0..255 components with alpha, for readable failures.
std::string Rgba(const QColor& c)
{
    // QColor holds 16 bits per component and compares them all, so going through 8-bit text also
    // keeps differences too fine to see from failing a check.
    return QString::asprintf("%d,%d,%d,%d", c.red(), c.green(), c.blue(), c.alpha()).toStdString();
}

class SkinTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The setting outlives the process, so it is deleted before each test as well as after, in
        // case an earlier run ended without its clean-up.
        KwSkin::ResetForTesting();
        (void)KwFileDeleteSetting("dark-skin-ui");
    }
    void TearDown() override
    {
        // The fake facts hold lambdas that refer to a test's local pages, which are gone by now.
        // They are replaced first, so that the skin's reset cannot call into them.
        KwAppPageFacts::InstallDefaults();
        KwSkin::ResetForTesting();
        (void)KwFileDeleteSetting("dark-skin-ui");
    }
};

} // namespace

TEST_F(SkinTest, HexadecimalAndUnknownNames)
{
    struct Case
    {
        const char* name;
        // Taken as a fraction or on the 0..255 scale: 0.25 and 64 both give 64 for an unknown
        // name. For hexadecimal names a positive value becomes the opacity (0.5 * 255 rounds to
        // 128), while for unknown names it darkens white and the result stays opaque.
        float alpha;
        const char* rgba;
    } cases[] = {
        {"#FF0000", kUnset, "255,0,0,255"},
        {"#FF0000", 0.5f, "255,0,0,128"},
        {"#FF000080", kUnset, "255,0,0,255"}, // the fourth pair of the "#" form is not read
        {"0xFF000080", kUnset, "255,0,0,128"},
        {"0X00FF00", kUnset, "0,255,0,255"},
        {"#010000", kUnset, "255,0,0,255"}, // all pairs below 1.2: the 0..1 scale
        {"#FF0000", -0.5f, "128,0,0,255"},  // a negative alpha darkens, opaque
        {"#-10000", kUnset, "0,0,0,255"},   // a sign is read, the component clamped
        {"#ZZ0000", kUnset, "0,0,0,255"},   // nothing readable is 0
        {"nonsense", kUnset, "255,255,255,255"},
        {"nonsense", 0.25f, "64,64,64,255"},
        {"nonsense", 64, "64,64,64,255"},
        {"#12345", kUnset, "255,255,255,255"}, // wrong length: not hexadecimal
        {"", kUnset, "255,255,255,255"},
        {nullptr, kUnset, "255,255,255,255"},
    };
    // The message replaces a null name because streaming a null C string is undefined.
    for (const Case& c : cases)
        EXPECT_EQ(Rgba(KwApp_MakeColor(c.name, c.alpha)), c.rgba)
            << (c.name ? c.name : "(null)") << " " << c.alpha;
}

TEST_F(SkinTest, NamesIgnoreCaseAndComeBeforeHexadecimal)
{
    // Fixes the light variant, since the exact values below are those of the light table.
    KwApp_SetDarkSkinMode(0, false);
    EXPECT_EQ(KwApp_MakeColor("#ui-tint-color", kUnset), KwApp_MakeColor("#UI-TINT-COLOR", kUnset));
    // "#UI-PEN" has seven characters but is a name of the table.
    EXPECT_EQ(KwApp_MakeColor("#UI-PEN", kUnset), KwApp_MakeColor("#UI-PEN-COLOR", kUnset));
    // White is the answer for an unknown name. Without this check the two spellings would also
    // agree if neither were found.
    EXPECT_NE(Rgba(KwApp_MakeColor("#UI-PEN", kUnset)), "255,255,255,255");
    // The table's light tint; an alpha scales the colour's own alpha.
    EXPECT_EQ(Rgba(KwApp_MakeColor("#UI-TINT", kUnset)), "36,105,216,255");
    // The paper is opaque, so half of 255 gives 128. The next colour has an alpha of 0x33 = 51 in
    // the table, and half of that, 25.5, rounds to 26.
    EXPECT_EQ(KwApp_MakeColor("#UI-PAPER-2", 0.5f).alpha(), 128);
    EXPECT_EQ(KwApp_MakeColor("#UI-DARKEN-COLOR", 0.5f).alpha(), qRound(0x33 * 0.5));
    // An alias resolves through its target.
    EXPECT_EQ(KwApp_MakeColor("#UI-TEXT-EDIT-FILL", kUnset), KwApp_MakeColor("#UI-PAPER-1", kUnset));
    // A null name gives the caller's fallback colour here, whereas KwApp_MakeColor gives white.
    EXPECT_EQ(KwApp_GetColor(nullptr, Qt::green), QColor(Qt::green));
    EXPECT_EQ(Rgba(KwApp_GetColor("UI-ERROR-COLOR", QColor())), "217,58,48,255");
}

TEST_F(SkinTest, TheAppearanceChoosesTheTableVariantAndDropsTheCaches)
{
    // The result says whether the appearance changed, not whether it is dark: light stays light
    // here, so it is false, and asking for dark below gives true.
    EXPECT_FALSE(KwApp_SetDarkSkinMode(0, false)); // the offscreen desktop is light
    EXPECT_EQ(Rgba(KwApp_MakeColor("#UI-PAPER-1", kUnset)), "255,255,255,255");
    EXPECT_TRUE(KwApp_SetDarkSkinMode(1, false));
    EXPECT_EQ(Rgba(KwApp_MakeColor("#UI-PAPER-1", kUnset)), "27,28,31,255");
    // The lookup without the digit was not made under the light skin, so together the two lines
    // cover a name that was cached before the switch and one that was not.
    EXPECT_EQ(Rgba(KwApp_MakeColor("#ui-paper", kUnset)), "27,28,31,255");
    // The palette stands in where the table has no colour; a dark skin on a light desktop takes dark ones.
    EXPECT_TRUE(KwApp_IsColorDark(KwApp_MakeColor("#UI-PAPER-1", kUnset), false));
    EXPECT_FALSE(KwApp_IsColorDark(KwApp_MakeColor("#UI-TEXT-COLOR", kUnset), false));
}

TEST_F(SkinTest, DarkModeSettingIsWrittenOnlyOnChange)
{
    KwApp_SetDarkSkinMode(0, false);
    EXPECT_TRUE(KwApp_SetDarkSkinMode(1, true));
    // -5 is no mode, so reading it back means that the setting does not exist.
    EXPECT_EQ(KwFileLoadNumSetting("dark-skin-ui", -5), 1);
    (void)KwFileDeleteSetting("dark-skin-ui");
    // The skin is already dark, so even a call that asks for saving writes nothing, although the
    // stored value has just been deleted.
    EXPECT_FALSE(KwApp_SetDarkSkinMode(1, true));
    EXPECT_EQ(KwFileLoadNumSetting("dark-skin-ui", -5), -5); // nothing written

    KwApp_SetDarkSkinMode(0, false);
    KwApp_SetDarkSkinMode(-1, true);
    // Going from 0 to -1 stores 1, the same value that mode 1 stores.
    EXPECT_EQ(KwFileLoadNumSetting("dark-skin-ui", -5), 1);
    KwApp_SetDarkSkinMode(0, true);
    EXPECT_EQ(KwFileLoadNumSetting("dark-skin-ui", -5), 0);

    // Mode 2 reads the setting once and keeps its answer.
    darkSkinMode = 2;
    // Depends on the 0 stored just above: that is the setting read here.
    EXPECT_FALSE(KwApp_IsDarkSkinMode());
    EXPECT_EQ(darkSkinMode, 0);
    (void)KwFileDeleteSetting("dark-skin-ui");
    // Set to 2 again because the previous answer replaced it; otherwise the deleted setting would
    // not be looked at.
    darkSkinMode = 2;
    EXPECT_TRUE(KwApp_IsDarkSkinMode()); // missing means dark
    EXPECT_EQ(darkSkinMode, 1);
}

TEST_F(SkinTest, SkinColorIds)
{
    KwApp_DefaultSkinColor("SKIN_COLOR_TINT", KwApp_GetBlueTintColor());
    EXPECT_EQ(KwApp_GetSkinColor("SKIN_COLOR_TINT", kUnset), KwApp_GetBlueTintColor());
    // An alpha above 1 counts on the 0..255 scale, as it does for colour names.
    EXPECT_EQ(KwApp_GetSkinColor("SKIN_COLOR_TINT", 128).alpha(), 128);
    // No default was registered for this id and the table has no such name, so the result is the
    // clear colour.
    EXPECT_EQ(KwApp_GetSkinColor("SKIN_COLOR_DARK", kUnset), KwApp_GetClearColor());
    // A table colour wins, for the fixed appearance.
    KwApp_DefaultSkinColor("UI-PAPER-1", Qt::red);
    // The red default would show if the table were not asked first; 27,28,31 is the table's dark
    // paper.
    KwApp_SetDarkSkinMode(1, false);
    EXPECT_EQ(Rgba(KwApp_GetSkinColor("UI-PAPER-1", kUnset)), "27,28,31,255");
}

TEST(KwSkinColorTable, LinesThatCannotBeReadAreSkipped)
{
    KwSkinColorTable table;
    // The count is of lines accepted, not of names: A, B and the second A make 3. Passed over are
    // the comment, the blank line, the line without a name, the colour word, the values that are
    // too short and the line with three colours.
    EXPECT_EQ(table.Parse("# comment\n\nA = #102030\nB = #10203040 #FFFFFF\n = #000000\nC = red\n"
                          "D = #1 #2\nE = #000000 #000000 #000000\nA = #405060\n"),
              3);
    // The later line replaces the earlier one, and a line with a single colour serves the dark
    // variant too.
    EXPECT_EQ(table.Get("A", true), QColor(0x40, 0x50, 0x60));
    // In the table the fourth pair of the "#" form is read as alpha, unlike in KwApp_MakeColor,
    // where it is ignored.
    EXPECT_EQ(table.Get("B", false), QColor(0x10, 0x20, 0x30, 0x40));
    EXPECT_EQ(table.Get("B", true), QColor(Qt::white));
    EXPECT_FALSE(table.Get("C", false).isValid());
    // The table itself tells upper from lower case. Ignoring case is the work of the KwApp_
    // functions above it.
    EXPECT_FALSE(table.Get("a", false).isValid());
    EXPECT_FALSE(table.Load(QDir::tempPath() + "/no-such-skin-colors.txt"));
    // A failed load also discards what Parse had put in, so a table must not be expected to keep
    // its old colours.
    EXPECT_TRUE(table.IsEmpty());
}

namespace {

// The root page: counts the application hooks.
class FakeRootPage : public QWidget, public KwSkinAppHooks
{
public:
    void OnInitSkin() override { calls.push_back("init"); }
    void OnSkinPage(QWidget*) override { calls.push_back("app-page"); }
    void OnSkinView(QWidget*, QWidget*) override { calls.push_back("app-view"); }
    // Also written to by PaperPage through a pointer, so one list shows the order in which
    // application and page hooks run.
    std::vector<std::string> calls;
};

// A page painted in the skin's colours: paper behind, an error-coloured box inside.
class PaperPage : public QWidget, public KwSkinPageHooks
{
public:
    // The list may be null, for tests that look only at the painted result. It is not owned and
    // must outlive the page.
    explicit PaperPage(std::vector<std::string>* calls = nullptr) : calls(calls)
    {
        box = new QWidget(this);
        box->setGeometry(20, 20, 40, 40);
    }
    void OnSkinPage() override
    {
        if (calls) calls->push_back("page");
        // The colours are asked for at each call and not kept, because this hook is what brings an
        // open page up to date after the appearance has changed.
        KwViewProps::ApplyBackgroundColor(this, KwApp_MakeColor("#UI-PAPER-1", kUnset));
        KwViewProps::ApplyBackgroundColor(box, KwApp_MakeColor("#UI-ERROR-COLOR", kUnset));
    }
    void OnSkinView(QWidget*) override
    {
        if (calls) calls->push_back("view");
    }
    QWidget* box;
    std::vector<std::string>* calls;
};

} // namespace

TEST_F(SkinTest, HooksAreOfferedToTheRootAndThePage)
{
    // Declared before the page, which holds a pointer to this object's list, and so destroyed
    // after it.
    FakeRootPage root;
    PaperPage page(&root.calls);
    bool up = false;
    FakePageFacts facts;
    facts.rootPage = [&]() -> QWidget* { return &root; };
    facts.topPage = [&]() -> QWidget* { return &page; };
    // Captures the flag by reference, so setting `up` later changes the answer without installing
    // the facts again.
    facts.isPageUp = [&](const QWidget*) { return up; };
    FakePageFacts::Install(facts);

    KwApp_Skin(&page); // not up: only the one-time offer
    up = true;
    KwApp_Skin(&page);
    QWidget view;
    EXPECT_TRUE(KwApp_Skin(&view, nullptr)); // the top page's hooks
    KwApp_MarkViewSkinable(&view, false);
    EXPECT_FALSE(KwApp_Skin(&view, nullptr));
    // By call: the first, with the page not up, gives "init" alone; the second gives "app-page"
    // and "page"; the view gives "app-view" and "view". The view marked as not skinable adds
    // nothing, and "init" does not come again.
    EXPECT_EQ(root.calls, (std::vector<std::string>{"init", "app-page", "page", "app-view", "view"}));

    facts.rootPage = []() -> QWidget* { return nullptr; };
    FakePageFacts::Install(facts);
    // Undoes the mark set above, so the missing root page is the one reason left for a refusal.
    KwApp_MarkViewSkinable(&view, true);
    EXPECT_FALSE(KwApp_Skin(&view, nullptr)); // no root page: silent
}

TEST_F(SkinTest, SkinableViews)
{
    QListView list;
    auto* separator = new QLabel(list.viewport());
    QPixmap pixmap(10, 40);
    pixmap.fill(Qt::gray);
    separator->setPixmap(pixmap);
    separator->setGeometry(0, 0, 10, 40);
    // The label below has the same pixmap and size and is skinable, so it is the place inside a
    // list that rules this one out.
    EXPECT_FALSE(KwApp_IsViewSkinable(separator));
    QLabel loose;
    loose.setPixmap(pixmap);
    loose.setGeometry(0, 0, 10, 40);
    EXPECT_TRUE(KwApp_IsViewSkinable(&loose));

    QHeaderView header(Qt::Horizontal);
    EXPECT_FALSE(KwApp_IsViewSkinable(&header));
    QWidget tagged;
    KwViewProps::SetTag(&tagged, -1);
    EXPECT_FALSE(KwApp_IsViewSkinable(&tagged));
    EXPECT_FALSE(KwApp_IsViewSkinable(nullptr));
}

TEST_F(SkinTest, PrepareViewSkipsTaggedBranchesAndControlInsides)
{
    QWidget root;
    auto* button = new QPushButton(&root);
    new QWidget(button);
    auto* skipped = new QWidget(&root);
    KwViewProps::SetTag(skipped, -100);
    new QWidget(skipped);
    auto* plain = new QWidget(&root);
    auto* deep = new QWidget(plain);
    std::vector<QWidget*> seen;
    KwApp_PrepareView(&root, [&](QWidget* v) { seen.push_back(v); });
    // A parent comes before its children and siblings come in the order they were created. The
    // button is visited but not the widget inside it, while the tagged widget is left out together
    // with its child.
    EXPECT_EQ(seen, (std::vector<QWidget*>{&root, button, plain, deep}));
    seen.clear();
    KwApp_PrepareView(&root, false, [&](QWidget* v) { seen.push_back(v); });
    // With false the walk stops at the view itself.
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(SkinTest, SkinAsCopiesTheLookOfTheSameKind)
{
    QLineEdit templ;
    templ.setGeometry(0, 0, 100, 44);
    QFont font = templ.font();
    font.setPointSize(21);
    templ.setFont(font);
    KwViewProps::ApplyTextColor(&templ, Qt::red);
    KwViewProps::ApplyBackgroundColor(&templ, Qt::blue);
    KwApp_SetViewBorder(&templ, Qt::green, 2, 6);
    QLineEdit field;
    field.setGeometry(5, 6, 80, 20);
    KwApp_SkinAs(&field, &templ);
    EXPECT_EQ(field.font().pointSize(), 21);
    EXPECT_EQ(KwViewProps::TextColor(&field), QColor(Qt::red));
    // Only the height is taken from the template, 44 in place of 20. Position and width remain the
    // field's own.
    EXPECT_EQ(field.geometry(), QRect(5, 6, 80, 44));
    QLabel label;
    KwApp_SkinAs(&label, &templ); // another kind: the background and the border only
    EXPECT_EQ(KwViewProps::BackgroundColor(&label), QColor(Qt::blue));
    EXPECT_NE(label.font().pointSize(), 21);
    // The casts give the list a single element type, which cannot be deduced from two different
    // pointer types.
    for (QWidget* view : {static_cast<QWidget*>(&field), static_cast<QWidget*>(&label)}) {
        const KwLayerRef layer = KwApp_GetViewLayer(view);
        EXPECT_EQ(layer->GetBorderColor(), QColor(Qt::green));
        EXPECT_FLOAT_EQ(layer->GetBorderWidth(), 2);
        EXPECT_FLOAT_EQ(layer->GetCornerRadius(), 6);
    }
}

namespace {

QColor Probe(QWidget& page, QPoint at)
{
    // Paints the page with its children and reads one pixel, so a check sees what is drawn and not
    // what a property claims. On the 80x80 page {5, 5} is bare paper and {40, 40} is the middle of
    // the box.
    return page.grab().toImage().pixelColor(at);
}

} // namespace

TEST_F(SkinTest, ARenderedPageShowsTheTableColoursLightAndDark)
{
    FakeRootPage root;
    auto page = std::make_unique<PaperPage>();
    page->resize(80, 80);
    FakePageFacts facts;
    facts.rootPage = [&]() -> QWidget* { return &root; };
    FakePageFacts::Install(facts);
    KwSkin::Install();
    page->show();

    KwApp_SetDarkSkinMode(0, false);
    KwApp_Skin(page.get());
    EXPECT_EQ(Rgba(Probe(*page, {5, 5})), "255,255,255,255");
    EXPECT_EQ(Rgba(Probe(*page, {40, 40})), "217,58,48,255");

    // Fixing the skin dark re-skins the open page, and every widget takes the dark palette.
    KwApp_SetDarkSkinMode(1, false);
    // KwApp_Skin is not called again: the change of mode has to reach the open page by itself.
    EXPECT_EQ(Rgba(Probe(*page, {5, 5})), "27,28,31,255");
    EXPECT_EQ(Rgba(Probe(*page, {40, 40})), "255,94,82,255");
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), KwApp_MakeColor("#UI-PAPER-2", kUnset));
    EXPECT_EQ(QApplication::palette().color(QPalette::Base), KwApp_MakeColor("#UI-PAPER-1", kUnset));
    EXPECT_GT(QApplication::palette().color(QPalette::WindowText).lightnessF(), 0.8);
    EXPECT_GT(QApplication::palette().color(QPalette::PlaceholderText).lightnessF(), 0.5);
    QLabel label(QStringLiteral("Showing"));
    EXPECT_EQ(label.palette().color(QPalette::WindowText),
              QApplication::palette().color(QPalette::WindowText));
    KwApp_SetDarkSkinMode(0, false);
    EXPECT_LT(QApplication::palette().color(QPalette::WindowText).lightnessF(), 0.2);
    EXPECT_GT(QApplication::palette().color(QPalette::Window).lightnessF(), 0.8);
    // Goes dark first, so that following the light desktop in the next step is a real change.
    KwApp_SetDarkSkinMode(1, false);

    // Following the desktop: a dark palette arriving while running re-skins it again.
    KwApp_SetDarkSkinMode(-1, false);
    EXPECT_EQ(Rgba(Probe(*page, {5, 5})), "255,255,255,255");
    const QPalette light = QApplication::palette();
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, Qt::white);
    QApplication::setPalette(dark);
    EXPECT_TRUE(KwApp_IsDarkSkinMode());
    // The page shows the table's dark paper, not the 30,30,30 of the new palette: the palette only
    // decides which variant is used.
    EXPECT_EQ(Rgba(Probe(*page, {5, 5})), "27,28,31,255");
    QApplication::setPalette(light);
    EXPECT_EQ(Rgba(Probe(*page, {5, 5})), "255,255,255,255");

    // The portal's colour scheme, where it states one, decides over the palette.
    KwSkin::SetDesktopColorScheme(1);
    // The palette is light at this point, so the dark result comes from the colour scheme alone.
    // With 0 the scheme states nothing and the palette decides again.
    EXPECT_EQ(Rgba(Probe(*page, {5, 5})), "27,28,31,255");
    KwSkin::SetDesktopColorScheme(0);
    EXPECT_EQ(Rgba(Probe(*page, {5, 5})), "255,255,255,255");
}

TEST_F(SkinTest, InstalledHooksServeTheCore)
{
    KwSkin::Install();
    KwApp_SetDarkSkinMode(0, false);
    EXPECT_EQ(Rgba(gAppAssetColorProvider("UI-GREEN-TINT")), "46,158,79,255");
    // An unknown name gives an invalid colour here, not the white of KwApp_MakeColor, so the
    // caller can tell that nothing was found.
    EXPECT_FALSE(gAppAssetColorProvider("NO-SUCH-COLOUR").isValid());
}

TEST_F(SkinTest, BaseColors)
{
    KwApp_InitSkinColors(Qt::yellow, QColor());
    EXPECT_EQ(KwApp_GetSkinBaseColors().paper, QColor(Qt::yellow));
    // The tint was passed as invalid, so it falls back to the blue tint made brighter by 1.3.
    EXPECT_EQ(KwApp_GetSkinBaseColors().tint, KwApp_MakeBrighterColor(KwApp_GetBlueTintColor(), 1.3f));
    EXPECT_EQ(KwApp_GetSkinBaseColors().white, QColor(Qt::white));
    KwApp_InitSkinColors(QColor(), Qt::red); // no paper: the reset
    EXPECT_EQ(Rgba(KwApp_GetSkinBaseColors().paper), "217,217,217,255");
}

TEST_F(SkinTest, DarkSkinDisabledMenuEntriesAreDimmedTextWithoutAnEtchedShadow)
{
    KwSkin::Install();
    KwApp_SetDarkSkinMode(1, false);
    // The same title enabled and disabled: the disabled one is drawn only where the enabled one has ink
    // (dimmer, not doubled by a lighter copy one pixel down and right).
    QMenu menu;
    QAction* enabled = menu.addAction(QStringLiteral("Export Watermarked Image"));
    QAction* disabled = menu.addAction(QStringLiteral("Export Watermarked Image"));
    disabled->setEnabled(false);
    // Gives the menu its size and lays out the entries, on which both the picture and the entries'
    // rectangles depend.
    menu.adjustSize();
    const QImage picture = menu.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal dpr = picture.devicePixelRatio();
    const auto inkOf = [&](QAction* action) {
        const QRect item = menu.actionGeometry(action);
        // Entry rectangles are in device-independent units and the picture in device pixels, so
        // they are scaled before pixels are read.
        const QRect pixels(item.topLeft() * dpr, item.size() * dpr);
        // Sampled just inside the entry's corner, away from the title, so that each entry is
        // measured against its own background.
        const QColor back = picture.pixelColor(pixels.topLeft() + QPoint(1, 1));
        std::vector<bool> ink(size_t(pixels.width() * pixels.height()));
        for (int y = 0; y < pixels.height(); ++y)
            for (int x = 0; x < pixels.width(); ++x) {
                const QColor c = picture.pixelColor(pixels.x() + x, pixels.y() + y);
                // The differences of the three channels are added: on a background of 27,28,31 a
                // pixel of 38,39,41 gives 11 + 11 + 10 = 32 and counts as ink, while 37,38,41
                // gives 30 and does not.
                ink[size_t(y * pixels.width() + x)] = std::abs(c.red() - back.red()) +
                                                          std::abs(c.green() - back.green()) +
                                                          std::abs(c.blue() - back.blue()) >
                                                      30;
            }
        return ink;
    };
    const std::vector<bool> plain = inkOf(enabled);
    const std::vector<bool> dimmed = inkOf(disabled);
    // The two entries are compared index by index, which needs rectangles of equal size.
    ASSERT_EQ(plain.size(), dimmed.size());
    size_t dimmedInk = 0, outside = 0;
    for (size_t i = 0; i < plain.size(); ++i) {
        dimmedInk += dimmed[i];
        // Counts ink of the disabled title where the enabled one has none, which is where a copy
        // shifted by a pixel would show.
        outside += dimmed[i] && !plain[i];
    }
    ASSERT_GT(dimmedInk, 50u) << "the disabled title is drawn";
    // Less than a twentieth may lie outside, which leaves room for differences in edge smoothing:
    // with 400 ink pixels 19 pass (380 < 400) and 20 fail.
    EXPECT_LT(outside * 20, dimmedInk) << outside << " of " << dimmedInk << " pixels lie beside the title";
    KwApp_SetDarkSkinMode(0, false);
}
