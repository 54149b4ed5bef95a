#pragma once

#include "model/WatermarkMetadataTokens.h"

#include <QtCore/QString>
#include <QtWidgets/QDialog>

#include <functional>
#include <vector>

class EditorSegments;
class EditorSwitch;
class KwImageMetadata;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;

// One tag of the standard list: its group, the token as typed into a text and its description.
struct TSCatalystStandardTextTag
{
    const char* group;
    const char* token;
    const char* title;
};

// The standard tags a text watermark can hold, in the order the picker lists them.
const std::vector<TSCatalystStandardTextTag>& TSCatalystStandardTextTags();

// A row of the picker: a tag with its description, its group and its value for the current photo.
struct TSCatalystTagRow
{
    QString token;
    QString title;
    QString group;
    QString value;          // COMMON_STR_NA when none could be computed
    bool available = false; // the value is not empty, not COMMON_STR_NA and not the token itself
};

// Every row: the standard tags, then the photo's metadata entries that no row covers yet. The values
// come from one expansion of all tokens for the current item. Without metadata, or for a video, only the
// standard rows.
std::vector<TSCatalystTagRow> TSCatalystBuildTagRows(const KwImageMetadata* metadata, bool isVideo);
// The rows' values expanded for the current item (one expansion of every token).
void TSCatalystFillTagValues(std::vector<TSCatalystTagRow>& rows);
// Whether the row stays listed for the query (case and accents ignored, over token, title, group and
// value) and the availability filter.
bool TSCatalystTagRowMatches(const TSCatalystTagRow& row, const QString& query, bool availableOnly);

// The searchable list of every tag a text watermark can hold, each with its description, group and its
// value for the current photo. Choosing a row closes the dialog and hands the row to the handler, with
// the state of "Include field names". Values are shown as plain text. Main thread only.
class TSCatalystTagPicker : public QDialog
{
    Q_OBJECT

public:
    using ChooseHandler = std::function<void(const TSCatalystTagRow& row, bool includeLabels)>;
    struct Options
    {
        bool availableOnly = false; // the availability filter at start
        bool includeLabels = true;  // "Include field names" at start
        bool showCount = false;     // the count of listed tags under the list
    };

    // Builds the rows at once from the current photo of the main page.
    TSCatalystTagPicker(QWidget* parent, ChooseHandler handler, Options options);
    TSCatalystTagPicker(QWidget* parent, ChooseHandler handler)
        : TSCatalystTagPicker(parent, handler, Options())
    {}

    // The text the text editor inserts for a row: "title: token" with field names, else the token.
    static QString InsertionText(const TSCatalystTagRow& row, bool includeLabels);

    // Recomputes the listed rows from the search text and the availability filter.
    void filterTags();
    // Hands the row on (the dialog closes first); no handler: nothing happens.
    void ChooseRow(int filteredIndex);
    void cancel();

    const std::vector<TSCatalystTagRow>& TagRows() const { return tagRows; }
    const std::vector<TSCatalystTagRow>& FilteredRows() const { return filteredRows; }
    bool IsAvailableOnly() const;
    bool IncludesLabels() const;

    QLineEdit* searchField = nullptr;
    EditorSegments* availability = nullptr;
    EditorSwitch* includeLabels = nullptr;
    QListWidget* list = nullptr;
    QLabel* footerLabel = nullptr;

private:
    ChooseHandler insertHandler;
    std::vector<TSCatalystTagRow> tagRows;
    std::vector<TSCatalystTagRow> filteredRows;
    bool showCount_ = false;
    bool chosen_ = false;
};
