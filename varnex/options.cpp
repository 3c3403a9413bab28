#include "options.h"

#include <cstring>

const OptionRule kOptions[] = {
    {"--to-crlf", &Options::toCrLf, "LF becomes CR LF, but an LF that follows a CR stays"},
    {"--to-lf", &Options::toLf, "CR LF becomes LF"},
    {"--escapes", &Options::escapes, "OldString and NewString take \\r \\n \\t \\\\ and \\xHH"},
    {"--keep-date", &Options::keepDate,
     "OutputFileName gets InputFileName's modification time; with\n--in-place FILE keeps its own"},
    {"--in-place", &Options::inPlace, "FILE is replaced by the output, whole or not at all"},
    {"--quiet", &Options::quiet, "no report lines"},
    {"--info", &Options::info,
     "varnex --info InputFileName counts its LF, CR LF and lone\nCR, writes nothing, and ends with 10 when it has CR LF"},
};
const size_t kOptionCount = sizeof kOptions / sizeof kOptions[0];

namespace {

// The pairs of options that do not go together, in either order: the two
// conversions, either of them with --escapes, and --info with any other
// but --quiet.
const struct {
    bool Options::*one;
    bool Options::*other;
} kConflicts[] = {
    {&Options::toCrLf, &Options::toLf},   {&Options::toCrLf, &Options::escapes}, {&Options::toLf, &Options::escapes},
    {&Options::info, &Options::toCrLf},   {&Options::info, &Options::toLf},     {&Options::info, &Options::escapes},
    {&Options::info, &Options::keepDate}, {&Options::info, &Options::inPlace},
};

// Whether the option that `flag` sets goes with those already set.
bool GoesWith(const Options& options, bool Options::*flag) {
    for (const auto& pair : kConflicts) {
        if ((pair.one == flag && options.*pair.other) || (pair.other == flag && options.*pair.one)) return false;
    }
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

int ReadOptions(int argc, char** argv, Options* options, const char** conflict) {
    *conflict = nullptr;
    int i = 1;
    for (; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) return i + 1;
        const OptionRule* rule = nullptr;
        for (size_t r = 0; r < kOptionCount; ++r)
            if (std::strcmp(argv[i], kOptions[r].word) == 0) rule = &kOptions[r];
        if (rule == nullptr) break;
        if (!GoesWith(*options, rule->flag)) {
            *conflict = rule->word;
            return i;
        }
        options->*(rule->flag) = true;
        options->given = true;
    }
    return i;
}

bool TakesArguments(const Options& options, int count) {
    // --in-place takes one file where the others take two.
    const int files = options.inPlace ? 1 : 2;
    if (options.info) return count == 1;
    if (options.toCrLf || options.toLf) return count == files;
    if (options.escapes) return count == files + 1 || count == files + 2;
    return count >= files && count <= files + 2;
}

bool DecodeEscapes(const char* text, unsigned char* bytes, size_t* length) {
    size_t out = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c != '\\') {
            bytes[out++] = static_cast<unsigned char>(*c);
            continue;
        }
        switch (*++c) {
        case 'r':
            bytes[out++] = '\r';
            break;
        case 'n':
            bytes[out++] = '\n';
            break;
        case 't':
            bytes[out++] = '\t';
            break;
        case '\\':
            bytes[out++] = '\\';
            break;
        case 'x': {
            const int high = HexDigit(c[1]);
            const int low = high < 0 ? -1 : HexDigit(c[2]);
            if (low < 0) return false;
            bytes[out++] = static_cast<unsigned char>(high << 4 | low);
            c += 2;
            break;
        }
        default:  // another escape, or the text's end
            return false;
        }
    }
    *length = out;
    return true;
}
