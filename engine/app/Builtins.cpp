// Every format's views and tree builders, registered in one place.
#include "app/ViewRegistry.h"

namespace ostrel {

void RegisterFileViews(ViewRegistry& registry);

void RegisterBuiltinViews(ViewRegistry& registry) {
    RegisterFileViews(registry);
}

}  // namespace ostrel
