#include "MainPanel.h"

// The export commands are not in this build yet: each does nothing.
void MainPanel::OnExportPhoto() {}
void MainPanel::OnCatalystExportToFile() {}
void MainPanel::OnCatalystCopyToClipboard() {}
void MainPanel::OnCatalystShare() {}
void MainPanel::OnCatalystExportChooser() {}
void MainPanel::OnCatalystSaveToPhotos() {}
void MainPanel::OnCatalystBatchProcessPhotos() {}
void MainPanel::OnSkipPhoto() {}
