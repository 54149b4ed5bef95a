#pragma once

#include "ImageWatermarkPanel.h"

class QLabel;

// The editor page of clip-art watermarks (kind 4), and the base of the border editor: a catalogue item
// chosen on the clip-art pickers, drawn in its fill, stroke and back colours (a monochrome item) or
// tinted (any other). The thumbnail is made on a worker and shown only while the record still names
// the item it was made for. Main thread only.
class VectorWatermarkPanel : public ImageWatermarkPanel
{
    Q_OBJECT

public:
    // The pickers' page ids: the folder list and the grid of one folder.
    static constexpr const char* kFolderPageId = "PickClipArtFolderPage";
    static constexpr const char* kGridPageId = "PickClipArtPanel";

    explicit VectorWatermarkPanel(QWidget* parent = nullptr);

    void OnInitPage() override;
    void OnShowPage() override;
    [[nodiscard]] bool ValidateWatermark() override;
    void UpdateControls() override;
    void InquireSliders() override;
    void UpdateImageView() override;
    void OnPickImage() override;

    // The item's name as the information line shows it.
    QString ClipArtName();
    void SetThumbnailImage(const KwImage& thumbnail);
    void OnPickFillColor();
    void OnPickStrokeColor();
    void OnPickBackColor();
    // Shows the colour rows of a monochrome item, the tint row of any other.
    void ShowColorRows();

    PickColorButton* colorButton = nullptr;
    PickColorButton* strokeColorButton = nullptr;
    EditorSlider* strokeColorSlider = nullptr;
    PickColorButton* backColorButton = nullptr;
    EditorSlider* backOpacitySlider = nullptr;
    KwTableCell* colorCell = nullptr;
    KwTableCell* strokeCell = nullptr;
    KwTableCell* backCell = nullptr;

protected:
    void AddKindRows() override;
    // The fill and stroke rows (and the back row unless a border).
    void AddColorRows(bool withBack);
    // The note shown when the pickers are not there.
    void ShowPickerMissing();
    // The thumbnail's kind letter: 'B' for borders, 's' otherwise.
    char ThumbnailLetter();

private:
    void OnClipArtThumbnail(double id, double clipArtId, const KwImage& thumbnail);
};
