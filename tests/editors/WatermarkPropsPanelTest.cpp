// The base editor page with a fake kind editor docked in the real window's inspector: creating, editing,
// committing and cancelling, the placeholder names, the Done button's title, typed text that is not a
// number, and an editor left open while the store changes underneath it.
#include "EditorTestFixture.h"
#include "shell/HelpPanel.h"

#include <QtWidgets/QToolButton>

#include "editors/EditorFieldInfo.h"

#include "canvas/CanvasView.h"
#include "core/KwCommonWords.h"
#include "core/KwFile.h"
#include "imaging/KwImage.h"
#include "model/WatermarkKind.h"
#include "model/WatermarkStore.h"

#include <QtCore/QFile>
#include <QtGui/QImage>
#include <QtWidgets/QLineEdit>

#include <cmath>

// A kind editor of its own rows: the text (free text) and the font size with a slider and a box.
class FakeKindPage : public WatermarkPropsPanel
{
    Q_OBJECT
public:
    void OnInitPage() override
    {
        WatermarkPropsPanel::OnInitPage();
        watermarkType = Watermark::TYPE_TEXT;
    }
    void UpdateControls() override
    {
        WatermarkPropsPanel::UpdateControls();
        Watermark* record = LiveWatermark();
        if (!record) return;
        SyncTextEditControlValue(&record->text, textBox);
        SyncNumericControlValue(&record->textFontSize, sizeSlider, sizeTexter, nullptr);
    }
    void InquireSliders() override
    {
        WatermarkPropsPanel::InquireSliders();
        if (Watermark* record = LiveWatermark(); record && sizeSlider->IsTracked())
            record->textFontSize = InquireSlider(sizeSlider, nullptr);
    }
    QLineEdit* textBox = nullptr;
    EditorSlider* sizeSlider = nullptr;
    QLineEdit* sizeTexter = nullptr;

protected:
    void AddKindRows() override
    {
        textBox = new QLineEdit;
        textBox->setObjectName(QStringLiteral("kindTextBox"));
        AddRow(QStringLiteral("EDITOR > NAME"), {textBox});
        sizeSlider = new EditorSlider;
        sizeSlider->SetRange(0, 10);
        sizeTexter = new QLineEdit;
        sizeTexter->setObjectName(QStringLiteral("kindSizeTexter"));
        AddRow(QStringLiteral("EDITOR > SHADOW"), {sizeSlider, sizeTexter});
    }
};

namespace {

class EditorPageTest : public EditorTest
{
protected:
    void RegisterKindPages() override
    {
        KwEditors_RegisterKindPage(Watermark::TYPE_TEXT, [] { return new FakeKindPage; });
    }
    FakeKindPage* Fake() { return DockedEditor<FakeKindPage>(); }
};

TEST_F(EditorPageTest, TheInstallRegistersEveryKindsPage)
{
    for (int type = 1; type <= 14; ++type)
        EXPECT_TRUE(KwApp_IsPageRegistered(WatermarkPropsPanel::EditorPageOfKind(type))) << type;
    // The page names go back to their kinds, the two older names included.
    EXPECT_EQ(WatermarkPropsPanel::KindOfEditorPage("PhotoFilterWatermarkPanel"), 12);
    EXPECT_EQ(WatermarkPropsPanel::KindOfEditorPage("LinesWatermarkPanel"), 13);
    EXPECT_EQ(WatermarkPropsPanel::KindOfEditorPage("CensorWatermarkPage"), 14);
    EXPECT_EQ(WatermarkPropsPanel::KindOfEditorPage("textwatermarkpanel"), 0);
    // Installing again keeps the pages registered first.
    KwEditors_Install();
    auto* made = qobject_cast<FakeKindPage*>(KwApp_LoadPage(QStringLiteral("TextWatermarkPanel")));
    EXPECT_NE(made, nullptr);
    delete made;
}

void StampDefaults(Watermark& record, const KwStr&)
{
    record.imageScale = 0.25f;
    record.opacity = 1;
}

// A kind added through its descriptor alone, with no page of its own: its editor page, the older name
// kept for it and its help topic come from the descriptor.
const WatermarkKind kStampKind{
    .type = 22,
    .storeName = "STAMP",
    .genericName = "My Stamp Watermark",
    .defaultNameKey = "WATERMARK > DEFAULT-NAME > BITMAP",
    .iconName = "GraphicWatermark",
    .drawing = WatermarkDrawing::Picture,
    .picture = WatermarkPictureSource::OwnFile,
    .hasPlacement = true,
    .layout = WatermarkLayout::Picture,
    .fixedOnPhoto = false,
    .pinch = WatermarkPinch::PictureScale,
    .listShowsPicture = true,
    .singleActiveOnCreate = false,
    .singleActiveOnActivate = false,
    .setNewDefaults = StampDefaults,
    .editorPage = "StampWatermarkPage",
    .editorOlderPage = "StampWatermarkPanel",
    .helpTopic = 3,
};

class AddedKindEditorTest : public EditorTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(AddWatermarkKind(kStampKind));
        EditorTest::SetUp();
    }
    void TearDown() override
    {
        EditorTest::TearDown();
        KwApp_RegisterPage(QString::fromLatin1(kStampKind.editorPage), {});
        RemoveWatermarkKind(kStampKind.type);
    }
};

TEST_F(AddedKindEditorTest, AKindAddedThroughItsDescriptorGetsItsEditorPage)
{
    EXPECT_EQ(WatermarkPropsPanel::EditorPageOfKind(kStampKind.type), QStringLiteral("StampWatermarkPage"));
    EXPECT_EQ(WatermarkPropsPanel::KindOfEditorPage(QStringLiteral("StampWatermarkPage")), kStampKind.type);
    EXPECT_EQ(WatermarkPropsPanel::KindOfEditorPage(QStringLiteral("StampWatermarkPanel")), kStampKind.type);
    EXPECT_EQ(WatermarkPropsPanel::HelpTopicOfKind(kStampKind.type), 3);
    EXPECT_EQ(WatermarkPropsPanel::HelpTopicOfKind(23), 2); // no kind: the general topic
    EXPECT_TRUE(WatermarkPropsPanel::EditorPageOfKind(23).isEmpty());
    ASSERT_TRUE(KwApp_IsPageRegistered(QStringLiteral("StampWatermarkPage")));

    // Creating one opens the editor of its kind in the inspector, on a new record of the kind.
    const int count = store->watermarks.numberOfItems;
    WatermarkPropsPanel* editor = CreateWithEditor(kStampKind.type);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->objectName(), QStringLiteral("StampWatermarkPage"));
    EXPECT_EQ(editor->watermarkType, kStampKind.type);
    EXPECT_EQ(editor->GetHelpTopic(), 3);
    ASSERT_EQ(store->watermarks.numberOfItems, count + 1);
    const Watermark* made = store->FindWatermark(page->editedWatermarkId);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->type, kStampKind.type);
    EXPECT_EQ(made->imageScale, 0.25f);

    // The help button beside Save opens the manual at the kind's topic (the descriptor's 3: the watermark
    // list).
    auto* help = editor->findChild<QAction*>(QStringLiteral("editorHelp"));
    ASSERT_NE(help, nullptr);
    QToolButton* button = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            button = nullptr;
            for (auto* candidate : Inspector()->GetBar()->findChildren<QToolButton*>())
                if (candidate->defaultAction() == help) button = candidate;
            return button && button->isVisible();
        },
        20000));
    QTest::mouseClick(button, Qt::LeftButton);
    auto* nav = qobject_cast<KwNavPage*>(page->GetParentPage());
    ASSERT_NE(nav, nullptr);
    HelpPanel* shown = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (shown = qobject_cast<HelpPanel*>(nav->GetTopPage())) != nullptr; }, 20000));
    EXPECT_EQ(shown->GetShownSection(), QStringLiteral("list"));
    EXPECT_TRUE(shown->GetCurrentUrl().endsWith(QLatin1String("/manual/editors.html")));
}

TEST_F(EditorPageTest, CreateEditCommitAndCancel)
{
    const int count = store->watermarks.numberOfItems;
    FakeKindPage* editor = CreateWithEditor<FakeKindPage>(Watermark::TYPE_TEXT);
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(store->watermarks.numberOfItems, count + 1);
    const double id = page->editedWatermarkId;
    ASSERT_NE(id, 0);
    EXPECT_EQ(editor->LiveWatermark(), store->FindWatermark(id));
    EXPECT_EQ(gWatermarkPropsPanel, editor);
    // Presenting again (the self-repair) finds the record made the first time.
    editor->OnPresentPage();
    EXPECT_EQ(store->watermarks.numberOfItems, count + 1);
    EXPECT_EQ(page->editedWatermarkId, id);

    // Edit: the text, typed; the opacity, typed in percent.
    TypeInto(editor->textBox, QStringLiteral("Hello"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->FindWatermark(id)->text == "Hello"; }, 20000));
    TypeInto(editor->opacityTexter, QStringLiteral("40"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return std::fabs(store->FindWatermark(id)->opacity - 0.4f) < 1e-6f; }, 20000));

    // Done commits: the record is stamped and the store written 0.4 s later, not at once (a save the
    // edits above started is written first, on the store's own thread).
    WaitForSave();
    const int writes = WatermarkStore::GetWriteCount();
    EXPECT_EQ(store->saveDelay, 0.4);
    QAction* done = BarAction(editor, "inspectorDone");
    ASSERT_NE(done, nullptr);
    ASSERT_TRUE(done->isEnabled());
    done->trigger();
    EXPECT_FALSE(page->creatingNewWatermark);
    EXPECT_EQ(WatermarkStore::GetWriteCount(), writes);
    ASSERT_TRUE(QTest::qWaitFor([&] { return WatermarkStore::GetWriteCount() > writes; }, 20000));
    WaitForSave();
    EXPECT_TRUE(StoreText().contains("Hello"));
    const Watermark atDone = *store->FindWatermark(id);
    EXPECT_FALSE(editor->IsWatermarkDirty());

    // Change again, then Cancel: the state at Done comes back, and the editor closes.
    DragSlider(editor->angleSlider, 0.75);
    ASSERT_NE(store->FindWatermark(id)->angle, atDone.angle);
    editor->hFlipSwitch->click();
    EXPECT_TRUE(store->FindWatermark(id)->hFlip);
    EXPECT_TRUE(editor->IsWatermarkDirty());
    // The bar follows with the redraw: a changed record offers Cancel.
    ASSERT_TRUE(QTest::qWaitFor([&] { return BarAction(editor, "editorCancel") != nullptr; }, 20000));
    QAction* cancel = BarAction(editor, "editorCancel");
    const QPointer<FakeKindPage> guard(editor);
    cancel->trigger();
    ASSERT_NE(store->FindWatermark(id), nullptr);
    EXPECT_TRUE(store->FindWatermark(id)->IsEqual(atDone));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Inspector()->GetTopPage() != guard.data(); }, 20000));
}

// Fault mended: a new record's name field took the focus 0.45 s after the editor opened, even from a
// field the user had already clicked into: the rest of the typing replaced the name, Done was greyed out
// (the name field held its own text), and an edit made after Done went with its Cancel to the name field.
TEST_F(EditorPageTest, TheNameFieldLeavesTheFocusToAFieldTheUserTookFirst)
{
    FakeKindPage* editor = CreateWithEditor<FakeKindPage>(Watermark::TYPE_TEXT);
    ASSERT_NE(editor, nullptr);
    const double id = page->editedWatermarkId;
    const KwStr name = store->FindWatermark(id)->name;
    ASSERT_FALSE(name.IsEmpty());
    // The user clicks into the text at once (a loaded machine may already have brought the name forward:
    // the click takes the focus from it all the same) and types on after the name's turn has passed.
    TypeInto(editor->textBox, QStringLiteral("Hel"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->creatingNewWatermark; }, 20000));
    EXPECT_FALSE(QTest::qWaitFor([&] { return editor->nameTextBox->hasFocus(); }, 1500));
    EXPECT_TRUE(editor->textBox->hasFocus());
    QWidget* typedInto = QApplication::focusWidget();
    ASSERT_NE(typedInto, nullptr);
    QTest::keyClicks(typedInto, QStringLiteral("lo"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->FindWatermark(id)->text == "Hello"; }, 20000));
    EXPECT_EQ(store->FindWatermark(id)->name, name);
    EXPECT_EQ(editor->nameTextBox->text(), name.GetQString());
    // Done is offered and keeps the record.
    QAction* done = BarAction(editor, "inspectorDone");
    ASSERT_NE(done, nullptr);
    ASSERT_TRUE(done->isEnabled());
    done->trigger();
    EXPECT_FALSE(editor->CreatedRecordUncommitted());
}

TEST_F(EditorPageTest, CancelOnANewWatermarkDeletesIt)
{
    const int count = store->watermarks.numberOfItems;
    FakeKindPage* editor = CreateWithEditor<FakeKindPage>(Watermark::TYPE_TEXT);
    ASSERT_NE(editor, nullptr);
    double id = page->editedWatermarkId;
    // Cancel while typing takes back only the typing; the page stays.
    TypeInto(editor->textBox, QStringLiteral("draft"));
    editor->OnCancelButton();
    EXPECT_EQ(editor->textBox->text(), "");
    EXPECT_NE(store->FindWatermark(id), nullptr);
    EXPECT_TRUE(Inspector()->GetPages().contains(editor));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->IsTextApplyPending(); }, 20000));
    EXPECT_TRUE(store->FindWatermark(id)->text.IsEmpty());
    page->ResetCatalystInspector();

    // Cancel on a new watermark deletes it and closes its editor.
    editor = CreateWithEditor<FakeKindPage>(Watermark::TYPE_TEXT);
    ASSERT_NE(editor, nullptr);
    id = page->editedWatermarkId;
    ASSERT_EQ(store->watermarks.numberOfItems, count + 2);
    const QPointer<FakeKindPage> guard(editor);
    // A field with the focus takes the first Cancel back.
    if (editor->focusedView) editor->OnCancelButton();
    editor->OnCancelButton();
    EXPECT_EQ(store->FindWatermark(id), nullptr);
    EXPECT_EQ(store->watermarks.numberOfItems, count + 1);
    EXPECT_EQ(page->editedWatermarkId, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !guard || Inspector()->GetTopPage() != guard.data(); }, 20000));
}

// Fault mended: the refresh takes a shadow that is off to no strength (`shadowK` 0), but the copy Cancel puts
// back was taken before the first refresh, so Cancel gave back a strength the editor never showed, the
// record was dirty the moment it opened, and the store saved after Cancel read back with its shadow on.
TEST_F(EditorPageTest, CancelRestoresThePictureOneStep)
{
    const double id = store->NewWatermark(Watermark::TYPE_GRAPHIC)->id;
    QImage first(40, 30, QImage::Format_ARGB32_Premultiplied);
    first.fill(QColor(200, 20, 20));
    ASSERT_TRUE(store->SetWatermarkImage(id, KwImage(first), KwStr("logo.png")));
    const KwFilePath path = WatermarkStore::GetWatermarkImagePath(store->FindWatermark(id));
    QFile file(path.GetQString());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    WatermarkPropsPanel* editor = OpenEditor(id);
    ASSERT_NE(editor, nullptr);
    // The record as the editor found it (the canvas lays a new picture out as soon as it hears of it).
    const Watermark before = *store->FindWatermark(id);
    // What an image editor does: a new picture, a new size.
    QImage second(20, 20, QImage::Format_ARGB32_Premultiplied);
    second.fill(QColor(20, 200, 20));
    ASSERT_TRUE(store->SetWatermarkImage(id, KwImage(second), KwStr("logo.png")));
    DragSlider(editor->opacitySlider, 0.3);
    ASSERT_FALSE(store->FindWatermark(id)->IsEqual(before));

    editor->OnCancelButton();
    ASSERT_NE(store->FindWatermark(id), nullptr);
    EXPECT_TRUE(store->FindWatermark(id)->IsEqual(before));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytes);
    file.close();

    // The store written after Cancel reads the shadow back as the record holds it.
    const Watermark held = *store->FindWatermark(id);
    WaitForSave();
    auto reread = std::make_unique<WatermarkStore>();
    reread->Load();
    gWatermarkStore = store.get(); // the open editor's store stays the program's
    ASSERT_NE(reread->FindWatermark(id), nullptr);
    EXPECT_EQ(reread->FindWatermark(id)->shadow, held.shadow);
    EXPECT_EQ(reread->FindWatermark(id)->shadowK, held.shadowK);
}

// An editor that only showed a record leaves it as it found it: Close, not Cancel, and nothing to put back.
TEST_F(EditorPageTest, OpeningAnEditorChangesNothing)
{
    for (const int32_t type : {Watermark::TYPE_GRAPHIC, Watermark::TYPE_TEXT, Watermark::TYPE_BORDER}) {
        const double id = store->NewWatermark(type)->id;
        WatermarkPropsPanel* editor = OpenEditor(id);
        ASSERT_NE(editor, nullptr) << type;
        ASSERT_TRUE(QTest::qWaitFor([&] { return editor->IsSettled(); }, 20000));
        EXPECT_FALSE(editor->IsWatermarkDirty()) << type;
        EXPECT_NE(BarAction(editor, "inspectorClose"), nullptr) << type;
        EXPECT_EQ(BarAction(editor, "editorCancel"), nullptr) << type;
        page->ResetCatalystInspector();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return Inspector()->GetTopPage() == page->GetCatalystInspectorPlaceholder(); }, 20000));
    }
}

// Fault mended: closing an editor deleted any record whose name began with the placeholder, an existing
// or imported one included; only a record this editor made and never committed goes.
TEST_F(EditorPageTest, ClosingKeepsAnExistingRecordNamedByThePlaceholder)
{
    Watermark* existing = store->NewWatermark(Watermark::TYPE_TEXT);
    existing->name = KwStr("YOUR WATERMARK NAME (imported)");
    const double id = existing->id;
    ASSERT_NE(OpenEditor<FakeKindPage>(id), nullptr);
    page->ResetCatalystInspector(); // the Create tab closes the editor
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Inspector()->GetTopPage() == page->GetCatalystInspectorPlaceholder(); }, 20000));
    EXPECT_NE(store->FindWatermark(id), nullptr);

    // A new record that still holds the placeholder goes when its editor closes uncommitted.
    FakeKindPage* editor = CreateWithEditor<FakeKindPage>(Watermark::TYPE_TEXT);
    ASSERT_NE(editor, nullptr);
    const double made = page->editedWatermarkId;
    store->FindWatermark(made)->name = KwStr("Your Watermark Name");
    editor->nameTextBox->setText(QStringLiteral("Your Watermark Name"));
    page->ResetCatalystInspector();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Inspector()->GetTopPage() == page->GetCatalystInspectorPlaceholder(); }, 20000));
    EXPECT_EQ(store->FindWatermark(made), nullptr);
}

// Fault mended: Done was titled Duplicate while the name was typed, though it renames in place.
TEST_F(EditorPageTest, TheDoneButtonSaysWhatItDoes)
{
    Watermark* record = store->NewWatermark(Watermark::TYPE_TEXT);
    record->name = KwStr("Studio logo");
    const double id = record->id;
    FakeKindPage* editor = OpenEditor<FakeKindPage>(id);
    ASSERT_NE(editor, nullptr);
    QAction* done = BarAction(editor, "inspectorDone");
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->text(), COMMON_STR_SAVE);
    TypeInto(editor->nameTextBox, QStringLiteral("Studio logo 2"));
    done = BarAction(editor, "inspectorDone");
    EXPECT_EQ(done->text(), COMMON_STR_RENAME);
    const int count = store->watermarks.numberOfItems;
    done->trigger();
    // It renamed the record in place: nothing was duplicated.
    EXPECT_EQ(store->watermarks.numberOfItems, count);
    EXPECT_EQ(store->FindWatermark(id)->name, "Studio logo 2");
    EXPECT_EQ(BarAction(editor, "inspectorDone")->text(), COMMON_STR_SAVE);
    // A name of blanks is refused: the field shows the name again.
    TypeInto(editor->nameTextBox, QStringLiteral("   "));
    PressReturn(editor->nameTextBox);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->nameTextBox->hasFocus(); }, 20000));
    EXPECT_EQ(store->FindWatermark(id)->name, "Studio logo 2");
    EXPECT_EQ(editor->nameTextBox->text(), "Studio logo 2");
}

// Fault mended: typed text that is not a number leaves the record unchanged, for every numeric box.
TEST_F(EditorPageTest, TypedTextThatIsNotANumberLeavesTheRecord)
{
    Watermark* record = store->NewWatermark(Watermark::TYPE_TEXT);
    record->angle = 30;
    record->textFontSize = 0.25f;
    const double id = record->id;
    FakeKindPage* editor = OpenEditor<FakeKindPage>(id);
    ASSERT_NE(editor, nullptr);
    struct Case
    {
        QLineEdit* box;
        const char* typed;
    };
    const Case cases[] = {{editor->angleTexter, "-"},    {editor->angleTexter, "."},
                          {editor->sizeTexter, "abc"},   {editor->sizeTexter, "nan"},
                          {editor->sizeTexter, "1e400"}, {editor->opacityTexter, ","}};
    for (const Case& c : cases) {
        const Watermark before = *store->FindWatermark(id);
        TypeInto(c.box, QString::fromLatin1(c.typed));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->IsTextApplyPending(); }, 20000)) << c.typed;
        EXPECT_TRUE(store->FindWatermark(id)->IsEqual(before)) << c.typed;
        PressReturn(c.box);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !c.box->hasFocus(); }, 20000));
        EXPECT_TRUE(store->FindWatermark(id)->IsEqual(before)) << c.typed;
        EXPECT_FALSE(c.box->text().isEmpty()) << c.typed << ": the box shows the record again";
    }
    EXPECT_EQ(editor->angleTexter->text(), "30");
    // Letters never enter a numeric box; a number typed quickly applies once, after the last key.
    TypeInto(editor->angleTexter, QStringLiteral("x12"));
    EXPECT_EQ(editor->angleTexter->text(), "12");
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->FindWatermark(id)->angle == 12; }, 20000));
}

// An editor left open while records come and go: it never writes into another record, and closes when
// its own goes.
TEST_F(EditorPageTest, AnOpenEditorFollowsItsRecordThroughStoreChanges)
{
    const double id = store->NewWatermark(Watermark::TYPE_TEXT)->id;
    FakeKindPage* editor = OpenEditor<FakeKindPage>(id);
    ASSERT_NE(editor, nullptr);
    const QPointer<FakeKindPage> guard(editor);
    for (int i = 0; i < 1000; ++i) {
        // Kinds the canvas draws no layer for: the canvas's full sync on every change of a list of hundreds
        // of active layers is the canvas's cost, not what this test is about.
        Watermark* added = store->NewWatermark(i % 2 ? Watermark::TYPE_METADATA : Watermark::TYPE_EXPORT_OPS);
        ASSERT_NE(added, nullptr);
        const double other = added->id;
        // The user keeps working: the record moved in the list, the editor finds it by id.
        editor->angleSlider->SetValue(float(i % 360 - 180));
        editor->angleSlider->setSliderDown(true);
        editor->InquireSliders();
        editor->UpdateControls();
        editor->angleSlider->setSliderDown(false);
        if (i % 3 != 0) store->DeleteWatermark(other);
        ASSERT_EQ(editor->LiveWatermark(), store->FindWatermark(id));
    }
    for (const Watermark& w : store->watermarks) {
        if (w.id == id) continue;
        EXPECT_EQ(w.angle, 0) << "written into another record";
    }
    QCoreApplication::processEvents();

    // Its record goes: the editor lets go without writing and closes.
    const int count = store->watermarks.numberOfItems;
    store->DeleteWatermark(id);
    EXPECT_EQ(editor->LiveWatermark(), nullptr);
    editor->OnDoneButton();
    editor->UpdateControls();
    EXPECT_EQ(store->watermarks.numberOfItems, count - 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !guard || Inspector()->GetTopPage() != guard.data(); }, 20000));
    EXPECT_EQ(Inspector()->GetTopPage(), page->GetCatalystInspectorPlaceholder());
    // The deferred redraws of the closed editor run before the page goes.
    ASSERT_TRUE(QTest::qWaitFor([] { return WatermarkPropsPanel::RedrawsPending() == 0; }, 20000));
}

} // namespace

#include "WatermarkPropsPanelTest.moc"
