// Notices: conditions the core reports to the user and then goes on
// ("bitmap format not supported", "container file not found", ...).
//
// The core never shows a window. It hands the text to the installed handler:
// the desktop program shows a message box, the command-line tool prints a
// warning, tests record the texts. Without a handler the text goes to stderr.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace veldo {

using NoticeHandler = std::function<void(const std::string&)>;

// Reports one notice through the current handler.
void Notify(const std::string& text);

// Installs a handler and returns the previous one.
NoticeHandler SetNoticeHandler(NoticeHandler handler);

// Counts notices in the order they first came, so that a condition repeated
// many times (a script listing 100,000 missing files) is shown once with its
// count instead of once per occurrence.
class NoticeTally {
public:
    void Add(const std::string& text);
    bool Empty() const { return entries_.empty(); }
    void Clear() { entries_.clear(); }
    // Each distinct text once, in first-seen order; a repeated one followed by
    // " (N times)".
    std::vector<std::string> Summary() const;

private:
    // Distinct texts kept; later new ones are counted under one last line.
    static constexpr std::size_t kMaxDistinct = 100;
    std::vector<std::pair<std::string, std::size_t>> entries_;
};

// Collects the notices raised while it lives; restores the previous handler.
class NoticeRecorder {
public:
    NoticeRecorder();
    ~NoticeRecorder();
    NoticeRecorder(const NoticeRecorder&) = delete;
    NoticeRecorder& operator=(const NoticeRecorder&) = delete;

    const std::vector<std::string>& texts() const { return texts_; }

private:
    std::vector<std::string> texts_;
    NoticeHandler previous_;
};

} // namespace veldo
