#pragma once

#include "TSLabRender.h"

#include "appkit/KwPage.h"

#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QtCore/QStringList>

#include <array>
#include <cstdint>
#include <memory>

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSlider;
class QThreadPool;
class QTimer;
class QVBoxLayout;

// The text effects lab: an experimental page that previews a relief (engraved or raised, optionally
// coloured) rendering of a sample text over the current photo. It changes nothing but its own saved
// experiment. The text editor opens it by its registered name "TSTextEffectsLab" with the properties
// labPhoto (QImage), labText, labFont and labColor, read when the page is first presented. Renders run
// one at a time on the page's own thread, 0.08 s after the last change; only the newest answer shows.
// Main thread.
class TSTextEffectsLab : public KwPage
{
public:
    static constexpr const char* kPageName = "TSTextEffectsLab";
    static constexpr const char* kCiTestOption = "--ts-effects-lab-ci-test";
    static constexpr int kSliderCount = 12;
    static constexpr int kRenderDelayMs = 80;

    // The controls with segments, by their order on the page.
    enum Choice
    {
        Preset,
        Surface,
        LetterFill,
        FontStyle,
        Background,
        Compare,
        ChoiceCount
    };

    explicit TSTextEffectsLab(QWidget* parent = nullptr);
    ~TSTextEffectsLab() override;

    // Starts from a photo (may be null), a text ("Tessaro+" when empty), a font (the bold system font of
    // 72 points when it has no family) and a colour (white 0.55 when invalid): preset 0, the saved
    // experiment (unless the process runs the lab's test), the background, a render.
    void Start(const QImage& photo, const QString& text, const QFont& font, const QColor& color);

    TSReliefRecipe recipe() const;
    QJsonObject savedRecipe() const;
    // Applies a saved experiment, stopping at the first check that fails.
    void restoreRecipe(const QJsonObject& saved);
    void setPreset(int index);
    void renderPreview();

    void onChange(QObject* sender);
    void onBackground();
    void onCompare();
    void onAdvanced();
    void onSave();
    void onReset();
    void onClose();

    // The caption of slider i at value.
    static QString Caption(int i, double value);

    // For tests: the controls and the state.
    QSlider* GetSlider(int i) const { return sliders_[size_t(i)]; }
    double GetValue(int i) const;
    void SetValue(int i, double value);
    QLabel* GetCaption(int i) const { return captions_[size_t(i)]; }
    QButtonGroup* GetChoice(Choice c) const { return choices_[size_t(c)]; }
    QLineEdit* GetTextField() const { return text_; }
    QLabel* GetStatus() const { return status_; }
    QLabel* GetPreview() const { return preview_; }
    QPushButton* GetColorButton() const { return colorButton_; }
    const QImage& GetBackground() const { return background_; }
    const QImage& GetResult() const { return result_; }
    int GetRenderCount() const { return renders_; }
    // A render is asked for and not yet started, or runs on the worker (its answer then follows on the
    // main queue).
    bool IsRenderPending() const;
    bool IsClosed() const { return closed_; }

    // The lab's test: the four presets rendered over the plain test background with "Tessaro+", each
    // written as "ts-effects-lab-preset-N.png" into the folder. The exit status: 0 when all were made.
    static int RunCiTest(const QString& folder);

protected:
    void OnPresentPage() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Build();
    QButtonGroup* AddChoice(QVBoxLayout* layout, const QString& title, const QStringList& items,
                            int selected);
    void AddSlider(QVBoxLayout* layout, int i);
    int ChoiceIndex(Choice c) const;
    void SetChoiceIndex(Choice c, int index);
    void ShowImage(const QImage& image);
    void Layout();
    // The status's height at that width; the status shown, laid out again when it needs other room.
    int StatusHeight(int width) const;
    void SetStatus(const QString& text);
    void PickColor();

    QImage source_, background_, result_;
    QFont font_, initialFont_;
    QString initialText_;
    QColor initialColor_, faceColor_;
    std::unique_ptr<QThreadPool> queue_;
    QTimer* renderTimer_ = nullptr;
    uint64_t generation_ = 0;
    bool closed_ = false;
    bool started_ = false;
    int renders_ = 0;
    QLabel* preview_ = nullptr;
    QLabel* status_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* advanced_ = nullptr;
    QLineEdit* text_ = nullptr;
    QPushButton* colorButton_ = nullptr;
    QPushButton* advancedButton_ = nullptr;
    std::array<QButtonGroup*, ChoiceCount> choices_{};
    std::array<QSlider*, kSliderCount> sliders_{};
    std::array<QLabel*, kSliderCount> captions_{};
    bool applying_ = false;
};
