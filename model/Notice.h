// Notices: conditions the core reports to the user and then goes on
// ("bitmap format not supported", "container file not found", ...).
//
// The core never shows a window. It hands the text to the installed handler:
// the desktop program shows a message box, the command-line tool prints a
// warning, tests record the texts. Without a handler the text goes to stderr.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace veldo {

using NoticeHandler = std::function<void(const std::string&)>;

// Reports one notice through the current handler.
void Notify(const std::string& text);

// Installs a handler and returns the previous one.
NoticeHandler SetNoticeHandler(NoticeHandler handler);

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
