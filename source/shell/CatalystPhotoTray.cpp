#include "CatalystPhotoTray.h"
#include "CatalystFileDropHandler.h"

#include "core/KwAsyncQueue.h"
#include "core/KwSettings.h"
#include "media/KwMediaAssets.h"

#include <QtCore/QFileInfo>
#include <QtGui/QImageReader>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

constexpr const char* kSortKey = "TsCatalystPhotoTraySort";

// A thumbnail of at most side x side pixels: photos are decoded already scaled (JPEG decodes at a
// fraction of its size), videos give a frame.
QImage DecodeThumbnail(const QString& path, bool video, int side)
{
    QImage image;
    if (video) {
        image = KwMediaAssets::ExtractVideoFrame(KwFilePath(path), -1, false).GetQImage();
    } else {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        const QSize size = reader.size();
        if (size.isValid() && size.width() > side && size.height() > side)
            reader.setScaledSize(size.scaled(side, side, Qt::KeepAspectRatioByExpanding));
        image = reader.read();
    }
    if (image.isNull()) return image;
    return image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
}

} // namespace

CatalystPhotoTray::CatalystPhotoTray(Host host_, QWidget* parent)
    : QWidget(parent), host(std::move(host_)), self(std::make_shared<CatalystPhotoTray*>(this))
{
    setObjectName(QStringLiteral("catalystPhotoTray"));
    setAccessibleName(tr("Photos tray"));
    setFixedHeight(kHeight);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    sortMode = ReadStoredSortMode();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(4);

    auto* header = new QHBoxLayout();
    title = new QLabel(this);
    title->setObjectName(QStringLiteral("catalystPhotoTrayTitle"));
    QFont titleFont = title->font();
    titleFont.setBold(true);
    title->setFont(titleFont);
    status = new QLabel(this);
    status->setObjectName(QStringLiteral("catalystPhotoTrayStatus"));
    status->setForegroundRole(QPalette::PlaceholderText);
    status->hide();
    sortButton = new QPushButton(tr("Sort ▾"), this);
    sortButton->setAccessibleName(tr("Sort photos in tray"));
    auto* sortMenu = new QMenu(sortButton);
    const QStringList titles = SortModeTitles();
    for (int mode = 0; mode < titles.size(); ++mode) {
        QAction* action = sortMenu->addAction(titles[mode], this, [this, mode] { SetSortMode(mode); });
        action->setCheckable(true);
        action->setData(mode);
    }
    connect(sortMenu, &QMenu::aboutToShow, this, [this, sortMenu] {
        for (QAction* action : sortMenu->actions()) action->setChecked(action->data().toInt() == sortMode);
    });
    sortButton->setMenu(sortMenu);
    addButton = new QPushButton(tr("Add…"), this);
    addButton->setAccessibleName(tr("Add Photos to Tray"));
    connect(addButton, &QPushButton::clicked, this, [this] {
        if (host.add) host.add();
    });
    removeAllButton = new QPushButton(tr("Remove All"), this);
    removeAllButton->setAccessibleName(tr("Remove All Photos from Tray"));
    connect(removeAllButton, &QPushButton::clicked, this, [this] {
        if (host.removeAll) host.removeAll();
    });
    sizeGroup = new QButtonGroup(this);
    header->addWidget(title);
    header->addWidget(status, 1);
    header->addWidget(sortButton);
    header->addWidget(addButton);
    header->addWidget(removeAllButton);
    const char* sizeNames[] = {"S", "M", "L", "XL"};
    for (int i = 0; i < 4; ++i) {
        auto* button = new QToolButton(this);
        button->setText(QString::fromLatin1(sizeNames[i]));
        button->setCheckable(true);
        button->setAccessibleName(tr("Photo thumbnail size"));
        sizeGroup->addButton(button, i);
        header->addWidget(button);
    }
    sizeGroup->button(1)->setChecked(true);
    connect(sizeGroup, &QButtonGroup::idClicked, this, &CatalystPhotoTray::SetCardSize);
    layout->addLayout(header);

    emptyState = new QPushButton(tr("Drag & drop one or more photos, or a folder\n—or click to select photos "
                                    "or folders from anywhere—\n"
                                    "JPEG · PNG · HEIC · TIFF · GIF · BMP · DNG · AVIF"),
                                 this);
    emptyState->setObjectName(QStringLiteral("catalystPhotoTrayEmptyState"));
    emptyState->setAccessibleName(tr("Add photos or a folder"));
    static_cast<QPushButton*>(emptyState)->setFlat(true);
    connect(static_cast<QPushButton*>(emptyState), &QPushButton::clicked, this, [this] {
        if (host.add) host.add();
    });
    layout->addWidget(emptyState, 1);

    scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("catalystPhotoTrayScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    strip = new QWidget(scroll);
    stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(0, 0, 0, 0);
    stripLayout->setSpacing(10);
    stripLayout->addStretch(1);
    scroll->setWidget(strip);
    layout->addWidget(scroll, 1);
    connect(scroll->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { LoadThumbnails(); });

    Refresh();
}

CatalystPhotoTray::~CatalystPhotoTray()
{
    *self = nullptr;
}

QStringList CatalystPhotoTray::SortModeTitles()
{
    return {tr("Import order"), tr("Name (A–Z)"), tr("Created (oldest first)"), tr("Created (newest first)"),
            tr("Recently added")};
}

int CatalystPhotoTray::ReadStoredSortMode()
{
    const float stored = KwFileLoadNumSetting(kSortKey, 0);
    const int mode = int(stored);
    return (float(mode) == stored && mode >= 0 && mode <= 4) ? mode : 0;
}

void CatalystPhotoTray::SetSortMode(int mode)
{
    if (mode < 0 || mode > 4) mode = 0;
    sortMode = mode;
    KwFileSaveNumSetting(kSortKey, float(mode));
    Refresh();
}

int CatalystPhotoTray::CardSideOf(int sizeIndex)
{
    switch (sizeIndex) {
    case 0: return 46;
    case 2: return 76;
    case 3: return 98;
    default: return 60;
    }
}

void CatalystPhotoTray::SetCardSize(int sizeIndex)
{
    cardSize = (sizeIndex >= 0 && sizeIndex <= 3) ? sizeIndex : 1;
    if (sizeGroup->button(cardSize)) sizeGroup->button(cardSize)->setChecked(true);
    Refresh();
}

void CatalystPhotoTray::UpdateOrder()
{
    KwMediaAssets* assets = host.assets ? host.assets() : nullptr;
    const int n = assets ? assets->GetNumberOfAssets() : 0;
    order.resize(n);
    std::iota(order.begin(), order.end(), 0);
    if (n == 0 || sortMode == SortImport) return;
    if (sortMode == SortRecent) {
        std::reverse(order.begin(), order.end());
        return;
    }
    std::vector<QString> names(n);
    std::vector<double> dates(n, 0);
    for (int i = 0; i < n; ++i) {
        names[i] = assets->GetFileName(i).GetQString();
        if (sortMode != SortName) dates[i] = assets->GetDate(i);
    }
    auto byName = [&](int a, int b) {
        const int c = MainPanel_CatalystCompareNames(names[a], names[b]);
        return c != 0 ? c < 0 : a < b;
    };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        if (sortMode == SortName) return byName(a, b);
        const bool da = dates[a] > 0, db = dates[b] > 0;
        if (da != db) return da; // undated items last
        if (da && dates[a] != dates[b])
            return sortMode == SortCreatedOldest ? dates[a] < dates[b] : dates[a] > dates[b];
        return byName(a, b);
    });
}

int CatalystPhotoTray::SlotForAsset(int item) const
{
    const auto it = std::find(order.begin(), order.end(), item);
    return it == order.end() ? item : int(it - order.begin());
}

int CatalystPhotoTray::AssetForSlot(int slot) const
{
    if (slot < 0 || slot >= int(order.size())) return slot;
    return order[slot];
}

QToolButton* CatalystPhotoTray::GetCard(int item) const
{
    for (QToolButton* card : cards)
        if (card->property("tag").toInt() == kCardTagBase + item) return card;
    return nullptr;
}

QString CatalystPhotoTray::GetTitle() const
{
    return title->text();
}

void CatalystPhotoTray::Refresh()
{
    KwMediaAssets* assets = host.assets ? host.assets() : nullptr;
    const int n = assets ? assets->GetNumberOfAssets() : 0;
    const int current = host.currentIndex ? host.currentIndex() : -1;
    title->setText(n == 1 ? tr("1 Photo") : n > 1 ? tr("%1 Photos").arg(n) : tr("Photos"));
    emptyState->setVisible(n == 0);
    scroll->setVisible(n > 0);
    removeAllButton->setEnabled(n > 0);
    UpdateOrder();

    for (QToolButton* card : cards) delete card;
    cards.clear();
    const int side = CardSideOf(cardSize);
    for (int slot = 0; slot < n; ++slot) {
        const int item = order[slot];
        auto* card = new QToolButton(strip);
        card->setProperty("tag", kCardTagBase + item);
        card->setObjectName(QStringLiteral("catalystPhotoTrayCard%1").arg(item));
        const bool isCurrent = item == current;
        const int cardSide = isCurrent ? side + 8 : side;
        card->setFixedSize(cardSide, cardSide);
        card->setIconSize(QSize(cardSide - 6, cardSide - 6));
        card->setText(QString::number(item + 1));
        card->setToolTip(assets->GetFileName(item).GetQString());
        card->setStyleSheet(
            isCurrent ? QStringLiteral("QToolButton{border:3px solid palette(highlight);border-radius:6px;}")
                      : QStringLiteral("QToolButton{border:1px solid palette(mid);border-radius:6px;}"));
        card->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(card, &QToolButton::clicked, this, [this, item] {
            if (host.select) host.select(item);
        });
        connect(card, &QWidget::customContextMenuRequested, this,
                [this, card](const QPoint& at) { ShowCardMenu(card, at); });
        stripLayout->insertWidget(slot, card, 0, Qt::AlignVCenter);
        card->show();
        cards.push_back(card);
    }
    LoadThumbnails();
    if (QToolButton* card = GetCard(current)) scroll->ensureWidgetVisible(card, 20, 0);
}

void CatalystPhotoTray::ShowCardMenu(QToolButton* card, const QPoint& at)
{
    const int item = card->property("tag").toInt() - kCardTagBase;
    QMenu menu(this);
    menu.addAction(tr("Remove from Tray"), this, [this, item] {
        if (host.remove) host.remove(item);
    });
    menu.exec(card->mapToGlobal(at));
}

void CatalystPhotoTray::SetStatus(const QString& text, bool active)
{
    statusActive = active && !text.isEmpty();
    status->setText(text);
    status->setVisible(!text.isEmpty());
}

QString CatalystPhotoTray::GetStatus() const
{
    return status->text();
}

void CatalystPhotoTray::LoadThumbnails()
{
    KwMediaAssets* assets = host.assets ? host.assets() : nullptr;
    if (!assets) return;
    const int side = CardSideOf(3) * 2; // one decode serves every card size
    const QRect visible(scroll->horizontalScrollBar()->value() - 200, 0, scroll->viewport()->width() + 400,
                        10000);
    for (QToolButton* card : cards) {
        const int item = card->property("tag").toInt() - kCardTagBase;
        const QString path = assets->GetAssetDictURL(item).toLocalFile();
        if (path.isEmpty()) continue;
        if (QImage* cached = thumbnailCache.object(path)) {
            card->setIcon(QIcon(QPixmap::fromImage(*cached)));
            card->setText(QString());
            continue;
        }
        if (visible.width() > 400 && !visible.intersects(card->geometry()) && card->geometry().x() > 0)
            continue;
        if (thumbnailRequests.contains(path)) continue;
        thumbnailRequests.insert(path);
        const bool video = assets->IsVideo(item);
        std::weak_ptr<CatalystPhotoTray*> weak = self;
        _KwAsyncCreateTask("tray thumbnail", __FILE__, __LINE__, "org.tessaro.plus.tray-thumbnails", 0, false,
                           true, [weak, path, video, side] {
                               const QImage image = DecodeThumbnail(path, video, side);
                               _KwAsyncCreateTask("tray thumbnail", __FILE__, __LINE__, "MAIN-QUEUE", 0,
                                                  false, true, [weak, path, image] {
                                                      const auto tray = weak.lock();
                                                      if (tray && *tray) (*tray)->ApplyThumbnail(path, image);
                                                  });
                           });
    }
}

void CatalystPhotoTray::ApplyThumbnail(const QString& path, const QImage& image)
{
    thumbnailRequests.remove(path);
    if (image.isNull()) return;
    thumbnailCache.insert(path, new QImage(image));
    KwMediaAssets* assets = host.assets ? host.assets() : nullptr;
    if (!assets) return;
    for (QToolButton* card : cards) {
        const int item = card->property("tag").toInt() - kCardTagBase;
        if (assets->GetAssetDictURL(item).toLocalFile() != path) continue;
        card->setIcon(QIcon(QPixmap::fromImage(image)));
        card->setText(QString());
    }
}

void CatalystPhotoTray::OnArrow(int step)
{
    const int n = int(order.size());
    if (n == 0 || !host.select) return;
    const int current = host.currentIndex ? host.currentIndex() : -1;
    const int slot = std::clamp(SlotForAsset(current) + step, 0, n - 1);
    const int item = AssetForSlot(slot);
    if (item != current) host.select(item);
}

void CatalystPhotoTray::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
        OnArrow(event->key() == Qt::Key_Left ? -1 : 1);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
