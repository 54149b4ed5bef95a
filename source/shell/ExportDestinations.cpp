/*
 * Takes a finished export file to the place the user picks: a chosen path, the clipboard, another
 * application or a mail. ShowSavePanel and ShowShareMenu pass the question to an installed hook,
 * or else to the default dialog or menu, and the answer comes back through a callback. A chosen
 * path then goes to SaveToChosenFile, and a picked activity type to PerformShareActivity, which
 * compares it with the types that GetShareEntries hands out. WithFileExtension keeps a typed name
 * in line with the file's real format, both inside the dialog and on the path it returns.
 */
#include "ExportDestinations.h"
#include "ShellSettingsTable.h"

#include "appkit/KwAppUtils.h"
#include "appkit/KwMailComposer.h"
#include "core/KwFile.h"
#include "core/KwLocalize.h"
#include "core/KwStatus.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtCore/QMimeDatabase>
#include <QtCore/QPointer>
#include <QtCore/QStandardPaths>
#include <QtGui/QClipboard>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QImageReader>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>

namespace ExportDestinations {

namespace {

// The "share." part keeps these types apart from the skip and free-space types of
// ExportActivityProvider, so its DoesExport answers true for them.
constexpr char kActivityPrefix[] = "org.tessaro.plus.share.";

// Returns the one stored hook by reference, so SetSavePanel assigns through it. It starts as an
// empty function, which tests false and selects the default panel.
SavePanel& SavePanelHook()
{
    static SavePanel hook;
    return hook;
}

ShareMenu& ShareMenuHook()
{
    static ShareMenu hook;
    return hook;
}

// The save dialog gives a typed name the written file's extension before it checks the name, so that its
// own question ("already exists, replace it?") guards the name the file will have.
class SaveDialog final : public QFileDialog
{
public:
    SaveDialog(QWidget* parent, const QString& folder, QString extension)
        : QFileDialog(parent, KwLocalize(QStringLiteral("Save Watermarked Image")), folder),
          extension_(std::move(extension))
    {}

    void accept() override
    {
        // The dialog's own name field (a desktop's native dialog has none: its answer is mended after).
        if (auto* field = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
            const QString typed = field->text();
            const QString full = QDir(directory().absolutePath()).filePath(typed);
            // A typed folder name is left as it is, since accepting it opens that folder; with an
            // extension added, "Holiday" would become a new file "Holiday.jpg" instead.
            if (!typed.trimmed().isEmpty() && !QFileInfo(full).isDir()) {
                const QString mended = WithFileExtension(typed, extension_);
                if (mended != typed) field->setText(mended);
            }
        }
        QFileDialog::accept();
    }

private:
    QString extension_;
};

// Returns as soon as the dialog is open; the answer arrives later through done. The extension to
// keep is taken from the suggested name, and a name without one turns the mending off.
void DefaultSavePanel(QWidget* parent, const QString& folder, const QString& name,
                      std::function<void(const QString&)> done)
{
    const QString ext = QFileInfo(name).suffix();
    auto* dialog = new SaveDialog(parent, folder, ext);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->selectFile(name);
    if (!ext.isEmpty()) dialog->setDefaultSuffix(ext);
    // Exactly one answer: the chosen file, or nothing when the dialog closes otherwise.
    auto answered = std::make_shared<bool>(false);
    // The parent may be destroyed while the dialog is up; the pointer then reads null and the
    // question below is shown without a parent.
    QPointer<QWidget> owner(parent);
    QObject::connect(
        dialog, &QFileDialog::fileSelected, dialog, [done, answered, ext, owner](const QString& path) {
            if (*answered) return;
            *answered = true;
            // A native dialog's answer under another kind's name: mended here, and a file under the mended
            // name is replaced only after the same question the dialog asks; "No" asks for the name again.
            const QString mended = WithFileExtension(path, ext);
            // An unchanged path was already confirmed in the dialog, and a mended one with no file
            // there replaces nothing. Only a case such as "clip.webm" mended to an existing
            // "clip.mp4" goes on to the question.
            if (mended == path || !QFileInfo::exists(mended)) {
                done(mended);
                return;
            }
            const QString title = KwLocalize(QStringLiteral("Save Watermarked Image"));
            // This box runs its own event loop. The flag is already set by then, so the closing
            // dialog cannot send an empty answer meanwhile.
            const auto answer =
                QMessageBox::warning(owner, title,
                                     QFileDialog::tr("%1 already exists.\nDo you want to replace it?")
                                         .arg(QFileInfo(mended).fileName()),
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
            // "No" passes done on to a fresh dialog with its own flag, so the caller still hears
            // nothing until that one is answered.
            if (answer == QMessageBox::Yes)
                done(mended);
            else
                DefaultSavePanel(owner, QFileInfo(mended).absolutePath(), QFileInfo(mended).fileName(), done);
        });
    // A confirmed dialog emits finished as well as fileSelected; the shared flag keeps the chosen
    // path from being followed by an empty one.
    QObject::connect(dialog, &QDialog::finished, dialog, [done, answered](int) {
        if (*answered) return;
        *answered = true;
        done(QString());
    });
    dialog->open();
}

void DefaultShareMenu(QWidget* anchor, const QList<ShareEntry>& entries,
                      std::function<void(const QString&)> done)
{
    auto* menu = new QMenu(anchor);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    auto answered = std::make_shared<bool>(false);
    for (const ShareEntry& entry : entries) {
        QAction* action = menu->addAction(entry.title);
        // Copied for the lambda, because the entry belongs to the caller's list, which may be gone
        // when the user picks.
        const QString type = entry.activityType;
        QObject::connect(action, &QAction::triggered, menu, [done, answered, type] {
            if (*answered) return;
            *answered = true;
            done(type);
        });
    }
    QObject::connect(menu, &QMenu::aboutToHide, menu, [menu, done, answered] {
        // A triggered action arrives after the hide: the empty answer waits a turn.
        QMetaObject::invokeMethod(
            menu,
            [done, answered] {
                // After a pick, triggered has set the flag by the time this queued call runs, so
                // nothing more is sent. After a dismissal the flag is still false and the empty
                // answer goes out.
                if (*answered) return;
                *answered = true;
                done(QString());
            },
            Qt::QueuedConnection);
    });
    QPoint at = QCursor::pos();
    // With the pointer outside the anchor, as after a key press, the menu opens at the anchor's
    // centre: (49, 19) within a widget of 100 by 40. Without an anchor it opens at the pointer.
    if (anchor && !anchor->rect().contains(anchor->mapFromGlobal(at)))
        at = anchor->mapToGlobal(anchor->rect().center());
    menu->popup(at);
}

QImage ReadImage(const KwFilePath& file)
{
    QImageReader reader(file.GetQString());
    // Applies the orientation stored in the file, without which a turned photo would be copied
    // lying on its side. A file that is no readable picture gives a null image, which
    // CopyToClipboard leaves out.
    reader.setAutoTransform(true);
    return reader.read();
}

} // namespace

QString WithFileExtension(const QString& path, const QString& extension)
{
    if (extension.isEmpty() || path.isEmpty()) return path;
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at the very start marks a hidden name, not an extension, so ".jpg" has no suffix here
    // and becomes ".jpg.jpg".
    const QString suffix = dot > 0 ? name.mid(dot + 1) : QString();
    if (suffix.compare(extension, Qt::CaseInsensitive) == 0) return path;
    // The name already brings its dot: "photo." becomes "photo.jpg", not "photo..jpg".
    if (path.endsWith(QLatin1Char('.'))) return path + extension;
    if (!suffix.isEmpty()) {
        static const QMimeDatabase kinds;
        // Only the name is looked at, so the file need not exist. The second lookup uses the
        // made-up name "x." plus the extension to find the written file's type.
        const QMimeType typed = kinds.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
        const QMimeType written =
            kinds.mimeTypeForFile(QStringLiteral("x.") + extension, QMimeDatabase::MatchExtension);
        // Another name of the same kind ("photo.jpeg" for a JPEG) stays.
        if (typed.isValid() && !typed.isDefault() && typed == written) return path;
        // A picture's, a video's or a sound's extension of another kind gives way; anything else is a part
        // of the name and stays ("notes v1.2", where ".2" would be a manual page's).
        const QString kind = typed.name().section(QLatin1Char('/'), 0, 0);
        // The cut removes the suffix but keeps its dot: "clip.webm" has 9 characters and a suffix
        // of 4, so the first 5, "clip.", are joined with "mp4".
        if (typed.isValid() && !typed.isDefault() &&
            (kind == QLatin1String("image") || kind == QLatin1String("video") ||
             kind == QLatin1String("audio")))
            return path.left(path.size() - suffix.size()) + extension;
    }
    // Also reached by known types outside the three kinds: "report.pdf" written as a JPEG becomes
    // "report.pdf.jpg".
    return path + QLatin1Char('.') + extension;
}

void SetSavePanel(SavePanel panel)
{
    SavePanelHook() = std::move(panel);
}

void SetShareMenu(ShareMenu menu)
{
    ShareMenuHook() = std::move(menu);
}

void ShowSavePanel(QWidget* parent, const QString& folder, const QString& name,
                   std::function<void(const QString&)> done)
{
    if (SavePanelHook())
        SavePanelHook()(parent, folder, name, std::move(done));
    else
        DefaultSavePanel(parent, folder, name, std::move(done));
}

void ShowShareMenu(QWidget* anchor, const QList<ShareEntry>& entries,
                   std::function<void(const QString&)> done)
{
    if (ShareMenuHook())
        ShareMenuHook()(anchor, entries, std::move(done));
    else
        DefaultShareMenu(anchor, entries, std::move(done));
}

QString OpenActivityType()
{
    return QLatin1String(kActivityPrefix) + QStringLiteral("OpenWithDefault");
}

QString RevealActivityType()
{
    return QLatin1String(kActivityPrefix) + QStringLiteral("ShowInFileManager");
}

QString CopyActivityType()
{
    return QLatin1String(kActivityPrefix) + QStringLiteral("Copy");
}

QString MailActivityType()
{
    return QLatin1String(kActivityPrefix) + QStringLiteral("Mail");
}

// Each type here needs its branch in PerformShareActivity; an entry without one would be shown but
// end in false.
QList<ShareEntry> GetShareEntries()
{
    return {{OpenActivityType(), KwLocalize(QStringLiteral("EXPORT > SHARE-OPEN"))},
            {RevealActivityType(), KwLocalize(QStringLiteral("EXPORT > SHARE-REVEAL"))},
            {CopyActivityType(), KwLocalize(QStringLiteral("EXPORT > SHARE-COPY"))},
            {MailActivityType(), KwLocalize(QStringLiteral("EXPORT > SHARE-MAIL"))}};
}

bool PerformShareActivity(const QString& activityType, const KwFilePath& file, const QString& subject)
{
    const QFileInfo info(file.GetQString());
    if (!info.isFile()) return false;
    if (activityType == OpenActivityType())
        return KwApp_OpenURL(QUrl::fromLocalFile(info.absoluteFilePath()));
    // Opens the folder that holds the file; the file itself is not selected in it.
    if (activityType == RevealActivityType())
        return KwApp_OpenURL(QUrl::fromLocalFile(info.absolutePath() + QLatin1Char('/')));
    if (activityType == CopyActivityType()) {
        CopyToClipboard(ReadImage(file), file);
        return true;
    }
    if (activityType == MailActivityType()) {
        // The attachment is a copy in the mail's own folder: the export's working file may go first.
        const QString folder = KwApp_NewMailFolder();
        if (folder.isEmpty()) return false;
        const QString copy = QDir(folder).filePath(info.fileName());
        if (!KwFileCopy(file, KwFilePath(copy))) return false;
        KwMailMessage message;
        message.subject = subject;
        message.attachments = {copy};
        return KwApp_ComposeMail(message);
    }
    return false;
}

QString GetLastOutputFolder()
{
    const QString folder = ShellSettingsTable::kLastOutputFolder.Get();
    // A folder that is gone leaves the setting untouched, so it counts again once it is back.
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void SetLastOutputFolder(const QString& folder)
{
    // A folder that cannot be kept is asked for again.
    (void)ShellSettingsTable::kLastOutputFolder.Set(folder);
}

QString GetStartFolder()
{
    QString folder = GetLastOutputFolder();
    if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
    return folder;
}

bool SaveToChosenFile(const KwFilePath& file, const QString& chosenPath, KwStatus* status)
{
    if (chosenPath.isEmpty() || QFileInfo(chosenPath).isDir()) {
        if (status) status->EndWorkFailure(KW_ERR_BAD_PATH);
        return false;
    }
    // The export already lies at the chosen path, so there is nothing to copy and the status stays
    // as it was.
    if (QFileInfo(chosenPath).absoluteFilePath() == QFileInfo(file.GetQString()).absoluteFilePath())
        return true;
    return KwFileCopy(file, KwFilePath(chosenPath), status);
}

void CopyToClipboard(const QImage& image, const KwFilePath& file)
{
    auto* data = new QMimeData();
    if (!image.isNull()) data->setImageData(image);
    const QFileInfo info(file.GetQString());
    if (info.isFile()) {
        // One kept copy: the previous clipboard file is replaced.
        const KwFilePath folder = KwFilePath::GetTempPath(KwStr("Clipboard/"));
        const QString dir = folder.EnsureRealDirPath();
        if (!dir.isEmpty()) {
            // Hidden files are listed too, since a copy keeps its export's name and that may start
            // with a dot.
            for (const QFileInfo& old : QDir(dir).entryInfoList(QDir::Files | QDir::Hidden))
                QFile::remove(old.absoluteFilePath());
            const QString copy = QDir(dir).filePath(info.fileName());
            // The URL is added only after a successful copy, so a paste is not pointed at a
            // missing file; the picture set above stays on offer either way.
            if (KwFileCopy(file, KwFilePath(copy))) data->setUrls({QUrl::fromLocalFile(copy)});
        }
    }
    // The clipboard takes ownership of data, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
}

} // namespace ExportDestinations
