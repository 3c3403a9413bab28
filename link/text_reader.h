// The text of a parameter file, decoded: its byte order mark, ANSI,
// UTF-8 or UTF-16 text, text mode's line ends and end of file, and the
// most of it that is read. The lines it gives are UTF-8 for Unicode text
// and the file's own bytes otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

// The most bytes of a parameter file that are read: what lies past them
// is not, as no line after the fourth was before there were keyed lines,
// so that a file that never ends (a pipe, a device) is read as far.
const size_t kParamsReadLimit = 1 << 20;

// Where the reader takes a file's bytes: `read` stores up to `size` bytes
// in `buffer` and returns how many, 0 at the end of the file; it sets
// *failed when the end was a failure.
struct ByteSource {
    size_t (*read)(void* from, unsigned char* buffer, size_t size, bool* failed);
    void* from;
};

enum Encoding { kAnsi, kUtf8, kUtf16Le, kUtf16Be };

// The reading of one file, in a buffer of its bytes; the caller owns it.
struct TextReader {
    ByteSource source;
    size_t limit;  // the most bytes taken from the source
    unsigned char bytes[4096];
    size_t have;   // bytes in the buffer
    size_t at;     // the next of them
    size_t taken;  // bytes taken from the source
    bool drained;  // the source has given all it has, or all that is read
    bool failed;   // and that end was a failure
    bool cut;      // or the limit, and the source goes on past it
    Encoding encoding;
    bool ended;     // the text has ended: what follows is not read
    int32_t ahead;  // a character read after a CR, or none
};

// Starts reading `source`, at most `limit` bytes of it, and reads past
// the byte order mark that tells its encoding: EF BB BF is UTF-8, FF FE
// UTF-16LE, FE FF UTF-16BE; without one the bytes are ANSI text, taken
// as they are.
void StartText(TextReader* in, ByteSource source, size_t limit = kParamsReadLimit);

// How a line's reading ended.
enum LineEnd {
    kLineRead,
    kLineLong,     // it holds more characters than were asked for
    kLineInvalid,  // it holds a sequence its encoding does not have
    kLineCut,      // the limit cuts it, and what was read of it is no longer
};

// Reads one line into `text`, a string afterwards: at most `longest`
// characters (UTF-16 units for Unicode text, bytes otherwise). The rest
// of a longer line is read past and dropped when `whole`, otherwise it is
// left unread. CR LF reads as LF, a character 0x1A ends the file, the LF
// that ends a line is not stored, and after the end every line is empty.
// A byte order mark where the line's text starts, at its start or after
// spaces, is dropped, every one there. Nothing else is changed: a lone
// CR, a tab or a NUL is stored like any character. Nothing after a
// sequence its encoding does not have is read (kLineInvalid), wherever
// the limit falls. Where the limit cuts the line, `text` holds what was
// read of it and the text ends there: kLineLong when that is already
// longer than `longest`, otherwise kLineCut.
LineEnd ReadLine(TextReader* in, char* text, size_t longest, bool whole);

// Removes the spaces (only 0x20) at the start and at the end of a line. A
// line of spaces only stays as it is.
void TrimSpaces(char* line);

// How many bytes a line of `longest` characters may take: a UTF-16 unit
// takes at most three bytes of UTF-8.
const size_t kUnitBytes = 3;
