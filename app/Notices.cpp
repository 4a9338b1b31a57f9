/*
 * Converts a tally's summary strings into a QStringList, one line each, in order.
 */
#include "app/Notices.h"

namespace veldo::app {

QStringList NoticeLines(const NoticeTally& tally) {
    QStringList lines;
    for (const std::string& line : tally.Summary())
        lines << QString::fromStdString(line);
    return lines;
}

} // namespace veldo::app
