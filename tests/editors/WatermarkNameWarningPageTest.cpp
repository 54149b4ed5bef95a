// The name warning of the editor page: the sign beside the name, and the dialog it opens, clicked and read
// as the user does, with names of every sort. The dialog's picture goes to TESSARO_EDITORS_PNG_DIR when it
// is set.
#include "EditorTestFixture.h"

#include "editors/WatermarkNameWarningPage.h"

#include "appkit/KwAppAnimation.h"
#include "appkit/KwMessageDialog.h"
#include "core/KwLocalize.h"
#include "model/WatermarkStore.h"
#include "shell/AppSettingsPanel.h"

#include <QtCore/QDir>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QToolButton>

namespace {

class NameWarningTest : public EditorTest
{
protected:
    void TearDown() override
    {
        AppSettingsPanel::ChangeAppSettings([](AppSettings& s) { s.warnAboutGenericNames = true; });
        EditorTest::TearDown();
    }
    WatermarkPropsPanel* OpenNamed(const QString& name, bool sample = false)
    {
        Watermark* record = store->NewWatermark(Watermark::TYPE_TEXT);
        record->name = KwStr(name);
        record->isDefault = sample;
        return OpenEditor(record->id);
    }
    // The sign's state once the editor has settled.
    static bool Warns(WatermarkPropsPanel* editor)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return editor->IsSettled(); }, 20000));
        return editor->nameWarningIcon->isVisible();
    }
};

TEST_F(NameWarningTest, TheSignOpensTheDialogThatNamesTheWatermark)
{
    // A placeholder name with characters a name may hold: a percent sign, markup, quotes, "%1" itself.
    const QString name = QString::fromUtf8("Your Watermark Name 50% <b>\"%1\" & Caf\u00E9");
    WatermarkPropsPanel* editor = OpenNamed(name);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->nameWarningIcon->isVisible(); }, 20000));

    QTest::mouseClick(editor->nameWarningIcon, Qt::LeftButton);
    auto* dialog = qobject_cast<WatermarkNameWarningPage*>(KwApp_GetMessageBoxView());
    ASSERT_NE(dialog, nullptr);
    QString expected = KwLocalize(QStringLiteral("sWc-kM-pdZ.text"));
    ASSERT_TRUE(expected.contains(QLatin1String("%1")));
    expected.replace(QLatin1String("%1"), name);
    EXPECT_EQ(dialog->GetTextView()->toPlainText(), expected);
    // Grown to show all of its text.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !KwApp_DoesViewAnimate(dialog, nullptr); }, 20000));
    EXPECT_EQ(dialog->GetTextView()->verticalScrollBar()->maximum(), 0);
    if (qEnvironmentVariableIsSet("TESSARO_EDITORS_PNG_DIR"))
        dialog->grab().save(QDir(qEnvironmentVariable("TESSARO_EDITORS_PNG_DIR"))
                                .filePath(QStringLiteral("name-warning.png")));

    // OK closes it; the record keeps its name.
    QTest::mouseClick(dialog->GetOkButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return KwApp_GetMessageBoxView() == nullptr; }, 20000));
    EXPECT_EQ(editor->LiveWatermark()->name.GetQString(), name);

    // A name of its own takes the sign away; a name typed away brings it back.
    TypeInto(editor->nameTextBox, QStringLiteral("Studio logo"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->nameWarningIcon->isVisible(); }, 20000));
    editor->nameTextBox->selectAll();
    QTest::keyClick(editor->nameTextBox, Qt::Key_Backspace);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->nameWarningIcon->isVisible(); }, 20000));
}

TEST_F(NameWarningTest, WhenTheSignShows)
{
    const struct
    {
        const char* name;
        bool sample;
        bool warningsOn;
        bool warns;
    } rows[] = {
        {"Studio logo", false, true, false},
        {"YOUR WATERMARK NAME", false, true, true},
        {"your watermark name 2", false, true, true},
        // A built-in sample keeps its generic name without a warning.
        {"YOUR WATERMARK NAME", true, true, false},
        // Off in the settings: never.
        {"YOUR WATERMARK NAME", false, false, false},
    };
    for (const auto& row : rows) {
        AppSettingsPanel::ChangeAppSettings(
            [&](AppSettings& s) { s.warnAboutGenericNames = row.warningsOn; });
        WatermarkPropsPanel* editor = OpenNamed(QString::fromUtf8(row.name), row.sample);
        ASSERT_NE(editor, nullptr) << row.name;
        EXPECT_EQ(Warns(editor), row.warns)
            << row.name << " sample " << row.sample << " on " << row.warningsOn;
        page->ResetCatalystInspector();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return Inspector()->GetTopPage() == page->GetCatalystInspectorPlaceholder(); }, 20000));
    }
}

} // namespace
