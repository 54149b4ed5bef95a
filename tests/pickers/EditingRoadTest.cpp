// Edits stay where the user put them: the real window over a store of one watermark of every kind, each
// with a place and pins of its own, driven through its widgets (list rows and their check marks and
// settings buttons, the Create tab, the editors' name fields and Save buttons, the row menu's Duplicate,
// a package import) and started again; every record the road did not change on purpose comes out of the
// store file byte for byte as it went in. The cases first, one road each: an editor docked while another
// watermark becomes the edited one, the start-up before a photo gives the canvas a size, the new QR code's
// name field and the order of an imported package.
#include "pickers/SignatureWatermarkPage.h"

#include "editors/WatermarkListFixture.h"
#include "support/QStringPrinter.h"

#include "appkit/KwKeyboard.h"
#include "canvas/CanvasView.h"
#include "editors/CensorWatermarkPage.h"
#include "editors/QRCodeWatermarkPanel.h"
#include "editors/TextWatermarkPanel.h"
#include "model/ClipArtStore.h"
#include "model/WatermarkKind.h"
#include "model/WatermarkPackage.h"
#include "model/WatermarkStore.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QPlainTextEdit>

#include <cstdlib>
#include <map>
#include <set>

namespace {

// The kinds, with the names the road gives their records.
const std::pair<int32_t, const char*> kAuditRecords[] = {
    {Watermark::TYPE_TEXT, "Audit Text"},           {Watermark::TYPE_ARC_TEXT, "Audit Arc"},
    {Watermark::TYPE_GRAPHIC, "Audit Logo"},        {Watermark::TYPE_VECTOR, "Audit Vector"},
    {Watermark::TYPE_BORDER, "Audit Border"},       {Watermark::TYPE_QRCODE, "Audit QR"},
    {Watermark::TYPE_SIGNATURE, "Audit Signature"}, {Watermark::TYPE_STEGO, "Audit Hidden"},
    {Watermark::TYPE_METADATA, "Audit Meta"},       {Watermark::TYPE_EXPORT_OPS, "Audit Export"},
    {Watermark::TYPE_CROP, "Audit Crop"},           {Watermark::TYPE_FILTER, "Audit Filter"},
    {Watermark::TYPE_LINES, "Audit Lines"},         {Watermark::TYPE_COVER, "Audit Cover"},
};

// The record sections of a store file by the record's id (each section's lines as written).
std::map<QByteArray, QByteArray> SectionsById(const QByteArray& text)
{
    std::map<QByteArray, QByteArray> sections;
    QByteArray body, id;
    bool inRecord = false;
    const auto keep = [&] {
        if (inRecord && !id.isEmpty()) sections[id] = body;
    };
    for (const QByteArray& line : text.split('\n')) {
        if (line.startsWith('[')) {
            keep();
            inRecord = line.startsWith("[WATERMARK ");
            body.clear();
            id.clear();
            continue;
        }
        if (!inRecord) continue;
        body += line + '\n';
        if (line.startsWith("id=")) id = line.mid(3);
    }
    keep();
    return sections;
}

class EditingRoad : public WatermarkList
{
protected:
    void RegisterKindPages() override
    {
        KwEditors_RegisterKindPage(Watermark::TYPE_SIGNATURE, [] { return new SignatureWatermarkPage; });
    }
    void SetUp() override
    {
        WatermarkList::SetUp();
        if (HasFatalFailure()) return;
        // One record of every kind, each placed off its default with pins of its own; the text watermarks
        // of the samples beside them.
        int n = 0;
        for (const auto& [type, name] : kAuditRecords) {
            Watermark* record = store->NewWatermark(type);
            ASSERT_NE(record, nullptr) << name;
            const double id = record->id;
            record->name = KwStr(name);
            // The kinds placed by their pins (a border and lines lie over the whole photo).
            const WatermarkLayout layout = WatermarkKinds::Layout(type);
            if (layout == WatermarkLayout::Text || layout == WatermarkLayout::Picture ||
                layout == WatermarkLayout::RegionsOverPhoto) {
                record->x = 0.05f + 0.01f * n;
                record->y = 0.1f;
                record->horPosPin = n % 2 ? 1 : 3;
                record->verPosPin = n % 3 ? 1 : 3;
                record->angle = 12;
            }
            if (type == Watermark::TYPE_QRCODE) record->text = KwStr("https://example.org/audit");
            if (type == Watermark::TYPE_TEXT || type == Watermark::TYPE_ARC_TEXT)
                record->text = KwStr("Audit");
            if (type == Watermark::TYPE_GRAPHIC || type == Watermark::TYPE_SIGNATURE) {
                QImage picture(120, 60, QImage::Format_ARGB32);
                picture.fill(Qt::transparent);
                QPainter painter(&picture);
                painter.fillRect(10, 10, 100, 40, QColor(20, 40, 160));
                painter.end();
                ASSERT_TRUE(store->SetWatermarkImage(id, KwImage(picture), KwStr()));
                if (type == Watermark::TYPE_SIGNATURE) store->SetWatermarkImage0(id, KwImage(picture));
            }
            if (type == Watermark::TYPE_QRCODE) store->GenerateQRImage(id);
            if (type == Watermark::TYPE_VECTOR) {
                const ClipArt* star = GetClipArtStore().FindItemByName(KwStr("Star"));
                ASSERT_NE(star, nullptr);
                record = store->FindWatermark(id);
                record->clipArtId = star->id;
                record->imageScale = 0.3f;
            }
            // The picture's size, as the canvas's first showing of the record notes it.
            if (WatermarkKinds::HasPicture(type)) store->AssureWatermarkImageSize(id);
            ids[name] = id;
            ++n;
        }
        for (const char* name : {"Copyright", "Photo Date"}) {
            Watermark* record = store->NewWatermark(Watermark::TYPE_TEXT);
            record->name = KwStr(name);
            record->text = KwStr(name);
            record->x = 0.2f;
            record->y = 0.3f;
            ids[name] = record->id;
        }
        // Some on the photo, some off.
        for (Watermark& record : store->watermarks) record.selected = false;
        store->activeWatermarkIds.RemoveAll();
        // The edited watermark is the one activated last.
        for (const char* name : {"Audit Arc", "Audit Logo", "Audit Cover", "Photo Date", "Audit Text"}) {
            store->FindWatermark(ids[name])->selected = true;
            const double id = ids[name];
            store->activeWatermarkIds.NewItem(store->activeWatermarkIds.numberOfItems, &id);
        }
        page->editedWatermarkId = ids["Audit Text"];
        store->GotModified(ids["Audit Text"]);
        // The store file as the program writes it, and the program started on it.
        Restart();
        if (HasFatalFailure()) return;
        before = SectionsById(StoreText());
        ASSERT_EQ(before.size(), size_t(store->watermarks.numberOfItems));
    }

    // Quits (every save written) and starts the window again on the store file.
    void Restart()
    {
        KwApp_EndTextInput(nullptr);
        QCoreApplication::processEvents();
        (void)page->FlushDeferredStoreSave();
        ASSERT_TRUE(store->FlushPendingSave());
        window.reset();
        gMainPanel = nullptr;
        store.reset();
        store = std::make_unique<WatermarkStore>();
        store->Load();
        OpenWindow();
        if (HasFatalFailure()) return;
        list = qobject_cast<WatermarksPage*>(page->GetCatalystSidebarHost()->GetListPage());
        ASSERT_NE(list, nullptr);
        page->OpenWatermarkListPage();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return list->isVisible() && list->GetListView()->height() > 100; }, 20000));
        // The main page's first synchronisation with the store (a second after start-up).
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !page->GetCanvasView()->GetCanvasWatermarks().empty(); }, 20000));
        QCoreApplication::processEvents();
    }
    // Every save the road made, written.
    void Written()
    {
        QCoreApplication::processEvents();
        (void)page->FlushDeferredStoreSave();
        ASSERT_TRUE(store->FlushPendingSave());
    }

    // The docked editor once it shows a live record (of the id, when given) with its name field laid out.
    template <class Page = WatermarkPropsPanel>
    Page* Docked(double id = 0)
    {
        Page* editor = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                editor = qobject_cast<Page*>(Inspector()->GetTopPage());
                auto* props = qobject_cast<WatermarkPropsPanel*>(editor);
                return props && props->isVisible() && props->LiveWatermark() &&
                       (id == 0 || props->LiveWatermark()->id == id) && props->nameTextBox &&
                       props->nameTextBox->width() > 50 && props->IsSettled();
            },
            20000))
            << "no editor docked" << (id != 0 ? " on the record" : "");
        return editor;
    }
    // A new watermark of the kind through the Create tab: its editor, once the name field has the focus.
    template <class Page = WatermarkPropsPanel>
    Page* Create(int32_t type)
    {
        const int count = store->watermarks.numberOfItems;
        ClickCreateKind(type);
        Page* editor = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                editor = qobject_cast<Page*>(Inspector()->GetTopPage());
                auto* props = qobject_cast<WatermarkPropsPanel*>(editor);
                return props && store->watermarks.numberOfItems == count + 1 && props->LiveWatermark() &&
                       props->LiveWatermark()->type == type && props->nameTextBox &&
                       props->nameTextBox->hasFocus() && list->isVisible();
            },
            20000))
            << "the new watermark's editor with its name field focused";
        return editor;
    }
    void Save(KwPage* editor)
    {
        ASSERT_NE(editor, nullptr);
        QAction* save = BarAction(editor, "inspectorDone");
        ASSERT_NE(save, nullptr);
        save->trigger();
        QCoreApplication::processEvents();
    }
    QString NameOf(const char* name) { return store->FindWatermark(ids[name])->name.GetQString(); }
    // What the store file holds for the record now.
    QByteArray StoredSection(double id)
    {
        Written();
        const auto sections = SectionsById(StoreText());
        const auto found = sections.find(QByteArray::number(id, 'g', 14));
        return found == sections.end() ? QByteArray() : found->second;
    }
    // The records the road did not change come out as they went in; those it only put on or took off
    // the photo differ in that alone.
    void ExpectUntouched(const std::set<QString>& switched)
    {
        Written();
        const auto after = SectionsById(StoreText());
        const auto withoutSwitch = [](QByteArray body) {
            const qsizetype at = body.indexOf("\nselected=");
            if (at >= 0) body.remove(at, body.indexOf('\n', at + 1) - at);
            return body;
        };
        for (const auto& [id, body] : before) {
            const Watermark* record = store->FindWatermark(id.toDouble());
            const std::string name = record ? record->name.GetQString().toStdString() : id.toStdString();
            const auto found = after.find(id);
            ASSERT_NE(found, after.end()) << name << " is gone";
            if (record && switched.count(record->name.GetQString()))
                EXPECT_EQ(withoutSwitch(found->second).toStdString(), withoutSwitch(body).toStdString())
                    << name << " changed beyond its switch";
            else
                EXPECT_EQ(found->second.toStdString(), body.toStdString()) << name << " changed";
        }
    }

    std::map<std::string, double> ids;
    std::map<QByteArray, QByteArray> before;
};

} // namespace

// A text editor made through Create stays docked after Save; a click on another watermark's check mark
// then shows that watermark in its own editor, and Save there renames nothing.
TEST_F(EditingRoad, ACheckMarkClickWithAnEditorDockedRenamesNothing)
{
    auto* made = Create<TextWatermarkPanel>(Watermark::TYPE_TEXT);
    ASSERT_NE(made, nullptr);
    const double aaa = made->LiveWatermark()->id;
    QTest::keyClicks(made->nameTextBox, QStringLiteral("AAA"));
    Save(made);
    ASSERT_EQ(store->FindWatermark(aaa)->name.GetQString(), "AAA");

    ClickCheck(ids["Copyright"]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Active(ids["Copyright"]); }, 20000));
    auto* shown = Docked<WatermarkPropsPanel>();
    ASSERT_NE(shown, nullptr);
    // Whichever editor is docked shows the record it writes.
    EXPECT_EQ(shown->nameTextBox->text(), shown->LiveWatermark()->name.GetQString());
    Save(shown);
    if (const char* out = std::getenv("TESSARO_EDITORS_PNG_DIR"))
        window->grab().save(QString::fromLocal8Bit(out) + QStringLiteral("/editing-road-check-mark.png"));
    EXPECT_EQ(NameOf("Copyright"), "Copyright");
    EXPECT_EQ(store->FindWatermark(aaa)->name.GetQString(), "AAA");
    EXPECT_TRUE(StoredSection(ids["Copyright"]).contains("\nname=Copyright\n"));
    ExpectUntouched({"Copyright"});
}

// A new signature's editor (its name field focused), then Copyright opened from the list: Copyright keeps
// its name, now and after a restart.
TEST_F(EditingRoad, OpeningAnotherWatermarkFromTheListRenamesNothing)
{
    auto* signature = Create<SignatureWatermarkPage>(Watermark::TYPE_SIGNATURE);
    ASSERT_NE(signature, nullptr);
    const double made = signature->LiveWatermark()->id;
    const QString madeName = signature->LiveWatermark()->name.GetQString();
    const QRect row = RowRect(ids["Copyright"]);
    QTest::mouseDClick(View()->viewport(), Qt::LeftButton, {}, row.center() - QPoint(row.width() / 4, 0));
    QCoreApplication::processEvents();
    ClickSettings(ids["Copyright"]);
    auto* copyright = Docked<TextWatermarkPanel>(ids["Copyright"]);
    ASSERT_NE(copyright, nullptr);
    EXPECT_EQ(copyright->nameTextBox->text(), "Copyright");
    Save(copyright);
    EXPECT_EQ(NameOf("Copyright"), "Copyright");
    EXPECT_EQ(store->FindWatermark(made)->name.GetQString(), madeName);
    Restart();
    EXPECT_EQ(NameOf("Copyright"), "Copyright");
}

// A cover editor made through Create and left docked: deactivating rows and pressing Save renames no
// other watermark; a duplicate of another watermark is named after its source.
TEST_F(EditingRoad, ACoverEditorLeftDockedWritesOnlyItsCover)
{
    auto* cover = Create<CensorWatermarkPage>(Watermark::TYPE_COVER);
    ASSERT_NE(cover, nullptr);
    const double coverId = cover->LiveWatermark()->id;
    const QString coverName = cover->LiveWatermark()->name.GetQString();
    for (const char* name : {"Audit Text", "Audit Logo"}) {
        ClickCheck(ids[name]);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Active(ids[name]); }, 20000)) << name;
    }
    Save(Docked<WatermarkPropsPanel>());
    EXPECT_EQ(NameOf("Audit Text"), "Audit Text");
    EXPECT_EQ(NameOf("Audit Logo"), "Audit Logo");
    EXPECT_EQ(store->FindWatermark(coverId)->name.GetQString(), coverName);

    ChooseFromMenu(ids["Audit Arc"], "duplicate");
    const Watermark& clone = store->watermarks.items[0];
    EXPECT_EQ(clone.type, Watermark::TYPE_ARC_TEXT);
    EXPECT_TRUE(clone.name.GetQString().startsWith("Audit Arc")) << clone.name.GetQString().toStdString();
    auto* editor = Docked<WatermarkPropsPanel>(clone.id);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->nameTextBox->text(), editor->LiveWatermark()->name.GetQString());
    EXPECT_EQ(NameOf("Audit Arc"), "Audit Arc");
    EXPECT_EQ(store->FindWatermark(coverId)->name.GetQString(), coverName);
    // Switched off, and the duplicate's source taken off the photo.
    ExpectUntouched({"Audit Text", "Audit Logo", "Audit Arc", "Audit Cover"});
}

// Start-up before a photo: the edited watermark keeps its offsets, and the first activation's save
// writes them as they were.
TEST_F(EditingRoad, StartUpMovesNoWatermark)
{
    ASSERT_EQ(page->editedWatermarkId, ids["Audit Text"]);
    // One click that activates another watermark saves the store.
    ClickCheck(ids["Audit Vector"]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Active(ids["Audit Vector"]); }, 20000));
    const Watermark* text = store->FindWatermark(ids["Audit Text"]);
    EXPECT_EQ(text->x, 0.05f);
    EXPECT_EQ(text->y, 0.1f);
    ExpectUntouched({"Audit Vector"});
}

// A new QR code: what the user types at once goes into its name, as with every kind.
TEST_F(EditingRoad, ANewQRCodesNameTakesTheTyping)
{
    auto* qr = Create<QRCodeWatermarkPanel>(Watermark::TYPE_QRCODE);
    ASSERT_NE(qr, nullptr);
    const QString text = qr->textBox->toPlainText();
    EXPECT_EQ(qr->nameTextBox->selectedText(), qr->nameTextBox->text()) << "the name is selected";
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Menu"));
    // The focus stays on the name (the text field took it a little over a second in).
    EXPECT_FALSE(QTest::qWaitFor([&] { return !qr->nameTextBox->hasFocus(); }, 2500));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" card"));
    Save(qr);
    EXPECT_EQ(qr->LiveWatermark()->name.GetQString(), "Menu card");
    EXPECT_EQ(qr->textBox->toPlainText(), text);
}

// A package of several watermarks is listed in its own order after the import (the new ones in front,
// one the store holds updated where it stands); an editor docked on a record the package replaces keeps
// what was typed in it out of the imported record.
TEST_F(EditingRoad, APackageIsListedInItsOwnOrder)
{
    const char* order[] = {"Audit Cover", "Audit Export", "Audit Meta", "Audit Border",
                           "Audit Logo",  "Audit Arc",    "Audit Text"};
    const auto inPackage = [&](const Watermark& record) {
        return std::find(std::begin(order), std::end(order), record.name.GetQString()) != std::end(order);
    };
    // The store in that order for the package (which takes the active records in store order).
    KwArray<Watermark> arranged;
    for (const char* name : order) arranged.NewItem(arranged.numberOfItems, store->FindWatermark(ids[name]));
    for (const Watermark& record : store->watermarks)
        if (!inPackage(record)) arranged.NewItem(arranged.numberOfItems, &record);
    store->watermarks = arranged;
    for (Watermark& record : store->watermarks) record.selected = inPackage(record);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const KwFilePath path(folder.filePath(QStringLiteral("audit, etc.ts+")));
    ASSERT_TRUE(WatermarkPackage::ExportWatermarkPackage(path).written);
    for (const char* name : order)
        if (std::string(name) != "Audit Text") store->DeleteWatermark(ids[name]);
    ASSERT_EQ(store->watermarks.items[0].id, ids["Audit Text"]);

    // The text's editor docked, a new name typed and not saved.
    ClickSettings(ids["Audit Text"]);
    WatermarkPropsPanel* editor = Docked(ids["Audit Text"]);
    ASSERT_NE(editor, nullptr);
    QTest::mouseClick(editor->nameTextBox, Qt::LeftButton);
    editor->nameTextBox->selectAll();
    QTest::keyClicks(editor->nameTextBox, QStringLiteral("Typed over"));

    ASSERT_TRUE(page->ImportWatermarkPackageFile(path.GetQString()));
    QCoreApplication::processEvents();
    EXPECT_EQ(Inspector()->GetTopPage(), page->GetCatalystInspectorPlaceholder())
        << "the editor of a record the package replaced is closed";
    EXPECT_EQ(NameOf("Audit Text"), "Audit Text") << "the package's record is kept";
    Written();
    EXPECT_TRUE(StoredSection(ids["Audit Text"]).contains("\nname=Audit Text\n"));
    for (size_t i = 0; i + 1 < std::size(order); ++i) {
        EXPECT_EQ(list->GetModel()->RowOfId(ids[order[i]]), int(i)) << order[i];
        EXPECT_EQ(store->watermarks.items[i].id, ids[order[i]]) << order[i];
    }
    // The text, first before the import, stands after the six new ones.
    EXPECT_EQ(list->GetModel()->RowOfId(ids["Audit Text"]), 6);
}

// The road: every kind's editor opened from the list and closed again, an editor docked while other rows
// are switched and another watermark opened, a duplicate, and a restart. Only the records changed on
// purpose differ in the store file.
TEST_F(EditingRoad, EveryRecordTheRoadDidNotChangeComesOutAsItWentIn)
{
    for (const auto& [type, name] : kAuditRecords) {
        const double id = ids[name];
        ClickSettings(id);
        WatermarkPropsPanel* editor = Docked(id);
        ASSERT_NE(editor, nullptr) << name;
        EXPECT_EQ(editor->nameTextBox->text(), name);
        QAction* close = BarAction(editor, "inspectorClose");
        ASSERT_NE(close, nullptr) << name << ": an untouched editor offers Close";
        close->trigger();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return Inspector()->GetTopPage() == page->GetCatalystInspectorPlaceholder(); }, 20000))
            << name;
    }
    // Every kind was put on the photo to be opened (and the single-active kinds took each other off):
    // nothing else changed.
    std::set<QString> activated;
    for (const auto& [type, name] : kAuditRecords) activated.insert(QString::fromLatin1(name));
    ExpectUntouched(activated);

    // With the arc editor docked: other rows switched off and on, another watermark opened.
    ClickSettings(ids["Audit Arc"]);
    ASSERT_NE(Docked(ids["Audit Arc"]), nullptr);
    ClickCheck(ids["Photo Date"]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Active(ids["Photo Date"]); }, 20000));
    ClickCheck(ids["Copyright"]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Active(ids["Copyright"]); }, 20000));
    Save(Docked());
    ClickSettings(ids["Audit Text"]);
    Save(Docked(ids["Audit Text"]));
    ChooseFromMenu(ids["Audit Lines"], "duplicate");
    const double clone = store->watermarks.items[0].id;
    Save(Docked(clone));
    activated.insert("Photo Date");
    activated.insert("Copyright");
    ExpectUntouched(activated);

    Restart();
    EXPECT_NE(store->FindWatermark(clone), nullptr);
    EXPECT_EQ(NameOf("Audit Text"), "Audit Text");
    EXPECT_EQ(NameOf("Copyright"), "Copyright");
    ExpectUntouched(activated);
}
