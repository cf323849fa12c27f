#include "platform/pathencoding.h"

#include <QTextCodec>

namespace platform {

namespace {

constexpr ushort kEscapeBase = 0xDC00;

// The length of the valid UTF-8 sequence starting at s (at most `left` bytes
// available), 0 when the bytes there are no valid sequence (a valid start
// cut off by the end of the input too). Overlong forms, surrogates and values
// past U+10FFFF are invalid, as in RFC 3629.
int sequenceLength(const uchar *s, int left, uint *codePoint)
{
    const uchar b = s[0];
    int n;
    uint cp;
    uint min;
    if (b < 0x80) {
        *codePoint = b;
        return 1;
    } else if (b >= 0xC2 && b <= 0xDF) {
        n = 2, cp = b & 0x1F, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3, cp = b & 0x0F, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4, cp = b & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    for (int i = 1; i < n; ++i) {
        if (i >= left)
            return 0;
        if ((s[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (s[i] & 0x3F);
        if (i == 1 && n == 3 && ((b == 0xE0 && s[1] < 0xA0) || (b == 0xED && s[1] > 0x9F)))
            return 0;
        if (i == 1 && n == 4 && ((b == 0xF0 && s[1] < 0x90) || (b == 0xF4 && s[1] > 0x8F)))
            return 0;
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    *codePoint = cp;
    return n;
}

void appendCodePoint(QString &out, uint cp)
{
    if (cp < 0x10000) {
        out.append(QChar(ushort(cp)));
    } else {
        out.append(QChar(QChar::highSurrogate(cp)));
        out.append(QChar(QChar::lowSurrogate(cp)));
    }
}

void appendUtf8(QByteArray &out, uint cp)
{
    if (cp < 0x80) {
        out.append(char(cp));
    } else if (cp < 0x800) {
        out.append(char(0xC0 | (cp >> 6)));
        out.append(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.append(char(0xE0 | (cp >> 12)));
        out.append(char(0x80 | ((cp >> 6) & 0x3F)));
        out.append(char(0x80 | (cp & 0x3F)));
    } else {
        out.append(char(0xF0 | (cp >> 18)));
        out.append(char(0x80 | ((cp >> 12) & 0x3F)));
        out.append(char(0x80 | ((cp >> 6) & 0x3F)));
        out.append(char(0x80 | (cp & 0x3F)));
    }
}

// Every call decodes a whole name: a valid start cut off by the end of the
// input is no character waiting for the next call but bytes of the name, kept
// as they are. Qt's directory listing decodes each name with a state and drops
// the ones left unfinished, so a folder "Lauf\xE9" would not be listed.
// The state only says whether the first call (a stream's byte-order mark) was.
QString decode(const char *in, int length, QTextCodec::ConverterState *state)
{
    const uchar *s = reinterpret_cast<const uchar *>(in);
    const int n = in ? length : 0;
    QString out;
    out.reserve(n);
    int i = 0;
    // A stream's byte-order mark is no text; a name's first bytes are the name.
    if (state && !(state->flags & QTextCodec::IgnoreHeader)) {
        if (n >= 3 && s[0] == 0xEF && s[1] == 0xBB && s[2] == 0xBF)
            i = 3;
        if (n > 0)
            state->flags |= QTextCodec::IgnoreHeader; // as Qt's own codecs mark it
    }
    if (state)
        state->remainingChars = 0;
    while (i < n) {
        uint cp = 0;
        const int len = sequenceLength(s + i, n - i, &cp);
        if (len > 0) {
            appendCodePoint(out, cp);
            i += len;
        } else {
            out.append(QChar(ushort(kEscapeBase + s[i])));
            ++i;
        }
    }
    return out;
}

QByteArray encode(const QChar *in, int length, QTextCodec::ConverterState *state)
{
    QByteArray out;
    out.reserve(length * 3);
    ushort pendingHigh = 0;
    if (state && state->remainingChars > 0) {
        pendingHigh = ushort(state->state_data[0]);
        state->remainingChars = 0;
    }
    const char replacement = state && (state->flags & QTextCodec::ConvertInvalidToNull) ? '\0' : '?';
    for (int i = 0; i < length; ++i) {
        const ushort u = in[i].unicode();
        if (pendingHigh) {
            if (QChar::isLowSurrogate(u)) {
                appendUtf8(out, QChar::surrogateToUcs4(pendingHigh, u));
                pendingHigh = 0;
                continue;
            }
            out.append(replacement);
            pendingHigh = 0;
        }
        if (QChar::isHighSurrogate(u)) {
            pendingHigh = u;
        } else if (u >= kEscapeBase + 0x80 && u <= kEscapeBase + 0xFF) {
            out.append(char(u - kEscapeBase));
        } else if (QChar::isLowSurrogate(u)) {
            out.append(replacement);
        } else {
            appendUtf8(out, u);
        }
    }
    if (pendingHigh) {
        if (state) {
            state->state_data[0] = pendingHigh;
            state->remainingChars = 1;
        } else {
            out.append(replacement);
        }
    }
    return out;
}

class LosslessUtf8Codec : public QTextCodec
{
public:
    QByteArray name() const override { return QByteArrayLiteral("UTF-8 (names kept byte for byte)"); }
    // No registered MIB number: it is found only as the locale's codec.
    int mibEnum() const override { return -3000; }

protected:
    QString convertToUnicode(const char *in, int length, ConverterState *state) const override
    {
        return decode(in, length, state);
    }
    QByteArray convertFromUnicode(const QChar *in, int length, ConverterState *state) const override
    {
        return encode(in, length, state);
    }
};

} // namespace

void setupPathEncoding()
{
    // QTextCodec keeps every codec created until the end of the process.
    static QTextCodec *codec = new LosslessUtf8Codec;
    QTextCodec::setCodecForLocale(codec);
}

QString decodeSystemName(const QByteArray &bytes)
{
    return decode(bytes.constData(), bytes.size(), nullptr);
}

QByteArray encodeSystemName(const QString &name)
{
    return encode(name.constData(), name.size(), nullptr);
}

} // namespace platform
