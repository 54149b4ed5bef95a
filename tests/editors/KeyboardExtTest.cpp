// The tool row under free-text inputs: the insertion rules as tables, and the row and its tag picker
// worked as a user works them (the symbol buttons, the context menu, choosing and leaving the picker).
#include "EditorTestFixture.h"
#include "ShellItemServicesScope.h"

#include "editors/EditorControls.h"
#include "editors/KeyboardExt.h"
#include "editors/TSCatalystTagPicker.h"

#include "appkit/KwAppSound.h"
#include "shell/AppSettingsPanel.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace {

TEST(KeyboardExtRules, SpacesAroundAnInsertion)
{
    struct Case
    {
        const char *before, *after, *text, *typed;
    };
    const Case cases[] = {
        {"word", "", "\u00A9", "\u00A9"}, // one character: never spaced
        {"word", "next", "\n", "\n"},     // the line feed too
        {"word", "", "%FNAM", " %FNAM"},  // after a word: a space in front
        {"word ", "", "%FNAM", "%FNAM"},  // after a blank: none
        {"", "next", "%FNAM", "%FNAM "},  // before a word: a space behind
        {"a", "b", "File Name: %FNAM", " File Name: %FNAM "},
        {"line\n", "\tx", "%WCNT", "%WCNT"},
        {"", "", "%WCNT", "%WCNT"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeyboardExt::SpacedInsertion(QString::fromUtf8(c.before), QString::fromUtf8(c.after),
                                               QString::fromUtf8(c.text)),
                  QString::fromUtf8(c.typed))
            << c.before << "|" << c.text;
}

TEST(KeyboardExtRules, TitledTagInsertion)
{
    struct Case
    {
        const char* before;
        bool titled;
        const char* typed;
    };
    const Case cases[] = {
        {"", false, "%YEAR"},
        {"Taken in", false, "%YEAR"},
        {"", true, "Year photo was taken: %YEAR"},
        {"Taken in", true, "Year photo was taken: %YEAR"},
        {"Year:", true, "%YEAR"},      // the text before already ends in a colon
        {"Year:  \n ", true, "%YEAR"}, // after trimming white space
        {"Year: x", true, "Year photo was taken: %YEAR"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeyboardExt::TagInsertion(QString::fromUtf8(c.before),
                                            QStringLiteral("Year photo was taken"), QStringLiteral("%YEAR"),
                                            c.titled),
                  QString::fromUtf8(c.typed))
            << c.before << " " << c.titled;
}

// A free-text input with its tool row in the main window, over a photo.
class KeyboardExtTest : public EditorTest
{
protected:
    ShellItemServicesScope shellItems;
    void SetUp() override
    {
        EditorTest::SetUp();
        const QString path = folder.filePath(QStringLiteral("50% off.jpg"));
        QImage image(320, 240, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        ASSERT_TRUE(image.save(path, "JPEG", 90));
        page->CatalystOpenUrls({QUrl::fromLocalFile(path)});
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return page->HasPhotoToWatermark() && !page->IsLoadingPhoto(); }, 30000));
        host = new QWidget(window.get(), Qt::Tool);
        auto* column = new QVBoxLayout(host);
        input = new QPlainTextEdit;
        column->addWidget(input);
        row = new KeyboardExt(input, true, true);
        row->SetChanged([this] { ++changes; });
        column->addWidget(row);
        host->resize(480, 200);
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
        host->activateWindow();
        input->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return input->hasFocus(); }, 20000));
    }
    void TearDown() override
    {
        delete host;
        EXPECT_TRUE(KwFileDeleteSetting(KeyboardExt::kInsertTitledKey));
        EXPECT_TRUE(KwFileDeleteSetting(KeyboardExt::kAssignedOnlyKey));
        EditorTest::TearDown();
    }
    void SetCaret(int position)
    {
        QTextCursor cursor = input->textCursor();
        cursor.setPosition(position);
        input->setTextCursor(cursor);
    }
    TSCatalystTagPicker* OpenPicker()
    {
        QTest::mouseClick(row->Button(1003), Qt::LeftButton);
        TSCatalystTagPicker* picker = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return (picker = window->findChild<TSCatalystTagPicker*>()) && picker->isVisible(); },
            20000));
        return picker;
    }
    static void Choose(TSCatalystTagPicker* picker, const QString& token)
    {
        const auto& rows = picker->FilteredRows();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].token == token) {
                QListWidgetItem* item = picker->list->item(int(i));
                picker->list->scrollToItem(item);
                QTest::mouseClick(picker->list->viewport(), Qt::LeftButton, {},
                                  picker->list->visualItemRect(item).center());
                return;
            }
        ADD_FAILURE() << "no row " << token.toStdString();
    }

    QTemporaryDir folder;
    QWidget* host = nullptr;
    QPlainTextEdit* input = nullptr;
    KeyboardExt* row = nullptr;
    int changes = 0;
};

TEST_F(KeyboardExtTest, SymbolsAndLineFeedsGoWhereTheCaretIs)
{
    QTest::keyClicks(input, QStringLiteral("Photo"));
    QTest::mouseClick(row->Button(1000), Qt::LeftButton);
    EXPECT_EQ(input->toPlainText(), "Photo\u00A9");
    EXPECT_TRUE(input->hasFocus());
    SetCaret(0);
    QTest::mouseClick(row->Button(1002), Qt::LeftButton);
    QTest::mouseClick(row->Button(1004), Qt::LeftButton);
    EXPECT_EQ(input->toPlainText(), "\u2122\nPhoto\u00A9");
    EXPECT_EQ(input->textCursor().position(), 2);
    EXPECT_EQ(changes, 3);
    // The same entries in the input's context menu.
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(5, 5),
                                input->viewport()->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(input->viewport(), &menuEvent);
    QMenu* menu = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }, 20000));
    auto* registered = menu->findChild<QAction*>(QStringLiteral("keyboardExtAction1001"));
    ASSERT_NE(registered, nullptr);
    EXPECT_NE(menu->findChild<QAction*>(QStringLiteral("keyboardExtAction1003")), nullptr);
    registered->trigger();
    menu->close();
    EXPECT_TRUE(input->toPlainText().contains("\u00AE")) << input->toPlainText().toStdString();
}

// A row as narrow as the narrowest inspector leaves shows every button whole: the worded ones move to a
// line of their own, and come back beside the symbols when there is room again.
TEST_F(KeyboardExtTest, ANarrowRowShowsEveryButtonWhole)
{
    for (const int width : {200, 480}) {
        host->resize(width, 200);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return row->width() < width && row->width() > width - 40; }, 20000));
        QCoreApplication::processEvents();
        for (int tag = 1000; tag <= 1004; ++tag) {
            QToolButton* button = row->Button(tag);
            EXPECT_GE(button->width(), button->sizeHint().width()) << width << " " << tag;
            EXPECT_TRUE(row->rect().contains(button->geometry())) << width << " " << tag;
        }
        EXPECT_EQ(row->IsOnTwoLines(), width == 200);
        EXPECT_GT(row->Button(1003)->y(), width == 200 ? row->Button(1000)->y() : -1);
    }
}

// The row's tock: 1104 for a typed insertion, 1105 when the tag picker comes up; none with the interface
// sounds switched off in the settings.
TEST_F(KeyboardExtTest, InsertionsAndThePickerTock)
{
    const double typed = KwApp_ResolveSound(1104), picked = KwApp_ResolveSound(1105);
    const auto count = [&](double sound) {
        return std::count(sounds.sounds.begin(), sounds.sounds.end(), sound);
    };
    QTest::mouseClick(row->Button(1000), Qt::LeftButton);
    EXPECT_EQ(count(typed), 1);
    sounds.Finish();
    TSCatalystTagPicker* picker = OpenPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(count(picked), 1);
    QTest::mouseClick(picker->findChild<QPushButton*>(QStringLiteral("tagCancelButton")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !picker->isVisible(); }, 20000));
    sounds.Finish();

    const bool wasOn = AppSettingsPanel::IsUISoundOn();
    AppSettingsPanel::ChangeAppSettings(
        [](AppSettings& settings) { settings.enableFeedbackSounds4 = false; });
    QTest::mouseClick(row->Button(1001), Qt::LeftButton);
    AppSettingsPanel::ChangeAppSettings(
        [wasOn](AppSettings& settings) { settings.enableFeedbackSounds4 = wasOn; });
    EXPECT_TRUE(input->toPlainText().contains("\u00AE"));
    EXPECT_EQ(count(typed), 1);
}

TEST_F(KeyboardExtTest, ATagFromThePickerFollowsTheRowsRules)
{
    // All tags, titled: the title is the description alone, without the photo's value; a space goes in
    // front after a word.
    (void)KwFileSaveNumSetting(KeyboardExt::kAssignedOnlyKey,
                               0); // false also when the value was already stored
    QTest::keyClicks(input, QStringLiteral("Shot"));
    TSCatalystTagPicker* picker = OpenPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_FALSE(picker->IsAvailableOnly());
    EXPECT_TRUE(picker->IncludesLabels());
    EXPECT_TRUE(picker->footerLabel->text().contains(QString::number(picker->FilteredRows().size())))
        << picker->footerLabel->text().toStdString();
    Choose(picker, QStringLiteral("%FNAM"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return input->toPlainText() != "Shot"; }, 20000));
    EXPECT_EQ(input->toPlainText(), "Shot File Name: %FNAM");

    // After a colon only the tag; titled off types the tag alone, and the choice is kept.
    input->setPlainText(QStringLiteral("Year:"));
    SetCaret(5);
    picker = OpenPicker();
    ASSERT_NE(picker, nullptr);
    Choose(picker, QStringLiteral("%YEAR"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return input->toPlainText() != "Year:"; }, 20000));
    EXPECT_EQ(input->toPlainText(), "Year: %YEAR");
    input->setPlainText(QString());
    picker = OpenPicker();
    ASSERT_NE(picker, nullptr);
    QTest::mouseClick(picker->includeLabels, Qt::LeftButton);
    Choose(picker, QStringLiteral("%YEAR"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !input->toPlainText().isEmpty(); }, 20000));
    EXPECT_EQ(input->toPlainText(), "%YEAR");
    EXPECT_EQ(KwFileLoadNumSetting(KeyboardExt::kInsertTitledKey, 1), 0);

    // Leaving the picker without a choice keeps the text and puts the selection back.
    input->setPlainText(QStringLiteral("keep this text"));
    QTextCursor cursor = input->textCursor();
    cursor.setPosition(5);
    cursor.setPosition(9, QTextCursor::KeepAnchor);
    input->setTextCursor(cursor);
    picker = OpenPicker();
    ASSERT_NE(picker, nullptr);
    QTest::mouseClick(picker->findChild<QPushButton*>(QStringLiteral("tagCancelButton")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !picker->isVisible(); }, 20000));
    EXPECT_EQ(input->toPlainText(), "keep this text");
    EXPECT_EQ(input->textCursor().selectedText(), "this");
    EXPECT_EQ(input->window()->focusWidget(), input);
}

TEST_F(KeyboardExtTest, AvailableOnlyHidesTagsWithoutAValueAndCountsTheRest)
{
    (void)KwFileSaveNumSetting(KeyboardExt::kAssignedOnlyKey,
                               1); // false also when the value was already stored
    TSCatalystTagPicker* picker = OpenPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->IsAvailableOnly());
    const size_t available = picker->FilteredRows().size();
    for (const TSCatalystTagRow& listed : picker->FilteredRows())
        EXPECT_NE(listed.token, "%GPS_LA") << "a photo without GPS data";
    EXPECT_TRUE(picker->footerLabel->text().contains(QString::number(available)));
    // All tags: more rows, the choice is kept.
    QTest::mouseClick(picker->availability->Segment(0), Qt::LeftButton);
    EXPECT_GT(picker->FilteredRows().size(), available);
    EXPECT_EQ(KwFileLoadNumSetting(KeyboardExt::kAssignedOnlyKey, 1), 0);
    EXPECT_FALSE(picker->footerLabel->text().contains(QString::number(available)));
    picker->cancel();
}

} // namespace
