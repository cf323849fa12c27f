/*
 * Reads and writes a math-tool workspace as Latin-1 text: a header line, then [Block_n], [Arrow_n]
 * and [Text_n] records, each followed by value lines in a fixed order. MathWorkspaceParser loads
 * the bytes from a user file or from memory and splits them into lines. parseSections then hands
 * each recognised header to readBlock, readArrow or readText, which check that their lines are
 * there and append a record. Fields are read by their position after the header, not by key. The
 * one exception is "PosX=", which ends a text that spans several lines. workspaceBytes writes the
 * scene's items with the same field order and CRLF line ends, so the parser's fixed offsets fit
 * what it produces.
 */
#include "mathtool/mathworkspace.h"

#include "mathtool/diagramitem.h"

#include "store/filestore.h"

#include <QGraphicsScene>
#include <charconv>
#include <cmath>

namespace {

QString fieldValue(const QString &line)
{
    // "PosX=1.5" gives "1.5". A line without '=' is returned whole, so a key-less line still
    // yields its text.
    const int eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? line : line.mid(eq + 1);
}

// What is no number, or none a float can hold, counts as 0.
float floatValue(const QString &line)
{
    bool ok = false;
    const float value = fieldValue(line).toFloat(&ok);
    // The finiteness test also turns an infinity or NaN that toFloat accepted into 0.
    return ok && std::isfinite(value) ? value : 0.0f;
}

int intValue(const QString &line)
{
    // Base 10 only. Text that is no integer, or out of int range, gives 0.
    return fieldValue(line).toInt(nullptr, 10);
}

bool isAnyHeader(const QString &line)
{
    // Used so that no record reads its fields from the lines of the next section.
    return MathWorkspaceParser::isSectionHeader(line, "Text") || MathWorkspaceParser::isSectionHeader(line, "Block")
        || MathWorkspaceParser::isSectionHeader(line, "Arrow");
}

// True when lines first..last all exist and none of them starts a section.
bool fieldLinesPresent(const QStringList &lines, int first, int last)
{
    // A negative first line or a range running past the end fails, and the readers then return -1.
    if (first < 0 || last >= lines.size())
        return false;
    for (int i = first; i <= last; ++i) {
        if (isAnyHeader(lines.at(i)))
            return false;
    }
    return true;
}

void appendNumber(QByteArray &out, double value)
{
    // Fixed notation with six decimals turns 12.5 into "12.500000" with a '.' decimal point,
    // whatever the locale. The largest double in that form is about 317 characters, which fits in
    // 400. to_chars writes no terminator, so the length comes from result.ptr.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    out.append(buffer, int(result.ptr - buffer));
}

void appendField(QByteArray &out, const char *key, const QByteArray &value)
{
    // Every field ends in CRLF, and splitLines drops the '\r' again.
    out.append(key).append('=').append(value).append("\r\n");
}

void appendFloatField(QByteArray &out, const char *key, double value)
{
    out.append(key).append('=');
    appendNumber(out, value);
    out.append("\r\n");
}

void appendIntField(QByteArray &out, const char *key, int value)
{
    appendField(out, key, QByteArray::number(value));
}

// A one-line field: a line break would shift every field after it.
QByteArray oneLine(QString text)
{
    // Characters that Latin-1 cannot hold become '?' through toLatin1.
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.toLatin1();
}

// A free text keeps its line breaks, one file line each; the reader joins them.
QByteArray textLines(QString text)
{
    // Unicode line and paragraph separators become '\n' so that they also become file lines.
    // Existing '\r' are removed first, so "a\r\nb" gives "a\r\nb" and not a doubled '\r'.
    text.replace(QChar(QChar::LineSeparator), QLatin1Char('\n'));
    text.replace(QChar(QChar::ParagraphSeparator), QLatin1Char('\n'));
    text.remove(QLatin1Char('\r'));
    return text.toLatin1().replace("\n", "\r\n");
}

} // namespace

// When the read fails, m_fileRead stays false and there are no lines, so checkHeader fails.
MathWorkspaceParser::MathWorkspaceParser(const QString &path)
{
    QByteArray bytes;
    if (!store::readWhole(path, &bytes, store::Reach::UsersFile))
        return;
    m_fileRead = true;
    splitLines(bytes);
}

MathWorkspaceParser MathWorkspaceParser::fromBytes(const QByteArray &bytes)
{
    MathWorkspaceParser parser;
    parser.m_fileRead = true;
    parser.splitLines(bytes);
    return parser;
}

// Splits at '\n' and drops one '\r' before it, so "A\r\nB" gives "A" and "B". Empty lines in the
// middle are kept. A final '\n' adds no empty line, because start then reaches the size.
void MathWorkspaceParser::splitLines(const QByteArray &bytes)
{
    int start = 0;
    while (start < bytes.size()) {
        int end = bytes.indexOf('\n', start);
        const bool last = end < 0;
        if (last)
            end = bytes.size();
        int length = end - start;
        if (length > 0 && bytes.at(end - 1) == '\r')
            --length;
        m_lines.append(QString::fromLatin1(bytes.constData() + start, length));
        start = end + 1;
    }
}

bool MathWorkspaceParser::checkHeader() const
{
    // The first line must equal kHeader exactly.
    return !m_lines.isEmpty() && m_lines.first() == QLatin1String(kHeader);
}

bool MathWorkspaceParser::isSectionHeader(const QString &line, const char *kind)
{
    // "[<kind>_<digits>]", read in place: every line of a file is asked this
    // for each kind, several times.
    const QLatin1String name(kind);
    // For "Block" on "[Block_12]": digitsStart is 7 and digitsEnd is 9. The code checks '[' at 0,
    // ']' at 9, '_' at 6, the name at 1 to 5, and digits at 7 and 8. The first test needs at least
    // one digit and rejects short or empty lines before any at() is called.
    const int digitsStart = name.size() + 2;
    const int digitsEnd = line.size() - 1;
    if (digitsEnd <= digitsStart || line.at(0) != QLatin1Char('[') || line.at(digitsEnd) != QLatin1Char(']')
        || line.at(digitsStart - 1) != QLatin1Char('_') || line.midRef(1, name.size()) != name)
        return false;
    for (int i = digitsStart; i < digitsEnd; ++i) {
        if (line.at(i) < QLatin1Char('0') || line.at(i) > QLatin1Char('9'))
            return false;
    }
    return true;
}

void MathWorkspaceParser::parseSections()
{
    // The lists are cleared first, so a second call does not duplicate records.
    m_texts.clear();
    m_blocks.clear();
    m_arrows.clear();
    int i = 0;
    while (i < m_lines.size()) {
        const QString &line = m_lines.at(i);
        int last = -1;
        if (isSectionHeader(line, "Text"))
            last = readText(i);
        else if (isSectionHeader(line, "Block"))
            last = readBlock(i);
        else if (isSectionHeader(line, "Arrow"))
            last = readArrow(i);
        // After a record reading goes on behind it; a faulty one is skipped line by line.
        i = last >= 0 ? last + 1 : i + 1;
    }
}

// Reads Desc, then eight lines from PosX on: PosX, PosY, Color, Bold, Italic, Underline, Size and
// FontName. It returns the last line used. With the header at 0 followed by "Desc=a", "b",
// "PosX=1", the text is "a\nb", posLine is 3, and it returns 10.
int MathWorkspaceParser::readText(int header)
{
    const int descLine = header + 1;
    if (!fieldLinesPresent(m_lines, descLine, descLine))
        return -1;
    // A text with line breaks spills over several lines up to its "PosX=" line.
    int posLine = descLine + 1;
    while (posLine < m_lines.size() && !isAnyHeader(m_lines.at(posLine))
           && !m_lines.at(posLine).startsWith(QLatin1String("PosX=")))
        ++posLine;
    QString desc = fieldValue(m_lines.at(descLine));
    if (posLine < m_lines.size() && m_lines.at(posLine).startsWith(QLatin1String("PosX="))) {
        for (int i = descLine + 1; i < posLine; ++i)
            desc += QLatin1Char('\n') + m_lines.at(i);
    } else {
        // With no PosX line before the next header or the end, the fields are taken by position
        // right after Desc.
        posLine = descLine + 1;
    }
    if (!fieldLinesPresent(m_lines, posLine, posLine + 7))
        return -1;
    TextRecord r;
    r.desc = desc;
    r.x = floatValue(m_lines.at(posLine));
    r.y = floatValue(m_lines.at(posLine + 1));
    r.color = fieldValue(m_lines.at(posLine + 2));
    r.bold = intValue(m_lines.at(posLine + 3)) != 0;
    r.italic = intValue(m_lines.at(posLine + 4)) != 0;
    r.underline = intValue(m_lines.at(posLine + 5)) != 0;
    r.size = intValue(m_lines.at(posLine + 6));
    r.fontName = fieldValue(m_lines.at(posLine + 7));
    m_texts.append(r);
    return posLine + 7;
}

// Fields from header + 1 to + 10 in the order workspaceBytes writes them. The type is read first
// so that a block of an unplaceable kind is skipped before anything is filled.
int MathWorkspaceParser::readBlock(int header)
{
    if (!fieldLinesPresent(m_lines, header + 1, header + 10))
        return -1;
    BlockRecord r;
    r.type = intValue(m_lines.at(header + 5));
    // Kind 11 has no captions and kinds out of range have no block at all.
    if (!DiagramItem::isPlaceableKind(r.type))
        return -1;
    r.name = fieldValue(m_lines.at(header + 1));
    r.desc = fieldValue(m_lines.at(header + 2));
    r.x = floatValue(m_lines.at(header + 3));
    r.y = floatValue(m_lines.at(header + 4));
    r.offset = floatValue(m_lines.at(header + 6));
    r.amplifier = floatValue(m_lines.at(header + 7));
    r.typeOfData = intValue(m_lines.at(header + 8));
    r.bufferSize = intValue(m_lines.at(header + 9));
    r.color = fieldValue(m_lines.at(header + 10));
    m_blocks.append(r);
    return header + 10;
}

// Only the coordinates of the two ends and the colour are kept.
int MathWorkspaceParser::readArrow(int header)
{
    if (!fieldLinesPresent(m_lines, header + 1, header + 5))
        return -1;
    ArrowRecord r;
    r.startX = floatValue(m_lines.at(header + 1));
    r.startY = floatValue(m_lines.at(header + 2));
    r.endX = floatValue(m_lines.at(header + 3));
    r.endY = floatValue(m_lines.at(header + 4));
    r.color = fieldValue(m_lines.at(header + 5));
    m_arrows.append(r);
    return header + 5;
}

QByteArray workspaceBytes(const QGraphicsScene &scene)
{
    // The header is followed by an empty line. parseSections steps over that line, and over the
    // empty line after each record, one line at a time.
    QByteArray out(MathWorkspaceParser::kHeader);
    out.append("\r\n\r\n");
    int texts = 0;
    int blocks = 0;
    int arrows = 0;
    // Items come in the scene's items() order. Each kind counts its own section numbers from 0,
    // and other item types are not written.
    for (const QGraphicsItem *item : scene.items()) {
        switch (item->type()) {
        case DiagramItem::Type: {
            const auto *block = static_cast<const DiagramItem *>(item);
            out.append("[Block_").append(QByteArray::number(blocks++)).append("]\r\n");
            appendField(out, "Name", oneLine(block->name()));
            appendField(out, "Desc", oneLine(block->description()));
            appendFloatField(out, "PosX", block->pos().x());
            appendFloatField(out, "PosY", block->pos().y());
            appendIntField(out, "Type", block->diagramType());
            appendFloatField(out, "Offset", block->offset());
            appendFloatField(out, "Amplifier", block->amplifier());
            appendIntField(out, "TypeOfData", block->typeOfData());
            appendIntField(out, "BufferSize", block->bufferSize());
            appendField(out, "Color", block->brush().color().name().toLatin1());
            out.append("\r\n");
            break;
        }
        case Arrow::Type: {
            const auto *arrow = static_cast<const Arrow *>(item);
            out.append("[Arrow_").append(QByteArray::number(arrows++)).append("]\r\n");
            // The coordinates stored are the positions of the arrow's start and end items.
            appendFloatField(out, "StartX", arrow->startItem()->pos().x());
            appendFloatField(out, "StartY", arrow->startItem()->pos().y());
            appendFloatField(out, "EndX", arrow->endItem()->pos().x());
            appendFloatField(out, "EndY", arrow->endItem()->pos().y());
            appendField(out, "Color", arrow->color().name().toLatin1());
            out.append("\r\n");
            break;
        }
        case DiagramTextItem::Type: {
            const auto *text = static_cast<const DiagramTextItem *>(item);
            const QFont font = text->font();
            out.append("[Text_").append(QByteArray::number(texts++)).append("]\r\n");
            appendField(out, "Desc", textLines(text->toPlainText()));
            appendFloatField(out, "PosX", text->pos().x());
            appendFloatField(out, "PosY", text->pos().y());
            appendField(out, "Color", text->defaultTextColor().name().toLatin1());
            // Bold means any weight above Normal. Italic covers every style that is not normal,
            // oblique included.
            appendIntField(out, "Bold", font.weight() > QFont::Normal ? 1 : 0);
            appendIntField(out, "Italic", font.style() != QFont::StyleNormal ? 1 : 0);
            appendIntField(out, "Underline", font.underline() ? 1 : 0);
            appendIntField(out, "Size", font.pointSize());
            // The family: what Windows stored as the font's raw name.
            appendField(out, "FontName", oneLine(font.family()));
            out.append("\r\n");
            break;
        }
        default:
            break;
        }
    }
    return out;
}
