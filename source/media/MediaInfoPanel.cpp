/*
 * Fills the information page from the host's current photo or video and runs its map row and type
 * warning. OnInitPage builds the static rows once and keeps their labels in fields; OnShowPage,
 * which also serves as the refill for a new item, writes those labels, sets the location and ends
 * with InitMap. The map actions and GetCellHeight work from that stored location, so it has to be
 * current before the table is reloaded. Two results arrive late, the delayed warning and the
 * resolved place name, and each is checked against the present state before it touches the page.
 */
#include "MediaInfoPanel.h"

#include "KwMediaInfoHost.h"

#include "appkit/KwAlert.h"
#include "appkit/KwAppSound.h"
#include "appkit/KwAppUtils.h"
#include "appkit/KwPagePresentation.h"
#include "appkit/KwViewState.h"
#include "core/KwCommonWords.h"
#include "core/KwLocalize.h"
#include "core/KwStrFormat.h"
#include "imaging/KwAVMetadata.h"
#include "imaging/KwCoreLocation.h"
#include "imaging/KwImageMetadata.h"
#include "widgets/KwTableCell.h"
#include "widgets/KwUILillIconButton.h"

#include <QtCore/QDateTime>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QTimer>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QProxyStyle>
#include <QtWidgets/QStyleFactory>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace {

// Set in both OnInitPage and OnShowPage, so a page shown again takes over from another one. The
// QPointer turns null by itself when the page is destroyed.
QPointer<MediaInfoPanel> gMediaInfoPanel;

// The room the style leaves around a tab's title, where the tab bar asks for less than the style's.
class TabSpaceStyle : public QProxyStyle
{
public:
    // QProxyStyle takes ownership of the style it is given, so it gets a new instance of the
    // application's style, never the shared one.
    TabSpaceStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}
    // Any negative value means no override: pixelMetric then reports the base style's own spacing,
    // which Fit relies on to measure it.
    int space = -1;
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        if (metric == PM_TabBarTabHSpace && space >= 0) return space;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// The page's tabs side by side at any width of the inspector, every title whole: where their natural
// widths do not fit, the room around each title shrinks first, then the titles' font (to no less than
// three quarters), and no tab hides behind scroll arrows.
class InfoTabBar : public QTabBar
{
public:
    explicit InfoTabBar(QWidget* parent) : QTabBar(parent)
    {
        setUsesScrollButtons(false);
        setElideMode(Qt::ElideNone);
        style_ = new TabSpaceStyle;
        // setStyle does not take ownership, so the bar becomes the style's parent and frees it.
        style_->setParent(this);
        setStyle(style_);
    }
    // The bar takes the page's width; it never widens the page.
    QSize minimumSizeHint() const override { return {0, QTabBar::minimumSizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        // Fitting comes first so that the base class handles the resize with the new spacing and
        // font already in place.
        Fit();
        QTabBar::resizeEvent(event);
    }
    // Each new tab adds a title and a share of the spacing, so the fit is worked out again.
    void tabInserted(int index) override
    {
        QTabBar::tabInserted(index);
        Fit();
    }

private:
    static constexpr int kLeastSpace = 14;

    // Tries the full font first and then five smaller sizes until each title has at least
    // kLeastSpace around it. With 3 tabs, a width of 300 and titles of 276 in all, the room is
    // (300 - 276) / 3 = 8, too little; if the titles measure 248 at 90 %, it is 17 and the loop
    // stops there.
    void Fit()
    {
        // Changing the font or geometry below can lead back here through a resize, which fitting_
        // cuts short. The count check also keeps the division by count() from dividing by zero.
        if (fitting_ || count() == 0 || width() <= 0) return;
        fitting_ = true;
        // The base size comes from the parent, not from the bar, whose own font may already be
        // reduced by an earlier fit. Starting from that one would shrink the titles further each
        // time and never let them grow back.
        const QFont base = parentWidget() ? parentWidget()->font() : QApplication::font();
        // The override of the last fit is switched off first, or the next line would read that
        // value back instead of the style's natural spacing.
        style_->space = -1;
        const int natural = style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, this);
        int space = natural;
        QFont font = base;
        // Steps 0 to 5 give scales 1.0, 0.95, 0.90, 0.85, 0.80 and 0.75.
        for (int step = 0; step <= 5; ++step) {
            font = base;
            if (step > 0) {
                const double scale = 1.0 - 0.05 * step;
                // A font whose size was set in pixels reports a point size of -1, so it is scaled
                // by its pixel size, kept at 1 or more.
                if (base.pointSizeF() > 0)
                    font.setPointSizeF(base.pointSizeF() * scale);
                else
                    font.setPixelSize(std::max(1, int(base.pixelSize() * scale)));
            }
            const QFontMetrics metrics(font);
            int titles = 0;
            for (int i = 0; i < count(); ++i) titles += metrics.horizontalAdvance(tabText(i));
            // The style's natural spacing is the upper limit, so a wide bar does not spread its
            // titles further. The result turns negative when the titles alone are wider than the
            // bar, and then the next smaller font is tried.
            space = std::min(natural, (width() - titles) / count());
            if (space >= kLeastSpace) break;
        }
        // When even the smallest font leaves too little room, the loop ends without a break and
        // the minimum applies.
        style_->space = std::max(space, kLeastSpace);
        if (font != this->font()) setFont(font);
        fitting_ = false;
        updateGeometry();
    }

    TabSpaceStyle* style_ = nullptr;
    bool fitting_ = false;
};

// Indexed directly by the orientation code. The numbers in the keys follow a different order (code
// 1 uses key 03), so the rows must stay in code order and not be sorted by key.
const char* const kOrientationKeys[8] = {
    "MEDIA-INFO > ORIENTATION-01", // 0 up
    "MEDIA-INFO > ORIENTATION-03", // 1 down
    "MEDIA-INFO > ORIENTATION-05", // 2 left
    "MEDIA-INFO > ORIENTATION-07", // 3 right
    "MEDIA-INFO > ORIENTATION-02", // 4 up mirrored
    "MEDIA-INFO > ORIENTATION-04", // 5 down mirrored
    "MEDIA-INFO > ORIENTATION-06", // 6 left mirrored
    "MEDIA-INFO > ORIENTATION-08", // 7 right mirrored
};

// Guards the square case against sizes that are not real. A NaN side fails the comparisons as
// well.
bool IsValidSide(float side)
{
    return side > 0 && side <= 128000 && side != 234487808.0f;
}

// The stand-in of a map: a framed panel with the place's coordinates, its place text and a marker.
class MapPanel final : public QWidget
{
public:
    // Created without a parent; BuildMapRow hands it to the cell's content view, which then owns
    // it. The page is held weakly, and a click does nothing once it is gone.
    explicit MapPanel(MediaInfoPanel* page) : QWidget(nullptr), page(page)
    {
        setObjectName(QStringLiteral("mapView"));
        setMinimumHeight(160);
        setCursor(Qt::PointingHandCursor);
    }
    QString coordinates;
    // Empty when no more than the coordinates are known, in which case paintEvent draws the
    // coordinates alone.
    QString place;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half pixel inset puts the one pixel wide outline inside the widget, where it is not
        // cut off at the edges.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1));
        painter.setBrush(palette().color(QPalette::AlternateBase));
        painter.drawRoundedRect(box, 5, 5);
        // A faint grid, the marker at the centre, and the texts under it.
        painter.setPen(QPen(palette().color(QPalette::Mid), 0.5));
        for (int x = 24; x < width(); x += 24) painter.drawLine(x, 1, x, height() - 1);
        for (int y = 24; y < height(); y += 24) painter.drawLine(1, y, width() - 1, y);
        // The marker sits 18 above the middle to leave room for the text. In a panel 160 high its
        // centre is at 62, and the text box below runs from 74 to 158.
        const QPointF centre = box.center() - QPointF(0, 18);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(220, 50, 47));
        painter.drawEllipse(centre, 7, 7);
        painter.setBrush(Qt::white);
        painter.drawEllipse(centre, 2.5, 2.5);
        painter.setPen(palette().color(QPalette::Text));
        QFont font = painter.font();
        font.setBold(true);
        painter.setFont(font);
        const QRectF textBox(8, centre.y() + 12, width() - 16, height() - centre.y() - 14);
        painter.drawText(textBox, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                         place.isEmpty() ? coordinates : place + QLatin1Char('\n') + coordinates);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The click counts on release and only inside the panel, so dragging out before letting go
        // cancels it. The point stays in panel coordinates, which ShowMapPopUpMenu maps to the
        // screen.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && page)
            page->ShowMapPopUpMenu(event->position().toPoint());
    }

private:
    QPointer<MediaInfoPanel> page;
};

// Receives the place text for a location that InitMap asked about. It may come after the user
// moved on, so the page is looked up through gMediaInfoPanel instead of the context pointer, and
// the answer is dropped unless its coordinates equal those the page holds now.
void GotLocationStr(const KwLocation& resolved, void* context, const KwStr& text)
{
    (void)context;
    MediaInfoPanel* page = gMediaInfoPanel;
    if (text.IsEmpty() || !page || !page->GetLocation()) return;
    const KwLocation& own = *page->GetLocation();
    if (own.latitude != resolved.latitude || own.longitude != resolved.longitude) return;
    if (KwUILabel* field = page->GetFieldNamed(QStringLiteral("locationField")))
        field->setText(text.GetQString());
    // MapPanel has no Q_OBJECT macro, so qobject_cast cannot be used on it; the result is null
    // when the page has no map row.
    if (auto* map = dynamic_cast<MapPanel*>(page->GetMapView())) {
        map->place = text.GetQString();
        map->update();
    }
}

} // namespace

MediaInfoPanel* MediaInfoPanel_Current()
{
    return gMediaInfoPanel;
}

MediaInfoPanel::MediaInfoPanel(QWidget* parent) : KwUITablePage(parent)
{
    tabBar = new InfoTabBar(this);
    tabBar->setObjectName(QStringLiteral("tabBar"));
    tabBar->setExpanding(true);
    tabBar->setDrawBase(false);
    // Index 0 places the tabs above whatever the base page has already put in its layout.
    if (auto* box = qobject_cast<QVBoxLayout*>(layout())) box->insertWidget(0, tabBar);
    // The lambda calls the virtual OnTabSelected, so a derived page's override decides which rows
    // a tab shows.
    connect(tabBar, &QTabBar::currentChanged, this, [this](int) { OnTabSelected(); });
}

MediaInfoPanel::~MediaInfoPanel()
{
    if (mapMenu) mapMenu->deleteLater();
}

// --- Texts ---

QString MediaInfoPanel::OrNA(const QString& text)
{
    // Text made of spaces alone counts as missing; any other text is returned as it is, untrimmed.
    return text.trimmed().isEmpty() ? QString(COMMON_STR_NA) : text;
}

QString MediaInfoPanel::GetOrientationNameOf(int32_t code, KwGSize realSize)
{
    // The code is added in parentheses, so an unknown orientation reads differently from the plain
    // N/A shown without a main page.
    if (code == -1) return KwStr("%@ (%d)", COMMON_STR_NA, code).GetQString();
    if (code >= 0 && code < 8) return KwLocalize(QString::fromLatin1(kOrientationKeys[code]));
    // Reached for codes outside -1 to 7, where the shape decides: 3000 x 3000 is square, 4000 x
    // 3000 landscape and 3000 x 4000 portrait.
    if (IsValidSide(realSize.width) && IsValidSide(realSize.height) && realSize.width == realSize.height)
        return KwLocalize(QStringLiteral("MEDIA-INFO > ORIENTATION-SQUARE"));
    return KwLocalize(realSize.width > realSize.height ? QStringLiteral("MEDIA-INFO > ORIENTATION-LANDSCAPE")
                                                       : QStringLiteral("MEDIA-INFO > ORIENTATION-PORTRAIT"));
}

QString MediaInfoPanel::GetOrientationName()
{
    KwMediaInfoHost* host = gMediaInfoHost.Get();
    if (!host->HasMainPage()) return COMMON_STR_NA;
    return GetOrientationNameOf(host->GetImageOrientation(), host->GetRealImageSize());
}

QString MediaInfoPanel::GetDateStr(double time, bool includeAgo)
{
    // Zero stands for an unknown date, and callers pass it on purpose when there is no main page.
    // NaN and infinity must stop here too, since they cannot be converted to an integer.
    if (time == 0 || !std::isfinite(time)) return COMMON_STR_NA;
    // 978307200 is the start of 2001 (UTC) in Unix seconds. A time of 86400.5 is floored to 86400
    // and gives 978393600, the start of 2 January 2001. Flooring also sends -0.5 to the second
    // before 2001, where a plain cast would round it up to 0.
    const QDateTime date =
        QDateTime::fromSecsSinceEpoch(978307200LL + qint64(std::floor(time))).toLocalTime();
    const QLocale locale;
    QString text = locale.toString(date.date(), QLocale::LongFormat) + QLatin1Char(' ') +
                   locale.toString(date.time(), QLocale::ShortFormat);
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (includeAgo) {
        // A time in the future has no age: the date stands alone.
        const QString ago = KwStrFormatTimeAgo(time).GetQString();
        if (!ago.isEmpty() && ago != QString(COMMON_STR_NA)) text = KwStr("%@ (%@)", text, ago).GetQString();
    }
    return text;
}

QString MediaInfoPanel::GetFileCreatedDateStr(bool includeAgo)
{
    KwMediaInfoHost* host = gMediaInfoHost.Get();
    return GetDateStr(host->HasMainPage() ? host->GetImageFileCreatedDate() : 0, includeAgo);
}

QString MediaInfoPanel::GetFileModifiedDateStr(bool includeAgo)
{
    KwMediaInfoHost* host = gMediaInfoHost.Get();
    return GetDateStr(host->HasMainPage() ? host->GetImageFileModifiedDate() : 0, includeAgo);
}

// Looks for each key as a case-sensitive part of the description, and the first matching row of
// the table wins, wherever the key stands in the text. "TIFF image" contains "TIF" and gives
// ".TIFF", while a lower case "jpeg" matches nothing.
QString MediaInfoPanel::GetSuggestedExtension(const QString& description)
{
    static const char* const kTable[][2] = {
        {"JPG", ".JPG"}, {"JPEG", ".JPG"}, {"PNG", ".PNG"},   {"DNG", ".DNG"},
        {"GIF", ".GIF"}, {"TIF", ".TIFF"}, {"HEIC", ".HEIC"}, {"MOV", ".MOV"},
        {"MP4", ".MP4"}, {"M4V", ".M4V"},  {"AVI", ".AVI"},
    };
    if (description.isEmpty()) return {};
    for (const auto& row : kTable)
        if (description.contains(QLatin1String(row[0]), Qt::CaseSensitive))
            return QString::fromLatin1(row[1]);
    return {};
}

bool MediaInfoPanel::IsSpecificType(int32_t code)
{
    return code != -1 && code != 100 && code != 101 && code != 200;
}

bool MediaInfoPanel::WantsTypeWarning(const QString& fileName, int64_t typeAndFlags)
{
    // The low 32 bits hold the signed type code and the high 32 bits the flags. 0x0000000800000005
    // splits into code 5 and flags 8, and 0x00000000FFFFFFFF into code -1 and no flags.
    const int32_t code = int32_t(uint32_t(uint64_t(typeAndFlags) & 0xffffffffu));
    const int32_t flags = int32_t(uint64_t(typeAndFlags) >> 32);
    // A name without an extension claims no format, so there is nothing to warn about. QFileInfo
    // only parses the string here; the file need not exist.
    if (QFileInfo(fileName).suffix().isEmpty()) return false;
    return !IsSpecificType(code) || (flags & 8) != 0;
}

QString MediaInfoPanel::GetDimensionsStr(float width, float height)
{
    return KwStr(KwLocalize(QStringLiteral("MEDIA-INFO > DIMENSIONS")), KwStrFormatNumber(width),
                 KwStrFormatNumber(height))
        .GetQString();
}

QString MediaInfoPanel::GetMegapixelsStr(float width, float height)
{
    // 4000 x 3000 gives 12,000,000 pixels and 12.0 megapixels. The value is passed as a double, so
    // the localized text needs a floating-point placeholder.
    const float pixels = width * height;
    return KwStr(KwLocalize(QStringLiteral("MEDIA-INFO > MEGAPIXELS")), double(pixels) * 0.000001)
        .GetQString();
}

bool MediaInfoPanel::ShowsModifiedDate(double created, double modified)
{
    // Dates of 100 and 133 differ by exactly 33 and do not count as modified; 100 and 134 do.
    return modified != 0 && std::fabs(modified - created) > 33;
}

QString MediaInfoPanel::GetCompressionStr(long long fileSize, long long uncompressedSize)
{
    // The percentage is the space saved: 3 MB stored for 12 MB of raw data gives 100 - 25 = 75. A
    // file larger than its raw data gives a negative rate, and the cast drops the fraction, so
    // 66.7 becomes 66.
    const int rate =
        uncompressedSize != 0 ? int(100.0 - double(fileSize) * 100.0 / double(uncompressedSize)) : 0;
    return KwStr("%d%%", rate).GetQString();
}

// --- Rows ---

KwTableCell* MediaInfoPanel::AddValueRow(const char* name, const char* titleKey, KwUILabel** field,
                                         float height)
{
    // The name is the base of three object names: the label gets it unchanged, the cell adds
    // "Cell" and the title adds "Title". GetFieldNamed searches by the label's name, so each name
    // should be used once per page.
    auto* cell = new KwTableCell(KwTableCell::Style::Default);
    cell->setObjectName(QString::fromLatin1(name) + QStringLiteral("Cell"));
    auto* row = new QHBoxLayout(cell->GetContentView());
    row->setContentsMargins(12, 2, 16, 2);
    auto* title = new QLabel(KwLocalize(QString::fromLatin1(titleKey)), cell->GetContentView());
    title->setObjectName(QString::fromLatin1(name) + QStringLiteral("Title"));
    title->setWordWrap(true);
    row->addWidget(title, 2);
    auto* value = new KwUILabel(cell->GetContentView());
    value->setObjectName(QString::fromLatin1(name));
    value->setWordWrap(true);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value->SetDelegate(this);
    value->MakeLabelTouchable(KwUILabel::TouchTap);
    row->addWidget(value, 3);
    // Callers that only need the returned cell may pass null for the field.
    if (field) *field = value;
    AddStaticCell(cell, height);
    return cell;
}

void MediaInfoPanel::BuildFileRows(bool withDescription)
{
    KwTableCell* nameCell = AddValueRow("fileNameField", "MEDIA-INFO > ROW > NAME", &fileNameField, 59);
    // The alternate name goes under the name, in the value column.
    if (auto* row = qobject_cast<QHBoxLayout*>(nameCell->GetContentView()->layout())) {
        auto* column = new QVBoxLayout;
        column->setSpacing(0);
        // Removing the label from the row's layout does not delete it. It moves into a column that
        // takes over the stretch of 3, so the title and value columns keep their 2 to 3
        // proportion.
        row->removeWidget(fileNameField);
        column->addWidget(fileNameField);
        fileAltNameField = new KwUILabel(nameCell->GetContentView());
        fileAltNameField->setObjectName(QStringLiteral("fileAltNameField"));
        fileAltNameField->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        fileAltNameField->setWordWrap(true);
        QFont small = fileAltNameField->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        fileAltNameField->setFont(small);
        fileAltNameField->setForegroundRole(QPalette::PlaceholderText);
        column->addWidget(fileAltNameField);
        row->addLayout(column, 3);
    }
    KwTableCell* typeCell = AddValueRow("fileTypeField", "MEDIA-INFO > ROW > TYPE", &fileTypeField);
    fileTypeWarningIcon = KwUILillIconButton::NewWarningButton(
        {}, [this](KwUILillIconButton*) { OnFileTypeWarning(); }, typeCell->GetContentView());
    fileTypeWarningIcon->setObjectName(QStringLiteral("fileTypeWarningIcon"));
    // Position 1 lies between the title and the value. The icon starts hidden and is brought out
    // by UpdateFileTypeUI.
    if (auto* row = qobject_cast<QHBoxLayout*>(typeCell->GetContentView()->layout()))
        row->insertWidget(1, fileTypeWarningIcon);
    fileTypeWarningIcon->hide();
    // Without this row descriptionField stays null, which is why code that walks over the fields
    // has to check them.
    if (withDescription)
        AddValueRow("descriptionField", "MEDIA-INFO > ROW > DESCRIPTION", &descriptionField, 64);
    AddValueRow("keywordsField", "MEDIA-INFO > ROW > KEYWORDS", &keywordsField, 64);
    AddValueRow("createdDateField", "MEDIA-INFO > ROW > CREATED", &createdDateField, 50);
    AddValueRow("modifiedDateField", "MEDIA-INFO > ROW > MODIFIED", &modifiedDateField, 50);
    AddValueRow("fileSizeField", "MEDIA-INFO > ROW > FILE-SIZE", &fileSizeField);
    AddValueRow("locationField", "MEDIA-INFO > ROW > LOCATION", &locationField, 59);
    BuildMapRow();
}

void MediaInfoPanel::BuildMapRow()
{
    mapCell = new KwTableCell(KwTableCell::Style::Default);
    mapCell->setObjectName(QStringLiteral("mapCell"));
    auto* box = new QVBoxLayout(mapCell->GetContentView());
    box->setContentsMargins(8, 2, 8, 4);
    auto* title = new QLabel(KwLocalize(QStringLiteral("MEDIA-INFO > ROW > MAP")), mapCell->GetContentView());
    title->setObjectName(QStringLiteral("mapTitle"));
    box->addWidget(title);
    auto* map = new MapPanel(this);
    map->setParent(mapCell->GetContentView());
    // Kept as a plain QWidget because the panel's type is private to this source; code that needs
    // the panel itself casts back.
    mapView = map;
    box->addWidget(mapView, 1);
    AddStaticCell(mapCell, 245);
}

void MediaInfoPanel::BuildRows()
{
    // OnInitPage treats a page with no sections as not yet built, so an override of BuildRows
    // needs to add one as well.
    AddStaticSection();
    BuildFileRows(true);
    AddValueRow("imageSizeField", "MEDIA-INFO > ROW > DIMENSIONS", &imageSizeField);
    AddValueRow("megapixelsField", "MEDIA-INFO > ROW > MEGAPIXELS", &megapixelsField);
    AddValueRow("orientationField", "MEDIA-INFO > ROW > ORIENTATION", &orientationField);
}

KwUILabel* MediaInfoPanel::GetFieldNamed(const QString& name) const
{
    return findChild<KwUILabel*>(name);
}

void MediaInfoPanel::SetFieldText(KwUILabel* field, const QString& text)
{
    if (field) field->setText(OrNA(text));
}

void MediaInfoPanel::ShowFieldRow(QWidget* field, bool show)
{
    // Climbs from the field to the nearest enclosing cell, so it works however deeply the field is
    // nested, as with the alternate name in its column. A field outside any cell is left alone.
    for (QWidget* view = field; view; view = view->parentWidget()) {
        if (auto* cell = qobject_cast<KwTableCell*>(view)) {
            ShowCell(cell, show);
            return;
        }
    }
}

void MediaInfoPanel::ShowRows(const QList<QWidget*>& fields, bool show)
{
    // Null entries are skipped, so a caller can list fields that this page never built.
    for (QWidget* field : fields)
        if (field) ShowFieldRow(field, show);
}

// --- Life cycle ---

void MediaInfoPanel::OnInitPage()
{
    location.reset();
    gMediaInfoPanel = this;
    KwUITablePage::OnInitPage();
    SetTableContentMode(0);
    // The rows are built only while there are none, so initialising the page again keeps the
    // existing cells and the field pointers to them.
    if (BaseNumberOfSections() == 0) BuildRows();
    auto* done = new QAction(COMMON_STR_DONE, this);
    done->setObjectName(QStringLiteral("infoDone"));
    connect(done, &QAction::triggered, this, [this] { OnDoneButton(); });
    auto* metadata = new QAction(KwLocalize(QStringLiteral("MEDIA-INFO > METADATA")), this);
    metadata->setObjectName(QStringLiteral("infoMetadata"));
    connect(metadata, &QAction::triggered, this, [this] { OnCatalystMetadataButton(); });
    SetBarItems({metadata}, {done});
}

void MediaInfoPanel::OnShowPage()
{
    KwUITablePage::OnShowPage();
    gMediaInfoPanel = this;
    SetHidesBackButton(true);
    KwMediaInfoHost* host = gMediaInfoHost.Get();
    const bool hasPage = host->HasMainPage();

    const QString name = hasPage ? host->GetImageFileName() : QString();
    if (fileNameField) fileNameField->setText(name.isEmpty() ? QString(COMMON_STR_NA) : name);
    if (fileAltNameField) {
        // An empty alternate name takes no room under the name.
        fileAltNameField->setText(hasPage ? host->GetImageFileAltName() : QString());
        fileAltNameField->setVisible(!fileAltNameField->text().isEmpty());
    }
    // Has to follow the file name, because the warning check takes the extension from the text of
    // fileNameField.
    UpdateFileTypeUI();
    if (createdDateField) createdDateField->setText(GetFileCreatedDateStr(true));
    if (modifiedDateField) modifiedDateField->setText(GetFileModifiedDateStr(true));
    if (fileSizeField)
        fileSizeField->setText(KwStrFormatDataSize(hasPage ? host->GetImageFileSize() : 0).GetQString());
    if (orientationField) orientationField->setText(GetOrientationName());

    // Size and location.
    location.reset();
    KwGSize size{0, 0};
    // A video takes its size from the host and its location from the common location tag; a photo
    // takes both from its image metadata. Without a main page neither branch runs and the size
    // stays 0 x 0.
    if (hasPage && host->DidPickVideo()) {
        size = host->GetRealImageSize();
        if (KwAVMetadata* video = host->GetVideoMetadata())
            location = KwAVMetadata::ParseLocationStr(
                video->GetTag(AVMetadataKeySpaceCommon, AVMetadataCommonKeyLocation));
    } else if (KwImageMetadata* metadata = hasPage ? host->GetImageMetadata() : nullptr) {
        size = metadata->GetDimensions();
        location = metadata->GetLocation();
    }
    // Covers photos with no metadata or with no dimensions in it: the host's real image size is
    // used instead.
    if (size.width == 0 && size.height == 0 && hasPage) size = host->GetRealImageSize();
    if (imageSizeField) imageSizeField->setText(GetDimensionsStr(size.width, size.height));
    if (megapixelsField) megapixelsField->setText(GetMegapixelsStr(size.width, size.height));
    // Comes last because it shows or hides the map row according to the location set above.
    InitMap();
}

void MediaInfoPanel::OnFreePage()
{
    location.reset();
    // The menu is a window of its own and could otherwise stay open over a freed page. With the
    // location cleared, the map actions return without opening or copying anything.
    if (mapMenu) mapMenu->close();
    KwUITablePage::OnFreePage();
}

void MediaInfoPanel::CatalystReloadForCurrentPhoto()
{
    // The fields and location are refreshed before the table is reloaded, so that GetCellHeight
    // works with the new item's values.
    OnShowPage();
    ReloadTable();
    LayoutMapCell();
}

void MediaInfoPanel::LayoutMapCell()
{
    // A repaint is enough, since the panel works out its drawing from its current size each time.
    if (mapView) mapView->update();
}

// --- Tabs ---

void MediaInfoPanel::SelectTab(int index)
{
    if (!tabBar) return;
    // The tab bar signals only a change of tab, so choosing the current one again calls
    // OnTabSelected directly. Either way the rows are brought up to date.
    if (tabBar->currentIndex() == index)
        OnTabSelected();
    else
        tabBar->setCurrentIndex(index);
}

void MediaInfoPanel::OnTabSelected() {}

// --- Type warning ---

void MediaInfoPanel::UpdateFileTypeUI()
{
    QString description;
    KwMediaInfoHost* host = gMediaInfoHost.Get();
    // The fallback is code -1 with all flag bits clear. A plain 64-bit -1 would also set every
    // flag, including the one WantsTypeWarning tests.
    const int64_t type = host->HasMainPage() ? host->GetMediaAssetType(&description) : int64_t(uint32_t(-1));
    if (fileTypeField) fileTypeField->setText(description.isEmpty() ? QString(COMMON_STR_NA) : description);
    if (!fileTypeWarningIcon) return;
    fileTypeWarningIcon->SnapHome(false);
    fileTypeWarningIcon->hide();
    // Each refresh takes a new number, which outdates any timer still waiting. If item A started
    // its timer with 4 and item B raised the counter to 5, A's timer finds a mismatch and shows
    // nothing.
    const uint64_t generation = ++warningGeneration;
    if (!fileNameField || !WantsTypeWarning(fileNameField->text(), type)) return;
    const bool specific = IsSpecificType(int32_t(uint32_t(uint64_t(type) & 0xffffffffu)));
    QPointer<MediaInfoPanel> self(this);
    // The warning waits 1.2 seconds and then checks that the page still exists, is still up and
    // still shows the same refresh. Naming the page as the timer's context also cancels the call
    // when the page is destroyed.
    QTimer::singleShot(1200, this, [self, generation, specific] {
        if (!self || generation != self->warningGeneration || !KwApp_IsPageUp(self)) return;
        self->fileTypeWarningIcon->SnapHome(true); // shown and taking taps
        self->fileTypeWarningIcon->show();
        // Brings the first tab forward, whichever tab was chosen in the meantime.
        self->SelectTab(0);
        KwApp_PlaySound(KwSoundCode("UIwa"), false);
        // The highlight colour marks a known format whose extension does not fit; the dark red
        // marks a type that is not specific.
        self->fileTypeWarningIcon->SetPingColor(specific ? self->palette().color(QPalette::Highlight)
                                                         : QColor(255, 59, 48).darker(130));
        // The callback belongs to an animation and may run after the page has gone, so the page is
        // checked once more.
        self->fileTypeWarningIcon->Wink([self] {
            if (self && KwApp_IsPageUp(self)) self->fileTypeWarningIcon->Ping();
        });
    });
}

void MediaInfoPanel::OnFileTypeWarning()
{
    const QString type = fileTypeField ? fileTypeField->text() : QString();
    const QString name = fileNameField ? fileNameField->text() : QString();
    // The N/A placeholder is only display text, so it is turned back into an empty description,
    // which yields no suggestion. A type of "JPEG image" suggests ".JPG", and the extra sentence
    // is added below.
    const QString suggestion = GetSuggestedExtension(type == QString(COMMON_STR_NA) ? QString() : type);
    QString message =
        KwStr(KwLocalize(QStringLiteral("MEDIA-INFO > TYPE-WARNING-02")), name, type).GetQString();
    if (!suggestion.isEmpty())
        message += QLatin1Char(' ') +
                   KwStr(KwLocalize(QStringLiteral("MEDIA-INFO > TYPE-WARNING-03")), suggestion).GetQString();
    KwApp_PlaySound(KwSoundCode("UIwa"), false);
    KwApp_PresentAlert(KwLocalize(QStringLiteral("MEDIA-INFO > TYPE-WARNING-01")), message, {COMMON_STR_OK});
}

void MediaInfoPanel::OnDoneButton()
{
    KwApp_PlaySound(KwSoundCode("UIex"), false);
    gMediaInfoHost.Get()->CloseAll();
}

void MediaInfoPanel::OnCatalystMetadataButton()
{
    const QString name = gMediaInfoHost.Get()->DidPickVideo() ? QStringLiteral("VideoMetadataPanel")
                                                              : QStringLiteral("ImageMetadataPanel");
    // Nothing happens when the metadata page is not registered or this page is not on a navigation
    // stack. The sound comes only after the page has loaded, so a failed attempt stays silent.
    if (!KwApp_IsPageRegistered(name) || KwApp_GetNavStackDepth(this) == 0) return;
    KwPage* page = KwApp_LoadPage(name);
    if (!page) return;
    KwApp_PlaySound(KwSoundCode("UIen"), false);
    KwApp_PresentPage(page, this);
}

void MediaInfoPanel::OnTextCopied(const QString& text)
{
    KwApp_PresentAlert(QStringLiteral("Copy Media Property"),
                       KwStr("<<%@>> got copied into Clipboard.", text).GetQString(), {COMMON_STR_OK});
}

// --- Map ---

QString MediaInfoPanel::GetPlaceText() const
{
    if (!location) return {};
    // No callback is passed, so only the text returned by this very call is used.
    return KwCoreLocation::GetLocationString(location, nullptr, nullptr).GetQString();
}

QString MediaInfoPanel::GetCleanPlaceText() const
{
    // Line breaks and the full stops of an address go; the decimal points of coordinates stay.
    const QString place = GetPlaceText();
    QString text;
    for (qsizetype i = 0; i < place.size(); i++) {
        const QChar c = place[i];
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) continue;
        // A full stop stays only between two digits: "12.5 St. No." becomes "12.5 St No". The
        // index checks come before each neighbour is read, so a stop at either end of the text is
        // dropped without reading past it.
        if (c == QLatin1Char('.') &&
            !(i > 0 && place[i - 1].isDigit() && i + 1 < place.size() && place[i + 1].isDigit()))
            continue;
        text += c;
    }
    return text;
}

void MediaInfoPanel::InitMap()
{
    auto* map = dynamic_cast<MapPanel*>(mapView);
    if (!location) {
        if (locationField) locationField->setText(COMMON_STR_NA);
        if (mapCell) HideCell(mapCell);
        return;
    }
    // Passing GotLocationStr lets a place name found later replace this first text in both the row
    // and the panel.
    QString text = KwCoreLocation::GetLocationString(location, &GotLocationStr, this).GetQString();
    // A place known at once may have reached the row inside that call: the row shows the latest answer.
    const QString now = KwCoreLocation::GetLocationString(location, nullptr, nullptr).GetQString();
    if (!now.isEmpty()) text = now;
    if (locationField) locationField->setText(OrNA(text));
    if (map) {
        map->coordinates = KwCoreLocation::GetRawLocationString(location).GetQString();
        // When the text is just the raw coordinates, the place is left empty so that the panel
        // does not draw them twice.
        map->place = text == map->coordinates ? QString() : text;
        map->update();
    }
}

QStringList MediaInfoPanel::GetMapMenuTitles() const
{
    const QStringList copies{QStringLiteral("Copy Map Address"), QStringLiteral("Copy Map Image")};
    const QStringList opens{QStringLiteral("Open Map…"), QStringLiteral("…on the Web…")};
    // The group used last comes first, and the copy items lead until a map has been opened. Cancel
    // closes the list and gets no handler in ShowMapPopUpMenu.
    return (lastOpenedMap ? opens + copies : copies + opens) << QString(COMMON_STR_CANCEL);
}

void MediaInfoPanel::ShowMapPopUpMenu(QPoint point)
{
    // A click while the menu is open closes it instead of opening it again.
    if (mapMenu && mapMenu->isVisible()) {
        mapMenu->close();
        return;
    }
    if (!mapMenu) {
        mapMenu = new QMenu(this);
        mapMenu->setObjectName(QStringLiteral("mapMenu"));
    }
    // The menu object is reused, but its items are rebuilt each time because their order can
    // change. Clearing deletes the old actions together with their connections, so no handler is
    // connected twice.
    mapMenu->clear();
    for (const QString& title : GetMapMenuTitles()) {
        QAction* item = mapMenu->addAction(title);
        if (title == QLatin1String("Copy Map Address"))
            connect(item, &QAction::triggered, this, &MediaInfoPanel::CopyMapAddress);
        else if (title == QLatin1String("Copy Map Image"))
            connect(item, &QAction::triggered, this, &MediaInfoPanel::CopyMapImage);
        else if (title == QLatin1String("Open Map…"))
            connect(item, &QAction::triggered, this, &MediaInfoPanel::OpenAppleMaps);
        else if (title == QLatin1String("…on the Web…"))
            connect(item, &QAction::triggered, this, &MediaInfoPanel::OpenGoogleMaps);
    }
    if (mapView) mapMenu->popup(mapView->mapToGlobal(point));
}

void MediaInfoPanel::OpenAppleMaps()
{
    // The choice is remembered even without a location, since it only affects the order of the
    // menu. This action labels the place with the file name, while OpenGoogleMaps uses the place
    // text.
    lastOpenedMap = true;
    if (!location) return;
    KwApp_OpenMap(1, *location, KwStr(fileNameField ? fileNameField->text() : QString()), 16);
}

void MediaInfoPanel::OpenGoogleMaps()
{
    lastOpenedMap = true;
    if (!location) return;
    KwApp_OpenMap(1, *location, KwStr(GetPlaceText()), 20);
}

void MediaInfoPanel::CopyMapAddress()
{
    lastOpenedMap = false;
    if (!location) return;
    const QString text = GetCleanPlaceText();
    QGuiApplication::clipboard()->setText(text);
    KwApp_PresentAlert(QStringLiteral("Copy Media Location"),
                       KwStr("<<%@>> got copied into Clipboard.", text).GetQString(), {COMMON_STR_OK});
}

void MediaInfoPanel::CopyMapImage()
{
    lastOpenedMap = false;
    if (!location) return;
    // A panel that has not been laid out has no area to capture; the null image then leads to the
    // failure alert, and the clipboard keeps its content.
    const QImage image = mapView && mapView->width() > 0 && mapView->height() > 0
                             ? KwApp_SnapshotUIView(mapView, true, nullptr)
                             : QImage();
    if (image.isNull()) {
        KwApp_PresentAlert(QStringLiteral("Copy Map Image"), QStringLiteral("Failed to copy map view."),
                           {COMMON_STR_OK});
        return;
    }
    QGuiApplication::clipboard()->setImage(image);
    KwApp_PresentAlert(QStringLiteral("Copy Map Image"),
                       KwStr("Image of <<%@>> got copied into Clipboard.", GetCleanPlaceText()).GetQString(),
                       {COMMON_STR_OK});
}

// --- Table ---

float MediaInfoPanel::GetCellHeight(KwCellPath path)
{
    KwTableCell* cell = GetStaticCellForOriginalPath(path);
    if (!cell || cell != mapCell) return KwUITablePage::GetCellHeight(path);
    // A height of 0 folds the map row away when there is no place to show.
    if (!location || IsCellHidden(mapCell)) return 0;
    KwTableView* table = GetTableView();
    // In a table of 350 or less there is no spare room to fill, so the map keeps the height it was
    // built with.
    if (!table || table->height() <= 350) return 245;
    float used = 0;
    const struct
    {
        QWidget* field;
        float fallback;
    } rows[] = {{fileNameField, 44},     {fileTypeField, 44},    {fileSizeField, 44}, {createdDateField, 50},
                {modifiedDateField, 50}, {descriptionField, 64}, {keywordsField, 64}, {locationField, 59}};
    // Adds up the visible rows that share the table with the map. A row not yet laid out reports
    // height 0 and counts with its fallback; fields that were never built and hidden rows are left
    // out.
    for (const auto& row : rows) {
        if (!row.field) continue;
        QWidget* view = row.field;
        while (view && !qobject_cast<KwTableCell*>(view)) view = view->parentWidget();
        auto* rowCell = static_cast<KwTableCell*>(view);
        if (!rowCell || IsCellHidden(rowCell)) continue;
        used += rowCell->height() > 0 ? float(rowCell->height()) : row.fallback;
    }
    // A sum under 200 means too few rows were counted to go by, so a fixed estimate replaces it.
    // The two estimates differ by 50, the height of the modification date row.
    if (used < 200) {
        QWidget* view = modifiedDateField;
        while (view && !qobject_cast<KwTableCell*>(view)) view = view->parentWidget();
        used = view && IsCellShown(static_cast<KwTableCell*>(view)) ? 355 : 305;
    }
    const float top = 44, bottom = 0;
    // The map takes the height that is left, but never less than 245. With rows of 419, a table of
    // 900 leaves 900 - 4 - 44 - 419 = 433, while one of 600 leaves 133 and gets 245, so the table
    // scrolls.
    return std::max(float(table->height()) - 4 - top - (used + bottom), 245.0f);
}

bool MediaInfoPanel::OnIsCellHighlightable(KwCellPath path)
{
    // The question doubles as a notice of which row was touched: the row is recorded here, and the
    // answer is always no, so rows never light up.
    selectedRowIndex = path.row;
    return false;
}

void MediaInfoPanel::WillDisplayCell(KwTableView* table, KwTableCell* cell, KwCellPath path)
{
    KwUITablePage::WillDisplayCell(table, cell, path);
}
