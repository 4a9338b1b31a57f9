// A save that fails half way (the disk fills up, the folder is missing)
// leaves the file that was there as it was, leaves no temporary file behind,
// and reports a clear error. A full disk is simulated with a file-size limit,
// which makes writes past it fail as they would on a full disk.
#include "colormap/ColorMap.h"
#include "containers/ContainerIndex.h"
#include "containers/Extraction.h"
#include "formats/Bmp.h"
#include "formats/Mat.h"
#include "formats/TextureScript.h"
#include "model/Errors.h"
#include "support/ContainerBuilder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>

namespace veldo {
namespace {

// Limits the size of files this process writes while it lives.
class DiskFull {
public:
    explicit DiskFull(rlim_t bytes) {
        std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails with EFBIG instead
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~DiskFull() { setrlimit(RLIMIT_FSIZE, &old_); }

private:
    rlimit old_{};
};

TBMPARRAY Texture() {
    TBMPARRAY a;
    a.fmt("32-bit RGBA");
    Raster cell(64, 64, PixelFormat::pf32bit);
    std::fill(cell.Bits(), cell.Bits() + cell.ByteCount(), 0x5A);
    a.AddCellFromBMP(cell);
    return a;
}

// Each kind of output, written over an existing file of the same name.
struct Output {
    const char* what;
    const char* file; // the file that must survive
    std::function<void(const test::TempDir&)> save;
};

TEST(SaveFailure, FullDiskLeavesTheOldFileAndNoTemporary) {
    const Output outputs[] = {
        {"MAT", "t.mat",
         [](const test::TempDir& d) { TMAT::CreateFromBMPArray(Texture()).SaveMat(d.file("t.mat")); }},
        {"BMP", "t.bmp", [](const test::TempDir& d) { WriteBMP(Texture().GetCell(0), d.file("t.bmp")); }},
        {"script BMP", "t_Cell0.bmp", [](const test::TempDir& d) { SaveMTS(Texture(), d.file("t.mat")); }},
        {"PAL", "t.pal", [](const test::TempDir& d) { TCMP().savepal(d.file("t.pal")); }},
        {"ACT", "t.act", [](const test::TempDir& d) { TCMP().saveact(d.file("t.act")); }},
        {"GPL", "t.gpl", [](const test::TempDir& d) { TCMP().savegpl(d.file("t.gpl")); }},
        {"extracted script", "t_Cell0.bmp",
         [](const test::TempDir& d) {
             TFileOffsets mats;
             ReadBAFFileOffsets(d.file("c.baf"), ".MAT", mats);
             ExportMatToMTS(d.file("c.baf"), "t.mat", mats, {}, true, "");
         }},
    };
    for (const Output& out : outputs) {
        SCOPED_TRACE(out.what);
        test::TempDir dir;
        // For the extraction: a BAF, whose textures take its own palette.
        dir.write("c.baf", test::BuildBaf({{"t.mat", TMAT::CreateFromBMPArray(Texture()).MatBytes()}},
                                          test::RampPalette()));
        const std::string old = "the old file, which must survive";
        dir.write(out.file, old);
        try {
            DiskFull full(200);
            out.save(dir);
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_NE(std::string(e.what()).find("Cannot write file"), std::string::npos) << e.what();
        }
        const auto kept = test::ReadFile(dir.file(out.file));
        EXPECT_EQ(std::string(kept.begin(), kept.end()), old);
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            EXPECT_EQ(e.path().filename().string().find(".veldo-"), std::string::npos) << e.path();
    }
}

TEST(SaveFailure, MissingFolderIsAClearError) {
    test::TempDir dir;
    try {
        TMAT::CreateFromBMPArray(Texture()).SaveMat(dir.file("gone/t.mat"));
        ADD_FAILURE() << "no error";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot create file \"" + dir.file("gone/t.mat") + "\". No such file or directory");
    }
    EXPECT_THROW(WriteBMP(Texture().GetCell(0), dir.file("gone/t.bmp")), EFCreateError);
    EXPECT_THROW(SaveMTS(Texture(), dir.file("gone/t.mat")), EFCreateError);
    EXPECT_THROW(TCMP().savegpl(dir.file("gone/t.gpl")), EFCreateError);
}

} // namespace
} // namespace veldo
