/*
 * Turns the leading words of the command line into an Options, tells how many arguments may follow
 * them, and decodes backslash escapes. Pointers to members of Options tie it together: a row of
 * kOptions links a word to its flag, and the conflict and need tables name those same flags, so
 * ReadOptions has no code for single options. TakesArguments relies on the flags ReadOptions has
 * set; DecodeEscapes depends on neither.
 */
#include "options.h"

#include <cstring>

const OptionRule kOptions[] = {
    {"--to-crlf", &Options::toCrLf, nullptr, nullptr, nullptr, "LF becomes CR LF, but an LF that follows a CR stays"},
    {"--to-lf", &Options::toLf, nullptr, nullptr, nullptr, "CR LF becomes LF"},
    {"--escapes", &Options::escapes, nullptr, nullptr, nullptr, "OldString and NewString take \\r \\n \\t \\\\ and \\xHH"},
    {"--keep-date", &Options::keepDate, nullptr, nullptr, nullptr,
     "OutputFileName gets InputFileName's modification time;\nwith --in-place, FILE keeps its own"},
    {"--in-place", &Options::inPlace, nullptr, nullptr, nullptr,
     "FILE is replaced by the output, whole or not at all;\nwith --to-crlf or --to-lf, each FILE named in turn"},
    {"--force", &Options::force, nullptr, nullptr, nullptr,
     "with --in-place, a file that holds a NUL byte (binary)\nis converted too"},
    {"--quiet", &Options::quiet, nullptr, nullptr, nullptr, "no report lines"},
    {"--info", &Options::info, nullptr, nullptr, nullptr,
     "varnex --info InputFileName counts its LF, CR LF and\nlone CR, writes nothing, and ends with 10 when it has\n"
     "CR LF; with more files, a line each; with --to-crlf or\n--to-lf, the names of the files it would change"},
};
// A namespace-scope const is local to its source file by default; the extern declarations in
// options.h are what let others link to this and kOptions.
const size_t kOptionCount = sizeof kOptions / sizeof kOptions[0];

namespace {

// The pairs of options that do not go together, in either order: the two
// conversions, either of them with --escapes, and --info with those that
// change a file.
const struct {
    bool Options::*one;
    bool Options::*other;
} kConflicts[] = {
    {&Options::toCrLf, &Options::toLf},   {&Options::toCrLf, &Options::escapes}, {&Options::toLf, &Options::escapes},
    {&Options::info, &Options::escapes},  {&Options::info, &Options::keepDate},  {&Options::info, &Options::inPlace},
    {&Options::info, &Options::force},
};

// The options that need another with them, one of two where two are
// named, and how a message names those.
const struct {
    bool Options::*option;
    bool Options::*needs;
    // May be null where one option alone will do; ReadOptions tests for that before using it.
    bool Options::*orNeeds;
    const char* named;
} kNeeds[] = {
    {&Options::force, &Options::toCrLf, &Options::toLf, "--to-crlf or --to-lf"},
};

// Whether the option that `flag` sets goes with those already set.
bool GoesWith(const Options& options, bool Options::*flag) {
    // Looks only at the partners of `flag`, not at `flag` itself, so repeating an option, as in
    // --to-lf --to-lf, is no conflict.
    for (const auto& pair : kConflicts) {
        if ((pair.one == flag && options.*pair.other) || (pair.other == flag && options.*pair.one)) return false;
    }
    return true;
}

// ReadOptions uses the result unchecked, so an option listed in kNeeds must have its row in
// kOptions.
const OptionRule* RuleOf(bool Options::*flag) {
    for (size_t r = 0; r < kOptionCount; ++r)
        if (kOptions[r].flag == flag) return &kOptions[r];
    return nullptr;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

OptionsRead ReadOptions(int argc, char** argv, Options* options) {
    OptionsRead read = {1, kNoFault, nullptr, nullptr, nullptr};
    // A reference, so that each return below leaves read.first where the loop stood.
    int& i = read.first;
    for (; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            // The break skips the loop's own increment, so "--" is stepped over here: for varnex
            // -- a b, first becomes 2.
            ++i;
            break;
        }
        const OptionRule* rule = nullptr;
        for (size_t r = 0; r < kOptionCount; ++r)
            if (std::strcmp(argv[i], kOptions[r].word) == 0) rule = &kOptions[r];
        // A mistyped option ends the options too, and is left as the first argument.
        if (rule == nullptr) break;
        read.word = rule->word;
        if (!GoesWith(*options, rule->flag)) {
            read.fault = kFaultConflict;
            return read;
        }
        options->*(rule->flag) = true;
        options->given = true;
        if (rule->value == nullptr) continue;
        if (i + 1 >= argc) {
            read.fault = kFaultValueMissing;
            return read;
        }
        read.value = argv[++i];
        if (!rule->takes(read.value)) {
            read.fault = kFaultValueRefused;
            return read;
        }
        options->*(rule->value) = read.value;
    }
    // Checked only after the loop, since --force may come before the --to-crlf it needs.
    for (const auto& need : kNeeds) {
        const bool given = options->*need.needs || (need.orNeeds != nullptr && options->*need.orNeeds);
        if (options->*need.option && !given) {
            read.fault = kFaultNeedsAnother;
            read.word = RuleOf(need.option)->word;
            read.value = nullptr;
            read.needed = need.named;
            return read;
        }
    }
    return read;
}

bool TakesArguments(const Options& options, int count) {
    // --in-place takes one file where the others take two.
    const int files = options.inPlace ? 1 : 2;
    // Tested first because --info goes with --to-crlf and --to-lf, whose own counts would
    // otherwise apply.
    if (options.info) return count >= 1;
    if (options.toCrLf || options.toLf) return options.inPlace ? count >= 1 : count == 2;
    if (options.escapes) return count == files + 1 || count == files + 2;
    return count >= files && count <= files + 2;
}

bool DecodeEscapes(const char* text, unsigned char* bytes, size_t* length) {
    // Each escape shrinks to one byte, so `out` cannot pass the length of `text`. On failure
    // `bytes` may be partly written, but *length is untouched.
    size_t out = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c != '\\') {
            bytes[out++] = static_cast<unsigned char>(*c);
            continue;
        }
        // After a final backslash this reads the terminating NUL, and the default case returns
        // before the loop could step past it.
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
            // c[2] is read only when c[1] is a digit, hence not the terminator. For \x4 at the
            // end, high is 4, low is -1, and the text is refused.
            const int low = high < 0 ? -1 : HexDigit(c[2]);
            if (low < 0) return false;
            bytes[out++] = static_cast<unsigned char>(high << 4 | low);
            // Leaves c on the second digit; the loop's increment then passes it.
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
