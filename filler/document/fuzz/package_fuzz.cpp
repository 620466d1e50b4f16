// libFuzzer target of the package reader: what a package meets first, in
// the program's order (the header, decryption with its padding check, the
// zip end record, central directory and local headers, inflating, then the
// package documents: form description 2.x and 3.x, data, package
// description, info and the form server's layout form).
//
// The first byte chooses how the rest is taken: even, as a whole package
// file; odd, as the zip archive inside one, which the target encrypts with
// the built-in key (so that the fuzzer reaches the container and the
// documents without having to find a valid padding first). Built by
// tools/fuzz/run-all.sh only.
#include "filler/document/encryptor.h"
#include "filler/document/package_crypt.h"
#include "filler/document/package_reader.h"
#include "filler/document/test_host.h"
#include "filler/document/xml_interface.h"

#include <QCoreApplication>
#include <QString>

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

struct Context {
    Context()
    {
        host.schemaFolder = QStringLiteral(TESS_BINARY_DIR "/bin/schemas");
        fd = memfd_create("package", 0);
        if (fd < 0) {
            std::abort();
        }
        path = QStringLiteral("/proc/self/fd/%1").arg(fd);
        builtInKey = pxtcrypt::KeyBytes(CEncryptor::DefaultBuiltInKey());
        host.passwords = {};
    }

    bool Store(const QByteArray& bytes)
    {
        return ftruncate(fd, 0) == 0 && pwrite(fd, bytes.constData(), size_t(bytes.size()), 0) == bytes.size();
    }

    CTestHost host;
    CXMLInterface xml {host};
    int fd = -1;
    QString path;
    QByteArray builtInKey;
};

Context& TheContext()
{
    static Context context;
    return context;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication application(*argc, *argv);
    TheContext();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    Context& context = TheContext();
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QByteArray file = (data[0] & 1) ? pxtcrypt::EncryptPackage(rest, context.builtInKey, QByteArray()) : rest;
    if (!context.Store(file)) {
        return 0;
    }
    // A protected package asks once; the answer is a fixed password.
    context.host.passwords = {QStringLiteral("secret")};
    CPackageContents contents;
    OpenPackage(context.path, context.host, context.xml, PackageOpenOptions {}, contents);
    context.host.sink.m_messages.clear();
    return 0;
}
