// Loading and saving a layout document: the load dispatch over the three
// forms a document comes in (a raster image, KvDF, layout XML), the save
// dispatch (layout XML, or KvDF when asked), and the raster import.
#include "render/document/elements/oxa_document.h"

#include "render/base/oxa_log.h"
#include "render/base/oxa_number.h"
#include "render/base/oxa_path.h"
#include "render/document/elements/oxa_fragment.h"
#include "render/document/elements/oxa_image.h"
#include "render/document/elements/oxa_raster_import.h"
#include "render/document/kvdf/kvsdf.h"
#include "render/document/resources/oxa_image_data.h"
#include "render/document/resources/oxa_resource.h"
#include "render/document/resources/oxa_resource_kit.h"
#include "render/document/xml/oxa_xml_agent.h"

#include "platform/io/atomic_file.h"

#include <atomic>
#include <cmath>
#include <filesystem>
#include <string>

namespace {

std::atomic<OxaRasterFormats*> g_rasterFormats {nullptr};

// A raster image with more frames than this loads only its first ones.
constexpr int32_t kMaxRasterFrames = 4096;

// The descriptive values of a frame as properties of its page: the sizes
// and resolutions it states, and TIFF's text tags that are not empty.
void SetFrameProperties(OxaPropertyTable& properties, const OxaRasterFrame& frame)
{
    if (frame.imageWidth != 0) {
        properties.SetInt(u"ImageWidth", frame.imageWidth);
    }
    if (frame.imageLength != 0) {
        properties.SetInt(u"ImageLength", frame.imageLength);
    }
    if (frame.infoXResolution != 0.0) {
        properties.SetFloat(u"XResolution", frame.infoXResolution);
    }
    if (frame.infoYResolution != 0.0) {
        properties.SetFloat(u"YResolution", frame.infoYResolution);
    }
    for (size_t i = 0; i < kOxaRasterTextTags.size(); ++i) {
        if (!frame.texts[i].empty()) {
            properties.SetText(kOxaRasterTextTags[i], OxaWString::FromNarrow(frame.texts[i].c_str()).Get());
        }
    }
}

OxaString FileNameText(const OxaWString& path)
{
    OxaString text;
    text.AssignWide(path.Get(), OxaCodePage::Utf8);
    return text;
}

// The folder of a file as an absolute path ending in a separator: a
// relative folder, or none, is taken from the working folder.
OxaWString AbsoluteFolderOf(const OxaWString& path)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(OxaToNativePath(path), error);
    if (error) {
        OxaWString folder;
        OxaGetFileFolder(path, folder);
        return folder;
    }
    std::string folder = absolute.lexically_normal().parent_path().string();
    if (folder.empty() || folder.back() != '/') {
        folder.push_back('/');
    }
    return OxaFromNativePath(folder);
}

bool WriteAtomically(const OxaWString& path, std::span<const uint8_t> bytes)
{
    std::string error;
    if (!pio::WriteFileAtomically(OxaToNativePath(path), bytes, error)) {
        OxaLogMessage(("Cannot save the document: " + error).c_str());
        return false;
    }
    return true;
}

} // namespace

OxaRasterFormats* OxaSetRasterFormats(OxaRasterFormats* formats)
{
    return g_rasterFormats.exchange(formats);
}

OxaRasterFormats* OxaGetRasterFormats()
{
    return g_rasterFormats.load();
}

double OxaRasterExtent(int32_t pixels, double resolution)
{
    if (!std::isfinite(resolution) || resolution <= 0.0) {
        resolution = 72.0;
    }
    return pixels * 72.0 / resolution;
}

void OxaDocument::PutBack(OxaInStream& stream, int64_t position)
{
    if (position < 0 || position == stream.Tell()) {
        stream.Rewind();
    } else {
        stream.Seek(position, kOxaSeekSet);
    }
}

bool OxaDocument::LoadFromStream(OxaInStream& stream)
{
    ReleaseKvdf();
    Clear();
    m_sourcePath = OxaWString();
    const OxaBudgetScope scope(m_budget);
    return Dispatch(stream, nullptr);
}

bool OxaDocument::Dispatch(OxaInStream& stream, const OxaWString* file)
{
    // A file is probed for KvDF before the raster import, a stream after it.
    const int64_t position = stream.Tell();
    const bool kvdf = file && KelvSdf::KvSdf::ProbeVersion(&stream) != 0;
    PutBack(stream, position);
    if (kvdf) {
        return LoadKvdf(stream);
    }
    if (ImportRaster(stream)) {
        return true;
    }
    if (!file && KelvSdf::KvSdf::ProbeVersion(&stream) != 0) {
        PutBack(stream, position);
        return LoadKvdf(stream);
    }
    PutBack(stream, position);
    OxaXmlAgent reader;
    reader.SetInputStream(&stream);
    if (file) {
        reader.SetFileName(FileNameText(*file));
    }
    ReadXml(reader);
    // A file that was read answers true whatever it held; the caller asks
    // IsLoaded for the outcome.
    return file != nullptr || m_loaded;
}

bool OxaDocument::LoadFromFile(const OxaWString& path)
{
    // The file is opened once, without waiting on a FIFO or a device, and
    // only when it is a regular file; one that cannot be read leaves the
    // document as it was.
    OxaMemoryStream bytes;
    if (!OxaReadRegularFile(path, kOxaMaxDocumentFileSize, bytes)) {
        return false;
    }
    ReleaseKvdf();
    Clear();
    m_sourcePath = path;
    // The link base is absolute, so that linked files are found whatever
    // the working folder was or becomes: a bare name lies in the working
    // folder.
    SetLinkBase(AbsoluteFolderOf(path));
    const OxaBudgetScope scope(m_budget);
    return Dispatch(bytes, &path);
}

bool OxaDocument::SaveToStream(OxaOutStream& stream)
{
    if (m_saveAsKvdf) {
        return SaveKvdf(stream);
    }
    OxaXmlAgent writer;
    writer.SetOutputStream(&stream);
    const bool written = WriteXml(writer);
    stream.Flush();
    return written && stream.IsGood();
}

bool OxaDocument::SaveToFile(const OxaWString& path)
{
    if (m_saveAsKvdf) {
        return SaveKvdf(path);
    }
    OxaMemoryStream bytes;
    OxaXmlAgent writer;
    writer.SetOutputStream(&bytes);
    writer.SetFileName(FileNameText(path));
    if (!WriteXml(writer)) {
        OxaLogMessage("Cannot save the document: it could not be written out");
        return false;
    }
    return WriteAtomically(path, bytes.GetBytes());
}

bool OxaDocument::ImportRasterFile(const OxaWString& path)
{
    if (!OxaGetRasterFormats()) {
        return false;
    }
    OxaFileInStream file;
    if (!file.Open(path)) {
        return false;
    }
    return ImportRaster(file);
}

bool OxaDocument::ImportRaster(OxaInStream& stream)
{
    OxaRasterFormats* formats = OxaGetRasterFormats();
    if (!formats || !formats->Detect(stream)) {
        return false;
    }
    const int64_t position = stream.Tell();
    EnsureDefaultResources();

    // The image file's bytes, read once and handed to the image table
    // without a copy: the document's one embedded entry.
    OxaMemoryStream bytes;
    bytes.SetMaxSize(kOxaMaxRasterImportSize);
    bytes.ReadAllFrom(stream);
    if (!bytes.IsGood()) {
        OxaLogMessage("The image is larger than the import takes");
        Clear();
        PutBack(stream, position);
        return false;
    }
    OxaImageDataTable* images = GetImageDataTable();
    OxaImageData* entry = images ? images->AddEmbeddedBuffer(bytes.Release()) : nullptr;
    if (!entry) {
        Clear();
        PutBack(stream, position);
        return false;
    }
    if (entry->GetSource().IsEmpty()) {
        entry->SetSource(OxaImageData::InlineName(entry->GetId()));
    }
    entry->SetUsage(1);
    std::unique_ptr<OxaRasterReader> reader = formats->CreateReader(entry->GetBytes());
    if (!reader) {
        Clear();
        PutBack(stream, position);
        return false;
    }
    // One page per frame, its id the frame's number from 1, showing the
    // frame at its natural size and keeping its descriptive values.
    OxaRasterFrame frame;
    for (int32_t index = 0; index < kMaxRasterFrames && reader->ReadFrame(index, frame); ++index) {
        OxaElement* created = CreateChild("page");
        OxaPage* page = created && created->AsFragment() ? created->AsFragment()->AsPage() : nullptr;
        if (!page) {
            continue;
        }
        OxaElement* child = page->CreateChild("image");
        if (OxaImage* image = child && child->AsGraphic() ? child->AsGraphic()->AsImage() : nullptr) {
            image->SetId(entry->GetId());
            image->SetSource(entry->GetSource());
            image->SetPosition(OxaPoint(0.0, 0.0));
            image->SetSize(OxaUnit(OxaRasterExtent(frame.width, frame.xResolution)),
                OxaUnit(OxaRasterExtent(frame.height, frame.yResolution)));
            image->SetScale(OxaPoint(1.0, 1.0));
            image->SetPage(index);
        }
        page->SetId(OxaFormatInt(index + 1));
        if (!page->GetPropertyTable()) {
            page->CreateChild("propertytable");
        }
        if (OxaPropertyTable* properties = page->GetPropertyTable()) {
            SetFrameProperties(*properties, frame);
        }
    }
    reader.reset();
    if (OxaPropertyTable* properties = GetPropertyTable()) {
        properties->SetText(u"AutoConvertImage", u"1");
    }
    PutBack(stream, position);
    if (GetFragmentCount() > 0) {
        m_loaded = true;
        return true;
    }
    return false;
}

bool OxaDocument::LoadKvdf(OxaInStream& stream)
{
    auto reader = std::make_unique<KelvSdf::KvSdf>();
    bool read = reader->OpenOnStream(&stream);
    m_kvdfReader = std::move(reader);
    read = read && m_kvdfReader->ReadNamedObject("document", kOxaClassDocument, *this);
    const int32_t pages = read ? m_kvdfReader->GetListCount("pagetree", kOxaClassPageTree) : 0;
    if (!read || pages < 0 || pages > kOxaMaxKvdfPages) {
        OxaLogMessage("Cannot read the document: ", OxaWString::FromNarrow(m_kvdfReader->GetLastError().c_str()));
        ReleaseKvdf();
        m_loaded = false;
        return false;
    }
    m_pageCache.assign(static_cast<size_t>(pages), nullptr);
    m_kvdfPageIndex.clear();
    m_kvdfPageNodes = {};
    SetParentDeep(nullptr);
    SetLinkBase(m_linkBase);
    // The default resources and the references complete as the XML reader
    // completes them (the pages' references when the pages are read).
    EnsureDefaultResources();
    if (OxaResourceTable* overlays = GetTable(OxaTableSlot::Overlay)) {
        BindReferencesTo(*overlays);
    }
    m_loaded = true;
    return true;
}

bool OxaDocument::LoadKvdf(const OxaWString& path)
{
    OxaFileInStream file;
    if (!file.Open(path)) {
        m_loaded = false;
        return false;
    }
    return LoadKvdf(file);
}

bool OxaDocument::SaveKvdf(OxaOutStream& stream)
{
    if (!LoadAllPages()) {
        OxaLogMessage("Cannot save the document: a page cannot be read");
        return false;
    }
    KelvSdf::KvSdf writer;
    if (!writer.CreateOnStream(&stream, m_kvdfVersion)) {
        return false;
    }
    bool written = true;
    for (OxaElement* child : m_children) {
        OxaFragment* fragment = child ? child->AsFragment() : nullptr;
        if (fragment && fragment->AsPage()) {
            const int32_t number = writer.WriteObject(fragment, 0);
            written = number > 0 && writer.SetListItem("pagetree", kOxaClassPageTree, number, -1) >= 0 && written;
        }
    }
    written = writer.WriteObject(this, 0) > 0 && written;
    written = writer.Commit() && written;
    if (!written) {
        OxaLogMessage("Cannot save the document: ", OxaWString::FromNarrow(writer.GetLastError().c_str()));
    }
    writer.Close();
    return written && stream.IsGood();
}

bool OxaDocument::SaveKvdf(const OxaWString& path)
{
    OxaMemoryStream bytes;
    if (!SaveKvdf(bytes)) {
        return false;
    }
    return WriteAtomically(path, bytes.GetBytes());
}

void OxaDocument::ReleaseKvdf()
{
    m_pageCache.clear();
    m_pageCache.shrink_to_fit();
    m_kvdfPageIndex.clear();
    m_kvdfPageNodes = {};
    if (m_kvdfReader) {
        m_kvdfReader->Close();
        m_kvdfReader.reset();
    }
}
