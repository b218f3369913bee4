// Parsing of the converter's options.
#include "ConverterOptions.h"

#include <charconv>
#include <optional>

#include "platform/asciitext.h"
#include "platform/paths.h"

namespace lmv::converter {

namespace {

struct Paper {
    double width, height;
};

// Paper sizes in points, numbered as -pps counts them.
constexpr Paper kPapers[] = {
    {612, 792},         // 1 Letter
    {612, 1008},        // 2 Legal
    {841.89, 1190.55},  // 3 A3
    {419.53, 595.28},   // 4 A5
    {498.90, 708.66},   // 5 B5
    {522, 756},         // 6 Executive
    {595.28, 841.89},   // 7 A4
};

// The whole text has to be a number: "12pt" and "" give nullopt, while "12" and "10.5" are read.
std::optional<double> Number(std::string_view text) {
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The option must be longer than the prefix, so a bare "-pfs" matches no option and is dropped
// without a warning; the prefix is compared without case.
bool HasPrefix(std::string_view option, std::string_view prefix) {
    return option.size() > prefix.size() &&
           platform::EqualsNoCase(option.substr(0, prefix.size()), prefix);
}

}  // namespace

PageSetup ParseConverterOptions(const std::vector<std::string>& options, std::ostream& warn) {
    PageSetup setup;
    struct Margin {
        const char* prefix;
        double PageSetup::*field;
    };
    // Member pointers let the four margins share one parsing path.
    const Margin margins[] = {{"-plm", &PageSetup::left},
                              {"-prm", &PageSetup::right},
                              {"-ptm", &PageSetup::top},
                              {"-pbm", &PageSetup::bottom}};

    for (const std::string& option : options) {
        std::string_view o = option;
        if (HasPrefix(o, "-pfs")) {
            // Every prefix has four characters, so the value starts at index 4.
            auto v = Number(o.substr(4));
            if (v && *v >= 2 && *v <= 200)
                setup.fontSize = *v;
            else
                warn << "ignoring " << option << ": the font size must be 2 to 200 points\n";
            continue;
        }
        if (HasPrefix(o, "-pps")) {
            auto v = Number(o.substr(4));
            int n = v ? int(*v) : 0;
            // Only whole numbers inside the table count: "-pps7" gives the A4 size, while
            // "-pps2.5" and "-pps8" are reported and ignored.
            if (v && *v == n && n >= 1 && n <= int(std::size(kPapers))) {
                setup.width = kPapers[n - 1].width;
                setup.height = kPapers[n - 1].height;
            } else {
                warn << "ignoring " << option << ": the paper size must be 1 to "
                     << std::size(kPapers) << "\n";
            }
            continue;
        }
        for (const Margin& m : margins) {
            if (!HasPrefix(o, m.prefix)) continue;
            auto v = Number(o.substr(4));
            if (v && *v >= 0 && *v <= 1000)
                setup.*m.field = *v;
            else
                warn << "ignoring " << option << ": a margin must be 0 to 1000 points\n";
            // Stops at the first matching margin; an option that matches none of the prefixes is
            // dropped silently.
            break;
        }
    }
    return setup;
}

}  // namespace lmv::converter
