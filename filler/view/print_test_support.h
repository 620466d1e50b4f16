// Print tests read the PDF files they print back with poppler's tools.
#pragma once

#include "testing/run_program.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

// The number of pages of a PDF file, or -1.
inline int PdfPages(const QString& pdf)
{
    const tesstest::RunResult info = tesstest::RunProgram({"pdfinfo", pdf.toStdString()});
    if (!info.Ok()) {
        return -1;
    }
    const QString text = QString::fromStdString(info.out);
    for (const QString& line : text.split(u'\n')) {
        if (line.startsWith(u"Pages:")) {
            return line.mid(6).trimmed().toInt();
        }
    }
    return -1;
}

// The pages of a PDF as images at a resolution.
inline std::vector<QImage> Rasterise(const QString& pdf, int dpi)
{
    const QString prefix = pdf + QStringLiteral("-page");
    tesstest::RunOptions options;
    options.timeout = std::chrono::seconds(60);
    const tesstest::RunResult run = tesstest::RunProgram(
        {"pdftoppm", "-r", std::to_string(dpi), "-png", pdf.toStdString(), prefix.toStdString()}, options);
    EXPECT_TRUE(run.Ok()) << run.err;
    std::vector<QImage> images;
    for (int i = 1; i < 100; ++i) {
        QImage image(prefix + QStringLiteral("-%1.png").arg(i));
        if (image.isNull()) {
            image = QImage(prefix + QStringLiteral("-0%1.png").arg(i));
        }
        if (image.isNull()) {
            break;
        }
        images.push_back(image.convertToFormat(QImage::Format_RGB32));
    }
    return images;
}

// A package made by the package tool from the sample leave request's
// sources in folder/src: with `pages` pages in all (each added page one
// band under the first page's body layout), the package description's
// permissions replaced where `permissions` is not empty, extra members
// (name, bytes) added, and each source member (name, bytes) changed by
// `change` last. Answers the package's path ("" on failure).
inline QString PackLeaveRequest(const QString& folder, const QString& package, int pages,
    const QStringList& permissions = {}, const std::vector<std::pair<QString, QByteArray>>& extra = {},
    const std::function<void(const QString&, QByteArray&)>& change = {})
{
    const QString source = QStringLiteral(TESS_SOURCE_DIR "/../../samples/leave-request");
    const QString target = folder + QStringLiteral("/src");
    QDir().mkpath(target + QStringLiteral("/layouts"));
    for (const QString& name :
        {QStringLiteral("form.pxt"), QStringLiteral("form-package.xml"), QStringLiteral("defaultData.xml"),
            QStringLiteral("layouts/leave_p1_body.oxa"), QStringLiteral("layouts/leave_p1_head.oxa")}) {
        QFile::remove(target + u'/' + name);
        if (!QFile::copy(source + u'/' + name, target + u'/' + name)) {
            ADD_FAILURE() << "cannot copy " << name.toStdString();
            return {};
        }
        QFile::setPermissions(target + u'/' + name, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    const auto rewrite = [&target](const QString& name, const std::function<void(QByteArray&)>& change) {
        QFile file(target + u'/' + name);
        if (!file.open(QIODevice::ReadWrite)) {
            return false;
        }
        QByteArray bytes = file.readAll();
        change(bytes);
        file.resize(0);
        file.seek(0);
        return file.write(bytes) == bytes.size();
    };
    QByteArray added;
    for (int n = 2; n <= pages; ++n) {
        const QByteArray id = "p" + QByteArray::number(n);
        added += "<page id=\"" + id + "\" title=\"" + id
            + "\" type=\"fixed\" width=\"210\" height=\"297\" default-unit=\"mm\"><segment id=\"" + id
            + "s\" height=\"40\" type=\"body\"><overlay>layouts/leave_p1_body.oxa</overlay></segment></page>\n";
    }
    if (!rewrite(
            QStringLiteral("form.pxt"), [&added](QByteArray& bytes) { bytes.replace("</form>", added + "</form>"); })) {
        ADD_FAILURE() << "cannot write the form";
        return {};
    }
    if (!permissions.isEmpty()) {
        rewrite(QStringLiteral("form-package.xml"), [&permissions](QByteArray& bytes) {
            const qsizetype from = bytes.indexOf("<permission>");
            const qsizetype to = bytes.lastIndexOf("</permission>") + qsizetype(strlen("</permission>"));
            QByteArray list;
            for (const QString& permission : permissions) {
                list += "<permission>formPackage:" + permission.toUtf8() + "</permission>\n";
            }
            bytes.replace(from, to - from, list);
        });
    }
    if (change) {
        for (const QString& name :
            {QStringLiteral("form.pxt"), QStringLiteral("form-package.xml"), QStringLiteral("defaultData.xml")}) {
            rewrite(name, [&change, &name](QByteArray& bytes) { change(name, bytes); });
        }
    }
    for (const auto& [name, bytes] : extra) {
        QFile file(target + u'/' + name);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            ADD_FAILURE() << "cannot write " << name.toStdString();
            return {};
        }
    }
    const tesstest::RunResult packed
        = tesstest::RunProgram({TESS_BINARY_DIR "/bin/pxtp", "pack", target.toStdString(), package.toStdString()});
    EXPECT_TRUE(packed.Ok()) << packed.err;
    return packed.Ok() ? package : QString();
}

// The loan register with its fee on a page of its own ("Fees"), the
// second loan's reader longer than its field takes, and printing permitted,
// its members (name, bytes) changed by `change` last, packed by the package
// tool into the folder: its path, or "" when it could not be made.
inline QString PackTwoPageLoans(
    const QString& folder, const std::function<void(std::map<QString, QByteArray>&)>& change = {})
{
    const QString source = QStringLiteral(TESS_SOURCE_DIR "/../../samples/loan-register/");
    const QString target = folder + QStringLiteral("/src/");
    QDir().mkpath(target + QStringLiteral("layouts"));
    std::map<QString, QByteArray> members;
    for (const char* name : {"form.pxt", "info.xml", "form-package.xml", "defaultData.xml", "layouts/loans_p1.oxa"}) {
        QFile file(source + QString::fromLatin1(name));
        if (!file.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "cannot read " << name;
            return {};
        }
        members[QString::fromLatin1(name)] = file.readAll();
    }
    QByteArray& form = members[QStringLiteral("form.pxt")];
    const qsizetype from = form.indexOf("<control xsi:type=\"text-control\" id=\"fee\">");
    const qsizetype to = form.indexOf("</control>", from) + qsizetype(strlen("</control>"));
    if (from < 0 || to < from) {
        ADD_FAILURE() << "the sample's fee field is not where it was";
        return {};
    }
    const QByteArray fee = form.mid(from, to - from);
    form.remove(from, to - from);
    form.replace("</form>",
        "<page id=\"p2\" title=\"Fees\" type=\"fixed\" width=\"210\" height=\"297\" default-unit=\"mm\">"
        "<segment id=\"p2body\" height=\"75\" type=\"body\"><overlay>layouts/loans_p1.oxa</overlay>"
            + fee + "</segment></page></form>");
    members[QStringLiteral("form-package.xml")].replace("<permission>formPackage:save</permission>",
        "<permission>formPackage:save</permission><permission>formPackage:print</permission>");
    members[QStringLiteral("defaultData.xml")].replace(
        "Tom Keller", "Tom Keller of the North Branch reading room, member since the year it opened");
    if (change) {
        change(members);
    }
    for (const auto& [name, bytes] : members) {
        QFile file(target + name);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            ADD_FAILURE() << "cannot write " << name.toStdString();
            return {};
        }
    }
    const QString package = folder + QStringLiteral("/loans.pxtp");
    const tesstest::RunResult packed
        = tesstest::RunProgram({TESS_BINARY_DIR "/bin/pxtp", "pack", target.toStdString(), package.toStdString()});
    EXPECT_TRUE(packed.Ok()) << packed.err;
    return packed.Ok() ? package : QString();
}

// The ink of a picture or a printed sheet: the box around the pixels that
// are not near white, and their number.
inline std::pair<QRect, int> Ink(const QImage& sheet)
{
    QRect box;
    int count = 0;
    const QImage rgb = sheet.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            if (qGray(row[x]) < 200) {
                box |= QRect(x, y, 1, 1);
                ++count;
            }
        }
    }
    return {box, count};
}

// A picture as PNG bytes.
inline QByteArray PngOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The leave request with image fields on its first page, each naming its
// member (id, member), and the members.
inline QString PackWithPictures(const QString& folder, const std::vector<std::pair<QString, QString>>& fields,
    const std::vector<std::pair<QString, QByteArray>>& members, int pages = 1)
{
    QByteArray controls;
    int y = 60;
    for (const auto& [id, member] : fields) {
        controls += "<control xsi:type=\"image-control\" id=\"" + id.toUtf8() + "\" href=\"" + member.toUtf8()
            + "\"><location x=\"150\" y=\"" + QByteArray::number(y) + "\" width=\"20\" height=\"15\" z-order=\""
            + QByteArray::number(y) + "\"/></control>\n";
        y += 20;
    }
    return PackLeaveRequest(folder, folder + QStringLiteral("/pictures.pxtp"), pages, {}, members,
        [&controls](const QString& name, QByteArray& bytes) {
            if (name == u"form.pxt") {
                const qsizetype body = bytes.indexOf("id=\"p1body\"");
                bytes.insert(bytes.indexOf("</segment>", body), controls);
            }
        });
}

// The leave request with four image fields of 20 x 15 mm, each showing a
// red picture of 2500 x 2000 pixels (decoded in the background).
inline QString PackWithFourRedPictures(const QString& folder)
{
    QImage red(2500, 2000, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QByteArray png = PngOf(red);
    std::vector<std::pair<QString, QString>> fields;
    std::vector<std::pair<QString, QByteArray>> members;
    for (int i = 0; i < 4; ++i) {
        fields.emplace_back(QStringLiteral("photo%1").arg(i), QStringLiteral("photo%1.png").arg(i));
        members.emplace_back(QStringLiteral("photo%1.png").arg(i), png);
    }
    return PackWithPictures(folder, fields, members);
}

// The red pixels the four fields take on a sheet of `dpi`.
inline int FourFieldsPixels(int dpi)
{
    return 4 * int(20 / 25.4 * dpi) * int(15 / 25.4 * dpi);
}
