// The converter's options: what the settings file's "parametroPDF" value can say.
//   -pfsN  font size in points
//   -ppsN  paper size: 1 Letter, 2 Legal, 3 A3, 4 A5, 5 B5, 6 Executive, 7 A4
//   -plmN -prmN -ptmN -pbmN  left, right, top and bottom margins in points
// Any other option is accepted and ignored, so settings written for another converter
// still work.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace lmv::converter {

struct PageSetup {
    double fontSize = 10;
    double width = 595.28;  // A4
    double height = 841.89;
    double left = 36, right = 36, top = 36, bottom = 36;
};

// Reads the options. A known option with a value that is not a usable number is reported on
// `warn` and leaves the default in place.
PageSetup ParseConverterOptions(const std::vector<std::string>& options, std::ostream& warn);

}  // namespace lmv::converter
