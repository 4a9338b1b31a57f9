// The header report: every header field of a texture object as "label: value"
// lines. Despite its name the result is a plain list of text lines.
#include "formats/Mat.h"

#include <algorithm>
#include <string>

namespace veldo {

// Builds the lines in a fixed order: the header's fields, then a blank line and a block per listed
// record, for a texture MAT also a block per cell header, then a count of unlisted records and a
// closing blank line. It reads only the member vectors, so it reports whatever the last load or
// build left in them.
std::vector<std::string> TMAT::HeadersToJSON(std::size_t maxRecords) const {
    std::vector<std::string> lines;
    // Each label carries its own ": " separator; every value is widened to long long, so 16-bit
    // and 32-bit fields print alike as decimal numbers.
    auto add = [&lines](const char* label, long long value) {
        lines.push_back(label + std::to_string(value));
    };
    const TMatHeader& h = matFormatHeader;

    lines.emplace_back("HEADER");
    // The four tag bytes are copied as they stand, with no label and no need for a terminating
    // null.
    lines.emplace_back(h.tag.data(), h.tag.size());
    add("ver: ", h.ver);
    add("mat_Type: ", h.mat_Type);
    add("record_count: ", h.record_count);
    add("cell_count: ", h.cel_count);
    add("ColorMode: ", h.ColorMode);
    add("bits: ", h.bits);
    add("bluebits: ", h.bluebits);
    add("greenbits: ", h.greenbits);
    add("redbit: ", h.redbits);
    add("shiftR: ", h.shiftR);
    add("shiftG: ", h.shiftG);
    add("shiftB: ", h.shiftB);
    add("RedBitDif: ", h.RedBitDif);
    add("GreenBitDif: ", h.GreenBitDif);
    add("BlueBitDif: ", h.BlueBitDif);
    add("Alpha_BPP: ", h.alpha_bpp);
    add("alpha_sh: ", h.alpha_sh);
    add("Alpha_BitDif: ", h.alpha_BitDif);

    // Only records that were really read (or added) are listed, however large
    // the counts in the header are.
    auto firstN = [](std::int32_t count, std::size_t have) {
        // A zero or negative count lists nothing; otherwise the smaller of count and vector size
        // wins, e.g. record_count 1000 with 3 records read gives 3.
        return count <= 0 ? std::size_t(0) : std::min(std::size_t(count), have);
    };
    const std::size_t records =
        firstN(h.record_count, h.mat_Type != 0 ? matTextureHeaderA.size() : matColorHeaderA.size());
    // With maxRecords 2 and 3 records, listed is 2 and the closing line reads "1 more records not
    // listed".
    const std::size_t listed = std::min(records, maxRecords);

    if (h.mat_Type != 0) {
        for (std::size_t i = 0; i < listed; ++i) {
            const TTextureHeader& t = matTextureHeaderA[i];
            lines.emplace_back();
            lines.emplace_back("TEXTURE HEADER");
            add("textype: ", t.textype);
            add("transparent_color: ", t.transparent_color);
            add("pad[0]: ", t.pads[0]);
            add("pad[1]: ", t.pads[1]);
            add("pad[2]: ", t.pads[2]);
            add("unk1tha: ", t.unk1tha);
            add("unk1thb: ", t.unk1thb);
            add("unk2th: ", t.unk2th);
            add("unk3th: ", t.unk3th);
            add("unk4th: ", t.unk4th);
            // cel_idx is reported under the label texnum.
            add("texnum: ", t.cel_idx);
        }
        // Cell headers are not limited by maxRecords: each one read, up to cel_count, is listed.
        for (std::size_t i = 0; i < firstN(h.cel_count, matMipmapHeaderA.size()); ++i) {
            const TTextureMipmapHeader& m = matMipmapHeaderA[i];
            lines.emplace_back();
            lines.emplace_back("MIP MAP HEADER");
            add("SizeX: ", m.SizeX);
            add("SizeY: ", m.SizeY);
            add("Transparent: ", m.TransparentBool);
            add("pad[0]: ", m.Pad[0]);
            add("pad[1]: ", m.Pad[1]);
            add("NumMipMaps: ", m.NumMipMaps);
        }
    } else {
        for (std::size_t i = 0; i < listed; ++i) {
            const TColorHeader& c = matColorHeaderA[i];
            lines.emplace_back();
            lines.emplace_back("COLOR HEADER");
            add("textype: ", c.textype);
            add("colorNum: ", c.colornum);
            add("pad[0]: ", c.pads[0]);
            add("pad[1]: ", c.pads[1]);
            add("pad[2]: ", c.pads[2]);
            add("pad[3]: ", c.pads[3]);
        }
    }
    // Only texture or colour records are counted here, never cell headers.
    if (listed < records) {
        lines.emplace_back();
        lines.push_back(std::to_string(records - listed) + " more records not listed");
    }
    lines.emplace_back();
    return lines;
}

} // namespace veldo
