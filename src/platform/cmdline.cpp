// One parser for the four programs' command lines, so that they all answer "--help" and
// "--version" the same way and none of them starts on an option it does not know.
#include "platform/cmdline.h"

#include <algorithm>

namespace lmv::platform {
namespace {

// Linear search by exact name. Only the program's own options are searched, so "--help" and
// "--version" must be handled before this is reached.
const CommandLineOption* Find(const CommandLineSpec& spec, std::string_view name) {
    for (const auto& o : spec.options)
        if (o.name == name) return &o;
    return nullptr;
}

// Each option is bracketed with its value name. For example, program "lumetraMail", option
// "--folder" taking "DIR" and operands "OPTIONFILE" give "usage: lumetraMail [--folder DIR]
// OPTIONFILE". The two built-in options are not listed here.
std::string UsageLine(const CommandLineSpec& spec) {
    std::string line = "usage: " + std::string(spec.program);
    for (const auto& o : spec.options) {
        line += " [" + std::string(o.name);
        if (!o.value.empty()) line += " " + std::string(o.value);
        line += "]";
    }
    if (!spec.operands.empty()) line += " " + std::string(spec.operands);
    return line + "\n";
}

}  // namespace

bool CommandLine::Has(std::string_view name) const {
    return std::any_of(options.begin(), options.end(),
                       [name](const auto& o) { return o.first == name; });
}

// Scans from the back so the last occurrence wins: "--folder a --folder b" yields "b". A switch
// that was given yields an empty string, not nothing.
std::optional<std::string> CommandLine::Value(std::string_view name) const {
    for (auto it = options.rbegin(); it != options.rend(); ++it)
        if (it->first == name) return it->second;
    return std::nullopt;
}

std::string UsageText(const CommandLineSpec& spec) {
    std::vector<CommandLineOption> all = spec.options;
    all.push_back({"--help", "", "show this help and exit"});
    all.push_back({"--version", "", "show the version and exit"});
    // The widest head ("name value") sets the help column, and every head is padded to two spaces
    // past it. With "--folder DIR" (12 characters) widest, "--help" gets 8 spaces.
    std::size_t width = 0;
    for (const auto& o : all)
        width = std::max(width, o.name.size() + (o.value.empty() ? 0 : o.value.size() + 1));

    std::string text = UsageLine(spec);
    if (!spec.summary.empty()) text += "  " + std::string(spec.summary) + "\n";
    for (const auto& o : all) {
        std::string head = std::string(o.name);
        if (!o.value.empty()) head += " " + std::string(o.value);
        text +=
            "  " + head + std::string(width - head.size() + 2, ' ') + std::string(o.help) + "\n";
    }
    return text;
}

std::string VersionText(std::string_view program) {
    return std::string(program) + " (" LMV_PRODUCT_NAME ") " LMV_VERSION "\n";
}

ParseResult ParseCommandLine(const CommandLineSpec& spec, const std::vector<std::string>& args,
                             std::ostream& out, std::ostream& err) {
    ParseResult result;
    // Writes the reason and the usage to `err` and sets kExitUsage. Options collected so far stay
    // in `line`, but the caller must end anyway.
    auto refuse = [&](const std::string& reason) {
        err << spec.program << ": " << reason << "\n" << UsageText(spec);
        result.exitStatus = kExitUsage;
        return result;
    };

    bool optionsEnded = false;
    for (std::size_t k = 0; k < args.size(); ++k) {
        const std::string& a = args[k];
        // A lone "-" is always an operand. With singleDashIsOperand, "-x" is an operand while
        // "--x" is still checked. After "--", every argument is an operand.
        const bool looksLikeOption = !optionsEnded && a.size() > 1 && a[0] == '-' &&
                                     (a[1] == '-' || !spec.singleDashIsOperand);
        if (!looksLikeOption) {
            // A maxOperands of 0 refuses any operand at all.
            if (result.line.operands.size() == spec.maxOperands)
                return refuse("unexpected argument '" + a + "'");
            result.line.operands.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnded = true;
            continue;
        }
        // "-h" counts as help only when single-dash arguments are options.
        if (a == "--help" || (a == "-h" && !spec.singleDashIsOperand)) {
            out << UsageText(spec);
            result.exitStatus = 0;
            return result;
        }
        if (a == "--version") {
            out << VersionText(spec.program);
            result.exitStatus = 0;
            return result;
        }
        // Splits at the first '=', so "--folder=a=b" gives the value "a=b".
        const std::size_t eq = a.find('=');
        const std::string name = a.substr(0, eq);
        const CommandLineOption* option = Find(spec, name);
        if (!option) return refuse("unknown option '" + name + "'");
        if (option->value.empty()) {
            if (eq != std::string::npos) return refuse("option '" + name + "' takes no value");
            result.line.options.emplace_back(name, "");
        } else if (eq != std::string::npos) {
            result.line.options.emplace_back(name, a.substr(eq + 1));
        } else if (k + 1 < args.size()) {
            result.line.options.emplace_back(name, args[++k]);
        } else {
            return refuse("option '" + name + "' needs a value (" + std::string(option->value) +
                          ")");
        }
    }
    // An empty exitStatus tells the caller to go on with `line`.
    return result;
}

}  // namespace lmv::platform
