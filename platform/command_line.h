// The command line of both programs: each names its options in one table,
// and --help and --version come with every table.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct CommandOption {
    const char* name;       // such as "--data-dir"
    const char* valueName;  // such as "DIR"; nullptr when the option takes no value
    const char* help;       // its text in --help; "\n" starts another line of it
    // Takes the value ("" for an option without one); false, with error set,
    // refuses it as a usage error.
    std::function<bool(const std::string& value, std::string& error)> apply;
};

struct CommandLine {
    const char* program;  // the name in the messages: "fourfall"
    const char* purpose;  // the line under the usage in --help
    const char* notes;    // what --help says after the options; may be ""
    std::vector<CommandOption> options;
};

// Reads argv by the table. "--name VALUE" and "--name=VALUE" both give a value.
// --help (or -h) and --version print on standard output and end the run with exit code
// 0, and no option is applied then; an unknown argument or a refused value prints
// one line on standard error and ends the run with 64. Otherwise each option is
// applied in the order given, and the run goes on.
void ReadCommandLine(const CommandLine& line, int argc, char** argv);

// A usage error found after the options were read: one line on standard error,
// exit code 64.
[[noreturn]] void CommandLineError(const CommandLine& line, const std::string& message);

// The version both programs report.
const char* FourfallVersion();
