#include "options.h"

#include <cstring>

const OptionRule kOptions[] = {
    {"--folder", &Command::folder, &Command::folderAt, 1, "DIR", "writes the shortcut into DIR instead"},
    {"--print", &Command::print, nullptr, 0, nullptr, "prints the parameter file that makes the\nshortcut LinkFile"},
    {"--replace", &Command::replace, &Command::replaceAt, 2, "OldString NewString",
     "in each LinkFile, OldString in the target,\nthe icon file, the working folder and the\n"
     "arguments becomes NewString, its case aside"},
    {"--quiet", &Command::quiet, nullptr, 0, nullptr, "with --replace, no line for each link changed"},
};
const size_t kOptionCount = sizeof kOptions / sizeof kOptions[0];

bool ReadCommand(int argc, char** argv, Command* command) {
    int i = 1;
    for (; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            ++i;
            break;
        }
        const OptionRule* rule = nullptr;
        for (size_t r = 0; r < kOptionCount; ++r)
            if (std::strcmp(argv[i], kOptions[r].word) == 0) rule = &kOptions[r];
        if (rule == nullptr) break;
        if (command->*(rule->flag) || i + rule->valueCount >= argc) return false;
        command->*(rule->flag) = true;
        command->options = true;
        if (rule->valuesAt != nullptr) command->*(rule->valuesAt) = i + 1;
        i += rule->valueCount;
    }
    if (i < argc) command->file = i;
    if (!command->options) {
        command->choice = i + 1 < argc ? argv[i + 1] : nullptr;  // further arguments are ignored, as always
        return true;
    }
    // With an option, its form whole: its files, and no U.
    const int files = argc - i;
    if (command->replace) return files >= 1 && !command->folder && !command->print && argv[command->replaceAt][0] != '\0';
    return files == 1 && !command->quiet && !(command->print && command->folder);
}
