// The hidden-text editor docked in the window: the message and the count with its warning, the masked
// password kept out of every text but its own field and the record, the store file owner-only, the JPEG
// switch; and the export's answers with a hidden-text watermark active.
#include "NonDrawingEditorTest.h"

#include "editors/HiddenTextWatermarkPanel.h"

#include "appkit/KwAlert.h"
#include "core/KwSettings.h"
#include "shell/ExportDestinations.h"

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>

#include <sys/stat.h>

namespace {

// Drives the hidden-text editor through its widgets, then checks what the watermark record, the
// labels and the alerts hold. Open makes a new TYPE_STEGO watermark, optionally filled in by the
// caller, and hands back its editor. The tests type or click and then wait for the record or a
// widget to follow before they check the rest. The derived export fixture reuses this editor with
// an imported photo: the import must finish first, then the editor is closed, and only then does
// the export start and bring up its alert.
class HiddenTextEditorTest : public NonDrawingEditorTest
{
protected:
    HiddenTextWatermarkPanel* Open(const std::function<void(Watermark&)>& fill = {})
    {
        return OpenNew<HiddenTextWatermarkPanel>(Watermark::TYPE_STEGO, fill);
    }
    // Looks through all widgets of the application, so an alert is found whatever its parent; one
    // already answered but not yet destroyed is left out. The order of allWidgets says nothing
    // about which alert is newest, so callers that take last() rely on a single open alert.
    static QList<KwAlertPage*> OpenAlerts()
    {
        QList<KwAlertPage*> open;
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* alert = qobject_cast<KwAlertPage*>(widget); alert && !alert->HasPicked()) open << alert;
        return open;
    }
};

TEST_F(HiddenTextEditorTest, TheCountAndItsWarning)
{
    HiddenTextWatermarkPanel* editor = Open();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->GetHelpTopic(), 14);
    struct Case
    {
        QString typed;
        QString count;
        bool warning;
    };
    // 25 and 26 lie on either side of the warning's limit, and the two-unit case shows the count
    // padded to two digits. The final case must be one with a warning, because the click after the
    // loop needs the sign to be visible.
    const Case cases[] = {
        {QString(25, QLatin1Char('a')), QStringLiteral("25"), false},
        {QString(26, QLatin1Char('a')), QStringLiteral("26"), true},
        {QStringLiteral("\U0001F600"), QStringLiteral("02"), false}, // outside the basic plane: two units
        {QString(80, QLatin1Char('b')), QStringLiteral("80"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count.toStdString());
        TypeIntoView(editor->textBox, c.typed);
        // Neighbouring cases have different counts, so a label left over from the previous case
        // cannot end this wait early.
        ASSERT_TRUE(QTest::qWaitFor([&] { return editor->characterCountLabel->text() == c.count; }, 20000));
        EXPECT_EQ(editor->characterCountWarningImage->isVisible(), c.warning);
        EXPECT_TRUE(editor->characterCountLabel->isVisible());
        ASSERT_TRUE(QTest::qWaitFor([&] { return Record()->text.GetQString() == c.typed; }, 20000));
    }
    // The warning sign tells why.
    Click(editor->characterCountWarningImage);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !OpenAlerts().isEmpty(); }, 20000));
    KwAlertPage* alert = OpenAlerts().last();
    EXPECT_EQ(alert->GetSpec().title, QStringLiteral("Veilprint Length Warning"));
    EXPECT_TRUE(alert->GetSpec().message.startsWith("Using 25 characters or less"));
    EXPECT_TRUE(alert->GetSpec().message.contains("Up to 80 can be used"));
    alert->Cancel();

    // Cleared: the count hides and reads "00", the sign goes, the watermark is not valid.
    Click(editor->clearTextButton);
    // The label and the sign are checked below without another wait, so they have to change no
    // later than the record.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Record()->text.IsEmpty(); }, 20000));
    EXPECT_EQ(editor->characterCountLabel->text(), QStringLiteral("00"));
    EXPECT_FALSE(editor->characterCountLabel->isVisible());
    EXPECT_FALSE(editor->characterCountWarningImage->isVisible());
    EXPECT_FALSE(editor->ValidateWatermark());
}

TEST_F(HiddenTextEditorTest, ThePasswordStaysInItsFieldAndTheOwnersStoreFile)
{
    HiddenTextWatermarkPanel* editor = Open([](Watermark& w) { w.text = KwStr("Call me"); });
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->passwordTextBox->echoMode(), QLineEdit::Password);
    // Without a password the page says who can read the message.
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->noPasswordNote->isVisible(); }, 20000));
    EXPECT_TRUE(editor->noPasswordNote->text().contains("anyone"));

    // The accent, the space and the percent sign must reach the record unchanged. The searches
    // below look only for the plain start "s3cr", so they would also catch a copy that was cut
    // short or had its accent altered.
    const QString secret = QStringLiteral("s3cr\u00E9t 50%");
    TypeIntoField(editor->passwordTextBox, secret);
    // While it is typed, no undo text holds it.
    EXPECT_FALSE(editor->editTextUndo.contains(QStringLiteral("s3cr")));
    PressReturn(editor->passwordTextBox);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Record()->hiddenTextPassword.GetQString() == secret; }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->noPasswordNote->isVisible(); }, 20000));
    // Shown nowhere but masked in its own field.
    for (QWidget* widget : editor->findChildren<QWidget*>()) {
        EXPECT_FALSE(widget->toolTip().contains(QStringLiteral("s3cr")))
            << widget->objectName().toStdString();
        EXPECT_FALSE(widget->accessibleName().contains(QStringLiteral("s3cr")));
        EXPECT_FALSE(widget->accessibleDescription().contains(QStringLiteral("s3cr")));
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            EXPECT_FALSE(label->text().contains(QStringLiteral("s3cr")));
        }
    }
    // Checked a second time because Return has now committed the password, another moment at which
    // an undo text could be set.
    EXPECT_FALSE(editor->editTextUndo.contains(QStringLiteral("s3cr")));
    // In Password mode displayText gives the mask characters, while text() would give the password
    // itself.
    EXPECT_NE(editor->passwordTextBox->displayText(), secret);

    BarAction(editor, "inspectorDone")->trigger();
    store->Save();
    WaitForSave();
    // Shows that the file whose permissions are read next really has the password entry.
    ASSERT_TRUE(StoreText().contains("hiddenTextPassword"));
    struct stat info;
    // A failed stat leaves info unset, so the test has to stop here and not read the mode.
    ASSERT_EQ(::stat(WatermarkStore::GetSharedFilePath().GetQString().toUtf8().constData(), &info), 0);
    // The mask drops the file-type bits that st_mode also carries; 0600 is read and write for the
    // owner and nothing for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(HiddenTextEditorTest, TheJpegSwitch)
{
    HiddenTextWatermarkPanel* editor = Open([](Watermark& w) {
        w.text = KwStr("Hi");
        w.stegoForceJpegExport = true;
    });
    ASSERT_NE(editor, nullptr);
    // A click toggles whatever the box shows, so the filled-in value has to arrive there first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->stegoForceJpegExportCheck->isChecked(); }, 20000));
    // Taken as found, since a new watermark may already count as changed.
    const bool dirty = editor->IsWatermarkDirty();
    Click(editor->stegoForceJpegExportCheck);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Record()->stegoForceJpegExport; }, 20000));
    EXPECT_TRUE(editor->IsWatermarkDirty());
    Click(editor->stegoForceJpegExportCheck);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Record()->stegoForceJpegExport; }, 20000));
    // Two clicks restore the starting value, so the dirty state has to return as well and not stay
    // set by the clicks.
    EXPECT_EQ(editor->IsWatermarkDirty(), dirty);
}

// With the hidden text made in this editor active, the export warns before a photo that is not a JPEG
// and refuses to write a JPEG; neither alert names another operating system.
class HiddenTextExportTest : public HiddenTextEditorTest
{
protected:
    void SetUp() override
    {
        HiddenTextEditorTest::SetUp();
        (void)KwFileSaveNumSetting("suppress-warning-veilprint-needs-jpeg",
                                   0); // false also when the value was already stored
        // Answers at once with an empty path, so no dialog waits for a user, and notes that the
        // export got as far as asking for a file.
        ExportDestinations::SetSavePanel(
            [this](QWidget*, const QString&, const QString&, std::function<void(const QString&)> done) {
                savePanelShown = true;
                done(QString());
            });
    }
    void TearDown() override
    {
        // A test stopped by a failed ASSERT can leave its alert open.
        for (KwAlertPage* alert : OpenAlerts()) alert->Cancel();
        // The callback captures this fixture, so it must be gone before the fixture is destroyed.
        ExportDestinations::SetSavePanel(nullptr);
        EXPECT_TRUE(KwFileDeleteSetting("suppress-warning-veilprint-needs-jpeg"));
        HiddenTextEditorTest::TearDown();
    }
    // Imports a photo of the format, makes the hidden text in its editor and exports to a file; the
    // alert the export shows.
    KwAlertPage* Export(const char* name, const char* format)
    {
        // EXPECT is used throughout this method because ASSERT returns without a value and does
        // not compile here; failures reach the caller as a null alert.
        EXPECT_TRUE(folder.isValid());
        const QString path = folder.filePath(QString::fromUtf8(name));
        QImage pixels(120, 80, QImage::Format_RGB32);
        pixels.fill(QColor(200, 60, 60));
        EXPECT_TRUE(pixels.save(path, format, 90));
        page->CatalystOpenUrls({QUrl::fromLocalFile(path)});
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return page->HasPhotoToWatermark() && !page->catalystAwaitingPhotoImportCompletion; },
            20000));
        HiddenTextWatermarkPanel* editor = Open([](Watermark& w) {
            w.text = KwStr("Call me");
            w.stegoForceJpegExport = false;
        });
        if (!editor) return nullptr;
        BarAction(editor, "inspectorDone")->trigger();
        EXPECT_TRUE(Record()->selected);
        page->OnExportPhoto();
        KwAlertPage* alert = nullptr;
        // On a timeout alert stays null, and the caller's ASSERT_NE ends the test.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const auto open = OpenAlerts();
                alert = open.isEmpty() ? nullptr : open.last();
                return alert != nullptr;
            },
            60000));
        return alert;
    }
    static bool NamesAnotherSystem(const QString& text)
    {
        // The word boundaries keep "Mac" from matching inside "Machine"; the match is
        // case-sensitive.
        static const QRegularExpression systems(
            QStringLiteral("\\b(Mac|macOS|iOS|iPhone|iPad|Windows|Android)\\b"));
        return text.contains(systems);
    }

    QTemporaryDir folder;
    bool savePanelShown = false;
};

TEST_F(HiddenTextExportTest, APhotoThatIsNotAJpegIsWarnedAbout)
{
    KwAlertPage* warning = Export("map 50% off.png", "PNG");
    ASSERT_NE(warning, nullptr);
    EXPECT_TRUE(warning->GetSpec().message.contains("JPEG")) << warning->GetSpec().message.toStdString();
    // A leftover "%1" would mean that an argument was never filled in; the "50% off" in the file
    // name does not match it.
    EXPECT_FALSE(warning->GetSpec().message.contains("%1"));
    EXPECT_FALSE(NamesAnotherSystem(warning->GetSpec().title + warning->GetSpec().message));
    warning->Cancel();
    // Waits for the export to end, since before that an unopened save panel would prove nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->IsWatermarking(); }, 20000));
    EXPECT_FALSE(savePanelShown);
}

TEST_F(HiddenTextExportTest, AJpegIsRefused)
{
    KwAlertPage* refusal = Export("harbour.jpg", "JPEG");
    ASSERT_NE(refusal, nullptr);
    EXPECT_TRUE(refusal->GetSpec().title.contains("Veilprint")) << refusal->GetSpec().message.toStdString();
    // The refusal has to tell the user how to go on, not just that the export stopped.
    EXPECT_TRUE(refusal->GetSpec().message.contains("Deselect the Veilprint watermark"));
    EXPECT_FALSE(NamesAnotherSystem(refusal->GetSpec().title + refusal->GetSpec().message))
        << refusal->GetSpec().message.toStdString();
    refusal->Cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->IsWatermarking(); }, 20000));
    EXPECT_FALSE(savePanelShown);
}

} // namespace
