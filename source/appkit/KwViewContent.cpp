/*
 * Puts images and text on views and reads them back, picking the Qt call by casting the object to
 * the widget kinds it knows. What the widget would not give back by itself, such as the source
 * image, its scale, the text attributes and the covered rectangles, is kept in dynamic properties
 * on the object, so it goes when the object goes. Readers compare kept attributes with the
 * characters shown now before they trust them. Image loading is a chain of main-thread timers
 * around one pool task, and a token tagged on the view tells the timer steps whether their request
 * is still the latest.
 */
#include "KwViewContent.h"

#include "KwActivityIndicator.h"
#include "KwApp.h"
#include "KwAppAnimation.h"
#include "KwAppLayers.h"
#include "KwNavPage.h"
#include "KwPage.h"
#include "KwPopover.h"
#include "KwProgressWheel.h"
#include "KwViewProps.h"
#include "KwViewState.h"
#include "KwViewTree.h"

#include "core/KwAppColor.h"
#include "core/KwAppIcon.h"
#include "core/KwAsyncQueue.h"
#include "core/KwDefs.h"
#include "core/KwGeometry.h"
#include "core/KwPoolTask.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QRandomGenerator>
#include <QtCore/QThreadPool>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextFrame>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTextEdit>

#include <algorithm>
#include <cmath>
#include <memory>

// Lets a QVariant carry a KwAttributedString, which is how KeepRich stores one in a property and
// RichTextOf takes it out again.
Q_DECLARE_METATYPE(KwAttributedString)

namespace {

// Dynamic properties set on the views themselves. Setting one to an invalid QVariant removes it,
// which is how a cleared image or dropped attributes leave nothing behind.
constexpr char kImageProperty[] = "kwViewImage";
constexpr char kScaleProperty[] = "kwContentsScale";
constexpr char kRichProperty[] = "kwAttributedText";
constexpr char kExclusionProperty[] = "kwExclusionRects";
// The tag under which an image view carries the token of its latest load request; it is taken off
// once the final picture has been handed over.
const QString kImageViewTag = QStringLiteral("SetupUIImageView");

// ---- Images

QImage StoredImage(const QWidget* view)
{
    return view->property(kImageProperty).value<QImage>();
}

// ---- Texts

// The plain text a view shows; null when it is no text-showing kind.
std::optional<QString> PlainTextOf(const QObject* object)
{
    // Null and an empty string mean different things to callers: KwApp_SetViewText refuses an
    // object that gives null, but goes on with an entry or button that is merely empty.
    if (auto* label = qobject_cast<const QLabel*>(object)) return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(object)) return button->text();
    if (auto* entry = qobject_cast<const QLineEdit*>(object)) return entry->text();
    if (auto* text = qobject_cast<const QTextEdit*>(object)) return text->toPlainText();
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(object)) return plain->toPlainText();
    if (auto* item = qobject_cast<const QAction*>(object)) return item->text();
    return std::nullopt;
}

// The segments of a segmented control: the tabs of a tab bar, or the checkable buttons of one exclusive
// button group that are the view's own children (in the group's order). Empty for any other view.
QList<QAbstractButton*> SegmentsOf(const QObject* object)
{
    auto* view = qobject_cast<const QWidget*>(object);
    if (!view) return {};
    // One child is enough to find its group, and the group then has to prove itself: each button
    // must be checkable and sit directly in this view, so a group spread over several parents is
    // passed over.
    for (QAbstractButton* button :
         view->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        QButtonGroup* group = button->group();
        if (!group || !group->exclusive() || group->buttons().size() < 2) continue;
        const QList<QAbstractButton*> segments = group->buttons();
        const bool own = std::all_of(segments.begin(), segments.end(), [view](QAbstractButton* segment) {
            return segment->parentWidget() == view && segment->isCheckable();
        });
        if (own) return segments;
    }
    return {};
}

// A segment's width: its fixed width, 0 when it takes what the layout gives it.
int SegmentWidth(const QWidget* segment)
{
    // A fixed size is stored by Qt as an equal minimum and maximum: 40 and 40 give 40, while 0 and
    // the large default maximum give 0.
    return segment->minimumWidth() == segment->maximumWidth() ? segment->maximumWidth() : 0;
}

// The text of a segmented control: with three segments laid out as button, caption, button (the outer
// two of one fixed width, the middle one free) the caption; else the selected segment's title.
std::optional<QString> SegmentedText(const QObject* object)
{
    // With no current tab the index is -1 and the result is an empty string, which
    // KwApp_GetViewText treats like a missing one and searches on.
    if (auto* tabs = qobject_cast<const QTabBar*>(object))
        return tabs->currentIndex() >= 0 ? tabs->tabText(tabs->currentIndex()) : QString();
    const QList<QAbstractButton*> segments = SegmentsOf(object);
    if (segments.isEmpty()) return std::nullopt;
    // Widths of 40, 0 and 40 are the caption layout and give the middle title whatever is checked.
    // Widths of 40, 0 and 30, or three free ones, fall through to the checked segment.
    if (segments.size() == 3 && SegmentWidth(segments[0]) > 0 && SegmentWidth(segments[1]) == 0 &&
        SegmentWidth(segments[2]) == SegmentWidth(segments[0]))
        return segments[1]->text();
    for (QAbstractButton* segment : segments)
        if (segment->isChecked()) return segment->text();
    return QString();
}

// The text with the attributes it was set with, while the view still shows those characters.
KwRichStr RichTextOf(const QObject* object, const QString& shown)
{
    const QVariant kept = object->property(kRichProperty);
    if (kept.isValid()) {
        // Typing or a direct setText changes the characters without touching the property, so the
        // kept text counts only while both agree. A stale property is not removed here: it counts
        // again if the same characters return.
        const KwAttributedString rich = kept.value<KwAttributedString>();
        if (rich.String() == shown) {
            KwRichStr text;
            text.nsObj = std::make_unique<KwAttributedString>(rich);
            return text;
        }
    }
    return KwRichStr(shown);
}

bool IsAttributed(const KwRichStr& text)
{
    // A set of attributes that is present but empty counts as plain, so such text is neither kept
    // nor styled.
    const std::optional<KwTextAttributes> attributes = text.GetAttributes();
    return attributes && !attributes->isEmpty();
}

// Shows the attributes of the first character as the view's font and text colour.
void ApplyFirstAttributes(QWidget* view, const KwRichStr& text)
{
    const QVariant font = text.GetAttribute(QString::fromLatin1(KW_FONT_ATTRIBUTE));
    // A value that does not convert leaves the view's present font or colour as it is.
    if (font.canConvert<QFont>()) view->setFont(font.value<QFont>());
    const QVariant color = text.GetAttribute(QString::fromLatin1(KW_FOREGROUND_COLOR_ATTRIBUTE));
    if (color.canConvert<QColor>()) KwViewProps::ApplyTextColor(view, color.value<QColor>());
}

void SetDocument(QTextEdit* view, const KwRichStr& text)
{
    // After the clearing, the cursor stands at the start and moves on behind each insertion, so
    // the document gets its text in the order of the runs. Runs (0, 5) and (5, 6) of "Hello world"
    // insert "Hello" and then " world", each in its own format.
    view->clear();
    QTextCursor cursor(view->document());
    const KwAttributedString& rich = text.GetNSRichString();
    for (const KwAttributedString::Run& run : rich.Runs()) {
        QTextCharFormat format;
        if (auto font = run.attributes.value(QString::fromLatin1(KW_FONT_ATTRIBUTE));
            font.canConvert<QFont>())
            format.setFont(font.value<QFont>());
        if (auto color = run.attributes.value(QString::fromLatin1(KW_FOREGROUND_COLOR_ATTRIBUTE));
            color.canConvert<QColor>())
            format.setForeground(color.value<QColor>());
        cursor.insertText(rich.String().mid(run.location, run.length), format);
    }
}

void KeepRich(QObject* object, const KwRichStr& text)
{
    // Plain text has to remove the property; otherwise attributes from an earlier text with the
    // same characters would come back with it.
    if (IsAttributed(text))
        object->setProperty(kRichProperty, QVariant::fromValue(text.GetNSRichString()));
    else
        object->setProperty(kRichProperty, QVariant());
}

// A label's new text fades in over a picture of the old one fading out.
void CrossFade(QLabel* label, double duration)
{
    auto* old = new QLabel(label);
    old->setObjectName(QStringLiteral("KwCrossFade"));
    old->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The picture is taken of the label as it looks now, so this has to run before the label gets
    // its new text. Being a child of the label, the picture lies over that text while it fades.
    old->setPixmap(label->grab());
    old->setGeometry(label->rect());
    old->show();
    animStartTiming = 3;
    animFinishTiming = 1; // ease out
    animTimingSet = true;
    KwApp_AnimateView(old, duration, 1, 0, float(KW_UNSET), float(KW_UNSET), float(KW_UNSET), float(KW_UNSET),
                      float(KW_UNSET), float(KW_UNSET), [](QWidget* view, bool) {
                          // The picture may have been deleted with its label before the fade ends,
                          // hence the test; deleteLater lets the callback return before the widget
                          // goes.
                          if (view) view->deleteLater();
                      });
}

// ---- Image views

QImage FitInto(const QImage& image, const QSizeF& size, qreal scale)
{
    // With no area to fit into there is no ratio to scale by, so the image goes back as it came.
    if (image.isNull() || size.isEmpty()) return image;
    // Sizes are compared in points, not pixels. An image of 400x200 pixels at ratio 2 measures
    // 200x100 points; fitted into 100x100 it becomes 100x50 points, which at scale 2 is 200x100
    // pixels. An image that already fits keeps its own pixels and ratio.
    const QSizeF points = QSizeF(image.size()) / image.devicePixelRatio();
    if (points.width() <= size.width() && points.height() <= size.height()) return image;
    // A very flat or narrow picture could round to a side of 0 pixels, which would give a null
    // image, so each side is kept at 1 or more.
    const QSize pixels = (points.scaled(size, Qt::KeepAspectRatio) * scale).toSize().expandedTo(QSize(1, 1));
    QImage fitted = image.scaled(pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    fitted.setDevicePixelRatio(scale);
    return fitted;
}

void DefaultImageViewCompletion(QLabel* view, const QImage& image, bool final)
{
    QWidget* wheel = KwApp_FindSubViewWithTag(view, KW_BUSY_WHEEL_TAG);
    if (!final) {
        // A wheel left from an earlier request is used again rather than covered by a second one;
        // a tagged subview of another kind is replaced.
        auto* spinner = qobject_cast<KwActivityIndicator*>(wheel);
        if (!spinner) {
            delete wheel;
            spinner = new KwActivityIndicator(view);
            KwViewProps::SetTag(spinner, KW_BUSY_WHEEL_TAG);
        }
        spinner->setGeometry(view->rect());
        spinner->SetColor(KwApp_GetBlueTintColor());
        KwViewProps::ApplyAlpha(spinner, 1);
        spinner->show();
        spinner->StartAnimating();
        return;
    }
    // A null picture clears the pixmap, so a load that gave nothing leaves an empty view instead
    // of the earlier picture.
    view->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
    KwViewProps::ApplyAlpha(view, 1);
    view->show();
    delete wheel;
}

} // namespace

bool KwApp_SetViewImage(QWidget* view, const QImage& image)
{
    if (!view) return false;
    const QImage old = StoredImage(view);
    // The cache key is shared by copies of one QImage and differs between images loaded
    // separately. Equal pixels from a second load therefore count as a change, but comparing costs
    // nothing however large the image is.
    const bool changed = old.cacheKey() != image.cacheKey() || old.isNull() != image.isNull();
    if (changed) {
        view->setProperty(kImageProperty, image.isNull() ? QVariant() : QVariant(image));
        const QPixmap pixmap = image.isNull() ? QPixmap() : QPixmap::fromImage(image);
        if (auto* button = qobject_cast<QAbstractButton*>(view))
            button->setIcon(pixmap.isNull() ? QIcon() : QIcon(pixmap));
        else if (auto* label = qobject_cast<QLabel*>(view))
            label->setPixmap(pixmap);
        else
            KwApp_GetViewLayer(view)->SetContents(image);
    }
    const float scale = image.isNull() ? 1.0f : std::max(1.0f, float(image.devicePixelRatio()));
    const QVariant oldScale = view->property(kScaleProperty);
    // A view without the property counts as scale 1, so a first image at ratio 1 is no rescaling.
    // Clearing an image of ratio 2 takes the scale back from 2 to 1 and is reported.
    const bool rescaled = (oldScale.isValid() ? oldScale.toFloat() : 1.0f) != scale;
    if (rescaled) {
        view->setProperty(kScaleProperty, scale);
        // Buttons and labels draw a pixmap that carries its own ratio; the layer's contents need
        // the scale set separately.
        if (!qobject_cast<QAbstractButton*>(view) && !qobject_cast<QLabel*>(view))
            KwApp_GetViewLayer(view)->SetContentsScale(scale);
    }
    return changed || rescaled;
}

bool KwApp_SetViewImage(QWidget* view, const QString& iconName)
{
    if (!view) return false;
    const QSizeF size = KwViewProps::Bounds(view).size();
    const QImage icon = KwApp_GetIcon(KwStr(iconName), KwGSize::FromQt(size));
    // Passing a null icon on would clear the image now shown, so the call ends here.
    if (icon.isNull()) return false;
    return KwApp_SetViewImage(view, icon);
}

QImage KwApp_GetViewImage(const QWidget* view)
{
    return view ? StoredImage(view) : QImage();
}

KwRichStr KwApp_GetViewText(const QObject* object)
{
    if (!object) return {};
    if (auto* page = qobject_cast<const KwPage*>(object)) {
        // The nearest non-empty title wins, so an untitled page inside a titled stack answers with
        // the stack's title. The test at the end of the loop stops a page that is its own
        // navigation parent from being visited for ever.
        for (const KwPage* at = page; at; at = KwApp_GetNavParent(at)) {
            const std::optional<QString>& title = at->GetPageTitle();
            if (title && !title->isEmpty()) return KwRichStr(*title);
            if (at == KwApp_GetNavParent(at)) break;
        }
        return {};
    }
    // An empty text does not end the search: an untitled button, for example, is still asked for
    // segments and subviews.
    if (const std::optional<QString> shown = PlainTextOf(object); shown && !shown->isEmpty())
        return RichTextOf(object, *shown);
    if (qobject_cast<const QAction*>(object)) return {};
    // A segmented control answers for its segments, whatever it holds.
    if (const std::optional<QString> segment = SegmentedText(object); segment && !segment->isEmpty())
        return KwRichStr(*segment);
    auto* view = qobject_cast<const QWidget*>(object);
    if (!view) return {};
    for (QWidget* sub : KwApp_GetSubViews(view)) {
        // The recursion finishes one subview with all it holds before the next one is asked, and
        // the first text found ends it.
        KwRichStr text = KwApp_GetViewText(sub);
        if (!text.IsEmpty()) return text;
    }
    return {};
}

bool KwApp_SetViewText(QObject* object, const KwRichStr& text, double duration)
{
    if (!object) return false;
    if (KwIsDefaultArg(duration)) duration = 0.31;
    auto* view = qobject_cast<QWidget*>(object);
    // Without a view, with its page not up or during an orientation change the new text appears at
    // once. The duration matters only to the label branch below.
    if (duration > 0 && (!view || !KwApp_IsPageUp(KwApp_GetParentPage(view)) || gOrientationChanged > 0))
        duration = 0;
    const QString plain = text.GetNSString();

    if (auto* page = qobject_cast<KwPage*>(object)) {
        // A page's title also shows in the popover and in the bar of its navigation page, so both
        // are brought up to date, even when the title stays the same.
        const QString before = page->GetPageTitle().value_or(QString());
        page->SetPageTitle(plain);
        KwApp_SetPopoverNavTitle(plain);
        if (auto* nav = qobject_cast<KwNavPage*>(KwApp_GetNavParent(page))) nav->RefreshBar();
        return before != plain;
    }
    if (auto* label = qobject_cast<QLabel*>(object)) {
        // Equal characters alone are not enough to stop: new attributes on the same words go
        // through, while two plain texts with the same characters end here and start no fade.
        const KwRichStr shown = KwApp_GetViewText(label);
        if (shown.GetNSRichString() == text.GetNSRichString() ||
            (!IsAttributed(text) && !IsAttributed(shown) && shown.GetNSString() == plain))
            return false;
        // The fade has to start before setText because it pictures the old text. An empty label
        // has nothing to fade out.
        if (duration > 0 && !label->text().isEmpty()) CrossFade(label, duration);
        label->setText(plain);
        KeepRich(label, text);
        if (IsAttributed(text)) ApplyFirstAttributes(label, text);
        return true;
    }
    // Read before the setters run, since the answer at the end compares against it. An object of
    // no text-showing kind is refused here.
    const std::optional<QString> before = PlainTextOf(object);
    if (!before) return false;
    if (auto* item = qobject_cast<QAction*>(object))
        item->setText(plain);
    else if (auto* button = qobject_cast<QAbstractButton*>(object))
        button->setText(plain);
    else if (auto* entry = qobject_cast<QLineEdit*>(object))
        entry->setText(plain);
    else if (auto* rich = qobject_cast<QTextEdit*>(object))
        IsAttributed(text) ? SetDocument(rich, text) : rich->setPlainText(plain);
    else if (auto* plainView = qobject_cast<QPlainTextEdit*>(object))
        plainView->setPlainText(plain);
    KeepRich(object, text);
    // A QTextEdit is left out because SetDocument has already given each run its own format, and a
    // font for the whole view would come on top of that.
    if (IsAttributed(text) && view && !qobject_cast<QTextEdit*>(object)) ApplyFirstAttributes(view, text);
    return *before != plain;
}

bool KwApp_SqueezeViewText(QWidget* view)
{
    auto* rich = qobject_cast<QTextEdit*>(view);
    auto* plain = qobject_cast<QPlainTextEdit*>(view);
    if (!rich && !plain) return false;
    QTextDocument* document = rich ? rich->document() : plain->document();
    QList<QRectF> rects;
    const QRectF frame = view->geometry();
    if (QWidget* parent = view->parentWidget()) {
        for (QWidget* sibling : KwApp_GetSubViews(parent)) {
            // A label counts as an image view only when it holds an image set through
            // KwApp_SetViewImage; text labels lying over the view are passed over.
            if (sibling == view || !qobject_cast<QLabel*>(sibling) || KwApp_GetViewImage(sibling).isNull())
                continue;
            if (!KwApp_IsViewVisible(sibling)) continue;
            const QRectF other = sibling->geometry();
            // Rectangles that merely touch count as overlapping, since the comparisons include
            // equality.
            const bool overlaps = other.left() <= frame.right() && other.right() >= frame.left() &&
                                  other.top() <= frame.bottom() && other.bottom() >= frame.top();
            if (!overlaps) continue;
            // For a text view at x 100 with width 200, an image from 90 to 150 becomes -10 to 50,
            // then -10 to 60 with the gap, and gives a left margin of 60. An image from 260 to 320
            // becomes 160 to 230 and gives a right margin of 200 - 160 = 40.
            const QRectF inside = other.translated(-frame.topLeft());
            rects.append(inside.adjusted(0, 0, 10, -4));
        }
    }
    view->setProperty(kExclusionProperty, QVariant::fromValue(rects));
    // Qt's text layout has no exclusion paths: the rectangles along the left or right edge become margins.
    QTextFrameFormat format = document->rootFrame()->frameFormat();
    qreal left = 0, right = 0;
    for (const QRectF& rect : rects) {
        // The widest rectangle on a side sets the margin for the whole document, not just for the
        // lines beside the image. One that reaches neither edge is kept in the property but moves
        // no text.
        if (rect.left() <= 0) left = std::max(left, rect.right());
        if (rect.right() >= view->width()) right = std::max(right, view->width() - rect.left());
    }
    // The margins are written even when no image overlaps, so a call after the images have moved
    // away takes the old ones back to 0.
    format.setLeftMargin(left);
    format.setRightMargin(right);
    document->rootFrame()->setFrameFormat(format);
    return true;
}

QList<QRectF> KwApp_GetTextExclusionRects(const QWidget* view)
{
    return view ? view->property(kExclusionProperty).value<QList<QRectF>>() : QList<QRectF>();
}

void KwApp_SetupUIImageView(QLabel* imageView, const KwImageSource& source,
                            const KwImageViewCompletion& completion)
{
    if (!imageView) return; // loads still pending end in their own views, if those still want them
    // A random token from 1 up to just under 10000: a draw of 1073741823, half the range, gives 1
    // + 4999.5 = 5000.5. Tagging the view with it retires the request before, whose own token no
    // longer matches.
    const double token =
        1 + double(QRandomGenerator::global()->generate() % 2147483646u) * 9999 / 2147483646.0;
    KwApp_TagView(imageView, kImageViewTag, token);
    QPointer<QLabel> view(imageView);
    const KwImageViewCompletion done = completion ? completion : [view](const QImage& image, bool final) {
        if (view) DefaultImageViewCompletion(view, image, final);
    };
    // Tests the pointer before the tag, since the view may have been deleted between two steps.
    const auto current = [view, token] { return view && KwApp_IsViewTagged(view, kImageViewTag, token); };

    // Even the loading state waits for the event loop, so the completion does not run inside this
    // call. With the view as context, Qt drops the timer if the view is deleted first.
    QTimer::singleShot(0, imageView, [current, done] {
        if (current()) done(QImage(), false);
    });
    QTimer::singleShot(100, imageView, [view, current, done, source] {
        if (!current()) return;
        // The worker holds only the source and what runs back on the main thread.
        const auto finish =
            std::make_shared<std::function<void(const QImage&)>>([view, current, done](const QImage& fitted) {
                if (!view) return;
                // Back on the main thread, the result waits once more and is checked against the
                // token again when the timer fires, because a newer request may have started
                // meanwhile.
                QTimer::singleShot(100, view, [view, current, done, fitted] {
                    if (!current()) return;
                    done(fitted, true);
                    // The completion may have deleted the view, so the pointer is tested again
                    // before the tag is removed.
                    if (view) KwApp_DeTagView(view, kImageViewTag);
                });
            });
        // Size and scale are read here because widgets may be used only on the main thread; the
        // worker gets plain copies.
        const QSizeF size = KwViewProps::Bounds(view).size();
        const qreal scale = std::max(1.0f, gScreenScale.load());
        KwPoolTask::Start(QThreadPool::globalInstance(), [finish, source, size, scale] {
            // A missing source gives a null image, which still travels the whole way, so the
            // completion gets its final call and a loading wheel does not stay.
            const QImage fitted = FitInto(source ? source() : QImage(), size, scale);
            _KwAsyncCreateTask("image view", __FILE__, __LINE__, "MAIN-QUEUE", 0, false, true,
                               [finish, fitted] { (*finish)(fitted); });
        });
    });
}
