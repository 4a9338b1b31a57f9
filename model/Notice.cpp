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

void NoticeTally::Add(const std::string& text) {
    // Distinct texts are few (a notice names a file or a condition); a linear
    // look-up keeps first-seen order without a second index.
    for (auto& [seen, count] : entries_)
        if (seen == text) {
            ++count;
            return;
        }
    if (entries_.size() < kMaxDistinct)
        entries_.emplace_back(text, 1);
    else if (entries_.size() == kMaxDistinct)
        entries_.emplace_back("further notices left out", 1);
    else
        ++entries_.back().second;
}

std::vector<std::string> NoticeTally::Summary() const {
    std::vector<std::string> lines;
    for (const auto& [text, count] : entries_)
        lines.push_back(count > 1 ? text + " (" + std::to_string(count) + " times)" : text);
    return lines;
}

NoticeRecorder::NoticeRecorder()
    : previous_(SetNoticeHandler([this](const std::string& t) { texts_.push_back(t); })) {}

NoticeRecorder::~NoticeRecorder() {
    SetNoticeHandler(std::move(previous_));
}

} // namespace veldo
