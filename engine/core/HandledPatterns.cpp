#include "core/HandledPatterns.h"

namespace ostrel {

const std::vector<std::string>& HandledPatterns() {
    static const std::vector<std::string> patterns = {
        "*.exe", "*.dll", "*.8bf", "*.ocx", "*.2",   "*.api", "*.ax",  "*.bpt", "*.cnv", "*.cpl",
        "*.deu", "*.dlk", "*.drv", "*.fae", "*.flt", "*.mpd", "*.olb", "*.pci", "*.q32", "*.q3x",
        "*.qtc", "*.qts", "*.qtx", "*.sam", "*.scr", "*.smr", "*.sys", "*.tlb", "*.wll", "*.wpc",
        "*.xll", "*.386", "*.vxd", "*.acm", "*.3gr", "*.1",   "*.3",   "*.tsk", "*.tsp", "*.upd",
        "*.wnd", "*.vwp", "*.dl",  "*.fot", "*.awx", "*.oca", "*.vbx", "*.icl", "*.res",
    };
    return patterns;
}

std::string HandledPatternsJoined() {
    std::string joined;
    for (const std::string& p : HandledPatterns()) {
        joined += p;
        joined += ';';
    }
    return joined;
}

}  // namespace ostrel
