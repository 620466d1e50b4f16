// Makes a ready picture (ready_image.h) from a picture file when the
// program is built:
//   ready_image_tool INPUT.png OUTPUT
// Exits with 1, saying why, when the input cannot be read or the output
// cannot be written, and with 2 for a wrong command line (an option it does
// not know is not taken for a file name).
#include "filler/shell/ready_image.h"

#include "platform/cli/standard_options.h"
#include "platform/io/atomic_file.h"

#include <QImage>

#include <cstdio>
#include <span>
#include <string>

namespace {

constexpr char kUsage[] = "usage: ready_image_tool INPUT.png OUTPUT (run by the build)\n"
                          "       ready_image_tool --help | --version\n";

} // namespace

int main(int argc, char** argv)
{
    if (int status = 0; pcli::AnswerStandardOption(argc, argv, "ready_image_tool", kUsage, status)) {
        return status;
    }
    if (argc != 3 || argv[1][0] == '-' || argv[2][0] == '-') {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const QImage picture(QString::fromLocal8Bit(argv[1]));
    const QByteArray bytes = readyimage::Encode(picture);
    if (bytes.isEmpty()) {
        std::fprintf(stderr, "ready_image_tool: %s is not a picture that can be made ready\n", argv[1]);
        return 1;
    }
    std::string error;
    if (!pio::WriteFileAtomically(
            argv[2], std::span(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())), error)) {
        std::fprintf(stderr, "ready_image_tool: cannot write %s: %s\n", argv[2], error.c_str());
        return 1;
    }
    return 0;
}
