/*
 * Shows a short message panel over the window, with optional note, icon and buttons.
 * KwApp_PresentMessageBanner removes the banner on show, parses the description into a
 * KwMessageBannerSpec, puts a new KwMessageBanner on a screen cover, animates it in and schedules
 * LeaveBanner. The constructor's Build lays out the children and fixes sizes and colours, which
 * paintEvent then uses. The global messageBanner names the current banner; LeaveBanner acts on
 * that one alone, and RemoveBanner takes a banner away together with its cover.
 */
#include "KwMessageBanner.h"

#include "KwApp.h"
#include "KwAppAnimation.h"
#include "KwLayerPattern.h"
#include "KwPresentedPages.h"
#include "KwScreenCover.h"
#include "KwSkin.h"
#include "KwViewProps.h"

#include "core/KwAppColor.h"
#include "core/KwAppFont.h"
#include "core/KwAppIcon.h"
#include "core/KwAsyncQueue.h"
#include "core/KwCNumber.h"
#include "core/KwGeometry.h"
#include "core/KwParse.h"
#include "core/KwPrint.h"
#include "core/KwQtEdge.h"
#include "core/KwStrResolve.h"
#include "platform/KwShadowImage.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// In bytes, with the closing zero. WorkingCopy passes the same size on when it merges the
// defaults, so the two must agree.
constexpr int kBufferSize = 131072;
constexpr char kDefaultMessageSettings[] = "</MODAL> false";
constexpr double kDefaultLifetime = 2.55;
constexpr float kMargin = 10;

// Becomes null as soon as a banner starts to leave, even while its exit animation still runs.
QPointer<KwMessageBanner> messageBanner;

// A plain number of the description, else the default.
double DoubleSetting(const char* text, const char* names, double defaultValue)
{
    char value[256];
    if (!KwParseOutNamedSetting(text, names, value, sizeof value) || !*value) return defaultValue;
    char* end = nullptr;
    const double number = KwCStrToDouble(value, &end);
    // No characters used means the value does not begin with a number. What follows a number is
    // not looked at. A value that is not finite gives the default as well.
    if (end == value || !std::isfinite(number)) return defaultValue;
    return number;
}

float NumberSetting(const char* text, const char* names, float defaultValue)
{
    // The limits also hold for the default and keep later sums and conversions to int within
    // range.
    return float(std::clamp(DoubleSetting(text, names, defaultValue), -1e6, 1e6));
}

QString WordSetting(const char* text, const char* names, const char* defaultValue)
{
    // Trimmed and in capitals, so " drop " matches "DROP" in the comparisons further on.
    return KwParseOutStrSetting(text, names, defaultValue).GetQString().trimmed().toUpper();
}

// The description without its leading white space, cut at a character boundary to the buffer.
std::vector<char> WorkingCopy(const KwStr& description)
{
    // Filled with zeros, so the copied text is always terminated.
    std::vector<char> buffer(kBufferSize, '\0');
    const char* text = description;
    while (*text && std::strchr(" \t\r\n\f\v", *text)) ++text;
    size_t length = std::strlen(text);
    if (length > size_t(kBufferSize - 1)) {
        // text[length] is the first byte left out. While it is a UTF-8 continuation byte
        // (10xxxxxx), the cut would split a character, so it moves back. With a two-byte "é"
        // across the limit, the cut steps back one byte and the whole "é" is dropped.
        length = kBufferSize - 1;
        while (length > 0 && (uint8_t(text[length]) & 0xC0) == 0x80) --length;
    }
    std::memcpy(buffer.data(), text, length);
    KwParseInDefaultSettings(buffer.data(), kBufferSize, kDefaultMessageSettings);
    return buffer;
}

QFont TitleFont()
{
    return KwApp_MakeFont(nullptr, 12.5f, "B");
}

QFont NoteFont()
{
    return KwApp_MakeFont(nullptr, 10.0f, "I");
}

float LineHeight(const QFont& font)
{
    return float(QFontMetricsF(font).lineSpacing());
}

QLabel* NewLabel(QWidget* parent, const QString& text, const QFont& font, const QColor& color, bool center)
{
    auto* label = new QLabel(parent);
    KwApp_MarkViewSkinable(label, false);
    // Markup in a message is shown as typed, not interpreted.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->setAlignment((center ? Qt::AlignHCenter : Qt::AlignLeading) | Qt::AlignTop);
    // Clicks on the texts go through to the banner beneath.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

void RemoveBanner(KwMessageBanner* banner)
{
    // The animation completion passes a guarded pointer that may have become null by then.
    if (!banner) return;
    // The animation is cancelled first, so that it no longer drives a banner being taken apart.
    KwApp_CancelViewAnimation(banner, nullptr);
    banner->hide();
    // Taken out of the cover before the cover goes, so it is not deleted along with the cover's
    // children. deleteLater lets code still running on the banner finish first.
    banner->setParent(nullptr);
    banner->deleteLater();
    KwApp_DismissScreenCover();
}

void PlaceBanner(KwMessageBanner* banner, QWidget* cover)
{
    const float width = cover ? float(cover->width()) : gScreenWidth.load();
    const float height = cover ? float(cover->height()) : gScreenHeight.load();
    const QSizeF panel = banner->GetPanelSize();
    const QString& animation = banner->GetAnimation();
    KwGRect frame{{float((width - panel.width()) / 2)}, {0}, {float(panel.width())}, {float(panel.height())}};
    // These two sit a little above the middle: on a cover 800 high, a panel 100 high gets y = 400
    // - 150 = 250. The other animations start at the status bar.
    if (animation == QLatin1String("POP") || animation == QLatin1String("FADE"))
        frame.y = float(height * 0.5 - 1.5 * panel.height());
    else
        frame.y = gStatusBarHeight.load() - 2;
    frame.PixelAlign();
    // The widget is larger than the panel by the shadow margin on each side: a 300 by 100 panel at
    // (50, 20) with margin 8 gives a widget at (42, 12) of 316 by 116.
    const float m = banner->GetShadowMargin();
    KwViewProps::SetFrame(banner, QRectF(frame.x - m, frame.y - m, frame.w + 2 * m, frame.h + 2 * m));
}

void LeaveBanner(QPointer<KwMessageBanner> banner)
{
    // A lifetime task can outlast its banner. If that banner is gone or another has taken its
    // place, there is nothing to do.
    if (!banner || banner != messageBanner) return;
    const float scale = banner->GetSpec().scale;
    // The exit is set up at scale 1, as the entrance is, and the banner's own scale is put back
    // afterwards.
    KwViewProps::SetScale(banner, 1);
    const QString animation = banner->GetAnimation();
    const KwAnimCompletion remove = [banner](QWidget*, bool) { RemoveBanner(banner); };
    if (animation == QLatin1String("DROP"))
        KwApp_AnimateViewFromAbove(banner, 0.2, false, remove);
    else if (animation == QLatin1String("POP"))
        KwApp_AnimateViewPop(banner, 0.2, false, remove);
    else if (animation == QLatin1String("FADE"))
        KwApp_AnimateView(banner, 0.4, float(KW_UNSET), 0, float(KW_UNSET), float(KW_UNSET), float(KW_UNSET),
                          float(KW_UNSET), float(KW_UNSET), float(KW_UNSET), remove);
    else
        RemoveBanner(banner);
    if (banner) KwViewProps::SetScale(banner, scale);
    messageBanner = nullptr;
}

} // namespace

KwMessageBannerSpec KwMessageBannerSpec::FromDescription(const KwStr& description)
{
    // text points into this buffer, which must live as long as the parsing.
    const std::vector<char> buffer = WorkingCopy(description);
    const char* text = buffer.data();
    KwMessageBannerSpec spec;

    QString title = KwParseOutStrSetting(text, "MESSAGE | TITLE").GetQString();
    if (title.isEmpty()) {
        // Without a title setting, whatever stands before the first tag is the title: "Saved
        // </CENTER> true" gives "Saved". With no tag, the whole text is.
        const char* tag = std::strstr(text, "</");
        title = QString::fromUtf8(text, tag ? qsizetype(tag - text) : qsizetype(-1)).trimmed();
    }
    spec.title = KwStrResolve(KwStr(title));
    spec.note = KwStrResolve(KwParseOutStrSetting(text, "DETAILS | NOTE"));
    spec.caps = KwParseOutBoolSetting(text, "CAPS-TEXT | CAPS | UPPER", false);
    // Done after KwStrResolve, so the resolved text is put in capitals and not the text that was
    // looked up.
    if (spec.caps) {
        spec.title = spec.title.toUpper();
        spec.note = spec.note.toUpper();
    }
    spec.center = KwParseOutBoolSetting(text, "CENTER-TEXT | CENTER", false);
    // 1024 serves while no screen width is known. The default width leaves 64 free: 1216 on a
    // screen 1280 wide.
    const float screenWidth = gScreenWidth.load() > 0 ? gScreenWidth.load() : 1024.0f;
    spec.width = NumberSetting(text, "WIDTH | W", screenWidth - 64);
    spec.height = NumberSetting(text, "HEIGHT | H", 100);
    spec.scale = KwParseOutLevelSetting(text, "SCALE | S", 1);
    if (!std::isfinite(spec.scale) || spec.scale <= 0) spec.scale = 1;

    spec.iconSize = NumberSetting(text, "ICON-SIZE", 0);
    spec.icon = KwParseOutStrSetting(text, "ICON | IMAGE").GetQString().trimmed();
    spec.tintColor = KwParseOutColorSetting(text, "TINT-COLOR | ICON-COLOR | ICOLOR");
    // A valid tint colour switches tinting on by default; TINT-ICON can still turn it off.
    spec.tintIcon = KwParseOutBoolSetting(text, "TINT-ICON | TINT", spec.tintColor.isValid());
    spec.opacity = std::clamp(KwParseOutLevelSetting(text, "OPACITY | ALPHA", 1), 0.0f, 1.0f);
    spec.backColor = KwParseOutColorSetting(text, "BACK-COLOR | BCOLOR | COLOR");
    spec.textColor = KwParseOutColorSetting(text, "TEXT-COLOR | TCOLOR");
    // A single given colour decides the other by contrast, so a caller may set just one of them.
    if (!spec.backColor.isValid() && !spec.textColor.isValid()) {
        spec.backColor = KwApp_MakeWhiteColor(0.94f);
        spec.textColor = KwApp_MakeContrastColor(spec.backColor, 1);
    } else if (!spec.backColor.isValid()) {
        spec.backColor = KwApp_MakeContrastColor(spec.textColor, 1);
    } else if (!spec.textColor.isValid()) {
        spec.textColor = KwApp_MakeContrastColor(spec.backColor, 1);
    }

    spec.borderColor = KwParseOutColorSetting(text, "BORDER-COLOR");
    spec.shadowColor = KwParseOutColorSetting(text, "SHADOW-COLOR");
    // The colour alone is enough to get a border: its width then defaults to 1. The shadow below
    // works the same way, with 2.
    spec.borderWidth = NumberSetting(text, "BORDER-WIDTH | BWIDTH", spec.borderColor.isValid() ? 1 : 0);
    spec.shadowWidth = NumberSetting(text, "SHADOW-WIDTH | SWIDTH", spec.shadowColor.isValid() ? 2 : 0);
    spec.cornerRadius = NumberSetting(text, "CORNER-RADIUS | CORNER | RADIUS", 3);
    // Fills in a width of exactly 0, so BORDER-WIDTH 3 stays 3. A negative width is not replaced
    // and ends as 0 in the clamp below, which is why the clamp comes after.
    if (KwParseOutBoolSetting(text, "BORDERED | BORDER", false) && spec.borderWidth == 0)
        spec.borderWidth = 1;
    if (KwParseOutBoolSetting(text, "SHADOWED | SHADOW", false) && spec.shadowWidth == 0)
        spec.shadowWidth = 2;
    spec.borderWidth = std::clamp(spec.borderWidth, 0.0f, 100.0f);
    spec.shadowWidth = std::clamp(spec.shadowWidth, 0.0f, 100.0f);
    spec.pattern = WordSetting(text, "BACK-PATTERN | BPATTERN | PATTERN", "NONE");
    spec.blur = KwParseOutBoolSetting(text, "BLUR-BACK | BLUR | BLURRED", false);
    const bool animated = KwParseOutBoolSetting(text, "ANIMATED | ANIMATE", true);
    // ANIMATED merely chooses the default. An explicit ANIMATION wins, even with ANIMATED false.
    spec.animation = WordSetting(text, "ANIMATION | ANIM-TYPE", animated ? "DROP" : "NONE");
    spec.modal = KwParseOutBoolSetting(text, "MODAL | IS-MODAL", false);
    // -1 (and any other negative lifetime) is the default; 0 keeps the banner until the next one.
    spec.lifetime =
        std::min(DoubleSetting(text, "DISMISS-AFTER | LIFETIME | LIFE-TIME", kDefaultLifetime), 1e7);
    if (spec.lifetime < 0) spec.lifetime = kDefaultLifetime;

    for (int n = 1;; ++n) {
        const QString buttonTitle =
            KwParseOutStrSetting(text, QByteArray("BUTTON") + QByteArray::number(n)).GetQString();
        // Numbers must run on from 1 without a gap: with BUTTON1 and BUTTON3, just the first is
        // made.
        if (buttonTitle.isEmpty()) break;
        const QByteArray number = QByteArray::number(n);
        Button button;
        button.title = KwStrResolve(KwStr(buttonTitle));
        button.icon = KwParseOutStrSetting(text, "BUTTON" + number + "-ICON | BUTTON-ICON" + number +
                                                     " | BUTTON" + number + "-IMAGE | BUTTON-IMAGE" + number)
                          .GetQString()
                          .trimmed();
        // The default tag is the button's number, so the callback gets 2 for the second button.
        button.tag = KwParseOutInt64Setting(text, "BUTTON" + number + "-TAG | BUTTON-TAG" + number, n);
        spec.buttons.append(button);
    }
    return spec;
}

// The animation is copied out of the spec because it can change later: a banner that pops in is
// switched to fade out.
KwMessageBanner::KwMessageBanner(const KwMessageBannerSpec& spec, QWidget* parent)
    : QWidget(parent), spec_(spec), animation_(spec.animation)
{
    KwApp_MarkViewSkinable(this, false);
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    Build();
}

// Frames are worked out with the panel's corner at (0, 0) and shifted by the shadow margin as
// children are placed. The panel's size starts from texts and icon and grows with the buttons, so
// the corner radius and the widget's size have to be settled last.
void KwMessageBanner::Build()
{
    const QFont titleFont = TitleFont();
    const float titleLine = LineHeight(titleFont);

    // The title: one line no wider than the width (its font shrinks to fit), no higher than the height.
    QFont fitted = titleFont;
    QSizeF titleSize = QFontMetricsF(fitted).size(Qt::TextSingleLine, spec_.title);
    if (titleSize.width() > spec_.width && spec_.width > 0 && titleSize.width() > 0) {
        // A title 600 wide at 12.5 points in a width of 400 gets 12.5 * 400 / 600, about 8.3
        // points. It is measured again, as text does not shrink in exact proportion.
        fitted.setPointSizeF(std::max(1.0, titleFont.pointSizeF() * spec_.width / titleSize.width()));
        titleSize = QFontMetricsF(fitted).size(Qt::TextSingleLine, spec_.title);
    }
    titleSize = QSizeF(std::min<qreal>(std::ceil(titleSize.width()), std::max(0.0f, spec_.width)),
                       std::min<qreal>(std::ceil(titleSize.height()), std::max(0.0f, spec_.height)));

    // The note: any number of lines, wrapped at the width.
    const QFont noteFont = NoteFont();
    QSizeF noteSize;
    if (!spec_.note.isEmpty()) {
        // The large height lets the note take as many lines as it needs; the height setting limits
        // the title alone.
        const QRectF bounds = QFontMetricsF(noteFont).boundingRect(
            QRectF(0, 0, std::max(1.0f, spec_.width), 1e6), Qt::TextWordWrap, spec_.note);
        noteSize = QSizeF(std::ceil(bounds.width()), std::ceil(bounds.height()));
    }

    // The icon's edge.
    const float setting = spec_.iconSize;
    if (setting == 0)
        iconSize_ = float(titleSize.height());
    else if (setting < 0)
        iconSize_ = float(titleSize.height() + noteSize.height());
    else if (setting < 8)
        iconSize_ = setting * titleLine;
    else
        iconSize_ = setting;
    iconSize_ = std::clamp(iconSize_, 0.0f, 4096.0f);
    QImage iconImage;
    if (!spec_.icon.isEmpty() && iconSize_ >= 1)
        iconImage = KwApp_GetIcon(KwStr(spec_.icon), KwGSize{{iconSize_}, {iconSize_}});
    const bool hasIcon = !iconImage.isNull();

    // Texts start right of the icon: a 32 wide icon moves them to 10 + 32 + 10 = 52.
    const float x = hasIcon ? kMargin + iconSize_ + kMargin : kMargin;
    const bool hasNote = noteSize.width() > 0 && noteSize.height() > 0;
    const QRectF titleFrame(x, kMargin, titleSize.width(), titleSize.height());
    // A title 20 high ends at 30, and the note begins at max(30, 10) + 5 = 35.
    const QRectF noteFrame(x, hasNote ? std::max<qreal>(titleSize.height() + 10, 10) + 5 : kMargin,
                           noteSize.width(), noteSize.height());
    QRectF content = titleFrame;
    if (hasNote) content = content.united(noteFrame);
    if (hasIcon) content = content.united(QRectF(kMargin, kMargin, iconSize_, iconSize_));
    // The content begins at (10, 10), so twice the margin leaves 10 free on each side.
    panelSize_ = QSizeF(content.width() + 2 * kMargin, content.height() + 2 * kMargin);

    // Room for the shadow around the panel.
    if (spec_.shadowWidth > 0) margin_ = float(std::ceil(KwShadow_Margin(spec_.shadowWidth * 2) + 1));
    const QPointF origin(margin_, margin_);

    title_ = NewLabel(this, spec_.title, fitted, spec_.textColor, spec_.center);
    title_->setGeometry(titleFrame.translated(origin).toAlignedRect());
    if (hasNote) {
        QColor noteColor = spec_.textColor;
        // The alpha is scaled, not replaced, so a translucent text colour gives a still fainter
        // note.
        noteColor.setAlphaF(noteColor.alphaF() * 0.68f);
        note_ = NewLabel(this, spec_.note, noteFont, noteColor, spec_.center);
        // The note was measured with wrapping, so its label must wrap as well to fit the frame.
        note_->setWordWrap(true);
        note_->setGeometry(noteFrame.translated(origin).toAlignedRect());
    }
    if (hasIcon) {
        QImage shown = iconImage;
        if (spec_.tintIcon && spec_.tintColor.isValid()) {
            shown = iconImage.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            QPainter tint(&shown);
            // SourceIn keeps the icon's alpha and replaces its colours, turning it into a
            // one-colour silhouette.
            tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tint.fillRect(shown.rect(), spec_.tintColor);
        }
        icon_ = new QLabel(this);
        KwApp_MarkViewSkinable(icon_, false);
        icon_->setAttribute(Qt::WA_TransparentForMouseEvents);
        icon_->setScaledContents(true);
        icon_->setPixmap(QPixmap::fromImage(shown));
        icon_->setGeometry(QRectF(kMargin, kMargin, iconSize_, iconSize_).translated(origin).toAlignedRect());
    }

    // Buttons below the texts, as wide as the title.
    QFont buttonFont = titleFont;
    buttonFont.setPointSizeF(0.85 * titleLine);
    const float buttonHeight = 1.42f * LineHeight(buttonFont);
    for (const KwMessageBannerSpec::Button& spec : spec_.buttons) {
        // The panel grows before the button is placed at its lower end. A panel 100 high and a
        // button 28.4 high make 133, and the button's top is at 133 - 28.4 - 4.6 = 100, the former
        // bottom edge.
        panelSize_.rheight() += buttonHeight + 4.6;
        auto* button = new QPushButton(spec.title, this);
        KwApp_MarkViewSkinable(button, false);
        button->setFlat(true);
        button->setFont(buttonFont);
        // KwApp_PresentMessageBanner reads this back when it connects the clicks.
        button->setProperty("kwTag", qlonglong(spec.tag));
        const QColor gray = KwApp_MakeGrayColor(0.4f, 0.82f);
        button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background-color: %2; border: none; "
                                             "text-align: center; }")
                                  .arg(spec_.textColor.name(QColor::HexArgb), gray.name(QColor::HexArgb)));
        // Leaves 4 above and below the icon; the test keeps the requested size positive.
        if (!spec.icon.isEmpty() && buttonHeight > 8) {
            const QImage image =
                KwApp_GetIcon(KwStr(spec.icon), KwGSize{{buttonHeight - 8}, {buttonHeight - 8}});
            if (!image.isNull()) {
                button->setIcon(QPixmap::fromImage(image));
                button->setIconSize(QSize(int(buttonHeight - 8), int(buttonHeight - 8)));
            }
        }
        button->setGeometry(
            QRectF(titleFrame.x(), panelSize_.height() - buttonHeight - 4.6, titleFrame.width(), buttonHeight)
                .translated(origin)
                .toAlignedRect());
        buttons_.append(button);
    }
    radius_ = spec_.cornerRadius;
    if (buttons_.isEmpty()) {
        // A radius of -1 means automatic: one title line without buttons, 6 with them.
        if (radius_ == -1) radius_ = titleLine;
    } else {
        panelSize_.rheight() += 10;
        if (radius_ == -1) radius_ = 6;
    }
    // Has to follow the last change of the panel's size. A 300 by 60 panel allows at most 30;
    // negative values other than -1 become 0.
    radius_ = std::clamp(radius_, 0.0f, float(std::min(panelSize_.width(), panelSize_.height()) / 2));

    // Rounded corners alone also set the border colour. With width 0 no border is painted, but the
    // default shadow colour below is derived from it.
    if (spec_.borderWidth > 0 || radius_ > 0) {
        borderColor_ =
            spec_.borderColor.isValid() ? spec_.borderColor : KwApp_MakeContrastColor(spec_.backColor, 0.15f);
        borderWidth_ = spec_.borderWidth;
    }
    if (spec_.shadowWidth > 0)
        shadowColor_ =
            spec_.shadowColor.isValid() ? spec_.shadowColor : KwApp_MakeContrastColor(borderColor_, 1);
    resize(int(std::ceil(panelSize_.width() + 2 * margin_)),
           int(std::ceil(panelSize_.height() + 2 * margin_)));
}

QRectF KwMessageBanner::GetPanelRect() const
{
    return QRectF(QPointF(margin_, margin_), panelSize_);
}

QColor KwMessageBanner::GetFillColor() const
{
    QColor fill = spec_.backColor;
    // Opacity replaces the alpha the back colour came with.
    fill.setAlphaF(spec_.opacity);
    return fill;
}

void KwMessageBanner::PaintPattern(QPainter& painter, const QPainterPath& clip) const
{
    PatternInfo info;
    if (spec_.pattern == QLatin1String("STRIPES")) {
        info.type = KW_PATTERN_STRIPES;
        info.size = 3.5f;
        info.firstColor = KwApp_MakeContrastColor(spec_.backColor, 0.05f);
    } else if (spec_.pattern == QLatin1String("DOTS")) {
        info.type = KW_PATTERN_DOTS;
        info.size = 12;
        info.firstColor = KwApp_MakeWhiteColor(0.024f);
        info.secondColor = KwApp_MakeGrayColor(0, 0.024f);
        info.backColor = KwApp_MakeWhiteColor(0.095f);
    } else {
        // Other words, "NONE" among them, paint nothing.
        return;
    }
    const QBrush brush = KwApp_MakePatternBrush(info, std::max<qreal>(1, devicePixelRatioF()));
    if (brush.style() == Qt::NoBrush) return;
    // Restoring afterwards keeps the clip from cutting the border drawn later.
    painter.save();
    painter.setClipPath(clip);
    painter.fillRect(clip.boundingRect(), brush);
    painter.restore();
}

void KwMessageBanner::PaintBlurredBackdrop(QPainter& painter, const QPainterPath& clip) const
{
    // What lies behind the panel: the window the cover hangs in, with the views stacked below the cover.
    QWidget* cover = parentWidget();
    QWidget* window = cover ? cover->parentWidget() : nullptr;
    const QRectF panel = clip.boundingRect();
    if (!window || panel.isEmpty()) return;
    // The panel's place in window coordinates, which the siblings' geometry uses too.
    const QRect area(mapTo(window, panel.topLeft().toPoint()), panel.size().toSize());
    QImage behind(area.size(), QImage::Format_ARGB32_Premultiplied);
    behind.fill(Qt::transparent);
    // The background alone, without children: drawing those would paint the cover and this banner
    // again from inside its own paintEvent.
    window->render(&behind, QPoint(), QRegion(area), QWidget::DrawWindowBackground);
    // Qt keeps child widgets in stacking order, lowest first, so painting them in turn builds up
    // the picture.
    for (QWidget* sibling : window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (sibling == cover) break; // the views above the cover are in front of the banner
        if (!sibling->isVisible() || sibling->isWindow() || !sibling->geometry().intersects(area)) continue;
        // A sibling at (100, 40) with the area at (120, 60) is drawn at (-20, -20); what falls
        // outside the image is cut off.
        sibling->render(&behind, sibling->geometry().topLeft() - area.topLeft(), QRegion(),
                        QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
    // A box blur of about 8 points: shrunk smoothly and drawn back enlarged.
    const QSize small((area.width() + 7) / 8, (area.height() + 7) / 8);
    // The small size is rounded up and so at least 1 each way: 301 pixels become 38.
    const QImage blurred = behind.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    painter.save();
    painter.setClipPath(clip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(panel, blurred);
    painter.restore();
}

// Paints from back to front: shadow, blurred backdrop, fill, pattern, border. The backdrop shows
// through only as far as the fill's opacity is below 1.
void KwMessageBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF panel = GetPanelRect();
    QPainterPath path;
    path.addRoundedRect(panel, radius_, radius_);

    if (spec_.shadowWidth > 0 && shadowColor_.isValid()) {
        const qreal scale = std::max<qreal>(1, devicePixelRatioF());
        // The silhouette is made in device pixels, so the shadow keeps its detail on dense
        // screens.
        QImage shape(QSize(int(std::ceil(panel.width() * scale)), int(std::ceil(panel.height() * scale))),
                     QImage::Format_ARGB32_Premultiplied);
        shape.fill(Qt::transparent);
        {
            QPainter p(&shape);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(scale, scale);
            p.fillPath(path.translated(-panel.topLeft()), Qt::black);
        }
        QColor color = shadowColor_;
        color.setAlphaF(color.alphaF() * 0.85f);
        // In device pixels as well: width 2 at scale 2 gives 8. The margin is divided by the scale
        // to get back to points.
        const qreal blur = spec_.shadowWidth * 2 * scale;
        QImage shadow = KwShadow_MakeShadowImage(shape, blur, color);
        const qreal offset = KwShadow_Margin(blur) / scale;
        shadow.setDevicePixelRatio(scale);
        painter.drawImage(panel.topLeft() - QPointF(offset, offset), shadow);
    }

    if (spec_.blur) PaintBlurredBackdrop(painter, path);
    painter.fillPath(path, GetFillColor());
    PaintPattern(painter, path);
    if (borderWidth_ > 0 && borderColor_.isValid()) {
        QPainterPath inner;
        // A pen is centred on its path. Moving the path in by half the width puts the border's
        // outer edge on the panel's edge: width 2 and radius 3 use an inset of 1 and radius 2.
        const qreal half = borderWidth_ / 2;
        inner.addRoundedRect(panel.adjusted(half, half, -half, -half), std::max<qreal>(0, radius_ - half),
                             std::max<qreal>(0, radius_ - half));
        painter.setPen(QPen(borderColor_, borderWidth_));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(inner);
    }
}

KwMessageBanner* KwApp_PresentMessageBanner(const KwStr& description, KwMessageBannerCallback callback)
{
    // The old banner goes at once, without its exit animation. This must come before the new cover
    // is presented, because RemoveBanner dismisses a cover.
    if (QPointer<KwMessageBanner> old = messageBanner) {
        messageBanner = nullptr;
        RemoveBanner(old);
    }
    const KwMessageBannerSpec spec = KwMessageBannerSpec::FromDescription(description);

    // A modal banner passes an invalid colour, leaving the choice to the cover; others ask for a
    // transparent one.
    KwScreenCoverPage* cover = KwApp_PresentScreenCover(spec.modal ? QColor() : QColor(Qt::transparent));
    if (!cover) {
        KwPrint("[KwMessageBanner] no window to show \"%@\" in", spec.title);
        return nullptr;
    }
    auto* banner = new KwMessageBanner(spec, cover);
    for (QPushButton* button : banner->GetButtons()) {
        const long long tag = button->property("kwTag").toLongLong();
        // The banner is the connection's context, so the connection ends with it. Tag and callback
        // are captured by value because this function has returned by the time of a click.
        QObject::connect(button, &QPushButton::clicked, banner, [callback, tag] {
            KwRunAtQtEdge("KwMessageBanner button", [&] {
                if (callback) callback(tag);
            });
        });
    }
    KwApp_SuspendUIAnimations(false);
    PlaceBanner(banner, cover);
    KwApp_ResumeUIAnimations(false);
    banner->show();
    banner->raise();
    // Must be set before the lifetime task runs, as LeaveBanner compares against it.
    messageBanner = banner;

    // The entrance, then the scale.
    KwViewProps::SetScale(banner, 1);
    const QString& animation = banner->GetAnimation();
    if (animation == QLatin1String("DROP")) {
        KwApp_AnimateViewFromAbove(banner, 0.2, true, nullptr);
    } else if (animation == QLatin1String("POP")) {
        KwApp_AnimateViewPop(banner, 0.4, true, nullptr);
        // LeaveBanner reads the animation when the time is up, so a banner that popped in fades
        // out.
        banner->SetAnimation(QStringLiteral("FADE"));
    } else if (animation == QLatin1String("FADE")) {
        KwApp_AnimateView(banner, 0.2, 0, 1, float(KW_UNSET), float(KW_UNSET), float(KW_UNSET),
                          float(KW_UNSET), float(KW_UNSET), float(KW_UNSET), nullptr);
    }
    // Set after the entrance has been started at scale 1.
    KwViewProps::SetScale(banner, spec.scale);
    banner->update();
    cover->update();

    // A lifetime of 0 creates no task, so the banner stays until another replaces it. The task
    // holds a guarded pointer, which turns null if the banner is destroyed earlier.
    if (spec.lifetime != 0) {
        QPointer<KwMessageBanner> leaving(banner);
        _KwAsyncCreateTask("KwMessageBanner lifetime", __FILE__, __LINE__, "MAIN-QUEUE", spec.lifetime, false,
                           true, [leaving] { LeaveBanner(leaving); });
    }
    return banner;
}

KwMessageBanner* KwApp_GetMessageBanner()
{
    return messageBanner.data();
}
