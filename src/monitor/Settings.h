// The settings file lumetraMonitorVelos.ini beside the executable (the report's mail settings,
// the converter's options, the transport security switch), its errors and the whole-number
// conversion its values go through. The form's CarregarConfiguracaoEmail and ObterParametroPDF
// read it; both errors escape to the processing cycle, which shows them.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace lmv {

// The settings file's name in the application folder.
inline constexpr const char* kSettingsFile = "lumetraMonitorVelos.ini";

// A value that should be a whole number is not one ("'x' is not a valid integer value"); from
// the settings file, the text goes on with the file, section and key concerned.
class ConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The settings file cannot be written; the text names the file, section and key.
class WriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The desktop's whole-number conversion: optional blanks and sign, decimal digits (or "$"/"0x"
// hexadecimal), nothing after them. Throws ConvertError.
std::int32_t StrToInt(const std::string& text);

inline constexpr const char* kDefaultParametroPDF =
    "-epp -epc -pfs9 -pps7 -prm20 -ptm20 -pbm20 -plm100";

}  // namespace lmv
