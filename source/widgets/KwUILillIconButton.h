#pragma once
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtWidgets/QAbstractButton>
#include <functional>

// A small square button with one icon beside a control of a page, which shows or hides itself by asking a
// state block: YES slides it in to its home x, NO slides it out to the left of it. A press plays the
// feedback, spins the icon once about its vertical axis, then runs the tap block and asks the state again.
// A shown button can pulse rings around itself. Layouts may hold a plain icon-only button or image label
// that Upgrade turns into an icon button. Main thread only.
class KwUILillIconButton : public QAbstractButton
{
    Q_OBJECT
public:
    using StateJob = std::function<bool(KwUILillIconButton* button)>;
    using TapJob = std::function<void(KwUILillIconButton* button)>;
    using InitJob = std::function<void(KwUILillIconButton* button)>;

    explicit KwUILillIconButton(QWidget* parent = nullptr);

    static KwUILillIconButton* New(const QImage& icon, InitJob initJob, StateJob stateJob, TapJob tapJob,
                                   QWidget* parent = nullptr);
    static KwUILillIconButton* NewClearButton(StateJob stateJob, TapJob tapJob, QWidget* parent = nullptr);
    static KwUILillIconButton* NewTrashButton(StateJob stateJob, TapJob tapJob, QWidget* parent = nullptr);
    static KwUILillIconButton* NewWarningButton(StateJob stateJob, TapJob tapJob, QWidget* parent = nullptr);
    static KwUILillIconButton* NewExportButton(StateJob stateJob, TapJob tapJob, QWidget* parent = nullptr);
    // Run with every button at the end of InitDefaults.
    static void SetInitJob(InitJob job);

    // A view a layout can hold in place of an icon button: an icon button without a state block, an
    // icon-only button or an image label, nearly square, 12 to 64 points high, with an image of 12 to 128
    // whole points a side, and not inside another control.
    static bool IsUpgradeable(QWidget* view);
    static KwUILillIconButton* Upgrade(QWidget* view);
    // Upgrades every upgradeable view under the view; answers the number of views visited.
    static int UpgradeAll(QWidget* view);

    void InitDefaults();
    void SetIcon(const QImage& image);
    void SetAppIcon(const QString& name);
    void SetClearIcon();
    void SetWarningIcon();
    void SetTrashIcon();
    void SetImportIcon();
    void SetExportIcon();
    void SetIconTint(const QColor& color);
    void SetIconSize(float size);
    void SetExtraSize(float size);
    void SetHomeX(float x);
    void Layout();
    void SetUpdateJob(StateJob job);
    void Update();
    void UpdateAfter(double seconds);
    void UpdateWanted() { Update(); }
    void SetTapJob(TapJob job) { tapJob = std::move(job); }
    void SetTapSound(double code) { tapSoundId = code; }
    void OnTap();
    bool SnapHome(bool home);
    bool SlideHome(bool home);
    void SlideIn();
    void SlideOut();
    void FadeOut();
    void FadeIn() {}
    void Wink(std::function<void()> block = {});
    void Ping();
    void SetPingColor(const QColor& color);
    void SetPingMode(bool on) { pulseWhenShown = on; }
    static double GetAnimDuration(float nominal);

    // Shown: takes input and is not hidden.
    bool IsShown() const { return interactive_ && !isHidden(); }
    bool IsInteractive() const { return interactive_; }
    const QImage& GetIcon() const { return icon_; }
    double GetTapSoundId() const { return tapSoundId; }
    bool HasStateJob() const { return bool(stateJob); }

    float iconSize = 21;
    float extraSize = 21;
    float edgeOffset = 0.05f;
    bool pulseWhenShown = false;
    QColor pulseColor;
    StateJob stateJob;
    TapJob tapJob;
    double tapSoundId = 234487808.0;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void SetInteractive(bool on);
    void SetBuiltInIcon(const char* name, bool monochrome, const QColor& tone);

    QImage icon_;
    QColor tint_;
    bool interactive_ = false;
    bool pressConnected_ = false;
    bool layingOut_ = false;
    int updateDepth_ = 0;
};
