#pragma once

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

class QLabel;
class KwTableView;

// Insets of a cell's separator line and layout margins, in points.
struct KwCellInsets
{
    float top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const KwCellInsets&) const = default;
};

// The tag of the separator line under a cell (the search bar's line carries it too).
inline constexpr int32_t kKwSeparatorTag = 0x53455041; // 'SEPA'

// One row of a table: a content view that fills the cell and holds what the row shows, optional text and
// detail labels (made on first use), a background view shown behind the content while the row is
// highlighted or selected, and the separator and indentation values of the row. Highlighting and
// selection only show or hide the background view: the content's own views keep their colours. Main
// thread.
class KwTableCell : public QWidget
{
    Q_OBJECT

public:
    enum class Style
    {
        Default = 0, // a text label across the row
        Value1 = 1,  // the text label on the left, the detail label on the right
    };

    explicit KwTableCell(Style style = Style::Default, const QString& reuseIdentifier = QString(),
                         QWidget* parent = nullptr);

    Style GetStyle() const { return style_; }
    const QString& GetReuseIdentifier() const { return reuseIdentifier_; }
    QWidget* GetContentView() const { return content_; }
    QLabel* GetTextLabel();
    // Null for the default style.
    QLabel* GetDetailTextLabel();

    bool IsHighlighted() const { return highlighted_; }
    bool IsSelected() const { return selected_; }
    void SetHighlighted(bool on, bool animated);
    void SetSelected(bool on, bool animated);
    // The view behind the content while highlighted or selected; the cell owns it. Null for none.
    QWidget* GetSelectedBackgroundView() const { return selectedBackground_; }
    void SetSelectedBackgroundView(QWidget* view);

    // A static cell belongs to its page's declared content: the table hides it when it leaves, never
    // deletes or reuses it.
    bool IsStatic() const { return static_; }
    void SetStatic(bool on) { static_ = on; }

    KwCellInsets separatorInset;
    KwCellInsets layoutMargins{0, 16, 0, 16};
    bool preservesSuperviewLayoutMargins = true;
    float indentationWidth = 10;
    int indentationLevel = 0;

    // The table showing the cell, or null.
    KwTableView* GetTableView() const { return table_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    friend class KwTableView;
    void LayoutLabels();
    void ShowSelectedBackground(bool animated);

    Style style_;
    QString reuseIdentifier_;
    QWidget* content_ = nullptr;
    QLabel* text_ = nullptr;
    QLabel* detail_ = nullptr;
    QWidget* selectedBackground_ = nullptr;
    bool highlighted_ = false;
    bool selected_ = false;
    bool static_ = false;
    QPointer<KwTableView> table_;
};
