#include "console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

void PrintLineTo(FILE* stream, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

void VPrintLineTo(FILE* stream, const char* format, va_list args) {
    std::vfprintf(stream, format, args);
    std::fputs("\n", stream);
    std::fflush(stream);
}

void PrintLineTo(FILE* stream, const char* format, ...) {
    va_list args;
    va_start(args, format);
    VPrintLineTo(stream, format, args);
    va_end(args);
}

int PrintTo(FILE* stream, const Message& message, const char* name, int number, const char* key) {
    switch (message.arguments) {
    case kNoArgument:
        if (message.text[0] != '\0') PrintLineTo(stream, "%s", message.text);
        break;
    case kFileName:
    case kWord:
        PrintLineTo(stream, message.text, name);
        break;
    case kTwoWords:
        PrintLine(message.text, name, key);
        break;
    case kLineAndFileName:
        PrintLineTo(stream, message.text, number, name);
        break;
    case kLineFileAndKey:
        PrintLineTo(stream, message.text, number, name, key);
        break;
    }
    return message.code;
}

}  // namespace

void PrintLine(const char* format, ...) {
    va_list args;
    va_start(args, format);
    VPrintLineTo(stdout, format, args);
    va_end(args);
}

int Print(const Message& message, const char* name, int number, const char* key) {
    return PrintTo(stdout, message, name, number, key);
}

int PrintOnError(const Message& message, const char* name) { return PrintTo(stderr, message, name, 0, nullptr); }

int TextWritten(bool outputOpen, int failed) {
    return outputOpen && std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : failed;
}

void PrintOptionHelp(const char* words, int width, const char* text) {
    for (const char* shown = words;; shown = "") {
        const char* end = std::strchr(text, '\n');
        const int length = static_cast<int>(end != nullptr ? end - text : std::strlen(text));
        PrintLine("  %-*s  %.*s", width, shown, length, text);
        if (end == nullptr) return;
        text = end + 1;
    }
}

bool IsVersionOption(const char* argument) { return std::strcmp(argument, "--version") == 0; }
