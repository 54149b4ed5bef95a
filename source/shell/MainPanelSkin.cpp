// The application's own skin rules: the skin fonts and fallback colours, and the pass over a page's
// views that colours tables, cells, text fields, labels and buttons with the named skin colours and fonts
// and centres small views in their table cells. The decisions are PageSkinRules'.

#include "MainPanel.h"
#include "PageSkinRules.h"

#include "appkit/KwAppPageFacts.h"
#include "appkit/KwSkin.h"
#include "appkit/KwSkinFonts.h"
#include "appkit/KwTexter.h"
#include "appkit/KwViewDecoration.h"
#include "appkit/KwViewProps.h"
#include "appkit/KwViewTree.h"
#include "core/KwDefs.h"
#include "core/KwMainThread.h"
#include "imaging/KwSystemFonts.h"
#include "media/ImageMetadataPanel.h"
#include "widgets/KwTableCell.h"
#include "widgets/KwTableView.h"

#include <QtGui/QFontDatabase>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <atomic>

using PageSkinRules::LabelRole;

namespace {

std::atomic<int> gSkinPassDepth{0};

QColor SkinColor(const char* name)
{
    return KwApp_MakeColor(name, float(KW_UNSET));
}

bool IsTextView(const QWidget* view)
{
    return KwTexter::IsUITextView(view);
}

bool IsPlainLabel(const QWidget* view)
{
    const auto* label = qobject_cast<const QLabel*>(view);
    return label && label->pixmap().isNull();
}

bool IsInsideControl(const QWidget* view)
{
    for (const QWidget* w = view ? view->parentWidget() : nullptr; w; w = w->parentWidget())
        if (KwViewProps::IsControl(w)) return true;
    return false;
}

// The table or collection cell that holds the view: the page framework's answer, else the nearest
// table cell widget above it.
QWidget* ParentCell(const QWidget* view)
{
    if (!view) return nullptr;
    if (QWidget* cell = KwAppPageFacts::Get().parentTableCell(view)) return cell;
    for (QWidget* w = view->parentWidget(); w; w = w->parentWidget())
        if (qobject_cast<KwTableCell*>(w)) return w;
    return nullptr;
}

// The view's frame in the cell's coordinates.
QRectF FrameInCell(const QWidget* view, const QWidget* cell)
{
    const QRectF frame = KwViewProps::Frame(view);
    const QWidget* parent = view->parentWidget();
    if (!parent || parent == cell) return frame;
    return frame.translated(QPointF(parent->mapTo(cell, QPoint(0, 0))));
}

// Moves the view to y in the cell, keeping its x, width and height.
void PlaceInCell(QWidget* view, const QWidget* cell, double y)
{
    const QRectF frame = KwViewProps::Frame(view);
    const double offset = FrameInCell(view, cell).y() - frame.y();
    KwViewProps::SetFrame(view, QRectF(frame.x(), y - offset, frame.width(), frame.height()));
}

void SetInputBackground(QWidget* view, const QColor& color)
{
    QPalette palette = view->palette();
    palette.setColor(QPalette::Base, color);
    view->setPalette(palette);
    KwViewProps::SetBackgroundColor(view, color);
}

bool IsExcludedPage(const QWidget* page)
{
    // System pickers and share sheets dress themselves; the tag picker keeps its own look.
    static const char* const kExcluded[] = {"TSCatalystTagPicker", "QFileDialog", "QColorDialog",
                                            "QFontDialog"};
    for (const char* name : kExcluded)
        if (page->inherits(name)) return true;
    return false;
}

// The label's font and colour for its role in the cell.
void SkinCellLabel(QLabel* label, QWidget* cell)
{
    // The decision reads the label's own font, the one it had before the first pass gave it a skin font,
    // so that passing again gives the same role.
    static const char* const kOwnFont = "kwSkinOwnFont";
    if (!label->property(kOwnFont).isValid()) label->setProperty(kOwnFont, label->font());
    const QFont own = label->property(kOwnFont).value<QFont>();
    PageSkinRules::LabelFacts facts;
    facts.cellWidth = cell->width();
    facts.frame = FrameInCell(label, cell);
    facts.centred = (label->alignment() & Qt::AlignHCenter) != 0;
    facts.italic = own.italic();
    facts.fontSize = KwSkinFonts::GetPixelSize(own);
    facts.tag = KwViewProps::Tag(label);
    const LabelRole role = PageSkinRules::ChooseLabelRole(facts);
    const QFont font = KwSkinFonts::GetFont(PageSkinRules::RoleFontName(role));
    KwApp_SetViewFont(label, &font, SkinColor(PageSkinRules::RoleColorName(role)), 0);
}

// One view of the pass; the answer says whether to go into its subviews.
bool SkinView(QWidget* view, QWidget* page)
{
    if (!view) return false;
    if (auto* table = qobject_cast<KwTableView*>(view)) {
        // The metadata page embedded in the information tab styles its own table.
        const auto* owner = dynamic_cast<const QObject*>(table->GetSource());
        if (owner && owner->inherits("ImageMetadataPanel") &&
            owner->property("catalystEmbeddedInInfoTab").toBool())
            return false;
    }
    if (!KwApp_IsViewSkinable(view)) return false;

    if (qobject_cast<KwTableView*>(view) || qobject_cast<QAbstractItemView*>(view)) {
        const QColor paper = SkinColor("#UI-PAPER-2");
        KwViewProps::SetBackgroundColor(view, paper);
        if (auto* area = qobject_cast<QAbstractScrollArea*>(view))
            KwViewProps::SetBackgroundColor(area->viewport(), paper);
        KwApp_SetViewOpaque(view, true);
        if (KwViewProps::Frame(view).x() > 3) KwApp_SetViewBorder(view, SkinColor("#UI-BORDER-COLOR"), 1, 5);
        if (auto* table = qobject_cast<KwTableView*>(view)) {
            if (QWidget* content = table->GetContentView()) KwViewProps::SetBackgroundColor(content, paper);
            table->keyboardDismissMode = 1;
            table->allowsSelection = true;
            table->allowsMultipleSelection = false;
            if (!table->GetSource())
                if (auto* source = dynamic_cast<KwTableViewSource*>(page)) table->SetSource(source);
        } else if (auto* items = qobject_cast<QAbstractItemView*>(view)) {
            items->setSelectionMode(QAbstractItemView::SingleSelection);
        }
        return true;
    }
    if (auto* cell = qobject_cast<KwTableCell*>(view)) {
        KwViewProps::SetBackgroundColor(cell, SkinColor("#UI-CELL-COLOR"));
        KwApp_SetViewOpaque(cell, true);
        if (QWidget* content = cell->GetContentView()) {
            KwViewProps::SetBackgroundColor(content, QColor(Qt::transparent));
            KwApp_SetViewOpaque(content, false);
        }
        return true;
    }
    if (auto* field = qobject_cast<QLineEdit*>(view)) {
        SetInputBackground(field, SkinColor("#UI-INPUT-BACK-COLOR"));
        KwApp_SetViewBorder(field, SkinColor("#UI-BORDER-COLOR"), 1, 5);
        const QFont font = KwSkinFonts::GetFont("#UI-INPUT-FONT");
        // The typed text in the skin's text colour, readable on the input background in both modes.
        KwApp_SetViewFont(field, &font, SkinColor("#UI-TEXT-COLOR"), 0);
        KwTexter(field).FitInputTextFontSize();
        MainPanel::CenterViewInItsCell(field);
        MainPanel::DebugSkinnedView(field);
        return false;
    }
    if (IsPlainLabel(view)) {
        auto* label = static_cast<QLabel*>(view);
        KwViewProps::SetBackgroundColor(label, QColor(Qt::transparent));
        KwApp_SetViewOpaque(label, false);
        if (QWidget* cell = ParentCell(label)) {
            SkinCellLabel(label, cell);
            MainPanel::CenterViewInItsCell(label);
        }
        MainPanel::DebugSkinnedView(label);
        return false;
    }
    if (auto* button = qobject_cast<QAbstractButton*>(view)) {
        const QRectF frame = KwViewProps::Frame(button);
        const QColor background = KwViewProps::BackgroundColor(button);
        if (frame.width() > 1.7 * frame.height() && background.isValid() && background.alphaF() == 1 &&
            !button->text().isEmpty()) {
            QColor edge(Qt::black);
            edge.setAlphaF(0.35f);
            KwApp_SetViewBorder(button, edge, 0.5f, KwApp_GetDefaultCornerRadius(frame.height()));
        }
    }
    if (KwViewProps::IsControl(view)) {
        MainPanel::CenterViewInItsCell(view);
        MainPanel::DebugSkinnedView(view);
        return false;
    }
    return true;
}

} // namespace

void MainPanel::OnInitSkin()
{
    // The condensed bold face serves the special and button fonts where the system has it.
    const QString face = QStringLiteral("HelveticaNeue-CondensedBold");
    if (QFontDatabase::families().contains(face)) {
        QFont font(face);
        font.setPointSizeF(17.5);
        KwApp_SetSkinFont("#UI-SPECIAL-FONT", font);
        KwApp_SetSkinFont("#UI-BUTTON-FONT", font);
    }
    KwApp_DefaultSkinColor("SKIN_COLOR_FILL", Qt::white);
    KwApp_DefaultSkinColor("SKIN_COLOR_TINT", QColor(0, 122, 255));
    KwApp_DefaultSkinColor("SKIN_COLOR_BLACK", Qt::black);
    KwApp_DefaultSkinColor("SKIN_COLOR_WHITE", Qt::white);
}

void MainPanel::OnSkinPage(QWidget* page)
{
    KW_ASSERT_MAIN_THREAD();
    // Only the outermost pass works: a layout caused by the pass comes back here.
    struct Depth
    {
        Depth() { outermost = ++gSkinPassDepth == 1; }
        ~Depth() { --gSkinPassDepth; }
        bool outermost = false;
    } depth;
    if (!depth.outermost || !page || IsExcludedPage(page)) return;
    if (auto* metadata = qobject_cast<ImageMetadataPanel*>(page);
        metadata && metadata->catalystEmbeddedInInfoTab) {
        metadata->CatalystUpdateMetadataAppearance();
        return;
    }
    if (gMainPanel && page == gMainPanel && gMainPanel->IsBatchWatermarking()) return;

    const QColor tint = KwApp_GetColor("#UI-TINT", QColor());
    if (tint.isValid()) {
        if (gMainPanel) {
            if (QWidget* window = gMainPanel->window()) KwViewProps::SetTintColor(window, tint);
            KwViewProps::SetTintColor(gMainPanel, tint);
        }
        KwViewProps::SetTintColor(page, tint);
    }
    KwViewProps::SetBackgroundColor(page, SkinColor("#UI-PAPER-2"));
    KwApp_SetViewOpaque(page, true);
    KwApp_EachSubView(page, [page](QWidget* view) { return SkinView(view, page); });
}

bool MainPanel::CenterViewInItsCell(QWidget* view)
{
    QWidget* cell = ParentCell(view);
    if (!cell) return false;
    PageSkinRules::CentringFacts facts;
    facts.cellHeight = cell->height();
    facts.frame = FrameInCell(view, cell);
    facts.textView = IsTextView(view);
    const auto* label = qobject_cast<const QLabel*>(view);
    facts.fixedLineLabel = label && !label->wordWrap();
    facts.insideControl = facts.fixedLineLabel && IsInsideControl(view);
    QWidget* partner = nullptr;
    if (facts.fixedLineLabel && !facts.insideControl && view->parentWidget()) {
        for (QWidget* other : KwApp_GetSubViews(view->parentWidget())) {
            const auto* otherLabel = qobject_cast<const QLabel*>(other);
            if (other == view || !otherLabel || otherLabel->wordWrap() || !KwApp_IsViewSkinable(other) ||
                IsInsideControl(other))
                continue;
            if (!PageSkinRules::IsPartnerFrame(KwViewProps::Frame(view), KwViewProps::Frame(other))) continue;
            partner = other;
            facts.partner = FrameInCell(other, cell);
            break;
        }
    }
    const PageSkinRules::Centring centring = PageSkinRules::CentreInCell(facts);
    if (centring.y) PlaceInCell(view, cell, *centring.y);
    if (centring.partnerY && partner) PlaceInCell(partner, cell, *centring.partnerY);
    return centring.positioned;
}

void MainPanel::DebugSkinnedView(QWidget*) {}

// ---- View initialisers

void MainPanel::InitViewAppearance(QWidget*) {}

void MainPanel::InitLabelView(QLabel* label)
{
    if (!label) return;
    KwApp_PrepareView(label, [](QWidget*) {});
    const int tag = KwViewProps::Tag(label);
    if (tag < 0 || tag > 1000) return;
    const double x = KwViewProps::Frame(label).x();
    std::optional<QFont> font;
    if (!label->isEnabled() && x > 12 && x < 250) {
        font = gSystemFonts.GetFontOfType(10, 1, nullptr);
        KwViewProps::SetAlpha(label, 0.9f);
    } else if (!label->isEnabled() && x > 250) {
        font = gSystemFonts.GetFontOfType(8, 1, nullptr);
        KwViewProps::SetAlpha(label, 0.9f);
    } else if (label->alignment() & Qt::AlignHCenter) {
        font = gSystemFonts.GetFontOfType(5, 1, nullptr);
    } else if (KwViewProps::Frame(label).right() >= width() / 2.0) {
        font = gSystemFonts.GetFontOfType(0, 1, nullptr);
    }
    if (font) label->setFont(*font);
    label->setAttribute(Qt::WA_TransparentForMouseEvents, true);
}

void MainPanel::InitButtonView(QAbstractButton* button)
{
    if (!button) return;
    const int tag = KwViewProps::Tag(button);
    // Only buttons that draw their own look (not the platform's framed push buttons).
    const auto* push = qobject_cast<const QPushButton*>(button);
    const bool custom = !push || push->isFlat();
    if (!custom || tag < 0 || tag == 99 || tag == 100 || button->width() < 16) return;
    InitRoundedView(button);
    if (std::optional<QFont> font = gSystemFonts.GetFontOfType(14, 1, nullptr)) button->setFont(*font);
}

void MainPanel::InitTextFieldView(QLineEdit* field)
{
    if (!field) return;
    // The field's smallest font when it shrinks its text ("minimumFontSize", 0 when not set).
    const bool small = field->property("minimumFontSize").toDouble() <= 10;
    if (std::optional<QFont> font = gSystemFonts.GetFontOfType(small ? 16 : 15, 1, nullptr))
        field->setFont(*font);
    KwTexter(field).FitInputTextFontSize();
}

void MainPanel::InitTextView(QWidget* textView)
{
    // Touches and scroll-to-top have no desktop form: a text view needs nothing here.
    (void)textView;
}

void MainPanel::InitImageView(QLabel* imageView)
{
    if (!imageView) return;
    const int tag = KwViewProps::Tag(imageView);
    if (imageView->width() >= 32 && KwViewProps::Alpha(imageView) >= 0.85f && tag != 1 && tag >= 0)
        InitRoundedView(imageView);
}

void MainPanel::InitTableView(QWidget* tableView)
{
    if (tableView && KwViewProps::Frame(tableView).x() > 0) InitRoundedView(tableView);
}

void MainPanel::InitRoundedView(QWidget* view)
{
    if (view) KwApp_SetViewBorder(view, SkinColor("#UI-BORDER-COLOR"), 1, 4);
}
