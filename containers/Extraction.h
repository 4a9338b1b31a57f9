// Extracting a whole container: what it would write, and distinct names for
// what it writes.
//
// A container is outside input. A few hundred kilobytes of MAT headers can
// announce tens of thousands of cells and mips, each of which becomes a BMP,
// so a caller first asks PlanExtraction how many files and bytes an
// extraction would write and lets the user decide (the CLI refuses above its
// --max-files / --max-bytes, the desktop program can ask). Names stored in a
// container may also differ and still give the same output files ("a.b.mat"
// and "ab.mat" both write ab_Cell0.bmp; "q~1.mat" is saved as q_1.mat;
// "one\x.mat" and "two\x.mat" are both saved as x.mat): ExtractionNames gives
// each texture of one extraction names no earlier texture of it has used.
#pragma once

#include "containers/ContainerIndex.h"

#include "formats/TextureScript.h"
#include "model/FileIO.h"
#include "model/Notice.h"
#include "model/Raster.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace veldo {

class ByteSource;
class CommitGroup;

// Above these an extraction is not started without the user's word (the CLI's
// --max-files and --max-bytes defaults; the desktop program asks).
inline constexpr std::uint64_t kDefaultMaxExtractFiles = 10000;
inline constexpr std::uint64_t kDefaultMaxExtractBytes = std::uint64_t(1) << 30; // 1 GiB

// Files and bytes an extraction writes.
struct ExtractionSize {
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;

    ExtractionSize& operator+=(const ExtractionSize& other) {
        files += other.files;
        bytes += other.bytes;
        return *this;
    }
    friend bool operator==(const ExtractionSize&, const ExtractionSize&) = default;
};

// What SaveMTS writes for the MAT that starts at byte pos of the source, read
// from its headers alone (the pixels are stepped over, never read): one script
// and one BMP per cell and per mip of cell 0's count. The BMPs' sizes are
// exact; the script's is an upper bound for a file stem of nameLength
// characters. Throws the reader's error for a MAT it would refuse (bad tag,
// version, counts, sizes or pixel format, data the source does not hold).
ExtractionSize MatExtractionSize(ByteSource& source, std::int64_t pos, std::size_t nameLength);

// What extracting every listed MAT of a container would write, each MAT read
// from its own offset, up to the first entry with an empty name (as
// FileOffsetsToList lists them). Entries that an extraction refuses (see
// ExtractionRefusal) and MATs whose headers cannot be read count nothing: no
// file is written for them. container is the container's path (a BAF's list
// does not hold it).
ExtractionSize PlanExtraction(const std::string& container, const TFileOffsets& mats);

// The same for a batch of loose MAT files, each written beside itself.
ExtractionSize PlanLooseExtraction(const std::vector<std::string>& matPaths);

// Why a container entry is not extracted under its stored name, or empty when
// it may be: a name with a control character (it would reach the terminal and
// a script line), or one without a file name part (".." or "sub\").
std::string ExtractionRefusal(std::string_view storedName);

// The file name a container entry's files are written under: its file-name
// part (fileName) in a form Windows can create, on every system (so that an
// extraction gives the same names everywhere, and its files can be copied
// to Windows). Each of < > | " ? * becomes '_'; a name whose part before its
// first '.' (trailing spaces aside) is a device name of Windows (CON, PRN,
// AUX, NUL, COM0-COM9, LPT0-LPT9, COM and LPT with a superscript 1, 2 or 3,
// CONIN$, CONOUT$; any case) gets '_' after the device name: "con.mat" is
// saved as "con_.mat", "Lpt1.x.mat" as "Lpt1_.x.mat". Other names are
// returned as they are.
std::string SafeFileName(std::string_view fileName);

// Whether a file name is, or begins with, a device name of Windows (as
// SafeFileName finds them): Windows opens the device, not a file, for it.
bool IsWindowsDeviceName(std::string_view fileName);

// The output names one extraction has given out. SaveMTS writes the script
// <stem>.veldos and the BMPs <base>_Cell<c>[_Mip<m>].bmp, where the base is
// the stem without its dots; two textures collide when either name is the
// same, compared as a case-insensitive file system (Windows, macOS) compares
// them: folded by the Unicode simple case folding (FoldCaseUtf8). This holds
// on every system, so that "ü.mat" and "Ü.mat" get files of their own
// wherever they are extracted, and the names given do not depend on it.
class ExtractionNames {
public:
    // The MAT path to save a texture under: wanted itself when its script and
    // BMP names are free, otherwise wanted with "_2", "_3", ... added to its
    // stem, the first whose names are free. The names are taken from then on.
    std::string Take(const std::string& wanted);

private:
    bool free(const std::string& path) const;
    void take(const std::string& path);

    std::unordered_set<std::string> scripts_; // folder and stem, folded case
    std::unordered_set<std::string> bases_;   // folder and BMP base, folded case
};

// Reads one MAT with the colour map of its level and writes it as a texture
// script with BMPs; returns the log line "Saved MTS and bmp(s): <name> cmp:
// <colour map>". container is the MAT's container (empty for a loose MAT
// file named by matName); cmpList holds the ".CMP" entries of
// configuredContainer, from which colour maps are read. A MAT in a container
// is read from the entry whose stored name is matName itself, or else from
// the first whose file-name part matches (GetFileOffset). "~1" in the file
// name becomes "_1" (RenameTildeOne), and an entry's name that Windows cannot
// create is saved in its safe form (SafeFileName; the log line then says
// "<stored name> as <name saved under>"). A name with a control character,
// or without a file name part, is refused (ExtractionRefusal).
//
// Each call stands alone: to extract a whole container, use the overload
// below, which reads each entry from its own offset and keeps the textures
// from writing over each other.
std::string ExportMatToMTS(const std::string& container, const std::string& matName,
                           const TFileOffsets& matList, const TFileOffsets& cmpList, bool inContainer,
                           const std::string& configuredContainer);

// One texture of a whole-container extraction: the entry's MAT, read from the
// entry's own offset, saved in the container's folder under the name `used`
// gives it (its own, or one with "_2", "_3", ... when an earlier texture of the
// extraction took its script or BMP names). The log line is the one above
// while the texture keeps its name, else "Saved MTS and bmp(s): <stored name>
// as <name saved under> cmp: <colour map>".
std::string ExportMatToMTS(const std::string& container, const TFileOffset& entry,
                           const TFileOffsets& cmpList, const std::string& configuredContainer,
                           ExtractionNames& used);

// The same for one loose MAT file of a batch, saved beside itself, with BMPs
// or PNGs (then the log line says "Saved MTS and png(s): ").
std::string ExportLooseMatToMTS(const std::string& matPath, const TFileOffsets& cmpList,
                                const std::string& configuredContainer, ExtractionNames& used,
                                ImageFileKind images = ImageFileKind::Bmp);

// A texture read and its script and BMPs written where nobody sees them yet
// (see AtomicFileSet), with its log line: Commit puts the files in place, all
// together, and returns the line. Destroyed uncommitted, it writes nothing.
struct StagedTexture {
    StagedMts mts;
    std::string line;

    std::string Commit() {
        mts.Commit();
        return line;
    }
};

// ExportLooseMatToMTS in two steps, for a batch whose textures are read on
// several threads and put in place in input order. LooseMatTarget, called in
// input order, takes the name the MAT's files are saved under from used (as
// ExportLooseMatToMTS takes it), or gives an empty name for a file it refuses;
// StageLooseMatToMTS reads the MAT and writes its files, unseen, under that
// name (refusing the file as ExportLooseMatToMTS does).
std::string LooseMatTarget(const std::string& matPath, ExtractionNames& used);
// The same for a MAT whose files go into outputFolder (an existing folder),
// as ExportLooseMatToMTS with an output folder writes them.
std::string LooseMatTarget(const std::string& matPath, ExtractionNames& used,
                           const std::string& outputFolder);
StagedTexture StageLooseMatToMTS(const std::string& matPath, const TFileOffsets& cmpList,
                                 const std::string& configuredContainer, const std::string& target,
                                 ImageFileKind images = ImageFileKind::Bmp);

// ExportMatToMTS of one entry of a whole-container extraction, and
// ExportLooseMatToMTS, with the texture's files written into outputFolder
// (an existing folder) rather than beside the container or the MAT.
std::string ExportMatToMTS(const std::string& container, const TFileOffset& entry,
                           const TFileOffsets& cmpList, const std::string& configuredContainer,
                           ExtractionNames& used, const std::string& outputFolder);
std::string ExportLooseMatToMTS(const std::string& matPath, const TFileOffsets& cmpList,
                                const std::string& configuredContainer, ExtractionNames& used,
                                const std::string& outputFolder);

// Where a ContainerExtraction (below) writes its files and what a missing
// level colour map does, when not as described there.
struct ExtractionChoices {
    // An existing folder the files are written into, as ExportMatToMTS with
    // an output folder writes them; empty for the container's folder.
    std::string outputFolder;
    // A texture that needs a level colour map configuredContainer lacks
    // fails, as ExportMatToMTS fails it ("File offset for <map> not found"),
    // instead of taking the built-in one.
    bool missingCmpFails = false;
};

// A whole-container extraction, texture by texture, as ExportMatToMTS with
// one ExtractionNames for the run: the same files and log lines, but the
// container and the colour maps' container are each opened once (per
// worker), each colour map is read once, and colour maps are found by name in
// a hash index. Its files are written into the container's folder (or the
// output folder of its choices) through one FileSetFolder, locked for each
// texture's commit.
//
// A level colour map that configuredContainer lacks is replaced (unless the
// choices say such a texture fails) by the built-in one for the 8-bit
// textures that need it, with a notice (once per map) and on their log
// lines; cmpFile, when given, is the colour map of every texture that takes
// its level's colours.
//
// Several workers may read and stage textures at once (see RunInOrder): the
// names are taken first, in input order (Name); each texture is staged by a
// worker under its name (Stage); the stagings are committed in input order
// (Commit), which gives the same files, notices and lines as Export called
// entry by entry.
class ContainerExtraction {
public:
    // cmpList holds the ".CMP" entries of configuredContainer, and must
    // outlive the extraction; workers is how many threads may call Stage at
    // once.
    ContainerExtraction(const std::string& container, const TFileOffsets& cmpList,
                        const std::string& configuredContainer, Notifier notify = {},
                        const std::string& cmpFile = {}, unsigned workers = 1,
                        ExtractionChoices choices = {});
    ~ContainerExtraction();
    ContainerExtraction(const ContainerExtraction&) = delete;
    ContainerExtraction& operator=(const ContainerExtraction&) = delete;

    // ExportMatToMTS(container, entry, cmpList, configuredContainer, names).
    std::string Export(const TFileOffset& entry);

    // A texture staged, or the error that stopped it, waiting for Commit.
    class Staged {
    public:
        Staged();
        ~Staged();
        Staged(Staged&&) noexcept;
        Staged& operator=(Staged&&) noexcept;

    private:
        friend class ContainerExtraction;
        std::optional<StagedTexture> texture_;
        std::string missingCmp_; // the level colour map it lacked, for the notice
        std::exception_ptr error_;
    };
    // The MAT path the entry's texture is saved under: its safe name in the
    // container's folder (or the output folder), or one with "_2", "_3", ...
    // when an earlier texture took its names. Names are taken in the order they are asked
    // for; a refused entry (ExtractionRefusal) throws and takes none.
    std::string Name(const TFileOffset& entry);
    // Reads the entry's MAT and writes its files, unseen, under target (a
    // name from Name). Safe to call from several threads at once, each with
    // its own worker number below the count given to the constructor.
    Staged Stage(const TFileOffset& entry, const std::string& target, unsigned worker);
    // On the calling thread, in input order: gives the staging's notice,
    // throws its error, or puts its files in place and returns its log line.
    std::string Commit(Staged staged);
    // The same with the files put in place by group (see CommitGroup): the
    // staging's notice and report(its log line) come once its files are in
    // place; its error (the group committed first, then its notice) and a
    // failure of its files are told through failed, in the handler of the
    // error (it throws it, or another naming the texture).
    void Commit(Staged staged, CommitGroup& group, std::function<void(const std::string&)> report,
                std::function<void()> failed);

private:
    // Stage under the name targetName gives for the wanted one.
    Staged StageEntry(const TFileOffset& entry, unsigned worker,
                      const std::function<std::string(const std::string&)>& targetName);

    // Where the entry's files go under its own safe name.
    std::string OutputOf(std::string_view storedName) const;

    std::string container_;
    ExtractionChoices choices_;
    const TFileOffsets& cmpList_;
    std::string configuredContainer_;
    std::unordered_map<std::string, std::int32_t> cmpOffsets_; // file-name part: first offset
    std::mutex palettesMutex_;                                 // guards palettes_ and cmpSource_
    std::unordered_map<std::string, TCMPPal> palettes_;        // colour-map name: palette read
    Notifier notify_;
    std::unordered_set<std::string> missingCmps_; // level colour maps not found, told once
    struct LevelColourMapGiven {
        TCMPPal palette;
        std::string name;
    };
    std::optional<LevelColourMapGiven> givenCmp_; // --cmp
    std::unique_ptr<ByteSource> cmpSource_;
    std::vector<std::unique_ptr<ByteSource>> sources_; // the container, opened by each worker
    ExtractionNames used_;
    // The container's folder (or the output folder), where every texture's
    // files go: opened once, and locked for each texture's commit.
    FileSetFolder folder_;
};

} // namespace veldo
