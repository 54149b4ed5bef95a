/*
 * Runs the page on which a signature watermark gets its picture, from a photo or from a drawing
 * canvas. A chosen photo is loaded off the main thread, stored with the record as its source
 * picture and scanned on a queue; the cut-out then comes back to the main thread and becomes the
 * watermark's picture. The mode chosen on the page (currMode) and the mode of the record's picture
 * (signatureMode) are separate: while they differ the page waits for a new picture, and its rows,
 * texts and validity follow from that. Records are looked up again through LiveWatermark after
 * calls and delays that may have replaced them.
 */
#include "SignatureWatermarkPage.h"

#include "DrawSignatureCanvas.h"

#include "appkit/KwAlert.h"
#include "appkit/KwSkin.h"
#include "canvas/CanvasView.h"
#include "core/KwAsyncQueue.h"
#include "core/KwCommonWords.h"
#include "core/KwFile.h"
#include "core/KwFileStack.h"
#include "core/KwSettings.h"
#include "editors/EditorSync.h"
#include "imaging/KwBitmap.h"
#include "model/WatermarkStore.h"
#include "shell/CatalystWatermarksSidebarHost.h"
#include "shell/MainPanel.h"
#include "widgets/KwTableCell.h"

#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Set when a page is initialised and again when one is presented, so the page presented last is
// the current one. A QPointer becomes null by itself when the page is destroyed.
QPointer<SignatureWatermarkPage> gSignatureWatermarkPage;

constexpr const char* kScanQueue = "Signature Scan Queue";

QToolButton* ModeButton(const char* name, const char* key)
{
    auto* button = new QToolButton;
    button->setObjectName(QString::fromLatin1(name));
    button->setText(WatermarkPropsPanel::Text(key));
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

// Word wrap makes the label's height depend on its width, which is why HintRowHeight has to
// measure it.
QLabel* HintLabel(const char* name, const char* key)
{
    auto* label = new QLabel(WatermarkPropsPanel::Text(key));
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    return label;
}

} // namespace

SignatureWatermarkPage::SignatureWatermarkPage(QWidget* parent) : ImageWatermarkPanel(parent) {}

SignatureWatermarkPage::~SignatureWatermarkPage()
{
    // A canvas in the sketch window is not among the page's widgets: it goes now, and its window with it.
    if (signatureCanvas && signatureCanvas->SketchWindow()) delete signatureCanvas;
    // The message's parent is the window and not the page, so it would outlive the page. The
    // pointer is null once a closed message has been deleted.
    if (postScanMessage_) delete postScanMessage_.data();
}

SignatureWatermarkPage* SignatureWatermarkPage::Current()
{
    return gSignatureWatermarkPage.data();
}

// ---- Rows

void SignatureWatermarkPage::AddKindRows()
{
    // The rows of all three modes are built once, and ShowHideCells shows those of the current
    // mode. The cell pointers kept here are what ShallEnableCell and GetCellHeight compare
    // against, so a new row with special treatment needs its pointer kept too.
    scanButton = ModeButton("scanButton", "WATERMARK > SIGNATURE > SCAN");
    pickButton = ModeButton("pickButton", "WATERMARK > SIGNATURE > PICK");
    drawButton = ModeButton("drawButton", "WATERMARK > SIGNATURE > DRAW");
    hideHintButton = new QToolButton;
    hideHintButton->setObjectName(QStringLiteral("hideHintButton"));
    hideHintButton->setText(QStringLiteral("?"));
    hideHintButton->setAutoRaise(true);
    hideHintButton->setToolTip(Text("WATERMARK > SIGNATURE > HIDE-HINT"));
    connect(scanButton, &QToolButton::clicked, this, [this] { OnScanModeButton(); });
    connect(pickButton, &QToolButton::clicked, this, [this] { OnPickModeButton(); });
    connect(drawButton, &QToolButton::clicked, this, [this] { OnDrawModeButton(); });
    connect(hideHintButton, &QToolButton::clicked, this, [this] { OnToggleHintButton(); });
    modeCell_ = AddRow(QString(), {scanButton, pickButton, drawButton, hideHintButton});

    scanHintView = HintLabel("scanHintView", "WATERMARK > SIGNATURE > SCAN-HINT");
    pickHintView = HintLabel("pickHintView", "WATERMARK > SIGNATURE > PICK-HINT");
    drawHintView = HintLabel("drawHintView", "WATERMARK > SIGNATURE > DRAW-HINT");
    scanHintCell_ = AddRow(QString(), {scanHintView}, 64);
    pickHintCell_ = AddRow(QString(), {pickHintView}, 64);
    drawHintCell_ = AddRow(QString(), {drawHintView}, 64);

    AddPictureRow(false, false);

    contrastSlider = new EditorSlider;
    contrastSlider->setObjectName(QStringLiteral("contrastSlider"));
    // The contrast is the limit that SignatureScanner::IsInk compares with the sum of the three
    // colours times 0.001. At 0.74 a grey of 246 (0.738) is ink and one of 247 (0.741) is paper.
    // White gives 0.765, so above that every pixel that is not fully transparent counts as ink.
    contrastSlider->SetRange(0, 1);
    contrastSlider->setAccessibleName(Text("WATERMARK > SIGNATURE > CONTRAST"));
    contrastTexter = NumberBox("contrastTexter", 'F');
    contrastTexter->setAccessibleName(Text("WATERMARK > SIGNATURE > CONTRAST"));
    contrastCell_ =
        AddRow(QStringLiteral("WATERMARK > SIGNATURE > CONTRAST"), {contrastSlider, contrastTexter});

    // The canvas row: the draw mode's tools above the canvas.
    canvasHolder = new QWidget;
    canvasHolder->setObjectName(QStringLiteral("signatureCanvasHolder"));
    auto* column = new QVBoxLayout(canvasHolder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* tools = new QHBoxLayout;
    const auto tool = [&](const char* name, const char* key) {
        auto* button = new QToolButton;
        button->setObjectName(QString::fromLatin1(name));
        button->setText(Text(key));
        button->setAutoRaise(true);
        tools->addWidget(button);
        return button;
    };
    clearBarButton = tool("clearBarButton", "WATERMARK > SIGNATURE > CLEAR");
    undoBarButton = tool("undoBarButton", "WATERMARK > SIGNATURE > UNDO");
    redoBarButton = tool("redoBarButton", "WATERMARK > SIGNATURE > REDO");
    tools->addStretch(1);
    fullScreenBarButton = tool("fullScreenBarButton", "WATERMARK > SIGNATURE > FULL-SCREEN");
    column->addLayout(tools);
    auto* canvasPlace = new QWidget;
    canvasPlace->setObjectName(QStringLiteral("signatureCanvasPlace"));
    auto* place = new QVBoxLayout(canvasPlace);
    place->setContentsMargins(0, 0, 0, 0);
    signatureCanvas = new DrawSignatureCanvas;
    signatureCanvas->SetPage(this);
    signatureCanvas->setMinimumHeight(220);
    place->addWidget(signatureCanvas);
    column->addWidget(canvasPlace, 1);
    connect(clearBarButton, &QToolButton::clicked, this, [this] { signatureCanvas->OnClearButton(true); });
    connect(undoBarButton, &QToolButton::clicked, this, [this] { signatureCanvas->OnUndoButton(); });
    connect(redoBarButton, &QToolButton::clicked, this, [this] { signatureCanvas->OnRedoButton(); });
    connect(fullScreenBarButton, &QToolButton::clicked, this,
            [this] { signatureCanvas->OnEnterFullScreenButton(); });
    canvasCell_ = AddRow(QString(), {canvasHolder}, 272);

    brushSizeSlider = new EditorSlider;
    brushSizeSlider->setObjectName(QStringLiteral("brushSizeSlider"));
    // The same 1 to 30 is applied to the record in OnPresentPage and UpdateControls and to the dot
    // in UpdateBrushSizePreview; change them together.
    brushSizeSlider->SetRange(1, 30);
    brushSizeSlider->setAccessibleName(Text("WATERMARK > SIGNATURE > BRUSH"));
    brushSizeTexter = NumberBox("brushSizeTexter", 'F');
    brushSizeTexter->setAccessibleName(Text("WATERMARK > SIGNATURE > BRUSH"));
    brushPreview_ = new QLabel;
    brushPreview_->setObjectName(QStringLiteral("brushPreview"));
    // The largest brush, 30, leaves a margin of 2 on each side of its dot.
    brushPreview_->setFixedSize(34, 34);
    brushResetButton = new QToolButton;
    brushResetButton->setObjectName(QStringLiteral("brushResetButton"));
    brushResetButton->setText(QStringLiteral("\u21BA"));
    brushResetButton->setAutoRaise(true);
    brushResetButton->setToolTip(Text("WATERMARK > SIGNATURE > BRUSH-RESET"));
    connect(brushResetButton, &QToolButton::clicked, this, [this] { OnResetBrushButton(); });
    brushCell_ = AddRow(QStringLiteral("WATERMARK > SIGNATURE > BRUSH"),
                        {brushSizeSlider, brushPreview_, brushSizeTexter, brushResetButton});

    AddScaleRow();
    AddTintRow();
}

// ---- Life cycle

void SignatureWatermarkPage::OnInitPage()
{
    // A type set before initialisation is kept; only 0 is replaced.
    if (watermarkType == 0) watermarkType = Watermark::TYPE_SIGNATURE;
    ImageWatermarkPanel::OnInitPage();
    gSignatureWatermarkPage = this;
    // On this page the scan and pick buttons open the file dialog instead.
    if (pickImageButton) pickImageButton->hide();
}

void SignatureWatermarkPage::OnPresentPage()
{
    ImageWatermarkPanel::OnPresentPage();
    gSignatureWatermarkPage = this;
    // Set before the early return, and before the waiting hint is tried at the end, since
    // ScanImage and MaybeOpenPostScanMessage both refuse to work without it.
    accepting_ = true;
    Watermark* record = LiveWatermark();
    if (!record) return;
    // Only the store's yes or no is used here, so no bitmap is passed to receive the picture.
    isImageEmpty_ = !(gWatermarkStore && gWatermarkStore->GetWatermarkImage0(record->id, nullptr));
    currMode = std::clamp(record->signatureMode, 0, 2);
    // A NaN has to be replaced before the clamp, because std::clamp returns it unchanged. An
    // infinite size also becomes 10 here and not 30.
    if (!std::isfinite(record->signatureBrushSize)) record->signatureBrushSize = 10;
    record->signatureBrushSize = std::clamp(record->signatureBrushSize, 1.0f, 30.0f);
    if (currMode == DrawMode && signatureCanvas) signatureCanvas->Activate();
    ShowHideCells();
    UpdateControls();
    // A hint that was still due when the page was dismissed gets its next chance here.
    MaybeOpenPostScanMessage();
}

void SignatureWatermarkPage::OnDismissPage()
{
    // No further scans are taken; a running one finishes, and a waiting hint waits for the next showing.
    accepting_ = false;
    // An open sketch window goes out of sight with the page (the canvas returns at the next showing).
    if (signatureCanvas && signatureCanvas->SketchWindow()) signatureCanvas->SketchWindow()->hide();
    ImageWatermarkPanel::OnDismissPage();
}

// ---- Modes

void SignatureWatermarkPage::OnScanModeButton()
{
    PlaySound("UIta");
    // Only the page's mode changes now. The record keeps its own mode and picture until a photo
    // has been loaded, so closing the file dialog without a choice leaves the old picture in
    // place.
    if (currMode != ScanMode) {
        currMode = ScanMode;
        OnSignatureModeChanged();
    }
    HighlightRowByTouch(scanButton);
    const QPointer<SignatureWatermarkPage> self(this);
    // The dialog opens a quarter of a second after the press. The record may be gone by then, so
    // it is looked up again.
    QTimer::singleShot(250, this, [self] {
        if (self && self->LiveWatermark()) self->OnPickImage();
    });
}

void SignatureWatermarkPage::OnPickModeButton()
{
    PlaySound("UIta");
    // Scan and pick mode take the same path from here on: same dialog, same loading, same scan.
    // Pressing the button of the current mode skips the mode change and simply asks for another
    // photo.
    if (currMode != PickMode) {
        currMode = PickMode;
        OnSignatureModeChanged();
    }
    HighlightRowByTouch(pickButton);
    const QPointer<SignatureWatermarkPage> self(this);
    QTimer::singleShot(250, this, [self] {
        if (self && self->LiveWatermark()) self->OnPickImage();
    });
}

void SignatureWatermarkPage::OnDrawModeButton()
{
    PlaySound("UIta");
    // Unlike the other two buttons, a second press here does not ask for a new picture; it only
    // brings the canvas into view.
    if (currMode == DrawMode) {
        if (signatureCanvas) signatureCanvas->ScrollIntoView();
        return;
    }
    currMode = DrawMode;
    OnSignatureModeChanged();
    // The canvas row is hidden in the other modes. OnSignatureModeChanged ends with ShowHideCells,
    // which shows it, so the canvas is activated only after that.
    if (signatureCanvas) signatureCanvas->Activate();
}

void SignatureWatermarkPage::OnSignatureModeChanged()
{
    // A change of mode brings the hint row back even if the user had hidden it, and the next line
    // also takes back the "don't show again" tick of the message after a scan.
    if (Watermark* record = LiveWatermark()) record->signatureHideHint = false;
    static_cast<void>(KwFileSaveNumSetting(kSuppressScanMessageKey, 0));
    UpdateControls();
    UpdateImageView();
    ShowHideCells();
}

// Prepares the record for a picture made in the page's current mode. It moves from a built-in
// sample to a copy, clears what belongs to the old mode if the mode differs, then takes over the
// mode and empties the picture. The caller must look the record up again afterwards, because the
// page may now be editing the copy.
void SignatureWatermarkPage::ResetWatermark()
{
    Watermark* record = LiveWatermark();
    if (!record || !gWatermarkStore) return;
    // A built-in sample keeps its picture: the new result goes to a copy, which loses the old one.
    if (record->isDefault) {
        CloneDefaultWatermark();
        record = LiveWatermark();
        if (!record) return;
    }
    const double id = record->id;
    // Angle, flips, the kept source picture and the drawing are cleared only when the mode
    // changes. A second photo in the same mode therefore keeps the angle and flips the user has
    // set.
    if (record->signatureMode != currMode) {
        record->angle = 0;
        record->hFlip = record->vFlip = false;
        static_cast<void>(gWatermarkStore->SetWatermarkImage(id, KwImage(), KwStr()));
        gWatermarkStore->SetWatermarkImage0(id, KwImage());
        static_cast<void>(KwFileStackDelete(DrawSignatureCanvas::WorkingFile()));
        // ShowHideCells enables undo and redo by comparing this index with the number of stored
        // steps, so it goes back to 0 together with them.
        DrawSignatureCanvas::undoSlotIndex = 0;
        static_cast<void>(KwFileDelete(DrawSignatureCanvas::WorkingFile()));
        if (signatureCanvas) signatureCanvas->OnClearButton(false);
        // The pointer is not trusted across the store and canvas calls above; the record is found
        // again.
        record = LiveWatermark();
        if (!record) return;
    }
    // From here on the page no longer counts as waiting for the new mode. It must happen before a
    // scan's result arrives: ApplyScanResult drops results while the record still says DrawMode,
    // so a photo taken after a drawing would never show.
    record->signatureMode = currMode;
    record->imageFileName = KwStr();
    record->imageWidth = record->imageHeight = 0;
    // An empty picture is always taken: the record's picture is cleared above.
    static_cast<void>(SetWatermarkImage(KwImage()));
}

// Puts a copy of the built-in sample in its place as the edited record. Ids are carried across the
// store calls and records found again by them, since a pointer taken before CloneWatermark may no
// longer be good after it.
void SignatureWatermarkPage::CloneDefaultWatermark()
{
    Watermark* sample = LiveWatermark();
    WatermarkStore* store = gWatermarkStore;
    if (!sample || !sample->isDefault || !store) return;
    const double sampleId = sample->id;
    // The sample keeps its last accepted name and stays a sample; a name typed meanwhile goes to the copy.
    if (!watermarkName0.IsEmpty()) sample->name = watermarkName0;
    // Cleared before cloning and again by id below, so that the copy alone is left selected.
    sample->selected = false;
    Watermark* copy = store->CloneWatermark(sample);
    if (!copy) return;
    copy->isDefault = false;
    copy->selected = true;
    const double copyId = copy->id;
    if (Watermark* kept = store->FindWatermark(sampleId)) kept->selected = false;
    // ResetWatermark calls LiveWatermark straight after this method and goes on with what it
    // returns, so the page has to be bound to the copy here and not in the delayed step.
    CatalystBindExistingWatermarkId(copyId);
    savedWatermark.reset();
    watermarkCloned = true;
    // The page remembers the sample it came from, next to the mark that the record was cloned.
    watermarkId0 = sampleId;
    if (gMainPanel) {
        gMainPanel->creatingNewWatermark = true;
        gMainPanel->OnWatermarkActivated(store->FindWatermark(copyId));
    }
    const QPointer<SignatureWatermarkPage> self(this);
    // The canvas selection, the main panel's edited id, the saving and the list refresh follow 350
    // ms later. They are skipped if the page is gone or is editing another record by then.
    QTimer::singleShot(350, this, [self, copyId] {
        if (!self) return;
        Watermark* record = self->LiveWatermark();
        if (!record || record->id != copyId) return;
        if (CanvasView* canvas = Canvas()) canvas->SelectWatermark(record);
        if (gMainPanel) gMainPanel->editedWatermarkId = copyId;
        if (gWatermarkStore) gWatermarkStore->Save();
        if (gMainPanel)
            if (CatalystWatermarksSidebarHost* host = gMainPanel->GetCatalystSidebarHost())
                host->RefreshListPage();
    });
}

// ---- Controls

void SignatureWatermarkPage::OnSkinPage()
{
    ImageWatermarkPanel::OnSkinPage();
    UpdateContrastNumberColor();
}

// Shows the contrast number in the error colour when the last scan found next to no ink, which
// tells the user that this contrast does not suit the photo.
void SignatureWatermarkPage::UpdateContrastNumberColor()
{
    const Watermark* record = LiveWatermark();
    if (!contrastTexter || !record) return;
    // The skin's colours as the skin shows them now; a change of skin colours the number again.
    const QColor pen = KwApp_MakeColor(record->scanEmpty ? "#UI-ERROR-COLOR" : "#UI-TEXT-COLOR", -1);
    contrastTexter->setStyleSheet(QStringLiteral("color: %1;").arg(pen.name()));
    contrastTexter->setProperty("scanEmpty", record->scanEmpty);
}

void SignatureWatermarkPage::UpdateControls()
{
    Watermark* record = LiveWatermark();
    if (!record) return;
    ImageWatermarkPanel::UpdateControls();
    // The base page's update may have changed the store, so the record is looked up afresh before
    // its fields are used.
    record = LiveWatermark();
    if (!record) return;
    // As long as the record has no picture made in the current mode, the information text gives
    // way to an invitation to scan, pick or draw. The clamp keeps the index inside the three
    // texts.
    if (imageInfoLabel && (record->imageWidth == 0 || isImageEmpty_ || currMode != record->signatureMode)) {
        static const char* const kInvitations[] = {"WATERMARK > SIGNATURE > SCAN-IT",
                                                   "WATERMARK > SIGNATURE > PICK-IT",
                                                   "WATERMARK > SIGNATURE > DRAW-IT"};
        imageInfoLabel->setText(Text(kInvitations[std::clamp(currMode, 0, 2)]));
    }
    // The old value is compared with the one left after clamping. If the contrast is 1.0 and 1.5
    // comes in, it is cut back to 1.0 and no scan is started, although the controls reported a
    // change.
    const float contrast0 = record->scanContrast;
    const bool contrastChanged =
        SyncNumericControlValue(&record->scanContrast, contrastSlider, contrastTexter, nullptr);
    record->scanContrast =
        std::clamp(std::isfinite(record->scanContrast) ? record->scanContrast : 0.74f, 0.0f, 1.0f);
    SyncNumericControlValue(&record->signatureBrushSize, brushSizeSlider, brushSizeTexter, nullptr);
    if (!std::isfinite(record->signatureBrushSize)) record->signatureBrushSize = 10;
    record->signatureBrushSize = std::clamp(record->signatureBrushSize, 1.0f, 30.0f);
    UpdateContrastNumberColor();
    // The reset button is offered only while there is something to reset; 10 is the value
    // OnResetBrushButton writes.
    if (brushResetButton) ShowHideIconButton(brushResetButton, record->signatureBrushSize != 10);
    // A new contrast scans the kept photo again a moment later (one scan for a burst of changes).
    if (contrastChanged && contrast0 != record->scanContrast && currMode != DrawMode) {
        if (!rescanTimer_) {
            rescanTimer_ = new QTimer(this);
            rescanTimer_->setSingleShot(true);
            connect(rescanTimer_, &QTimer::timeout, this, [this] { static_cast<void>(ScanImage()); });
        }
        // Starting a running timer begins its 300 ms again: changes at 0, 100 and 200 ms give one
        // scan at 500 ms. ScanImage's answer can be ignored, because when it refuses for being
        // busy, the scan already waiting will read the newest contrast.
        rescanTimer_->start(300);
    }
    UpdateBrushSizePreview();
    UpdateModeButtons();
    ShowHideCells();
}

void SignatureWatermarkPage::InquireSliders()
{
    ImageWatermarkPanel::InquireSliders();
}

void SignatureWatermarkPage::InquireTextBoxes()
{
    ImageWatermarkPanel::InquireTextBoxes();
}

// Beyond the base page's checks, the picture must belong to the current mode, and draw mode needs
// a drawing. A watermark being newly created needs a picture in any mode, while an existing one in
// scan or pick mode passes without.
bool SignatureWatermarkPage::ValidateWatermark()
{
    Watermark* record = LiveWatermark();
    if (!record || !ImageWatermarkPanel::ValidateWatermark()) return false;
    if (currMode != record->signatureMode) return false;
    if (currMode == DrawMode && isImageEmpty_) return false;
    if (gMainPanel && gMainPanel->creatingNewWatermark && isImageEmpty_) return false;
    return true;
}

bool SignatureWatermarkPage::ShallEnableCell(KwTableCell* cell)
{
    // These rows skip the base page's test. They are the ones through which the user supplies a
    // missing picture, so they must work while the others wait for it.
    if (cell == brushCell_ || cell == canvasCell_ || cell == modeCell_ || cell == scanHintCell_ ||
        cell == pickHintCell_ || cell == drawHintCell_)
        return true;
    if (!ImageWatermarkPanel::ShallEnableCell(cell)) return false;
    // The rows of the picture wait until the new mode has made its picture.
    Watermark* record = LiveWatermark();
    // The name does not depend on the picture and stays editable if the base page allows it.
    if (record && currMode != record->signatureMode && cell != nameCell) return false;
    return true;
}

float SignatureWatermarkPage::GetCellHeight(KwCellPath path)
{
    const float height = ImageWatermarkPanel::GetCellHeight(path);
    const KwTableCell* cell = GetStaticCellForOriginalPath(path);
    if (!cell) return height;
    const QLabel* hint = cell == scanHintCell_   ? scanHintView
                         : cell == pickHintCell_ ? pickHintView
                         : cell == drawHintCell_ ? drawHintView
                                                 : nullptr;
    // The wrapped text can only make a row taller. If the base page gives 64 and the text needs
    // 90, the row gets 90; if the text needs 40, it stays at 64.
    return hint ? std::max(height, float(HintRowHeight(hint))) : height;
}

// Measures the height a hint needs at the table's present width. With a viewport of 360 and
// margins of 16 at the sides and 4 above and below, the text is wrapped at 328, and a text height
// of 80 gives a row of 88. The fixed margins stand in while the label has no row layout yet.
int SignatureWatermarkPage::HintRowHeight(const QLabel* hint) const
{
    const QWidget* room = GetTableView() ? GetTableView()->viewport() : this;
    const QLayout* row = hint->parentWidget() ? hint->parentWidget()->layout() : nullptr;
    const QMargins margins = row ? row->contentsMargins() : QMargins(16, 4, 16, 4);
    const int width = room->width() - margins.left() - margins.right();
    // Before the table has a usable width nothing can be measured. The 0 makes GetCellHeight fall
    // back on the base page's height.
    if (width <= 0) return 0;
    return hint->heightForWidth(width) + margins.top() + margins.bottom();
}

// Adds up all three hints, hidden ones included. The sum serves resizeEvent as a single number to
// tell whether any wrapping has changed.
int SignatureWatermarkPage::HintRowsHeight() const
{
    int sum = 0;
    for (const QLabel* hint : {scanHintView, pickHintView, drawHintView})
        if (hint) sum += HintRowHeight(hint);
    return sum;
}

void SignatureWatermarkPage::resizeEvent(QResizeEvent* event)
{
    ImageWatermarkPanel::resizeEvent(event);
    // Another width may need other heights for the hints.
    const int height = HintRowsHeight();
    // The table is reloaded only when the sum differs from the last one, so a resize that moves no
    // line break costs no reload.
    if (height > 0 && height != hintRowsHeight_) {
        hintRowsHeight_ = height;
        ReloadTableSoon();
    }
}

void SignatureWatermarkPage::ShowHideCells()
{
    Watermark* record = LiveWatermark();
    if (!record) return;
    const bool hints = !record->signatureHideHint;
    ShowCell(scanHintCell_, hints && currMode == ScanMode, false);
    ShowCell(pickHintCell_, hints && currMode == PickMode, false);
    ShowCell(drawHintCell_, hints && currMode == DrawMode, false);
    ShowCell(contrastCell_, currMode != DrawMode, false);
    ShowCell(canvasCell_, currMode == DrawMode, false);
    ShowCell(brushCell_, currMode == DrawMode, false);
    const int count = DrawSignatureCanvas::UndoCount();
    if (clearBarButton) clearBarButton->setEnabled(!isImageEmpty_);
    // The index is 0 at the newest state and goes up with undo. With 3 stored steps, index 0
    // allows only undo, 1 and 2 allow both, and 3 allows only redo.
    if (undoBarButton) undoBarButton->setEnabled(DrawSignatureCanvas::undoSlotIndex < count);
    if (redoBarButton) redoBarButton->setEnabled(DrawSignatureCanvas::undoSlotIndex > 0);
    EnableVisibleCells();
}

void SignatureWatermarkPage::OnToggleHintButton()
{
    Watermark* record = LiveWatermark();
    if (!record) return;
    record->signatureHideHint = !record->signatureHideHint;
    if (record->signatureHideHint) PlaySound("UIto");
    UpdateControls();
}

void SignatureWatermarkPage::OnResetBrushButton()
{
    HighlightRowByTouch(brushResetButton);
    PlaySound("UIcl");
    Watermark* record = LiveWatermark();
    if (!record) return;
    record->signatureBrushSize = 10;
    if (brushSizeTexter) brushSizeTexter->clearFocus();
    // The focus is given up before UpdateControls, so neither brush control is the focused one
    // when the record's 10 is synced with them.
    if (focusedView == brushSizeTexter || focusedView == brushSizeSlider) focusedView = nullptr;
    UpdateControls();
}

// Marks the current mode with bold text and a border: 3 pixels wide normally, 2 while scan or pick
// mode still lacks its picture. Draw mode does not count as waiting.
void SignatureWatermarkPage::UpdateModeButtons()
{
    Watermark* record = LiveWatermark();
    const bool waiting =
        record && (currMode != record->signatureMode || isImageEmpty_) && currMode != DrawMode;
    const QColor tint = palette().color(QPalette::Highlight);
    QToolButton* buttons[] = {scanButton, pickButton, drawButton};
    for (int mode = 0; mode < 3; ++mode) {
        QToolButton* button = buttons[mode];
        if (!button) continue;
        QFont font = button->font();
        font.setBold(mode == currMode);
        button->setFont(font);
        const bool current = mode == currMode;
        button->setProperty("currentMode", current);
        button->setStyleSheet(current
                                  ? QStringLiteral("QToolButton { border: %1px solid %2; border-radius: 5px; "
                                                   "padding: 3px 8px; }")
                                        .arg(waiting ? 2 : 3)
                                        .arg(tint.name())
                                  : QStringLiteral("QToolButton { padding: 3px 8px; }"));
    }
}

void SignatureWatermarkPage::UpdateBrushSizePreview()
{
    Watermark* record = LiveWatermark();
    if (!record || !brushPreview_) return;
    const qreal ratio = brushPreview_->devicePixelRatioF();
    // The pixmap is made in device pixels and painted in logical ones: at a ratio of 2 it is 68 x
    // 68, and a brush of 10 is still drawn with a radius of 5, only sharper.
    QPixmap pixmap(brushPreview_->size() * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Text));
    const qreal d = std::clamp<qreal>(record->signatureBrushSize, 1, 30);
    const QPointF centre(brushPreview_->width() / 2.0, brushPreview_->height() / 2.0);
    painter.drawEllipse(centre, d / 2, d / 2);
    // The painter must let go of the pixmap before the label takes it.
    painter.end();
    brushPreview_->setPixmap(pixmap);
}

void SignatureWatermarkPage::UpdateImageView()
{
    ImageWatermarkPanel::UpdateImageView();
    // The thumbnail turns with the watermark's angle.
    Watermark* record = LiveWatermark();
    // The base page has just set the thumbnail. Turning enlarges its bounding box, a 100 x 100
    // picture at 45 degrees to about 141 each way, so the result is scaled back to the label's
    // size.
    if (imageView && record && imageView->pixmap().isNull() == false && record->angle != 0) {
        QPixmap shown = imageView->pixmap();
        QTransform turn;
        turn.rotate(record->angle);
        imageView->setPixmap(shown.transformed(turn, Qt::SmoothTransformation)
                                 .scaled(imageView->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
}

// ---- Scanning

void SignatureWatermarkPage::OnPickImage()
{
    if (!LiveWatermark()) return;
    // One dialog at a time: a further press brings the open one to the front.
    if (fileDialog_ && fileDialog_->isVisible()) {
        fileDialog_->raise();
        return;
    }
    if (fileDialog_) fileDialog_->deleteLater(); // closed, not yet gone
    QFileDialog* dialog = NewPictureFileDialog(Text("WATERMARK > SIGNATURE > SCAN-TITLE"),
                                               QStringLiteral("signaturePhotoDialog"));
    const QPointer<SignatureWatermarkPage> self(this);
    connect(dialog, &QFileDialog::fileSelected, this, [self](const QString& path) {
        if (self) self->OnPhotoFilePicked(path);
    });
    connect(dialog, &QFileDialog::finished, dialog, &QObject::deleteLater);
    // This returns at once. A chosen path arrives through fileSelected; closing without a choice
    // emits no such signal, so the record stays untouched.
    dialog->open();
}

void SignatureWatermarkPage::OnPhotoFilePicked(const QString& path)
{
    Watermark* record = LiveWatermark();
    if (path.isEmpty() || !record) return;
    // Counts the photos being read. The count goes down in the main-thread step before the other
    // checks there, so a failed or unwanted photo does not leave it raised.
    ++photoReads_;
    const double id = record->id;
    const QPointer<SignatureWatermarkPage> self(this);
    _KwAsyncCreateTask(
        "SignatureWatermarkPage: photo", __FILE__, __LINE__, "AUTO-QUEUE", 0, false, true, [self, path, id] {
            // Reading and decoding happen away from the main thread. This step uses only the path;
            // the page and the record are touched again in the inner task on the main queue.
            const SignatureScanner::Photo photo = SignatureScanner::LoadPhoto(path);
            _KwAsyncCreateTask("SignatureWatermarkPage: photo", __FILE__, __LINE__, "MAIN-QUEUE", 0, false,
                               true, [self, id, photo] {
                                   if (!self) return;
                                   self->photoReads_ = std::max(0, self->photoReads_ - 1);
                                   Watermark* live = self->LiveWatermark();
                                   // The user may have gone to another record while the file was
                                   // read; its photo must not land there.
                                   if (!live || live->id != id) return;
                                   self->lastPhotoProblem_ = photo.problem;
                                   if (photo.image.isNull()) {
                                       // The record keeps what it had.
                                       PlaySound("UIer");
                                       KwApp_PresentAlertPage(KwAlertSpec::FromTitles(
                                                                  Text("WATERMARK > SIGNATURE > PHOTO-ERROR"),
                                                                  photo.problem, {QString(COMMON_STR_OK)}),
                                                              {});
                                       return;
                                   }
                                   self->ScanPhotoImage(photo.image);
                               });
        });
}

void SignatureWatermarkPage::ScanPhotoImage(const QImage& photo)
{
    if (!LiveWatermark() || !gWatermarkStore) return;
    // The order matters. ResetWatermark may switch to a copy of a sample and clears the kept
    // source picture on a change of mode, so the photo is stored after it, under the id of the
    // record found anew. The scan then reads the photo back from the store.
    ResetWatermark();
    Watermark* record = LiveWatermark();
    if (!record) return;
    gWatermarkStore->SetWatermarkImage0(record->id, KwImage(photo));
    static_cast<void>(ScanImage());
    // Asked for after the scan has been counted, so the message waits for that scan's result.
    ShowPostScanMessage();
    // The hint row stays while the page still waits for the scan's picture.
    const bool valid = ValidateWatermark();
    if ((record = LiveWatermark())) record->signatureHideHint = valid;
    UpdateControls();
}

bool SignatureWatermarkPage::ScanImage()
{
    // One scan runs and one more may wait; a waiting scan reads the contrast when it starts.
    if (!accepting_ || scansInFlight_ >= 2) return false;
    ++scansInFlight_;
    // Of three quick calls the first runs, the second waits and the third is refused. The refusal
    // loses nothing, because the waiting scan reads both photo and contrast only when it starts.
    if (scansInFlight_ == 1)
        StartNextScan();
    else
        scanWaiting_ = true;
    return true;
}

// Collects the photo and contrast on the main thread and hands copies to the scan queue, so the
// scan itself does not touch the page or the record. The next scan starts only after this one's
// result has been dealt with, which keeps the results in order.
void SignatureWatermarkPage::StartNextScan()
{
    Watermark* record = LiveWatermark();
    QImage photo;
    double id = 0;
    float contrast = 0.74f;
    if (record && gWatermarkStore) {
        id = record->id;
        contrast = record->scanContrast;
        KwBitmap bitmap;
        if (gWatermarkStore->GetWatermarkImage0(id, &bitmap)) photo = bitmap.GetCGImage();
    }
    const QPointer<SignatureWatermarkPage> self(this);
    _KwAsyncCreateTask("SignatureWatermarkPage: scan", __FILE__, __LINE__, kScanQueue, 0, false, true,
                       [self, photo, id, contrast] {
                           // Without a record the id is 0 and nothing is scanned, yet the trip to
                           // the main queue is still made: only there does the count go down and a
                           // waiting scan get its turn.
                           const SignatureScanner::Result result =
                               id != 0 ? SignatureScanner::Scan(photo, contrast) : SignatureScanner::Result();
                           _KwAsyncCreateTask("SignatureWatermarkPage: scan", __FILE__, __LINE__,
                                              "MAIN-QUEUE", 0, false, true, [self, id, result] {
                                                  if (!self) return;
                                                  if (id != 0) self->ApplyScanResult(id, result);
                                                  self->scansInFlight_ =
                                                      std::max(0, self->scansInFlight_ - 1);
                                                  // The waiting scan was already counted by ScanImage,
                                                  // so it is started without raising the count again.
                                                  if (self->scanWaiting_) {
                                                      self->scanWaiting_ = false;
                                                      self->StartNextScan();
                                                  } else if (self->scansInFlight_ == 0) {
                                                      self->MaybeOpenPostScanMessage();
                                                  }
                                              });
                       });
}

void SignatureWatermarkPage::ApplyScanResult(double id, const SignatureScanner::Result& result)
{
    Watermark* record = LiveWatermark();
    // A result for another record, or for a record that has since been drawn on, is dropped.
    if (!record || record->id != id || record->signatureMode == DrawMode) return;
    // When no picture could be made, the flag from the last real scan stays.
    if (result.scanned) record->scanEmpty = result.scanEmpty;
    isImageEmpty_ = result.picture.isNull();
    // A picture that cannot be stored keeps the previous one; the picture page has told the user.
    if (!result.picture.isNull()) static_cast<void>(SetWatermarkImage(KwImage(result.picture)));
    // This runs UpdateControls again after a scan, but the scan does not alter the contrast, so no
    // new scan follows from it.
    UpdateControls();
    UpdateImageView();
}

// Marks the message as due. It is tried at once if no scan is under way; otherwise the end of the
// last scan tries it, or the next time the page is presented.
void SignatureWatermarkPage::ShowPostScanMessage()
{
    postScanMessagePending_ = true;
    if (scansInFlight_ == 0) MaybeOpenPostScanMessage();
}

void SignatureWatermarkPage::MaybeOpenPostScanMessage()
{
    if (!postScanMessagePending_ || scansInFlight_ > 0 || !accepting_) return;
    const QPointer<SignatureWatermarkPage> self(this);
    QTimer::singleShot(300, this, [self] {
        // During the 300 ms a new scan may have started or the page may have been dismissed. The
        // message then stays due for a later try. If two such timers are running, the first clears
        // the mark and the second stops here.
        if (!self || !self->postScanMessagePending_ || self->scansInFlight_ > 0 || !self->accepting_) return;
        // Cleared before the setting is read, so a suppressed message is used up and does not
        // appear later on.
        self->postScanMessagePending_ = false;
        if (KwFileLoadNumSetting(kSuppressScanMessageKey, 0) != 0 || self->postScanMessage_) return;
        auto* dialog = new QDialog(self->window());
        dialog->setObjectName(QStringLiteral("SignatureHintPanel"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        auto* column = new QVBoxLayout(dialog);
        auto* text = new QLabel(Text("LwS-cQ-ADZ.text"));
        text->setObjectName(QStringLiteral("signatureHintText"));
        text->setWordWrap(true);
        auto* quiet = new QCheckBox(Text("WATERMARK > SIGNATURE > DONT-SHOW"));
        quiet->setObjectName(QStringLiteral("signatureHintSwitch"));
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
        column->addWidget(text);
        column->addWidget(quiet);
        column->addWidget(buttons);
        // The tick is saved the moment it changes, in both directions, and does not wait for the
        // OK button. OnSignatureModeChanged sets it back to 0.
        connect(quiet, &QCheckBox::toggled, dialog, [](bool on) {
            static_cast<void>(KwFileSaveNumSetting(kSuppressScanMessageKey, on ? 1 : 0));
        });
        connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
        // Kept so that no second message opens over this one and the page's destructor can remove
        // it.
        self->postScanMessage_ = dialog;
        dialog->open();
    });
}
