#include "model/Notice.h"

#include <cstdio>

namespace veldo {

void Notify(const Notifier& notifier, const std::string& text) {
    if (notifier)
        notifier(text);
    else
        std::fprintf(stderr, "%s\n", text.c_str());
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

} // namespace veldo
