#include "text_reader.h"

#include <cstring>

#include "utf8.h"

namespace {

const int32_t kEndOfFile = -1;
const int32_t kInvalid = -2;  // a sequence the encoding does not have
const int32_t kNothing = -3;  // no character read ahead
const int32_t kCut = -4;      // the end of what is read, before the file's end

// Whether the source goes on past the limit: one byte more is asked for,
// and not kept.
bool GoesOn(TextReader* in) {
    unsigned char next;
    return in->source.read(in->source.from, &next, 1, &in->failed) == 1;
}

// Makes `count` bytes (at most 4) available from `at` on, where the source
// has them; returns how many are.
size_t Available(TextReader* in, size_t count) {
    if (in->have - in->at < count && !in->drained) {
        std::memmove(in->bytes, in->bytes + in->at, in->have - in->at);
        in->have -= in->at;
        in->at = 0;
        while (in->have < count && !in->drained) {
            size_t room = sizeof in->bytes - in->have;
            if (room > in->limit - in->taken) room = in->limit - in->taken;
            const size_t got = room == 0 ? 0 : in->source.read(in->source.from, in->bytes + in->have, room, &in->failed);
            if (got == 0) {
                in->drained = true;
                in->cut = room == 0 && !in->failed && GoesOn(in);
            }
            in->have += got;
            in->taken += got;
        }
    }
    return in->have - in->at;
}

// The next character of the file, before text mode: a byte of ANSI text,
// a code point of Unicode text.
int32_t NextCodePoint(TextReader* in) {
    const size_t available = Available(in, 4);
    if (available == 0) return in->cut ? kCut : kEndOfFile;
    const unsigned char* const b = in->bytes + in->at;
    switch (in->encoding) {
    case kAnsi:
        ++in->at;
        return b[0];
    case kUtf8: {
        size_t used;
        const uint32_t c = DecodeUtf8(b, available, &used);
        // A character that the limit cuts is cut, not wrong.
        if (c == kReplacementCharacter && used == 1 && in->cut && BeginsUtf8Character(b, available)) return kCut;
        in->at += used;
        return c == kReplacementCharacter && used == 1 ? kInvalid : static_cast<int32_t>(c);
    }
    case kUtf16Le:
    case kUtf16Be:
        break;
    }
    const bool little = in->encoding == kUtf16Le;
    auto unit = [b, little](size_t i) {
        return little ? b[i] | b[i + 1] << 8 : b[i] << 8 | b[i + 1];
    };
    if (available < 2) {  // an odd byte at the end, or half a unit before the limit
        if (in->cut) return kCut;
        in->at += available;
        return kInvalid;
    }
    const int32_t first = unit(0);
    if (first < 0xD800 || first > 0xDFFF) {
        in->at += 2;
        return first;
    }
    // A high surrogate and a low one make one character; alone, either is
    // no character.
    if (first <= 0xDBFF && available < 4 && in->cut) return kCut;  // a pair the limit cuts
    if (first <= 0xDBFF && available >= 4) {
        const int32_t second = unit(2);
        if (second >= 0xDC00 && second <= 0xDFFF) {
            in->at += 4;
            return 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
        }
    }
    in->at += 2;
    return kInvalid;
}

// The next character in text mode: CR LF reads as LF, and 0x1A ends the
// file. kEndOfFile at the end, kCut where the limit cuts the text, or
// kInvalid.
int32_t NextCharacter(TextReader* in) {
    int32_t c = in->ahead;
    in->ahead = kNothing;
    if (c == kNothing) c = in->ended ? kEndOfFile : NextCodePoint(in);
    if (c == kEndOfFile || c == kCut || c == 0x1A) {
        in->ended = true;
        return c == kCut ? kCut : kEndOfFile;
    }
    if (c == '\r') {
        const int32_t next = NextCodePoint(in);
        if (next == '\n') return '\n';
        in->ahead = next;
    }
    return c;
}

// The encoding its first bytes tell, which the reader then reads past.
Encoding ReadByteOrderMark(TextReader* in) {
    const size_t available = Available(in, 3);
    const unsigned char* const b = in->bytes;
    if (available >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        in->at = 3;
        return kUtf8;
    }
    if (available >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        in->at = 2;
        return kUtf16Le;
    }
    if (available >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
        in->at = 2;
        return kUtf16Be;
    }
    return kAnsi;
}

// A byte order mark where a line's text starts (two files joined, each
// with its own, or a mark after the spaces that a field loses) is no
// text: U+FEFF in Unicode text, its UTF-8 bytes in ANSI text. True when
// one was read past.
bool DropMark(TextReader* in) {
    if (in->encoding != kAnsi || in->ended || in->ahead != kNothing || Available(in, 3) < 3) return false;
    const unsigned char* const b = in->bytes + in->at;
    if (b[0] != 0xEF || b[1] != 0xBB || b[2] != 0xBF) return false;
    in->at += 3;
    return true;
}

}  // namespace

void StartText(TextReader* in, ByteSource source, size_t limit) {
    *in = {};
    in->source = source;
    in->limit = limit;
    in->ahead = kNothing;
    in->encoding = ReadByteOrderMark(in);
}

LineEnd ReadLine(TextReader* in, char* text, size_t longest, bool whole) {
    const bool unicode = in->encoding != kAnsi;
    size_t units = 0, bytes = 0;
    bool longer = false;
    for (bool start = true;;) {  // `start`: nothing but spaces read yet
        if (start && DropMark(in)) continue;
        const int32_t c = NextCharacter(in);
        if (c == kEndOfFile || c == '\n') break;
        // What the limit cuts is not read further: the caller decides on
        // what was read.
        if (c == kCut) {
            text[bytes] = '\0';
            return longer ? kLineLong : kLineCut;
        }
        // Nothing after a sequence the encoding does not have is read.
        if (c == kInvalid) {
            text[bytes] = '\0';
            return kLineInvalid;
        }
        if (start && unicode && c == 0xFEFF) continue;
        start = start && c == ' ';
        const size_t size = unicode && c > 0xFFFF ? 2 : 1;
        if (longer || units + size > longest) {
            longer = true;
            if (!whole) break;
            continue;
        }
        units += size;
        if (unicode)
            bytes += EncodeUtf8(static_cast<uint32_t>(c), text + bytes);
        else
            text[bytes++] = static_cast<char>(c);
    }
    text[bytes] = '\0';
    return longer ? kLineLong : kLineRead;
}

void TrimSpaces(char* line) {
    const size_t length = std::strlen(line);
    size_t begin = 0;
    while (begin < length && line[begin] == ' ') ++begin;
    if (begin == length) return;  // empty, or spaces only
    size_t end = length;
    while (line[end - 1] == ' ') --end;
    std::memmove(line, line + begin, end - begin);
    line[end - begin] = '\0';
}
