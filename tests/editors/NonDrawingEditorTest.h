#pragma once

#include "EditorTestFixture.h"

#include "model/WatermarkStore.h"

#include <QtWidgets/QPlainTextEdit>

// The editors of the kinds that draw nothing (hidden text, metadata, export options) docked in the real
// window: their drawing rows are hidden, so a page counts as shown once its first own control is laid out.
class NonDrawingEditorTest : public EditorTest
{
protected:
    // A new record of the kind, named, with the fields the test sets, opened in its editor.
    template <class Page>
    Page* OpenNew(int32_t type, const std::function<void(Watermark&)>& fill = {})
    {
        Watermark* record = store->NewWatermark(type);
        EXPECT_NE(record, nullptr);
        if (!record) return nullptr;
        record->name = KwStr("Mine");
        if (fill) fill(*record);
        id = record->id;
        page->OpenEditWatermarkPanel(store->FindWatermark(id));
        QCoreApplication::processEvents();
        return Shown<Page>();
    }
    template <class Page>
    Page* Shown()
    {
        KwNavPage* nav = Inspector();
        Page* editor = nav ? qobject_cast<Page*>(nav->GetTopPage()) : nullptr;
        EXPECT_NE(editor, nullptr);
        if (!editor) return nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return editor->isVisible() && editor->nameTextBox && editor->nameTextBox->width() > 50; },
            20000));
        return editor;
    }
    Watermark* Record() { return store->FindWatermark(id); }
    // Clicks the control as a user does.
    static void Click(QWidget* control)
    {
        ASSERT_NE(control, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return control->isVisible(); }, 20000));
        QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
    }
    // Key presses for each character of the text, any character (a line feed is the Return key).
    static void TypeText(QWidget* widget, const QString& text)
    {
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] == QLatin1Char('\n')) {
                QTest::keyClick(widget, Qt::Key_Return);
                continue;
            }
            const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, text.mid(i, length), Qt::NoModifier);
            i += length - 1;
        }
    }
    // Clicks into a one-line field, selects what it holds and types, as a user does.
    static void TypeIntoField(QLineEdit* field, const QString& text)
    {
        QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(4, field->height() / 2));
        ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, 20000));
        field->selectAll();
        TypeText(field, text);
    }
    // Clicks into a text view, selects what it holds and types, as a user does.
    static void TypeIntoView(QPlainTextEdit* view, const QString& text)
    {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(8, 8));
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->hasFocus(); }, 20000));
        view->selectAll();
        TypeText(view, text);
    }

    double id = 0;
};
