#include "app/Notices.h"

namespace veldo::app {

namespace {
thread_local NoticeTally* t_capture = nullptr;
} // namespace

NoticeCapture::NoticeCapture(NoticeTally& tally) : previous_(t_capture) {
    t_capture = &tally;
}

NoticeCapture::~NoticeCapture() {
    t_capture = previous_;
}

bool CaptureNotice(const std::string& text) {
    if (!t_capture) return false;
    t_capture->Add(text);
    return true;
}

QStringList NoticeLines(const NoticeTally& tally) {
    QStringList lines;
    for (const std::string& line : tally.Summary())
        lines << QString::fromStdString(line);
    return lines;
}

} // namespace veldo::app
