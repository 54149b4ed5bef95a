#pragma once

#include "WatermarkPropsPanel.h"

#include <map>

class KwUIMenuSwitch;
class QPushButton;

// The editor of export-options watermarks (kind 10): the file type and quality of exported photos, the
// type of exported videos, which metadata is stripped, whether the source's dates carry over, the album
// of exports and the file-name pattern. It draws nothing; the export reads the active one. Main thread.
class ExportOpsWatermarkPage : public WatermarkPropsPanel
{
    Q_OBJECT

public:
    // The types the menus offer, item 0 being the export's default (an empty type).
    static const char* const kPhotoTypes[5];
    static const char* const kVideoTypes[4];
    static constexpr float kDefaultPhotoQuality = 0.924f;
    // The menu index of a stored type (exact text); 0 for anything else.
    static int PhotoTypeIndex(const KwStr& type);
    static int VideoTypeIndex(const KwStr& type);

    explicit ExportOpsWatermarkPage(QWidget* parent = nullptr);

    void OnInitPage() override;
    void UpdateControls() override;
    bool ShallEnableCell(KwTableCell* cell) override;

    void OnResetPhotoTypeButton();
    void OnResetPhotoQualityButton();
    void OnResetVideoTypeButton();
    void OnResetSaveToAlbumButton();
    void OnStripAllMetadataSwitch();
    void OnStripGPSMetadataSwitch();
    void OnKeepCreatedDateSwitch();
    void OnKeepModifiedDateSwitch();
    void OnFileNamePatternButton();

    KwUIMenuSwitch* photoFileTypeMenuSwitch = nullptr;
    KwUIMenuSwitch* videoFileTypeMenuSwitch = nullptr;
    EditorSlider* photoQualitySlider = nullptr;
    QLineEdit* photoQualityTexter = nullptr;
    QToolButton* photoTypeResetButton = nullptr;
    QToolButton* photoQualityResetButton = nullptr;
    QToolButton* videoFileTypeResetButton = nullptr;
    QToolButton* saveToAlbumResetButton = nullptr;
    EditorSwitch* stripAllMetadataSwitch = nullptr;
    EditorSwitch* stripGPSMetadataSwitch = nullptr;
    EditorSwitch* keepCreatedDateSwitch = nullptr;
    EditorSwitch* keepModifiedDateSwitch = nullptr;
    QLineEdit* saveToAlbumTexter = nullptr;
    QPushButton* fileNamePatternButton = nullptr;

protected:
    void AddKindRows() override;
    bool HasDrawingRows() const override { return false; }

private:
    void PlayToggleSound();
    KwTableCell* photoQualityCell_ = nullptr;
    KwTableCell* stripGPSCell_ = nullptr;
    // The GPS-stripping state of each record before stripping all was turned on, put back when it is
    // turned off again.
    std::map<double, bool> stripGPSBeforeStripAll_;
};
