#pragma once

#include <QtCore/QAbstractAnimation>
#include <QtCore/QPointer>
#include <QtGui/QColor>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSlider>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QWidget>

#include <cstdint>
#include <functional>

class QButtonGroup;
class QToolButton;

// The controls of the editor pages. Each can tell whether the user is working it right now (tracked):
// a slider while its handle is held, a segmented control and a switch while their tap is handled. The
// page's value sync reads a tracked control into the record and sets every other one from it.

// A slider over floats between a minimum and a maximum (10,000 steps between them), with an integer tag
// (555 whole numbers, 888 percent of the maximum).
class EditorSlider : public QSlider
{
    Q_OBJECT

public:
    static constexpr int kSteps = 10000;
    explicit EditorSlider(QWidget* parent = nullptr);
    void SetRange(float minimum, float maximum);
    float Minimum() const { return minimum_; }
    float Maximum() const { return maximum_; }
    float Value() const;
    // Sets the value without sending value changes.
    void SetValue(float value);
    bool IsTracked() const { return isSliderDown(); }
    int Tag() const { return tag_; }
    void SetTag(int tag) { tag_ = tag; }

private:
    float minimum_ = 0, maximum_ = 1;
    int tag_ = 0;
};

// A row of segments of which one is selected. A press selects the segment under it at once; a press held
// for kHoldToTrack seconds tells the page that the user holds the control (HoldBegan), and the end of the
// press tells it too (PressEnded). The hold is timed by Qt's animation timer, so the animation clock of
// the tests moves it.
class EditorSegments : public QWidget
{
    Q_OBJECT

public:
    static constexpr double kHoldToTrack = 0.25;
    explicit EditorSegments(const QStringList& titles, QWidget* parent = nullptr);
    int Count() const;
    int SelectedIndex() const;
    // Selects the segment without telling anyone (an index outside the segments selects none).
    void SetSelectedIndex(int index);
    // Tracked while a tap is handled or a press is down.
    bool IsTracked() const { return tracked_ || pressed_; }
    QAbstractButton* Segment(int index) const;
    // The segments wrap onto more lines where the control is too narrow to hold them side by side (the
    // control then has a height for each width).
    void WrapSegments();

    // A press is down on the control.
    bool IsPressed() const { return pressed_; }

signals:
    // The user chose a segment; the control is tracked while this runs.
    void SegmentTapped(int index);
    // The press has been held kHoldToTrack seconds.
    void HoldBegan();
    // The press ended (released or cancelled).
    void PressEnded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A press began on the segment (already selected) and ended; subclasses add to them.
    virtual void OnPressBegan(int index);
    virtual void OnPressEnded();

private:
    QButtonGroup* group_ = nullptr;
    bool tracked_ = false;
    bool pressed_ = false;
    QPointer<QAbstractAnimation> hold_;
};

// The segmented control of an effect choice (the relief): held for kHoldToHide seconds it hides itself
// and lets the canvas show the watermark, until the press ends.
class EffectControl : public EditorSegments
{
    Q_OBJECT

public:
    static constexpr double kHoldToHide = 0.15;
    using EditorSegments::EditorSegments;
    // A press is down.
    bool touchDown = false;

protected:
    void OnPressBegan(int index) override;
    void OnPressEnded() override;
    // How long a press is held before the control hides itself.
    double hideAfter_ = kHoldToHide;

private:
    QPointer<QAbstractAnimation> hide_;
    bool hidden_ = false;
};

// Runs the job after the seconds, timed by Qt's animation timer (so the animation clock moves it); the
// returned animation stops the wait when stopped. Owned by the owner.
QAbstractAnimation* EditorControls_After(QObject* owner, double seconds, std::function<void()> job);

// The icon of a mirror switch: turns about its axis ('H' about the vertical axis, 'V' about the
// horizontal one) by an angle, shown as a squash about its centre; at -pi it shows mirrored.
class EditorFlipIcon : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(double turn READ Turn WRITE SetTurn)

public:
    EditorFlipIcon(const QString& text, char axis, QWidget* parent = nullptr);
    double Turn() const { return turn_; }
    void SetTurn(double turn);
    char Axis() const { return axis_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char axis_;
    double turn_ = 0;
};

// A switch (a check box) that is tracked while the user's toggle is handled.
class EditorSwitch : public QCheckBox
{
    Q_OBJECT

public:
    explicit EditorSwitch(QWidget* parent = nullptr);
    bool IsTracked() const { return tracked_; }

signals:
    void SwitchToggled(bool on);

protected:
    // The whole control takes the click, not only its box.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    bool tracked_ = false;
};

// A switch named for the page's wiring (the page's own change handler, not the generic one, follows it).
EditorSwitch* EditorControls_NewSwitch(const char* name);
// A flat "↺" button that sets a field back to its default; hidden until the field differs from it.
QToolButton* EditorControls_NewResetButton(const char* name, bool hidden = true);

// A switch that previews its other state while it is held. A click toggles it as any switch; held, after
// kHoldToReveal seconds the canvas is revealed and kHoldToFlip seconds later the switch flips and hands
// its state to the page (ApplyPreview); the release flips a previewed switch back, hands that state to
// the page again and ends the reveal, so a hold never changes the setting. The view's tag is 1 while a
// press may still flip the switch, 0 otherwise. The waits are timed by Qt's animation timer (the tests'
// animation clock moves them).
class EditorPreviewSwitch : public EditorSwitch
{
    Q_OBJECT

public:
    static constexpr double kHoldToReveal = 0.2, kHoldToFlip = 0.2;
    using EditorSwitch::EditorSwitch;
    bool IsPreviewing() const { return previewed_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // The switch's shown state goes to the page: at the preview's flip and when it flips back.
    virtual void ApplyPreview() {}
    // The press is over (the preview undone, or the click's toggle handled), before the reveal ends.
    virtual void OnPressFinished() {}

private:
    // The press ended (released, or cut short when the switch went away).
    void EndPress(QMouseEvent* release);

    QPointer<QAbstractAnimation> wait_;
    bool pressed_ = false, revealed_ = false, previewed_ = false;
};

// The mirror switches of the editors (the picture editors' flip row and the crop's mirror row): held,
// they show the watermark mirrored the other way until released; the edited page applies each state
// through OnFlipSwitch.
class FlipImageSwitch : public EditorPreviewSwitch
{
    Q_OBJECT

public:
    using EditorPreviewSwitch::EditorPreviewSwitch;

protected:
    void ApplyPreview() override;
    void OnPressFinished() override;
};

// The colour swatch of the whole interface: the colour rows of the editors and the swatches of the colour
// page. It paints one opaque colour (components 0 to 1) with a thin border, a ring while it is selected
// (it shows the same colour as another swatch) and, while disabled, the mark of an empty swatch over its
// colour. A press that ends anywhere, also beside the swatch, sends clicked() once: the colour page
// counts a click that arrives while the swatch is down as the user's own tap.
class PickColorButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit PickColorButton(QWidget* parent = nullptr);
    void SetRGB(float r, float g, float b);
    void GetRGB(float* r, float* g, float* b) const;
    QColor GetColor() const;
    // Selected exactly when both swatches show the same colour; never when the other swatch or its
    // parent is hidden (or there is none).
    void SelectIfEqualTo(const PickColorButton* other);
    void SetSelected(bool selected);
    bool IsSelected() const { return selected_; }
    // The empty mark of a disabled swatch in a light grey (0.9) rather than the usual one (0.5).
    void SetLightEmptyMark(bool light);
    QSize sizeHint() const override { return QSize(28, 28); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    float r_ = 0, g_ = 0, b_ = 0;
    bool selected_ = false;
    bool lightMark_ = false;
};
