// The QR-code watermark editor docked in the real window: the text typed and pasted, cut at a whole
// character, a text no code holds, the quiet zone, and a 2,000-byte code exported on a photo and read
// back by zbarimg.
#include "PictureExportTest.h"
#include "core/KwChildProgram.h"

#include "editors/QRCodeWatermarkPanel.h"

#include <QtCore/QFile>
#include <QtGui/QClipboard>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QToolButton>

namespace {

class QREditorTest : public PictureExportTest
{
protected:
    QRCodeWatermarkPanel* Open(const QString& text = QString())
    {
        return OpenNew<QRCodeWatermarkPanel>(Watermark::TYPE_QRCODE, [&](Watermark& w) {
            w.text = KwStr(text);
            w.colorR = w.colorG = w.colorB = 0;
            w.colorR2 = w.colorG2 = w.colorB2 = 1;
            w.qrBorderSize = 0.1f;
        });
    }
    // Pastes the text into the box with the keyboard, over what it holds.
    static void PasteInto(QPlainTextEdit* box, const QString& text)
    {
        QGuiApplication::clipboard()->setText(text);
        QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, QPoint(8, 8));
        ASSERT_TRUE(QTest::qWaitFor([&] { return box->hasFocus(); }, 20000));
        box->selectAll();
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    }
    QByteArray StoredPicture()
    {
        QFile file(WatermarkStore::GetWatermarkImagePath(Record()).GetQString());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(QREditorTest, TextPromptClearAndQuietZone)
{
    QRCodeWatermarkPanel* editor = Open();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->GetHelpTopic(), 8);
    EXPECT_FALSE(editor->imageView && editor->imageView->isVisible());
    EXPECT_TRUE(editor->textBoxPrompt->isVisible());
    EXPECT_FALSE(editor->clearTextButton->isVisible());
    EXPECT_FALSE(editor->ValidateWatermark());

    TypeIntoView(editor->textBox, QStringLiteral("https://example.com/50% off"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Record()->text == "https://example.com/50% off" && Record()->imageWidth > 0; }, 20000));
    EXPECT_FALSE(editor->textBoxPrompt->isVisible());
    EXPECT_TRUE(editor->clearTextButton->isVisible());
    EXPECT_TRUE(editor->ValidateWatermark());
    const float width = Record()->imageWidth;

    // The same text again makes no new code; one character more does.
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->IsSettled(); }, 20000));
    const int made = editor->codesMade;
    PasteInto(editor->textBox, QStringLiteral("https://example.com/50% off"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->IsTextApplyPending() && editor->IsSettled(); }, 20000));
    EXPECT_EQ(editor->codesMade, made);
    TypeText(editor->textBox, QStringLiteral("!"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->codesMade > made; }, 20000));

    // The quiet zone: "150" is clamped to the slider's maximum, and the code grows.
    TypeIntoField(editor->borderSizeEditBox, QStringLiteral("150"));
    PressReturn(editor->borderSizeEditBox);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Record()->qrBorderSize == 1.0f; }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Record()->imageWidth > width; }, 20000));

    Click(editor->clearTextButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Record()->text.IsEmpty(); }, 20000));
    EXPECT_TRUE(editor->textBoxPrompt->isVisible());
    EXPECT_FALSE(editor->ValidateWatermark());
}

// A text over the length limit is cut at a whole character and kept; a text no QR code holds says so and
// keeps the previous code.
TEST_F(QREditorTest, LongTextsAreCutAtAWholeCharacterAndKeepThePreviousCode)
{
    QRCodeWatermarkPanel* editor = Open(QStringLiteral("hello"));
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Record()->imageWidth > 0; }, 20000));
    const QByteArray code = StoredPicture();
    ASSERT_FALSE(code.isEmpty());
    EXPECT_FALSE(editor->tooLongLabel->isVisible());

    // Exactly the limit: kept whole.
    const QString exact(QRCodeWatermarkPanel::kMaxTextBytes, QLatin1Char('a'));
    PasteInto(editor->textBox, exact);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Record()->text.GetQString().size() == exact.size(); }, 60000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->tooLongLabel->isVisible(); }, 20000));
    EXPECT_EQ(StoredPicture(), code);
    EXPECT_EQ(Record()->text.GetQString(), exact);

    // One two-byte character across the limit: the character goes whole, the text before it stays.
    const QString over =
        QString(QRCodeWatermarkPanel::kMaxTextBytes - 1, QLatin1Char('b')) + QStringLiteral("é");
    PasteInto(editor->textBox, over);
    const QString kept(QRCodeWatermarkPanel::kMaxTextBytes - 1, QLatin1Char('b'));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Record()->text.GetQString() == kept; }, 60000));
    EXPECT_EQ(editor->textBox->toPlainText(), kept);
    EXPECT_TRUE(editor->tooLongLabel->isVisible());
    EXPECT_EQ(StoredPicture(), code);
    EXPECT_GT(Record()->imageWidth, 0);

    // A text that fits again: a new code, and the note goes.
    PasteInto(editor->textBox, QStringLiteral("short again"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->tooLongLabel->isVisible(); }, 20000));
    EXPECT_NE(StoredPicture(), code);
}

// A 2,000-byte text typed in the editor, the photo exported, and the code read back from the photo.
TEST_F(QREditorTest, ACodeOf2000BytesReadsBackFromTheExportedPhoto)
{
    KwChildProgram zbar;
    zbar.program = QStringLiteral("zbarimg");
    ASSERT_FALSE(zbar.ResolvedPath().isEmpty()) << "zbarimg (zbar-tools) is needed";
    OpenPhoto(QSize(1600, 1600), QColor(180, 200, 220));
    QRCodeWatermarkPanel* editor = Open();
    ASSERT_NE(editor, nullptr);
    QString text;
    for (int i = 0; text.toUtf8().size() < 2000; ++i)
        text += QStringLiteral("Tessaro line %1: 50% off & more; ").arg(i);
    text = QString::fromUtf8(text.toUtf8().left(2000));
    ASSERT_EQ(text.toUtf8().size(), 2000);
    PasteInto(editor->textBox, text);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Record()->text.GetQString() == text && Record()->imageWidth > 0; }, 30000));
    EXPECT_FALSE(editor->tooLongLabel->isVisible());
    Record()->imageScale = 0.875f;
    Record()->imageTinted = false;
    Record()->horPosPin = Record()->verPosPin = 2;
    Record()->shadow = false;
    Record()->opacity = 1;
    editor->UpdateMetricsUI(false);
    GrabForLooking(QStringLiteral("qr-editor.png"));
    BarAction(editor, "inspectorDone")->trigger();
    ASSERT_TRUE(Record()->selected);

    const QString exported = ExportPhoto();
    ASSERT_FALSE(exported.isEmpty());
    KeepForLooking(exported, QStringLiteral("qr-export.png"));
    zbar.arguments = QStringList{QStringLiteral("-q"), QStringLiteral("--raw"), exported};
    zbar.timeoutMs = 60000;
    const KwChildProgramResult read = zbar.Run();
    ASSERT_TRUE(read.finished);
    QByteArray decoded = read.output;
    if (decoded.endsWith('\n')) decoded.chop(1);
    EXPECT_EQ(decoded, text.toUtf8());
}

} // namespace
