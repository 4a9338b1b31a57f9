// Routing of the core's notices by thread. A worker thread that reads or
// converts files collects the notices it raises into a tally of its own, and
// hands the tally to the GUI thread with its result; the main window's notice
// handler asks CaptureNotice first and deals with the rest itself.
#pragma once

#include "model/Notice.h"

#include <QStringList>

#include <string>

namespace veldo::app {

// While it lives, notices raised on the thread that made it go into tally.
class NoticeCapture {
public:
    explicit NoticeCapture(NoticeTally& tally);
    ~NoticeCapture();
    NoticeCapture(const NoticeCapture&) = delete;
    NoticeCapture& operator=(const NoticeCapture&) = delete;

private:
    NoticeTally* previous_;
};

// Adds text to the capture of the calling thread; false when it has none.
bool CaptureNotice(const std::string& text);

// The tally's summary lines, for a message box.
QStringList NoticeLines(const NoticeTally& tally);

} // namespace veldo::app
