// Prints the mean linear-light luminance of each picture named (PNG or BMP),
// one line per file: the measure of the linear-light mip goal.
#include "formats/ImageConvert.h"
#include "model/Errors.h"
#include "model/Quantise.h"

#include <cstdio>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        try {
            std::printf("%.4f\t%s\n", veldo::MeanLinearLuminance(veldo::ReadPicture(argv[i])), argv[i]);
        } catch (const veldo::Exception& e) {
            std::fprintf(stderr, "%s: %s\n", argv[i], e.what());
            return 1;
        }
    }
    return 0;
}
