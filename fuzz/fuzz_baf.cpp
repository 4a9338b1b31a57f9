// BAF item scan.
#include "FuzzSupport.h"
#include "containers/ContainerIndex.h"

// Scans the input as one BAF file, then turns what the scan found into a list, its notices
// dropped.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace veldo;
    return fuzz::Run([&] {
        TFileOffsets offsets;
        ScanBAFItems(std::span<const std::uint8_t>(data, size), "", ".MAT", offsets);
        FileOffsetsToList(offsets, fuzz::Quiet());
    });
}
