// Drives the zip library for the timing script beside it:
//   zip_bench extract ARCHIVE          every entry's bytes to standard output
//   zip_bench create ARCHIVE FOLDER    every file below FOLDER, default level
#include "filler/zip/zip_archive.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

static int Extract(const std::string& path)
{
    CZipArchive zip;
    zip.SetArchiveSizeLimit(~0ull);
    if (!zip.Open(zippath::FromNative(path), CZipArchive::kOpenReadOnly))
        return 1;
    std::string buffer(1 << 16, '\0');
    for (ZipIndex i = 0; i < zip.GetCount(); ++i) {
        if (zip.GetEntryHeader(i)->IsFolderEntry() || !zip.OpenEntry(i))
            continue;
        for (;;) {
            const std::uint32_t n = zip.ReadEntry(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
            if (n == 0)
                break;
            std::fwrite(buffer.data(), 1, n, stdout);
        }
        if (zip.CloseEntry() != 1)
            return 2;
    }
    zip.Close();
    return 0;
}

static int Create(const std::string& path, const std::string& folder)
{
    CZipArchive zip;
    if (!zip.Open(zippath::FromNative(path), CZipArchive::kCreate))
        return 1;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        const std::string name = fs::relative(entry.path(), folder).string();
        if (!zip.AddEntryFromFile(zippath::FromNative(entry.path().string()), zippath::FromNative(name)))
            return 2;
    }
    zip.Close();
    return 0;
}

int main(int argc, char** argv)
{
    try {
        const std::string command = argc > 1 ? argv[1] : "";
        if (command == "extract" && argc == 3)
            return Extract(argv[2]);
        if (command == "create" && argc == 4)
            return Create(argv[2], argv[3]);
    } catch (const CZipException& e) {
        std::fprintf(stderr, "zip_bench: %s\n", e.what());
        return 3;
    }
    std::fprintf(stderr, "usage: zip_bench extract ARCHIVE | create ARCHIVE FOLDER\n");
    return 64;
}
