// Texture scripts (.veldos): a texture as a list of BMP files (or PNG files,
// told apart by their extension).
//
//   VELDO
//   FILENAME: wall.mat
//   FORMAT: 16-bit RGB565
//   TRANSPARENT: 1                       (only for transparent textures)
//   TEXTURES: 2
//   wall_Cell0.bmp|wall_Cell0_Mip0.bmp|wall_Cell0_Mip1.bmp
//   wall_Cell1.bmp|wall_Cell1_Mip0.bmp|wall_Cell1_Mip1.bmp
//
// Lines end with CR LF when written; LF alone is accepted. BMP names are
// relative to the script's folder and may use '\' between folders.
#pragma once

#include "model/CellArray.h"
#include "model/FileIO.h"
#include "model/Limits.h"
#include "model/Notice.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace veldo {

// The kind of picture file a script names for each cell and mip.
enum class ImageFileKind : std::uint8_t { Bmp, Png };

// Writes the script for the MAT path filename (extension ".mat" in any case)
// beside it, and one BMP (or PNG) per cell and mip into its folder, all or
// nothing. Refuses a name with a control character or ':' (it would not read
// back). PNGs of transparent 8-bit textures make the key index clear.
void SaveMTS(const TBMPARRAY& array, const std::string& filename, ImageFileKind images = ImageFileKind::Bmp);

// SaveMTS for a texture whose images come one at a time (see
// TMAT::LoadLevelsFromFile): made from what the texture holds beside its
// images and each cell's count of mips, it refuses what SaveMTS refuses before
// anything is written; Level writes each level's BMP (to a temporary file) as
// it comes, in file order; Commit writes the script and puts every file in
// place together. Destroyed before Commit, it leaves the old files as they were.
class MtsWriter {
public:
    // Files go through folder when given (see FileSetFolder).
    MtsWriter(const TBMPARRAY& texture, std::vector<int> mips, const std::string& filename,
              ImageFileKind images = ImageFileKind::Bmp, FileSetFolder* folder = nullptr);
    ~MtsWriter();
    MtsWriter(const MtsWriter&) = delete;
    MtsWriter& operator=(const MtsWriter&) = delete;

    // Level 0 is the cell, level k mip k - 1.
    void Level(int cell, int level, const Raster& image);
    void Commit();
    // Stages the script after the pictures and gives the set of them all,
    // for a group to commit (see CommitGroup); Commit is Finish().Commit().
    AtomicFileSet& Finish();

private:
    const TBMPARRAY& texture_;
    std::vector<int> mips_;
    ImageFileKind images_;
    std::string filename_, scriptPath_, folder_, base_;
    AtomicFileSet files_;
    int nextCell_ = 0;
    int nextLevel_ = 0;
};

// Files one texture's script and pictures may hold open while it waits to
// be committed: the script and every cell's level and mips.
inline constexpr std::size_t kFilesPerTexture = 1 + std::size_t(limits::kMaxCells) * (1 + limits::kMaxMips);

// An MtsWriter together with the texture it writes, movable: a texture whose
// levels have been written (unseen, see AtomicFileSet) waits in it for its
// Commit, as in a batch whose textures are read on several threads and put in
// place in input order (see RunInOrder). Destroyed before Commit, it leaves
// the old files as they were.
class StagedMts {
public:
    StagedMts(TBMPARRAY texture, std::vector<int> mips, const std::string& filename,
              ImageFileKind images = ImageFileKind::Bmp, FileSetFolder* folder = nullptr);
    ~StagedMts();
    StagedMts(StagedMts&&) noexcept;
    StagedMts& operator=(StagedMts&&) noexcept;

    void Level(int cell, int level, const Raster& image);
    void Commit();
    // See MtsWriter::Finish.
    AtomicFileSet& Finish();

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

// What a script lists: its cell lines and the mips named on each.
struct MtsListing {
    int cells = 0;
    std::vector<int> mips;
};

// A script as read before any of its pictures: the folder its names are
// relative to, each cell line's names (trimmed) with the FORMAT value in force
// where the line stands (a PNG is read in that format's pixel form), and what
// the lines list.
struct MtsScript {
    struct CellLine {
        std::vector<std::string> pieces; // the cell, then its mips; an empty piece names no file
        TFormat format;
    };
    std::string folder;
    std::vector<CellLine> lines;
    MtsListing listing;
};

// Reads a script's text: name, format, transparency, key index and records
// go into texture (which gets no images), the cell lines into the result.
// Names holding a control character are refused.
MtsScript ReadMtsScript(const std::string& filename, TBMPARRAY& texture);

// Receives a script's pictures in order: each cell that could be read
// (numbered from 0 as read), then its mips (level k is mip k - 1). The handler
// may move the image away; otherwise the next picture is decoded into its memory.
using MtsLevelHandler = std::function<void(int cell, int level, Raster& image)>;

// What the handler does with the images: moves each away (keeps it), or
// leaves it, so that one block of memory holds every picture in turn.
enum class MtsImages { MovedAway, Reused };

// Reads the pictures a script names, one at a time, each counted against
// budget before it is allocated and checked as the cell array checks images
// added to it. A missing cell file is reported as the notice "<name> no
// longer exists" and its line skipped; a missing mip file is skipped.
void ReadMtsLevels(const MtsScript& script, limits::PixelBudget& budget, MtsImages images,
                   const MtsLevelHandler& handler, const Notifier& notify = {});

// Reads a script and its BMPs into an (empty) cell array: cells, mips, name,
// format and transparency; every image is counted against budget (a default
// one when none is given). A missing cell file is reported as the notice
// "<name> no longer exists" (to notify) and its line skipped; a missing mip file is
// skipped. Names holding a control character are refused.
MtsListing OpenMTS(TBMPARRAY& array, const std::string& filename, limits::PixelBudget* budget = nullptr,
                   const Notifier& notify = {});

// Refuses a texture read from a script that lacks a cell or mip the script
// lists (or has no cell at all): building it would lose them silently.
void RequireWholeTexture(const TBMPARRAY& array, const MtsListing& listing, const std::string& filename);
// The same from the mips of each cell read.
void RequireWholeTexture(const std::vector<int>& mips, const MtsListing& listing,
                         const std::string& filename);

// Reads a script and writes its MAT: to out, or else into the script's
// folder under the file-name part of its FILENAME. Writes nothing unless
// every cell and mip the script lists was read. Each picture is read into
// the same memory and written on before the next is read: one level's memory
// for any texture. Returns the path written.
std::string BuildMatFromScript(const std::string& script, const std::string& out = {},
                               limits::PixelBudget* budget = nullptr, const Notifier& notify = {});

// A MAT built from a script and written where nobody sees it yet (see
// AtomicFileSet), for a batch that puts its files in place in input order:
// Commit puts it in place. Destroyed uncommitted, it writes nothing.
class StagedMat {
public:
    explicit StagedMat(std::string path);
    ~StagedMat();
    StagedMat(StagedMat&&) noexcept;
    StagedMat& operator=(StagedMat&&) noexcept;

    AtomicFileSet& files() { return *files_; }
    // The path the MAT goes to.
    const std::string& path() const { return path_; }
    void Commit() { files_->Commit(); }

private:
    std::unique_ptr<AtomicFileSet> files_;
    std::string path_;
};

// BuildMatFromScript up to its commit.
StagedMat StageMatFromScript(const std::string& script, const std::string& out = {},
                             limits::PixelBudget* budget = nullptr, const Notifier& notify = {});

} // namespace veldo
