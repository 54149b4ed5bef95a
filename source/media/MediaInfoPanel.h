#pragma once

#include "appkit/KwDoneButtonPage.h"
#include "core/KwGeometry.h"
#include "imaging/KwLocation.h"
#include "widgets/KwUILabel.h"
#include "widgets/KwUITablePage.h"

#include <QtCore/QPointer>
#include <QtCore/QString>

#include <cstdint>

class KwTableCell;
class KwUILillIconButton;
class QMenu;
class QTabBar;

// The base information page of the current photo or video: file name and alternate name, type with a
// warning when the extension does not fit the content, creation and modification dates with their age,
// byte size, orientation, pixel dimensions, megapixels and the location. The photo and video pages
// (ImageInfoPanel, VideoInfoPanel) derive from it: they declare their rows per tab (BuildRows) and fill
// the rows of their own. Rows are static cells of the table page whose value labels the page fills.
//
// There is no map widget on this platform: the map row is a panel that shows the coordinates and the
// place text; clicking it opens the map menu (copy the address or a picture of the panel, open the
// place in the web map). Main thread only.
class MediaInfoPanel : public KwUITablePage, public KwUILabel::Delegate, public KwDoneButtonPage
{
    Q_OBJECT

public:
    explicit MediaInfoPanel(QWidget* parent = nullptr);
    ~MediaInfoPanel() override;

    // --- Texts of the current item, also used by the text tokens of text watermarks ---
    // The name of the current item's orientation; N/A without a main page.
    static QString GetOrientationName();
    // The name of an orientation code (-1 unknown), the real pixel size deciding for codes outside 0..7.
    static QString GetOrientationNameOf(int32_t code, KwGSize realSize);
    // A time (seconds since 2001) as one line in the user's locale, full date and short time, with its
    // age in parentheses when asked; N/A for 0.
    static QString GetDateStr(double time, bool includeAgo);
    static QString GetFileCreatedDateStr(bool includeAgo);
    static QString GetFileModifiedDateStr(bool includeAgo);
    // Date texts stay on one line.
    static QString FormatDateOnTwoLines(const QString& text) { return text; }

    // --- Value rules shared by the pages ---
    // The extension the type warning suggests for a type description; empty when none fits.
    static QString GetSuggestedExtension(const QString& description);
    // Whether a type code names a specific format (not unknown, generic image, AVIF or generic video).
    static bool IsSpecificType(int32_t code);
    // The type warning applies: the file name has an extension and the type is not specific or the
    // flag word says the extension does not fit.
    static bool WantsTypeWarning(const QString& fileName, int64_t typeAndFlags);
    static QString GetDimensionsStr(float width, float height);
    static QString GetMegapixelsStr(float width, float height);
    // The modification date row shows when the date is known and more than 33 s from the creation.
    static bool ShowsModifiedDate(double created, double modified);
    // "%d%%" of the integer part of 100 - S x 100 / U; "0%" when U is 0.
    static QString GetCompressionStr(long long fileSize, long long uncompressedSize);

    // --- The page ---
    void OnInitPage() override;
    void OnShowPage() override;
    void OnFreePage() override;

    void SelectTab(int index);
    QTabBar* GetTabBar() const { return tabBar; }
    // Shows the rows of the chosen tab; the base shows every row.
    virtual void OnTabSelected();
    void UpdateFileTypeUI();
    // The alert that explains the type warning.
    void OnFileTypeWarning();
    void OnDoneButton() override;
    // Opens the metadata page of the current item.
    void OnCatalystMetadataButton();
    void OnTextCopied(const QString& text) override;
    // Refills the page for a new current item (the main window's inspector calls it by name).
    Q_INVOKABLE virtual void CatalystReloadForCurrentPhoto();
    // Lays the map row out again.
    Q_INVOKABLE void LayoutMapCell();

    // The map row.
    void InitMap();
    void ShowMapPopUpMenu(QPoint point);
    void OpenAppleMaps();
    void OpenGoogleMaps();
    void CopyMapAddress();
    void CopyMapImage();
    // The map menu's item titles in their current order.
    QStringList GetMapMenuTitles() const;
    const KwOptLocation& GetLocation() const { return location; }

    float GetCellHeight(KwCellPath path) override;
    bool OnIsCellHighlightable(KwCellPath path) override;
    void WillDisplayCell(KwTableView* table, KwTableCell* cell, KwCellPath path) override;

    // The value shown by a row's field (tests and the skin find them by object name).
    KwUILabel* GetFieldNamed(const QString& name) const;
    KwUILillIconButton* GetFileTypeWarningIcon() const { return fileTypeWarningIcon; }
    QWidget* GetMapView() const { return mapView; }

protected:
    // Declares the rows; the base declares the file, image and rights rows every page has.
    virtual void BuildRows();
    // A row with a title and a value label named after the field; the page owns it.
    KwTableCell* AddValueRow(const char* name, const char* titleKey, KwUILabel** field, float height = 44);
    void BuildFileRows(bool withDescription);
    void BuildMapRow();
    // Shows the cell that holds the field.
    void ShowFieldRow(QWidget* field, bool show);
    void ShowRows(const QList<QWidget*>& fields, bool show);
    static void SetFieldText(KwUILabel* field, const QString& text);
    static QString OrNA(const QString& text);

    QTabBar* tabBar = nullptr;
    KwUILabel* fileNameField = nullptr;
    KwUILabel* fileAltNameField = nullptr;
    KwUILabel* fileTypeField = nullptr;
    KwUILillIconButton* fileTypeWarningIcon = nullptr;
    KwUILabel* createdDateField = nullptr;
    KwUILabel* modifiedDateField = nullptr;
    KwUILabel* fileSizeField = nullptr;
    KwUILabel* uncompressedSizeField = nullptr;
    KwUILabel* compressionRateField = nullptr;
    KwUILabel* orientationField = nullptr;
    KwUILabel* imageSizeField = nullptr;
    KwUILabel* megapixelsField = nullptr;
    KwUILabel* cameraField = nullptr;
    KwUILabel* descriptionField = nullptr;
    KwUILabel* keywordsField = nullptr;
    KwUILabel* authorField = nullptr;
    KwUILabel* copyrightField = nullptr;
    KwUILabel* commentsField = nullptr;
    KwUILabel* locationField = nullptr;
    KwTableCell* mapCell = nullptr;
    QWidget* mapView = nullptr;
    int32_t selectedRowIndex = -1;
    KwOptLocation location;
    bool lastOpenedMap = false;
    uint64_t warningGeneration = 0;

private:
    QString GetPlaceText() const;
    QString GetCleanPlaceText() const;
    QPointer<QMenu> mapMenu;
};

// The information page that last initialised or showed itself; null once it is freed.
MediaInfoPanel* MediaInfoPanel_Current();
