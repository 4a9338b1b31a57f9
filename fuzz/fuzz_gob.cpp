// GOB/GOO directories: listing, and looking every name up again.
#include "FuzzSupport.h"
#include "containers/gobgoo.h"
#include "model/FileIO.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace veldo;
    return fuzz::Run([&] {
        MemorySource source(std::span<const std::uint8_t>(data, size));
        TFileOffsets offsets;
        ReadGOBDirectory(source, "fuzz.gob", ".MAT", offsets);
        for (const std::string& name : FileOffsetsToList(offsets))
            GetFileOffset(offsets, name);
    });
}
