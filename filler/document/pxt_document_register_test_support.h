// The vehicle register of the samples for the record tests: its package
// with records of the test's choosing (each complete: every mandatory field
// filled, the key its VIN), attachments allowed and data files permitted,
// and the register as a saved package holds it, read back.
#pragma once

#include "filler/document/package_reader.h"
#include "filler/document/package_test_support.h"
#include "filler/document/test_host.h"

#include <QMap>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <map>
#include <optional>
#include <ostream>
#include <vector>

namespace tesstest {

// One vehicle of the register: its key, the values the tests fill, and its
// attachments by file name.
struct Vehicle {
    QString vin;
    QString make;
    QString owner;
    QMap<QString, QByteArray> files;
    QString key; // as the data document holds it (read back only)
    QString power {}; // the engine's power, where a test fills it

    bool SameValues(const Vehicle& other) const
    {
        return vin == other.vin && make == other.make && owner == other.owner && power == other.power;
    }
    bool operator==(const Vehicle& other) const { return SameValues(other) && files == other.files; }
};

// How a test's failure shows a vehicle.
inline void PrintTo(const Vehicle& vehicle, std::ostream* out)
{
    *out << vehicle.vin.toStdString() << " / " << vehicle.make.toStdString() << " / " << vehicle.owner.toStdString()
         << " key " << vehicle.key.toStdString();
    if (!vehicle.power.isEmpty()) {
        *out << " power " << vehicle.power.toStdString();
    }
    *out << " [";
    for (auto it = vehicle.files.cbegin(); it != vehicle.files.cend(); ++it) {
        *out << ' ' << it.key().toStdString() << '=' << it.value().size();
    }
    *out << " ]";
}

// A data document of the vehicle register with these records, each keyed by
// its VIN.
inline QByteArray VehicleData(const std::vector<Vehicle>& vehicles)
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
                      "<xml-data xmlns=\"http://schemas.orvane.example/pxt/xml-data-1.0.xsd\">\n"
                      "<form>vehicle-registration</form>\n";
    for (const Vehicle& vehicle : vehicles) {
        text += "<instance><datarow><key>" + vehicle.vin.toUtf8() + "</key>";
        const auto element = [&text](const char* id, const QString& value) {
            if (!value.isEmpty()) {
                text += QByteArray("<element id=\"") + id + "\">" + value.toUtf8() + "</element>";
            }
        };
        element("vin", vehicle.vin);
        element("make", vehicle.make);
        element("ownerName", vehicle.owner);
        element("power", vehicle.power);
        text += "</datarow></instance>\n";
    }
    return text + "</xml-data>\n";
}

// Three complete vehicles, as the register of the record tests starts.
inline std::vector<Vehicle> ThreeVehicles()
{
    return {
        {QStringLiteral("WVWZZZ1JZXW000001"), QStringLiteral("Mk1 Kestrel"), QStringLiteral("Maria Schulz"), {}, {}},
        {QStringLiteral("WVWZZZ1JZXW000002"), QStringLiteral("Mk2 Heron"), QStringLiteral("Jan de Vries"), {}, {}},
        {QStringLiteral("WVWZZZ1JZXW000003"), QStringLiteral("Mk1 Osprey"), QStringLiteral("Luc Martin"), {}, {}}};
}

// The vehicle register's package: the sample's form (attachments allowed),
// its layouts, a description that permits saving and data files, these
// records and their attachments (Attachments_nnn/name by position).
inline MemberList VehicleMembers(const std::vector<Vehicle>& vehicles)
{
    QByteArray form = Sample(QStringLiteral("vehicle-registration/form.pxt"));
    form.replace("<param name=\"multiInstanceMode\">true</param>",
        "<param name=\"multiInstanceMode\">true</param>\n  <param name=\"attAllowed\">true</param>");
    QByteArray description = Sample(QStringLiteral("vehicle-registration/form-package.xml"));
    description.replace("<permission>formPackage:save</permission>",
        "<permission>formPackage:save</permission>\n  <permission>formPackage:loadXML</permission>\n"
        "  <permission>formPackage:saveXML</permission>");
    MemberList members {{QStringLiteral("form.pxt"), form}, {QStringLiteral("form-package.xml"), description},
        {QStringLiteral("defaultData.xml"), VehicleData(vehicles)}};
    for (const char* name :
        {"registration.layout", "layouts/registration_p1_head.oxa", "layouts/registration_p1_body.oxa"}) {
        members.push_back({QString::fromLatin1(name), Sample(QStringLiteral("vehicle-registration/") + name)});
    }
    for (size_t i = 0; i < vehicles.size(); ++i) {
        for (auto it = vehicles[i].files.cbegin(); it != vehicles[i].files.cend(); ++it) {
            members.push_back(
                {QStringLiteral("Attachments_%1/").arg(int(i + 1), 3, 10, QLatin1Char('0')) + it.key(), it.value()});
        }
    }
    return members;
}

// The register a saved package holds: its records in order, each with its
// key and with the attachments of its folder; or why it could not be read.
struct SavedRegister {
    std::vector<Vehicle> vehicles;
    QString error;
};

// The register of a data member and of the package's members by name: the
// data document read by Qt's own XML reader, not the program's; each
// attachment ("Attachments_nnn/name") with the record at that position.
inline SavedRegister ParseRegister(const QByteArray& dataBytes, const std::map<QString, QByteArray>& members)
{
    SavedRegister saved;
    QXmlStreamReader xml(dataBytes);
    Vehicle* vehicle = nullptr;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        if (xml.name() == u"instance") {
            saved.vehicles.emplace_back();
            vehicle = &saved.vehicles.back();
        } else if (vehicle && xml.name() == u"key") {
            vehicle->key = xml.readElementText();
        } else if (vehicle && xml.name() == u"element") {
            const QString id = xml.attributes().value(QStringLiteral("id")).toString();
            const QString value = xml.readElementText();
            (id == u"vin"            ? vehicle->vin
                    : id == u"make"  ? vehicle->make
                    : id == u"power" ? vehicle->power
                                     : vehicle->owner)
                = value;
        }
    }
    if (xml.hasError()) {
        saved.error = QStringLiteral("the data member is not well-formed: ") + xml.errorString();
        return saved;
    }
    static const QRegularExpression attachment(QStringLiteral("^Attachments_([0-9]+)/(.+)$"));
    for (const auto& [name, bytes] : members) {
        const QRegularExpressionMatch match = attachment.match(name);
        if (!match.hasMatch()) {
            continue;
        }
        const int number = match.captured(1).toInt();
        if (number < 1 || number > int(saved.vehicles.size())) {
            saved.error = QStringLiteral("an attachment without its record: ") + name;
            return saved;
        }
        saved.vehicles[size_t(number - 1)].files.insert(match.captured(2), bytes);
    }
    return saved;
}

// The register a saved package holds, its members read through the
// program's package road (the container and its encryption are checked
// against the independent reader elsewhere): fast enough for every save of
// many sequences.
inline SavedRegister ReadSavedRegister(const QString& path, CTestHost& host)
{
    CPackageContents contents;
    PackageOpenOptions options;
    options.loadDocuments = false;
    if (const PackageOpenResult result = OpenPackage(path, host, host.GetXmlInterface(), options, contents);
        result != PackageOpenResult::Ok) {
        return {{}, QStringLiteral("the package does not open: ") + PackageOpenResultText(result)};
    }
    const PackageMemberData* data = contents.Find(QStringLiteral("defaultData.xml"));
    if (!data || !data->Load()) {
        return {{}, QStringLiteral("no data member")};
    }
    std::map<QString, QByteArray> members;
    for (const PackageMemberData& member : contents.members) {
        if (member.name.startsWith(QStringLiteral("Attachments_"))) {
            if (!member.Load()) {
                return {{}, QStringLiteral("an attachment does not read: ") + member.name};
            }
            members[member.name] = member.bytes;
        }
    }
    return ParseRegister(data->bytes, members);
}

} // namespace tesstest
