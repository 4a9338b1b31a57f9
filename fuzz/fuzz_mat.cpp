// MAT reader, at offset 0 and at an offset given by the first input byte.
#include "FuzzSupport.h"
#include "formats/Mat.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace veldo;
    const std::span<const std::uint8_t> bytes(data, size);
    return fuzz::Run([&] {
        TMAT m(TFormat::BMP);
        m.LoadFromMemory(bytes, 0);
        m.HeadersToJSON();
        if (size > 1) {
            TMAT at(TFormat::BMP);
            at.LoadFromMemory(bytes, data[0] % size);
        }
    });
}
