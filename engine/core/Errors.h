// The error report of procedures that catch an unexpected failure:
// "Error <n> (<description>) in procedure <name> of <kind> <object>".
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace ostrel {

class Host;

inline constexpr std::string_view kKindWindow = "Formular";
inline constexpr std::string_view kKindClass = "Klassenmodul";
inline constexpr std::string_view kKindPane = "Benutzersteuerelement";

std::string ErrorText(int number, std::string_view description, std::string_view procedure,
                      std::string_view kind, std::string_view object);

// The report's text for the exception `e`.
std::string ErrorReportText(const std::exception& e, std::string_view procedure,
                            std::string_view kind, std::string_view object);

// Shows the report for the exception `e` with an OK button and the default title.
void ReportError(Host& host, const std::exception& e, std::string_view procedure,
                 std::string_view kind, std::string_view object);

}  // namespace ostrel
