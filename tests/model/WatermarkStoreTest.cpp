/*
 * Tests how the store names, orders, activates, clones, deletes and reorders its records, and what
 * reaches the store file. Records are created through the store and then edited in place, while
 * the active ids are often appended by hand, since a selected flag and a place in the active list
 * are separate things here. Ids are held across changes because records move in memory. Saving is
 * delayed, so tests that read the file wait for the save or flush it first. The last tests cover
 * the rule that records are read on the main thread only.
 */
#include "support/StoreTestFixture.h"

#include "core/KwLocalize.h"

#include <functional>
#include <set>
#include <thread>

namespace {

// Answers the id and not the pointer, which the next added record could make stale. The name is
// written after creation, so it does not pass through the store's own numbering and may repeat a
// name on purpose.
double AddText(WatermarkStore& store, const char* name, bool selected = true)
{
    Watermark* w = store.NewWatermark(Watermark::TYPE_TEXT);
    w->name = name;
    w->selected = selected;
    return w->id;
}

void Append(KwArray<double>& list, double id)
{
    list.NewItem(list.numberOfItems, &id);
}

// Turns the list into a standard vector so that it can be compared with a literal one, order
// included.
std::vector<double> Ids(const KwArray<double>& list)
{
    return std::vector<double>(list.begin(), list.end());
}

} // namespace

TEST_F(StoreTest, NamesAreMadeUniqueIgnoringCase)
{
    AddText(*store, "My Text Watermark");
    AddText(*store, "My Text Watermark 2");
    // The default name and its " 2" are both taken, so the counter goes on to 3.
    EXPECT_STREQ(store->NewWatermark(Watermark::TYPE_TEXT)->name, "My Text Watermark 3");
    EXPECT_STREQ(store->NewWatermark(Watermark::TYPE_CROP)->name, "Output Size");
    EXPECT_STREQ(store->NewWatermark(Watermark::TYPE_CROP)->name, "Output Size 2");

    // A clone's name goes on from a number at the end of its source: "Logo 5" gives "Logo 6".
    // "Logo5" gives "Logo 5", which already differs from it by the space. A name made of digits
    // alone is kept whole and gets a counter, so "123" gives "123 2".
    struct Case
    {
        const char* source;
        const char* other; // another record's name, or null
        const char* clone;
    } cases[] = {
        {"Logo", "LOGO 2", "Logo 3"}, {"Logo 5", nullptr, "Logo 6"}, {"Logo 1", nullptr, "Logo 2"},
        {"123", nullptr, "123 2"},    {"Logo5", nullptr, "Logo 5"},  {"", nullptr, " 2"},
        // Full case folding and canonical equivalence: "ß" is "SS", a precomposed "é" is "E" + U+0301.
        {"Stra\xC3\x9F" "e", "STRASSE 2", "Stra\xC3\x9F" "e 3"},
        {"Caf\xC3\xA9", "CAFE\xCC\x81 2", "Caf\xC3\xA9 3"},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty store, or names left by the case before would push the
        // counter up.
        store->watermarks.Free();
        const double source = AddText(*store, c.source);
        if (c.other) AddText(*store, c.other);
        const Watermark* clone = store->CloneWatermark(store->FindWatermark(source));
        ASSERT_NE(clone, nullptr);
        EXPECT_STREQ(clone->name, c.clone) << c.source;
    }

    // A name that fills the 1023 bytes of a name makes room for the counter.
    store->watermarks.Free();
    // The last letter takes two bytes in UTF-8, so 1021 + 2 fills the limit exactly. Adding " 2"
    // means giving up that whole letter, after which 1021 + 2 fits again.
    const QString full = QString(1021, QChar('a')) + QString::fromUtf8("\xC3\xA9"); // 1023 bytes
    const double longName = AddText(*store, full.toUtf8().constData());
    // The second clone has the same source, so it must notice the shortened name of the first one
    // and move on to 3.
    for (const char* counter : {" 2", " 3"}) {
        const Watermark* clone = store->CloneWatermark(store->FindWatermark(longName));
        ASSERT_NE(clone, nullptr);
        const QByteArray name(static_cast<const char*>(clone->name));
        EXPECT_LE(name.size(), 1023);
        EXPECT_TRUE(name.endsWith(counter)) << counter;
        EXPECT_TRUE(name.startsWith(QByteArray(1000, 'a')));
    }
}

TEST_F(StoreTest, ActivationMovesAnIdToTheEndOnceTheCanvasSynchronises)
{
    const double p = AddText(*store, "p"), q = AddText(*store, "q", false), r = AddText(*store, "r");
    Append(store->activeWatermarkIds, p);
    Append(store->activeWatermarkIds, r);

    // r is selected and last already: the answer is false and the list stays as it was.
    EXPECT_FALSE(store->ActivateWatermark(r));
    EXPECT_EQ(Ids(store->activeWatermarkIds), (std::vector<double>{p, r}));
    EXPECT_TRUE(store->FindWatermark(r)->selected);

    // Activating an id that is not listed sets only its flag. The id joins the list later, which
    // the test does by hand below.
    EXPECT_TRUE(store->ActivateWatermark(q));
    EXPECT_TRUE(store->FindWatermark(q)->selected);
    EXPECT_EQ(Ids(store->activeWatermarkIds), (std::vector<double>{p, r}));
    Append(store->activeWatermarkIds, q); // the canvas's synchronisation

    // p is listed but not last, so it is taken out and stays selected. The next synchronisation
    // can then append it at the end.
    EXPECT_TRUE(store->ActivateWatermark(p));
    EXPECT_EQ(Ids(store->activeWatermarkIds), (std::vector<double>{r, q}));
    EXPECT_TRUE(store->FindWatermark(p)->selected);

    // An unknown id only tidies the list.
    store->FindWatermark(r)->selected = false;
    // r lost its flag but is still listed. The call finds no record to activate, yet drops r, so
    // {r, q} becomes {q}.
    EXPECT_TRUE(store->ActivateWatermark(12345));
    EXPECT_EQ(Ids(store->activeWatermarkIds), (std::vector<double>{q}));
}

TEST_F(StoreTest, NewRecordsStandFirstAndSingleActiveKindsStayAlone)
{
    Watermark* first = store->NewWatermark(Watermark::TYPE_EXPORT_OPS);
    // Taken at once, because the records added below may move this one and leave the pointer
    // stale.
    const double exportOps = first->id;
    const double lines = store->NewWatermark(Watermark::TYPE_LINES)->id;
    Watermark* second = store->NewWatermark(Watermark::TYPE_EXPORT_OPS);
    EXPECT_EQ(&store->watermarks.items[0], second);
    EXPECT_TRUE(second->selected);
    // Creating the second export record deselects the first. Lines are not limited this way: an
    // earlier one stays selected beside a new one.
    EXPECT_FALSE(store->FindWatermark(exportOps)->selected);
    EXPECT_GT(second->timeCreated, 0);
    store->NewWatermark(Watermark::TYPE_LINES); // records move: pointers are not kept across changes
    EXPECT_TRUE(store->FindWatermark(lines)->selected);
    EXPECT_TRUE(WatermarkStore::IsSaving());

    // Ids stay distinct at the precision of the store file.
    std::set<QByteArray> texts;
    for (int i = 0; i < 2000; ++i) {
        const double id = store->NewUniqueId();
        // The file writes ids with 14 significant digits. An id that needed more would come back
        // as another number and no longer match its record.
        EXPECT_EQ(QByteArray(KwStr("%.14g", id)).toDouble(), id);
        texts.insert(QByteArray(KwStr("%.14g", id)));
    }
    // The set holds the written forms, so two ids that differ only beyond the 14th digit would
    // count as one and fail here.
    EXPECT_EQ(texts.size(), 2000u);
}

TEST_F(StoreTest, ARecordThatCannotBeAddedIsReported)
{
    // Fills the array to its capacity. The second condition adds at least one record even if the
    // capacity starts at 0, as the clone below needs a source.
    while (store->watermarks.numberOfItems < store->watermarks.itemsCapacity ||
           store->watermarks.numberOfItems == 0)
        AddText(*store, "filler");
    // Set only after the filling, since AddText uses the new record without checking for null.
    store->watermarks.dontAutoGrow = true;
    const int count = store->watermarks.numberOfItems;
    // With no room and no growth, both ways of adding answer null and leave the count alone, so
    // callers have to check the result.
    EXPECT_EQ(store->NewWatermark(Watermark::TYPE_TEXT), nullptr);
    EXPECT_EQ(store->CloneWatermark(&store->watermarks.items[0]), nullptr);
    EXPECT_EQ(store->watermarks.numberOfItems, count);
}

TEST_F(StoreTest, ACloneCopiesTheFolderAndTakesTheActiveSlotOfItsKind)
{
    Watermark* source = store->NewWatermark(Watermark::TYPE_EXPORT_OPS);
    source->name = "Web";
    source->isDefault = true;
    const double sourceId = source->id;
    // Stands in the folder of the source record, so that the clone can be shown to have its own
    // copy under the same file name.
    const KwFilePath sourceFile(WatermarkStore::GetWatermarkDirPath(source), "image.png");
    WriteFile(sourceFile, "picture");
    Append(store->activeWatermarkIds, sourceId);

    const Watermark* clone = store->CloneWatermark(store->FindWatermark(sourceId));
    ASSERT_NE(clone, nullptr);
    EXPECT_STREQ(clone->name, "Web 2");
    EXPECT_FALSE(clone->isDefault);
    EXPECT_TRUE(clone->selected);
    EXPECT_NE(clone->id, sourceId);
    EXPECT_FALSE(store->FindWatermark(sourceId)->selected);
    // The source has left the active list, and the clone is selected but not listed yet, so the
    // list is empty.
    EXPECT_EQ(store->activeWatermarkIds.numberOfItems, 0);
    EXPECT_TRUE(KwFileExists(KwFilePath(WatermarkStore::GetWatermarkDirPath(clone), "image.png")));

    Watermark* filter = store->NewWatermark(Watermark::TYPE_FILTER);
    ASSERT_STREQ(filter->filter.name, "CIBloom");
    Watermark* filterClone = store->CloneWatermark(filter, "Bloom Copy");
    EXPECT_STREQ(filterClone->name, "Bloom Copy");
    // The clone went in at index 0 and pushed its source to index 1. The source is read from there
    // because the old pointer no longer tells where it is.
    EXPECT_TRUE(filterClone->filter.IsEqual(store->watermarks.items[1].filter));
}

TEST_F(StoreTest, DeletingAPictureRecordRemovesItsPicturesFirst)
{
    Watermark* logo = store->NewWatermark(Watermark::TYPE_GRAPHIC);
    logo->imageFileName = "logo.png";
    const double id = logo->id;
    const KwFilePath folder = WatermarkStore::GetWatermarkDirPath(logo);
    // The first three are pictures of the record, "logo.png" through its imageFileName.
    // "notes.txt" is a foreign file that deletion must leave alone.
    for (const char* name : {"image.png", "thumb.png", "logo.png", "notes.txt"})
        WriteFile(KwFilePath(folder, name), "x");
    Append(store->activeWatermarkIds, id);

    store->DeleteWatermark(id);
    EXPECT_EQ(store->FindWatermark(id), nullptr);
    for (const char* name : {"image.png", "thumb.png", "logo.png"})
        EXPECT_FALSE(KwFileExists(KwFilePath(folder, name)));
    EXPECT_TRUE(KwFileExists(KwFilePath(folder, "notes.txt")));
    // Deleting leaves the id in the active list, so code that walks the list must expect ids
    // without a record.
    EXPECT_EQ(store->activeWatermarkIds.numberOfItems, 1);
    WaitForSave();
    // The id is written in the same 14-digit form as in the file, otherwise the search could miss
    // a line that is still there.
    EXPECT_FALSE(StoreText().contains(KwStr("id=%.14g\n", id).GetChars()));
    store->DeleteWatermark(id); // a second time: nothing
}

TEST_F(StoreTest, ModificationsStampTimesAndTheFilterName)
{
    Watermark* filter = store->NewWatermark(Watermark::TYPE_FILTER);
    filter->filter.name = "CISepiaTone";
    // Zero counts as not stamped: GotModified then fills it with the same time as timeModified.
    filter->timeCreated = 0;
    const double id = filter->id;
    store->GotModified(id);
    // The name of the changed filter becomes the store's default, and the next new filter record
    // starts with it.
    EXPECT_STREQ(store->defaultFilterName, "CISepiaTone");
    EXPECT_GT(store->FindWatermark(id)->timeCreated, 0);
    EXPECT_EQ(store->FindWatermark(id)->timeCreated, store->FindWatermark(id)->timeModified);
    EXPECT_STREQ(store->NewWatermark(Watermark::TYPE_FILTER)->filter.name, "CISepiaTone");
}

TEST(WatermarkStoreNames, PlaceholderNames)
{
    const QString lines = KwLocalize("WATERMARK > DEFAULT-NAME > LINES");
    const QString border = KwLocalize("WATERMARK > DEFAULT-NAME > BORDER");
    // A name counts as a placeholder if it starts with "your watermark name", or if it is a
    // default name with nothing more than a number after it. Case and outer spaces do not matter.
    // So the border name plus " 2b" is the user's own, because "2b" is not a number.
    const struct
    {
        QString name;
        bool placeholder;
    } cases[] = {
        {"your watermark name", true},
        {"YOUR Watermark Name here", true},
        {lines + " 4", true},
        {lines + "12", true},
        {" " + border.toUpper() + " ", true},
        {KwLocalize("WATERMARK > DEFAULT-NAME > CENSOR").toLower(), true},
        // Ordinary names that only begin with a default name are the user's own.
        {border + "line", false},
        {"Textured logo", false},
        {"Picture frame", false},
        {border + " 2b", false},
        {"Holiday logo", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WatermarkStore::IsBadGenericNameStr(c.name), c.placeholder) << c.name.toStdString();
    EXPECT_FALSE(WatermarkStore::IsBadGenericName(nullptr));
    // Only the part after the last slash or backslash is kept, and line breaks are removed from
    // it. A remainder of "." or ".." gives an empty name, so callers must be ready for one.
    EXPECT_EQ(WatermarkStore::GetPlainFileName("../../victim.txt"), "victim.txt");
    EXPECT_EQ(WatermarkStore::GetPlainFileName("a\\b\\c.png"), "c.png");
    EXPECT_EQ(WatermarkStore::GetPlainFileName("bad\nname.png"), "badname.png");
    EXPECT_EQ(WatermarkStore::GetPlainFileName(".."), "");
    EXPECT_EQ(WatermarkStore::GetPlainFileName("/etc/."), "");
}

// The records belong to the main thread: a worker that reads them stops the test build (an export takes
// copies on the main thread instead).
TEST_F(StoreTest, AWorkerReadingTheRecordsFailsTheMainThreadAssertion)
{
    const double id = AddText(*store, "Mine");
    EXPECT_NE(store->FindWatermark(id), nullptr); // the main thread may
    // In this style the child process starts the test binary afresh instead of going on from a
    // fork, which suits a test that starts threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Joins before returning, so the process cannot leave the statement until the read on the
    // worker is over.
    const auto onWorker = [](const std::function<void()>& read) {
        std::thread worker(read);
        worker.join();
    };
    // In a build with NDEBUG the macro merely runs the statement and expects no death, so the
    // reads must also be harmless there.
    EXPECT_DEBUG_DEATH(onWorker([&] { (void)store->FindWatermark(id); }), "other than the main one");
    EXPECT_DEBUG_DEATH(onWorker([&] { (void)store->FindLastActiveWatermark(Watermark::TYPE_TEXT); }),
                       "other than the main one");
    EXPECT_DEBUG_DEATH(onWorker([&] { (void)store->GetWatermarkImage(id, 10, 10, false); }),
                       "other than the main one");
    EXPECT_DEBUG_DEATH(onWorker([&] { (void)store->FinalizeWatermarkText("%YEAR"); }),
                       "other than the main one");
}

// A new order of the records (the list's arranging): ids without a record are passed over, records the
// ids leave out follow; the store tells its views once and saves.
TEST_F(StoreTest, ReorderingTheRecordsKeepsEveryRecordAndSaves)
{
    // New records go in at the front, so creating C, B, A leaves the order a, b, c.
    const double c = AddText(*store, "C"), b = AddText(*store, "B"), a = AddText(*store, "A");
    int resets = 0;
    QObject::connect(store.get(), &WatermarkStore::WatermarksReset, [&] { ++resets; });
    std::vector<double> order;
    const auto listed = [&] {
        order.clear();
        for (const Watermark& record : store->watermarks) order.push_back(record.id);
        return order;
    };
    // This is the order the records have already: the answer is false and no signal is sent.
    EXPECT_FALSE(store->ReorderWatermarks({a, b, c}));
    EXPECT_EQ(resets, 0);
    // 12345 has no record and is skipped. b is not named and goes behind the named ones, which
    // gives c, a, b.
    EXPECT_TRUE(store->ReorderWatermarks({c, 12345, a}));
    EXPECT_EQ(listed(), (std::vector<double>{c, a, b}));
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(store->FindWatermark(b)->name, "B");
    // Forces the delayed save, so the file read next already has the new order.
    ASSERT_TRUE(store->FlushPendingSave());
    const QByteArray text = StoreText();
    EXPECT_LT(text.indexOf("name=C\n"), text.indexOf("name=A\n"));
    EXPECT_LT(text.indexOf("name=A\n"), text.indexOf("name=B\n"));
}
