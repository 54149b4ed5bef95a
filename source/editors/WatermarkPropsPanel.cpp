/*
 * Runs the editor page of one watermark record: it builds the shared rows, keeps controls and
 * record in step, and commits, cancels or abandons the edit. Slider, switch and text events end in
 * UpdateControls, which reads the control in use into the record and shows the record in the
 * others; focusedView names the control in use. The record is held by id and found through
 * LiveWatermark, so code that calls out looks it up again afterwards. savedWatermark is the state
 * Cancel returns to, and a commit moves it forward.
 */
#include "WatermarkPropsPanel.h"

#include "EditorFieldInfo.h"
#include "EditorPhotoPalette.h"
#include "EditorSync.h"
#include "WatermarkNameWarningPage.h"

#include "appkit/KwAlert.h"
#include "appkit/KwAppAnimation.h"
#include "appkit/KwAppPR.h"
#include "appkit/KwAppSound.h"
#include "appkit/KwKeyboard.h"
#include "appkit/KwNavPage.h"
#include "appkit/KwPagePresentation.h"
#include "appkit/KwSkin.h"
#include "appkit/KwViewContent.h"
#include "appkit/KwViewProps.h"
#include "appkit/KwViewState.h"
#include "appkit/KwViewTree.h"
#include "canvas/CanvasView.h"
#include "core/KwAppColor.h"
#include "core/KwCommonWords.h"
#include "core/KwDefs.h"
#include "core/KwLocalize.h"
#include "core/KwPrint.h"
#include "core/TsBuildManifest.h"
#include "model/WatermarkKind.h"
#include "model/WatermarkStore.h"
#include "shell/AppSettingsPanel.h"
#include "shell/CatalystWatermarksSidebarHost.h"
#include "shell/HelpPanel.h"
#include "shell/MainPanel.h"
#include "widgets/KwTableCell.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QFocusEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QValidator>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QToolButton>

#include <QtCore/QPropertyAnimation>
#include <QtCore/QVariantAnimation>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>
#include <tuple>

TS_TU_BUILD_STAMP();

namespace {

// True while CatalystAbandonWatermarkId runs. LiveWatermark then gives null and the name field is
// not committed, so closing the page writes nothing.
bool gAbandoning = false;
// The number of delayed canvas updates still to come, shared by all editor pages. UpdateControls
// raises it, and the update that brings it to 0 clears the page's dirty picture mark.
int gRedrawsPending = 0;

// Wall-clock time in seconds with milliseconds as the fraction, the scale of textApplyDeadline_.
double Now()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

WatermarkStore* Store()
{
    return gWatermarkStore;
}

// The list in the sidebar reloads (0.25 s later, with a save of the store).
void RefreshWatermarkList()
{
    // The timer hangs on the application, not on a page, so the save still happens after the
    // editor has closed. The globals are tested when it fires, since they may have gone by then.
    QTimer::singleShot(250, qApp, [] {
        if (gWatermarkStore) gWatermarkStore->Save();
        if (!gMainPanel) return;
        if (CatalystWatermarksSidebarHost* host = gMainPanel->GetCatalystSidebarHost())
            host->RefreshListPage();
    });
}

// Numbers only ('F'), or with a sign ('f'): at most 12 characters; a comma counts as a point.
class NumberInputValidator : public QValidator
{
public:
    NumberInputValidator(bool negatives, QObject* parent) : QValidator(parent), negatives_(negatives) {}
    // Checks characters, not whole numbers: with negatives on, "-12,5" passes and "1-2" fails at
    // its second character, while "1.2.3" passes here and is left to ParseNumber. An empty text is
    // acceptable, so a box can be cleared while typing.
    State validate(QString& input, int&) const override
    {
        if (input.size() > 12) return Refuse();
        for (int i = 0; i < input.size(); ++i) {
            const QChar c = input[i];
            if (c.isDigit() || c == QLatin1Char('.') || c == QLatin1Char(',') || c == QLatin1Char(' '))
                continue;
            if (negatives_ && c == QLatin1Char('-') && i == 0) continue;
            return Refuse();
        }
        return Acceptable;
    }

private:
    // Returning Invalid makes the line edit drop the change. The validator's parent is the box it
    // checks, set so by SetInputType, and that is the widget that shakes.
    State Refuse() const
    {
        WatermarkPropsPanel::PlaySound("UIer");
        // The box shakes (once at a time).
        if (auto* box = qobject_cast<QWidget*>(parent());
            box && box->hasFocus() && !KwApp_DoesViewAnimate(box, KW_ANIM_SHAKE_HOR))
            KwApp_AnimateViewShake(box, -1, 'H', nullptr);
        return Invalid;
    }
    bool negatives_;
};

} // namespace

bool WatermarkPropsPanel_IsAbandoning()
{
    return gAbandoning;
}

int WatermarkPropsPanel::RedrawsPending()
{
    return gRedrawsPending;
}

// An empty string means that the kind is unknown or has no editor page.
QString WatermarkPropsPanel::EditorPageOfKind(int32_t type)
{
    const WatermarkKind* kind = GetWatermarkKind(type);
    return kind && kind->editorPage ? QString::fromLatin1(kind->editorPage) : QString();
}

// Matches the present and the older page name of a kind. The 0 for no match is what
// ResolvedWatermarkType takes as unresolved.
int32_t WatermarkPropsPanel::KindOfEditorPage(const QString& name)
{
    for (const WatermarkKind& kind : GetWatermarkKinds())
        if ((kind.editorPage && name == QLatin1String(kind.editorPage)) ||
            (kind.editorOlderPage && name == QLatin1String(kind.editorOlderPage)))
            return kind.type;
    return 0;
}

// An unknown kind, or one without a positive topic number, gets the general help topic.
int32_t WatermarkPropsPanel::HelpTopicOfKind(int32_t type)
{
    const WatermarkKind* kind = GetWatermarkKind(type);
    return kind && kind->helpTopic > 0 ? kind->helpTopic : HelpPanel::kGeneralTopic;
}

namespace {

// Tells the page when the application's palette changes (the light or dark skin): a page whose colours
// the skin set itself hears no palette change of its own.
class AppPaletteWatcher : public QObject
{
public:
    // Qt drops an event filter when the filtering object is destroyed, so the filter needs no
    // removal when the page goes.
    AppPaletteWatcher(WatermarkPropsPanel* page) : QObject(page), page_(page)
    {
        qApp->installEventFilter(this);
    }
    // Installed on the application, this sees the events of other objects too, hence the test of
    // the watched object. False lets the event go on to its receiver.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) page_->ScheduleReskin();
        return false;
    }

private:
    WatermarkPropsPanel* page_;
};

// Whether the focused input the page holds is a text input that the focus has left for another one: its
// edit may not have been applied yet, so the input keeps its place until its own sync has taken it.
bool IsLeftTextInput(const QWidget* held, const QWidget* taker)
{
    return held && held != taker && !held->hasFocus() &&
           (qobject_cast<const QLineEdit*>(held) || qobject_cast<const QPlainTextEdit*>(held));
}

} // namespace

// The rows are not built here but in OnInitPage, once the page is initialised.
WatermarkPropsPanel::WatermarkPropsPanel(QWidget* parent) : KwUITablePage(parent)
{
    SetPageTitle(QString());
    // The page is the watcher's parent and deletes it, so no pointer is kept.
    new AppPaletteWatcher(this);
}

WatermarkPropsPanel::~WatermarkPropsPanel() = default;

// ---- Rows

KwTableCell* WatermarkPropsPanel::AddRow(const QString& titleKey, const QList<QWidget*>& controls,
                                         float height)
{
    KwTableCell* cell = RowCell(titleKey, controls);
    AddStaticCell(cell, height);
    return cell;
}

// Lays an optional title and the controls side by side in a new cell. An empty key gives a row
// without a title.
KwTableCell* WatermarkPropsPanel::RowCell(const QString& titleKey, const QList<QWidget*>& controls)
{
    auto* cell = new KwTableCell();
    auto* layout = new QHBoxLayout(cell->GetContentView());
    layout->setContentsMargins(16, 4, 16, 4);
    layout->setSpacing(8);
    if (!titleKey.isEmpty()) {
        auto* title = new QLabel(KwLocalize(titleKey), cell->GetContentView());
        title->setObjectName(QStringLiteral("rowTitle"));
        title->setMinimumWidth(72);
        layout->addWidget(title);
    }
    for (QWidget* control : controls) {
        // The controls are created without a parent; from here on the cell's content view owns
        // them.
        control->setParent(cell->GetContentView());
        layout->addWidget(control);
    }
    return cell;
}

// Makes the name row, then the rows of the kind, then the shared drawing rows. The order of the
// calls is the order of the rows on the page.
void WatermarkPropsPanel::BuildRows()
{
    AddStaticSection();
    nameTextBox = new QLineEdit;
    nameTextBox->setObjectName(QStringLiteral("nameTextBox"));
    nameWarningIcon = new QToolButton;
    nameWarningIcon->setObjectName(QStringLiteral("nameWarningIcon"));
    nameWarningIcon->setText(QStringLiteral("\u26A0"));
    nameWarningIcon->setAutoRaise(true);
    nameWarningIcon->setAccessibleName(Text("EDITOR > NAME-WARNING-TITLE"));
    // The warning's amber, deep enough to read on the field's background.
    nameWarningIcon->setStyleSheet(
        QStringLiteral("color: %1;")
            .arg(KwApp_MakeReadableColor(KwApp_GetColor("#UI-WARNING-COLOR", QColor(224, 138, 0)),
                                         QApplication::palette().color(QPalette::Base))
                     .name()));
    nameWarningIcon->hide();
    connect(nameWarningIcon, &QToolButton::clicked, this, [this] { OnTapNameWarning(nameWarningIcon); });
    nameCell = AddRow(QStringLiteral("EDITOR > NAME"), {nameWarningIcon, nameTextBox});

    AddKindRows();
    // A kind without drawing rows ends here and has none of the controls below, which is why the
    // refresh and event methods test them for null.
    if (!HasDrawingRows()) return;

    AddStaticSection();
    // The range comes from the field table under the same key that is stored on the slider.
    const auto slider = [](const char* key, const char* name) {
        auto* made = new EditorSlider;
        made->setObjectName(QString::fromLatin1(name));
        made->setProperty("fieldKey", QString::fromLatin1(key));
        const EditorFieldInfo info = EditorField_Info(key);
        made->SetRange(info.minimum, info.maximum);
        return made;
    };
    const auto box = [](const char* name, char type) {
        auto* made = new QLineEdit;
        made->setObjectName(QString::fromLatin1(name));
        made->setFixedWidth(64);
        made->setAlignment(Qt::AlignRight);
        SetInputType(made, type);
        return made;
    };
    angleSlider = slider("angle", "angleSlider");
    angleTexter = box("angleTexter", 'f');
    angleResetButton = new QToolButton;
    angleResetButton->setObjectName(QStringLiteral("angleResetButton"));
    angleResetButton->setText(QStringLiteral("\u21BA"));
    angleResetButton->setAutoRaise(true);
    connect(angleResetButton, &QToolButton::clicked, this, [this] { OnResetRotationButton(); });
    AddRow(EditorField_Info("angle").labelKey, {angleSlider, angleTexter, angleResetButton});
    opacitySlider = slider("opacity", "opacitySlider");
    // The opacity slider runs from 0 to 1; the snap table keeps the value within 0.01..1.
    opacitySlider->SetRange(0, 1);
    opacityTexter = box("opacityTexter", 'F');
    AddRow(EditorField_Info("opacity").labelKey, {opacitySlider, opacityTexter});
    // The index of a segment is the value stored in the record's fx3d, so the order counts: 0 for
    // none, then 1 to 4.
    fx3dSwitch = new EffectControl({Text("EDITOR > RELIEF-NONE"), QStringLiteral("1"), QStringLiteral("2"),
                                    QStringLiteral("3"), QStringLiteral("4")});
    fx3dSwitch->setObjectName(QStringLiteral("fx3dSwitch"));
    AddRow(EditorField_Info("fx3d").labelKey, {fx3dSwitch});
    shadowSlider = slider("shadowK", "shadowSlider");
    shadowColorButton = new PickColorButton;
    shadowColorButton->setObjectName(QStringLiteral("shadowColorButton"));
    connect(shadowColorButton, &PickColorButton::clicked, this, [this] { OnPickShadowColor(); });
    AddRow(EditorField_Info("shadowK").labelKey, {shadowSlider, shadowColorButton});

    hFlipSwitch = new FlipImageSwitch;
    hFlipSwitch->setObjectName(QStringLiteral("hFlipSwitch"));
    vFlipSwitch = new FlipImageSwitch;
    vFlipSwitch->setObjectName(QStringLiteral("vFlipSwitch"));
    hFlipIcon = new EditorFlipIcon(QStringLiteral("\u21C6"), 'H');
    hFlipIcon->setObjectName(QStringLiteral("hFlipIcon"));
    vFlipIcon = new EditorFlipIcon(QStringLiteral("\u21C5"), 'V');
    vFlipIcon->setObjectName(QStringLiteral("vFlipIcon"));
    KwTableCell* flipCell =
        AddRow(QStringLiteral("EDITOR > FLIP"), {hFlipIcon, hFlipSwitch, vFlipIcon, vFlipSwitch});
    // The mirror controls stand at the row's right end, 8 points apart.
    if (auto* row = qobject_cast<QHBoxLayout*>(flipCell->GetContentView()->layout()))
        row->insertStretch(row->indexOf(hFlipIcon), 1);

    positionLabel = new QLabel;
    positionLabel->setObjectName(QStringLiteral("positionLabel"));
    positionLabel->setAlignment(Qt::AlignCenter);
    positionLockedIcon = new QLabel(QStringLiteral("\U0001F512"));
    positionLockedIcon->setObjectName(QStringLiteral("positionLockedIcon"));
    QToolButton* positionButton = ChevronButton("positionButton");
    connect(positionButton, &QToolButton::clicked, this, [this] { OnPickPosition(); });
    positionCell_ =
        AddRow(QStringLiteral("EDITOR > POSITION"), {positionLockedIcon, positionLabel, positionButton});
    // The whole row opens the position editor.
    positionCell_->GetContentView()->installEventFilter(this);
    for (QWidget* part : {static_cast<QWidget*>(positionLabel), static_cast<QWidget*>(positionLockedIcon)})
        part->installEventFilter(this);
    positionCell_->GetContentView()->setCursor(Qt::PointingHandCursor);

    // UpdateMetricsUI relies on this order: segment 0 is fractions, segment 1 is pixels.
    metricsSwitch = new EditorSegments({Text("EDITOR > UNITS-FRACTIONS"), Text("EDITOR > UNITS-PIXELS")});
    metricsSwitch->setObjectName(QStringLiteral("metricsSwitch"));
    metricsCell = AddRow(EditorField_Info("sizeInPixels").labelKey, {metricsSwitch});
}

// Remembers the type on the box and sets the matching validator, which the box owns. A type other
// than the two number letters gets no validator.
void WatermarkPropsPanel::SetInputType(QLineEdit* box, char type)
{
    if (!box) return;
    box->setProperty("kwInputType", int(type));
    if (type == 'f' || type == 'F') box->setValidator(new NumberInputValidator(type == 'f', box));
}

// ---- Life cycle

void WatermarkPropsPanel::OnInitPage()
{
    KwUITablePage::OnInitPage();
    SetTableSelectionMode(0);
    SetTableContentMode(0);
    // The name field marks the rows as built, so a repeated initialisation adds no second set.
    if (!nameTextBox) {
        BuildRows();
        // Sizes are fractions until a record says pixels: the units row starts hidden.
        if (metricsCell) ShowCell(metricsCell, false, false);
    }
    InitControls(this);
    // Help on the page's topic, from the navigation bar beside Save.
    if (!findChild<QAction*>(QStringLiteral("editorHelp"))) {
        // Found by its object name, here to avoid a second action and in UpdateNavBar to place it
        // in the bar.
        auto* help = new QAction(QStringLiteral("?"), this);
        help->setObjectName(QStringLiteral("editorHelp"));
        help->setToolTip(QString(COMMON_STR_HELP));
        connect(help, &QAction::triggered, this, [this] { OnHelpButton(); });
    }
}

// Takes the kind from the name of the page's class, which must match a page name in the kinds
// table, and keeps it in watermarkType. A failed lookup is not kept, so the next call tries again.
int32_t WatermarkPropsPanel::ResolvedWatermarkType()
{
    if (watermarkType != 0) return watermarkType;
    const int32_t kind = KindOfEditorPage(QString::fromLatin1(metaObject()->className()));
    if (kind != 0) watermarkType = kind;
    return kind;
}

// Makes the record the page's own and starts listening to the store. With null the id is cleared
// but the store is still followed.
void WatermarkPropsPanel::BindRecord(Watermark* record)
{
    boundId_ = record ? record->id : 0;
    // This stays set after the record has gone, and LiveWatermark then refuses to pick up another
    // record by itself.
    if (record) everBound_ = true;
    // The name UpdateNameCell falls back to when the field was left empty.
    if (record) watermarkName0 = record->name;
    // The store tells the page when its record goes (a delete from the list, a package load).
    if (WatermarkStore* store = Store(); store && subscribedStore_ != store) {
        if (subscribedStore_) disconnect(subscribedStore_, nullptr, this, nullptr);
        subscribedStore_ = store;
        connect(store, &WatermarkStore::WatermarkRemoved, this, [](double id) { OnWatermarkRemoved(id); });
        // A reset does not have to remove this page's record, so the page closes only when its id
        // is no longer found.
        connect(store, &WatermarkStore::WatermarksReset, this, [this] {
            if (boundId_ != 0 && Store() && !Store()->FindWatermark(boundId_)) OnWatermarkRemoved(boundId_);
        });
    }
}

// Finds the record to edit, or makes one in the creating state, and binds the page to it. False
// leaves the page unbound: no store or main panel, no record, or a record of another kind.
bool WatermarkPropsPanel::PresentBind()
{
    WatermarkStore* store = Store();
    if (!store || !gMainPanel) return false;
    const bool creating = gMainPanel->creatingNewWatermark;
    const int32_t kind = ResolvedWatermarkType();
    Watermark* record = nullptr;
    if (!creating) {
        // An editor opens only on a record of its own kind.
        record = gMainPanel->GetEditedWatermark();
        if (record && kind != 0 && record->type != kind) record = nullptr;
    } else {
        const double edited = gMainPanel->editedWatermarkId;
        Watermark* existing = edited != 0 ? store->FindWatermark(edited) : nullptr;
        // A second presentation finds the record the first one made.
        if (existing && (kind == 0 || existing->type == kind))
            record = existing;
        else if (kind != 0 && (record = store->NewWatermark(kind)))
            createdId_ = record->id;
    }
    if (!record) return false;
    // Only the id is carried over the activation, as that call may change the store; the record is
    // looked up again after it.
    const double id = record->id;
    BindRecord(record);
    gMainPanel->OnWatermarkActivated(record);
    record = store->FindWatermark(id);
    if (!record) return false;
    if (creating && Canvas()) Canvas()->SelectWatermark(record);
    // Set last, so that this record is the edited one whatever the calls above left there.
    gMainPanel->editedWatermarkId = id;
    return true;
}

// Settles which record the page edits, takes the copy for Cancel, and starts the delayed steps. A
// record bound earlier is kept if the store still has it, so presenting the page twice does not
// rebind it.
void WatermarkPropsPanel::OnPresentPage()
{
    gWatermarkPropsPanel = this;
    // An id requested earlier counts only when an existing watermark is opened; while a new one is
    // being made it is dropped.
    if (gMainPanel && gMainPanel->creatingNewWatermark)
        catalystExpectedWatermarkId = 0;
    else if (catalystExpectedWatermarkId != 0)
        CatalystBindExistingWatermarkId(catalystExpectedWatermarkId);

    WatermarkStore* store = Store();
    Watermark* record = boundId_ != 0 && store ? store->FindWatermark(boundId_) : nullptr;
    // A page bound to a record keeps it; one whose record went lets go of it.
    if (boundId_ != 0 && !record) {
        KwPrint("[Ts+] WatermarkPropsPanel OnPresentPage: dropping STALE cached watermark=%g", boundId_);
        boundId_ = 0;
    }
    if (!record) {
        // A failed bind is tried once more. If that fails too the page appears unbound, and
        // OnShowPage has another go.
        if (!PresentBind() && !PresentBind()) {
            if (gMainPanel && gMainPanel->creatingNewWatermark)
                KwPrint("[Ts+] WatermarkPropsPanel OnPresentPage: cannot create watermark -- unresolved type "
                        "for %@",
                        QString::fromLatin1(metaObject()->className()));
            else
                KwPrint("[Ts+] WatermarkPropsPanel OnPresentPage: no edited watermark for %@",
                        QString::fromLatin1(metaObject()->className()));
        }
        record = boundId_ != 0 && store ? store->FindWatermark(boundId_) : nullptr;
    }
    // Editing an existing watermark: the copy Cancel restores and one step of undo of its picture.
    if (record && createdId_ != record->id && !savedWatermark) {
        TakeSavedCopy();
        // TakeSavedCopy refreshes the controls and may find the record gone, so the pointer is
        // fetched again.
        record = LiveWatermark();
    }
    KwUITablePage::OnPresentPage();
    const QPointer<WatermarkPropsPanel> self(this);
    // Counts the delayed steps that have not run yet; the timer's first act is to take its step
    // off again.
    ++stepsPending_;
    QTimer::singleShot(200, this, [self] {
        if (!self) return;
        --self->stepsPending_;
        if (self->LiveWatermark()) self->UpdateControls();
        if (self->nameTextBox) self->nameTextBox->setPlaceholderText(Text("EDITOR > NAME-PLACEHOLDER"));
    });
    // A new watermark, once: the list shows it and the name field takes the focus, unless the user has
    // already gone to work on another control (the focus is not taken from under the typing).
    if (record && createdId_ == record->id && revealedId_ != record->id && gMainPanel &&
        gMainPanel->CatalystSidebarIsInstalled()) {
        const double id = record->id;
        // Remembering the id keeps a second presentation from moving the focus again. Clearing
        // userTouched_ starts the watch for a touch during the next 0.4 s, which
        // FocusNameField(true) gives way to.
        revealedId_ = id;
        userTouched_ = false;
        QTimer::singleShot(400, this, [self, id] {
            if (!self || !gMainPanel || self->closing_) return;
            gMainPanel->CatalystSidebarShowListTab();
            // The main page stops treating the record as new here, and only if it is still the
            // edited one. OnCancelButton and OnDismissPage therefore also ask
            // CreatedRecordUncommitted.
            if (gMainPanel->editedWatermarkId == id) gMainPanel->creatingNewWatermark = false;
            self->FocusNameField(true);
        });
    }
}

// Refreshes the page once it is on screen, and repeats the presentation when the page arrives
// without a record.
void WatermarkPropsPanel::OnShowPage()
{
    KwUITablePage::OnShowPage();
    gWatermarkPropsPanel = this;
    // A page that is closing has let go of its record on purpose and must not bind again.
    if (boundId_ == 0 && !closing_ && ResolvedWatermarkType() != 0) {
        KwPrint("[Ts+ FLOW]   -> OnShowPage SELF-HEAL running OnPresentPage for %@",
                QString::fromLatin1(metaObject()->className()));
        OnPresentPage();
    }
    if (IsInInspector()) {
        GetTableView()->setContentsMargins(0, 0, 0, 0);
        ForEachVisibleCell([this](KwCellPath path) {
            if (KwTableCell* cell = GetCellAt(path)) LayoutCatalystInspectorCell(cell);
        });
    }
    UpdateControls();
    UpdateNavBar();
    const QPointer<WatermarkPropsPanel> self(this);
    ++stepsPending_;
    // A second round picks up controls made since the page was shown; those already wired are
    // skipped by their kwEditorWired mark.
    QTimer::singleShot(200, this, [self] {
        if (!self) return;
        --self->stepsPending_;
        self->InitControls(self);
    });
}

// A loaded table may bring cells whose controls are not wired yet.
void WatermarkPropsPanel::OnDidLoadTable()
{
    KwUITablePage::OnDidLoadTable();
    InitControls(this);
    // The row last touched flashes again after the table was rebuilt.
    if (rememberedCellPath_ && IsValidCellPath(rememberedCellPath_)) FlashCellAt(rememberedCellPath_);
}

// Hiding stops the name reminder and lets go of the canvas but keeps the binding and the saved
// copy, which OnDismissPage drops.
void WatermarkPropsPanel::OnHidePage()
{
    KwUITablePage::OnHidePage();
    CatalystCancelNameNag();
    if (gMainPanel) gMainPanel->UnRevealCanvas();
    PlaySound("UIex");
}

// Ends the edit for good: applies what is still open, deletes a new record that still has its
// placeholder name, and resets the state so that the page can be presented again. After a cancel
// or a removal, closing_ is set and nothing more is written.
void WatermarkPropsPanel::OnDismissPage()
{
    // While this is set, UpdateNavBar schedules no redraw of the bar.
    dismissing_ = true;
    CatalystCancelNameNag();
    KwPrint("[Ts+ FLOW] OnDismissPage (editor CLOSING): %@ wm=%g",
            QString::fromLatin1(metaObject()->className()), boundId_);
    // A record named only by the placeholder goes when this editor made it and nothing was committed
    // before the page closed; a record that existed, was imported or was committed stays.
    const bool mayDeletePlaceholder = CreatedRecordUncommitted();
    if (!closing_) {
        // Ending the text input comes first: the focus leaving the field puts its text into the
        // record that is committed next.
        KwApp_EndTextInput(nullptr);
        CatalystCommitFieldEdits(false);
    }
    WatermarkStore* store = Store();
    Watermark* record = closing_ ? nullptr : LiveWatermark();
    // The name is compared trimmed, in upper case and by its beginning, so a placeholder with
    // something after it still counts.
    if (record && mayDeletePlaceholder &&
        record->name.GetQString().trimmed().toUpper().startsWith(QLatin1String(kPlaceholderName))) {
        const double id = record->id;
        // The page lets go before the deletion, so that the store's removal signal finds no editor
        // bound to this id and does not close the page a second time.
        boundId_ = 0;
        if (gMainPanel) {
            gMainPanel->creatingNewWatermark = false;
            gMainPanel->editedWatermarkId = 0;
        }
        store->DeleteWatermark(id);
        if (Canvas()) Canvas()->SyncWatermarks(false);
        RefreshWatermarkList();
    } else if (record && gMainPanel && gMainPanel->creatingNewWatermark) {
        // Another watermark may be in the making by now; its creating state is left alone.
        if (gMainPanel->editedWatermarkId == 0 || gMainPanel->editedWatermarkId == record->id)
            gMainPanel->creatingNewWatermark = false;
    }
    savedWatermark.reset();
    hasEditTextUndo = false;
    rememberedCellPath_ = KwCellPath();
    boundId_ = 0;
    catalystExpectedWatermarkId = 0;
    // Another editor may have taken over the global already and must keep it.
    if (gWatermarkPropsPanel == this) gWatermarkPropsPanel = nullptr;
    KwUITablePage::OnDismissPage();
    dismissing_ = false;
}

// The navigation's list holds plain page pointers, so the const is cast away just for the
// comparison.
bool WatermarkPropsPanel::IsInInspector() const
{
    if (!gMainPanel) return false;
    KwNavPage* nav = gMainPanel->CatalystInspectorNav();
    return nav && nav->GetPages().contains(const_cast<WatermarkPropsPanel*>(this));
}

// ---- The live record

Watermark* WatermarkPropsPanel::LiveWatermark()
{
    // Not a plain getter: depending on the state it can bind the page to a record or start closing
    // it. Null tells the caller to write nothing, and the pointer is good only until the next call
    // that may change the store.
    if (gAbandoning || closing_) return nullptr;
    WatermarkStore* store = Store();
    if (!store) return nullptr;
    // A bound page edits its one record for its life: another watermark becoming the edited one never
    // moves it (the main page opens that watermark's own editor instead).
    if (boundId_ != 0) {
        if (Watermark* record = store->FindWatermark(boundId_)) return record;
        KwPrint("[Ts+] WatermarkPropsPanel LiveWatermark: cached watermark=%g went STALE -- closing",
                boundId_);
        OnWatermarkRemoved(boundId_);
        return nullptr;
    }
    // A page that let go of its record takes no other by itself.
    if (everBound_ || !gMainPanel) return nullptr;
    // Not bound yet (the page is being presented): the edited watermark, else the canvas's selection,
    // when it is of this page's kind.
    const int32_t kind = ResolvedWatermarkType();
    const auto ofKind = [kind](const Watermark* record) {
        return record && (kind == 0 || record->type == kind);
    };
    // An id the page was asked to bind goes before the main page's edited one, except while a new
    // watermark is being made.
    const double target = catalystExpectedWatermarkId != 0 && !gMainPanel->creatingNewWatermark
                              ? catalystExpectedWatermarkId
                              : gMainPanel->editedWatermarkId;
    if (target != 0)
        if (Watermark* record = store->FindWatermark(target); ofKind(record)) {
            BindRecord(record);
            return record;
        }
    // The canvas's selection is the last resort, and is not used when a particular record is
    // expected or a new one is being made.
    if (!gMainPanel->creatingNewWatermark && catalystExpectedWatermarkId == 0 && Canvas())
        if (Watermark* selected = Canvas()->GetSelectedWatermark(); ofKind(selected)) {
            BindRecord(selected);
            return selected;
        }
    return nullptr;
}

// Detaches the current editor from a removed record and closes it. Ids that the editor neither
// holds nor expects are ignored, so deletions elsewhere in the list leave it open.
void WatermarkPropsPanel::OnWatermarkRemoved(double id)
{
    auto* editor = qobject_cast<WatermarkPropsPanel*>(gWatermarkPropsPanel.data());
    if (!editor || id == 0 || editor->closing_) return;
    if (editor->boundId_ != id && editor->catalystExpectedWatermarkId != id) return;
    // Nothing more is written: not the copy, not the name, not a commit.
    editor->boundId_ = 0;
    editor->createdId_ = 0;
    editor->savedWatermark.reset();
    editor->focusedView = nullptr;
    editor->hasEditTextUndo = false;
    editor->catalystExpectedWatermarkId = 0;
    // Set before the close, which happens a turn later: LiveWatermark gives null from now on, and
    // the timers and focus events in between change nothing.
    editor->closing_ = true;
    if (gMainPanel && gMainPanel->editedWatermarkId == id) gMainPanel->editedWatermarkId = 0;
    editor->CloseEditor();
}

// In the inspector the main page resets the whole inspector; elsewhere the page is dismissed,
// unless that is already under way.
void WatermarkPropsPanel::CloseEditor()
{
    const QPointer<WatermarkPropsPanel> self(this);
    // Closed on the next turn: the caller may be one of this page's own handlers.
    QTimer::singleShot(0, qApp, [self] {
        if (!self) return;
        if (self->IsInInspector() && gMainPanel)
            gMainPanel->ResetCatalystInspector();
        else if (!self->IsDismissingPage())
            KwApp_DismissPage(self);
    });
}

// ---- Commit, cancel, binding

bool WatermarkPropsPanel::ValidateWatermark()
{
    // Valid means that the name is not blank; no other field is checked.
    Watermark* record = LiveWatermark();
    return record && !record->name.GetQString().trimmed().isEmpty();
}

// Compares the record with the copy Cancel would restore.
bool WatermarkPropsPanel::IsWatermarkDirty()
{
    Watermark* record = LiveWatermark();
    if (!record) return false;
    // A record without a saved copy, such as a new one before its first commit, counts as changed.
    if (!savedWatermark) return true;
    return !record->IsEqual(*savedWatermark);
}

// Applies the name and the controls, updates the canvas, then stores the record and makes it the
// new state for Cancel. explicitCommit is true for Done and false when a field's edit ends or the
// page closes.
void WatermarkPropsPanel::CatalystCommitFieldEdits(bool explicitCommit)
{
    Watermark* record = LiveWatermark();
    // While the page appears, its own set-up ends no edit; Done pressed meanwhile still commits (else a
    // later Cancel would take the new record for one never kept and delete it).
    if (!record || (IsPageAppearing() && !explicitCommit)) return;
    // The name goes first, so that the refresh and the check for a blank name see what was typed.
    CatalystCommitNameFromField();
    UpdateControls();
    const bool valid = ValidateWatermark();
    record = LiveWatermark();
    if (!record) return;
    const double id = record->id;
    if (CanvasView* canvas = Canvas()) {
        canvas->SelectWatermark(record);
        canvas->UpdateSelectedWatermark(true);
    }
    const bool creating = gMainPanel && gMainPanel->creatingNewWatermark;
    // Without a name, Done stores nothing and a new record is not committed; an ending edit on an
    // existing record is stored all the same.
    if (!valid && (explicitCommit || creating)) return;
    // A record the editor left as it found it is not stamped modified: it is stored as it was.
    const bool unchanged = savedWatermark && !creating && record->IsEqual(*savedWatermark);
    if (!unchanged) Store()->GotModified(id);
    // Done keeps a new record; the implicit commits (a field's edit ending) only save the progress.
    if (explicitCommit) committed_ = true;
    if (creating) {
        gMainPanel->creatingNewWatermark = false;
        KwPrint("[Ts+ FLOW] CatalystCommitFieldEdits: NEW watermark saved (explicit=%d) name='%@'",
                int(explicitCommit), record->name.GetQString());
    }
    RefreshWatermarkList();
    record = Store()->FindWatermark(id);
    if (!record) return;
    // The copy and the picture's undo step move up to this commit, implicit ones included. A later
    // Cancel therefore goes back to here and not to the state in which the editor was opened.
    savedWatermark = std::make_unique<Watermark>(*record);
    Store()->SaveUndoWatermarkImage(id);
    UpdateNavBar();
}

// Puts the trimmed text of the field into the record. A blank text is not taken: the field shows
// the record's name again.
void WatermarkPropsPanel::CatalystCommitNameFromField()
{
    if (gAbandoning || !nameTextBox) return;
    Watermark* record = LiveWatermark();
    if (!record) return;
    const QString name = nameTextBox->text().trimmed();
    // The field's text goes only into the record it was shown for.
    if (name.isEmpty() || nameFieldId_ != record->id) {
        nameTextBox->setText(record->name.GetQString());
        nameFieldId_ = record->id;
        return;
    }
    // A changed name shows in the sidebar at once; saving is left to the commit.
    if (name != record->name.GetQString()) {
        record->name = KwStr(name);
        watermarkName0 = record->name;
        if (gMainPanel && gMainPanel->GetCatalystSidebarHost())
            gMainPanel->GetCatalystSidebarHost()->RefreshList();
    }
}

// Commits and leaves the page open, with the record as the new starting point.
void WatermarkPropsPanel::OnDoneButton()
{
    userTouched_ = true;
    CatalystCancelNameNag();
    // The open input loses the focus first, which applies its text through OnTexterInputEnd before
    // the explicit commit reads the record.
    KwApp_EndTextInput(nullptr);
    CatalystCommitFieldEdits(true);
}

// Works in two stages: with a text input active it takes back that input's text and stops,
// otherwise it restores the record, removes it if it was new, and closes the page.
void WatermarkPropsPanel::OnCancelButton()
{
    if (IsPageAppearing()) return;
    // While a text input is being edited, Cancel only takes back that input.
    if (focusedView && focusedView->hasFocus() && hasEditTextUndo) {
        // The old text returns before the focus is cleared, because the focus-out handling applies
        // whatever the input holds at that moment.
        if (auto* field = qobject_cast<QLineEdit*>(focusedView.data()))
            field->setText(editTextUndo);
        else if (auto* view = qobject_cast<QPlainTextEdit*>(focusedView.data()))
            view->setPlainText(editTextUndo);
        // FLT_MAX stands for nothing to apply: a timer still running from the last keystroke sees
        // it and returns.
        textApplyDeadline_ = FLT_MAX;
        focusedView->clearFocus();
        KwApp_EndTextInput(nullptr);
        return;
    }
    WatermarkStore* store = Store();
    Watermark* record = LiveWatermark();
    if (record && savedWatermark) {
        // The record is overwritten in place from the copy. Its picture is restored separately by
        // the store, and the canvas then gets the record looked up afresh.
        const double id = record->id;
        *record = *savedWatermark;
        store->UndoWatermarkImage(id);
        store->GotModified(id);
        if (Watermark* restored = store->FindWatermark(id); restored && Canvas()) {
            Canvas()->SelectWatermark(restored);
            Canvas()->UpdateSelectedWatermark(true);
        }
        savedWatermark.reset();
    }
    // A record this editor made and never committed goes (so does one of the main page's creating state).
    const bool creating = (gMainPanel && gMainPanel->creatingNewWatermark) || CreatedRecordUncommitted();
    record = LiveWatermark();
    if (creating && record) {
        // When watermarkId0 names a record, that one becomes selected again as the new record
        // goes.
        if (watermarkId0 != 0) {
            if (Watermark* sample = store->FindWatermark(watermarkId0)) sample->selected = true;
            watermarkId0 = 0;
        }
        const double id = record->id;
        // As in OnDismissPage, the binding is dropped before the deletion, so that the removal
        // signal does not reach this page as its own.
        boundId_ = 0;
        createdId_ = 0;
        if (gMainPanel) gMainPanel->OnWatermarkActivated(nullptr);
        store->DeleteWatermark(id);
        if (gMainPanel) gMainPanel->editedWatermarkId = 0;
        if (CanvasView* canvas = Canvas()) {
            canvas->SyncWatermarks(false);
            canvas->SelectWatermark(nullptr);
            canvas->UpdateSelectedWatermark();
        }
        RefreshWatermarkList();
    }
    if (gMainPanel) gMainPanel->creatingNewWatermark = false;
    boundId_ = 0;
    // Set after the work on the store is done, since LiveWatermark gives null from here on.
    closing_ = true;
    CloseEditor();
}

// Moves the page to another existing record of its kind. An unknown id, a closing page or a record
// of another kind leaves the present binding as it is.
void WatermarkPropsPanel::CatalystBindExistingWatermarkId(double id)
{
    WatermarkStore* store = Store();
    Watermark* record = store ? store->FindWatermark(id) : nullptr;
    if (!record || closing_) return;
    // A page edits records of its own kind only: another kind's record has its own editor.
    if (const int32_t kind = ResolvedWatermarkType(); kind != 0 && record->type != kind) {
        KwPrint("[Ts+] WatermarkPropsPanel: %@ refuses to bind watermark %g of kind %d",
                QString::fromLatin1(metaObject()->className()), id, int(record->type));
        return;
    }
    // What was typed for the record this page held goes into that record first; nothing of it is left to
    // land in the new one.
    if (boundId_ != id && boundId_ != 0 && store->FindWatermark(boundId_)) {
        CatalystCommitFieldEdits(false);
        record = store->FindWatermark(id);
        if (!record || closing_) return;
    }
    catalystExpectedWatermarkId = id;
    if (gMainPanel) gMainPanel->editedWatermarkId = id;
    // Binding the record already held just renews the ids above; the saved copy stays, so Cancel
    // still reaches back to it.
    if (boundId_ != id) {
        // The focus goes before BindRecord, so that the focus-out handlers still work on the
        // record held until now and not on the new one.
        if (nameTextBox) nameTextBox->clearFocus();
        focusedView = nullptr;
        hasEditTextUndo = false;
        textApplyDeadline_ = FLT_MAX;
        savedWatermark.reset();
        // The record existed before, so it must not count as one this editor made, which Cancel
        // would delete.
        createdId_ = 0;
        committed_ = false;
        BindRecord(record);
        // Every control, the name included, shows the record before anything can be committed.
        if (nameTextBox) nameTextBox->setText(record->name.GetQString());
        nameFieldId_ = id;
        TakeSavedCopy();
    }
}

// Lets go of the record at once, with no commit and no restoring. Ids other than the bound or the
// edited one are ignored.
void WatermarkPropsPanel::CatalystAbandonWatermarkId(double id)
{
    if (id == 0 || (id != boundId_ && !(gMainPanel && gMainPanel->editedWatermarkId == id))) return;
    // The flag spans the clearing of the field and the closing of the inspector, as both can set
    // off focus and refresh handlers that would otherwise write to a record.
    gAbandoning = true;
    boundId_ = 0;
    savedWatermark.reset();
    if (nameTextBox) nameTextBox->clear();
    if (gMainPanel) {
        gMainPanel->editedWatermarkId = 0;
        gMainPanel->ResetCatalystInspector();
    }
    gAbandoning = false;
}

void WatermarkPropsPanel::TakeSavedCopy()
{
    // The refresh brings the record to the form its controls show (a shadow that is off has no strength,
    // every value within its control's range); the copy is taken of that form, so that Cancel gives back
    // exactly the record the editor showed, and the store, saved after Cancel, reads back as it is held.
    UpdateControls();
    // Fetched after the refresh, which may have found the record gone; no copy is taken then.
    Watermark* record = LiveWatermark();
    if (!record) return;
    savedWatermark = std::make_unique<Watermark>(*record);
    if (WatermarkStore* store = Store()) store->SaveUndoWatermarkImage(record->id);
}

// ---- Name

void WatermarkPropsPanel::CatalystFocusNameField()
{
    FocusNameField(false);
}

// Fills the name field for the record and gives it the focus a moment later, starting the
// reminder. With yielding set it gives way to a user who has touched another control.
void WatermarkPropsPanel::FocusNameField(bool yielding)
{
    if (yielding && userTouched_) return;
    UpdateControls();
    Watermark* record = LiveWatermark();
    if (!record || !nameTextBox) return;
    // The text and nameFieldId_ go together: a commit accepts the field only for the record whose
    // id is noted here.
    if (!record->name.IsEmpty()) nameTextBox->setText(record->name.GetQString());
    nameFieldId_ = record->id;
    const QPointer<WatermarkPropsPanel> self(this);
    // Touches during these 50 ms count too, so the yielding case is tested again. With the whole
    // text selected, typing replaces the name.
    QTimer::singleShot(50, this, [self, yielding] {
        if (!self || !self->nameTextBox || (yielding && self->userTouched_)) return;
        self->nameTextBox->setFocus(Qt::OtherFocusReason);
        self->nameTextBox->selectAll();
        self->CatalystScheduleNameNag();
    });
}

// Pulses the field now and once more after the delay, if the record still has the name it has now.
// Calling it again restarts the wait.
void WatermarkPropsPanel::CatalystScheduleNameNag()
{
    CatalystCancelNameNag();
    Watermark* record = LiveWatermark();
    if (!record || !nameTextBox) return;
    nameNagName0_ = record->name.GetQString();
    nameNagPending_ = true;
    CatalystPulseNameField();
    // One reminder 30 s later (timed by the animation timer, which the tests' clock moves).
    const QPointer<WatermarkPropsPanel> self(this);
    nameNagTimer_ = EditorControls_After(this, kNameNagDelay, [self] {
        if (!self) return;
        // Copied before the cancel, which clears the remembered name.
        const QString name0 = self->nameNagName0_;
        self->CatalystCancelNameNag();
        if (Watermark* live = self->LiveWatermark(); live && live->name.GetQString() == name0)
            self->CatalystPulseNameField();
    });
}

// Forgets the remembered name along with the timer, so it can be called when no reminder is
// running.
void WatermarkPropsPanel::CatalystCancelNameNag()
{
    if (nameNagTimer_) nameNagTimer_->stop();
    nameNagTimer_ = nullptr;
    nameNagPending_ = false;
    nameNagName0_.clear();
}

// Blinks a coloured frame laid over the field; a field that is not on screen is skipped.
void WatermarkPropsPanel::CatalystPulseNameField()
{
    if (!nameTextBox || !nameTextBox->window() || !nameTextBox->parentWidget() || !nameTextBox->isVisible())
        return;
    // A sibling of the field, 3 points larger on each side, that lets mouse events through, so the
    // field stays usable under it.
    auto* pulse = new QWidget(nameTextBox->parentWidget());
    pulse->setObjectName(QStringLiteral("namePulse"));
    pulse->setAttribute(Qt::WA_TransparentForMouseEvents);
    pulse->setGeometry(nameTextBox->geometry().adjusted(-3, -3, 3, 3));
    QColor tint = palette().color(QPalette::Highlight);
    tint.setAlphaF(0.3f);
    pulse->setStyleSheet(
        QStringLiteral("background-color: %1; border-radius: 7px;").arg(tint.name(QColor::HexArgb)));
    auto* effect = new QGraphicsOpacityEffect(pulse);
    effect->setOpacity(0);
    pulse->setGraphicsEffect(effect);
    pulse->show();
    auto* animation = new QPropertyAnimation(effect, "opacity", pulse);
    animation->setDuration(1200);
    // Seven key values 0.2 s apart alternate between 1 and 0. The seventh would be 1; the line
    // after the loop replaces it with 0, so the pulse ends invisible.
    for (int i = 0; i <= 6; ++i) animation->setKeyValueAt(i / 6.0, i % 2 == 0 ? 1.0 : 0.0);
    animation->setKeyValueAt(1.0, 0.0);
    // The effect and the animation are children of the overlay and go with it.
    connect(animation, &QPropertyAnimation::finished, pulse, [pulse] {
        pulse->hide();
        pulse->deleteLater();
    });
    animation->start();
}

// Brings the name field and the record together, and decides whether the warning sign shows.
void WatermarkPropsPanel::UpdateNameCell()
{
    Watermark* record = LiveWatermark();
    if (!record || !nameTextBox) return;
    nameTextBox->setPlaceholderText(Text("EDITOR > NAME-PLACEHOLDER"));
    // A field being typed in is left alone; its name reaches the record when the edit ends or is
    // committed.
    if (!nameTextBox->hasFocus()) {
        // The sync returns true when a field just left held a different text. That happens only
        // for the record the field was filled for.
        if (nameFieldId_ == record->id && SyncTextEditControlValue(&record->name, nameTextBox)) {
            record->name = KwStr(record->name.GetQString().trimmed());
            // A name that is blank after trimming is replaced by the last name known.
            if (record->name.IsEmpty()) record->name = watermarkName0;
        }
        if (nameTextBox->text() != record->name.GetQString()) nameTextBox->setText(record->name.GetQString());
        nameFieldId_ = record->id;
        watermarkName0 = record->name;
    }
    // The warning: an empty name, or a generic name on a watermark that is not a built-in sample.
    const QString typed = nameTextBox->text().trimmed();
    // Judged by the text in the field and not by the record, so the sign follows the typing.
    const bool warn = AppSettingsPanel::IsGenericNamesWarningMode() &&
                      (typed.isEmpty() || (!record->isDefault && WatermarkStore::IsBadGenericNameStr(typed)));
    if (nameWarningIcon) nameWarningIcon->setVisible(warn);
}

// Opens the dialog and returns it. The filling happens in the handler, which may run after this
// page has gone, hence the guarded pointer.
QWidget* WatermarkPropsPanel::OnTapNameWarning(QWidget* sender)
{
    (void)sender;
    const QPointer<WatermarkPropsPanel> self(this);
    return KwAppPR::Dialog(
        QString::fromLatin1(WatermarkNameWarningPage::kPageName), [self](KwAppPR::DialogEvent& event) {
            // Other events are not handled here, and neither is a dialog in which the text view
            // cannot be found by its tag.
            if (event.event != 2 || !event.sender) return false;
            auto* text = qobject_cast<QTextEdit*>(
                KwApp_FindSubViewWithTag(event.sender, WatermarkNameWarningPage::kTextTag));
            if (!text) return false;
            // The name as the user typed it, whatever characters it holds.
            QString name;
            if (self && self->nameTextBox) name = self->nameTextBox->text();
            if (name.trimmed().isEmpty() && self)
                if (Watermark* record = self->LiveWatermark()) name = record->name.GetQString();
            // A plain replacement does not look into the text it has put in, so a name that itself
            // holds "%1" is shown as typed. As plain text, a name with markup characters is not
            // interpreted either.
            QString message = Text("sWc-kM-pdZ.text");
            message.replace(QLatin1String("%1"), name);
            text->setPlainText(message);
            text->viewport()->setAutoFillBackground(false);
            text->setStyleSheet(QStringLiteral("background: transparent;"));
            KwApp_LayoutAlertToFit(event.sender, text);
            KwApp_SqueezeViewText(text);
            return true;
        });
}

// ---- Navigation bar

void WatermarkPropsPanel::UpdateNavBar()
{
    // Rebuilds the bar's buttons from the state of the edit: Close when nothing is open or
    // changed, otherwise Cancel, and on the right Done, Help and the kept items.
    Watermark* record = LiveWatermark();
    const bool textActive = focusedView && focusedView->hasFocus();
    const bool nameActive = textActive && IsNameField(focusedView);
    QString typed;
    if (auto* field = qobject_cast<QLineEdit*>(focusedView.data())) typed = field->text();
    // Compared with the text held when the edit began. Only line edits are read, so for a text
    // view this stays false.
    const bool textChanged = textActive && !typed.isEmpty() && typed != editTextUndo;
    const bool dirty = record && IsWatermarkDirty();
    // Done is bold when there is something to save. While the name is being typed it is not,
    // whatever else has changed.
    bool strong = dirty && !nameActive;
    if (gMainPanel && gMainPanel->creatingNewWatermark && !nameActive) strong = strong || ValidateWatermark();

    QList<QAction*> left, right;
    const auto find = [this](const char* name) { return findChild<QAction*>(QString::fromLatin1(name)); };
    if (!dirty && !textActive) {
        QAction* close = find("inspectorClose");
        // The actions are found again by object name and reused, so that repeated updates neither
        // pile up actions nor connect them twice.
        if (!close) {
            close = new QAction(tr("Close"), this);
            close->setObjectName(QStringLiteral("inspectorClose"));
            connect(close, &QAction::triggered, this, [] {
                if (gMainPanel) gMainPanel->OnCatalystInspectorClose();
            });
        }
        close->setText(tr("Close"));
        close->setToolTip(tr("Close"));
        left = {close};
    } else {
        QAction* cancel = find("editorCancel");
        if (!cancel) {
            cancel = new QAction(this);
            cancel->setObjectName(QStringLiteral("editorCancel"));
            connect(cancel, &QAction::triggered, this, [this] { OnCancelButton(); });
        }
        cancel->setText(COMMON_STR_CANCEL);
        left = {cancel};
    }
    // Done commits in place, so it is titled Rename while the name is being typed and Save otherwise.
    QAction* done = find("inspectorDone");
    // An action of this name that lacks the mark was not made here and does not call OnDoneButton.
    // It gives up the name, and a new one takes its place.
    if (!done || !done->property("kwEditorDone").toBool()) {
        if (done) done->setObjectName(QString());
        done = new QAction(this);
        done->setObjectName(QStringLiteral("inspectorDone"));
        done->setProperty("kwEditorDone", true);
        connect(done, &QAction::triggered, this, [this] { OnDoneButton(); });
    }
    done->setText(IsNameField(focusedView) && textActive ? COMMON_STR_RENAME : COMMON_STR_SAVE);
    done->setToolTip(done->text());
    QFont font = done->font();
    font.setBold(strong);
    done->setFont(font);
    // Disabled in one case: the name is being edited and is either empty or the same as before.
    done->setEnabled(!(nameActive && !textChanged));
    right = {done};
    if (QAction* help = findChild<QAction*>(QStringLiteral("editorHelp"))) right.append(help);
    // Right-hand items with this tag are carried over, since SetBarItems gets the complete lists.
    for (QAction* action : GetRightBarItems())
        if (action != done && action->property("kwTag").toInt() == 7296) right.append(action);
    SetHidesBackButton(true);
    SetBarItems(left, right);
    // The bar is redrawn on the next turn: this may run while the window takes the focus away or closes.
    if (barRefreshPending_ || dismissing_) return;
    // However often the bar changes within a turn, one redraw is queued.
    barRefreshPending_ = true;
    const QPointer<WatermarkPropsPanel> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        self->barRefreshPending_ = false;
        if (auto* nav = qobject_cast<KwNavPage*>(self->GetParentPage()); nav && self->isVisible())
            nav->RefreshBar();
    });
}

void WatermarkPropsPanel::OnHelpButton()
{
    PlaySound("UIen");
    HelpPanel::Open(GetHelpTopic());
}

int32_t WatermarkPropsPanel::GetHelpTopic()
{
    return HelpTopicOfKind(ResolvedWatermarkType());
}

// ---- Refresh and read-back

void WatermarkPropsPanel::UpdateControls()
{
    // One pass works in both directions, as each sync call reads its control if that is in use and
    // writes it otherwise. The pointer is fetched again after steps that call out, because the
    // record may be gone afterwards.
    Watermark* record = LiveWatermark();
    if (!record) return;
    UpdateNameCell();
    record = LiveWatermark();
    if (!record) return;
    // The member pointer is looked up by key, and a field not found under this type is skipped.
    if (auto angle = EditorField_Member<float>("angle"))
        SyncNumericControlValue(&(record->*angle), angleSlider, angleTexter, EditorSync::kAngleSnaps);
    if (auto opacity = EditorField_Member<float>("opacity"))
        SyncNumericControlValue(&(record->*opacity), opacitySlider, opacityTexter, EditorSync::kOpacitySnaps);
    if (auto fx3d = EditorField_Member<int32_t>("fx3d")) SyncRadioControlValue(&(record->*fx3d), fx3dSwitch);
    if (shadowSlider && !shadowSlider->IsTracked()) shadowSlider->SetValue(record->shadowK);
    // A shadow that is off is held at the slider's minimum: with shadow false and a stored
    // strength of 0.6, the strength drops to that minimum and the slider follows on the next line.
    if (!record->shadow) record->shadowK = shadowSlider ? shadowSlider->Minimum() : 0;
    if (shadowSlider && !shadowSlider->IsTracked()) shadowSlider->SetValue(record->shadowK);
    SyncColorControlValue(&record->shadowR, &record->shadowG, &record->shadowB, shadowColorButton);
    // The reset button shows only while there is a turn or a mirroring to reset.
    ShowHideIconButton(angleResetButton, record->angle != 0 || record->hFlip || record->vFlip);
    record = LiveWatermark();
    if (!record) return;
    UpdateFlipCell();
    UpdatePositionCell();
    UpdateMetricsUI(false);

    // The canvas follows now, and again 0.2 s later (the picture rebuilt then when it was marked dirty).
    ++gRedrawsPending;
    if (CanvasView* canvas = Canvas()) canvas->UpdateSelectedWatermark();
    const QPointer<WatermarkPropsPanel> self(this);
    // Tied to the application, so that the count goes down even when the page is destroyed within
    // the 0.2 s.
    QTimer::singleShot(200, qApp, [self] {
        if (!self) {
            gRedrawsPending = std::max(0, gRedrawsPending - 1);
            return;
        }
        if (!self->LiveWatermark()) {
            gRedrawsPending = 0;
            return;
        }
        if (CanvasView* canvas = Canvas()) canvas->UpdateSelectedWatermark(self->dirtyWatermarkImage);
        gRedrawsPending = std::max(0, gRedrawsPending - 1);
        // The mark outlives the earlier updates of a burst, so that the last one still rebuilds
        // the picture with the final values.
        if (gRedrawsPending == 0) self->dirtyWatermarkImage = false;
        self->EnableVisibleCells();
        self->UpdateNavBar();
    });
}

// Copies the sliders being dragged into the record; the others are left to UpdateControls, which
// writes them.
void WatermarkPropsPanel::InquireSliders()
{
    Watermark* record = LiveWatermark();
    if (!record) return;
    if (angleSlider && angleSlider->IsTracked())
        record->angle = InquireSlider(angleSlider, EditorSync::kAngleSnaps);
    if (opacitySlider && opacitySlider->IsTracked())
        record->opacity = std::clamp(EditorSync::CeilToHundredths(opacitySlider->Value()), 0.01f, 1.0f);
    if (shadowSlider && shadowSlider->IsTracked())
        record->shadowK = EditorSync::CeilToHundredths(shadowSlider->Value());
    // Derived from the slider's place, whether it is dragged or not: anything above the minimum
    // turns the shadow on.
    if (shadowSlider) record->shadow = shadowSlider->Value() > shadowSlider->Minimum();
}

void WatermarkPropsPanel::InquireTextBoxes() {}

// Reads a slider and pulls it onto a near snap value, moving the knob as well. A missing slider
// reads as 0.
float WatermarkPropsPanel::InquireSlider(EditorSlider* slider, const float* snapValues)
{
    if (!slider) return 0;
    float value = slider->Value();
    if (snapValues) {
        // The threshold takes in the slider's width on screen, so the catch is measured against
        // the distance the pointer travels.
        const float threshold =
            EditorSync::SnapThreshold(slider->Minimum(), slider->Maximum(), slider->width());
        const float snapped = EditorSync::Snap(value, snapValues, threshold);
        if (snapped != value) {
            value = snapped;
            slider->SetValue(value);
        }
    }
    return EditorSync::TruncateToHundredths(value);
}

// Keeps a number, its slider and its box together. A typed number goes into the field first, then
// the slider part reads or clamps it, and last the box shows the result. True when the field
// changed.
bool WatermarkPropsPanel::SyncNumericControlValue(float* field, EditorSlider* slider, QLineEdit* textEdit,
                                                  const float* snapValues)
{
    if (!slider && !textEdit) return false;
    // The box shows the field times this factor. With a factor of 100, a field of 0.5 shows as 50
    // and a typed 25 is stored as 0.25.
    const float factor =
        slider ? EditorSync::DisplayFactor(slider->Minimum(), slider->Maximum(), slider->Tag()) : 1.0f;
    bool changed = false;
    // A slider in use wins over the box, so a box that still has the focus does not write its old
    // number over the drag.
    const bool sliderBusy = slider && (slider->IsTracked() || focusedView == slider);
    if (!sliderBusy && textEdit && (focusedView == textEdit || textEdit->hasFocus())) {
        // Only a number is taken: any other text leaves the record as it is.
        if (const auto number = EditorSync::ParseNumber(textEdit->text())) {
            double value = *number;
            // A whole-number field cuts the fraction off: a typed 7.9 becomes 7.
            if (slider && slider->Tag() == EditorSync::kWholeNumberTag) value = std::trunc(value);
            const float old = *field;
            *field = float(value / factor);
            changed = *field != old;
        }
    }
    const bool sliderChanged = SyncSliderControlValue(field, slider, snapValues);
    // With a slider the range was applied by the slider sync; without one the ends of the snap
    // table are the range.
    if (!slider && snapValues) {
        float first = 0, last = 0;
        if (EditorSync::SnapBounds(snapValues, &first, &last)) *field = std::clamp(*field, first, last);
    }
    // The sync works on a temporary string: a box being edited keeps its text, which lands in the
    // temporary and not in the record, while another box gets the formatted number.
    if (textEdit)
        if (const auto text = EditorSync::FormatNumber(factor * *field)) {
            KwStr shown(*text);
            SyncTextEditControlValue(&shown, textEdit);
        }
    return changed || sliderChanged;
}

// Takes the value of a slider in use, brings the field into range and sets the slider to it. True
// when the field ended up different.
bool WatermarkPropsPanel::SyncSliderControlValue(float* field, EditorSlider* slider, const float* snapValues)
{
    if (!slider) return false;
    const float old = *field;
    // focusedView counts as well as the drag itself, so the first pass after a release still reads
    // the slider.
    if (focusedView == slider || slider->IsTracked()) {
        float value = slider->Value();
        if (snapValues) {
            const float threshold =
                EditorSync::SnapThreshold(slider->Minimum(), slider->Maximum(), slider->width());
            value =
                EditorSync::Snap(value, snapValues, threshold, true, slider->Minimum(), slider->Maximum());
        }
        *field = value;
    }
    // The ends of the snap table replace the slider's own range when they are known.
    float first = slider->Minimum(), last = slider->Maximum();
    if (snapValues) EditorSync::SnapBounds(snapValues, &first, &last);
    if (slider->Tag() == EditorSync::kWholeNumberTag) *field = std::trunc(*field);
    // Clamping does not catch a NaN, so a value that is not finite is replaced by the one held
    // before.
    if (std::isfinite(*field))
        *field = std::clamp(*field, first, last);
    else
        *field = old;
    // Notes the slider as the control in use while it is dragged, and frees that place afterwards.
    if (slider->IsTracked())
        focusedView = slider;
    else if (focusedView == slider)
        focusedView = nullptr;
    if (slider->Value() != *field) slider->SetValue(*field);
    return *field != old;
}

// Moves text one way or the other: an input in use gives its text to the field, one without the
// focus is shown the field's text. In between it updates focusedView and the text Cancel puts
// back.
bool WatermarkPropsPanel::SyncTextEditControlValue(KwStr* field, QWidget* textEdit)
{
    auto* line = qobject_cast<QLineEdit*>(textEdit);
    auto* view = qobject_cast<QPlainTextEdit*>(textEdit);
    if (!line && !view) return false;
    const QString text = line ? line->text() : view->toPlainText();
    bool changed = false;
    // An input that has lost the focus but is still in focusedView is read here one last time, so
    // an edit just ended is not lost.
    if ((focusedView == textEdit || textEdit->hasFocus()) && text != field->GetQString()) {
        *field = KwStr(text);
        changed = true;
    }
    if (textEdit->hasFocus()) {
        // A text input just left is synced first (later in this pass, or the next one): taking its place
        // now would put the record's old text back over its edit.
        if (focusedView != textEdit && !IsLeftTextInput(focusedView, textEdit)) {
            focusedView = textEdit;
            // The text at the start of the edit, which OnCancelButton puts back.
            editTextUndo = text;
            hasEditTextUndo = true;
        }
    } else if (focusedView == textEdit) {
        focusedView = nullptr;
        hasEditTextUndo = false;
    }
    // An input with the focus is not rewritten, which would move the caret under the typing.
    if (!textEdit->hasFocus() && text != field->GetQString()) {
        if (line)
            line->setText(field->GetQString());
        else
            view->setPlainText(field->GetQString());
    }
    return changed;
}

// The index of the segment is the value of the field. True when the two differed on entry,
// whichever of them then gave way.
bool WatermarkPropsPanel::SyncRadioControlValue(int32_t* field, EditorSegments* radio)
{
    if (!radio) return false;
    const bool differed = radio->SelectedIndex() != *field;
    // A row with a segmented control is not flashed after a reload, so a path remembered for it is
    // dropped.
    if (rememberedCellPath_ && CellOfControl(radio) &&
        GetCellPath(CellOfControl(radio)) == rememberedCellPath_)
        rememberedCellPath_ = KwCellPath();
    if (radio->IsTracked()) {
        focusedView = radio;
        *field = radio->SelectedIndex();
    } else {
        radio->SetSelectedIndex(*field);
        if (focusedView == radio) focusedView = nullptr;
    }
    return differed;
}

// True only when the switch changed the record. The opposite direction sets the switch and returns
// false.
bool WatermarkPropsPanel::SyncCheckControlValue(bool* field, EditorSwitch* check)
{
    if (!check) return false;
    if (check->IsTracked()) focusedView = check;
    bool changed = false;
    // After a toggle the switch still holds focusedView and is the source; otherwise the record
    // is.
    if (focusedView == check) {
        changed = check->isChecked() != *field;
        *field = check->isChecked();
    } else if (check->isChecked() != *field) {
        // Signals are blocked, since showing the record's state is not a toggle by the user.
        const QSignalBlocker blocker(check);
        check->setChecked(*field);
    }
    if (focusedView == check && !check->IsTracked()) focusedView = nullptr;
    // Silent while the page is being set up.
    if (changed && KwApp_IsPageUp(this) && !IsPageAppearing()) PlaySound("UIto");
    return changed;
}

// Works one way, from the record to the button, and returns false in each case; the colour is
// edited in its own panel.
bool WatermarkPropsPanel::SyncColorControlValue(float* r, float* g, float* b, PickColorButton* colorBox)
{
    if (!colorBox) return false;
    const auto inRange = [](float c) { return c >= 0 && c <= 255; };
    // With a component outside 0 to 255 the button keeps the colour it shows.
    if (!inRange(*r) || !inRange(*g) || !inRange(*b)) return false;
    float r0 = 0, g0 = 0, b0 = 0;
    colorBox->GetRGB(&r0, &g0, &b0);
    constexpr float kEpsilon = 1.3113022e-06f;
    if (std::fabs(*r - r0) >= kEpsilon || std::fabs(*g - g0) >= kEpsilon || std::fabs(*b - b0) >= kEpsilon)
        colorBox->SetRGB(*r, *g, *b);
    return false;
}

void WatermarkPropsPanel::SetPropertyTextBoxValue(QLineEdit* textBox, float value)
{
    if (textBox && !textBox->hasFocus()) textBox->setText(EditorSync::FormatPlainNumber(value));
}

void WatermarkPropsPanel::SetPropertySliderValue(EditorSlider* slider, float value)
{
    if (slider && !slider->IsTracked()) slider->SetValue(value);
}

// ---- Rows of the base page

void WatermarkPropsPanel::UpdateFlipCell()
{
    Watermark* record = LiveWatermark();
    if (!record) return;
    // An icon turns to its switch's state without animation when its field changed underneath (or the page
    // is appearing); the switch's own toggle turns it animated (OnFlipSwitch).
    const bool appearing = IsPageAppearing();
    if (auto h = EditorField_Member<bool>("hFlip"))
        if (SyncCheckControlValue(&(record->*h), hFlipSwitch) || appearing)
            UpdateFlipIcon(hFlipIcon, record->hFlip, 'H', false);
    // The sync calls out, so the record is fetched again before the second switch.
    record = LiveWatermark();
    if (!record) return;
    if (auto v = EditorField_Member<bool>("vFlip"))
        if (SyncCheckControlValue(&(record->*v), vFlipSwitch) || appearing)
            UpdateFlipIcon(vFlipIcon, record->vFlip, 'V', false);
    record = LiveWatermark();
    if (!record) return;
    // An icon that was never turned takes its place now.
    for (auto [icon, flipped, axis] :
         {std::tuple{hFlipIcon, record->hFlip, 'H'}, {vFlipIcon, record->vFlip, 'V'}})
        if (auto* turning = qobject_cast<EditorFlipIcon*>(icon);
            turning && !turning->property("kwTurned").toBool())
            UpdateFlipIcon(icon, flipped, axis, false);
    if (hFlipIcon) hFlipIcon->setEnabled(record->hFlip);
    if (vFlipIcon) vFlipIcon->setEnabled(record->vFlip);
}

void WatermarkPropsPanel::UpdateFlipIcon(QWidget* icon, bool flipped, char axis, bool animated)
{
    auto* turning = qobject_cast<EditorFlipIcon*>(icon);
    if (!turning || (axis != 'H' && axis != 'V')) return;
    // A turn of half a circle about the icon's axis: to -pi when not mirrored, back to 0 when mirrored; the
    // icon stays where the turn ends.
    for (auto* running : turning->findChildren<QVariantAnimation*>(QStringLiteral("flipTurn"))) {
        // A turn still under way is stopped first, or two animations would drive the same
        // property.
        running->stop();
        running->deleteLater();
    }
    turning->setProperty("kwTurned", true);
    const double from = flipped ? -std::numbers::pi : 0.0, to = flipped ? 0.0 : -std::numbers::pi;
    auto* turn = new QPropertyAnimation(turning, "turn", turning);
    turn->setObjectName(QStringLiteral("flipTurn"));
    // Without animation the turn still runs, in 10 ms, so that both cases end in the same way.
    turn->setDuration(animated ? 300 : 10);
    turn->setStartValue(from);
    turn->setEndValue(to);
    // The icon jumps to the starting angle at once, as the turn before may have been stopped
    // halfway.
    turning->SetTurn(from);
    turn->start(QAbstractAnimation::DeleteWhenStopped);
}

// Fades an icon button in or out; a hidden one also stops taking the mouse.
void WatermarkPropsPanel::ShowHideIconButton(QWidget* view, bool show)
{
    if (!view) return;
    const QPointer<WatermarkPropsPanel> self(this);
    const QPointer<QWidget> target(view);
    // Shown once the page is up: a request made while it appears is made again 0.6 s later.
    if (show && (IsPageAppearing() || !(KwApp_IsPageUp(this) || IsInInspector()))) {
        EditorControls_After(this, 0.6, [self, target] {
            if (self && target) self->ShowHideIconButton(target, true);
        });
        return;
    }
    if (!LiveWatermark()) return;
    const float alpha = show ? 0.55f : 0.0f;
    const bool shownNow = !view->isHidden() && KwViewProps::Alpha(view) > 0.01f;
    // Already as wanted: the refreshes that call this repeatedly do not start the fade again.
    if (shownNow == show && (!show || std::fabs(KwViewProps::Alpha(view) - alpha) < 0.01f)) return;
    KwApp_ShowView(view, alpha, IsPageAppearing() ? 0.0 : 0.25);
    // A button takes clicks only while it shows.
    view->setAttribute(Qt::WA_TransparentForMouseEvents, !show);
}

void WatermarkPropsPanel::UpdateMetricsUnitLabel(QLabel* label, bool animated)
{
    if (!label) return;
    const QString unit = GetMetricsUnitStr();
    // A label that is not visible gets its text directly, as there is nothing to animate.
    if (!animated || !label->isVisible()) {
        label->setText(unit);
        return;
    }
    if (label->text() == unit) return;
    // Out over 0.145 s (faded to 0.3, sliding 14 points), the new unit, and back.
    const QPointF origin = KwViewProps::Frame(label).topLeft();
    const QPointer<QLabel> kept(label);
    KwApp_AnimateView(label, 0.145, 1, 0.3f, 1, 1, float(origin.x()), float(origin.y()),
                      float(origin.x() + 14), float(origin.y()), [kept, unit, origin](QWidget*, bool) {
                          if (!kept) return;
                          kept->setText(unit);
                          KwApp_AnimateView(kept, 0.145, 0.3f, 1, 1, 1, float(origin.x() + 14),
                                            float(origin.y()), float(origin.x()), float(origin.y()), nullptr);
                      });
}

// Hides the nearest cell around each view; a view that is null or in no cell is skipped.
void WatermarkPropsPanel::HideCellsContaining(const QList<QWidget*>& views)
{
    for (QWidget* view : views) {
        if (!view) continue;
        for (QWidget* w = view->parentWidget(); w; w = w->parentWidget())
            if (auto* cell = qobject_cast<KwTableCell*>(w)) {
                ShowCell(cell, false, false);
                break;
            }
    }
}

void WatermarkPropsPanel::UpdatePositionCell()
{
    Watermark* record = LiveWatermark();
    if (!record || !positionLabel) return;
    // The tile flag counts only for kinds that tile as a pattern; other kinds show their pins
    // whatever it says.
    const bool tiles = WatermarkKinds::IsTiledAsPattern(record->type);
    QString text;
    if (record->tile && tiles) {
        text = Text("WATERMARK > POSITION > TILED");
    } else {
        static const char* const kHorizontal[] = {
            "WATERMARK > POSITION > RIGHT", "WATERMARK > POSITION > CENTER", "WATERMARK > POSITION > LEFT"};
        static const char* const kVertical[] = {
            "WATERMARK > POSITION > BOTTOM", "WATERMARK > POSITION > CENTER", "WATERMARK > POSITION > TOP"};
        // Pins run from 1 to 3 and index the names from 0. A horizontal pin of 3 with a vertical
        // pin of 1 reads left-bottom, and a value outside the range shows as "--".
        const auto pin = [](int32_t value, const char* const names[]) {
            return value >= 1 && value <= 3 ? Text(names[value - 1]) : QStringLiteral("--");
        };
        text = QStringLiteral("%1-%2").arg(pin(record->horPosPin, kHorizontal),
                                           pin(record->verPosPin, kVertical));
    }
    positionLabel->setText(text);
    QPalette palette = positionLabel->palette();
    palette.setColor(QPalette::WindowText, record->isPositionLocked
                                               ? QColor(235, 60, 50)
                                               : this->palette().color(QPalette::Highlight));
    positionLabel->setPalette(palette);
    if (positionLockedIcon) positionLockedIcon->setVisible(record->isPositionLocked);
}

// Shows the record's unit and hides the row while that is 0. With toggle set, the canvas first
// converts the record's measures, which may replace the record, so it is fetched again.
void WatermarkPropsPanel::UpdateMetricsUI(bool toggle)
{
    Watermark* record = LiveWatermark();
    if (!record || !metricsSwitch) return;
    if (toggle && Canvas()) Canvas()->ToggleWatermarkPosMetrics();
    record = LiveWatermark();
    if (!record) return;
    metricsSwitch->SetSelectedIndex(record->sizeInPixels == 1 ? 1 : 0);
    if (metricsCell && ShowCell(metricsCell, record->sizeInPixels != 0, false)) ReloadTableSoon();
}

QString WatermarkPropsPanel::GetMetricsUnitStr()
{
    Watermark* record = LiveWatermark();
    return Text(record && record->sizeInPixels == 1 ? "WATERMARK > PIXELS-SUFFIX"
                                                    : "WATERMARK > PERCENTS-SUFFIX");
}

// Works in one direction, from pixels to fractions; afterwards the row hides itself, so there is
// no way back from here. An open text input is ended first, so its number is taken in the old
// unit.
void WatermarkPropsPanel::OnMetricsSwitch()
{
    HighlightRowByTouch(metricsSwitch);
    KwApp_EndTextInput(nullptr);
    Watermark* record = LiveWatermark();
    if (record && record->sizeInPixels != 0) {
        record->sizeInPixels = 0;
        UpdateMetricsUI(true);
    }
}

// Resets the angle and both mirrorings. The icons turn animated only where something was mirrored.
void WatermarkPropsPanel::OnResetRotationButton()
{
    HighlightRowByTouch(angleResetButton);
    PlaySound("UIcl");
    Watermark* record = LiveWatermark();
    if (!record) return;
    record->angle = 0;
    if (record->hFlip) {
        record->hFlip = false;
        UpdateFlipIcon(hFlipIcon, false, 'H', true);
    }
    if (record->vFlip) {
        record->vFlip = false;
        UpdateFlipIcon(vFlipIcon, false, 'V', true);
    }
    // Marked before the refresh, because the canvas update scheduled there takes the mark to
    // decide on rebuilding the picture.
    DirtyWatermarkImage();
    UpdateControls();
}

// Runs the given reset and refreshes the controls afterwards. Without a job there is just the
// sound and the highlighted row.
void WatermarkPropsPanel::OnResetButton(QWidget* sender, const std::function<void()>& resetJob)
{
    if (sender) HighlightRowByTouch(sender);
    PlaySound("UIcl");
    if (resetJob) {
        resetJob();
        UpdateControls();
    }
}

void WatermarkPropsPanel::OnPickPosition()
{
    PlaySound("UIen");
    if (gMainPanel) gMainPanel->OpenWatermarkPropertyPanel(19);
}

void WatermarkPropsPanel::OnPickShadowColor()
{
    HighlightRowByTouch(shadowColorButton);
    PlaySound("UIen");
    if (gMainPanel) gMainPanel->OpenWatermarkPropertyPanel(3);
}

// Walks up from the control's parent to the nearest cell; null for a null control or one that sits
// in no cell.
KwTableCell* WatermarkPropsPanel::CellOfControl(const QWidget* control) const
{
    for (QWidget* w = control ? control->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* cell = qobject_cast<KwTableCell*>(w)) return cell;
    return nullptr;
}

// Called first by the handlers of user actions: it notes that the user is at work, ends an open
// text edit and marks the row.
void WatermarkPropsPanel::HighlightRowByTouch(QWidget* control)
{
    if (!control) return;
    userTouched_ = true;
    // A control that is not a text input ends the typing, so the text is applied before the
    // control's own change.
    if (!qobject_cast<QLineEdit*>(control) && !qobject_cast<QPlainTextEdit*>(control))
        KwApp_EndTextInput(nullptr);
    PlaySound("UIse");
    // The row is remembered (a reloaded table flashes it) and flashes now, unless the control shows its own
    // touch: a titled button, a segmented control or a switch.
    KwTableCell* cell = CellOfControl(control);
    const auto* button = qobject_cast<QAbstractButton*>(control);
    const bool isSwitch = qobject_cast<const QCheckBox*>(control) != nullptr;
    const bool isSegments = qobject_cast<const EditorSegments*>(control) != nullptr;
    // The angle's reset button carries a sign as its text and so does not flash its row. A control
    // that does not flash also clears the remembered row.
    const bool flashes = !isSwitch && !isSegments && (!button || button->text().isEmpty());
    rememberedCellPath_ = cell && flashes ? GetCellPath(cell) : KwCellPath();
    if (cell && flashes) FlashCell(cell);
}

// Goes through the rows on screen, wires controls that appeared since the last pass, and dims the
// rows that are off.
void WatermarkPropsPanel::EnableVisibleCells()
{
    if (!LiveWatermark()) return;
    ForEachVisibleCell([this](KwCellPath path) {
        KwTableCell* cell = GetCellAt(path);
        if (!cell) return;
        InitControls(cell);
        // A row that is off is dimmed and takes no input.
        const bool enabled = ShallEnableCell(cell);
        // The second test catches an opacity that does not fit: a dimmed row that is on, or a full
        // one that is off. Rows already right are not touched.
        if (cell->isEnabled() != enabled || (KwViewProps::Alpha(cell) < 1) == enabled) {
            cell->setEnabled(enabled);
            KwViewProps::ApplyAlpha(cell, enabled ? 1.0f : 0.35f);
        }
    });
}

bool WatermarkPropsPanel::ShallEnableCell(KwTableCell*)
{
    return true;
}

void WatermarkPropsPanel::LayoutCatalystInspectorCell(KwTableCell* cell)
{
    if (!cell || !cell->GetContentView() || !IsInInspector()) return;
    // The narrow inspector: 12 points on the left, 24 on the right.
    if (QLayout* layout = cell->GetContentView()->layout()) layout->setContentsMargins(12, 4, 24, 4);
}

// Puts a small button left of the anchor that offers the photo's colours and hands the chosen one
// to action. Null when the anchor is in no cell or there is no action.
QToolButton* WatermarkPropsPanel::LayoutCatalystPhotoPaletteBeside(QWidget* anchor,
                                                                   std::function<void(const QColor&)> action)
{
    constexpr int kPaletteTag = 80770;
    KwTableCell* cell = nullptr;
    for (QWidget* w = anchor ? anchor->parentWidget() : nullptr; w && !cell; w = w->parentWidget())
        cell = qobject_cast<KwTableCell*>(w);
    if (!cell || !cell->GetContentView() || !action) return nullptr;
    QWidget* content = cell->GetContentView();
    const std::vector<QColor> colors = EditorPhotoPalette::CatalystColorsFromCurrentPhoto();
    const QRect box(anchor->mapTo(content, QPoint()), anchor->size());
    QToolButton* button = nullptr;
    // Looked up by its tag among the direct children, so that repeated layouts move the same
    // button instead of adding another.
    for (auto* child : content->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly))
        if (child->property("kwTag").toInt() == kPaletteTag) button = child;
    if (!button) {
        button = new QToolButton(content);
        button->setProperty("kwTag", kPaletteTag);
        button->setObjectName(QStringLiteral("photoPaletteButton"));
        button->setText(QStringLiteral("⋯"));
        button->setAutoRaise(true);
        button->setAccessibleName(QStringLiteral("Photo colors"));
        button->setAccessibleDescription(QStringLiteral("Show colors sampled from the current photo"));
        button->setToolTip(button->accessibleDescription());
        connect(button, &QToolButton::clicked, this, [this, button] { OnCatalystShowPhotoPalette(button); });
    }
    // The latest action wins, as the click handler looks it up by button when the palette opens.
    paletteActions_[button] = std::move(action);
    // An anchor at x 80 puts the 18-point button at 57 to 75, a gap of 5. Below 25 points of room
    // it would come within 2 points of the cell's edge, so it is hidden.
    button->setGeometry(box.left() - 23, box.center().y() - 9, 18, 18);
    button->setVisible(!colors.empty() && box.left() >= 25);
    button->raise();
    return button;
}

// Opens the colours as a popup that deletes itself on closing. They are sampled again here, as the
// photo may have changed since the layout; with none there is no popup.
QWidget* WatermarkPropsPanel::OnCatalystShowPhotoPalette(QToolButton* button)
{
    const std::vector<QColor> colors = EditorPhotoPalette::CatalystColorsFromCurrentPhoto();
    const auto found = paletteActions_.find(button);
    if (colors.empty() || found == paletteActions_.end()) return nullptr;
    // Copied, so the open palette keeps its action even if a later layout replaces the entry in
    // the map.
    const std::function<void(const QColor&)> action = found->second;
    auto* popover = new QWidget(button, Qt::Popup);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setObjectName(QStringLiteral("photoPalettePopover"));
    popover->resize(192, 60);
    // Four swatches fit: they start at 14, 58, 102 and 146, and the last ends at 178, leaving 14
    // of the 192 points.
    for (size_t i = 0; i < colors.size() && i < 4; ++i) {
        auto* swatch = new QToolButton(popover);
        swatch->setObjectName(QStringLiteral("photoPaletteColor%1").arg(i));
        swatch->setGeometry(14 + 44 * int(i), 14, 32, 32);
        swatch->setAccessibleName(QStringLiteral("Use photo color %1").arg(i + 1));
        swatch->setStyleSheet(
            QStringLiteral("background-color: %1; border-radius: 16px; border: 1px solid palette(mid);")
                .arg(colors[i].name()));
        const QColor color = colors[i];
        connect(swatch, &QToolButton::clicked, popover, [popover, action, color] {
            action(color);
            popover->close();
        });
    }
    // 96 is half the popup's width, which centres it under the button.
    popover->move(button->mapToGlobal(QPoint(button->width() / 2 - 96, button->height())));
    popover->show();
    return popover;
}

// ---- Wiring

void WatermarkPropsPanel::InitControls(QWidget* view)
{
    // Connects the view and everything below it to the page's handlers. It may be called as often
    // as rows appear, since each control is marked once wired.
    if (!view) return;
    const auto wire = [this](QObject* object) {
        // Without this test a second call would connect the handlers again, and each event would
        // then be handled twice.
        if (object->property("kwEditorWired").toBool()) return;
        if (auto* slider = qobject_cast<EditorSlider*>(object)) {
            connect(slider, &QSlider::sliderPressed, this, [this, slider] { OnSliderTouchDown(slider); });
            connect(slider, &QSlider::valueChanged, this, [this, slider] { OnSlider(slider); });
            connect(slider, &QSlider::sliderReleased, this, [this, slider] { OnSliderTouchUp(slider); });
        } else if (auto* segments = qobject_cast<EditorSegments*>(object)) {
            connect(segments, &EditorSegments::SegmentTapped, this, [this, segments] {
                if (segments == metricsSwitch)
                    OnMetricsSwitch();
                else
                    OnTrackControl(segments);
            });
            // A segment held is a control held: the canvas tracks it until the press ends.
            connect(segments, &EditorSegments::HoldBegan, this,
                    [this, segments] { OnSliderTouchDown(segments); });
            connect(segments, &EditorSegments::PressEnded, this,
                    [this, segments] { OnSliderTouchUp(segments); });
        } else if (auto* check = qobject_cast<EditorSwitch*>(object)) {
            connect(check, &EditorSwitch::SwitchToggled, this, [this, check] {
                if (check == hFlipSwitch || check == vFlipSwitch)
                    OnFlipSwitch(check);
                else
                    OnTrackControl(check);
                // The toggle is over: the switch shows the record again (a switch left focused would
                // write its state back over a later change, such as the rotation's reset).
                if (focusedView == check) focusedView = nullptr;
            });
        } else if (auto* line = qobject_cast<QLineEdit*>(object)) {
            CatalystInstallEditMenuOnTextView(line);
            // A record's texts hold at most so many characters; typing or pasting stops there.
            line->setMaxLength(Watermark::kMaxTextLength);
            line->installEventFilter(this);
            connect(line, &QLineEdit::textEdited, this, [this, line] { OnTexterInput(line); });
            // Return only gives up the focus; the focus-out path in eventFilter then applies and
            // commits the edit.
            connect(line, &QLineEdit::returnPressed, this, [line] { line->clearFocus(); });
        } else if (auto* text = qobject_cast<QPlainTextEdit*>(object)) {
            CatalystInstallEditMenuOnTextView(text);
            text->installEventFilter(this);
            connect(text, &QPlainTextEdit::textChanged, this, [this, text] {
                LimitTextLength(text);
                if (text->hasFocus()) OnTexterInput(text);
            });
        } else {
            return;
        }
        object->setProperty("kwEditorWired", true);
    };
    wire(view);
    for (QObject* child : view->findChildren<QObject*>()) wire(child);
}

// A plain text edit has no length limit of its own, so the surplus is cut after each change.
void WatermarkPropsPanel::LimitTextLength(QPlainTextEdit* view)
{
    QTextDocument* document = view->document();
    // A document's character count holds its closing paragraph separator.
    if (document->characterCount() - 1 <= Watermark::kMaxTextLength) return;
    // The tail is removed through a cursor and not by setting the text anew, which would clear the
    // undo history. The caret then goes to the end.
    const QString kept = Watermark::CutText(view->toPlainText());
    QTextCursor cursor(document);
    cursor.setPosition(int(kept.size()));
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText(); // textChanged again, now within the limit
    view->moveCursor(QTextCursor::End);
}

// The mark on the view keeps the menu from being installed twice.
void WatermarkPropsPanel::CatalystInstallEditMenuOnTextView(QWidget* view)
{
    if ((!qobject_cast<QLineEdit*>(view) && !qobject_cast<QPlainTextEdit*>(view)) ||
        view->property("kwEditMenu").toBool())
        return;
    view->setProperty("kwEditMenu", true);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    const QPointer<QWidget> target(view);
    connect(view, &QWidget::customContextMenuRequested, this, [this, target](const QPoint& at) {
        if (target) ShowEditMenu(target, at);
    });
}

// Shows Qt's standard edit menu for the input. The menu deletes itself on closing, so the caller
// must not keep or delete the returned pointer.
QMenu* WatermarkPropsPanel::ShowEditMenu(QWidget* view, const QPoint& at)
{
    QMenu* menu = nullptr;
    if (auto* line = qobject_cast<QLineEdit*>(view))
        menu = line->createStandardContextMenu();
    else if (auto* text = qobject_cast<QPlainTextEdit*>(view))
        menu = text->createStandardContextMenu(at);
    if (!menu) return nullptr;
    // The menu works on the input being edited: it keeps its edit (and the text Cancel puts back) while
    // the menu is open, and its commands reach the record as typing does.
    if (!view->hasFocus()) view->setFocus(Qt::MouseFocusReason);
    menu->setObjectName(QStringLiteral("editMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(view->mapToGlobal(at));
    return menu;
}

// Watches the position row and the text inputs. Focus coming in starts an edit; focus going out
// applies it and commits.
bool WatermarkPropsPanel::eventFilter(QObject* watched, QEvent* event)
{
    auto* view = qobject_cast<QWidget*>(watched);
    // A click anywhere on the position row opens the position editor.
    if (view && positionCell_ && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
        (view == positionCell_->GetContentView() || view == positionLabel || view == positionLockedIcon) &&
        view->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
        OnPickPosition();
        return true;
    }
    // Typing a text into the name field ends the name reminder.
    if (view && IsNameField(view) && event->type() == QEvent::KeyPress && nameNagPending_ &&
        !static_cast<QKeyEvent*>(event)->text().isEmpty() &&
        static_cast<QKeyEvent*>(event)->text().at(0).isPrint())
        CatalystCancelNameNag();
    // A popup (the edit menu, a completer) takes the focus for a moment, and so does another window while
    // this one is not the active one: the edit goes on, and resumes when the focus comes back.
    if (view && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // For these two reasons neither the start nor the end of an edit is run, so the undo text
        // and focusedView stay as they are.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason)
            return KwUITablePage::eventFilter(watched, event);
    }
    if (view && event->type() == QEvent::FocusIn) OnTexterInputBegin(view);
    if (view && event->type() == QEvent::FocusOut) {
        // The edit is read into the record first, because the commit below compares and saves what
        // the record then holds.
        OnTexterInputEnd(view);
        // A field that ends its edit commits the editor (not a text view's end alone).
        if (IsNameField(view)) CatalystCommitNameFromField();
        if (LiveWatermark()) CatalystCommitFieldEdits(false);
    }
    return KwUITablePage::eventFilter(watched, event);
}

// The watcher on the application may report the same change; ScheduleReskin joins the two.
void WatermarkPropsPanel::changeEvent(QEvent* event)
{
    KwUITablePage::changeEvent(event);
    if (event->type() == QEvent::ApplicationPaletteChange) ScheduleReskin();
}

// Waits for the next turn and runs once, however many palette events arrive before that.
void WatermarkPropsPanel::ScheduleReskin()
{
    if (reskinPending_) return;
    reskinPending_ = true;
    const QPointer<WatermarkPropsPanel> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        self->reskinPending_ = false;
        // The page's own background was taken from the skin when it was made; it follows the skin.
        KwViewProps::SetBackgroundColor(self.data(), KwApp_MakeColor("#UI-PAPER-2", float(KW_UNSET)));
        // The position text takes its colour from the palette when it is set, so it has to be set
        // again.
        self->UpdatePositionCell();
        self->update();
    });
}

// ---- Control events

void WatermarkPropsPanel::OnSliderTouchDown(EditorSlider* slider)
{
    OnSliderTouchDown(static_cast<QWidget*>(slider));
}

// Starts a hold on a slider or a segment. The canvas is told that a drag is on, and outside the
// inspector the page makes way for it.
void WatermarkPropsPanel::OnSliderTouchDown(QWidget* control)
{
    HighlightRowByTouch(control);
    if (Canvas()) Canvas()->SetTracking(true);
    // Set after HighlightRowByTouch, since the text edit that ends there clears focusedView on its
    // way out.
    focusedView = control;
    KwApp_EndTextInput(nullptr);
    if (!IsInInspector() && gMainPanel) gMainPanel->RevealCanvas(control);
}

// The slider's value goes into the record first, then the refresh carries it to the box and the
// canvas.
void WatermarkPropsPanel::OnSlider(EditorSlider*)
{
    if (!LiveWatermark()) return;
    InquireSliders();
    UpdateControls();
}

void WatermarkPropsPanel::OnSliderTouchUp(EditorSlider* slider)
{
    OnSliderTouchUp(static_cast<QWidget*>(slider));
}

// Ends the hold. The canvas and the main page are released before the record is tested, so they do
// not stay in the tracking state when the record has gone.
void WatermarkPropsPanel::OnSliderTouchUp(QWidget* slider)
{
    if (Canvas()) Canvas()->SetTracking(false);
    if (focusedView == slider) focusedView = nullptr;
    if (!IsInInspector() && gMainPanel) gMainPanel->UnRevealCanvas();
    if (!LiveWatermark()) return;
    InquireSliders();
    UpdateControls();
}

void WatermarkPropsPanel::OnTrackControl(QWidget* control)
{
    HighlightRowByTouch(control);
    UpdateControls();
}

// Takes the state of the switches into the record and turns the icon of the one toggled.
void WatermarkPropsPanel::OnFlipSwitch(EditorSwitch* sender)
{
    HighlightRowByTouch(sender);
    PlaySound("UIto");
    Watermark* record = LiveWatermark();
    if (!record) return;
    // When the record already agrees with both switches there is nothing to redraw or animate.
    if ((hFlipSwitch && hFlipSwitch->isChecked() != record->hFlip) ||
        (vFlipSwitch && vFlipSwitch->isChecked() != record->vFlip)) {
        if (hFlipSwitch) record->hFlip = hFlipSwitch->isChecked();
        if (vFlipSwitch) record->vFlip = vFlipSwitch->isChecked();
        if (sender == hFlipSwitch) UpdateFlipIcon(hFlipIcon, record->hFlip, 'H', true);
        if (sender == vFlipSwitch) UpdateFlipIcon(vFlipIcon, record->vFlip, 'V', true);
        DirtyWatermarkImage();
        UpdateControls();
    }
}

// ---- Text input

void WatermarkPropsPanel::OnTexterInputBegin(QWidget* view)
{
    // The calls below can move the focus and bring this method in again; the counter lets the
    // outermost call finish alone.
    if (beginDepth_ > 0) return;
    ++beginDepth_;
    // Leaving the name field for another input takes the name first.
    if (IsNameField(focusedView) && view != focusedView)
        CatalystCommitNameFromField();
    else if (IsLeftTextInput(focusedView, view))
        // Leaving another text input (its end not heard yet) applies its edit first.
        OnTexterInputEnd(focusedView);
    HighlightRowByTouch(view);
    focusedView = view;
    // Taken after the previous input was settled, so it is the text as this edit finds it.
    if (auto* field = qobject_cast<QLineEdit*>(view))
        editTextUndo = field->text();
    else if (auto* text = qobject_cast<QPlainTextEdit*>(view))
        editTextUndo = text->toPlainText();
    hasEditTextUndo = true;
    UpdateNavBar();
    --beginDepth_;
}

void WatermarkPropsPanel::OnTexterInput(QWidget* view)
{
    // Runs for edits by the user in the input that has the focus. The counter keeps out changes
    // that come back from the refresh itself.
    if (inputDepth_ > 0 || !view || !view->hasFocus()) return;
    ++inputDepth_;
    focusedView = view;
    if (IsNameField(view)) {
        UpdateNameCell();
        // A name that now differs from the one being nagged about needs no reminder.
        if (nameNagPending_ && !nameTextBox->text().isEmpty() && nameTextBox->text() != nameNagName0_)
            CatalystCancelNameNag();
    }
    // Names and text views apply at once, numbers half a second after the last keystroke.
    const bool numeric = qobject_cast<QLineEdit*>(view) && !IsNameField(view);
    // The wait keeps a half-typed number from being applied, clamped and drawn at each key.
    ScheduleApplyText(numeric ? 0.5 : 0.0);
    UpdateNavBar();
    --inputDepth_;
}

// Each keystroke moves the deadline and starts its own timer; the timers that fire before the
// latest deadline do nothing.
void WatermarkPropsPanel::ScheduleApplyText(double delay)
{
    // With a delay of 0.5 s and keys at 0 and 0.3 s, the deadline ends up at 0.8. The first timer
    // fires at 0.6 and gives up, the second at 0.9 applies the text.
    textApplyDeadline_ = Now() + delay;
    const QPointer<WatermarkPropsPanel> self(this);
    ++textApplyTimers_;
    QTimer::singleShot(int((delay + 0.1) * 1000), this, [self] {
        if (!self) return;
        --self->textApplyTimers_;
        // A page that is neither up nor in the inspector applies nothing from a timer left over.
        if (!(KwApp_IsPageUp(self) || self->IsInInspector())) return;
        // FLT_MAX means that the edit was already applied or was taken back.
        if (!self->LiveWatermark() || self->textApplyDeadline_ == FLT_MAX) return;
        if (Now() < self->textApplyDeadline_ - 0.01) return;
        self->InquireTextBoxes();
        self->UpdateControls();
        self->textApplyDeadline_ = FLT_MAX;
    });
}

// Applies the edit of an input being left, then gives up its place as the control in use. It is
// called by the focus-out event, or earlier by OnTexterInputBegin of the next input; the counter
// stops the nested call.
void WatermarkPropsPanel::OnTexterInputEnd(QWidget* view)
{
    if (endDepth_ > 0) return;
    ++endDepth_;
    if (LiveWatermark()) {
        // The edit's text applies now (it may not have waited out its delay).
        focusedView = view;
        InquireTextBoxes();
        // With focusedView still naming the input, this pass reads its text into the record though
        // the focus has gone.
        if (view && view->hasFocus() == false) {
            // The sync reads an input while it is the focused one.
            UpdateControls();
        }
        textApplyDeadline_ = FLT_MAX;
    }
    if (focusedView == view) focusedView = nullptr;
    hasEditTextUndo = false;
    // The second pass no longer treats the input as in use and writes the record's value into it:
    // a number beyond the range was clamped by the first pass and is shown clamped now.
    UpdateControls();
    UpdateNavBar();
    --endDepth_;
}

// Without a main panel the global canvas is used. The result may be null, so callers test it.
CanvasView* WatermarkPropsPanel::Canvas()
{
    return gMainPanel ? gMainPanel->GetCanvasView() : gCanvasView;
}

// The parameter type admits arrays of exactly five characters: a four-letter code and its closing
// null.
void WatermarkPropsPanel::PlaySound(const char (&code)[5])
{
    KwApp_PlaySound(KwSoundCode(code), false);
}

QString WatermarkPropsPanel::Text(const char* key)
{
    return KwLocalize(QString::fromLatin1(key));
}

// Makes the flat arrow button that ends a row opening another panel; the row it is put in becomes
// its owner.
QToolButton* WatermarkPropsPanel::ChevronButton(const char* name)
{
    auto* button = new QToolButton;
    button->setObjectName(QString::fromLatin1(name));
    button->setText(QStringLiteral("\u203A"));
    button->setAutoRaise(true);
    QFont font = button->font();
    // A font sized in pixels reports no point size, so the factor of one and a half goes to
    // whichever size is set: 13 points become 19.5, 13 pixels become 19.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * 1.5);
    else
        font.setPixelSize(font.pixelSize() * 3 / 2);
    font.setWeight(QFont::DemiBold);
    button->setFont(font);
    return button;
}

// Makes a number box without a parent, to be adopted by its row; the type letter goes on to
// SetInputType.
QLineEdit* WatermarkPropsPanel::NumberBox(const char* name, char type)
{
    auto* box = new QLineEdit;
    box->setObjectName(QString::fromLatin1(name));
    box->setFixedWidth(64);
    box->setAlignment(Qt::AlignRight);
    SetInputType(box, type);
    return box;
}
