/*
 * Shows the photos and videos of one library album as a scrolling grid of thumbnail rows, from
 * which the user picks items or moves them to the trash. InitAlbum fetches, sorts and lists the
 * items, LayoutCells then builds rows for just the visible part and recycles the others, and every
 * scroll or resize comes back to it. Rows and the selection refer to items by index, so both are
 * dropped whenever the item list is rebuilt. Display settings are saved first and take effect by
 * loading the album again. Summing the album's size runs off the main thread and shares nothing
 * with the page but a small reference-counted state. Showing and hiding the page restores and
 * saves the scroll position and restarts and stops that sum.
 */
#include "KwMediaAssetPicker.h"

#include "KwMediaAssetCell.h"
#include "KwMediaAssets.h"
#include "KwMediaLibrary.h"
#include "KwMediaPicker.h"
#include "KwMediaThumbnailCache.h"

#include "appkit/KwAppSound.h"
#include "appkit/KwBarHelpers.h"
#include "appkit/KwMessageBanner.h"
#include "appkit/KwNavPage.h"
#include "appkit/KwPagePresentation.h"
#include "appkit/KwSkin.h"
#include "core/KwAppColor.h"
#include "core/KwAppServices.h"
#include "core/KwAsyncQueue.h"
#include "core/KwCommonWords.h"
#include "core/KwCrc.h"
#include "core/KwFileAttr.h"
#include "core/KwFilePath.h"
#include "core/KwFileType.h"
#include "core/KwLocalize.h"
#include "core/KwMainThread.h"
#include "core/KwParse.h"
#include "core/KwSettings.h"
#include "core/KwStrFormat.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDateTime>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtCore/QVariantAnimation>
#include <QtGui/QAction>
#include <QtGui/QImageReader>
#include <QtGui/QMouseEvent>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidgetAction>

#include <algorithm>
#include <cmath>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The grid whose Init ran last. As a QPointer it turns null by itself when that page is destroyed,
// which is why GetExtraInfoMode can fall back to 0.
QPointer<KwMediaAssetPicker> gMediaAssetPicker;

// A report of the last deletion waits for the album's new size; a second deletion meanwhile cancels it
// (main thread).
bool gDeleteReportPending = false;

// Opens the file for reading only when it is a regular file, without waiting on a pipe or a device
// that the name may stand for.
bool OpenRegularFile(const QString& path, QFile& file)
{
    // O_NONBLOCK lets the open of a pipe without a writer return at once, and O_NOCTTY keeps a
    // terminal from becoming the controlling one. The kind of file is then checked on the open
    // descriptor, not on the path, so the file tested is the file read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct stat info;
    // The QFile takes the descriptor over only when all three tests pass, and then closes it
    // itself. On a failing test it is still owned here and has to be closed by hand.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

// A date for ordering: unknown dates (0) come before every known one, as the oldest.
double OrderDate(double date)
{
    // Two unknown dates subtract to NaN (minus infinity less minus infinity), which Sign turns
    // into 0, so they compare as equal. A known date from before 1970 is negative but still ranks
    // above an unknown one.
    return date != 0 && std::isfinite(date) ? date : -std::numeric_limits<double>::infinity();
}

// NaN fails both comparisons and gives 0; the date comparison relies on this for two unknown
// dates.
int Sign(double value)
{
    return value < 0 ? -1 : value > 0 ? 1 : 0;
}

// A width or height below 0 stands for a size not read yet and counts as 0. The product is formed
// in double because an int would overflow for large pictures: 50000 x 50000 is 2.5 billion.
double PixelCount(const KwMediaAssetPicker::Asset& asset)
{
    return double(std::max(asset.width, 0)) * double(std::max(asset.height, 0));
}

// The dot must not be the first character, so ".hidden" has no extension; "a.tar.gz" gives "gz",
// and a name ending in a dot gives an empty string.
QString Extension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.mid(dot + 1) : QString();
}

double NowMs()
{
    return double(QDateTime::currentMSecsSinceEpoch());
}

// How long after the last change of the scroll bar's value the grid still counts as scrolling.
// Each change starts the time again.
constexpr double kScrollSettleMs = 120;

} // namespace

// Builds the parts that live as long as the page: the scroll area, the actions and the delete
// toolbar's items. Init, called last, sets the state that is reset for each album.
KwMediaAssetPicker::KwMediaAssetPicker(QWidget* parent)
    : KwPage(parent), table_(new QAbstractScrollArea(this)), cache_(KwMediaThumbnailCache::Shared())
{
    setObjectName(QStringLiteral("KwMediaAssetPicker"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(table_);
    table_->setObjectName(QStringLiteral("KwMediaAssetPicker.table"));
    table_->setFrameShape(QFrame::NoFrame);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With the bar permanently shown, the viewport's width does not depend on the number of rows.
    // A bar that came and went would change the width, and with it the columns and the rows that
    // decided whether it was needed.
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The viewport gets the resize and mouse events of the empty area, so eventFilter has to watch
    // it rather than the scroll area.
    table_->viewport()->installEventFilter(this);
    table_->viewport()->setAutoFillBackground(true);
    QPalette palette = table_->viewport()->palette();
    palette.setColor(QPalette::Window, KwApp_GetColor("#UI-PAPER-2", QColor(242, 242, 247)));
    table_->viewport()->setPalette(palette);
    // Every change of the value lands here, whether it comes from the user, the animation or
    // SetScrollY. The rows are placed by LayoutCells alone, so without this call the bar would
    // move and the picture stand still.
    connect(table_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        scrollEnd_ = NowMs() + kScrollSettleMs;
        LayoutCells();
    });
    connect(cache_, &KwMediaThumbnailCache::ThumbnailReady, this, &KwMediaAssetPicker::OnThumbnailReady);

    actionItem_ = new QAction(this);
    actionItem_->setObjectName(QStringLiteral("KwMediaAssetPicker.action"));
    connect(actionItem_, &QAction::triggered, this, [this] { OnActionButton(); });
    infoItem_ = new QAction(KwLocalize("MEDIA-ASSETS > PICKER > MENU > FILE-INFO"), this);
    infoItem_->setObjectName(QStringLiteral("KwMediaAssetPicker.info"));
    infoItem_->setMenu(new QMenu(this));
    // The menu is filled again just before it opens, so its check marks match the current mode and
    // order.
    connect(infoItem_->menu(), &QMenu::aboutToShow, this, [this] { UpdateNavBar(); });

    // Delete mode's bottom toolbar: the Trash between two flexible spaces.
    const auto flexibleSpace = [this] {
        auto* space = new QWidgetAction(this);
        // Created without a parent because setDefaultWidget hands its ownership to the action.
        auto* widget = new QWidget;
        widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        space->setDefaultWidget(widget);
        return space;
    };
    bottomTrashItem_ = new QAction(KwLocalize("MEDIA-ASSETS > PICKER > TRASH"), this);
    bottomTrashItem_->setObjectName(QStringLiteral("KwMediaAssetPicker.bottomTrash"));
    const QColor error = KwApp_GetColor("#UI-ERROR-COLOR", QColor(Qt::red));
    bottomTrashItem_->setProperty("kwTintColor", error);
    bottomTrashItem_->setProperty("destructive", true);
    connect(bottomTrashItem_, &QAction::triggered, this, [this] { OnDeleteButton(); });
    // The Trash keeps its own button, filled with its tint so that it reads on any toolbar paper, and
    // kept when the bar is filled again.
    auto* trashBox = new QWidgetAction(this);
    auto* trashButton = new QToolButton;
    trashButton->setObjectName(QStringLiteral("KwMediaAssetPicker.bottomTrashButton"));
    trashButton->setDefaultAction(bottomTrashItem_);
    trashButton->setAutoRaise(true);
    trashButton->setStyleSheet(
        QStringLiteral("QToolButton { color: white; background: %1; border: none; border-radius: 6px; "
                       "padding: 3px 14px; }"
                       "QToolButton:pressed { background: %2; }")
            .arg(error.name(QColor::HexArgb), error.darker(130).name(QColor::HexArgb)));
    trashBox->setDefaultWidget(trashButton);
    bottomItems_ = {flexibleSpace(), trashBox, flexibleSpace()};
    Init();
}

KwMediaAssetPicker::~KwMediaAssetPicker()
{
    // The summing task holds its own reference to the state, so it may outlive the page; clearing
    // the flag makes it stop before its next file.
    if (albumSize_) albumSize_->calculating = false;
    // The rows go first, while the page they ask is still whole.
    for (auto& [row, cell] : cells_) delete cell;
    // The spare rows are children of the viewport as well. Deleting them here takes them out of
    // its child list, so Qt does not delete them a second time.
    for (KwMediaAssetCell* cell : freeCells_) delete cell;
    cells_.clear();
    freeCells_.clear();
}

KwMediaAssetPicker* KwMediaAssetPicker::GetShared()
{
    return gMediaAssetPicker;
}

void KwMediaAssetPicker::SetPicking(int32_t type, bool multiple)
{
    // The browse values are kept apart because each Init sets pickerType_ and multiple_ afresh and
    // needs something to set them from. Deleting implies choosing several items, whatever was
    // passed for multiple.
    browseType_ = type;
    browseMultiple_ = multiple;
    pickerType_ = type;
    multiple_ = multiple || type == KW_PICKER_DELETE;
}

bool KwMediaAssetPicker::IsPickingToDelete() const
{
    return pickerType_ == KW_PICKER_DELETE;
}

bool KwMediaAssetPicker::IsPickingVideos() const
{
    return pickerType_ == KW_PICKER_VIDEOS;
}

// ---- Loading

void KwMediaAssetPicker::Init()
{
    gMediaAssetPicker = this;
    // A running KwMediaPicker decides what is picked and how many; the values from SetPicking
    // count only when none is up.
    if (KwMediaPicker::IsUp()) {
        pickerType_ = KwMediaPicker::GetPickerType();
        multiple_ = KwMediaPicker::IsMultiPickingAllowed();
    } else {
        pickerType_ = browseType_;
        multiple_ = browseMultiple_ || browseType_ == KW_PICKER_DELETE;
    }
    didRestore_ = false;
    dragSelectCount_ = 0;
    // Modes 0 to 4 are accepted from the settings and anything else becomes 1. SetExtraInfoMode
    // applies the same limits, so a mode it saves is loaded back unchanged.
    int mode = int(KwFileLoadNumSetting("MEDIA-PICKER.extraInfoMode", 1));
    if (mode < 0 || mode >= 5) mode = 1;
    extraInfoMode_ = mode;
    invertOrder_ = KwFileLoadNumSetting("MEDIA-PICKER.invertOrder", 0) != 0;
    if (KwFileLoadNumSetting("MEDIA-PICKER.new4", 0) == 0) {
        // The first run opens newest first, captioned by date.
        (void)KwFileSaveNumSetting("MEDIA-PICKER.new4", 1);
        invertOrder_ = true;
        extraInfoMode_ = 1;
        (void)KwFileSaveNumSetting("MEDIA-PICKER.invertOrder", 1);
        (void)KwFileSaveNumSetting("MEDIA-PICKER.sortedOrder", 1);
        (void)KwFileSaveNumSetting("MEDIA-PICKER.extraInfoMode", 1);
    }
    KwMediaAssetCell::ResetClickState();
    // Rows are recycled, not deleted: Reset drops their items and requests, and LayoutCells takes
    // them from freeCells_ again. They go before assets_ is emptied because their items are
    // indices into it.
    for (auto& [row, cell] : cells_) {
        cell->Reset();
        cell->hide();
        freeCells_.push_back(cell);
    }
    cells_.clear();
    assets_.clear();
    selected_.clear();
    selectedSet_.clear();
    album_ = KwStr();
    albumName_.clear();
    didDelete_ = false;
    scrollEnd_ = 0;
    // A size still being summed is of the album that goes.
    if (albumSize_) albumSize_->calculating = false;
    // Only the page's reference goes. A task still running keeps the old state alive and writes
    // its result there, where the next album does not look.
    albumSize_.reset();
}

void KwMediaAssetPicker::InitAlbum(const KwStr& album, const QString& name)
{
    // Init empties album_ and albumName_, and both parameters are references. A caller that wants
    // the same album again must pass copies, as ReloadAfterModeChange and DeleteConfirmed do;
    // passing the members themselves would leave nothing to load.
    Init();
    album_ = album;
    // The title is the given name, else the last part of the album's path, else the general title
    // for the whole library, which depends on whether videos are picked.
    albumName_ = !name.isEmpty()    ? name
                 : !album.IsEmpty() ? QFileInfo(album.GetQString()).fileName()
                                    : KwLocalize(IsPickingVideos() ? "MEDIA-ASSETS > PICKER > ALL-VIDEOS"
                                                                   : "MEDIA-ASSETS > PICKER > ALL-PHOTOS");
    const int32_t type = pickerType_;
    const std::optional<KwMediaFetchRule> rule =
        KwMediaPicker::IsUp() ? KwMediaPicker::GetPHFetchPredicate() : std::nullopt;
    // A fetch rule of the running picker replaces the choice by type altogether. Without one,
    // photo picking lists media type 1, video picking type 2, and the other picker types, deletion
    // among them, list both.
    const KwMediaLibrary::ItemFilter filter = [type, rule](int64_t mediaType, int64_t subtypes) {
        if (rule) return rule->Matches(mediaType, subtypes);
        if (type == KW_PICKER_PHOTOS) return mediaType == 1;
        if (type == KW_PICKER_VIDEOS) return mediaType == 2;
        return mediaType == 1 || mediaType == 2;
    };
    const std::vector<KwStr> ids = KwMediaLibrary::FetchItems(album, filter, 0);
    const QString root = KwMediaLibrary::GetRootPath().GetQString();
    assets_.reserve(ids.size());
    for (const KwStr& id : ids) {
        Asset asset;
        asset.id = id;
        // The id is appended as it stands, without a separator put in between.
        asset.path = root + id.GetQString();
        const QFileInfo info(asset.path);
        asset.name = info.fileName();
        asset.byteSize = info.size();
        asset.modified = info.lastModified().toMSecsSinceEpoch() / 1000.0;
        const QDateTime birth = info.birthTime();
        // Some file systems record no creation time; the modification time then stands in, so that
        // ordering and captions by creation date still have a value.
        asset.created = birth.isValid() ? birth.toMSecsSinceEpoch() / 1000.0 : asset.modified;
        // The fetch lists the newest first; the inverted order starts from the other end.
        assets_.push_back(std::move(asset));
    }
    // SortAssets is stable and leaves the list alone in mode 0. The direction chosen here
    // therefore is the final order in mode 0 and decides between equal items in the other modes.
    if (invertOrder_) std::reverse(assets_.begin(), assets_.end());
    SortAssets(assets_, extraInfoMode_, invertOrder_);
    SetPageTitle(albumName_);
    ReloadTable();
    UpdateNavBar();
    CalculateAlbumSize();
}

void KwMediaAssetPicker::CalculateAlbumSize()
{
    // The size is needed only for the report after a deletion. A sum already running for this
    // album is left to finish rather than started twice.
    if (!IsPickingToDelete() || (albumSize_ && albumSize_->calculating)) return;
    // Each sum gets a state of its own, so a stopped task that is still busy with its last file
    // cannot write into the new result.
    auto state = std::make_shared<AlbumSize>();
    state->calculating = true;
    albumSize_ = state;
    // The task runs on another thread and must not touch assets_, which the main thread may
    // replace meanwhile, so it gets copies of the paths.
    std::vector<QByteArray> paths;
    paths.reserve(assets_.size());
    for (const Asset& asset : assets_) paths.push_back(QFile::encodeName(asset.path));
    // Summed item by item off the main thread; the page stops it by clearing the flag (a new album,
    // hiding, going away). Only regular files count: a pipe or a device has no size of its own.
    _KwAsyncCreateTask("CalculateAlbumSize", __FILE__, __LINE__, "MEDIA-ASSETS > PICKER > ALBUM-SIZE-QUEUE",
                       0, false, true, [state, paths = std::move(paths)] {
                           qint64 total = 0;
                           for (const QByteArray& path : paths) {
                               // Checked before each file. A task that leaves here has not set
                               // complete, so GetAlbumSize goes on answering -1 instead of giving
                               // a partial sum.
                               if (!state->calculating) return;
                               struct stat info;
                               if (::stat(path.constData(), &info) == 0 && S_ISREG(info.st_mode))
                                   total += qint64(info.st_size);
                               state->size = total;
                           }
                           // Set before calculating is cleared: the delete report waits for
                           // calculating to fall and then asks for complete. In the other order it
                           // could wake in between and take a finished sum for an abandoned one.
                           state->complete = true;
                           state->calculating = false;
                       });
}

qint64 KwMediaAssetPicker::GetAlbumSize() const
{
    // A sum still running or stopped halfway gives -1, which DeleteConfirmed turns into 0 for an
    // unknown size.
    return albumSize_ && albumSize_->complete ? albumSize_->size.load() : -1;
}

bool KwMediaAssetPicker::IsAlbumSizeCalculating() const
{
    return albumSize_ && albumSize_->calculating;
}

// ---- Order and captions

int KwMediaAssetPicker::CompareAssets(const Asset& a, const Asset& b, int mode, bool invert)
{
    int r = 0;
    // Written for the inverted order, where the later date gives a negative result and goes first.
    // With a at 100 and b at 50 the difference is -50, so r is -1 and a leads.
    const auto byDate = [&](bool created) {
        return Sign(OrderDate(created ? b.created : b.modified) -
                    OrderDate(created ? a.created : a.modified));
    };
    // More pixels go first in the inverted order; pictures of equal area, such as 400 x 300 and
    // 300 x 400, are told apart by creation date.
    const auto byPixels = [&] {
        const int pixels = Sign(PixelCount(b) - PixelCount(a));
        return pixels != 0 ? pixels : byDate(true);
    };
    switch (mode) {
    case 1: r = byDate(true); break;
    case 2: r = byDate(false); break;
    case 3: {
        // In the inverted order extensions run from A to Z without regard to case, and names
        // without one come first. The same extension leaves r at 0 and passes the choice on to the
        // pixel count.
        if (!a.name.isEmpty() && !b.name.isEmpty()) {
            const QString extA = Extension(a.name), extB = Extension(b.name);
            if (extA.isEmpty() || extB.isEmpty())
                r = int(extB.isEmpty()) - int(extA.isEmpty());
            else
                r = Sign(extA.compare(extB, Qt::CaseInsensitive));
        }
        if (r == 0) r = byPixels();
        break;
    }
    case 4: r = byPixels(); break;
    default: r = 0; break;
    }
    // The sign is turned for the result as a whole, so the tie-breakers change direction together
    // with the main criterion.
    return invert ? r : -r;
}

void KwMediaAssetPicker::SortAssets(std::vector<Asset>& assets, int mode, bool invert)
{
    if (mode < 1 || mode > 4) return;
    // Modes 3 and 4 both compare pixel counts, so the sizes must be known before the sort starts.
    // The other modes skip opening the files.
    if (mode >= 3) {
        for (Asset& asset : assets) {
            if (asset.width >= 0) continue;
            // Only the header is read; a video, a damaged file or one that is no regular file counts as
            // 0 pixels.
            QSize size;
            QFile file;
            if (OpenRegularFile(asset.path, file)) size = QImageReader(&file).size();
            // An unreadable size is stored as 0, not left negative, which marks the item as tried:
            // it is not opened again until the album is loaded anew, and its caption reads 0 x 0
            // rather than staying empty.
            asset.width = size.isValid() ? size.width() : 0;
            asset.height = size.isValid() ? size.height() : 0;
        }
    }
    std::stable_sort(assets.begin(), assets.end(), [mode, invert](const Asset& a, const Asset& b) {
        return CompareAssets(a, b, mode, invert) < 0;
    });
}

QString KwMediaAssetPicker::ReadContentType(const QString& path)
{
    QFile file;
    if (!OpenRegularFile(path, file)) return QString::fromLatin1(kUTTypeUnknown);
    // The 32 bytes hold the start of an ISO media file: box size, "ftyp", main brand and version
    // at 4 bytes each, then the first four compatible brands at offsets 16, 20, 24 and 28.
    const QByteArray head = file.read(32);
    if (head.startsWith("\xFF\xD8\xFF")) return QString::fromLatin1(kUTTypeJPEG);
    if (head.startsWith("\x89PNG\r\n\x1A\n")) return QString::fromLatin1(kUTTypePNG);
    if (head.size() >= 12 && head.mid(4, 4) == "ftyp") {
        // An ISO media file: HEVC-coded images by their main brand or one of the compatible brands
        // that follow it in the first box.
        static const char* const kHevcBrands[] = {"heic", "heix", "heim", "heis",
                                                  "hevc", "hevx", "hevm", "hevs"};
        const auto isHevc = [](const QByteArray& brand) {
            return std::any_of(std::begin(kHevcBrands), std::end(kHevcBrands),
                               [&brand](const char* hevc) { return brand == hevc; });
        };
        const QByteArray major = head.mid(8, 4);
        // The box size is stored with the highest byte first. Bytes 0, 0, 0, 24 give 24, so the
        // loop looks at offsets 16 and 20 and stops before the data of the next box. A size of 0
        // skips the loop and leaves the verdict to the main brand.
        const qsizetype boxSize = (qsizetype(uint8_t(head[0])) << 24) | (qsizetype(uint8_t(head[1])) << 16) |
                                  (qsizetype(uint8_t(head[2])) << 8) | qsizetype(uint8_t(head[3]));
        bool hevc = isHevc(major);
        for (qsizetype at = 16; !hevc && at + 4 <= std::min(head.size(), boxSize); at += 4)
            hevc = isHevc(head.mid(at, 4));
        // Tested before the general brands: a file with main brand "mif1" that lists "heic" among
        // its compatible ones is HEIC, and without such an entry it is HEIF.
        if (hevc) return QString::fromLatin1(AVFileTypeHEIC);
        if (major == "mif1" || major == "msf1") return QString::fromLatin1(kUTTypeHEIF);
    }
    // The file could be opened but matches none of the signatures above; one that could not be
    // opened was answered with kUTTypeUnknown.
    return QString::fromLatin1(kUTTypeData);
}

void KwMediaAssetPicker::ReadAssetType(int index)
{
    // The content is read on first need and the type kept in the item, until the album is loaded
    // again. GetCaption does no reading of its own and compares the name with the content only
    // once the type is there.
    if (index < 0 || index >= int(assets_.size())) return;
    Asset& asset = assets_[size_t(index)];
    if (asset.type.isEmpty()) asset.type = ReadContentType(asset.path);
}

QString KwMediaAssetPicker::GetCaption(const Asset& asset, int mode, CaptionTint* tint)
{
    // Set before anything else, so that each way out leaves a defined tint, those with an empty
    // caption included.
    if (tint) *tint = CaptionTint::Pen;
    // Dates as the application shows file dates (seconds since 2001); the badge holds one line, so date
    // and time stand side by side.
    constexpr double kReferenceDate = 978307200;
    switch (mode) {
    case 1:
        // The stored dates count from 1970, so a creation time of 978307260 is handed over as 60.
        // A date of 0 is unknown and gives no caption.
        return asset.created != 0 ? KwStrFormatFileDate(asset.created - kReferenceDate).GetQString()
                                  : QString();
    case 2:
        return asset.modified != 0 ? KwStrFormatFileDate(asset.modified - kReferenceDate).GetQString()
                                   : QString();
    case 3: {
        const QString ext = Extension(asset.name).toUpper();
        // An empty type means that the content has not been looked at, and the name is then taken
        // at its word. A file named JPG that holds something other than JPEG, PNG or HEIC passes
        // through this block with the red tint and returns JPG below.
        if ((ext == QLatin1String("JPG") || ext == QLatin1String("JPEG")) && !asset.type.isEmpty() &&
            asset.type != QLatin1String(kUTTypeJPEG)) {
            // A JPEG name over another format: PNG and HEIC are named in amber, anything else is
            // flagged by its extension in red.
            const bool png = asset.type == QLatin1String(kUTTypePNG);
            const bool heic = asset.type == QLatin1String(AVFileTypeHEIC);
            if (tint) *tint = png || heic ? CaptionTint::Amber : CaptionTint::Red;
            if (png) return QStringLiteral("PNG");
            if (heic) return QStringLiteral("HEIC");
        }
        return ext.isEmpty() ? QStringLiteral("--") : ext;
    }
    case 4:
        // A negative width means that the size has not been read; only sorting in mode 3 or 4
        // reads it here.
        if (asset.width < 0) return QString();
        return QStringLiteral("%1 x %2").arg(KwStrFormatNumber(asset.width).GetQString(),
                                             KwStrFormatNumber(asset.height).GetQString());
    case 5: return KwStrFormatDataSize(asset.byteSize).GetQString();
    default: return QString();
    }
}

int KwMediaAssetPicker::GetExtraInfoMode()
{
    return gMediaAssetPicker ? gMediaAssetPicker->extraInfoMode_ : 0;
}

void KwMediaAssetPicker::SetExtraInfoMode(int mode)
{
    if (mode < 0 || mode >= 5) mode = 1;
    extraInfoMode_ = mode;
    (void)KwFileSaveNumSetting("MEDIA-PICKER.sortedOrder", 0);
    (void)KwFileSaveNumSetting("MEDIA-PICKER.extraInfoMode", float(mode));
    // The reload runs Init, which takes mode and order from the settings. The saves above must
    // come first, or Init would bring the old mode back over the member just set.
    ReloadAfterModeChange();
}

void KwMediaAssetPicker::SetInvertOrder(bool invert)
{
    invertOrder_ = invert;
    (void)KwFileSaveNumSetting("MEDIA-PICKER.invertOrder", invert ? 1 : 0);
    // As with the mode, the setting has to be saved by now, since the reload reads it back.
    ReloadAfterModeChange();
}

void KwMediaAssetPicker::ReloadAfterModeChange()
{
    // Copies, because Init empties both members while InitAlbum still needs them. The reload also
    // clears the selection.
    const KwStr album = album_;
    const QString name = albumName_;
    // This lays the grid out and sets the scroll range, so the maximum read next belongs to the
    // new order.
    InitAlbum(album, name);
    // Newest first opens at the top, otherwise at the bottom where the newest are.
    SetScrollY(invertOrder_ ? 0 : table_->verticalScrollBar()->maximum());
    // The names of the position settings contain neither mode nor order. Saved now, the new
    // position replaces one that belonged to the old arrangement and would otherwise be restored
    // on the next showing.
    SaveTableScrollPosition();
    UpdateNavBar();
}

// ---- Grid

int KwMediaAssetPicker::GetThumbnailPixels() const
{
    const double scale = table_->viewport()->devicePixelRatioF();
    // The side in device pixels, rounded up so that the picture is not too small for its frame:
    // 100.5 points at a scale of 2 give 201. A scale below 1 counts as 1.
    return std::max(1, int(std::ceil(KwMediaAssetCell::GetThumbSize() * std::max(1.0, scale))));
}

int KwMediaAssetPicker::GetNumberOfColumns() const
{
    const float width = float(table_->viewport()->width());
    const float pitch = KwMediaAssetCell::ThumbSizeForWidth(width) + 1;
    // The last column has no gap after it, so the bare width falls just short of a whole number of
    // pitches. For 400 points and a pitch of 133.67, 400 / 133.67 is 2.99 and would lose a column,
    // while 404 / 133.67 is 3.02 and gives 3; the rest of the 4 points is slack for rounding.
    return std::max(1, int((width + 4) / pitch));
}

int KwMediaAssetPicker::GetNumberOfRows() const
{
    const int columns = GetNumberOfColumns();
    // Division rounded up, so a partly filled last row counts: 10 items in 4 columns give (10 + 3)
    // / 4 = 3 rows. There is at least one column, so the divisor is not 0.
    return (int(assets_.size()) + columns - 1) / columns;
}

const KwMediaAssetPicker::Asset* KwMediaAssetPicker::GetAsset(int index) const
{
    return index >= 0 && index < int(assets_.size()) ? &assets_[size_t(index)] : nullptr;
}

int KwMediaAssetPicker::GetAssetIndex(int row, int column) const
{
    if (row < 0 || column < 0) return -1;
    const int columns = GetNumberOfColumns();
    // Without this test a column past the end would name an item of the next row: row 0, column 5
    // of a grid with 4 columns would give index 5.
    if (column >= columns) return -1;
    const int index = row * columns + column;
    return index < int(assets_.size()) ? index : -1;
}

const KwMediaAssetPicker::Asset* KwMediaAssetPicker::GetAsset(int row, int column) const
{
    return GetAsset(GetAssetIndex(row, column));
}

KwMediaAssetCell* KwMediaAssetPicker::GetCell(int row) const
{
    // Only rows on screen have a cell; null for a valid row means that it is scrolled out of view.
    const auto it = cells_.find(row);
    return it == cells_.end() ? nullptr : it->second;
}

std::vector<KwMediaAssetCell*> KwMediaAssetPicker::GetVisibleCells() const
{
    std::vector<KwMediaAssetCell*> cells;
    for (const auto& [row, cell] : cells_) cells.push_back(cell);
    return cells;
}

KwMediaAssetCell* KwMediaAssetPicker::GetCellAt(QPoint viewportPoint, int* column) const
{
    // A cell can be returned with the column still at -1, when the point is in the row but on no
    // thumbnail.
    if (column) *column = -1;
    for (const auto& [row, cell] : cells_) {
        if (!cell->geometry().contains(viewportPoint)) continue;
        if (column) *column = cell->HitTest(QPointF(viewportPoint - cell->pos()));
        return cell;
    }
    return nullptr;
}

int KwMediaAssetPicker::GetScrollY() const
{
    return table_->verticalScrollBar()->value();
}

void KwMediaAssetPicker::SetScrollY(int y)
{
    // The bar cuts a value to its range, so the range has to fit the present number of rows before
    // the value is set.
    UpdateScrollRange();
    table_->verticalScrollBar()->setValue(y);
}

void KwMediaAssetPicker::ScrollToRow(int row, int position, bool animated)
{
    if (row < 0 || row >= GetNumberOfRows()) return;
    UpdateScrollRange();
    const double pitch = KwMediaAssetCell::GetThumbnailWidth();
    const int height = table_->viewport()->height();
    // The pitch may be a fraction, so the row's edges are rounded outwards to keep it whole: with
    // a pitch of 100.5, row 1 runs from 100 to 201. Position 1 puts it at the top and 3 at the
    // bottom; other values move the grid just far enough to show it, or not at all.
    const int top = int(std::floor(row * pitch)), bottom = int(std::ceil((row + 1) * pitch));
    int y = GetScrollY();
    if (position == 1)
        y = top;
    else if (position == 3)
        y = bottom - height;
    else if (top < y)
        y = top;
    else if (bottom > y + height)
        y = bottom - height;
    QScrollBar* bar = table_->verticalScrollBar();
    y = std::clamp(y, bar->minimum(), bar->maximum());
    if (y == bar->value()) return;
    if (!animated) {
        bar->setValue(y);
        return;
    }
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(bar->value());
    animation->setEndValue(y);
    animation->setDuration(200);
    // Keeps IsScrolling true for the whole animation, even if two steps lie further apart than the
    // settle time.
    scrollAnimating_ = true;
    connect(animation, &QVariantAnimation::valueChanged, this,
            [bar](const QVariant& value) { bar->setValue(value.toInt()); });
    connect(animation, &QVariantAnimation::finished, this, [this] { scrollAnimating_ = false; });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

bool KwMediaAssetPicker::IsScrolling() const
{
    return scrollAnimating_ || table_->verticalScrollBar()->isSliderDown() || NowMs() < scrollEnd_;
}

void KwMediaAssetPicker::UpdateScrollRange()
{
    const double pitch = KwMediaAssetCell::ThumbSizeForWidth(float(table_->viewport()->width())) + 1;
    const int content = int(std::ceil(GetNumberOfRows() * pitch));
    QScrollBar* bar = table_->verticalScrollBar();
    const int height = table_->viewport()->height();
    // When the content shrinks, setRange can pull the value in, which signals valueChanged and
    // runs LayoutCells from inside this call. It must therefore not be called in the middle of a
    // loop over cells_.
    bar->setRange(0, std::max(0, content - height));
    bar->setPageStep(std::max(1, height));
    bar->setSingleStep(std::max(1, int(pitch / 3)));
}

void KwMediaAssetPicker::ReloadTable()
{
    for (auto& [row, cell] : cells_) {
        cell->Reset();
        cell->hide();
        freeCells_.push_back(cell);
    }
    cells_.clear();
    LayoutCells();
}

void KwMediaAssetPicker::LayoutCells()
{
    QWidget* viewport = table_->viewport();
    const int width = viewport->width(), height = viewport->height();
    const float thumb = KwMediaAssetCell::ThumbSizeForWidth(float(width));
    const int columns = GetNumberOfColumns();
    // Each row carries the column count it was built with, and the first one speaks for them all.
    // Another count puts other items in every row, so moving the existing rows would not do.
    if (thumb != KwMediaAssetCell::GetThumbSize() ||
        (!cells_.empty() && cells_.begin()->second->property("columns").toInt() != columns)) {
        // A new width: every row is laid out afresh at the new size.
        KwMediaAssetCell::SetThumbSize(thumb);
        for (auto& [row, cell] : cells_) {
            cell->Reset();
            cell->hide();
            freeCells_.push_back(cell);
        }
        cells_.clear();
    }
    UpdateScrollRange();
    // Also guards the code below: with no items the row count is 0, and the clamps would get an
    // upper limit of -1 under a lower limit of 0.
    if (width <= 0 || height <= 0 || assets_.empty()) {
        for (auto& [row, cell] : cells_) {
            cell->Reset();
            cell->hide();
            freeCells_.push_back(cell);
        }
        cells_.clear();
        return;
    }
    const double pitch = double(thumb) + 1;
    // Read after UpdateScrollRange, which may have changed the value.
    const int y = GetScrollY();
    const int rows = GetNumberOfRows();
    // The first and last row that show at least in part. With a pitch of 134, a position of 300
    // and a height of 600, the first is floor(2.24) = 2 and the last ceil(6.72) - 1 = 6.
    const int first = std::clamp(int(std::floor(y / pitch)), 0, rows - 1);
    const int last = std::clamp(int(std::ceil((y + height) / pitch)) - 1, first, rows - 1);
    // Rows out of view are given back before new ones are built, so that scrolling reuses their
    // widgets instead of creating more.
    for (auto it = cells_.begin(); it != cells_.end();) {
        if (it->first < first || it->first > last) {
            it->second->Reset();
            it->second->hide();
            freeCells_.push_back(it->second);
            it = cells_.erase(it);
        } else {
            ++it;
        }
    }
    const int count = int(assets_.size());
    for (int row = first; row <= last; ++row) {
        KwMediaAssetCell* cell = GetCell(row);
        // Tops are rounded down and the height up, so rounding leaves no gap between the frames:
        // at a pitch of 133.67, rows 1 and 2 start at 133 and 267, which is 134 apart, and each
        // row is 134 high.
        const QRect frame(0, int(std::floor(row * pitch)) - y, width, int(std::ceil(pitch)));
        if (!cell) {
            if (!freeCells_.empty()) {
                cell = freeCells_.back();
                freeCells_.pop_back();
            } else {
                cell = new KwMediaAssetCell(viewport);
            }
            const int start = std::max(0, std::min(columns * row, count - 1));
            std::vector<int> items;
            // The last row may hold fewer items than there are columns: with 10 items and 4
            // columns, row 2 gets items 8 and 9.
            for (int i = start; i < std::min(count, start + columns); ++i) items.push_back(i);
            cell->setProperty("columns", columns);
            cell->Init(this, row, std::move(items));
            cell->setGeometry(frame);
            // Entered before Update asks for the thumbnails, because OnThumbnailReady passes
            // pictures on just to the rows listed in cells_.
            cells_[row] = cell;
            cell->Update();
            cell->show();
        } else if (cell->geometry() != frame) {
            // A row that stays in view is only moved; it keeps its items and the pictures it has.
            cell->setGeometry(frame);
        }
    }
    // The flag is set before the restoring, since moving the bar calls LayoutCells again, which
    // would otherwise restore a second time. It waits for the page to be visible because the
    // settings' names depend on whether the page is taller than wide.
    if (!didRestore_ && isVisible()) {
        didRestore_ = true;
        RestoreTableScrollPosition();
    }
}

void KwMediaAssetPicker::OnThumbnailReady(const QString& path, int side, const QImage& image)
{
    for (auto& [row, cell] : cells_) cell->OnThumbnail(path, side, image);
}

bool KwMediaAssetPicker::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == table_->viewport()) {
        if (event->type() == QEvent::Resize) LayoutCells();
        // A drag selection that reaches the gaps between rows or below the last one.
        if (event->type() == QEvent::MouseMove && KwMediaAssetCell::IsDragSelecting())
            KwMediaAssetCell::OnPan(this, static_cast<QMouseEvent*>(event)->position().toPoint());
        // The button may be released over the viewport rather than over a row; the drag has to end
        // here too, or it would stay active with no button held.
        if (event->type() == QEvent::MouseButtonRelease && KwMediaAssetCell::IsDragSelecting()) {
            KwMediaAssetCell::OnPanEnded();
            KwMediaAssetCell::OnLongPressEnded();
        }
    }
    return KwPage::eventFilter(watched, event);
}

// ---- Selection

bool KwMediaAssetPicker::IsAssetSelected(int index) const
{
    // The set answers quickly what selected_ holds in the order of picking. The two must be
    // changed together.
    return selectedSet_.count(index) != 0;
}

std::vector<KwStr> KwMediaAssetPicker::GetSelectedIds() const
{
    std::vector<KwStr> ids;
    // The ids come in the order in which the items were picked, not in grid order.
    for (int index : selected_)
        if (const Asset* asset = GetAsset(index)) ids.push_back(asset->id);
    return ids;
}

void KwMediaAssetPicker::SelectAsset(bool select, int index)
{
    if (!GetAsset(index)) return;
    if (!quietSelection_) KwApp_PlaySound(KwSoundCode("UIse"), false);
    const bool selected = IsAssetSelected(index);
    if (select && !selected) {
        // With single picking the new item replaces the old one and is handed over at once. The
        // return follows directly because OnActionButton may close the page, and the bar needs no
        // update then.
        if (!multiple_) {
            selected_ = {index};
            selectedSet_ = {index};
            // One item: picking ends with it.
            OnActionButton();
            return;
        }
        selected_.push_back(index);
        selectedSet_.insert(index);
    } else if (!select && selected) {
        // The set has just confirmed that the index is selected, so find does not come back with
        // end, which erase must not get.
        selected_.erase(std::find(selected_.begin(), selected_.end(), index));
        selectedSet_.erase(index);
    }
    UpdateNavBar();
}

void KwMediaAssetPicker::ShiftSelectAsset(bool select, int index)
{
    const int columns = GetNumberOfColumns();
    if (!GetAsset(index)) return;
    // A row on screen is changed through its cell. A range can also run over rows without one; for
    // those the selection is changed directly, and they take their marks from it when they scroll
    // into view.
    if (KwMediaAssetCell* cell = GetCell(index / columns)) {
        cell->SelectAsset(select, index % columns);
        return;
    }
    if (IsAssetSelected(index) != select) SelectAsset(select, index);
}

void KwMediaAssetPicker::SelectAssetsInRange(bool select, int fromRow, int fromColumn, int toRow,
                                             int toColumn)
{
    const int columns = GetNumberOfColumns();
    // Row and column become one running index, so a range covers whole rows in between: with 4
    // columns, from row 1, column 2 to row 3, column 0 is items 6 to 12. Both ends are included,
    // and a backward range is walked backwards, so the order of picking follows the gesture.
    const int a = fromColumn + fromRow * columns, b = toColumn + toRow * columns;
    // The range clicks once, not once per item (a long range would queue a sound for each).
    KwApp_PlaySound(KwSoundCode("UIse"), false);
    // The earlier value is put back afterwards rather than false, so a range selected inside a
    // quiet stretch does not end it.
    const bool quiet = quietSelection_;
    quietSelection_ = true;
    if (a <= b)
        for (int i = a; i <= b; ++i) ShiftSelectAsset(select, i);
    else
        for (int i = a; i >= b; --i) ShiftSelectAsset(select, i);
    quietSelection_ = quiet;
    for (auto& [row, cell] : cells_) cell->Refresh();
}

void KwMediaAssetPicker::SetDragSelectActive(bool active)
{
    // Counts starts and ends; an end without a start leaves the count at 0 instead of pushing it
    // below and spoiling the next start.
    dragSelectCount_ = std::max(0, dragSelectCount_ + (active ? 1 : -1));
    if (!active) UpdateNavBar();
}

// ---- Settings

QString KwMediaAssetPicker::GetSettingName(const char* key) const
{
    const std::optional<QString>& title = GetPageTitle();
    const QByteArray titleBytes = title ? title->toUtf8() : QByteArray();
    const int32_t crc = titleBytes.isEmpty() ? 0 : KwCrc32(titleBytes);
    // The album's title names a settings file: made file-name safe, kept short enough for the whole
    // name, and told apart from other titles that come out the same by a digest of the title itself.
    QString album = KwFilePath::EnsureValidFileName(albumName_);
    for (QChar& c : album)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == QLatin1Char('/') || c.isNonCharacter())
            c = QLatin1Char('-');
    // Compared with the untouched title. If "A/B" comes out as "A-B", it gets a digest suffix,
    // while an album really called "A-B" keeps its plain name, and the two do not share a settings
    // file.
    bool changed = album != albumName_;
    if (album.isEmpty() || album == QLatin1String(".") || album == QLatin1String("..")) {
        // An empty title becomes a plain "-", whereas "." and ".." also get the digest.
        album = QStringLiteral("-");
        changed = !albumName_.isEmpty();
    }
    // The limit counts UTF-8 bytes, while chop removes UTF-16 units. A cut can thus split a
    // character stored as two units; the high half left over is removed as well.
    if (album.toUtf8().size() > 96) {
        while (album.toUtf8().size() > 96) album.chop(1);
        if (!album.isEmpty() && album.back().isHighSurrogate()) album.chop(1);
        changed = true;
    }
    if (changed)
        album += QLatin1Char('~') +
                 QString::fromLatin1(
                     QCryptographicHash::hash(albumName_.toUtf8(), QCryptographicHash::Sha1).toHex().left(8));
    // Tall and wide pages have different column counts and so different scroll heights; each shape
    // keeps its own position. A square page counts as wide.
    const bool portrait = height() > width();
    return QStringLiteral("KwMediaAssetPicker2_%1_%2_%3_%4")
        .arg(crc)
        .arg(album, portrait ? QStringLiteral("P") : QStringLiteral("L"), QString::fromUtf8(key));
}

void KwMediaAssetPicker::SaveTableScrollPosition()
{
    const int y = GetScrollY();
    // Lying within 32 points of the end where the grid opens is saved as a flag of its own. With a
    // maximum of 1000, a position of 970 counts as the bottom, and the grid returns to the bottom
    // even if the album has grown since.
    const int extent = table_->verticalScrollBar()->maximum();
    (void)KwFileSaveNumSetting(GetSettingName("ScrollPosY").toUtf8().constData(), float(y));
    (void)KwFileSaveNumSetting(GetSettingName("ScrollToTop").toUtf8().constData(),
                               y <= 32 && invertOrder_ ? 1 : 0);
    (void)KwFileSaveNumSetting(GetSettingName("ScrollToBottom").toUtf8().constData(),
                               y >= extent - 32 && !invertOrder_ ? 1 : 0);
}

void KwMediaAssetPicker::RestoreTableScrollPosition()
{
    UpdateScrollRange();
    QScrollBar* bar = table_->verticalScrollBar();
    // The flags are asked before the exact position. With nothing saved, their defaults open the
    // inverted order at the top and the other at the bottom.
    if (KwFileLoadNumSetting(GetSettingName("ScrollToBottom").toUtf8().constData(), invertOrder_ ? 0 : 1) !=
        0)
        bar->setValue(bar->maximum());
    else if (KwFileLoadNumSetting(GetSettingName("ScrollToTop").toUtf8().constData(), invertOrder_ ? 1 : 0) !=
             0)
        bar->setValue(0);
    else
        bar->setValue(int(KwFileLoadNumSetting(GetSettingName("ScrollPosY").toUtf8().constData(), 0)));
}

// ---- Buttons

void KwMediaAssetPicker::UpdateNavBar()
{
    // Derives the buttons and the menu from the present state, so it can be called after any
    // change. In delete mode the action reads Trash with items chosen, Done after a deletion and
    // Cancel before one.
    const int n = int(selected_.size());
    if (IsPickingToDelete())
        actionItem_->setText(n > 0        ? KwLocalize("MEDIA-ASSETS > PICKER > TRASH")
                             : didDelete_ ? KwLocalize(COMMON_STR_DONE)
                                          : KwLocalize(COMMON_STR_CANCEL));
    else
        actionItem_->setText(n > 0 ? KwLocalize(COMMON_STR_DONE) : KwLocalize(COMMON_STR_CANCEL));
    actionItem_->setProperty("destructive", IsPickingToDelete() && n > 0);

    QMenu* menu = infoItem_->menu();
    // Clearing also deletes the menu's own actions from the last call, so repeated updates do not
    // pile up entries.
    menu->clear();
    menu->addSection(KwLocalize("MEDIA-ASSETS > PICKER > MENU > FILE-INFO"));
    static const struct
    {
        int mode;
        const char* key;
    } kModes[] = {{1, "MEDIA-ASSETS > PICKER > MENU > FILE-CDATE"},
                  {2, "MEDIA-ASSETS > PICKER > MENU > FILE-MDATE"},
                  {3, "MEDIA-ASSETS > PICKER > MENU > FILE-TYPE"},
                  {4, "MEDIA-ASSETS > PICKER > MENU > DIMENSIONS"}};
    for (const auto& item : kModes) {
        QAction* action = menu->addAction(KwLocalize(item.key));
        action->setCheckable(true);
        // Mode 0 has no entry of its own and is shown as the file type.
        action->setChecked(item.mode == extraInfoMode_ || (item.mode == 3 && extraInfoMode_ == 0));
        const int mode = item.mode;
        connect(action, &QAction::triggered, this, [this, mode] {
            KwApp_PlaySound(KwSoundCode("UIto"), false);
            SetExtraInfoMode(mode);
        });
    }
    menu->addSection(KwLocalize("MEDIA-ASSETS > PICKER > MENU > FILE-ORDER"));
    QAction* invert = menu->addAction(KwLocalize("MEDIA-ASSETS > PICKER > MENU > INVERT"));
    invert->setCheckable(true);
    invert->setChecked(invertOrder_);
    connect(invert, &QAction::triggered, this, [this] {
        KwApp_PlaySound(KwSoundCode("UIto"), false);
        SetInvertOrder(!invertOrder_);
    });
    // With single picking a tap on an item finishes, so there is no action button to offer.
    if (!multiple_) {
        KwApp_SetNavBarButtons(this, {}, {infoItem_}, false);
        return;
    }
    // Delete mode in a navigation stack: the Trash sits in the bottom toolbar, and the navigation bar
    // offers Cancel (or Done) only while nothing is chosen.
    const bool bottom = UsesBottomDeleteToolbar();
    InstallDeleteModeBottomToolBar(bottom);
    if (bottom && n > 0)
        KwApp_SetNavBarButtons(this, {}, {infoItem_}, false);
    else
        KwApp_SetNavBarButtons(this, {}, {actionItem_, infoItem_}, false);
}

bool KwMediaAssetPicker::UsesBottomDeleteToolbar()
{
    return IsPickingToDelete() && useBottomDeleteToolbar_ &&
           qobject_cast<KwNavPage*>(KwApp_GetNavParent(this));
}

void KwMediaAssetPicker::InstallDeleteModeBottomToolBar(bool install)
{
    if (!qobject_cast<KwNavPage*>(KwApp_GetNavParent(this))) return;
    // UpdateNavBar comes here on each change of the selection; the toolbar is touched only when
    // its state really changes.
    if (install == toolbarInstalled_) return;
    toolbarInstalled_ = install;
    SetToolbarItems(install ? bottomItems_ : QList<QAction*>());
    (void)KwApp_ShowToolBar(this, install, true);
}

void KwMediaAssetPicker::OnActionButton()
{
    KwApp_PlaySound(KwSoundCode("UIex"), false);
    if (IsPickingToDelete()) {
        OnDeleteButton();
        return;
    }
    // Taken before any handler runs, because a handler may close the page or load another album.
    // Without a selection the list is empty, which is how Cancel is reported.
    const std::vector<KwStr> ids = GetSelectedIds();
    if (KwMediaPicker::IsUp()) {
        std::vector<KwMediaPick> picks;
        for (const KwStr& id : ids) picks.emplace_back(KwMediaLibraryAsset{id});
        KwMediaPicker::FinishPicking(picks);
        return;
    }
    if (onPicked) {
        onPicked(ids);
        return;
    }
    // Opened by its page id: the picks go to the picker's receiver, and the browser closes.
    std::vector<KwMediaPick> picks;
    for (const KwStr& id : ids) picks.emplace_back(KwMediaLibraryAsset{id});
    // From here on only the local picks are used, so the receiver gets them whatever closing does
    // to the page.
    CloseBrowser();
    KwMediaPicker::FinishPicking(picks);
}

void KwMediaAssetPicker::CloseBrowser()
{
    KwNavPage* stack = qobject_cast<KwNavPage*>(KwApp_GetNavParent(this));
    if (!stack) {
        // Presented over the album list: both go, the grid first.
        QPointer<KwPage> albums = GetPresentingPage();
        if (albums && albums->objectName() != QLatin1String("KwMediaAlbumPicker")) albums = nullptr;
        KwApp_DismissPage(this, [albums] {
            if (albums) KwApp_DismissPage(albums);
        });
        return;
    }
    const QList<KwPage*> pages = stack->GetPages();
    // Looks for the album list in the stack and goes back to the page before it. With home, album
    // list and grid, first is 1 and home is shown; if the album list is the bottom page there is
    // nothing to go back to, and the whole stack is dismissed.
    qsizetype first = pages.indexOf(this);
    for (qsizetype i = 0; i < pages.size(); ++i)
        if (pages[i]->objectName() == QLatin1String("KwMediaAlbumPicker")) {
            first = i;
            break;
        }
    if (first > 0)
        stack->PopToPage(pages[first - 1], true);
    else
        KwApp_DismissPage(stack);
}

void KwMediaAssetPicker::OnDeleteButton()
{
    const std::vector<KwStr> ids = GetSelectedIds();
    // Without a selection the same button means Cancel or Done, so the grid closes by whichever
    // way it was opened.
    if (ids.empty()) {
        if (KwMediaPicker::IsUp())
            KwMediaPicker::Dismiss();
        else if (onPicked)
            onPicked({});
        else
            CloseBrowser();
        return;
    }
    // Nothing is deleted outright: the items go to the desktop's trash once the user agrees.
    const QString title = ids.size() == 1 ? QStringLiteral("Move 1 Item to the Trash?")
                                          : QStringLiteral("Move %1 Items to the Trash?").arg(ids.size());
    // The page may be gone by the time the alert is answered. The ids are captured by value, so
    // exactly the items the alert counted are moved, even if the selection has changed meanwhile.
    QPointer<KwMediaAssetPicker> self(this);
    KwApp_PresentAlert(
        title,
        QStringLiteral(
            "The chosen photos and videos are moved to the trash, from where they can be restored."),
        {KwLocalize("MEDIA-ASSETS > PICKER > TRASH"), KwLocalize(COMMON_STR_CANCEL)},
        [self, ids](int button) {
            if (self && button == 0) self->DeleteConfirmed(ids);
        });
}

void KwMediaAssetPicker::DeleteConfirmed(const std::vector<KwStr>& ids)
{
    // Count and size are taken before the deletion, because InitAlbum replaces the list and the
    // sum, and the report needs the difference.
    const int count = int(assets_.size());
    const qint64 size = std::max<qint64>(0, GetAlbumSize()); // 0 while it is not known
    // One report at a time: a deletion while another's report waits cancels both.
    gDeleteReportPending = size != 0 && !gDeleteReportPending;
    std::vector<KwStr> failed;
    const bool ok = KwMediaAssets::DeleteLibraryAssets(ids, &failed);

    // The album again without what went; the grid stays where it was, and what could not be moved
    // stays chosen.
    const int scroll = GetScrollY();
    const KwStr album = album_;
    const QString name = albumName_;
    InitAlbum(album, name);
    // Marks the saved position as restored already, so that later layouts do not move the grid
    // away from the position set next.
    didRestore_ = true;
    SetScrollY(scroll);
    // The reload gave the items new indices, so the failed ones are found again by id. The set
    // refuses an index it already holds, which keeps selected_ free of duplicates.
    for (const KwStr& id : failed)
        for (int i = 0; i < int(assets_.size()); ++i)
            if (assets_[size_t(i)].id == id && selectedSet_.insert(i).second) selected_.push_back(i);
    for (auto& [row, cell] : cells_) cell->Refresh();
    // Set after InitAlbum, which clears it. It turns Cancel into Done, since something has already
    // happened that Cancel would not undo.
    if (failed.size() < ids.size()) didDelete_ = true;

    if (!ok) {
        KwApp_PlaySound(KwSoundCode("UIca"), true);
        UpdateNavBar();
        gDeleteReportPending = false;
        QStringList names;
        // At most five names are listed: 7 failures give five names and a line for 2 more.
        for (size_t i = 0; i < failed.size() && i < 5; ++i)
            names.append(QFileInfo(failed[i].GetQString()).fileName());
        if (failed.size() > 5) names.append(QStringLiteral("… and %1 more").arg(failed.size() - 5));
        KwApp_PresentAlert(QStringLiteral("Not Everything Was Moved to the Trash"),
                           QStringLiteral("These items could not be moved to the trash and are still in the "
                                          "library:\n%1")
                               .arg(names.join(QLatin1Char('\n'))),
                           {KwLocalize(COMMON_STR_OK)});
        return;
    }
    KwApp_PlaySound(KwSoundCode("UIcl"), true);
    UpdateNavBar();
    if (size == 0 || !gDeleteReportPending) return;
    // The report waits for the album's new size, then tells what went, unless the page went away or
    // another deletion came meanwhile.
    const std::shared_ptr<AlbumSize> state = albumSize_;
    const QPointer<KwMediaAssetPicker> self(this);
    // The wait runs on a queue of its own and looks at nothing but the shared state, so the grid
    // stays usable. The page and the pending flag belong to the main thread and are read in the
    // second task, on the main queue.
    _KwAsyncCreateTask("DeleteReport", __FILE__, __LINE__, "MEDIA-ASSETS > PICKER > DELETE-REPORT", 0, false,
                       true, [state, self, count, size] {
                           (void)_KwAsyncYieldWhile([state] { return state && state->calculating; });
                           _KwAsyncCreateTask("DeleteReport", __FILE__, __LINE__, "MAIN-QUEUE", 0, false,
                                              true, [state, self, count, size] {
                                                  if (!gDeleteReportPending) return;
                                                  // Cleared before the other tests, so a report that
                                                  // is dropped does not stay pending and cancel the
                                                  // one for the next deletion.
                                                  gDeleteReportPending = false;
                                                  if (!self || !self->isVisible() || !state ||
                                                      !state->complete)
                                                      return;
                                                  const int now = int(self->assets_.size());
                                                  const qint64 sizeNow = state->size;
                                                  // Both values must have gone down. From 120 items
                                                  // and 900 MB to 117 items and 860 MB, the report
                                                  // says 3 items and 40 MB.
                                                  if (now < count && sizeNow < size)
                                                      self->PresentDeleteReport(count - now, size - sizeNow);
                                              });
                       });
}

void KwMediaAssetPicker::PresentDeleteReport(int removed, qint64 freed)
{
    const QString title = KwStr(KwLocalize("MEDIA-ASSETS > PICKER > DELETE-REPORT-1"), removed).GetQString();
    const QString note =
        KwStr(KwLocalize("MEDIA-ASSETS > PICKER > DELETE-REPORT-2"), KwStrFormatDataSize(freed).GetQString())
            .GetQString();
    // Title and note are escaped so that text in them is not taken for a tag of the description.
    // Both go in through one arg call, which does not search the inserted title for a further %2.
    const QString description =
        QStringLiteral("</TITLE> %1 </NOTE> %2 </ICON> DeletePhotosIcon </TINT-COLOR> #WHITE </TEXT-COLOR> "
                       "#WHITE </OPACITY> 0.92 </SHADOW-COLOR> #RED </CORNER-RADIUS> 6.0 </PATTERN> STRIPES "
                       "</LIFETIME> 3.5")
            .arg(KwParseEscapeValue(title.toUtf8().constData()).GetQString(),
                 KwParseEscapeValue(note.toUtf8().constData()).GetQString());
    (void)KwApp_PresentMessageBanner(KwStr(description));
}

// ---- Life cycle

void KwMediaAssetPicker::OnPresentPage()
{
    KwPage::OnPresentPage();
}

void KwMediaAssetPicker::OnShowPage()
{
    KwPage::OnShowPage();
    // A size whose summing stopped when the page hid is summed again.
    if (!albumSize_ || (!albumSize_->complete && !albumSize_->calculating)) CalculateAlbumSize();
    (void)KwApp_ShowNavBar(this, true, false);
    UpdateNavBar();
    // Lets the next layout restore the position saved when the page was hidden, even though the
    // album has not been loaded again.
    didRestore_ = false;
    LayoutCells();
}

void KwMediaAssetPicker::OnHidePage()
{
    KwPage::OnHidePage();
    // The sum is given up, not paused: OnShowPage finds it neither complete nor running and starts
    // a new one from the first file.
    if (albumSize_) albumSize_->calculating = false;
    // The toolbar is taken away before another page shows; UpdateNavBar puts it back when this one
    // returns.
    InstallDeleteModeBottomToolBar(false);
    SaveTableScrollPosition();
    cache_->CancelAll();
}

void KwMediaAssetPicker::OnFreePage()
{
    // The rows drop their items first, because these are indices into the list emptied next.
    for (auto& [row, cell] : cells_) cell->Reset();
    assets_.clear();
    selected_.clear();
    selectedSet_.clear();
    KwPage::OnFreePage();
}
