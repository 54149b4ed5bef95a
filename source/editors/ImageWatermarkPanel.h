#pragma once

#include "WatermarkPropsPanel.h"

#include "imaging/KwImage.h"

#include <QtCore/QByteArray>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtWidgets/QFileDialog>

#include <functional>

class QLabel;
class QMimeData;
class QToolButton;
class KwTableCell;

// The editor page of picture watermarks (kind 3) and the base of the other picture-bearing editors
// (clip art, border, QR code): the picture with its thumbnail and information line, the picture's size
// on the photo (a fraction of the photo's shorter edge, or pixels), the tint, and the warnings about a
// picture that is too small for its size on the photo or has an opaque background, with the repair of
// the background.
//
// A picture comes from the file dialog, the clipboard or a drop on the thumbnail. Each is read and
// decoded on a worker by the imaging library's bounded decoder, and refused with a clear message when it
// is damaged, not a picture, or larger than a watermark picture may be; the result comes back to the main
// thread by a queued call carrying the record's id, and is stored only when the page still edits that
// record. A picture that is refused, or that the store cannot write, leaves the previous picture as it
// was. Thumbnails and the background repair run on a worker in the same way. Main thread only.
class ImageWatermarkPanel : public WatermarkPropsPanel
{
    Q_OBJECT

public:
    // The largest picture a watermark takes: 6400 x 6400 pixels (a watermark is never drawn larger).
    static constexpr qint64 kMaxPicturePixels = 6400LL * 6400LL;
    // The share of the drawn size below which a picture counts as too small.
    static constexpr float kFairShare = 0.65f;
    // Whether the information line shows the file name (true) or the size; shared by every page.
    static bool imageInfoNameVsSize;

    explicit ImageWatermarkPanel(QWidget* parent = nullptr);
    ~ImageWatermarkPanel() override;

    void OnInitPage() override;
    void OnShowPage() override;
    [[nodiscard]] bool ValidateWatermark() override;
    void UpdateControls() override;
    void UpdateMetricsUI(bool toggle) override;
    void InquireSliders() override;
    void InquireTextBoxes() override;

    // ---- The picture
    // Opens the file dialog (every format the imaging library reads).
    virtual void OnPickImage();
    // A file chosen in the dialog.
    void OnImageFilePicked(const QString& path);
    // Takes the picture from the clipboard; a clipboard without one shows the paste alert.
    void OnPasteImage();
    // A drop of files or picture data on the thumbnail.
    bool OnDropImage(const QMimeData* data);
    // Stores the picture under the name (empty: "image.png"); a null picture clears it. True when stored;
    // a picture that could not be stored leaves the previous one and shows the storing alert.
    [[nodiscard]] bool SetWatermarkImage(const KwImage& picture, const QString& fileName = QString());
    void UpdateWatermarkImage();
    // The thumbnail (made on a worker) and the information line.
    virtual void UpdateImageView();
    // The text of the information line for the record.
    QString ImageInfoText();
    // The information line follows a thumbnail kInfoLineDelay seconds later, once for a burst of them
    // (timed by Qt's animation timer). True while it is still to come.
    static constexpr double kInfoLineDelay = 0.2;
    bool IsInfoLinePending() const { return !infoLineWait_.isNull(); }
    void OnImageNameVsSizeInfo();
    void OnPickTintColor();

    // ---- Warnings and the repair
    // The size at which the picture is drawn on the photo, in pixels (each side at most 6400).
    QSizeF CalculateFairImageSize();
    // Whether the warning button is wanted for the record.
    bool IsImageWarningWanted();
    void UpdateImageWarning();
    // Opens the warning dialog behind the button; the dialog (null when none opens).
    QWidget* OnImageWarningButton();
    // A press on the picture's row, beside its buttons: the warning of a picture watermark opens (only
    // when there is one to show; a declined size warning only sounds).
    void OnPictureRowPressed();
    // Turns the picture's background transparent on a worker and stores the result; the outcome is
    // known 1.5 s later (repairPending false again).
    void AutoFixMissingImageTransparency();
    bool IsRepairing() const { return repairPending_; }
    // The pictures being read or thumbnails being made.
    int PendingWork() const { return loading_ + thumbnails_; }
    // The file dialog while it is open.
    QFileDialog* FileDialog() const { return fileDialog_; }

    // What a picture source gives: the picture, or why there is none.
    struct LoadedPicture
    {
        KwImage image;
        QString problem; // a sentence for the user; empty with a picture
    };
    // Decoding with the watermark's limits (any thread): the bytes of an image file, a file by its path.
    static LoadedPicture DecodePictureBytes(const QByteArray& bytes, const QString& label);
    static LoadedPicture DecodePictureFile(const QString& path);

    // The page's controls (any may be absent in a subclass's layout).
    QLabel* imageView = nullptr;
    QToolButton* imageInfoLabel = nullptr;
    QLabel* imageIsMissingLabel = nullptr;
    QToolButton* imageSizeWarningButton = nullptr;
    QToolButton* pickImageButton = nullptr;
    QToolButton* pasteImageButton = nullptr;
    EditorSlider* scaleSlider = nullptr;
    QLineEdit* scaleTextBox = nullptr;
    QLabel* scaleUnitLabel = nullptr;
    EditorSlider* tintSlider = nullptr;
    PickColorButton* tintColorButton = nullptr;
    KwTableCell* imageCell = nullptr;
    KwTableCell* scaleCell = nullptr;
    KwTableCell* tintCell = nullptr;

protected:
    void AddKindRows() override;
    // The rows of the layout: the picture (thumbnail, information line, pick and paste), the scale row
    // and the tint row.
    void AddPictureRow(bool withPaste, bool withWarning);
    void AddScaleRow();
    void AddTintRow();
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Reads the picture on a worker; the result comes back for the record of that id only.
    void LoadPicture(std::function<LoadedPicture()> load, const QString& fileName, bool pasted);
    void OnPictureLoaded(double id, const LoadedPicture& picture, const QString& fileName, bool pasted);
    void ShowImportError(const QString& problem, bool pasted);
    // Shows the thumbnail of the record of that id (when it still is the record).
    void OnThumbnailMade(double id, const KwImage& thumbnail);
    void ShowMissingState();

    // The picture file dialog (the formats the imaging library reads, then every file), deleted when it
    // closes; kept in fileDialog_.
    QFileDialog* NewPictureFileDialog(const QString& title, const QString& objectName);

    QPointer<QFileDialog> fileDialog_;

private:
    int loading_ = 0;
    int thumbnails_ = 0;
    int refreshDepth_ = 0;
    bool repairPending_ = false;
    QPointer<QObject> warningCheck_;
    QPointer<QAbstractAnimation> infoLineWait_;
};
