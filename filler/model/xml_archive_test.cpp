/*
 * Checks CXMLArchive and CPXTEncodeUTFWrite from the outside. Layout tests compare exact bytes.
 * Value tests parse the output back with pxml and compare what it reads against what was written,
 * less the characters XML cannot carry. The Write helper gives each test a fresh archive over an
 * in-memory QBuffer. The file-writer tests use a temporary folder and check the byte-order mark,
 * surrogate pairing across calls, and that an unclosed or failing write leaves the old file in
 * place.
 */
#include "filler/model/utf8_file_writer.h"
#include "filler/model/xml_archive.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/xml/dom.h"

#include "testing/scoped_file_size_limit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Writes with a fresh archive and returns the bytes.
template <typename Fn> QByteArray Write(Fn fn)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Declared after the buffer, so the archive is destroyed first and never outlives the device
    // it borrows.
    CXMLArchive ar(buffer);
    fn(ar);
    // The return value is built before the archive's destructor runs, so without Close() the
    // buffered bytes would be missing from what is returned.
    ar.Close();
    return bytes;
}

// Parses with the libxml2 reader; a null document when not well-formed.
pxml::Document Parse(const QByteArray& bytes)
{
    try {
        return pxml::Document::LoadXml(std::string_view(bytes.constData(), size_t(bytes.size())));
    } catch (const pxml::DomError&) {
        // A default Document tests false, which the callers check with ASSERT_TRUE(doc).
        return {};
    }
}

QString Content(const pxml::Node& node)
{
    return QString::fromStdU16String(node.Text());
}

QString Attribute(const pxml::Node& node, const char16_t* name)
{
    // A missing attribute reads as an empty string, the same as an attribute the archive left out
    // for its empty value.
    return QString::fromStdU16String(node.GetAttribute(name).value_or(u""));
}

pxml::Node FirstElement(const pxml::Node& parent)
{
    // Skips text nodes, such as the "\r\n\t" indentation the archive puts between elements.
    for (pxml::Node n = parent.FirstChild(); n; n = n.NextSibling())
        if (n.Type() == pxml::NodeType::Element)
            return n;
    return {};
}

pxml::Node NextElement(const pxml::Node& node)
{
    for (pxml::Node n = node.NextSibling(); n; n = n.NextSibling())
        if (n.Type() == pxml::NodeType::Element)
            return n;
    return {};
}

TEST(XmlArchive, LayoutOfNestedElements)
{
    const QByteArray out = Write([](CXMLArchive& ar) {
        ar.StartElement("root");
        ar.WriteAttribute("xmlns", "urn:x");
        ar.StartElement("child");
        ar.EndElement("child");
        ar.StartElement("text");
        ar.WriteText("a<b");
        ar.EndElement("text");
        ar.StartElement("deep");
        ar.StartElement("leaf");
        ar.WriteText("1");
        ar.EndElement("leaf");
        ar.EndElement("deep");
        ar.EndElement("root");
    });
    // "child" has no content and closes as "/>". "text" holds only text and keeps its end tag on
    // its line. "deep" holds an element, so its end tag gets its own indented line. The root
    // starts at level 0 and gets no line break before it.
    EXPECT_EQ(out.toStdString(),
        "<root xmlns=\"urn:x\">\r\n\t<child/>\r\n\t<text>a&lt;b</text>\r\n"
        "\t<deep>\r\n\t\t<leaf>1</leaf>\r\n\t</deep>\r\n</root>");
}

TEST(XmlArchive, EmptyValuesWriteNothing)
{
    const QByteArray out = Write([](CXMLArchive& ar) {
        ar.StartElement("e");
        ar.WriteAttribute("skip", "");
        ar.WriteAttribute("q", "say \"hi\" & 'bye'");
        ar.WriteText("");
        ar.EndElement("e");
    });
    // The empty attribute is dropped and the empty text leaves the element without content, so it
    // closes with "/>". Both quote kinds are escaped in an attribute.
    EXPECT_EQ(out.toStdString(), "<e q=\"say &quot;hi&quot; &amp; &apos;bye&apos;\"/>");
}

TEST(XmlArchive, CdataKeepsMarkupAndSplitsTheEndMarker)
{
    const QByteArray plain = Write([](CXMLArchive& ar) {
        ar.StartElement("s");
        ar.WriteText("if (a && b) x = '<b>';", true);
        ar.EndElement("s");
    });
    // Inside CDATA, &, <, > and ' are written as they are.
    EXPECT_EQ(plain.toStdString(), "<s><![CDATA[if (a && b) x = '<b>';]]></s>");

    // Each "]]>" here must be split: after "]]" the counter of brackets is 2 (3 in "]]]>"), so ">"
    // is written behind "]]><![CDATA[", and the parser joins the sections back into the original.
    const QString tricky = "a]]>b]]]>c";
    const QByteArray split = Write([&](CXMLArchive& ar) {
        ar.StartElement("s");
        ar.WriteText(tricky, true);
        ar.EndElement("s");
    });
    pxml::Document doc = Parse(split);
    ASSERT_TRUE(doc) << split.toStdString();
    EXPECT_EQ(Content(doc.DocumentElement()), tricky);
}

// Every value goes through libxml2 and must come back as written, less the
// characters that XML cannot carry.
TEST(XmlArchive, ValuesReadBackThroughAnIndependentParser)
{
    // Zero-terminated for fromUtf16. 0xD83D is followed by 'y', so it has no low half and must be
    // left out.
    const char16_t loneHigh[] = {u'x', 0xD83D, u'y', 0};
    const struct {
        const char* what;
        QString value;
        QString expected;
    } cases[] = {
        {"outside the basic plane", QString::fromUtf8("smile \xF0\x9F\x98\x80 end"),
            QString::fromUtf8("smile \xF0\x9F\x98\x80 end")},
        {"cdata end marker", "x ]]> y", "x ]]> y"},
        {"end marker closed by leaving out a control", QString("x ]]") + QChar(0x01) + "> ]]]> y", "x ]]> ]]]> y"},
        {"backspace", QString("a") + QChar(0x08) + "b", "ab"},
        {"other controls", QString("a") + QChar(0x01) + QChar(0x1F) + QChar(0x0C) + "b", "ab"},
        {"non-characters", QString("a") + QChar(0xFFFE) + QChar(0xFFFF) + "b", "ab"},
        {"unpaired surrogate", QString::fromUtf16(loneHigh), "xy"},
        {"markup", "<a href=\"x\">&amp;</a>", "<a href=\"x\">&amp;</a>"},
        {"accents and euro", QString::fromUtf8("\xC3\xA9t\xC3\xA9 \xE2\x82\xAC"),
            QString::fromUtf8("\xC3\xA9t\xC3\xA9 \xE2\x82\xAC")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray out = Write([&](CXMLArchive& ar) {
            // Written at level -1, before the root, so no indentation precedes it.
            ar.WriteString("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n");
            ar.StartElement("r");
            // The same value goes through the attribute, element-text and CDATA paths.
            ar.WriteAttribute("v", c.value);
            ar.StartElement("t");
            ar.WriteText(c.value);
            ar.EndElement("t");
            ar.StartElement("c");
            ar.WriteText(c.value, true);
            ar.EndElement("c");
            ar.EndElement("r");
        });
        pxml::Document doc = Parse(out);
        ASSERT_TRUE(doc) << out.toStdString();
        const pxml::Node root = doc.DocumentElement();
        EXPECT_EQ(Attribute(root, u"v"), c.expected);
        const pxml::Node t = FirstElement(root);
        EXPECT_EQ(Content(t), c.expected);
        EXPECT_EQ(Content(NextElement(t)), c.expected);
    }
}

// Plain text is copied in blocks (eight or four characters, the last block
// overlapping the one before): one character that needs escaping, or that
// is left out, at any place of a text of any short length still comes out
// right, as a parser reads it back.
TEST(XmlArchive, OneSpecialCharacterAtEveryPlaceOfShortTexts)
{
    // Markup characters, ']', two dropped characters (0x01, 0xFFFE), 0x7F at the top edge of the
    // plain range, and characters of two and three UTF-8 bytes.
    const char16_t specials[] = {u'&', u'<', u'>', u'"', u'\'', u']', 0x01, 0x7F, 0xE9, 0x20AC, 0xFFFE};
    // Lengths 1 to 3 take the byte loop, 4 to 7 the overlapping head and tail copy, and 8 and
    // above the 8-wide blocks with an overlapping last one.
    for (int length = 1; length <= 20; ++length) {
        for (int place = 0; place < length; ++place) {
            for (const char16_t special : specials) {
                QString value(length, QChar(u'a' + length % 26));
                value[place] = QChar(special);
                QString expected = value;
                expected.remove(QChar(0x01));
                expected.remove(QChar(0xFFFE));
                const QByteArray out = Write([&](CXMLArchive& ar) {
                    ar.StartElement("r");
                    ar.WriteAttribute("v", value);
                    ar.WriteText(value);
                    ar.EndElement("r");
                });
                pxml::Document doc = Parse(out);
                ASSERT_TRUE(doc) << out.toStdString();
                const pxml::Node root = doc.DocumentElement();
                // The failure message carries length, place and character, so the failing case can
                // be found.
                ASSERT_EQ(Attribute(root, u"v"), expected) << length << " " << place << " " << int(special);
                ASSERT_EQ(Content(root), expected) << length << " " << place << " " << int(special);
            }
        }
    }
}

TEST(XmlArchive, LineBreaksAndTabsInAttributesSurviveAParser)
{
    const QString value = "line1\r\nline2\tcol\nx\ry";
    const QByteArray out = Write([&](CXMLArchive& ar) {
        ar.StartElement("r");
        ar.WriteAttribute("v", value);
        ar.EndElement("r");
    });
    // Raw CR, LF and tab would reach a parser as spaces after attribute-value normalisation, so
    // only the references keep them.
    EXPECT_EQ(out.toStdString(), "<r v=\"line1&#xD;&#xA;line2&#x9;col&#xA;x&#xD;y\"/>");
    pxml::Document doc = Parse(out);
    ASSERT_TRUE(doc);
    EXPECT_EQ(Attribute(doc.DocumentElement(), u"v"), value);
}

TEST(XmlArchive, Utf8Bytes)
{
    const QByteArray out = Write([](CXMLArchive& ar) {
        ar.StartElement("r");
        ar.WriteText(QString(QChar(0xE9)) + QChar(0x20AC) + QString::fromUcs4(U"\U0001F600", 1));
        ar.EndElement("r");
    });
    // é takes two bytes, € three, and U+1F600, a surrogate pair in the QString, one 4-byte
    // sequence.
    EXPECT_EQ(out, QByteArray("<r>\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80</r>"));
}

TEST(XmlArchive, MisusedEndTagsAreRefused)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    CXMLArchive ar(buffer);
    // No element is open yet.
    EXPECT_THROW(ar.EndElement("r"), std::logic_error);
    ar.StartElement("r");
    ar.StartElement("a");
    // The throw comes before any state changes, so "a" and then "r" can still be closed normally.
    EXPECT_THROW(ar.EndElement("r"), std::logic_error);
    ar.EndElement("a");
    ar.EndElement("r");
    EXPECT_EQ(ar.GetLevel(), -1);
}

TEST(XmlArchive, WriteFailureIsReported)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // Opened read-only so that the device refuses writes. The tiny document stays in the buffer
    // until Close(), so the error surfaces there. Flush has zeroed m_used already, so the
    // destructor writes nothing more.
    buffer.open(QIODevice::ReadOnly);
    CXMLArchive ar(buffer);
    ar.StartElement("r");
    ar.EndElement("r");
    EXPECT_THROW(ar.Close(), CXMLWriteError);
}

TEST(XmlArchive, LargeDocumentCrossesTheBuffer)
{
    // One text far longer than the buffer, of characters of every UTF-8
    // length, so that the buffer fills at every offset of a character.
    QString longText;
    // Each repeat is 15 bytes once escaped (1+2+3+4 and "&amp;"), about 450000 in all, far past
    // the 32 KiB buffer. Its uneven lengths make the buffer fill at every offset within a
    // character.
    for (int i = 0; i < 30000; ++i)
        longText += QString::fromUtf8("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80&");
    const QByteArray out = Write([&](CXMLArchive& ar) {
        ar.StartElement("r");
        for (int i = 0; i < 2000; ++i) {
            ar.StartElement("e");
            ar.WriteAttribute("id", QString::number(i));
            ar.WriteText(QString::fromUtf8("w\xC3\xA9rt"));
            ar.EndElement("e");
        }
        ar.StartElement("long");
        ar.WriteText(longText);
        ar.EndElement("long");
        ar.EndElement("r");
    });
    pxml::Document doc = Parse(out);
    ASSERT_TRUE(doc);
    int count = 0;
    for (pxml::Node n = FirstElement(doc.DocumentElement()); n; n = NextElement(n))
        ++count;
    // 2000 "e" elements plus "long".
    EXPECT_EQ(count, 2001);
    pxml::Node last = FirstElement(doc.DocumentElement());
    for (pxml::Node n = last; n; n = NextElement(n))
        last = n;
    EXPECT_EQ(Content(last), longText);
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

TEST(Utf8FileWriter, WritesByteOrderMarkAndRealUtf8)
{
    // The folder and the file are removed when the test ends.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("data.xml");
    CPXTEncodeUTFWrite writer(path);
    ASSERT_TRUE(writer.IsOpen());
    writer.Write(QString(QChar(0xE9)) + QChar(0x20AC) + QString::fromUcs4(U"\U0001F600", 1));
    // A high surrogate followed by 'x' is unpaired and becomes U+FFFD (EF BF BD).
    writer.Write(QString(QChar(0xD800)) + u'x'); // a lone surrogate
    ASSERT_TRUE(writer.Close());
    EXPECT_EQ(ReadAll(path), QByteArray("\xEF\xBB\xBF\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBDx"));
}

TEST(Utf8FileWriter, SurrogatePairSplitAcrossTwoWrites)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("data.xml");
    CPXTEncodeUTFWrite writer(path);
    ASSERT_TRUE(writer.IsOpen());
    const QString clef = QString::fromUcs4(U"\U0001D11E", 1);
    // The trailing high half is held in m_pendingHigh, and the next Write prepends it.
    writer.Write(u"a"_qs + clef.at(0));
    // This trailing high half has no next Write, so Close() writes it as U+FFFD.
    writer.Write(clef.at(1) + u"b"_qs + clef.at(0)); // the last one stays unpaired
    ASSERT_TRUE(writer.Close());
    EXPECT_EQ(ReadAll(path),
        QByteArray("\xEF\xBB\xBF"
                   "a\xF0\x9D\x84\x9E"
                   "b\xEF\xBF\xBD"));
}

TEST(Utf8FileWriter, UnfinishedWriteLeavesTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("data.xml");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    {
        CPXTEncodeUTFWrite writer(path);
        ASSERT_TRUE(writer.IsOpen());
        // 5000 bytes exceed the 1024-byte buffer, so some reach the temporary file, yet without
        // Close() the target keeps "old".
        writer.Write(QString(5000, QChar('x')));
    }
    EXPECT_EQ(ReadAll(path), QByteArray("old"));
}

TEST(Utf8FileWriter, WriteFailingOnAFullDiskLeavesTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("data.xml");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    {
        // The writer's buffer reaches the disk only when it is closed.
        tesstest::ScopedFileSizeLimit limit(16);
        CPXTEncodeUTFWrite writer(path);
        ASSERT_TRUE(writer.IsOpen());
        writer.Write(QString(100, QChar('x')));
        EXPECT_FALSE(writer.Close());
    }
    EXPECT_EQ(ReadAll(path), QByteArray("old"));
    // Only the target remains: the temporary file did not stay behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList {QStringLiteral("data.xml")});
}

TEST(Utf8FileWriter, MissingFolderIsNotOpen)
{
    QTemporaryDir dir;
    // Open fails, so m_file is reset. Write then returns at once and Close() reports false.
    CPXTEncodeUTFWrite writer(dir.filePath("no/such/folder/data.xml"));
    EXPECT_FALSE(writer.IsOpen());
    writer.Write("x");
    EXPECT_FALSE(writer.Close());
}

} // namespace

// Written onto bytes, the archive gives the same document as onto a device.
TEST(XmlArchive, BytesHoldWhatADeviceIsGiven)
{
    const auto fill = [](CXMLArchive& ar) {
        ar.StartElement(QStringLiteral("a"));
        for (int i = 0; i < 3000; ++i) {
            ar.StartElement(QStringLiteral("b"));
            ar.WriteAttribute(QStringLiteral("id"), QString::number(i));
            // Row i holds i é's of two bytes each: 2 × (0 + … + 2999) = 8,997,000 bytes of text
            // alone, hence the size check below.
            ar.WriteText(QString(i, QChar(u'\u00e9')) + QStringLiteral("<&>"));
            ar.EndElement(QStringLiteral("b"));
        }
        ar.EndElement(QStringLiteral("a"));
    };
    QByteArray bytes;
    // No device: Flush appends straight to bytes and cannot fail.
    CXMLArchive ar(bytes);
    fill(ar);
    ar.Close();
    EXPECT_GT(bytes.size(), 8000000);
    EXPECT_EQ(bytes, Write(fill));
}
