/*
 * Builds one standalone HTML page from a GameDiff. Html escapes text, Base64 encodes PNG bytes so
 * that Image can embed each picture as a data: address, and kStyle is written inline.
 * DiffReportHtml writes the summary counts, then tables of changed, added and removed textures,
 * then a section for each changed texture with each cell shown before and after. When a cell's
 * stored rasters on both sides have the same size and format, a DifferencePicture follows. Stored
 * rasters decide whether texels differ, while shown rasters supply what is drawn.
 */
#include "containers/DiffReport.h"

#include "formats/Png.h"
#include "model/Util.h"

#include <algorithm>
#include <cstring>

namespace veldo {

namespace {

// Control characters are escaped first, then the four HTML specials, so the result fits both
// element text and double-quoted attribute values; single quotes pass through unchanged.
std::string Html(std::string_view text) {
    std::string out;
    for (const char c : EscapeControlChars(text)) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string Base64(const std::vector<std::uint8_t>& bytes) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Four digits for each started group of three bytes, e.g. 5 bytes gives (7 / 3) * 4 = 8
    // characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Writing the bound as i + 2 < size keeps it from wrapping on empty or short input; only whole
    // 3-byte groups are handled here.
    for (; i + 2 < bytes.size(); i += 3) {
        const std::uint32_t v =
            std::uint32_t(bytes[i]) << 16 | std::uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
        out += kDigits[v >> 18];
        out += kDigits[(v >> 12) & 63];
        out += kDigits[(v >> 6) & 63];
        out += kDigits[v & 63];
    }
    // Handles a tail of 1 or 2 bytes. One byte gives two digits and "==", two bytes give three
    // digits and "=". For example, 4 bytes encode as one full group plus "xx==", 8 characters in
    // all.
    if (i < bytes.size()) {
        const bool two = i + 1 < bytes.size();
        const std::uint32_t v = std::uint32_t(bytes[i]) << 16 | (two ? std::uint32_t(bytes[i + 1]) << 8 : 0);
        out += kDigits[v >> 18];
        out += kDigits[(v >> 12) & 63];
        out += two ? kDigits[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// An <img> of a 32-bit picture, drawn texel for texel at a whole multiple that
// makes small textures big enough to see.
std::string Image(const Raster& bgra, const std::string& alt) {
    const int longest = std::max(bgra.Width(), bgra.Height());
    // Small textures are enlarged by a whole factor toward 256: a 16x8 texture gets scale 16 and
    // is drawn at 256x128, a 100-wide one gets scale 2, and 256 or wider stays at 1. max(longest,
    // 1) keeps a zero-sized raster from dividing by zero.
    const int scale = longest >= 256 ? 1 : std::max(1, 256 / std::max(longest, 1));
    // The visible label is alt up to its first comma, e.g. "before, cell 0" gives "before".
    return "<div><div class=\"label\">" + Html(alt.substr(0, alt.find(','))) + "</div><img alt=\"" +
           Html(alt) + "\" width=\"" + std::to_string(bgra.Width() * scale) + "\" height=\"" +
           std::to_string(bgra.Height() * scale) + "\" src=\"data:image/png;base64," +
           Base64(EncodePNG(bgra)) + "\"></div>";
}

constexpr const char* kStyle = R"(<style>
body{font-family:system-ui,sans-serif;margin:1.5em;background:#1e1f22;color:#e6e6e6}
a{color:#8ab4f8}table{border-collapse:collapse;margin:.5em 0 1.5em}
th,td{border:1px solid #444;padding:.25em .6em;text-align:left;vertical-align:top}
th{background:#2b2d31}td.n{text-align:right}
section{border-top:1px solid #444;padding-top:.5em;margin-top:1.5em}
.cells{display:flex;flex-wrap:wrap;gap:1.5em}
figure{margin:0}figcaption,.label{font-size:.85em;color:#aaa;margin:.2em 0}
.row{display:flex;gap:.75em;align-items:flex-start}
img{image-rendering:pixelated;background:repeating-conic-gradient(#555 0 25%,#777 0 50%) 0 0/16px 16px}
</style>)";

} // namespace

// before and after must share size and pixel format, and shown must be 32-bit of the same size.
// The caller's comparable check ensures the first two match.
Raster DifferencePicture(const Raster& before, const Raster& after, const Raster& shown) {
    Raster out(after.Width(), after.Height(), PixelFormat::pf32bit);
    const std::size_t bytes = std::size_t(Raster::BytesPerPixel(after.pixelFormat()));
    for (int y = 0; y < after.Height(); ++y) {
        const std::uint8_t* a = before.ScanLine(y);
        const std::uint8_t* b = after.ScanLine(y);
        const std::uint8_t* s = shown.ScanLine(y);
        std::uint8_t* o = out.ScanLine(y);
        for (int x = 0; x < after.Width(); ++x, o += 4, s += 4) {
            const std::size_t at = std::size_t(x) * bytes;
            // Compares raw stored bytes at after's bytes-per-pixel, while o and s always step by
            // 4.
            if (std::memcmp(a + at, b + at, bytes) != 0) {
                // Bytes are in BGRA order, so full blue plus full red gives magenta.
                o[0] = 255, o[1] = 0, o[2] = 255;
            } else {
                // The weights sum to 256, so the shift yields a grey from 0 to 255.
                const int grey = (s[0] * 29 + s[1] * 150 + s[2] * 77) >> 8;
                // Dims into 32..95 (white gives 32 + 63 = 95) so that magenta texels stand out.
                o[0] = o[1] = o[2] = std::uint8_t(32 + grey / 4);
            }
            o[3] = 255;
        }
    }
    return out;
}

std::string DiffReportHtml(const GameDiff& diff, const std::string& oldLabel, const std::string& newLabel) {
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n<title>Veldo: " + Html(newLabel) +
        " against " + Html(oldLabel) + "</title>\n" + kStyle + "</head><body>\n";
    page += "<h1>" + Html(newLabel) + " against " + Html(oldLabel) + "</h1>\n";
    page +=
        "<table id=\"summary\"><tr><th>changed</th><th>added</th><th>removed</th><th>identical</th></tr><tr>";
    // Follows the column order of the header row; identical is a count rather than a list.
    for (const std::size_t n : {diff.changed.size(), diff.added.size(), diff.removed.size(), diff.identical})
        page += "<td class=\"n\">" + std::to_string(n) + "</td>";
    page += "</tr></table>\n";

    if (!diff.changed.empty()) {
        page += "<h2>Changed</h2>\n<table id=\"changed\"><tr><th>texture</th><th>what changed</th></tr>\n";
        // The #t<i> anchors match the section ids written below in the same order.
        for (std::size_t i = 0; i < diff.changed.size(); ++i)
            page += "<tr><td><a href=\"#t" + std::to_string(i) + "\">" + Html(diff.changed[i].name) +
                    "</a></td><td>" + Html(diff.changed[i].Text("\u2192", false)) + "</td></tr>\n";
        page += "</table>\n";
    }
    const auto names = [&](const char* title, const char* id,
                           const std::vector<const IndexedTexture*>& list) {
        // An empty list writes neither a heading nor a table.
        if (list.empty()) return;
        page += std::string("<h2>") + title + "</h2>\n<table id=\"" + id +
                "\"><tr><th>texture</th><th>container</th></tr>\n";
        for (const IndexedTexture* t : list)
            page += "<tr><td>" + Html(t->name) + "</td><td>" + Html(t->container) + "</td></tr>\n";
        page += "</table>\n";
    };
    names("Added", "added", diff.added);
    names("Removed", "removed", diff.removed);

    for (std::size_t i = 0; i < diff.changed.size(); ++i) {
        const TextureChange& change = diff.changed[i];
        page += "<section class=\"texture\" id=\"t" + std::to_string(i) + "\" data-name=\"" +
                Html(change.name) + "\"><h3>" + Html(change.name) + "</h3>\n<p>" +
                Html(change.Text("\u2192", false)) + "</p>\n";
        const ShownTexture before = ShowTexture(*change.before), after = ShowTexture(*change.after);
        page += "<div class=\"cells\">\n";
        // A cell present on only one side still gets a figure; its caption then says added or
        // removed.
        const std::size_t cells = std::max(before.shown.size(), after.shown.size());
        for (std::size_t c = 0; c < cells; ++c) {
            const std::string cell = "cell " + std::to_string(c);
            page += "<figure class=\"cell\" data-cell=\"" + std::to_string(c) + "\"><div class=\"row\">";
            if (c < before.shown.size()) page += Image(before.shown[c], "before, " + cell);
            if (c < after.shown.size()) page += Image(after.shown[c], "after, " + cell);
            // Raw bytes can be compared only when both stored cells exist and agree in width,
            // height and format.
            const bool comparable = c < before.stored.size() && c < after.stored.size() &&
                                    before.stored[c].Width() == after.stored[c].Width() &&
                                    before.stored[c].Height() == after.stored[c].Height() &&
                                    before.stored[c].pixelFormat() == after.stored[c].pixelFormat();
            if (comparable)
                page += Image(DifferencePicture(before.stored[c], after.stored[c], after.shown[c]),
                              "difference, " + cell);
            // For example, if before has 2 cells and after has 3, cell 2 is captioned ": added".
            page += "</div><figcaption>" + cell +
                    (comparable                 ? ": before, after, and the texels that differ"
                     : c >= before.shown.size() ? ": added"
                     : c >= after.shown.size()  ? ": removed"
                                                : ": before and after (sizes or encodings differ)") +
                    "</figcaption></figure>\n";
        }
        page += "</div></section>\n";
    }
    page += "</body></html>\n";
    return page;
}

} // namespace veldo
