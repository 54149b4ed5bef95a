// The filter picker as a user finds it: the catalogue as a tree of its categories, the search typed into
// its field (letter case and accents ignored, category titles matched at their start), the edited
// filter's checkmark, and a picker with no filter editor under it that changes nothing.
#include "NonDrawingEditorTest.h"

#include "editors/FilterWatermarkPage.h"
#include "editors/PickFilterPage.h"

#include "model/SystemPhotoFilters.h"

#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>

#include <set>

namespace {

using Names = std::set<QString>;

class PickFilterTest : public NonDrawingEditorTest
{
protected:
    PickFilterPage* WaitForPicker()
    {
        PickFilterPage* picker = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                // Docked on the editor in the inspector, or presented by the main page.
                picker = nullptr;
                for (QWidget* widget : QApplication::allWidgets())
                    if (auto* found = qobject_cast<PickFilterPage*>(widget); found && found->isVisible())
                        picker = found;
                return picker && picker->tree->topLevelItemCount() > 0;
            },
            20000));
        return picker;
    }
    static Names Listed(PickFilterPage* picker)
    {
        Names names;
        for (QTreeWidgetItemIterator it(picker->tree); *it; ++it) {
            const QString name = (*it)->data(0, PickFilterPage::kFilterNameRole).toString();
            if (!name.isEmpty()) names.insert(name);
        }
        return names;
    }
    static QStringList Sections(PickFilterPage* picker)
    {
        QStringList titles;
        for (int i = 0; i < picker->tree->topLevelItemCount(); ++i)
            titles << picker->tree->topLevelItem(i)->text(0);
        return titles;
    }
    static QTreeWidgetItem* ItemOf(PickFilterPage* picker, const QString& name)
    {
        for (QTreeWidgetItemIterator it(picker->tree); *it; ++it)
            if ((*it)->data(0, PickFilterPage::kFilterNameRole).toString() == name) return *it;
        return nullptr;
    }
    // What a search should list, worked out from the catalogue itself.
    static Names Expected(const QString& search)
    {
        const SystemPhotoFilters& catalogue = GetSystemPhotoFilters();
        const QString wanted = search.trimmed().toLower();
        Names names;
        for (const SystemPhotoFilters::Category& category : catalogue.categories)
            for (const PhotoFilter& filter : category.filters) {
                const QString description =
                    catalogue.GetFilterDescription(filter.name).GetQString().toLower();
                if (wanted.isEmpty() || filter.displayName.GetQString().toLower().contains(wanted) ||
                    description.contains(wanted) || category.title.GetQString().toLower().startsWith(wanted))
                    names.insert(filter.name.GetQString());
            }
        return names;
    }
};

TEST_F(PickFilterTest, TheSearchFieldNarrowsTheTreeIgnoringCaseAndAccents)
{
    page->OpenNamedPage(QStringLiteral("PhotoFilterPage"));
    PickFilterPage* picker = WaitForPicker();
    ASSERT_NE(picker, nullptr);
    // Everything at first, one node per category in catalogue order.
    const Names all = Expected(QString());
    EXPECT_EQ(Listed(picker), all);
    QStringList titles;
    for (const SystemPhotoFilters::Category& category : GetSystemPhotoFilters().categories)
        titles << category.title.GetQString();
    EXPECT_EQ(Sections(picker), titles);
    // Descriptions come from the catalogue.
    QTreeWidgetItem* bloom = ItemOf(picker, QStringLiteral("CIBloom"));
    ASSERT_NE(bloom, nullptr);
    EXPECT_EQ(bloom->text(0), QStringLiteral("Bloom"));
    EXPECT_EQ(bloom->text(1), GetSystemPhotoFilters().GetFilterDescription("CIBloom").GetQString());

    struct Case
    {
        const char* typed;
        const char* same; // the search the result equals (plain letters)
    };
    const Case cases[] = {
        {"blur", "blur"},           {"BLUR", "blur"}, {"blür", "blur"}, {"  Sépia ", "sepia"}, {"   ", ""},
        {"color adj", "color adj"}, {"glow", "glow"}, {"zzzz", "zzzz"}, {"effect", "effect"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        NonDrawingEditorTest::TypeIntoField(picker->searchField, QString::fromUtf8(c.typed));
        const Names expected = Expected(QString::fromLatin1(c.same));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !picker->IsSearchPending() && Listed(picker) == expected; }, 20000))
            << Listed(picker).size() << " listed, " << expected.size() << " expected";
        // Only categories with a passing filter have a node.
        for (int i = 0; i < picker->tree->topLevelItemCount(); ++i)
            EXPECT_GT(picker->tree->topLevelItem(i)->childCount(), 0);
    }
    // "blur": every filter of the Blur category (by its title) and every other that mentions it.
    EXPECT_TRUE(Expected(QStringLiteral("blur")).count(QStringLiteral("CIMedianFilter")));
    EXPECT_TRUE(Expected(QStringLiteral("blur")).count(QStringLiteral("CIBloom")) == 0);
    EXPECT_TRUE(Expected(QStringLiteral("zzzz")).empty());
}

TEST_F(PickFilterTest, TheEditedFilterIsMarkedAndChoosingAnotherClosesThePicker)
{
    Watermark* record = store->NewWatermark(Watermark::TYPE_FILTER);
    ASSERT_NE(record, nullptr);
    record->name = KwStr("Mine");
    record->filter = GetSystemPhotoFilters().GetFilter("CIPixellate")->Clone();
    id = record->id;
    page->OpenEditWatermarkPanel(record);
    auto* editor = Shown<FilterWatermarkPage>();
    ASSERT_NE(editor, nullptr);
    Click(editor->filterButton);
    PickFilterPage* picker = WaitForPicker();
    ASSERT_NE(picker, nullptr);
    int marked = 0;
    for (QTreeWidgetItemIterator it(picker->tree); *it; ++it)
        if ((*it)->data(0, PickFilterPage::kCurrentRole).toBool()) {
            ++marked;
            EXPECT_EQ((*it)->data(0, PickFilterPage::kFilterNameRole).toString(),
                      QStringLiteral("CIPixellate"));
            EXPECT_FALSE((*it)->icon(0).isNull());
        }
    EXPECT_EQ(marked, 1);
    // The current filter is selected and in view as the page comes on screen.
    ASSERT_NE(picker->tree->currentItem(), nullptr);
    EXPECT_EQ(picker->tree->currentItem()->data(0, PickFilterPage::kFilterNameRole).toString(),
              QStringLiteral("CIPixellate"));

    // A category row chooses nothing.
    QTreeWidgetItem* section = picker->tree->topLevelItem(0);
    QTest::mouseClick(picker->tree->viewport(), Qt::LeftButton, {},
                      picker->tree->visualItemRect(section).center());
    QCoreApplication::processEvents();
    EXPECT_EQ(Inspector()->GetTopPage(), picker);

    QTreeWidgetItem* noir = ItemOf(picker, QStringLiteral("CIPhotoEffectNoir"));
    ASSERT_NE(noir, nullptr);
    picker->tree->scrollToItem(noir);
    QTest::mouseClick(picker->tree->viewport(), Qt::LeftButton, {},
                      picker->tree->visualItemRect(noir).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Inspector()->GetTopPage() == editor; }, 20000));
    EXPECT_EQ(Record()->filter.name, KwStr("CIPhotoEffectNoir"));
    EXPECT_EQ(store->defaultFilterName, KwStr("CIPhotoEffectNoir"));
    EXPECT_TRUE(editor->filterButton->text().startsWith(QStringLiteral("Photo Effect Noir")));
    EXPECT_EQ(editor->ShownParamRows(), 0);
}

TEST_F(PickFilterTest, WithoutAFilterEditorNothingIsMarkedAndChoosingChangesNothing)
{
    // Another kind's editor is shown.
    Watermark* text = store->NewWatermark(Watermark::TYPE_STEGO);
    ASSERT_NE(text, nullptr);
    text->name = KwStr("Hidden");
    const double textId = text->id;
    Watermark* filterRecord = store->NewWatermark(Watermark::TYPE_FILTER);
    ASSERT_NE(filterRecord, nullptr);
    const double filterId = filterRecord->id;
    const PhotoFilter before = filterRecord->filter;
    const KwStr defaultName = store->defaultFilterName;
    page->OpenEditWatermarkPanel(store->FindWatermark(textId));
    QCoreApplication::processEvents();
    page->OpenNamedPage(QStringLiteral("PhotoFilterPage"));
    PickFilterPage* picker = WaitForPicker();
    ASSERT_NE(picker, nullptr);
    for (QTreeWidgetItemIterator it(picker->tree); *it; ++it)
        EXPECT_FALSE((*it)->data(0, PickFilterPage::kCurrentRole).toBool());
    QTreeWidgetItem* sepia = ItemOf(picker, QStringLiteral("CISepiaTone"));
    ASSERT_NE(sepia, nullptr);
    picker->tree->scrollToItem(sepia);
    QTest::mouseClick(picker->tree->viewport(), Qt::LeftButton, {},
                      picker->tree->visualItemRect(sepia).center());
    // A choice is taken in the click's own handler: nothing of it is left to come.
    QCoreApplication::processEvents();
    EXPECT_EQ(Inspector()->GetTopPage(), picker);
    EXPECT_TRUE(store->FindWatermark(filterId)->filter.IsEqual(before));
    EXPECT_EQ(store->defaultFilterName, defaultName);
}

} // namespace
