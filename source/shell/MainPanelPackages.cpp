// Watermark packages on the main page: exporting the active watermarks or one of them (a save dialog
// offers the file written into the private temporary folder), importing a package chosen in a dialog,
// handed over from outside or dropped, with its sounds, banners and missing-picture alert.
#include "MainPanel.h"

#include "appkit/KwAlert.h"
#include "appkit/KwAppSound.h"
#include "appkit/KwMessageBanner.h"
#include "core/KwAppServices.h"
#include "core/KwAsyncQueue.h"
#include "core/KwFile.h"
#include "core/KwLocalize.h"
#include "core/KwMainThread.h"
#include "core/KwPrint.h"
#include "model/WatermarkPackage.h"
#include "model/WatermarkStore.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QStandardPaths>
#include <QtWidgets/QFileDialog>

#include <memory>

namespace {

// These descriptions are runs of tag and value pairs, handed whole to KwApp_PresentMessageBanner.
// Only kExportErrorBanner holds a %1, so it has to pass through ExportErrorBanner() first; the
// others are shown as they stand.
constexpr char kExportFailureBanner[] =
    "</TITLE> Watermark Export Failure! </ICON> #WARNING-MONO </TINT-COLOR> #WHITE </TEXT-COLOR> #WHITE "
    "</OPACITY> 0.92 </SHADOW-COLOR> #RED </CORNER-RADIUS> 6.0 </PATTERN> STRIPES </LIFETIME> 2.0";
constexpr char kSelectToExportBanner[] =
    "</TITLE> Select Watermark(s) to Export </ICON> #WARNING-MONO </TINT-COLOR> #WHITE </TEXT-COLOR> #WHITE "
    "</OPACITY> 0.92 </SHADOW-COLOR> #WHITE </CORNER-RADIUS> 6.0 </PATTERN> STRIPES </LIFETIME> 2.0";
constexpr char kExportErrorBanner[] =
    "</TITLE> %1 </TINT-COLOR> #WHITE </TEXT-COLOR> #WHITE </OPACITY> 0.92 </SHADOW-COLOR> #DARK-RED "
    "</CORNER-RADIUS> 6.0 </PATTERN> STRIPES </LIFETIME> 2.5";
constexpr char kImportedBanner[] =
    "</TITLE> Watermark(s) Imported! </ICON> #THUMB-UP </TINT-COLOR> #WHITE </TEXT-COLOR> #WHITE "
    "</OPACITY> 0.92 </SHADOW-COLOR> #WHITE </CORNER-RADIUS> 6.0 </PATTERN> STRIPES </LIFETIME> 2.0";
constexpr char kImportFailureBanner[] =
    "</TITLE> Watermark Import Failure! </ICON> #WARNING-MONO </TINT-COLOR> #WHITE </TEXT-COLOR> #WHITE "
    "</OPACITY> 0.92 </SHADOW-COLOR> #RED </CORNER-RADIUS> 6.0 </PATTERN> STRIPES </LIFETIME> 2.0";
constexpr char kExportedBanner[] =
    "</TITLE> Watermark(s) Exported! </ICON> #THUMB-UP </TINT-COLOR> #WHITE </TEXT-COLOR> #WHITE "
    "</OPACITY> 0.92 </SHADOW-COLOR> #WHITE </CORNER-RADIUS> 6.0 </PATTERN> STRIPES </LIFETIME> 2.5";

// Queues the banner on the main queue instead of showing it at once. The lambda holds its own copy
// of the description, because callers pass temporaries that are gone by the time the task runs.
void BannerLater(double delay, const QString& description)
{
    _KwAsyncCreateTask("package banner", __FILE__, __LINE__, "MAIN-QUEUE", delay, false, true,
                       [description] { KwApp_PresentMessageBanner(KwStr(description)); });
}

void ErrorSound()
{
    KwApp_PlaySound(KwSoundCode("HAer"), false);
}

// Puts the localized error text in place of the %1 that serves as the title.
QString ExportErrorBanner()
{
    return QString::fromLatin1(kExportErrorBanner)
        .arg(KwLocalize(QStringLiteral("WATERMARK-LIST > EXPORT-ERROR")));
}

QString PackageNameFilter()
{
    return QObject::tr("Watermark packages (*.ts+)");
}

} // namespace

// Checks run from cheap to costly: the store must exist, at least one watermark must be selected,
// and only then is a package written. On success the working file passes to OfferWatermarkPackage,
// which also removes it.
void MainPanel::OnExportWatermarksButton()
{
    KW_ASSERT_MAIN_THREAD();
    if (!gWatermarkStore) {
        ErrorSound();
        BannerLater(0.2, QString::fromLatin1(kExportFailureBanner));
        return;
    }
    // An empty list leaves this false, so it ends in the same "select" banner as a list with
    // nothing selected. Flags of false, true, false give true.
    bool anyActive = false;
    for (const Watermark& w : gWatermarkStore->watermarks) anyActive = anyActive || w.selected;
    if (!anyActive) {
        ErrorSound();
        BannerLater(0.2, QString::fromLatin1(kSelectToExportBanner));
        return;
    }
    // The old file of this name is removed first, so that the existence check after the export
    // does not take a leftover package for a new one.
    const KwFilePath path = KwFilePath::GetTempPath(KwStr(WatermarkPackage::ActivePackageFileName()));
    // The export below reports a file it cannot replace.
    (void)KwFileEnsureDeleted(path);
    const WatermarkPackage::ExportResult result = WatermarkPackage::ExportWatermarkPackage(path);
    if (!result.written || !KwFileExists(path)) {
        BannerLater(0.4, ExportErrorBanner());
        return;
    }
    OfferWatermarkPackage(path);
}

// Unlike the button export, this ignores the selection and packs the one record found for the id.
// An empty path is the only sign of failure it looks at.
void MainPanel::ExportSingleWatermark(double id)
{
    KW_ASSERT_MAIN_THREAD();
    const Watermark* record = FindStoredWatermark(id);
    const KwFilePath path = WatermarkPackage::ExportSingleWatermarkToTempPackage(record);
    if (path.IsEmpty()) {
        BannerLater(0.4, ExportErrorBanner());
        return;
    }
    OfferWatermarkPackage(path);
}

// Takes over the working file from both exports. It returns while the dialog is still open, so the
// file must stay in place until one of the two handlers below deletes it.
void MainPanel::OfferWatermarkPackage(const KwFilePath& package)
{
    // The handlers outlive the caller's path object, so they capture this string by value.
    const QString written = package.GetQString();
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    auto* dialog = new QFileDialog(window(), KwLocalize(QStringLiteral("Export Watermarks")),
                                   QDir(folder).exists() ? folder : QDir::homePath());
    dialog->setObjectName(QStringLiteral("watermarkPackageExportDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilters({PackageNameFilter()});
    // A name typed without an extension gets this one: "marks" is saved as "marks.ts+".
    dialog->setDefaultSuffix(QStringLiteral("ts+"));
    dialog->selectFile(QFileInfo(written).fileName());
    // Exactly one answer: the chosen place gets a copy of the package; the working file goes either way.
    auto answered = std::make_shared<bool>(false);
    QPointer<MainPanel> page(this);
    // Both handlers share one flag through the shared_ptr, and whichever runs first settles the
    // answer. A save therefore relies on fileSelected arriving before finished: the other way
    // round, the working file would be deleted and nothing copied.
    QObject::connect(
        dialog, &QFileDialog::fileSelected, dialog, [page, answered, written](const QString& chosen) {
            if (*answered) return;
            *answered = true;
            // An empty choice counts as a failed copy. The copy must precede the deletion, since
            // the working file is its source; after a failure the package has to be exported
            // again.
            const bool copied = !chosen.isEmpty() && KwFileCopy(KwFilePath(written), KwFilePath(chosen));
            // The temporary file left behind goes with the temporary folder.
            (void)KwFileEnsureDeleted(KwFilePath(written));
            if (!copied) {
                KwPrint("[Ts+ Package] the package could not be saved as \"%@\"", chosen);
                ErrorSound();
                BannerLater(0.4, ExportErrorBanner());
                return;
            }
            KwApp_PlaySound(KwSoundCode("HAsu"), false);
            // The store is tested again because this runs in a later event than the export that
            // opened the dialog.
            if (gWatermarkStore) gWatermarkStore->Save();
            BannerLater(0.4, QString::fromLatin1(kExportedBanner));
        });
    // Covers a dialog closed without a choice: nothing is copied and no banner appears, only the
    // working file is removed.
    QObject::connect(dialog, &QDialog::finished, dialog, [answered, written](int) {
        if (*answered) return;
        *answered = true;
        // The temporary file left behind goes with the temporary folder.
        (void)KwFileEnsureDeleted(KwFilePath(written));
    });
    dialog->open();
}

void MainPanel::OnImportWatermarksButton()
{
    KW_ASSERT_MAIN_THREAD();
    auto* dialog = new QFileDialog(window(), KwLocalize(QStringLiteral("Import Watermarks")));
    dialog->setObjectName(QStringLiteral("watermarkPackageImportDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilters({PackageNameFilter(), tr("All files (*)")});
    QPointer<MainPanel> page(this);
    // Read on acceptance: Qt's own dialog sends no urlsSelected, and both kinds hold their choice.
    connect(dialog, &QDialog::accepted, this, [page, dialog] {
        // The dialog is the sender of this signal, so it still exists here although it deletes
        // itself on close. ExistingFile mode permits a single choice, hence first().
        const QStringList chosen = dialog->selectedFiles();
        if (page && !chosen.isEmpty())
            (void)page->ImportWatermarkPackageFile(chosen.first()); // the import reports a failure itself
    });
    dialog->open();
}

// Returns true once the package is imported, even if pictures are missing. An empty path leaves
// the docked editor open, skips the import and the error sound, and still shows the failure
// banner. With a real path the editor is closed before the outcome is known, so it stays closed
// after a failed import too.
bool MainPanel::ImportWatermarkPackageFile(const QString& path)
{
    KW_ASSERT_MAIN_THREAD();
    // A package may replace the very record the docked editor holds: the editor commits into its own
    // record and closes first, so nothing it shows is written over what comes in.
    if (!path.isEmpty() && DockedEditorWatermarkId() != 0) ResetCatalystInspector();
    WatermarkPackage::ImportResult result;
    const bool imported =
        !path.isEmpty() && WatermarkPackage::ImportWatermarkPackage(KwFilePath(path), &result);
    // Logs the file name without its folder, then the count or the failure text: three imported
    // ids read "3 watermark(s)".
    KwPrint("[Ts+ Package] import of \"%@\": %@", QFileInfo(path).fileName(),
            imported ? QStringLiteral("%1 watermark(s)").arg(result.ids.numberOfItems) : result.failure);
    if (!imported) {
        if (!path.isEmpty()) ErrorSound();
        BannerLater(0.4, QString::fromLatin1(kImportFailureBanner));
        return false;
    }
    KwApp_PlaySound(KwSoundCode("HAsu"), false);
    // Missing pictures do not undo the import; the alert comes on top of the success sound and
    // banner.
    if (!result.missingArt.isEmpty()) {
        QString button = KwLocalize(QStringLiteral("COMMON_STR_CANCEL"));
        // An empty text or the key itself coming back is treated as a missing translation, and the
        // OK label is used instead.
        if (button.isEmpty() || button == QLatin1String("COMMON_STR_CANCEL"))
            button = KwLocalize(QStringLiteral("COMMON_STR_OK"));
        // The names replace %@ in the localized message, one per line: "a.png" and "b.png" become
        // two lines.
        KwApp_PresentAlert(KwLocalize(QStringLiteral("IMPORT > TS-MISSING-ART-01")),
                           KwLocalize(QStringLiteral("IMPORT > TS-MISSING-ART-02"))
                               .replace(QStringLiteral("%@"), result.missingArt.join(QLatin1Char('\n'))),
                           {button});
    }
    BannerLater(0.4, QString::fromLatin1(kImportedBanner));
    return true;
}
