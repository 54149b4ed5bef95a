/*
 * Checks which signals the store emits for each kind of change, and what a slot finds in the store
 * when it runs. A log object connects to the store's signals and writes down names, ids and two
 * running checks. The main test walks a table of calls, rebuilding the same five records before
 * each row and comparing the log with the expected list. The log has to be built after the records
 * are set up, or their own signals would be counted. A last test changes the store from inside a
 * slot.
 */
#include "support/StoreTestFixture.h"

#include "core/KwFile.h"
#include "imaging/KwImage.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QStringList>
#include <QtCore/QThread>
#include <QtGui/QImage>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Every signal of the store, in the order it came, as "added", "removed", "changed", "active",
// "reordered" or "reset", with the id where the signal names one. It also notes what a slot sees of the
// store at that moment and on which thread it runs.
class SignalLog
{
public:
    // The connections hang on context_, so they end with the log while the store lives on. This
    // matters in the table test, where a new log is made for each row.
    explicit SignalLog(WatermarkStore* store) : store_(store)
    {
        QObject::connect(store, &WatermarkStore::WatermarkAdded, &context_, [this](double id) {
            // The record must be findable and already selected when the signal comes, so a view
            // can show it straight from the slot.
            const Watermark* record = store_->FindWatermark(id);
            Note(QStringLiteral("added"), id, record != nullptr && record->selected);
        });
        QObject::connect(store, &WatermarkStore::WatermarkRemoved, &context_, [this](double id) {
            // Here the check is reversed: the record has to be gone before its removal is
            // announced.
            Note(QStringLiteral("removed"), id, store_->FindWatermark(id) == nullptr);
        });
        QObject::connect(store, &WatermarkStore::WatermarkChanged, &context_, [this](double id) {
            Note(QStringLiteral("changed"), id, store_->FindWatermark(id) != nullptr);
        });
        QObject::connect(store, &WatermarkStore::ActiveSetChanged, &context_,
                         [this] { Note(QStringLiteral("active"), 0, true); });
        QObject::connect(store, &WatermarkStore::WatermarksReordered, &context_,
                         [this] { Note(QStringLiteral("reordered"), 0, true); });
        QObject::connect(store, &WatermarkStore::WatermarksReset, &context_,
                         [this] { Note(QStringLiteral("reset"), 0, true); });
    }

    QStringList names;
    std::vector<double> ids;
    bool consistent = true; // every slot saw the store as the signal says
    bool mainThread = true; // every slot ran on the main thread

private:
    // Both flags only ever go from true to false, so one bad slot call is still visible at the end
    // of the row. Signals that name no record pass 0 as the id.
    void Note(const QString& name, double id, bool seen)
    {
        names.append(name);
        ids.push_back(id);
        consistent = consistent && seen;
        mainThread = mainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
    }
    WatermarkStore* store_;
    QObject context_;
};

// Gives each test the same start: five records, of which a and c are both selected and listed as
// active, in that order. The expected signals depend on this state, so a change here shifts the
// outcome of many rows.
class StoreSignalsTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        store->saveDelay = 0; // the rows wait for each save
        // a and c active (c last), b inactive, a picture record and a QR code.
        a = store->NewWatermark(Watermark::TYPE_TEXT)->id;
        b = store->NewWatermark(Watermark::TYPE_TEXT)->id;
        c = store->NewWatermark(Watermark::TYPE_TEXT)->id;
        picture = store->NewWatermark(Watermark::TYPE_GRAPHIC)->id;
        qr = store->NewWatermark(Watermark::TYPE_QRCODE)->id;
        store->FindWatermark(qr)->text = "signals";
        // Clears the flags of the three inactive records so that they agree with the list built
        // next. A mismatch would give DropInactiveActiveIds something to drop.
        for (double id : {b, picture, qr}) store->FindWatermark(id)->selected = false;
        store->activeWatermarkIds.RemoveAll();
        for (double id : {a, c})
            store->activeWatermarkIds.NewItem(store->activeWatermarkIds.numberOfItems, &id);
        // Lets the save caused by the setup finish before a test begins its own changes.
        WaitForSave();
    }
    void TearDown() override
    {
        // Runs before the base class clears up, so no save is still under way by then.
        WaitForSave();
        StoreTest::TearDown();
    }
    static KwArray<double> Ids(std::initializer_list<double> ids)
    {
        KwArray<double> list;
        for (double id : ids) list.NewItem(list.numberOfItems, &id);
        return list;
    }
    double a = 0, b = 0, c = 0, picture = 0, qr = 0;
};

// Each changing call emits what it changed, once, in order, on the main thread, after the store is
// consistent again; a call that changes nothing emits nothing.
TEST_F(StoreSignalsTest, EachChangingCallEmitsItsChangesOnceInOrder)
{
    // The space and the percent sign are deliberate: the package path has to survive them
    // unchanged.
    const KwFilePath package = KwFilePath::GetTempPath("signals 50% pack.ts+");
    struct Row
    {
        const char* call;
        std::function<double()> run; // answers the id the first signal names (0: none)
        QStringList expected;
    };
    // The lambdas capture the fixture by reference, so a, b and c are read when a row runs and
    // hold the ids of the latest SetUp, not those from when the table was built.
    const std::vector<Row> rows = {
        {"NewWatermark", [&] { return store->NewWatermark(Watermark::TYPE_TEXT)->id; }, {"added", "active"}},
        {"CloneWatermark",
         [&] { return store->CloneWatermark(store->FindWatermark(a))->id; },
         {"added", "active"}},
        {"DeleteWatermark",
         [&] {
             // b is not in the active list, so its removal brings no "active" signal.
             store->DeleteWatermark(b);
             return b;
         },
         {"removed"}},
        {"DeleteWatermark of a missing id",
         [&] {
             store->DeleteWatermark(12345);
             return 0.0;
         },
         {}},
        {"GotModified",
         [&] {
             store->GotModified(a);
             return a;
         },
         {"changed"}},
        {"GotModified without a record",
         [&] {
             store->GotModified(0);
             return 0.0;
         },
         {}},
        {"ActivateWatermark",
         [&] {
             // b becomes selected, so the active set changes. Ids are reported by record signals
             // only, hence the 0.
             store->ActivateWatermark(b);
             return 0.0;
         },
         {"active"}},
        {"ActivateWatermark of the last active",
         [&] {
             // c is selected and stands last already, so there is nothing to move and nothing to
             // tell.
             store->ActivateWatermark(c);
             return 0.0;
         },
         {}},
        {"SetWatermarkActive off",
         [&] {
             store->SetWatermarkActive(a, false);
             return 0.0;
         },
         {"active"}},
        {"SetWatermarkActive as it is",
         [&] {
             store->SetWatermarkActive(a, true);
             return 0.0;
         },
         {}},
        {"SetActiveWatermarkIds in a new order",
         [&] {
             // The setup order is a, c. The same two ids turned round count as a new order, not as
             // a new set.
             store->SetActiveWatermarkIds(Ids({c, a}));
             return 0.0;
         },
         {"reordered"}},
        {"SetActiveWatermarkIds as they are",
         [&] {
             store->SetActiveWatermarkIds(Ids({a, c}));
             return 0.0;
         },
         {}},
        {"SetActiveWatermarkIds with other ids",
         [&] {
             // c drops out, so this time the set itself differs and "active" is expected instead
             // of "reordered".
             store->SetActiveWatermarkIds(Ids({a}));
             return 0.0;
         },
         {"active"}},
        {"DropInactiveActiveIds",
         [&] {
             // Writing the flag directly emits nothing. The one signal comes from the call below,
             // which finds a in the list without its flag.
             store->FindWatermark(a)->selected = false;
             store->DropInactiveActiveIds();
             return 0.0;
         },
         {"active"}},
        {"DropInactiveActiveIds with nothing to drop",
         [&] {
             store->DropInactiveActiveIds();
             return 0.0;
         },
         {}},
        {"SetWatermarkImage",
         [&] {
             QImage image(12, 8, QImage::Format_ARGB32_Premultiplied);
             image.fill(Qt::red);
             // The image is set on an inactive record, and only that record is reported as
             // changed.
             EXPECT_TRUE(store->SetWatermarkImage(picture, KwImage(image, 1.0f), "logo 50%.png"));
             return picture;
         },
         {"changed"}},
        {"GenerateQRImage",
         [&] {
             store->GenerateQRImage(qr);
             return qr;
         },
         {"changed"}},
        {"Load",
         [&] {
             // Writes out what is pending first, so that Load reads a file that matches the
             // records in memory.
             EXPECT_TRUE(store->FlushPendingSave());
             store->Load();
             return 0.0;
         },
         {"reset"}},
        {"LoadPackage",
         [&] {
             // Saving the package emits nothing. Loading it is announced by one "reset", not by an
             // "added" for the record it brings.
             store->SavePackage(package, store->FindWatermark(a));
             KwArray<double> ids;
             store->LoadPackage(package, &ids);
             return 0.0;
         },
         {"reset"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.call);
        // The framework has already called SetUp once, so each row first closes the previous setup
        // and then opens its own. The setup of the last row is closed by the framework's own
        // TearDown.
        TearDown();
        SetUp();
        // Built after SetUp so the five new records are not logged, and destroyed at the end of
        // the row, before the next TearDown.
        SignalLog log(store.get());
        const double id = row.run();
        EXPECT_EQ(log.names, row.expected);
        // A row that answers 0 names no record, and a row without signals has no first id to
        // compare.
        if (id != 0 && !log.ids.empty()) {
            EXPECT_EQ(log.ids.front(), id);
        }
        EXPECT_TRUE(log.consistent);
        EXPECT_TRUE(log.mainThread);
    }
    (void)KwFileDelete(package);
}

// A slot may change the store from inside a signal: the nested call's signals follow, and the store
// ends as both calls left it.
TEST_F(StoreSignalsTest, ASlotMayChangeTheStore)
{
    // Connected before the slot below. Qt calls slots in the order of their connection, so "added"
    // is logged before the nested "changed".
    SignalLog log(store.get());
    QObject context;
    // The slot looks the record up by its id, which works because the record is in place before
    // the signal goes out.
    QObject::connect(store.get(), &WatermarkStore::WatermarkAdded, &context, [&](double id) {
        store->FindWatermark(id)->name = "renamed by a view";
        store->GotModified(id);
    });
    const double id = store->NewWatermark(Watermark::TYPE_TEXT)->id;
    // "active" comes last: NewWatermark emits it only after the slots of "added" have returned,
    // nested call included.
    EXPECT_EQ(log.names, (QStringList{"added", "changed", "active"}));
    EXPECT_EQ(store->FindWatermark(id)->name, "renamed by a view");
}

} // namespace
