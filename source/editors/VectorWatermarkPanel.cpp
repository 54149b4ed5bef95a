/*
 * Edits a watermark whose picture is a clip-art item, on top of the image editor: it adds colour
 * rows and shows the ones that suit the item. UpdateControls copies the live record into the
 * controls, and InquireSliders copies slider values back. A thumbnail is shown at once if the
 * store has one ready; otherwise a worker makes it and hands it to OnClipArtThumbnail on the main
 * queue. The record can be null, so it is tested before use, and controls are tested too because
 * some rows are optional.
 */
#include "VectorWatermarkPanel.h"
#include "PickClipArtPanelPage.h"

#include "appkit/KwAppSound.h"
#include "appkit/KwPagePresentation.h"
#include "canvas/CanvasView.h"
#include "core/KwAsyncQueue.h"
#include "core/KwLocalize.h"
#include "model/ClipArtStore.h"
#include "model/WatermarkStore.h"
#include "shell/MainPanel.h"
#include "widgets/KwTableCell.h"

#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>

#include <cstring>
#include <utility>

VectorWatermarkPanel::VectorWatermarkPanel(QWidget* parent) : ImageWatermarkPanel(parent) {}

void VectorWatermarkPanel::AddColorRows(bool withBack)
{
    colorButton = new PickColorButton;
    colorButton->setObjectName(QStringLiteral("colorButton"));
    connect(colorButton, &QAbstractButton::clicked, this, [this] { OnPickFillColor(); });
    colorCell = AddRow(QStringLiteral("EDITOR > FILL-COLOR"), {colorButton});
    strokeColorSlider = new EditorSlider;
    strokeColorSlider->setObjectName(QStringLiteral("strokeColorSlider"));
    // The range matches the record's opacity2, which UpdateControls and InquireSliders copy to and
    // from the slider unscaled.
    strokeColorSlider->SetRange(0, 1);
    strokeColorButton = new PickColorButton;
    strokeColorButton->setObjectName(QStringLiteral("strokeColorButton"));
    connect(strokeColorButton, &QAbstractButton::clicked, this, [this] { OnPickStrokeColor(); });
    strokeCell = AddRow(QStringLiteral("EDITOR > STROKE-COLOR"), {strokeColorSlider, strokeColorButton});
    // Without the back row, backOpacitySlider, backColorButton and backCell stay null, which the
    // methods that fill or read them allow for.
    if (!withBack) return;
    backOpacitySlider = new EditorSlider;
    backOpacitySlider->setObjectName(QStringLiteral("backOpacitySlider"));
    backOpacitySlider->SetRange(0, 1);
    backColorButton = new PickColorButton;
    backColorButton->setObjectName(QStringLiteral("backColorButton"));
    connect(backColorButton, &QAbstractButton::clicked, this, [this] { OnPickBackColor(); });
    backCell = AddRow(QStringLiteral("EDITOR > BACKGROUND"), {backOpacitySlider, backColorButton});
}

void VectorWatermarkPanel::AddKindRows()
{
    AddPictureRow(false, false);
    // The colour and tint rows are both built here, whatever the item; ShowColorRows then hides
    // the set that does not apply.
    AddColorRows(true);
    AddScaleRow();
    AddTintRow();
}

void VectorWatermarkPanel::OnInitPage()
{
    // Only an unset kind is filled in, so a derived editor that has already set its own keeps it.
    // It is set before the base call so that the base page starts with a kind in place.
    if (watermarkType == 0) watermarkType = Watermark::TYPE_VECTOR;
    ImageWatermarkPanel::OnInitPage();
}

void VectorWatermarkPanel::ShowColorRows()
{
    Watermark* record = LiveWatermark();
    if (!record) return;
    const ClipArt* item = record->clipArtId != 0 ? GetClipArtStore().FindItem(record->clipArtId) : nullptr;
    // With no item chosen, or an id the catalogue does not find, mono is false and the tint row
    // shows. The back row is not switched here, as it serves both sorts of item.
    const bool mono = item && item->isMonochrome;
    // A row the editor never built is null and skipped, and a cell already in the right state is
    // left alone, so calling this on every control update is cheap.
    for (auto [cell, show] :
         {std::pair{colorCell, mono}, std::pair{strokeCell, mono}, std::pair{tintCell, !mono}})
        if (cell && IsCellShown(cell) != show) ShowCell(cell, show, false);
}

void VectorWatermarkPanel::OnShowPage()
{
    ImageWatermarkPanel::OnShowPage();
    ShowColorRows();
}

bool VectorWatermarkPanel::ValidateWatermark()
{
    // The base check comes first, then the rule of this kind: clipArtId 0 means that no item is
    // chosen, and such a record does not pass.
    if (!ImageWatermarkPanel::ValidateWatermark()) return false;
    Watermark* record = LiveWatermark();
    return record && record->clipArtId != 0;
}

QString VectorWatermarkPanel::ClipArtName()
{
    Watermark* record = LiveWatermark();
    const ClipArt* item =
        record && record->clipArtId != 0 ? GetClipArtStore().FindItem(record->clipArtId) : nullptr;
    if (!item) return Text("WATERMARK > VECTOR > PICK-IT");
    if (item->outputScheme == ClipArt::SOLID_COLOR_FRAME) return Text("Solid Frame");
    // The file name without its extension.
    QString name = item->fileName.GetQString();
    // Case is ignored, so "Leaf.SVG" becomes "Leaf". The dot is part of each match, so ".svg" does
    // not match the end of "Leaf.bsvg", which loses its five characters on the last pass.
    for (const char* ext : {".png", ".svg", ".bsvg"})
        if (name.endsWith(QLatin1String(ext), Qt::CaseInsensitive)) name.chop(qsizetype(strlen(ext)));
    return name;
}

void VectorWatermarkPanel::UpdateControls()
{
    if (!LiveWatermark()) return;
    ImageWatermarkPanel::UpdateControls();
    // The record is fetched again after the base call, and again after ShowColorRows, instead of
    // keeping a pointer across calls that may run other code.
    Watermark* record = LiveWatermark();
    if (!record) return;
    if (imageInfoLabel) imageInfoLabel->setText(ClipArtName());
    ShowColorRows();
    record = LiveWatermark();
    if (!record) return;
    // A slider being dragged is left alone: writing the record's value into it would pull the knob
    // from under the user. InquireSliders carries the value the other way.
    if (strokeColorSlider && !strokeColorSlider->IsTracked()) strokeColorSlider->SetValue(record->opacity2);
    if (backOpacitySlider && !backOpacitySlider->IsTracked()) backOpacitySlider->SetValue(record->opacity3);
    if (colorButton) colorButton->SetRGB(record->colorR, record->colorG, record->colorB);
    if (strokeColorButton) strokeColorButton->SetRGB(record->colorR2, record->colorG2, record->colorB2);
    if (backColorButton) backColorButton->SetRGB(record->colorR3, record->colorG3, record->colorB3);
    // The tint row takes the fill colour's place for multi-colour art: its swatch shows colour 1 too.
}

void VectorWatermarkPanel::InquireSliders()
{
    ImageWatermarkPanel::InquireSliders();
    Watermark* record = LiveWatermark();
    if (!record) return;
    // The back opacity is read on every call, dragged or not, but only for the vector kind. The
    // comparison has to come before the assignment, or the image would never be marked dirty.
    if (record->type == Watermark::TYPE_VECTOR && backOpacitySlider) {
        if (record->opacity3 != backOpacitySlider->Value()) DirtyWatermarkImage();
        record->opacity3 = backOpacitySlider->Value();
    }
    // The stroke opacity is taken only during a drag, so a slider that does not yet show this
    // record cannot overwrite it.
    if (strokeColorSlider && strokeColorSlider->IsTracked()) {
        record->opacity2 = strokeColorSlider->Value();
        DirtyWatermarkImage();
        if (CanvasView* canvas = Canvas()) canvas->UpdateSelectedWatermark(true);
    }
}

char VectorWatermarkPanel::ThumbnailLetter()
{
    Watermark* record = LiveWatermark();
    return record && record->type == Watermark::TYPE_BORDER ? 'B' : 's';
}

void VectorWatermarkPanel::UpdateImageView()
{
    Watermark* record = LiveWatermark();
    if (!record) return;
    // A null image empties the picture, shows the missing label and puts the prompt to pick an
    // item in the information line.
    if (record->clipArtId == 0) {
        SetThumbnailImage(KwImage());
        return;
    }
    if (imageInfoLabel) imageInfoLabel->setText(ClipArtName());
    // The ids, size and letter are copied into locals because the worker must not touch the record
    // or the widgets, which belong to the main thread.
    const double id = record->id, clipArtId = record->clipArtId;
    const QSize box = imageView ? imageView->size() : QSize(96, 96);
    const char letter = ThumbnailLetter();
    const KwImage ready =
        GetClipArtStore().HasThumbnailReady(clipArtId, float(box.width()), float(box.height()), letter);
    if (!ready.IsNull()) {
        SetThumbnailImage(ready);
        return;
    }
    // The previous item's picture is cleared while the worker runs, so that it is not taken for
    // the new one.
    if (imageView) imageView->setPixmap(QPixmap());
    // The panel may be destroyed before the task ends. The worker only carries this pointer along;
    // it is tested and used on the main queue, where widgets live.
    const QPointer<VectorWatermarkPanel> self(this);
    _KwAsyncCreateTask("VectorWatermarkPanel: thumbnail", __FILE__, __LINE__, "AUTO-QUEUE", 0, false, true,
                       [self, id, clipArtId, box, letter] {
                           // The size and letter are the ones the ready check used, so both ask
                           // for the same thumbnail.
                           const KwImage thumbnail = GetClipArtStore().GetThumbnail(
                               clipArtId, float(box.width()), float(box.height()), letter);
                           _KwAsyncCreateTask("VectorWatermarkPanel: thumbnail", __FILE__, __LINE__,
                                              "MAIN-QUEUE", 0, false, true, [self, id, clipArtId, thumbnail] {
                                                  if (self)
                                                      self->OnClipArtThumbnail(id, clipArtId, thumbnail);
                                              });
                       });
}

void VectorWatermarkPanel::OnClipArtThumbnail(double id, double clipArtId, const KwImage& thumbnail)
{
    // Both ids must match. If item 5 is picked and then item 7 before the first thumbnail is done,
    // the result for 5 arrives while the record names 7 and is dropped; selecting another
    // watermark drops it through the record's id.
    Watermark* record = LiveWatermark();
    // A thumbnail of an item the record no longer names is dropped: the newer request shows its own.
    if (!record || record->id != id || record->clipArtId != clipArtId) return;
    // The canvas is refreshed only when a thumbnail was made. A null one still goes on to
    // SetThumbnailImage, which then shows the item as missing.
    if (!thumbnail.IsNull())
        if (CanvasView* canvas = Canvas()) canvas->UpdateSelectedWatermark(true);
    SetThumbnailImage(thumbnail);
}

void VectorWatermarkPanel::SetThumbnailImage(const KwImage& thumbnail)
{
    if (imageView) {
        const QImage pixels = thumbnail.GetUprightQImage();
        imageView->setPixmap(pixels.isNull() ? QPixmap() : QPixmap::fromImage(pixels));
    }
    if (imageIsMissingLabel) imageIsMissingLabel->setVisible(thumbnail.IsNull());
    if (imageInfoLabel)
        imageInfoLabel->setText(thumbnail.IsNull() ? Text("WATERMARK > VECTOR > PICK-IT") : ClipArtName());
}

void VectorWatermarkPanel::ShowPickerMissing()
{
    QWidget* anchor = pickImageButton ? static_cast<QWidget*>(pickImageButton) : this;
    auto* note = new QLabel(Text("EDITOR > CLIP-ART-PAGE-MISSING"), anchor, Qt::Popup);
    note->setObjectName(QStringLiteral("clipArtPagePlaceholder"));
    // Nothing keeps a pointer to the note: closing the popup deletes it.
    note->setAttribute(Qt::WA_DeleteOnClose);
    note->setWordWrap(true);
    note->setMargin(12);
    // The width is fixed before adjustSize so that the height follows from the text wrapped at 260
    // pixels. The move below needs that final size to line up the right edges: under a button 100
    // wide, the note starts 160 pixels left of it.
    note->setFixedWidth(260);
    note->adjustSize();
    note->move(anchor->mapToGlobal(QPoint(anchor->width() - note->width(), anchor->height())));
    note->show();
}

void VectorWatermarkPanel::OnPickImage()
{
    HighlightRowByTouch(pickImageButton);
    PlaySound("UIen");
    Watermark* record = LiveWatermark();
    if (!record) return;
    const QString folderPage = QString::fromLatin1(kFolderPageId),
                  gridPage = QString::fromLatin1(kGridPageId);
    if (!KwApp_IsPageRegistered(folderPage)) {
        ShowPickerMissing();
        return;
    }
    KwPage* folders = KwApp_LoadPage(folderPage);
    if (!folders) return;
    // The folder list is prepared with -1, no particular folder, before it is presented; the same
    // value is ruled out below as a folder to open.
    PickClipArtPanelPage::SelectFolder(folders, -1);
    KwApp_PresentPage(folders, this);
    // The user lands in the folder of the current item, with the folder list one step back.
    ClipArtStore& catalogue = GetClipArtStore();
    const ClipArt* item = record->clipArtId != 0 ? catalogue.FindItem(record->clipArtId) : nullptr;
    // The grid opens only if the item, its folder and the grid page can all be found; otherwise
    // the user stays at the folder list.
    if (item && item->folderId != -1 && catalogue.FindFolder(item->folderId) &&
        KwApp_IsPageRegistered(gridPage))
        if (KwPage* grid = KwApp_LoadPage(gridPage)) {
            PickClipArtPanelPage::InitGrid(grid, item->folderId);
            // The grid is presented from the folder list, not from this panel, which is what puts
            // the list one step back.
            KwApp_PresentPage(grid, folders);
        }
}

void VectorWatermarkPanel::OnPickFillColor()
{
    HighlightRowByTouch(colorButton);
    // The property panel's number depends on the kind: 9 for a border and 11 otherwise here, 10
    // and 12 for the stroke colour. The back colour uses 13 for either.
    if (gMainPanel)
        gMainPanel->OpenWatermarkPropertyPanel(ResolvedWatermarkType() == Watermark::TYPE_BORDER ? 9 : 11);
}

void VectorWatermarkPanel::OnPickStrokeColor()
{
    HighlightRowByTouch(strokeColorButton);
    if (gMainPanel)
        gMainPanel->OpenWatermarkPropertyPanel(ResolvedWatermarkType() == Watermark::TYPE_BORDER ? 10 : 12);
}

void VectorWatermarkPanel::OnPickBackColor()
{
    HighlightRowByTouch(backColorButton);
    if (gMainPanel) gMainPanel->OpenWatermarkPropertyPanel(13);
}
