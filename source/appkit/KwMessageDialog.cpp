/*
 * Shows one message dialog at a time over the screen cover, either a loaded page, a panel built
 * from title, message and up to four buttons, or an alert page. The file-level variables hold the
 * current dialog, and both Dialog functions destroy the old one before they set them. The handler
 * is told of four events in order: 1 before a titled dialog is built, 2 once the view is shown, 3
 * when a control is used, 4 before a button closes it; the alert form sends just 1 and 3.
 * Answering true stops the default step that would follow. As a handler may replace the dialog,
 * the code compares its view with messageBoxView again after such a call.
 */
#include "KwMessageDialog.h"

#include "KwAlert.h"
#include "KwApp.h"
#include "KwAppAnimation.h"
#include "KwAppScroll.h"
#include "KwAppSound.h"
#include "KwKeyboard.h"
#include "KwPagePresentation.h"
#include "KwScreenCover.h"
#include "KwSkin.h"
#include "KwViewDecoration.h"
#include "KwViewProps.h"
#include "KwViewState.h"
#include "KwViewTree.h"

#include "core/KwAppColor.h"
#include "core/KwAppFont.h"
#include "core/KwAppIcon.h"
#include "core/KwAsyncQueue.h"
#include "core/KwCommonWords.h"
#include "core/KwDefs.h"
#include "core/KwGeometry.h"
#include "core/KwQtEdge.h"
#include "core/KwStrResolve.h"
#include "imaging/KwSystemFonts.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QScreen>
#include <QtGui/QTextDocument>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTextEdit>

#include <algorithm>
#include <cmath>
#include <memory>

// Picks the alert form for the next titled dialog. OpenAlert sets it back to useOSDialoges0, so a
// change here lasts for one alert, while a change to useOSDialoges0 stays.
bool useOSDialoges = false;
bool useOSDialoges0 = false;

namespace {

// Carried by the panel's title and message. Being negative, it cannot be mistaken for a button
// tag, as those count up from 0.
constexpr int kTitleTag = -1000;
constexpr int kTextAreaTag = -3;
constexpr int kAnimatedImageTag = -1;
// Passed to the animation calls for each value the animation is not given.
constexpr float kUnset = float(KW_UNSET);

// The identity of the current dialog: null means none is open, and late callbacks compare against
// it before they act.
QPointer<QWidget> messageBoxView;
QPointer<KwPage> messageBoxPanel;
QPointer<KwAlertPage> messageBoxAlert;
KwAppPR::DialogHandler messageBoxCallback;
QPointer<QWidget> messageBoxKeyboardView0;
// One record serves all events. Tell sets four of its fields; the others, such as style, keep what
// was last written, which is how a style chosen during opening still applies in CloseDialog.
KwAppPR::DialogEvent messageBoxEvent;
// True from CloseDialog until DestroyDialog, so that touches during the closing animation are
// ignored.
bool messageBoxClosing = false;
// Above 0 while OpenDialog runs, including its call to the handler; a nested OpenDialog returns at
// once.
int openingDialog = 0;

QSizeF ScreenSize()
{
    // Both global sizes must be positive to count; otherwise the primary screen's available area
    // is used, and with no screen a fixed size.
    if (gScreenWidth.load() > 0 && gScreenHeight.load() > 0) return QSizeF(gScreenWidth, gScreenHeight);
    if (QScreen* screen = QGuiApplication::primaryScreen()) return screen->availableSize();
    return QSizeF(1024, 768);
}

float PadExtra()
{
    // Added alike to the widths of panel, title and message, so the margins stay the same: the
    // panel is 292 wide, or 356 with the extra.
    return gIsPad ? 64 : 0;
}

QColor DialogNamedColor(const char* name)
{
    return KwApp_GetColor(name, QColor());
}

QFont InterfaceFont(int type, float factor)
{
    if (std::optional<QFont> font = gSystemFonts.GetFontOfType(type, factor, nullptr)) return *font;
    return KwApp_MakeFont(nullptr, -1, nullptr);
}

void SetTextColor(QWidget* view, const QColor& color)
{
    QPalette palette = view->palette();
    // Labels draw with WindowText, text edits with Text and buttons with ButtonText, so setting
    // all three lets one helper serve every kind of view.
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    view->setPalette(palette);
}

// Calls the handler with the record filled for the event; true when it consumed the event.
bool Tell(int event, QWidget* sender, int tag)
{
    messageBoxEvent.event = event;
    messageBoxEvent.panel = messageBoxPanel.data();
    messageBoxEvent.sender = sender;
    messageBoxEvent.tag = tag;
    const KwAppPR::DialogHandler handler = messageBoxCallback; // the handler may replace the dialog
    // Without a handler the event counts as not consumed, and the default step goes on.
    if (!handler) return false;
    bool consumed = false;
    KwRunAtQtEdge("KwAppPR::Dialog handler", [&] { consumed = handler(messageBoxEvent); });
    return consumed;
}

bool IsSwitch(const QWidget* control)
{
    return qobject_cast<const QCheckBox*>(control) || qobject_cast<const QRadioButton*>(control);
}

void DestroyDialog()
{
    // Nothing is reset when no view is set, so a caller that has stored a handler but built no
    // view must clear messageBoxCallback itself.
    if (!messageBoxView) return;
    QPointer<QWidget> view = messageBoxView;
    if (QPointer<KwAlertPage> alert = messageBoxAlert) {
        // An alert closes itself when a button is chosen; one replaced while open is closed here, after
        // it has stopped being the dialog, so that its answer reaches no handler.
        messageBoxAlert = nullptr;
        messageBoxPanel = nullptr;
        if (!alert->HasPicked()) alert->Cancel();
    } else {
        // Stops a running animation before the view goes.
        KwApp_CancelViewAnimation(view, nullptr);
        view->hide();
        // Taken off the cover first, since a Qt parent deletes its children and the view has its
        // own deferred deletion.
        view->setParent(nullptr);
        view->deleteLater();
        // In the button form the panel page is a separate object from the view and needs its own
        // deletion; for a loaded page both pointers name the same object.
        if (messageBoxPanel && messageBoxPanel.data() != view.data()) messageBoxPanel->deleteLater();
        messageBoxPanel = nullptr;
        KwApp_DismissScreenCover();
    }
    messageBoxView = nullptr;
    messageBoxCallback = nullptr;
    messageBoxClosing = false;
    // Gives text input back to the view that had it before the dialog opened. The pointer is
    // cleared before the call, so it is handed back once.
    if (QPointer<QWidget> texter = messageBoxKeyboardView0) {
        messageBoxKeyboardView0 = nullptr;
        KwApp_BeginTextInput(texter, false);
    }
}

// The next animation eases out softly.
void SoftEnding()
{
    animFinishTiming = 1;
    animTimingSet = true;
}

// Plays the entry for the style in the event record, which the handler may set during event 2.
// Style 4 has no entry here: it appears at once and spins when closing.
void AnimateOpening(QWidget* view)
{
    const QRectF frame = KwViewProps::Frame(view);
    switch (messageBoxEvent.style) {
    case 1:
        SoftEnding();
        // Slides in from the left to the frame's own x: a view 300 wide starts at x = -450, fully
        // outside the left edge.
        KwApp_AnimateView(view, 0.15, kUnset, kUnset, kUnset, kUnset, float(-1.5 * frame.width()), kUnset,
                          float(frame.x()), kUnset, nullptr);
        break;
    case 2:
        SoftEnding();
        KwApp_AnimateView(view, 0.3, 0, 1, kUnset, kUnset, kUnset, kUnset, kUnset, kUnset, nullptr);
        break;
    case 3:
        SoftEnding();
        // Fades in while shrinking from 1.4 times its size to its normal size.
        KwApp_AnimateView(view, 0.12, 0, 1, 1.4f, 1, kUnset, kUnset, kUnset, kUnset, nullptr);
        break;
    case 5: KwApp_AnimateViewPop(view, kUnset, true, nullptr); break;
    default: break;
    }
}

void CloseDialog()
{
    QWidget* view = messageBoxView;
    if (!view) return;
    // Set before the animation starts, as the view stays visible and clickable until it ends.
    messageBoxClosing = true;
    QPointer<QWidget> closing(view);
    // Runs when the animation ends. If another dialog has taken over by then, the comparison fails
    // and the new one is left alone.
    const KwAnimCompletion destroy = [closing](QWidget*, bool) {
        if (closing && closing == messageBoxView) DestroyDialog();
    };
    // The x at which the view is just past its parent's right edge, so style 1 leaves on the side
    // opposite to where it entered.
    const float width =
        view->parentWidget() ? float(view->parentWidget()->width()) : float(ScreenSize().width());
    switch (messageBoxEvent.style) {
    case 1:
        SoftEnding();
        KwApp_AnimateView(view, 0.15, kUnset, kUnset, kUnset, kUnset, kUnset, kUnset, width, kUnset, destroy);
        break;
    case 2:
        KwApp_AnimateView(view, 0.3, kUnset, 0, kUnset, kUnset, kUnset, kUnset, kUnset, kUnset, destroy);
        break;
    case 3:
        KwApp_AnimateView(view, 0.12, kUnset, 0, kUnset, 1.4f, kUnset, kUnset, kUnset, kUnset, destroy);
        break;
    case 4: KwApp_AnimateViewSpin(view, 1.5, 'X', destroy); break;
    case 5: KwApp_AnimateViewPop(view, kUnset, false, destroy); break;
    // Any other style closes without an animation, so the dialog is already gone when CloseDialog
    // returns.
    default: DestroyDialog(); break;
    }
}

// Readies the views of the dialog: display texts resolved, buttons and switches wired to the dialog,
// pictures tagged -1 brought in.
void InitDialogViews(QWidget* dialog)
{
    // Must run before event 2 and the layout of the text area, so that both meet the resolved
    // texts.
    KwApp_PrepareView(dialog, true, [](QWidget* view) {
        if (auto* label = qobject_cast<QLabel*>(view)) {
            if (!label->text().isEmpty()) label->setText(KwStrResolve(KwStr(label->text())));
        } else if (auto* text = qobject_cast<QTextEdit*>(view)) {
            if (!text->toPlainText().isEmpty()) text->setPlainText(KwStrResolve(KwStr(text->toPlainText())));
        } else if (auto* plain = qobject_cast<QPlainTextEdit*>(view)) {
            if (!plain->toPlainText().isEmpty())
                plain->setPlainText(KwStrResolve(KwStr(plain->toPlainText())));
        }
        if (auto* button = qobject_cast<QAbstractButton*>(view)) {
            if (KwApp_IsViewInteractive(button)) {
                // A switch reports each change of state through toggled; a plain button reports
                // clicked. The unique connection keeps a repeated pass from making OnControl run
                // twice for one click.
                if (IsSwitch(button))
                    QObject::connect(button, &QAbstractButton::toggled, DialogEventTarget::Get(),
                                     &DialogEventTarget::OnControl, Qt::UniqueConnection);
                else
                    QObject::connect(button, &QAbstractButton::clicked, DialogEventTarget::Get(),
                                     &DialogEventTarget::OnControl, Qt::UniqueConnection);
            }
        }
        auto* image = qobject_cast<QLabel*>(view);
        // A label counts as a picture here when it holds a pixmap; the tag alone is not enough.
        if (image && !image->pixmap().isNull() && KwViewProps::Tag(image) == kAnimatedImageTag) {
            QPointer<QLabel> kept(image);
            _KwAsyncCreateTask("InitDialogViews", __FILE__, __LINE__, "MAIN-QUEUE", 0.15, false, true,
                               [kept] {
                                   // The dialog may be closed and its views deleted within the
                                   // 0.15 second delay.
                                   if (!kept) return;
                                   animStartTiming = 5;
                                   animTimingSet = true;
                                   // Fades from 0 to the label's own opacity rather than to 1, so
                                   // a picture set to 0.5 ends at 0.5, while it shrinks from 1.33
                                   // to its normal size.
                                   KwApp_AnimateView(kept, 0.23, 0, KwViewProps::Alpha(kept), 1.33f, 1,
                                                     kUnset, kUnset, kUnset, kUnset, nullptr);
                               });
        }
    });
}

void TakeKeyboard()
{
    // Remembers the active text view for DestroyDialog, then clears its focus. Null when nothing
    // was being edited, and then nothing is restored.
    QWidget* texter = KwApp_GetActiveTexter();
    messageBoxKeyboardView0 = texter;
    if (texter) texter->clearFocus();
}

// Shows messageBoxView, which the caller must have set together with messageBoxPanel and the
// handler. Centered puts it in the middle; otherwise 0.3 of the free height lies above it.
void OpenDialog(bool centered)
{
    if (openingDialog > 0 || !messageBoxView) return;
    ++openingDialog;
    QPointer<QWidget> view = messageBoxView;
    KwApp_LockOrientation();
    TakeKeyboard();
    view->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    InitDialogViews(view);
    QWidget* area = KwApp_FindSubViewWithTag(view, kTextAreaTag);

    KwScreenCoverPage* cover = KwApp_PresentScreenCover();
    QSizeF bounds = cover ? QSizeF(cover->size()) : ScreenSize();
    // Keeps at least 6 points of the bounds free in each direction, 3 on either side once centred.
    const QSizeF size(std::min<qreal>(view->width(), bounds.width() - 6),
                      std::min<qreal>(view->height(), bounds.height() - 6));
    // With bounds of 800 by 600 and a panel of 292 by 173, x is 254; y is 213.5 when centred and
    // 128.1 when not.
    const QPointF origin((bounds.width() - size.width()) * 0.5,
                         (bounds.height() - size.height()) * (centered ? 0.5 : 0.3));
    // Reparenting hides a widget in Qt, so show has to come after this. Without a cover the view
    // becomes a window of its own that blocks the rest of the application.
    if (cover) {
        view->setParent(cover);
    } else {
        view->setWindowFlag(Qt::Dialog);
        view->setWindowModality(Qt::ApplicationModal);
    }
    KwViewProps::SetFrame(view, QRectF(origin, size));
    view->show();
    view->raise();
    if (area) KwApp_MarkViewSkinable(area, false);
    KwApp_SetViewBorder(view, QColor(Qt::black), 0.4f, 10);
    KwApp_SetViewShadow(view, -1, QColor(Qt::white), -1, KwGPoint{{0}, {0}});

    // Told after the view has its frame but before it is animated, so the handler can fill in
    // controls and choose the style.
    Tell(2, view, KwViewProps::Tag(view));
    // The handler may have closed or replaced the dialog, and then neither layout nor animation
    // may touch this view.
    if (view && view == messageBoxView) {
        if (area) KwApp_LayoutAlertToFit(view, area);
        AnimateOpening(view);
    }
    --openingDialog;
}

// The alert form: one button per text, button 1 the cancel button, the delete word destructive. Escape
// answers the cancel button; when button 1 deletes it gives no answer (the alert goes, no button chosen).
void OpenAlert(const QString& title, const QString& message, const QStringList& buttons)
{
    KwAlertSpec spec;
    spec.title = title;
    spec.message = message;
    for (int i = 0; i < buttons.size(); ++i) {
        // Empty texts are skipped but the ids keep their places: "OK", "", "Delete" give the ids 0
        // and 2.
        if (buttons[i].isEmpty()) continue;
        KwAlertButton button;
        button.title = buttons[i];
        button.id = i;
        button.style = i == 0 ? KwAlertButton::Style::Cancel : KwAlertButton::Style::Default;
        // Compared with the resolved delete word because the button texts were resolved by the
        // caller. It overrides the cancel style when button 1 is the delete button, which makes
        // cancelId -1.
        if (buttons[i] == KwStrResolve(KwStr(COMMON_STR_DELETE)))
            button.style = KwAlertButton::Style::Destructive;
        spec.buttons.append(button);
    }
    spec.cancelId = !spec.buttons.isEmpty() && spec.buttons[0].id == 0 &&
                            spec.buttons[0].style == KwAlertButton::Style::Cancel
                        ? 0
                        : -1;
    useOSDialoges = useOSDialoges0;

    KwApp_LockOrientation();
    TakeKeyboard();
    // The callback is made before the alert exists, so it reads the alert through this shared
    // pointer, filled in after the call. Until then it finds null and does nothing.
    auto chosen = std::make_shared<QPointer<KwAlertPage>>();
    KwAlertPage* alert = KwApp_PresentAlertPage(spec, [chosen](int id) {
        QPointer<KwAlertPage> alert = *chosen;
        // An alert that is no longer the current dialog gets no answer through; DestroyDialog
        // relies on this when it cancels one.
        if (!alert || alert != messageBoxAlert) return;
        if (id < 0) { // closed without a choice
            DestroyDialog();
            return;
        }
        KwApp_PlaySound(KwSoundCode("UIta"), false);
        // An answer the handler consumes leaves the dialog's state in place. The second test
        // spares a dialog that the handler opened in its stead.
        if (!Tell(3, alert, id) && alert == messageBoxAlert) DestroyDialog();
    });
    *chosen = alert;
    // All three pointers name the alert, so the checks on messageBoxView work for it too, while
    // messageBoxAlert makes DestroyDialog take the alert path.
    messageBoxAlert = alert;
    messageBoxPanel = alert;
    messageBoxView = alert;
}

QLabel* NewDialogLabel(QWidget* parent, const QRectF& frame)
{
    auto* label = new QLabel(parent);
    label->setGeometry(frame.toAlignedRect());
    // Lets clicks on the label pass through to the panel beneath.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// Shrinks the font until the text fits the box in at most two lines, down to 0.3 of its size.
void FitTitle(QLabel* label, const QString& text)
{
    QFont font = label->font();
    const qreal size = font.pointSizeF();
    // If no step fits, the smallest font tried is kept.
    for (qreal scale = 1; scale >= 0.3; scale -= 0.05) {
        font.setPointSizeF(size * scale);
        const QFontMetricsF metrics(font);
        // The height is practically unlimited, so the text is measured in full instead of being
        // cut to the label.
        const QRectF bounds = metrics.boundingRect(QRectF(0, 0, label->width(), 1e6), Qt::TextWordWrap, text);
        // With a line spacing of 20 in a label 49 high the limit is 41, so two lines pass and
        // three do not. The width test catches a single long word that cannot wrap.
        if (bounds.height() <= std::min<qreal>(label->height(), 2 * metrics.lineSpacing() + 1) &&
            bounds.width() <= label->width())
            break;
    }
    label->setFont(font);
    label->setText(text);
}

} // namespace

QWidget* KwApp_GetMessageBoxView()
{
    // Covers all three forms, and is null as soon as DestroyDialog has run, even if the view's
    // deferred deletion is still to come.
    return messageBoxView.data();
}

QWidget* KwApp_GetMessageBoxAlert()
{
    return messageBoxAlert.data();
}

DialogEventTarget* DialogEventTarget::Get()
{
    // Made on first use and made again if it was deleted, so callers can connect to it at any
    // time.
    static QPointer<DialogEventTarget> target;
    if (!target) target = new DialogEventTarget;
    return target;
}

void DialogEventTarget::OnControl()
{
    KwRunAtQtEdge("DialogEventTarget::OnControl", [&] { OnTouch(qobject_cast<QWidget*>(sender())); });
}

// Handles the use of a control: tells event 3, then for a plain button event 4, then closes. A
// null control stands for a touch on the dialog itself, reported with tag 0.
void DialogEventTarget::OnTouch(QWidget* control)
{
    QPointer<QWidget> view = messageBoxView;
    if (!view || messageBoxClosing) return;
    // Drops controls that do not belong to the current dialog.
    if (control && !KwApp_DoesViewParent(view, control) && control != view.data()) return;
    KwApp_PlaySound(KwSoundCode("UIta"), false);
    if (Tell(3, control ? control : view.data(), control ? KwViewProps::Tag(control) : 0)) return;
    if (!view || view != messageBoxView) return;
    // Switches report their change but leave the dialog open, and so does a touch on anything that
    // is not a button.
    if (!qobject_cast<QAbstractButton*>(control) || IsSwitch(control)) return;
    KwApp_PlaySound(KwSoundCode("UIex"), false);
    KwApp_UnlockOrientation();
    // The sender is now the dialog, but the tag is still the button's, so the handler can tell
    // which button is closing it. Answering true keeps the dialog open.
    if (Tell(4, view, messageBoxEvent.tag)) return;
    if (!view || view != messageBoxView) return;
    CloseDialog();
}

// Lays out icon and title on top, the message below, then a separator and the buttons. The base
// height of 173 holds a message box of 49; a taller one pushes the lower parts down. The buttons
// are not connected here but by InitDialogViews.
KwDialogPanel::KwDialogPanel(const QString& title, const QString& message, const QStringList& buttons,
                             const QImage& icon)
{
    const float width = 292 + PadExtra();
    const QColor pen = DialogNamedColor("#UI-PEN-COLOR");
    // Leaves the corners outside the rounded shape drawn by paintEvent see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    resize(int(width), 173);

    if (!icon.isNull()) {
        auto* image = NewDialogLabel(this, QRectF(13, 13, 48, 48));
        image->setScaledContents(true);
        image->setPixmap(QPixmap::fromImage(icon));
        icon_ = image;
    }
    // With an icon the text starts 12 points after its right edge at 61.
    const float x = icon_ ? 73 : 21;
    if (!title.isEmpty()) {
        // The width makes up for the start, so the right edge is the same either way: 73 + 202 and
        // 21 + 254 both give 275.
        auto* label = NewDialogLabel(this, QRectF(x, 13, 202 + (icon_ ? 0 : 52) + PadExtra(), 49));
        // Shows the title literally, with no markup read from it.
        label->setTextFormat(Qt::PlainText);
        label->setFont(InterfaceFont(6, 1));
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
        SetTextColor(label, pen);
        KwViewProps::SetTag(label, kTitleTag);
        // Comes after font and geometry are set, since the fitting starts from both.
        FitTitle(label, title);
        title_ = label;
    }

    float extra = 0;
    if (!message.isEmpty()) {
        auto* text = new QTextEdit(this);
        const float textWidth = 260 + PadExtra();
        text->setFrameShape(QFrame::NoFrame);
        text->setReadOnly(true);
        text->setTextInteractionFlags(Qt::NoTextInteraction);
        text->setFont(InterfaceFont(3, 0.92f));
        text->viewport()->setAutoFillBackground(false);
        text->setAttribute(Qt::WA_TranslucentBackground);
        SetTextColor(text, pen);
        KwViewProps::SetTag(text, kTitleTag);
        // The height grows by 10 points until the text fits, up to 0.85 of the screen's shorter side.
        QTextDocument probe;
        // Margin, font and width match those of the real text view, so the measured height is the
        // one it will need.
        probe.setDocumentMargin(text->document()->documentMargin());
        probe.setDefaultFont(text->font());
        probe.setPlainText(message);
        probe.setTextWidth(textWidth);
        const qreal content = std::ceil(probe.size().height());
        const QSizeF screen = ScreenSize();
        // Within 0.85 of the screen's shorter side, and short enough that the whole panel fits the screen.
        const float limit = float(
            std::min(0.85 * std::min(screen.width(), screen.height()), screen.height() - 6 - (173 - 49)));
        // A content height of 75 gives 49, 59, 69, 79. With a limit of 470 and a content of 600
        // the growth ends at 469, and the text scrolls.
        float height = 49;
        while (height <= content && height + 10 <= limit) height += 10;
        const bool scrolls = height < content;
        text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        text->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        text->setGeometry(QRectF(17, 63, textWidth, height).toAlignedRect());
        if (scrolls)
            text->setStyleSheet(QStringLiteral("QTextEdit { background-color: rgba(0, 0, 0, 13); "
                                               "border-radius: 4px; }"));
        // Applies the style sheet now, before the text is set and laid out.
        text->ensurePolished();
        text->setPlainText(message); // laid out at its final width
        text->verticalScrollBar()->setValue(0);
        if (scrolls) {
            QPointer<QTextEdit> kept(text);
            _KwAsyncCreateTask("KwDialogPanel message", __FILE__, __LINE__, "MAIN-QUEUE", 0.4, false, true,
                               [kept] {
                                   // The panel may be gone when the task runs 0.4 seconds later.
                                   if (!kept) return;
                                   KwApp_FlashScrollBars(kept, -1, 0);
                                   KwApp_ScrollToY(kept, 0, 0, nullptr);
                               });
        }
        message_ = text;
        // How far the message outgrew its base height; a box of 79 gives 30, which puts the
        // buttons at 139 and makes the panel 203 high.
        extra = std::max(0.0f, height - 49);
    }

    // The buttons in one row, centred, each at most 144 points wide.
    const float buttonY = 109 + extra;
    const int count = int(buttons.size());
    const float gap = 8;
    // At a panel width of 292, one button gets the full 144, two get 126 each and four get 59. The
    // max avoids a division by zero when there are no buttons.
    const float buttonWidth =
        std::min(144.0f, (width - 32 - gap * float(count - 1)) / float(std::max(1, count)));
    float buttonX = (width - (buttonWidth * float(count) + gap * float(count - 1))) / 2;
    for (int i = 0; i < count; ++i) {
        auto* button = new QPushButton(buttons[i], this);
        button->setFont(InterfaceFont(14, 1));
        button->setGeometry(QRectF(buttonX, buttonY, buttonWidth, 32).toAlignedRect());
        // The position in the row is the tag the handler receives in events 3 and 4.
        KwViewProps::SetTag(button, i);
        buttons_.append(button);
        buttonX += buttonWidth + gap;
    }
    separator_ = new QWidget(this);
    separator_->setGeometry(QRectF(4, buttonY - 6, width - 8, 1).toAlignedRect());
    separator_->setAutoFillBackground(true);
    QPalette palette = separator_->palette();
    palette.setColor(QPalette::Window, DialogNamedColor("#UI-BORDER-COLOR"));
    separator_->setPalette(palette);
    // Leaves 32 points below the buttons, whatever the message height.
    resize(int(width), int(std::ceil(173 + extra)));
}

void KwDialogPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The corner radius of 10 is the same number OpenDialog passes with the view's border, so
    // change the two together.
    path.addRoundedRect(QRectF(rect()).adjusted(0.2, 0.2, -0.2, -0.2), 10, 10);
    painter.fillPath(path, DialogNamedColor("#UI-PAPER-COLOR"));
}

QWidget* KwAppPR::Dialog(const QString& pageName, DialogHandler handler)
{
    // Has to precede the storing of the new handler, because destroying the old dialog clears
    // messageBoxCallback.
    DestroyDialog();
    messageBoxCallback = std::move(handler);
    KwPage* page = KwApp_LoadPage(pageName);
    if (!page) {
        messageBoxCallback = nullptr;
        return nullptr;
    }
    messageBoxPanel = page;
    messageBoxView = page;
    OpenDialog(true);
    // Null if the handler closed the dialog while it was opening.
    return messageBoxView;
}

QWidget* KwAppPR::Dialog(const KwStr& title, const KwStr& message, const KwStr& button1, const KwStr& button2,
                         const KwStr& button3, const KwStr& button4, const KwStr& iconName,
                         DialogHandler handler)
{
    DestroyDialog();
    const QString shownTitle = KwStrResolve(title);
    const QString shownMessage = KwStrResolve(message);
    // Button 1 falls back to the common OK word, while the other buttons may stay empty and are
    // left out later.
    QStringList buttons{KwStrResolve(button1.IsEmpty() ? KwStr(COMMON_STR_OK) : button1),
                        KwStrResolve(button2), KwStrResolve(button3), KwStrResolve(button4)};
    messageBoxCallback = std::move(handler);

    // Cleared so that a name left from an earlier dialog is not taken for this handler's answer.
    messageBoxEvent.pageName.clear();
    // Nothing is built yet, so the event has neither panel nor sender. By answering true the
    // handler swaps this dialog for the page it named in pageName, which is opened without a
    // handler.
    if (Tell(1, nullptr, 0)) {
        const QString pageName = messageBoxEvent.pageName;
        messageBoxCallback = nullptr;
        return Dialog(pageName, nullptr);
    }
    if (useOSDialoges) {
        OpenAlert(shownTitle, shownMessage, buttons);
        return messageBoxView;
    }
    // Done before the panel numbers its buttons, so here the tags count the buttons shown: "OK",
    // "", "Delete" give 0 and 1.
    buttons.removeAll(QString());
    QImage icon;
    if (!iconName.IsEmpty()) icon = KwApp_GetIcon(iconName, KwGSize{{48}, {48}});
    auto* panel = new KwDialogPanel(shownTitle, shownMessage, buttons, icon);
    // The events need a page as their panel, so an empty one goes with the view; DestroyDialog
    // deletes both.
    messageBoxPanel = new KwPage;
    messageBoxView = panel;
    OpenDialog(false);
    return messageBoxView;
}
