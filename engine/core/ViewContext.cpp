#include "core/ViewContext.h"

#include "formats/ElfHeader.h"
#include "formats/LeInfo.h"
#include "formats/NeInfo.h"
#include "formats/ShellLink.h"
#include "formats/W3Container.h"
#include "pe/PeInfo.h"
#include "resources/ResFile.h"
#include "resources/Resource.h"
#include "resources/ResourceView.h"

namespace ostrel {

ViewContext::ViewContext(Host* progress_host, const std::string& code_page, NumberFormat n)
    : ReadContext(progress_host, code_page, std::move(n)),
      ne(std::make_unique<clsNE_Info>()),
      le(std::make_unique<clsLE_Info>()),
      w3(std::make_unique<clsW3_Info>()),
      elf(std::make_unique<clsELF_Info>()),
      res(std::make_unique<clsRes_Info>()),
      resource(std::make_unique<clsResource>(*this)),
      resource_view(std::make_unique<ResourceViewModel>()) {
    pe = std::make_unique<clsPE_Info>(*this);
}

ViewContext::~ViewContext() = default;

const ResourceLocator* ResourceLocatorOf(const ViewContext& ctx) {
    switch (ctx.file.GetFileType()) {
        case fmt::kPE:
            return ctx.pe ? &ctx.pe->Resources() : nullptr;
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
