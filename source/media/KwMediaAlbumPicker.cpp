/*
 * Walks the media library once, sorts its items into the whole library, one album per folder and
 * the photo and video albums, and serves them to a table as three sections. BuildAlbumLists must
 * run before rows are read: OnPresentPage does it, and OnShowPage makes up for it when no list was
 * built yet. A row takes its thumbnail from the shared cache or asks for it, and the answer finds
 * its rows again by the file path stored on the cell. Choosing a row saves the scroll position and
 * opens the grid page; showing the page again restores that position.
 */
#include "KwMediaAlbumPicker.h"

#include "KwMediaAssetPicker.h"
#include "KwMediaLibrary.h"
#include "KwMediaPicker.h"
#include "KwMediaThumbnailCache.h"

#include "appkit/KwAppSound.h"
#include "appkit/KwBarHelpers.h"
#include "appkit/KwNavPage.h"
#include "appkit/KwPagePresentation.h"
#include "appkit/KwSkin.h"
#include "core/KwCommonWords.h"
#include "core/KwCrc.h"
#include "core/KwLocalize.h"
#include "core/KwSettings.h"
#include "widgets/KwTableCell.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

constexpr char kCellId[] = "MEDIA-PICKER.ALBUM-CELL";

// The parts of a row cell, found by their object names.
QLabel* Part(KwTableCell* cell, const char* name)
{
    return cell ? cell->findChild<QLabel*>(QString::fromLatin1(name)) : nullptr;
}

// The side is in device pixels: at a ratio of 2 the row asks for 152, and the glyph's font is
// int(152 * 0.8) = 121 pixels high.
QImage Placeholder(int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setPen(QColor::fromRgbF(0.7f, 0.7f, 0.7f));
    QFont font = painter.font();
    font.setPixelSize(int(side * 0.8));
    painter.setFont(font);
    painter.drawText(QRect(0, 0, side, side), Qt::AlignCenter, QStringLiteral("⌧"));
    return image;
}

} // namespace

KwMediaAlbumPicker::KwMediaAlbumPicker(QWidget* parent) : KwPage(parent), table_(new KwTableView(this))
{
    setObjectName(QString::fromLatin1(kPageId));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(table_);
    table_->SetSource(this);
    table_->rowHeight = kRowHeight;
    SetPageTitle(KwLocalize("MEDIA-ASSETS > PICKER > ALBUMS"));
    cancelItem_ = new QAction(KwLocalize(COMMON_STR_CANCEL), this);
    cancelItem_->setObjectName(QStringLiteral("KwMediaAlbumPicker.cancel"));
    connect(cancelItem_, &QAction::triggered, this, &KwMediaAlbumPicker::OnCancelButton);
    connect(KwMediaThumbnailCache::Shared(), &KwMediaThumbnailCache::ThumbnailReady, this,
            &KwMediaAlbumPicker::OnThumbnailReady);
}

KwMediaAlbumPicker::~KwMediaAlbumPicker()
{
    // The table is a child widget and outlives this destructor body; without this it would keep a
    // source that is already half destroyed.
    table_->SetSource(nullptr);
}

void KwMediaAlbumPicker::SetPicking(int32_t type, bool multiple)
{
    pickerType_ = type;
    multiple_ = multiple;
}

// ---- Albums

void KwMediaAlbumPicker::BuildAlbumLists()
{
    listed_ = true;
    userAlbums_.clear();
    autoAlbums_.clear();
    // For the lists, a picker that is up decides the type and the rule; the type from SetPicking
    // counts only without one.
    const int32_t type = KwMediaPicker::IsUp() ? KwMediaPicker::GetPickerType() : pickerType_;
    const std::optional<KwMediaFetchRule> rule =
        KwMediaPicker::IsUp() ? KwMediaPicker::GetPHFetchPredicate() : std::nullopt;
    // A rule outranks the type. Without one, types other than photos and videos, such as
    // KW_PICKER_DELETE, take both media types.
    const auto wanted = [type, &rule](int64_t mediaType) {
        if (rule) return rule->Matches(mediaType, 0);
        if (type == KW_PICKER_PHOTOS) return mediaType == 1;
        if (type == KW_PICKER_VIDEOS) return mediaType == 2;
        return mediaType == 1 || mediaType == 2;
    };
    // One walk of the library, newest first, gives every count and every newest item.
    const std::vector<KwStr> items = KwMediaLibrary::FetchItems(KwStr(), nullptr, 0);
    const QString root = KwMediaLibrary::GetRootPath().GetQString();
    all_ = Album{KwStr(),
                 KwLocalize(type == KW_PICKER_VIDEOS ? "MEDIA-ASSETS > PICKER > ALL-VIDEOS"
                                                     : "MEDIA-ASSETS > PICKER > ALL-PHOTOS"),
                 0, 0, QString()};
    Album photos{KwStr(), KwLocalize("MEDIA-ASSETS > PICKER > PHOTOS"), 2, 0, QString()};
    Album videos{KwStr(), KwLocalize("MEDIA-ASSETS > PICKER > VIDEOS"), 3, 0, QString()};
    std::map<QString, Album> folders;
    for (const KwStr& item : items) {
        const QString id = item.GetQString();
        const int64_t mediaType = KwMediaLibrary::GetMediaTypeOfName(id);
        if (!wanted(mediaType)) continue;
        const QString path = root + id;
        // The item that raises an album's count from 0 to 1 is its newest, so later ones must not
        // replace the path.
        const auto count = [&path](Album& album) {
            if (album.count++ == 0) album.newestPath = path;
        };
        count(all_);
        count(mediaType == 1 ? photos : videos);
        // An album lists the files right inside its folder.
        const qsizetype slash = id.indexOf(QLatin1Char('/'));
        // "Trips/a.jpg" belongs to the album Trips; "a.jpg" and "Trips/Old/a.jpg" are in no folder
        // album and count only for the whole library and the photo album.
        if (slash > 0 && id.indexOf(QLatin1Char('/'), slash + 1) < 0) {
            const QString folder = id.left(slash);
            Album& album = folders[folder];
            if (album.count == 0) {
                album.id = KwStr(folder);
                album.title = folder;
                album.kind = 1;
            }
            count(album);
        }
    }
    for (auto& [name, album] : folders) userAlbums_.push_back(album);
    // The map's order is by character code; this gives the order of the user's locale, and equal
    // titles keep the map's order.
    std::stable_sort(userAlbums_.begin(), userAlbums_.end(), [](const Album& a, const Album& b) {
        return QString::localeAwareCompare(a.title, b.title) < 0;
    });
    // The smart albums; an album without matching items is not listed.
    if (photos.count > 0) autoAlbums_.push_back(photos);
    if (videos.count > 0) autoAlbums_.push_back(videos);
    table_->ReloadData();
}

// The pointer leads into the page's own lists and holds until BuildAlbumLists or OnFreePage
// changes them. Section 0 has just row 0; any other path out of range gives null.
const KwMediaAlbumPicker::Album* KwMediaAlbumPicker::GetAlbum(KwCellPath path) const
{
    if (path.section == 0 && path.row == 0) return &all_;
    const std::vector<Album>* list = path.section == 1   ? &userAlbums_
                                     : path.section == 2 ? &autoAlbums_
                                                         : nullptr;
    if (!list || path.row < 0 || path.row >= int(list->size())) return nullptr;
    return &(*list)[size_t(path.row)];
}

// ---- Table

int KwMediaAlbumPicker::NumberOfSections(KwTableView*)
{
    // Fixed even when the page has no albums: an empty section has no rows and no header.
    // OnThumbnailReady and RestoreTableScrollPosition count on the same 3.
    return 3;
}

int KwMediaAlbumPicker::NumberOfRows(KwTableView*, int section)
{
    return section == 0   ? 1
           : section == 1 ? int(userAlbums_.size())
           : section == 2 ? int(autoAlbums_.size())
                          : 0;
}

float KwMediaAlbumPicker::HeightForRow(KwTableView*, KwCellPath)
{
    return kRowHeight;
}

QWidget* KwMediaAlbumPicker::ViewForHeader(KwTableView*, int section)
{
    QString text;
    if (section == 1 && !userAlbums_.empty()) text = KwLocalize("MEDIA-ASSETS > PICKER > PERSONAL-ALBUMS");
    if (section == 2 && !autoAlbums_.empty()) text = KwLocalize("MEDIA-ASSETS > PICKER > SPECIAL-ALBUMS");
    if (text.isEmpty()) return nullptr;
    auto* label = new QLabel(text.toUpper());
    label->setObjectName(QStringLiteral("KwMediaAlbumPicker.header"));
    label->setContentsMargins(16, 8, 16, 4);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(110, 110, 115));
    label->setPalette(palette);
    return label;
}

// The conditions must match those of ViewForHeader, or a header would get no height or a gap would
// have no header; section 0 just keeps a gap of 8 above its row.
float KwMediaAlbumPicker::HeightForHeader(KwTableView*, int section)
{
    if (section == 1 && !userAlbums_.empty()) return 36;
    if (section == 2 && !autoAlbums_.empty()) return 36;
    return section == 0 ? 8 : 0;
}

// Size in device pixels, rounded up: 76 at a ratio of 1.25 gives 95. The cache is asked by this
// number and its answers are matched by it, so both sides must take it from here.
int KwMediaAlbumPicker::ThumbnailPixels() const
{
    return int(std::ceil(kThumbnailSide * std::max(1.0, devicePixelRatioF())));
}

KwTableCell* KwMediaAlbumPicker::CellForRow(KwTableView* table, KwCellPath path)
{
    const Album* album = GetAlbum(path);
    if (!album) return nullptr;
    KwTableCell* cell = table->DequeueReusableCell(QString::fromLatin1(kCellId));
    // Labels are made once per cell; text, geometry, path and image are set again below for each
    // use, or a reused cell would show its former album.
    if (!cell) {
        cell = new KwTableCell(KwTableCell::Style::Default, QString::fromLatin1(kCellId));
        QWidget* content = cell->GetContentView();
        auto* image = new QLabel(content);
        image->setObjectName(QStringLiteral("image"));
        image->setGeometry(2, 1, kThumbnailSide, kThumbnailSide);
        image->setScaledContents(true);
        image->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* title = new QLabel(content);
        title->setObjectName(QStringLiteral("title"));
        title->setWordWrap(true);
        title->setAttribute(Qt::WA_TransparentForMouseEvents);
        QFont font = title->font();
        font.setPointSizeF(font.pointSizeF() * 1.15);
        title->setFont(font);
        auto* count = new QLabel(content);
        count->setObjectName(QStringLiteral("count"));
        count->setAttribute(Qt::WA_TransparentForMouseEvents);
        QPalette palette = count->palette();
        palette.setColor(QPalette::WindowText, QColor(140, 140, 145));
        count->setPalette(palette);
        auto* chevron = new QLabel(QStringLiteral("›"), content);
        chevron->setObjectName(QStringLiteral("chevron"));
        chevron->setPalette(palette);
        chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // A narrower viewport counts as 200 wide, which keeps the label widths positive (200 - 76 - 50
    // = 74). At 320 the title spans 90 to 284 and the chevron starts at 292.
    const int width = std::max(200, table->viewport()->width());
    Part(cell, "title")->setGeometry(kThumbnailSide + 14, 14, width - kThumbnailSide - 50, 28);
    Part(cell, "count")->setGeometry(kThumbnailSide + 14, 42, width - kThumbnailSide - 50, 20);
    Part(cell, "chevron")->setGeometry(width - 28, 0, 16, int(kRowHeight));
    Part(cell, "title")->setText(album->title);
    Part(cell, "count")->setText(QString::number(album->count));
    // Overwritten at each reuse, so that a late image for the cell's former album no longer
    // matches it.
    cell->setProperty("albumPath", album->newestPath);
    // The newest item's thumbnail, from memory or as it comes; the placeholder meanwhile and for a
    // photo that cannot be read.
    KwMediaThumbnailCache* cache = KwMediaThumbnailCache::Shared();
    const int side = ThumbnailPixels();
    const QImage image =
        album->newestPath.isEmpty() ? QImage() : cache->GetMemoryImage(album->newestPath, side);
    ShowRowThumbnail(cell, image);
    // A file known to have failed is not asked for again; otherwise each reload of the table would
    // repeat the attempt.
    if (image.isNull() && !album->newestPath.isEmpty() && !cache->HasFailed(album->newestPath, side))
        cache->Request(album->newestPath, side);
    return cell;
}

void KwMediaAlbumPicker::ShowRowThumbnail(KwTableCell* cell, const QImage& image)
{
    QLabel* label = Part(cell, "image");
    if (!label) return;
    const int side = ThumbnailPixels();
    if (image.isNull()) {
        label->setPixmap(QPixmap::fromImage(Placeholder(side)));
        // Tells the glyph from a real image, so that GetRowThumbnail gives null while the
        // placeholder shows.
        cell->setProperty("hasThumbnail", false);
        return;
    }
    // Aspect fill: the middle square of the thumbnail.
    const int edge = std::min(image.width(), image.height());
    // An image of 200 by 150 gives edge 150 and is cut from x = 25, y = 0; the square is then
    // scaled to the row's size.
    const QImage square = image.copy((image.width() - edge) / 2, (image.height() - edge) / 2, edge, edge)
                              .scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    label->setPixmap(QPixmap::fromImage(square));
    cell->setProperty("hasThumbnail", true);
}

void KwMediaAlbumPicker::OnThumbnailReady(const QString& path, int side, const QImage& image)
{
    // An answer of another size was asked for by another user of the cache, or before the page
    // moved to a screen of another pixel ratio.
    if (side != ThumbnailPixels()) return;
    // No stop at the first match: the newest photo can stand for the whole library, its folder and
    // the photo album at once. A null image puts the placeholder there.
    for (int section = 0; section < 3; ++section)
        for (int row = 0; row < NumberOfRows(table_, section); ++row) {
            KwTableCell* cell = table_->CellForRow(KwCellPath(row, section));
            if (cell && cell->property("albumPath").toString() == path) ShowRowThumbnail(cell, image);
        }
}

QImage KwMediaAlbumPicker::GetRowThumbnail(KwCellPath path) const
{
    KwTableCell* cell = table_->CellForRow(path);
    if (!cell || !cell->property("hasThumbnail").toBool()) return QImage();
    QLabel* label = Part(cell, "image");
    return label ? label->pixmap().toImage() : QImage();
}

QString KwMediaAlbumPicker::GetRowCountText(KwCellPath path) const
{
    QLabel* label = Part(table_->CellForRow(path), "count");
    return label ? label->text() : QString();
}

void KwMediaAlbumPicker::DidSelectRow(KwTableView*, KwCellPath path)
{
    OpenAlbum(path);
}

void KwMediaAlbumPicker::OpenAlbum(KwCellPath path)
{
    const Album* album = GetAlbum(path);
    if (!album) return;
    // Saved before the grid covers the page, for OnShowPage to restore on the way back.
    PreserveTableScrollPosition(path);
    // One grid page serves choice after choice; the QPointer turns null if the page was deleted,
    // and a new one is made.
    if (!assetPicker_) assetPicker_ = new KwMediaAssetPicker;
    int32_t type = pickerType_;
    // The photo and video albums narrow a type that covers both kinds to their own; a folder album
    // passes the type on.
    if (album->kind == 2 && type != KW_PICKER_VIDEOS) type = KW_PICKER_PHOTOS;
    if (album->kind == 3 && type != KW_PICKER_PHOTOS) type = KW_PICKER_VIDEOS;
    assetPicker_->SetPicking(type, multiple_);
    assetPicker_->InitAlbum(album->id, album->title);
    assetPicker_->resize(size());
    if (KwNavPage* stack = qobject_cast<KwNavPage*>(KwApp_GetNavParent(this)))
        stack->PushPage(assetPicker_, true);
    else
        KwApp_PresentPage(assetPicker_, this);
}

void KwMediaAlbumPicker::UpdateNavBar()
{
    // The first page of the browser (over at most one page of the stack) ends the browser with Cancel.
    if (KwApp_GetNavStackDepth(this) <= 2)
        KwApp_SetNavBarButtons(this, {}, {cancelItem_}, true);
    else
        KwApp_SetNavBarButtons(this, {}, {}, false);
}

void KwMediaAlbumPicker::OnCancelButton()
{
    // The whole browser goes (the grid above this page with it); the receiver of the picks hears of the
    // cancel as from the grid's Cancel.
    const bool deleting = pickerType_ == KW_PICKER_DELETE;
    // The type was read above because dismissing may end this page; from here on no member is
    // used.
    KwApp_DismissPage(this);
    if (KwMediaPicker::IsUp() || deleting)
        KwMediaPicker::Dismiss();
    else
        KwMediaPicker::FinishPicking({});
}

// ---- Scroll position

QString KwMediaAlbumPicker::GetSettingName(const QString& title, const QString& key)
{
    // Without a title the name is KwMediaAlbumPicker_0_ScrollY0. The title is localized, so in
    // another language the names differ and the saved position is not found.
    const QByteArray bytes = title.toUtf8();
    return QStringLiteral("KwMediaAlbumPicker_%1_%2").arg(bytes.isEmpty() ? 0 : KwCrc32(bytes)).arg(key);
}

QString KwMediaAlbumPicker::GetSettingName(const QString& key) const
{
    return GetSettingName(GetPageTitle().value_or(QString()), key);
}

void KwMediaAlbumPicker::PreserveTableScrollPosition(KwCellPath path)
{
    (void)KwFileSaveNumSetting(GetSettingName(QStringLiteral("ScrollY0")).toUtf8().constData(),
                               table_->GetContentOffsetY());
    (void)KwFileSaveNumSetting(GetSettingName(QStringLiteral("Section0")).toUtf8().constData(),
                               float(path.section));
    (void)KwFileSaveNumSetting(GetSettingName(QStringLiteral("Album0")).toUtf8().constData(),
                               float(path.row));
}

void KwMediaAlbumPicker::RestoreTableScrollPosition()
{
    if (!IsPageUp() && !isVisible()) return;
    table_->ReloadData();
    const float y = KwFileLoadNumSetting(GetSettingName(QStringLiteral("ScrollY0")).toUtf8().constData(),
                                         table_->GetContentOffsetY());
    table_->SetContentOffsetY(y, false);
    QPointer<KwMediaAlbumPicker> self(this);
    // The row follows 50 ms after the offset; by then the page may be gone or hidden, so both are
    // checked first.
    QTimer::singleShot(50, this, [self] {
        if (!self || !self->isVisible()) return;
        // -1 stands for nothing saved and ends the call at the range check below.
        const int section = int(
            KwFileLoadNumSetting(self->GetSettingName(QStringLiteral("Section0")).toUtf8().constData(), -1));
        const int row =
            int(KwFileLoadNumSetting(self->GetSettingName(QStringLiteral("Album0")).toUtf8().constData(), 0));
        // A row that no longer exists (its album went) is not selected again.
        if (section < 0 || section >= 3 || row < 0 || row >= self->NumberOfRows(self->table_, section))
            return;
        const KwCellPath path(row, section);
        self->table_->ScrollToRow(path, KwTableView::ScrollPosition::Middle, false);
        self->table_->SelectRow(path, false, KwTableView::ScrollPosition::Middle);
        // The selection is just a flash on the row last chosen: it goes after 250 ms, and the
        // timer dies with the page.
        QTimer::singleShot(250, self, [self, path] {
            if (self) self->table_->DeselectRow(path, true);
        });
    });
}

// ---- Life cycle

void KwMediaAlbumPicker::OnPresentPage()
{
    KwPage::OnPresentPage();
    BuildAlbumLists();
    UpdateNavBar();
}

void KwMediaAlbumPicker::OnShowPage()
{
    KwPage::OnShowPage();
    (void)KwApp_ShowNavBar(this, true, false);
    UpdateNavBar();
    if (!listed_) BuildAlbumLists();
    (void)KwMediaPicker::EnsureLibraryAccess(true);
    // After the lists, since it reloads the table and checks the saved row against them.
    RestoreTableScrollPosition();
}

void KwMediaAlbumPicker::OnHidePage()
{
    KwPage::OnHidePage();
}

void KwMediaAlbumPicker::OnDismissPage()
{
    KwPage::OnDismissPage();
    KwMediaThumbnailCache::Shared()->CancelAll();
    if (KwMediaPicker::IsUp()) KwMediaPicker::Dismiss();
}

void KwMediaAlbumPicker::OnFreePage()
{
    // Pointers from GetAlbum into these lists end here; the next presentation fills them again.
    userAlbums_.clear();
    autoAlbums_.clear();
    KwPage::OnFreePage();
}
