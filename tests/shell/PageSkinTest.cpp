#include "shell/MainPanel.h"
#include "shell/PageSkinRules.h"

#include "appkit/KwPage.h"
#include "appkit/KwSkin.h"
#include "appkit/KwSkinFonts.h"
#include "appkit/KwViewProps.h"
#include "core/KwDefs.h"
#include "core/KwSettings.h"
#include "media/ImageMetadataPanel.h"
#include "widgets/KwTableCell.h"
#include "widgets/KwTableView.h"

#include <QtCore/QDir>
#include <QtGui/QImage>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>

#include <gtest/gtest.h>

#include <memory>

using PageSkinRules::LabelRole;

namespace {

const char* RoleName(LabelRole role)
{
    switch (role) {
    case LabelRole::Primary: return "primary";
    case LabelRole::Secondary: return "secondary";
    case LabelRole::FinePrint: return "fine print";
    case LabelRole::Button: return "button";
    }
    return "?";
}

TEST(PageSkinRules, LabelRolesInA320WideCell)
{
    struct Case
    {
        double x, width, height;
        bool centred, italic;
        double size;
        int tag;
        LabelRole role;
    };
    const Case cases[] = {
        // Tag 1 is fine print wherever the label sits, tag 5 primary.
        {16, 200, 30, false, false, 17, 1, LabelRole::FinePrint},
        {270, 40, 14, false, false, 12, 1, LabelRole::FinePrint},
        {270, 40, 14, true, true, 12, 5, LabelRole::Primary},
        // At the right end (left 270, right 310) a label is minor; ending at 318 it is not.
        {270, 40, 14, false, false, 12, 0, LabelRole::FinePrint},
        {270, 48, 14, false, false, 12, 0, LabelRole::Secondary},
        // A 17-point label 30 high at 16, not centred, is primary; smaller, lower or italic it is not.
        {16, 200, 30, false, false, 17, 0, LabelRole::Primary},
        {16, 200, 30, false, false, 15, 0, LabelRole::Secondary},
        {16, 200, 18, false, false, 17, 0, LabelRole::Secondary},
        {16, 200, 30, false, true, 17, 0, LabelRole::FinePrint},
        {120, 200, 30, false, false, 17, 0, LabelRole::Secondary}, // starts beyond 0.35 of the width
        // Tag 4: secondary, unless large and not wide.
        {16, 200, 30, false, false, 17, 4, LabelRole::Primary},
        {16, 300, 30, true, false, 17, 4, LabelRole::Secondary},
        {16, 200, 14, false, false, 12, 4, LabelRole::Secondary},
        // Tag 2 is minor; tag 3 is button-like.
        {16, 200, 14, false, false, 12, 2, LabelRole::FinePrint},
        {16, 200, 14, false, false, 12, 3, LabelRole::Button},
        // Centred from inside the left half to the right edge: button-like; starting too far left: not.
        {100, 200, 14, true, false, 12, 0, LabelRole::Button},
        {40, 260, 14, true, false, 12, 0, LabelRole::Secondary},
        // A large centred label across the cell is wide: not primary.
        {16, 300, 30, true, false, 17, 0, LabelRole::Secondary},
        // A frame given with a negative width counts from its smaller edge.
        {310, -40, 14, false, false, 12, 0, LabelRole::FinePrint},
    };
    for (const Case& c : cases) {
        PageSkinRules::LabelFacts facts;
        facts.cellWidth = 320;
        facts.frame = QRectF(c.x, 5, c.width, c.height);
        facts.centred = c.centred;
        facts.italic = c.italic;
        facts.fontSize = c.size;
        facts.tag = c.tag;
        EXPECT_STREQ(RoleName(PageSkinRules::ChooseLabelRole(facts)), RoleName(c.role))
            << "x " << c.x << " width " << c.width << " height " << c.height << " size " << c.size << " tag "
            << c.tag << (c.centred ? " centred" : "") << (c.italic ? " italic" : "");
    }
}

TEST(PageSkinRules, CentringInCells)
{
    using PageSkinRules::CentringFacts;
    struct Case
    {
        const char* what;
        CentringFacts facts;
        bool positioned;
        double y, partnerY; // -1: left where it is
    };
    const QRectF label(16, 0, 200, 20);
    const Case cases[] = {
        {"a label with a partner below",
         {44, label, false, true, false, QRectF(16, 22, 190, 14)},
         true,
         11,
         28},
        {"a partner above leaves both",
         {44, label.translated(0, 20), false, true, false, QRectF(16, 2, 190, 14)},
         true,
         -1,
         -1},
        {"a lone label", {44, label, false, true, false, std::nullopt}, true, 12, -1},
        {"a label inside a control", {44, label, false, true, true, std::nullopt}, false, -1, -1},
        {"a switch in a 60-high cell",
         {60, QRectF(250, 5, 51, 31), false, false, false, std::nullopt},
         false,
         -1,
         -1},
        {"a text view in a 60-high cell",
         {60, QRectF(16, 0, 200, 40), true, false, false, std::nullopt},
         true,
         10,
         -1},
        {"a field 0 high counts 1",
         {44, QRectF(16, 0, 100, 0), false, false, false, std::nullopt},
         true,
         21.5,
         -1},
        {"a cell of exactly 50",
         {50, QRectF(250, 0, 51, 30), false, false, false, std::nullopt},
         true,
         10,
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PageSkinRules::Centring centring = PageSkinRules::CentreInCell(c.facts);
        EXPECT_EQ(centring.positioned, c.positioned);
        EXPECT_EQ(centring.y.value_or(-1), c.y);
        EXPECT_EQ(centring.partnerY.value_or(-1), c.partnerY);
    }
    // Partners: left edges less than 20 apart, widths less than 40, heights less than 25.
    EXPECT_TRUE(PageSkinRules::IsPartnerFrame(label, QRectF(35, 30, 239, 44)));
    EXPECT_FALSE(PageSkinRules::IsPartnerFrame(label, QRectF(36, 30, 200, 14)));
    EXPECT_FALSE(PageSkinRules::IsPartnerFrame(label, QRectF(16, 30, 240, 14)));
    EXPECT_FALSE(PageSkinRules::IsPartnerFrame(label, QRectF(16, 30, 200, 45)));
}

// A page with an inset table of two 44-high rows (a title with a subtitle below it; a fine-print note, a
// text field and a switch) and a 60-high row with a switch and a text view.
class SkinnedPage : public KwPage, public KwTableViewSource
{
public:
    SkinnedPage()
    {
        SetPageTitle(QStringLiteral("Skinned"));
        resize(360, 260);
        table = new KwTableView(this);
        table->setGeometry(20, 20, 320, 220);
        for (int row = 0; row < 3; ++row)
            cells.push_back(new KwTableCell(KwTableCell::Style::Default, QString(), this));
        QWidget* content = cells[0]->GetContentView();
        title = new QLabel(QStringLiteral("Watermark title"), content);
        title->setGeometry(16, 2, 200, 20);
        QFont large = title->font();
        large.setPointSizeF(KwSkinFonts::PointsOfPixels(17));
        title->setFont(large);
        subtitle = new QLabel(QStringLiteral("the subtitle under it"), content);
        subtitle->setGeometry(16, 24, 190, 14);
        content = cells[1]->GetContentView();
        note = new QLabel(QStringLiteral("note"), content);
        note->setGeometry(16, 4, 80, 14);
        KwViewProps::SetTag(note, 1);
        field = new QLineEdit(QStringLiteral("typed"), content);
        field->setGeometry(110, 0, 120, 26);
        toggle = new QCheckBox(content);
        toggle->setGeometry(260, 0, 40, 20);
        content = cells[2]->GetContentView();
        tallToggle = new QCheckBox(content);
        tallToggle->setGeometry(260, 3, 40, 20);
        text = new QPlainTextEdit(QStringLiteral("text"), content);
        text->setGeometry(16, 0, 200, 40);
        table->sectionHeaderHeight = 0;
        table->SetSource(this);
        table->ReloadData();
    }
    int NumberOfSections(KwTableView*) override { return 1; }
    int NumberOfRows(KwTableView*, int) override { return 3; }
    KwTableCell* CellForRow(KwTableView*, KwCellPath path) override { return cells[size_t(path.row)]; }
    float HeightForRow(KwTableView*, KwCellPath path) override { return path.row == 2 ? 60 : 44; }

    KwTableView* table = nullptr;
    std::vector<KwTableCell*> cells;
    QLabel *title = nullptr, *subtitle = nullptr, *note = nullptr;
    QLineEdit* field = nullptr;
    QCheckBox *toggle = nullptr, *tallToggle = nullptr;
    QPlainTextEdit* text = nullptr;
};

class PageSkinTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KwSkin::ResetForTesting();
        EXPECT_TRUE(KwFileDeleteSetting("dark-skin-ui"));
    }
    void TearDown() override
    {
        KwSkin::ResetForTesting();
        EXPECT_TRUE(KwFileDeleteSetting("dark-skin-ui"));
    }
    // The page skinned in the mode and drawn; the picture is kept for a look.
    QImage Skin(SkinnedPage& page, bool dark, const char* name)
    {
        KwApp_SetDarkSkinMode(dark ? 1 : 0, false);
        MainPanel::OnSkinPage(&page);
        const QImage image = page.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QString folder = QDir::temp().filePath(QStringLiteral("tessaro-skin"));
        QDir().mkpath(folder);
        image.save(QDir(folder).filePath(QString::fromLatin1(name)));
        return image;
    }
    static QColor Named(const char* name) { return KwApp_MakeColor(name, float(KW_UNSET)); }
    static bool Near(const QColor& a, const QColor& b)
    {
        return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
               std::abs(a.blue() - b.blue()) <= 3;
    }
    static std::string Text(const QColor& c) { return c.name().toStdString(); }
};

TEST_F(PageSkinTest, APageSkinnedLightAndDark)
{
    SkinnedPage page;
    struct Mode
    {
        bool dark;
        const char* file;
        QColor paper, cell;
    };
    const Mode modes[] = {{false, "light.png", QColor(0xF1, 0xF2, 0xF5), QColor(0xFF, 0xFF, 0xFF)},
                          {true, "dark.png", QColor(0x26, 0x28, 0x2C), QColor(0x22, 0x24, 0x28)}};
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.file);
        const QImage image = Skin(page, mode.dark, mode.file);
        // The page's paper round the inset table, the cell colour inside a row (right of its views).
        EXPECT_TRUE(Near(image.pixelColor(8, 8), mode.paper)) << Text(image.pixelColor(8, 8));
        EXPECT_TRUE(Near(image.pixelColor(20 + 290, 20 + 5), mode.cell)) << Text(image.pixelColor(310, 25));
        // The border of the inset table.
        const QColor edge = image.pixelColor(20, 130);
        EXPECT_FALSE(Near(edge, mode.paper) || Near(edge, mode.cell)) << Text(edge);
        // The title's text is drawn in the text colour of the mode: dark ink on light, light on dark.
        QColor ink = mode.cell;
        const QRect titleArea(page.title->mapTo(&page, QPoint(0, 0)), page.title->size());
        for (int y = titleArea.top(); y <= titleArea.bottom(); ++y)
            for (int x = titleArea.left(); x <= titleArea.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (std::abs(c.lightness() - mode.cell.lightness()) >
                    std::abs(ink.lightness() - mode.cell.lightness()))
                    ink = c;
            }
        EXPECT_GT(std::abs(ink.lightness() - mode.cell.lightness()), 100) << Text(ink);
        EXPECT_EQ(ink.lightness() < mode.cell.lightness(), !mode.dark);
        // Roles: the title primary, its partner below secondary, the tagged note fine print.
        EXPECT_EQ(page.title->font(), KwSkinFonts::GetFont("#UI-PRIMARY-FONT"));
        EXPECT_EQ(page.subtitle->font(), KwSkinFonts::GetFont("#UI-SECONDARY-FONT"));
        EXPECT_EQ(page.note->font(), KwSkinFonts::GetFont("#UI-FINEPRINT-FONT"));
        EXPECT_EQ(KwViewProps::TextColor(page.note), Named("#UI-HINT-TEXT-COLOR"));
        EXPECT_EQ(page.field->font().family(), KwSkinFonts::GetFont("#UI-INPUT-FONT").family());
        // The pair is centred as one entry in its 44-high row, the field and switch alone.
        EXPECT_EQ(KwViewProps::Frame(page.title).y(), 11);
        EXPECT_EQ(KwViewProps::Frame(page.subtitle).y(), 28);
        EXPECT_EQ(KwViewProps::Frame(page.field).y(), 9);
        EXPECT_EQ(KwViewProps::Frame(page.toggle).y(), 12);
        // In the 60-high row the switch stays; a text view asked to centre is centred all the same.
        EXPECT_EQ(KwViewProps::Frame(page.tallToggle).y(), 3);
        EXPECT_FALSE(MainPanel::CenterViewInItsCell(page.tallToggle));
        EXPECT_TRUE(MainPanel::CenterViewInItsCell(page.text));
        EXPECT_EQ(KwViewProps::Frame(page.text).y(), 10);
        EXPECT_TRUE(page.table->allowsSelection);
        EXPECT_FALSE(page.table->allowsMultipleSelection);
    }
}

TEST_F(PageSkinTest, ThePassLeavesTheMainPageAloneDuringABatch)
{
    MainPanel panel;
    MainPanel* const saved = gMainPanel;
    gMainPanel = &panel;
    panel.watermarkingBatchMode = true;
    KwViewProps::SetBackgroundColor(&panel, Qt::red);
    MainPanel::OnSkinPage(&panel);
    EXPECT_EQ(KwViewProps::BackgroundColor(&panel), QColor(Qt::red));
    panel.watermarkingBatchMode = false;
    MainPanel::OnSkinPage(&panel);
    EXPECT_EQ(KwViewProps::BackgroundColor(&panel), Named("#UI-PAPER-2"));
    gMainPanel = saved;
}

// The metadata list embedded in the photo's information page restyles itself when the pass reaches it, in
// either mode (a failed call by name would only be logged: the test's entry point fails on it).
TEST_F(PageSkinTest, TheEmbeddedMetadataListRestylesItself)
{
    ImageMetadataPanel page;
    page.catalystEmbeddedInInfoTab = true;
    page.resize(360, 300);
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        KwApp_SetDarkSkinMode(dark ? 1 : 0, false);
        MainPanel::OnSkinPage(&page);
        EXPECT_EQ(KwViewProps::BackgroundColor(&page), Named("#UI-PAPER-2"));
    }
}

} // namespace
