// GOB/GOO directories: listing, looking every name up again, and the
// directory as the container writer reads it (every data range checked).
#include "FuzzSupport.h"
#include "containers/ContainerIndex.h"
#include "containers/GobWriter.h"
#include "model/FileIO.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace veldo;
    fuzz::Run([&] {
        MemorySource source(std::span<const std::uint8_t>(data, size));
        TFileOffsets offsets;
        ReadGOBDirectory(source, "fuzz.gob", ".MAT", offsets);
        for (const std::string& name : FileOffsetsToList(offsets, fuzz::Quiet()))
            GetFileOffset(offsets, name);
    });
    fuzz::Run([&] {
        const std::vector<std::uint8_t> bytes(data, data + size);
        for (const GobEntry& e : ReadGobEntries(bytes, "fuzz.gob"))
            if (e.offset > size || e.length > size - e.offset) fuzz::Fail("entry outside the container");
    });
    return 0;
}
