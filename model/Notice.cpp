#include "model/Notice.h"

#include <cstdio>
#include <mutex>

namespace veldo {

namespace {
std::mutex g_mutex;
NoticeHandler g_handler;
} // namespace

void Notify(const std::string& text) {
    NoticeHandler handler;
    {
        std::lock_guard lock(g_mutex);
        handler = g_handler;
    }
    if (handler)
        handler(text);
    else
        std::fprintf(stderr, "%s\n", text.c_str());
}

NoticeHandler SetNoticeHandler(NoticeHandler handler) {
    std::lock_guard lock(g_mutex);
    NoticeHandler previous = std::move(g_handler);
    g_handler = std::move(handler);
    return previous;
}

NoticeRecorder::NoticeRecorder()
    : previous_(SetNoticeHandler([this](const std::string& t) { texts_.push_back(t); })) {}

NoticeRecorder::~NoticeRecorder() { SetNoticeHandler(std::move(previous_)); }

} // namespace veldo
