/*
 * Reads a program's arguments against its option table and writes the help, version and error
 * texts. ReadCommandLine works in two passes: the first matches arguments to options and collects
 * them with their values, the second calls the apply functions in the order given. Help and
 * version are printed between the two. Print and CommandLineError end the run, so code after a
 * call to them can rely on the checked condition.
 */
#include "command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#ifndef FOURFALL_VERSION
#error "the build sets FOURFALL_VERSION from the project's version"
#endif

namespace {

// The two built-in options have an empty apply, which must not be called: ReadCommandLine handles
// them by name before it searches the table.
const CommandOption kHelp{"--help", nullptr, "show this help and end", nullptr};
const CommandOption kVersion{"--version", nullptr, "show the version and end", nullptr};

std::string Synopsis(const CommandLine& line) {
    std::string s = line.program;
    for (const CommandOption& o : line.options) {
        s += " [";
        s += o.name;
        if (o.valueName) {
            s += ' ';
            s += o.valueName;
        }
        s += ']';
    }
    return s + " [--help] [--version]";
}

// Each option's text starts in one column; a longer name stands on a line
// of its own above it.
std::string Help(const CommandLine& line) {
    constexpr size_t kColumn = 22;
    std::vector<const CommandOption*> all;
    for (const CommandOption& o : line.options) all.push_back(&o);
    all.push_back(&kHelp);
    all.push_back(&kVersion);
    std::string s =
        std::string("usage: ") + line.program + " [OPTION]...\n" + line.purpose + "\n\nOptions:\n";
    const std::string indent(kColumn, ' ');
    for (const CommandOption* o : all) {
        std::string head = std::string(o == &kHelp ? "  -h, " : "  ") + o->name;
        if (o->valueName) head += std::string(" ") + o->valueName;
        // Two spaces must remain before the text: a head of 20 characters still fits the 22
        // columns, one of 21 gets its own line.
        if (head.size() + 2 > kColumn) {
            s += head + "\n" + indent;
        } else {
            head.resize(kColumn, ' ');
            s += head;
        }
        for (const char* c = o->help; *c; ++c) s += *c == '\n' ? "\n" + indent : std::string(1, *c);
        s += '\n';
    }
    if (*line.notes) s += std::string("\n") + line.notes + "\n";
    return s;
}

[[noreturn]] void Print(const CommandLine& line, const std::string& text, const char* what) {
    // The flush brings a failed write to light here, while the exit code can still be 1.
    if (std::fputs(text.c_str(), stdout) == EOF || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "%s: cannot print the %s: %s\n", line.program, what,
                     std::strerror(errno));
        std::exit(1);
    }
    std::exit(0);
}

const CommandOption* Find(const CommandLine& line, const std::string& name) {
    for (const CommandOption& o : line.options)
        if (name == o.name) return &o;
    return nullptr;
}

}  // namespace

const char* FourfallVersion() { return FOURFALL_VERSION; }

void CommandLineError(const CommandLine& line, const std::string& message) {
    std::fprintf(stderr, "%s: %s; usage: %s\n", line.program, message.c_str(),
                 Synopsis(line).c_str());
    std::exit(64);
}

void ReadCommandLine(const CommandLine& line, int argc, char** argv) {
    // Every argument is checked before any is applied, so --help anywhere
    // changes nothing.
    std::vector<std::pair<const CommandOption*, std::string>> given;
    bool help = false;
    bool version = false;
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        std::string value;
        const size_t equals = name.find('=');
        // Only names that start with -- are split, at the first =, so --data-dir=a=b gives the
        // value a=b, and -h=x is an unknown argument.
        const bool inlineValue = name.rfind("--", 0) == 0 && equals != std::string::npos;
        if (inlineValue) {
            value = name.substr(equals + 1);
            name.resize(equals);
        }
        if (name == "-h") name = kHelp.name;
        if (name == kHelp.name || name == kVersion.name) {
            if (inlineValue) CommandLineError(line, name + " takes no value");
            (name == kHelp.name ? help : version) = true;
            continue;
        }
        const CommandOption* option = Find(line, name);
        if (!option) CommandLineError(line, "unknown argument " + std::string(argv[i]));
        if (option->valueName && !inlineValue) {
            if (i + 1 >= argc) CommandLineError(line, name + " needs a value");
            // The next argument is taken whatever it looks like: after --data-dir, --help is a
            // folder name.
            value = argv[++i];
        } else if (!option->valueName && inlineValue) {
            CommandLineError(line, name + " takes no value");
        }
        given.emplace_back(option, value);
    }
    // Reached only when the first pass found no error: an unknown argument beside --help ends the
    // run with 64. Help wins over version.
    if (help) Print(line, Help(line), "help");
    if (version) Print(line, std::string("fourfall ") + FourfallVersion() + "\n", "version");
    for (const auto& [option, value] : given) {
        std::string error;
        // Options before a refused one have been applied by now; those after it are not.
        if (!option->apply(value, error)) CommandLineError(line, error);
    }
}
