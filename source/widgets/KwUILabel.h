#pragma once
#include "core/KwService.h"

#include <QtCore/QPointer>
#include <QtWidgets/QLabel>
#include <functional>

class QTimer;

// A label that can place its text at the top or bottom of its box and offer its text for copying: a tap
// (or, in a table cell whose table selects rows, a long press) flashes the label and opens the shared edit
// menu with Copy and Cancel. Copy puts the label's text (with a caption or value beside it on the same line
// of a table cell: "caption: value") on the clipboard and tells the delegate. Main thread only.
class KwUILabel : public QLabel
{
    Q_OBJECT
public:
    using AppearanceCallback = std::function<void(KwUILabel* label)>;
    class Delegate
    {
    public:
        virtual ~Delegate() = default;
        virtual void OnTextCopied(const QString& text) = 0;
    };
    enum VerticalAlignment
    {
        AlignMiddle = 0,
        AlignTop = 1,
        AlignBottom = 2,
        AlignDefault = 3, // the class-wide default
    };
    enum TouchMode
    {
        TouchNone = 0,
        TouchTap = 1,
        TouchLongPress = 2,
    };

    explicit KwUILabel(QWidget* parent = nullptr);
    explicit KwUILabel(const QString& text, QWidget* parent = nullptr);

    // Installs gLabelClassAppearance (null: the default, which does nothing).
    static void SetClassAppearanceCallback(void (*callback)(KwUILabel* label));
    void SetAppearanceCallback(AppearanceCallback callback);
    static void SetClassVerticalAlignment(int alignment);
    void SetVerticalAlignment(int alignment);
    int GetVerticalAlignment() const;
    int verticalAlignment() const { return verticalAlignment_; }

    // Prepares the label (run 0.1 s after it is made): height to whole points, the appearance callback,
    // and the touch mode.
    virtual void InitLabel();
    // Sets the touch mode 0.1 s later.
    void MakeLabelTouchable(int mode);
    int GetTouchMode() const { return touchMode_; }

    // Opens the menu at the point (x centred on it); false when it closed a menu or had nothing to offer.
    bool ShowPopUpMenu(QPoint point);
    void HidePopupMenu(bool flash);
    bool IsPopupMenuShown() const;
    QList<QAction*> GetPopUpMenuItems();
    void OnCopyMenuItem();
    void OnCancelMenuItem();
    // The text Copy takes; null when there is none.
    virtual QString GetTextToCopy() const;
    void PlayTouchAnimation();
    bool IsFlashing() const { return flashing_; }

    void SetDelegate(Delegate* delegate) { delegate_ = delegate; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Init();
    void ApplyTouchMode(int mode);

    AppearanceCallback appearanceCallback_;
    int verticalAlignment_ = AlignDefault;
    int touchMode_ = TouchNone;
    Delegate* delegate_ = nullptr;
    QTimer* longPress_ = nullptr;
    QPoint pressPoint_;
    bool pressed_ = false;
    bool flashing_ = false;
};

// Pinch zoom of a text view's font between two sizes (8 and 42 points unless set): Ctrl + wheel and a
// touchpad pinch grow or shrink the font by one point per step.
void KwApp_SetTextViewZoomEnabled(QWidget* textView, bool enabled);
bool KwApp_IsTextViewZoomEnabled(const QWidget* textView);
void KwApp_SetTextViewFontSizeLimits(QWidget* textView, float minSize, float maxSize);
// One step of the zoom: grows for a positive velocity, else shrinks, within the limits.
void KwApp_PinchTextView(QWidget* textView, double velocity);

// A container that lets clicks through except where one of its shown, opaque, enabled children lies.
class KwUITouchThroughView : public QWidget
{
    Q_OBJECT
public:
    explicit KwUITouchThroughView(QWidget* parent = nullptr);
    bool PointInside(QPoint point) const;
    // Makes the click area the children's again (done on every child change).
    void UpdateTouchArea();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The appearance every label of the class takes when it has none of its own (SetAppearanceCallback) and a
// tag of 0 or more: called once on the main thread, 0.1 s after the label is made. Nothing by default.
using KwUILabelAppearanceHook = void (*)(KwUILabel* label);
extern KwService<KwUILabelAppearanceHook> gLabelClassAppearance;
