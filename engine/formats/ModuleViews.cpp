// The views the NE and LE/LX trees share: exports and imported modules.
#include "core/Text.h"
#include "core/ViewContext.h"
#include "formats/FormatViews.h"
#include "formats/ModuleTables.h"

namespace ostrel {

void FillExportList(DetailList& list, const std::vector<ExportEntry>& exports) {
    list.ColumnAdd(0, "Name", 400);
    list.ColumnAdd(1, "Ordinal", 150);
    list.ColumnAdd(2, "EntryPoint", 150);
    for (const ExportEntry& e : exports)
        list.AddRow({e.name, std::to_string(e.ordinal) + " (" + Hex0x(e.ordinal) + ")"});
    list.Sort(0);
}

void FillImportModuleList(ViewContext& ctx, const std::vector<std::string>& modules, bool look_up) {
    DetailList& list = ctx.list;
    list.SetTag("imp_modules");
    list.ColumnAdd(0, "Name", 200);
    list.ColumnAdd(1, "Path", 600);
    if (!look_up) return;
    for (const std::string& name : modules) {
        const bool found = ctx.modules && ctx.modules->File_isValid(name);
        const std::string path = found ? ctx.modules->File_GetFullname(name) : kModuleNotFound;
        list.AddRow({name, path});
    }
    list.Sort(0);
}

void FillImportModule(DetailList& list) {
    list.ColumnAdd(0, "Name", 600);
}

}  // namespace ostrel
