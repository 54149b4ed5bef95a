#pragma once
#include "appkit/KwPage.h"
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtGui/QImage>
#include <QtWidgets/QAbstractButton>
#include <cstdint>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QScrollArea;

// One action a picker offers: title, icon, enabled flag and the block that performs it.
class KwUIAction
{
public:
    using Perform = std::function<void()>;
    // The icon is the application's icon of that name.
    static std::shared_ptr<KwUIAction> Create(const QString& title, const QString& iconName, bool isEnabled,
                                              Perform perform);
    static std::shared_ptr<KwUIAction> Create(const QString& title, const QString& iconName, Perform perform)
    {
        return Create(title, iconName, true, std::move(perform));
    }

    bool isEnabled = true;
    QString title;
    QImage image;
    Perform perform;
    QString tag;
};
using KwUIActionList = QList<std::shared_ptr<KwUIAction>>;

// The button of one action: in the grid a rounded tile with the icon and the title below it, in the list
// and the alert a row with the title and the icon and a separator line on top. A disabled action's button
// is faded and takes no presses.
class KwUIActionButton : public QAbstractButton
{
    Q_OBJECT
public:
    KwUIActionButton(std::shared_ptr<KwUIAction> action, QWidget* parent = nullptr);
    const std::shared_ptr<KwUIAction>& GetAction() const { return action_; }
    bool IsInitialized() const { return width() > 0; }
    // Where the parts go in the current picker's layout (the grid without a picker).
    QRectF GetImageFrame() const;
    QRectF GetTitleFrame() const;
    QRectF GetTileFrame() const; // the tile, or the separator line
    float GetAlpha() const;
    bool IsLit() const;
    void UpdateHighlight();
    void ScrollIntoView();
    // Runs the action: false for a disabled one.
    [[nodiscard]] bool PerformAction();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    std::shared_ptr<KwUIAction> action_;
    bool updating_ = false;
};

// A modal action sheet: the actions as buttons laid out as a grid (the arc too) or a list (the alert too),
// with an optional title, a cancel button below and an optional help button. It closes through the cancel
// button, a click outside it (unless the flags say otherwise) or the choice of an action, whose block runs
// after the picker has gone. One picker exists at a time. Main thread only.
class KwUIActionPicker : public KwPage
{
    Q_OBJECT
public:
    enum : uint32_t
    {
        LayoutGrid = 0x2,
        LayoutList = 0x4,
        LayoutAlert = 0x8,
        LayoutArc = 0x10,
        LayoutMask = 0x1E,
        FlagHasTitle = 0x40,
        FlagIconTint = 0x400,
        FlagNoOutsideCancel = 0x800,
    };
    // The sizes shared by every picker.
    static double PAGE_HEIGHT;     // 240
    static double PAGE_CORNER;     // 14
    static double ACTION_BUTTON_W; // 61
    static double ACTION_BUTTON_H; // 90
    static constexpr double LIST_ROW = 32;

    // Makes a new picker the current one (a current picker that is not going away is destroyed first).
    // Flags 0 or the unset value mean the class default.
    static KwUIActionPicker* Create(const KwUIActionList& actions, const QString& title = QString(),
                                    uint32_t flags = 0);
    static KwUIActionPicker* GetCurrent();
    static void SetDefaultFlags(uint32_t flags);
    static uint32_t GetDefaultFlags();

    ~KwUIActionPicker() override;

    void SetFlags(uint32_t flags);
    uint32_t GetFlags() const { return flags_; }
    void SetActions(const KwUIActionList& actions);
    const KwUIActionList& GetActions() const { return actions_; }
    void SetTitle(const QString& title);
    void SetLayout(uint32_t layout);
    // 2, 4, 8 or 16 (2 when no layout bit is set).
    uint32_t GetLayout() const;
    void SetHelpButtonIcon(const QString& iconName);
    void SetCancelButtonTitle(const QString& title);
    // The blocks run by any picker's action and cancel buttons, and by this picker's help button.
    static void SetActionButtonJob(std::function<void()> job);
    static void SetCancelButtonJob(std::function<void()> job);
    void SetHelpButtonJob(std::function<void()> job);
    void SetIconTintColor(const QColor& color);
    QColor GetIconTintColor() const;

    void CreateViews();
    bool AreViewsCreated() const { return rootView_ != nullptr; }
    void DestroyViews();
    // Places the main view and the buttons in the current layout.
    virtual void Layout();

    QWidget* GetRootView() const { return rootView_; }
    QWidget* GetMainView() const { return mainView_; }
    QScrollArea* GetScrollView() const { return scrollView_; }
    QPushButton* GetCancelButton() const { return cancelButton_; }
    QPushButton* GetHelpButton() const { return helpButton_; }
    QLabel* GetTitleLabel() const { return titleLabel_; }
    const QList<KwUIActionButton*>& GetActionButtons() const { return actionButtons_; }

    // Closes the current picker.
    static void DismissCurrent();
    void Dismiss(std::function<void()> completion = {});
    static bool IsCurrentUp();
    bool IsUp() const;
    static void DestroyCurrent();
    void Destroy();
    bool IsDismissing() const { return isDismissing_; }

    // Whether a press at the point of the root view lies outside the sheet (and so is an outside tap).
    bool IsOutside(QPoint point) const;
    void OnOutsideTap();
    void OnCancelButtonTap();
    void OnHelpButtonTap();
    void OnActionButtonTap(KwUIActionButton* button);

    void OnHidePage() override;
    void OnFreePage() override;

    // The grid: button frames in the scroll view, its content size and the column figures.
    struct GridLayout
    {
        int columns = 1;
        double pitch = 0, firstX = 0, firstY = 12;
        QRectF scrollFrame;
        QSizeF contentSize;
        QList<QRectF> frames;
    };
    static GridLayout LayoutGridFor(double mainWidth, double mainHeight, bool hasTitle, int count,
                                    double buttonWidth, double buttonHeight);
    // The list: how much the main view grows upwards for the rows (never above the top limit), then how much
    // it loses at the top so that only whole rows show.
    static double ListGrowth(int count, double scrollHeight, double room);
    static double ListTrim(double scrollHeight);

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    explicit KwUIActionPicker(QWidget* parent = nullptr);
    void resizeEvent(QResizeEvent* event) override;

private:
    void LayoutButtonsInGrid();
    void LayoutButtonsInList();
    void PlaceSheet();

    uint32_t flags_ = 0;
    KwUIActionList actions_;
    std::function<void()> helpButtonJob_;
    QString title_;
    QString cancelTitle_;
    QImage helpIcon_;
    QColor iconTint_;
    QWidget* rootView_ = nullptr;
    QWidget* mainView_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* helpButton_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    QScrollArea* scrollView_ = nullptr;
    QList<KwUIActionButton*> actionButtons_;
    bool isDismissing_ = false;
    bool destroying_ = false;
};
