// Notices in the desktop program. Worker threads that read or convert files
// collect the notices of their work into a tally of their own (through its
// notifier) and hand its summary to the GUI thread with their result, where
// the main window shows it in one box.
#pragma once

#include "model/Notice.h"

#include <QStringList>

namespace veldo::app {

// The tally's summary lines, for a message box.
QStringList NoticeLines(const NoticeTally& tally);

} // namespace veldo::app
