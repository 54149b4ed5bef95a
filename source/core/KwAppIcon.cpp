/*
 * Turns icon names into QImage values. KwApp_GetIcon hands each request to the installed provider,
 * by default the loader of resource files, and KwApp_GetStaticIcon keeps a cache keyed by name in
 * front of it. The cache list is shared between threads under gStaticIconsLock, which is not held
 * while an icon is being made.
 */
#include "KwAppIcon.h"

#include "platform/PlatformBundle.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

bool IsUsableLength(float value)
{
    return value > 0 && value <= 128000 && value != float(KW_UNSET);
}

// Most recently used first.
std::mutex gStaticIconsLock;
std::vector<std::pair<std::string, QImage>> gStaticIcons;

} // namespace

KwService<KwAppIconProvider> gAppIconProvider("icons", "the icons of appkit", &KwApp_LoadResourceIcon);

QImage KwApp_LoadResourceIcon(const KwStr& name, KwGSize size, uint32_t)
{
    QString relative = name.GetQString();
    if (relative.isEmpty()) return QImage();
    if (QFileInfo(relative).suffix().isEmpty()) relative += QLatin1String(".png");
    const QDir folder(PlatformBundle::ResourcesPath());
    const QString path = QDir::cleanPath(folder.filePath(relative));
    // cleanPath has already folded any ".." parts. The added slash keeps a sibling such as
    // "/res2/a.png" from matching the folder "/res".
    if (QDir::isAbsolutePath(relative) || !path.startsWith(QDir::cleanPath(folder.path()) + QLatin1Char('/')))
        return QImage();
    QImage image(path);
    if (image.isNull() || !IsUsableLength(size.width) || !IsUsableLength(size.height)) return image;
    const float scale = gScreenScale > 0 ? float(gScreenScale) : 1.0f;
    // A size of 20 x 10 at scale 2 gives a box of 40 x 20 pixels, in which a square image becomes
    // 20 x 20. Tiny sizes still get one pixel.
    const QSize pixels(qMax(1, qRound(size.width * scale)), qMax(1, qRound(size.height * scale)));
    image = image.scaled(pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    image.setDevicePixelRatio(scale);
    return image;
}

QImage KwApp_GetIcon(const KwStr& name, KwGSize size, uint32_t flags)
{
    return gAppIconProvider ? gAppIconProvider(name, size, flags) : QImage();
}

QImage KwApp_GetStaticIcon(const KwStr& name)
{
    if (name.IsEmpty()) return QImage();
    const std::string key(name);
    {
        const std::lock_guard<std::mutex> lock(gStaticIconsLock);
        for (auto entry = gStaticIcons.begin(); entry != gStaticIcons.end(); ++entry) {
            if (entry->first != key) continue;
            // Moves the hit to the front and the entries before it back by one: A B C with a hit
            // on C becomes C A B. Afterwards entry no longer points at the hit, hence front().
            std::rotate(gStaticIcons.begin(), entry, entry + 1);
            return gStaticIcons.front().second;
        }
    }
    // Made without the lock: a provider may ask for other icons.
    const QImage icon = KwApp_GetIcon(name, KwGSize{0, 0}, uint32_t(KW_UNSET_INT));
    if (icon.isNull()) return icon;
    const std::lock_guard<std::mutex> lock(gStaticIconsLock);
    for (const auto& entry : gStaticIcons)
        if (entry.first == key) return entry.second; // made meanwhile by another caller
    // Dropping the last entry before inserting keeps the list within its capacity.
    if (int(gStaticIcons.size()) == KW_STATIC_ICON_CAPACITY) gStaticIcons.pop_back();
    gStaticIcons.insert(gStaticIcons.begin(), {key, icon});
    return icon;
}
