#pragma once

#include "AppSettings.h"

#include <QtCore/QAbstractAnimation>
#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtWidgets/QDialog>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSlider;
class QStackedWidget;
class QTabBar;
class QToolButton;
class QVBoxLayout;

// The preferences window: a resizable window (at least 540 by 420) with a header bar (Defaults, the four
// tabs, the light/dark button, Done) over the tabs' cards. Each card edits one field of the settings
// record (AppSettingsPanel) or runs one desktop action; every change is written into the record and saved
// at once, and the controls are then refreshed from the record. One window at a time. Main thread.
class PreferencesWindow : public QDialog
{
    Q_OBJECT

public:
    // The numeric controls: a slider and a text box each.
    enum class Number
    {
        JpegQuality,
        ScanContrast,
        LoupeZoom,
        CheckersBrightness,
    };
    // A number's slider range (the settings' range of the field).
    static float Minimum(Number number);
    static float Maximum(Number number);
    // The text a box shows for a record value: quality and contrast as percentages, the checkers'
    // -1..1 as 0..100 %, the zoom as it is; at most two fraction digits.
    static QString TextForValue(Number number, float value);
    // The record value of typed text: the conversion back, clamped to the slider's range; text that
    // starts with no number gives 0 before the conversion.
    static float ValueForText(Number number, const QString& text);

    // The header's geometry for a window width: 52 high with the tabs on the buttons' row from 800 up,
    // else 96 with the tabs on a second row at y = 54. tabsWidth: the tabs' natural width.
    struct HeaderGeometry
    {
        int height = 52;
        QRect tabs;
    };
    static HeaderGeometry LayoutHeader(int width, int tabsWidth);

    explicit PreferencesWindow(QWidget* parent = nullptr);
    ~PreferencesWindow() override;

    // Opens the window over the parent, or brings the open one to the front; answers it.
    static PreferencesWindow* Open(QWidget* parent);
    // The open window, or null.
    static PreferencesWindow* Current();
    // Closes the open window (nothing without one).
    static void CloseCurrent();
    // Brings every light/dark control in step with the stored skin mode.
    static void SyncAllSunMoonControls();

    // Copies the record into every control and saves it. Re-entered calls (a control's update calling
    // back) return at once.
    void OnSettingsUpdated();
    // The tab shown (0 General, 1 Export, 2 Canvas & UI, 3 Advanced).
    void SwitchTab(int index);
    int GetTab() const;
    // Defaults and Reset Defaults…: asks first; the confirmation resets the record to the defaults.
    void OnResetToDefaultsButton();
    // Done: while a text box is being edited the click only commits it; otherwise the window closes.
    void OnDoneButton();
    void OnSunMoonToggle();

    // The controls, for the window's users and tests.
    QTabBar* GetTabBar() const { return tabs_; }
    QWidget* GetHeaderBar() const { return header_; }
    QWidget* GetTabPage(int index) const;
    QSlider* GetSlider(Number number) const { return sliders_.value(int(number)); }
    QLineEdit* GetTextBox(Number number) const { return boxes_.value(int(number)); }
    QLineEdit* GetExportFolderTextBox() const { return exportFolderTextBox_; }
    // The album box, rewritten from the record after an entry that was not kept as typed (empty, or not
    // a valid folder name), fades in while it shrinks from kAlbumBoxGrowth times its size to its size, in
    // kAlbumBoxAnimation seconds. True while it does.
    static constexpr double kAlbumBoxAnimation = 0.15, kAlbumBoxGrowth = 1.15;
    bool IsAlbumBoxAnimating() const
    {
        return albumBoxAnimation_ && albumBoxAnimation_->state() == QAbstractAnimation::Running;
    }
    // The box's drawn scale and opacity (1 and 1 when it does not animate).
    double AlbumBoxScale() const;
    double AlbumBoxOpacity() const;
    // A switch by its name (the record field's: "retinaPreviewSwitch" ...), or null.
    QCheckBox* GetSwitch(const QString& name) const { return switches_.value(name); }
    QAbstractButton* GetAppearanceButton(int mode) const; // -1 System, 0 Light, 1 Dark
    QAbstractButton* GetNavBarSizeButton(int size) const; // 0, 1, 2
    QToolButton* GetSunMoonButton() const { return sunMoonButton_; }
    QPushButton* GetDoneButton() const { return doneButton_; }
    QPushButton* GetDefaultsButton() const { return defaultsButton_; }
    // A button of a card by its title ("Check for Updates…", "Reset Defaults…" ...), or null.
    QAbstractButton* GetCardButton(const QString& title) const;
    // The record's defaults, taken when the window opened.
    const AppSettings& GetDefaultSettings() const { return defaultSettings_; }
    bool SettingsGotChanged() const { return settingsGotChanged_; }
    // The number of OnSettingsUpdated calls that did their work.
    int GetRefreshCount() const { return refreshCount_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Build();
    void BuildHeader();
    void BuildTabs();
    void LayoutTabs();
    QVBoxLayout* NewTab(const QString& name);
    void AddSection(QVBoxLayout* tab, const QString& title);
    QFrame* AddCard(QVBoxLayout* tab, const QString& title, const QString& description, QWidget* control);
    QCheckBox* NewSwitch(const QString& name, bool AppSettings::*field);
    QWidget* NewSliderBox(Number number);
    QPushButton* NewCardButton(const QString& title, int width);
    // The reset button's text in the skin's error red, deep enough to read on the button's face; again
    // at each change of skin.
    void DressResetButton();
    // Stores a change of the record, then refreshes the controls; nothing while they are being refreshed.
    void Change(const std::function<void(AppSettings&)>& change);
    void OnNumberSlider(Number number, int position);
    void OnNumberTyped(Number number);
    void OnExportFolderTyped();
    void OnLaunchAtLogin(bool on);
    void RefreshLaunchAtLogin();
    void RefreshSunMoon();
    // A text box has the keyboard focus (an entry is under way).
    QLineEdit* ActiveTextBox() const;
    // Moves the main page's checkers and veil over this window (while the brightness slider is held), or
    // back behind the canvas.
    void RevealCheckers(bool on);

    AppSettings defaultSettings_;
    bool settingsGotChanged_ = false;
    bool checkersRevealed_ = false;
    int updating_ = 0;
    int refreshCount_ = 0;
    QWidget* header_ = nullptr;
    QTabBar* tabs_ = nullptr;
    QPushButton *defaultsButton_ = nullptr, *doneButton_ = nullptr;
    QToolButton* sunMoonButton_ = nullptr;
    QToolButton* helpButton_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QList<QScrollArea*> tabPages_;
    QHash<QString, QCheckBox*> switches_;
    QHash<int, QSlider*> sliders_;
    QHash<int, QLineEdit*> boxes_;
    QLineEdit* exportFolderTextBox_ = nullptr;
    QPointer<QAbstractAnimation> albumBoxAnimation_;
    QButtonGroup *appearance_ = nullptr, *navBarSize_ = nullptr;
    QCheckBox* launchAtLogin_ = nullptr;
    QLabel* launchAtLoginDescription_ = nullptr;
    QCheckBox* photoTips_ = nullptr;
    QHash<QString, QAbstractButton*> cardButtons_;
};
