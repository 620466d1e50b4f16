// Many instances, timed in one run:
//   (a) going to an instance by number (selecting it and reading its
//       number back, as the instance counter does) at 1,000 and at 20,000
//       instances: the time per step at 20,000 over the time at 1,000
//       (goal at most 1.5: constant time);
//   (b) saving a package of 5,000 instances of 30 values each (the data
//       document written from the instances, then the package written)
//       against writing the same package from the finished data document
//       alone, which is what packing the same files does (goal at most 1.5).
// Each figure is the median of five runs.
#include "bench/bench_host.h"
#include "filler/document/document_host.h"
#include "filler/document/package_writer.h"
#include "filler/model/form_data.h"
#include "filler/model/message_sink.h"
#include "filler/model/model_host.h"
#include "filler/model/xml_archive.h"
#include "platform/text/number.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Millis(const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void Fill(CFormData& data, int count, int values)
{
    for (int i = 0; i < count; ++i) {
        auto instance = std::make_unique<CInstance>();
        for (int v = 0; v < values; ++v) {
            instance->SetValue(
                QStringLiteral("field%1").arg(v), QStringLiteral("value %1 of instance %2").arg(v).arg(i));
        }
        data.AddInstance(std::move(instance));
    }
}

// Milliseconds per go to an instance by number.
double GoTo(int count)
{
    CFormData data(nullptr, nullptr);
    Fill(data, count, 2);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> number(1, count);
    constexpr int kSteps = 20000;
    std::vector<double> runs;
    long long sum = 0;
    for (int run = 0; run < 5; ++run) {
        runs.push_back(Millis([&] {
            for (int i = 0; i < kSteps; ++i) {
                data.SelectInstanceAt(number(random));
                sum += data.GetCurrentInstanceIndex();
            }
        }) / kSteps);
    }
    if (sum == 0) {
        std::puts("");
    }
    return Median(runs);
}

QByteArray DataDocument(CFormData& data)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    CXMLArchive archive(buffer);
    archive.WriteString(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    data.WriteXml(archive);
    archive.Close();
    return buffer.data();
}

std::vector<PackageMemberData> Members(const QByteArray& dataDocument)
{
    std::vector<PackageMemberData> members(1);
    members[0].name = QStringLiteral("defaultData.xml");
    members[0].read = true;
    members[0].bytes = dataDocument;
    return members;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    CBenchHost host("instances_bench");

    const double small = GoTo(1000);
    const double large = GoTo(20000);
    const double goRatio = large / small;
    std::printf("go to an instance by number: %s us at 1,000, %s us at 20,000: ratio %s (goal <= 1.5)\n",
        ptext::FormatFixed(small * 1000, 3).c_str(), ptext::FormatFixed(large * 1000, 3).c_str(),
        ptext::FormatFixed(goRatio, 2).c_str());

    QTemporaryDir dir;
    CFormData data(nullptr, nullptr);
    Fill(data, 5000, 30);
    const QString path = dir.filePath(QStringLiteral("instances.pxtp"));
    std::vector<double> saves, packs;
    bool ok = true;
    for (int run = 0; run < 5; ++run) {
        saves.push_back(Millis([&] { ok = WritePackage(path, Members(DataDocument(data)), QString(), host) && ok; }));
        const std::vector<PackageMemberData> members = Members(DataDocument(data));
        packs.push_back(Millis([&] { ok = WritePackage(path, members, QString(), host) && ok; }));
    }
    if (!ok) {
        std::fprintf(stderr, "instances_bench: the package was not written\n");
        return 1;
    }
    const double save = Median(saves), pack = Median(packs);
    const double saveRatio = save / pack;
    std::printf("save of 5,000 instances: %s ms, packing the same files %s ms: ratio %s (goal <= 1.5)\n",
        ptext::FormatFixed(save, 1).c_str(), ptext::FormatFixed(pack, 1).c_str(),
        ptext::FormatFixed(saveRatio, 2).c_str());
    return 0;
}
