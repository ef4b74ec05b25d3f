#include "core/Errors.h"

#include <new>
#include <stdexcept>

#include "core/Host.h"

namespace ostrel {

std::string ErrorText(int number, std::string_view description, std::string_view procedure,
                      std::string_view kind, std::string_view object) {
    std::string out = "Error " + std::to_string(number) + " (";
    out += description;
    out += ") in procedure ";
    out += procedure;
    out += " of ";
    out += kind;
    out += " ";
    out += object;
    return out;
}

std::string ErrorReportText(const std::exception& e, std::string_view procedure,
                            std::string_view kind, std::string_view object) {
    int number = 5;
    std::string description = e.what();
    if (dynamic_cast<const std::bad_alloc*>(&e)) {
        number = 7;
        description = "Out of memory";
    } else if (dynamic_cast<const std::out_of_range*>(&e)) {
        number = 9;
        description = "Subscript out of range";
    }
    return ErrorText(number, description, procedure, kind, object);
}

void ReportError(Host& host, const std::exception& e, std::string_view procedure,
                 std::string_view kind, std::string_view object) {
    host.MessageBox(ErrorReportText(e, procedure, kind, object), kDefaultTitle, MsgIcon::None,
                    MsgButtons::Ok);
}

}  // namespace ostrel
