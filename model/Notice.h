// Notices: conditions the core reports to the user and then goes on
// ("bitmap format not supported", "container file not found", ...).
//
// The core never shows a window and keeps no handler of its own: each
// operation that may meet such a condition takes a Notifier from its caller
// and hands it the text. The desktop program collects them into one box per
// command, the command-line tool counts them and prints them once at the end,
// tests record them. An empty Notifier sends the text to stderr.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace veldo {

using Notifier = std::function<void(const std::string&)>;

// Reports one notice through notifier, or on stderr when it is empty.
void Notify(const Notifier& notifier, const std::string& text);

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
    // A notifier that adds to this tally; valid while the tally lives.
    Notifier notifier() {
        return [this](const std::string& text) { Add(text); };
    }

private:
    // Distinct texts kept; later new ones are counted under one last line.
    static constexpr std::size_t kMaxDistinct = 100;
    std::vector<std::pair<std::string, std::size_t>> entries_;
};

// Keeps every notice handed to its notifier, in order.
class NoticeRecorder {
public:
    NoticeRecorder() = default;
    NoticeRecorder(const NoticeRecorder&) = delete;
    NoticeRecorder& operator=(const NoticeRecorder&) = delete;

    const std::vector<std::string>& texts() const { return texts_; }
    // A notifier that records here; valid while the recorder lives.
    Notifier notifier() {
        return [this](const std::string& text) { texts_.push_back(text); };
    }

private:
    std::vector<std::string> texts_;
};

// Keeps the notices of work done off the calling thread until it may hand
// them on, in order: a batch's worker records an item's notices here, and the
// item's commit replays them to the real notifier, so they arrive as if the
// item had been done there. A text repeated one after another is kept once
// with its count.
class DeferredNotices {
public:
    // A notifier that records here; valid while this lives (one thread at a time).
    Notifier notifier() {
        return [this](const std::string& text) {
            if (!runs_.empty() && runs_.back().first == text)
                ++runs_.back().second;
            else
                runs_.emplace_back(text, 1);
        };
    }
    void Replay(const Notifier& to) const {
        for (const auto& [text, count] : runs_)
            for (std::size_t i = 0; i < count; ++i)
                Notify(to, text);
    }

private:
    std::vector<std::pair<std::string, std::size_t>> runs_;
};

} // namespace veldo
