#include "console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

void PrintLine(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fputs("\n", stdout);
    std::fflush(stdout);
}

int Print(const Message& message, const char* name, int number, const char* key) {
    switch (message.arguments) {
    case kNoArgument:
        if (message.text[0] != '\0') PrintLine("%s", message.text);
        break;
    case kFileName:
    case kWord:
        PrintLine(message.text, name);
        break;
    case kTwoWords:
        PrintLine(message.text, name, key);
        break;
    case kLineAndFileName:
        PrintLine(message.text, number, name);
        break;
    case kLineFileAndKey:
        PrintLine(message.text, number, name, key);
        break;
    }
    return message.code;
}

int TextWritten(bool outputOpen, int failed) {
    return outputOpen && std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : failed;
}

bool IsVersionOption(const char* argument) { return std::strcmp(argument, "--version") == 0; }
