// The text effects lab: its render, its saved experiment and the page as the text editor opens it (by its
// registered name, with the photo, text, font and colour as properties).
#include "shell/TSTextEffectsLab.h"
#include "ShellTestUtil.h"
#include "core/KwChildProgram.h"

#include "shell/AppMain.h"
#include "shell/KwShellInstall.h"
#include "shell/ShellSettingsTable.h"

#include "appkit/KwPagePresentation.h"

#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>
#include <QtGui/QFontDatabase>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QSlider>

#include <gtest/gtest.h>

#include <memory>

namespace {

QImage Photo()
{
    QImage photo(900, 600, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x) photo.setPixel(x, y, qRgb(x * 255 / 900, 120, y * 255 / 600));
    return photo;
}

QFont BoldFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setWeight(QFont::Bold);
    return font;
}

int ChangedPixels(const QImage& a0, const QImage& b0, QRect* bounds = nullptr)
{
    const QImage a = a0.convertToFormat(QImage::Format_RGB32), b = b0.convertToFormat(QImage::Format_RGB32);
    int changed = 0;
    QRect box;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                ++changed;
                box |= QRect(x, y, 1, 1);
            }
    if (bounds) *bounds = box;
    return changed;
}

// Saves a picture where a person can look at it, when TESSARO_SHELL_PNG_DIR names a folder.
void KeepLabPicture(const QImage& image, const QString& name)
{
    const QString folder = qEnvironmentVariable("TESSARO_SHELL_PNG_DIR");
    if (!folder.isEmpty()) image.save(folder + "/" + name + ".png");
}

} // namespace

// Surface "None" and an empty text give the background itself; an engraved text changes only the pixels
// of its letters, placed where the position says and shrunk to fit.
TEST(TSLabRenderTest, TheReliefStaysInsideTheLetters)
{
    const QImage photo = Photo();
    TSReliefRecipe recipe;
    recipe.surface = 0;
    EXPECT_EQ(ChangedPixels(TSLabRender(photo, "Tessaro+", BoldFont(), Qt::white, recipe), photo), 0);
    recipe.surface = 1;
    EXPECT_EQ(ChangedPixels(TSLabRender(photo, QString(), BoldFont(), Qt::white, recipe), photo), 0);
    EXPECT_TRUE(TSLabRender(QImage(), "Tessaro+", BoldFont(), Qt::white, recipe).isNull());

    // Engraved, at the left edge: the changed pixels lie in the text's place.
    recipe.softness = 1;
    recipe.horizontal = 5;
    QRect bounds;
    const QImage engraved = TSLabRender(photo, "Tessaro+", BoldFont(), Qt::white, recipe);
    ASSERT_EQ(engraved.size(), photo.size());
    EXPECT_GT(ChangedPixels(engraved, photo, &bounds), 2000);
    EXPECT_LT(bounds.left(), 40);
    EXPECT_LT(bounds.right(), 900 * 0.88 + 10);
    EXPECT_GT(bounds.top(), 600 * 0.3);
    EXPECT_LT(bounds.bottom(), 600 * 0.7);
    KeepLabPicture(engraved, "lab-engraved");

    // A very long text is shrunk to 88 % of the width.
    recipe.horizontal = 50;
    const QImage shrunk = TSLabRender(photo, QString(60, QLatin1Char('W')), BoldFont(), Qt::white, recipe);
    ChangedPixels(shrunk, photo, &bounds);
    EXPECT_LE(bounds.width(), int(900 * 0.88) + 4);
    EXPECT_GT(bounds.width(), 900 * 0.6);
}

// The presets rendered by the program's own test switch, one picture each.
TEST(TSLabRenderTest, TheProgramsTestRenderWritesThePresets)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    KwChildProgram program;
    program.program = QStringLiteral(TESSARO_PROGRAM_PATH);
    program.arguments = QStringList{QString::fromLatin1(TSTextEffectsLab::kCiTestOption), folder.path()};
    program.environment = QStringList{QStringLiteral("ASAN_OPTIONS=") + qEnvironmentVariable("ASAN_OPTIONS") +
                                      QStringLiteral(":detect_leaks=0")};
    program.timeoutMs = 120000;
    const KwChildProgramResult ran = program.Run();
    ASSERT_TRUE(ran.finished);
    EXPECT_EQ(ran.exitCode, 0) << ran.errors.toStdString();
    QImage previous;
    for (int preset = 0; preset < 4; ++preset) {
        const QImage image(folder.filePath(QStringLiteral("ts-effects-lab-preset-%1.png").arg(preset)));
        ASSERT_EQ(image.size(), QSize(1200, 800)) << preset;
        EXPECT_NE(image, previous);
        previous = image;
        KeepLabPicture(image, QStringLiteral("lab-preset-%1").arg(preset));
    }
}

class TextEffectsLabTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KwShell_Install();
        TessaroNameApplication(); // the user defaults are the application's
        (void)ShellSettingsTable::kTextReliefRecipe.Delete();
    }
    void TearDown() override
    {
        lab.reset();
        (void)ShellSettingsTable::kTextReliefRecipe.Delete();
    }
    // The page as the text editor makes it: by name, with the properties, then shown.
    void Open(const QString& text = QStringLiteral("© Ann"))
    {
        ASSERT_TRUE(KwApp_IsPageRegistered(QStringLiteral("TSTextEffectsLab")));
        lab.reset(dynamic_cast<TSTextEffectsLab*>(KwApp_LoadPage(QStringLiteral("TSTextEffectsLab"))));
        ASSERT_NE(lab, nullptr);
        lab->setProperty("labPhoto", Photo());
        lab->setProperty("labText", text);
        lab->setProperty("labColor", QColor(200, 30, 30));
        lab->resize(1120, 820);
        lab->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return lab->GetRenderCount() >= 1; }, 20000));
    }
    void SaveRecipe(const QJsonObject& saved)
    {
        ASSERT_TRUE(ShellSettingsTable::kTextReliefRecipe.Set(
            QString::fromUtf8(QJsonDocument(saved).toJson(QJsonDocument::Compact))));
    }

    std::unique_ptr<TSTextEffectsLab> lab;
};

// Opened from the editor: the text, a 900 x 600 background from the photo, preset 0, the captions, and a
// preview; a slider deselects the preset; two changes within the delay give one render.
TEST_F(TextEffectsLabTest, OpensWithTheEditorsTextAndRenders)
{
    Open();
    EXPECT_EQ(lab->GetTextField()->text(), QStringLiteral("© Ann"));
    EXPECT_EQ(lab->GetBackground().size(), QSize(900, 600));
    EXPECT_EQ(lab->GetChoice(TSTextEffectsLab::Preset)->checkedId(), 0);
    EXPECT_EQ(lab->GetCaption(0)->text(), QStringLiteral("Strength: 65%"));
    EXPECT_EQ(lab->GetCaption(4)->text(), QStringLiteral("Light direction: 135.0°"));
    EXPECT_EQ(lab->GetCaption(9)->text(), QStringLiteral("Text size: 18.0%"));
    EXPECT_FALSE(lab->GetResult().isNull());
    EXPECT_TRUE(lab->GetStatus()->text().startsWith(QStringLiteral("Preview: ")));
    KeepLabPicture(lab->grab().toImage(), "lab-page");

    const int renders = lab->GetRenderCount();
    lab->GetSlider(0)->setValue(30);
    lab->GetSlider(9)->setValue(2500);
    EXPECT_EQ(lab->GetChoice(TSTextEffectsLab::Preset)->checkedId(), -1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return lab->GetRenderCount() > renders; }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !lab->IsRenderPending(); }, 20000));
    ASSERT_TRUE(WaitForQueuedTasks());
    EXPECT_EQ(lab->GetRenderCount(), renders + 1);
    lab->GetChoice(TSTextEffectsLab::Preset)->button(2)->click();
    EXPECT_EQ(lab->GetChoice(TSTextEffectsLab::Preset)->checkedId(), 2);
    EXPECT_DOUBLE_EQ(lab->GetValue(1), 10);

    // Closing drops an answer still on its way.
    lab->GetSlider(0)->setValue(50);
    lab->onClose();
    const int closedAt = lab->GetRenderCount();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !lab->IsRenderPending(); }, 20000));
    ASSERT_TRUE(WaitForQueuedTasks());
    EXPECT_EQ(lab->GetRenderCount(), closedAt);
}

// An empty text shows "Tessaro+"; without a photo the background is a light 1200 x 800 picture.
TEST_F(TextEffectsLabTest, EmptyTextAndNoPhoto)
{
    lab = std::make_unique<TSTextEffectsLab>();
    lab->Start(QImage(), QString(), QFont(), QColor());
    EXPECT_EQ(lab->GetTextField()->text(), QStringLiteral("Tessaro+"));
    ASSERT_EQ(lab->GetBackground().size(), QSize(1200, 800));
    EXPECT_EQ(lab->GetBackground().pixel(10, 10), qRgb(224, 224, 224));
}

// The saved experiment: saved and restored; a wrong version or 11 values are ignored; a string as fifth
// value keeps the first four; a strength of 5 comes back as 1 and a colour component of -0.2 as 0.
TEST_F(TextEffectsLabTest, TheSavedExperiment)
{
    Open();
    lab->GetSlider(1)->setValue(700);
    QTest::keyClicks(lab->GetTextField(), QStringLiteral(" x"));
    lab->onSave();
    EXPECT_EQ(
        lab->GetStatus()->text(),
        QStringLiteral("Experiment saved for the next visit. Your watermark and exports are unchanged."));
    const QJsonObject saved =
        QJsonDocument::fromJson(ShellSettingsTable::kTextReliefRecipe.Get().toUtf8()).object();
    EXPECT_EQ(saved.value("version").toInt(), 1);
    EXPECT_EQ(saved.value("values").toArray().size(), 12);
    EXPECT_EQ(saved.value("text").toString(), QStringLiteral("© Ann x"));
    lab.reset();
    Open();
    EXPECT_DOUBLE_EQ(lab->GetValue(1), 7);
    EXPECT_EQ(lab->GetTextField()->text(), QStringLiteral("© Ann x"));
    EXPECT_EQ(lab->GetChoice(TSTextEffectsLab::Preset)->checkedId(), -1);

    QJsonArray values;
    for (double v : {5.0, 9.0, 3.0, 2.0, 200.0, 30.0, 0.5, 0.5, 0.5, 20.0, 40.0, 60.0}) values.append(v);
    struct Case
    {
        QJsonObject saved;
        double strength, depth, bevel, direction;
    };
    QJsonArray eleven = values;
    eleven.removeLast();
    QJsonArray fifthString = values;
    fifthString[4] = "x";
    const Case cases[] = {
        {{{"version", 2}, {"values", values}}, 0.65, 3, 2, 135},
        {{{"version", 1}, {"values", eleven}}, 0.65, 3, 2, 135},
        {{{"version", 1}, {"values", fifthString}}, 1, 9, 3, 135},
        {{{"version", 1}, {"values", values}, {"color", QJsonArray{-0.2, 0.5, 2}}}, 1, 9, 3, 200},
    };
    for (const Case& c : cases) {
        lab.reset();
        SaveRecipe(c.saved);
        Open();
        EXPECT_DOUBLE_EQ(lab->GetValue(0), c.strength);
        EXPECT_DOUBLE_EQ(lab->GetValue(1), c.depth);
        EXPECT_DOUBLE_EQ(lab->GetValue(2), c.bevel);
        EXPECT_DOUBLE_EQ(lab->GetValue(4), c.direction);
    }
    const QJsonArray color = lab->savedRecipe().value("color").toArray();
    EXPECT_DOUBLE_EQ(color[0].toDouble(), 0);
    EXPECT_DOUBLE_EQ(color[2].toDouble(), 1);
}
