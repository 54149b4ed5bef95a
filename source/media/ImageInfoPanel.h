#pragma once

#include "MediaInfoPanel.h"

#include <QtCore/QPointer>

class KwImageMetadata;
class KwPage;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

// The information page of the current photo, opened by its page name "ImageInfoPanel". Five tabs: 0
// file, 1 image (dimensions, megapixels, uncompressed size, compression, DPI, orientation, colour
// model, colour profile, camera), 2 rights (author, copyright, comments), 3 hidden text (detection with
// an optional password, which is held in memory for the run and never logged or stored) and 4 metadata,
// which shows the page named "ImageMetadataPanel" inside this page when that page exists.
class ImageInfoPanel : public MediaInfoPanel
{
    Q_OBJECT

public:
    static constexpr int kHiddenTextBufferSize = 0x20000;

    explicit ImageInfoPanel(QWidget* parent = nullptr);
    ~ImageInfoPanel() override;

    // The resolution of the current photo ("MEDIA-INFO > DPI"); N/A without a photo or resolution.
    static QString GetDPIStr();
    static QString GetDPIStrOf(const KwImageMetadata* metadata);
    // The uncompressed size of a picture, 4 bytes a pixel.
    static long long GetUncompressedSize(float width, float height);
    // Whether a decoded hidden text counts as found: valid UTF-8 with at least one ASCII letter or digit.
    static bool IsFoundText(const char* text, int size);
    // Clears the remembered password and tab (a new run starts with neither).
    static void ResetRememberedState();

    void OnInitPage() override;
    void OnShowPage() override;
    void OnHidePage() override;
    void OnFreePage() override;
    void OnTabSelected() override;
    float GetCellHeight(KwCellPath path) override;
    void CatalystReloadForCurrentPhoto() override;
    // Hides the embedded metadata page (the inspector calls it by name before it replaces the page).
    Q_INVOKABLE void CatalystDetachMetadataChrome();

    void OnDoneButton() override;
    void DetectVeilprint();
    void OnUnlockPasswordButton();

    QLineEdit* GetPasswordField() const { return passwordTextField; }
    QPushButton* GetDetectButton() const { return stegoDetectButton; }
    QLabel* GetHiddenTextView() const { return stegoTextField; }
    // The embedded metadata page; null when the program has none.
    KwPage* GetEmbeddedMetadataPage() const { return catalystMetadataPanel; }
    QWidget* GetMetadataHost() const { return catalystMetadataHost; }

protected:
    void BuildRows() override;

private:
    void CatalystEnsureMetadataHost();
    void CatalystShowMetadataTab(bool show);

    KwUILabel* dpiField = nullptr;
    KwUILabel* colorModelField = nullptr;
    KwUILabel* profileNameField = nullptr;
    KwTableCell* hiddenTextCell = nullptr;
    QPushButton* stegoDetectButton = nullptr;
    QLabel* stegoTextField = nullptr;
    QLineEdit* passwordTextField = nullptr;
    QProgressBar* progressWheel = nullptr;
    QLabel* stegoSuccessLabel = nullptr;
    QToolButton* lockButton = nullptr;
    QWidget* catalystMetadataHost = nullptr;
    QPointer<KwPage> catalystMetadataPanel;
    bool metadataLoadTried = false;
    uint64_t detectGeneration = 0;
};
