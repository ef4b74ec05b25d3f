// Every format's views and tree builders, registered in one place.
#include "app/ViewRegistry.h"

namespace ostrel {

void RegisterFileViews(ViewRegistry& registry);
void RegisterPeViews(ViewRegistry& registry);
void RegisterDotNetViews(ViewRegistry& registry);
void RegisterNeViews(ViewRegistry& registry);
void RegisterLeViews(ViewRegistry& registry);
void RegisterW3Views(ViewRegistry& registry);
void RegisterElfViews(ViewRegistry& registry);
void RegisterShellLinkViews(ViewRegistry& registry);
void RegisterResFileViews(ViewRegistry& registry);
void RegisterResourceViewer(ViewRegistry& registry);

void RegisterBuiltinViews(ViewRegistry& registry) {
    RegisterFileViews(registry);
    RegisterPeViews(registry);
    RegisterDotNetViews(registry);
    RegisterNeViews(registry);
    RegisterLeViews(registry);
    RegisterW3Views(registry);
    RegisterElfViews(registry);
    RegisterShellLinkViews(registry);
    RegisterResFileViews(registry);
    RegisterResourceViewer(registry);
}

}  // namespace ostrel
