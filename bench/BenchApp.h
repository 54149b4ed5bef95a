#pragma once

class QApplication;

// The benchmark program's one application object: a widgets application (it serves the benchmarks that
// need only the core or the fonts as well), on the offscreen platform unless QT_QPA_PLATFORM names
// another. Made on first use, whichever benchmark runs first, and never destroyed: an application object
// that goes among the statics at exit finds Qt's own statics gone.
QApplication& BenchApp();
// Points the data root, the data, cache and settings folders at a temporary folder of the process's own,
// once, unless a data root was chosen before (TESSARO_TEST_APP_GROUP_PATH): the benchmarks never touch
// the user's files.
void BenchUseOwnDataRoot();
