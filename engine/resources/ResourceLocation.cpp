#include "resources/ResourceLocation.h"

#include "app/Context.h"
#include "formats/LeInfo.h"
#include "formats/NeInfo.h"
#include "resources/ResFile.h"

namespace ostrel {

const ResourceLocator* ResourceLocatorOf(const Context& ctx) {
    switch (ctx.file.GetFileType()) {
        case fmt::kNE:
            return ctx.ne.get();
        case fmt::kLE:
        case fmt::kLX:
            return ctx.le.get();
        case fmt::kRes:
            return ctx.res.get();
        default:
            return nullptr;
    }
}

}  // namespace ostrel
